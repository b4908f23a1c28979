#include "water/wave.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "plain_step.h"
#include "water/clock.h"
#include "water/drop.h"
#include "water/float_bits.h"
#include "water/surface.h"

namespace {

constexpr int SourceA = 4600;   // column 100, row 30
constexpr int SourceB = 12030;  // column 30, row 80

int neighbour(int k, int dc, int dr) { return k + dr * GridSize + dc; }

class Wave : public ::testing::Test {
protected:
    void SetUp() override
    {
        buildSurface();
        resetSimulation();
    }

    static void idle(int calls)
    {
        for (int i = 0; i < calls; ++i) {
            advanceSimulation();
        }
    }
};

// Compares every float field bit for bit (so -0 and 0 differ, and NaN equals
// itself).
::testing::AssertionResult sameBits(const SurfacePoint& a, const SurfacePoint& b)
{
    const float fa[] = {a.position.x, a.position.y, a.position.z, a.normal.x,  a.normal.y,
                        a.normal.z,   a.velocity,   a.nextHeight, a.amplitude, a.frequency};
    const float fb[] = {b.position.x, b.position.y, b.position.z, b.normal.x,  b.normal.y,
                        b.normal.z,   b.velocity,   b.nextHeight, b.amplitude, b.frequency};
    static const char* const names[] = {"position.x", "position.y", "position.z", "normal.x",  "normal.y",
                                        "normal.z",   "velocity",   "nextHeight", "amplitude", "frequency"};
    for (int i = 0; i < 10; ++i) {
        if (bitsOf(fa[i]) != bitsOf(fb[i])) {
            return ::testing::AssertionFailure() << names[i] << ": " << fa[i] << " vs " << fb[i];
        }
    }
    if (a.isSource != b.isSource) {
        return ::testing::AssertionFailure() << "isSource differs";
    }
    return ::testing::AssertionSuccess();
}

TEST_F(Wave, FirstIdleCallRaisesOnlyTheSources)
{
    idle(1);
    EXPECT_EQ(simTime, 0.004f);
    const float driven = static_cast<float>(std::sin(static_cast<double>(0.004f) * 50.0) * 0.5);
    EXPECT_NEAR(driven, 0.0993, 1e-4);
    for (int k = 0; k < PointCount; ++k) {
        const bool source = k == SourceA || k == SourceB;
        ASSERT_EQ(points[k].position.y, source ? driven : 0.0f) << k;
        ASSERT_EQ(points[k].velocity, 0.0f) << k;
    }
}

TEST_F(Wave, SecondIdleCallSpreadsToTheNeighbours)
{
    idle(2);
    for (const int s : {SourceA, SourceB}) {
        for (const int k : {neighbour(s, 1, 0), neighbour(s, -1, 0), neighbour(s, 0, 1), neighbour(s, 0, -1)}) {
            EXPECT_NEAR(points[k].velocity, 1.987, 1e-3) << k;
            EXPECT_NEAR(points[k].position.y, 0.00795, 1e-5) << k;
        }
        EXPECT_NEAR(points[s].velocity, -7.95, 1e-2);
        EXPECT_NEAR(points[s].position.y, 0.1629, 1e-4);
        // Diagonal neighbours are not reached yet.
        EXPECT_EQ(points[neighbour(s, 1, 1)].position.y, 0.0f);
    }
}

TEST_F(Wave, NormalsAfterTheFirstStep)
{
    idle(1);
    int tilted = 0;
    for (int k = 0; k < PointCount; ++k) {
        const Vector3 n = points[k].normal;
        if (n.x == 0.0f && n.y == -1.0f && n.z == 0.0f) {
            continue;
        }
        ++tilted;
        bool besideASource = false;
        for (const int s : {SourceA, SourceB}) {
            for (const int m : {neighbour(s, 1, 0), neighbour(s, -1, 0), neighbour(s, 0, 1), neighbour(s, 0, -1)}) {
                besideASource = besideASource || m == k;
            }
        }
        EXPECT_TRUE(besideASource) << "point " << k << " has a tilted normal";
        EXPECT_NEAR(length(n), 1.0f, 1e-6f);
    }
    EXPECT_EQ(tilted, 8);
}

TEST_F(Wave, RimNeverMoves)
{
    for (int call = 0; call < 1500; ++call) {
        advanceSimulation();
        for (int i = 0; i < GridSize; ++i) {
            for (const int k : {i, (GridSize - 1) * GridSize + i, i * GridSize, i * GridSize + GridSize - 1}) {
                ASSERT_EQ(points[k].position.y, 0.0f) << "call " << call << ", point " << k;
                ASSERT_EQ(points[k].velocity, 0.0f);
            }
        }
    }
}

TEST_F(Wave, WaterAtRestStaysAtRest)
{
    idle(426);  // runs the clock past the cut-off
    ASSERT_FALSE(sourcesActive);
    buildSurface();
    idle(500);
    for (int k = 0; k < PointCount; ++k) {
        ASSERT_EQ(points[k].position.y, 0.0f) << k;
        ASSERT_EQ(points[k].velocity, 0.0f) << k;
        ASSERT_EQ(points[k].normal.y, -1.0f) << k;
    }
}

TEST_F(Wave, SourcesStopForGoodOnThe426thCall)
{
    idle(425);
    EXPECT_TRUE(sourcesActive);
    EXPECT_LE(simTime, SourceCutoffTime);
    PlainWater driven = PlainWater::fromGlobalSurface();
    driven.simTime = simTime;

    idle(1);
    EXPECT_FALSE(sourcesActive);
    EXPECT_NEAR(simTime, 1.70399, 1e-5);

    // The 426th step treats the sources as ordinary points.
    driven.sourcesActive = false;
    driven.step(TimeStep, simTime);
    EXPECT_TRUE(sameBits(points[SourceA], driven.points[SourceA]));
    EXPECT_TRUE(sameBits(points[SourceB], driven.points[SourceB]));

    for (int call = 0; call < 1000; ++call) {
        advanceSimulation();
        ASSERT_FALSE(sourcesActive);
    }
}

// Every compiled form of the step, held to the plain step bit for bit over
// thousands of idle calls spanning the source cut-off.
class WaveForms : public Wave, public ::testing::WithParamInterface<StepPath> {
protected:
    void SetUp() override
    {
        Wave::SetUp();
        if (!setStepPath(GetParam())) {
            GTEST_SKIP() << "this CPU lacks that instruction set";
        }
    }
    void TearDown() override { setStepPath(StepPath::Auto); }
};

TEST_P(WaveForms, AgreeBitForBitWithThePlainStep)
{
    PlainWater plain = PlainWater::fromGlobalSurface();
    for (int call = 1; call <= 3000; ++call) {
        advanceSimulation();
        plain.idle();
        ASSERT_EQ(simTime, plain.simTime) << "call " << call;
        ASSERT_EQ(sourcesActive, plain.sourcesActive) << "call " << call;
        // After every call: a wrong normal, which no later step reads, would
        // be gone by the next.
        for (int k = 0; k < PointCount; ++k) {
            ASSERT_TRUE(sameBits(points[k], plain.points[k])) << "call " << call << ", point " << k;
        }
    }
}

// Drops between the steps, two a frame on overlapping discs, one on a
// source's point while it is driven, one reaching the rim: every form still
// gives the plain step's floats from the heights the drops leave.
TEST_P(WaveForms, AgreeWithThePlainStepAcrossDrops)
{
    struct Scripted {
        int frame, column, row;
    };
    const Scripted drops[] = {{0, 75, 75}, {10, 100, 30}, {10, 102, 31}, {40, 1, 148}, {430, 30, 80}, {430, 33, 78}};
    PlainWater plain;
    for (int frame = 0; frame < 500; ++frame) {
        for (const Scripted& d : drops) {
            if (d.frame == frame) {
                applyDrop(d.column, d.row);
            }
        }
        // Until now both waters were the same, so the plain one takes the
        // drops as a copy.
        plain.points.assign(points, points + PointCount);
        advanceSimulation();
        plain.idle();
        for (int k = 0; k < PointCount; ++k) {
            ASSERT_TRUE(sameBits(points[k], plain.points[k])) << "frame " << frame + 1 << ", point " << k;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Paths, WaveForms, ::testing::Values(StepPath::Auto, StepPath::Portable, StepPath::Avx2),
                         [](const ::testing::TestParamInfo<StepPath>& info) {
                             switch (info.param) {
                             case StepPath::Portable: return std::string("Portable");
                             case StepPath::Avx2: return std::string("Avx2");
                             default: return std::string("Auto");
                             }
                         });

// The name reports print is that of the form that runs.
TEST(StepPath, NameFollowsTheFormChosen)
{
    ASSERT_TRUE(setStepPath(StepPath::Portable));
    EXPECT_STREQ(stepPathName(), "portable");
    const bool avx2 = setStepPath(StepPath::Avx2);
    if (avx2) {
        EXPECT_STREQ(stepPathName(), "AVX2");
    }
    ASSERT_TRUE(setStepPath(StepPath::Auto));
    EXPECT_STREQ(stepPathName(), avx2 ? "AVX2" : "portable");
}

// The zero signs and the degenerate normals: a surface seeded with -0, tiny,
// subnormal, huge, infinite and NaN heights takes the same path through
// every form of the step as through the plain one.
TEST_P(WaveForms, AgreeOnOddHeights)
{
    const float odd[] = {-0.0f,
                         0.0f,
                         1e-45f,
                         -1e-45f,
                         1e-39f,
                         -3e-38f,
                         1e30f,
                         -3e38f,
                         std::numeric_limits<float>::infinity(),
                         -std::numeric_limits<float>::infinity(),
                         std::numeric_limits<float>::quiet_NaN(),
                         0.25f,
                         -0.5f};
    unsigned seed = 12345;
    for (int k = 0; k < PointCount; ++k) {
        seed = seed * 1103515245u + 12345u;
        const int column = k % GridSize, row = k / GridSize;
        // Mostly zeros of either sign, so whole neighbourhoods are flat.
        const float h = (seed >> 16) % 4 == 0 ? odd[(seed >> 8) % 13] : ((seed >> 20) % 2 ? -0.0f : 0.0f);
        if (column > 0 && column < GridSize - 1 && row > 0 && row < GridSize - 1) {
            points[k].position.y = h;
            points[k].nextHeight = h;
        }
    }
    PlainWater plain = PlainWater::fromGlobalSurface();
    for (int call = 1; call <= 3; ++call) {
        advanceSimulation();
        plain.idle();
        for (int k = 0; k < PointCount; ++k) {
            const SurfacePoint& a = points[k];
            const SurfacePoint& b = plain.points[k];
            // NaN payloads may differ between forms; everything else may not.
            auto same = [](float x, float y) { return (std::isnan(x) && std::isnan(y)) || bitsOf(x) == bitsOf(y); };
            ASSERT_TRUE(same(a.position.y, b.position.y) && same(a.velocity, b.velocity) &&
                        same(a.nextHeight, b.nextHeight) && same(a.normal.x, b.normal.x) &&
                        same(a.normal.y, b.normal.y) && same(a.normal.z, b.normal.z))
                << "call " << call << ", point " << k << ": normal " << a.normal.x << " " << a.normal.y << " "
                << a.normal.z << " vs " << b.normal.x << " " << b.normal.y << " " << b.normal.z;
        }
    }
}

}  // namespace
