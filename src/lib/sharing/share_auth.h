#pragma once

#include <gst/rtsp-server/rtsp-auth.h>

class AuthFailureThrottle;

// The sharing server's RTSP authentication: digest only, and stricter than
// GStreamer's default in two ways. Every request that names a path (all but
// OPTIONS) needs valid credentials before the path is even looked up, so that
// a missing path and an existing one both answer 401 to a stranger. Wrong
// passwords go through an AuthFailureThrottle: while an address waits out its
// delay, its credentials are not looked at and it gets 401.
G_BEGIN_DECLS
#define SHARE_TYPE_AUTH (share_auth_get_type())
G_DECLARE_FINAL_TYPE(ShareAuth, share_auth, SHARE, AUTH, GstRTSPAuth)
G_END_DECLS

// A new auth object that admits user/password with the given media factory
// role; throttle must outlive it.
GstRTSPAuth* share_auth_new(const char* user, const char* password, const char* role, AuthFailureThrottle* throttle);
