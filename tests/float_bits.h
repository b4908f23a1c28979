#pragma once

#include <cstdint>
#include <cstring>

// The bits of a float, to compare two to the bit: 0 and -0 differ, and a NaN
// equals itself.
inline std::uint32_t bitsOf(float f)
{
    std::uint32_t bits = 0;
    std::memcpy(&bits, &f, sizeof bits);
    return bits;
}
