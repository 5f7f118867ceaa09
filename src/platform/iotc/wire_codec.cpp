/*
 * Encodes and decodes the wire protocol's little-endian fields and frames. PayloadWriter appends
 * fields to a byte vector, and encode puts the 8-byte header in front; PayloadReader walks a
 * received payload with a failure flag that stays set. MessageParser keeps received bytes in one
 * buffer with a read offset start_, checks each header against maxPayload as soon as its 8 bytes
 * are present, and hands out complete messages through next.
 */
#include "iotc/wire_codec.h"

#include <cstring>

namespace iotc::wire {

// Each bound is a fixed part plus the largest variable part, e.g. 2 + 64 = 66 bytes for kLookup;
// an unknown type gets kMaxUnknownPayload, so it is still framed and returned by next.
std::size_t maxPayload(std::uint8_t type) {
    switch (type) {
        case kLookup: return 2 + kMaxUid;
        case kLookupReply: return 4 + 2 + 2 + kMaxHost;
        case kHello: return 4 + 2 + kMaxUid;
        case kHelloReply: return 4 + 4 + 1 + 1;
        case kAuth: return 2 + kMaxAccount + 2 + kMaxPassword;
        case kAuthReply: return 4 + 4 + 1;
        case kKeepAlive: return 0;
        case kClose: return 4;
        case kAvStop: return 0;
        case kIoCtrl: return 4 + kMaxIoCtrlData;
        case kVideo: return 4 + kFrameHeaderSize + kMaxVideoData;
        case kAudio: return 4 + kFrameHeaderSize + kMaxAudioData;
        case kRdtOpen: return 0;
        case kRdtOpenReply: return 4;
        case kRdtData: return kMaxRdtChunk;
        case kRdtClose: return 0;
        default: return kMaxUnknownPayload;
    }
}

std::uint16_t readU16(const std::uint8_t* p) {
    // Byte 0 is the low byte: {0x55, 0x50} reads as 0x5055.
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

std::uint32_t readU32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

void writeU16(std::uint8_t* p, std::uint16_t v) {
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
}

void writeU32(std::uint8_t* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

PayloadWriter& PayloadWriter::u8(std::uint8_t v) {
    data_.push_back(v);
    return *this;
}

PayloadWriter& PayloadWriter::u16(std::uint16_t v) {
    std::uint8_t b[2];
    writeU16(b, v);
    return bytes(b, 2);
}

PayloadWriter& PayloadWriter::u32(std::uint32_t v) {
    std::uint8_t b[4];
    writeU32(b, v);
    return bytes(b, 4);
}

PayloadWriter& PayloadWriter::bytes(const void* data, std::size_t size) {
    const auto* p = static_cast<const std::uint8_t*>(data);
    if (size > 0) data_.insert(data_.end(), p, p + size);
    return *this;
}

PayloadWriter& PayloadWriter::text(const std::string& s) {
    // A longer text is cut to 65535 bytes so its length fits the 16-bit prefix; the rest is
    // dropped.
    const std::size_t n = s.size() > 0xFFFF ? 0xFFFF : s.size();
    u16(static_cast<std::uint16_t>(n));
    return bytes(s.data(), n);
}

// Only checks that n bytes remain, and callers advance pos_. Writing the test as n > size_ - pos_
// keeps a huge n from overflowing. Once it fails, ok_ stays false and every later read fails too.
bool PayloadReader::take(std::size_t n) {
    if (!ok_ || n > size_ - pos_) {
        ok_ = false;
        return false;
    }
    return true;
}

bool PayloadReader::u8(std::uint8_t& v) {
    if (!take(1)) return false;
    v = data_[pos_++];
    return true;
}

bool PayloadReader::u16(std::uint16_t& v) {
    if (!take(2)) return false;
    v = readU16(data_ + pos_);
    pos_ += 2;
    return true;
}

bool PayloadReader::u32(std::uint32_t& v) {
    if (!take(4)) return false;
    v = readU32(data_ + pos_);
    pos_ += 4;
    return true;
}

bool PayloadReader::i32(std::int32_t& v) {
    std::uint32_t u = 0;
    if (!u32(u)) return false;
    v = static_cast<std::int32_t>(u);
    return true;
}

bool PayloadReader::bytes(void* out, std::size_t size) {
    if (!take(size)) return false;
    if (size > 0) std::memcpy(out, data_ + pos_, size);
    pos_ += size;
    return true;
}

bool PayloadReader::text(std::string& s, std::size_t maxSize) {
    std::uint16_t n = 0;
    if (!u16(n)) return false;
    // A length above maxSize fails even when the bytes are present, and the reader then stays bad.
    if (n > maxSize || !take(n)) {
        ok_ = false;
        return false;
    }
    s.assign(reinterpret_cast<const char*>(data_ + pos_), n);
    pos_ += n;
    return true;
}

Bytes encode(std::uint8_t type, std::uint8_t channel, const std::uint8_t* payload, std::size_t size) {
    // Example: a 10-byte payload gives 18 bytes, with 10 in the length field.
    Bytes out(kHeaderSize + size);
    writeU16(out.data(), kMagic);
    out[2] = type;
    out[3] = channel;
    writeU32(out.data() + 4, static_cast<std::uint32_t>(size));
    if (size > 0) std::memcpy(out.data() + kHeaderSize, payload, size);
    return out;
}

bool MessageParser::checkHeader() {
    if (broken_) return false;
    // Fewer than 8 unread bytes cannot be judged yet and count as fine.
    if (buffer_.size() - start_ < kHeaderSize) return true;
    const std::uint8_t* h = buffer_.data() + start_;
    // On a bad header the buffered bytes are dropped and broken_ stays set, so feed and next
    // refuse all later work.
    if (readU16(h) != kMagic || readU32(h + 4) > maxPayload(h[2])) {
        broken_ = true;
        buffer_.clear();
        start_ = 0;
        return false;
    }
    return true;
}

bool MessageParser::feed(const std::uint8_t* data, std::size_t size) {
    if (broken_) return false;
    // Compacts before appending. An empty rest resets the buffer at no cost. Otherwise consumed
    // bytes are erased only when they are at least 64 KiB and at least half the buffer, so the
    // copy cost is spread over many messages.
    if (start_ > 0 && start_ == buffer_.size()) {
        buffer_.clear();
        start_ = 0;
    } else if (start_ >= 64 * 1024 && start_ * 2 >= buffer_.size()) {
        buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(start_));
        start_ = 0;
    }
    buffer_.insert(buffer_.end(), data, data + size);
    // Checks only the header at start_; the headers of later messages are checked when next
    // reaches them.
    return checkHeader();
}

bool MessageParser::next(Message& out) {
    if (broken_ || buffer_.size() - start_ < kHeaderSize) return false;
    const std::uint8_t* h = buffer_.data() + start_;
    const std::size_t length = readU32(h + 4);
    // Payload not complete yet: everything stays in place for the next feed.
    if (buffer_.size() - start_ - kHeaderSize < length) return false;
    out.type = h[2];
    out.channel = h[3];
    out.payload.assign(h + kHeaderSize, h + kHeaderSize + length);
    start_ += kHeaderSize + length;
    if (start_ == buffer_.size()) {
        // All taken. A buffer that a large frame grew goes back at once
        // rather than staying with the connection for as long as it lives.
        if (buffer_.capacity() > kKeptCapacity) Bytes().swap(buffer_);
        buffer_.clear();
        start_ = 0;
    }
    // Checks the following header at once, so a bad one shows in broken() before the caller feeds
    // more; the result itself is not needed here.
    checkHeader();
    return true;
}

}  // namespace iotc::wire
