#include <gtest/gtest.h>

#include "viewer/camera.h"

namespace {

Camera startCamera()
{
    Camera c;
    c.moveBy({3.75f, 2.5f, 8.5f});
    c.turnPitch(-20.0f);
    return c;
}

TEST(Camera, ConstructedLookingAlongMinusZ)
{
    const Camera c;
    EXPECT_EQ(c.position.x, 0.0f);
    EXPECT_EQ(c.position.y, 0.0f);
    EXPECT_EQ(c.position.z, 0.0f);
    EXPECT_EQ(c.direction.z, -1.0f);
    EXPECT_FALSE(c.directionStale);
    EXPECT_EQ(c.pitch, 0.0f);
    EXPECT_EQ(c.yaw, 0.0f);
    EXPECT_EQ(c.roll, 0.0f);
}

TEST(Camera, FirstMoveWithoutATurnUsesTheConstructedDirection)
{
    Camera c;
    c.moveBy({1, 2, 3});
    c.moveForward(-0.3f);
    // The recomputed direction would have a tiny x of about -1e-13 and move
    // x by a few ulps' worth of nothing; the constructed one is exactly -z.
    EXPECT_EQ(c.direction.x, 0.0f);
    EXPECT_EQ(c.position.x, 1.0f);
    EXPECT_EQ(c.position.y, 2.0f);
    EXPECT_EQ(c.position.z, static_cast<float>(3.0 - 0.3f));
}

TEST(Camera, StartPlacement)
{
    const Camera c = startCamera();
    EXPECT_EQ(c.position.x, 3.75f);
    EXPECT_EQ(c.position.y, 2.5f);
    EXPECT_EQ(c.position.z, 8.5f);
    EXPECT_EQ(c.pitch, -20.0f);
    EXPECT_TRUE(c.directionStale);
}

TEST(Camera, ForwardFromTheStartRecomputesTheDirection)
{
    Camera c = startCamera();
    c.moveForward(-0.3f);
    EXPECT_NEAR(c.direction.x, 0.0, 1e-12);
    EXPECT_NEAR(c.direction.y, -0.342, 1e-3);
    EXPECT_NEAR(c.direction.z, -0.940, 1e-3);
    EXPECT_NEAR(c.position.x, 3.75, 1e-6);
    EXPECT_NEAR(c.position.y, 2.397, 1e-3);
    EXPECT_NEAR(c.position.z, 8.218, 1e-3);
    // Staleness survives the recomputation: every later move recomputes.
    EXPECT_TRUE(c.directionStale);
}

TEST(Camera, DirectionUsesTheRoundedDegreeFactor)
{
    Camera c;
    c.updateDirection();
    // cos((0 + 90) * 3.14159265359 / 180) is about -1.03e-13, not 6e-17.
    EXPECT_LT(c.direction.x, -1.0e-13f);
    EXPECT_GT(c.direction.x, -1.1e-13f);
    EXPECT_EQ(c.direction.y, 0.0f);
    EXPECT_EQ(c.direction.z, -1.0f);
}

TEST(Camera, StrafeIsLevelAndShrinksWithPitch)
{
    Camera c = startCamera();
    c.strafe(0.3f);
    EXPECT_NEAR(c.position.x, 3.75 + 0.282, 1e-3);
    EXPECT_EQ(c.position.y, 2.5f);
    EXPECT_NEAR(c.position.z, 8.5, 1e-6);
}

TEST(Camera, YawTurnsLeft)
{
    Camera c;
    c.turnYaw(90.0f);
    c.moveForward(-1.0f);
    EXPECT_NEAR(c.position.x, -1.0, 1e-6);
    EXPECT_NEAR(c.position.z, 0.0, 1e-6);
}

TEST(Camera, MoveByLeavesTheAnglesAlone)
{
    Camera c = startCamera();
    c.moveBy({0, 0.3f, 0});
    EXPECT_EQ(c.pitch, -20.0f);
    EXPECT_EQ(c.yaw, 0.0f);
    EXPECT_TRUE(c.directionStale);
    Camera fresh;
    fresh.moveBy({1, 1, 1});
    EXPECT_FALSE(fresh.directionStale);
}

TEST(Camera, TurnAndTurnBackRestoresTheAngle)
{
    Camera c = startCamera();
    c.turnYaw(5.0f);
    c.turnYaw(-5.0f);
    c.turnPitch(5.0f);
    c.turnPitch(-5.0f);
    EXPECT_EQ(c.yaw, 0.0f);
    EXPECT_EQ(c.pitch, -20.0f);
    // Turns never move the camera.
    EXPECT_EQ(c.position.x, 3.75f);
    EXPECT_EQ(c.position.y, 2.5f);
    EXPECT_EQ(c.position.z, 8.5f);
}

}  // namespace
