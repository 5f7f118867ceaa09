#pragma once

// The C interface of libnesk, our P2P streaming library for the newer camera
// models. The application loads libnesk.so at run time and finds each entry
// point by its exported name "nesk_entry_<ordinal>" (see kNeskEntry*).
//
// Threads: every callback runs on one of the library's own threads: the
// session's thread, or for an RPC request a short-lived thread of its own, so
// that a session can give up on a slow answer at once (disconnect, bounds).
// A callback must not call nesk_entry_79 (disconnect) for its own session
// and must not wait for an RPC result on the calling thread: the result is
// handed back with nesk_entry_75 from another thread.
//
// Liveness: a connected camera sends at least a keep-alive every second; one
// that sends nothing for the silence bound (NeskTimeouts) is taken as gone.

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// The connection descriptor handed to connect. Strings are NUL-terminated
// Latin-1, each followed by its length without the terminator.
typedef struct NeskDeviceInfo {
    char* did;
    uint32_t didLength;
    char* model;
    uint32_t modelLength;
    char* clientKind;  // "pc"
    uint32_t clientKindLength;
} NeskDeviceInfo;

// The 32-byte header in front of every media frame, little-endian words.
typedef struct NeskFrameHeader {
    uint32_t length;       // 0: bytes of the frame data
    uint32_t codec;        // 4: library codec (4 H.264, 5 H.265, 1024 and up: audio)
    uint32_t sequence;     // 8: frame counter of the session
    uint32_t flags;        // 12: bits 0..2 frame type (1 key frame, 0 not decodable alone)
    uint32_t word16;       // 16: video: frame index in its second; audio: sample rate
    uint32_t reserved20;   // 20
    uint32_t captureTime;  // 24: seconds since 1970-01-01 UTC
    uint32_t reserved28;   // 28
} NeskFrameHeader;

// Error codes handed to the error callback.
enum NeskError {
    NESK_ERR_UNKNOWN_DEVICE = 1,  // the directory does not know the camera
    NESK_ERR_RPC_REFUSED = 2,     // the cloud refused the connect ticket
    NESK_ERR_REFUSED = 3,         // the camera refused the session
    NESK_ERR_UNREACHABLE = 4,     // the camera is offline, asleep or went away
    NESK_ERR_TIMEOUT = 5,         // no answer in time
    NESK_ERR_NETWORK = 6,         // the camera's address cannot be reached
};

// Results of the command and RDT write entries.
enum NeskResult {
    NESK_OK = 0,
    NESK_ERR_BAD_SESSION = -1,  // unknown session handle
    NESK_ERR_NOT_CONNECTED = -2,
    NESK_ERR_SEND = -3,
    NESK_ERR_ARGUMENT = -4,
};

// Bounds of the library's waits, in milliseconds; a value of 0 or less keeps
// the one in force. They apply to sessions connected afterwards.
typedef struct NeskTimeouts {
    int32_t socketConnectMs;  // one TCP connect (directory or camera); default 3000
    int32_t silenceMs;        // a connected camera that sends nothing, not even
                              // a keep-alive, for this long is taken as gone
                              // (error 4, then a disconnect); default 10000
} NeskTimeouts;

// Callbacks, in the order initialise takes them. userContext is the value
// the connected callback stored for the session (null before).
typedef void (*NeskRpcRequestCallback)(int32_t rpcId, const char* method, const char* params);
typedef void (*NeskConnectedCallback)(uint32_t session, void** userContext);
typedef void (*NeskDisconnectedCallback)(uint32_t session, int32_t reason, void* userContext);
typedef void (*NeskMediaFrameCallback)(uint32_t session, const NeskFrameHeader* header, const uint8_t* data,
                                       void* userContext);
typedef void (*NeskReservedCallback)(uint32_t session, void* userContext);
typedef void (*NeskErrorCallback)(uint32_t session, int32_t code, void* userContext);
typedef void (*NeskCommandCallback)(uint32_t session, int32_t command, int32_t result, const uint8_t* payload,
                                    uint32_t length, void* userContext);
typedef void (*NeskStatisticCallback)(uint32_t session, int32_t bytesPerSecond, void* userContext);
typedef void (*NeskRdtDataCallback)(uint32_t session, const uint8_t* data, uint32_t length, void* userContext);

// Entry points. 92 initialise, 80 connect (returns the session handle, never
// 0; the outcome arrives through the connected or error callback), 79
// disconnect (no callback follows), 81 send command, 84 write on the RDT
// channel, 75 hand back an RPC result (null / 0: the request failed), 90 set
// the directory ("host:port") that resolves P2P ids, 91 set the bounds of
// the library's waits.
typedef void (*NeskInitFn)(NeskRpcRequestCallback, NeskConnectedCallback, NeskDisconnectedCallback,
                           NeskMediaFrameCallback, NeskReservedCallback, NeskErrorCallback, NeskCommandCallback,
                           NeskStatisticCallback, NeskRdtDataCallback);
typedef uint32_t (*NeskConnectFn)(const NeskDeviceInfo* info, int32_t flags);
typedef void (*NeskDisconnectFn)(uint32_t session);
typedef int32_t (*NeskSendCommandFn)(uint32_t session, int32_t command, const void* payload, uint32_t length);
typedef int32_t (*NeskRdtWriteFn)(uint32_t session, const void* data, uint32_t length);
typedef void (*NeskRpcResultFn)(int32_t rpcId, const char* result, uint32_t length);
typedef int32_t (*NeskSetDirectoryFn)(const char* hostPort);
typedef void (*NeskSetTimeoutsFn)(const NeskTimeouts* timeouts);

#define NESK_ENTRY_INIT "nesk_entry_92"
#define NESK_ENTRY_CONNECT "nesk_entry_80"
#define NESK_ENTRY_DISCONNECT "nesk_entry_79"
#define NESK_ENTRY_SEND_COMMAND "nesk_entry_81"
#define NESK_ENTRY_RDT_WRITE "nesk_entry_84"
#define NESK_ENTRY_RPC_RESULT "nesk_entry_75"
#define NESK_ENTRY_SET_DIRECTORY "nesk_entry_90"
#define NESK_ENTRY_SET_TIMEOUTS "nesk_entry_91"

#ifdef __cplusplus
}
static_assert(sizeof(NeskFrameHeader) == 32, "NeskFrameHeader is 32 bytes");
#endif
