/*
 * Routes Qt's process-wide message handler to the one current capture. The constructor stores
 * itself in g_current and installs handler; the destructor puts the previous handler back and
 * clears g_current. g_currentMutex makes a message on another thread either reach the capture
 * before its destructor runs or find g_current null. Each capture's mutex_ guards messages_ and
 * types_, which are appended together so index i of both describes one message.
 */
#include "support/message_capture.h"

#include <atomic>

namespace {
std::mutex g_currentMutex;
MessageCapture* g_current = nullptr;
}  // namespace

MessageCapture::MessageCapture() {
    std::lock_guard<std::mutex> lock(g_currentMutex);
    g_current = this;
    previous_ = qInstallMessageHandler(&MessageCapture::handler);
}

MessageCapture::~MessageCapture() {
    std::lock_guard<std::mutex> lock(g_currentMutex);
    qInstallMessageHandler(previous_);
    g_current = nullptr;
}

void MessageCapture::handler(QtMsgType type, const QMessageLogContext&, const QString& message) {
    std::lock_guard<std::mutex> lock(g_currentMutex);
    if (!g_current) return;
    // g_currentMutex is held before mutex_ here, the one place both are taken.
    std::lock_guard<std::mutex> inner(g_current->mutex_);
    g_current->messages_ << message;
    g_current->types_ << type;
}

QStringList MessageCapture::messages() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return messages_;
}

bool MessageCapture::contains(const QString& text) const {
    return count(text) > 0;
}

int MessageCapture::count(const QString& text) const {
    std::lock_guard<std::mutex> lock(mutex_);
    int n = 0;
    for (const QString& m : messages_)
        if (m.contains(text)) ++n;
    return n;
}

int MessageCapture::countExact(const QString& text) const {
    std::lock_guard<std::mutex> lock(mutex_);
    // Counts whole-message equality, where count matches substrings.
    return int(messages_.count(text));
}

int MessageCapture::typeOf(const QString& text) const {
    std::lock_guard<std::mutex> lock(mutex_);
    // The index found in messages_ is valid in types_ because handler appends to both under one
    // lock.
    for (int i = 0; i < messages_.size(); ++i)
        if (messages_.at(i).contains(text)) return int(types_.at(i));
    return -1;
}

void MessageCapture::clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    messages_.clear();
    types_.clear();
}
