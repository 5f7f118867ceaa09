#include "camera/media/clip_tap.h"

#include "camera/media/clip_input.h"

#include <utility>

namespace {
constexpr qint64 kUsPerSecond = 1000000;
}  // namespace

void ClipTap::setInput(std::shared_ptr<ClipInput> input) {
    std::lock_guard<std::mutex> lock(mutex_);
    input_ = std::move(input);
}

std::shared_ptr<ClipInput> ClipTap::openInput() const {
    std::shared_ptr<ClipInput> input;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        input = input_;
    }
    return input && input->isOpen() ? input : nullptr;
}

void ClipTap::video(const uint8_t* data, int size, bool keyFrame, bool h265, quint32 captureTime) {
    const std::shared_ptr<ClipInput> input = openInput();
    if (!input) return;
    const auto* bytes = reinterpret_cast<const char*>(data);
    input->postVideo(bytes, size, keyFrame || ClipInput::isKeyFrame(bytes, size, h265), h265,
                     qint64(captureTime) * kUsPerSecond);
}

void ClipTap::audio(const QByteArray& pcm, int sampleRate, quint32 captureTime) {
    if (const std::shared_ptr<ClipInput> input = openInput())
        input->postAudio(pcm, sampleRate, qint64(captureTime) * kUsPerSecond);
}
