#pragma once

#include <cstdint>
#include <string>

#include "water/surface.h"

// A fingerprint of the whole water, for comparing builds on other machines
// and in other editions: FNV-1a (64 bit) over, for every point in index order,
// the IEEE bit patterns of position x, y, z, normal x, y, z, velocity and
// nextHeight, each as four little-endian bytes. Any one-bit difference in
// any of them changes it. The web edition computes it with this same code.
std::uint64_t waterChecksum(const SurfacePoint* grid);

// The checksum as 16 lower-case hex digits.
std::string checksumText(std::uint64_t checksum);
