// The frame loop that every front end drives, and the key script it runs.
#include "frame/frame_loop.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "frame/drop_script.h"
#include "frame/key_script.h"
#include "frame/run_limits.h"
#include "frame/snapshots.h"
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

// What each draw saw: the frame it was told, the frame's simulation time,
// and the camera.
struct Draws {
    std::vector<std::int64_t> frames;
    std::vector<float> times;
    std::vector<std::string> views;
    DrawCall call()
    {
        return DrawCall(
            [](void* context, std::int64_t frame) {
                auto& draws = *static_cast<Draws*>(context);
                draws.frames.push_back(frame);
                draws.times.push_back(simTime);
                draws.views.push_back(view());
            },
            this);
    }
};

// The water and the camera, to compare a run with another.
std::string stateNow() { return checksumText(waterChecksum(points)) + " " + view(); }

// A straight run of the flight to frame, with no drawing. It runs on the one
// water and camera, so a test works out every straight run it compares with
// before it runs the loop under test.
std::string straightRun(const std::string& keys, std::int64_t frame)
{
    FrameLoop loop;
    loop.start(0, keys.empty() ? std::vector<ScriptedKey>{} : script(keys));
    while (loop.frameNumber() < frame && loop.running()) {
        loop.frame();
    }
    return stateNow();
}

TEST(FrameLoop, StartingAgainGivesTheFirstFramesAgain)
{
    FrameLoop loop;
    loop.start();
    const std::string placed = view();
    loop.frame();
    const std::uint64_t first = waterChecksum(points);
    loop.press('w');
    loop.press('a');
    loop.pause();
    for (int i = 0; i < 500; ++i) {
        loop.step({});
    }
    loop.start();
    EXPECT_EQ(loop.frameNumber(), 0);
    EXPECT_EQ(loop.state(), LoopState::Running);
    EXPECT_EQ(simTime, 0.0f);
    EXPECT_TRUE(sourcesActive);
    EXPECT_EQ(view(), placed);
    loop.frame();
    EXPECT_EQ(waterChecksum(points), first);
}

// The draw comes after the step and is told the new frame; the keys of a
// frame come after its draw.
TEST(FrameLoop, StepThenDrawThenTheFramesKeys)
{
    Draws draws;
    placeCamera();
    const std::string placed = view();
    FrameLoop loop;
    loop.start(3, script("0:w,1:a"), draws.call());
    const std::string afterFrame0Keys = view();
    loop.frame(draws.call());
    const std::string afterFrame1Keys = view();
    loop.frame(draws.call());
    loop.frame(draws.call());
    ASSERT_EQ(draws.times.size(), 4u);
    EXPECT_EQ(draws.frames, (std::vector<std::int64_t>{0, 1, 2, 3}));
    EXPECT_EQ(draws.times[0], 0.0f);  // the still surface
    EXPECT_EQ(draws.views[0], placed);
    EXPECT_EQ(draws.times[1], TimeStep);
    EXPECT_EQ(draws.views[1], afterFrame0Keys);  // w before the first step
    EXPECT_EQ(draws.views[2], afterFrame1Keys);  // a after frame 1 was drawn
    EXPECT_NE(placed, afterFrame0Keys);
    EXPECT_NE(afterFrame0Keys, afterFrame1Keys);
    EXPECT_EQ(loop.state(), LoopState::Stopped);
    EXPECT_EQ(loop.stopReason(), StopReason::FrameLimit);
    EXPECT_EQ(loop.frameNumber(), 3);
    // Stopped: nothing moves any more, by any verb.
    loop.frame(draws.call());
    loop.step(draws.call());
    loop.resume();
    EXPECT_EQ(loop.tick(draws.call()), 0);
    EXPECT_EQ(loop.press('w'), KeyEffect::Ignored);
    EXPECT_EQ(draws.times.size(), 4u);
    EXPECT_EQ(loop.frameNumber(), 3);
    EXPECT_EQ(loop.state(), LoopState::Stopped);
}

