#pragma once

#include <QAudio>
#include <QAudioFormat>
#include <QByteArray>
#include <QIODevice>
#include <QThread>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>

class AudioOutputWorker;
class QAudioOutput;

// Pull-mode byte queue between an audio decoder and the sound card. Writers
// block above 2 MiB queued; the audio output's reads deliver exactly the
// length asked for (waiting while short) or -1 once aborted.
//
// The QAudioOutput lives on a thread of its own ("AudioOutput"): the output's
// timers and its blocking reads stay off the GUI thread and off the threads
// that use the device, and start, write, abort and stop may be called from
// any thread.
class AudioDevice : public QIODevice {
    Q_OBJECT

public:
    static constexpr qint64 kHighWaterBytes = 2097152;
    static constexpr qint64 kWakeReaderBytes = 32768;

    // Platform: the default audio output pulls the device. None: no output;
    // the device behaves as if one ran and whoever holds it makes the reads
    // (the benchmark and tests use it to look at what the output would get).
    enum class Output { Platform, None };

    // That format, unchanged.
    explicit AudioDevice(const QAudioFormat& format, QObject* parent = nullptr, Output output = Output::Platform);
    // Mono 16-bit signed PCM at sampleRate, or the default output's nearest
    // format when it cannot play that.
    explicit AudioDevice(int sampleRate, QObject* parent = nullptr);
    ~AudioDevice() override;

    // Whether a sound output can be opened at all: a machine without a sound
    // card or sound server has no default output, and every start fails.
    static bool outputAvailable();
    // The answer outputAvailable() gives: -1 (the default) asks the
    // platform, 0 and 1 fix it (tests).
    static std::atomic<int>& outputAvailability();

    // Little-endian signed-integer PCM of that rate, sample size and channels.
    static QAudioFormat pcmFormat(int sampleRate, int sampleSize, int channels);

    // Opens the device and starts the output in pull mode, suspended until the
    // first write. False when the output already runs or cannot be started.
    bool start();
    // Queues PCM; blocks while more than 2 MiB are queued. Ignored while the
    // output is stopped and after abort.
    void write(const QByteArray& pcm);
    // Releases every reader and writer for good (until the next start).
    void abort();
    // Aborts, stops the output and closes the device.
    void stop();

    QAudioFormat audioFormat() const { return format_; }
    QAudio::State outputState() const { return QAudio::State(state_.load()); }
    qint64 bufferedBytes() const;

    bool isSequential() const override { return true; }
    qint64 bytesAvailable() const override;

protected:
    qint64 readData(char* data, qint64 maxlen) override;
    qint64 writeData(const char* data, qint64 len) override;

private:
    void init();
    // Runs fn on the output's thread and waits for it.
    void runOnOutputThread(const std::function<void()>& fn);
    // Queues fn for the output's thread without waiting.
    void postToOutputThread(const std::function<void()>& fn);
    void onOutputStateChanged(QAudio::State state);
    void resumeOutput();

    QAudioFormat format_;
    const bool detached_ = false;
    QThread outputThread_;
    AudioOutputWorker* worker_ = nullptr;  // lives on outputThread_
    QAudioOutput* output_ = nullptr;       // lives on outputThread_
    std::atomic<int> state_{QAudio::StoppedState};
    std::atomic<bool> suspended_{false};

    mutable std::mutex mutex_;
    std::condition_variable spaceAvailable_;
    std::condition_variable dataAvailable_;
    qint64 buffered_ = 0;
    bool aborted_ = false;
    std::deque<QByteArray> chunks_;
    int frontOffset_ = 0;  // bytes of chunks_.front() already read
};
