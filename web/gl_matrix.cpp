#include "gl_matrix.h"

#include <cmath>

namespace {

// Mesa's matrix code runs in float, one rounding per operation. A single
// product or sum of two floats done in double and rounded once is that same
// float, so these give Mesa's results while keeping to the program's rule.
float mul(float a, float b) { return static_cast<float>(static_cast<double>(a) * b); }
float add(float a, float b) { return static_cast<float>(static_cast<double>(a) + b); }

float& at(GlMatrix& matrix, int row, int column) { return matrix.m[column * 4 + row]; }
float at(const GlMatrix& matrix, int row, int column) { return matrix.m[column * 4 + row]; }

// a * b where neither has a projective bottom row: Mesa leaves out the
// terms of b's bottom row (0, 0, 0, 1) and adds a's translation as it is.
GlMatrix multiplyAffine(const GlMatrix& a, const GlMatrix& b)
{
    GlMatrix p = identityMatrix();
    for (int i = 0; i < 3; ++i) {
        const float a0 = at(a, i, 0), a1 = at(a, i, 1), a2 = at(a, i, 2), a3 = at(a, i, 3);
        for (int j = 0; j < 3; ++j) {
            at(p, i, j) = add(add(mul(a0, at(b, 0, j)), mul(a1, at(b, 1, j))), mul(a2, at(b, 2, j)));
        }
        at(p, i, 3) = add(add(add(mul(a0, at(b, 0, 3)), mul(a1, at(b, 1, 3))), mul(a2, at(b, 2, 3))), a3);
    }
    return p;
}

constexpr double Pi = 3.14159265358979323846;

}  // namespace

GlMatrix identityMatrix() { return {{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}}; }

GlMatrix multiplyMatrices(const GlMatrix& a, const GlMatrix& b)
{
    GlMatrix p{};
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) {
            at(p, i, j) = add(
                add(add(mul(at(a, i, 0), at(b, 0, j)), mul(at(a, i, 1), at(b, 1, j))), mul(at(a, i, 2), at(b, 2, j))),
                mul(at(a, i, 3), at(b, 3, j)));
        }
    }
    return p;
}

// Only rotations about one coordinate axis, the ones the camera makes: Mesa
// builds those from sine and cosine alone, with no products of the axis.
void rotateMatrix(GlMatrix& matrix, float angle, float x, float y, float z)
{
    if (angle == 0.0f) {
        return;
    }
    // The angle is converted in double and handed to the float sine; the
    // float sine of the rounded argument is its sine in double, rounded.
    const float radians = static_cast<float>(angle * Pi / 180.0);
    const float s = static_cast<float>(std::sin(static_cast<double>(radians)));
    const float c = static_cast<float>(std::cos(static_cast<double>(radians)));
    GlMatrix r = identityMatrix();
    // The two axes the rotation turns into each other.
    int first = 1, second = 2;
    bool negative = x < 0.0f;
    if (x == 0.0f && z == 0.0f) {
        first = 2;
        second = 0;
        negative = y < 0.0f;
    } else if (x == 0.0f && y == 0.0f) {
        first = 0;
        second = 1;
        negative = z < 0.0f;
    }
    at(r, first, first) = c;
    at(r, second, second) = c;
    at(r, first, second) = negative ? s : -s;
    at(r, second, first) = negative ? -s : s;
    matrix = multiplyAffine(matrix, r);
}

void translateMatrix(GlMatrix& matrix, float x, float y, float z)
{
    float* m = matrix.m;
    for (int row = 0; row < 4; ++row) {
        m[12 + row] = add(add(add(mul(m[row], x), mul(m[4 + row], y)), mul(m[8 + row], z)), m[12 + row]);
    }
}

GlMatrix perspectiveMatrix(double fovy, double aspect, double zNear, double zFar)
{
    // GLU's arithmetic, in double, handed to GL as floats and multiplied
    // onto the identity.
    const double radians = fovy / 2 * Pi / 180;
    const double deltaZ = zFar - zNear;
    const double cotangent = std::cos(radians) / std::sin(radians);
    GlMatrix glu{};
    glu.m[0] = static_cast<float>(cotangent / aspect);
    glu.m[5] = static_cast<float>(cotangent);
    glu.m[10] = static_cast<float>(-(zFar + zNear) / deltaZ);
    glu.m[11] = -1.0f;
    glu.m[14] = static_cast<float>(-2 * zNear * zFar / deltaZ);
    return multiplyMatrices(identityMatrix(), glu);
}
