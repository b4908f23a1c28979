#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "frame/drop_script.h"
#include "frame/key_script.h"

// Frames per second as an exact fraction in lowest terms, as containers
// store it: 30000/1001, not 29.97002997.
struct FrameRate {
    int num = 60;
    int den = 1;
    double value() const { return static_cast<double>(num) / den; }
};

// What --out names, by its extension and --every.
enum class OutputKind {
    Still,   // the last frame as one PNG file
    Frames,  // every K-th frame as PNG files in a directory
    Mp4,     // H.264 in MP4
    WebM,    // VP9 in WebM
    Y4m,     // YUV4MPEG2: the pictures as they are, for another encoder to read
};

struct CaptureOptions {
    std::int64_t frames = 0;  // draw up to the frame of this idle call, >= 1
    int width = 600;          // framebuffer size in pixels
    int height = 600;
    std::int64_t every = 0;  // 0: the last frame only (a still) or every frame (a video); else every K-th frame
    std::string out;
    OutputKind kind = OutputKind::Still;
    FrameRate fps;  // frames per second of a video
    int crf = -1;   // a video's constant rate factor (lower: better and larger); -1: the codec's default here
    std::vector<ScriptedKey> keys;    // in the order they are handled
    std::vector<ScriptedDrop> drops;  // in the order they fall, each before frame `frames`
    // Lines to warn of before the run (parameters a link has that it
    // ignored, keys that do nothing), kept when parsing fails too.
    std::vector<std::string> warnings;
    bool stats = false;  // at the end, one line on where the time went
    bool help = false;
    bool version = false;
};

// True for the kinds that write one video file.
inline bool isVideo(OutputKind kind)
{
    return kind == OutputKind::Mp4 || kind == OutputKind::WebM || kind == OutputKind::Y4m;
}

// The largest video frames the encoders take, as sides in pixels, and
// FFmpeg's bound on (width + 128) x (height + 128).
constexpr int MaxMp4Side = 16384;
constexpr int MaxWebMSide = 65534;
constexpr std::int64_t MaxVideoPaddedPixels = 2147483647 / 8;

// Whether frame (1 ... options.frames) goes into the output.
bool frameWanted(const CaptureOptions& options, std::int64_t frame);

// Parses the command line. On bad input returns false with one line naming
// the problem in error; with no arguments at all, help is set too, as the
// usage is the answer to that.
bool parseCaptureOptions(int argc, const char* const* argv, CaptureOptions& options, std::string& error);

extern const char* const CaptureUsage;
