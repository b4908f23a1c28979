#pragma once

#include <string>
#include <vector>

#include "process.h"
#include "viewer/camera.h"

// What the tests share beyond child processes (process.h).

// A picture as RGB rows, top row first.
struct Picture {
    int width = 0, height = 0;
    std::vector<unsigned char> rgb;
};

// A PNG file's picture; a failure to read it fails the test.
Picture loadPicture(const std::string& path);

// Pixels of b that differ from a by more than 2% in some channel: what two
// rasterisers may cut differently along depth edges stays within a few.
long pixelsOff(const Picture& a, const Picture& b);

// tidewell-capture with args, as a child process.
ProcessResult runCapture(std::vector<std::string> args);

// Every float of the two cameras has the same bits, and both directions
// are as stale.
bool sameCamera(const Camera& a, const Camera& b);
