#include "capture_options.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>

const char* const CaptureUsage =
    "usage: tidewell-capture --frames N [--size WxH] [--keys LIST] [--every K]\n"
    "                        [--fps F] [--crf Q] --out PATH\n"
    "\n"
    "Renders Tidewell's frames with no display and writes them as PNG files or\n"
    "as a video.\n"
    "\n"
    "  --frames N    render up to the frame drawn by the N-th idle call (N >= 1)\n"
    "  --size WxH    framebuffer size in pixels (default 600x600; even sides for\n"
    "                a video)\n"
    "  --keys LIST   key presses, FRAME:KEYS pairs separated by commas, e.g.\n"
    "                60:www,70:a,90:cc; after frame FRAME is drawn (0: before the\n"
    "                first), each character of KEYS is handled as the window's\n"
    "                keyboard handles it. Escapes: \\e Esc (ends the capture early),\n"
    "                \\, comma, \\\\ backslash\n"
    "  --every K     take every K-th frame up to N (K <= N): for a video, into the\n"
    "                video; otherwise PATH is a directory, and each goes there as\n"
    "                frame-000123.png\n"
    "  --fps F       frames per second of a video (default 60)\n"
    "  --crf Q       a video's quality, lower is better and larger: 0-51 for MP4\n"
    "                (default 20), 0-63 for WebM (default 28)\n"
    "  --out PATH    NAME.png: the last frame; NAME.mp4: an H.264 video of every\n"
    "                frame; NAME.webm: a VP9 video of every frame; a directory\n"
    "                with --every\n"
    "  --help        show this help\n"
    "  --version     show the version\n"
    "\n"
    "Exit status: 0 done, 1 no EGL, OpenGL or video encoder available, 2 bad input\n"
    "or output, 3 ended by Esc in the key script before anything was written.\n";

namespace {

bool parsePositive(const std::string& text, long& value)
{
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos) {
        return false;
    }
    errno = 0;
    char* end = nullptr;
    value = std::strtol(text.c_str(), &end, 10);
    return errno == 0 && *end == '\0' && value >= 1;
}

// A positive decimal number of frames per second, at most 1000.
bool parseRate(const std::string& text, double& value)
{
    if (text.empty() || text.find_first_not_of("0123456789.") != std::string::npos) {
        return false;
    }
    char* end = nullptr;
    value = std::strtod(text.c_str(), &end);
    return *end == '\0' && std::isfinite(value) && value > 0 && value <= 1000;
}

bool parseSize(const std::string& text, int& width, int& height)
{
    const std::size_t x = text.find('x');
    long w = 0, h = 0;
    if (x == std::string::npos || !parsePositive(text.substr(0, x), w) || !parsePositive(text.substr(x + 1), h) ||
        w > 1 << 20 || h > 1 << 20) {
        return false;
    }
    width = static_cast<int>(w);
    height = static_cast<int>(h);
    return true;
}

// FRAME:KEYS[,FRAME:KEYS...]; returns the problem, or an empty string.
std::string parseKeys(const std::string& text, std::vector<ScriptedKey>& keys)
{
    std::size_t i = 0;
    while (true) {
        const std::size_t colon = text.find(':', i);
        if (colon == std::string::npos) {
            return "missing ':' in key script entry '" + text.substr(i) + "'";
        }
        const std::string frameText = text.substr(i, colon - i);
        long frame = 0;
        if (frameText != "0" && !parsePositive(frameText, frame)) {
            return "bad frame number '" + frameText + "' in key script";
        }
        std::size_t j = colon + 1;
        std::size_t count = 0;
        while (j < text.size() && text[j] != ',') {
            unsigned char key = static_cast<unsigned char>(text[j]);
            if (key == '\\') {
                if (j + 1 >= text.size()) {
                    return "key script ends in a lone backslash";
                }
                const char escaped = text[++j];
                if (escaped == 'e') {
                    key = 27;
                } else if (escaped == ',' || escaped == '\\') {
                    key = static_cast<unsigned char>(escaped);
                } else {
                    return std::string("unknown escape '\\") + escaped + "' in key script";
                }
            }
            keys.push_back({frame, key});
            ++count;
            ++j;
        }
        if (count == 0) {
            return "no keys after '" + frameText + ":' in key script";
        }
        if (j == text.size()) {
            break;
        }
        i = j + 1;
    }
    // Handle in frame order; keys of one frame in the order written.
    std::stable_sort(keys.begin(), keys.end(),
                     [](const ScriptedKey& a, const ScriptedKey& b) { return a.frame < b.frame; });
    return {};
}

// The extension of the last component of path, lower case, without the dot;
// empty when there is none (a leading dot starts a name, not an extension).
std::string extensionOf(const std::string& path)
{
    const std::size_t slash = path.find_last_of('/');
    const std::size_t start = slash == std::string::npos ? 0 : slash + 1;
    const std::size_t dot = path.find_last_of('.');
    if (dot == std::string::npos || dot <= start) {
        return {};
    }
    std::string extension = path.substr(dot + 1);
    for (char& c : extension) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return extension;
}

