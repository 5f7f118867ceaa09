#include "vyaccount/credential_store.h"

#include <qt5keychain/keychain.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QJsonDocument>
#include <QList>
#include <QPointer>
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

// Hands one request to the keyring; answer is called once, on this thread,
// when (and if) it answers.
void ask(Operation op, const QString& key, const QString& text, Answer answer) {
    if (testKeyring()) {
        testKeyring()(op, key, text, std::move(answer));
        return;
    }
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
        answer(j->error() == QKeychain::NoError, read, j->errorString());
    });
    job->start();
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

// The requests that nobody waits for, one at a time in their order.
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
        requests_.append(std::move(request));
        if (!running_) next();
    }

    void forget() {
        requests_.clear();
        running_ = false;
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
        auto reported = std::make_shared<bool>(false);
        auto report = [request, reported](bool ok, const QString& error) {
            if (*reported) return;
            *reported = true;
            if (!ok) qWarning("%s %s", failureText(request.op), qUtf8Printable(error));
            if (request.done && (!request.hasContext || request.context)) request.done(ok);
        };
        // The caller hears in time; the queue itself moves on only when the
        // keyring has answered, so that a later request cannot overtake.
        QTimer::singleShot(g_timeoutMs.load(), this, [report] { report(false, noAnswer()); });
        const int generation = generation_;
        QPointer<LaterQueue> self(this);
        ask(request.op, request.key, request.text,
            [self, generation, report](bool ok, const QString&, const QString& error) {
                report(ok, error);
                if (self && self->generation_ == generation) {
                    // Not from within the keyring's own call.
                    QMetaObject::invokeMethod(
                        self.data(), [self] { self->next(); }, Qt::QueuedConnection);
                }
            });
    }

    QList<Request> requests_;
    bool running_ = false;
    int generation_ = 0;
};

QString recordText(const QJsonObject& record) {
    return QString::fromUtf8(QJsonDocument(record).toJson(QJsonDocument::Compact));
}

}  // namespace

bool CredentialStore::store(const QString& key, const QJsonObject& record) {
    return askAndWait(Operation::Write, key, recordText(record), nullptr);
}

bool CredentialStore::restore(const QString& key, QJsonObject* record) {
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
    return askAndWait(Operation::Delete, key, QString(), nullptr);
}

void CredentialStore::storeLater(const QString& key, const QJsonObject& record, QObject* context, Done done) {
    LaterQueue::instance()->push(
        {Operation::Write, key, recordText(record), context, context != nullptr, std::move(done)});
}

void CredentialStore::removeLater(const QString& key, QObject* context, Done done) {
    LaterQueue::instance()->push({Operation::Delete, key, QString(), context, context != nullptr, std::move(done)});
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
