/*
 * Hashes the water's floats into 64 bits and formats the result. waterChecksum passes each field
 * to mix, so the order of fields and points is part of the value.
 */
#include "water/checksum.h"

#include <cstdio>

#include "water/float_bits.h"

namespace {

constexpr std::uint64_t FnvOffset = 14695981039346656037ull;
constexpr std::uint64_t FnvPrime = 1099511628211ull;

void mix(std::uint64_t& hash, float value)
{
    const std::uint32_t bits = bitsOf(value);
    // Byte by byte from the lowest, so the result does not depend on the
    // machine's byte order.
    for (int i = 0; i < 4; ++i) {
        // The bits 3f800000 go in as 00, 00, 80, 3f. The XOR must come before the multiplication,
        // which wraps modulo 2^64.
        hash ^= (bits >> (8 * i)) & 0xffu;
        hash *= FnvPrime;
    }
}

}  // namespace

std::uint64_t waterChecksum(const SurfacePoint* grid)
{
    // grid must hold PointCount points.
    std::uint64_t hash = FnvOffset;
    for (int k = 0; k < PointCount; ++k) {
        const SurfacePoint& p = grid[k];
        for (const float v :
             {p.position.x, p.position.y, p.position.z, p.normal.x, p.normal.y, p.normal.z, p.velocity, p.nextHeight}) {
            mix(hash, v);
        }
    }
    return hash;
}

std::string checksumText(std::uint64_t checksum)
{
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(checksum));
    return text;
}
