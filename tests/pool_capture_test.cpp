// tidewell-capture --look pool as a program: the look reaches every kind of
// output, and the plain look stays the default.

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "process.h"
#include "support.h"
#include "video_decode.h"

namespace {

std::string bytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
}

// The mean difference of two pictures' channels, in levels.
double meanDifference(const std::vector<unsigned char>& a, const std::vector<unsigned char>& b)
{
    double sum = 0.0;
    for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) {
        sum += std::abs(static_cast<int>(a[i]) - static_cast<int>(b[i]));
    }
    return a.empty() ? 255.0 : sum / static_cast<double>(a.size());
}

TEST(PoolCapture, StillsFoldersAndVideosAreDrawnInTheLookAsked)
{
    TempDir dir;
    const std::string d = dir.path() + "/";
    const std::vector<std::string> flight = {"--frames", "6",    "--size",  "64x48",
                                             "--keys",   "0:xw", "--drops", "1:70x90"};
    const auto run = [&](std::vector<std::string> more) {
        std::vector<std::string> args = flight;
        args.insert(args.end(), more.begin(), more.end());
        const ProcessResult r = runCapture(args);
        EXPECT_EQ(r.exitStatus, 0) << r.output;
    };
    run({"--look", "pool", "--out", d + "pool.png"});
    run({"--look", "pool", "--every", "3", "--out", d + "frames"});
    run({"--look", "pool", "--out", d + "pool.mp4"});
    run({"--out", d + "default.png"});
    run({"--look", "plain", "--out", d + "plain.png"});

    EXPECT_FALSE(bytes(d + "pool.png").empty());
    EXPECT_EQ(bytes(d + "pool.png"), bytes(d + "frames/frame-000006.png"));
    EXPECT_EQ(bytes(d + "default.png"), bytes(d + "plain.png"));
    const Picture pool = loadPicture(d + "pool.png");
    const Picture plain = loadPicture(d + "plain.png");
    EXPECT_GT(meanDifference(pool.rgb, plain.rgb), 20.0) << "the pool is not the plain look";

    // The video's last frame is the pool's still, as its encoding leaves it.
    const Video video = decode(d + "pool.mp4");
    ASSERT_EQ(video.error, "");
    ASSERT_EQ(video.frames.size(), 6U);
    EXPECT_LT(meanDifference(video.frames.back(), pool.rgb), 6.0);
    EXPECT_GT(meanDifference(video.frames.back(), plain.rgb), 20.0);
}

}  // namespace
