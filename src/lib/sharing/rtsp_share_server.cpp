/*
 * Runs a GStreamer RTSP server on its own GLib context and loop, driven by a dedicated thread.
 * start builds the context, loop, failure throttle, ShareTable and server, then mounts every known
 * path and starts the thread. A reader's DESCRIBE passes through preDescribe into describe, which
 * opens the stream in the table and blocks until the camera's format is known. PLAY and close
 * signals count readers per device for the observer. paths_, slugs_ and readers_ are shared
 * between the caller's thread and the client threads under mutex_. stop closes the clients, joins
 * the thread, then release frees what start made.
 */
#include "sharing/rtsp_share_server.h"

#include "sharing/auth_failure_throttle.h"
#include "sharing/share_auth.h"
#include "sharing/share_input.h"
#include "sharing/share_media_factory.h"
#include "sharing/share_table.h"

#include <QElapsedTimer>
#include <QThread>

#include <gst/gst.h>
#include <gst/rtsp-server/rtsp-server.h>

#include <algorithm>
#include <utility>

namespace {
// The same role string is given to the auth object and to every media factory, so both name one
// role.
constexpr char kRole[] = "viewer";
// Readers are served on threads of the server's pool, so that one waiting
// for its camera holds up no other.
constexpr int kClientThreads = 32;
// How long a described stream stays open for the media its reader makes next.
constexpr int kDescribeHoldMs = 5000;

const char* refusalText(ShareRefusal why) {
    switch (why) {
        case ShareRefusal::Offline: return "the camera is offline";
        case ShareRefusal::Asleep: return "the camera is asleep";
        case ShareRefusal::PinProtected: return "the camera is protected by a pin code";
        case ShareRefusal::Failed: return "the camera's stream failed";
        case ShareRefusal::None: break;
    }
    // None has no text of its own; it, and any value outside the enum, reads as "?".
    return "?";
}

// Used by stop through the server's client filter. Each client is closed, and
// GST_RTSP_FILTER_REMOVE drops it from the server's list.
GstRTSPFilterResult closeClient(GstRTSPServer*, GstRTSPClient* client, gpointer) {
    gst_rtsp_client_close(client);
    return GST_RTSP_FILTER_REMOVE;
}
}  // namespace

RtspShareServer::RtspShareServer(ShareProvider* provider) : provider_(provider) {
    // gst_init may be called again by later instances; with null arguments it reads no command
    // line.
    gst_init(nullptr, nullptr);
    // The default clock is one QElapsedTimer, shared by every instance and started at its first
    // call. It counts monotonic milliseconds from that first call.
    clock_ = [] {
        static QElapsedTimer monotonic = [] {
            QElapsedTimer t;
            t.start();
            return t;
        }();
        return monotonic.elapsed();
    };
}

RtspShareServer::~RtspShareServer() {
    stop();
}

void RtspShareServer::setAddress(const QString& address, int port) {
    address_ = address;
    port_ = port;
}

void RtspShareServer::setCredentials(const QString& user, const QString& password) {
    user_ = user;
    password_ = password;
}

void RtspShareServer::setLingerMs(int ms) {
    lingerMs_ = ms;
    // Only the linger time reaches a running server. Address, credentials, timeouts and delays are
    // read at the next start.
    if (table_) table_->setLingerMs(ms);
}

void RtspShareServer::setOpenTimeoutMs(int ms) {
    openTimeoutMs_ = ms;
}

void RtspShareServer::setClock(std::function<qint64()> nowMs) {
    clock_ = std::move(nowMs);
}

void RtspShareServer::setFailureDelays(qint64 firstMs, qint64 maxMs) {
    firstDelayMs_ = firstMs;
    maxDelayMs_ = maxMs;
}

