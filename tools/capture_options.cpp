/*
 * Turns the command line into a CaptureOptions, or into one line of error text naming the first
 * problem met. parseCaptureOptions walks the arguments once, handing each value to a small parser
 * that checks the whole text. Checks that involve more than one option wait until the walk is
 * over, so options may come in any order. Fields of options are filled in as the walk goes, so
 * after a false return they may hold part of the input.
 */
#include "capture_options.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

// The option names and key escapes described here are matched by hand in parseCaptureOptions and
// parseKeys, so a change there needs one here too.
const char* const CaptureUsage =
    "usage: tidewell-capture --frames N [--size WxH] [--keys LIST] [--every K] --out PATH\n"
    "\n"
    "Renders Tidewell's frames with no display and writes them as PNG files.\n"
    "\n"
    "  --frames N    render up to the frame drawn by the N-th idle call (N >= 1)\n"
    "                and write that frame to PATH\n"
    "  --size WxH    framebuffer size in pixels (default 600x600)\n"
    "  --keys LIST   key presses, FRAME:KEYS pairs separated by commas, e.g.\n"
    "                60:www,70:a,90:cc; after frame FRAME is drawn (0: before the\n"
    "                first), each character of KEYS is handled as the window's\n"
    "                keyboard handles it. Escapes: \\e Esc (ends the capture early),\n"
    "                \\, comma, \\\\ backslash\n"
    "  --every K     PATH is a directory: write every K-th frame up to N there as\n"
    "                frame-000123.png\n"
    "  --out PATH    output file, or directory with --every\n"
    "  --help        show this help\n"
    "  --version     show the version\n"
    "\n"
    "Exit status: 0 done, 1 no EGL or OpenGL available, 2 bad input or output.\n";

namespace {

bool parsePositive(const std::string& text, long& value)
{
    // strtol alone would accept leading spaces and a sign, so "+5" and " 5" are turned away here,
    // as is empty text.
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos) {
        return false;
    }
    // strtol sets errno on overflow but does not clear it on success, so an old ERANGE would make
    // a good number look bad.
    errno = 0;
    char* end = nullptr;
    value = std::strtol(text.c_str(), &end, 10);
    // value has been written even when this is false: "0" leaves 0 there.
    return errno == 0 && *end == '\0' && value >= 1;
}

// "640x480" splits at the first x into 640 and 480; "640x480x2" fails because "480x2" is not all
// digits. width and height change only on success.
bool parseSize(const std::string& text, int& width, int& height)
{
    const std::size_t x = text.find('x');
    long w = 0, h = 0;
    // Each side may be at most 1048576, which also keeps the casts to int below exact.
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
        // The search runs past commas, so in "60w,70:a" the frame text is "60w,70" and is reported
        // as a bad number.
        const std::size_t colon = text.find(':', i);
        if (colon == std::string::npos) {
            return "missing ':' in key script entry '" + text.substr(i) + "'";
        }
        const std::string frameText = text.substr(i, colon - i);
        long frame = 0;
        // parsePositive refuses 0, so the one spelling "0" is let through here with frame still 0;
        // "00" is refused.
        if (frameText != "0" && !parsePositive(frameText, frame)) {
            return "bad frame number '" + frameText + "' in key script";
        }
        std::size_t j = colon + 1;
        std::size_t count = 0;
        // Only an unescaped comma ends an entry. A further colon is a key like any other: "5::"
        // presses a colon after frame 5.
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
        // After a trailing comma i equals text.size(), where substr still gives an empty string,
        // so "60:w," is reported as an entry missing its colon.
        i = j + 1;
    }
    // Handle in frame order; keys of one frame in the order written.
    std::stable_sort(keys.begin(), keys.end(),
                     [](const ScriptedKey& a, const ScriptedKey& b) { return a.frame < b.frame; });
    return {};
}

}  // namespace

bool parseCaptureOptions(int argc, const char* const* argv, CaptureOptions& options, std::string& error)
{
    bool haveFrames = false, haveOut = false;
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        if (option == "--help" || option == "-h") {
            // Returns at once, so --help needs neither --frames nor --out, but a bad argument
            // before it is still reported first.
            options.help = true;
            return true;
        }
        if (option == "--version") {
            options.version = true;
            return true;
        }
        const bool takesValue =
            option == "--frames" || option == "--size" || option == "--keys" || option == "--every" || option == "--out";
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
        } else if (option == "--size") {
            if (!parseSize(value, options.width, options.height)) {
                error = "--size takes WIDTHxHEIGHT in positive whole pixels, not '" + value + "'";
                return false;
            }
        } else if (option == "--keys") {
            // A repeated --keys replaces the earlier script instead of adding to it.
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
    // With --frames 90, keys after frame 89 still act before the last frame is drawn, while "90:w"
    // is refused because no frame follows it.
    for (const ScriptedKey& k : options.keys) {
        if (k.frame >= options.frames) {
            error = "key script presses keys after frame " + std::to_string(k.frame) + ", but the capture ends at frame " +
                    std::to_string(options.frames);
            return false;
        }
    }
    return true;
}
