#include "sharing/share_input.h"

#include <gst/app/gstappsrc.h>
#include <gst/gst.h>

#include <algorithm>
#include <chrono>

namespace {
// Sound is small; a second of it at any rate the cameras use fits.
constexpr guint64 kMaxAudioBytes = 256u << 10;

GstBuffer* makeBuffer(const char* data, int size, quint64 ptsNs) {
    GstBuffer* buffer = gst_buffer_new_allocate(nullptr, gsize(size), nullptr);
    gst_buffer_fill(buffer, 0, data, gsize(size));
    GST_BUFFER_PTS(buffer) = ptsNs;
    GST_BUFFER_DTS(buffer) = ptsNs;
    return buffer;
}
}  // namespace

ShareInput::ShareInput(std::size_t maxQueuedVideoBytes) : maxVideoBytes_(maxQueuedVideoBytes) {}

ShareInput::~ShareInput() {
    for (const Sink& s : sinks_) {
        gst_object_unref(s.video);
        if (s.audio) gst_object_unref(s.audio);
    }
}

void ShareInput::describe(bool h265, int audioRate) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (known_) return;
    format_.h265 = h265;
    format_.audioRate = std::max(0, audioRate);
    format_.refusal = ShareRefusal::None;
    known_ = true;
    described_.notify_all();
}

void ShareInput::refuse(ShareRefusal why) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (known_) return;
    format_.refusal = why == ShareRefusal::None ? ShareRefusal::Failed : why;
    known_ = true;
    described_.notify_all();
}

bool ShareInput::waitForFormat(int timeoutMs, Format* format) const {
    std::unique_lock<std::mutex> lock(mutex_);
    if (!described_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return known_; })) return false;
    if (format) *format = format_;
    return true;
}

// The time line of one reader pipeline: the first buffer to leave one of its
// appsrc elements ties the capture clock to the pipeline's running time. This
// happens on the streaming thread, once the pipeline plays and has its clock,
// so that the pictures' spacing is the camera's and their times are neither
// in the past nor far ahead of the pipeline.
struct ShareInput::Timeline {
    std::mutex mutex;
    bool tied = false;
    GstClockTimeDiff offsetNs = 0;
};

void ShareInput::stampOnLeaving(GstElement* source, const std::shared_ptr<Timeline>& timeline) {
    GstPad* pad = gst_element_get_static_pad(source, "src");
    gst_pad_add_probe(
        pad, GST_PAD_PROBE_TYPE_BUFFER,
        [](GstPad* pad, GstPadProbeInfo* info, gpointer data) -> GstPadProbeReturn {
            auto& timeline = *static_cast<std::shared_ptr<Timeline>*>(data);
            GstBuffer* buffer = GST_PAD_PROBE_INFO_BUFFER(info);
            const GstClockTime capture = GST_BUFFER_PTS(buffer);
            GstClockTimeDiff offset = 0;
            {
                std::lock_guard<std::mutex> lock(timeline->mutex);
                if (!timeline->tied) {
                    GstElement* element = gst_pad_get_parent_element(pad);
                    GstClockTime running = 0;
                    if (GstClock* clock = element ? gst_element_get_clock(element) : nullptr) {
                        const GstClockTime now = gst_clock_get_time(clock);
                        const GstClockTime base = gst_element_get_base_time(element);
                        running = now > base ? now - base : 0;
                        gst_object_unref(clock);
                    }
                    if (element) gst_object_unref(element);
                    timeline->offsetNs = GstClockTimeDiff(running) - GstClockTimeDiff(capture);
                    timeline->tied = true;
                }
                offset = timeline->offsetNs;
            }
            buffer = gst_buffer_make_writable(buffer);
            const GstClockTimeDiff pts = std::max<GstClockTimeDiff>(0, GstClockTimeDiff(capture) + offset);
            GST_BUFFER_PTS(buffer) = GstClockTime(pts);
            GST_BUFFER_DTS(buffer) = GstClockTime(pts);
            GST_PAD_PROBE_INFO_DATA(info) = buffer;
            return GST_PAD_PROBE_OK;
        },
        new std::shared_ptr<Timeline>(timeline),
        [](gpointer data) { delete static_cast<std::shared_ptr<Timeline>*>(data); });
    gst_object_unref(pad);
}

void ShareInput::postVideo(const char* data, int size, bool keyFrame, bool h265, qint64 timeUs) {
    if (!data || size <= 0) return;
    std::lock_guard<std::mutex> lock(mutex_);
    if (!known_ || format_.refusal != ShareRefusal::None || h265 != format_.h265) return;
    for (Sink& s : sinks_) {
        auto* src = GST_APP_SRC(s.video);
        if (s.waitKey && !keyFrame) continue;
        // A pipeline that does not keep up loses pictures up to the next key
        // frame rather than holding up the camera or filling the memory.
        if (gst_app_src_get_current_level_bytes(src) + guint64(size) > maxVideoBytes_) {
            s.waitKey = true;
            ++dropped_;
            continue;
        }
        if (s.firstUs < 0) s.firstUs = timeUs;
        s.waitKey = false;
        // A capture clock that stepped back must not make time run backwards.
        const qint64 us = std::max(timeUs, s.lastVideoUs + 1);
        s.lastVideoUs = us;
        GstBuffer* buffer = makeBuffer(data, size, quint64(us) * 1000u);
        if (!keyFrame) GST_BUFFER_FLAG_SET(buffer, GST_BUFFER_FLAG_DELTA_UNIT);
        gst_app_src_push_buffer(src, buffer);
    }
}

void ShareInput::postAudio(const QByteArray& pcm, int sampleRate, qint64 timeUs) {
    if (pcm.isEmpty()) return;
    std::lock_guard<std::mutex> lock(mutex_);
    if (!known_ || format_.refusal != ShareRefusal::None || sampleRate != format_.audioRate) return;
    for (Sink& s : sinks_) {
        // Sound starts with the picture, so that both share one time origin.
        if (!s.audio || s.firstUs < 0 || timeUs < s.firstUs) continue;
        auto* src = GST_APP_SRC(s.audio);
        if (gst_app_src_get_current_level_bytes(src) + guint64(pcm.size()) > kMaxAudioBytes) continue;
        GstBuffer* buffer = makeBuffer(pcm.constData(), pcm.size(), quint64(timeUs) * 1000u);
        GST_BUFFER_DURATION(buffer) = gst_util_uint64_scale(guint64(pcm.size() / 2), GST_SECOND, guint64(sampleRate));
        gst_app_src_push_buffer(src, buffer);
    }
}

void ShareInput::attach(GstElement* video, GstElement* audio) {
    if (!video) return;
    std::lock_guard<std::mutex> lock(mutex_);
    Sink s;
    s.video = GST_ELEMENT(gst_object_ref(video));
    s.audio = audio ? GST_ELEMENT(gst_object_ref(audio)) : nullptr;
    const auto timeline = std::make_shared<Timeline>();
    stampOnLeaving(s.video, timeline);
    if (s.audio) stampOnLeaving(s.audio, timeline);
    sinks_.push_back(s);
}

void ShareInput::detach(GstElement* video) {
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto it = sinks_.begin(); it != sinks_.end(); ++it) {
        if (it->video != video) continue;
        gst_object_unref(it->video);
        if (it->audio) gst_object_unref(it->audio);
        sinks_.erase(it);
        return;
    }
}

qint64 ShareInput::droppedFrames() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return dropped_;
}
