#pragma once

#include <cstdint>
#include <vector>

#include "frame/drop_script.h"
#include "frame/key_script.h"
#include "frame/snapshots.h"

// The one frame loop that every front end drives: the window's idle
// handler, the capture tool, the page and the tests. The front end decides
// when a frame happens and what a stop means for it (the window exits, the
// capture tool finishes its file, the page shows a message); the loop
// decides what a frame is, and owns the run's state: running, paused or
// stopped, and why. No GL: drawing is the front end's function, called at
// the one point of the frame where the picture is made.

// Whether the run goes on by itself, waits, or has ended.
enum class LoopState {
    Running,
    Paused,   // frames only by step or seek; keys still move the camera
    Stopped,  // for good, until the next start; stopReason says why
};

enum class StopReason {
    None,        // not stopped
    FrameLimit,  // the frame asked for has been drawn
    Escaped,     // Esc, pressed or scripted
    Signalled,   // the front end was asked to stop (a signal)
};

// What a key handled by the loop did.
enum class KeyEffect {
    Moved,    // one camera verb ran
    Ignored,  // not a key of the table, or the run has stopped
    Quit,     // Esc: the run stopped
};

// A front end's drawing: a function and its context, called with the
// number of the frame it draws (0 is the still surface). Empty: nothing is
// drawn.
class DrawCall {
public:
    DrawCall() = default;
    DrawCall(void (*function)(void* context, std::int64_t frame), void* context)
        : function_(function), context_(context)
    {
    }
    // Any callable taking the frame number, which must outlive the call.
    template <class Callable>
    explicit DrawCall(Callable& callable)
        : function_([](void* context, std::int64_t frame) { (*static_cast<Callable*>(context))(frame); }),
          context_(&callable)
    {
    }
    explicit operator bool() const { return function_ != nullptr; }
    void operator()(std::int64_t frame) const
    {
        if (function_ != nullptr) {
            function_(context_, frame);
        }
    }

private:
    void (*function_)(void*, std::int64_t) = nullptr;
    void* context_ = nullptr;
};

// A DrawCall of a plain function that needs neither context nor frame
// number: loop.frame(drawWith<drawFrame>()).
template <void (*Draw)()>
DrawCall drawWith()
{
    return DrawCall([](void*, std::int64_t) { Draw(); }, nullptr);
}

// What a run is given to do: keys and drops at their frames.
struct Flight {
    Flight(std::vector<ScriptedKey> keys = {}, std::vector<ScriptedDrop> drops = {})
        : keys(std::move(keys)), drops(std::move(drops))
    {
    }
    std::vector<ScriptedKey> keys;
    std::vector<ScriptedDrop> drops;
};

class FrameLoop {
public:
    // A run kept as a timeline remembers every key it handles and keeps
    // snapshots (RunSnapshots: at most RunSnapshots::Bytes), so that seek
    // can go back to where it was; without, a seek back starts again from
    // frame 0 with the script's keys only, and the loop allocates nothing as
    // it runs.
    void keepTimeline(bool keep) { timeline_ = keep; }

    // The water at rest, the clock at 0, the camera at its start: frame 0,
    // the still surface, drawn by drawStill; then the flight's keys for
    // frame 0. Running, at the speed set. lastFrame 0 runs on for ever;
    // otherwise the flight's keys must come before it (or end with Esc
    // there) and its drops before it. Every start gives the same first
    // frame.
    void start(std::int64_t lastFrame = 0, Flight flight = {}, DrawCall drawStill = {});

    // One frame while running: the drops that came after the last frame,
    // one simulation step, draw to make the picture, then the flight's keys
    // for the new frame, then the frame limit. Does nothing while paused or
    // stopped.
    void frame(DrawCall draw = {});

    // One animation frame of the front end, at the speed set: as many
    // frames as the speed gives for it (none, one or several), with only
    // the last drawn. Returns how many frames were made. Running only.
    int tick(DrawCall draw);
    // The frames the next tick makes, taken from the speed's count, for a
    // front end that makes them itself (each drawn, for a recording).
    int framesForTick();

    // Frames per tick as a fraction, numerator / denominator, both from 1
    // to 64: 1/4 makes a frame every fourth tick, 4/1 four a tick.
    void setSpeed(int numerator, int denominator);
    // Frames per tick as setSpeed set them (1 until it is called).
    double speed() const { return static_cast<double>(speedNumerator_) / speedDenominator_; }

