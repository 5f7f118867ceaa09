/*
 * File operations on POSIX calls that refuse links and non-regular files: writes through
 * openForWrite or by a temporary file renamed into place, exclusive creation and non-replacing
 * rename, an advisory-lock in-use mark that removeIfUnused honours, and a bounded read. Failures
 * are logged with strerror text, and errno is kept for callers of the -1 returns.
 */
#include "utils/safe_file.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <limits>

#include <cstdio>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace SafeFile {
namespace {

bool writeAll(int fd, const char* data, qint64 size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size_t(size));
        // An interrupted write is retried; a write of zero bytes counts as failure so the loop
        // cannot spin.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        size -= n;
    }
    return true;
}

}  // namespace

int openForWrite(const QString& path, WriteMode mode) {
    const int fd = platform::openPrivateFileForWrite(QFile::encodeName(path).constData(), mode);
    if (fd < 0) {
        const int error = errno;
        qCritical("refused to write %s: %s", qUtf8Printable(path),
                  error == ELOOP ? "it is a symbolic link" : std::strerror(error));
        // qCritical may change errno, so the saved value is put back for the caller.
        errno = error;
    }
    return fd;
}

bool saveByRename(const QString& path, const QByteArray& bytes) {
    const QByteArray name = QFile::encodeName(path);
    struct stat st {};
    // A path that does not exist yet passes, as lstat fails; an existing link or directory is
    // refused.
    if (::lstat(name.constData(), &st) == 0 && !S_ISREG(st.st_mode)) {
        qCritical("refused to write %s: %s", qUtf8Printable(path),
                  S_ISLNK(st.st_mode) ? "it is a symbolic link" : "not a regular file");
        return false;
    }
    const QFileInfo info(path);
    // Same directory, so rename stays on one file system: /d/cfg.json gets /d/.cfg.json.XXXXXX.
    QByteArray temp = QFile::encodeName(info.absolutePath() + QStringLiteral("/.") + info.fileName()) + ".XXXXXX";
    // mkostemp creates the file with mode 0600.
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) {
        qCritical("cannot create a temporary file for %s: %s", qUtf8Printable(path), std::strerror(errno));
        return false;
    }
    // fsync before rename, so the new name never points at contents not yet on disk.
    const bool written = writeAll(fd, bytes.constData(), bytes.size()) && ::fsync(fd) == 0;
    // Kept before close, which may overwrite errno; the message uses close's errno only when the
    // write itself succeeded.
    const int writeError = errno;
    if (::close(fd) != 0 || !written) {
        ::unlink(temp.constData());
        qCritical("cannot write %s: %s", qUtf8Printable(path), std::strerror(written ? errno : writeError));
        return false;
    }
    // rename() replaces the name itself: whatever was planted there meanwhile
    // is replaced, never written through.
    if (::rename(temp.constData(), name.constData()) != 0) {
        const int error = errno;
        ::unlink(temp.constData());
        qCritical("cannot replace %s: %s", qUtf8Printable(path), std::strerror(error));
        return false;
    }
    return true;
}

int createExclusive(const QString& path, int mode) {
    return ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
}

int renameNoReplace(const QString& from, const QString& to) {
    const QByteArray source = QFile::encodeName(from);
    const QByteArray target = QFile::encodeName(to);
    if (::renameat2(AT_FDCWD, source.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE) == 0) return 0;
    // EINVAL: the file system knows no such rename; ENOSYS: nor the kernel.
    if (errno != EINVAL && errno != ENOSYS) return -1;
    // link() never replaces the new name nor follows a link standing there.
    if (::link(source.constData(), target.constData()) != 0) return -1;
    // If the old name cannot be removed, the new link is taken back so the file keeps only its old
    // name, and the unlink error is what the caller sees.
    if (::unlink(source.constData()) != 0) {
        const int error = errno;
        ::unlink(target.constData());
        errno = error;
        return -1;
    }
    return 0;
}

bool markInUse(int fd) {
    // Non-blocking: fails at once when another open file description holds the lock.
    return ::flock(fd, LOCK_EX | LOCK_NB) == 0;
}

bool removeIfUnused(const QString& path, bool emptyOnly) {
    const QByteArray name = QFile::encodeName(path);
    // O_NOFOLLOW: a link is refused here; O_NONBLOCK: a pipe does not wait.
    const int fd = ::open(name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st {};
    struct stat named {};
    // st_nlink == 1 rules out a second name, and the lock succeeds only when no one has marked the
    // file in use.
    bool remove = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_nlink == 1 && (!emptyOnly || st.st_size == 0) &&
                  ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    // Still the file under that name (not replaced since it was opened).
    remove = remove && ::lstat(name.constData(), &named) == 0 && named.st_dev == st.st_dev &&
             named.st_ino == st.st_ino && ::unlink(name.constData()) == 0;
    ::close(fd);
    return remove;
}

ReadResult readRegular(const QString& path, qint64 maxBytes, QByteArray* out) {
    out->clear();
    // Clamped so maxBytes + 1 still fits a QByteArray size; a negative bound becomes 0.
    maxBytes = qBound<qint64>(0, maxBytes, std::numeric_limits<int>::max() - 1);  // what a QByteArray holds
    // O_NONBLOCK: opening a pipe for reading would otherwise wait for a writer.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return errno == ENOENT ? ReadResult::Missing : ReadResult::Failed;
    struct stat st {};
    ReadResult result = ReadResult::Ok;
    if (::fstat(fd, &st) != 0)
        result = ReadResult::Failed;
    else if (!S_ISREG(st.st_mode))
        result = ReadResult::NotRegular;
    else if (st.st_size > maxBytes)
        result = ReadResult::TooLarge;
    QByteArray bytes;
    if (result == ReadResult::Ok) {
        // The file may grow while it is read: read one byte past the bound to
        // notice that, and no more.
        bytes.resize(int(qMin<qint64>(st.st_size, maxBytes) + 1));
        // With maxBytes 100 and a 10-byte file the buffer starts at 11 bytes; if all 11 are read
        // the file grew, and the buffer doubles to 22, 44, 88, then 101, a full 101 meaning
        // TooLarge.
        qint64 got = 0;
        while (got < bytes.size()) {
            const ssize_t n = ::read(fd, bytes.data() + got, size_t(bytes.size() - got));
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) result = ReadResult::Failed;
            // End of file, or an error recorded above, ends the loop with what was read so far.
            if (n <= 0) break;
            got += n;
            if (got == bytes.size() && got <= maxBytes) bytes.resize(int(qMin<qint64>(got * 2, maxBytes + 1)));
        }
        if (result == ReadResult::Ok && got > maxBytes) result = ReadResult::TooLarge;
        bytes.resize(int(got));
    }
    ::close(fd);
    if (result == ReadResult::Ok) *out = bytes;
    return result;
}

const char* describe(ReadResult result) {
    switch (result) {
        case ReadResult::Ok: return "read";
        case ReadResult::Missing: return "does not exist";
        case ReadResult::NotRegular: return "not a regular file";
        case ReadResult::TooLarge: return "larger than a document can be";
        case ReadResult::Failed: break;
    }
    // Failed and any value outside the enum share this text.
    return "cannot be read";
}

}  // namespace SafeFile
