/*
 * Turns the argument list into a filled CaptureOptions, or into one line in error and a false
 * result. parseCaptureOptions walks the arguments once, and applyOption checks each value alone
 * and stores it. What depends on several options waits until the walk is over: the link is merged
 * by applyLink, the key and drop scripts are held against the last frame, and setOutputKind picks
 * the output type and checks rate, quality, codec and size against it. A Parsing record carries
 * between these steps which options were given, so order on the command line does not matter to
 * them. On failure the options keep whatever was set before the problem.
 */
#include "capture_options.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <set>
#include <utility>

#include "frame/flight_link.h"
#include "frame/nearest_name.h"
#include "frame/run_limits.h"

// The numbers here are typed in by hand: the limit on --fps is enforced in parseRate and the --crf
// ranges in setOutputKind, so a change there has to be repeated in this text.
const char* const CaptureUsage =
    "usage: tidewell-capture --frames N [--from F] [--size WxH] [--keys LIST]\n"
    "                        [--drops LIST] [--look LOOK] [--every K] [--fps F]\n"
    "                        [--codec C] [--crf Q] [--format TYPE] [--stats]\n"
    "                        --out PATH\n"
    "       tidewell-capture --link LINK [the options the link does not give]\n"
    "                        --out PATH\n"
    "\n"
    "Renders Tidewell's frames with no display and writes them as PNG files or\n"
    "as a video.\n"
    "\n"
    "  --frames N    render up to frame N, the water after its N-th step (N >= 1)\n"
    "  --from F      write frames F to N only (1 <= F <= N; default 1): the frames\n"
    "                before F are stepped, with their keys and drops, not drawn,\n"
    "                so that pieces of a flight made apart join into one run;\n"
    "                keys and drops after frame N are then the later pieces'\n"
    "  --size WxH    framebuffer size in pixels (default 600x600; even sides for\n"
    "                a video)\n"
    "  --keys LIST   key presses, FRAME:KEYS pairs separated by commas, e.g.\n"
    "                60:www,70:a,90:cc; after frame FRAME is drawn (0: before the\n"
    "                first), each character of KEYS is handled as the window's\n"
    "                keyboard handles it. Escapes: \\e Esc (ends the capture early),\n"
    "                \\, comma, \\\\ backslash\n"
    "  --drops LIST  drops on the water, FRAME:CxR pairs separated by commas, e.g.\n"
    "                0:75x75,120:40x100; after frame FRAME is drawn (0: before the\n"
    "                first), before the next step, a drop falls on the grid point\n"
    "                in column C and row R (each 1 to 148). Drops come before\n"
    "                frame N\n"
    "  --look LOOK   plain (default): the lit surface the window shows; pool: the\n"
    "                water as a tiled pool, seen through the surface, with\n"
    "                caustics on its floor and the sky mirrored in it\n"
    "  --link LINK   a flight the page shared: its address, whose frames=, size=,\n"
    "                keys=, drops= and look= count as those options (each given\n"
    "                once, by the link or by its option); quote it for the shell\n"
    "  --every K     take every K-th frame up to N (K <= N): for a video, into the\n"
    "                video; otherwise PATH is a directory (made if missing, in a\n"
    "                folder that is there), and each goes there as frame-000123.png\n"
    "  --fps F       frames per second of a video, up to 1000: 25, 29.97 or\n"
    "                30000/1001 (default 60), stored exactly or refused\n"
    "  --codec C     h264, vp9 or av1: what a video's pictures are coded as, where\n"
    "                its container holds it (WebM: vp9 or av1; MP4 and Matroska:\n"
    "                any). Default: h264 in MP4, vp9 in WebM, av1 in Matroska\n"
    "  --crf Q       a video's quality, lower is better and larger: 0-51 for\n"
    "                H.264 (default 20), 0-63 for VP9 (default 28), 1-63 for\n"
    "                AV1 (default 26)\n"
    "  --out PATH    NAME.png: the last frame; NAME.mp4: an H.264 video of every\n"
    "                frame; NAME.webm: a VP9 video of every frame; NAME.mkv: an\n"
    "                AV1 video of every frame; NAME.y4m: every frame as\n"
    "                YUV4MPEG2 (4:2:0, BT.709), for another encoder to read; a\n"
    "                directory with --every; -: standard output (a PNG unless\n"
    "                --format says otherwise; never a terminal). A pipe or a\n"
    "                device is written into, never replaced\n"
    "  --format TYPE png, mp4, webm, mkv or y4m: the output's type where PATH has\n"
    "                no extension (--out - --format y4m: YUV4MPEG2 on standard\n"
    "                output; a NAME with no extension needs it)\n"
    "  --stats       at the end, say where the time went: drawing, reading\n"
    "                frames back, encoding\n"
    "  --help        show this help\n"
    "  --version     show the version\n"
    "\n"
    "Options take their value as the next argument or after '=' (--frames=600).\n"
    "\n"
    "Exit status: 0 done, 1 no EGL, OpenGL or video encoder available, 2 bad input\n"
    "or output, 3 ended by Esc in the key script before anything was written.\n";