bool RtspShareServer::start(QString* error) {
    // A second start while running succeeds without applying any changed settings.
    if (server_) return true;
    if (user_.isEmpty() || password_.isEmpty()) {
        if (error) *error = QStringLiteral("no credentials for the RTSP share");
        return false;
    }
    context_ = g_main_context_new();
    loop_ = g_main_loop_new(context_, FALSE);
    // The throttle gets a copy of clock_, so setClock after start does not reach a running
    // throttle.
    throttle_ = std::make_unique<AuthFailureThrottle>(clock_);
    throttle_->setDelays(firstDelayMs_, maxDelayMs_);
    table_ = std::make_shared<ShareTable>(provider_, context_);
    table_->setLingerMs(lingerMs_);

    server_ = gst_rtsp_server_new();
    gst_rtsp_server_set_address(server_, address_.toUtf8().constData());
    // The port is passed as a service string. Port 0 binds any free port; port() reads back the
    // real one.
    gst_rtsp_server_set_service(server_, QByteArray::number(port_).constData());
    GstRTSPThreadPool* pool = gst_rtsp_server_get_thread_pool(server_);
    // describe blocks its client thread while waiting for a camera, so the pool needs room for
    // many clients at once.
    gst_rtsp_thread_pool_set_max_threads(pool, kClientThreads);
    g_object_unref(pool);
    GstRTSPAuth* auth =
        share_auth_new(user_.toUtf8().constData(), password_.toUtf8().constData(), kRole, throttle_.get());
    gst_rtsp_server_set_auth(server_, auth);
    g_object_unref(auth);
    // this is raw user data for every client signal; the destructor's stop ends the loop before
    // this goes away.
    g_signal_connect(server_, "client-connected", G_CALLBACK(clientConnected), this);

    GError* gerror = nullptr;
    // Creating the source binds the listening socket. Failure is reported with GLib's message and
    // undoes everything made so far.
    GSource* source = gst_rtsp_server_create_source(server_, nullptr, &gerror);
    if (!source) {
        if (error) {
            *error = QStringLiteral("cannot listen on %1:%2: %3")
                         .arg(address_)
                         .arg(port_)
                         .arg(QString::fromUtf8(gerror ? gerror->message : "?"));
        }
        g_clear_error(&gerror);
        // No thread or source exists yet, so release alone undoes the setup.
        release();
        return false;
    }
    // The source is attached to the private context, so connections are accepted only once the
    // thread runs the loop.
    sourceId_ = g_source_attach(source, context_);
    g_source_unref(source);

    {
        std::lock_guard<std::mutex> lock(mutex_);
        const QHash<QString, Target> paths = paths_;
        // Cameras set before start were only stored by setCameras; they are mounted here. mount
        // takes no lock, so mutex_ is held around it.
        for (auto it = paths.begin(); it != paths.end(); ++it) mount(it.key(), it.value());
    }

    // Copied out, so the thread's lambda never touches this.
    GMainLoop* loop = loop_;
    GMainContext* context = context_;
    thread_ = QThread::create([loop, context] {
        // Made the thread's default context, so sources GStreamer creates while serving attach to
        // this loop.
        g_main_context_push_thread_default(context);
        g_main_loop_run(loop);
        g_main_context_pop_thread_default(context);
    });
    thread_->setObjectName(QStringLiteral("rtsp-share"));
    thread_->start();
    qInfo("rtsp share: serving on %s:%d", qUtf8Printable(address_), port());
    return true;
}

void RtspShareServer::stop() {
    if (!server_) return;
    // Clients are closed while the loop still runs, before it is told to quit.
    gst_rtsp_server_client_filter(server_, closeClient, nullptr);
    g_main_loop_quit(loop_);
    // The thread is joined before the source is destroyed and the GLib objects are unreffed.
    thread_->wait();
    delete thread_;
    thread_ = nullptr;
    if (GSource* source = g_main_context_find_source_by_id(context_, sourceId_)) g_source_destroy(source);
    release();
    std::lock_guard<std::mutex> lock(mutex_);
    // Readers are dropped without a call to the observer.
    readers_.clear();
}

// What start() made, once its thread is gone (or was never started): the
// streams' table first, which closes what the provider opened.
void RtspShareServer::release() {
    // The table is shut down first, while the server and context it was made with still exist.
    table_->shutdown();
    g_object_unref(server_);
    server_ = nullptr;
    g_main_loop_unref(loop_);
    loop_ = nullptr;
    g_main_context_unref(context_);
    context_ = nullptr;
    // Mounted factories keep only weak pointers, so after this their hooks get nothing from
    // acquire.
    table_.reset();
    throttle_.reset();
}

int RtspShareServer::port() const {
    // -1 while not serving.
    return server_ ? gst_rtsp_server_get_bound_port(server_) : -1;
}

