#pragma once

// Everything the program draws, in plain GL calls with no window-system
// calls, so the window, the headless capture and the tests share it. All of
// it needs a current GL context. The light and the projection's constants
// are in scene.h.

#include "scene.h"

// The fixed render state, set once after the surface is built: vertex and
// normal arrays straight into points, light 1, filled polygons, depth test,
// counter-clockwise front faces, smooth shading.
void setupRenderState();

// One indexed draw of every triangle of the surface.
void drawSurface();

// One frame up to, not including, the buffer swap: clear, light, camera,
// surface, flush.
void drawFrame();

// The reshape handler: perspective for the new aspect ratio and a viewport
// over the whole window. A zero width or height changes nothing.
void onReshape(int width, int height);
