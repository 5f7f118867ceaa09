/*
 * Copies the bytes into an owned array; null bytes or a negative size yield an empty, null frame.
 */
#include "camera/media/ulo_video_frame.h"

ULOVideoFrame::ULOVideoFrame(const void* bytes, int bytesSize, int pictureWidth, int pictureHeight)
    : data(static_cast<const char*>(bytes), bytes ? qMax(bytesSize, 0) : 0),
      size(data.size()),
      width(pictureWidth),
      height(pictureHeight) {}
