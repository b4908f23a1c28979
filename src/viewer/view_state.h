#pragma once

#include <string>

#include "viewer/camera.h"

// The camera and the matrices of a frame as text, for tests to hold one
// edition's view to another's bit for bit: the bit patterns of the floats in
// hex, space-separated, in this order: position, direction, pitch, yaw,
// roll, then "stale" or "fresh" (directionStale), then the 32 floats of
// matrices (the projection, then the modelview, column-major).
std::string viewStateText(const Camera& camera, const float* matrices);
