#pragma once

#include "math/vector3.h"

// A free-flying viewpoint. Angles are in degrees and accumulate without
// wrapping; distances are in world units.
class Camera {
public:
    // position += v. Leaves the angles alone.
    void moveBy(Vector3 v);
    // Adds to the rotation about the y axis; positive turns the view left.
    void turnYaw(float degrees);
    // Adds to the rotation about the x axis; positive tilts the view up.
    void turnPitch(float degrees);
    // Moves d against the view direction: positive d goes backwards,
    // negative d forwards.
    void moveForward(float d);
    // Level step of d across the view direction: positive d to the right.
    void strafe(float d);
    // Recomputes direction from pitch and yaw.
    void updateDirection();
    // The view transform as data: what applyView multiplies onto the
    // matrix, in order, for renderers with no fixed-function matrix stack.
    struct Rotation {
        float degrees;
        float x, y, z;  // the axis
    };
    struct ViewTransform {
        Rotation rotations[3];  // about x (pitch), then y (yaw), then z (roll)
        Vector3 translation;    // then this move
    };
    ViewTransform viewTransform() const;
    // Multiplies the view transform onto the current OpenGL matrix, as
    // glRotatef and glTranslatef calls (camera_gl.cpp).
    void applyView() const;

    Vector3 position{0.0f, 0.0f, 0.0f};
    // Unit view direction used by the moves.
    Vector3 direction{0.0f, 0.0f, -1.0f};
    // direction must be recomputed before the next move. Once a turn has
    // happened it stays set, so every later move recomputes.
    bool directionStale = false;
    float pitch = 0.0f;  // degrees about x
    float yaw = 0.0f;    // degrees about y
    float roll = 0.0f;   // degrees about z; nothing changes it

private:
    void refreshIfStale();
};

// The one camera. Placed by placeCamera at start-up, moved by the keyboard,
// put back as it was at an earlier frame by the frame loop's snapshots,
// applied by every frame.
extern Camera camera;

// Puts the camera at the start viewpoint, whatever it did before: 2.5 above
// the water, just beyond its far edge at z = 7.45, looking along -z and
// tilted 20 degrees down.
void placeCamera();
