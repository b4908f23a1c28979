// The web edition's entry: the desktop program's frame loop and keys, driven
// from the page. The page's glue calls these functions; the browser's
// animation frames take the place of GLUT's idle calls, one step and one
// frame each.
#include <emscripten/emscripten.h>

#include <cstdint>
#include <string>
#include <vector>

#include "flight.h"
#include "frame/frame_loop.h"
#include "frame/key_script.h"
#include "page_link.h"
#include "renderer.h"
#include "viewer/camera.h"
#include "viewer/keyboard.h"
#include "viewer/view_state.h"
#include "water/checksum.h"
#include "water/surface.h"

namespace {

enum class State { Running = 0, Stopped = 1, Error = 2 };

struct Page {
    bool started = false;  // the link was valid and the renderer made
    bool fitted = false;   // the drawing buffer follows the canvas (no size=)
    FrameLoop loop;
    // The link's, for each start from frame 0.
    std::int64_t lastFrame = 0;
    std::vector<ScriptedKey> script;
    FlightRecord flight;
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
                           "). Restart (or reload the page) to run it again.";
            break;
        case LoopState::Escaped:
        case LoopState::Signalled:
            page.message =
                "Stopped by Esc at frame " + frame + ". Restart (or reload the page) to start again from frame 0.";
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

// Frame 0 and the link's keys for it, from the start.
void startFlight()
{
    page.message.clear();
    page.flight.clear();
    page.loop.listen([](std::int64_t frame, unsigned char key, KeyEffect effect, bool scripted) {
        page.flight.handled(frame, key, effect, scripted);
    });
    // The first picture is the still surface, before any step.
    page.loop.start(page.lastFrame, page.script, drawPicture);
}

// One frame of the loop, drawn or not, with the script's keys after it.
void frame(void (*draw)())
{
    if (page.started && page.loop.running()) {
        page.loop.frame(draw);
    }
}

}  // namespace

extern "C" {

// Starts the page with the link's frames=, size= and keys= values (null
// where the link has none). Without size= the drawing buffer is fitWidth x
// fitHeight, the canvas's own pixels, scaled down where it is more than the
// renderer takes. Returns an empty string, or the one line that says why the
// water cannot start. Without frames= the water runs on.
EMSCRIPTEN_KEEPALIVE const char* tidewellStart(const char* frames, const char* size, const char* keys, int fitWidth,
                                               int fitHeight)
{
    page.started = false;
    page.message.clear();
    page.lastFrame = 0;
    page.fitted = size == nullptr;
    int width = page.fitted ? fitWidth : 600, height = page.fitted ? fitHeight : 600;
    page.message = readLink(frames, size, keys, page.lastFrame, width, height, page.script);
    if (!page.message.empty()) {
        return hand(page.message);
    }
    // The renderer's buffers are made from the surface, which buildSurface
    // never moves; the loop's start resets it in place.
    buildSurface();
    if (!createRenderer(width, height, page.fitted, page.message)) {
        return hand(page.message);
    }
    page.started = true;
    startFlight();
    report();
    return hand("");
}

// The water, the camera and the link's keys from frame 0 again, without a
// reload. Returns the state.
EMSCRIPTEN_KEEPALIVE int tidewellRestart()
{
    if (page.started) {
        startFlight();
    }
    return report();
}

// The canvas's pixels changed (a resize, a rotation, another zoom): a
// drawing buffer that follows them is fitted again, and a stopped water's
// last picture, which the new buffer clears, is drawn again. A link's
// size= keeps its buffer.
EMSCRIPTEN_KEEPALIVE void tidewellFit(int width, int height)
{
    if (page.started && page.fitted && fitDrawingBuffer(width, height) && !page.loop.running()) {
        drawPicture();
    }
}

// The last picture again, into a buffer that a fit has cleared while the
// page holds the water still (reduced motion, before Play).
EMSCRIPTEN_KEEPALIVE void tidewellRedraw()
{
    if (page.started) {
        drawPicture();
    }
}

// One animation frame: one frame of the loop. Returns the state: 0 running,
// 1 stopped, 2 error.
EMSCRIPTEN_KEEPALIVE int tidewellFrame()
{
    frame(drawPicture);
    return report();
}

// Up to count frames of the same loop with only the last one drawn (the
// count's last, or the one after which the water stops): for tests that
// look at the water and the camera, not at every picture. Returns the state.
EMSCRIPTEN_KEEPALIVE int tidewellFramesDrawingLast(int count)
{
    for (int i = 1; page.started && i <= count && page.loop.running(); ++i) {
        frame(i == count || page.loop.nextFrameIsLast() ? drawPicture : nullptr);
    }
    return report();
}

// A key press or a button, by its key code; ignored once the water stops.
// Returns the state as tidewellFrame does.
EMSCRIPTEN_KEEPALIVE int tidewellKey(int code)
{
    if (page.started && page.loop.running() && code >= 0 && code < 256) {
        page.loop.press(static_cast<unsigned char>(code));
    }
    return report();
}

// The frames= of a link that replays the flight up to the last frame drawn,
// or 0 for a link with none: at frame 0 there is no frame to stop at, and a
// flight Esc stopped there ends by the Esc in its keys alone.
EMSCRIPTEN_KEEPALIVE double tidewellShareFrames() { return static_cast<double>(page.loop.frameNumber()); }

// The keys= of that link: every key the flight handled, but while the water
// runs, those pressed since the last frame was drawn, which no picture has
// shown yet and which a link stopping at that frame cannot hold. A flight
// Esc stopped keeps its last frame's keys, which end with that Esc.
EMSCRIPTEN_KEEPALIVE const char* tidewellShareKeys()
{
    const std::int64_t frames = page.loop.frameNumber();
    const bool escaped = page.loop.state() == LoopState::Escaped || page.loop.state() == LoopState::Signalled;
    std::vector<ScriptedKey> keys;
    for (const ScriptedKey& k : page.flight.keys()) {
        if (escaped || frames == 0 || k.frame < frames) {
            keys.push_back(k);
        }
    }
    return hand(keyScriptText(keys));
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
