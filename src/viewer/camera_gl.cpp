// The camera on the fixed-function matrix stack: the one GL piece of the
// viewer, kept apart so that the camera itself builds with no GL.
#include <GL/gl.h>

#include "viewer/camera.h"

void Camera::applyView() const
{
    const ViewTransform view = viewTransform();
    for (const Rotation& r : view.rotations) {
        glRotatef(r.degrees, r.x, r.y, r.z);
    }
    glTranslatef(view.translation.x, view.translation.y, view.translation.z);
}
