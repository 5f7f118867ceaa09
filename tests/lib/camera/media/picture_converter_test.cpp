// The converter of a playing stream writes its pictures into images it has
// handed out before, once nobody holds them any more: a picture still queued
// or on screen must never change under its holder, and a released one must be
// written again instead of a new allocation.
#include "camera/media/picture_converter.h"

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/pixfmt.h>
#include <libswscale/swscale.h>
}

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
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
    EXPECT_NEAR(centreGrey(small), expected[1], 1);  // the other path rounds its own way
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

namespace {

// A 4:2:0 picture with detail at every scale: smooth ramps, hard-edged
// coloured blocks and one-pixel lines, so that a plane, row or stride mixed
// up anywhere shows.
AVFrame* busyPicture(int width, int height, AVPixelFormat format) {
    AVFrame* f = av_frame_alloc();
    f->format = format;
    f->width = width;
    f->height = height;
    av_frame_get_buffer(f, 0);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            int luma = 16 + (x * 219) / width;
            if ((x / 97 + y / 61) % 3 == 0) luma = 235 - (y * 200) / height;
            if (y % 50 == 0 || x % 70 == 0) luma = 235;
            f->data[0][y * f->linesize[0] + x] = uint8_t(luma);
        }
    for (int y = 0; y < height / 2; ++y)
        for (int x = 0; x < width / 2; ++x) {
            f->data[1][y * f->linesize[1] + x] = uint8_t(64 + ((x / 60) % 2) * 128);
            f->data[2][y * f->linesize[2] + x] = uint8_t(40 + (y * 180) / (height / 2));
        }
    return f;
}

// The same picture made smaller by the area scaler alone, straight into RGB32.
QImage areaScaled(const AVFrame* f, int width, int height) {
    QImage out(width, height, QImage::Format_RGB32);
    SwsContext* c = sws_getContext(f->width, f->height, AVPixelFormat(f->format), width, height, AV_PIX_FMT_RGB32,
                                   SWS_AREA, nullptr, nullptr, nullptr);
    uint8_t* planes[4] = {out.bits(), nullptr, nullptr, nullptr};
    int strides[4] = {int(out.bytesPerLine()), 0, 0, 0};
    sws_scale(c, f->data, f->linesize, 0, f->height, planes, strides);
    sws_freeContext(c);
    return out;
}

// The exact answer: the picture in RGB at full size, each output pixel the
// mean of the source rectangle it covers.
std::vector<double> trueAverage(const AVFrame* f, int width, int height) {
    const QImage full = areaScaled(f, f->width, f->height);  // same size: colour conversion only
    std::vector<double> out(std::size_t(width) * std::size_t(height) * 3);
    for (int oy = 0; oy < height; ++oy)
        for (int ox = 0; ox < width; ++ox) {
            const int x0 = ox * f->width / width, x1 = (ox + 1) * f->width / width;
            const int y0 = oy * f->height / height, y1 = (oy + 1) * f->height / height;
            double r = 0, g = 0, b = 0;
            for (int y = y0; y < y1; ++y)
                for (int x = x0; x < x1; ++x) {
                    const QRgb p = full.pixel(x, y);
                    r += qRed(p);
                    g += qGreen(p);
                    b += qBlue(p);
                }
            const double n = double(x1 - x0) * double(y1 - y0);
            double* o = &out[(std::size_t(oy) * std::size_t(width) + std::size_t(ox)) * 3];
            o[0] = r / n;
            o[1] = g / n;
            o[2] = b / n;
        }
    return out;
}

double meanError(const QImage& image, const std::vector<double>& truth) {
    double sum = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = image.pixel(x, y);
            const double* t = &truth[(std::size_t(y) * std::size_t(image.width()) + std::size_t(x)) * 3];
            sum += std::abs(qRed(p) - t[0]) + std::abs(qGreen(p) - t[1]) + std::abs(qBlue(p) - t[2]);
        }
    return sum / (3.0 * image.width() * image.height());
}

}  // namespace

// Pictures shown at more than a quarter of their size take the cheaper way
// (halved when at half or less, scaled in YUV, then turned into RGB); the
// result must be as good as the area scaler's, at every size a grid gives,
// odd ones included.
TEST(PictureConverter, TheYuvPathMatchesTheAreaScaler) {
    const struct {
        int width, height;
        AVPixelFormat format;
        int outWidth, outHeight;
    } cases[] = {
        {1920, 1080, AV_PIX_FMT_YUV420P, 640, 360},  {1920, 1080, AV_PIX_FMT_YUV420P, 576, 354},
        {1920, 1080, AV_PIX_FMT_YUV420P, 575, 353},  {1920, 1080, AV_PIX_FMT_YUV420P, 960, 540},
        {1920, 1080, AV_PIX_FMT_YUVJ420P, 426, 240}, {2560, 1440, AV_PIX_FMT_YUV420P, 213, 120},
        {1280, 720, AV_PIX_FMT_YUV420P, 900, 500},   {640, 360, AV_PIX_FMT_YUV420P, 576, 354},  // scaled in YUV
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " -> " << c.outWidth << "x" << c.outHeight);
        AVFrame* f = busyPicture(c.width, c.height, c.format);
        PictureConverter converter(true);
        QImage got;
        for (int i = 0; i < 3; ++i) got = converter.convert(f, c.outWidth, c.outHeight);  // contexts kept
        EXPECT_EQ(converter.builds(), 1);
        ASSERT_EQ(got.size(), QSize(c.outWidth, c.outHeight));
        // As close to the exact averages as the area scaler working alone,
        // within rounding; a plane, row or stride mixed up would be far off.
        const std::vector<double> truth = trueAverage(f, c.outWidth, c.outHeight);
        const double direct = meanError(areaScaled(f, c.outWidth, c.outHeight), truth);
        const double ours = meanError(got, truth);
        EXPECT_LT(ours, direct + 1.0) << "area scaler " << direct;
        EXPECT_LT(ours, 6.0);
        av_frame_free(&f);
    }
}
