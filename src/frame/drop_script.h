#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "frame/flight_cursor.h"

// A drop script: drops tied to frames, as the capture tool's --drops and the
// page's drops= give them. The text is FRAME:CxR entries separated by commas,
// C the column and R the row of an interior grid point, each 1 to
// GridSize - 2: after frame FRAME is drawn (0: before the first step), and
// before the next step, a drop falls there (applyDrop, water/drop.h). Frames
// may come in any order; a frame may have several drops, each an entry of
// its own.

// A drop scripted for after the frame drawn by idle call `frame`, at column
// `column` and row `row` of the grid.
struct ScriptedDrop {
    std::int64_t frame;
    int column;
    int row;
};

// Parses text into drops, in the order they fall (frame order; the drops of
// one frame in the order written). Returns the problem in one line that
// names no option, or an empty string.
std::string parseDropScript(const std::string& text, std::vector<ScriptedDrop>& drops);

// The problem when a drop comes at or after lastFrame, where the run ends,
// or an empty string: a drop acts before the step after its frame, and the
// last frame has none. ends is the caller's clause for that end, as for
// keysPastLastFrame ("drop script drops after frame 12, but the capture
// ends at frame 9").
std::string dropsPastLastFrame(const std::vector<ScriptedDrop>& drops, std::int64_t lastFrame, const std::string& ends);

// drops as drop script text that parseDropScript reads back into the same
// drops, one entry a drop in their order; empty for no drops.
std::string dropScriptText(const std::vector<ScriptedDrop>& drops);

// A flight's drops frame by frame, in order (FlightCursor).
using DropCursor = FlightCursor<ScriptedDrop>;
