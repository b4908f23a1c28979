// The web edition's entry: the desktop program's frame loop and keys, driven
// from the page. The page's glue calls these functions; the browser's
// animation frames take the place of GLUT's idle calls, one step and one
// frame each.
#include <emscripten/emscripten.h>

#include <cstdint>
#include <string>
#include <vector>

#include "frame/frame_loop.h"
#include "frame/key_script.h"
#include "page_link.h"
#include "renderer.h"
#include "viewer/camera.h"
#include "viewer/view_state.h"
#include "water/checksum.h"
#include "water/surface.h"

namespace {

enum class State { Running = 0, Stopped = 1, Error = 2 };

struct Page {
    bool started = false;  // the link was valid and the renderer made
    FrameLoop loop;
    std::string message;  // one line for the page; empty while running
    std::string text;     // the last string handed to the glue
};

// Written by the exported functions below only.
Page page;

State state()
{
    if (!page.started) {
        return State::Error;
    }
    return page.loop.running() ? State::Running : State::Stopped;
}

// After a frame or a key: says why the water stopped, once.
int report()
{
    if (page.started && page.message.empty()) {
        const std::string frame = std::to_string(page.loop.frameNumber());
        switch (page.loop.state()) {
        case LoopState::Running: break;
        case LoopState::FrameLimit:
            page.message = "Stopped at frame " + frame + ", as the link asks (frames=" + frame +
                           "). Reload the page to run it again.";
            break;
        case LoopState::Escaped:
        case LoopState::Signalled:
            page.message = "Stopped by Esc at frame " + frame + ". Reload the page to start again from frame 1.";
            break;
        }
    }
    return static_cast<int>(state());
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
// says why the water cannot start. Without frames= the water runs on.
EMSCRIPTEN_KEEPALIVE const char* tidewellStart(const char* frames, const char* size, const char* keys)
{
    page.started = false;
    page.message.clear();
    std::int64_t lastFrame = 0;
    int width = 600, height = 600;
    std::vector<ScriptedKey> script;
    page.message = readLink(frames, size, keys, lastFrame, width, height, script);
    if (!page.message.empty()) {
        return hand(page.message);
    }
    // The renderer's buffers are made from the surface, which buildSurface
    // never moves; the loop's start resets it in place.
    buildSurface();
    if (!createRenderer(width, height, page.message)) {
        return hand(page.message);
    }
    page.started = true;
    // The first picture is the still surface, before any step.
    page.loop.start(lastFrame, script, drawPicture);
    report();
    return hand("");
}

// One animation frame: one frame of the loop. Returns the state: 0 running,
// 1 stopped, 2 error.
EMSCRIPTEN_KEEPALIVE int tidewellFrame()
{
    if (page.started) {
        page.loop.frame(drawPicture);
    }
    return report();
}

// Up to count frames of the same loop with only the last one drawn (the
// count's last, or the one after which the water stops): for tests that
// look at the water and the camera, not at every picture. Returns the state.
EMSCRIPTEN_KEEPALIVE int tidewellFramesDrawingLast(int count)
{
    for (int i = 1; page.started && i <= count && page.loop.running(); ++i) {
        page.loop.frame(i == count || page.loop.nextFrameIsLast() ? drawPicture : nullptr);
    }
    return report();
}

// A key press or a button, by its key code; ignored once the water stops.
// Returns the state as tidewellFrame does.
EMSCRIPTEN_KEEPALIVE int tidewellKey(int code)
{
    if (page.started && code >= 0 && code < 256) {
        page.loop.press(static_cast<unsigned char>(code));
    }
    return report();
}

EMSCRIPTEN_KEEPALIVE int tidewellState() { return static_cast<int>(state()); }

// A double, so that frame numbers past 2^31 reach the page whole.
EMSCRIPTEN_KEEPALIVE double tidewellFrameNumber() { return static_cast<double>(page.loop.frameNumber()); }

EMSCRIPTEN_KEEPALIVE const char* tidewellMessage() { return hand(page.message); }

// The water's fingerprint, as tidewell-water-checksum prints it.
EMSCRIPTEN_KEEPALIVE const char* tidewellChecksum() { return hand(checksumText(waterChecksum(points))); }

// The camera and the last frame's matrices, for tests to hold against the
// desktop's (viewer/view_state.h).
EMSCRIPTEN_KEEPALIVE const char* tidewellViewState() { return hand(viewStateText(camera, lastMatrices())); }
}
