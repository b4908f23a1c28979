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
// limit. 0 when none of these can be read.
std::uint64_t memoryAvailable();

// The available memory and free swap in a /proc/meminfo text, in bytes; 0
// when it names neither.
std::uint64_t availableOfMeminfo(const std::string& text);

// Empty when a run of options fits in available bytes (0: not known);
// else one line naming the size, what it needs and what there is.
std::string memoryProblem(const CaptureOptions& options, std::uint64_t available);

// Address space is another matter than memory: under a limit on it
// (ulimit -v) every mapping counts whole, used or not, and the threads
// reserve the most of it: each its stack, and glibc's malloc 64 MiB or more
// for each thread that allocates (an arena of its own, up to eight per
// CPU): 2 GB on 15 CPUs before the first frame. There, so that a failure
// comes as a refusal before any work and not as a crash inside Mesa, the
// tool keeps malloc to one arena (the PNG writers, which allocate most,
// took as long with one), and refuses a run whose need is more than the
// limit allows.
constexpr int ArenasUnderALimit = 1;

// Under an address-space limit, keeps malloc to ArenasUnderALimit arenas.
// Call before any thread starts.
void keepAddressSpaceSmall();

// The address space a capture of options may take at its peak, in bytes:
// what this process has mapped now, Mesa's driver with its context, its
// queued scenes and two threads per CPU of the affinity mask (llvmpipe's),
// the tool's and the encoders' threads and their pictures, and the buffers
// that leastMemoryNeeded counts.
std::uint64_t addressSpaceNeeded(const CaptureOptions& options);

// The lower of this process's address-space and data limits (ulimit -v,
// -d), with its name; bytes 0 when neither is set.
struct AddressSpaceLimit {
    std::uint64_t bytes = 0;
    const char* name = "";
};
AddressSpaceLimit addressSpaceLimit();

// Empty when a run of options fits under limit (bytes 0: none); else one
// line naming the size, what it needs and what the limit allows.
std::string addressSpaceProblem(const CaptureOptions& options, const AddressSpaceLimit& limit);