// Sets options.kind from --out and --every, and checks that the other
// options fit it; returns the problem, or an empty string.
std::string checkOutputKind(CaptureOptions& options, bool haveFps)
{
    const std::string extension = extensionOf(options.out);
    if (extension == "mp4") {
        options.kind = OutputKind::Mp4;
    } else if (extension == "webm") {
        options.kind = OutputKind::WebM;
    } else if (options.every > 0) {
        options.kind = OutputKind::Frames;
    } else if (extension.empty() || extension == "png") {
        options.kind = OutputKind::Still;
    } else {
        return "unknown output type '." + extension + "' in '" + options.out +
               "' (supported: .png, .mp4, .webm, or a directory with --every)";
    }
    if (options.every > options.frames) {
        return "--every " + std::to_string(options.every) + " is more than --frames " + std::to_string(options.frames) +
               ": no frame would be written";
    }
    if (!isVideo(options.kind)) {
        if (haveFps) {
            return "--fps applies only to a video (--out NAME.mp4 or NAME.webm)";
        }
        if (options.crf >= 0) {
            return "--crf applies only to a video (--out NAME.mp4 or NAME.webm)";
        }
        return {};
    }
    const int maxCrf = options.kind == OutputKind::Mp4 ? 51 : 63;
    if (options.crf > maxCrf) {
        return "--crf for " + std::string(options.kind == OutputKind::Mp4 ? "an MP4" : "a WebM") + " is 0 to " +
               std::to_string(maxCrf) + ", not " + std::to_string(options.crf);
    }
    // 4:2:0 chroma covers 2 x 2 pixels; odd sides would need a padded or
    // cropped picture, and then the video would not show the frames as drawn.
    if (options.width % 2 != 0 || options.height % 2 != 0) {
        const int w = options.width + options.width % 2, h = options.height + options.height % 2;
        return "a video needs an even width and height, not " + std::to_string(options.width) + "x" +
               std::to_string(options.height) + " (try --size " + std::to_string(w) + "x" + std::to_string(h) + ")";
    }
    return {};
}

}  // namespace

bool parseCaptureOptions(int argc, const char* const* argv, CaptureOptions& options, std::string& error)
{
    bool haveFrames = false, haveOut = false, haveFps = false;
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        if (option == "--help" || option == "-h") {
            options.help = true;
            return true;
        }
        if (option == "--version") {
            options.version = true;
            return true;
        }
        const bool takesValue = option == "--frames" || option == "--size" || option == "--keys" || option == "--every" ||
                                option == "--fps" || option == "--crf" || option == "--out";
        if (!takesValue) {
            error = "unknown option '" + option + "'";
            return false;
        }
        if (i + 1 >= argc) {
            error = option + " needs a value";
            return false;
        }
        const std::string value = argv[++i];
        if (option == "--frames") {
            if (!parsePositive(value, options.frames)) {
                error = "--frames takes a positive whole number, not '" + value + "'";
                return false;
            }
            haveFrames = true;
        } else if (option == "--every") {
            if (!parsePositive(value, options.every)) {
                error = "--every takes a positive whole number, not '" + value + "'";
                return false;
            }
        } else if (option == "--fps") {
            if (!parseRate(value, options.fps)) {
                error = "--fps takes a positive number of frames per second up to 1000, not '" + value + "'";
                return false;
            }
            haveFps = true;
        } else if (option == "--crf") {
            long crf = 0;
            if (value != "0" && !parsePositive(value, crf)) {
                error = "--crf takes a whole number from 0, not '" + value + "'";
                return false;
            }
            options.crf = static_cast<int>(std::min(crf, 1000L));
        } else if (option == "--size") {
            if (!parseSize(value, options.width, options.height)) {
                error = "--size takes WIDTHxHEIGHT in positive whole pixels, not '" + value + "'";
                return false;
            }
        } else if (option == "--keys") {
            options.keys.clear();
            error = parseKeys(value, options.keys);
            if (!error.empty()) {
                return false;
            }
        } else {
            if (value.empty()) {
                error = "--out needs a path";
                return false;
            }
            options.out = value;
            haveOut = true;
        }
    }
    if (!haveFrames) {
        error = "--frames is required";
        return false;
    }
    if (!haveOut) {
        error = "--out is required";
        return false;
    }
    for (const ScriptedKey& k : options.keys) {
        if (k.frame >= options.frames) {
            error = "key script presses keys after frame " + std::to_string(k.frame) + ", but the capture ends at frame " +
                    std::to_string(options.frames);
            return false;
        }
    }
    error = checkOutputKind(options, haveFps);
    return error.empty();
}

bool frameWanted(const CaptureOptions& options, long frame)
{
    if (options.every > 0) {
        return frame % options.every == 0;
    }
    return options.kind != OutputKind::Still || frame == options.frames;
}