TEST(FrameLoop, EscStopsAfterItsFrameAndTheKeysAfterItAreNotHandled)
{
    const std::string afterW = straightRun("2:w", 2);

    FrameLoop loop;
    loop.start(10, script("2:w\\ew"));
    EXPECT_FALSE(loop.nextFrameIsLast());
    loop.frame();
    EXPECT_TRUE(loop.nextFrameIsLast());
    loop.frame();
    EXPECT_EQ(loop.state(), LoopState::Stopped);
    EXPECT_EQ(loop.stopReason(), StopReason::Escaped);
    EXPECT_EQ(loop.frameNumber(), 2);
    EXPECT_EQ(stateNow(), afterW);
}

TEST(FrameLoop, EscBeforeTheFirstStepDrawsNothing)
{
    FrameLoop loop;
    loop.start(5, script("0:\\e"));
    EXPECT_EQ(loop.stopReason(), StopReason::Escaped);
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
    EXPECT_EQ(loop.state(), LoopState::Stopped);
    EXPECT_EQ(loop.stopReason(), StopReason::Escaped);
}

// A key pressed at a frame with scripted keys comes after them, as it did on
// the screen: in the flight, and so in a replay of it.
TEST(FrameLoop, ALiveKeyComesAfterTheScriptsKeysOfItsFrame)
{
    const std::string expected = straightRun("5:aw", 5);
    FrameLoop loop;
    loop.keepTimeline(true);
    loop.start(0, script("5:a"));
    while (loop.frameNumber() < 5) {
        loop.frame();
    }
    EXPECT_EQ(loop.press('w'), KeyEffect::Moved);
    EXPECT_EQ(stateNow(), expected);
    EXPECT_EQ(keyScriptText(loop.keys()), "5:aw");
    loop.seek(2, {});
    loop.seek(5, {});
    EXPECT_EQ(stateNow(), expected);
}

TEST(FrameLoop, ASignalStopsItAndTheLimitIsKnownAhead)
{
    FrameLoop loop;
    loop.start(2);
    EXPECT_FALSE(loop.nextFrameIsLast());
    loop.frame();
    EXPECT_TRUE(loop.nextFrameIsLast());
    loop.stop(StopReason::Signalled);
    EXPECT_EQ(loop.state(), LoopState::Stopped);
    EXPECT_EQ(loop.stopReason(), StopReason::Signalled);
    loop.frame();
    EXPECT_EQ(loop.frameNumber(), 1);
}

// Paused, the water waits for step; keys still move the camera, at the
// frame shown, and go into the flight there.
TEST(FrameLoop, PausedItStepsOnlyWhenToldAndKeysMoveTheCamera)
{
    const std::string expected = straightRun("0:x,2:a", 4);
    Draws draws;
    FrameLoop loop;
    loop.keepTimeline(true);
    loop.start(0, script("0:x"));
    loop.frame();
    loop.frame();
    loop.pause();
    EXPECT_EQ(loop.state(), LoopState::Paused);
    const std::string water = checksumText(waterChecksum(points));
    loop.frame(draws.call());
    EXPECT_EQ(loop.tick(draws.call()), 0);
    EXPECT_EQ(loop.frameNumber(), 2);
    EXPECT_TRUE(draws.frames.empty());
    const std::string before = view();
    EXPECT_EQ(loop.press('a'), KeyEffect::Moved);
    EXPECT_NE(view(), before);
    EXPECT_EQ(checksumText(waterChecksum(points)), water);
    loop.step(draws.call());
    loop.step(draws.call());
    EXPECT_EQ(draws.frames, (std::vector<std::int64_t>{3, 4}));
    EXPECT_EQ(loop.state(), LoopState::Paused);
    EXPECT_EQ(stateNow(), expected);
    EXPECT_EQ(keyScriptText(loop.keys()), "0:x,2:a");
    loop.resume();
    EXPECT_EQ(loop.state(), LoopState::Running);
    loop.frame();
    EXPECT_EQ(loop.frameNumber(), 5);
}

