#include "platform/private_file.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {
namespace {

// Closes fd keeping the errno that explains the refusal.
int refuse(int fd, int error) {
    ::close(fd);
    errno = error;
    return -1;
}

}  // namespace

int openPrivateFileForWrite(const char* path, WriteMode mode) {
    // O_NONBLOCK: opening a pipe for writing would otherwise wait for a reader.
    int flags = O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK;
    if (mode == WriteMode::Append) flags |= O_APPEND;
    const int fd = ::open(path, flags, kPrivateFileMode);
    if (fd < 0) return -1;
    struct stat st {};
    if (::fstat(fd, &st) != 0) return refuse(fd, errno);
    if (!S_ISREG(st.st_mode)) return refuse(fd, EINVAL);
    // A second name for the file is as good as a link to a victim.
    if (st.st_nlink > 1) return refuse(fd, EMLINK);
    const int status = ::fcntl(fd, F_GETFL);
    if (status < 0 || ::fcntl(fd, F_SETFL, status & ~O_NONBLOCK) != 0) return refuse(fd, errno);
    // Emptied only now that it is known to be our own regular file.
    if (mode == WriteMode::Truncate && st.st_size > 0 && ::ftruncate(fd, 0) != 0) return refuse(fd, errno);
    return fd;
}

}  // namespace platform
