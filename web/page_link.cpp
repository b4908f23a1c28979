/*
 * Turns a link's text into a PageLink in stages, where the first problem found ends the read and
 * is returned. Values gather in a local PageLink that is moved to the caller's only after the last
 * check, so a refused link leaves the caller's as it was. frames= is read before the two scripts
 * because their entries are held against it.
 */
#include "page_link.h"

#include <utility>

#include "frame/flight_link.h"
#include "frame/run_limits.h"

namespace {

// A script of the link's read into entries, every one of them before
// frames when the page stops there; out is left as it was when refused.
template <typename Entry>
std::string readScript(const FlightLink::Value& value, std::int64_t frames,
                       std::string (*parse)(const std::string&, std::vector<Entry>&),
                       std::string (*pastLastFrame)(const std::vector<Entry>&, std::int64_t, const std::string&),
                       std::vector<Entry>& out)
{
    if (!value.given) {
        return {};
    }
    std::vector<Entry> parsed;
    std::string problem = parse(value.text, parsed);
    // With frames at 0 there is no last frame, so no entry can lie past it.
    if (problem.empty() && frames > 0) {
        problem = pastLastFrame(parsed, frames, "the page stops");
    }
    if (problem.empty()) {
        out = std::move(parsed);
    }
    return problem;
}

}  // namespace

std::string readPageLink(const std::string& text, PageLink& link)
{
    FlightLink values;
    std::string problem = readFlightLink(text, values);
    if (!problem.empty()) {
        return problem;
    }
    PageLink read;
    // A parameter not given skips its parser and keeps PageLink's default, here 0.
    if (values.frames.given && !parsePositive(values.frames.text, read.frames)) {
        return wholeNumberProblem("frames", values.frames.text);
    }
    if (values.size.given && !parseSize(values.size.text, read.width, read.height)) {
        return sizeProblem("size", values.size.text);
    }
    read.sized = values.size.given;
    problem = readScript(values.keys, read.frames, parseKeyScript, keysPastLastFrame, read.keys);
    if (problem.empty()) {
        problem = readScript(values.drops, read.frames, parseDropScript, dropsPastLastFrame, read.drops);
    }
    if (!problem.empty()) {
        return problem;
    }
    read.notes = std::move(values.ignored);
    const std::string upper = upperCaseNote(read.keys, "keys=");
    if (!upper.empty()) {
        read.notes.push_back(upper);
    }
    link = std::move(read);
    return {};
}
