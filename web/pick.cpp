/*
 * Finds the grid point under a spot on the picture by following the line of sight back into the
 * world. The combined matrix is inverted and carries the spot back at depths -1 and 1, the two
 * ends of that line. Where the segment between them crosses the plane y = 0, whatever the waves'
 * heights, is rounded to the nearest grid point. A miss returns false with column and row
 * unwritten.
 */
#include "pick.h"

#include <cmath>
#include <utility>

#include "water/surface.h"

namespace {

using Matrix = double[16];  // column-major, as GlMatrix

void multiply(const GlMatrix& a, const GlMatrix& b, Matrix out)
{
    for (int column = 0; column < 4; ++column) {
        for (int row = 0; row < 4; ++row) {
            double sum = 0.0;
            for (int k = 0; k < 4; ++k) {
                sum += static_cast<double>(a.m[k * 4 + row]) * b.m[column * 4 + k];
            }
            out[column * 4 + row] = sum;
        }
    }
}

// The inverse of m by Gauss-Jordan elimination with partial pivoting, or
// false for a singular matrix.
bool invert(const Matrix m, Matrix out)
{
    // The left half starts as m and the right as the identity; the row operations that reduce the
    // left to the identity leave the inverse on the right.
    double a[4][8];
    for (int row = 0; row < 4; ++row) {
        for (int column = 0; column < 4; ++column) {
            a[row][column] = m[column * 4 + row];
            a[row][column + 4] = row == column ? 1.0 : 0.0;
        }
    }
    for (int pivot = 0; pivot < 4; ++pivot) {
        int best = pivot;
        for (int row = pivot + 1; row < 4; ++row) {
            if (std::fabs(a[row][pivot]) > std::fabs(a[best][pivot])) {
                best = row;
            }
        }
        if (std::fabs(a[best][pivot]) < 1e-300) {
            return false;
        }
        for (int column = 0; column < 8; ++column) {
            std::swap(a[pivot][column], a[best][column]);
        }
        const double scale = a[pivot][pivot];
        for (int column = 0; column < 8; ++column) {
            a[pivot][column] /= scale;
        }
        for (int row = 0; row < 4; ++row) {
            if (row != pivot) {
                // Copied first, because the loop overwrites a[row][pivot] on its way across.
                const double factor = a[row][pivot];
                for (int column = 0; column < 8; ++column) {
                    a[row][column] -= factor * a[pivot][column];
                }
            }
        }
    }
    for (int row = 0; row < 4; ++row) {
        for (int column = 0; column < 4; ++column) {
            out[column * 4 + row] = a[row][column + 4];
        }
    }
    return true;
}

// The world point that the inverse puts at (x, y, z) in device coordinates.
bool unproject(const Matrix inverse, double x, double y, double z, double world[3])
{
    const double in[4] = {x, y, z, 1.0};
    double out[4] = {};
    for (int row = 0; row < 4; ++row) {
        for (int k = 0; k < 4; ++k) {
            out[row] += inverse[k * 4 + row] * in[k];
        }
    }
    // A zero w is a point at infinity, with no world position to divide out.
    if (out[3] == 0.0) {
        return false;
    }
    for (int i = 0; i < 3; ++i) {
        world[i] = out[i] / out[3];
    }
    return true;
}

}  // namespace

bool gridPointUnder(const GlMatrix& projection, const GlMatrix& modelview, double x, double y, int& column, int& row)
{
    Matrix both = {}, inverse = {};
    multiply(projection, modelview, both);
    double nearPoint[3] = {}, farPoint[3] = {};
    if (!invert(both, inverse) || !unproject(inverse, x, y, -1.0, nearPoint) ||
        !unproject(inverse, x, y, 1.0, farPoint) || nearPoint[1] == farPoint[1]) {
        return false;
    }
    // The fraction of the way from near to far where y reaches 0: heights 3 and -1 give 3 / 4 =
    // 0.75. Equal heights, which would divide by zero, have already returned.
    const double t = nearPoint[1] / (nearPoint[1] - farPoint[1]);
    if (!(t >= 0.0 && t <= 1.0)) {
        return false;
    }
    const double c = std::round((nearPoint[0] + t * (farPoint[0] - nearPoint[0])) / GridSpacing);
    const double r = std::round((nearPoint[2] + t * (farPoint[2] - nearPoint[2])) / GridSpacing);
    // The grid's outermost points are refused. Testing the doubles before the casts, in negated
    // form, also turns away NaN and values too large for an int.
    if (!(c >= 1 && c <= GridSize - 2 && r >= 1 && r <= GridSize - 2)) {
        return false;
    }
    column = static_cast<int>(c);
    row = static_cast<int>(r);
    return true;
}
