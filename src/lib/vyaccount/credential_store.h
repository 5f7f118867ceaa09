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
//
// A removal is kept until the keyring has confirmed it: the key is noted in
// the settings (never the record) when the removal is asked for and forgotten
// only once the keyring removed the record and no store of the key is still
// unanswered. A store that answers after a removal overtook it is removed
// again; a removal the program could not finish (a quit, a keyring that never
// answered) is done at the next start by resumeRemovals(), and a record whose
// removal is pending is never restored.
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
    // Whether a removal of key was asked for and not yet confirmed.
    static bool removalPending(const QString& key);

    // Queued and returning at once. The requests reach the keyring one after
    // another in the order asked for; each waits for the one before it until
    // that one has answered or answerTimeoutMs() has passed, so that a
    // removal at logout runs even behind a store whose prompt nobody answers.
    // done, when given, is called on the calling thread once the keyring has
    // answered or has not answered within answerTimeoutMs() (a warning says
    // which), and only while context lives. Call from one thread, which runs
    // an event loop (the GUI thread).
    static void storeLater(const QString& key, const QJsonObject& record, QObject* context = nullptr, Done done = {});
    static void removeLater(const QString& key, QObject* context = nullptr, Done done = {});
    // Queues the removals that an earlier run asked for and could not finish.
    static void resumeRemovals();

    static int answerTimeoutMs();
    static void setAnswerTimeoutMsForTest(int ms);

    // A stand-in for the keyring: it is handed each request and answers it
    // (on the caller's thread) whenever it likes, or never. Setting one (or
    // null, the desktop's keyring again) also forgets the queued requests.
    using Answer = std::function<void(bool ok, const QString& text, const QString& error)>;
    using Keyring = std::function<void(Operation op, const QString& key, const QString& text, Answer answer)>;
    // Forgets the queued requests (as a quit does), not the pending removals.
    static void setKeyringForTest(Keyring keyring);
    // The desktop's keyring through QtKeychain, for a stand-in to pass
    // requests on to.
    static Keyring desktopKeyring();
};
