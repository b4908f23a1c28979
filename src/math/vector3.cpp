/*
 * Adds, subtracts, multiplies, measures and scales vectors, with normalized building on length.
 */
#include "math/vector3.h"

#include <cmath>

Vector3& Vector3::operator+=(Vector3 v)
{
    // Casting one operand is enough, as the other is then widened to double too.
    x = static_cast<float>(static_cast<double>(x) + v.x);
    y = static_cast<float>(static_cast<double>(y) + v.y);
    z = static_cast<float>(static_cast<double>(z) + v.z);
    return *this;
}

Vector3 operator-(Vector3 a, Vector3 b)
{
    return {static_cast<float>(static_cast<double>(a.x) - b.x), static_cast<float>(static_cast<double>(a.y) - b.y),
            static_cast<float>(static_cast<double>(a.z) - b.z)};
}

// The order matters: (1, 0, 0) and (0, 1, 0) give (0, 0, 1), and swapping them flips the sign.
Vector3 cross(Vector3 a, Vector3 b)
{
    const double ax = a.x, ay = a.y, az = a.z;
    const double bx = b.x, by = b.y, bz = b.z;
    return {static_cast<float>(ay * bz - az * by), static_cast<float>(az * bx - ax * bz),
            static_cast<float>(ax * by - ay * bx)};
}

float length(Vector3 v)
{
    const double x = v.x, y = v.y, z = v.z;
    return static_cast<float>(std::sqrt((x * x + y * y) + z * z));
}

Vector3 normalized(Vector3 v)
{
    // The divisor is the length already rounded to float, so the results depend on that rounding.
    const float len = length(v);
    if (len == 0.0f || std::isnan(len)) {
        return {0.0f, 0.0f, 0.0f};
    }
    const double d = len;
    return {static_cast<float>(v.x / d), static_cast<float>(v.y / d), static_cast<float>(v.z / d)};
}
