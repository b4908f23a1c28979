#pragma once

#include "gl_matrix.h"
#include "viewer/camera.h"

// The modelview matrix the desktop program draws with: the identity, then
// the camera's view transform, multiplied on as Mesa does it.
GlMatrix viewMatrix(const Camera& camera);
