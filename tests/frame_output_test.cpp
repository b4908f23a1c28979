// What every output shares: its pool of frame buffers.
#include "frame_output.h"

#include <gtest/gtest.h>

#include <cstddef>

namespace {

// However large the frames, the pool has two buffers: one being filled
// while the other is written.
TEST(FrameOutput, TheFramePoolNeverHasFewerThanTwoBuffers)
{
    EXPECT_EQ(frameBuffers(8, FrameMemoryBudget), 2u);
    EXPECT_EQ(frameBuffers(1, std::size_t{1} << 40), 2u);
    EXPECT_EQ(frameBuffers(4, 1), 6u);
}

}  // namespace
