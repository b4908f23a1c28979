/*
 * Packs six floats per point into one flat array and unpacks them in the same order, so the two
 * loops must change together.
 */
#include "water/snapshot.h"

#include "water/clock.h"

void WaterSnapshot::take()
{
    fields_.resize(static_cast<std::size_t>(PointCount) * 6);
    float* out = fields_.data();
    for (int k = 0; k < PointCount; ++k) {
        const SurfacePoint& p = points[k];
        *out++ = p.position.y;
        *out++ = p.normal.x;
        *out++ = p.normal.y;
        *out++ = p.normal.z;
        *out++ = p.velocity;
        *out++ = p.nextHeight;
    }
    simTime_ = simTime;
    sourcesActive_ = sourcesActive;
}

void WaterSnapshot::restore() const
{
    const float* in = fields_.data();
    for (int k = 0; k < PointCount; ++k) {
        SurfacePoint& p = points[k];
        p.position.y = *in++;
        p.normal.x = *in++;
        p.normal.y = *in++;
        p.normal.z = *in++;
        p.velocity = *in++;
        p.nextHeight = *in++;
    }
    // The switch comes back from its saved value; restoreSimulation does not work it out from the
    // time.
    restoreSimulation(simTime_, sourcesActive_);
}