// A seek anywhere, forward or back, lands on the same water and camera as a
// straight run of the flight to that frame, with the flight's keys there
// handled; a run long enough to have spread its snapshots out included (they
// lie every 128 frames here, so 1919 and 127 are a frame before one).
TEST(FrameLoop, SeekingLandsWhereAStraightRunDoes)
{
    const std::string keys = "0:ww,40:a,41:x,300:ss,700:d,1500:c";
    const std::string flight = keys + ",2000:v";
    const std::int64_t targets[] = {1000, 426, 40, 41, 0, 1, 1999, 1919, 127, 1500, 2000, 2100, 700, 2000};
    std::map<std::int64_t, std::string> expected;
    for (const std::int64_t target : targets) {
        expected[target] = straightRun(flight, target);
    }
    FrameLoop loop;
    loop.keepTimeline(true);
    loop.start(0, script(keys));
    while (loop.frameNumber() < 2000) {
        loop.frame();
    }
    loop.press('v');  // live, at 2000
    EXPECT_EQ(keyScriptText(loop.keys()), flight);
    Draws draws;
    for (const std::int64_t target : targets) {
        EXPECT_EQ(loop.seek(target, draws.call()), target);
        EXPECT_EQ(loop.frameNumber(), target);
        EXPECT_EQ(draws.frames.back(), target);
        EXPECT_EQ(stateNow(), expected[target]) << "seek to " << target;
        EXPECT_EQ(loop.state(), LoopState::Running);
    }
    EXPECT_EQ(loop.furthestFrame(), 2100);
    EXPECT_EQ(keyScriptText(loop.keys()), flight);  // seeking changes no key
}

// A seek in slices steps at most its slice's frames a call, makes no frame
// by itself between them, draws once, where it lands, and lands where one
// seek does, in the state it set out in; forward past the furthest frame
// and back alike.
TEST(FrameLoop, ASeekInSlicesLandsWhereOneSeekDoes)
{
    const std::string keys = "0:ww,40:a,700:d,1400:\\e";
    const std::map<std::int64_t, std::string> expected = {{1300, straightRun(keys, 1300)},
                                                          {250, straightRun(keys, 250)}};
    for (const bool paused : {true, false}) {
        FrameLoop loop;
        loop.keepTimeline(true);
        loop.start(0, script(keys));
        while (loop.frameNumber() < 100) {
            loop.frame();
        }
        if (paused) {
            loop.pause();
        }
        const LoopState state = loop.state();
        for (const std::int64_t target : {1300, 250}) {
            Draws draws;
            EXPECT_EQ(loop.beginSeek(target, draws.call()), target);
            // Back, it starts from a snapshot.
            const std::int64_t from = loop.frameNumber();
            EXPECT_LT(from, 250);
            std::int64_t calls = 0;
            for (std::int64_t before = loop.frameNumber(); !loop.seekOn(64); before = loop.frameNumber()) {
                ++calls;
                EXPECT_TRUE(loop.seeking());
                EXPECT_EQ(loop.seekTarget(), target);
                EXPECT_LE(loop.frameNumber() - before, 64);
                EXPECT_EQ(loop.state(), state);
                loop.frame();
                EXPECT_EQ(loop.tick(draws.call()), 0);
                EXPECT_TRUE(draws.frames.empty());
            }
            EXPECT_EQ(calls, (target - from - 1) / 64) << target;
            EXPECT_FALSE(loop.seeking());
            EXPECT_EQ(loop.seekTarget(), -1);
            EXPECT_EQ(draws.frames, std::vector<std::int64_t>{target});
            EXPECT_EQ(loop.state(), state);
            EXPECT_EQ(stateNow(), expected.at(target)) << "seek to " << target;
        }
        // Past the flight's Esc there is nothing: a seek lands on it, stopped.
        EXPECT_EQ(loop.beginSeek(5000, {}), 1400);
        while (!loop.seekOn(500)) {
        }
        EXPECT_EQ(loop.frameNumber(), 1400);
        EXPECT_EQ(loop.stopReason(), StopReason::Escaped);
    }
}

