#pragma once

// The window program around the shared drawing code and frame loop.

// Start-up up to, not including, the main loop: GLUT and the 600 x 600
// "Tidewell" window, the surface, the camera, the render state, the four
// handlers. argc and argv go to glutInit unchanged.
void startUp(int* argc, char** argv);

// The display handler: one frame, then the buffer swap. GLUT calls it for
// repaints (which do not step the water); onIdle calls it after each step.
void onDisplay();

// The idle handler: one frame of the frame loop, a simulation step and then
// onDisplay, called directly rather than through a redisplay request, so
// every idle call is exactly one step.
void onIdle();

// The keyboard handler: the key table's camera verb; Esc ends the process
// with status 0. The mouse position is ignored, and no redisplay is asked
// for: the next idle frame shows the change.
void onKeyboard(unsigned char key, int x, int y);
