#pragma once

#include <QtGlobal>

// The picture quality of a camera. Auto is a choice of the user only: the
// tile turns it into SD or HD before asking the camera. The numbers are
// those the cameras and the stored settings speak.
enum class VideoQuality : int { Auto = 0, SD = 1, HD = 2 };

// A quality from a stored or peer number; out of range is clamped.
constexpr VideoQuality videoQualityFromInt(int n) {
    return VideoQuality(n < 0 ? 0 : n > 2 ? 2 : n);
}

constexpr int toInt(VideoQuality q) {
    return int(q);
}
