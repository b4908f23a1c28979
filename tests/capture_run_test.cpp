// A capture run over a fake output: which frames it hands over and in what
// order, and how a writer's failure or a stop ends it; and whole captures,
// one after another in one process, each with its own end.
#include "capture_run.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "atomic_file.h"
#include "process.h"
#include "run_capture.h"

namespace {

constexpr int Width = 64, Height = 48;

// What a FakeOutput saw, kept by the test: the output itself goes with the
// run.
struct Seen {
    std::vector<std::int64_t> numbers;  // of the frames handed, in order
    std::vector<unsigned char> last;    // the last frame's pixels
    bool completed = false;
};

// One writer thread that keeps what it is handed, and fails at frame
// failAt (0: never).
class FakeOutput : public FrameOutput {
public:
    FakeOutput(Seen& seen, std::int64_t failAt) : FrameOutput(2, Width, Height), seen_(seen), failAt_(failAt) {}
    ~FakeOutput() override { abandon(); }

    bool start(std::string&) override
    {
        threads_.emplace_back([this] { take(); });
        return true;
    }
    std::string stageTimes() const override { return "faking"; }

private:
    void take()
    {
        Frame* frame = nullptr;
        long sequence = 0;
        while (queue_.pop(frame, sequence)) {
            const bool failed = frame->number == failAt_;
            if (!failed) {
                seen_.numbers.push_back(frame->number);
                seen_.last = frame->pixels;
            }
            queue_.release(frame);
            if (failed) {
                fail("fake: frame " + std::to_string(failAt_) + " failed");
                return;
            }
        }
    }
    bool complete(std::string&) override
    {
        seen_.completed = true;
        wrote();
        return true;
    }

