#pragma once

// The looping video clips the cameras stream, made once per codec and clip
// set by the ffmpeg command (libx264 / libx265, an access unit delimiter
// before every picture, no B-frames) into the directory "clips" of the state
// directory and reused afterwards, also by other simulators of the same run.
// With ULOCAMERA_SIM_CLIPS set, clips go to and come from that directory
// instead, whatever the state directory: many simulators started one after
// another (a test suite) make each clip once.
//   Standard: two seconds at 15 frames per second, SD 640x360 and HD
//             1280x720, a key frame every second; small and quick to make.
//   FullHd25: four seconds at 25 frames per second, SD 640x360 and HD
//             1920x1080 at about 3 Mbit/s, a key frame every 2 s; made only
//             when a camera asks for it.
//   Home:     ten seconds at 15 frames per second, SD 640x360 and HD
//             1280x720, a key frame every 2 s, joined where the wall clock
//             has it; made only when a camera asks for it.
// Standard and Home show a camera's view of a garden with a clock burnt in;
// FullHd25 a test pattern under moving noise, which carries its bit rate.

#include <QString>

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <tuple>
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
    int framesPerSecond = 15;
    std::vector<ClipFrame> frames;  // starts with a key frame
};

// Where a new live viewer's stream starts in a clip that a running encoder
// is at frame `now` of. With a cache of the current group of pictures (as a
// camera keeps for a quick start) it starts at the last key frame and the
// frames up to `now` follow at once (`burst` of them); without one it starts
// at `now` and the viewer waits for the next key frame.
struct LiveJoin {
    std::size_t first = 0;
    std::size_t burst = 0;
};
LiveJoin liveJoin(const Clip& clip, std::size_t now, bool gopCache);

class ClipLibrary {
public:
    // What one clip is made of.
    struct Format {
        int width;
        int height;
        int framesPerSecond;
        int frames;
        int keyInterval;    // frames
        int kbitPerSecond;  // 0: constant quality instead of a bit rate
        bool scene;         // a camera's view with its clock; else a test pattern under moving noise
    };
    static Format format(SimClipSet set, bool hd);
    // Where the clips of a state directory are made and found.
    static constexpr const char* kSharedDirVariable = "ULOCAMERA_SIM_CLIPS";
    static QString clipDirectory(const QString& stateDir);

    // Makes (if needed) and loads both clips of a codec and set. Thread-safe;
    // slow the first time in a state directory (seconds; tens of seconds for
    // the 1080p set).
    bool ensure(const QString& stateDir, SimVideoCodec codec, QString* error) {
        return ensure(stateDir, codec, SimClipSet::Standard, error);
    }
    bool ensure(const QString& stateDir, SimVideoCodec codec, SimClipSet set, QString* error);
    // Null until ensure() succeeded for the codec and set.
    std::shared_ptr<const Clip> clip(SimVideoCodec codec, bool hd) const {
        return clip(codec, SimClipSet::Standard, hd);
    }
    std::shared_ptr<const Clip> clip(SimVideoCodec codec, SimClipSet set, bool hd) const;

    // Splits an Annex B stream into access units at its delimiters.
    static std::shared_ptr<Clip> parse(const std::vector<std::uint8_t>& stream, SimVideoCodec codec, int width,
                                       int height);

private:
    mutable std::mutex m_;
    std::map<std::tuple<int, int, bool>, std::shared_ptr<const Clip>> clips_;
};

}  // namespace simcam
