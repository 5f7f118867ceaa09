/*
 * Tests that ShareTable opens one stream per device and quality however many readers hold it,
 * keeps it open for a linger after the last release, and closes it at once on a release with no
 * linger or when the table is destroyed. A GLib main context of the test's own runs the table's
 * timers, so time passes only inside iterate.
 */
#include "sharing/share_table.h"

#include "sharing/share_input.h"

#include <QElapsedTimer>
#include <QStringList>

#include <glib.h>
#include <gtest/gtest.h>

#include <mutex>

namespace {

// Records each open and close under a mutex; taken returns a copy made under that lock.
class CountingProvider : public ShareProvider {
public:
    void openShare(const QString& deviceId, ShareQuality, std::shared_ptr<ShareInput>) override {
        std::lock_guard<std::mutex> lock(mutex);
        calls << QStringLiteral("open ") + deviceId;
    }
    void closeShare(const QString& deviceId, ShareQuality) override {
        std::lock_guard<std::mutex> lock(mutex);
        calls << QStringLiteral("close ") + deviceId;
    }
    QStringList taken() {
        std::lock_guard<std::mutex> lock(mutex);
        return calls;
    }
    std::mutex mutex;
    QStringList calls;
};

// Runs the context's timers for ms.
void iterate(GMainContext* context, int ms) {
    // Dispatches whatever is ready without blocking, every 2 ms, so a timer fires within a few
    // milliseconds of its time.
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) {
        g_main_context_iteration(context, FALSE);
        g_usleep(2000);
    }
}

}  // namespace

TEST(ShareTableTest, OpensOnceAndClosesALingerAfterTheLastHold) {
    GMainContext* context = g_main_context_new();
    CountingProvider provider;
    const QString cam = QStringLiteral("cam");
    {
        auto table = std::make_shared<ShareTable>(&provider, context);
        table->setLingerMs(60);
        // Two HD acquires get one input and one open; the SD acquire is a stream of its own and
        // opens a second time.
        const auto a = table->acquire(cam, ShareQuality::Hd);
        const auto b = table->acquire(cam, ShareQuality::Hd);
        EXPECT_EQ(a, b) << "one input for every holder";
        table->acquire(cam, ShareQuality::Sd);
        EXPECT_EQ(provider.taken(), (QStringList{QStringLiteral("open cam"), QStringLiteral("open cam")}));

        table->release(cam, ShareQuality::Hd);
        table->release(cam, ShareQuality::Hd);
        // 20 ms is less than the 60 ms linger, so both HD holds are gone but nothing is closed
        // yet.
        iterate(context, 20);
        EXPECT_EQ(provider.taken().size(), 2) << "closed before the linger";
        // A reader that comes back within the linger finds the stream open.
        EXPECT_EQ(table->acquire(cam, ShareQuality::Hd), a);
        // 150 ms is more than the linger, but the stream is held again, so it stays open.
        iterate(context, 150);
        EXPECT_EQ(provider.taken().size(), 2);
        table->release(cam, ShareQuality::Hd);
        iterate(context, 150);
        EXPECT_EQ(provider.taken().last(), QStringLiteral("close cam"));
        EXPECT_EQ(provider.taken().size(), 3);

        // A refused stream closes at once, and the next reader opens afresh.
        const auto refused = table->acquire(QStringLiteral("other"), ShareQuality::Hd);
        // A third argument of 0 leaves no linger: the close reaches the provider before release
        // returns.
        table->release(QStringLiteral("other"), ShareQuality::Hd, 0);
        EXPECT_EQ(provider.taken().last(), QStringLiteral("close other"));
        EXPECT_NE(table->acquire(QStringLiteral("other"), ShareQuality::Hd), refused);
        // What is still open is closed when the table goes.
    }
    // One close comes from the release with no linger, the other from destroying the table while
    // the second acquire still holds it.
    EXPECT_EQ(provider.taken().count(QStringLiteral("close other")), 2);
    EXPECT_EQ(provider.taken().count(QStringLiteral("close cam")), 2);  // the SD stream too
    g_main_context_unref(context);
}
