// Videos from the real tidewell-capture, decoded with libavformat and
// libavcodec and held to the PNG frames the same tool writes.
#include <gtest/gtest.h>

extern "C" {
#include <libavutil/rational.h>
}

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "png_file.h"
#include "png_output.h"
#include "process.h"
#include "support.h"
#include "video_decode.h"

namespace {

ProcessResult capture(std::vector<std::string> args) { return runCapture(std::move(args)); }

std::vector<unsigned char> loadPng(const std::string& path) { return loadPicture(path).rgb; }

// Peak signal-to-noise ratio of b against a, in dB, over all samples.
double psnr(const std::vector<unsigned char>& a, const std::vector<unsigned char>& b)
{
    if (a.size() != b.size() || a.empty()) {
        return 0;
    }
    double sum = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const double d = static_cast<double>(a[i]) - b[i];
        sum += d * d;
    }
    const double mse = sum / static_cast<double>(a.size());
    return mse == 0 ? 99 : 10 * std::log10(255.0 * 255.0 / mse);
}

// The mean of b - a in each of R, G and B: how far the colours have moved,
// which noise from the encoder leaves near 0 and a wrong matrix does not.
std::array<double, 3> colourShift(const std::vector<unsigned char>& a, const std::vector<unsigned char>& b)
{
    std::array<double, 3> sum{};
    for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) {
        sum[i % 3] += static_cast<double>(b[i]) - a[i];
    }
    const double pixels = static_cast<double>(std::max<std::size_t>(a.size() / 3, 1));
    return {sum[0] / pixels, sum[1] / pixels, sum[2] / pixels};
}

std::string frameFile(const std::string& directory, long frame) { return directory + "/" + frameFileName(frame); }

struct Kind {
    std::string extension, codec;
};
const Kind Kinds[] = {{"mp4", "h264"}, {"webm", "vp9"}, {"mkv", "av1"}};

// A turn of 30 degrees after frame 12: the frames before and after differ
// so much that a video one frame off shows at once.
const std::string Turn = "12:aaaaaa";
constexpr long TurnFrame = 12;

TEST(Video, EveryFrameIsThePngOfThatFrame)
{
    TempDir dir;
    const std::string frames = dir.path() + "/frames";
    ProcessResult r = capture({"--frames", "24", "--size", "320x240", "--keys", Turn, "--every", "1", "--out", frames});
    ASSERT_EQ(r.exitStatus, 0) << r.output;
    std::vector<std::vector<unsigned char>> png;
    for (long frame = 1; frame <= 24; ++frame) {
        png.push_back(loadPng(frameFile(frames, frame)));
    }
    for (const Kind& kind : Kinds) {
        const std::string out = dir.path() + "/water." + kind.extension;
        r = capture({"--frames", "24", "--size", "320x240", "--keys", Turn, "--out", out});
        ASSERT_EQ(r.exitStatus, 0) << r.output;
        EXPECT_EQ(r.output, "");
        const Video video = decode(out);
        ASSERT_EQ(video.error, "");
        EXPECT_EQ(video.codec, kind.codec);
        EXPECT_EQ(video.width, 320);
        EXPECT_EQ(video.height, 240);
        EXPECT_EQ(av_cmp_q(video.frameRate, AVRational{60, 1}), 0) << video.frameRate.num << "/" << video.frameRate.den;
        ASSERT_EQ(video.frames.size(), png.size()) << kind.extension;
        for (std::size_t i = 0; i < png.size(); ++i) {
            EXPECT_GE(psnr(png[i], video.frames[i]), 35.0) << kind.extension << " frame " << i + 1;
            // The blue water moves by up to 0.8 of a level on average
            // (rounding, 4:2:0); with BT.601's matrix in a stream labelled
            // BT.709 every channel moves by 1.6 to 3.5.
            const std::array<double, 3> shift = colourShift(png[i], video.frames[i]);
            for (int c = 0; c < 3; ++c) {
                EXPECT_LT(std::abs(shift[c]), 1.25) << kind.extension << " frame " << i + 1 << " channel "
                                                    << "RGB"[c];
            }
        }
        // The turn shows first in frame 13, and the test can tell.
        EXPECT_LT(psnr(png[TurnFrame - 1], video.frames[TurnFrame]), 25.0) << kind.extension;
        EXPECT_LT(psnr(png[TurnFrame], video.frames[TurnFrame - 1]), 25.0) << kind.extension;
    }
}

