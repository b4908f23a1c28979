/*
 * Advances a wave on a square grid in three passes: velocities and pending heights, then the
 * heights themselves, then normals taken from the new heights. PlainWater works on its own copy of
 * the global points, and idle moves the clock before stepping them.
 */
#include "plain_step.h"

#include <cmath>

PlainWater PlainWater::fromGlobalSurface()
{
    PlainWater w;
    w.points.assign(::points, ::points + PointCount);
    return w;
}

void plainStep(SurfacePoint* grid, bool driving, float dt, float t)
{
    const int n = GridSize;
    auto p = [&](int c, int r) -> SurfacePoint& { return grid[r * n + c]; };
    auto h = [&](int c, int r) -> double { return grid[r * n + c].position.y; };

    // Neighbours are read from position.y while results go to nextHeight, so the visiting order
    // cannot matter.
    for (int c = 0; c < n; ++c) {
        for (int r = 0; r < n; ++r) {
            SurfacePoint& q = p(c, r);
            // This replaces the pending height; at an interior source the wave motion below is
            // then added on top.
            if (q.isSource && driving) {
                q.nextHeight = (float)(std::sin((double)t * (double)q.frequency) * (double)q.amplitude);
            }
            if (c >= 1 && c <= n - 2 && r >= 1 && r <= n - 2) {
                // A resting peak of 1 among zeros gives L = -4; with dt 0.004 its velocity becomes
                // -80 and its height falls by 0.32.
                float L = (float)(((h(c + 1, r) + h(c - 1, r)) + h(c, r + 1) + h(c, r - 1)) - 4.0 * h(c, r));
                q.velocity = (float)(((double)L * (double)dt) * 5000.0 + (double)q.velocity);
                q.nextHeight = (float)((double)dt * (double)q.velocity + (double)q.nextHeight);
            }
        }
    }

    for (int c = 0; c < n; ++c) {
        for (int r = 0; r < n; ++r) {
            p(c, r).position.y = p(c, r).nextHeight;
        }
    }

    for (int c = 0; c < n; ++c) {
        for (int r = 0; r < n; ++r) {
            const Vector3 self = p(c, r).position;
            // At an edge the point itself stands in for the missing neighbour, so the difference
            // is one-sided.
            const Vector3 L = c > 0 ? p(c - 1, r).position : self;
            const Vector3 R = c < n - 1 ? p(c + 1, r).position : self;
            const Vector3 B = r > 0 ? p(c, r - 1).position : self;
            const Vector3 A = r < n - 1 ? p(c, r + 1).position : self;
            // u = R - L, v = A - B, each component rounded to float.
            float ux = (float)((double)R.x - (double)L.x);
            float uy = (float)((double)R.y - (double)L.y);
            float uz = (float)((double)R.z - (double)L.z);
            float vx = (float)((double)A.x - (double)B.x);
            float vy = (float)((double)A.y - (double)B.y);
            float vz = (float)((double)A.z - (double)B.z);
            float nx = (float)((double)uy * vz - (double)uz * vy);
            float ny = (float)((double)uz * vx - (double)ux * vz);
            float nz = (float)((double)ux * vy - (double)uy * vx);
            float len = (float)std::sqrt(((double)nx * nx + (double)ny * ny) + (double)nz * nz);
            Vector3& out = p(c, r).normal;
            // Dividing by such a length would give NaN, so the normal becomes zero.
            if (len == 0.0f || std::isnan(len)) {
                out = {0.0f, 0.0f, 0.0f};
            } else {
                out = {(float)(nx / (double)len), (float)(ny / (double)len), (float)(nz / (double)len)};
            }
        }
    }
}

void PlainWater::step(float dt, float t) { plainStep(points.data(), sourcesActive, dt, t); }

void PlainWater::idle()
{
    simTime = (float)((double)simTime + (double)0.004f);
    // Tested after the clock moves, so the step that first passes 1.7 already runs undriven.
    if (simTime > 1.7f) {
        sourcesActive = false;
    }
    step(0.004f, simTime);
}
