// Runs the real tidewell-capture binary, with no display.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "png_file.h"
#include "process.h"

namespace {

const std::string Capture = TIDEWELL_CAPTURE;

ProcessResult capture(std::vector<std::string> args)
{
    args.insert(args.begin(), Capture);
    return runProcess(args);
}

struct Image {
    int width = 0, height = 0;
    std::vector<unsigned char> rgb;
};

Image load(const std::string& path)
{
    Image image;
    std::string error;
    EXPECT_TRUE(readPng(path, image.width, image.height, image.rgb, error)) << error;
    return image;
}

TEST(Capture, WritesTheLastFrame)
{
    TempDir dir;
    const ProcessResult r = capture({"--frames", "3", "--out", dir.path() + "/f.png"});
    ASSERT_EQ(r.exitStatus, 0) << r.output;
    EXPECT_EQ(r.output, "");
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"f.png"});
    const Image image = load(dir.path() + "/f.png");
    EXPECT_EQ(image.width, 600);
    EXPECT_EQ(image.height, 600);
    // Black sky at the top, blue water at the bottom.
    EXPECT_EQ(image.rgb[0] + image.rgb[1] + image.rgb[2], 0);
    const unsigned char* water = &image.rgb[(590 * 600 + 300) * 3];
    EXPECT_GT(water[2], water[0]);
}

TEST(Capture, SizeSetsTheFramebuffer)
{
    TempDir dir;
    const ProcessResult r = capture({"--frames", "1", "--size", "320x200", "--out", dir.path() + "/f.png"});
    ASSERT_EQ(r.exitStatus, 0) << r.output;
    const Image image = load(dir.path() + "/f.png");
    EXPECT_EQ(image.width, 320);
    EXPECT_EQ(image.height, 200);
}

TEST(Capture, EveryWritesNumberedFrames)
{
    TempDir dir;
    const ProcessResult r = capture({"--frames", "7", "--every", "3", "--out", dir.path() + "/frames"});
    ASSERT_EQ(r.exitStatus, 0) << r.output;
    const std::vector<std::string> expected = {"frame-000003.png", "frame-000006.png"};
    EXPECT_EQ(directoryEntries(dir.path() + "/frames"), expected);
}

TEST(Capture, EscEndsEarlyWritingNothingMore)
{
    TempDir dir;
    ProcessResult r = capture({"--frames", "9", "--keys", "4:w\\e", "--out", dir.path() + "/f.png"});
    EXPECT_EQ(r.exitStatus, 0) << r.output;
    EXPECT_TRUE(dir.entries().empty());
    r = capture({"--frames", "9", "--every", "2", "--keys", "5:\\e", "--out", dir.path() + "/d"});
    EXPECT_EQ(r.exitStatus, 0) << r.output;
    EXPECT_EQ(directoryEntries(dir.path() + "/d"), (std::vector<std::string>{"frame-000002.png", "frame-000004.png"}));
}

TEST(Capture, KeysChangeTheView)
{
    TempDir dir;
    ASSERT_EQ(capture({"--frames", "2", "--out", dir.path() + "/a.png"}).exitStatus, 0);
    ASSERT_EQ(capture({"--frames", "2", "--keys", "1:xx", "--out", dir.path() + "/b.png"}).exitStatus, 0);
    ASSERT_EQ(capture({"--frames", "2", "--keys", "1:XX", "--out", dir.path() + "/c.png"}).exitStatus, 0);
    const Image a = load(dir.path() + "/a.png");
    EXPECT_NE(a.rgb, load(dir.path() + "/b.png").rgb);
    EXPECT_EQ(a.rgb, load(dir.path() + "/c.png").rgb);
}

TEST(Capture, BadInputFailsWithStatusTwoAndLeavesNothing)
{
    TempDir dir;
    const std::string out = dir.path() + "/f.png";
    {
        std::ofstream file(dir.path() + "/plain");
    }
    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    const Case cases[] = {
        {{"--frames", "1", "--out", out, "--bogus"}, "unknown option '--bogus'"},
        {{"--frames", "1", "--out"}, "--out needs a value"},
        {{"--frames", "x", "--out", out}, "--frames takes a positive whole number"},
        {{"--frames", "1", "--size", "0x0", "--out", out}, "--size takes"},
        {{"--frames", "1", "--size", "100000x10", "--out", out}, "larger than this OpenGL allows"},
        {{"--frames", "5", "--keys", "2", "--out", out}, "missing ':'"},
        {{"--frames", "1", "--out", dir.path() + "/no/such/dir/f.png"}, "cannot write"},
        {{"--frames", "1", "--out", dir.path()}, "is a directory"},
        {{"--frames", "2", "--every", "1", "--out", dir.path() + "/plain"}, "is not a directory"},
        {{"--frames", "2", "--every", "1", "--out", dir.path() + "/plain/sub"}, "cannot create the directory"},
    };
    for (const Case& c : cases) {
        const ProcessResult r = capture(c.args);
        EXPECT_EQ(r.exitStatus, 2) << c.message;
        EXPECT_NE(r.output.find("tidewell-capture: "), std::string::npos) << r.output;
        EXPECT_NE(r.output.find(c.message), std::string::npos) << r.output;
        EXPECT_EQ(std::count(r.output.begin(), r.output.end(), '\n'), 1) << r.output;
        EXPECT_EQ(dir.entries(), std::vector<std::string>{"plain"}) << c.message;
    }
}

TEST(Capture, HelpPrintsTheUsage)
{
    const ProcessResult r = capture({"--help"});
    EXPECT_EQ(r.exitStatus, 0);
    EXPECT_EQ(r.output.rfind("usage: tidewell-capture --frames N", 0), 0u) << r.output;
}

}  // namespace
