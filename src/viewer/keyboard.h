#pragma once

// Distance of one movement key press (world units).
constexpr float MoveStep = 0.3f;
// Angle of one turning key press (degrees).
constexpr float TurnStep = 5.0f;

// The key table: maps a key code to one camera verb and returns true, or
// returns false and changes nothing. Lower-case letters only. Esc, which
// ends a run rather than moving the camera, is the frame loop's.
bool pressKey(unsigned char key);
