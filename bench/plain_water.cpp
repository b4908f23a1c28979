// The wave step of tidewell-plain: the program as it would be with the tests'
// plain step in place of the production one. It is the yardstick for the step
// time of the running program (see program-timing).
#include "plain_step.h"
#include "water/clock.h"
#include "water/surface.h"
#include "water/wave.h"

void stepSurface(float dt, float t) { plainStep(points, sourcesActive, dt, t); }
