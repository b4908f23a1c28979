// The pool look drawn in a headless context of its own, on surfaces made
// for each case: the floor's lines, the caustics, the mirror at grazing
// angles and the view from under the water, each measured in the picture.

#include "pool/pool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "headless_gl.h"
#include "read_back.h"
#include "viewer/camera.h"
#include "water/clock.h"
#include "water/drop.h"
#include "water/surface.h"

namespace {

constexpr int Side = 400;  // pixels of each test picture, square
// The middle of the pool, where the walls are far out of every view here.
constexpr float Middle = 0.5f * (GridSize - 1) * static_cast<float>(GridSpacing);

struct Picture {
    std::vector<unsigned char> rgb;  // top row first
    int at(int x, int y, int channel) const { return rgb[(static_cast<std::size_t>(y) * Side + x) * 3 + channel]; }
    int brightness(int x, int y) const { return at(x, y, 0) + at(x, y, 1) + at(x, y, 2); }
};

class PoolTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        gl = new HeadlessGl;
        std::string error;
        ready =
            gl->createContext(error) && gl->createFramebuffer(Side, Side, error) && buildSurface() && createPool(error);
        problem = new std::string(error);
    }
    static void TearDownTestSuite()
    {
        delete gl;
        delete problem;
    }
    void SetUp() override
    {
        ASSERT_TRUE(ready) << *problem;
        // Frame 0: level water at rest, the clock at its start.
        ASSERT_TRUE(buildSurface());
        resetSimulation();
    }

    static Camera looking(Vector3 from, float pitch)
    {
        Camera view;
        view.position = from;
        view.pitch = pitch;
        return view;
    }

    static Picture draw(const Camera& view)
    {
        gl->beginFrame(0);
        drawPool(view, Side, Side);
        return {readBack(GL_COLOR_ATTACHMENT0, Side, Side)};
    }

    static HeadlessGl* gl;
    static bool ready;
    static std::string* problem;
};

HeadlessGl* PoolTest::gl = nullptr;
bool PoolTest::ready = false;
std::string* PoolTest::problem = nullptr;

// Straight down from above the middle: the picture's columns run along z,
// its rows along x, so the floor's lines along z are the picture's columns.
// In the rows that cross no line along x (the brighter half), a line's
// pixels are those darker than the tiles 4 pixels to either side (a lane is
// wider than that, a shadow of the caustics broader still). Returns the
// share of them that lie off (and not next to) the columns where most such
// rows have one:
// none for straight lines along z, many where something bends them.
double bentShare(const Picture& picture)
{
    std::vector<double> rowMean(Side, 0.0);
    for (int y = 0; y < Side; ++y) {
        for (int x = 0; x < Side; ++x) {
            rowMean[y] += picture.brightness(x, y);
        }
        rowMean[y] /= Side;
    }
    std::vector<double> sorted = rowMean;
    std::nth_element(sorted.begin(), sorted.begin() + Side / 2, sorted.end());
    const double median = sorted[Side / 2];
    std::vector<int> hits(Side, 0);
    int rows = 0;
    for (int y = 0; y < Side; ++y) {
        if (rowMean[y] <= median) {
            continue;
        }
        ++rows;
        for (int x = 4; x < Side - 4; ++x) {
            const int sides = std::min(picture.brightness(x - 4, y), picture.brightness(x + 4, y));
            hits[x] += picture.brightness(x, y) < 0.85 * sides ? 1 : 0;
        }
    }
    // A line a pixel or two wide falls on its neighbouring columns in some
    // rows: those are next to a line's column, not off it.
    long all = 0, stray = 0;
    for (int x = 1; x + 1 < Side; ++x) {
        const bool onLine = 2 * std::max({hits[x - 1], hits[x], hits[x + 1]}) >= rows;
        all += hits[x];
        stray += onLine ? 0 : hits[x];
    }
    return all == 0 ? 1.0 : static_cast<double>(stray) / static_cast<double>(all);
}

TEST_F(PoolTest, FloorLinesAreStraightUnderLevelWaterAndBendAroundADrop)
{
    const Camera above = looking({Middle, 2.5f, Middle}, -90.0f);
    const double level = bentShare(draw(above));
    EXPECT_LT(level, 0.01) << "at frame 0 the tiles' lines are straight";

    applyDrop(GridSize / 2, GridSize / 2);
    for (int step = 0; step < 30; ++step) {
        advanceSimulation();
    }
    const double dropped = bentShare(draw(above));
    EXPECT_GT(dropped, 0.05) << "the ring of a drop bends the lines seen through it";
}

// The floor's brightest part: of the picture's 16 x 16 blocks, the highest
// median brightness. A median, so that the grout and lanes, and a glint of
// the sun, which cover a few pixels of a block, do not count.
double brightestBlock(const Picture& picture)
{
    double best = 0.0;
    std::vector<int> block(256);
    for (int by = 0; by + 16 <= Side; by += 8) {
        for (int bx = 0; bx + 16 <= Side; bx += 8) {
            for (int i = 0; i < 256; ++i) {
                block[i] = picture.brightness(bx + i % 16, by + i / 16);
            }
            std::nth_element(block.begin(), block.begin() + 128, block.end());
            best = std::max(best, static_cast<double>(block[128]));
        }
    }
    return best;
}

