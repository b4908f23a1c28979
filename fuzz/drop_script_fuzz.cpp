// The drop script of --drops and drops=: the whole input is the script's
// text. What it accepts is on the interior, in the order the frame loop
// drops it, reads back the same when written out again, and is what
// DropCursor hands out frame by frame; what it refuses, it says why in one
// line.
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "frame/drop_script.h"
#include "fuzz_support.h"

namespace {

bool same(const std::vector<ScriptedDrop>& a, const std::vector<ScriptedDrop>& b)
{
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t k = 0; k < a.size(); ++k) {
        if (a[k].frame != b[k].frame || a[k].column != b[k].column || a[k].row != b[k].row) {
            return false;
        }
    }
    return true;
}

// The drops as DropCursor hands them out, asked for every frame that has
// one, in ascending order, as the frame loop asks.
std::vector<ScriptedDrop> walked(const std::vector<ScriptedDrop>& drops)
{
    DropCursor cursor(drops);
    std::vector<ScriptedDrop> out;
    for (std::size_t k = 0; k < drops.size(); ++k) {
        if (k > 0 && drops[k].frame == drops[k - 1].frame) {
            continue;  // this frame's drops were all taken with its first
        }
        ScriptedDrop drop{};
        while (cursor.next(drops[k].frame, drop)) {
            require(drop.frame == drops[k].frame, "DropCursor hands out a drop of another frame");
            out.push_back(drop);
        }
    }
    ScriptedDrop drop{};
    require(!cursor.next(std::numeric_limits<std::int64_t>::max(), drop), "DropCursor has drops past the script");
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::vector<ScriptedDrop> drops;
    const std::string problem = parseDropScript(text, drops);
    if (!problem.empty()) {
        requireOneLine(problem, text);
        require(drops.empty(), "a refused script left drops");
        return 0;
    }
    require(!drops.empty(), "a script with no drops");
    requireDropsInOrder(drops, 0);
    require(same(walked(drops), drops), "DropCursor hands out other drops than the script's");

    std::vector<ScriptedDrop> again;
    const std::string rewritten = dropScriptText(drops);
    require(parseDropScript(rewritten, again).empty() && same(again, drops),
            "the drops written out read back otherwise", rewritten);

    // dropsPastLastFrame draws its line just past the last drop's frame.
    const std::int64_t last = drops.back().frame;
    const std::string atLast = dropsPastLastFrame(drops, last, "the run ends");
    require(!atLast.empty(), "a drop at the last frame accepted");
    requireOneLine(atLast, text);
    if (last < std::numeric_limits<std::int64_t>::max()) {
        require(dropsPastLastFrame(drops, last + 1, "the run ends").empty(), "a drop after the last drop's frame");
    }
    return 0;
}
