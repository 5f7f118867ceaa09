#pragma once

// A private PulseAudio daemon for the playback tests, with a null sink
// "ulo_test" whose monitor the tests record.
//
// The tests run as root. PulseAudio's per-user mode still works for root: it
// prints "This program is not intended to be run as root (unless --system is
// specified)" and goes on. What it needs is a runtime directory of its own
// (PULSE_RUNTIME_PATH and XDG_RUNTIME_DIR) and a HOME for its state and
// cookie, so that it neither meets nor disturbs another daemon; --system is
// not used. The native protocol socket is loaded with auth-anonymous=1, and
// the clients of this process (Qt Multimedia's PulseAudio backend, pactl,
// parec) are pointed at it through PULSE_SERVER, with autospawn off, before
// the first QAudioOutput or QAudioDeviceInfo is made. The daemon ends 20 s
// after its last client has gone, so a test that crashes leaves none behind.

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

namespace media_test {

class PulseServer {
public:
    static constexpr const char* kSink = "ulo_test";

    PulseServer() = default;
    ~PulseServer();
    PulseServer(const PulseServer&) = delete;
    PulseServer& operator=(const PulseServer&) = delete;

    // Starts the daemon and waits until it answers; false with the reason.
    bool start(QString* error);
    QString socketPath() const;

private:
    QTemporaryDir dir_;
    QProcess daemon_;
};

// Records the sink's monitor as mono signed 16-bit samples.
class MonitorRecorder {
public:
    explicit MonitorRecorder(int sampleRate);
    ~MonitorRecorder();
    bool start(QString* error);
    // The samples recorded so far.
    QByteArray samples() const;
    void stop();

private:
    int rate_;
    QTemporaryDir dir_;
    QProcess process_;
};

// Tone analysis of recorded samples.
struct ToneReport {
    double activeSeconds = 0;  // from the first to the last window with sound
    double frequency = 0;      // from zero crossings inside the active stretch
    double rms = 0;            // inside the active stretch
    double longestGapMs = 0;   // longest silence inside the active stretch
    bool found = false;
};
ToneReport analyseTone(const QByteArray& s16, int sampleRate, double silenceRms);

// A sine of amplitude and frequency as 16-bit PCM samples.
QByteArray sinePcm(int sampleRate, double frequency, double seconds, double amplitude);
// The same tone as G.711 A-law bytes, encoded with sox.
QByteArray alawFromPcm(const QByteArray& pcm, int sampleRate);

}  // namespace media_test
