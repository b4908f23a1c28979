/*
 * Turns a link into a PageLink in two stages: the text overload splits it into parameters, then
 * hands them to the other, which reads the values, checks them against frames= and gathers the
 * notes.
 */
#include "page_link.h"

#include <utility>

std::string readPageLink(const std::string& text, PageLink& link)
{
    FlightLink values;
    const std::string problem = readFlightLink(text, values);
    return problem.empty() ? readPageLink(values, link) : problem;
}

std::string readPageLink(const FlightLink& values, PageLink& link, bool attributes)
{
    FlightValues read;
    std::string problem = readFlightValues(values, read);
    // The page stops at frames= when it is given, and runs on without it.
    if (problem.empty() && read.frames > 0) {
        problem = keysPastLastFrame(read.keys, read.frames, "the page stops");
        if (problem.empty()) {
            problem = dropsPastLastFrame(read.drops, read.frames, "the page stops");
        }
    }
    if (!problem.empty()) {
        return problem;
    }
    // Filled apart from link, so that a refusal above leaves the caller's link as it was.
    PageLink page;
    page.frames = read.frames;
    // Whether size= was given decides, not the numbers: size=600x600 equals PageLink's defaults
    // yet still counts as sized.
    page.sized = values.size.given;
    page.width = read.width;
    page.height = read.height;
    page.keys = std::move(read.keys);
    page.drops = std::move(read.drops);
    page.look = read.look;
    page.notes = values.ignored;
    const std::string keys = parameterName(&FlightLink::keys);
    // Reads page.keys, since read.keys has been moved from.
    const std::string upper = upperCaseNote(page.keys, attributes ? "its " + keys + " attribute" : keys + "=");
    if (!upper.empty()) {
        page.notes.push_back(upper);
    }
    link = std::move(page);
    return {};
}