    // Running to paused and back; neither changes the frame.
    void pause();
    void resume();
    // One frame while paused, drawn; the run stays paused (unless the frame
    // stops it). Does nothing otherwise.
    void step(DrawCall draw);

    // Shows frame `target`, drawn: the water, the clock and the camera as
    // they were once its keys were handled. Back (a timeline only) it
    // restores the nearest snapshot and steps on; forward it steps without
    // drawing, past the furthest frame too, where the water runs on with
    // the flight's keys and drops. A stopped run becomes paused at a frame
    // before its stop; the target is held to the frame limit and, in a
    // flight Esc stopped, to that Esc. A key pressed after seeking back
    // replaces what the flight held after that frame. Returns the frame
    // shown.
    std::int64_t seek(std::int64_t target, DrawCall draw);

    // The same seek in slices, for a front end that must answer between
    // them on a far one. beginSeek sets out (a seek back restores its
    // snapshot at once) and returns the frame it will land on, or the frame
    // shown when it lands there already (drawn then) or a signal stopped the
    // run; seekOn steps at most `frames` frames on and, once there, draws
    // and ends the seek, returning true; endSeek ends it at the frame
    // reached, drawn. draw must outlive the seek. While a seek is under way
    // the run keeps its state (running or paused, which it takes up where
    // it lands), frame and tick make nothing, and every other call (pause,
    // resume, step, a key that acts, drop, stop, start, another seek) ends
    // it, at the frame reached.
    std::int64_t beginSeek(std::int64_t target, DrawCall draw);
    bool seekOn(std::int64_t frames);
    void endSeek();
    bool seeking() const { return seekTarget_ >= 0; }
    // The frame a seek under way lands on; -1 for none.
    std::int64_t seekTarget() const { return seekTarget_; }

    // A key pressed now, between frames, as the key table has it: running
    // or paused, it moves the camera (the front end redraws a paused one);
    // Esc stops the run. Ignored once stopped.
    KeyEffect press(unsigned char key);

    // A drop at interior grid point (column, row), touched now: it falls
    // before the next frame's step, as a scripted drop after the frame
    // shown does, and goes into the flight there. False, and nothing done,
    // for a point that is not interior or once stopped.
    bool drop(int column, int row);

    // A stop asked for from outside the loop.
    void stop(StopReason reason);

    // Whether the next frame is the last: the frame limit, or the flight's
    // Esc after it. For front ends that draw only the last of many frames.
    bool nextFrameIsLast() const;

    LoopState state() const { return state_; }
    StopReason stopReason() const { return reason_; }
    bool running() const { return state_ == LoopState::Running; }
    // The last frame made; 0 is the still surface before the first step.
    std::int64_t frameNumber() const { return frame_; }
    std::int64_t lastFrame() const { return lastFrame_; }
    // The furthest frame this run has reached: the end of its timeline.
    std::int64_t furthestFrame() const { return furthest_; }
    // Every step this loop has made, drawn or not, since it was made: what
    // seeks cost.
    std::int64_t framesStepped() const { return stepped_; }
    // The flight: the script's keys and, in a timeline, those pressed, in
    // the order handled, with the frames they came after; its drops, the
    // script's and those touched.
    const std::vector<ScriptedKey>& keys() const { return keys_.keys(); }
    const std::vector<ScriptedDrop>& drops() const { return drops_.entries(); }

private:
    void advance(DrawCall draw);
    KeyEffect handle(unsigned char key);
    void handleFlightKeys();
    void forgetFuture();
    void restart();
    void stopAt(StopReason reason);

    LoopState state_ = LoopState::Running;
    StopReason reason_ = StopReason::None;
    std::int64_t frame_ = 0;
    std::int64_t lastFrame_ = 0;
    std::int64_t furthest_ = 0;
    std::int64_t stepped_ = 0;
    KeyCursor keys_;
    DropCursor drops_;
    Flight script_;  // the start's, for a start again
    bool timeline_ = false;
    RunSnapshots snapshots_;
    int speedNumerator_ = 1;
    int speedDenominator_ = 1;
    int speedCount_ = 0;            // the fraction of a frame carried over between ticks
    std::int64_t seekTarget_ = -1;  // the frame a seek under way lands on; -1: none
    DrawCall seekDraw_;             // the picture of the frame it lands on
};
