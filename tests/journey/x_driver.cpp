/*
 * Runs xdotool as a child process for every input action and finds the window by process id, while
 * screenshots come from the primary screen through Qt. attach must succeed first: it sets window_
 * and geometry_, and every position passed to move, click, drag, wheel and grab is offset by
 * geometry_'s top-left. run records the last failure in lastError_, which the input methods
 * otherwise drop since they return nothing. refreshGeometry has to be called again after the
 * window moves or resizes, because global() and grab() use the stored rectangle.
 */
#include "journey/x_driver.h"

#include "support/wait_for.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QPixmap>
#include <QProcess>
#include <QScreen>
#include <QStandardPaths>

namespace {
// Bound on each xdotool call, and also on the wait for a call that overran and was killed.
constexpr int kToolTimeoutMs = 10000;
}

// Only looks the name up on the search path; the tool is not run.
bool XDriver::available() {
    return !QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty();
}

// True only when xdotool exits normally with code 0 within the timeout; stdout is read only then,
// so out is left as it was on any failure.
bool XDriver::run(const QStringList& args, QString* out) {
    QProcess p;
    p.start(QStringLiteral("xdotool"), args);
    if (!p.waitForFinished(kToolTimeoutMs) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        // Joins the arguments, Qt's process error text and xdotool's stderr, so the message names
        // the exact command that failed.
        lastError_ = QStringLiteral("xdotool %1: %2 %3")
                         .arg(args.join(QLatin1Char(' ')), p.errorString(),
                              QString::fromLocal8Bit(p.readAllStandardError()).trimmed());
        // A call that timed out is still running; it is killed and waited for so that the child
        // does not outlive this call.
        if (p.state() != QProcess::NotRunning) {
            p.kill();
            p.waitForFinished(kToolTimeoutMs);
        }
        return false;
    }
    if (out) *out = QString::fromLocal8Bit(p.readAllStandardOutput());
    return true;
}

// Polls every 100 ms until ms pass, in two passes over the ids: the first finds the largest area,
// the second returns at the first window with that area, leaving window_ and geometry_ set to it.
// For windows of 1280×720 and 300×40, best is 921600 and the first window is chosen. Windows whose
// geometry cannot be read are skipped, and best > 0 keeps a zero-size window from ever matching.
bool XDriver::attach(qint64 pid, int ms) {
    // Cleared first, so a failed attach never leaves an earlier window in place.
    window_ = 0;
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) {
        QString ids;
        if (run({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--pid"),
                 QString::number(pid)},
                &ids)) {
            qint64 best = 0;
            for (const QString& id : ids.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
                window_ = id.trimmed().toULongLong();
                // refreshGeometry overwrites geometry_ for each candidate, so the second pass
                // reads it again for the one it keeps.
                if (!refreshGeometry()) continue;
                const qint64 area = qint64(geometry_.width()) * geometry_.height();
                if (area > best) best = area;
            }
            // Keep the largest one: the main window, not a tool tip or pop-up.
            for (const QString& id : ids.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
                window_ = id.trimmed().toULongLong();
                if (refreshGeometry() && qint64(geometry_.width()) * geometry_.height() == best && best > 0)
                    return true;
            }
        }
        spinFor(100);
    }
    // On timeout window_ is reset, so later refreshGeometry calls fail at once instead of reading
    // a stale window.
    window_ = 0;
    return false;
}

