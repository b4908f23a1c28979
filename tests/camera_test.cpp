#include "viewer/camera.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "support.h"
#include "water/float_bits.h"

namespace {

// The program's own start.
Camera startCamera()
{
    placeCamera();
    return camera;
}

// A second start, after the camera has flown, places it where the first did.
TEST(Camera, PlacingAgainGivesTheStartPlacement)
{
    const Camera first = startCamera();
    camera.turnYaw(35.0f);
    camera.moveForward(-1.2f);
    camera.roll = 3.0f;
    placeCamera();
    EXPECT_TRUE(sameCamera(camera, first));
}

// What applyView multiplies onto the matrix, as data: rotations about x, y,
// z by the negated angles, then the move by the negated position.
TEST(Camera, ViewTransformInOrder)
{
    Camera c;
    c.moveBy({1.5f, -2.0f, 0.25f});
    c.turnPitch(-20.0f);
    c.turnYaw(35.0f);
    c.roll = 7.0f;
    const Camera::ViewTransform v = c.viewTransform();
    const float expected[3][4] = {{20.0f, 1, 0, 0}, {-35.0f, 0, 1, 0}, {-7.0f, 0, 0, 1}};
    for (int i = 0; i < 3; ++i) {
        const Camera::Rotation& r = v.rotations[i];
        EXPECT_EQ((std::vector<float>{r.degrees, r.x, r.y, r.z}), (std::vector<float>(expected[i], expected[i] + 4)))
            << "rotation " << i;
    }
    EXPECT_EQ(v.translation.x, -1.5f);
    EXPECT_EQ(v.translation.y, 2.0f);
    EXPECT_EQ(v.translation.z, -0.25f);
    // Negated as floats: a zero angle goes out as -0, as it always has.
    EXPECT_EQ(bitsOf(Camera().viewTransform().rotations[0].degrees), bitsOf(-0.0f));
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

// 2.5 above the water, 1.05 beyond its far edge at z = 7.45, halfway across,
// tilted 20 degrees down.
TEST(Camera, StartPlacement)
{
    const Camera c = startCamera();
    EXPECT_EQ(c.position.x, 3.75f);
    EXPECT_EQ(c.position.y, 2.5f);
    EXPECT_EQ(c.position.z, 8.5f);
    EXPECT_EQ(c.pitch, -20.0f);
    EXPECT_EQ(c.yaw, 0.0f);
    EXPECT_EQ(c.roll, 0.0f);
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

// A level step to the right of the view: along (cos yaw, 0, -sin yaw), the
// view's right-hand side, with yaw turning left; as long as the level part
// of the view direction, cos pitch.
TEST(Camera, StrafeIsLevelToTheRightAndShrinksWithPitch)
{
    const double pi = std::acos(-1.0);
    struct Case {
        float yaw, pitch, d;
    };
    for (const Case& k :
         {Case{0, -20, 0.3f}, Case{35, -20, 0.3f}, Case{90, 0, 0.3f}, Case{-120, 15, -0.3f}, Case{200, -45, 0.3f}}) {
        Camera c;
        c.moveBy({1, 2, 3});
        c.turnYaw(k.yaw);
        c.turnPitch(k.pitch);
        c.strafe(k.d);
        const double yaw = k.yaw * pi / 180, level = k.d * std::cos(k.pitch * pi / 180);
        EXPECT_NEAR(c.position.x, 1 + level * std::cos(yaw), 1e-6) << k.yaw << ", " << k.pitch;
        EXPECT_EQ(c.position.y, 2.0f) << k.yaw << ", " << k.pitch;
        EXPECT_NEAR(c.position.z, 3 - level * std::sin(yaw), 1e-6) << k.yaw << ", " << k.pitch;
    }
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