// A seek is given up where it has reached, that frame drawn, by whatever
// else the run is asked but a key that does nothing; a seek on from there
// lands on the water one seek does.
TEST(FrameLoop, ASeekStopsAtTheFrameReached)
{
    straightRun("", 900);
    const std::string expected = checksumText(waterChecksum(points));
    struct Case {
        const char* name;
        void (*interrupt)(FrameLoop& loop, DrawCall draw);
        std::vector<std::int64_t> drawn;
        LoopState state;
    };
    const Case cases[] = {
        {"end", [](FrameLoop& loop, DrawCall) { loop.endSeek(); }, {300}, LoopState::Running},
        {"pause", [](FrameLoop& loop, DrawCall) { loop.pause(); }, {300}, LoopState::Paused},
        {"a key",
         [](FrameLoop& loop, DrawCall) { EXPECT_EQ(loop.press('w'), KeyEffect::Moved); },
         {300},
         LoopState::Running},
        {"Esc",
         [](FrameLoop& loop, DrawCall) { EXPECT_EQ(loop.press(EscKey), KeyEffect::Quit); },
         {300},
         LoopState::Stopped},
        {"a drop", [](FrameLoop& loop, DrawCall) { EXPECT_TRUE(loop.drop(40, 40)); }, {300}, LoopState::Running},
        {"a step",
         [](FrameLoop& loop, DrawCall draw) {
             loop.pause();
             loop.step(draw);
         },
         {300, 301},
         LoopState::Paused},
        {"another seek", [](FrameLoop& loop, DrawCall draw) { loop.seek(200, draw); }, {200}, LoopState::Running},
        {"a start", [](FrameLoop& loop, DrawCall draw) { loop.start(0, {}, draw); }, {0}, LoopState::Running},
    };
    for (const Case& c : cases) {
        FrameLoop loop;
        loop.keepTimeline(true);
        loop.start();
        Draws draws;
        loop.beginSeek(900, draws.call());
        EXPECT_FALSE(loop.seekOn(300));
        c.interrupt(loop, draws.call());
        EXPECT_FALSE(loop.seeking()) << c.name;
        EXPECT_EQ(draws.frames, c.drawn) << c.name;
        EXPECT_EQ(loop.frameNumber(), c.drawn.back()) << c.name;
        EXPECT_EQ(loop.state(), c.state) << c.name;
        if (c.state != LoopState::Stopped && c.name != std::string("a drop")) {
            EXPECT_EQ(loop.seek(900, {}), 900) << c.name;
            EXPECT_EQ(checksumText(waterChecksum(points)), expected) << c.name;
        }
    }
    // A key that does nothing leaves the seek going.
    FrameLoop loop;
    loop.start();
    Draws draws;
    loop.beginSeek(900, draws.call());
    loop.seekOn(300);
    EXPECT_EQ(loop.press('q'), KeyEffect::Ignored);
    EXPECT_TRUE(loop.seeking());
    EXPECT_TRUE(draws.frames.empty());
}

// After a seek back, a key pressed replaces what the flight held after
// that frame, as an editor's undo does: the keys after it, and the Esc that
// had stopped it.
TEST(FrameLoop, AKeyAfterASeekBackReplacesTheFlightsFuture)
{
    const std::string expected = straightRun("10:w,30:d", 95);
    FrameLoop loop;
    loop.keepTimeline(true);
    loop.start(0, script("10:w,50:a,90:\\e"));
    while (loop.running()) {
        loop.frame();
    }
    EXPECT_EQ(loop.frameNumber(), 90);
    EXPECT_EQ(loop.stopReason(), StopReason::Escaped);
    // Past the Esc there is nothing: the seek stops at it.
    EXPECT_EQ(loop.seek(120, {}), 90);
    EXPECT_EQ(loop.state(), LoopState::Stopped);
    EXPECT_EQ(loop.seek(30, {}), 30);
    EXPECT_EQ(loop.state(), LoopState::Paused);
    EXPECT_EQ(loop.stopReason(), StopReason::None);
    EXPECT_EQ(loop.press('d'), KeyEffect::Moved);
    EXPECT_EQ(keyScriptText(loop.keys()), "10:w,30:d");
    EXPECT_EQ(loop.furthestFrame(), 30);
    loop.resume();
    while (loop.frameNumber() < 95) {
        loop.frame();
    }
    EXPECT_EQ(loop.state(), LoopState::Running);
    EXPECT_EQ(stateNow(), expected);
    // A seek back with no key pressed keeps the future.
    loop.seek(20, {});
    loop.seek(95, {});
    EXPECT_EQ(stateNow(), expected);
}

