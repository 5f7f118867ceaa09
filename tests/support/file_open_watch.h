#pragma once

#include <QFile>
#include <QString>

#include <fcntl.h>
#include <sys/inotify.h>
#include <unistd.h>

// Counts the opens of one file from the moment it is watched, by anyone
// (the kernel's inotify open events): a test can tell that a text shown on
// screen made no widget read the file it names.
class FileOpenWatch {
public:
    explicit FileOpenWatch(const QString& path) {
        fd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (fd_ >= 0) wd_ = inotify_add_watch(fd_, QFile::encodeName(path).constData(), IN_OPEN);
    }
    ~FileOpenWatch() {
        if (fd_ >= 0) close(fd_);
    }
    FileOpenWatch(const FileOpenWatch&) = delete;
    FileOpenWatch& operator=(const FileOpenWatch&) = delete;

    bool isWatching() const { return fd_ >= 0 && wd_ >= 0; }

    // The opens seen so far.
    int opens() {
        alignas(inotify_event) char buffer[4096];
        for (;;) {
            const ssize_t n = fd_ >= 0 ? read(fd_, buffer, sizeof buffer) : -1;
            if (n <= 0) break;
            for (const char* p = buffer; p < buffer + n;) {
                const auto* event = reinterpret_cast<const inotify_event*>(p);
                if (event->mask & IN_OPEN) ++opens_;
                p += sizeof(inotify_event) + event->len;
            }
        }
        return opens_;
    }

private:
    int fd_ = -1;
    int wd_ = -1;
    int opens_ = 0;
};
