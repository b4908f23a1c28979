#include "water/wave.h"

#include <cmath>

#include "water/surface.h"

float simTime = 0.0f;
bool sourcesActive = true;

namespace {

// Centre weight of the five-point Laplacian.
constexpr float CentreWeight = 4.0f;

SurfacePoint& at(int c, int r) { return points[r * GridSize + c]; }
float height(int c, int r) { return points[r * GridSize + c].position.y; }

bool isInterior(int c, int r) { return c >= 1 && c <= GridSize - 2 && r >= 1 && r <= GridSize - 2; }

// Sets the sources' next heights and integrates every interior point. Reads
// heights only from position.y, which it does not write, so each point sees
// the previous step's heights whatever the visiting order.
void driveAndIntegrate(float dt, float t)
{
    for (int c = 0; c < GridSize; ++c) {
        for (int r = 0; r < GridSize; ++r) {
            SurfacePoint& p = at(c, r);
            if (p.isSource && sourcesActive) {
                p.nextHeight = static_cast<float>(std::sin(static_cast<double>(t) * p.frequency) * p.amplitude);
            }
            if (isInterior(c, r)) {
                const float laplacian = static_cast<float>(
                    ((static_cast<double>(height(c + 1, r)) + height(c - 1, r)) + height(c, r + 1) + height(c, r - 1)) -
                    static_cast<double>(CentreWeight) * height(c, r));
                p.velocity = static_cast<float>((static_cast<double>(laplacian) * dt) * WaveStiffness + p.velocity);
                p.nextHeight = static_cast<float>(static_cast<double>(dt) * p.velocity + p.nextHeight);
            }
        }
    }
}

void commitHeights()
{
    for (int c = 0; c < GridSize; ++c) {
        for (int r = 0; r < GridSize; ++r) {
            at(c, r).position.y = at(c, r).nextHeight;
        }
    }
}

// Normals from the committed positions; at the rim the missing neighbour is
// replaced by the point itself.
void recomputeNormals()
{
    for (int c = 0; c < GridSize; ++c) {
        for (int r = 0; r < GridSize; ++r) {
            const Vector3 self = at(c, r).position;
            const Vector3 left = c > 0 ? at(c - 1, r).position : self;
            const Vector3 right = c < GridSize - 1 ? at(c + 1, r).position : self;
            const Vector3 before = r > 0 ? at(c, r - 1).position : self;
            const Vector3 after = r < GridSize - 1 ? at(c, r + 1).position : self;
            at(c, r).normal = normalized(cross(right - left, after - before));
        }
    }
}

}  // namespace

void stepSurface(float dt, float t)
{
    driveAndIntegrate(dt, t);
    commitHeights();
    recomputeNormals();
}

void advanceSimulation()
{
    simTime = static_cast<float>(static_cast<double>(simTime) + TimeStep);
    if (simTime > SourceCutoffTime) {
        sourcesActive = false;
    }
    stepSurface(TimeStep, simTime);
}

void resetSimulation()
{
    simTime = 0.0f;
    sourcesActive = true;
}
