#pragma once

#include "camera/media/abstract_video_decoder.h"

#include <memory>

class PictureConverter;
class PictureDecoder;

// Decodes one captured key frame at a time into an RGB32 image of the
// frame's own width and height. Lives on the GUI thread with its tile.
class H26XVideoDecoder : public AbstractVideoDecoder {
public:
    H26XVideoDecoder();
    ~H26XVideoDecoder() override;

    bool init(int codecType) override;
    QImage decode(const ULOVideoFrame* frame) override;

private:
    std::unique_ptr<PictureDecoder> decoder_;
    std::unique_ptr<PictureConverter> converter_;
};
