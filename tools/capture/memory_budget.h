#pragma once

// Whether a capture fits before it starts: the drawing (HeadlessGl), the
// reader and the output each state what they take (MemoryNeed); here that
// is added to what the process has and held to what it may have, so that a
// run too large is refused in one line before any work rather than failing
// inside a library. Each piece's figure is the least measured for it, so a
// run is only refused when it cannot fit.

#include <cstdint>
#include <string>

#include "output_settings.h"

// The least memory a capture of settings takes at its peak, in bytes: what
// the process starts with and every piece's need.
std::uint64_t leastMemoryNeeded(const OutputSettings& settings);

// The memory this process may still take: the system's available memory
// and free swap, lowered to the room left under its control group's memory
// limit. 0 when none of these can be read.
std::uint64_t memoryAvailable();

// The available memory and free swap in a /proc/meminfo text, in bytes; 0
// when it names neither.
std::uint64_t availableOfMeminfo(const std::string& text);

// True when a run of settings fits in available bytes (0: not known); else
// false with one line in error naming the size, what it needs and what
// there is.
bool fitsInMemory(const OutputSettings& settings, std::uint64_t available, std::string& error);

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

// The address space a capture of settings may take at its peak, in bytes:
// what this process has mapped now, every piece's need, and a stack for
// each thread they start.
std::uint64_t addressSpaceNeeded(const OutputSettings& settings);

// The lower of this process's address-space and data limits (ulimit -v,
// -d), with its name; bytes 0 when neither is set.
struct AddressSpaceLimit {
    std::uint64_t bytes = 0;
    const char* name = "";
};
AddressSpaceLimit addressSpaceLimit();

// True when a run of settings fits under limit (bytes 0: none); else false
// with one line in error naming the size, what it needs and what the limit
// allows.
bool fitsInAddressSpace(const OutputSettings& settings, const AddressSpaceLimit& limit, std::string& error);
