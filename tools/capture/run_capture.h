#pragma once

// A capture from its first check to its last file, in one call, for any
// front end. In this order:
//
//   1. the run's end begun (beginRun): nothing stopped or complete, no
//      temporary file of an earlier run in one process taken for its own;
//   2. the checks: the output can be written here (canWrite), and the run
//      fits in memory and under an address-space limit (each piece's
//      MemoryNeed added up);
//   3. the target checked, made and held (OutputTarget::prepare);
//   4. the run (CaptureRun): open, then run, which ends the output;
//   5. a folder made for frames kept once it holds them, then the target
//      released (a pipe's reader sees the end);
//   6. the run completed (completeRun): a stop that comes later is too late
//      to undo it.
//
// The front end parses what it is asked, asks for a stop, shows progress
// and words the result; the messages name the settings by
// settings.output.names. Nothing here prints or exits. One run at a time in
// a process: the water and the render state are the program's globals.

#include <cstdint>
#include <functional>
#include <string>

#include "frame/frame_loop.h"
#include "frame/look.h"
#include "output_settings.h"

// What a capture is asked for.
struct CaptureSettings {
    OutputSettings output;
    std::int64_t frames = 0;  // the last frame, the frame of the frames-th step, >= 1
    // The first frame written, 1 <= from <= frames: those before it are
    // stepped with the flight's keys and drops but not drawn, so that pieces
    // of one flight, each from its own first frame, join into one run.
    std::int64_t from = 1;
    std::int64_t every = 0;   // 0: the last frame only (a still) or every frame (a video); else every K-th frame
    Look look = Look::Plain;  // how the frames are drawn
};

// Whether frame (1 ... settings.frames) goes into the output: none before
// settings.from; then a still takes only the last, a folder or a video
// every every-th, counted from frame 1 (every frame when every is 0).
bool frameWanted(const CaptureSettings& settings, std::int64_t frame);

// What the front end does during the run, each optional.
struct CaptureHooks {
    // Polled before each frame: true ends the run as a stop.
    std::function<bool()> stopRequested;
    // After each frame, drawn or stepped.
    std::function<void(std::int64_t)> frameDone;
    // A pipe has no reader yet: the run waits for one, before any frame.
    std::function<void()> waiting;
};

enum class CaptureEnd {
    Done,            // the output is complete
    NoGraphics,      // no EGL, OpenGL or encoder for the output here
    BadSettings,     // the settings, the target or the writing failed
    Stopped,         // a stop was asked (stopRequested, or stopCommits): nothing partial stays
    NothingWritten,  // Esc in the key script ended the run before anything was written
};

struct CaptureResult {
    CaptureEnd end = CaptureEnd::Done;
    std::string error;           // one line, for every end but Done
    std::int64_t lastFrame = 0;  // the last frame the loop made (Esc may end it early)
    long written = 0;            // files or videos completed
    std::string stageTimes;      // where the time went; empty when no frame was drawn
};

CaptureResult runCapture(const CaptureSettings& settings, const Flight& flight, const CaptureHooks& hooks);
