#pragma once

// The wave step: one explicit time step of the height field, in the widest
// instruction set the CPU offers, every form giving the same floats.

// Factor on the discrete Laplacian of the heights in the velocity update. The
// Laplacian is not divided by the grid spacing: this carries the whole scale.
constexpr double WaveStiffness = 5000.0;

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
