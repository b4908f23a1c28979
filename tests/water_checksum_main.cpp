// tidewell-water-checksum [--path auto|portable|avx2] N...: the water's
// checksum after N idle calls from the start, one "N checksum" line for each
// N given (in ascending order), with the given form of the step (auto, the
// default, is the one the program runs). The same numbers must come out on
// every machine, with every form and in every edition. Exit status 2 for bad
// arguments, 77 when this CPU lacks the form asked for.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "water/checksum.h"
#include "water/clock.h"
#include "water/wave.h"

namespace {

constexpr int Usage = 2;
constexpr int NoSuchForm = 77;

int usage()
{
    std::fprintf(stderr,
                 "usage: tidewell-water-checksum [--path auto|portable|avx2] N... (whole numbers, ascending)\n");
    return Usage;
}

}  // namespace

int main(int argc, char** argv)
{
    int first = 1;
    if (argc > 1 && std::strcmp(argv[1], "--path") == 0) {
        if (argc < 3) {
            return usage();
        }
        const char* name = argv[2];
        StepPath path = StepPath::Auto;
        if (std::strcmp(name, "portable") == 0) {
            path = StepPath::Portable;
        } else if (std::strcmp(name, "avx2") == 0) {
            path = StepPath::Avx2;
        } else if (std::strcmp(name, "auto") != 0) {
            return usage();
        }
        if (!setStepPath(path)) {
            std::fprintf(stderr, "tidewell-water-checksum: this CPU has no %s form of the step\n", name);
            return NoSuchForm;
        }
        first = 3;
    }
    buildSurface();
    resetSimulation();
    long done = 0;
    for (int i = first; i < argc; ++i) {
        char* end = nullptr;
        const long calls = std::strtol(argv[i], &end, 10);
        if (*argv[i] == '\0' || *end != '\0' || calls < done) {
            return usage();
        }
        for (; done < calls; ++done) {
            advanceSimulation();
        }
        std::printf("%ld %s\n", calls, checksumText(waterChecksum(points)).c_str());
    }
    return 0;
}
