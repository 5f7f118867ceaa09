/*
 * Captures Qt messages into one process-wide list guarded by a mutex, so messages from any thread
 * land in the same place. Each LogCapture clears the list when built, installs its handler for as
 * long as it lives and restores the previous handler when destroyed. Queries read the shared list,
 * so two live instances see the same lines.
 */
#include "lib/camera/media/support/log_capture.h"

#include <utility>
#include <vector>

namespace {
std::mutex gMutex;
std::vector<std::pair<int, QString>> gLines;
}  // namespace

LogCapture::LogCapture() {
    clear();
    previous_ = qInstallMessageHandler(&LogCapture::handler);
}

LogCapture::~LogCapture() {
    qInstallMessageHandler(previous_);
}

void LogCapture::handler(QtMsgType type, const QMessageLogContext&, const QString& message) {
    std::lock_guard<std::mutex> lock(gMutex);
    // Messages are kept here, not passed on to the previous handler.
    gLines.emplace_back(int(type), message);
}

QStringList LogCapture::messages() const {
    std::lock_guard<std::mutex> lock(gMutex);
    QStringList all;
    for (const auto& line : gLines) all << line.second;
    return all;
}

int LogCapture::count(const QString& text, bool partial) const {
    std::lock_guard<std::mutex> lock(gMutex);
    int n = 0;
    for (const auto& line : gLines)
        if (partial ? line.second.contains(text) : line.second == text) ++n;
    return n;
}

int LogCapture::typeOf(const QString& text) const {
    std::lock_guard<std::mutex> lock(gMutex);
    for (const auto& line : gLines)
        if (line.second.contains(text)) return line.first;
    return -1;
}

void LogCapture::clear() {
    std::lock_guard<std::mutex> lock(gMutex);
    gLines.clear();
}
