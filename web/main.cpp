// The web edition's entry: the desktop program's frame loop and keys, driven
// from the page. The page's glue calls these functions (listed once, in
// calls.txt); the browser's animation frames take the place of GLUT's idle
// calls. The run's state lives here, in the frame loop; the page shows it.
#include <emscripten/emscripten.h>

#include <cstdint>
#include <string>
#include <vector>

#include "frame/frame_loop.h"
#include "frame/key_script.h"
#include "page_link.h"
#include "pick.h"
#include "renderer.h"
#include "viewer/camera.h"
#include "viewer/view_state.h"
#include "water/checksum.h"
#include "water/clock.h"
#include "water/surface.h"

namespace {

struct Page {
    bool started = false;  // the link was valid and the renderer made
    bool fitted = false;   // the drawing buffer follows the canvas (no size=)
    FrameLoop loop;
    std::string linkText;  // the page's address, written by the page
    PageLink link;         // read from it, for each start from frame 0
    std::string message;   // one line for the page; empty while the water runs or waits
    std::string text;      // the last string handed to the glue
};

// Written by the exported functions below only.
Page page;

const DrawCall draw = drawWith<drawPicture>();

const char* hand(const std::string& text)
{
    page.text = text;
    return page.text.c_str();
}

// The state as the page names it in body.dataset.state.
const char* stateName()
{
    if (!page.started) {
        return "error";
    }
    switch (page.loop.state()) {
    case LoopState::Running: return "running";
    case LoopState::Paused: return "paused";
    case LoopState::Stopped: break;
    }
    return "stopped";
}

// After anything that can change the state: says why the water stopped.
const char* report()
{
    if (!page.started) {
        return stateName();
    }
    const std::string frame = std::to_string(page.loop.frameNumber());
    switch (page.loop.stopReason()) {
    case StopReason::None: page.message.clear(); break;
    case StopReason::FrameLimit:
        page.message = "Stopped at frame " + frame + ", as the link asks (frames=" + frame +
                       "). Restart (or reload the page) to run it again.";
        break;
    case StopReason::Escaped:
    case StopReason::Signalled:
        page.message =
            "Stopped by Esc at frame " + frame + ". Restart (or reload the page) to start again from frame 0.";
        break;
    }
    return stateName();
}

// The keys a link can carry byte for byte: the key table acts on lower-case
// letters and Esc only, so printable ASCII and Esc hold everything that
// moved the camera or stopped the water (a byte past ASCII would come back
// from the link as its UTF-8 pair).
bool linkable(unsigned char key) { return key == EscKey || (key >= ' ' && key <= '~'); }

}  // namespace

