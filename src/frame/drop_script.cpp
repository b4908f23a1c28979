/*
 * Turns drop script text into drops and back, and picks out drops that come too late for a run to
 * make them. parseDropScript cuts the text at its commas and hands each piece to parseEntry, which
 * checks the frame, then the form of the point, then its place on the grid; the first problem ends
 * the reading. The caller's list is replaced only once the whole text has passed. Nothing is kept
 * between calls, and dropScriptText writes the same form that the parser takes.
 */
#include "frame/drop_script.h"

#include <algorithm>

#include "frame/run_limits.h"
#include "water/surface.h"

namespace {

constexpr int FirstInterior = 1;
constexpr int LastInterior = GridSize - 2;

// A column or a row as written: digits, or a minus and digits, which may
// lie outside the grid (and are then said to). Values past the grid are
// held at one past it, so that no number of digits overflows.
bool parseCoordinate(const std::string& text, int& value)
{
    const bool negative = !text.empty() && text[0] == '-';
    const std::string digits = text.substr(negative ? 1 : 0);
    if (digits.empty() || digits.find_first_not_of("0123456789") != std::string::npos) {
        return false;
    }
    int magnitude = 0;
    for (const char d : digits) {
        // Holding the value after each digit keeps the sum at no more than GridSize * 10 + 9, and
        // a held value still fails onGrid, whichever its sign.
        magnitude = std::min(magnitude * 10 + (d - '0'), GridSize);
    }
    value = negative ? -magnitude : magnitude;
    return true;
}

bool onGrid(int i) { return i >= 0 && i < GridSize; }
bool interior(int i) { return i >= FirstInterior && i <= LastInterior; }

// The drop of one FRAME:CxR entry, or the problem with it.
std::string parseEntry(const std::string& entry, ScriptedDrop& drop)
{
    const std::size_t colon = entry.find(':');
    if (colon == std::string::npos) {
        return "missing ':' in drop script entry '" + entry + "'";
    }
    const std::string frameText = entry.substr(0, colon);
    std::int64_t frame = 0;
    // A plain 0 skips parsePositive and leaves frame at the 0 it was set to.
    if (frameText != "0" && !parsePositive(frameText, frame)) {
        return "bad frame number '" + frameText + "' in drop script";
    }
    const std::string point = entry.substr(colon + 1);
    if (point.empty()) {
        return "no grid point after '" + frameText + ":' in drop script";
    }
    const std::size_t x = point.find('x');
    int column = 0, row = 0;
    // Only the first x splits the point, so in 7x8x9 the row text is 8x9, which is refused for its
    // x.
    if (x == std::string::npos || !parseCoordinate(point.substr(0, x), column) ||
        !parseCoordinate(point.substr(x + 1), row)) {
        return "bad grid point '" + point + "' in drop script: COLUMNxROW, such as 75x75";
    }
    const std::string range =
        ": columns and rows are " + std::to_string(FirstInterior) + " to " + std::to_string(LastInterior);
    // Asked before the rim test, which these values would fail too: -1 and GridSize are reported
    // as outside, 0 and GridSize - 1 as the rim.
    if (!onGrid(column) || !onGrid(row)) {
        return "drop at " + point + " in drop script is outside the grid" + range;
    }
    if (!interior(column) || !interior(row)) {
        return "drop at " + point + " in drop script is on the rim, which never moves" + range;
    }
    drop = {frame, column, row};
    return {};
}

}  // namespace

std::string parseDropScript(const std::string& text, std::vector<ScriptedDrop>& drops)
{
    if (text.empty()) {
        return "drop script has no drops";
    }
    std::vector<ScriptedDrop> parsed;
    std::size_t i = 0;
    for (int entry = 1;; ++entry) {
        const std::size_t comma = text.find(',', i);
        const std::size_t end = comma == std::string::npos ? text.size() : comma;
        // Empty text was turned away above, so an empty piece with no comma after it can only
        // follow a closing comma: with 4:5x6 and a comma, the second round starts at 6, the text's
        // size.
        if (end == i) {
            return comma == std::string::npos ? "drop script ends in a comma"
                                              : "entry " + std::to_string(entry) + " of drop script is empty";
        }
        ScriptedDrop drop{};
        std::string problem = parseEntry(text.substr(i, end - i), drop);
        if (!problem.empty()) {
            return problem;
        }
        parsed.push_back(drop);
        if (comma == std::string::npos) {
            break;
        }
        i = comma + 1;
    }
    // Dropped in frame order; the drops of one frame in the order written.
    std::stable_sort(parsed.begin(), parsed.end(),
                     [](const ScriptedDrop& a, const ScriptedDrop& b) { return a.frame < b.frame; });
    drops = std::move(parsed);
    return {};
}

std::string dropsPastLastFrame(const std::vector<ScriptedDrop>& drops, std::int64_t lastFrame, const std::string& ends)
{
    // With lastFrame 9, a drop at 8 passes, one at 9 gets the message about the last frame, and
    // one at 12 the message about coming after it.
    for (const ScriptedDrop& d : drops) {
        if (flightEndHolds(d.frame, lastFrame)) {
            continue;
        }
        if (d.frame > lastFrame) {
            return "drop script drops after frame " + std::to_string(d.frame) + ", but " + ends + " at frame " +
                   std::to_string(lastFrame);
        }
        return "drop script drops at frame " + std::to_string(d.frame) + ", the last: " + ends +
               " there, before the drop falls";
    }
    return {};
}

std::string dropScriptText(const std::vector<ScriptedDrop>& drops)
{
    std::string text;
    for (const ScriptedDrop& d : drops) {
        text += (text.empty() ? "" : ",") + std::to_string(d.frame) + ":" + std::to_string(d.column) + "x" +
                std::to_string(d.row);
    }
    return text;
}
