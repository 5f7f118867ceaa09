/*
 * Subclasses GstRTSPMediaFactory so that each media's pipeline is parsed from a launch line built
 * from the stream's ShareInput format and is fed by that input. createElement() takes a hold
 * through the hooks, reads the format without waiting, sizes and attaches the appsrc elements, and
 * ties a Hold to the bin through a weak reference. When the bin is finalized, pipelineGone()
 * detaches the input and releases the hold. Every failure after a successful acquire releases the
 * hold before returning null. The factory owns a heap copy of the hooks and deletes it in
 * finalize.
 */
#include "sharing/share_media_factory.h"

#include "sharing/share_input.h"

#include <QByteArray>
#include <QtGlobal>

#include <gst/gst.h>

#include <utility>

struct _ShareMediaFactory {
    GstRTSPMediaFactory parent;
    // Heap copy owned by the factory; createElement dereferences it, so share_media_factory_new()
    // must set it before the factory is used.
    ShareStreamHooks* hooks;
};

G_DEFINE_TYPE(ShareMediaFactory, share_media_factory, GST_TYPE_RTSP_MEDIA_FACTORY)

namespace {

// What a made pipeline holds until it goes: the input feeding it and the
// server's count of holders.
struct Hold {
    std::shared_ptr<ShareInput> input;
    GstElement* video = nullptr;
    // A copy of its own, so release still works if the factory is finalized before the pipeline.
    ShareStreamHooks hooks;
};

// Weak-reference callback run as the bin is finalized. hold->video is only compared inside
// detach(); ShareInput's own reference keeps the element alive until then.
void pipelineGone(gpointer data, GObject*) {
    auto* hold = static_cast<Hold*>(data);
    hold->input->detach(hold->video);
    hold->hooks.release();
    delete hold;
}

QByteArray launchLine(const ShareInput::Format& format) {
    // The video is sent as the camera coded it; config-interval=-1 puts the
    // parameter sets before every key frame, and the payloader puts them in
    // the SDP. AAC comes from GStreamer's own encoder (voaacenc).
    QByteArray line = format.h265 ? QByteArrayLiteral(
                                        "( appsrc name=video is-live=true format=time do-timestamp=false "
                                        "caps=video/x-h265,stream-format=byte-stream,alignment=au "
                                        "! h265parse config-interval=-1 ! rtph265pay name=pay0 pt=96 ")
                                  : QByteArrayLiteral(
                                        "( appsrc name=video is-live=true format=time do-timestamp=false "
                                        "caps=video/x-h264,stream-format=byte-stream,alignment=au "
                                        "! h264parse config-interval=-1 ! rtph264pay name=pay0 pt=96 ");
    // An audioRate of 0 means no audio appsrc and no pay1 stream.
    if (format.audioRate > 0) {
        line += QByteArrayLiteral(
                    "appsrc name=audio is-live=true format=time do-timestamp=false "
                    "caps=audio/x-raw,format=S16LE,layout=interleaved,channels=1,rate=") +
                QByteArray::number(format.audioRate) +
                QByteArrayLiteral(
                    " ! audioconvert ! audioresample ! voaacenc bitrate=64000 ! aacparse "
                    "! rtpmp4gpay name=pay1 pt=97 ");
    }
    // The parentheses make the parser build a bin, in which the RTSP media finds the payloaders
    // named pay0 and pay1.
    line += ')';
    return line;
}

GstElement* createElement(GstRTSPMediaFactory* factory, const GstRTSPUrl*) {
    const ShareStreamHooks& hooks = *SHARE_MEDIA_FACTORY(factory)->hooks;
    std::shared_ptr<ShareInput> input = hooks.acquire();
    if (!input) return nullptr;
    ShareInput::Format format;
    // Timeout 0: a format that describe() has not yet delivered, or a refusal, fails this reader
    // at once and returns its hold.
    if (!input->waitForFormat(0, &format) || format.refusal != ShareRefusal::None) {
        hooks.release();
        return nullptr;
    }
    GError* error = nullptr;
    GstElement* bin =
        gst_parse_launch_full(launchLine(format).constData(), nullptr, GST_PARSE_FLAG_PLACE_IN_BIN, &error);
    if (!bin) {
        qWarning("rtsp share: cannot make the pipeline: %s", error ? error->message : "?");
        g_clear_error(&error);
        hooks.release();
        return nullptr;
    }
    g_clear_error(&error);
    GstElement* video = gst_bin_get_by_name(GST_BIN(bin), "video");
    GstElement* audio = gst_bin_get_by_name(GST_BIN(bin), "audio");
    // A bounded queue per pipeline: ShareInput drops what does not fit.
    g_object_set(video, "max-bytes", guint64(16u << 20), nullptr);
    if (audio) g_object_set(audio, "max-bytes", guint64(1u << 20), nullptr);
    // attach() takes its own references and installs the timestamp probes.
    input->attach(video, audio);
    auto* hold = new Hold{input, video, hooks};
    // The Hold lives until the bin is finalized and keeps the input alive through its shared
    // pointer.
    g_object_weak_ref(G_OBJECT(bin), pipelineGone, hold);
    // Drops the references from gst_bin_get_by_name; the bin and ShareInput still hold theirs.
    gst_object_unref(video);
    if (audio) gst_object_unref(audio);
    return bin;
}

}  // namespace

static void share_media_factory_finalize(GObject* object) {
    // Pipelines that are still alive keep their own hooks in their Hold.
    delete SHARE_MEDIA_FACTORY(object)->hooks;
    G_OBJECT_CLASS(share_media_factory_parent_class)->finalize(object);
}

static void share_media_factory_class_init(ShareMediaFactoryClass* klass) {
    G_OBJECT_CLASS(klass)->finalize = share_media_factory_finalize;
    GST_RTSP_MEDIA_FACTORY_CLASS(klass)->create_element = createElement;
}

static void share_media_factory_init(ShareMediaFactory* self) {
    self->hooks = nullptr;
}

GstRTSPMediaFactory* share_media_factory_new(ShareStreamHooks hooks, const char* role) {
    auto* self = SHARE_MEDIA_FACTORY(g_object_new(SHARE_TYPE_MEDIA_FACTORY, nullptr));
    self->hooks = new ShareStreamHooks(std::move(hooks));
    GstRTSPMediaFactory* factory = GST_RTSP_MEDIA_FACTORY(self);
    // Shared: all readers of the path use one media, so createElement runs for the first reader,
    // not for each one.
    gst_rtsp_media_factory_set_shared(factory, TRUE);
    // Only a token carrying this role may access and construct the media; share_auth_new() puts
    // the same role in its token.
    gst_rtsp_media_factory_add_role(factory, role, GST_RTSP_PERM_MEDIA_FACTORY_ACCESS, G_TYPE_BOOLEAN, TRUE,
                                    GST_RTSP_PERM_MEDIA_FACTORY_CONSTRUCT, G_TYPE_BOOLEAN, TRUE, nullptr);
    return factory;
}
