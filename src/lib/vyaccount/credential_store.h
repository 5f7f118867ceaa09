#pragma once

#include <QJsonObject>
#include <QObject>
#include <QString>

#include <functional>

// The cached account record in the desktop's Secret Service (service
// "tavio.camera"), through QtKeychain. There is no fallback: where no Secret
// Service answers, the call fails with a warning and nothing is written
// anywhere else.
//
// A keyring may ask the user to create or unlock it and keep that prompt
// open for as long as the user likes, so nobody waits for it without a
// bound: store(), restore() and remove() wait in a local event loop for at
// most answerTimeoutMs() (meant for the start, before anything else is under
// way, and for tests); storeLater() and removeLater() do not wait at all and
// are what a running program uses.
class CredentialStore {
public:
    static constexpr const char* kService = "tavio.camera";
    static constexpr int kAnswerTimeoutMs = 10000;

    enum class Operation { Write, Read, Delete };
    // ok: the keyring did what was asked, before the time-out.
    using Done = std::function<void(bool ok)>;

    static bool store(const QString& key, const QJsonObject& record);
    // False when the entry is missing, unreadable or not a JSON object.
    static bool restore(const QString& key, QJsonObject* record);
    static bool remove(const QString& key);

    // Queued and returning at once. The requests reach the keyring one after
    // another in the order asked for (a removal asked for while a store still
    // waits for the keyring comes after it); done, when given, is called on
    // the calling thread once the keyring has answered or has not answered
    // within answerTimeoutMs() (a warning says which), and only while context
    // lives. Call from one thread, which runs an event loop (the GUI thread).
    static void storeLater(const QString& key, const QJsonObject& record, QObject* context = nullptr, Done done = {});
    static void removeLater(const QString& key, QObject* context = nullptr, Done done = {});

    static int answerTimeoutMs();
    static void setAnswerTimeoutMsForTest(int ms);

    // A stand-in for the keyring: it is handed each request and answers it
    // (on the caller's thread) whenever it likes, or never. Setting one (or
    // null, the desktop's keyring again) also forgets the queued requests.
    using Answer = std::function<void(bool ok, const QString& text, const QString& error)>;
    using Keyring = std::function<void(Operation op, const QString& key, const QString& text, Answer answer)>;
    static void setKeyringForTest(Keyring keyring);
};
