#pragma once

#include <string>

// How a run's water is drawn. The water, its clock and the camera are the
// same in every look; only the picture differs. The desktop window has the
// plain look alone.
enum class Look {
    Plain,  // the lit blue surface over a black sky, as the window draws it
    Pool,   // a tiled pool seen through the surface, with caustics and a sky
};

// "plain" or "pool".
const char* lookName(Look look);

// Reads a look's name, exactly as lookName writes it. Returns the problem
// in one line ("NAME takes plain or pool, not 'TEXT'"), or an empty string
// with look set.
std::string parseLook(const std::string& name, const std::string& text, Look& look);
