// The page's link: the input is the whole text of a link (an address, its
// query and fragment), bytes and all, NUL included, raw or escaped. What
// readPageLink accepts, the page can run as given, its notes are one line
// each, and its values written as a fragment read back the same; what it
// refuses, it says why in one line.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "frame/flight_link.h"
#include "frame/run_limits.h"
#include "fuzz_support.h"
#include "page_link.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    PageLink link;
    const std::string problem = readPageLink(text, link);
    if (!problem.empty()) {
        requireOneLine(problem, withEscapedBytes(text));
        return 0;
    }
    // The parameters as the link gives them, which the page's reading of
    // them must follow.
    FlightLink values;
    require(readFlightLink(text, values).empty(), "a link the page reads and its parameters' reader refuses");
    // What the page shares reads back as it wrote it.
    FlightLink again;
    require(readFlightLink(flightLinkFragment(values), again).empty(), "a fragment written and refused");
    for (const FlightParameter& parameter : FlightParameters) {
        const FlightLink::Value& value = values.*(parameter.value);
        const FlightLink::Value& read = again.*(parameter.value);
        require(value.text.find('\0') == std::string::npos, "a value with a NUL in it, accepted");
        require(read.given == value.given && read.text == value.text, "a value written and read back otherwise",
                parameter.name);
    }
    for (const std::string& note : link.notes) {
        require(!note.empty(), "an empty note");
        for (const char c : note) {
            require(!isControl(c), "a note of more than one line, or with a control character", note);
        }
    }
    require(link.frames >= 0, "a negative frame count", std::to_string(link.frames));
    require((link.frames == 0) == !values.frames.given, "frames= given and still 0, or not given and set");
    require(link.sized == values.size.given, "sized without size=, or size= and not sized");
    require(link.width >= 1 && link.width <= MaxSide && link.height >= 1 && link.height <= MaxSide,
            "a side out of range", std::to_string(link.width) + "x" + std::to_string(link.height));
    require(link.sized || (link.width == 600 && link.height == 600), "a size with no size=");
    require(values.keys.given || link.keys.empty(), "keys with no keys=");
    requireKeysInOrder(link.keys, link.frames);
    require(values.drops.given || link.drops.empty(), "drops with no drops=");
    require(!values.drops.given || !link.drops.empty(), "drops= given and no drops");
    requireDropsInOrder(link.drops, link.frames);
    return 0;
}
