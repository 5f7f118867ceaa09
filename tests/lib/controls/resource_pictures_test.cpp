// Every resource path that the sources and style sheets name must be compiled
// in, and every picture must load and come with its double-density sibling:
// a missing or misnamed picture otherwise only shows as an empty spot on the
// screen of whoever hits that page.
#include <gtest/gtest.h>
#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>
#include <QWidget>

#include "support/message_capture.h"

namespace {

constexpr int kLoadingFrames = 26;

QString sourceDir() {
    return qEnvironmentVariable("ULO_SOURCE_DIR");
}

QString readText(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(f.readAll());
}

bool isPicture(const QString& path) {
    return path.endsWith(QLatin1String(".png")) || path.endsWith(QLatin1String(".ico")) ||
           path.endsWith(QLatin1String(".jpg")) || path.endsWith(QLatin1String(".gif"));
}

bool isComplete(const QString& path) {
    static const QRegularExpression ext(QStringLiteral("\\.(png|ico|jpg|gif|css|qm|svg|json)$"));
    return ext.match(path).hasMatch() && !path.contains(QLatin1String("%1"));
}

// Icon names the room buttons ask for: the three fixed buttons, the fallback,
// and the icons of the rooms in the simulator's catalogue.
QStringList roomIconNames() {
    QStringList names{QStringLiteral("all_1"), QStringLiteral("default_1"), QStringLiteral("share_1")};
    const QJsonObject catalogue =
        QJsonDocument::fromJson(readText(sourceDir() + QStringLiteral("/tools/sim/catalogue.json")).toUtf8()).object();
    for (const QJsonValue& room : catalogue.value(QStringLiteral("rooms")).toArray()) {
        const QString icon = room.toObject().value(QStringLiteral("icon")).toString();
        if (!icon.isEmpty()) names << icon;
    }
    return names;
}

struct Reference {
    QString path;  // ":/..." as written, or a prefix that code completes at run time
    QString where;
};

// Resource paths in the C++ sources and the style sheets.
QList<Reference> scanReferences() {
    static const QRegularExpression re(QStringLiteral(":/?(?:res|css|ULOWidgets)/[A-Za-z0-9_./%@-]*"));
    QList<Reference> refs;
    const QStringList roots{sourceDir() + QStringLiteral("/src"), sourceDir() + QStringLiteral("/resources/css")};
    for (const QString& root : roots) {
        QDirIterator it(root, {QStringLiteral("*.cpp"), QStringLiteral("*.h"), QStringLiteral("*.css")}, QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString file = it.next();
            const QStringList lines = readText(file).split(QLatin1Char('\n'));
            for (int i = 0; i < lines.size(); ++i) {
                auto m = re.globalMatch(lines[i]);
                while (m.hasNext()) {
                    QString path = m.next().captured(0);
                    // ":res/x" is the same resource as ":/res/x".
                    if (!path.startsWith(QLatin1String(":/"))) path.insert(1, QLatin1Char('/'));
                    refs.append({path, QStringLiteral("%1:%2").arg(file.mid(sourceDir().size() + 1)).arg(i + 1)});
                }
            }
        }
    }
    return refs;
}

// Concrete resource paths for a reference: numbered frames and room icons
// are expanded; any other prefix must name at least one compiled resource.
QStringList expand(const Reference& ref, QString* problem) {
    const QString& p = ref.path;
    if (isComplete(p)) return {p};
    const int frame = p.indexOf(QLatin1String("state_sequencen_"));
    if (frame >= 0 &&
        (p.endsWith(QLatin1String("state_sequencen_")) || p.contains(QLatin1String("state_sequencen_%1")))) {
        // Loops may count from 0 or from 1; both ends must be there.
        const QString stem = p.left(frame) + QStringLiteral("state_sequencen_");
        QStringList frames;
        for (int i = 0; i <= kLoadingFrames; ++i) frames << stem + QString::number(i) + QStringLiteral(".png");
        return frames;
    }
    if (p.startsWith(QLatin1String(":/res/rooms/"))) {
        QStringList icons;
        for (const QString& name : roomIconNames()) icons << QStringLiteral(":/res/rooms/%1_normal.png").arg(name);
        return icons;
    }
    // Anything else completed at run time: a "%1" stands for any text, a
    // path cut short for any ending; some compiled resource must fit, and
    // every one that fits is checked.
    const QString dir = p.left(p.lastIndexOf(QLatin1Char('/')) + 1);
    QStringList pieces = p.split(QStringLiteral("%1"));
    for (QString& piece : pieces) piece = QRegularExpression::escape(piece);
    if (pieces.size() == 1) pieces << QString();
    const QRegularExpression fits(QRegularExpression::anchoredPattern(pieces.join(QLatin1String(".*"))));
    QStringList found;
    QDirIterator it(dir, QDir::Files);
    while (it.hasNext()) {
        const QString path = it.next();
        if (fits.match(path).hasMatch() && !path.contains(QLatin1String("@2x"))) found << path;
    }
    if (found.isEmpty()) *problem = QStringLiteral("no resource fits %1").arg(p);
    return found;
}

QString atTwo(const QString& png) {
    return png.left(png.size() - 4) + QStringLiteral("@2x.png");
}

// A picture loads, and a PNG has an @2x sibling of exactly twice its size.
QString checkPicture(const QString& path) {
    if (path.endsWith(QLatin1String(".ico"))) {
        QImageReader reader(path);
        QSet<int> sides;
        for (int i = 0; i < reader.imageCount(); ++i) {
            reader.jumpToImage(i);
            const QImage img = reader.read();
            if (img.isNull()) return QStringLiteral("entry %1 does not load").arg(i);
            sides.insert(img.width());
        }
        for (int side : {16, 32, 48, 256})
            if (!sides.contains(side)) return QStringLiteral("no %1x%1 entry").arg(side);
        return {};
    }
    const QImage img(path);
    if (img.isNull()) return QStringLiteral("does not load");
    if (!path.endsWith(QLatin1String(".png")) || path.endsWith(QLatin1String("@2x.png"))) return {};
    const QImage two(atTwo(path));
    if (two.isNull()) return QStringLiteral("no @2x picture");
    if (two.size() != img.size() * 2)
        return QStringLiteral("@2x is %1x%2, not twice %3x%4")
            .arg(two.width())
            .arg(two.height())
            .arg(img.width())
            .arg(img.height());
    return {};
}

}  // namespace

