// The converter from drawn frames to the encoders' pictures: BT.709 studio
// range with chroma at the centre of each 2 x 2 block, checked against the
// primaries' known values and against swscale asked for the same siting,
// on a real frame, in either byte order and on any number of threads.
#include "yuv_converter.h"

extern "C" {
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <string>
#include <vector>

#include "support.h"

namespace {

struct Planes {
    int width = 0, height = 0;
    std::vector<unsigned char> plane[3];
    explicit Planes(int w, int h) : width(w), height(h)
    {
        plane[0].assign(static_cast<std::size_t>(w) * h, 0);
        plane[1].assign(static_cast<std::size_t>(w / 2) * (h / 2), 0);
        plane[2].assign(plane[1].size(), 0);
    }
    YuvPlanes out()
    {
        YuvPlanes planes;
        for (int p = 0; p < 3; ++p) {
            planes.plane[p] = plane[p].data();
            planes.step[p] = p == 0 ? width : width / 2;
        }
        return planes;
    }
};

// RGB rows, top row first, as 4-byte pixels in format, bottom row first
// as GL reads them back (an alpha that is not 255, which must not count).
std::vector<unsigned char> asDrawn(const Picture& picture, PixelFormat format)
{
    std::vector<unsigned char> pixels(static_cast<std::size_t>(picture.width) * picture.height * 4);
    for (int y = 0; y < picture.height; ++y) {
        for (int x = 0; x < picture.width; ++x) {
            const unsigned char* rgb = &picture.rgb[(static_cast<std::size_t>(y) * picture.width + x) * 3];
            unsigned char* out = &pixels[(static_cast<std::size_t>(picture.height - 1 - y) * picture.width + x) * 4];
            out[redByte(format)] = rgb[0];
            out[1] = rgb[1];
            out[blueByte(format)] = rgb[2];
            out[3] = 77;
        }
    }
    return pixels;
}

Planes convert(const Picture& picture, PixelFormat format, unsigned threads)
{
    std::vector<unsigned char> drawn = asDrawn(picture, format);
    const std::ptrdiff_t row = static_cast<std::ptrdiff_t>(picture.width) * 4;
    Planes planes(picture.width, picture.height);
    YuvConverter converter(threads);
    converter.convert({drawn.data() + (picture.height - 1) * row, -row, format}, picture.width, picture.height,
                      planes.out());
    return planes;
}

// swscale's planes of the same picture: BT.709 into studio range, each
// chroma sample the mean of its 2 x 2 pixels (area averaging, chroma placed
// half a pixel right and down of the luma it covers).
Planes swscalePlanes(const Picture& picture)
{
    SwsContext* scaler = sws_alloc_context();
    av_opt_set_int(scaler, "srcw", picture.width, 0);
    av_opt_set_int(scaler, "srch", picture.height, 0);
    av_opt_set_int(scaler, "src_format", AV_PIX_FMT_RGB24, 0);
    av_opt_set_int(scaler, "dstw", picture.width, 0);
    av_opt_set_int(scaler, "dsth", picture.height, 0);
    av_opt_set_int(scaler, "dst_format", AV_PIX_FMT_YUV420P, 0);
    av_opt_set_int(scaler, "sws_flags", SWS_AREA | SWS_ACCURATE_RND, 0);
    av_opt_set_int(scaler, "dst_h_chr_pos", 128, 0);
    av_opt_set_int(scaler, "dst_v_chr_pos", 128, 0);
    Planes planes(picture.width, picture.height);
    if (sws_init_context(scaler, nullptr, nullptr) < 0) {
        ADD_FAILURE() << "swscale would not start";
        sws_freeContext(scaler);
        return planes;
    }
    sws_setColorspaceDetails(scaler, sws_getCoefficients(SWS_CS_DEFAULT), 1, sws_getCoefficients(SWS_CS_ITU709), 0, 0,
                             1 << 16, 1 << 16);
    const std::uint8_t* source[1] = {picture.rgb.data()};
    const int sourceStep[1] = {picture.width * 3};
    std::uint8_t* out[3] = {planes.plane[0].data(), planes.plane[1].data(), planes.plane[2].data()};
    const int outStep[3] = {picture.width, picture.width / 2, picture.width / 2};
    sws_scale(scaler, source, sourceStep, 0, picture.height, out, outStep);
    sws_freeContext(scaler);
    return planes;
}

int largestDifference(const std::vector<unsigned char>& a, const std::vector<unsigned char>& b)
{
    int largest = 0;
    for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) {
        largest = std::max(largest, std::abs(a[i] - b[i]));
    }
    return largest;
}

Picture flat(int width, int height, std::array<unsigned char, 3> rgb)
{
    Picture picture;
    picture.width = width;
    picture.height = height;
    for (int i = 0; i < width * height; ++i) {
        picture.rgb.insert(picture.rgb.end(), rgb.begin(), rgb.end());
    }
    return picture;
}

// The primaries, black and white land on BT.709's studio-range values (a
// BT.601 matrix puts red's luma at 81, a full range white at 255).
TEST(YuvConverter, ColoursLandOnTheirBt709Values)
{
    struct Case {
        std::array<unsigned char, 3> rgb;
        int y, u, v;
    };
    const Case cases[] = {
        {{0, 0, 0}, 16, 128, 128},   {{255, 255, 255}, 235, 128, 128}, {{128, 128, 128}, 126, 128, 128},
        {{255, 0, 0}, 63, 102, 240}, {{0, 255, 0}, 173, 42, 26},       {{0, 0, 255}, 32, 240, 118},
    };
    for (const Case& c : cases) {
        for (const PixelFormat format : {PixelFormat::Rgba, PixelFormat::Bgra}) {
            const Planes planes = convert(flat(8, 4, c.rgb), format, 1);
            const std::string colour = std::to_string(c.rgb[0]) + "," + std::to_string(c.rgb[1]) + "," +
                                       std::to_string(c.rgb[2]) + (format == PixelFormat::Bgra ? " (BGRA)" : "");
            EXPECT_EQ(planes.plane[0][0], c.y) << colour;
            EXPECT_EQ(planes.plane[1][0], c.u) << colour;
            EXPECT_EQ(planes.plane[2][0], c.v) << colour;
        }
    }
}

// Chroma is the mean of its own 2 x 2 pixels and no others: a single red
// pixel pair colours the chroma sample of its block only, at half strength
// for a pair, and rows are not swapped on the way from GL's bottom-up rows.
TEST(YuvConverter, ChromaComesFromItsOwnBlockAndRowsStayInOrder)
{
    Picture picture = flat(8, 8, {0, 0, 0});
    // The top row's pixels 2 and 3: block (1, 0), its upper half.
    for (const int x : {2, 3}) {
        picture.rgb[static_cast<std::size_t>(x) * 3] = 255;
    }
    const Planes planes = convert(picture, PixelFormat::Rgba, 1);
    EXPECT_EQ(planes.plane[0][2], 63);
    EXPECT_EQ(planes.plane[0][8 + 2], 16) << "the row below the red pair";
    for (int block = 0; block < 16; ++block) {
        const int v = planes.plane[2][static_cast<std::size_t>(block)];
        // Half of red's excess over 128 (240 - 128 = 112) in block 1.
        EXPECT_EQ(v, block == 1 ? 128 + 56 : 128) << "block " << block;
    }
}

// On a real frame, in either byte order and split into bands for any
// number of threads, the planes are swscale's within one level.
TEST(YuvConverter, RealFramesMatchSwscaleWithinOneLevel)
{
    const Picture frame = loadPicture(std::string(TIDEWELL_TEST_DATA) + "/frame-300-240x180.png");
    const Planes reference = swscalePlanes(frame);
    const Planes one = convert(frame, PixelFormat::Rgba, 1);
    for (int p = 0; p < 3; ++p) {
        EXPECT_LE(largestDifference(one.plane[p], reference.plane[p]), 1) << "plane " << p;
    }
    // 90 row pairs over 7 threads do not divide evenly; 64 is more threads
    // than row pairs per band wants.
    for (const unsigned threads : {2u, 7u, 64u}) {
        for (const PixelFormat format : {PixelFormat::Rgba, PixelFormat::Bgra}) {
            const Planes split = convert(frame, format, threads);
            for (int p = 0; p < 3; ++p) {
                EXPECT_TRUE(split.plane[p] == one.plane[p]) << threads << " threads, plane " << p;
            }
        }
    }
}

// The threads a converter gets grow with the frame, within what the
// process may use.
TEST(YuvConverter, ThreadsFollowTheFrameAndTheCpus)
{
    EXPECT_EQ(converterThreads(640, 360, 15), 1u);
    EXPECT_LT(converterThreads(1920, 1080, 15), converterThreads(3840, 2160, 15));
    EXPECT_LE(converterThreads(3840, 2160, 7), 3u);
    EXPECT_EQ(converterThreads(3840, 2160, 1), 1u);
}

}  // namespace
