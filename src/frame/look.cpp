/*
 * Converts a look to its name and back, both through lookName.
 */
#include "frame/look.h"

const char* lookName(Look look) { return look == Look::Pool ? "pool" : "plain"; }

std::string parseLook(const std::string& name, const std::string& text, Look& look)
{
    // look is set only on a match, which is exact and case-sensitive.
    for (const Look candidate : {Look::Plain, Look::Pool}) {
        if (text == lookName(candidate)) {
            look = candidate;
            return "";
        }
    }
    return name + " takes plain or pool, not '" + text + "'";
}
