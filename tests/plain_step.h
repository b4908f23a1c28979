#pragma once

#include <vector>

#include "water/surface.h"

// The wave step written the plain way: one point at a time, the loop order
// and the operations exactly as the water is meant to behave, with no shared
// code from the production step. Steps the GridSize x GridSize surface at
// grid by dt, driving the sources if driving; t is the time at the end of the
// step.
void plainStep(SurfacePoint* grid, bool driving, float dt, float t);

// The plain step with a clock of its own, on a copy of the surface. Tests hold
// the production step to it bit for bit, and the benchmark uses it as the
// yardstick.
struct PlainWater {
    std::vector<SurfacePoint> points;
    float simTime = 0.0f;
    bool sourcesActive = true;

    // A copy of the global surface as it stands now.
    static PlainWater fromGlobalSurface();

    void step(float dt, float t);
    // One idle call's worth: clock, cut-off, step.
    void idle();
};