TEST(Video, EveryAndFpsPickTheFramesAndTheRate)
{
    TempDir dir;
    const std::string frames = dir.path() + "/frames";
    ProcessResult r = capture({"--frames", "30", "--size", "160x120", "--every", "3", "--out", frames});
    ASSERT_EQ(r.exitStatus, 0) << r.output;
    // The rate as given, to the container's clock (a WebM's is the
    // millisecond). Matroska's reader cannot give a rate below 1/1000 fps
    // back as a fraction, so the slowest is checked by its length alone: it
    // was once rounded to 1/1048576 fps, a video of 10485760 s.
    struct Case {
        std::string extension, fps;
        AVRational rate;  // 0/1: unchecked
        double seconds;
    };
    for (const Case& c :
         {Case{"webm", "24", {24, 1}, 10 / 24.0}, Case{"mp4", "29.97", {2997, 100}, 10 / 29.97},
          Case{"mp4", "30000/1001", {30000, 1001}, 10.01 / 30}, Case{"webm", "0.0000009", {0, 1}, 1e8 / 9}}) {
        const std::string out = dir.path() + "/v." + c.extension;
        r = capture({"--frames", "30", "--size", "160x120", "--every", "3", "--fps", c.fps, "--out", out});
        ASSERT_EQ(r.exitStatus, 0) << r.output;
        const Video video = decode(out);
        ASSERT_EQ(video.error, "");
        if (c.rate.num != 0) {
            EXPECT_EQ(av_cmp_q(video.frameRate, c.rate), 0)
                << c.fps << ": " << video.frameRate.num << "/" << video.frameRate.den;
        }
        EXPECT_NEAR(video.seconds, c.seconds, 0.001) << c.fps;
        ASSERT_EQ(video.frames.size(), 10u) << c.extension;
        for (long i = 0; i < 10; ++i) {
            EXPECT_GE(psnr(loadPng(frameFile(frames, 3 * (i + 1))), video.frames[i]), 35.0) << c.fps << " " << i;
        }
    }
}

// A WebM needs no seeking back, so it can go to standard output, frame for
// frame the video a file gets.
TEST(Video, AWebMOnStandardOutput)
{
    TempDir dir;
    const std::string piped = dir.path() + "/piped.webm", file = dir.path() + "/file.webm";
    ProcessResult r = runProcess({"/bin/sh", "-c", "exec \"$0\" --frames 6 --size 64x48 --format webm --out - >\"$1\"",
                                  TIDEWELL_CAPTURE, piped});
    ASSERT_EQ(r.exitStatus, 0) << r.output;
    r = capture({"--frames", "6", "--size", "64x48", "--out", file});
    ASSERT_EQ(r.exitStatus, 0) << r.output;
    const Video fromPipe = decode(piped), fromFile = decode(file);
    ASSERT_EQ(fromPipe.error, "");
    EXPECT_EQ(fromPipe.codec, "vp9");
    ASSERT_EQ(fromPipe.frames.size(), 6u);
    EXPECT_EQ(fromPipe.frames, fromFile.frames);
}

// The MP4's index comes before its media, so that a browser can start
// playing before the whole file has arrived.
TEST(Video, TheMp4IndexComesFirst)
{
    TempDir dir;
    const std::string out = dir.path() + "/v.mp4";
    const ProcessResult r = capture({"--frames", "10", "--size", "64x48", "--out", out});
    ASSERT_EQ(r.exitStatus, 0) << r.output;
    std::ifstream in(out, std::ios::binary);
    std::vector<std::string> boxes;
    unsigned char header[8];
    while (in.read(reinterpret_cast<char*>(header), 8)) {
        const std::uint32_t size = (std::uint32_t{header[0]} << 24) | (std::uint32_t{header[1]} << 16) |
                                   (std::uint32_t{header[2]} << 8) | header[3];
        boxes.emplace_back(reinterpret_cast<const char*>(header + 4), 4);
        ASSERT_GE(size, 8u) << boxes.back();
        in.seekg(size - 8, std::ios::cur);
    }
    const auto moov = std::find(boxes.begin(), boxes.end(), "moov");
    const auto mdat = std::find(boxes.begin(), boxes.end(), "mdat");
    ASSERT_NE(moov, boxes.end());
    ASSERT_NE(mdat, boxes.end());
    EXPECT_LT(moov, mdat) << "the index after the media";
}