namespace {

// The options that take a value.
constexpr const char* ValueOptions[] = {"--frames", "--from",  "--size", "--keys", "--drops",  "--link", "--every",
                                        "--fps",    "--codec", "--crf",  "--out",  "--format", "--look"};

// The message for argument, an unknown option (option: its name, without
// a value attached by '='): with the one most likely meant, if any.
std::string unknownOption(const std::string& argument, const std::string& option)
{
    std::string message = "unknown option '" + argument + "'";
    std::vector<const char*> known(std::begin(ValueOptions), std::end(ValueOptions));
    // The options without a value join the list for two reasons: they can be suggested for a
    // misspelling, and --stats=1 can be told from an unknown name. The caller comes here only with
    // names outside ValueOptions, so an exact match below is one of these three with a value
    // attached.
    known.insert(known.end(), {"--stats", "--help", "--version"});
    if (std::find(known.begin(), known.end(), option) != known.end()) {
        return message + ": " + option + " takes no value";
    }
    // The caller splits at '=' only after a leading "--", so frames=60 arrives whole; cutting it
    // here compares just "frames" with the known names.
    if (const char* meant = nearestName(option.substr(0, option.find('=')), known)) {
        message += std::string(": did you mean ") + meant + "?";
    }
    return message;
}

// Also the largest value that the narrowing to int at the end of parseRate keeps intact.
constexpr std::int64_t MaxRatePart = 2147483647;  // a container's rate is a fraction of 32-bit ints

// Euclid's method: a % b is computed from the old pair before exchange overwrites b and hands its
// old value to a. For 2997 and 100 the pairs run (100, 97), (97, 3), (3, 1), (1, 0), giving 1. The
// result is above 0 as long as one argument is, which parseRate ensures before dividing by it.
std::int64_t greatestCommonDivisor(std::int64_t a, std::int64_t b)
{
    while (b != 0) {
        a = std::exchange(b, a % b);
    }
    return a;
}

// A whole number (25), a decimal (29.97) or a fraction (30000/1001), above 0
// and at most 1000, that reduces to a fraction of 32-bit parts: the rate is
// then stored as given, never rounded.
bool parseRate(const std::string& text, FrameRate& rate)
{
    // The parts are 64-bit because they may exceed 32 bits until they are reduced; a whole number
    // keeps den at 1. rate is written only on success, so a refused text leaves the caller's value
    // alone.
    std::int64_t num = 0, den = 1;
    const std::size_t slash = text.find('/');
    const std::size_t point = text.find('.');
    if (slash != std::string::npos) {
        if (!parsePositive(text.substr(0, slash), num) || !parsePositive(text.substr(slash + 1), den)) {
            return false;
        }
    } else if (point != std::string::npos) {
        const std::string whole = text.substr(0, point), fraction = text.substr(point + 1);
        // Dropping the point leaves the numerator over a power of ten: 29.97 becomes 2997 over
        // 100. Either side of the point may be empty, so "25." is 25/1 and ".5" is 5/10, while "."
        // alone has no digits and is refused. A second point stays in fraction and fails the digit
        // check.
        const std::string digits = whole + fraction;
        // 18 digits in all keep num below 10^18; more cannot reduce to 32 bits anyway.
        if (digits.empty() || digits.size() > 18 || digits.find_first_not_of("0123456789") != std::string::npos) {
            return false;
        }
        // The check above leaves 1 to 18 decimal digits, so stoll can neither throw nor overflow,
        // and den reaches 10^18 at most, which also fits 64 bits.
        num = std::stoll(digits);
        den = 1;
        for (std::size_t i = 0; i < fraction.size(); ++i) {
            den *= 10;
        }
    } else if (!parsePositive(text, num)) {
        return false;
    }
    // A decimal such as 0.00 passes the digit check, so zero has to be caught here.
    if (num == 0) {
        return false;
    }
    // Reducing comes before the limits so that only the value counts, not its spelling:
    // 25.0000000000 starts as 250000000000 over 10^10 and ends as 25/1.
    const std::int64_t divisor = greatestCommonDivisor(num, den);
    num /= divisor;
    den /= divisor;
    // The bound on den is tested before the product, which therefore stays near 2 x 10^12.
    // Comparing num with 1000 * den avoids a rounding division: 1000.5 is 2001/2, and 2001 > 2000
    // refuses it.
    if (num > MaxRatePart || den > MaxRatePart || num > 1000 * den) {
        return false;
    }
    rate = FrameRate{static_cast<int>(num), static_cast<int>(den)};
    return true;
}

// The extension of the last component of path, lower case, without the dot;
// empty when there is none (a leading dot starts a name, not an extension).
std::string extensionOf(const std::string& path)
{
    const std::size_t slash = path.find_last_of('/');
    const std::size_t start = slash == std::string::npos ? 0 : slash + 1;
    const std::size_t dot = path.find_last_of('.');
    // A dot before start belongs to a directory (run.d/water), and one at start begins a hidden
    // name (/tmp/.png); neither gives an extension. A name ending in a dot gets past this test but
    // yields an empty extension all the same.
    if (dot == std::string::npos || dot <= start) {
        return {};
    }
    std::string extension = path.substr(dot + 1);
    for (char& c : extension) {
        // tolower is undefined for negative values other than EOF, which a byte above 127 would be
        // where char is signed.
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return extension;
}

// Whether the container and codec of a video store the rate as it is;
// false with the problem in error if not.
bool rateFits(const OutputSettings& settings, const std::string& text, std::string& error)
{
    const OutputKind kind = settings.kind;
    const FrameRate rate = settings.fps;
    const std::string fraction = std::to_string(rate.num) + "/" + std::to_string(rate.den);
    if (kind == OutputKind::Mp4) {
        // An MP4 track counts time in ticks of its own clock, which FFmpeg
        // sets to the rate's numerator (doubled up to 10000 ticks a second),
        // so every frame lasts den ticks, exactly. Reordered frames are
        // offset by a few frames' ticks, and players reject offsets past
        // 2^28 ticks: 2^22 ticks a frame leaves room for 64 frames.
        constexpr std::int64_t MaxTicks = 1 << 22;
        // Doubling both numbers keeps the rate. 25/1 doubles nine times to a clock of 12800 with
        // 512 ticks a frame; 30000/1001 needs no doubling. Slow rates are the ones refused: 1/256
        // ends at 16384 and exactly 4194304 ticks, which passes, and 1/257 does not. num is at
        // least 1, so the loop ends within 14 doublings and ticks stays far inside 64 bits.
        std::int64_t clock = rate.num, ticks = rate.den;
        while (clock < 10000) {
            clock *= 2;
            ticks *= 2;
        }
        if (ticks > MaxTicks) {
            error = "--fps " + text + " cannot be timed exactly in an MP4: a frame would last " +
                    std::to_string(ticks) + " ticks of its 1/" + std::to_string(clock) + " s clock, more than the " +
                    std::to_string(MaxTicks) +
                    " an MP4 frame may last (a faster rate, a simpler fraction or a WebM will do)";
            return false;
        }
    }
    // parseRate allows parts up to 2147483647, so a rate can pass there and fail here: 1.000000001
    // is 1000000001/1000000000, one too many in the numerator. The test goes by codec, so it
    // covers VP9 in any container.
    if (kind != OutputKind::Y4m && codecOf(settings) == VideoCodec::Vp9 &&
        (rate.num > 1000000000 || rate.den > 1000000000)) {
        // libvpx takes its time base as two parts of at most 10^9.
        error = "--fps " + text + " is " + fraction + " in lowest terms, and " +
                (kind == OutputKind::WebM ? "a WebM's" : "VP9's") + " rate needs both parts at most 1000000000";
        return false;
    }
    return true;
}

// Whether the encoder takes frames of the size; false with the problem in
// error if not. Found here rather than when the encoder opens, which is
// after OpenGL has made its buffers: for the largest sizes, gigabytes
// later.
bool videoSizeFits(const CaptureOptions& options, std::string& error)
{
    const int width = options.output.width, height = options.output.height;
    const std::string size = std::to_string(width) + "x" + std::to_string(height);
    // A Y4m is not encoded here, so it gets Default, which matches none of the codec checks below;
    // only the bound on padded pixels remains for it.
    const VideoCodec codec = options.output.kind == OutputKind::Y4m ? VideoCodec::Default : codecOf(options.output);
    if (codec == VideoCodec::H264 && (width > MaxH264Side || height > MaxH264Side)) {
        error = "--size " + size + " is too large for H.264: libx264 takes up to 16384 pixels a side (VP9, 65534)";
        return false;
    }
    if (codec == VideoCodec::Vp9 && (width > MaxVp9Side || height > MaxVp9Side)) {
        error = "--size " + size + " is too large for VP9, which takes up to 65534 pixels a side";
        return false;
    }
    // AV1 is the one codec here with a lower bound, and its two upper bounds differ, so width and
    // height cannot be swapped: 9000x1080 passes this test and 1080x9000 does not.
    if (codec == VideoCodec::Av1 &&
        (width < MinAv1Side || height < MinAv1Side || width > MaxAv1Width || height > MaxAv1Height)) {
        error = "--size " + size + " does not fit AV1: SVT-AV1 takes 64 to 16384 pixels wide and 64 to 8704 high";
        return false;
    }
    // FFmpeg's own bound on any picture it encodes.
    if (static_cast<std::int64_t>(options.output.width + 128) * (options.output.height + 128) >= MaxVideoPaddedPixels) {
        // The product above is taken in 64 bits because a 32-bit int cannot hold it for the sides
        // VP9 allows: 65534x65534 pads to 65662 x 65662, over 4.3 x 10^9.
        error = "--size " + size +
                " is too large for FFmpeg's video encoders, which need (width + 128) x (height + 128) below " +
                std::to_string(MaxVideoPaddedPixels) + " (16254x16254 is the largest square)";
        return false;
    }
    return true;
}

// What the options given so far have set besides CaptureOptions.
struct Parsing {
    // Inserting a name both records it and detects a repeat. applyLink adds the link's parameters
    // under their option names, so one set serves the duplicate, conflict and "is required"
    // checks.
    std::set<std::string> given;  // every option given, by its long name
    // Tells a given --fps from the default rate, which the value in OutputSettings cannot: --fps
    // 60 with a PNG is an error, while no --fps is fine.
    bool haveFps = false;
    // The rate as typed, so that messages quote 29.97 and not 2997/100.
    std::string fpsText;
    // Empty when --format is not given; otherwise one of the five types applyOption accepts.
    std::string format;
    // Affects only how the note on upper-case keys names their source.
    bool keysFromLink = false;
};

// The codecs --codec names, in the order its messages give them.
const struct {
    const char* name;
    VideoCodec codec;
} Codecs[] = {{"h264", VideoCodec::H264}, {"vp9", VideoCodec::Vp9}, {"av1", VideoCodec::Av1}};

std::string codecName(VideoCodec codec)
{
    for (const auto& known : Codecs) {
        if (known.codec == codec) {
            return known.name;
        }
    }
    // A codec with no entry in the table, such as VideoCodec::Default, has no name to give.
    return {};
}

// Sets options.output.kind from --out and --every, and checks that the other
// options fit it; false with the problem in error if not.
bool setOutputKind(CaptureOptions& options, const Parsing& parsing, std::string& error)
{
    const std::string& format = parsing.format;
    // The type --out's name gives, and the type asked for: --format, if given.
    const std::string named = extensionOf(options.output.path);
    // Both sides are lower case by now, so NAME.PNG agrees with --format png. Any extension counts
    // as a type here: --out run.v2 --format mp4 is refused, because "v2" is not "mp4".
    if (!format.empty() && !named.empty() && named != format) {
        error = "--format " + format + " and --out " + options.output.path + " name different types";
        return false;
    }
    const std::string extension = format.empty() ? named : format;
    // The video types come before the test of --every, so NAME.mp4 with --every K stays a video
    // made of every K-th frame rather than a folder.
    if (extension == "mp4") {
        options.output.kind = OutputKind::Mp4;
    } else if (extension == "webm") {
        options.output.kind = OutputKind::WebM;
    } else if (extension == "mkv") {
        options.output.kind = OutputKind::Mkv;
    } else if (extension == "y4m") {
        // With --every, any name that is not a video type is a folder, even one with an unknown
        // extension such as run.v2.
        options.output.kind = OutputKind::Y4m;
    } else if (options.every > 0) {
        if (options.output.path == "-") {
            error = "--out - writes one picture to standard output, and --every writes its frames into a folder";
            return false;
        }
        // Looks at the name's own extension, not at the combined one: --every 5 --out shots
        // --format png is a valid folder, and only a path that itself ends in .png is refused. The
        // suggestion cuts those four characters, whatever their case.
        if (named == "png") {
            error = "--every writes its frames into a folder, and '" + options.output.path +
                    "' is named as a picture (try --out " +
                    options.output.path.substr(0, options.output.path.size() - 4) + ")";
            return false;
        }
        options.output.kind = OutputKind::Frames;
    } else if (extension == "png" || (extension.empty() && options.output.path == "-")) {
        // A bare "-" has no extension and means a PNG, unless --format named a video type and was
        // matched above.
        options.output.kind = OutputKind::Still;
    } else if (extension.empty()) {
        error = "--out " + options.output.path +
                " names no type: add .png, .mp4, .webm, .mkv or .y4m, or give --format png, mp4, webm, mkv or y4m; "
                "for a folder of frames, add --every K";
        return false;
    } else {
        error = "unknown output type '." + extension + "' in '" + options.output.path +
                "' (supported: .png, .mp4, .webm, .mkv, .y4m, or a directory with --every)";
        return false;
    }
    // every is 0 when not given, so this and the later test of multiples concern only runs with
    // --every.
    if (options.every > options.frames) {
        error = "--every " + std::to_string(options.every) + " is more than --frames " +
                std::to_string(options.frames) + ": no frame would be written";
        return false;
    }
    if (options.from > options.frames) {
        error = "--from " + std::to_string(options.from) + " is after --frames " + std::to_string(options.frames) +
                ": no frame would be written";
        return false;
    }
    // --from 1 is let through for a still, since it equals the default and asks for nothing.
    if (options.from > 1 && options.output.kind == OutputKind::Still) {
        error = "--from applies to a video or a folder of frames: a still is frame --frames whatever comes before";
        return false;
    }
    // Integer division finds the last multiple of K up to N. With --frames 100 and --every 30 it
    // is 100 / 30 * 30 = 90, so --from 90 still writes one frame and --from 91 writes none. The
    // product cannot exceed frames, so it cannot overflow.
    if (options.every > 0 && options.frames / options.every * options.every < options.from) {
        error = "--every " + std::to_string(options.every) + " takes no frame from --from " +
                std::to_string(options.from) + " to --frames " + std::to_string(options.frames) +
                ": no frame would be written";
        return false;
    }
    // Pictures leave through this branch, so the limits on rate, codec and even sides below do not
    // touch them: a PNG may be 601x401. A negative quality stands for no --crf.
    if (!isVideo(options.output.kind)) {
        if (parsing.haveFps) {
            error = "--fps applies only to a video (--out NAME.mp4, NAME.webm or NAME.y4m)";
            return false;
        }
        if (options.output.quality >= 0) {
            error = "--crf applies only to a video (--out NAME.mp4, NAME.webm or NAME.mkv)";
            return false;
        }
        if (options.output.codec != VideoCodec::Default) {
            error = "--codec applies only to a video (--out NAME.mp4, NAME.webm or NAME.mkv)";
            return false;
        }
        return true;
    }
    if (options.output.kind == OutputKind::Y4m && options.output.quality >= 0) {
        error =
            "--crf applies only to an encoded video (--out NAME.mp4, NAME.webm or NAME.mkv): a YUV4MPEG2 stream "
            "holds the pictures as they are, for the encoder that reads it to set its own quality";
        return false;
    }
    if (options.output.kind == OutputKind::Y4m && options.output.codec != VideoCodec::Default) {
        error =
            "--codec applies only to an encoded video (--out NAME.mp4, NAME.webm or NAME.mkv): a YUV4MPEG2 "
            "stream holds the pictures as they are";
        return false;
    }
    // Has to come before the CRF check, whose range is that of the codec: a codec the container
    // cannot hold should be reported as such, not as a bad quality.
    if (!holds(options.output.kind, options.output.codec)) {
        error = "--codec " + codecName(options.output.codec) + " cannot go into " +
                (options.output.kind == OutputKind::WebM ? "a WebM, which holds vp9 or av1 (an MP4 or a Matroska file "
                                                           "holds h264)"
                                                         : "this container");
        return false;
    }
    const VideoCodec codec = codecOf(options.output);
    // SVT-AV1 through libavcodec takes a CRF of 0 as none given.
    const int minCrf = codec == VideoCodec::Av1 ? 1 : 0;
    // The range is known only once codec and container are, which is why applyOption cannot check
    // it. --crf 60 is refused for an H.264 video and accepted for a VP9 one.
    const int maxCrf = codec == VideoCodec::H264 ? 51 : 63;
    const char* codecText = codec == VideoCodec::H264 ? "H.264" : codec == VideoCodec::Av1 ? "AV1" : "VP9";
    if (options.output.quality >= 0 && (options.output.quality < minCrf || options.output.quality > maxCrf)) {
        error = std::string("--crf for ") + codecText + " is " + std::to_string(minCrf) + " to " +
                std::to_string(maxCrf) + ", not " + std::to_string(options.output.quality);
        return false;
    }
    // Only a rate that was typed is tested, as the messages quote its text.
    if (parsing.haveFps && !rateFits(options.output, parsing.fpsText, error)) {
        return false;
    }
    if (!videoSizeFits(options, error)) {
        return false;
    }
    // 4:2:0 chroma covers 2 x 2 pixels; odd sides would need a padded or
    // cropped picture, and then the video would not show the frames as drawn.
    if (options.output.width % 2 != 0 || options.output.height % 2 != 0) {
        // Adding the remainder rounds an odd side up and leaves an even one as it is: 601x400
        // suggests 602x400.
        const int w = options.output.width + options.output.width % 2,
                  h = options.output.height + options.output.height % 2;
        error = "a video needs an even width and height, not " + std::to_string(options.output.width) + "x" +
                std::to_string(options.output.height) + " (try --size " + std::to_string(w) + "x" + std::to_string(h) +
                ")";
        return false;
    }
    return true;
}

// Sets what option (one that takes a value) gives. False with the problem in
// error.
bool applyOption(const std::string& option, const std::string& value, Parsing& parsing, CaptureOptions& options,
                 std::string& error)
{
    // The shared parsers say a problem as their result, "" when there is none.
    const auto fine = [&](std::string problem) {
        // Also clears error on success, so an empty error and a true result go together.
        error = std::move(problem);
        return error.empty();
    };
    if (option == "--frames") {
        // The problem text is built only when parsing fails. If it came back empty, fine would
        // return true and the bad value would pass, so wholeNumberProblem must find fault with
        // whatever parsePositive refuses; the same holds for sizeProblem and parseSize.
        return parsePositive(value, options.frames) || fine(wholeNumberProblem(option, value));
    }
    if (option == "--every") {
        return parsePositive(value, options.every) || fine(wholeNumberProblem(option, value));
    }
    if (option == "--from") {
        return parsePositive(value, options.from) || fine(wholeNumberProblem(option, value));
    }
    if (option == "--fps") {
        if (!parseRate(value, options.output.fps)) {
            error =
                "--fps takes a positive number of frames per second up to 1000 (such as 30, 29.97 or 30000/1001), "
                "not '" +
                value + "'";
            return false;
        }
        parsing.haveFps = true;
        parsing.fpsText = value;
        return true;
    }
    if (option == "--format") {
        if (value != "png" && value != "mp4" && value != "webm" && value != "mkv" && value != "y4m") {
            error = "--format takes png, mp4, webm, mkv or y4m, not '" + value + "'";
            return false;
        }
        parsing.format = value;
        return true;
    }
    if (option == "--codec") {
        for (const auto& known : Codecs) {
            if (value == known.name) {
                options.output.codec = known.codec;
                return true;
            }
        }
        error = "--codec takes h264, vp9 or av1, not '" + value + "'";
        return false;
    }
    if (option == "--crf") {
        std::int64_t crf = 0;
        // Zero is a valid CRF but not a positive number, so it is matched by its text and leaves
        // crf at 0.
        if (value != "0" && !parsePositive(value, crf)) {
            error = "--crf takes a whole number from 0, not '" + value + "'";
            return false;
        }
        // The cap keeps a huge value from wrapping into the valid range when narrowed: 4294967316
        // is 2^32 + 20 and could turn into 20. 1000 is above the maximum of all three codecs, so
        // setOutputKind still refuses it, though its message then says 1000.
        options.output.quality = static_cast<int>(std::min<std::int64_t>(crf, 1000));
        return true;
    }
    if (option == "--size") {
        return parseSize(value, options.output.width, options.output.height) || fine(sizeProblem(option, value));
    }
    if (option == "--keys") {
        return fine(parseKeyScript(value, options.keys));
    }
    if (option == "--drops") {
        return fine(parseDropScript(value, options.drops));
    }
    if (option == "--look") {
        return fine(parseLook(option, value, options.look));
    }
    // --out is what remains: the caller keeps --link to itself and the other names in ValueOptions
    // have returned above. A new option with a value needs its own branch before this point, or
    // its value would become the path.
    if (value.empty()) {
        error = "--out needs a path";
        return false;
    }
    options.output.path = value;
    return true;
}

// A page's link (--link): its frames=, size=, keys=, drops= and look=, each as if
// given as its option, which must then not be given too. False with the
// problem in error.
bool applyLink(const std::string& text, Parsing& parsing, CaptureOptions& options, std::string& error)
{
    FlightLink link;
    // The link is read in two stages: first which parameters it has, then, after the test for
    // conflicts, what their values are. A parameter given twice is thus reported as a conflict
    // even if its value is also bad.
    error = readFlightLink(text, link);
    if (!error.empty()) {
        error.insert(0, "--link: ");
        return false;
    }
    // Added before anything below can fail, so the warnings remain when the link is refused.
    for (const std::string& ignored : link.ignored) {
        options.warnings.push_back("--link: " + ignored);
    }
    for (const FlightParameter& parameter : FlightParameters) {
        const std::string option = std::string("--") + parameter.name;
        // value is a pointer to the FlightLink member for this parameter. The insert runs only for
        // parameters the link gives, so the set gains no others, and a link with frames= later
        // satisfies the check that --frames is required.
        if ((link.*(parameter.value)).given && !parsing.given.insert(option).second) {
            error =
                std::string("--link gives ") + parameter.name + "= and " + option + " is given too: give one of them";
            return false;
        }
    }
    FlightValues values;
    error = readFlightValues(link, values);
    if (!error.empty()) {
        error.insert(0, "--link: ");
        return false;
    }
    // Only what the link gave is copied. Copying everything would overwrite a --size or --look
    // from the command line, or a default, with a value the link never had.
    if (link.frames.given) {
        options.frames = values.frames;
    }
    if (link.size.given) {
        options.output.width = values.width;
        options.output.height = values.height;
    }
    if (link.keys.given) {
        options.keys = std::move(values.keys);
    }
    if (link.drops.given) {
        options.drops = std::move(values.drops);
    }
    if (link.look.given) {
        options.look = values.look;
    }
    parsing.keysFromLink = link.keys.given;
    return true;
}

}  // namespace

bool parseCaptureOptions(int argc, const char* const* argv, CaptureOptions& options, std::string& error)
{
    Parsing parsing;
    std::string linkText;
    if (argc <= 1) {
        // A first try with no options is answered with the usage, as an error.
        options.help = true;
        error = "no options given";
        return false;
    }
    for (int i = 1; i < argc; ++i) {
        std::string option = argv[i];
        // Returns at once with success, so whatever follows goes unchecked: --help --bogus shows
        // the help, while --bogus --help fails on the first argument. The required options may be
        // missing then, so the caller has to look at help and version before using the rest.
        if (option == "--help" || option == "-h") {
            options.help = true;
            return true;
        }
        if (option == "--version") {
            options.version = true;
            return true;
        }
        // Matches the bare word only; --stats=1 goes on to unknownOption, which says that it takes
        // no value.
        if (option == "--stats") {
            if (!parsing.given.insert(option).second) {
                error = option + " is given more than once";
                return false;
            }
            options.stats = true;
            continue;
        }
        // --option=value as well as --option value.
        std::string value;
        // Splits at the first '=' alone, so later ones stay in the value: --link=p?frames=60 gives
        // p?frames=60.
        const std::size_t equals = option.find('=');
        const bool attached = option.rfind("--", 0) == 0 && equals != std::string::npos;
        if (attached) {
            value = option.substr(equals + 1);
            option.resize(equals);
        }
        if (std::find(std::begin(ValueOptions), std::end(ValueOptions), option) == std::end(ValueOptions)) {
            error = unknownOption(argv[i], option);
            return false;
        }
        if (!parsing.given.insert(option).second) {
            error = option + " is given more than once";
            return false;
        }
        if (!attached) {
            if (i + 1 >= argc) {
                error = option + " needs a value";
                return false;
            }
            // The next argument is taken whatever it looks like, which lets "-" through for --out;
            // it also means that --out --stats names a file "--stats" and turns no option on.
            value = argv[++i];
        }
        if (option == "--link") {
            // Held back until the loop ends, because options that conflict with the link may still
            // follow.
            linkText = value;
            continue;
        }
        if (!applyOption(option, value, parsing, options, error)) {
            return false;
        }
    }
    // After the options, so that a conflict is found whichever comes first.
    if (parsing.given.count("--link") != 0) {
        // applyLink adds one name to the set for each parameter the link gives, so an unchanged
        // size means that it gave none.
        const std::size_t givenBefore = parsing.given.size();
        if (!applyLink(linkText, parsing, options, error)) {
            return false;
        }
        // A link that gave nothing was most likely not the one meant.
        if (parsing.given.size() == givenBefore) {
            error = "--link: the link holds no frames, keys, drops or size";
            return false;
        }
    }
    // Done before the keys are trimmed for --from, so the note covers the whole script, and before
    // the checks below, so it is kept if they fail.
    const std::string upper = upperCaseNote(
        options.keys,
        parsing.keysFromLink ? "--link's " + std::string(parameterName(&FlightLink::keys)) + "=" : "--keys");
    if (!upper.empty()) {
        options.warnings.push_back(upper);
    }
    // Tested after the link is merged, since the link may be what gives the frames.
    if (parsing.given.count("--frames") == 0) {
        error = "--frames is required";
        return false;
    }
    if (parsing.given.count("--out") == 0) {
        error = "--out is required";
        return false;
    }
    // A piece of a flight (--from) is given the whole flight's keys and
    // drops: those from its last frame on are the later pieces', and change
    // nothing in this one.
    if (parsing.given.count("--from") != 0) {
        // Keys and drops of frame N act after N is drawn, so they first show in N + 1, which this
        // piece does not have. With --from 61 --frames 120, a key at 119 stays and one at 120
        // goes. Those before frame 61 stay as well, because the steps leading up to it need them.
        // Giving --from at all, even as 1, turns the trimming on.
        const std::int64_t last = options.frames;
        options.keys.erase(std::remove_if(options.keys.begin(), options.keys.end(),
                                          [last](const ScriptedKey& key) { return key.frame >= last; }),
                           options.keys.end());
        options.drops.erase(std::remove_if(options.drops.begin(), options.drops.end(),
                                           [last](const ScriptedDrop& drop) { return drop.frame >= last; }),
                            options.drops.end());
    }
    // After the trimming, so that a piece is not refused for the keys of later ones; without
    // --from nothing has been removed, and such entries are reported. Both messages are built
    // first, and the one about keys wins if there are two.
    for (const std::string& past : {keysPastLastFrame(options.keys, options.frames, "the capture ends"),
                                    dropsPastLastFrame(options.drops, options.frames, "the capture ends")}) {
        if (!past.empty()) {
            error = past;
            return false;
        }
    }
    // Comes last because it compares frames, from, every, size and path with each other, and each
    // may have come from any position or from the link.
    return setOutputKind(options, parsing, error);
}
