#include "sharing/share_input.h"

#include <gst/app/gstappsink.h>
#include <gst/app/gstappsrc.h>
#include <gst/gst.h>

#include <gtest/gtest.h>

#include <vector>

namespace {

// A live appsrc feeding an appsink: while the pipeline is paused nothing
// leaves the appsrc's queue, so a post that does not fit finds it full.
class Reader {
public:
    Reader() {
        gst_init(nullptr, nullptr);
        pipeline_ =
            gst_parse_launch("appsrc name=src is-live=true format=time ! appsink name=sink sync=false", nullptr);
        source = gst_bin_get_by_name(GST_BIN(pipeline_), "src");
        sink_ = gst_bin_get_by_name(GST_BIN(pipeline_), "sink");
        gst_element_set_state(pipeline_, GST_STATE_PAUSED);
        gst_element_get_state(pipeline_, nullptr, nullptr, 5 * GST_SECOND);
    }
    ~Reader() {
        gst_element_set_state(pipeline_, GST_STATE_NULL);
        gst_object_unref(sink_);
        gst_object_unref(source);
        gst_object_unref(pipeline_);
    }
    guint64 queued() const { return gst_app_src_get_current_level_bytes(GST_APP_SRC(source)); }
    void play() { gst_element_set_state(pipeline_, GST_STATE_PLAYING); }
    // The frames that reached the sink, in order: true for a key frame, with
    // their first byte (the frame's number in these tests).
    std::vector<std::pair<bool, int>> take(int count) {
        std::vector<std::pair<bool, int>> frames;
        for (int i = 0; i < count; ++i) {
            GstSample* sample = gst_app_sink_try_pull_sample(GST_APP_SINK(sink_), 5 * GST_SECOND);
            if (!sample) break;
            GstBuffer* buffer = gst_sample_get_buffer(sample);
            guint8 first = 0;
            gst_buffer_extract(buffer, 0, &first, 1);
            frames.emplace_back(!GST_BUFFER_FLAG_IS_SET(buffer, GST_BUFFER_FLAG_DELTA_UNIT), int(first));
            gst_sample_unref(sample);
        }
        return frames;
    }
    bool nothingMore() {
        GstSample* sample = gst_app_sink_try_pull_sample(GST_APP_SINK(sink_), GST_SECOND / 5);
        if (sample) gst_sample_unref(sample);
        return sample == nullptr;
    }
    GstElement* source = nullptr;

private:
    GstElement* pipeline_ = nullptr;
    GstElement* sink_ = nullptr;
};

void post(ShareInput& input, int number, bool key) {
    std::vector<char> frame(1000, char(number));
    input.postVideo(frame.data(), int(frame.size()), key, false, qint64(number) * 40000);
}

}  // namespace

TEST(ShareInputTest, FullQueueDropsUntilNextKeyFrame) {
    Reader reader;
    ShareInput input(3500);  // room for three frames of 1000 bytes
    input.describe(false, 0);
    input.attach(reader.source, nullptr);

    post(input, 1, false);  // a reader starts at a key frame
    EXPECT_EQ(reader.queued(), 0u);
    post(input, 2, true);
    post(input, 3, false);
    post(input, 4, false);
    EXPECT_EQ(reader.queued(), 3000u);
    post(input, 5, false);  // does not fit
    EXPECT_EQ(input.droppedFrames(), 1);
    EXPECT_EQ(reader.queued(), 3000u);

    reader.play();
    EXPECT_EQ(reader.take(3), (std::vector<std::pair<bool, int>>{{true, 2}, {false, 3}, {false, 4}}));
    ASSERT_TRUE(reader.nothingMore());
    // There is room again, but a picture that follows a lost one cannot be
    // decoded: the stream goes on at the next key frame.
    post(input, 6, false);
    post(input, 7, true);
    post(input, 8, false);
    EXPECT_EQ(reader.take(2), (std::vector<std::pair<bool, int>>{{true, 7}, {false, 8}}));
    input.detach(reader.source);
    post(input, 9, true);
    EXPECT_TRUE(reader.nothingMore()) << "a detached reader gets nothing";
}

TEST(ShareInputTest, PostsOfAnotherFormatAreDropped) {
    Reader reader;
    ShareInput input;
    input.attach(reader.source, nullptr);
    post(input, 1, true);
    EXPECT_EQ(reader.queued(), 0u) << "nothing before the format is known";
    input.describe(true, 0);
    post(input, 2, true);  // H.264 into an H.265 share
    EXPECT_EQ(reader.queued(), 0u);
    std::vector<char> frame(100, 3);
    input.postVideo(frame.data(), int(frame.size()), true, true, 0);
    EXPECT_EQ(reader.queued(), 100u);
    input.detach(reader.source);
}

TEST(ShareInputTest, WaitsForDescribeOrRefusal) {
    ShareInput described;
    ShareInput::Format format;
    EXPECT_FALSE(described.waitForFormat(10, &format));
    described.describe(true, 16000);
    ASSERT_TRUE(described.waitForFormat(0, &format));
    EXPECT_TRUE(format.h265);
    EXPECT_EQ(format.audioRate, 16000);
    EXPECT_EQ(format.refusal, ShareRefusal::None);

    ShareInput refused;
    refused.refuse(ShareRefusal::Asleep);
    refused.describe(false, 0);  // too late: the first answer holds
    ASSERT_TRUE(refused.waitForFormat(0, &format));
    EXPECT_EQ(format.refusal, ShareRefusal::Asleep);
}
