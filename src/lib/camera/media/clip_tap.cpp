/*
 * Fans each received video access unit and decoded sound out to the recording's ClipInput, when
 * one is open, and to every registered MediaTap. The input and the tap list are guarded by one
 * mutex and copied out before posting, so posts run outside the lock. The clip gets the camera's
 * capture second as microseconds; taps get the steady clock's time of the post instead.
 */
#include "camera/media/clip_tap.h"

#include "camera/media/clip_input.h"
#include "camera/media/media_tap.h"

#include <algorithm>
#include <chrono>
#include <utility>

namespace {
constexpr qint64 kUsPerSecond = 1000000;

// The camera's capture times are whole seconds, too coarse to pace a stream
// by; taps get the time of the post instead, the same clock for both streams.
qint64 steadyUs() {
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}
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
    // The pointer is copied under the lock and isOpen is checked outside it; the result is null
    // when none is set or no recording is open.
    return input && input->isOpen() ? input : nullptr;
}

bool ClipTap::wanted() const {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!taps_.empty()) return true;
    }
    return openInput() != nullptr;
}

void ClipTap::addTap(std::shared_ptr<MediaTap> tap) {
    if (!tap) return;
    std::lock_guard<std::mutex> lock(mutex_);
    // A tap that is already listed is not added twice.
    if (std::find(taps_.begin(), taps_.end(), tap) == taps_.end()) taps_.push_back(std::move(tap));
}

void ClipTap::removeTap(const std::shared_ptr<MediaTap>& tap) {
    std::lock_guard<std::mutex> lock(mutex_);
    taps_.erase(std::remove(taps_.begin(), taps_.end(), tap), taps_.end());
}

std::vector<std::shared_ptr<MediaTap>> ClipTap::taps() const {
    std::lock_guard<std::mutex> lock(mutex_);
    // This returns a copy, so callers iterate without the lock while taps are added or removed.
    return taps_;
}

void ClipTap::video(const uint8_t* data, int size, bool keyFrame, bool h265, quint32 captureTime) {
    const std::shared_ptr<ClipInput> input = openInput();
    const std::vector<std::shared_ptr<MediaTap>> taps = this->taps();
    if (!input && taps.empty()) return;
    const auto* bytes = reinterpret_cast<const char*>(data);
    // The header's flag wins; the NAL scan runs only when the flag says no.
    const bool key = keyFrame || ClipInput::isKeyFrame(bytes, size, h265);
    // For example, a captureTime of 42 becomes 42,000,000 µs.
    if (input) input->postVideo(bytes, size, key, h265, qint64(captureTime) * kUsPerSecond);
    if (taps.empty()) return;
    // One reading of the clock serves every tap for this frame.
    const qint64 nowUs = steadyUs();
    for (const auto& tap : taps) tap->postVideo(bytes, size, key, h265, nowUs);
}

void ClipTap::audio(const QByteArray& pcm, int sampleRate, quint32 captureTime) {
    if (const std::shared_ptr<ClipInput> input = openInput())
        input->postAudio(pcm, sampleRate, qint64(captureTime) * kUsPerSecond);
    const std::vector<std::shared_ptr<MediaTap>> taps = this->taps();
    if (taps.empty()) return;
    const qint64 nowUs = steadyUs();
    for (const auto& tap : taps) tap->postAudio(pcm, sampleRate, nowUs);
}
