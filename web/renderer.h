#pragma once

#include <string>

// The desktop's picture through WebGL: the surface records uploaded every
// frame and one shader pair that lights them as the fixed-function pipeline
// does with the desktop's render state.

// Creates the WebGL context on the canvas #tidewell at width x height
// pixels, its shaders and buffers. Call after buildSurface. False, with a
// one-line reason in error, when WebGL cannot be had or the size is more
// than it allows.
bool createRenderer(int width, int height, std::string& error);

// One frame of the current surface from the current camera.
void drawPicture();

// The projection and modelview matrices of the last frame drawn, for tests:
// 32 floats, projection first, column-major.
const float* lastMatrices();
