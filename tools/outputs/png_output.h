#pragma once

// PNG files, one per frame handed: a still (OutputKind::Still: the path is
// the file, and each frame handed replaces it) or a folder of
// frame-NNNNNN.png files (OutputKind::Frames, named by each frame's
// number). A pool of encoder threads; files are renamed into place in frame
// order, so what exists at any moment is a run of complete frames. The
// folder must exist: making and holding it is the caller's.

#include <cstdint>
#include <memory>
#include <string>

#include "frame_output.h"
#include "output_settings.h"

std::unique_ptr<FrameOutput> makePngOutput(const OutputSettings& settings);

// What a PNG output of settings takes: its frame buffers, the memory each
// frame is filtered and compressed in, and its encoder threads.
MemoryNeed pngOutputNeed(const OutputSettings& settings);

// The encoder threads a PNG output of settings starts: settings.threads,
// or the CPUs the drawing thread leaves, at least one.
unsigned pngEncoderThreads(const OutputSettings& settings);

// The name of a frame's file in a frame folder: frame-000123.png.
std::string frameFileName(std::int64_t frame);
// Whether name is one that frameFileName gives.
bool isFrameFileName(const std::string& name);
