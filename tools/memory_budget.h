#pragma once

#include <cstdint>
#include <string>

#include "capture_options.h"

// The least memory a capture of options takes at its peak, in bytes: what
// the process starts with, OpenGL's ring of colour buffers and its depth
// buffer, the frame buffers between drawing and writing, and the encoder's
// pictures. The encoders' share is the least measured for them (they hold
// more with more threads), so a run is only refused when it cannot fit.
std::uint64_t leastMemoryNeeded(const CaptureOptions& options);

// The memory this process may still take: the system's available memory
// and free swap, lowered to the room left under its control group's memory
// limit and under its own address-space and data limits (ulimit -v, -d).
// 0 when none of these can be read.
std::uint64_t memoryAvailable();

// The available memory and free swap in a /proc/meminfo text, in bytes; 0
// when it names neither.
std::uint64_t availableOfMeminfo(const std::string& text);

// Empty when a run of options fits in available bytes (0: not known);
// else one line naming the size, what it needs and what there is.
std::string memoryProblem(const CaptureOptions& options, std::uint64_t available);
