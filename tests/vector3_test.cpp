#include "math/vector3.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

void expectVector(Vector3 v, float x, float y, float z)
{
    EXPECT_EQ(v.x, x);
    EXPECT_EQ(v.y, y);
    EXPECT_EQ(v.z, z);
}

TEST(Vector3, CrossFollowsTheRightHandRule)
{
    expectVector(cross({1, 0, 0}, {0, 1, 0}), 0, 0, 1);
    expectVector(cross({0, 1, 0}, {0, 0, 1}), 1, 0, 0);
    expectVector(cross({0, 0, 1}, {1, 0, 0}), 0, 1, 0);
    // The grid's tangents on flat water give a normal towards -y.
    expectVector(cross({0.1f, 0, 0}, {0, 0, 0.1f}), 0, -0.0100000007f, 0);
}

TEST(Vector3, CrossRoundsOnceFromDouble)
{
    // 4097 * 4097 = 16785409 needs 25 bits: in float arithmetic the product
    // rounds to 16785408 and the component comes out 0; in double it is 1.
    EXPECT_EQ(cross({0, 4097, 16785408}, {0, 1, 4097}).x, 1.0f);
}

TEST(Vector3, LengthSumsInDouble)
{
    EXPECT_EQ(length({3, 4, 12}), 13.0f);
    EXPECT_EQ(length({0, 0, 0}), 0.0f);
    // Squares past float's range still give a finite length.
    EXPECT_EQ(length({3e30f, 4e30f, 0}), 5e30f);
}

TEST(Vector3, NormalizedDividesByTheLength)
{
    expectVector(normalized({0, -0.01f, 0}), 0, -1, 0);
    expectVector(normalized({3, 0, 4}), 0.6f, 0, 0.8f);
}

TEST(Vector3, NormalizedOfDegenerateVectorsIsZero)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (const Vector3 v : {Vector3(0, 0, 0), Vector3(-0.0f, 0, -0.0f), Vector3(nan, 0, 0), Vector3(1, nan, 1)}) {
        const Vector3 n = normalized(v);
        EXPECT_EQ(n.x, 0.0f);
        EXPECT_EQ(n.y, 0.0f);
        EXPECT_EQ(n.z, 0.0f);
        EXPECT_FALSE(std::signbit(n.x) || std::signbit(n.y) || std::signbit(n.z));
    }
}

TEST(Vector3, AddAndSubtractComponentWise)
{
    Vector3 v{1, 2, 3};
    v += {0.5f, -2, 1e-8f};
    expectVector(v, 1.5f, 0, 3);
    expectVector(Vector3(7.45f, 0, 1) - Vector3(7.4f, 0, -1), 7.45f - 7.4f, 0, 2);
}

}  // namespace
