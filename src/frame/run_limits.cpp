/*
 * Reads whole numbers and picture sizes from text and words the message for a refused one.
 * parseSize applies parsePositive to each side, and both write their outputs only on success.
 * wholeNumberProblem expects text that parsePositive has already refused.
 */
#include "frame/run_limits.h"

#include <cerrno>
#include <cstdlib>
#include <limits>

bool parsePositive(const std::string& text, std::int64_t& value)
{
    // strtoll alone would accept leading spaces and a sign.
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos) {
        return false;
    }
    // strtoll sets errno on overflow but does not clear it on success, so an older error would
    // look like a refusal.
    errno = 0;
    char* end = nullptr;
    const long long parsed = std::strtoll(text.c_str(), &end, 10);
    if (errno != 0 || *end != '\0' || parsed < 1) {
        return false;
    }
    value = parsed;
    return true;
}

bool parseSize(const std::string& text, int& width, int& height)
{
    const std::size_t x = text.find('x');
    std::int64_t w = 0, h = 0;
    // "640x480x2" fails here, since its second half is "480x2".
    if (x == std::string::npos || !parsePositive(text.substr(0, x), w) || !parsePositive(text.substr(x + 1), h) ||
        w > MaxSide || h > MaxSide) {
        return false;
    }
    width = static_cast<int>(w);
    height = static_cast<int>(h);
    return true;
}

std::string wholeNumberProblem(const std::string& name, const std::string& text)
{
    // Digits that parsePositive refused for their size: the number is a
    // whole one, only too large.
    const std::size_t first = text.find_first_not_of('0');
    // All zeros leave first at npos, so "00" gets the general message below.
    if (!text.empty() && text.find_first_not_of("0123456789") == std::string::npos && first != std::string::npos) {
        return name + " " + text + " is too large (at most " +
               std::to_string(std::numeric_limits<std::int64_t>::max()) + ")";
    }
    return name + " takes a positive whole number, not '" + text + "'";
}

std::string sizeProblem(const std::string& name, const std::string& text)
{
    return name + " takes WIDTHxHEIGHT in positive whole pixels, not '" + text + "'";
}
