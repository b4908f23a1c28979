// tidewell-capture's command line: the input's NUL-separated strings are the
// arguments after the program's name. What the parser accepts, the capture
// can draw and encode as given; what it refuses, it says why in one line.
#include <cstddef>
#include <cstdint>
#include <limits>
#include <numeric>
#include <string>
#include <vector>

#include "capture_options.h"
#include "frame/run_limits.h"
#include "fuzz_support.h"

namespace {

// Takes the options as parsed and aborts through require at the first rule they break. The rules
// for every output come first, then a picture returns early, and what follows holds for videos
// alone.
void checkAccepted(const CaptureOptions& options)
{
    require(options.frames >= 1, "no frame to draw");
    // A key at frame number options.frames passes only when the script's last key is Esc at that
    // frame; a drop there is refused outright. With 10 frames, a drop at 9 passes and one at 10
    // fails.
    requireKeysInOrder(options.keys, options.frames);
    requireDropsInOrder(options.drops, options.frames);
    require(options.output.width >= 1 && options.output.width <= MaxSide && options.output.height >= 1 &&
                options.output.height <= MaxSide,
            "a side out of range", std::to_string(options.output.width) + "x" + std::to_string(options.output.height));
    // The frame buffers are sized in size_t: the product must fit before it is taken.
    const std::uint64_t bytes =
        static_cast<std::uint64_t>(options.output.width) * static_cast<std::uint64_t>(options.output.height) * 4;
    // Both sides are known to be at least 1 by now, so the casts cannot wrap a negative. With a
    // 32-bit size_t, 32768 x 32768 x 4 = 4294967296 is one byte too many.
    require(bytes <= std::numeric_limits<std::size_t>::max(), "a frame's bytes overflow size_t");
    require(options.every >= 0 && options.every <= options.frames, "--every past --frames");
    require(!options.output.path.empty(), "no output");
    switch (options.output.kind) {
    case OutputKind::Still: require(options.every == 0, "a still with --every"); break;
    case OutputKind::Frames: require(options.every > 0, "a frame folder without --every"); break;
    case OutputKind::Mp4:
    case OutputKind::WebM:
    case OutputKind::Mkv:
    case OutputKind::Y4m: break;
    }
    // Pictures must leave here: the even sides and codec limits below do not apply to them.
    if (!isVideo(options.output.kind)) {
        // --fps, --codec and --crf are refused for pictures, so they stay as they were.
        require(options.output.quality == -1, "a picture with --crf");
        require(options.output.codec == VideoCodec::Default, "a picture with --codec");
        require(options.output.fps.num == FrameRate{}.num && options.output.fps.den == FrameRate{}.den,
                "a picture with --fps");
        return;
    }
    const bool y4m = options.output.kind == OutputKind::Y4m;
    require(holds(options.output.kind, options.output.codec), "a codec its container cannot hold");
    // The codec sets the crf range: 0 to 51 for H264, 1 to 63 for Av1, 0 to 63 otherwise. -1 means
    // none was given, and is all that Y4m may have.
    const VideoCodec codec = codecOf(options.output);
    const bool h264 = codec == VideoCodec::H264;
    require(options.output.width % 2 == 0 && options.output.height % 2 == 0, "a video with an odd side");
    // A YUV4MPEG2 stream is not encoded: no quality, and no encoder's limit on a side.
    require(options.output.quality == -1 || (!y4m && options.output.quality >= (codec == VideoCodec::Av1 ? 1 : 0) &&
                                             options.output.quality <= (h264 ? 51 : 63)),
            "a video's crf out of range", std::to_string(options.output.quality));
    const int width = options.output.width, height = options.output.height;
    // Only Av1 has a smallest side as well as a largest.
    const bool fits = codec == VideoCodec::Av1 ? width >= MinAv1Side && height >= MinAv1Side && width <= MaxAv1Width &&
                                                     height <= MaxAv1Height
                      : h264 ? width <= MaxH264Side && height <= MaxH264Side
                             : width <= MaxVp9Side && height <= MaxVp9Side;
    require(y4m || fits, "a video of a size its encoder does not take");
    require(
        static_cast<std::int64_t>(options.output.width + 128) * (options.output.height + 128) < MaxVideoPaddedPixels,
        "a video larger than FFmpeg takes");
    const FrameRate fps = options.output.fps;
    const std::string rate = std::to_string(fps.num) + "/" + std::to_string(fps.den);
    require(fps.num > 0 && fps.den > 0, "a rate that is not positive", rate);
    // Cross-multiplying in 64 bits avoids a rounded division: 30000/1001 passes as 30000 <=
    // 1001000, while 1001/1 fails.
    require(fps.num <= static_cast<std::int64_t>(1000) * fps.den, "a rate above 1000 frames a second", rate);
    // 50/2 shares the factor 2 and fails; the same rate as 25/1 passes.
    require(std::gcd(fps.num, fps.den) == 1, "a rate not in lowest terms", rate);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::vector<std::string> arguments = splitOnNul(data, size);
    // These pointers borrow from arguments, which must stay alive and unchanged until parsing is
    // done. Input holding one NUL gives two arguments, so argc is 3.
    std::vector<const char*> argv{"tidewell-capture"};
    for (const std::string& argument : arguments) {
        argv.push_back(argument.c_str());
    }
    CaptureOptions options;
    std::string error;
    const bool parsed = parseCaptureOptions(static_cast<int>(argv.size()), argv.data(), options, error);
    // Lets a message quote a decoded escape: for %0A in the input, a newline is added to the bytes
    // it may contain.
    const std::string input = withEscapedBytes(std::string(reinterpret_cast<const char*>(data), size));
    // Warnings are checked before the outcome is looked at, so a refused command line's are
    // covered too.
    for (const std::string& warning : options.warnings) {
        requireOneLine(warning, input);
    }
    if (!parsed) {
        requireOneLine(error, input);
        return 0;
    }
    // A request for help or the version draws nothing, so its other options are not held to the
    // capture rules.
    if (!options.help && !options.version) {
        checkAccepted(options);
    }
    return 0;
}
