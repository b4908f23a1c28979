#pragma once

// Reads the frames the drawing keeps back from the GPU side on a thread of
// its own and hands them to the output in the order drawn, so that the
// drawing thread only draws: it waits only when every framebuffer of the
// ring still holds a frame to be read, which happens when the output's
// buffers are all in use.

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

#include "frame_output.h"
#include "headless_gl.h"
#include "stage_time.h"

class FrameReader {
public:
    FrameReader(HeadlessGl& gl, FrameOutput& output) : gl_(gl), output_(output) {}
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
    struct Kept {
        int slot;
        void* fence;
        std::int64_t number;
    };

    void readFrames();
    void endThread();

    HeadlessGl& gl_;
    FrameOutput& output_;
    StageTime waitingForFramebuffer_, reading_, waitingForBuffer_;
    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Kept> kept_;                 // oldest first
    bool held_[HeadlessGl::RingSize] = {};  // a kept frame not yet read
    int slot_ = 0;                          // the framebuffer bound for drawing
    bool started_ = false;                  // the thread has tried to attach the reading context
    bool closed_ = false;
    bool stopped_ = false;
    bool failed_ = false;
};
