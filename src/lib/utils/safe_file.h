#pragma once

#include "platform/private_file.h"

#include <QByteArray>
#include <QString>

// The one way the client writes and reads its own files (log, crash report,
// configuration and caches in the working directory, the settings store).
// Those directories may be shared with or prepared by someone else, so a
// file is never written through a symbolic link: a planted link would
// otherwise make the client overwrite, truncate or append to any file the
// user can write. Files the client creates are private to the user (0600).
// Reads take regular files only and stop at a bound, so a link to a device
// or a pipe, or a huge file, is a broken document rather than a hang.
namespace SafeFile {

constexpr int kCreateMode = platform::kPrivateFileMode;

using WriteMode = platform::WriteMode;

// Opens path write-only as platform::openPrivateFileForWrite does (never
// through a link, a pipe, a device or a second name; created with
// kCreateMode), writing an error line to the message log on refusal.
int openForWrite(const QString& path, WriteMode mode);

// Replaces path with bytes by writing a private temporary file beside it and
// renaming it over the old one, so a crash leaves the old or the new complete
// version. Refuses (false, an error line) when path is a symbolic link or
// anything but a regular file.
bool saveByRename(const QString& path, const QByteArray& bytes);

// Creates path anew for writing and returns its descriptor, or -1 with errno
// set. The name is taken here or not at all: EEXIST when anything stands
// under it, a symbolic link included even when it leads nowhere, so nothing
// is ever written through a name someone else prepared. mode is narrowed by
// the process's umask, as for any new file.
int createExclusive(const QString& path, int mode = kCreateMode);

// Gives the file `from` the name `to` unless `to` is taken by anything (a
// dangling link included): 0, or -1 with errno set (EEXIST when taken).
// renameat2(RENAME_NOREPLACE) where the file system supports it, otherwise
// a hard link to the new name and then the old name removed.
int renameNoReplace(const QString& from, const QString& to);

// Marks the file of fd as in use by this process for as long as any
// descriptor of that open file stays open (an advisory lock); false when
// another holds it. removeIfUnused leaves such a file alone.
bool markInUse(int fd);

// Removes path if it is a regular file (not a link), has no second name,
// is marked in use by no one and, with emptyOnly, holds nothing: what an
// ended program may have left half made. true when it was removed.
bool removeIfUnused(const QString& path, bool emptyOnly);

enum class ReadResult { Ok, Missing, NotRegular, TooLarge, Failed };

// Reads the regular file at path (a link to a regular file is followed) if it
// holds at most maxBytes. *out is left empty unless the result is Ok.
// Never blocks on a pipe and never reads more than maxBytes + 1 bytes.
ReadResult readRegular(const QString& path, qint64 maxBytes, QByteArray* out);

// For log lines: "not a regular file", "larger than the bound", ...
const char* describe(ReadResult result);

}  // namespace SafeFile
