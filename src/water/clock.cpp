/*
 * Settles the time and the source switch before stepping the surface, because stepSurface reads
 * sourcesActive itself.
 */
#include "water/clock.h"

#include "water/wave.h"

float simTime = 0.0f;
bool sourcesActive = true;

void advanceSimulation()
{
    simTime = static_cast<float>(static_cast<double>(simTime) + TimeStep);
    // The step that crosses the cut-off already runs undriven.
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

void restoreSimulation(float time, bool active)
{
    simTime = time;
    sourcesActive = active;
}
