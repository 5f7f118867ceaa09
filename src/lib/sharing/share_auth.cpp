/*
 * Subclasses GstRTSPAuth so that digest credentials pass through an AuthFailureThrottle and every
 * request naming a path must authenticate before the path is looked up. authenticate() asks the
 * throttle before the parent checks the Authorization header, then reports success or failure back
 * to it according to whether the context got a token. check() forces that authentication for URL
 * checks of every method but OPTIONS. share_auth_new() installs a single digest user whose token
 * carries the media factory role; the throttle pointer is stored but never freed here.
 */
#include "sharing/share_auth.h"

#include "sharing/auth_failure_throttle.h"

#include <QString>
#include <QtGlobal>

struct _ShareAuth {
    GstRTSPAuth parent;
    // Set by share_auth_new() and consulted only for requests that carry credentials.
    AuthFailureThrottle* throttle;
};

G_DEFINE_TYPE(ShareAuth, share_auth, GST_TYPE_RTSP_AUTH)

namespace {

// A null QString when the context has no connection or the connection reports no IP.
QString peerAddress(GstRTSPContext* ctx) {
    const gchar* ip = ctx->conn ? gst_rtsp_connection_get_ip(ctx->conn) : nullptr;
    return ip ? QString::fromUtf8(ip) : QString();
}

gboolean authenticate(GstRTSPAuth* auth, GstRTSPContext* ctx) {
    auto* self = SHARE_AUTH(auth);
    gchar* value = nullptr;
    // Only the header's presence matters; value points into the request and is not used further.
    const bool hasCredentials =
        ctx->request && gst_rtsp_message_get_header(ctx->request, GST_RTSP_HDR_AUTHORIZATION, &value, 0) == GST_RTSP_OK;
    const QString address = peerAddress(ctx);
    // A request without credentials only gets the challenge; it is how every
    // client begins and counts for nothing.
    if (hasCredentials && !self->throttle->allowed(address)) return FALSE;
    // The parent does the digest check and leaves a token in ctx->token on success, which is what
    // the bookkeeping below tests rather than the returned result.
    const gboolean result = GST_RTSP_AUTH_CLASS(share_auth_parent_class)->authenticate(auth, ctx);
    if (hasCredentials) {
        if (ctx->token) {
            self->throttle->succeeded(address);
        } else {
            // failed() returns how long this address must wait before its credentials are looked
            // at again.
            const qint64 delay = self->throttle->failed(address);
            qWarning("rtsp share: wrong credentials from %s; its next try is looked at in %lld ms",
                     qUtf8Printable(address), static_cast<long long>(delay));
        }
    }
    return result;
}

gboolean check(GstRTSPAuth* auth, GstRTSPContext* ctx, const gchar* what) {
    GstRTSPAuthClass* parent = GST_RTSP_AUTH_CLASS(share_auth_parent_class);
    // A URL check would otherwise resolve the path before any credentials are demanded, letting an
    // unauthenticated client tell a missing path (404) from an existing one (401).
    if (g_str_equal(what, GST_RTSP_AUTH_CHECK_URL) && ctx->method != GST_RTSP_OPTIONS && !ctx->token) {
        // The check of the client settings authenticates first and answers
        // 401 itself when that fails; its own verdict does not matter here.
        parent->check(auth, ctx, GST_RTSP_AUTH_CHECK_TRANSPORT_CLIENT_SETTINGS);
        if (!ctx->token) return FALSE;
    }
    return parent->check(auth, ctx, what);
}

}  // namespace

static void share_auth_class_init(ShareAuthClass* klass) {
    GstRTSPAuthClass* authClass = GST_RTSP_AUTH_CLASS(klass);
    // Only these two virtuals are replaced; the challenge and the digest verification stay the
    // parent's.
    authClass->authenticate = authenticate;
    authClass->check = check;
}

static void share_auth_init(ShareAuth* self) {
    self->throttle = nullptr;
}

GstRTSPAuth* share_auth_new(const char* user, const char* password, const char* role, AuthFailureThrottle* throttle) {
    auto* self = SHARE_AUTH(g_object_new(SHARE_TYPE_AUTH, nullptr));
    self->throttle = throttle;
    GstRTSPAuth* auth = GST_RTSP_AUTH(self);
    // Digest only, so a Basic Authorization header never yields a token.
    gst_rtsp_auth_set_supported_methods(auth, GST_RTSP_AUTH_DIGEST);
    gst_rtsp_auth_set_realm(auth, "ULOCamera");
    GstRTSPToken* token = gst_rtsp_token_new(GST_RTSP_TOKEN_MEDIA_FACTORY_ROLE, G_TYPE_STRING, role, nullptr);
    gst_rtsp_auth_add_digest(auth, user, password, token);
    // The local reference is dropped once the digest entry is registered.
    gst_rtsp_token_unref(token);
    return auth;
}
