#include "viewer/keyboard.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <random>
#include <vector>

#include "app.h"
#include "support.h"
#include "viewer/camera.h"

namespace {

// The program's start, on the one camera.
void place() { placeCamera(); }

// The key table, written out as the camera verb each key must perform.
const std::map<int, std::function<void(Camera&)>> KeyVerbs = {
    {'a', [](Camera& c) { c.turnYaw(5.0f); }},        {'d', [](Camera& c) { c.turnYaw(-5.0f); }},
    {'x', [](Camera& c) { c.turnPitch(5.0f); }},      {'y', [](Camera& c) { c.turnPitch(-5.0f); }},
    {'w', [](Camera& c) { c.moveForward(-0.3f); }},   {'s', [](Camera& c) { c.moveForward(0.3f); }},
    {'c', [](Camera& c) { c.strafe(-0.3f); }},        {'v', [](Camera& c) { c.strafe(0.3f); }},
    {'r', [](Camera& c) { c.moveBy({0, 0.3f, 0}); }}, {'f', [](Camera& c) { c.moveBy({0, -0.3f, 0}); }},
};

// Every code from 0 to 255, from the start placement and from a turned,
// moved camera: the ten camera keys do exactly their verb, every other code
// (upper case and Esc included) leaves the camera as it was and says so.
TEST(Keyboard, EveryCodeDoesExactlyWhatTheTableSays)
{
    const std::function<void()> starts[] = {
        [] { place(); },
        [] {
            place();
            camera.turnYaw(35.0f);
            camera.moveForward(-1.2f);
        },
    };
    for (const auto& start : starts) {
        for (int code = 0; code < 256; ++code) {
            start();
            Camera expected = camera;
            const bool moved = pressKey(static_cast<unsigned char>(code));
            const auto verb = KeyVerbs.find(code);
            if (verb != KeyVerbs.end()) {
                verb->second(expected);
            }
            EXPECT_TRUE(sameCamera(camera, expected)) << "key code " << code;
            EXPECT_EQ(moved, verb != KeyVerbs.end()) << "key code " << code;
        }
    }
}

// Every code, in a shuffled order, thousands of times over: the camera
// follows exactly the verbs of the table keys and stays finite.
TEST(Keyboard, ShuffledCodesForAWhile)
{
    std::vector<unsigned char> codes(256);
    for (int code = 0; code < 256; ++code) {
        codes[code] = static_cast<unsigned char>(code);
    }
    place();
    Camera expected = camera;
    std::mt19937 random(20261222);
    for (int round = 0; round < 2000; ++round) {
        std::shuffle(codes.begin(), codes.end(), random);
        for (const unsigned char code : codes) {
            pressKey(code);
            const auto verb = KeyVerbs.find(code);
            if (verb != KeyVerbs.end()) {
                verb->second(expected);
            }
        }
        ASSERT_TRUE(sameCamera(camera, expected)) << "round " << round;
        ASSERT_TRUE(std::isfinite(camera.position.x) && std::isfinite(camera.position.y) &&
                    std::isfinite(camera.position.z) && std::isfinite(camera.direction.x) &&
                    std::isfinite(camera.direction.y) && std::isfinite(camera.direction.z))
            << "round " << round;
    }
}

// 0.3 along the view, 20 degrees below the horizontal: down by 0.3 sin 20
// and along -z by 0.3 cos 20.
TEST(Keyboard, WFromTheStartMovesForwardAndDown)
{
    place();
    pressKey('w');
    const double pitch = 20.0 * std::acos(-1.0) / 180.0;
    EXPECT_NEAR(camera.position.x, 3.75, 1e-6);
    EXPECT_NEAR(camera.position.y, 2.5 - 0.3 * std::sin(pitch), 1e-6);  // about 2.397
    EXPECT_NEAR(camera.position.z, 8.5 - 0.3 * std::cos(pitch), 1e-6);  // about 8.218
}

// Only the window turns quit into the end of the process.
TEST(KeyboardDeathTest, EscInTheWindowEndsTheProcessWithStatusZero)
{
    EXPECT_EXIT(onKeyboard(27, 0, 0), ::testing::ExitedWithCode(0), "");
}

// The window's handler passes every other key to the table.
TEST(Keyboard, TheWindowHandlerDoesWhatTheTableDoes)
{
    place();
    Camera expected = camera;
    expected.moveForward(-0.3f);
    onKeyboard('w', 17, 42);
    EXPECT_TRUE(sameCamera(camera, expected));
}

}  // namespace
