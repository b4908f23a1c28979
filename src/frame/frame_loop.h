#pragma once

#include <cstdint>
#include <vector>

#include "frame/key_script.h"
#include "viewer/keyboard.h"

// The one frame loop that every front end drives: the window's idle
// handler, the capture tool, the page and the tests. The front end decides
// when a frame happens and what a stop means for it (the window exits, the
// capture tool finishes its file, the page shows a message); the loop
// decides what a frame is. No GL: drawing is the front end's function,
// called at the one point of the frame where the picture is made.

// Whether the loop runs, and if not, why it stopped.
enum class LoopState {
    Running,
    FrameLimit,  // the frame asked for has been drawn
    Escaped,     // Esc, pressed or scripted
    Signalled,   // the front end was asked to stop (a signal)
};

class FrameLoop {
public:
    // The water at rest, the clock at 0, the camera at its start: frame 0,
    // the still surface, drawn by drawStill when given; then the script's
    // keys for frame 0. lastFrame 0 runs on for ever; otherwise the script's
    // keys must come before it. Every start gives the same first frame.
    void start(std::int64_t lastFrame = 0, std::vector<ScriptedKey> script = {}, void (*drawStill)() = nullptr);

    // One idle call while running: one simulation step, draw (when given) to
    // make the picture, then the script's keys for the new frame, then the
    // frame limit. Does nothing once stopped.
    void frame(void (*draw)());

    // A key pressed now, between frames, as the key table has it; Esc stops
    // the loop. Ignored once stopped.
    KeyEffect press(unsigned char key);

    // Told of every key the loop handles while running, from the script or
    // pressed, with the frame it came after and what it did: for a front end
    // that keeps a record of the flight.
    using KeyListener = void (*)(std::int64_t frame, unsigned char key, KeyEffect effect, bool scripted);
    void listen(KeyListener listener) { listener_ = listener; }

    // A stop asked for from outside the loop.
    void stopBySignal();

    // Whether the next frame is the last: the frame limit, or the script's
    // Esc after it. For front ends that draw only the last of many frames.
    bool nextFrameIsLast() const;

    LoopState state() const { return state_; }
    bool running() const { return state_ == LoopState::Running; }
    // The last frame made; 0 is the still surface before the first step.
    std::int64_t frameNumber() const { return frame_; }
    std::int64_t lastFrame() const { return lastFrame_; }

private:
    KeyEffect handle(unsigned char key, bool scripted);
    void scriptedKeys();

    LoopState state_ = LoopState::Running;
    std::int64_t frame_ = 0;
    std::int64_t lastFrame_ = 0;
    KeyCursor script_;
    KeyListener listener_ = nullptr;
};
