#pragma once

#include <QImage>

struct ULOVideoFrame;

// Turns single encoded frames into pictures.
class AbstractVideoDecoder {
public:
    virtual ~AbstractVideoDecoder() = default;
    // codecType 0: H.264, 1: H.265.
    virtual bool init(int codecType) = 0;
    virtual QImage decode(const ULOVideoFrame* frame) = 0;
};
