#pragma once

// What an output is asked to write, whoever asks: the kind of file, where,
// the picture's size, a video's rate and quality, and the threads it may
// use. The command line fills one from its options; a test or another
// program fills one by hand. Nothing here touches a file or a library, so
// the option parser (and its fuzz build) shares it with the outputs.

#include <cstdint>
#include <string>

// Frames per second as an exact fraction in lowest terms, as containers
// store it: 30000/1001, not 29.97002997.
struct FrameRate {
    int num = 60;
    int den = 1;
    double value() const { return static_cast<double>(num) / den; }
};

enum class OutputKind {
    Still,   // one PNG file: the last frame handed
    Frames,  // PNG files in a folder, frame-NNNNNN.png, one per frame handed
    Mp4,     // an MP4 video (H.264 unless asked otherwise)
    WebM,    // a WebM video (VP9 unless asked otherwise)
    Mkv,     // a Matroska video (AV1 unless asked otherwise)
    Y4m,     // YUV4MPEG2: the pictures as they are, for another encoder to read
};

// True for the kinds that write one video file.
inline bool isVideo(OutputKind kind)
{
    return kind == OutputKind::Mp4 || kind == OutputKind::WebM || kind == OutputKind::Mkv || kind == OutputKind::Y4m;
}

// What an encoded video's pictures are coded as.
enum class VideoCodec {
    Default,  // the container's own: H.264 in MP4, VP9 in WebM, AV1 in Matroska
    H264,
    Vp9,
    Av1,
};

// Whether a container of kind holds pictures coded as codec: WebM takes no
// H.264, and YUV4MPEG2 holds pictures uncoded.
inline bool holds(OutputKind kind, VideoCodec codec)
{
    switch (kind) {
    case OutputKind::Mp4:
    case OutputKind::Mkv: return true;
    case OutputKind::WebM: return codec != VideoCodec::H264;
    case OutputKind::Y4m: return codec == VideoCodec::Default;
    case OutputKind::Still:
    case OutputKind::Frames: break;
    }
    return false;
}

// What messages call the settings they are about: the settings' own names,
// or a front end's words for them (the command line's are its flags).
struct SettingNames {
    std::string size = "size";
    std::string every = "every";  // frames taken every K-th, into a folder for PNG files
    std::string out = "out";      // the path
    std::string format = "format";
};

struct OutputSettings {
    OutputKind kind = OutputKind::Still;
    // The file (a pipe, a device or "-", standard output, are written into
    // directly), or for Frames the folder.
    std::string path;
    int width = 600;  // of every frame, in pixels
    int height = 600;
    FrameRate fps;                           // a video's
    VideoCodec codec = VideoCodec::Default;  // an encoded video's, one its container holds
    int quality = -1;  // a video's constant rate factor (lower: better and larger); -1: the codec's default here
    // Writer threads (PNG encoders, a codec's threads); 0: one for each
    // CPU this process may use (the PNG encoders leave one to the drawing).
    unsigned threads = 0;
    SettingNames names;  // for messages only
};

// What an output takes at its peak beyond the process and the drawing: the
// memory it touches, the address space it maps (under ulimit -v every
// mapping counts whole, used or not) apart from its threads' stacks, and
// the threads it starts.
struct MemoryNeed {
    std::uint64_t memory = 0;
    std::uint64_t addressSpace = 0;
    std::uint64_t threads = 0;
};

// The codec an encoded video of settings is written with: the one asked
// for, else its container's own.
inline VideoCodec codecOf(const OutputSettings& settings)
{
    if (settings.codec != VideoCodec::Default) {
        return settings.codec;
    }
    return settings.kind == OutputKind::Mp4   ? VideoCodec::H264
           : settings.kind == OutputKind::Mkv ? VideoCodec::Av1
                                              : VideoCodec::Vp9;
}

// The largest video frames the encoders take, as sides in pixels, and
// FFmpeg's bound on (width + 128) x (height + 128).
constexpr int MaxH264Side = 16384;
constexpr int MaxVp9Side = 65534;
constexpr int MinAv1Side = 64;  // SVT-AV1's, both sides
constexpr int MaxAv1Width = 16384;
constexpr int MaxAv1Height = 8704;
constexpr std::int64_t MaxVideoPaddedPixels = 2147483647 / 8;
