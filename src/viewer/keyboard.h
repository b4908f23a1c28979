#pragma once

// Distance of one movement key press (world units).
constexpr float MoveStep = 0.3f;
// Angle of one turning key press (degrees).
constexpr float TurnStep = 5.0f;

// The GLUT keyboard handler: maps a key code to one camera verb; Esc (27)
// ends the process with status 0. Lower-case letters only; every other code
// does nothing. The mouse position is ignored, and no redisplay is asked
// for: the next idle frame shows the change.
void onKeyboard(unsigned char key, int x, int y);
