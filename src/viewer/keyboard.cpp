/*
 * Turns one key code into one fixed step or turn of the global camera. Codes must match exactly,
 * so 'W' falls to the default and moves nothing.
 */
#include "viewer/keyboard.h"

#include "viewer/camera.h"

bool pressKey(unsigned char key)
{
    switch (key) {
    case 'a': camera.turnYaw(+TurnStep); break;
    case 'd': camera.turnYaw(-TurnStep); break;
    case 'x': camera.turnPitch(+TurnStep); break;
    case 'y': camera.turnPitch(-TurnStep); break;
    // Negative, because moveForward goes backwards for a positive distance.
    case 'w': camera.moveForward(-MoveStep); break;
    case 's': camera.moveForward(+MoveStep); break;
    case 'c': camera.strafe(-MoveStep); break;
    case 'v': camera.strafe(+MoveStep); break;
    case 'r': camera.moveBy({0.0f, MoveStep, 0.0f}); break;
    case 'f': camera.moveBy({0.0f, -MoveStep, 0.0f}); break;
    default: return false;
    }
    return true;
}
