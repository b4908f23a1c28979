// The page's link: the input's NUL-separated strings are the frames=, size=,
// keys= and drops= values, in that order; a string that starts with byte 1,
// or one past the input's end, is a value the link does not give. What
// readLink and readLinkDrops accept, the page can run as given; what they
// refuse, they say why in one line.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "frame/run_limits.h"
#include "fuzz_support.h"
#include "page_link.h"

namespace {

constexpr char Absent = '\x01';

// The value the link gives, or null.
const char* given(const std::vector<std::string>& parts, std::size_t index)
{
    if (index >= parts.size() || (!parts[index].empty() && parts[index][0] == Absent)) {
        return nullptr;
    }
    return parts[index].c_str();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::vector<std::string> parts = splitOnNul(data, size);
    const char* framesText = given(parts, 0);
    const char* sizeText = given(parts, 1);
    const char* keysText = given(parts, 2);
    const char* dropsText = given(parts, 3);
    // As the page starts it.
    std::int64_t frames = 0;
    int width = 600, height = 600;
    std::vector<ScriptedKey> keys;
    std::vector<ScriptedDrop> drops;
    std::string problem = readLink(framesText, sizeText, keysText, frames, width, height, keys);
    if (problem.empty()) {
        problem = readLinkDrops(dropsText, frames, drops);
    }
    if (!problem.empty()) {
        requireOneLine(problem, std::string(reinterpret_cast<const char*>(data), size));
        return 0;
    }
    require(frames >= 0, "a negative frame count", std::to_string(frames));
    require((frames == 0) == (framesText == nullptr), "frames= given and still 0, or not given and set");
    require(width >= 1 && width <= MaxSide && height >= 1 && height <= MaxSide, "a side out of range",
            std::to_string(width) + "x" + std::to_string(height));
    require(sizeText != nullptr || (width == 600 && height == 600), "a size with no size=");
    require(keysText != nullptr || keys.empty(), "keys with no keys=");
    requireKeysInOrder(keys, frames);
    require(dropsText != nullptr || drops.empty(), "drops with no drops=");
    require(dropsText == nullptr || !drops.empty(), "drops= given and no drops");
    requireDropsInOrder(drops, frames);
    return 0;
}
