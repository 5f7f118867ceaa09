/*
 * Counts holds per (device, quality) and opens or closes the provider's stream around them.
 * acquire() creates the ShareInput and calls openShare() on the first hold, cancelling any pending
 * linger timer. release() at zero holds either closes at once or starts a GSource on the server's
 * context; its callback closes the share only if the share is still unheld and its timer is still
 * the current one. Provider calls are made after the mutex is dropped. shutdown() destroys the
 * timers and closes each open share.
 */
#include "sharing/share_table.h"

#include "sharing/share_input.h"

#include <glib.h>

#include <vector>

struct ShareTable::LingerTimer {
    // Weak, so a timer that fires after the table is gone does nothing.
    std::weak_ptr<ShareTable> table;
    Key key;
    // Identifies this timer; closeWhenUnheld() compares it with the share's current linger to
    // ignore a stale firing.
    GSource* source = nullptr;
};

ShareTable::ShareTable(ShareProvider* provider, GMainContext* context)
    : provider_(provider), context_(g_main_context_ref(context)) {}

ShareTable::~ShareTable() {
    shutdown();
    g_main_context_unref(context_);
}

void ShareTable::setLingerMs(int ms) {
    std::lock_guard<std::mutex> lock(mutex_);
    lingerMs_ = ms < 0 ? 0 : ms;
}

std::shared_ptr<ShareInput> ShareTable::acquire(const QString& deviceId, ShareQuality quality) {
    std::shared_ptr<ShareInput> input;
    bool open = false;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (shutdown_) return nullptr;
        // operator[] creates the entry on the first hold.
        Share& share = shares_[Key(deviceId, quality)];
        if (share.linger) {
            // A reader returning within the linger time keeps the running stream: the timer is
            // destroyed and the share's reference to it dropped.
            g_source_destroy(share.linger);
            g_source_unref(share.linger);
            share.linger = nullptr;
        }
        if (!share.input) {
            share.input = std::make_shared<ShareInput>();
            open = true;
        }
        ++share.holds;
        input = share.input;
    }
    // Outside the lock; the provider answers later through the input.
    if (open) provider_->openShare(deviceId, quality, input);
    return input;
}

void ShareTable::release(const QString& deviceId, ShareQuality quality, int lingerMs) {
    const Key key(deviceId, quality);
    {
        std::lock_guard<std::mutex> lock(mutex_);
        const auto it = shares_.find(key);
        // Example: with two readers, the first release leaves one hold and returns here.
        if (it == shares_.end() || --it->second.holds > 0) return;
        if (lingerMs < 0) lingerMs = lingerMs_;
        if (lingerMs > 0) {
            auto* timer = new LingerTimer{weak_from_this(), key, g_timeout_source_new(guint(lingerMs))};
            // The share keeps a reference for cancelling; the attached context keeps the source
            // until it fires, so the local reference is dropped after attaching.
            it->second.linger = g_source_ref(timer->source);
            g_source_set_callback(timer->source, lingerOver, timer,
                                  [](gpointer data) { delete static_cast<LingerTimer*>(data); });
            g_source_attach(timer->source, context_);
            g_source_unref(timer->source);
            return;
        }
    }
    // Closes at once, passing a null timer to match the share's empty linger.
    closeWhenUnheld(key, nullptr);
}

int ShareTable::lingerOver(void* data) {
    auto* timer = static_cast<LingerTimer*>(data);
    if (auto table = timer->table.lock()) table->closeWhenUnheld(timer->key, timer->source);
    return G_SOURCE_REMOVE;
}

void ShareTable::closeWhenUnheld(const Key& key, GSource* timer) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        const auto it = shares_.find(key);
        // A new hold in between, or a newer timer, makes this call do nothing.
        if (it == shares_.end() || it->second.holds > 0 || it->second.linger != timer) return;
        if (it->second.linger) g_source_unref(it->second.linger);
        shares_.erase(it);
        if (shutdown_) return;
    }
    provider_->closeShare(key.first, key.second);
}

void ShareTable::shutdown() {
    std::vector<Key> open;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (shutdown_) return;
        shutdown_ = true;
        for (auto& entry : shares_) {
            if (entry.second.linger) {
                g_source_destroy(entry.second.linger);
                g_source_unref(entry.second.linger);
            }
            open.push_back(entry.first);
        }
        shares_.clear();
    }
    for (const Key& key : open) provider_->closeShare(key.first, key.second);
}
