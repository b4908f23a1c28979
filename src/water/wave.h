#pragma once

// Simulation time per idle call (units of simulation time).
constexpr float TimeStep = 0.004f;
// Once the advanced clock exceeds this, the sources stop for good.
constexpr float SourceCutoffTime = 1.7f;
// Factor on the discrete Laplacian of the heights in the velocity update. The
// Laplacian is not divided by the grid spacing: this carries the whole scale.
constexpr double WaveStiffness = 5000.0;

// Simulation time: 0 at start, +TimeStep per advanceSimulation. Written by
// advanceSimulation and resetSimulation only.
extern float simTime;
// The two sources are driven while this is true. Written by
// advanceSimulation and resetSimulation only.
extern bool sourcesActive;

// Advances the surface by one step of length dt; t is the simulation time at
// the end of the step, used for the source drive. Rim heights never change.
void stepSurface(float dt, float t);

// Which compiled form of the step runs. Auto, the default, takes the widest
// the CPU supports; the others exist so tests and benchmarks can run each
// form. All give the same floats. Returns false (and changes nothing) when
// the CPU lacks the requested form.
enum class StepPath { Auto, Portable, Avx2 };
bool setStepPath(StepPath path);
// The form stepSurface runs now, for reports: "AVX2" or "portable".
const char* stepPathName();

// One frame's worth of simulation: advance the clock, stop the sources once
// the clock passes the cut-off, step the surface.
void advanceSimulation();

// Puts the clock back to its start (time 0, sources on). The surface itself
// is reset by buildSurface.
void resetSimulation();
