#pragma once

#include <QString>
#include <QStringList>

#include <mutex>

// Collects every Qt message written, from any thread, while it lives, with
// its type.
class MessageCapture {
public:
    MessageCapture();
    ~MessageCapture();
    MessageCapture(const MessageCapture&) = delete;
    MessageCapture& operator=(const MessageCapture&) = delete;

    QStringList messages() const;
    bool contains(const QString& text) const;
    // Messages containing text.
    int count(const QString& text) const;
    // Messages equal to text.
    int countExact(const QString& text) const;
    // The type (QtWarningMsg...) of the first message containing text; -1 when none.
    int typeOf(const QString& text) const;
    void clear();

private:
    static void handler(QtMsgType type, const QMessageLogContext& context, const QString& message);

    mutable std::mutex mutex_;
    QStringList messages_;
    QList<QtMsgType> types_;
    QtMessageHandler previous_ = nullptr;
};
