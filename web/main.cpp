// The web edition's entry: the desktop program's frame loop and keys, driven
// from the page. The page's glue calls these functions (listed once, in
// calls.txt); the browser's animation frames take the place of GLUT's idle
// calls. The run's state lives here, in the frame loop: every call that can
// change it hands the page the whole status (status() below), which the
// element's run keeps and every control shows.
#include <emscripten/emscripten.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "frame/flight_link.h"
#include "frame/frame_loop.h"
#include "frame/key_script.h"
#include "page_link.h"
#include "pick.h"
#include "renderer.h"
#include "run_messages.h"
#include "viewer/camera.h"
#include "viewer/view_state.h"
#include "water/checksum.h"
#include "water/clock.h"
#include "water/surface.h"

namespace {

// How a start leaves the water: running, or paused on frame 0 because the
// element was asked to start paused, or because the screen asks for reduced
// motion. The element's (tidewellStart's paused).
enum class StartAs { Running = 0, Paused = 1, Still = 2 };

struct Page {
    bool started = false;   // the link was valid and the renderer made
    bool fitted = false;    // the drawing buffer follows the canvas (no size=)
    RunMoment moment;       // what the messages tell besides the loop's state
    int voice = PageVoice;  // who reads them and what they have (VoiceBits), but FromAttributes
    FrameLoop loop;
    std::string linkText;     // the page's address, written by the page
    FlightLink parameters;    // or its element's attributes, one by one
    bool fromLink = false;    // linkText was given, rather than parameters
    PageLink link;            // read from either, for each start from frame 0
    std::string problem;      // why the water cannot start; empty once it has
    std::string text;         // the last string handed to the glue
    Look look = Look::Plain;  // the look shown: the link's at a start, then the one set
    std::string lookProblem;  // why the look last asked for cannot be shown; empty when it can
};

// Written by the exported functions below only.
Page page;

const DrawCall draw = drawWith<drawPicture>();

// How long one call goes on with a seek: the page draws and answers between
// calls, so that a far seek never holds it up for longer than a frame or two
// (about 9 000 frames a second here: some 200 frames a slice).
constexpr double SeekSliceMilliseconds = 25;
// Frames stepped between looks at the clock: one, since a frame costs far
// more than a look and, before the engine's optimised code is in, 32 frames
// alone could outlast a slice on a slow machine.
constexpr std::int64_t SeekBatch = 1;

const char* hand(const std::string& text)
{
    page.text = text;
    return page.text.c_str();
}

// text as a JSON string: quotes and backslashes escaped, control characters
// as \u00XX; other bytes as they are, which the glue reads as UTF-8.
std::string json(const std::string& text)
{
    std::string out = "\"";
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (byte < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", byte);
            out += escaped;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

// A double as JSON, to the last bit: the page reads the same number.
std::string json(double number)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.17g", number);
    return text;
}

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

// Why a stopped water stopped, as scripts see it: "frames" (the link's
// frames=), "escape" (Esc); empty while it has not stopped.
const char* stopReasonName()
{
    switch (page.loop.stopReason()) {
    case StopReason::None: break;
    case StopReason::FrameLimit: return "frames";
    case StopReason::Escaped:
    case StopReason::Signalled: return "escape";
    }
    return "";
}

// The one line that says what the water is doing: why it cannot start, why
// it stopped, that it is paused or where a seek has got to; empty while it
// runs.
std::string message()
{
    if (!page.started) {
        return page.problem;
    }
    if (!page.lookProblem.empty()) {
        return page.lookProblem;
    }
    return runMessage(page.loop, page.moment, page.voice | (page.fromLink ? 0 : FromAttributes));
}

std::string sizeText()
{
    return page.link.sized ? std::to_string(page.link.width) + "x" + std::to_string(page.link.height) : "";
}

// The run's status, after anything that can change it, as one JSON record:
// state (running, paused, stopped, or error when it cannot start), reason
// (why it stopped), frame (the frame shown), end (the time line's: the
// link's frames=, or the furthest frame reached), time (the simulation time
// of the frame shown), speed (frames per animation frame), size (the link's
// size=, WIDTHxHEIGHT, or empty), look (plain or pool, the one shown),
// message, notes (what the page says of its link without refusing it, one
// a line), invalid (the link, or the page, cannot start the water) and seek
// (the frame a seek under way lands on, or -1).
const char* status()
{
    // A pause for reduced motion lasts until a frame is made or the water
    // plays.
    page.moment.still = page.moment.still && page.loop.state() == LoopState::Paused && page.loop.frameNumber() == 0;
    std::string notes;
    for (std::size_t i = 0; page.started && i < page.link.notes.size(); ++i) {
        notes += (i == 0 ? "" : ",") + json(page.link.notes[i]);
    }
    const std::int64_t end = page.link.frames > 0 ? page.link.frames : page.loop.furthestFrame();
    return hand(std::string("{\"state\":\"") + stateName() + "\",\"reason\":\"" + stopReasonName() +
                "\",\"frame\":" + std::to_string(page.loop.frameNumber()) + ",\"end\":" + std::to_string(end) +
                ",\"time\":" + json(page.started ? static_cast<double>(simTime) : 0.0) +
                ",\"speed\":" + json(page.loop.speed()) + ",\"size\":" + json(sizeText()) + ",\"look\":\"" +
                lookName(page.look) + "\",\"message\":" + json(message()) + ",\"notes\":[" + notes + "],\"invalid\":" +
                (page.started ? "false" : "true") + ",\"seek\":" + std::to_string(page.loop.seekTarget()) + "}");
}

// Starts the loop from frame 0 with the link's flight: the first picture is
// the still surface, before any step.
void startLoop() { page.loop.start(page.link.frames, {page.link.keys, page.link.drops}, draw); }

char* buffer(std::string& text, int bytes)
{
    text.assign(static_cast<std::size_t>(bytes > 0 ? bytes : 0), '\0');
    return text.data();
}

}  // namespace

extern "C" {

// Room for the link's text, bytes long, which the page writes there (with
// a NUL after it) before tidewellStart: a link may be longer than a string
// argument's room on the stack.
EMSCRIPTEN_KEEPALIVE char* tidewellLinkBuffer(int bytes)
{
    page.fromLink = true;
    return buffer(page.linkText, bytes);
}

// Room for the value of the link's parameter called name (an element's
// attribute, given as it is, no escape undone), bytes long, which the
// element writes there with a NUL after it; for a start without a link's
// text. Null for a name the link has no parameter of.
EMSCRIPTEN_KEEPALIVE char* tidewellParameterBuffer(const char* name, int bytes)
{
    FlightLink::Value* value = page.parameters.find(name);
    if (value == nullptr) {
        return nullptr;
    }
    value->given = true;
    return buffer(value->text, bytes);
}

// Starts the page with the link whose text tidewellLinkBuffer took, or else
// the parameters tidewellParameterBuffer did (frames=, size=, keys=, drops=
// and look=, the look it starts in). Without size= the drawing buffer is
// fitWidth x fitHeight, the canvas's own pixels, scaled down where it is
// more than the renderer takes.
// paused: a StartAs. Without frames= the water runs on. Returns the status;
// a link that cannot start the water is its error, with the one line that
// says why as its message.
EMSCRIPTEN_KEEPALIVE const char* tidewellStart(int fitWidth, int fitHeight, int paused)
{
    page.started = false;
    // A link refused leaves the one of no parameters, which readPageLink
    // does not touch then.
    page.link = PageLink();
    if (page.fromLink) {
        page.problem = readPageLink(page.linkText, page.link);
    } else {
        // A value given twice is refused as a link's would be; a NUL too.
        FlightLink values;
        for (const FlightParameter& parameter : FlightParameters) {
            const FlightLink::Value& value = page.parameters.*(parameter.value);
            if (value.given && page.problem.empty()) {
                page.problem = values.give(parameter.name, value.text);
            }
        }
        page.problem = page.problem.empty() ? readPageLink(values, page.link, true) : page.problem;
    }
    if (!page.problem.empty()) {
        return status();
    }
    page.fitted = !page.link.sized;
    const int width = page.fitted ? fitWidth : page.link.width;
    const int height = page.fitted ? fitHeight : page.link.height;
    // The renderer's buffers are made from the surface, which buildSurface
    // never moves; the loop's start resets it in place.
    if (!buildSurface()) {
        page.problem = "the water surface does not fit in this page's memory";
        return status();
    }
    page.lookProblem.clear();
    if (!createRenderer(width, height, page.fitted, page.problem) || !setLook(page.link.look, page.problem)) {
        return status();
    }
    page.look = page.link.look;
    page.started = true;
    page.moment = RunMoment();
    page.loop.keepTimeline(true);
    startLoop();
    if (paused != static_cast<int>(StartAs::Running)) {
        page.loop.pause();
        page.moment.still = paused == static_cast<int>(StartAs::Still);
    }
    return status();
}

// The water, the camera and the link's keys from frame 0 again, without a
// reload, running at the speed set.
EMSCRIPTEN_KEEPALIVE const char* tidewellRestart()
{
    if (page.started) {
        startLoop();
    }
    return status();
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
    return status();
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
    return status();
}

// Up to count frames of the same loop with only the last one drawn (the
// count's last, or the one after which the water stops): for tests that
// look at the water and the camera, not at every picture.
EMSCRIPTEN_KEEPALIVE const char* tidewellFramesDrawingLast(int count)
{
    for (int i = 1; page.started && i <= count && page.loop.running(); ++i) {
        page.loop.frame(i == count || page.loop.nextFrameIsLast() ? draw : DrawCall());
    }
    return status();
}

EMSCRIPTEN_KEEPALIVE const char* tidewellPause()
{
    page.loop.pause();
    return status();
}

EMSCRIPTEN_KEEPALIVE const char* tidewellResume()
{
    page.loop.resume();
    return status();
}

// One frame while paused, drawn.
EMSCRIPTEN_KEEPALIVE const char* tidewellStep()
{
    if (page.started) {
        page.loop.step(draw);
    }
    return status();
}

// One slice of the seek under way: frames until SeekSliceMilliseconds have
// passed or it lands, drawn there.
EMSCRIPTEN_KEEPALIVE const char* tidewellSeekOn()
{
    const double end = emscripten_get_now() + SeekSliceMilliseconds;
    while (page.loop.seeking() && emscripten_get_now() < end) {
        page.loop.seekOn(SeekBatch);
    }
    return status();
}

// Sets out for frame `frame` (a double, so that frame numbers past 2^31
// arrive whole) and goes on for one slice; tidewellSeekOn goes on, a slice a
// call, while the status's seek is not -1. Anything else asked of the water
// meanwhile gives the seek up at the frame reached, drawn.
EMSCRIPTEN_KEEPALIVE const char* tidewellSeek(double frame)
{
    if (page.started) {
        page.loop.beginSeek(static_cast<std::int64_t>(frame), draw);
        page.moment.seekFrom = page.loop.frameNumber();
    }
    return tidewellSeekOn();
}

// Who reads the messages and what they have to work the water with, as
// VoiceBits (run_messages.h): a page's own address as the link, keys that
// reach the water, and the controls shown. Tidewell's page by default.
EMSCRIPTEN_KEEPALIVE const char* tidewellSetVoice(int voice)
{
    page.voice = voice & ~FromAttributes;
    return status();
}

// Frames per animation frame, numerator / denominator.
EMSCRIPTEN_KEEPALIVE const char* tidewellSetSpeed(int numerator, int denominator)
{
    page.loop.setSpeed(numerator, denominator);
    return status();
}

// A key press or a button, by its key code, which goes into the flight. A
// paused water's picture is drawn again from where the key put the camera.
// Returns the status, or an empty string for a key the water ignores (one
// the key table lacks, or any once the water stops), which changes nothing.
EMSCRIPTEN_KEEPALIVE const char* tidewellKey(int code)
{
    if (!page.started || code < 0 || code >= 256) {
        return hand("");
    }
    const KeyEffect effect = page.loop.press(static_cast<unsigned char>(code));
    if (effect == KeyEffect::Ignored) {
        return hand("");
    }
    if (effect == KeyEffect::Moved && page.loop.state() == LoopState::Paused) {
        drawPicture();
    }
    return status();
}

// A touch of the picture at (x, y) in normalized device coordinates (-1 to
// 1 across the canvas, y up): a drop at the grid point under it, which
// falls before the next frame's step and goes into the flight. Returns the
// status, or an empty string for a touch that misses the water, which
// changes nothing.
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
    return status();
}

// Shows the water in the look named ("plain" or "pool") from now on, the
// picture of a water that is not running drawn again in it; the flight and
// the water go on as they were. A look this browser cannot show (the pool
// without WebGL 2) leaves the one shown, and the status's message says why
// until another look is set or the water starts again. Returns the status.
EMSCRIPTEN_KEEPALIVE const char* tidewellSetLook(const char* name)
{
    Look look = Look::Plain;
    std::string problem = parseLook(parameterName(&FlightLink::look), name, look);
    if (problem.empty() && page.started && !setLook(look, problem)) {
        problem = "The " + std::string(lookName(look)) + " look cannot be shown here: " + problem;
    }
    page.lookProblem = problem;
    if (page.started && problem.empty()) {
        page.look = look;
        if (!page.loop.running()) {
            drawPicture();
        }
    }
    return status();
}

// The link that replays the flight up to the frame shown (flightLinkTo), as
// one JSON record: fragment (the link's, with its '#', or empty) and flight
// (each parameter's value, or null where the link has none). While the
// water runs or waits, the keys pressed since the frame shown was drawn,
// which no step has shown yet, are not in it.
EMSCRIPTEN_KEEPALIVE const char* tidewellShare()
{
    const FlightLink link = flightLinkTo(page.loop.frameNumber(), page.loop.stopReason() == StopReason::Escaped,
                                         sizeText(), page.loop.keys(), page.loop.drops(), page.look);
    std::string flight;
    for (const FlightParameter& parameter : FlightParameters) {
        const FlightLink::Value& value = link.*(parameter.value);
        flight += std::string(flight.empty() ? "" : ",") + json(parameter.name) + ":" +
                  (value.given ? json(value.text) : "null");
    }
    return hand("{\"fragment\":" + json(flightLinkFragment(link)) + ",\"flight\":{" + flight + "}}");
}

// The water's fingerprint, as tidewell-water-checksum prints it.
EMSCRIPTEN_KEEPALIVE const char* tidewellChecksum() { return hand(checksumText(waterChecksum(points))); }

// The camera and the last frame's matrices, for tests to hold against the
// desktop's (viewer/view_state.h).
EMSCRIPTEN_KEEPALIVE const char* tidewellViewState() { return hand(viewStateText(camera, lastMatrices())); }
}