void RtspShareServer::mount(const QString& path, const Target& target) {
    GstRTSPMountPoints* mounts = gst_rtsp_server_get_mount_points(server_);
    // A weak pointer keeps the server's factories from holding the table alive after release.
    std::weak_ptr<ShareTable> table = table_;
    ShareStreamHooks hooks;
    hooks.acquire = [table, target]() -> std::shared_ptr<ShareInput> {
        auto t = table.lock();
        return t ? t->acquire(target.deviceId, target.quality) : nullptr;
    };
    hooks.release = [table, target] {
        if (auto t = table.lock()) t->release(target.deviceId, target.quality);
    };
    // The mount points take over the new factory; only the mounts reference is dropped below.
    gst_rtsp_mount_points_add_factory(mounts, path.toUtf8().constData(),
                                      share_media_factory_new(std::move(hooks), kRole));
    g_object_unref(mounts);
}

void RtspShareServer::setCameras(const QVector<ShareSlug::Camera>& cameras) {
    const QHash<QString, QString> slugs = ShareSlug::forCameras(cameras);
    QHash<QString, Target> paths;
    for (const ShareSlug::Camera& c : cameras) {
        const QString slug = slugs.value(c.deviceId);
        // Each camera gets four paths. For slug "garden" and id X these are /garden, /garden/sd,
        // /did/X and /did/X/sd, with the HD and SD targets.
        for (const ShareQuality q : {ShareQuality::Hd, ShareQuality::Sd}) {
            const QString tail = q == ShareQuality::Sd ? QStringLiteral("/sd") : QString();
            paths.insert(QLatin1Char('/') + slug + tail, Target{c.deviceId, q});
            paths.insert(QStringLiteral("/did/") + c.deviceId + tail, Target{c.deviceId, q});
        }
    }
    std::lock_guard<std::mutex> lock(mutex_);
    // Every old path is removed and every new one mounted, under mutex_ so client threads never
    // see a half-changed paths_.
    if (server_) {
        // The mount points have a lock of their own; changing them from here
        // waits for nothing on the server's thread.
        GstRTSPMountPoints* mounts = gst_rtsp_server_get_mount_points(server_);
        for (auto it = paths_.begin(); it != paths_.end(); ++it)
            gst_rtsp_mount_points_remove_factory(mounts, it.key().toUtf8().constData());
        g_object_unref(mounts);
        for (auto it = paths.begin(); it != paths.end(); ++it) mount(it.key(), it.value());
    }
    // Without a running server the set is only stored; start mounts it.
    paths_ = paths;
    slugs_ = slugs;
}

QString RtspShareServer::pathOf(const QString& deviceId, ShareQuality quality) const {
    std::lock_guard<std::mutex> lock(mutex_);
    const QString slug = slugs_.value(deviceId);
    // Empty when the device id is not in the current set.
    if (slug.isEmpty()) return QString();
    return QLatin1Char('/') + slug + (quality == ShareQuality::Sd ? QStringLiteral("/sd") : QString());
}

void RtspShareServer::clientConnected(GstRTSPServer*, GstRTSPClient* client, void* self) {
    // Every new client gets the three handlers, all with the same server as user data.
    g_signal_connect(client, "pre-describe-request", G_CALLBACK(preDescribe), self);
    g_signal_connect(client, "pre-play-request", G_CALLBACK(prePlay), self);
    g_signal_connect(client, "closed", G_CALLBACK(clientClosed), self);
}

int RtspShareServer::prePlay(GstRTSPClient* client, void* ctx, void* self) {
    auto* context = static_cast<GstRTSPContext*>(ctx);
    // Only authenticated requests, which carry a token, are counted.
    if (!context->uri || !context->token) return GST_RTSP_STS_OK;
    GstRTSPClientClass* klass = GST_RTSP_CLIENT_GET_CLASS(client);
    // The path comes back newly allocated and is freed with g_free after use.
    gchar* path = klass->make_path_from_uri(client, context->uri);
    static_cast<RtspShareServer*>(self)->countReader(client, QString::fromUtf8(path));
    g_free(path);
    return GST_RTSP_STS_OK;
}

