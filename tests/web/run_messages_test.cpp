// The water's messages as each reader hears them: Tidewell's page, and
// elements given attributes or a link, with and without controls and keys.
// Each names only what that reader was given and has.
#include "run_messages.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frame/key_script.h"

namespace {

// The loop in each moment the messages tell of.
enum class Moment { Running, FrameLimit, Escaped, Paused, Still, Seeking };

// Builds a fresh loop, brings it to the given moment and returns what runMessage says there to a
// reader with these voice flags. The switch only sets the moment up; the while loop below makes
// the frames for those that need some.
std::string messageAt(Moment moment, int voice)
{
    FrameLoop loop;
    loop.keepTimeline(true);
    RunMoment run;
    switch (moment) {
    case Moment::Running: loop.start(); break;
    case Moment::FrameLimit: loop.start(120); break;
    // The braces give keys a scope of its own, since later case labels may not jump past its
    // initialisation.
    case Moment::Escaped: {
        std::vector<ScriptedKey> keys;
        // The script presses Esc at frame 7, the frame the expected messages name. EXPECT_EQ
        // rather than ASSERT_EQ, because an ASSERT returns without a value and this function
        // returns a string.
        EXPECT_EQ(parseKeyScript("7:\\e", keys), "");
        loop.start(0, {keys});
        break;
    }
    case Moment::Paused: loop.start(); break;
    // Paused before any frame is made; run.still is what sets this moment apart from
    // Moment::Paused, whose pause comes at frame 7.
    case Moment::Still:
        loop.start();
        loop.pause();
        run.still = true;
        break;
    case Moment::Seeking:
        loop.start();
        loop.pause();
        loop.beginSeek(1000, {});
        // Leaves the seek part way: 250 of 1000 frames gives the 25% in the messages. Being past
        // 200 already, it also keeps the loop below from making frames.
        loop.seekOn(250);
        break;
    }
    // Running ends after 3 frames with the loop still going. The 200 lies above both frame 120 and
    // frame 7, so the limit or Esc ends the run first, and it bounds the test if neither does.
    while (loop.running() && loop.frameNumber() < (moment == Moment::Running ? 3 : 200)) {
        loop.frame();
        if (moment == Moment::Paused && loop.frameNumber() == 7) {
            loop.pause();
        }
    }
    return runMessage(loop, run, voice);
}

constexpr int AllButtons = TimeButtons | MoveButtons | RestartButton;

TEST(RunMessages, EachReaderHearsOfWhatItWasGivenAndHas)
{
    struct Case {
        Moment moment;
        int voice;
        const char* message;
    };
    // Rows for one moment differ by voice alone: Paused offers "Space or Play" to the page, Space
    // with Keys, Play with AllButtons, and a bare "Paused." with neither. Without FromAttributes
    // the frame limit is put down to the link.
    const Case cases[] = {
        // Tidewell's page.
        {Moment::Running, PageVoice, ""},
        {Moment::FrameLimit, PageVoice,
         "Stopped at frame 120, as the link asks (frames=120). Restart (or reload the page) to run it again."},
        {Moment::Escaped, PageVoice,
         "Stopped by Esc at frame 7. Restart (or reload the page) to start again from frame 0."},
        {Moment::Paused, PageVoice,
         "Paused: Space or Play goes on, . or Step makes one frame; the keys still fly the camera."},
        {Moment::Still, PageVoice,
         "Paused on the still surface, as this screen asks for reduced motion: Space or Play starts the waves."},
        {Moment::Seeking, PageVoice, "Going to frame 1000\u2026 at frame 250 (25%); Pause or Esc stops it there."},
        // An element of attributes alone: the keys while it has the focus,
        // no control.
        {Moment::FrameLimit, FromAttributes | Keys,
         "Stopped at frame 120, as its frames attribute asks (frames=\"120\")."},
        {Moment::Escaped, FromAttributes | Keys, "Stopped by Esc at frame 7."},
        {Moment::Paused, FromAttributes | Keys,
         "Paused: Space goes on, . makes one frame; the keys still fly the camera."},
        {Moment::Still, FromAttributes | Keys,
         "Paused on the still surface, as this screen asks for reduced motion: Space starts the waves."},
        {Moment::Seeking, FromAttributes | Keys, "Going to frame 1000\u2026 at frame 250 (25%); Esc stops it there."},
        // With every control.
        {Moment::FrameLimit, FromAttributes | Keys | AllButtons,
         "Stopped at frame 120, as its frames attribute asks (frames=\"120\"). Restart runs it again."},
        {Moment::Escaped, FromAttributes | AllButtons, "Stopped by Esc at frame 7. Restart starts again from frame 0."},
        {Moment::Paused, FromAttributes | AllButtons,
         "Paused: Play goes on, Step makes one frame; the moves still fly the camera."},
        // A link on another page, the camera's moves and no keyboard.
        {Moment::FrameLimit, MoveButtons, "Stopped at frame 120, as the link asks (frames=120)."},
        {Moment::Paused, MoveButtons, "Paused: the moves still fly the camera."},
        // Nothing but a script.
        {Moment::Paused, FromAttributes, "Paused."},
        {Moment::Still, FromAttributes, "Paused on the still surface, as this screen asks for reduced motion."},
        {Moment::Seeking, FromAttributes, "Going to frame 1000\u2026 at frame 250 (25%)."},
    };
    for (const Case& c : cases) {
        // The string is compared by content, and a mismatch lets the remaining rows run. The
        // moment prints as its position in the enum, from 0 for Running to 5 for Seeking.
        EXPECT_EQ(messageAt(c.moment, c.voice), c.message)
            << "moment " << static_cast<int>(c.moment) << ", voice " << c.voice;
    }
}

}  // namespace
