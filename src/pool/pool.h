#pragma once

// The pool look: the water as the surface of a tiled pool, the floor seen
// through it bent by its normals, caustics on the floor from the light it
// focuses, the sky mirrored in it by Fresnel's share, and from below its
// underside with total internal reflection. One renderer for the page
// (WebGL 2) and the capture tool (OpenGL 3.3 through EGL): the same calls and
// the same shader sources (src/pool/shaders/), with only each back end's
// version and precision lines put before them.

#include <string>

#include "viewer/camera.h"

// Makes the pool's shaders, buffers and the caustics texture in the current
// context, which must be OpenGL ES 3.0 (WebGL 2) or OpenGL 3.3 or later.
// Call after buildSurface: the surface's records are read from points each
// frame. False, with a one-line reason in error, when a shader does not
// compile or the context lacks what the pool needs.
bool createPool(std::string& error);

// One frame of the current surface seen from view, into the framebuffer
// bound now, which is width x height: the projection and the modelview are
// the plain look's (FieldOfView, the camera's view transform), so both
// looks show the same water from the same place. Covers every pixel, so
// nothing need clear the colour first. Leaves its own program, buffers,
// vertex array and texture bound, blending off and the depth test on.
void drawPool(const Camera& view, int width, int height);
