/*
 * Holds the process-wide tables behind one mutex: session slots indexed by sid, AV slots and RDT
 * slots that each hold a shared_ptr to their session, the init flags and the directory address.
 * Callers get shared_ptr copies, so a session outlives its slot while a call still uses it.
 * Reserving and completing are split (reserveAv with holdsAv, reserveRdt with completeRdt) so that
 * blocking session calls run without the lock and a slot cleared meanwhile is caught by pointer
 * comparison. Teardown collects sessions or handles under the lock and calls close, stopAv or
 * rdtClose after releasing it.
 */
#include "iotc/iotc_registry.h"

#include "iotc/iotc_api.h"

namespace iotc {

Registry& Registry::instance() {
    // Never destroyed: session threads may still run while the process exits.
    static Registry* r = new Registry;
    return *r;
}

Registry::Registry()
    : sessions_(kMaxSessions), avs_(kMaxAv), avReserved_(kMaxAv, false), rdts_(kMaxRdt), rdtReserved_(kMaxRdt, false) {}

int Registry::initIotc() {
    std::lock_guard<std::mutex> lock(m_);
    if (iotc_) return ULO_IOTC_ERR_ALREADY_INITIALIZED;
    iotc_ = true;
    return ULO_IOTC_OK;
}

void Registry::deinitIotc() {
    std::vector<std::shared_ptr<ClientSession>> closing;
    {
        std::lock_guard<std::mutex> lock(m_);
        iotc_ = false;
        for (auto& s : sessions_) {
            if (s) closing.push_back(std::move(s));
            s.reset();
        }
        for (std::size_t i = 0; i < avs_.size(); ++i) {
            avs_[i].reset();
            avReserved_[i] = false;
        }
        for (std::size_t i = 0; i < rdts_.size(); ++i) {
            rdts_[i] = RdtHandle{};
            rdtReserved_[i] = false;
        }
    }
    // Sessions are closed only after m_ is released, so a slow close never holds up other registry
    // calls.
    for (auto& s : closing) s->close();
}

int Registry::initAv(int maxChannels) {
    std::lock_guard<std::mutex> lock(m_);
    // Zero, negative or too large falls back to kMaxAv; for example avInitialize(0) returns
    // kMaxAv.
    avLimit_ = (maxChannels > 0 && maxChannels <= kMaxAv) ? maxChannels : kMaxAv;
    av_ = true;
    return avLimit_;
}

void Registry::deinitAv() {
    std::vector<std::shared_ptr<ClientSession>> stopping;
    {
        std::lock_guard<std::mutex> lock(m_);
        av_ = false;
        for (std::size_t i = 0; i < avs_.size(); ++i) {
            if (avs_[i]) stopping.push_back(std::move(avs_[i]));
            avs_[i].reset();
            avReserved_[i] = false;
        }
    }
    for (auto& s : stopping) s->stopAv();
}

int Registry::initRdt() {
    std::lock_guard<std::mutex> lock(m_);
    rdt_ = true;
    // Unlike initIotc, a second call succeeds; it returns the table size.
    return kMaxRdt;
}

void Registry::deinitRdt() {
    std::vector<RdtHandle> closing;
    {
        std::lock_guard<std::mutex> lock(m_);
        rdt_ = false;
        for (std::size_t i = 0; i < rdts_.size(); ++i) {
            // Only completed handles (generation 0 or more) get rdtClose; a handle still opening
            // is just cleared, and its RDT_Create then fails completeRdt and closes the channel
            // itself.
            if (rdts_[i].session && rdts_[i].generation >= 0) closing.push_back(rdts_[i]);
            rdts_[i] = RdtHandle{};
            rdtReserved_[i] = false;
        }
    }
    for (auto& h : closing) h.session->rdtClose(h.channel, h.generation);
}

bool Registry::iotcReady() {
    std::lock_guard<std::mutex> lock(m_);
    return iotc_;
}

bool Registry::avReady() {
    std::lock_guard<std::mutex> lock(m_);
    return av_;
}

bool Registry::rdtReady() {
    std::lock_guard<std::mutex> lock(m_);
    return rdt_;
}

int Registry::setDirectory(const sockaddr_in& address) {
    std::lock_guard<std::mutex> lock(m_);
    directory_ = address;
    haveDirectory_ = true;
    return ULO_IOTC_OK;
}

bool Registry::directory(sockaddr_in& out) {
    std::lock_guard<std::mutex> lock(m_);
    out = directory_;
    return haveDirectory_;
}

int Registry::newSession() {
    std::lock_guard<std::mutex> lock(m_);
    if (!iotc_) return ULO_IOTC_ERR_NOT_INITIALIZED;
    for (int i = 0; i < kMaxSessions; ++i) {
        if (!sessions_[static_cast<std::size_t>(i)]) {
            // The lowest free slot is used, so a closed sid is handed out again by the next call.
            sessions_[static_cast<std::size_t>(i)] = std::make_shared<ClientSession>(i);
            return i;
        }
    }
    return ULO_IOTC_ERR_SESSION_LIMIT;
}

std::shared_ptr<ClientSession> Registry::session(int sid) {
    std::lock_guard<std::mutex> lock(m_);
    if (sid < 0 || sid >= kMaxSessions) return nullptr;
    return sessions_[static_cast<std::size_t>(sid)];
}

// Runs with m_ already held by takeSession; frees every AV and RDT slot of the session so their
// ids are reusable and later calls on them fail.
void Registry::dropHandlesOf(const ClientSession* s) {
    for (std::size_t i = 0; i < avs_.size(); ++i) {
        if (avs_[i].get() == s) {
            avs_[i].reset();
            avReserved_[i] = false;
        }
    }
    for (std::size_t i = 0; i < rdts_.size(); ++i) {
        if (rdts_[i].session.get() == s) {
            rdts_[i] = RdtHandle{};
            rdtReserved_[i] = false;
        }
    }
}

std::shared_ptr<ClientSession> Registry::takeSession(int sid) {
    std::lock_guard<std::mutex> lock(m_);
    if (sid < 0 || sid >= kMaxSessions) return nullptr;
    std::shared_ptr<ClientSession> s = std::move(sessions_[static_cast<std::size_t>(sid)]);
    sessions_[static_cast<std::size_t>(sid)].reset();
    if (s) dropHandlesOf(s.get());
    return s;
}

int Registry::reserveAv(const std::shared_ptr<ClientSession>& s) {
    std::lock_guard<std::mutex> lock(m_);
    for (int n = 0; n < avLimit_; ++n) {
        // The search starts after the last index handed out, so a just-freed index is reused last;
        // with avLimit_ 4 and nextAv_ 3 the order is 3, 0, 1, 2.
        const int i = (nextAv_ + n) % avLimit_;
        if (!avReserved_[static_cast<std::size_t>(i)]) {
            avReserved_[static_cast<std::size_t>(i)] = true;
            avs_[static_cast<std::size_t>(i)] = s;
            nextAv_ = (i + 1) % avLimit_;
            return i;
        }
    }
    return ULO_AV_ERR_CHANNEL_LIMIT;
}

bool Registry::holdsAv(int index, const ClientSession* s) {
    std::lock_guard<std::mutex> lock(m_);
    // Matches by pointer, so a slot emptied by takeSession, takeAv or a teardown returns false.
    return index >= 0 && index < kMaxAv && avs_[static_cast<std::size_t>(index)].get() == s;
}

void Registry::releaseAvOf(int index, const ClientSession* s) {
    std::lock_guard<std::mutex> lock(m_);
    // The pointer check keeps a late release from freeing a slot already cleared and handed to
    // another session.
    if (index < 0 || index >= kMaxAv || avs_[static_cast<std::size_t>(index)].get() != s) return;
    avs_[static_cast<std::size_t>(index)].reset();
    avReserved_[static_cast<std::size_t>(index)] = false;
}

std::shared_ptr<ClientSession> Registry::av(int index) {
    std::lock_guard<std::mutex> lock(m_);
    if (index < 0 || index >= kMaxAv) return nullptr;
    return avs_[static_cast<std::size_t>(index)];
}

std::shared_ptr<ClientSession> Registry::takeAv(int index) {
    std::lock_guard<std::mutex> lock(m_);
    if (index < 0 || index >= kMaxAv) return nullptr;
    // Clears both the pointer and the reservation, so the index is free before the caller runs
    // stopAv.
    std::shared_ptr<ClientSession> s = std::move(avs_[static_cast<std::size_t>(index)]);
    avs_[static_cast<std::size_t>(index)].reset();
    avReserved_[static_cast<std::size_t>(index)] = false;
    return s;
}

int Registry::reserveRdt(const std::shared_ptr<ClientSession>& s) {
    std::lock_guard<std::mutex> lock(m_);
    for (int n = 0; n < kMaxRdt; ++n) {
        const int i = (nextRdt_ + n) % kMaxRdt;
        if (!rdtReserved_[static_cast<std::size_t>(i)]) {
            rdtReserved_[static_cast<std::size_t>(i)] = true;
            // Generation -1 marks the handle as still opening; channel stays 0 until completeRdt.
            rdts_[static_cast<std::size_t>(i)] = RdtHandle{s, 0, -1};
            nextRdt_ = (i + 1) % kMaxRdt;
            return i;
        }
    }
    return ULO_RDT_ERR_LIMIT;
}

bool Registry::completeRdt(int id, const ClientSession* s, std::uint8_t channel, int generation) {
    std::lock_guard<std::mutex> lock(m_);
    // Fails when the slot was cleared or reused during rdtOpen.
    if (id < 0 || id >= kMaxRdt || rdts_[static_cast<std::size_t>(id)].session.get() != s) return false;
    rdts_[static_cast<std::size_t>(id)].channel = channel;
    rdts_[static_cast<std::size_t>(id)].generation = generation;
    return true;
}

void Registry::releaseRdtOf(int id, const ClientSession* s) {
    std::lock_guard<std::mutex> lock(m_);
    if (id < 0 || id >= kMaxRdt || rdts_[static_cast<std::size_t>(id)].session.get() != s) return;
    rdts_[static_cast<std::size_t>(id)] = RdtHandle{};
    rdtReserved_[static_cast<std::size_t>(id)] = false;
}

bool Registry::rdt(int id, RdtHandle& out) {
    std::lock_guard<std::mutex> lock(m_);
    if (id < 0 || id >= kMaxRdt) return false;
    const RdtHandle& h = rdts_[static_cast<std::size_t>(id)];
    // Empty slots and handles still opening both count as unknown.
    if (!h.session || h.generation < 0) return false;
    out = h;
    return true;
}

bool Registry::takeRdt(int id, RdtHandle& out) {
    std::lock_guard<std::mutex> lock(m_);
    if (id < 0 || id >= kMaxRdt) return false;
    if (rdts_[static_cast<std::size_t>(id)].generation < 0) return false;  // still opening
    out = std::move(rdts_[static_cast<std::size_t>(id)]);
    rdts_[static_cast<std::size_t>(id)] = RdtHandle{};
    rdtReserved_[static_cast<std::size_t>(id)] = false;
    // The slot is reset either way; the result is false when it held no session.
    return static_cast<bool>(out.session);
}

}  // namespace iotc
