#pragma once

#include <string>
#include <vector>

// A key press scripted for the capture: handled right after the frame drawn
// by idle call `frame` (0: before the first idle call).
struct ScriptedKey {
    long frame;
    unsigned char key;
};

struct CaptureOptions {
    long frames = 0;    // draw up to the frame of this idle call, >= 1
    int width = 600;    // framebuffer size in pixels
    int height = 600;
    long every = 0;     // 0: write only the last frame to out; else every K-th frame into the directory out
    std::string out;
    std::vector<ScriptedKey> keys;  // in the order they are handled
    bool help = false;
    bool version = false;
};

// Parses the command line. On bad input returns false with one line naming
// the problem in error.
bool parseCaptureOptions(int argc, const char* const* argv, CaptureOptions& options, std::string& error);

extern const char* const CaptureUsage;
