// tidewell-water-checksum [--path auto|portable|avx2] [--drops SCRIPT] N...:
// the water's checksum after N idle calls from the start, one "N checksum"
// line for each N given (in ascending order), with the given form of the
// step (auto, the default, is the one the program runs) and the drops of a
// drop script, each falling as the frame loop lets it: after the frame it
// names, before the next step. The same numbers must come out on every
// machine, with every form and in every edition. Exit status 2 for bad
// arguments, 77 when this CPU lacks the form asked for.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "frame/drop_script.h"
#include "water/checksum.h"
#include "water/clock.h"
#include "water/drop.h"
#include "water/wave.h"

namespace {

constexpr int Usage = 2;
constexpr int NoSuchForm = 77;

int usage()
{
    std::fprintf(stderr,
                 "usage: tidewell-water-checksum [--path auto|portable|avx2] [--drops FRAME:CxR,...] N... "
                 "(whole numbers, ascending)\n");
    return Usage;
}

int refuse(const std::string& problem)
{
    std::fprintf(stderr, "tidewell-water-checksum: %s\n", problem.c_str());
    return Usage;
}

}  // namespace

int main(int argc, char** argv)
{
    int first = 1;
    const char* pathName = nullptr;
    std::vector<ScriptedDrop> drops;
    bool haveDrops = false;
    while (first + 1 < argc && std::strncmp(argv[first], "--", 2) == 0) {
        const std::string option = argv[first];
        if (option == "--path" && pathName == nullptr) {
            pathName = argv[first + 1];
        } else if (option == "--drops" && !haveDrops) {
            const std::string problem = parseDropScript(argv[first + 1], drops);
            if (!problem.empty()) {
                return refuse(problem);
            }
            haveDrops = true;
        } else {
            return usage();
        }
        first += 2;
    }
    std::vector<long> counts;
    for (int i = first; i < argc; ++i) {
        char* end = nullptr;
        const long calls = std::strtol(argv[i], &end, 10);
        if (*argv[i] == '\0' || *end != '\0' || calls < (counts.empty() ? 0 : counts.back())) {
            return usage();
        }
        counts.push_back(calls);
    }
    if (!counts.empty()) {
        const std::string problem = dropsPastLastFrame(drops, counts.back(), "the checksums end");
        if (!problem.empty()) {
            return refuse(problem);
        }
    }
    if (pathName != nullptr) {
        StepPath path = StepPath::Auto;
        if (std::strcmp(pathName, "portable") == 0) {
            path = StepPath::Portable;
        } else if (std::strcmp(pathName, "avx2") == 0) {
            path = StepPath::Avx2;
        } else if (std::strcmp(pathName, "auto") != 0) {
            return usage();
        }
        if (!setStepPath(path)) {
            std::fprintf(stderr, "tidewell-water-checksum: this CPU has no %s form of the step\n", pathName);
            return NoSuchForm;
        }
    }
    buildSurface();
    resetSimulation();
    DropCursor cursor(std::move(drops));
    long done = 0;
    for (const long calls : counts) {
        for (; done < calls; ++done) {
            // The drops of the frame just made, before the step of the next.
            ScriptedDrop drop{};
            while (cursor.next(done, drop)) {
                applyDrop(drop.column, drop.row);
            }
            advanceSimulation();
        }
        std::printf("%ld %s\n", calls, checksumText(waterChecksum(points)).c_str());
    }
    return 0;
}
