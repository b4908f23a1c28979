#pragma once

// The fixed-function matrices the desktop program gets from OpenGL, worked
// out with no GL: the same float operations in the same order as Mesa's
// matrix code and GLU's gluPerspective, so the web edition hands its shader
// the very matrices the desktop draws with. No GL header; the native tests
// hold these to Mesa's own results bit for bit.

// Column-major, as OpenGL stores a matrix: m[column * 4 + row].
struct GlMatrix {
    float m[16];
};

GlMatrix identityMatrix();

// matrix = matrix * rotation by angle degrees about (x, y, z), as glRotatef.
// A zero angle leaves the matrix alone, as Mesa does.
void rotateMatrix(GlMatrix& matrix, float angle, float x, float y, float z);

// matrix = matrix * translation by (x, y, z), as glTranslatef.
void translateMatrix(GlMatrix& matrix, float x, float y, float z);

// The projection matrix that glLoadIdentity then gluPerspective(fovy,
// aspect, zNear, zFar) leave on the projection stack.
GlMatrix perspectiveMatrix(double fovy, double aspect, double zNear, double zFar);

// a * b, as Mesa multiplies a general (projective) matrix.
GlMatrix multiplyMatrices(const GlMatrix& a, const GlMatrix& b);
