// Replaces the global allocator to count allocations and to make them fail
// on demand.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "water/clock.h"
#include "water/surface.h"

namespace {
std::atomic<long> allocations{0};
std::atomic<bool> failAllocations{false};
}  // namespace

void* operator new(std::size_t size)
{
    if (failAllocations) {
        throw std::bad_alloc();
    }
    ++allocations;
    if (void* p = std::malloc(size ? size : 1)) {
        return p;
    }
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return operator new(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    try {
        return operator new(size);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept { return operator new(size, tag); }
// These replace the allocator itself: new takes from malloc, so delete must
// give back to free, which GCC cannot tell from a mismatch.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
#pragma GCC diagnostic pop

namespace {

TEST(Allocation, TheStepAllocatesNothing)
{
    buildSurface();
    resetSimulation();
    const long before = allocations;
    for (int i = 0; i < 600; ++i) {
        advanceSimulation();
    }
    EXPECT_EQ(allocations - before, 0);
}

// A start-up allocation that fails says so and leaves nothing half made;
// the surface can then be built as if it never had been.
TEST(Allocation, AFailedStartUpAllocationLeavesNoSurface)
{
    delete[] points;
    delete[] indices;
    points = nullptr;  // as at start-up: nothing allocated yet
    indices = nullptr;
    failAllocations = true;
    const bool built = buildSurface();
    failAllocations = false;
    EXPECT_FALSE(built);
    EXPECT_EQ(points, nullptr);
    EXPECT_EQ(indices, nullptr);
    ASSERT_TRUE(buildSurface());
    EXPECT_EQ(indexCount, 133206);
    EXPECT_EQ(points[22499].position.x, 7.45f);
}

}  // namespace
