#pragma once

#include "camera/drivers/device_client_driver.h"

#include <atomic>

class AudioRecvthread;
class SoundSink;
class AvframeRecvThread;
class DriverOwner;
class EventRecvthread;
class RDTUpdatethread;

// The driver of the older camera models: one IOTC session and one AV channel
// per play, io-control commands to steer the camera, and the receive threads
// that feed the video buffer and the sound sink.
class TUTKClientDriver : public DeviceClientDriver {
    Q_OBJECT
public:
    explicit TUTKClientDriver(DriverOwner* client);
    ~TUTKClientDriver() override;

    bool isConnected() override;
    DriverKind driverKind() override { return DriverKind::Tutk; }
    int connCamera() override;
    void disconnCamera() override;
    void abort() override;
    int stopPlay() override;
    int play(VideoBuffer* buffer, VideoQuality quality, bool open_audio) override;
    int setVideoQuality(VideoQuality quality) override;
    void setPlayTime(int startTime, int offsetTime, int endTime) override;
    int startRDT() override;
    void stopRDT() override;
    int playAudio() override;
    int stopAudio() override;
    void controlMotor(int direction) override;
    void onMotorEvent(const QJsonObject& data) override;
    void onIoctrlEvent(uint type, const QJsonObject& data) override;
    ConnectionMode connectionMode() const override { return ConnectionMode(connection_mode_.load()); }

    // io-control types.
    enum IoType : unsigned {
        kStart = 0x1FF,
        kPlayback = 0xF001,
        kQuality = 0x320,
        kAudioStart = 0x300,
        kAudioStop = 0x301,
        kRdtStart = 0x200,
        kRdtStop = 0x201,
        kDisconnect = 0x2FF,
        kMotor = 0xF005,
        kMotorBinary = 0x1001,
        kMotorReply = 0xF006,
    };

    // Payload builders, shared with the tests.
    static QByteArray startPayload(bool enableAudio, const QString& mac, VideoQuality quality);
    static QByteArray playbackPayload(int start, int offset, int end);
    static QByteArray motorBlock(int direction, int avIndex);
    // The account text of avClientStart2: "admin", or the JSON account of an
    // enciphered session.
    static QByteArray accountText(const QString& account, const QByteArray& sharedKey, const QByteArray& appPublicKey,
                                  const QString& signForAppData);

private:
    int sendIoCtrl(unsigned type, const QByteArray& payload);
    void closeSession();

    std::atomic<int> av_index_{-1};
    std::atomic<int> session_id_{-1};
    std::atomic<int> connection_mode_{int(ConnectionMode::Unknown)};
    // abort() is final: it comes only with the camera client's destroy.
    std::atomic<bool> abort_requested_{false};
    DriverOwner* client_;
    AvframeRecvThread* video_thread_ = nullptr;
    AudioRecvthread* audio_thread_ = nullptr;
    VideoBuffer* video_buffer_ = nullptr;
    SoundSink* sound_ = nullptr;
    RDTUpdatethread* rdt_thread_ = nullptr;
    int rdt_channel_ = -1;
    EventRecvthread* event_thread_ = nullptr;
};
