#pragma once

// Wire constants of the P2P protocol shared by the client library and the
// simulated cameras. PROTOCOL.md describes the messages.

#include <cstddef>
#include <cstdint>

namespace iotc::wire {

// Every message starts with this 8-byte header, little-endian:
// magic (16 bits), type (8), channel (8), payload length (32).
constexpr std::uint16_t kMagic = 0x5055;  // "UP"
constexpr std::size_t kHeaderSize = 8;

enum MessageType : std::uint8_t {
    kLookup = 0x01,
    kLookupReply = 0x02,
    kHello = 0x10,
    kHelloReply = 0x11,
    kAuth = 0x12,
    kAuthReply = 0x13,
    kKeepAlive = 0x14,
    kClose = 0x15,
    kAvStop = 0x16,
    kIoCtrl = 0x20,
    kVideo = 0x21,
    kAudio = 0x22,
    kRdtOpen = 0x30,
    kRdtOpenReply = 0x31,
    kRdtData = 0x32,
    kRdtClose = 0x33,
};

constexpr std::uint32_t kProtocolVersion = 1;

constexpr std::size_t kFrameHeaderSize = 28;
constexpr std::size_t kMaxUid = 64;
constexpr std::size_t kMaxHost = 64;
constexpr std::size_t kMaxAccount = 2048;
constexpr std::size_t kMaxPassword = 256;
constexpr std::size_t kMaxIoCtrlData = 2048;
constexpr std::size_t kMaxVideoData = 2 * 1024 * 1024;
constexpr std::size_t kMaxAudioData = 64 * 1024;
constexpr std::size_t kMaxRdtChunk = 64 * 1024;
// Messages of a type this side does not know are skipped up to this size.
constexpr std::size_t kMaxUnknownPayload = 64 * 1024;
constexpr int kMaxChannels = 32;

// Largest payload accepted for a message type; a longer claim is a protocol error.
std::size_t maxPayload(std::uint8_t type);

// Result codes that travel in replies are the library's public codes
// (iotc_api.h): 0 for success, negative for a refusal.

}  // namespace iotc::wire
