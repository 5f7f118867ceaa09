#include "utils/client_utility.h"

#include "utils/http_utility.h"
#include "utils/safe_file.h"
#include "utils/structured_log.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTextBoundaryFinder>

#include <elf.h>
#include <cerrno>
#include <cstring>

namespace ClientUtility {

QByteArray readFileBytes(const QString& path) {
    // Resources compiled into the program are not files of the file system.
    if (path.startsWith(QLatin1String(":/"))) {
        QFile resource(path);
        if (!resource.open(QIODevice::ReadOnly)) return {};
        return resource.read(kMaxDocumentBytes);
    }
    QByteArray bytes;
    const SafeFile::ReadResult result = SafeFile::readRegular(path, kMaxDocumentBytes, &bytes);
    if (result != SafeFile::ReadResult::Ok && result != SafeFile::ReadResult::Missing)
        qWarning("file %s ignored, %s", qUtf8Printable(path), SafeFile::describe(result));
    return bytes;
}

QString readFileText(const QString& path) {
    return QString::fromUtf8(readFileBytes(path));
}

QJsonDocument readJsonFile(const QString& path) {
    const QByteArray bytes = readFileBytes(path);
    if (bytes.isEmpty()) return {};
    return QJsonDocument::fromJson(bytes);
}

bool writeFile(const QString& path, const QByteArray& bytes) {
    return SafeFile::saveByRename(path, bytes);
}

QJsonDocument loadConfig(const QString& url, const QString& localPath) {
    QByteArray bytes;
    if (HttpUtility::syncGet(url, bytes)) {
        ULO_LOG_INFO("request client config success, save to local, " << localPath);
        if (!writeFile(localPath, bytes)) ULO_LOG_ERROR("open local config failed, " << localPath);
        return QJsonDocument::fromJson(bytes);
    }
    ULO_LOG_ERROR("request client config failed, " << localPath << ", use local config");
    const SafeFile::ReadResult result = SafeFile::readRegular(localPath, kMaxDocumentBytes, &bytes);
    if (result == SafeFile::ReadResult::Missing) {
        ULO_LOG_ERROR("local config not exist, " << localPath);
        return {};
    }
    if (result != SafeFile::ReadResult::Ok) {
        // A device, a pipe or a huge file is a broken cache, not a document.
        ULO_LOG_ERROR("open local config failed, " << localPath << ", " << SafeFile::describe(result));
        return {};
    }
    return QJsonDocument::fromJson(bytes);
}

// The build places the version in the ELF section ".ulo_version" of the
// executable: two 32-bit words, (major << 16 | minor) and (patch << 16 | build).
QVersionNumber fileVersion(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        qWarning("error[%d] in GetFileVersionInfo", errno);
        return {};
    }
    const QByteArray image = f.readAll();
    auto fail = [](const char* step) {
        qWarning(step, -1);
        return QVersionNumber();
    };
    if (image.size() < qsizetype(sizeof(Elf64_Ehdr)) || std::memcmp(image.constData(), ELFMAG, SELFMAG) != 0 ||
        image.at(EI_CLASS) != ELFCLASS64)
        return fail("error[%d] in GetFileVersionInfo");
    Elf64_Ehdr eh;
    std::memcpy(&eh, image.constData(), sizeof eh);
    const quint64 tableEnd = quint64(eh.e_shoff) + quint64(eh.e_shnum) * sizeof(Elf64_Shdr);
    if (eh.e_shentsize != sizeof(Elf64_Shdr) || eh.e_shstrndx >= eh.e_shnum || tableEnd > quint64(image.size()))
        return fail("error[%d] in GetFileVersionInfo");
    auto section = [&](int i) {
        Elf64_Shdr sh;
        std::memcpy(&sh, image.constData() + eh.e_shoff + quint64(i) * sizeof(Elf64_Shdr), sizeof sh);
        return sh;
    };
    const Elf64_Shdr names = section(eh.e_shstrndx);
    if (quint64(names.sh_offset) + names.sh_size > quint64(image.size()))
        return fail("error[%d] in GetFileVersionInfo");
    for (int i = 0; i < eh.e_shnum; ++i) {
        const Elf64_Shdr sh = section(i);
        if (sh.sh_name >= names.sh_size) continue;
        const char* name = image.constData() + names.sh_offset + sh.sh_name;
        const quint64 room = names.sh_size - sh.sh_name;
        if (qstrnlen(name, uint(room)) == room || std::strcmp(name, ".ulo_version") != 0) continue;
        if (sh.sh_size < 8 || quint64(sh.sh_offset) + 8 > quint64(image.size())) break;
        quint32 ms = 0, ls = 0;
        std::memcpy(&ms, image.constData() + sh.sh_offset, 4);
        std::memcpy(&ls, image.constData() + sh.sh_offset + 4, 4);
        return QVersionNumber(int(ms >> 16), int(ms & 0xffff), int(ls >> 16));
    }
    return fail("error[%d] in VerQueryValue");
}