TEST_F(PoolTest, AConvergingPatchOfSurfaceBrightensTheFloorUnderIt)
{
    const Camera above = looking({Middle, 3.0f, Middle}, -90.0f);
    const double level = brightestBlock(draw(above));

    // A smooth hump, a converging lens for the light that crosses it, with
    // its own exact normals; the rest of the surface level. Its focus lies
    // some 4 units down, so that it gathers the light onto the floor 0.5
    // down over much of its width; too gentle to mirror the sun.
    constexpr double Height = 0.06, Radius = 0.35;
    for (int r = 0; r < GridSize; ++r) {
        for (int c = 0; c < GridSize; ++c) {
            SurfacePoint& p = points[r * GridSize + c];
            const double dx = p.position.x - Middle, dz = p.position.z - Middle;
            const double h = Height * std::exp(-(dx * dx + dz * dz) / (Radius * Radius));
            const double slope = -2.0 * h / (Radius * Radius);  // dh/dx = slope * dx
            const double nx = -slope * dx, nz = -slope * dz;
            const double length = std::sqrt(nx * nx + 1.0 + nz * nz);
            p.position.y = static_cast<float>(h);
            p.normal = {static_cast<float>(nx / length), static_cast<float>(1.0 / length),
                        static_cast<float>(nz / length)};
        }
    }
    const double focused = brightestBlock(draw(above));
    // Refraction alone only moves the floor's colours about; the tiles'
    // brightest part can only be outdone by light gathered onto it.
    EXPECT_GT(focused, level * 1.1) << "level water " << level << ", under the hump " << focused;
}

// The mean colour of rows y0 ... y1 - 1 across the whole picture.
struct Colour {
    double c[3] = {0, 0, 0};
};
Colour bandColour(const Picture& picture, int y0, int y1)
{
    Colour mean;
    for (int y = y0; y < y1; ++y) {
        for (int x = 0; x < Side; ++x) {
            for (int k = 0; k < 3; ++k) {
                mean.c[k] += picture.at(x, y, k);
            }
        }
    }
    for (double& c : mean.c) {
        c /= static_cast<double>(y1 - y0) * Side;
    }
    return mean;
}
double distance(const Colour& a, const Colour& b)
{
    return std::sqrt((a.c[0] - b.c[0]) * (a.c[0] - b.c[0]) + (a.c[1] - b.c[1]) * (a.c[1] - b.c[1]) +
                     (a.c[2] - b.c[2]) * (a.c[2] - b.c[2]));
}

// The picture's row for a direction angle degrees above the view's axis.
int rowAt(double degrees)
{
    const double half = std::tan(20.0 * std::acos(-1.0) / 180.0);  // FieldOfView / 2
    return static_cast<int>(std::lround(Side / 2.0 - Side / 2.0 * std::tan(degrees * std::acos(-1.0) / 180.0) / half));
}

TEST_F(PoolTest, AGrazingViewShowsTheSkyMoreThanTheFloor)
{
    // A quarter unit above the near end of the level water, looking level
    // across it: 3 degrees down the eye meets the water some 5 units on;
    // 3 degrees up it sees the sky that water mirrors.
    const Picture grazing = draw(looking({Middle, 0.25f, 7.3f}, 0.0f));
    const Colour water = bandColour(grazing, rowAt(-2.5), rowAt(-3.5));
    const Colour sky = bandColour(grazing, rowAt(3.5), rowAt(2.5));
    // The floor, as the same water shows it looking down.
    const Picture down = draw(looking({Middle, 1.0f, Middle}, -90.0f));
    const Colour floor = bandColour(down, 0, Side);
    EXPECT_LT(distance(water, sky), distance(water, floor))
        << "water " << water.c[0] << " " << water.c[1] << " " << water.c[2] << ", sky " << sky.c[0] << " " << sky.c[1]
        << " " << sky.c[2] << ", floor " << floor.c[0] << " " << floor.c[1] << " " << floor.c[2];
    EXPECT_LT(distance(water, sky), 40.0);
}

// How much the brightness changes from pixel to pixel along row y: tiles'
// lines make it large, a smooth sky small.
double rowTexture(const Picture& picture, int y)
{
    double sum = 0.0;
    for (int x = 1; x < Side; ++x) {
        sum += std::abs(picture.brightness(x, y) - picture.brightness(x - 1, y));
    }
    return sum / (Side - 1);
}

TEST_F(PoolTest, FromUnderTheSurfaceTheSkyShowsInItsWindowAndThePoolBeyondIt)
{
    // Under the middle of the level water, looking up 30 degrees: the top
    // of the picture looks 50 degrees up, within the critical angle of the
    // vertical (48.6 degrees, so up from 41.4), where the sky shows through;
    // the bottom 10 degrees up, where the underside mirrors the whole pool.
    const Picture under = draw(looking({Middle, -0.3f, Middle}, 30.0f));
    const int critical = rowAt(41.4 - 30.0);
    double windowTexture = 0.0, mirrorTexture = 0.0;
    for (int y = 4; y < critical - 12; ++y) {
        windowTexture = std::max(windowTexture, rowTexture(under, y));
    }
    for (int y = critical + 40; y < Side - 4; ++y) {
        mirrorTexture = std::max(mirrorTexture, rowTexture(under, y));
    }
    EXPECT_LT(windowTexture, 3.0) << "the sky through the surface is smooth";
    EXPECT_GT(mirrorTexture, 4.0 * std::max(windowTexture, 1.0)) << "the tiles mirrored past the critical angle";

    // From above, at the same place and angle but looking down, the top of
    // the picture shows tiles, not a smooth sky.
    const Picture over = draw(looking({Middle, 0.3f, Middle}, -30.0f));
    double overTexture = 0.0;
    for (int y = 4; y < critical - 12; ++y) {
        overTexture = std::max(overTexture, rowTexture(over, y));
    }
    EXPECT_GT(overTexture, 4.0 * std::max(windowTexture, 1.0)) << "the view from below is not the top view";
}

}  // namespace
