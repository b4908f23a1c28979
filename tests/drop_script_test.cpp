// The drop script: what it reads, what it refuses and why, its text, and
// the drops it hands out frame by frame.
#include "frame/drop_script.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Flattens a list to one string, so a single comparison checks count, order and values together
// and a failure prints both lists whole. An empty list gives an empty string, which is how the
// cursor test writes a frame without drops.
std::string shown(const std::vector<ScriptedDrop>& drops)
{
    std::string text;
    for (const ScriptedDrop& d : drops) {
        text += "[" + std::to_string(d.frame) + " " + std::to_string(d.column) + " " + std::to_string(d.row) + "]";
    }
    return text;
}

// Sorted by frame; the drops of one frame in the order written.
TEST(DropScript, ReadsDropsInTheOrderTheyFall)
{
    struct Case {
        std::string text;
        std::string drops;
    };
    // In the third case frame 3 keeps 7x8 before 4x4 as written; a sort that also compared columns
    // would swap them. Two identical drops both stay, leading zeros in a column or row are read as
    // decimal, and the last frame number is the largest a signed 64-bit integer holds.
    const Case cases[] = {
        {"0:75x75", "[0 75 75]"},
        {"1:1x1,2:148x148,3:1x148,4:148x1", "[1 1 1][2 148 148][3 1 148][4 148 1]"},
        {"10:5x6,3:7x8,10:9x9,0:2x2,3:4x4", "[0 2 2][3 7 8][3 4 4][10 5 6][10 9 9]"},
        {"7:75x75,7:75x75", "[7 75 75][7 75 75]"},
        {"12:007x0148", "[12 7 148]"},
        {"9223372036854775807:74x75", "[9223372036854775807 74 75]"},
    };
    for (const Case& c : cases) {
        std::vector<ScriptedDrop> drops;
        // An empty return string means the script was accepted; any other text is the refusal.
        EXPECT_EQ(parseDropScript(c.text, drops), "") << c.text;
        EXPECT_EQ(shown(drops), c.drops) << c.text;
    }
}

// Each refusal says what is wrong with which part, and leaves the drops as
// they were.
TEST(DropScript, RefusalsNameTheProblem)
{
    // Shared ending of the rim and outside-grid messages. The rim is index 0 or 149 in either
    // direction, which leaves 1 to 148 for drops.
    const std::string range = ": columns and rows are 1 to 148";
    struct Case {
        std::string text;
        std::string message;
    };
    // Some cases fix which refusal wins. 0x150 has its column on the rim and its row off the grid,
    // and is reported as outside. -1 and a column of twenty digits count as numbers off the grid,
    // while +4 is bad form. The first colon splits an entry, so 3:4x4:5 has the grid point 4x4:5.
    const Case cases[] = {
        {"", "drop script has no drops"},
        {"3:4x4,", "drop script ends in a comma"},
        {",3:4x4", "entry 1 of drop script is empty"},
        {"3:4x4,,5:6x6", "entry 2 of drop script is empty"},
        {"3", "missing ':' in drop script entry '3'"},
        {"3:4x4,5x5", "missing ':' in drop script entry '5x5'"},
        {":4x4", "bad frame number '' in drop script"},
        {"00:4x4", "bad frame number '00' in drop script"},
        {"-1:4x4", "bad frame number '-1' in drop script"},
        {"9223372036854775808:4x4", "bad frame number '9223372036854775808' in drop script"},
        {"3:", "no grid point after '3:' in drop script"},
        {"3:44", "bad grid point '44' in drop script: COLUMNxROW, such as 75x75"},
        {"3:4X4", "bad grid point '4X4' in drop script: COLUMNxROW, such as 75x75"},
        {"3:x4", "bad grid point 'x4' in drop script: COLUMNxROW, such as 75x75"},
        {"3:4x", "bad grid point '4x' in drop script: COLUMNxROW, such as 75x75"},
        {"3:4x4x4", "bad grid point '4x4x4' in drop script: COLUMNxROW, such as 75x75"},
        {"3:+4x4", "bad grid point '+4x4' in drop script: COLUMNxROW, such as 75x75"},
        {"3: 4x4", "bad grid point ' 4x4' in drop script: COLUMNxROW, such as 75x75"},
        {"3:4x4:5", "bad grid point '4x4:5' in drop script: COLUMNxROW, such as 75x75"},
        {"3:0x4", "drop at 0x4 in drop script is on the rim, which never moves" + range},
        {"3:4x0", "drop at 4x0 in drop script is on the rim, which never moves" + range},
        {"3:149x4", "drop at 149x4 in drop script is on the rim, which never moves" + range},
        {"3:4x149", "drop at 4x149 in drop script is on the rim, which never moves" + range},
        {"3:150x4", "drop at 150x4 in drop script is outside the grid" + range},
        {"3:4x150", "drop at 4x150 in drop script is outside the grid" + range},
        {"3:-1x4", "drop at -1x4 in drop script is outside the grid" + range},
        {"3:0x150", "drop at 0x150 in drop script is outside the grid" + range},
        {"3:99999999999999999999x4", "drop at 99999999999999999999x4 in drop script is outside the grid" + range},
    };
    for (const Case& c : cases) {
        // Starts with a drop that no case contains, so both a cleared list and a half-filled one
        // show up. In 3:4x4,5x5 the first entry is good, and storing it before the second is
        // refused would add [3 4 4].
        std::vector<ScriptedDrop> drops = {{1, 2, 3}};
        EXPECT_EQ(parseDropScript(c.text, drops), c.message) << c.text;
        EXPECT_EQ(shown(drops), "[1 2 3]") << c.text;
    }
}

