#pragma once

#include <QString>

#include <memory>

class ShareInput;

// Which of a camera's two streams a path shares.
enum class ShareQuality { Hd, Sd };

// Where the shared streams come from: the sharing server opens a camera's
// stream at a path's first reader and closes it a while after the last one
// left. Both calls come on the server's threads and must not block: an
// implementation posts them to the camera's side, which answers through the
// input (describe() or refuse(), then the frames).
class ShareProvider {
public:
    virtual ~ShareProvider() = default;
    virtual void openShare(const QString& deviceId, ShareQuality quality, std::shared_ptr<ShareInput> input) = 0;
    virtual void closeShare(const QString& deviceId, ShareQuality quality) = 0;
};
