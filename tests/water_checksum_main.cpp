// tidewell-water-checksum N...: the water's checksum after N idle calls from
// the start, one "N checksum" line for each N given (in ascending order).
// The same numbers must come out on every machine and in every edition.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "water/wave.h"
#include "water_checksum.h"

int main(int argc, char** argv)
{
    buildSurface();
    resetSimulation();
    long done = 0;
    for (int i = 1; i < argc; ++i) {
        char* end = nullptr;
        const long calls = std::strtol(argv[i], &end, 10);
        if (*argv[i] == '\0' || *end != '\0' || calls < done) {
            std::fprintf(stderr, "usage: tidewell-water-checksum N... (whole numbers, ascending)\n");
            return 2;
        }
        for (; done < calls; ++done) {
            advanceSimulation();
        }
        std::printf("%ld %s\n", calls, checksumText(waterChecksum(points)).c_str());
    }
    return 0;
}
