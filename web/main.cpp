// The web edition's entry: the desktop program's start-up, frame loop and
// keys, driven from the page. The page's glue calls these functions; the
// browser's animation frames take the place of GLUT's idle calls, one step
// and one frame each.
#include <emscripten/emscripten.h>

#include <climits>
#include <cstdio>
#include <string>
#include <vector>

#include "capture_options.h"
#include "float_bits.h"
#include "renderer.h"
#include "viewer/camera.h"
#include "viewer/keyboard.h"
#include "water/surface.h"
#include "water/wave.h"
#include "water_checksum.h"

namespace {

constexpr unsigned char EscKey = 27;

enum class State { Running = 0, Stopped = 1, Error = 2 };

struct Page {
    State state = State::Error;
    CaptureOptions options;  // what the link asks for, in the capture tool's terms
    bool limited = false;    // the link gives frames=
    long frame = 0;          // the last frame drawn; 0 is the still surface before the first step
    std::size_t nextKey = 0;
    std::string message;     // one line for the page; empty while running
    std::string text;        // the last string handed to the glue
};

// Written by the exported functions below only.
Page page;

void stop(const std::string& message)
{
    page.state = State::Stopped;
    page.message = message;
}

// Esc cannot end a page: it stops the water instead. Every other code goes
// to the desktop's own keyboard handler.
void handleKey(unsigned char key)
{
    if (key == EscKey) {
        stop("Stopped by Esc at frame " + std::to_string(page.frame) +
             ". Reload the page to start again from frame 1.");
        return;
    }
    onKeyboard(key, 0, 0);
}

// The key script's keys for the frame just drawn, as the capture tool
// handles them.
void handleScriptedKeys()
{
    const std::vector<ScriptedKey>& keys = page.options.keys;
    for (; page.state == State::Running && page.nextKey < keys.size() && keys[page.nextKey].frame == page.frame;
         ++page.nextKey) {
        handleKey(keys[page.nextKey].key);
    }
}

// The capture tool's messages name its options; the page's parameters have
// the same names without the dashes.
std::string pageMessage(std::string message)
{
    const std::pair<std::string, std::string> words[] = {
        {"--frames", "frames"}, {"--size", "size"}, {"--keys", "keys"}, {"the capture ends", "the page stops"}};
    for (const auto& [from, to] : words) {
        for (std::size_t at = message.find(from); at != std::string::npos; at = message.find(from, at + to.size())) {
            message.replace(at, from.size(), to);
        }
    }
    return message;
}

const char* hand(const std::string& text)
{
    page.text = text;
    return page.text.c_str();
}

}  // namespace

extern "C" {

// Starts the page with the link's frames=, size= and keys= values (null
// where the link has none). Returns an empty string, or the one line that
// says why the water cannot start.
EMSCRIPTEN_KEEPALIVE const char* tidewellStart(const char* frames, const char* size, const char* keys)
{
    // The capture tool's parser checks the values with its own rules; frames
    // is optional here and a page has no output file.
    // Without frames=, the page runs on: the key script's frames only need
    // to be in order.
    const std::string endless = std::to_string(LONG_MAX);
    std::vector<std::string> args = {"tidewell", "--out", "page", "--frames", frames ? frames : endless};
    if (size != nullptr) {
        args.insert(args.end(), {"--size", size});
    }
    if (keys != nullptr) {
        args.insert(args.end(), {"--keys", keys});
    }
    std::vector<const char*> argv;
    for (const std::string& a : args) {
        argv.push_back(a.c_str());
    }
    page = Page();
    page.limited = frames != nullptr;
    std::string error;
    if (!parseCaptureOptions(static_cast<int>(argv.size()), argv.data(), page.options, error)) {
        page.message = pageMessage(error);
        return hand(page.message);
    }

    buildSurface();
    resetSimulation();
    placeCamera();
    if (!createRenderer(page.options.width, page.options.height, error)) {
        page.message = error;
        return hand(page.message);
    }
    page.state = State::Running;
    // The first frame shows the still surface, before any step.
    drawPicture();
    handleScriptedKeys();
    return hand("");
}

}

namespace {

// Whether the key script's Esc stops the water after frame.
bool scriptStopsAt(long frame)
{
    const std::vector<ScriptedKey>& keys = page.options.keys;
    for (std::size_t k = page.nextKey; k < keys.size() && keys[k].frame == frame; ++k) {
        if (keys[k].key == EscKey) {
            return true;
        }
    }
    return false;
}

// One frame of the loop: one step, the picture if asked for, then the key
// script's keys for it and the link's frame limit.
void runFrame(bool draw)
{
    advanceSimulation();
    if (draw) {
        drawPicture();
    }
    ++page.frame;
    handleScriptedKeys();
    if (page.state == State::Running && page.limited && page.frame == page.options.frames) {
        stop("Stopped at frame " + std::to_string(page.frame) + ", as the link asks (frames=" +
             std::to_string(page.options.frames) + "). Reload the page to run it again.");
    }
}

}  // namespace

extern "C" {

// One animation frame: one step, one frame, then the key script's keys for
// it. Returns the state: 0 running, 1 stopped, 2 error.
EMSCRIPTEN_KEEPALIVE int tidewellFrame()
{
    if (page.state == State::Running) {
        runFrame(true);
    }
    return static_cast<int>(page.state);
}

// Up to count frames of the same loop with only the last one drawn (the
// count's last, or the one after which the water stops): for tests that
// look at the water and the camera, not at every picture. Returns the state.
EMSCRIPTEN_KEEPALIVE int tidewellFramesDrawingLast(int count)
{
    for (int i = 1; i <= count && page.state == State::Running; ++i) {
        const long next = page.frame + 1;
        runFrame(i == count || (page.limited && next == page.options.frames) || scriptStopsAt(next));
    }
    return static_cast<int>(page.state);
}

// A key press or a button, by its key code; ignored once the water stops.
// Returns the state as tidewellFrame does.
EMSCRIPTEN_KEEPALIVE int tidewellKey(int code)
{
    if (page.state == State::Running && code >= 0 && code < 256) {
        handleKey(static_cast<unsigned char>(code));
    }
    return static_cast<int>(page.state);
}

EMSCRIPTEN_KEEPALIVE int tidewellState() { return static_cast<int>(page.state); }

EMSCRIPTEN_KEEPALIVE long tidewellFrameNumber() { return page.frame; }

EMSCRIPTEN_KEEPALIVE const char* tidewellMessage() { return hand(page.message); }

// The water's fingerprint, as tidewell-water-checksum prints it.
EMSCRIPTEN_KEEPALIVE const char* tidewellChecksum() { return hand(checksumText(waterChecksum(points))); }

// The camera and the last frame's matrices as the bit patterns of their
// floats in hex, for tests to hold against the desktop's: position,
// direction, pitch, yaw, roll, then whether the direction is stale, then
// the projection and the modelview.
EMSCRIPTEN_KEEPALIVE const char* tidewellViewState()
{
    std::string text;
    auto add = [&text](float value) {
        char word[10];
        std::snprintf(word, sizeof word, "%08x ", static_cast<unsigned>(bitsOf(value)));
        text += word;
    };
    for (const float v : {camera.position.x, camera.position.y, camera.position.z, camera.direction.x,
                          camera.direction.y, camera.direction.z, camera.pitch, camera.yaw, camera.roll}) {
        add(v);
    }
    text += camera.directionStale ? "stale" : "fresh";
    const float* matrices = lastMatrices();
    for (int i = 0; i < 32; ++i) {
        text += ' ';
        add(matrices[i]);
        text.pop_back();
    }
    return hand(text);
}
}
