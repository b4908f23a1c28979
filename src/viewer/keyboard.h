#pragma once

// Distance of one movement key press (world units).
constexpr float MoveStep = 0.3f;
// Angle of one turning key press (degrees).
constexpr float TurnStep = 5.0f;
// The key that ends a run: the window exits, the capture tool finishes its
// file, the page stops the water.
constexpr unsigned char EscKey = 27;

// What a key press did.
enum class KeyEffect {
    Moved,    // one camera verb ran
    Ignored,  // not a key of the table: nothing changed
    Quit,     // Esc: the front end ends the run as it must
};

// The key table: maps a key code to one camera verb. Lower-case letters
// only; every other code but Esc does nothing. Esc changes nothing either;
// it is reported as Quit for the caller to act on.
KeyEffect pressKey(unsigned char key);