// Parses the KEY=VALUE lines of the --shell output. Keys other than these four are ignored, and a
// missing key leaves its value 0, which for width or height makes the result false. geometry_ is
// overwritten even then.
bool XDriver::refreshGeometry() {
    QString out;
    if (!window_ ||
        !run({QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"), QString::number(window_)}, &out))
        return false;
    int x = 0, y = 0, w = 0, h = 0;
    for (const QString& line : out.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QString key = line.section(QLatin1Char('='), 0, 0);
        // section(…, 1) takes everything after the first '='; toInt gives 0 for a value that is
        // not a number.
        const int value = line.section(QLatin1Char('='), 1).toInt();
        if (key == QLatin1String("X")) x = value;
        if (key == QLatin1String("Y")) y = value;
        if (key == QLatin1String("WIDTH")) w = value;
        if (key == QLatin1String("HEIGHT")) h = value;
    }
    geometry_ = QRect(x, y, w, h);
    return w > 0 && h > 0;
}

void XDriver::move(QPoint at) {
    const QPoint g = global(at);
    // --sync waits until the pointer has arrived, so a press sent right after lands at the new
    // place.
    run({QStringLiteral("mousemove"), QStringLiteral("--sync"), QString::number(g.x()), QString::number(g.y())});
}

void XDriver::click(QPoint at) {
    move(at);
    // Button 1 is the left button; the click goes wherever move left the pointer.
    run({QStringLiteral("click"), QStringLiteral("1")});
}

void XDriver::doubleClick(QPoint at) {
    move(at);
    // Two left clicks, 80 ms apart.
    run({QStringLiteral("click"), QStringLiteral("--repeat"), QStringLiteral("2"), QStringLiteral("--delay"),
         QStringLiteral("80"), QStringLiteral("1")});
}

void XDriver::drag(QPoint from, QPoint to) {
    move(from);
    run({QStringLiteral("mousedown"), QStringLiteral("1")});
    const QPoint a = global(from);
    const QPoint b = global(to);
    // A few steps, so that the widget sees a movement and not a jump.
    for (int i = 1; i <= 8; ++i) {
        // Step i lies i/8 of the way: from (0,0) to (80,40) the points are (10,5), (20,10) …
        // (80,40), so the last step lands exactly on to before the release.
        const QPoint p = a + (b - a) * i / 8;
        run({QStringLiteral("mousemove"), QStringLiteral("--sync"), QString::number(p.x()), QString::number(p.y())});
    }
    run({QStringLiteral("mouseup"), QStringLiteral("1")});
}

void XDriver::wheel(QPoint at, int clicks, const QString& modifier) {
    move(at);
    // The modifier is held across all the wheel clicks and released only after them, as when a
    // user scrolls with ctrl down.
    if (!modifier.isEmpty()) run({QStringLiteral("keydown"), modifier});
    // X buttons 4 and 5 are the wheel away from and toward the user.
    const QString button = clicks > 0 ? QStringLiteral("4") : QStringLiteral("5");
    // qAbs turns a negative count into a repeat count; the sign only chose the button.
    run({QStringLiteral("click"), QStringLiteral("--repeat"), QString::number(qAbs(clicks)), QStringLiteral("--delay"),
         QStringLiteral("60"), button});
    if (!modifier.isEmpty()) run({QStringLiteral("keyup"), modifier});
}

void XDriver::type(const QString& text) {
    // 30 ms between characters.
    run({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("30"), text});
}

void XDriver::key(const QString& names) {
    // Each space-separated name becomes its own argument, so "Down Down Right" presses three keys
    // 60 ms apart.
    run(QStringList({QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("60")}) +
        names.split(QLatin1Char(' '), Qt::SkipEmptyParts));
}

QImage XDriver::grab() const {
    // The whole window, from its own top-left corner.
    return grab(QRect(QPoint(0, 0), geometry_.size()));
}

QImage XDriver::grab(const QRect& region) const {
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) return QImage();
    // The region is in window coordinates; adding geometry_'s top-left gives display coordinates,
    // and grabWindow with window id 0 copies that rectangle of the whole display, so anything
    // lying over the window is captured too.
    const QPoint g = geometry_.topLeft() + region.topLeft();
    return screen->grabWindow(0, g.x(), g.y(), region.width(), region.height())
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
}

bool XDriver::waitUntil(const std::function<bool(const QImage&)>& fn, int ms) const {
    // Each screenshot is judged once, and the look that held is the answer:
    // fn may compare a screenshot with the one before, so another look
    // after it held could answer differently.
    QElapsedTimer t;
    t.start();
    // A do-while, so fn judges at least one screenshot even when ms is 0.
    do {
        if (fn(grab())) return true;
        // Lets the test's own event loop run for up to 20 ms between screenshots; this is the only
        // pause between polls.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    } while (t.elapsed() < ms);
    return false;
}
