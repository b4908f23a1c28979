// A drop: its dent, the rim it never touches, the step it hands on to, and
// the ring it makes.
#include "water/drop.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "water/checksum.h"
#include "water/clock.h"
#include "water/float_bits.h"
#include "water/surface.h"

namespace {

constexpr int N = GridSize;

SurfacePoint& at(int column, int row) { return points[row * N + column]; }

bool onRim(int column, int row) { return column == 0 || row == 0 || column == N - 1 || row == N - 1; }

class Drop : public ::testing::Test {
protected:
    void SetUp() override
    {
        buildSurface();
        resetSimulation();
    }

    // Still water that stays still but for what a drop does.
    static void silenceSources()
    {
        for (int k = 0; k < PointCount; ++k) {
            points[k].isSource = false;
        }
    }

    static void idle(int calls)
    {
        for (int i = 0; i < calls; ++i) {
            advanceSimulation();
        }
    }
};

// The dent at a point offset (dc, dr) from the drop's, as a share of
// DropDepth in 256ths: (1 - d^2 / 16)^2 with DropRadius 4 inside the disc;
// 0, the water left as it was, from its edge on.
struct Offset {
    int dc, dr;
    int share;
};
constexpr Offset Dent[] = {
    {0, 0, 256}, {1, 0, 225}, {1, 1, 196}, {2, 0, 144}, {2, 1, 121}, {2, 2, 64},
    {3, 0, 49},  {3, 1, 36},  {3, 2, 9},   {4, 0, 0},   {3, 3, 0},   {4, 1, 0},
};

float dentOf(int share) { return share == 0 ? 0.0f : static_cast<float>(-(DropDepth * (share / 256.0))); }

// On still water the dent is the formula's at every point of the disc, the
// same in all eight mirror images of an offset, and nothing outside the
// disc moves; neither do velocities, normals or the grid's x and z.
TEST_F(Drop, LowersASmoothSymmetricDiscAndNothingElse)
{
    static_assert(DropRadius == 4, "the table is for a radius of 4");
    constexpr int C = 75, R = 60;
    applyDrop(C, R);
    std::vector<bool> inTable(PointCount, false);
    for (const Offset& o : Dent) {
        for (const int sc : {-1, 1}) {
            for (const int sr : {-1, 1}) {
                for (const bool swap : {false, true}) {
                    const int dc = sc * (swap ? o.dr : o.dc), dr = sr * (swap ? o.dc : o.dr);
                    const SurfacePoint& p = at(C + dc, R + dr);
                    EXPECT_EQ(bitsOf(p.position.y), bitsOf(dentOf(o.share))) << dc << ", " << dr;
                    inTable[(R + dr) * N + C + dc] = true;
                }
            }
        }
    }
    for (int r = 0; r < N; ++r) {
        for (int c = 0; c < N; ++c) {
            const SurfacePoint& p = at(c, r);
            const int dc = c - C, dr = r - R;
            if (!inTable[r * N + c] && dc * dc + dr * dr < DropRadius * DropRadius) {
                ADD_FAILURE() << "the table misses " << dc << ", " << dr;
            }
            if (dc * dc + dr * dr >= DropRadius * DropRadius) {
                ASSERT_EQ(bitsOf(p.position.y), bitsOf(0.0f)) << c << "x" << r;
            }
            ASSERT_EQ(p.velocity, 0.0f) << c << "x" << r;
            ASSERT_EQ(p.normal.y, 1.0f) << c << "x" << r;
            ASSERT_EQ(p.position.x, static_cast<float>(c * GridSpacing)) << c << "x" << r;
            ASSERT_EQ(p.position.z, static_cast<float>(r * GridSpacing)) << c << "x" << r;
        }
    }
}

// Drops at the edge of the interior reach the rim and stop short of it;
// points that are not interior drop nothing at all.
TEST_F(Drop, RimPointsNeverMove)
{
    struct Case {
        int column, row;
        bool drops;
    };
    const Case cases[] = {
        {1, 1, true},      {N - 2, N - 2, true}, {1, N - 2, true},  {N - 2, 1, true},  {2, 75, true},
        {75, N - 3, true}, {0, 75, false},       {75, 0, false},    {N - 1, 9, false}, {9, N - 1, false},
        {N, 75, false},    {-1, -1, false},      {75, 1000, false},
    };
    for (const Case& c : cases) {
        buildSurface();
        const std::uint64_t still = waterChecksum(points);
        applyDrop(c.column, c.row);
        for (int r = 0; r < N; ++r) {
            for (int col = 0; col < N; ++col) {
                if (onRim(col, r)) {
                    ASSERT_EQ(bitsOf(at(col, r).position.y), bitsOf(0.0f)) << col << "x" << r;
                    ASSERT_EQ(bitsOf(at(col, r).nextHeight), bitsOf(0.0f)) << col << "x" << r;
                }
            }
        }
        if (c.drops) {
            EXPECT_EQ(at(c.column, c.row).position.y, dentOf(256)) << c.column << "x" << c.row;
        } else {
            EXPECT_EQ(waterChecksum(points), still) << c.column << "x" << c.row;
        }
    }
}

// Between steps every point's nextHeight is its height, which the step
// starts from: a drop on moving water keeps that so, adds its dent to the
// heights there and leaves the velocities alone; a second drop on the same
// point adds again.
TEST_F(Drop, AddsToMovingWaterAndKeepsTheStepsStart)
{
    idle(300);
    std::vector<SurfacePoint> before(points, points + PointCount);
    constexpr int C = 103, R = 33;  // over the first source's rings
    applyDrop(C, R);
    applyDrop(C, R);
    for (int r = 0; r < N; ++r) {
        for (int c = 0; c < N; ++c) {
            const SurfacePoint& p = at(c, r);
            const SurfacePoint& old = before[r * N + c];
            ASSERT_EQ(bitsOf(p.nextHeight), bitsOf(p.position.y)) << c << "x" << r;
            ASSERT_EQ(bitsOf(p.velocity), bitsOf(old.velocity)) << c << "x" << r;
            const int dc = c - C, dr = r - R;
            const int d2 = dc * dc + dr * dr;
            float expected = old.position.y;
            if (d2 < DropRadius * DropRadius) {
                const double rest = 1.0 - d2 / 16.0;
                for (int drop = 0; drop < 2; ++drop) {
                    expected = static_cast<float>(static_cast<double>(expected) - DropDepth * (rest * rest));
                }
            }
            ASSERT_EQ(bitsOf(p.position.y), bitsOf(expected)) << c << "x" << r;
        }
    }
}

// The step takes the dent as its heights to start from: one step later the
// drop's point is still down by about DropDepth, where a drop that set the
// height alone would be undone by the step's next height.
TEST_F(Drop, TheStepCarriesTheDentOn)
{
    silenceSources();
    applyDrop(75, 75);
    idle(1);
    EXPECT_LT(at(75, 75).position.y, -0.9 * DropDepth);
    EXPECT_GT(at(75, 75).position.y, -DropDepth);
}

// The highest |height| on the ring of points 11.5 to 12.5 grid points from
// (75, 75) over the first 120 steps, from what start does to the still water.
float crestAtThreeRadii(void (*start)())
{
    buildSurface();
    resetSimulation();
    for (int k = 0; k < PointCount; ++k) {
        points[k].isSource = false;
    }
    start();
    float crest = 0.0f;
    for (int step = 0; step < 120; ++step) {
        advanceSimulation();
        for (int r = 1; r < N - 1; ++r) {
            for (int c = 1; c < N - 1; ++c) {
                const int d2 = (c - 75) * (c - 75) + (r - 75) * (r - 75);
                if (d2 >= 132 && d2 < 157) {  // 11.5^2 = 132.25, 12.5^2 = 156.25
                    crest = std::max(crest, std::fabs(at(c, r).position.y));
                }
            }
        }
    }
    return crest;
}

// The drop's ring is about as strong as a source's: one source, with the
// program's drive, alone in the middle of the water against one drop there.
// A wrong depth or radius, or a drop that lifts the water by a different
// scale, puts the two far apart.
TEST_F(Drop, ItsRingIsAsHighAsASources)
{
    const float source = crestAtThreeRadii([] {
        at(75, 75).isSource = true;
        at(75, 75).amplitude = 0.5f;
        at(75, 75).frequency = 50.0f;
    });
    const float drop = crestAtThreeRadii([] { applyDrop(75, 75); });
    EXPECT_GT(source, 0.01f);
    EXPECT_NEAR(drop / source, 1.0f, 0.1f) << "drop " << drop << ", source " << source;
}

}  // namespace