TEST(ResourcePicturesTest, EveryPathTheSourcesNameIsCompiledIn) {
    const QList<Reference> refs = scanReferences();
    ASSERT_FALSE(refs.isEmpty()) << "no resource path found under " << qPrintable(sourceDir());
    int checked = 0;
    for (const Reference& ref : refs) {
        QString problem;
        for (const QString& path : expand(ref, &problem)) {
            ++checked;
            if (!QFile::exists(path)) {
                ADD_FAILURE() << qPrintable(ref.where) << ": " << qPrintable(path) << " is not in the resources";
                continue;
            }
            if (isPicture(path)) {
                const QString bad = checkPicture(path);
                EXPECT_TRUE(bad.isEmpty())
                    << qPrintable(ref.where) << ": " << qPrintable(path) << ": " << qPrintable(bad);
            }
        }
        EXPECT_TRUE(problem.isEmpty()) << qPrintable(ref.where) << ": " << qPrintable(problem);
    }
    EXPECT_GT(checked, 0);
}

TEST(ResourcePicturesTest, EveryCompiledPictureLoadsWithItsDoubleSizeSibling) {
    int pictures = 0;
    QDirIterator it(QStringLiteral(":/res"), QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (!isPicture(path)) continue;
        ++pictures;
        const QString bad = checkPicture(path);
        EXPECT_TRUE(bad.isEmpty()) << qPrintable(path) << ": " << qPrintable(bad);
    }
    EXPECT_GT(pictures, 0);
}

TEST(ResourcePicturesTest, NamedPicturesHaveTheirSizes) {
    const struct {
        const char* path;
        QSize size;
    } cases[] = {
        {":/res/gif/state_sequencen_0.png", {162, 162}},
        {":/res/gif/state_sequencen_25.png", {162, 162}},
        {":/res/gif/state_sequencen_26.png", {162, 162}},
        {":/res/imgs/yuntai_up.png", {22, 19}},  // the motor buttons' size
        {":/res/imgs/yuntai_bg.png", {70, 70}},  // the motor panel's size
        {":/res/imgs/zoom_in.png", {32, 32}},    // cursors: hot spot in the middle
        {":/res/imgs/zoom_out.png", {32, 32}},
        {":/res/icons/ReVovova.png", {256, 256}},
    };
    for (const auto& c : cases) EXPECT_EQ(QImage(QString::fromLatin1(c.path)).size(), c.size) << c.path;
}

TEST(ResourcePicturesTest, StyleSheetsParse) {
    QStringList sheets;
    QDirIterator it(QStringLiteral(":/"), {QStringLiteral("*.css")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) sheets << it.next();
    ASSERT_TRUE(sheets.contains(QStringLiteral(":/res/css/general.css")));
    for (const QString& sheet : sheets) {
        MessageCapture capture;
        QWidget w;
        w.setStyleSheet(readText(sheet));
        w.ensurePolished();
        for (const QString& m : capture.messages())
            EXPECT_FALSE(m.contains(QLatin1String("parse"))) << qPrintable(sheet) << ": " << qPrintable(m);
    }
}
