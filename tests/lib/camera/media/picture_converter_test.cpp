// The converter of a playing stream writes its pictures into images it has
// handed out before, once nobody holds them any more: a picture still queued
// or on screen must never change under its holder, and a released one must be
// written again instead of a new allocation.
#include "camera/media/picture_converter.h"

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/pixfmt.h>
}

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// A grey 1920x1080 yuv420p picture of the given luma.
AVFrame* greyPicture(int luma) {
    AVFrame* f = av_frame_alloc();
    f->format = AV_PIX_FMT_YUV420P;
    f->width = 1920;
    f->height = 1080;
    av_frame_get_buffer(f, 0);
    for (int y = 0; y < f->height; ++y) std::memset(f->data[0] + y * f->linesize[0], luma, std::size_t(f->width));
    for (int p = 1; p < 3; ++p)
        for (int y = 0; y < f->height / 2; ++y)
            std::memset(f->data[p] + y * f->linesize[p], 128, std::size_t(f->width / 2));
    return f;
}

int centreGrey(const QImage& image) {
    return qGray(image.pixel(image.width() / 2, image.height() / 2));
}

struct Pictures {
    Pictures() {
        for (int luma : {40, 120, 200}) frames.push_back(greyPicture(luma));
    }
    ~Pictures() {
        for (AVFrame*& f : frames) av_frame_free(&f);
    }
    std::vector<AVFrame*> frames;
};

}  // namespace

TEST(PictureConverter, HeldPicturesNeverChangeAndReleasedOnesAreWrittenAgain) {
    Pictures pictures;
    PictureConverter converter(true);

    // Hold more pictures than the converter keeps for itself: each must keep
    // its own pixels while the following ones are made.
    std::vector<QImage> held;
    std::vector<int> expected;
    for (int i = 0; i < 7; ++i) {
        held.push_back(converter.convert(pictures.frames[std::size_t(i % 3)], 640, 360));
        ASSERT_FALSE(held.back().isNull());
        ASSERT_EQ(held.back().size(), QSize(640, 360));
        ASSERT_EQ(held.back().format(), QImage::Format_RGB32);
        expected.push_back(centreGrey(held.back()));
    }
    for (std::size_t i = 0; i < held.size(); ++i) {
        EXPECT_EQ(centreGrey(held[i]), expected[i]) << "picture " << i;
        for (std::size_t j = 0; j < i; ++j) EXPECT_NE(held[i].constBits(), held[j].constBits());
    }
    EXPECT_LT(expected[0], expected[1]);
    EXPECT_LT(expected[1], expected[2]);

    // Once released, the same memory carries the next pictures.
    held.clear();
    QImage shown = converter.convert(pictures.frames[0], 640, 360);
    const uchar* memory = shown.constBits();
    EXPECT_EQ(centreGrey(shown), expected[0]);
    for (int i = 0; i < 6; ++i) {
        const QImage next = converter.convert(pictures.frames[std::size_t(1 + i % 2)], 640, 360);
        EXPECT_NE(next.constBits(), shown.constBits()) << "written while shown";
        EXPECT_EQ(centreGrey(shown), i == 0 ? expected[0] : expected[std::size_t(1 + (i - 1) % 2)]);
        shown = next;  // the GUI paints the new one and lets the old one go
    }
    bool reused = false;
    for (int i = 0; i < 4 && !reused; ++i) {
        shown = converter.convert(pictures.frames[2], 640, 360);
        reused = shown.constBits() == memory;
    }
    EXPECT_TRUE(reused) << "released images are written again";

    // A new size gives pictures of that size.
    const QImage small = converter.convert(pictures.frames[1], 320, 180);
    EXPECT_EQ(small.size(), QSize(320, 180));
    EXPECT_EQ(centreGrey(small), expected[1]);
}

TEST(PictureConverter, WithoutReuseEveryPictureIsTheCallersAlone) {
    Pictures pictures;
    PictureConverter converter;
    QImage a = converter.convert(pictures.frames[0], 640, 360);
    ASSERT_FALSE(a.isNull());
    EXPECT_TRUE(a.isDetached()) << "the converter keeps no copy";
    const QImage b = converter.convert(pictures.frames[2], 640, 360);
    EXPECT_LT(centreGrey(a), centreGrey(b));
}
