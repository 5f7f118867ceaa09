/*
 * Queues what a clip recording receives for the writer thread. Stream threads post video and PCM,
 * the recorder pushes Open and Close items, and take() hands all of them out in order. One mutex
 * guards the deque, the byte count and the open and shutdown flags, and posts are dropped while no
 * recording is open. isKeyFrame reads NAL unit headers to tell whether an access unit starts a
 * picture that decodes on its own.
 */
#include "camera/media/clip_input.h"

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <utility>

ClipInput::~ClipInput() {
    // Open items that were never taken still own their descriptor, so it is closed here.
    for (const Item& item : items_)
        if (item.kind == Item::Kind::Open && item.fd >= 0) ::close(item.fd);
}

bool ClipInput::isOpen() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return open_;
}

void ClipInput::postVideo(const char* data, int size, bool keyFrame, bool h265, qint64 timeUs) {
    if (!data || size <= 0 || !isOpen()) return;
    Item item;
    item.kind = Item::Kind::Video;
    item.bytes = QByteArray(data, size);
    item.keyFrame = keyFrame;
    item.h265 = h265;
    item.timeUs = timeUs;
    post(std::move(item));
}

void ClipInput::postAudio(const QByteArray& pcm, int sampleRate, qint64 timeUs) {
    if (pcm.isEmpty() || !isOpen()) return;
    Item item;
    item.kind = Item::Kind::Audio;
    item.bytes = pcm;
    item.rate = sampleRate;
    item.timeUs = timeUs;
    post(std::move(item));
}

void ClipInput::post(Item item) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!open_ || shutdown_) return;
    const bool video = item.kind == Item::Kind::Video;
    // A writer that cannot keep up loses frames rather than holding up the
    // stream or filling the memory; the frame after the loss carries the
    // mark, and the picture goes on at the next key frame from there.
    if (queuedBytes_ + std::size_t(item.bytes.size()) > kMaxQueuedBytes) {
        // For example, with 67,000,000 bytes queued, a 200,000-byte frame would pass the
        // 67,108,864-byte limit and is dropped; only a dropped video frame sets the mark.
        if (video) videoDropped_ = true;
        return;
    }
    if (video) item.afterDrop = std::exchange(videoDropped_, false);
    queuedBytes_ += std::size_t(item.bytes.size());
    items_.push_back(std::move(item));
    notEmpty_.notify_one();
}

void ClipInput::open(int fd, const QString& path, int audioRate) {
    std::lock_guard<std::mutex> lock(mutex_);
    Item item;
    item.kind = Item::Kind::Open;
    item.bytes = path.toUtf8();
    item.fd = fd;
    item.rate = audioRate;
    items_.push_back(std::move(item));
    videoDropped_ = false;  // what was lost belongs to the recording before
    // After shutdown the Open item is still queued, so its descriptor is not lost, but open_ stays
    // false and posts are refused.
    open_ = !shutdown_;
    notEmpty_.notify_one();
}

void ClipInput::close() {
    std::lock_guard<std::mutex> lock(mutex_);
    Item item;
    item.kind = Item::Kind::Close;
    items_.push_back(std::move(item));
    open_ = false;
    notEmpty_.notify_one();
}

void ClipInput::shutdown() {
    std::lock_guard<std::mutex> lock(mutex_);
    shutdown_ = true;
    open_ = false;
    notEmpty_.notify_all();
}

bool ClipInput::take(Item& item) {
    std::unique_lock<std::mutex> lock(mutex_);
    // After shutdown, items already queued are still handed out; false comes only once the deque
    // is empty.
    notEmpty_.wait(lock, [this] { return shutdown_ || !items_.empty(); });
    if (items_.empty()) return false;
    item = std::move(items_.front());
    items_.pop_front();
    if (item.kind == Item::Kind::Video || item.kind == Item::Kind::Audio)
        queuedBytes_ -= std::size_t(item.bytes.size());
    return true;
}

bool ClipInput::isKeyFrame(const char* data, int size, bool h265) {
    const auto* p = reinterpret_cast<const uint8_t*>(data);
    for (int i = 0; i + 3 < size; ++i) {
        if (p[i] != 0 || p[i + 1] != 0 || p[i + 2] != 1) continue;
        const uint8_t header = p[i + 3];
        if (h265) {
            // The H.265 type sits in bits 1 to 6: a header byte of 0x26 gives 19, an IDR picture,
            // while parameter sets from 32 up are skipped.
            const int type = (header >> 1) & 0x3f;
            if (type >= 16 && type <= 21) return true;  // BLA, IDR, CRA
            if (type < 32) return false;                // another picture's slice
        } else {
            const int type = header & 0x1f;
            if (type == 5) return true;                // IDR slice
            if (type >= 1 && type <= 4) return false;  // another picture's slice
        }
        // With the loop's ++i this resumes at the header byte, past the start code just read.
        i += 2;
    }
    return false;
}