// The seek bound of the page's docs, held by a counter of the frames each
// seek steps. A seek to a frame of a flight of N frames steps at most 32
// frames or 2N/16; where a key or a drop replaced the future of a longer
// flight of M frames, the snapshots before it are still the longer flight's,
// so a seek before it, or within one spacing after it, may step 2M/16 more.
// Past the end of the flight, the frames beyond it are stepped too.
class SeekBound {
public:
    explicit SeekBound(FrameLoop& loop) : loop_(loop) {}

    static std::int64_t spread(std::int64_t flight)
    {
        return std::max(RunSnapshots::FirstSpacing, 2 * flight / RunSnapshots::Count);
    }

    void started() { replaced_.clear(); }

    // Runs change, a key or a drop, and notes whether it replaced the future.
    template <class Change>
    void change(Change&& change)
    {
        const std::int64_t flight = loop_.furthestFrame();
        const std::int64_t at = loop_.frameNumber();
        change();
        if (loop_.furthestFrame() < flight) {
            for (Replaced& r : replaced_) {
                r.frame = std::min(r.frame, at);
            }
            replaced_.push_back({at, flight});
        }
    }

    std::int64_t bound(std::int64_t target) const
    {
        const std::int64_t flight = loop_.furthestFrame();
        const std::int64_t within = std::min(target, flight);
        std::int64_t older = 0;
        for (const Replaced& r : replaced_) {
            if (within < r.frame + spread(flight)) {
                older = std::max(older, spread(r.flight));
            }
        }
        return spread(flight) + older + (target - within);
    }

    // Seeks, and fails the test when the seek stepped more than the bound.
    void seek(std::int64_t target, const std::string& how)
    {
        const std::int64_t limit = bound(target);
        const std::int64_t before = loop_.framesStepped();
        loop_.seek(target, {});
        const std::int64_t stepped = loop_.framesStepped() - before;
        EXPECT_LE(stepped, limit) << how << ": a seek to " << target << " in a flight of " << loop_.furthestFrame()
                                  << " frames";
    }

private:
    struct Replaced {
        std::int64_t frame;   // the frame the future was replaced after
        std::int64_t flight;  // the flight's length before
    };
    FrameLoop& loop_;
    std::vector<Replaced> replaced_;
};

