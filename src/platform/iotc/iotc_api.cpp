// The C entry points: argument checks, then the registry and the session.

#include "iotc/iotc_api.h"

#include <cstring>
#include <string>

#include "iotc/iotc_registry.h"
#include "iotc/socket_util.h"

using iotc::ClientSession;
using iotc::Registry;

namespace {

// Accepts 1 to ULO_IOTC_MAX_UID_LENGTH printable ASCII characters; a space, control byte or byte
// above 0x7E fails, as does a 65-character UID.
bool validUid(const char* uid) {
    if (!uid) return false;
    const std::size_t n = std::strlen(uid);
    if (n == 0 || n > ULO_IOTC_MAX_UID_LENGTH) return false;
    for (std::size_t i = 0; i < n; ++i) {
        const unsigned char c = static_cast<unsigned char>(uid[i]);
        if (c < 0x21 || c > 0x7E) return false;
    }
    return true;
}

// AV calls: library state first, then the index.
int avSession(int avIndex, std::shared_ptr<ClientSession>& out) {
    // An index in range whose slot is empty (stopped, or its session closed) gives
    // ULO_IOTC_ERR_INVALID_SID rather than an AV error.
    Registry& r = Registry::instance();
    if (!r.avReady()) return ULO_AV_ERR_NOT_INITIALIZED;
    if (avIndex < 0 || avIndex >= Registry::kMaxAv) return ULO_AV_ERR_INVALID_ARG;
    out = r.av(avIndex);
    return out ? 0 : ULO_IOTC_ERR_INVALID_SID;
}

// Registry::rdt also refuses a handle still opening (generation -1), so Write or Read on an id
// between reserveRdt and completeRdt gets ULO_RDT_ERR_INVALID_ID.
int rdtHandle(int rdtId, Registry::RdtHandle& out) {
    Registry& r = Registry::instance();
    if (!r.rdtReady()) return ULO_RDT_ERR_NOT_INITIALIZED;
    return r.rdt(rdtId, out) ? 0 : ULO_RDT_ERR_INVALID_ID;
}

}  // namespace

