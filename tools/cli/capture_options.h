#pragma once

// tidewell-capture's command line: what a run is asked for (CaptureOptions)
// and its parser, which takes the options, a page's link (--link) and the
// key and drop scripts, and refuses bad input with one line naming it. No
// GL: the fuzzer runs it as it is.

#include <cstdint>
#include <string>
#include <vector>

#include "frame/drop_script.h"
#include "frame/key_script.h"
#include "frame/look.h"
#include "output_settings.h"

struct CaptureOptions {
    std::int64_t frames = 0;  // draw up to this frame, the water after this many steps, >= 1
    // The first frame written, 1 <= from <= frames: the frames before it
    // are stepped with their keys and drops but not drawn, so that pieces
    // of one flight, each from its own first frame, join into one run.
    std::int64_t from = 1;
    std::int64_t every = 0;  // 0: the last frame only (a still) or every frame (a video); else every K-th frame
    // --out, --format (or the extension), --size, --fps and --crf; the
    // threads are the CPUs'.
    OutputSettings output;
    std::vector<ScriptedKey> keys;    // in the order they are handled
    std::vector<ScriptedDrop> drops;  // in the order they fall, each before frame `frames`
    Look look = Look::Plain;          // how the frames are drawn
    // Lines to warn of before the run (parameters a link has that it
    // ignored, keys that do nothing), kept when parsing fails too.
    std::vector<std::string> warnings;
    bool stats = false;  // at the end, one line on where the time went
    bool help = false;
    bool version = false;
};

// Parses the command line. On bad input returns false with one line naming
// the problem in error; with no arguments at all, help is set too, as the
// usage is the answer to that.
bool parseCaptureOptions(int argc, const char* const* argv, CaptureOptions& options, std::string& error);

extern const char* const CaptureUsage;
