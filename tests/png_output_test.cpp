// The PNG output on its own, from settings, with frames handed by hand.
#include "png_output.h"

#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "process.h"

namespace {

// A frame folder of width x height frames at dir, written by four encoder
// threads whatever the machine has, so that frames are encoded side by
// side even on one or two CPUs.
OutputSettings folderOf(const std::string& dir, int width, int height)
{
    OutputSettings settings;
    settings.kind = OutputKind::Frames;
    settings.path = dir;
    settings.width = width;
    settings.height = height;
    settings.threads = 4;
    return settings;
}

// Hands output frames 1 to count, each zeros but for its first
// noisy(number, frame bytes) bytes, which are noise: slow to compress.
void submitFrames(FrameOutput& output, std::int64_t count,
                  const std::function<std::size_t(std::int64_t, std::size_t)>& noisy)
{
    unsigned seed = 1;
    for (std::int64_t number = 1; number <= count; ++number) {
        Frame* frame = output.nextBuffer();
        ASSERT_NE(frame, nullptr);
        frame->number = number;
        std::fill(frame->pixels.begin(), frame->pixels.end(), 0);
        const std::size_t noise = noisy(number, frame->pixels.size());
        for (std::size_t i = 0; i < noise; ++i) {
            seed = seed * 1103515245u + 12345u;
            frame->pixels[i] = static_cast<unsigned char>(seed >> 16);
        }
        output.submit(frame);
    }
}

// Of several frames that fail, the first in frame order is the one
// reported, whichever writer thread met its failure first.
TEST(PngOutput, WriteErrorsAreReportedInFrameOrder)
{
    TempDir dir;
    // Files may grow to 64 KiB; past that, writes fail with EFBIG.
    std::signal(SIGXFSZ, SIG_IGN);
    const rlimit small = {65536, 65536};
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    constexpr int Width = 3000, Height = 3000;
    std::unique_ptr<FrameOutput> output = makePngOutput(folderOf(dir.path(), Width, Height));
    std::string error;
    ASSERT_TRUE(output->start(error)) << error;
    // Frame 1 is noise throughout, slow to compress before its write fails;
    // frame 2 is a strip of noise in zeros, compressed and failed at once.
    submitFrames(*output, 2, [](std::int64_t number, std::size_t bytes) {
        return number == 2 ? std::size_t{Width} * 3 * 100 : bytes;
    });
    EXPECT_FALSE(output->finish(error));
    EXPECT_EQ(error, dir.path() + "/" + frameFileName(1) + ": File too large");
    EXPECT_TRUE(dir.entries().empty());
}

// PNG files are encoded side by side and renamed in frame order, so that
// what a folder holds at any moment is a run from the first frame: frame 1,
// slow to compress, still appears before the three after it, which are not.
TEST(PngOutput, FrameFilesAppearInFrameOrder)
{
    TempDir dir;
    const int watch = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    ASSERT_GE(watch, 0);
    ASSERT_GE(inotify_add_watch(watch, dir.path().c_str(), IN_MOVED_TO), 0);
    constexpr int Width = 3000, Height = 3000;
    std::unique_ptr<FrameOutput> output = makePngOutput(folderOf(dir.path(), Width, Height));
    std::string error;
    ASSERT_TRUE(output->start(error)) << error;
    submitFrames(*output, 4, [](std::int64_t number, std::size_t bytes) { return number == 1 ? bytes : 0; });
    EXPECT_TRUE(output->finish(error)) << error;
    std::vector<std::string> appeared;
    alignas(inotify_event) char events[4096];
    for (ssize_t n = 0; (n = read(watch, events, sizeof events)) > 0;) {
        for (const char* at = events; at < events + n;) {
            const auto* event = reinterpret_cast<const inotify_event*>(at);
            appeared.emplace_back(event->name);
            at += sizeof(inotify_event) + event->len;
        }
    }
    close(watch);
    EXPECT_EQ(appeared,
              (std::vector<std::string>{frameFileName(1), frameFileName(2), frameFileName(3), frameFileName(4)}));
}

}  // namespace
