#pragma once

#include <QtGlobal>

#include <cstdint>

// One received video frame on its way to the decoder. Owns its bytes, which
// are always followed by kPadding zero bytes so that the decoder may read past
// the end of the access unit.
class EncodedFrame {
public:
    static constexpr int kPadding = 64;

    // Copies size bytes of data. Returns null, after logging, when memory
    // runs out.
    static EncodedFrame* create(const void* data, int size);
    ~EncodedFrame();

    EncodedFrame(const EncodedFrame&) = delete;
    EncodedFrame& operator=(const EncodedFrame&) = delete;

    // Takes over a buffer from malloc() that holds size bytes and kPadding
    // zero bytes after them, freeing the previous one.
    void replaceData(uint8_t* buffer, int bytes);

    qint32 width = 0;   // written by the decoder
    qint32 height = 0;  // written by the decoder
    qint32 size = 0;
    uint8_t* data = nullptr;

private:
    EncodedFrame() = default;
};
