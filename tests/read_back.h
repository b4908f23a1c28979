#pragma once

#include <GL/gl.h>

#include <vector>

// The current context's colour buffer `buffer` (GL_BACK, or a framebuffer
// object's GL_COLOR_ATTACHMENT0) as RGB, top row first: what a picture file
// of it holds.
std::vector<unsigned char> readBack(GLenum buffer, int width, int height);
