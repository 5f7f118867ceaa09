#pragma once

#include "sharing/share_input.h"
#include "sharing/share_provider.h"

#include <QByteArray>
#include <QMap>
#include <QString>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

// Cameras for the sharing tests: each open starts a thread that posts a short
// clip (made once with the ffmpeg command, looped) at its frame rate, with a
// sine tone as PCM for a camera with sound; a camera may instead refuse.
class TestCameraProvider : public ShareProvider {
public:
    struct Camera {
        bool h265 = false;
        int audioRate = 0;
        ShareRefusal refusal = ShareRefusal::None;
    };
    struct Frame {
        QByteArray data;
        bool key = false;
    };

    // Encodes the clips (640x360, 25 fps, an access unit delimiter per
    // picture) into dir and splits them into access units.
    static bool makeClips(const QString& dir, QString* error);

    TestCameraProvider() = default;
    ~TestCameraProvider() override;

    void addCamera(const QString& deviceId, Camera camera);
    void openShare(const QString& deviceId, ShareQuality quality, std::shared_ptr<ShareInput> input) override;
    void closeShare(const QString& deviceId, ShareQuality quality) override;

    int opens(const QString& deviceId, ShareQuality quality = ShareQuality::Hd) const;
    int closes(const QString& deviceId, ShareQuality quality = ShareQuality::Hd) const;

private:
    struct Feed {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> stop;
    };
    static QString key(const QString& deviceId, ShareQuality quality);
    static void feed(std::shared_ptr<ShareInput> input, Camera camera, std::shared_ptr<std::atomic<bool>> stop);

    static std::vector<Frame> h264_;
    static std::vector<Frame> h265_;
    mutable std::mutex mutex_;
    QMap<QString, Camera> cameras_;
    QMap<QString, int> opens_;
    QMap<QString, int> closes_;
    std::map<QString, Feed> feeds_;
};
