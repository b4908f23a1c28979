#pragma once

#include "gl_matrix.h"

// The interior grid point under a point of the picture drawn with
// projection and modelview: the ray through (x, y), in normalized device
// coordinates (-1 to 1, y up), meets the water's rest level (y = 0) between
// the near and far planes, and the grid point nearest to where it meets is
// (column, row). False when the ray misses the water, meets it beyond the
// planes, or lands nearest a rim point, which never moves. No GL: the
// matrices are the ones the renderer drew with.
bool gridPointUnder(const GlMatrix& projection, const GlMatrix& modelview, double x, double y, int& column, int& row);
