#pragma once

#include <cstdint>

#include "math/vector3.h"

// Points per side of the square height field.
constexpr int GridSize = 150;
// Distance between neighbouring points in x and in z (world units).
constexpr double GridSpacing = 0.05;
constexpr int PointCount = GridSize * GridSize;

// One point of the water surface: what is drawn (position, normal) and the
// state of the wave simulation. OpenGL reads position and normal straight out
// of consecutive records, with sizeof(SurfacePoint) as the stride, so the
// field order and the two Vector3s being three packed floats both matter.
struct SurfacePoint {
    Vector3 position;  // y is the water height
    Vector3 normal;    // unit normal for lighting
    float velocity;    // vertical velocity of the height
    float nextHeight;  // height at the end of the step in progress
    bool isSource;     // driven by a sine during start-up
    float amplitude;   // height amplitude of the source drive
    float frequency;   // angular frequency of the drive (radians per unit of simulation time)
};

static_assert(sizeof(Vector3) == 3 * sizeof(float), "Vector3 must be three packed floats");

// The surface, built once by buildSurface and never reallocated: OpenGL keeps
// pointers into it. points[r * GridSize + c], 0 <= c, r < GridSize, column c
// along +x, row r along +z. Written by buildSurface, the wave step and
// applyDrop (water/drop.h, between steps) and WaterSnapshot::restore only.
extern SurfacePoint* points;

// Triangle list over points, indexCount entries, 0 <= indices[i] < PointCount.
// Written by buildSurface only.
extern std::uint32_t* indices;
extern int indexCount;

// Allocates and fills points and indices and marks the two wave sources.
// Call before anything reads points; a later call resets the surface to its
// start values in the same storage and allocates nothing. False when the
// memory cannot be had, with nothing allocated: the front end says so and
// ends as it must.
bool buildSurface();