// --crf reaches the encoder: the best quality makes a larger file than the
// worst, for either codec.
TEST(Video, CrfSetsTheQuality)
{
    TempDir dir;
    for (const Kind& kind : Kinds) {
        const std::string best = dir.path() + "/best." + kind.extension;
        const std::string worst = dir.path() + "/worst." + kind.extension;
        const std::string top = kind.extension == "mp4" ? "51" : "63";
        const std::string least = kind.codec == "av1" ? "1" : "0";
        ASSERT_EQ(capture({"--frames", "20", "--size", "160x120", "--crf", least, "--out", best}).exitStatus, 0);
        ASSERT_EQ(capture({"--frames", "20", "--size", "160x120", "--crf", top, "--out", worst}).exitStatus, 0);
        EXPECT_GT(std::filesystem::file_size(best), 2 * std::filesystem::file_size(worst)) << kind.extension;
    }
}

TEST(Video, EscEndsTheVideoAtThatFrameAndTheFileIsWhole)
{
    TempDir dir;
    for (const Kind& kind : Kinds) {
        const std::string out = dir.path() + "/v." + kind.extension;
        ProcessResult r = capture({"--frames", "40", "--size", "160x120", "--keys", "10:w\\e", "--out", out});
        ASSERT_EQ(r.exitStatus, 0) << r.output;
        const Video video = decode(out);
        EXPECT_EQ(video.error, "");
        EXPECT_EQ(video.frames.size(), 10u) << kind.extension;
        // Before the first frame: nothing to show, so no file and status 3.
        const std::string none = dir.path() + "/none." + kind.extension;
        r = capture({"--frames", "40", "--size", "160x120", "--keys", "0:\\e", "--out", none});
        EXPECT_EQ(r.exitStatus, 3) << r.output;
        EXPECT_NE(r.output.find("Esc"), std::string::npos) << r.output;
    }
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"v.mkv", "v.mp4", "v.webm"}));
}

// A flight drawn in four pieces at once by GNU parallel, one process each,
// joins with FFmpeg's concat demuxer, copying the coded pictures, into the
// flight's frames: each piece starts with a key frame, and every frame of
// the joined video is the PNG of that frame. Turns at the pieces' edges
// make a frame one off show.
TEST(Video, PiecesMadeByGnuParallelJoinWithoutReencoding)
{
    TempDir dir;
    const std::string keys = "30:aaaaaa,60:dddddd,90:aaaaaa";
    const std::string frames = dir.path() + "/frames";
    ProcessResult r =
        capture({"--frames", "120", "--size", "160x120", "--keys", keys, "--every", "1", "--out", frames});
    ASSERT_EQ(r.exitStatus, 0) << r.output;
    for (const Kind& kind : Kinds) {
        const std::string piece = dir.path() + "/piece-{#}." + kind.extension;
        r = runProcess({"/usr/bin/parallel",
                        "--will-cite",
                        "--halt",
                        "now,fail=1",
                        "--jobs",
                        "4",
                        "--link",
                        TIDEWELL_CAPTURE,
                        "--from",
                        "{1}",
                        "--frames",
                        "{2}",
                        "--size",
                        "160x120",
                        "--keys",
                        keys,
                        "--out",
                        piece,
                        ":::",
                        "1",
                        "31",
                        "61",
                        "91",
                        ":::",
                        "30",
                        "60",
                        "90",
                        "120"},
                       300);
        ASSERT_EQ(r.exitStatus, 0) << r.output;
        const std::string list = dir.path() + "/pieces.txt";
        {
            std::ofstream out(list);
            for (int i = 1; i <= 4; ++i) {
                const std::string name = dir.path() + "/piece-" + std::to_string(i) + "." + kind.extension;
                out << "file '" << name << "'\n";
                const Video video = decode(name);
                ASSERT_EQ(video.error, "") << name;
                ASSERT_EQ(video.frames.size(), 30u) << name;
                ASSERT_FALSE(video.keyFrames.empty()) << name;
                EXPECT_EQ(video.keyFrames[0], 0u) << name << " does not start with a key frame";
            }
        }
        const std::string joined = dir.path() + "/joined." + kind.extension;
        r = runProcess({"/usr/bin/ffmpeg", "-nostdin", "-v", "error", "-f", "concat", "-safe", "0", "-i", list, "-c",
                        "copy", joined});
        ASSERT_EQ(r.exitStatus, 0) << r.output;
        const Video video = decode(joined);
        ASSERT_EQ(video.error, "");
        EXPECT_EQ(video.codec, kind.codec);
        ASSERT_EQ(video.frames.size(), 120u) << kind.extension;
        for (std::size_t i = 0; i < video.frames.size(); ++i) {
            // At 160 x 120 a piece's last frames come down to 34 dB; a
            // frame one off is below 25.
            EXPECT_GE(psnr(loadPng(frameFile(frames, static_cast<long>(i) + 1)), video.frames[i]), 30.0)
                << kind.extension << " frame " << i + 1;
        }
        EXPECT_LT(psnr(loadPng(frameFile(frames, 30)), video.frames[30]), 25.0) << "the test cannot tell";
    }
}

