#include "yuv_converter.h"

#include <algorithm>
#include <cstdint>

namespace {

// BT.709 into studio range (Y 16-235, Cb and Cr 16-240 around 128), as
// integers in 16 fractional bits. Each chroma row's coefficients add up to
// 0, so that a grey has no colour at all.
constexpr double Kr = 0.2126, Kb = 0.0722, Kg = 1 - Kr - Kb;
constexpr double LumaRange = 219.0 / 255, ChromaRange = 224.0 / 255;
constexpr int FractionBits = 16;
constexpr std::int32_t fixed(double value)
{
    return static_cast<std::int32_t>(value * (1 << FractionBits) + (value < 0 ? -0.5 : 0.5));
}
constexpr std::int32_t YR = fixed(Kr * LumaRange), YG = fixed(Kg * LumaRange), YB = fixed(Kb * LumaRange);
constexpr std::int32_t UR = fixed(-Kr / (2 * (1 - Kb)) * ChromaRange), UB = fixed(0.5 * ChromaRange), UG = -UR - UB;
constexpr std::int32_t VR = fixed(0.5 * ChromaRange), VB = fixed(-Kb / (2 * (1 - Kr)) * ChromaRange), VG = -VR - VB;
// Offsets with the half for rounding: luma from one pixel, chroma from the
// sums of 4 (2 more bits).
constexpr std::int32_t YOffset = (16 << FractionBits) + (1 << (FractionBits - 1));
constexpr int ChromaShift = FractionBits + 2;
constexpr std::int32_t ChromaOffset = (128 << ChromaShift) + (1 << (ChromaShift - 1));

// One pair of rows into two luma rows and one row of each chroma plane.
// Written for the compiler to vectorise: every pixel the same integer
// arithmetic, no branch, the channel offsets constant.
template <int R, int B>
void convertPair(const unsigned char* above, const unsigned char* below, int width, unsigned char* y0,
                 unsigned char* y1, unsigned char* u, unsigned char* v)
{
    constexpr int G = 1;
    for (int x = 0; x < width; ++x) {
        const unsigned char* a = above + 4 * x;
        const unsigned char* b = below + 4 * x;
        y0[x] = static_cast<unsigned char>((YR * a[R] + YG * a[G] + YB * a[B] + YOffset) >> FractionBits);
        y1[x] = static_cast<unsigned char>((YR * b[R] + YG * b[G] + YB * b[B] + YOffset) >> FractionBits);
    }
    for (int x = 0; x < width / 2; ++x) {
        const unsigned char* a = above + 8 * x;
        const unsigned char* b = below + 8 * x;
        const std::int32_t r = a[R] + a[R + 4] + b[R] + b[R + 4];
        const std::int32_t g = a[G] + a[G + 4] + b[G] + b[G + 4];
        const std::int32_t bl = a[B] + a[B + 4] + b[B] + b[B + 4];
        u[x] = static_cast<unsigned char>((UR * r + UG * g + UB * bl + ChromaOffset) >> ChromaShift);
        v[x] = static_cast<unsigned char>((VR * r + VG * g + VB * bl + ChromaOffset) >> ChromaShift);
    }
}

// A band's pixels: about 1 ms of converting on one core, less than any
// frame of that size takes to draw, so that with a band a thread the
// converter keeps up with the drawing. Fewer rows than LeastBandRows a band
// cost more in hand-overs than they save; and the encoder, behind it, needs
// CPUs too: half of them at the most.
constexpr std::uint64_t BandPixels = std::uint64_t{1} << 20;
constexpr int LeastBandRows = 64;

}  // namespace

void convertRows(const PixelRows& pixels, int width, int first, int end, const YuvPlanes& out)
{
    for (int row = first; row < end; row += 2) {
        const unsigned char* above = pixels.top + row * pixels.step;
        const unsigned char* below = above + pixels.step;
        unsigned char* y0 = out.plane[0] + row * out.step[0];
        unsigned char* u = out.plane[1] + row / 2 * out.step[1];
        unsigned char* v = out.plane[2] + row / 2 * out.step[2];
        if (pixels.format == PixelFormat::Rgba) {
            convertPair<0, 2>(above, below, width, y0, y0 + out.step[0], u, v);
        } else {
            convertPair<2, 0>(above, below, width, y0, y0 + out.step[0], u, v);
        }
    }
}

YuvConverter::YuvConverter(unsigned threads)
{
    try {
        for (unsigned band = 1; band < std::max(threads, 1u); ++band) {
            helpers_.emplace_back([this, band] { help(band); });
        }
    } catch (...) {
        endHelpers();
        throw;
    }
}

YuvConverter::~YuvConverter() { endHelpers(); }

void YuvConverter::endHelpers()
{
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        ending_ = true;
    }
    changed_.notify_all();
    for (std::thread& helper : helpers_) {
        if (helper.joinable()) {
            helper.join();
        }
    }
    helpers_.clear();
}

void YuvConverter::convert(const PixelRows& pixels, int width, int height, const YuvPlanes& out)
{
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        pixels_ = pixels;
        width_ = width;
        height_ = height;
        out_ = out;
        busy_ = static_cast<unsigned>(helpers_.size());
        ++round_;
    }
    changed_.notify_all();
    convertBand(0);
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] { return busy_ == 0; });
}

// Band b of n: rows in pairs, as evenly as the pairs divide.
void YuvConverter::convertBand(unsigned band)
{
    const long pairs = height_ / 2;
    const long bands = static_cast<long>(threads());
    const int first = static_cast<int>(pairs * band / bands * 2);
    const int end = static_cast<int>(pairs * (band + 1) / bands * 2);
    convertRows(pixels_, width_, first, end, out_);
}

void YuvConverter::help(unsigned band)
{
    long seen = 0;
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(mutex_);
            changed_.wait(lock, [&] { return ending_ || round_ != seen; });
            if (ending_) {
                return;
            }
            seen = round_;
        }
        // The frame's fields are not written again until every helper has
        // said it is done with this round.
        convertBand(band);
        bool last = false;
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            last = --busy_ == 0;
        }
        if (last) {
            changed_.notify_all();
        }
    }
}

unsigned converterThreads(int width, int height, unsigned cpus)
{
    const std::uint64_t pixels = static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height);
    const std::uint64_t bands = (pixels + BandPixels - 1) / BandPixels;
    const std::uint64_t byRows = std::max(1, height / LeastBandRows);
    const std::uint64_t share = std::max(1u, cpus / 2);
    return static_cast<unsigned>(std::max<std::uint64_t>(1, std::min({bands, byRows, share})));
}