void RtspShareServer::clientClosed(GstRTSPClient* client, void* self) {
    static_cast<RtspShareServer*>(self)->forgetReader(client);
}

void RtspShareServer::countReader(const void* client, const QString& path) {
    QString deviceId;
    int readers = 0;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // A play names the stream or one of its tracks ("/garden/stream=0").
        QString stream = path;
        while (!stream.isEmpty() && !paths_.contains(stream)) stream.truncate(std::max(0, stream.lastIndexOf('/')));
        // A client is counted once per connection, however many tracks or plays it asks for.
        if (stream.isEmpty() || readers_.contains(client)) return;
        deviceId = paths_.value(stream).deviceId;
        readers_.insert(client, deviceId);
        // Counts every client on this device, across both qualities and both path forms.
        for (const QString& d : readers_) readers += d == deviceId ? 1 : 0;
    }
    // The observer is called outside the lock, on the client's thread.
    if (readerObserver_) readerObserver_(deviceId, readers);
}

void RtspShareServer::forgetReader(const void* client) {
    QString deviceId;
    int readers = 0;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Only a client counted by countReader changes the count and notifies.
        if (!readers_.contains(client)) return;
        deviceId = readers_.take(client);
        for (const QString& d : readers_) readers += d == deviceId ? 1 : 0;
    }
    if (readerObserver_) readerObserver_(deviceId, readers);
}

int RtspShareServer::preDescribe(GstRTSPClient* client, void* ctx, void* self) {
    auto* context = static_cast<GstRTSPContext*>(ctx);
    // Only an authenticated reader gets a camera opened (ShareAuth has
    // checked the credentials before this); anything else is answered by the
    // server's own checks.
    if (!context->uri || !context->token) return GST_RTSP_STS_OK;
    GstRTSPClientClass* klass = GST_RTSP_CLIENT_GET_CLASS(client);
    gchar* path = klass->make_path_from_uri(client, context->uri);
    // The status becomes the answer to the DESCRIBE; anything but OK refuses it before any media
    // is made.
    const int status = static_cast<RtspShareServer*>(self)->describe(QString::fromUtf8(path));
    g_free(path);
    return status;
}

int RtspShareServer::describe(const QString& path) {
    // A first reader waits here, on its own client thread, until the camera
    // says what it sends; the media is made from that.
    Target target;
    std::shared_ptr<ShareTable> table;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Only an exact mounted path opens a camera; DESCRIBE names the stream, not a track.
        const auto it = paths_.constFind(path);
        if (it == paths_.constEnd()) return GST_RTSP_STS_OK;  // the server answers 404
        target = it.value();
        // The table is copied as a shared pointer, so a stop during the wait below cannot free it.
        table = table_;
    }
    // Null while the server is not serving.
    if (!table) return GST_RTSP_STS_SERVICE_UNAVAILABLE;
    // acquire takes a hold on the stream; every path below releases it once.
    std::shared_ptr<ShareInput> input = table->acquire(target.deviceId, target.quality);
    if (!input) return GST_RTSP_STS_SERVICE_UNAVAILABLE;
    ShareInput::Format format;
    // Blocks this client thread for up to openTimeoutMs_.
    if (!input->waitForFormat(openTimeoutMs_, &format)) {
        qWarning("rtsp share: %s not shared: the camera sent nothing within %d ms", qUtf8Printable(path),
                 openTimeoutMs_);
        // A hold of 0 lets the stream close at once if nothing else holds it.
        table->release(target.deviceId, target.quality, 0);
        return GST_RTSP_STS_SERVICE_UNAVAILABLE;
    }
    if (format.refusal != ShareRefusal::None) {
        qWarning("rtsp share: %s not shared: %s", qUtf8Printable(path), refusalText(format.refusal));
        table->release(target.deviceId, target.quality, 0);
        // A pin-protected camera answers 403; every other refusal answers 503.
        return format.refusal == ShareRefusal::PinProtected ? GST_RTSP_STS_FORBIDDEN : GST_RTSP_STS_SERVICE_UNAVAILABLE;
    }
    // The media made next takes its own hold; this one keeps the stream open
    // until then, whatever the linger time.
    table->release(target.deviceId, target.quality, std::max(lingerMs_, kDescribeHoldMs));
    return GST_RTSP_STS_OK;
}
