/*
 * Carries frames through a fixed set of buffers to threads that encode them in parallel and commit
 * them as PNG files in frame order. A writer pops a frame with its sequence number, encodes it
 * into a temporary file, gives the buffer back, waits for its turn, commits, and then passes the
 * turn on. The first error is kept under mutex_ and stops the queue; finish returns it after
 * joining the writers. The threads use members of the derived class, so they must be joined before
 * that part of the object is destroyed.
 */
#include "frame_output.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <new>
#include <system_error>

#include "atomic_file.h"
#include "png_file.h"
#include "stage_time.h"
#include "usable_cpus.h"

FrameQueue::FrameQueue(std::size_t buffers, std::size_t frameBytes)
{
    for (std::size_t i = 0; i < buffers; ++i) {
        // frames_ owns the buffers and add gets a plain pointer, which stays valid when frames_
        // grows because the Frame itself does not move.
        frames_.push_back(std::make_unique<Frame>());
        frames_.back()->rgb.resize(frameBytes);
        add(frames_.back().get());
    }
}

FrameOutput::FrameOutput(std::size_t buffers, int width, int height)
    : queue_(buffers, static_cast<std::size_t>(width) * height * 3), width_(width), height_(height)
{
}

FrameOutput::~FrameOutput() { abandon(); }

// The join comes before error_ is read, so that a failure on the last frames is still reported.
bool FrameOutput::finish(std::string& error)
{
    queue_.close();
    joinAll();
    std::lock_guard<std::mutex> lock(mutex_);
    error = error_;
    return error_.empty();
}

// May run twice, from a derived destructor and then the base one: joinAll leaves threads_ empty,
// so the second call has nothing to join.
void FrameOutput::abandon()
{
    queue_.stop();
    joinAll();
}

long FrameOutput::written() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return written_;
}

// Later errors are dropped. The queue is stopped after mutex_ is released, so that it is not
// entered with that lock held.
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
    // writers catch up in the gaps.
    setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), WriterNiceness);
}

unsigned pngEncoderThreads()
{
    const unsigned cores = usableCpus();
    return cores > 1 ? cores - 1 : 1;
}

std::size_t frameBuffers(unsigned writers, std::size_t frameBytes)
{
    // One frame per writer, one being read back and one waiting in the
    // queue, so that a writer never waits for the drawing while it can.
    const std::size_t wanted = writers + 2;
    // The inner max avoids a division by zero. Seven writers want 9 buffers; a budget that holds 4
    // frames gives 4, and one that holds none still gives 2.
    const std::size_t affordable = FrameMemoryBudget / std::max<std::size_t>(frameBytes, 1);
    return std::max<std::size_t>(2, std::min(wanted, affordable));
}

// Pads to at least six digits: 42 gives frame-000042.png, and a longer number widens the name.
std::string frameFileName(std::int64_t frame)
{
    char name[40];
    std::snprintf(name, sizeof name, "frame-%06lld.png", static_cast<long long>(frame));
    return name;
}

// The first character after the prefix that is not a digit must be the suffix's dot: in
// frame-000042.png it is at 12, which is 16 - 4.
bool isFrameFileName(const std::string& name)
{
    constexpr std::size_t prefix = 6, suffix = 4;  // "frame-", ".png"
    return name.size() >= prefix + 6 + suffix && name.compare(0, prefix, "frame-") == 0 &&
           name.compare(name.size() - suffix, suffix, ".png") == 0 &&
           name.find_first_not_of("0123456789", prefix) == name.size() - suffix;
}

namespace {

std::string framePath(const std::string& directory, std::int64_t frame)
{
    return directory + "/" + frameFileName(frame);
}

class PngOutput : public FrameOutput {
public:
    PngOutput(const std::string& out, bool directory, unsigned threads, int width, int height)
        : FrameOutput(frameBuffers(threads, static_cast<std::size_t>(width) * height * 3), width, height),
          out_(out),
          directory_(directory),
          threads_wanted_(threads)
    {
    }
    ~PngOutput() override { abandon(); }

    bool start(std::string& error) override
    {
        try {
            for (unsigned i = 0; i < threads_wanted_; ++i) {
                threads_.emplace_back([this] {
                    yieldToTheDrawing();
                    encodeFrames();
                });
            }
        } catch (const std::system_error& failure) {
            // Threads started before the failure are already running and have to be stopped and
            // joined.
            abandon();
            error = "could not start the PNG encoder threads: " + failure.code().message();
            return false;
        }
        return true;
    }

private:
    void encodeFrames()
    {
        // An exception that left the thread's function would end the whole process.
        try {
            encodeEach();
        } catch (const std::bad_alloc&) {
            fail(out_ + ": out of memory");
        }
    }

    void encodeEach()
    {
        Frame* frame = nullptr;
        long sequence = 0;
        while (queue_.pop(frame, sequence)) {
            AtomicFile file;
            std::string error;
            const std::string path = directory_ ? framePath(out_, frame->number) : out_;
            const TopDownRows rows = topDownRows(frame->rgb.data(), width_, height_);
            bool encoded = false;
            {
                const Timed timed(encoding_);
                encoded = file.create(path, error) && encodePng(file, width_, height_, rows.top, rows.step, error);
            }
            // The pixels are no longer needed once encoded, so the buffer is free for another
            // frame while this thread waits for its turn.
            queue_.release(frame);
            if (!encoded) {
                // Reported in frame order, as files are renamed: the error of
                // the first frame that failed, whichever thread met its own
                // failure first.
                if (queue_.waitTurn(sequence)) {
                    fail(error);
                }
                return;
            }
            // Encoded in parallel, renamed in frame order.
            if (!queue_.waitTurn(sequence)) {
                return;
            }
            bool committed = false;
            {
                // Timed apart from the encoding, so that the wait for the turn is not counted.
                const Timed timed(encoding_);
                // A single picture is the whole output, so its commit also completes the run; in a
                // directory more frames may follow.
                committed = file.commit(error, !directory_);
            }
            if (!committed) {
                fail(error);
                return;
            }
            wrote();
            queue_.endTurn();
        }
    }

    std::string stageTimes() const override
    {
        char text[80];
        std::snprintf(text, sizeof text, "encoding and writing PNG files %.2f s on %u threads", encoding_.seconds(),
                      threads_wanted_);
        return text;
    }

    const std::string out_;
    const bool directory_;
    const unsigned threads_wanted_;
    StageTime encoding_;
};

}  // namespace

std::unique_ptr<FrameOutput> makePngOutput(const std::string& out, bool directory, int width, int height)
{
    return std::make_unique<PngOutput>(out, directory, pngEncoderThreads(), width, height);
}
