#pragma once

#include <cstddef>
#include <vector>

#include "water/surface.h"

// The water and its clock as they stand between two frames: everything the
// step changes (each point's height, normal, velocity and next height) and
// the clock, so that a run can go back to an earlier frame and step on from
// there to the same floats a straight run reaches. The mesh's fixed parts
// (x, z, the sources) are not kept: nothing changes them.
class WaterSnapshot {
public:
    // Bytes one snapshot holds.
    static constexpr std::size_t Bytes = static_cast<std::size_t>(PointCount) * 6 * sizeof(float);

    // Copies the water and the clock now. Allocates on a snapshot's first
    // take only.
    void take();
    // Puts the water and the clock back as take found them. Call only on a
    // snapshot that has been taken, and with the surface built.
    void restore() const;

private:
    std::vector<float> fields_;  // per point: y, normal x, y, z, velocity, nextHeight
    float simTime_ = 0.0f;
    bool sourcesActive_ = true;
};