namespace {
// The longest name a Linux file system takes, in bytes.
constexpr int kMaxFileNameBytes = 255;

// Characters file systems forbid become '_' (all of them ASCII, so the
// name's length in bytes stays the same).
QString withoutForbidden(QString name) {
    for (QChar& c : name) {
        const ushort u = c.unicode();
        if (u < 32 || u == 0x7f || c == QLatin1Char('"') || c == QLatin1Char('<') || c == QLatin1Char('>') ||
            c == QLatin1Char('|') || c == QLatin1Char(':') || c == QLatin1Char('*') || c == QLatin1Char('/') ||
            c == QLatin1Char('?') || c == QLatin1Char('\\'))
            c = QLatin1Char('_');
    }
    return name;
}

int nameBytes(const QString& name) {
    return QFile::encodeName(name).size();
}

// The longest start of text that takes at most maxBytes, cut between two
// characters as a reader sees them: never inside a UTF-8 sequence, a
// surrogate pair or an emoji made of several code points.
QString cutToBytes(const QString& text, int maxBytes) {
    if (nameBytes(text) <= maxBytes) return text;
    QTextBoundaryFinder characters(QTextBoundaryFinder::Grapheme, text);
    int cut = 0;
    for (int at = characters.toNextBoundary(); at > 0; at = characters.toNextBoundary()) {
        if (nameBytes(text.left(at)) > maxBytes) break;
        cut = at;
    }
    return text.left(cut);
}
}  // namespace

QString snapshotFileName(const QString& cameraName, const QDateTime& when, int copy, const QString& extension) {
    QString tail = QStringLiteral(" %1 %2").arg(when.date().toString(QStringLiteral("yyyy.MM.dd")),
                                                when.time().toString(QStringLiteral("HH.mm")));
    if (copy > 1) tail += QStringLiteral(" (%1)").arg(copy);
    tail = withoutForbidden(tail + QLatin1Char('.') + extension);
    // A long camera name gives way, so that the date, copy and extension
    // always fit.
    return cutToBytes(withoutForbidden(cameraName), kMaxFileNameBytes - nameBytes(tail)) + tail;
}

bool isSnapshotFileName(const QString& fileName, const QString& extension) {
    static const QRegularExpression pattern(
        QStringLiteral("^.* \\d{4}\\.\\d{2}\\.\\d{2} \\d{2}\\.\\d{2}( \\([1-9]\\d*\\))?\\.(.+)$"));
    const QRegularExpressionMatch match = pattern.match(fileName);
    return match.hasMatch() && match.captured(2) == extension;
}

void removeUnfinishedFiles(const QString& directory) {
    const QDir dir(directory);
    const QStringList names = dir.entryList({QStringLiteral("*.mp4"), QStringLiteral("*.mp4.part")},
                                            QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& name : names) {
        const bool part = isSnapshotFileName(name, QStringLiteral("mp4.part"));
        if (!part && !isSnapshotFileName(name, QStringLiteral("mp4"))) continue;
        // A clip's reserved name that never got a picture, or a range save's
        // file that never got its final name.
        if (SafeFile::removeIfUnused(dir.filePath(name), !part))
            qInfo("removed the unfinished file %s", qUtf8Printable(dir.filePath(name)));
    }
}

QString snapshotDirectory() {
    return QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
}

QString snapshotFilePath(const QString& cameraName) {
    return QStringLiteral("%1/%2").arg(snapshotDirectory(), snapshotFileName(cameraName, QDateTime::currentDateTime()));
}

QSize fitSize(const QSize& box, int ratioW, int ratioH) {
    if (ratioW <= 0 || ratioH <= 0) return box;
    const double r = double(ratioW) / double(ratioH);
    int w = box.width();
    int h = box.height();
    if (w >= h * r)
        w = int(h * r);
    else
        h = int(w / r);
    w -= w % ratioW;
    h -= h % ratioH;
    return {w, h};
}

namespace {
// Reads a leading decimal integer as strtol does: leading white space, an
// optional sign, then digits. False when there is no digit or it overflows.
bool leadingInt(const QString& text, int& out) {
    const QByteArray bytes = text.toLatin1();
    const char* s = bytes.constData();
    char* end = nullptr;
    errno = 0;
    const long long v = std::strtoll(s, &end, 10);
    if (end == s || errno == ERANGE || v < INT32_MIN || v > INT32_MAX) return false;
    out = int(v);
    return true;
}
}  // namespace

bool ParseFirmwareVersion(const QString& version, int& dotted, int& build) {
    const QStringList pieces = version.split(QLatin1Char('_'), Qt::SkipEmptyParts);
    int d = 0;
    int b = 0;
    if (pieces.size() != 2 || !leadingInt(QString(pieces.at(0)).remove(QLatin1Char('.')), d) ||
        !leadingInt(pieces.at(1), b)) {
        ULO_LOG_ERROR("parse firmware version failed, " << version);
        return false;
    }
    dotted = d;
    build = b;
    return true;
}

bool isDnsLabel(const QString& text) {
    static const QRegularExpression re(QStringLiteral("^[A-Za-z0-9-]{1,63}$"));
    return re.match(text).hasMatch();
}

}  // namespace ClientUtility
