// tidewell-water-checksum [--path auto|portable|avx2] [--drops SCRIPT] N...:
// the water's checksum after N idle calls from the start, one "N checksum"
// line for each N given (in ascending order), with the given form of the
// step (auto, the default, is the one the program runs) and the drops of a
// drop script, each falling as the frame loop lets it: after the frame it
// names, before the next step. The same numbers must come out on every
// machine, with every form and in every edition. Each N is 0 or a whole
// number as the capture tool takes one (digits only, at most 2^63 - 1).
// Exit status 2 for bad arguments, with one line saying which, 77 when this
// CPU lacks the form asked for.
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "frame/drop_script.h"
#include "frame/run_limits.h"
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
    std::vector<std::int64_t> counts;
    for (int i = first; i < argc; ++i) {
        const std::string text = argv[i];
        std::int64_t calls = 0;
        if (text != "0" && !parsePositive(text, calls)) {
            return refuse(wholeNumberProblem("N", text));
        }
        if (!counts.empty() && calls < counts.back()) {
            return refuse("N " + text + " comes after " + std::to_string(counts.back()) +
                          ": the counts go in ascending order");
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
    std::int64_t done = 0;
    for (const std::int64_t calls : counts) {
        for (; done < calls; ++done) {
            // The drops of the frame just made, before the step of the next.
            ScriptedDrop drop{};
            while (cursor.next(done, drop)) {
                applyDrop(drop.column, drop.row);
            }
            advanceSimulation();
        }
        std::printf("%" PRId64 " %s\n", calls, checksumText(waterChecksum(points)).c_str());
    }
    return 0;
}