TEST(FrameLoop, SeeksKeepTheirBoundWhenTheFutureIsReplaced)
{
    {
        // A far run, a seek back, a key, a shorter flight played and a seek
        // back one frame: the snapshots after the key follow the shorter
        // flight.
        FrameLoop loop;
        loop.keepTimeline(true);
        SeekBound bound(loop);
        loop.start();
        while (loop.frameNumber() < 12000) {
            loop.frame();
        }
        bound.seek(100, "far run");
        bound.change([&] { loop.press('w'); });
        loop.resume();
        while (loop.frameNumber() < 1000) {
            loop.frame();
        }
        bound.seek(999, "after the key");
        bound.change([&] { loop.drop(40, 40); });
        bound.seek(500, "after a drop too");
        // Just after a key, the snapshot before it may be one of the
        // longer flight's: 1024 frames apart here.
        while (loop.frameNumber() < 12000) {
            loop.frame();
        }
        bound.seek(3000, "far run again");
        bound.change([&] { loop.press('a'); });
        while (loop.frameNumber() < 3500) {
            loop.frame();
        }
        bound.seek(3050, "just after the key");
    }

    // Seeded storms of runs, seeks (back, forward, past the end), keys,
    // drops and starts again.
    for (const std::uint32_t seed : {1u, 2u, 3u, 4u}) {
        std::uint32_t state = seed * 2654435761u;
        const auto random = [&state](std::uint32_t below) {
            state ^= state << 13;
            state ^= state >> 17;
            state ^= state << 5;
            return static_cast<std::int64_t>(state % below);
        };
        FrameLoop loop;
        loop.keepTimeline(true);
        SeekBound bound(loop);
        loop.start();
        bound.started();
        for (int action = 0; action < 60; ++action) {
            const std::string how = "seed " + std::to_string(seed) + ", action " + std::to_string(action);
            const std::int64_t flight = loop.furthestFrame();
            switch (random(8)) {
            case 0:
            case 1: {
                loop.resume();
                const std::int64_t until = loop.frameNumber() + (random(4) == 0 ? random(6000) : random(300));
                while (loop.frameNumber() < until) {
                    loop.frame();
                }
                break;
            }
            case 2:
            case 3: bound.seek(random(static_cast<std::uint32_t>(flight) + 1), how); break;
            case 4: bound.seek(flight + random(200), how + " (past the end)"); break;
            case 5: bound.change([&] { loop.press("wsadxyrfcv"[random(10)]); }); break;
            case 6:
                bound.change([&] { loop.drop(1 + static_cast<int>(random(148)), 1 + static_cast<int>(random(148))); });
                break;
            default:
                if (random(6) == 0) {
                    loop.start();
                    bound.started();
                } else {
                    loop.pause();
                }
            }
        }
    }
}

// A run with a frame limit seeks within it; at the limit it stops again.
TEST(FrameLoop, SeekingHoldsToTheFrameLimit)
{
    const std::string expected = straightRun("20:r", 100);
    FrameLoop loop;
    loop.keepTimeline(true);
    loop.start(100, script("20:r"));
    while (loop.running()) {
        loop.frame();
    }
    EXPECT_EQ(loop.seek(60, {}), 60);
    EXPECT_EQ(loop.state(), LoopState::Paused);
    EXPECT_EQ(loop.seek(500, {}), 100);
    EXPECT_EQ(loop.stopReason(), StopReason::FrameLimit);
    EXPECT_EQ(stateNow(), expected);
}

// Speed: frames per tick as a fraction, the tick drawing only its last.
TEST(FrameLoop, SpeedGivesFramesPerTick)
{
    const struct {
        int numerator, denominator;
        std::vector<int> frames;  // made by each of eight ticks
    } speeds[] = {
        {1, 1, {1, 1, 1, 1, 1, 1, 1, 1}}, {4, 1, {4, 4, 4, 4, 4, 4, 4, 4}}, {8, 1, {8, 8, 8, 8, 8, 8, 8, 8}},
        {1, 2, {0, 1, 0, 1, 0, 1, 0, 1}}, {1, 4, {0, 0, 0, 1, 0, 0, 0, 1}}, {2, 1, {2, 2, 2, 2, 2, 2, 2, 2}},
    };
    for (const auto& speed : speeds) {
        Draws draws;
        FrameLoop loop;
        loop.start();
        loop.setSpeed(speed.numerator, speed.denominator);
        std::vector<int> made;
        std::int64_t total = 0;
        for (int tick = 0; tick < 8; ++tick) {
            made.push_back(loop.tick(draws.call()));
            total += made.back();
        }
        EXPECT_EQ(made, speed.frames) << speed.numerator << "/" << speed.denominator;
        EXPECT_EQ(loop.frameNumber(), total);
        // One picture a tick that made frames, of its last frame.
        std::vector<std::int64_t> lastOfEach;
        std::int64_t frame = 0;
        for (const int m : made) {
            frame += m;
            if (m > 0) {
                lastOfEach.push_back(frame);
            }
        }
        EXPECT_EQ(draws.frames, lastOfEach);
    }
    // A tick that reaches the frame limit draws the frame it stops at.
    Draws draws;
    FrameLoop loop;
    loop.start(6);
    loop.setSpeed(4, 1);
    EXPECT_EQ(loop.tick(draws.call()), 4);
    EXPECT_EQ(loop.tick(draws.call()), 2);
    EXPECT_EQ(draws.frames, (std::vector<std::int64_t>{4, 6}));
}