// A drop acts before the step after its frame, so the run's last frame
// takes none, and nothing after it.
TEST(DropScript, DropsComeBeforeTheLastFrame)
{
    struct Case {
        std::string text;
        std::int64_t lastFrame;
        std::string message;
    };
    // With last frame 9, a drop at 8 still passes. In the fourth case the sorted frames are 3, 9,
    // 10, so the message names 9 although 10 is written first.
    const Case cases[] = {
        {"0:5x5", 1, ""},
        {"8:5x5,0:5x5", 9, ""},
        {"9:5x5", 9, "drop script drops at frame 9, the last: the run ends there, before the drop falls"},
        {"3:5x5,10:5x5,9:5x5", 9, "drop script drops at frame 9, the last: the run ends there, before the drop falls"},
        {"3:5x5,10:5x5", 9, "drop script drops after frame 10, but the run ends at frame 9"},
        {"0:5x5", 0, "drop script drops at frame 0, the last: the run ends there, before the drop falls"},
    };
    for (const Case& c : cases) {
        std::vector<ScriptedDrop> drops;
        // Stops the whole test on a refusal, since the check below needs the parsed, sorted drops.
        ASSERT_EQ(parseDropScript(c.text, drops), "") << c.text;
        // The last argument is worded into both messages: "the run ends there" and "the run ends
        // at frame 9".
        EXPECT_EQ(dropsPastLastFrame(drops, c.lastFrame, "the run ends"), c.message) << c.text;
    }
}

// The text written for a script's drops reads back as the same drops.
TEST(DropScript, ItsTextReadsBackTheSameDrops)
{
    struct Case {
        std::string text;
        std::string written;
    };
    // The written text is in sorted order without leading zeros, so it can differ from the script
    // it came from; the round trip is judged on the drops.
    const Case cases[] = {
        {"0:75x75", "0:75x75"},
        {"10:5x6,3:007x8,10:9x9,3:4x4", "3:7x8,3:4x4,10:5x6,10:9x9"},
    };
    for (const Case& c : cases) {
        std::vector<ScriptedDrop> drops, again;
        ASSERT_EQ(parseDropScript(c.text, drops), "") << c.text;
        EXPECT_EQ(dropScriptText(drops), c.written) << c.text;
        ASSERT_EQ(parseDropScript(dropScriptText(drops), again), "") << c.text;
        EXPECT_EQ(shown(again), shown(drops)) << c.text;
    }
    // Kept out of the table because the parser refuses an empty script, so this text cannot be
    // read back.
    EXPECT_EQ(dropScriptText({}), "");
}

// Frame by frame as the frame loop asks: each frame's drops in order, none
// for a frame without, and a frame skipped over loses its drops.
TEST(DropCursor, HandsOutEachFramesDropsInOrder)
{
    std::vector<ScriptedDrop> drops;
    ASSERT_EQ(parseDropScript("0:1x1,2:2x2,2:3x3,5:4x4,7:5x5", drops), "");
    // One cursor serves all the asks below, so each answer depends on the frames asked before it.
    DropCursor cursor(drops);
    struct Ask {
        std::int64_t frame;
        std::string drops;
    };
    // Going from 3 straight to 7 passes the drop at frame 5, which must not turn up among those of
    // frame 7.
    const Ask asks[] = {{0, "[0 1 1]"}, {1, ""}, {2, "[2 2 2][2 3 3]"}, {3, ""}, {7, "[7 5 5]"}, {8, ""}};
    for (const Ask& a : asks) {
        std::vector<ScriptedDrop> got;
        ScriptedDrop d{};
        // Each true return fills d with one drop, and false ends the frame. Frame 2 takes three
        // calls: 2x2, 3x3, then false. The false for frame 1 must leave the drops of frame 2
        // waiting.
        while (cursor.next(a.frame, d)) {
            got.push_back(d);
        }
        EXPECT_EQ(shown(got), a.drops) << "frame " << a.frame;
    }
}

}  // namespace