    Seen& seen_;
    const std::int64_t failAt_;
};

struct Outcome {
    bool done = false;
    std::string error;
    std::int64_t lastFrame = 0;
    long written = 0;
};

Outcome runWith(Seen& seen, std::int64_t frames, const CaptureRun::Hooks& hooks, std::int64_t failAt = 0)
{
    OutputSettings settings;
    settings.width = Width;
    settings.height = Height;
    CaptureRun run;
    Outcome outcome;
    bool badInput = false;
    if (!run.open(settings, std::make_unique<FakeOutput>(seen, failAt), outcome.error, badInput)) {
        ADD_FAILURE() << outcome.error;
        return outcome;
    }
    outcome.done = run.run(frames, {}, hooks, outcome.error);
    outcome.lastFrame = run.lastFrame();
    outcome.written = run.written();
    return outcome;
}

// Only the frames wanted are handed, in order, numbered by the frame loop;
// the output completes at the end; and a frame drawn after frames stepped
// without a picture is the same as one drawn after every frame was drawn.
TEST(CaptureRun, HandsTheFramesWantedInOrder)
{
    Seen everyThird;
    CaptureRun::Hooks hooks;
    hooks.wanted = [](std::int64_t frame) { return frame % 3 == 0; };
    std::vector<std::int64_t> done;
    hooks.frameDone = [&](std::int64_t frame) { done.push_back(frame); };
    const Outcome outcome = runWith(everyThird, 10, hooks);
    EXPECT_TRUE(outcome.done) << outcome.error;
    EXPECT_EQ(everyThird.numbers, (std::vector<std::int64_t>{3, 6, 9}));
    EXPECT_TRUE(everyThird.completed);
    EXPECT_EQ(outcome.written, 1);
    EXPECT_EQ(outcome.lastFrame, 10);
    EXPECT_EQ(done.size(), 10u);

    Seen all;
    const Outcome drawnAll = runWith(all, 9, {});
    EXPECT_TRUE(drawnAll.done) << drawnAll.error;
    ASSERT_EQ(all.numbers.size(), 9u);
    EXPECT_TRUE(all.last == everyThird.last) << "frame 9 drawn after frames stepped differs";
}

// A writer's failure ends the drawing within the frames in flight, with
// the writer's error; nothing is completed.
TEST(CaptureRun, AWriterFailureEndsTheRunWithItsError)
{
    Seen seen;
    const Outcome outcome = runWith(seen, 1000, {}, 2);
    EXPECT_FALSE(outcome.done);
    EXPECT_EQ(outcome.error, "fake: frame 2 failed");
    EXPECT_FALSE(seen.completed);
    EXPECT_EQ(outcome.written, 0);
    // Two frame buffers and the ring of framebuffers, and a frame or two on
    // its way when the failure is heard.
    EXPECT_LE(outcome.lastFrame, 2 + 2 + HeadlessGl::MaxRingSize + 2);
}

// A stop asked for ends the run before the next frame: nothing is
// completed, and the error says it was stopped.
TEST(CaptureRun, AStopEndsTheRunBeforeTheNextFrame)
{
    Seen seen;
    CaptureRun::Hooks hooks;
    std::int64_t drawn = 0;
    hooks.frameDone = [&](std::int64_t frame) { drawn = frame; };
    hooks.stopRequested = [&] { return drawn == 5; };
    const Outcome outcome = runWith(seen, 100, hooks);
    EXPECT_FALSE(outcome.done);
    EXPECT_EQ(outcome.error, "stopped");
    EXPECT_EQ(outcome.lastFrame, 5);
    EXPECT_FALSE(seen.completed);
}

// The frames a capture takes: a still only its last, a folder or a video
// every every-th, or every frame; a piece none before its first (from),
// every every-th counted from frame 1 as in the whole run.
TEST(RunCapture, TheFramesWanted)
{
    struct Case {
        OutputKind kind;
        std::int64_t every;
        std::vector<std::int64_t> wanted;  // of frames 1 ... 6
        std::int64_t from = 1;
    };
    const Case cases[] = {
        {OutputKind::Still, 0, {6}},
        {OutputKind::Mp4, 0, {1, 2, 3, 4, 5, 6}},
        {OutputKind::Y4m, 4, {4}},
        {OutputKind::Frames, 2, {2, 4, 6}},
        {OutputKind::Mkv, 0, {3, 4, 5, 6}, 3},
        {OutputKind::Frames, 2, {4, 6}, 3},
        {OutputKind::Y4m, 4, {4}, 4},
        {OutputKind::Mp4, 0, {6}, 6},
    };
    for (const Case& c : cases) {
        CaptureSettings settings;
        settings.output.kind = c.kind;
        settings.frames = 6;
        settings.every = c.every;
        settings.from = c.from;
        std::vector<std::int64_t> wanted;
        for (std::int64_t frame = 1; frame <= settings.frames; ++frame) {
            if (frameWanted(settings, frame)) {
                wanted.push_back(frame);
            }
        }
        EXPECT_EQ(wanted, c.wanted) << "every " << c.every << ", from " << c.from;
    }
}

bool holdsATemporaryFile(const std::string& folder)
{
    for (const std::string& name : directoryEntries(folder)) {
        if (name.rfind(".tidewell-", 0) == 0) {
            return true;
        }
    }
    return false;
}

// Captures one after another in one process each have an end of their
// own: the first, stopped as a stop signal stops it (stopCommits), loses
// its temporary file at once; the next writes and completes; the one after
// a complete run is stopped as the first was, and the complete video stays.
// (A video's temporary file is there from its first frame to its commit.)
TEST(RunCapture, RunsInOneProcessEachCleanUpAfterAStop)
{
    TempDir dir;
    struct Run {
        const char* name;
        bool stopped;
    };
    const Run runs[] = {{"a.y4m", true}, {"b.y4m", false}, {"c.y4m", true}};
    for (const Run& run : runs) {
        SCOPED_TRACE(run.name);
        CaptureSettings settings;
        settings.output.kind = OutputKind::Y4m;
        settings.output.path = dir.path() + "/" + run.name;
        settings.output.width = Width;
        settings.output.height = Height;
        settings.frames = 40;
        const std::string& folder = dir.path();
        bool stop = false, heldOne = false, leftOne = true;
        CaptureHooks hooks;
        hooks.frameDone = [&](std::int64_t frame) {
            if (run.stopped && frame == 10 && (heldOne = holdsATemporaryFile(folder))) {
                stop = stopCommits();
                leftOne = holdsATemporaryFile(folder);
            }
        };
        hooks.stopRequested = [&] { return stop; };
        const CaptureResult result = runCapture(settings, {}, hooks);
        if (run.stopped) {
            EXPECT_TRUE(heldOne) << "no temporary file to remove: the test proves nothing";
            EXPECT_TRUE(stop) << "the stop was refused";
            EXPECT_FALSE(leftOne) << "the stop left a temporary file";
            EXPECT_EQ(result.end, CaptureEnd::Stopped) << result.error;
            EXPECT_FALSE(holdsATemporaryFile(folder));
        } else {
            EXPECT_EQ(result.end, CaptureEnd::Done) << result.error;
            EXPECT_EQ(result.written, 1);
        }
    }
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"b.y4m"});
}

}  // namespace
