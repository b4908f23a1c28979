// tidewell-soak [CALLS]: runs the wave step for a long time headless and
// checks that the water stays physically sane: every value finite, the rim at
// rest, heights bounded, and the wave energy after the sources stop within
// 5% of its value at the cut-off. Prints what it measured; exits 1 if any
// check fails.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "water/clock.h"
#include "water/surface.h"
#include "water/wave.h"

namespace {

constexpr double EnergyTolerance = 0.05;  // relative drift allowed after the cut-off
constexpr float HeightBound = 1.0f;       // the sources' amplitude is 0.5
constexpr long CheckEvery = 1000;         // idle calls between full checks

// Kinetic energy 1/2 sum v^2 plus the spring energy of the Laplacian,
// 1/2 * stiffness * sum over neighbour pairs of the squared height difference.
double waveEnergy()
{
    double kinetic = 0.0, spring = 0.0;
    for (int r = 0; r < GridSize; ++r) {
        for (int c = 0; c < GridSize; ++c) {
            const SurfacePoint& p = points[r * GridSize + c];
            kinetic += static_cast<double>(p.velocity) * p.velocity;
            if (c + 1 < GridSize) {
                const double d = static_cast<double>(points[r * GridSize + c + 1].position.y) - p.position.y;
                spring += d * d;
            }
            if (r + 1 < GridSize) {
                const double d = static_cast<double>(points[(r + 1) * GridSize + c].position.y) - p.position.y;
                spring += d * d;
            }
        }
    }
    return 0.5 * kinetic + 0.5 * WaveStiffness * spring;
}

// Returns the first problem found, or an empty string.
std::string checkSurface(float& maxHeight)
{
    for (int k = 0; k < PointCount; ++k) {
        const SurfacePoint& p = points[k];
        const float values[] = {p.position.y, p.velocity, p.nextHeight, p.normal.x, p.normal.y, p.normal.z};
        for (const float v : values) {
            if (!std::isfinite(v)) {
                return "a value that is not finite at point " + std::to_string(k);
            }
        }
        const int c = k % GridSize, r = k / GridSize;
        const bool rim = c == 0 || r == 0 || c == GridSize - 1 || r == GridSize - 1;
        if (rim && (p.position.y != 0.0f || p.velocity != 0.0f)) {
            return "the rim moved at point " + std::to_string(k);
        }
        maxHeight = std::fmax(maxHeight, std::fabs(p.position.y));
    }
    if (maxHeight > HeightBound) {
        return "a height of " + std::to_string(maxHeight) + ", beyond " + std::to_string(HeightBound);
    }
    return {};
}

}  // namespace

int main(int argc, char** argv)
{
    long calls = 1000000;
    if (argc > 1) {
        char* end = nullptr;
        calls = std::strtol(argv[1], &end, 10);
        if (argc > 2 || *end != '\0' || calls < 1) {
            std::fputs("usage: tidewell-soak [CALLS]\n", stderr);
            return 2;
        }
    }
    buildSurface();
    resetSimulation();
    const auto start = std::chrono::steady_clock::now();

    double cutoffEnergy = -1.0, minEnergy = 0.0, maxEnergy = 0.0;
    long cutoffCall = 0;
    float maxHeight = 0.0f;
    for (long call = 1; call <= calls; ++call) {
        const bool wasActive = sourcesActive;
        advanceSimulation();
        if (wasActive && !sourcesActive) {
            cutoffCall = call;
            cutoffEnergy = minEnergy = maxEnergy = waveEnergy();
        }
        if (call % CheckEvery == 0 || call == calls) {
            const std::string problem = checkSurface(maxHeight);
            if (!problem.empty()) {
                std::fprintf(stderr, "tidewell-soak: after %ld idle calls: %s\n", call, problem.c_str());
                return 1;
            }
            if (cutoffEnergy > 0.0) {
                const double e = waveEnergy();
                minEnergy = std::fmin(minEnergy, e);
                maxEnergy = std::fmax(maxEnergy, e);
            }
        }
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

    std::printf("idle calls               %ld in %.1f s (%.1f us each)\n", calls, seconds,
                seconds * 1e6 / static_cast<double>(calls));
    std::printf("values                   all finite; rim at rest\n");
    std::printf("largest |height|         %.6f\n", maxHeight);
    if (cutoffEnergy <= 0.0) {
        std::printf("energy                   not measured: the sources are still on\n");
        return 0;
    }
    const double low = (minEnergy - cutoffEnergy) / cutoffEnergy, high = (maxEnergy - cutoffEnergy) / cutoffEnergy;
    std::printf("energy at the cut-off    %.6g (idle call %ld)\n", cutoffEnergy, cutoffCall);
    std::printf("energy after, min..max  %.6g .. %.6g (%+.2f%% .. %+.2f%%)\n", minEnergy, maxEnergy, 100 * low,
                100 * high);
    if (low < -EnergyTolerance || high > EnergyTolerance) {
        std::fprintf(stderr, "tidewell-soak: the energy drifted beyond %.0f%% of its value at the cut-off\n",
                     100 * EnergyTolerance);
        return 1;
    }
    return 0;
}
