/*
 * Writes a camera and its frame's matrices as one line of text, passing each float through add.
 */
#include "viewer/view_state.h"

#include <cstdio>

#include "water/float_bits.h"

namespace {

void add(std::string& text, float value)
{
    // Eight hex digits and the terminating null; 1.0f gives 3f800000, and leading zeros are kept.
    char word[9];
    std::snprintf(word, sizeof word, "%08x", static_cast<unsigned>(bitsOf(value)));
    text += word;
}

}  // namespace

std::string viewStateText(const Camera& camera, const float* matrices)
{
    std::string text;
    for (const float v : {camera.position.x, camera.position.y, camera.position.z, camera.direction.x,
                          camera.direction.y, camera.direction.z, camera.pitch, camera.yaw, camera.roll}) {
        add(text, v);
        text += ' ';
    }
    text += camera.directionStale ? "stale" : "fresh";
    // matrices must point to at least 32 floats.
    for (int i = 0; i < 32; ++i) {
        text += ' ';
        add(text, matrices[i]);
    }
    return text;
}
