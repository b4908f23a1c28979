#pragma once

// The window program around the shared drawing code.

// Start-up up to, not including, the main loop: GLUT and the 600 x 600
// "Tidewell" window, the surface, the camera, the render state, the four
// handlers. argc and argv go to glutInit unchanged.
void startUp(int* argc, char** argv);

// The display handler: one frame, then the buffer swap. GLUT calls it for
// repaints (which do not step the water); onIdle calls it after each step.
void onDisplay();

// The frame loop: one simulation step, then one frame, drawn directly rather
// than through a redisplay request, so every idle call is exactly one step.
void onIdle();