// A YUV4MPEG2 stream, for another encoder to read: FFmpeg's own tools read
// it as the frames asked for, at the rate given to the fraction, each the
// still of its frame once turned back with the BT.709 matrix it was made
// with (the format has no field to say so); to a file, or through a pipe.
TEST(Video, AYuv4mpegStreamHoldsTheFramesForAnyEncoder)
{
    TempDir dir;
    const std::string frames = dir.path() + "/frames", y4m = dir.path() + "/water.y4m";
    ProcessResult r = capture({"--frames", "60", "--size", "320x240", "--keys", Turn, "--every", "1", "--out", frames});
    ASSERT_EQ(r.exitStatus, 0) << r.output;
    r = capture({"--frames", "60", "--size", "320x240", "--keys", Turn, "--fps", "30000/1001", "--out", y4m});
    ASSERT_EQ(r.exitStatus, 0) << r.output;
    EXPECT_EQ(r.output, "");
    const auto probe = [](const std::string& path) {
        return runProcess({"/usr/bin/ffprobe", "-v", "error", "-count_frames", "-select_streams", "v:0",
                           "-show_entries", "stream=codec_name,width,height,r_frame_rate,nb_read_frames", "-of",
                           "csv=p=0", path});
    };
    r = probe(y4m);
    ASSERT_EQ(r.exitStatus, 0) << r.output;
    EXPECT_EQ(r.output, "rawvideo,320,240,30000/1001,60\n");

    const std::string rgb = dir.path() + "/water.rgb";
    r = runProcess({"/usr/bin/ffmpeg", "-nostdin", "-v", "error", "-i", y4m, "-vf",
                    "scale=in_color_matrix=bt709:in_range=tv:out_range=pc:flags=accurate_rnd+full_chroma_int+bicubic",
                    "-f", "rawvideo", "-pix_fmt", "rgb24", rgb});
    ASSERT_EQ(r.exitStatus, 0) << r.output;
    std::ifstream in(rgb, std::ios::binary);
    const std::vector<unsigned char> decoded((std::istreambuf_iterator<char>(in)), {});
    const std::size_t frameBytes = 320 * 240 * 3;
    ASSERT_EQ(decoded.size(), 60 * frameBytes);
    std::vector<std::vector<unsigned char>> video;
    for (std::size_t i = 0; i < 60; ++i) {
        const auto start = decoded.begin() + static_cast<std::ptrdiff_t>(i * frameBytes);
        video.emplace_back(start, start + static_cast<std::ptrdiff_t>(frameBytes));
        EXPECT_GE(psnr(loadPng(frameFile(frames, static_cast<long>(i) + 1)), video.back()), 40.0) << "frame " << i + 1;
    }
    // One frame off would show.
    EXPECT_LT(psnr(loadPng(frameFile(frames, TurnFrame)), video[TurnFrame]), 25.0);

    // Through a pipe, every third frame: a reader sees 20, at 60 fps.
    r = runProcess({"/bin/sh", "-c",
                    "\"$0\" --frames 60 --size 64x48 --every 3 --format y4m --out - | /usr/bin/ffprobe -v error "
                    "-count_frames -show_entries stream=width,height,r_frame_rate,nb_read_frames -of csv=p=0 -",
                    TIDEWELL_CAPTURE});
    EXPECT_EQ(r.exitStatus, 0) << r.output;
    EXPECT_EQ(r.output, "64,48,60/1,20\n");
}

}  // namespace
