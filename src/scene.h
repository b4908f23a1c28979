#pragma once

// What both renderers draw with, the desktop's fixed-function OpenGL and the
// page's WebGL: the light and the projection. No GL here.

// Light 1, the only light: a bluish directional light. Constant.
inline constexpr float lightAmbient[4] = {0.2f, 0.6f, 1.0f, 0.5f};
inline constexpr float lightDiffuse[4] = {0.2f, 0.6f, 1.0f, 0.5f};
// w = 0: a direction, given in eye space every frame, so it turns with the
// camera.
inline constexpr float lightPosition[4] = {1.0f, 1.0f, -0.5f, 0.0f};

// Vertical field of view of the projection (degrees) and its clipping planes
// (world units along the view axis).
constexpr double FieldOfView = 40.0;
constexpr double NearPlane = 0.5;
constexpr double FarPlane = 20.0;
