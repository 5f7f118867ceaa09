#include "vyaccount/credential_store.h"

#include "utils/app_info_store.h"

#include <qt5keychain/keychain.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QTimer>

#include <atomic>
#include <memory>

namespace {

using Operation = CredentialStore::Operation;
using Answer = CredentialStore::Answer;

std::atomic<int> g_timeoutMs{CredentialStore::kAnswerTimeoutMs};

CredentialStore::Keyring& testKeyring() {
    static CredentialStore::Keyring keyring;
    return keyring;
}

const char* failureText(Operation op) {
    switch (op) {
        case Operation::Write: return "Storing failed:";
        case Operation::Read: return "Restoring failed:";
        case Operation::Delete: return "delete failed:";
    }
    return "";
}

QString noAnswer() {
    return QStringLiteral("the keyring did not answer within %1 ms").arg(g_timeoutMs.load());
}

// The desktop's keyring: answer is called once, on this thread, when (and
// if) it answers. A removal of a record that is not there has done what was
// asked.
void askDesktop(Operation op, const QString& key, const QString& text, Answer answer) {
    const QString service = QString::fromLatin1(CredentialStore::kService);
    QKeychain::Job* job = nullptr;
    switch (op) {
        case Operation::Write: {
            auto* write = new QKeychain::WritePasswordJob(service);
            write->setTextData(text);
            job = write;
            break;
        }
        case Operation::Read: job = new QKeychain::ReadPasswordJob(service); break;
        case Operation::Delete: job = new QKeychain::DeletePasswordJob(service); break;
    }
    job->setAutoDelete(true);
    job->setInsecureFallback(false);
    job->setKey(key);
    QObject::connect(job, &QKeychain::Job::finished, [op, answer](QKeychain::Job* j) {
        const QString read =
            op == Operation::Read ? static_cast<QKeychain::ReadPasswordJob*>(j)->textData() : QString();
        const bool ok =
            j->error() == QKeychain::NoError || (op == Operation::Delete && j->error() == QKeychain::EntryNotFound);
        answer(ok, read, j->errorString());
    });
    job->start();
}

// Hands one request to the keyring (or its stand-in).
void ask(Operation op, const QString& key, const QString& text, Answer answer) {
    if (testKeyring()) {
        testKeyring()(op, key, text, std::move(answer));
        return;
    }
    askDesktop(op, key, text, std::move(answer));
}

// The keys whose removal was asked for and not yet confirmed, in the
// settings so that the next start finishes what a quit cut short.
const QLatin1String kPendingGroup("credential_store");
const QLatin1String kPendingKey("pending_removals");

QStringList pendingRemovals() {
    QStringList keys;
    for (const QJsonValue& v : AppInfoStore::instance().value(kPendingGroup, kPendingKey).toArray())
        if (v.isString()) keys << v.toString();
    return keys;
}

void setRemovalPending(const QString& key, bool pending) {
    QStringList keys = pendingRemovals();
    if (keys.contains(key) == pending) return;
    if (pending)
        keys << key;
    else
        keys.removeAll(key);
    if (keys.isEmpty())
        AppInfoStore::instance().remove(kPendingGroup, kPendingKey);
    else
        AppInfoStore::instance().setValue(kPendingGroup, kPendingKey, QJsonArray::fromStringList(keys));
}

// Asks and waits at most the answer time-out; true when the keyring did it.
bool askAndWait(Operation op, const QString& key, const QString& text, QString* read) {
    struct Outcome {
        bool answered = false;
        bool ok = false;
        QString text;
        QString error;
    };
    auto outcome = std::make_shared<Outcome>();
    QEventLoop loop;
    QPointer<QEventLoop> guard(&loop);
    ask(op, key, text, [outcome, guard](bool ok, const QString& t, const QString& error) {
        if (outcome->answered) return;
        *outcome = Outcome{true, ok, t, error};
        if (guard) guard->quit();
    });
    if (!outcome->answered) {
        QTimer::singleShot(g_timeoutMs.load(), &loop, &QEventLoop::quit);
        loop.exec();
    }
    if (!outcome->answered) {
        qWarning("%s %s", failureText(op), qUtf8Printable(noAnswer()));
        return false;
    }
    if (!outcome->ok) {
        qWarning("%s %s", failureText(op), qUtf8Printable(outcome->error));
        return false;
    }
    if (read) *read = outcome->text;
    return true;
}

// The requests that nobody waits for, one at a time in their order. A
// request holds the next one back until the keyring answers it or the answer
// time-out passes; an answer that comes later is still heard, so that a store
// that lands after a removal is removed again.
class LaterQueue : public QObject {
public:
    struct Request {
        Operation op;
        QString key;
        QString text;
        QPointer<QObject> context;
        bool hasContext = false;
        CredentialStore::Done done;
    };

    static LaterQueue* instance() {
        static QPointer<LaterQueue> queue;
        if (!queue) queue = new LaterQueue(QCoreApplication::instance());
        return queue;
    }

    void push(Request request) {
        if (request.op == Operation::Write) {
            // A later store replaces whatever removal came before it.
            removalWanted_.remove(request.key);
        } else if (request.op == Operation::Delete) {
            removalWanted_.insert(request.key);
            setRemovalPending(request.key, true);
        }
        requests_.append(std::move(request));
        if (!running_) next();
    }

    // A removal of key, unless one is waiting for its turn already.
    void pushRemoval(const QString& key) {
        for (const Request& r : qAsConst(requests_))
            if (r.op == Operation::Delete && r.key == key) return;
        push({Operation::Delete, key, QString(), nullptr, false, {}});
    }

    bool hasUnsettledWrite(const QString& key) const { return unsettledWrites_.contains(key); }

