/*
 * Writes frames as PNG files, one per frame in a directory or a single file for a still. Each
 * writer thread pops a frame from the shared queue, encodes it into its own AtomicFile, gives the
 * buffer back and waits for its turn to commit, so encoding overlaps while files appear in the
 * order submitted. The first failure stops the queue, which ends the other writers too.
 */
#include "png_output.h"

#include <algorithm>
#include <cstdio>
#include <new>
#include <system_error>

#include "atomic_file.h"
#include "png_file.h"
#include "stage_time.h"
#include "usable_cpus.h"

std::string frameFileName(std::int64_t frame)
{
    char name[40];
    std::snprintf(name, sizeof name, "frame-%06lld.png", static_cast<long long>(frame));
    return name;
}

bool isFrameFileName(const std::string& name)
{
    constexpr std::size_t prefix = 6, suffix = 4;  // "frame-", ".png"
    // At least six digits: frame-000007.png and frame-1234567.png pass, frame-7.png is too short,
    // and in frame-00000a.png the first non-digit comes before the suffix.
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
        : FrameOutput(frameBuffers(threads, static_cast<std::size_t>(width) * height * BytesPerPixel), width, height),
          out_(out),
          directory_(directory),
          threads_wanted_(threads)
    {
    }
    // Joins the writers while out_, encoding_ and the other members they use still exist; the base
    // destructor runs after those are gone.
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
            // Earlier threads of the loop may already be waiting in pop; abandon stops the queue
            // and joins them.
            abandon();
            error = "could not start the PNG encoder threads: " + failure.code().message();
            return false;
        }
        return true;
    }

private:
    void encodeFrames()
    {
        try {
            encodeEach();
        } catch (const std::bad_alloc&) {
            // An exception leaving a thread's function would end the process; fail instead stops
            // the queue, which also wakes writers waiting for this frame's turn.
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
            const TopDownRows rows = topDownRows(frame->pixels.data(), width_, height_);
            bool encoded = false;
            {
                const Timed timed(encoding_);
                encoded = file.create(path, error) &&
                          encodePng(file, width_, height_, rows.top, rows.step, frame->format, error);
            }
            // Given back before the wait for the turn: the pixels are no longer needed, so the
            // next frame can be read into this buffer meanwhile.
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
                const Timed timed(encoding_);
                committed = file.commit(error, !directory_);
            }
            if (!committed) {
                // No endTurn is needed: fail stops the queue, so waitTurn returns false for later
                // frames and their files are not committed.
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

std::unique_ptr<FrameOutput> makePngOutput(const OutputSettings& settings)
{
    return std::make_unique<PngOutput>(settings.path, settings.kind == OutputKind::Frames, pngEncoderThreads(settings),
                                       settings.width, settings.height);
}

unsigned pngEncoderThreads(const OutputSettings& settings)
{
    if (settings.threads > 0) {
        return settings.threads;
    }
    const unsigned cores = usableCpus();
    // 8 usable CPUs give 7 writers; a single one still gives 1, since without a writer no frame
    // would be popped.
    return cores > 1 ? cores - 1 : 1;
}

MemoryNeed pngOutputNeed(const OutputSettings& settings)
{
    const std::uint64_t pixels = static_cast<std::uint64_t>(settings.width) * settings.height;
    const std::size_t frameBytes = static_cast<std::size_t>(pixels) * BytesPerPixel;
    const unsigned writers = pngEncoderThreads(settings);
    const std::size_t buffers = frameBuffers(writers, frameBytes);
    // A frame being encoded is filtered, then compressed, into memory of
    // its own, each about its size; no more are encoded at once than there
    // are buffers.
    const std::size_t encoding = std::min<std::size_t>(writers, buffers);
    MemoryNeed need;
    // Buffers hold BytesPerPixel a pixel, the two encoding copies 3 each. At 3840 x 2160 with 15
    // writers, FrameMemoryBudget allows 8 buffers of 33,177,600 bytes, so 8 frames encode at once:
    // 265,420,800 + 398,131,200 = 663,552,000 bytes.
    need.memory = buffers * static_cast<std::uint64_t>(frameBytes) + 2 * 3 * pixels * encoding;
    need.addressSpace = need.memory;
    need.threads = writers;
    return need;
}