extern "C" {

int IOTC_Initialize2(unsigned short) {
    return Registry::instance().initIotc();
}

int IOTC_DeInitialize(void) {
    Registry::instance().deinitIotc();
    return ULO_IOTC_OK;
}

int IOTC_Set_Directory(const char* host, unsigned short port) {
    sockaddr_in address{};
    // Rejects a null host, port 0, host text over 255 characters or text that resolveIPv4 cannot
    // turn into an IPv4 address; the stored directory is then left as it was.
    if (!host || port == 0 || std::strlen(host) > 255 || !iotc::net::resolveIPv4(host, port, address))
        return ULO_IOTC_ERR_INVALID_ARG;
    return Registry::instance().setDirectory(address);
}

int avInitialize(int maxChannels) {
    return Registry::instance().initAv(maxChannels);
}

int avDeInitialize(void) {
    Registry::instance().deinitAv();
    return 0;
}

// Zero is ignored, so the earlier bound stays.
void avClientSetMaxBufSize(unsigned int kilobytes) {
    if (kilobytes > 0) Registry::instance().setVideoBufferKb(kilobytes);
}

int RDT_Initialize(void) {
    return Registry::instance().initRdt();
}

int RDT_DeInitialize(void) {
    Registry::instance().deinitRdt();
    return 0;
}

int IOTC_Get_SessionID(void) {
    return Registry::instance().newSession();
}

int IOTC_Connect_ByUID_Parallel(const char* uid, int sid) {
    Registry& r = Registry::instance();
    if (!r.iotcReady()) return ULO_IOTC_ERR_NOT_INITIALIZED;
    if (!validUid(uid)) return ULO_IOTC_ERR_INVALID_ARG;
    std::shared_ptr<ClientSession> s = r.session(sid);
    if (!s) return ULO_IOTC_ERR_INVALID_SID;
    sockaddr_in directory{};
    if (!r.directory(directory)) return ULO_IOTC_ERR_NO_DIRECTORY;
    const int rc = s->connect(uid, directory);
    // connect gives 0 on success; the caller gets the sid back instead, or connect's negative
    // code.
    return rc < 0 ? rc : sid;
}

int IOTC_Connect_Stop_BySID(int sid) {
    std::shared_ptr<ClientSession> s = Registry::instance().session(sid);
    if (!s) return ULO_IOTC_ERR_INVALID_SID;
    s->requestStop();
    return ULO_IOTC_OK;
}

int IOTC_Session_Check(int sid, struct UloIotcSessionInfo* info) {
    std::shared_ptr<ClientSession> s = Registry::instance().session(sid);
    if (!s) return ULO_IOTC_ERR_INVALID_SID;
    return s->check(info);
}

int IOTC_Session_Close(int sid) {
    // takeSession empties the sid slot and drops the session's AV and RDT handles under the
    // registry lock before close, so new calls cannot find it; calls that already hold a
    // shared_ptr keep the object alive until they return.
    std::shared_ptr<ClientSession> s = Registry::instance().takeSession(sid);
    if (!s) return ULO_IOTC_ERR_INVALID_SID;
    s->close();
    return ULO_IOTC_OK;
}

int IOTC_Session_Get_Free_Channel(int sid) {
    std::shared_ptr<ClientSession> s = Registry::instance().session(sid);
    if (!s) return ULO_IOTC_ERR_INVALID_SID;
    return s->freeChannel();
}

int avClientStart2(int sid, const char* account, const char* password, unsigned int timeoutSec, unsigned int* servType,
                   unsigned char channel, int* resend) {
    Registry& r = Registry::instance();
    if (!r.avReady()) return ULO_AV_ERR_NOT_INITIALIZED;
    if (!account || !password) return ULO_AV_ERR_INVALID_ARG;
    std::shared_ptr<ClientSession> s = r.session(sid);
    if (!s) return ULO_IOTC_ERR_INVALID_SID;
    // The index is claimed before startAv blocks so that concurrent starts cannot take the same
    // slot; on failure it is given back only if the slot still points at this session.
    const int index = r.reserveAv(s);
    if (index < 0) return index;
    const int rc = s->startAv(account, password, timeoutSec, channel, r.videoBufferBytes(), servType);
    if (rc < 0) {
        r.releaseAvOf(index, s.get());
        return rc;
    }
    // The slot may have been cleared during startAv by IOTC_Session_Close, avDeInitialize,
    // IOTC_DeInitialize or avClientStop on this index; the client is then stopped and the caller
    // gets -14 rather than a dead index.
    if (!r.holdsAv(index, s.get())) {  // closed while we waited for the camera
        s->stopAv();
        return ULO_IOTC_ERR_INVALID_SID;
    }
    // Nothing is resent here; the flag is just reported as 1.
    if (resend) *resend = 1;
    return index;
}

void avClientStop(int avIndex) {
    if (avIndex < 0 || avIndex >= Registry::kMaxAv) return;
    // takeAv frees the index before stopAv runs; an out-of-range or empty index does nothing.
    std::shared_ptr<ClientSession> s = Registry::instance().takeAv(avIndex);
    if (s) s->stopAv();
}

int avSendIOCtrl(int avIndex, unsigned int ioType, const char* data, int size) {
    std::shared_ptr<ClientSession> s;
    if (const int rc = avSession(avIndex, s)) return rc;
    // Size 0 with null data passes, sending an empty message.
    if (size < 0 || size > ULO_AV_MAX_IOCTRL_SIZE || (size > 0 && !data)) return ULO_AV_ERR_INVALID_ARG;
    return s->sendIoCtrl(ioType, data, size);
}

int avRecvIOCtrl(int avIndex, unsigned int* ioType, char* buf, int bufSize, unsigned int timeoutMs) {
    std::shared_ptr<ClientSession> s;
    if (const int rc = avSession(avIndex, s)) return rc;
    if (!buf || bufSize <= 0) return ULO_AV_ERR_INVALID_ARG;
    return s->recvIoCtrl(ioType, buf, bufSize, timeoutMs);
}

int avRecvFrameData2(int avIndex, char* buf, int bufSize, int* actualFrameSize, int* expectedFrameSize, char* frameInfo,
                     int frameInfoSize, int* actualFrameInfoSize, unsigned int* frameIndex) {
    std::shared_ptr<ClientSession> s;
    if (const int rc = avSession(avIndex, s)) return rc;
    // Only buf and the two sizes are checked here; the out pointers and frameInfo go to recvVideo
    // as given.
    if (!buf || bufSize <= 0 || frameInfoSize < 0) return ULO_AV_ERR_INVALID_ARG;
    return s->recvVideo(buf, bufSize, actualFrameSize, expectedFrameSize, frameInfo, frameInfoSize, actualFrameInfoSize,
                        frameIndex);
}

int avRecvAudioData(int avIndex, char* buf, int bufSize, char* frameInfo, int frameInfoSize, unsigned int* frameIndex) {
    std::shared_ptr<ClientSession> s;
    if (const int rc = avSession(avIndex, s)) return rc;
    if (!buf || bufSize <= 0 || frameInfoSize < 0) return ULO_AV_ERR_INVALID_ARG;
    return s->recvAudio(buf, bufSize, frameInfo, frameInfoSize, frameIndex);
}

int avWaitFrameData(int avIndex, unsigned int timeoutMs) {
    std::shared_ptr<ClientSession> s;
    if (const int rc = avSession(avIndex, s)) return rc;
    // false selects the video queue; avWaitAudioData passes true.
    return s->waitMedia(false, timeoutMs);
}

int avWaitAudioData(int avIndex, unsigned int timeoutMs) {
    std::shared_ptr<ClientSession> s;
    if (const int rc = avSession(avIndex, s)) return rc;
    return s->waitMedia(true, timeoutMs);
}

int RDT_Create(int sid, int timeoutMs, unsigned char channel) {
    Registry& r = Registry::instance();
    if (!r.rdtReady()) return ULO_RDT_ERR_NOT_INITIALIZED;
    std::shared_ptr<ClientSession> s = r.session(sid);
    if (!s) return ULO_IOTC_ERR_INVALID_SID;
    // The id is reserved with generation -1 before rdtOpen blocks, so rdtHandle and RDT_Destroy
    // treat it as still opening.
    const int id = r.reserveRdt(s);
    if (id < 0) return id;
    const int generation = s->rdtOpen(channel, timeoutMs);
    if (generation < 0) {
        r.releaseRdtOf(id, s.get());
        return generation;
    }
    // completeRdt fails if IOTC_Session_Close or RDT_DeInitialize cleared the id during the wait;
    // the channel just opened is then closed by its generation so it is not left open.
    if (!r.completeRdt(id, s.get(), channel, generation)) {
        s->rdtClose(channel, generation);
        return ULO_IOTC_ERR_INVALID_SID;
    }
    return id;
}

int RDT_Write(int rdtId, const char* data, int size) {
    Registry::RdtHandle h;
    if (const int rc = rdtHandle(rdtId, h)) return rc;
    // Size 0 is refused here, unlike avSendIOCtrl.
    if (!data || size <= 0) return ULO_RDT_ERR_INVALID_ARG;
    return h.session->rdtWrite(h.channel, h.generation, data, size);
}

int RDT_Read(int rdtId, char* buf, int size, int timeoutMs) {
    Registry::RdtHandle h;
    if (const int rc = rdtHandle(rdtId, h)) return rc;
    if (!buf || size <= 0) return ULO_RDT_ERR_INVALID_ARG;
    return h.session->rdtRead(h.channel, h.generation, buf, size, timeoutMs);
}

int RDT_Destroy(int rdtId) {
    Registry& r = Registry::instance();
    if (!r.rdtReady()) return ULO_RDT_ERR_NOT_INITIALIZED;
    Registry::RdtHandle h;
    // takeRdt refuses an id still opening, so RDT_Destroy cannot cut short a running RDT_Create;
    // the id becomes destroyable once completeRdt stores its generation.
    if (!r.takeRdt(rdtId, h)) return ULO_RDT_ERR_INVALID_ID;
    h.session->rdtClose(h.channel, h.generation);
    return 0;
}

}  // extern "C"
