// The figures a capture is refused by before it starts: what the system
// says is available, and the one line a run too large gets.
#include "memory_budget.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(MemoryBudget, AvailableMemoryIsTheAvailableAndTheFreeSwap)
{
    EXPECT_EQ(availableOfMeminfo("MemTotal:  9999 kB\nMemAvailable:    1000 kB\nSwapTotal: 50 kB\nSwapFree:  24 kB\n"),
              1024u * 1024u);
    EXPECT_EQ(availableOfMeminfo("MemTotal:  9999 kB\n"), 0u);
}

TEST(MemoryBudget, ARunTooLargeIsRefusedInOneLine)
{
    OutputSettings webm;
    webm.width = webm.height = 8192;
    webm.kind = OutputKind::WebM;
    std::string error;
    EXPECT_FALSE(fitsInMemory(webm, 2000000000, error));
    EXPECT_EQ(error,
              "size 8192x8192 needs at least 8.7 GB for a WebM (OpenGL's buffers, "
              "the frame buffers and the encoder's), and 2.0 GB is available");
    // A front end's word for the setting takes its place.
    webm.names.size = "--size";
    EXPECT_FALSE(fitsInMemory(webm, 2000000000, error));
    EXPECT_EQ(error.rfind("--size 8192x8192 needs at least 8.7 GB for a WebM", 0), 0u) << error;
    error.clear();
    EXPECT_TRUE(fitsInMemory(webm, 0, error)) << "nothing is refused when the memory is not known";
    webm.width = webm.height = 600;
    EXPECT_TRUE(fitsInMemory(webm, 500000000, error));
    EXPECT_EQ(error, "");
    // Under a limit on address space too, and with no limit, nothing.
    webm.width = webm.height = 8192;
    EXPECT_FALSE(fitsInAddressSpace(webm, {1500000000, "ulimit -v"}, error));
    EXPECT_NE(error.find(" of address space for a WebM "), std::string::npos) << error;
    EXPECT_NE(error.find(", and ulimit -v allows 1.5 GB"), std::string::npos) << error;
    EXPECT_TRUE(fitsInAddressSpace(webm, {}, error));
}

// Each output states its own need: a video's encoder takes more than the
// YUV4MPEG2 stream that encodes nothing, and more PNG encoders take more.
TEST(MemoryBudget, EachOutputStatesItsOwnNeed)
{
    OutputSettings settings;
    settings.width = 1920;
    settings.height = 1080;
    std::uint64_t need[3] = {};
    const OutputKind kinds[] = {OutputKind::Y4m, OutputKind::Mp4, OutputKind::WebM};
    for (int i = 0; i < 3; ++i) {
        settings.kind = kinds[i];
        need[i] = leastMemoryNeeded(settings);
    }
    EXPECT_LT(need[0], need[1]);
    EXPECT_LT(need[1], need[2]);
    settings.kind = OutputKind::Frames;
    settings.threads = 1;
    const std::uint64_t one = leastMemoryNeeded(settings);
    settings.threads = 8;
    EXPECT_LT(one, leastMemoryNeeded(settings));
}

}  // namespace