std::vector<ScriptedDrop> dropScript(const std::string& text)
{
    std::vector<ScriptedDrop> drops;
    EXPECT_EQ(parseDropScript(text, drops), "") << text;
    return drops;
}

// A straight run of a flight with drops to frame.
std::string straightRun(const std::string& keys, const std::string& drops, std::int64_t frame)
{
    FrameLoop loop;
    loop.start(0, {keys.empty() ? std::vector<ScriptedKey>{} : script(keys), dropScript(drops)});
    while (loop.frameNumber() < frame && loop.running()) {
        loop.frame();
    }
    return stateNow();
}

std::string firstLine(const std::string& path)
{
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    return line;
}

// The frame loop lets a drop fall where tidewell-water-checksum --drops
// does, before the step after its frame: the same water at every frame of
// the checksum file of the flight with drops.
TEST(FrameLoop, DropsFallWhereTheChecksumToolHasThem)
{
    const std::string drops = firstLine(TIDEWELL_TESTS_DIR "/drop_flight.txt");
    std::map<std::int64_t, std::string> expected;
    std::ifstream in(TIDEWELL_TESTS_DIR "/drop_flight_checksums.txt");
    for (std::int64_t frame = 0; in >> frame;) {
        in >> expected[frame];
    }
    ASSERT_FALSE(expected.empty());
    FrameLoop loop;
    loop.start(0, {{}, dropScript(drops)});
    for (const auto& [frame, checksum] : expected) {
        while (loop.frameNumber() < frame) {
            loop.frame();
        }
        EXPECT_EQ(checksumText(waterChecksum(points)), checksum) << "frame " << frame;
    }
}

// A touched drop waits for the next step, paused or not, and goes into the
// flight at the frame shown; seeks land where a straight run of the flight
// with its drops does; a drop after a seek back replaces the future.
TEST(FrameLoop, TouchedDropsJoinTheFlight)
{
    const std::int64_t targets[] = {150, 9, 10, 11, 60, 61, 201, 300};
    std::map<std::int64_t, std::string> expected;
    for (const std::int64_t target : targets) {
        expected[target] = straightRun("5:w", "10:40x40,60:75x75,200:100x20", target);
    }
    const std::string afterStep = straightRun("5:w", "10:40x40,60:75x75", 61);
    const std::string replaced = straightRun("5:w", "10:40x40,30:20x130", 100);
    FrameLoop loop;
    loop.keepTimeline(true);
    loop.start(0, {script("5:w"), dropScript("10:40x40")});
    while (loop.frameNumber() < 60) {
        loop.frame();
    }
    loop.pause();
    const std::string before = stateNow();
    EXPECT_TRUE(loop.drop(75, 75));
    EXPECT_EQ(stateNow(), before) << "a paused drop waits for the next frame";
    loop.step({});
    EXPECT_EQ(stateNow(), afterStep);
    for (const auto& [column, row] : {std::pair{0, 75}, {75, 149}, {149, 149}, {-1, 3}, {150, 2}}) {
        EXPECT_FALSE(loop.drop(column, row)) << column << "x" << row;
    }
    EXPECT_EQ(dropScriptText(loop.drops()), "10:40x40,60:75x75");

    loop.resume();
    while (loop.frameNumber() < 200) {
        loop.frame();
    }
    loop.drop(100, 20);
    for (const std::int64_t target : targets) {
        loop.seek(target, {});
        EXPECT_EQ(stateNow(), expected[target]) << "seek to " << target;
    }
    loop.seek(30, {});
    EXPECT_TRUE(loop.drop(20, 130));
    EXPECT_EQ(dropScriptText(loop.drops()), "10:40x40,30:20x130");
    loop.seek(100, {});
    EXPECT_EQ(stateNow(), replaced);
    loop.stop(StopReason::Signalled);
    EXPECT_FALSE(loop.drop(75, 75));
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
