/*
 * The installed collector pointer, null until install() is called.
 */
#include "camera/media/frame_stats.h"

std::atomic<FrameStats*> FrameStats::installed_{nullptr};
