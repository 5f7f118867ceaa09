#pragma once

#include "app/tile/tile_camera.h"
#include "camera/session/revovova_client.h"

#include <QPointer>

// A tile's view of a ReVovovaClient: calls go straight through, the client's
// queued signals are passed on.
class ClientTileCamera : public TileCamera {
    Q_OBJECT
public:
    explicit ClientTileCamera(ReVovovaClient* client, QObject* parent = nullptr);

    ReVovovaClient* client() const { return client_; }

    QString did() const override;
    QString name() const override;
    bool isOnline() const override;
    bool isPowerOn() const override;
    bool isPincodeEnabled() const override;
    bool supportsMotor() const override;
    bool isNewGeneration() const override;

    void play(VideoQuality quality, bool open_audio, const QString& pincode) override;
    void stopPlay() override;
    void playAudio() override;
    void stopAudio(bool notify) override;
    void setVideoQuality(VideoQuality quality) override;
    void setVideoFrameSize(int width, int height) override;
    void setPreferred(bool preferred) override;
    void showVideo(bool show) override;
    void sleep() override;
    void wakeUp() override;
    void checkPowerOnce() override;
    void controlMotor(int direction) override;
    void setPlayTime(int startTime, int offsetTime, int endTime) override;
    void setStartTimelineAfterPlay(bool start) override;
    QImage getCurrentFrame(FrameInfo* info, bool want_speed, int* speed) override;
    void requestFullPicture() override;
    QImage takeFullPicture() override;
    void setClipInput(std::shared_ptr<ClipInput> input) override;
    int audioSampleRate() const override;
    StreamDetails streamDetails() override;

private:
    // The list manager deletes a removed camera's client; a tile that is
    // still being torn down then finds it gone instead of freed.
    QPointer<ReVovovaClient> client_;
};
