#pragma once

// The capture's outputs and what they share. The drawing thread hands each
// frame kept, RGB bottom row first, to a FrameOutput (nextBuffer, submit),
// whose writer threads take them through a FrameQueue in the order handed;
// then it calls finish, which waits until every file is complete and gives
// the first error, or abandon, which stops at once and leaves no partial
// file. Here too: the PNG output (a still, or a folder of frame files), the
// size of the frame pool, and the names of frame files.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "hand_off.h"

// Rows as GL reads them back, bottom row first, seen top row first: where
// the top row starts and the step in bytes from a row to the one below it.
struct TopDownRows {
    unsigned char* top;
    std::ptrdiff_t step;
};
inline TopDownRows topDownRows(unsigned char* bottomUp, int width, int height)
{
    const std::ptrdiff_t row = static_cast<std::ptrdiff_t>(width) * 3;
    return {bottomUp + (height - 1) * row, -row};
}

// One drawn frame on its way out: RGB, bottom row first, as GL reads it.
struct Frame {
    std::int64_t number = 0;  // the idle call that drew it
    std::vector<unsigned char> rgb;
};

// The queue between the drawing thread and the writers (HandOff), owning
// its fixed set of frame buffers.
class FrameQueue : public HandOff<Frame> {
public:
    FrameQueue(std::size_t buffers, std::size_t frameBytes);

private:
    std::vector<std::unique_ptr<Frame>> frames_;
};

// Where the capture's frames go: writer threads behind a FrameQueue. The
// drawing thread calls nextBuffer and submit for each frame, then finish;
// or abandon to stop with nothing more written.
class FrameOutput {
public:
    FrameOutput(std::size_t buffers, int width, int height);
    FrameOutput(const FrameOutput&) = delete;
    FrameOutput& operator=(const FrameOutput&) = delete;
    // Abandons the output unless finish was called.
    virtual ~FrameOutput();

    // Starts the writer threads; false with the reason in error (nothing is
    // left behind).
    virtual bool start(std::string& error) = 0;

    // A buffer to read the next frame into, or nullptr when a writer has
    // failed (finish then gives its error).
    Frame* nextBuffer() { return queue_.acquire(); }
    void submit(Frame* frame) { queue_.push(frame); }

    // Waits until every submitted frame is written and every file complete.
    // False with the first writer's error ("PATH: reason") otherwise.
    bool finish(std::string& error);

    // Stops at once: files not yet complete are removed.
    void abandon();

    // Files or videos completed so far.
    long written() const;

    // Where the writers' time went, for --stats: "encoding 12.3 s on 14
    // threads".
    virtual std::string stageTimes() const = 0;

protected:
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
constexpr int WriterNiceness = 10;

// PNG files, one per frame: the still's path, or frame-NNNNNN.png in a
// directory. A pool of encoder threads; files are renamed into place in
// frame order, so what exists at any moment is a run of complete frames.
std::unique_ptr<FrameOutput> makePngOutput(const std::string& out, bool directory, int width, int height);

// The encoder threads a PNG output starts: the cores the drawing thread
// leaves, at least one.
unsigned pngEncoderThreads();

// The name of a frame's file in a frame folder: frame-000123.png.
std::string frameFileName(std::int64_t frame);
// Whether name is one that frameFileName gives.
bool isFrameFileName(const std::string& name);

// The frame buffers an output with this many writer threads keeps for
// frames of frameBytes: enough to keep every writer busy, within
// FrameMemoryBudget, and never fewer than 2.
std::size_t frameBuffers(unsigned writers, std::size_t frameBytes);
constexpr std::size_t FrameMemoryBudget = std::size_t{256} << 20;  // bytes of frame buffers
