#pragma once

// Opening the client's own files for writing without ever writing through a
// name someone else prepared. Plain POSIX and async-signal-safe, so that the
// crash handler may use it; utils/safe_file.h builds the rest of the file
// handling of the client on it.
namespace platform {

// Files the client creates are private to the user.
constexpr int kPrivateFileMode = 0600;

enum class WriteMode { Append, Truncate };

// Opens path write-only, creating it with kPrivateFileMode. Refuses (-1,
// errno set) a symbolic link, anything but a regular file (a pipe, a device)
// and a file with a second hard link; with Truncate, the file is emptied only
// after those checks. Async-signal-safe: open, fstat, fcntl, ftruncate and
// close only, no allocation, no logging.
int openPrivateFileForWrite(const char* path, WriteMode mode);

}  // namespace platform
