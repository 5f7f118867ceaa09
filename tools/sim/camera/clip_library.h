#pragma once

// The looping video clips the cameras stream: two seconds at 15 frames per
// second, SD 640x360 and HD 1280x720, made once per codec by the ffmpeg
// command (libx264 / libx265, a key frame every second, an access unit
// delimiter before every picture) into the directory "clips" of the state
// directory and reused afterwards.

#include <QString>

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "nal_units.h"
#include "sim_camera_spec.h"

namespace simcam {

struct ClipFrame {
    std::vector<std::uint8_t> data;  // one Annex B access unit
    std::vector<NalUnit> nals;       // its NAL units, offsets from the start of data
    bool key = false;
};

struct Clip {
    int width = 0;
    int height = 0;
    std::vector<ClipFrame> frames;  // starts with a key frame
};

class ClipLibrary {
public:
    static constexpr int kFramesPerSecond = 15;
    static constexpr int kFrames = 30;

    // Makes (if needed) and loads both clips of a codec. Thread-safe; slow the
    // first time in a state directory (a few seconds).
    bool ensure(const QString& stateDir, SimVideoCodec codec, QString* error);
    // Null until ensure() succeeded for the codec.
    std::shared_ptr<const Clip> clip(SimVideoCodec codec, bool hd) const;

    // Splits an Annex B stream into access units at its delimiters.
    static std::shared_ptr<Clip> parse(const std::vector<std::uint8_t>& stream, SimVideoCodec codec, int width,
                                       int height);

private:
    mutable std::mutex m_;
    std::map<std::pair<int, bool>, std::shared_ptr<const Clip>> clips_;
};

}  // namespace simcam
