#include "page_link.h"

#include <utility>

#include "frame/run_limits.h"

std::string readLink(const char* framesText, const char* sizeText, const char* keysText, std::int64_t& frames,
                     int& width, int& height, std::vector<ScriptedKey>& keys)
{
    if (framesText != nullptr && !parsePositive(framesText, frames)) {
        return wholeNumberProblem("frames", framesText);
    }
    if (sizeText != nullptr && !parseSize(sizeText, width, height)) {
        return sizeProblem("size", sizeText);
    }
    if (keysText != nullptr) {
        std::string problem = parseKeyScript(keysText, keys);
        if (!problem.empty()) {
            return problem;
        }
        problem = frames > 0 ? keysPastLastFrame(keys, frames) : std::string();
        if (!problem.empty()) {
            return problem + ", but the page stops at frame " + std::to_string(frames);
        }
    }
    return {};
}

std::string readLinkDrops(const char* dropsText, std::int64_t frames, std::vector<ScriptedDrop>& drops)
{
    if (dropsText == nullptr) {
        return {};
    }
    std::vector<ScriptedDrop> parsed;
    std::string problem = parseDropScript(dropsText, parsed);
    if (!problem.empty()) {
        return problem;
    }
    problem = frames > 0 ? dropsPastLastFrame(parsed, frames) : std::string();
    if (!problem.empty()) {
        return problem + ", but the page stops at frame " + std::to_string(frames);
    }
    drops = std::move(parsed);
    return {};
}
