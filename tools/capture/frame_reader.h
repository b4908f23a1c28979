#pragma once

// Reads the frames the drawing keeps back from the GPU side on a thread of
// its own and hands them to the output in the order drawn, so that the
// drawing thread only draws: it waits only when every framebuffer of the
// ring still holds a frame to be read, which happens when the output's
// buffers are all in use.

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>

#include "frame_output.h"
#include "hand_off.h"
#include "headless_gl.h"
#include "stage_time.h"

class FrameReader {
public:
    FrameReader(HeadlessGl& gl, FrameOutput& output);
    FrameReader(const FrameReader&) = delete;
    FrameReader& operator=(const FrameReader&) = delete;
    ~FrameReader() { stop(); }

    // Starts the thread, which reads through the context that
    // gl.createReaderContext made; false with the reason in error.
    bool start(std::string& error);

    // Drawing thread: binds a framebuffer for the next frame, waiting while
    // it still holds a frame to be read. False with the output's first
    // error once it has failed.
    bool beginFrame(std::string& error);
    // Drawing thread: the frame just drawn, the frame loop's number, goes
    // to the output.
    void keep(std::int64_t number);

    // Waits until every frame kept has gone to the output; false as for
    // beginFrame.
    bool finish(std::string& error);
    // Where the time went, for --stats: "waiting for a framebuffer 0.31 s;
    // reading back 1.20 s, waiting for a frame buffer 0.05 s".
    std::string stageTimes() const;

    // Gives up: frames not yet read are dropped. The output must be
    // abandoned first, so that a wait for one of its buffers ends.
    void stop();

private:
    // A framebuffer of the ring, and the frame it holds while it waits to
    // be read.
    struct Kept {
        int slot = 0;
        void* fence = nullptr;  // until the frame is read, or dropped
        std::int64_t number = 0;
    };

    void readFrames();
    void endThread();

    HeadlessGl& gl_;
    FrameOutput& output_;
    StageTime waitingForFramebuffer_, reading_, waitingForBuffer_;
    std::thread thread_;
    // The ring's framebuffers between the drawing thread and the reader:
    // free, or holding a frame in the order drawn.
    HandOff<Kept> framebuffers_;
    Kept ring_[HeadlessGl::MaxRingSize];
    Kept* drawing_ = nullptr;          // the framebuffer bound for drawing
    std::atomic<bool> failed_{false};  // the output failed: nothing more is read
};
