/*
 * Carries PCM from decoder threads to a QAudioOutput in pull mode: write() appends chunks to a
 * mutex-guarded deque, and the output's reads drain exactly the length asked for. The output
 * object is created, started, suspended, resumed, stopped and deleted through AudioOutputWorker,
 * whose task queue runs on the "AudioOutput" thread; runOnOutputThread waits for its task,
 * postToOutputThread does not. Two condition variables couple the sides: writers wait for room
 * under the high-water mark, readers wait for enough bytes, and abort() wakes both. write() does
 * nothing until start() has left the stopped state.
 */
#include "camera/media/audio_device.h"

#include <QAudioDeviceInfo>
#include <QAudioOutput>

#include <cstring>

// Runs tasks on the output's thread. The tasks travel through a queue of our
// own under a std::mutex; the Qt event that wakes the thread carries nothing,
// so every hand-over is visible to ThreadSanitizer.
class AudioOutputWorker : public QObject {
    Q_OBJECT

public:
    // Queues fn; with wait, returns once it has run.
    void post(const std::function<void()>& fn, bool wait) {
        // Tickets number the posts in order, and runTasks finishes tasks in queue order, so
        // finished_ reaching this ticket means this task has run: with posted_ at 4, the ticket is
        // 5 and the wait ends when finished_ becomes 5.
        quint64 ticket = 0;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            tasks_.push_back(fn);
            ticket = ++posted_;
        }
        // The queued call only wakes the worker's thread; one wake may drain several tasks, and
        // later wakes then find the queue empty and return.
        QMetaObject::invokeMethod(this, "runTasks", Qt::QueuedConnection);
        if (!wait) return;
        std::unique_lock<std::mutex> lock(mutex_);
        done_.wait(lock, [&] { return finished_ >= ticket; });
    }

public slots:
    void runTasks() {
        while (true) {
            std::function<void()> task;
            {
                std::lock_guard<std::mutex> lock(mutex_);
                if (tasks_.empty()) return;
                // The task is taken out and run outside the lock, so posters and waiters are not
                // held up while it runs.
                task.swap(tasks_.front());
                tasks_.pop_front();
            }
            task();
            std::lock_guard<std::mutex> lock(mutex_);
            // Counted only after the task ran; every waiter then re-checks its own ticket.
            ++finished_;
            done_.notify_all();
        }
    }

    // Orders everything the worker did before the caller's next step (its
    // thread has ended; QThread::wait alone is invisible to ThreadSanitizer).
    void sync() { std::lock_guard<std::mutex> lock(mutex_); }

private:
    std::mutex mutex_;
    std::condition_variable done_;
    std::deque<std::function<void()>> tasks_;
    quint64 posted_ = 0;
    quint64 finished_ = 0;
};

std::atomic<int>& AudioDevice::outputAvailability() {
    static std::atomic<int> v{-1};
    return v;
}

bool AudioDevice::outputAvailable() {
    const int fixed = outputAvailability().load();
    // A fixed value of 0 gives false and any other value gives true; only -1 asks the platform.
    if (fixed >= 0) return fixed != 0;
    return !QAudioDeviceInfo::defaultOutputDevice().isNull();
}

QAudioFormat AudioDevice::pcmFormat(int sampleRate, int sampleSize, int channels) {
    QAudioFormat format;
    format.setSampleRate(sampleRate);
    format.setSampleSize(sampleSize);
    format.setChannelCount(channels);
    format.setCodec(QStringLiteral("audio/pcm"));
    format.setByteOrder(QAudioFormat::LittleEndian);
    format.setSampleType(QAudioFormat::SignedInt);
    return format;
}

AudioDevice::AudioDevice(const QAudioFormat& format, QObject* parent, Output output)
    : QIODevice(parent), format_(format), detached_(output == Output::None) {
    if (!detached_) init();
}

AudioDevice::AudioDevice(int sampleRate, QObject* parent) : QIODevice(parent) {
    QAudioFormat wanted = pcmFormat(sampleRate, 16, 1);
    const QAudioDeviceInfo info = QAudioDeviceInfo::defaultOutputDevice();
    if (!info.isFormatSupported(wanted)) {
        qWarning("default format not supported try to use nearest");
        wanted = info.nearestFormat(wanted);
    }
    format_ = wanted;
    init();
}

void AudioDevice::init() {
    outputThread_.setObjectName(QStringLiteral("AudioOutput"));
    worker_ = new AudioOutputWorker;
    worker_->moveToThread(&outputThread_);
    outputThread_.start();
    // The output is created on its own thread so its timers belong there; worker_ as the
    // connection's context keeps the state slot on that thread too.
    runOnOutputThread([this] {
        output_ = new QAudioOutput(format_);
        QObject::connect(output_, &QAudioOutput::stateChanged, worker_,
                         [this](QAudio::State state) { onOutputStateChanged(state); });
    });
}

AudioDevice::~AudioDevice() {
    stop();
    if (detached_) return;
    // The output is deleted on its own thread before that thread quits; sync() after wait() orders
    // the worker's last work before delete.
    runOnOutputThread([this] {
        delete output_;
        output_ = nullptr;
    });
    outputThread_.quit();
    outputThread_.wait();
    worker_->sync();
    delete worker_;
}

void AudioDevice::runOnOutputThread(const std::function<void()>& fn) {
    // Running inline when already on the output thread avoids waiting on a queue that thread
    // itself would have to drain.
    if (detached_ || QThread::currentThread() == &outputThread_)
        fn();
    else
        worker_->post(fn, true);
}

