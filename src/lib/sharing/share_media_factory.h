#pragma once

#include "sharing/share_provider.h"

#include <gst/rtsp-server/rtsp-media-factory.h>

#include <functional>
#include <memory>

// The media factory of one shared path. Its pipeline is made when a path's
// first reader comes: appsrc elements fed by the stream's ShareInput, the
// video sent on as it came (parsed, parameter sets in band and in the SDP,
// payloaded), the sound encoded to AAC. Readers of the path share one media.
G_BEGIN_DECLS
#define SHARE_TYPE_MEDIA_FACTORY (share_media_factory_get_type())
G_DECLARE_FINAL_TYPE(ShareMediaFactory, share_media_factory, SHARE, MEDIA_FACTORY, GstRTSPMediaFactory)
G_END_DECLS

// What the factory asks of the server: the stream's input when it can be
// shared now (the server then counts one holder more), and the end of a hold.
struct ShareStreamHooks {
    std::function<std::shared_ptr<ShareInput>()> acquire;
    std::function<void()> release;
};

GstRTSPMediaFactory* share_media_factory_new(ShareStreamHooks hooks, const char* role);