    // As at a quit: the queued requests are gone, the pending removals stay
    // noted in the settings.
    void forget() {
        requests_.clear();
        running_ = false;
        unsettledWrites_.clear();
        removalWanted_.clear();
        ++generation_;
    }

private:
    explicit LaterQueue(QObject* parent) : QObject(parent) {}

    void next() {
        if (requests_.isEmpty()) {
            running_ = false;
            return;
        }
        running_ = true;
        const Request request = requests_.takeFirst();
        // A removal counts only when no store of the key could still land
        // after it.
        const bool settledBefore = !unsettledWrites_.contains(request.key);
        if (request.op == Operation::Write) ++unsettledWrites_[request.key];
        struct State {
            bool answered = false;
            bool movedOn = false;
        };
        auto state = std::make_shared<State>();
        const int generation = generation_;
        QPointer<LaterQueue> self(this);
        auto moveOn = [self, state, generation] {
            if (state->movedOn) return;
            state->movedOn = true;
            // Never from within the keyring's own call.
            if (self && self->generation_ == generation)
                QMetaObject::invokeMethod(
                    self.data(),
                    [self, generation] {
                        if (self && self->generation_ == generation) self->next();
                    },
                    Qt::QueuedConnection);
        };
        auto report = [request](bool ok, const QString& error) {
            if (!ok) qWarning("%s %s", failureText(request.op), qUtf8Printable(error));
            if (request.done && (!request.hasContext || request.context)) request.done(ok);
        };
        QTimer::singleShot(g_timeoutMs.load(), this, [state, report, moveOn] {
            if (state->answered) return;
            report(false, noAnswer());
            moveOn();
        });
        ask(request.op, request.key, request.text,
            [self, generation, state, report, moveOn, request, settledBefore](bool ok, const QString&,
                                                                              const QString& error) {
                if (state->answered) return;
                state->answered = true;
                const bool late = state->movedOn;
                if (late)
                    qWarning("%s the keyring answered after %d ms: %s", failureText(request.op), g_timeoutMs.load(),
                             ok ? "done" : qUtf8Printable(error));
                else
                    report(ok, error);
                if (self && self->generation_ == generation) self->settle(request, ok, settledBefore);
                moveOn();
            });
    }

    // The keyring answered request, in time or late; settledBefore: no store
    // of the key was unanswered when the request was handed over.
    void settle(const Request& request, bool ok, bool settledBefore) {
        const QString& key = request.key;
        if (request.op == Operation::Write) {
            const int left = --unsettledWrites_[key];
            if (left <= 0) unsettledWrites_.remove(key);
            if (removalWanted_.contains(key)) {
                // A removal was asked for after this store: whatever the
                // store left goes once nothing of it can land any more.
                if (left <= 0) pushRemoval(key);
            } else if (ok) {
                // The record is the new one: an older removal is void.
                setRemovalPending(key, false);
            }
        } else if (request.op == Operation::Delete) {
            if (ok && settledBefore && !unsettledWrites_.contains(key)) setRemovalPending(key, false);
        }
    }

    QList<Request> requests_;
    bool running_ = false;
    int generation_ = 0;
    // Stores handed to the keyring that it has not answered yet, by key.
    QHash<QString, int> unsettledWrites_;
    // Keys whose last request was a removal.
    QSet<QString> removalWanted_;
};

QString recordText(const QJsonObject& record) {
    return QString::fromUtf8(QJsonDocument(record).toJson(QJsonDocument::Compact));
}

}  // namespace

bool CredentialStore::store(const QString& key, const QJsonObject& record) {
    if (!askAndWait(Operation::Write, key, recordText(record), nullptr)) return false;
    setRemovalPending(key, false);
    return true;
}

bool CredentialStore::restore(const QString& key, QJsonObject* record) {
    if (removalPending(key)) {
        qWarning("Restoring failed: the stored account record is to be removed");
        return false;
    }
    QString text;
    if (!askAndWait(Operation::Read, key, QString(), &text)) return false;
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8());
    if (!doc.isObject()) {
        qWarning("Restoring failed: the stored account record is not a JSON object");
        return false;
    }
    if (record) *record = doc.object();
    return true;
}

bool CredentialStore::remove(const QString& key) {
    if (!askAndWait(Operation::Delete, key, QString(), nullptr)) return false;
    if (!LaterQueue::instance()->hasUnsettledWrite(key)) setRemovalPending(key, false);
    return true;
}

bool CredentialStore::removalPending(const QString& key) {
    return pendingRemovals().contains(key);
}

void CredentialStore::storeLater(const QString& key, const QJsonObject& record, QObject* context, Done done) {
    LaterQueue::instance()->push(
        {Operation::Write, key, recordText(record), context, context != nullptr, std::move(done)});
}

void CredentialStore::removeLater(const QString& key, QObject* context, Done done) {
    LaterQueue::instance()->push({Operation::Delete, key, QString(), context, context != nullptr, std::move(done)});
}

void CredentialStore::resumeRemovals() {
    const QStringList keys = pendingRemovals();
    for (const QString& key : keys) {
        qInfo("removing a stored record an earlier run could not remove");
        LaterQueue::instance()->pushRemoval(key);
    }
}

int CredentialStore::answerTimeoutMs() {
    return g_timeoutMs.load();
}

void CredentialStore::setAnswerTimeoutMsForTest(int ms) {
    g_timeoutMs.store(ms > 0 ? ms : kAnswerTimeoutMs);
}

void CredentialStore::setKeyringForTest(Keyring keyring) {
    testKeyring() = std::move(keyring);
    LaterQueue::instance()->forget();
}

CredentialStore::Keyring CredentialStore::desktopKeyring() {
    return askDesktop;
}
