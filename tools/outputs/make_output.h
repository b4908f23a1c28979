#pragma once

// The outputs by kind: whether this build can write one, what one takes,
// and the output itself, all from OutputSettings.

#include <memory>
#include <string>

#include "frame_output.h"
#include "output_settings.h"

// True when an output of settings.kind can be written here; else false
// with one line in error naming what is missing (an encoder, a muxer).
bool canWrite(const OutputSettings& settings, std::string& error);

// What the output of settings takes at its peak.
MemoryNeed outputNeed(const OutputSettings& settings);

// The output of settings, not yet started.
std::unique_ptr<FrameOutput> makeOutput(const OutputSettings& settings);
