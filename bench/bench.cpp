// tidewell-bench: the wave step against the plain step it must match, the
// surface build, and one frame drawn headless. Ends with a summary table.
#include <GL/gl.h>
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "headless_gl.h"
#include "plain_step.h"
#include "render.h"
#include "warm_water.h"
#include "water/clock.h"
#include "water/surface.h"
#include "water/wave.h"

namespace {

void BM_StepSurface(benchmark::State& state)
{
    warmWater();
    for (auto _ : state) {
        stepSurface(TimeStep, simTime);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_StepSurface)->Unit(benchmark::kMicrosecond);

// The step as it runs on a CPU without AVX2.
void BM_StepSurfacePortable(benchmark::State& state)
{
    setStepPath(StepPath::Portable);
    warmWater();
    for (auto _ : state) {
        stepSurface(TimeStep, simTime);
        benchmark::ClobberMemory();
    }
    setStepPath(StepPath::Auto);
}
BENCHMARK(BM_StepSurfacePortable)->Unit(benchmark::kMicrosecond);

void BM_PlainStep(benchmark::State& state)
{
    warmWater();
    PlainWater plain = PlainWater::fromGlobalSurface();
    plain.simTime = simTime;
    for (auto _ : state) {
        plain.step(TimeStep, plain.simTime);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_PlainStep)->Unit(benchmark::kMicrosecond);

// The step as the running program meets it: after a wait for the frame to
// be drawn, by when its records have left the caches. A sleep stands in for
// the wait; it is not timed.
constexpr auto IdleWait = std::chrono::milliseconds(10);
constexpr int IdleSteps = 300;

template <class Step>
void stepAfterIdle(benchmark::State& state, Step step)
{
    for (auto _ : state) {
        state.PauseTiming();
        std::this_thread::sleep_for(IdleWait);
        state.ResumeTiming();
        step();
        benchmark::ClobberMemory();
    }
}

void BM_StepSurfaceAfterIdle(benchmark::State& state)
{
    warmWater();
    stepAfterIdle(state, [] { stepSurface(TimeStep, simTime); });
}
BENCHMARK(BM_StepSurfaceAfterIdle)->Unit(benchmark::kMicrosecond)->Iterations(IdleSteps);

void BM_PlainStepAfterIdle(benchmark::State& state)
{
    warmWater();
    PlainWater plain = PlainWater::fromGlobalSurface();
    plain.simTime = simTime;
    stepAfterIdle(state, [&plain] { plain.step(TimeStep, plain.simTime); });
}
BENCHMARK(BM_PlainStepAfterIdle)->Unit(benchmark::kMicrosecond)->Iterations(IdleSteps);

void BM_BuildSurface(benchmark::State& state)
{
    for (auto _ : state) {
        buildSurface();
        benchmark::DoNotOptimize(points);
    }
}
BENCHMARK(BM_BuildSurface)->Unit(benchmark::kMicrosecond);

// One frame as the window draws it, into a 600 x 600 framebuffer object,
// finished with glFinish so the time covers the rasterising.
void BM_DrawFrame(benchmark::State& state)
{
    HeadlessGl gl;
    std::string error;
    if (!gl.createContext(error) || !gl.createFramebuffer(600, 600, error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    warmWater();
    setupRenderState();
    onReshape(600, 600);
    for (auto _ : state) {
        drawFrame();
        glFinish();
    }
}
BENCHMARK(BM_DrawFrame)->Unit(benchmark::kMicrosecond)->UseRealTime();

// Remembers each benchmark's time per iteration for the summary, by its
// name without an aggregate's suffix: the median of its repetitions when
// it was repeated (then only the aggregates may be reported), else its one
// run.
class SummaryReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.error_occurred) {
                continue;
            }
            const std::string name = run.run_name.str();
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median") {
                microseconds[name] = run.GetAdjustedRealTime();
                medians.insert(name);
            } else if (run.run_type == Run::RT_Iteration && medians.count(name) == 0) {
                microseconds[name] = run.GetAdjustedRealTime();
            }
        }
    }
    std::map<std::string, double> microseconds;

private:
    std::set<std::string> medians;
};

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    const auto& us = reporter.microseconds;
    auto value = [&](const std::string& name) {
        const auto it = us.find(name);
        return it == us.end() ? -1.0 : it->second;
    };
    const double step = value("BM_StepSurface"), plain = value("BM_PlainStep");
    const double portable = value("BM_StepSurfacePortable");
    std::printf("\n| what | us |\n|---|---:|\n");
    std::printf("| wave step (stepSurface, %s) | %.1f |\n", stepPathName(), step);
    std::printf("| wave step, portable path | %.1f |\n", portable);
    std::printf("| plain step | %.1f |\n", plain);
    if (step > 0 && plain > 0) {
        std::printf("| speed-up | %.1fx |\n", plain / step);
    }
    // A fixed iteration count is part of the name Google Benchmark reports.
    const std::string iterations = "/iterations:" + std::to_string(IdleSteps);
    const double idleStep = value("BM_StepSurfaceAfterIdle" + iterations);
    const double idlePlain = value("BM_PlainStepAfterIdle" + iterations);
    std::printf("| wave step after a 10 ms wait | %.1f |\n", idleStep);
    std::printf("| plain step after a 10 ms wait | %.1f |\n", idlePlain);
    if (idleStep > 0 && idlePlain > 0) {
        std::printf("| speed-up after a wait | %.1fx |\n", idlePlain / idleStep);
    }
    std::printf("| build surface | %.1f |\n", value("BM_BuildSurface"));
    std::printf("| frame, 600 x 600, headless | %.1f |\n", value("BM_DrawFrame/real_time"));
    return 0;
}
