// The frame loop that every front end drives, and the key script it runs.
#include "frame/frame_loop.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frame/key_script.h"
#include "frame/run_limits.h"
#include "viewer/camera.h"
#include "viewer/view_state.h"
#include "water/checksum.h"
#include "water/clock.h"
#include "water/surface.h"

namespace {

std::vector<ScriptedKey> script(const std::string& text)
{
    std::vector<ScriptedKey> keys;
    EXPECT_EQ(parseKeyScript(text, keys), "") << text;
    return keys;
}

std::string view()
{
    const float noMatrices[32] = {};
    return viewStateText(camera, noMatrices);
}

// What each draw saw: the frame's simulation time, and the camera.
std::vector<float> drawnAt;
std::vector<std::string> drawnFrom;
void recordDraw()
{
    drawnAt.push_back(simTime);
    drawnFrom.push_back(view());
}

TEST(FrameLoop, StartingAgainGivesTheFirstFramesAgain)
{
    FrameLoop loop;
    loop.start();
    const std::string placed = view();
    loop.frame(nullptr);
    const std::uint64_t first = waterChecksum(points);
    loop.press('w');
    loop.press('a');
    for (int i = 0; i < 500; ++i) {
        loop.frame(nullptr);
    }
    loop.start();
    EXPECT_EQ(loop.frameNumber(), 0);
    EXPECT_EQ(simTime, 0.0f);
    EXPECT_TRUE(sourcesActive);
    EXPECT_EQ(view(), placed);
    loop.frame(nullptr);
    EXPECT_EQ(waterChecksum(points), first);
}

// The draw comes after the step, and the keys of a frame after its draw.
TEST(FrameLoop, StepThenDrawThenTheFramesKeys)
{
    drawnAt.clear();
    drawnFrom.clear();
    placeCamera();
    const std::string placed = view();
    FrameLoop loop;
    loop.start(3, script("0:w,1:a"), recordDraw);
    const std::string afterFrame0Keys = view();
    loop.frame(recordDraw);
    const std::string afterFrame1Keys = view();
    loop.frame(recordDraw);
    loop.frame(recordDraw);
    ASSERT_EQ(drawnAt.size(), 4u);
    EXPECT_EQ(drawnAt[0], 0.0f);  // the still surface
    EXPECT_EQ(drawnFrom[0], placed);
    EXPECT_EQ(drawnAt[1], TimeStep);
    EXPECT_EQ(drawnFrom[1], afterFrame0Keys);  // w before the first step
    EXPECT_EQ(drawnFrom[2], afterFrame1Keys);  // a after frame 1 was drawn
    EXPECT_NE(placed, afterFrame0Keys);
    EXPECT_NE(afterFrame0Keys, afterFrame1Keys);
    EXPECT_EQ(loop.state(), LoopState::FrameLimit);
    EXPECT_EQ(loop.frameNumber(), 3);
    // Stopped: nothing moves any more.
    loop.frame(recordDraw);
    EXPECT_EQ(loop.press('w'), KeyEffect::Ignored);
    EXPECT_EQ(drawnAt.size(), 4u);
    EXPECT_EQ(loop.frameNumber(), 3);
}

TEST(FrameLoop, EscStopsAfterItsFrameAndTheKeysAfterItAreNotHandled)
{
    FrameLoop expected;
    expected.start(0, script("2:w"));
    const std::string afterW = (expected.frame(nullptr), expected.frame(nullptr), view());

    FrameLoop loop;
    loop.start(10, script("2:w\\ew"));
    EXPECT_FALSE(loop.nextFrameIsLast());
    loop.frame(nullptr);
    EXPECT_TRUE(loop.nextFrameIsLast());
    loop.frame(nullptr);
    EXPECT_EQ(loop.state(), LoopState::Escaped);
    EXPECT_EQ(loop.frameNumber(), 2);
    EXPECT_EQ(view(), afterW);
}

TEST(FrameLoop, EscBeforeTheFirstStepDrawsNothing)
{
    FrameLoop loop;
    loop.start(5, script("0:\\e"));
    EXPECT_EQ(loop.state(), LoopState::Escaped);
    EXPECT_EQ(loop.frameNumber(), 0);
}

TEST(FrameLoop, KeysPressedLive)
{
    FrameLoop loop;
    loop.start();
    EXPECT_EQ(loop.press('w'), KeyEffect::Moved);
    EXPECT_EQ(loop.press('W'), KeyEffect::Ignored);
    EXPECT_TRUE(loop.running());
    EXPECT_EQ(loop.press(EscKey), KeyEffect::Quit);
    EXPECT_EQ(loop.state(), LoopState::Escaped);
}

// What a listener hears: each key handled, in order, with its frame, its
// effect and where it came from; nothing after Esc or once stopped.
struct Heard {
    std::int64_t frame;
    unsigned char key;
    KeyEffect effect;
    bool scripted;
    bool operator==(const Heard& o) const
    {
        return frame == o.frame && key == o.key && effect == o.effect && scripted == o.scripted;
    }
};
std::vector<Heard> heard;

TEST(FrameLoop, AListenerHearsEveryKeyItHandles)
{
    heard.clear();
    FrameLoop loop;
    loop.listen([](std::int64_t frame, unsigned char key, KeyEffect effect, bool scripted) {
        heard.push_back({frame, key, effect, scripted});
    });
    loop.start(0, script("0:wX,2:a\\ed"));
    loop.press('s');
    loop.frame(nullptr);
    loop.press('Q');
    loop.frame(nullptr);
    loop.press('w');
    loop.frame(nullptr);
    const std::vector<Heard> expected = {
        {0, 'w', KeyEffect::Moved, true},    {0, 'X', KeyEffect::Ignored, true}, {0, 's', KeyEffect::Moved, false},
        {1, 'Q', KeyEffect::Ignored, false}, {2, 'a', KeyEffect::Moved, true},   {2, EscKey, KeyEffect::Quit, true},
    };
    EXPECT_TRUE(heard == expected);
}

TEST(FrameLoop, ASignalStopsItAndTheLimitIsKnownAhead)
{
    FrameLoop loop;
    loop.start(2);
    EXPECT_FALSE(loop.nextFrameIsLast());
    loop.frame(nullptr);
    EXPECT_TRUE(loop.nextFrameIsLast());
    loop.stopBySignal();
    EXPECT_EQ(loop.state(), LoopState::Signalled);
    loop.frame(nullptr);
    EXPECT_EQ(loop.frameNumber(), 1);
}

TEST(KeyScript, CursorGivesEachFramesKeysInOrder)
{
    KeyCursor cursor(script("5:ab,0:x,5:c,9:\\e"));
    unsigned char key = 0;
    std::string got;
    for (std::int64_t frame = 0; frame <= 9; ++frame) {
        while (cursor.next(frame, key)) {
            got += std::to_string(frame) + ":" + static_cast<char>(key == EscKey ? 'E' : key) + " ";
        }
        EXPECT_EQ(cursor.holds(9, EscKey), frame < 9) << frame;
    }
    EXPECT_EQ(got, "0:x 5:a 5:b 5:c 9:E ");
}

// Frame numbers are 64-bit on every platform, so a link and a command line
// accept the same values.
TEST(RunLimits, WholeNumbersAndSizes)
{
    const struct {
        const char* text;
        bool valid;
        std::int64_t value;
    } numbers[] = {
        {"1", true, 1},
        {"2147483648", true, 2147483648LL},
        {"9223372036854775807", true, 9223372036854775807LL},
        {"9223372036854775808", false, 0},
        {"0", false, 0},
        {"-1", false, 0},
        {"+1", false, 0},
        {" 1", false, 0},
        {"1.0", false, 0},
        {"", false, 0},
    };
    for (const auto& n : numbers) {
        std::int64_t value = 0;
        EXPECT_EQ(parsePositive(n.text, value), n.valid) << n.text;
        if (n.valid) {
            EXPECT_EQ(value, n.value) << n.text;
        }
    }
    int width = 0, height = 0;
    EXPECT_TRUE(parseSize("1048576x1", width, height));
    EXPECT_EQ(width, MaxSide);
    EXPECT_FALSE(parseSize("1048577x1", width, height));
    EXPECT_FALSE(parseSize("4294967297x1", width, height));
    EXPECT_EQ(wholeNumberProblem("frames", "ten"), "frames takes a positive whole number, not 'ten'");
    EXPECT_EQ(sizeProblem("--size", "6x"), "--size takes WIDTHxHEIGHT in positive whole pixels, not '6x'");
}

}  // namespace
