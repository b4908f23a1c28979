#pragma once

// The simulation clock: one fixed step of simulation time per frame, and the
// switch that turns the two wave sources off for good after start-up.

// Simulation time per idle call (units of simulation time).
constexpr float TimeStep = 0.004f;
// Once the advanced clock exceeds this, the sources stop for good.
constexpr float SourceCutoffTime = 1.7f;

// Simulation time: 0 at start, +TimeStep per advanceSimulation. Written by
// advanceSimulation, resetSimulation and restoreSimulation only.
extern float simTime;
// The two sources are driven while this is true. Written by
// advanceSimulation, resetSimulation and restoreSimulation only.
extern bool sourcesActive;

// One frame's worth of simulation: advance the clock, stop the sources once
// the clock passes the cut-off, step the surface (stepSurface, wave.h). The
// frame loop calls it; so do the benchmarks and tests of the step.
void advanceSimulation();

// Puts the clock back to its start (time 0, sources on). The surface itself
// is reset by buildSurface.
void resetSimulation();

// Puts the clock back to a time it had, with the sources as they were then
// (WaterSnapshot).
void restoreSimulation(float time, bool active);