extern "C" {

// Room for the link's text, bytes long, which the page writes there (with
// a NUL after it) before tidewellStart: a link may be longer than a string
// argument's room on the stack.
EMSCRIPTEN_KEEPALIVE char* tidewellLinkBuffer(int bytes)
{
    page.linkText.assign(static_cast<std::size_t>(bytes > 0 ? bytes : 0), '\0');
    return page.linkText.data();
}

// Starts the page with the link whose text tidewellLinkBuffer took (its
// frames=, size=, keys= and drops=). Without size= the drawing buffer is
// fitWidth x fitHeight, the canvas's own pixels, scaled down where it is
// more than the renderer takes. Returns an empty string, or the one line
// that says why the water cannot start. Without frames= the water runs on.
EMSCRIPTEN_KEEPALIVE const char* tidewellStart(int fitWidth, int fitHeight)
{
    page.started = false;
    page.message.clear();
    // A link refused leaves the one of no parameters, which readPageLink
    // does not touch then.
    page.link = PageLink();
    page.message = readPageLink(page.linkText, page.link);
    if (!page.message.empty()) {
        return hand(page.message);
    }
    page.fitted = !page.link.sized;
    const int width = page.fitted ? fitWidth : page.link.width;
    const int height = page.fitted ? fitHeight : page.link.height;
    // The renderer's buffers are made from the surface, which buildSurface
    // never moves; the loop's start resets it in place.
    if (!buildSurface()) {
        return hand("the water surface does not fit in this page's memory");
    }
    if (!createRenderer(width, height, page.fitted, page.message)) {
        return hand(page.message);
    }
    page.started = true;
    page.loop.keepTimeline(true);
    // The first picture is the still surface, before any step.
    page.loop.start(page.link.frames, {page.link.keys, page.link.drops}, draw);
    report();
    return hand("");
}

// The link's size= as WIDTHxHEIGHT, which a shared link keeps, or an empty
// string for a link without one.
EMSCRIPTEN_KEEPALIVE const char* tidewellLinkSize()
{
    return hand(page.link.sized ? std::to_string(page.link.width) + "x" + std::to_string(page.link.height) : "");
}

// What the page says of its link without refusing it (parameters ignored,
// keys that do nothing), one line each; an empty string for nothing.
EMSCRIPTEN_KEEPALIVE const char* tidewellLinkNotes()
{
    std::string notes;
    for (const std::string& note : page.link.notes) {
        notes += (notes.empty() ? "" : "\n") + note;
    }
    return hand(notes);
}

// The water, the camera and the link's keys from frame 0 again, without a
// reload, running at speed 1.
EMSCRIPTEN_KEEPALIVE const char* tidewellRestart()
{
    if (page.started) {
        page.loop.start(page.link.frames, {page.link.keys, page.link.drops}, draw);
    }
    return report();
}

// The canvas's pixels changed (a resize, a rotation, another zoom): a
// drawing buffer that follows them is fitted again, and the picture of a
// water that is not running, which the new buffer clears, is drawn again.
// A link's size= keeps its buffer.
EMSCRIPTEN_KEEPALIVE void tidewellFit(int width, int height)
{
    if (page.started && page.fitted && fitDrawingBuffer(width, height) && !page.loop.running()) {
        drawPicture();
    }
}

// The WebGL context is back after a loss, empty: the renderer is built on
// it again and the frame shown drawn again, the water and the camera as
// they were. Returns an empty string, or the one line that says why it
// cannot draw again.
EMSCRIPTEN_KEEPALIVE const char* tidewellRestoreRenderer()
{
    std::string error;
    if (page.started) {
        if (!restoreRenderer(error)) {
            return hand(error);
        }
        drawPicture();
    }
    return hand("");
}

// One animation frame: the frames the speed gives it, the last drawn.
EMSCRIPTEN_KEEPALIVE const char* tidewellTick()
{
    if (page.started) {
        page.loop.tick(draw);
    }
    return report();
}

// The frames the next animation frame makes at this speed, for a recording,
// which then makes each with tidewellFrame.
EMSCRIPTEN_KEEPALIVE int tidewellFramesForTick() { return page.started ? page.loop.framesForTick() : 0; }

// One frame, drawn, while running.
EMSCRIPTEN_KEEPALIVE const char* tidewellFrame()
{
    if (page.started) {
        page.loop.frame(draw);
    }
    return report();
}

// Up to count frames of the same loop with only the last one drawn (the
// count's last, or the one after which the water stops): for tests that
// look at the water and the camera, not at every picture.
EMSCRIPTEN_KEEPALIVE const char* tidewellFramesDrawingLast(int count)
{
    for (int i = 1; page.started && i <= count && page.loop.running(); ++i) {
        page.loop.frame(i == count || page.loop.nextFrameIsLast() ? draw : DrawCall());
    }
    return report();
}

EMSCRIPTEN_KEEPALIVE const char* tidewellPause()
{
    page.loop.pause();
    return report();
}

EMSCRIPTEN_KEEPALIVE const char* tidewellResume()
{
    page.loop.resume();
    return report();
}

// One frame while paused, drawn.
EMSCRIPTEN_KEEPALIVE const char* tidewellStep()
{
    if (page.started) {
        page.loop.step(draw);
    }
    return report();
}

// Shows frame `frame` of the flight so far (a double, so that frame numbers
// past 2^31 arrive whole), drawn.
EMSCRIPTEN_KEEPALIVE const char* tidewellSeek(double frame)
{
    if (page.started) {
        page.loop.seek(static_cast<std::int64_t>(frame), draw);
    }
    return report();
}

// Frames per animation frame, numerator / denominator.
EMSCRIPTEN_KEEPALIVE void tidewellSetSpeed(int numerator, int denominator)
{
    page.loop.setSpeed(numerator, denominator);
}

// A key press or a button, by its key code; ignored once the water stops.
// A paused water's picture is drawn again from where the key put the camera.
EMSCRIPTEN_KEEPALIVE const char* tidewellKey(int code)
{
    if (page.started && code >= 0 && code < 256 &&
        page.loop.press(static_cast<unsigned char>(code)) == KeyEffect::Moved &&
        page.loop.state() == LoopState::Paused) {
        drawPicture();
    }
    return report();
}

// A touch of the picture at (x, y) in normalized device coordinates (-1 to
// 1 across the canvas, y up): a drop at the grid point under it, which
// falls before the next frame's step. Returns it as COLUMNxROW, or an empty
// string for a touch that misses the water.
EMSCRIPTEN_KEEPALIVE const char* tidewellDropAt(double x, double y)
{
    const float* matrices = lastMatrices();
    GlMatrix projection{}, modelview{};
    for (int i = 0; i < 16; ++i) {
        projection.m[i] = matrices[i];
        modelview.m[i] = matrices[16 + i];
    }
    int column = 0, row = 0;
    if (!page.started || !gridPointUnder(projection, modelview, x, y, column, row) || !page.loop.drop(column, row)) {
        return hand("");
    }
    return hand(std::to_string(column) + "x" + std::to_string(row));
}

// The frames= of a link that replays the flight up to the frame shown, or 0
// for a link with none: at frame 0 there is no frame to stop at, and a
// flight Esc stopped there ends by the Esc in its keys alone.
EMSCRIPTEN_KEEPALIVE double tidewellShareFrames() { return static_cast<double>(page.loop.frameNumber()); }

// The keys= of that link: every key of the flight up to the frame shown,
// but while the water runs or waits, those pressed since that frame was
// drawn, which no step has shown yet and which a link stopping at that
// frame cannot hold. A flight Esc stopped keeps its last frame's keys,
// which end with that Esc.
EMSCRIPTEN_KEEPALIVE const char* tidewellShareKeys()
{
    const std::int64_t frames = page.loop.frameNumber();
    const bool escaped = page.loop.stopReason() == StopReason::Escaped;
    std::vector<ScriptedKey> keys;
    for (const ScriptedKey& k : page.loop.keys()) {
        if (linkable(k.key) && (k.frame < frames || (k.frame == frames && (escaped || frames == 0)))) {
            keys.push_back(k);
        }
    }
    return hand(keyScriptText(keys));
}

// The drops= of that link: the flight's drops before the frame shown (one
// at the frame shown falls in the next frame, which the link does not
// reach), or at frame 0 for a link with no frames=.
EMSCRIPTEN_KEEPALIVE const char* tidewellShareDrops()
{
    const std::int64_t frames = page.loop.frameNumber();
    std::vector<ScriptedDrop> drops;
    for (const ScriptedDrop& d : page.loop.drops()) {
        if (d.frame < frames || (frames == 0 && d.frame == 0)) {
            drops.push_back(d);
        }
    }
    return hand(dropScriptText(drops));
}

EMSCRIPTEN_KEEPALIVE const char* tidewellState() { return report(); }

// Doubles, so that frame numbers past 2^31 reach the page whole.
EMSCRIPTEN_KEEPALIVE double tidewellFrameNumber() { return static_cast<double>(page.loop.frameNumber()); }
// The end of the time line: the link's frames=, or the furthest frame reached.
EMSCRIPTEN_KEEPALIVE double tidewellTimelineEnd()
{
    return static_cast<double>(page.link.frames > 0 ? page.link.frames : page.loop.furthestFrame());
}
// The simulation time of the frame shown.
EMSCRIPTEN_KEEPALIVE double tidewellSimTime() { return simTime; }

EMSCRIPTEN_KEEPALIVE const char* tidewellMessage() { return hand(page.message); }

// Why a stopped water stopped, for scripts: "frames" (the link's frames=),
// "escape" (Esc); empty while it has not stopped.
EMSCRIPTEN_KEEPALIVE const char* tidewellStopReason()
{
    switch (page.loop.stopReason()) {
    case StopReason::None: break;
    case StopReason::FrameLimit: return "frames";
    case StopReason::Escaped:
    case StopReason::Signalled: return "escape";
    }
    return "";
}

// The water's fingerprint, as tidewell-water-checksum prints it.
EMSCRIPTEN_KEEPALIVE const char* tidewellChecksum() { return hand(checksumText(waterChecksum(points))); }

// The camera and the last frame's matrices, for tests to hold against the
// desktop's (viewer/view_state.h).
EMSCRIPTEN_KEEPALIVE const char* tidewellViewState() { return hand(viewStateText(camera, lastMatrices())); }
}
