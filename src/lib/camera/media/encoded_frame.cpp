/*
 * Allocates frame buffers with malloc, always followed by kPadding zeroed bytes, and frees them
 * with free in the destructor and in replaceData().
 */
#include "camera/media/encoded_frame.h"

#include <cstdlib>
#include <cstring>

EncodedFrame* EncodedFrame::create(const void* data, int size) {
    // Size zero with null data is accepted and gives a frame holding only padding.
    if (size < 0 || (size > 0 && !data)) return nullptr;
    auto* buffer = static_cast<uint8_t*>(std::malloc(std::size_t(size) + kPadding));
    if (!buffer) {
        qWarning("new videoframe buf failed.");
        return nullptr;
    }
    if (size > 0) std::memcpy(buffer, data, std::size_t(size));
    std::memset(buffer + size, 0, kPadding);
    auto* frame = new EncodedFrame;
    frame->data = buffer;
    frame->size = size;
    return frame;
}

EncodedFrame::~EncodedFrame() {
    std::free(data);
}

void EncodedFrame::replaceData(uint8_t* buffer, int bytes) {
    std::free(data);
    data = buffer;
    size = bytes;
}
