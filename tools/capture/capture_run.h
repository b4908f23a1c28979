#pragma once

// A capture: the frame loop run to its end with no display, the frames
// wanted drawn into a ring of framebuffers, read back on a thread of their
// own (FrameReader) and handed to an output (FrameOutput), whose writers
// encode them. The drawing thread only draws; every other stage runs behind
// it on a bounded queue. One CaptureRun is one run, made on the thread that
// draws:
//
//   open    OpenGL (context, framebuffers, reading context), the water and
//           the render state, then the output started and the reader.
//   run     the frame loop from its start to its end; only the frames
//           wanted are drawn, the others stepped with their keys and drops.
//           Then, in this order, in one place (end):
//             1. the reader hands the output every frame kept; or, when a
//                writer failed or a stop was asked, the output is abandoned
//                first (so that the reader's wait for one of its buffers
//                ends) and the reader stopped;
//             2. the output's finish joins its writers and commits what is
//                whole (a still, a video; frame files commit as they go);
//             3. the reader goes, then the output, closing its file: a
//                pipe's reader sees the end once the OutputTarget is
//                released too.
//
// The water and the render state are the program's globals: one run at a
// time in a process. Errors are one line in error.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "frame/frame_loop.h"
#include "frame/look.h"
#include "frame_output.h"
#include "frame_reader.h"
#include "headless_gl.h"
#include "output_settings.h"
#include "stage_time.h"

class CaptureRun {
public:
    // What the run is to do besides its frames, each optional.
    struct Hooks {
        // Whether frame (1 ... last) goes to the output; empty: every frame.
        std::function<bool(std::int64_t)> wanted;
        // Polled before each frame: true ends the run as a stop.
        std::function<bool()> stopRequested;
        // After each frame, drawn or stepped.
        std::function<void(std::int64_t)> frameDone;
    };

    // The run draws its frames in look.
    explicit CaptureRun(Look look = Look::Plain) : look_(look) {}
    CaptureRun(const CaptureRun&) = delete;
    CaptureRun& operator=(const CaptureRun&) = delete;
    ~CaptureRun();

    // Makes the drawing ready for frames of settings' size, then starts
    // output (made from the same settings, or a test's own). False with the
    // reason in error; badInput then tells whether the settings were at
    // fault (a size this OpenGL cannot draw, an output that cannot start)
    // rather than the graphics.
    bool open(const OutputSettings& settings, std::unique_ptr<FrameOutput> output, std::string& error, bool& badInput);

    // Runs the frame loop up to frame last with flight, then ends the
    // output. False with the reason in error when a writer failed or a stop
    // was asked ("stopped").
    bool run(std::int64_t last, const Flight& flight, const Hooks& hooks, std::string& error);

    // After run: the last frame the loop made (Esc may end it early), the
    // files or videos completed, and for --stats where the time went.
    std::int64_t lastFrame() const { return lastFrame_; }
    long written() const { return written_; }
    const std::string& stageTimes() const { return stageTimes_; }

private:
    bool drawFrames(std::int64_t last, const Flight& flight, const Hooks& hooks, std::string& error);
    bool end(bool drawn, std::string& error);

    bool prepareDrawing(const OutputSettings& settings, std::string& error);

    Look look_;
    int width_ = 0;
    int height_ = 0;
    HeadlessGl gl_;
    std::unique_ptr<FrameOutput> output_;
    std::unique_ptr<FrameReader> reader_;  // holds output_, so goes first
    StageTime drawing_;
    std::int64_t lastFrame_ = 0;
    long written_ = 0;
    std::string stageTimes_;
};
