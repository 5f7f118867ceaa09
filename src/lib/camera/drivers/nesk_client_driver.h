#pragma once

#include "camera/drivers/connect_status.h"
#include "camera/drivers/device_client_driver.h"
#include "camera/drivers/nesk_timings.h"
#include "camera/media/frame_sink.h"

#include <QByteArray>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>

class DriverOwner;
class SoundSink;
struct DeviceProfile;
struct NeskDeviceInfo;
struct NeskFrameHeader;

// The driver of the newer camera models: drives libnesk, which delivers
// plain frames and timeline records through callbacks on its own threads.
// Callbacks find their driver through a process-wide session map; a driver
// leaves the map (and waits for the callbacks that are using it) before it
// stops its media or is destroyed, so late callbacks are dropped.
class NESKClientDriver : public DeviceClientDriver {
    Q_OBJECT
public:
    enum Command : int {
        kStartVideo = 258,
        kStopVideo = 259,
        kStartAudio = 260,
        kStopAudio = 261,
        kStreamQuality = 265,  // NESK_CMD_STREAM_CTRL_REQ
        kPlayback = 269,
        kMotor = 274,
    };
    // connCamera results besides 0.
    static constexpr int kErrOffline = 1001;         // the library reported code 4
    static constexpr int kErrConnectTimeout = 1000;  // the library never answered
    static constexpr int kErrAborted = -1;
    static constexpr int kErrNoLibrary = -10001;
    static constexpr int kErrNewVideoFrame = -20003;
    // A video frame that comes this long after the last one was handled did
    // not wait for the thread: the thread had caught up with live. Frames
    // come 40 to 70 ms apart; a thread that is behind reads the next one at once.
    static constexpr qint64 kCaughtUpGapMs = 10;
    // The library's error code of a camera it cannot reach.
    static constexpr int32_t kLibraryOffline = 4;

    // What a library error does in connection state `now`: the state after
    // it, whether it ends a connect that waits for the library, and whether
    // it fails the play under way.
    struct ErrorStep {
        ConnectStatus next;
        bool endsConnect;
        bool failsPlay;
    };
    static ErrorStep afterError(ConnectStatus now, int32_t code);
    // What connCamera returns once the wait for the library has ended in
    // `end`, `error` being the library's error during the connect (0: none).
    static int connectResult(ConnectStatus end, int32_t error);

    explicit NESKClientDriver(DriverOwner* client);
    ~NESKClientDriver() override;

    bool isConnected() override;
    DriverKind driverKind() override { return DriverKind::Nesk; }
    int connCamera() override;
    void disconnCamera() override;
    void abort() override;
    int stopPlay() override;
    int play(VideoBuffer* buffer, VideoQuality quality, bool open_audio) override;
    int setVideoQuality(VideoQuality quality) override;
    void setPlayTime(int startTime, int offsetTime, int endTime) override;
    int startRDT() override { return 0; }
    void stopRDT() override {}
    int playAudio() override;
    int stopAudio() override;
    void controlMotor(int direction) override;
    void onMotorEvent(const QJsonObject&) override {}
    void onIoctrlEvent(uint, const QJsonObject&) override {}

    // The library's handle of the current session, 0 when there is none.
    quint32 sessionHandle() const { return session.load(); }
    // The sound sink while audio is open, else null.
    SoundSink* soundSink();

    // The ThroughTek codec number of a library codec (unknown values pass unchanged).
    static int mapCodec(quint32 libraryCodec);
    static QByteArray playbackPayload(int start, int offset, int end);

    // The library's callbacks (public for the callback table only).
    static void onRpcRequest(int32_t rpcId, const char* method, const char* params);
    static void onConnected(uint32_t session, void** userContext);
    static void onDisconnected(uint32_t session, int32_t reason, void* userContext);
    static void onMediaFrame(uint32_t session, const NeskFrameHeader* header, const uint8_t* data, void* userContext);
    static void onNothing(uint32_t session, void* userContext);
    static void onError(uint32_t session, int32_t code, void* userContext);
    static void onCommand(uint32_t session, int32_t command, int32_t result, const uint8_t* payload, uint32_t length,
                          void* userContext);
    static void onStatistic(uint32_t session, int32_t bytesPerSecond, void* userContext);
    static void onRdtData(uint32_t session, const uint8_t* data, uint32_t length, void* userContext);

private:
    class Ref;
    friend class Ref;

    int sendCommand(int command, const QByteArray& payload = QByteArray());
    ConnectStatus currentState();
    void setState(ConnectStatus s);
    // Leaves the session map, releases blocked media pushes and waits for
    // callbacks still using this driver; then closes the library session.
    void endSession();
    void retireAudio();
    void handleFrame(const NeskFrameHeader& header, const uint8_t* data);
    void handleError(int32_t code);

    std::atomic<quint32> session{0};
    ConnectStatus state = ConnectStatus::Disconnected;  // guarded by lock_
    NeskDeviceInfo* deviceInfo = nullptr;
    qint32 lastError = 0;  // guarded by lock_
    DriverOwner* client;
    VideoBuffer* videoBuffer = nullptr;  // guarded by mediaMutex_
    FrameSink sink_;                     // guarded by mediaMutex_
    std::unique_ptr<SoundSink> sound_;   // guarded by audioMutex_
    // The last end of a video frame's handling: the next frame coming after
    // a pause finds the library's thread caught up. Guarded by mediaMutex_.
    qint64 frameDoneMs_ = 0;

    std::mutex lock_;  // state and the connect hand-shake
    std::condition_variable connectWait_;
    bool aborted_ = false;
    std::mutex mediaMutex_;  // the video side
    std::mutex audioMutex_;  // held while a frame is posted: a post never waits
    int inFlight_ = 0;       // callbacks using this driver; guarded by the session map's mutex
};
