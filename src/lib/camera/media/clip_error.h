#pragma once

// Why a clip recording failed. Integers, so that they cross threads and
// signals as they are and read the same in a log line.
namespace ClipError {
enum : int {
    None = 0,
    CannotCreate = 1,  // the folder or the file cannot be written to
    DiskFull = 2,      // no space left, or the file grew past what the system allows
    WriteFailed = 3,   // any other write error
    BadStream = 4,     // the video cannot be stored (no parameter sets, unknown size, muxer refused it)
    SoundEncoder = 5,  // the AAC encoder could not be opened or failed
    CodecChanged = 6,  // the camera switched between H.264 and H.265: the clip ends whole before it
};

// A short English word for log lines.
const char* name(int code);
}  // namespace ClipError
