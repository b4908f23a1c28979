#pragma once

#include "gl_matrix.h"
#include "viewer/camera.h"

// The modelview matrix the desktop program draws with: the identity, then
// camera.applyView(). applyView's glRotatef and glTranslatef calls land in
// this edition's stand-ins for them, which build the matrix as Mesa does.
GlMatrix viewMatrix(const Camera& camera);
