// The video output on its own, from settings, with frames handed by hand:
// each kind holds the frames in order at the rate asked, and appears under
// its name only at finish.
#include "video_output.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "process.h"
#include "video_decode.h"

namespace {

// SVT-AV1's smallest frame.
constexpr int Width = 64, Height = 64;

OutputSettings videoOf(OutputKind kind, const std::string& path, VideoCodec codec = VideoCodec::Default)
{
    OutputSettings settings;
    settings.kind = kind;
    settings.codec = codec;
    settings.path = path;
    settings.width = Width;
    settings.height = Height;
    settings.fps = {30000, 1001};
    settings.threads = 2;
    return settings;
}

// Hands frames 1 to count, frame i a flat grey of level Step * i.
constexpr int Step = 40;
void handGreys(FrameOutput& output, int count)
{
    for (int number = 1; number <= count; ++number) {
        Frame* frame = output.nextBuffer();
        ASSERT_NE(frame, nullptr);
        frame->number = number;
        std::fill(frame->pixels.begin(), frame->pixels.end(), static_cast<unsigned char>(Step * number));
        output.submit(frame);
    }
}

TEST(VideoOutput, EachKindHoldsItsFramesAndAppearsAtFinish)
{
    struct Case {
        OutputKind kind;
        VideoCodec asked;
        std::string name, codec;
    };
    const Case cases[] = {
        {OutputKind::Y4m, VideoCodec::Default, "v.y4m", "rawvideo"},
        {OutputKind::WebM, VideoCodec::Default, "v.webm", "vp9"},
        {OutputKind::Mp4, VideoCodec::Default, "v.mp4", "h264"},
        {OutputKind::Mkv, VideoCodec::Default, "v.mkv", "av1"},
        {OutputKind::WebM, VideoCodec::Av1, "av1.webm", "av1"},
        {OutputKind::Mp4, VideoCodec::Av1, "av1.mp4", "av1"},
        {OutputKind::Mkv, VideoCodec::H264, "h264.mkv", "h264"},
    };
    for (const Case& c : cases) {
        TempDir dir;
        const std::string path = dir.path() + "/" + c.name;
        std::unique_ptr<FrameOutput> output = makeVideoOutput(videoOf(c.kind, path, c.asked));
        std::string error;
        ASSERT_TRUE(output->start(error)) << error;
        handGreys(*output, 5);
        EXPECT_FALSE(std::filesystem::exists(path)) << c.name << " appeared before finish";
        ASSERT_TRUE(output->finish(error)) << error;
        EXPECT_EQ(output->written(), 1);
        const Video video = decode(path);
        ASSERT_EQ(video.error, "") << c.name;
        EXPECT_EQ(video.codec, c.codec);
        EXPECT_EQ(video.width, Width);
        EXPECT_EQ(video.height, Height);
        EXPECT_EQ(video.frameRate.num, 30000) << c.name;
        EXPECT_EQ(video.frameRate.den, 1001) << c.name;
        ASSERT_EQ(video.frames.size(), 5u) << c.name;
        for (int i = 0; i < 5; ++i) {
            const int level = video.frames[static_cast<std::size_t>(i)][0];
            EXPECT_LE(std::abs(level - Step * (i + 1)), 3) << c.name << ", frame " << i + 1;
        }
    }
}

// Abandoned, a video leaves nothing, and finish then completes nothing.
TEST(VideoOutput, AnAbandonedVideoLeavesNothing)
{
    TempDir dir;
    std::unique_ptr<FrameOutput> output = makeVideoOutput(videoOf(OutputKind::WebM, dir.path() + "/v.webm"));
    std::string error;
    ASSERT_TRUE(output->start(error)) << error;
    handGreys(*output, 2);
    output->abandon();
    EXPECT_FALSE(output->finish(error));
    EXPECT_EQ(output->written(), 0);
    EXPECT_TRUE(dir.entries().empty());
}

// An encoder that refuses its settings is named with the libraries' own
// words for why, whether they come from the encoder's context (a rate of
// nothing) or from its private options (libvpx's quality); each output
// says only its own, and nothing is left behind.
TEST(VideoOutput, AnEncodersRefusalSaysWhyInItsOwnOutput)
{
    TempDir dir;
    OutputSettings noRate = videoOf(OutputKind::Y4m, dir.path() + "/v.y4m");
    noRate.fps = {0, 1};
    OutputSettings tooHighQuality = videoOf(OutputKind::WebM, dir.path() + "/v.webm");
    tooHighQuality.quality = 70;
    struct Case {
        OutputSettings settings;
        std::string said, notSaid;
    };
    for (const Case& c : {Case{noRate, "timebase", "'crf'"}, Case{tooHighQuality, "'crf'", "timebase"}}) {
        std::unique_ptr<FrameOutput> output = makeVideoOutput(c.settings);
        std::string error;
        EXPECT_FALSE(output->start(error));
        EXPECT_NE(error.find("encoder could not start: "), std::string::npos) << error;
        EXPECT_NE(error.find(c.said), std::string::npos) << error;
        EXPECT_EQ(error.find(c.notSaid), std::string::npos) << error;
        EXPECT_TRUE(dir.entries().empty());
    }
}

}  // namespace
