#pragma once

// Where a capture's frames go. An output is made from OutputSettings
// (make_output.h) and used from one thread, the one that hands it frames:
//
//   start         its writer threads start; false with the reason, and
//                 nothing left behind, if they cannot.
//   nextBuffer    a free frame buffer to read the next frame into (it waits
//                 while every buffer is in use), or nullptr once a writer
//                 has failed;
//   submit        the frame, filled, to the writers, in the order handed.
//   finish        no more frames: waits for the writers, then completes the
//                 output on the calling thread (a still or a video appears
//                 under its name only now); false with the first error, or
//                 after abandon.
//   abandon       stops at once; whatever is not complete is removed.
//
// Frame files in a folder are the exception to "complete at finish": each
// appears as soon as it and every frame before it are written, so that what
// a folder holds at any moment is a run of whole frames from the first.
// An output going away unfinished is abandoned. Errors read "PATH: reason".

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "hand_off.h"
#include "pixel_format.h"

// Rows as GL reads them back, bottom row first, seen top row first: where
// the top row starts and the step in bytes from a row to the one below it.
struct TopDownRows {
    unsigned char* top;
    std::ptrdiff_t step;
};
inline TopDownRows topDownRows(unsigned char* bottomUp, int width, int height)
{
    const std::ptrdiff_t row = static_cast<std::ptrdiff_t>(width) * BytesPerPixel;
    return {bottomUp + (height - 1) * row, -row};
}

// One drawn frame on its way out: 4 bytes a pixel in the order the GPU
// side keeps them, bottom row first, as GL reads it.
struct Frame {
    std::int64_t number = 0;  // the frame loop's number of the frame
    PixelFormat format = PixelFormat::Rgba;
    std::vector<unsigned char> pixels;
};

// The queue between the thread that hands frames and the writers
// (HandOff), owning its fixed set of frame buffers.
class FrameQueue : public HandOff<Frame> {
public:
    FrameQueue(std::size_t buffers, std::size_t frameBytes);

private:
    std::vector<std::unique_ptr<Frame>> frames_;
};

class FrameOutput {
public:
    FrameOutput(std::size_t buffers, int width, int height);
    FrameOutput(const FrameOutput&) = delete;
    FrameOutput& operator=(const FrameOutput&) = delete;
    virtual ~FrameOutput();

    virtual bool start(std::string& error) = 0;

    Frame* nextBuffer() { return queue_.acquire(); }
    void submit(Frame* frame) { queue_.push(frame); }

    bool finish(std::string& error);
    void abandon();

    // The first writer's error so far, or "".
    std::string firstError() const;

    // Files or videos completed so far.
    long written() const;

    // Where the writers' time went, for --stats: "encoding 12.3 s on 14
    // threads".
    virtual std::string stageTimes() const = 0;

protected:
    // Finish's last step, on its thread once every writer has ended with no
    // error: what makes the output whole (a video's commit). Nothing to do
    // by default.
    virtual bool complete(std::string& error);
    // Abandon's last step, the writers joined: what the output holds that
    // is not complete is removed (a video's temporary file). Nothing to do
    // by default: the PNG writers' files go with their threads.
    virtual void discard();

    // Records the first error and stops the queue.
    void fail(const std::string& error);
    void wrote();
    void joinAll();

    FrameQueue queue_;
    const int width_;
    const int height_;
    std::vector<std::thread> threads_;

private:
    mutable std::mutex mutex_;
    std::string error_;
    long written_ = 0;
};

// Lowers the calling writer thread's priority below the drawing's.
void yieldToTheDrawing();
constexpr int WriterNiceness = 4;

// The frame buffers an output with this many writer threads keeps for
// frames of frameBytes: enough to keep every writer busy, within
// FrameMemoryBudget, and never fewer than 2.
std::size_t frameBuffers(unsigned writers, std::size_t frameBytes);
constexpr std::size_t FrameMemoryBudget = std::size_t{256} << 20;  // bytes of frame buffers
