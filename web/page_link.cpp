#include "page_link.h"

#include <utility>

#include "frame/run_limits.h"

namespace {

// A script of the link's read into entries, every one of them before
// frames when the page stops there; out is left as it was when refused.
template <typename Entry>
std::string readScript(const char* text, std::int64_t frames,
                       std::string (*parse)(const std::string&, std::vector<Entry>&),
                       std::string (*pastLastFrame)(const std::vector<Entry>&, std::int64_t), std::vector<Entry>& out)
{
    if (text == nullptr) {
        return {};
    }
    std::vector<Entry> parsed;
    std::string problem = parse(text, parsed);
    if (problem.empty() && frames > 0) {
        problem = pastLastFrame(parsed, frames);
        if (!problem.empty()) {
            problem += ", but the page stops at frame " + std::to_string(frames);
        }
    }
    if (problem.empty()) {
        out = std::move(parsed);
    }
    return problem;
}

}  // namespace

std::string readLink(const char* framesText, const char* sizeText, const char* keysText, std::int64_t& frames,
                     int& width, int& height, std::vector<ScriptedKey>& keys)
{
    if (framesText != nullptr && !parsePositive(framesText, frames)) {
        return wholeNumberProblem("frames", framesText);
    }
    if (sizeText != nullptr && !parseSize(sizeText, width, height)) {
        return sizeProblem("size", sizeText);
    }
    return readScript(keysText, frames, parseKeyScript, keysPastLastFrame, keys);
}

std::string readLinkDrops(const char* dropsText, std::int64_t frames, std::vector<ScriptedDrop>& drops)
{
    return readScript(dropsText, frames, parseDropScript, dropsPastLastFrame, drops);
}
