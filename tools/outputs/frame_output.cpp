#include "frame_output.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>

FrameQueue::FrameQueue(std::size_t buffers, std::size_t frameBytes)
{
    for (std::size_t i = 0; i < buffers; ++i) {
        frames_.push_back(std::make_unique<Frame>());
        frames_.back()->pixels.resize(frameBytes);
        add(frames_.back().get());
    }
}

FrameOutput::FrameOutput(std::size_t buffers, int width, int height)
    : queue_(buffers, static_cast<std::size_t>(width) * height * BytesPerPixel), width_(width), height_(height)
{
}

FrameOutput::~FrameOutput() { abandon(); }

bool FrameOutput::finish(std::string& error)
{
    queue_.close();
    joinAll();
    error = firstError();
    if (!error.empty()) {
        return false;
    }
    // Abandoned: nothing more is made whole.
    if (queue_.stopped()) {
        error = "the output was abandoned";
        return false;
    }
    if (!complete(error)) {
        fail(error);
        return false;
    }
    return true;
}

bool FrameOutput::complete(std::string&) { return true; }

std::string FrameOutput::firstError() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return error_;
}

void FrameOutput::abandon()
{
    queue_.stop();
    joinAll();
    discard();
}

void FrameOutput::discard() {}

long FrameOutput::written() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return written_;
}

void FrameOutput::fail(const std::string& error)
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (error_.empty()) {
            error_ = error;
        }
    }
    queue_.stop();
}

void FrameOutput::wrote()
{
    std::lock_guard<std::mutex> lock(mutex_);
    ++written_;
}

void FrameOutput::joinAll()
{
    for (std::thread& thread : threads_) {
        if (thread.joinable()) {
            thread.join();
        }
    }
    threads_.clear();
}

void yieldToTheDrawing()
{
    // Linux gives each thread its own nice value. The drawing is the one
    // chain that sets the pace, and llvmpipe draws it on every core; the
    // writers catch up in the gaps. Beside other programs' work, though, a
    // writer far below them gets next to nothing: at nice 10 (a tenth of a
    // normal thread's share) a 3840 x 2160 MP4 on 7 busy CPUs took 1.1 to 1.2
    // times the same stream piped into a libx264 of normal priority, at 4
    // (two fifths) as long, while the drawing still comes first.
    setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), WriterNiceness);
}

std::size_t frameBuffers(unsigned writers, std::size_t frameBytes)
{
    // One frame per writer, one being read back and one waiting in the
    // queue, so that a writer never waits for the drawing while it can.
    const std::size_t wanted = writers + 2;
    const std::size_t affordable = FrameMemoryBudget / std::max<std::size_t>(frameBytes, 1);
    return std::max<std::size_t>(2, std::min(wanted, affordable));
}
