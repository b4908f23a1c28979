#include "view.h"

GlMatrix viewMatrix(const Camera& camera)
{
    // The desktop's glRotatef and glTranslatef calls, one by one, on the
    // identity, with Mesa's arithmetic.
    const Camera::ViewTransform view = camera.viewTransform();
    GlMatrix matrix = identityMatrix();
    for (const Camera::Rotation& r : view.rotations) {
        rotateMatrix(matrix, r.degrees, r.x, r.y, r.z);
    }
    translateMatrix(matrix, view.translation.x, view.translation.y, view.translation.z);
    return matrix;
}
