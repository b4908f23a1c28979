/*
 * Loads and compares pictures, launches the capture program and compares cameras on behalf of the
 * tests.
 */
#include "support.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "png_file.h"
#include "water/float_bits.h"

Picture loadPicture(const std::string& path)
{
    Picture picture;
    std::string error;
    // EXPECT_TRUE, because an ASSERT_ macro cannot return from a function with a result; after a
    // failed read the caller still gets a Picture.
    EXPECT_TRUE(readPng(path, picture.width, picture.height, picture.rgb, error)) << error;
    return picture;
}

long pixelsOff(const Picture& a, const Picture& b)
{
    long off = 0;
    for (std::size_t p = 0; p + 2 < a.rgb.size() && p + 2 < b.rgb.size(); p += 3) {
        for (int ch = 0; ch < 3; ++ch) {
            // In integers the limit is 510 / 100 = 5, so a difference of 5 passes and 6 counts;
            // the break counts a pixel once.
            if (std::abs(a.rgb[p + ch] - b.rgb[p + ch]) > 255 * 2 / 100) {
                ++off;
                break;
            }
        }
    }
    return off;
}

ProcessResult runCapture(std::vector<std::string> args)
{
    args.insert(args.begin(), TIDEWELL_CAPTURE);
    return runProcess(args);
}

bool sameCamera(const Camera& a, const Camera& b)
{
    const float fa[] = {a.position.x,  a.position.y, a.position.z, a.direction.x, a.direction.y,
                        a.direction.z, a.pitch,      a.yaw,        a.roll};
    const float fb[] = {b.position.x,  b.position.y, b.position.z, b.direction.x, b.direction.y,
                        b.direction.z, b.pitch,      b.yaw,        b.roll};
    for (std::size_t i = 0; i < sizeof fa / sizeof fa[0]; ++i) {
        // Unlike ==, comparing bits tells 0.0f from -0.0f and lets a NaN match itself.
        if (bitsOf(fa[i]) != bitsOf(fb[i])) {
            return false;
        }
    }
    return a.directionStale == b.directionStale;
}
