#pragma once

#include <QByteArray>
#include <QJsonDocument>
#include <QSize>
#include <QString>
#include <QVersionNumber>

namespace ClientUtility {

// The largest configuration or cached document read from disk or the network;
// anything larger is a broken document.
inline constexpr qint64 kMaxDocumentBytes = 4 * 1024 * 1024;

// Whole file, or empty bytes when it does not exist, cannot be opened, is
// not a regular file or is larger than kMaxDocumentBytes.
QByteArray readFileBytes(const QString& path);
QString readFileText(const QString& path);
// Parsed document, or a null document when the file is empty or absent.
QJsonDocument readJsonFile(const QString& path);
// Replaces the file atomically (temporary file, then rename), so a crash or a
// full disk never leaves a truncated file behind; never through a symbolic
// link (SafeFile::saveByRename). Returns false on failure.
bool writeFile(const QString& path, const QByteArray& bytes);

// Remote document with local fallback: fetches url, caches it at localPath,
// and reads the cache when the fetch fails.
QJsonDocument loadConfig(const QString& url, const QString& localPath);

// The three-part version embedded in an executable built by this project;
// empty when the file has none.
QVersionNumber fileVersion(const QString& path);

// "<desktop>/<camera name> yyyy.MM.dd HH.mm.png" with characters that file
// systems forbid replaced by '_'.
QString snapshotFilePath(const QString& cameraName);
// The folder screenshots go to: the user's desktop.
QString snapshotDirectory();
// copy 1 is the plain name; a later screenshot of the same camera within the
// same minute is copy 2, 3, ... and gets " (2)", " (3)", ... before the extension,
// as file managers name copies, so the first name stays the one users know.
// Clips are named the same way with the extension "mp4".
// A camera name too long for the file system is cut, between two
// characters, so that the whole name takes at most 255 bytes.
QString snapshotFileName(const QString& cameraName, const QDateTime& when, int copy = 1,
                         const QString& extension = QStringLiteral("png"));
// True for a name snapshotFileName makes with that extension.
bool isSnapshotFileName(const QString& fileName, const QString& extension);
// Removes what a program ended in the middle of a recording may have left in
// directory: a clip's name reserved and still empty, a range save's
// unfinished ".part" file. Only regular files named as the client names
// them and in use by no one (SafeFile::markInUse) go.
void removeUnfinishedFiles(const QString& directory);

// The largest size of ratio ratioW:ratioH inside box, cut down to multiples
// of the ratio's terms.
QSize fitSize(const QSize& box, int ratioW, int ratioH);

// Splits "3.5.1_0123" into 351 and 123. False (and an error log) when the
// text is not two pieces or a piece has no number that fits 32 bits.
bool ParseFirmwareVersion(const QString& version, int& dotted, int& build);

// True for a single DNS label: 1 to 63 letters, digits or hyphens.
bool isDnsLabel(const QString& text);

}  // namespace ClientUtility
