#include "camera/drivers/rdt_update_thread.h"

#include "camera/drivers/tutk_timings.h"
#include "platform/iotc/iotc_api.h"

#include <QElapsedTimer>
#include <QTimer>
#include <QtEndian>

#include <algorithm>

namespace {
// Every wait of the channel is cut into slices this long, so that a stop
// ends it at the next slice whatever the camera does.
constexpr int kSliceMs = 100;
}  // namespace

RDTUpdatethread::RDTUpdatethread(int session_id, int channel) : session_id_(session_id), channel_(channel) {
    setObjectName(QStringLiteral("rdt"));
    moveToThread(this);
    connect(this, &RDTUpdatethread::getTimeLine_s, this, &RDTUpdatethread::handleGetTimeLine);
    connect(this, &QThread::started, this, &RDTUpdatethread::handleStarted);
    connect(this, &QThread::finished, this, &RDTUpdatethread::handleFinished, Qt::DirectConnection);
}

RDTUpdatethread::~RDTUpdatethread() {
    stop();
    wait();
}

void RDTUpdatethread::stop() {
    requestInterruption();
    quit();
}

// RDT_Create in slices: a slice that runs out closes our side again, and the
// next one asks anew, until the camera answers, the bound has passed or a
// stop came.
int RDTUpdatethread::createChannel() {
    const int bound = TutkTimings::rdtCreateTimeoutMs().load();
    QElapsedTimer waited;
    waited.start();
    for (;;) {
        const int slice = int(std::max<qint64>(0, std::min<qint64>(kSliceMs, bound - waited.elapsed())));
        const int id = RDT_Create(session_id_, slice, quint8(channel_));
        if (id != ULO_RDT_ERR_TIMEOUT || isInterruptionRequested() || waited.elapsed() >= bound) return id;
    }
}

void RDTUpdatethread::handleStarted() {
    if (rdt_id_ < 0) {
        const int id = createChannel();
        if (id < 0) {
            if (!isInterruptionRequested()) qWarning("RDT_Create failed[%d]...", id);
            emit rdtStarted(false);
            return;
        }
        rdt_id_ = id;
    }
    emit rdtStarted(true);
    handleGetTimeLine();
    timer_ = new QTimer();
    connect(timer_, &QTimer::timeout, this, &RDTUpdatethread::handleGetTimeLine);
    timer_->start(TutkTimings::timelineRefreshMs().load());
}

void RDTUpdatethread::handleFinished() {
    if (timer_) {
        timer_->disconnect();
        delete timer_;
        timer_ = nullptr;
    }
    if (rdt_id_ >= 0) {
        RDT_Destroy(rdt_id_);
        rdt_id_ = -1;
    }
}

void RDTUpdatethread::handleGetTimeLine() {
    if (rdt_id_ < 0 || isInterruptionRequested()) return;
    int error = 0;
    const QVector<RecordFileHeader> list = readTimeLine(&error);
    if (error != 0) {
        if (isInterruptionRequested()) return;
        emit failed(error);
        // The rest of a refused or broken reply would be read as the next
        // one: start the next request on a fresh channel.
        reopen();
        return;
    }
    if (!list.isEmpty() && !isInterruptionRequested()) emit timeLineReady(list);
}

void RDTUpdatethread::reopen() {
    RDT_Destroy(rdt_id_);
    rdt_id_ = -1;
    const int id = createChannel();
    if (id < 0) {
        if (!isInterruptionRequested()) qWarning("RDT_Create failed[%d]...", id);
        return;  // the next refresh finds no channel and does nothing
    }
    rdt_id_ = id;
    // What the camera wrote before it saw the channel close arrives ahead of
    // its answer to the new open: drop it.
    dropPending();
}

int RDTUpdatethread::dropPending() {
    char scrap[4096];
    int dropped = 0;
    for (int n; (n = RDT_Read(rdt_id_, scrap, int(sizeof scrap), 0)) > 0;) dropped += n;
    if (dropped > 0) qWarning("dropped %d stale bytes of the recordings channel", dropped);
    return dropped;
}

int RDTUpdatethread::readSome(char* into, int size) {
    const int bound = TutkTimings::rdtReadTimeoutMs().load();
    QElapsedTimer waited;
    waited.start();
    for (;;) {
        if (isInterruptionRequested()) return ULO_RDT_ERR_TIMEOUT;
        const int slice = int(std::max<qint64>(0, std::min<qint64>(kSliceMs, bound - waited.elapsed())));
        const int n = RDT_Read(rdt_id_, into, size, slice);
        if (n != ULO_RDT_ERR_TIMEOUT || waited.elapsed() >= bound) return n;
    }
}

int RDTUpdatethread::readFull(char* into, int size) {
    int have = 0;
    while (have < size) {
        const int n = readSome(into + have, size - have);
        if (n <= 0) return n;
        have += n;
    }
    return have;
}

QVector<RecordFileHeader> RDTUpdatethread::readTimeLine(int* error) {
    *error = 0;
    const QVector<RecordFileHeader> none;
    // Nothing is due before a request: whatever waits is left from an
    // earlier reply (a length that undercounted its records).
    dropPending();
    char request[4];
    qToLittleEndian<qint32>(6, request);
    const int written = RDT_Write(rdt_id_, request, 4);
    if (written <= 0) {
        if (!isInterruptionRequested()) qWarning("RDT_Write err[%d].", written);
        *error = written == 0 ? -1 : written;
        return none;
    }
    // The 12-byte header may come in pieces: wait for all of it.
    char header[12];
    const int got = readFull(header, 12);
    if (got <= 0) {
        if (!isInterruptionRequested()) qWarning("RDT_Read err[%d].", got);
        *error = got == 0 ? -1 : got;
        return none;
    }
    const quint32 length = qFromLittleEndian<quint32>(header + 4);
    if (length % 8 != 0) qWarning("TLV pocket length wrong.");
    if (length > kMaxListBytes) {
        qWarning("recording list of %u bytes refused (more than %u)", length, kMaxListBytes);
        *error = -1;
        return none;
    }
    QVector<RecordFileHeader> list;
    list.reserve(int((length + 7) / 8));
    qint64 remaining = length;
    while (remaining > 0) {
        char record[8];
        const int n = readFull(record, 8);
        if (n <= 0) {
            if (!isInterruptionRequested()) qWarning("RDT_Read error[%d]", n);
            *error = n == 0 ? -1 : n;
            return none;
        }
        RecordFileHeader r;
        r.start = qFromLittleEndian<quint32>(record);
        r.length = quint8(record[4]);
        r.marker1 = quint8(record[5]);
        r.marker2 = quint8(record[6]);
        r.reserved = quint8(record[7]);
        list.append(r);
        remaining -= 8;
    }
    return list;
}
