#pragma once

// Everything the program draws, in plain GL calls with no window-system
// calls, so the window, the headless capture and the tests share it. All of
// it needs a current GL context.

// Light 1, the only light: a bluish directional light. Constant.
extern const float lightAmbient[4];
extern const float lightDiffuse[4];
extern const float lightPosition[4];  // w = 0: a direction, given in eye space every frame

// Vertical field of view of the projection (degrees) and its clipping planes
// (world units along the view axis).
constexpr double FieldOfView = 40.0;
constexpr double NearPlane = 0.5;
constexpr double FarPlane = 20.0;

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
