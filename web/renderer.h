#pragma once

#include <string>

#include "frame/look.h"

// The desktop's picture through WebGL: the surface records uploaded every
// frame and one shader pair that lights them as the fixed-function pipeline
// does with the desktop's render state. Or, in the pool look, the capture
// tool's pool renderer (pool/pool.h) on the same context.

// The largest side of a drawing buffer fitted to the canvas (a link's size=
// is not held to it): a 2048 x 2048 buffer is already more pixels than a
// laptop's or a phone's canvas shows, and each one more costs frame rate.
constexpr int FittedSideLimit = 2048;

// Creates the WebGL context on the canvas this instance of the program was
// given (its module's canvas) at width x height
// pixels, its shaders and buffers. Call after buildSurface. False, with a
// one-line reason in error, when WebGL cannot be had or the size is more
// than it allows. A fitted size is instead scaled down as a whole to what
// WebGL allows and to FittedSideLimit.
bool createRenderer(int width, int height, bool fitted, std::string& error);

// The renderer built again on its context, which came back lost (by the
// browser's doing or on purpose) and holds none of what it had; the
// drawing buffer keeps its size. False, with a one-line reason in error,
// when it cannot be.
bool restoreRenderer(std::string& error);

// A new fitted size for the drawing buffer, scaled down as createRenderer
// scales a fitted one. True when the buffer changed, which clears it.
bool fitDrawingBuffer(int width, int height);

// Draws in look from the next picture on (createRenderer starts plain).
// False, with a one-line reason in error, for a look this browser cannot
// draw: the pool needs WebGL 2. The look drawn stays as it was then.
bool setLook(Look look, std::string& error);

// One frame of the current surface from the current camera, in the look set.
void drawPicture();

// The projection and modelview matrices of the last frame drawn, for tests:
// 32 floats, projection first, column-major.
const float* lastMatrices();
