#pragma once

// Framing of the P2P wire protocol: building messages, checked reading of
// payload fields and an incremental parser for a received byte stream.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "iotc/wire_protocol.h"

namespace iotc::wire {

using Bytes = std::vector<std::uint8_t>;

struct Message {
    std::uint8_t type = 0;
    std::uint8_t channel = 0;
    Bytes payload;
};

// Appends little-endian fields to a payload.
class PayloadWriter {
public:
    PayloadWriter& u8(std::uint8_t v);
    PayloadWriter& u16(std::uint16_t v);
    PayloadWriter& u32(std::uint32_t v);
    PayloadWriter& i32(std::int32_t v) { return u32(static_cast<std::uint32_t>(v)); }
    PayloadWriter& bytes(const void* data, std::size_t size);
    // A text with a 16-bit length in front.
    PayloadWriter& text(const std::string& s);
    const Bytes& data() const { return data_; }
    Bytes take() { return std::move(data_); }

private:
    Bytes data_;
};

// Reads little-endian fields; every read checks the remaining length and
// turns the reader bad instead of reading past the end.
class PayloadReader {
public:
    PayloadReader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    explicit PayloadReader(const Bytes& b) : PayloadReader(b.data(), b.size()) {}

    bool u8(std::uint8_t& v);
    bool u16(std::uint16_t& v);
    bool u32(std::uint32_t& v);
    bool i32(std::int32_t& v);
    bool bytes(void* out, std::size_t size);
    // A text with a 16-bit length in front, no longer than maxSize.
    bool text(std::string& s, std::size_t maxSize);
    std::size_t remaining() const { return size_ - pos_; }
    const std::uint8_t* current() const { return data_ + pos_; }
    bool ok() const { return ok_; }

private:
    bool take(std::size_t n);
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t pos_ = 0;
    bool ok_ = true;
};

// The 8-byte header followed by the payload.
Bytes encode(std::uint8_t type, std::uint8_t channel, const std::uint8_t* payload, std::size_t size);
inline Bytes encode(std::uint8_t type, std::uint8_t channel, const Bytes& payload = {}) {
    return encode(type, channel, payload.data(), payload.size());
}

// Cuts a byte stream into messages. A bad magic or a payload length above the
// bound of its type is a protocol error: the parser stops and says so before
// any of the claimed payload is buffered.
class MessageParser {
public:
    // Returns false once the stream is found broken.
    bool feed(const std::uint8_t* data, std::size_t size);
    // Takes the next complete message.
    bool next(Message& out);
    bool broken() const { return broken_; }
    // Bytes held for an incomplete message.
    std::size_t pending() const { return buffer_.size() - start_; }

private:
    // What the buffer keeps between messages: a read's worth, which the
    // common frames fit in.
    static constexpr std::size_t kKeptCapacity = 64 * 1024;
    bool checkHeader();
    Bytes buffer_;
    std::size_t start_ = 0;
    bool broken_ = false;
};

std::uint16_t readU16(const std::uint8_t* p);
std::uint32_t readU32(const std::uint8_t* p);
void writeU16(std::uint8_t* p, std::uint16_t v);
void writeU32(std::uint8_t* p, std::uint32_t v);

}  // namespace iotc::wire
