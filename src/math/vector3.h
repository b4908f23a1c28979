#pragma once

// A small value type for positions, normals and moves.
//
// Components are single-precision; every operation computes in double and
// rounds once when it stores its result, so results do not depend on how the
// compiler schedules float arithmetic.
struct Vector3 {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;

    Vector3() = default;
    Vector3(float x, float y, float z) : x(x), y(y), z(z) {}

    // Component-wise, in place.
    Vector3& operator+=(Vector3 v);
};

// Component-wise a - b.
Vector3 operator-(Vector3 a, Vector3 b);

Vector3 cross(Vector3 a, Vector3 b);

// sqrt((x*x + y*y) + z*z), summed in that order.
float length(Vector3 v);

// v divided by its length; (0, 0, 0) when the length is 0 or not a number,
// so that a degenerate normal never turns into NaNs in the lighting.
Vector3 normalized(Vector3 v);