void AudioDevice::postToOutputThread(const std::function<void()>& fn) {
    // A detached device has no output to resume, so posted tasks are dropped.
    if (detached_) return;
    worker_->post(fn, false);
}

void AudioDevice::onOutputStateChanged(QAudio::State state) {
    state_.store(state);
    // An output that ran dry waits suspended for the next write.
    if (state == QAudio::IdleState && output_->state() == QAudio::IdleState) {
        output_->suspend();
        state_.store(output_->state());
        // suspended_ set here is what write() swaps back to false to post a resume.
        suspended_.store(output_->state() == QAudio::SuspendedState);
    }
}

void AudioDevice::resumeOutput() {
    if (output_ && output_->state() == QAudio::SuspendedState) {
        output_->resume();
        state_.store(output_->state());
    }
}

bool AudioDevice::start() {
    if (state_.load() != QAudio::StoppedState) {
        qWarning("alread started");
        return false;
    }
    // Reopening resets the QIODevice state left by an earlier run.
    if (isOpen()) close();
    if (!open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
        qWarning("failed to open Audio device");
        return false;
    }
    {
        // Leftovers of an earlier run are cleared, and aborted_ is lowered so write() and
        // readData() work again.
        std::lock_guard<std::mutex> lock(mutex_);
        aborted_ = false;
        buffered_ = 0;
        chunks_.clear();
        frontOffset_ = 0;
    }
    bool started = false;
    // started is captured by reference, which holds because runOnOutputThread waits for the task.
    runOnOutputThread([this, &started] {
        if (detached_) {
            state_.store(QAudio::ActiveState);
            started = true;
            return;
        }
        output_->start(this);
        if (output_->state() != QAudio::StoppedState) {
            output_->suspend();
            started = true;
        } else {
            qWarning("failed to start audio output, error %d", int(output_->error()));
        }
        state_.store(output_->state());
        suspended_.store(output_->state() == QAudio::SuspendedState);
    });
    spaceAvailable_.notify_one();
    return started;
}

void AudioDevice::write(const QByteArray& pcm) {
    if (state_.load() == QAudio::StoppedState || pcm.isEmpty()) return;
    std::unique_lock<std::mutex> lock(mutex_);
    // Only the level before this chunk is checked: at exactly 2097152 bytes queued, a 65536-byte
    // chunk is still accepted and the queue reaches 2162688.
    spaceAvailable_.wait(lock, [this] { return aborted_ || buffered_ <= kHighWaterBytes; });
    if (aborted_) return;
    chunks_.push_back(pcm);
    buffered_ += pcm.size();
    // Readers are woken only above 32768 bytes: a reader wanting 4096 while the queue grows 3000
    // then 6000 keeps waiting until a later write passes 32768.
    if (buffered_ > kWakeReaderBytes) dataAvailable_.notify_all();
    // exchange lets only one resume be posted per suspension.
    if (suspended_.exchange(false)) postToOutputThread([this] { resumeOutput(); });
}

void AudioDevice::abort() {
    std::lock_guard<std::mutex> lock(mutex_);
    aborted_ = true;
    spaceAvailable_.notify_all();
    dataAvailable_.notify_all();
}

void AudioDevice::stop() {
    // Aborting first releases a read blocked on the output thread; otherwise the stop task queued
    // for that thread could never run.
    abort();
    runOnOutputThread([this] {
        if (output_) output_->stop();
        state_.store(QAudio::StoppedState);
        suspended_.store(false);
    });
    if (isOpen()) close();
}

qint64 AudioDevice::bufferedBytes() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return buffered_;
}

qint64 AudioDevice::bytesAvailable() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return QIODevice::bytesAvailable() + buffered_;
}

qint64 AudioDevice::readData(char* data, qint64 maxlen) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (aborted_) {
        lock.unlock();
        qWarning("stopped and read data again");
        return -1;
    }
    if (maxlen <= 0) return 0;
    std::memset(data, 0, std::size_t(maxlen));
    bool logged = false;
    // The read blocks the output thread until the full length is queued or the device is aborted.
    while (!aborted_ && buffered_ < maxlen) {
        if (!logged) {
            qInfo("frame buffer is not enough %lld now, needed %lld", static_cast<long long>(buffered_),
                  static_cast<long long>(maxlen));
            logged = true;
        }
        dataAvailable_.wait(lock);
    }
    // An abort during the wait yields -1 and no partial data.
    if (aborted_) return -1;

    qint64 copied = 0;
    // With chunks of 3000 and 5000 bytes and maxlen 4096, the first chunk is taken whole and
    // popped, then 1096 bytes of the second, leaving frontOffset_ at 1096.
    while (copied < maxlen && !chunks_.empty()) {
        const QByteArray& chunk = chunks_.front();
        const qint64 left = chunk.size() - frontOffset_;
        const qint64 take = qMin(left, maxlen - copied);
        std::memcpy(data + copied, chunk.constData() + frontOffset_, std::size_t(take));
        copied += take;
        if (take == left) {
            chunks_.pop_front();
            frontOffset_ = 0;
        } else {
            frontOffset_ += int(take);
        }
    }
    buffered_ -= copied;
    // Writers blocked above the high-water mark are released once reads bring the queue under it.
    if (buffered_ < kHighWaterBytes) spaceAvailable_.notify_all();
    return copied;
}

qint64 AudioDevice::writeData(const char* data, qint64 len) {
    // PCM enters only through write(); the QIODevice write path takes nothing.
    Q_UNUSED(data);
    Q_UNUSED(len);
    return 0;
}

#include "audio_device.moc"
