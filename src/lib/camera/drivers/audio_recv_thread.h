#pragma once

#include <QThread>

class SoundSink;

// Pulls the audio channel of a session into its sound sink.
class AudioRecvthread : public QThread {
    Q_OBJECT
public:
    static constexpr int kBufferSize = 2048;
    static constexpr unsigned kIdleWaitMs = 50;  // longest wait for a frame before looking at a stop

    AudioRecvthread(int av_index, SoundSink* sound, QObject* parent = nullptr);
    ~AudioRecvthread() override;
    void stop();

signals:
    void failed(int err);

protected:
    void run() override;

private:
    void receive();

private:
    int av_index_ = -1;
    SoundSink* sound_;
};
