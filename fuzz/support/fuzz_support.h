#pragma once

#include <QByteArray>

#include <cstddef>
#include <cstdint>

namespace fuzz {

// A Qt application object for targets whose code needs one, and a message
// handler that drops Qt's log lines: hostile input makes the parsers warn on
// nearly every run, and printing them slows the fuzzer down a hundredfold.
void initQt();

inline QByteArray bytes(const uint8_t* data, size_t size) {
    return QByteArray(reinterpret_cast<const char*>(data), int(size));
}

// Reads the input front to back; past the end every read yields zeros.
class Input {
public:
    Input(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    uint8_t u8() { return pos_ < size_ ? data_[pos_++] : 0; }
    uint32_t u32() {
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i) v |= uint32_t(u8()) << (8 * i);
        return v;
    }
    // Up to n bytes (fewer at the end of the input).
    QByteArray take(size_t n) {
        const size_t k = n < size_ - pos_ ? n : size_ - pos_;
        QByteArray out(reinterpret_cast<const char*>(data_ + pos_), int(k));
        pos_ += k;
        return out;
    }
    QByteArray rest() { return take(size_ - pos_); }
    size_t remaining() const { return size_ - pos_; }

private:
    const uint8_t* data_;
    size_t size_;
    size_t pos_ = 0;
};

}  // namespace fuzz
