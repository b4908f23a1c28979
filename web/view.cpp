#include "view.h"

#include <GL/gl.h>

namespace {

// The matrix applyView is building. Written by viewMatrix and the two
// stand-ins below only.
GlMatrix building = identityMatrix();

}  // namespace

// WebGL has no matrix stack: these two take the place of the fixed-function
// calls the camera makes, so that the camera's own applyView gives the web
// its view transform. Nothing else in this edition calls fixed-function GL.
extern "C" void glRotatef(GLfloat angle, GLfloat x, GLfloat y, GLfloat z) { rotateMatrix(building, angle, x, y, z); }
extern "C" void glTranslatef(GLfloat x, GLfloat y, GLfloat z) { translateMatrix(building, x, y, z); }

GlMatrix viewMatrix(const Camera& camera)
{
    building = identityMatrix();
    camera.applyView();
    return building;
}
