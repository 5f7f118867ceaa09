#pragma once

#include "sharing/share_provider.h"

#include <QString>

#include <map>
#include <memory>
#include <mutex>
#include <utility>

typedef struct _GMainContext GMainContext;
typedef struct _GSource GSource;

class ShareInput;

// The streams being shared and who holds them. The first hold of a stream
// asks the provider to open it; when the last hold ends, the stream stays
// open for the linger time (a timer on the server's main context) so that a
// reader that comes back at once finds it still running, then the provider
// is told to close it. Thread safe: holds come from the server's client
// threads.
class ShareTable : public std::enable_shared_from_this<ShareTable> {
public:
    ShareTable(ShareProvider* provider, GMainContext* context);
    ~ShareTable();
    ShareTable(const ShareTable&) = delete;
    ShareTable& operator=(const ShareTable&) = delete;

    void setLingerMs(int ms);

    // One hold more on the stream; opens it when nothing held it. Null after
    // shutdown().
    std::shared_ptr<ShareInput> acquire(const QString& deviceId, ShareQuality quality);
    // One hold less. lingerMs: how long an unheld stream stays open, -1 for
    // the table's linger time, 0 to close at once (a refused or silent
    // stream, which the next reader should ask for afresh).
    void release(const QString& deviceId, ShareQuality quality, int lingerMs = -1);

    // Closes every open stream and takes no more holds.
    void shutdown();

private:
    using Key = std::pair<QString, ShareQuality>;
    struct Share {
        std::shared_ptr<ShareInput> input;
        int holds = 0;
        GSource* linger = nullptr;
    };
    struct LingerTimer;
    static int lingerOver(void* data);
    void closeWhenUnheld(const Key& key, GSource* timer);

    ShareProvider* provider_;
    GMainContext* context_;
    std::mutex mutex_;
    std::map<Key, Share> shares_;
    int lingerMs_ = 10000;
    bool shutdown_ = false;
};
