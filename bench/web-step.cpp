// The wave step in WebAssembly, timed where it runs: under node or in a
// browser page (bench/web-timing). The same state as the native
// benchmark's portable-step row: waves everywhere, sources still on.
#include <emscripten/emscripten.h>

#include "warm_water.h"
#include "water/clock.h"
#include "water/wave.h"

extern "C" {

EMSCRIPTEN_KEEPALIVE void tidewellStepPrepare() { warmWater(); }

// The mean time of one of steps steps, in microseconds. Called once per
// round, so that the engine can swap in its optimised code between calls.
EMSCRIPTEN_KEEPALIVE double tidewellStepRound(int steps)
{
    const double start = emscripten_get_now();
    for (int i = 0; i < steps; ++i) {
        stepSurface(TimeStep, simTime);
    }
    return (emscripten_get_now() - start) * 1000.0 / steps;
}
}
