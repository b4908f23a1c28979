#pragma once

#include <cstdint>
#include <cstring>

// A float's IEEE bit pattern and back, to compare floats to the bit (0 and
// -0 differ, a NaN equals itself) and to work on signs and exponents
// without branching. Always inlined, so that every compiled form of the
// wave step gets them in its own instruction set.

__attribute__((always_inline)) inline std::uint32_t bitsOf(float f)
{
    std::uint32_t bits = 0;
    std::memcpy(&bits, &f, sizeof bits);
    return bits;
}

__attribute__((always_inline)) inline float floatOf(std::uint32_t bits)
{
    float f = 0.0f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}
