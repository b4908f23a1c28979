// Tests in a real GLUT window with the real GL implementation. They need an
// X display (make test starts a private Xvfb).
#include <GL/freeglut.h>
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "app.h"
#include "frame/frame_loop.h"
#include "process.h"
#include "read_back.h"
#include "render.h"
#include "support.h"
#include "viewer/camera.h"
#include "viewer/keyboard.h"
#include "water/clock.h"
#include "water/float_bits.h"
#include "water/surface.h"

namespace {

// Checks the desktop program in one real GLUT window: its start-up state, its response to
// reshapes, its camera, the water it draws, and its agreement with the headless capture. The
// fixture starts the program once, and the tests then share that window, the GL context and the
// globals for the camera, the water points and the simulated time. A test that changes the size or
// the camera therefore puts it back, and those that read water first rebuild and reset it. Most
// expectations come from querying GL state; the picture tests read the back buffer instead.
class Window : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // gtest can run suite set-up again in the same process, for instance when tests are
        // repeated, so this flag keeps startUp to a single call.
        static bool started = false;
        if (!started) {
            // Static, so that the argument count and strings outlive this function, should
            // anything keep the pointers that startUp is given.
            static int argc = 1;
            static char name[] = "tidewell-window-test";
            static char* argv[] = {name, nullptr};
            startUp(&argc, argv);
            // Let GLUT map the window and deliver its first reshape, as the
            // main loop would before the first idle call.
            for (int i = 0; i < 20; ++i) {
                glutMainLoopEvent();
            }
            started = true;
        }
    }
};

// n must be at least the number of values GL returns for what, 16 for a matrix or 4 for a colour:
// glGetFloatv is not told the size and would write past the end of the vector.
std::vector<float> getFloats(GLenum what, int n)
{
    std::vector<float> v(n);
    glGetFloatv(what, v.data());
    return v;
}

std::vector<float> lightParam(GLenum what)
{
    // Ambient, diffuse and position each come back as four floats; a position whose fourth value
    // is 0 is a direction, not a point.
    std::vector<float> v(4);
    glGetLightfv(GL_LIGHT1, what, v.data());
    return v;
}

TEST_F(Window, SizeIs600By600)
{
    EXPECT_EQ(glutGet(GLUT_WINDOW_WIDTH), 600);
    EXPECT_EQ(glutGet(GLUT_WINDOW_HEIGHT), 600);
    // The picture tests read GL_BACK, which needs a double-buffered window.
    EXPECT_TRUE(glutGet(GLUT_WINDOW_DOUBLEBUFFER));
    EXPECT_GT(glutGet(GLUT_WINDOW_DEPTH_SIZE), 0);
}

TEST_F(Window, FixedRenderStateAfterStartUp)
{
    EXPECT_EQ(lightParam(GL_AMBIENT), (std::vector<float>{0.2f, 0.6f, 1.0f, 0.5f}));
    EXPECT_EQ(lightParam(GL_DIFFUSE), (std::vector<float>{0.2f, 0.6f, 1.0f, 0.5f}));
    EXPECT_EQ(lightParam(GL_POSITION), (std::vector<float>{1.0f, 1.0f, -0.5f, 0.0f}));
    EXPECT_TRUE(glIsEnabled(GL_LIGHTING));
    EXPECT_TRUE(glIsEnabled(GL_LIGHT1));
    EXPECT_FALSE(glIsEnabled(GL_LIGHT0));
    EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
    EXPECT_FALSE(glIsEnabled(GL_NORMALIZE));
    EXPECT_FALSE(glIsEnabled(GL_COLOR_MATERIAL));

    // Two elements, because GL_POLYGON_MODE returns a front and a back mode; the other queries
    // here fill only the first.
    GLint value[2] = {};
    glGetIntegerv(GL_FRONT_FACE, value);
    EXPECT_EQ(value[0], GL_CCW);
    glGetIntegerv(GL_SHADE_MODEL, value);
    EXPECT_EQ(value[0], GL_SMOOTH);
    glGetIntegerv(GL_POLYGON_MODE, value);
    EXPECT_EQ(value[0], GL_FILL);
    EXPECT_EQ(value[1], GL_FILL);
    EXPECT_EQ(getFloats(GL_COLOR_CLEAR_VALUE, 4), (std::vector<float>{0, 0, 0, 0}));

    EXPECT_TRUE(glIsEnabled(GL_VERTEX_ARRAY));
    EXPECT_TRUE(glIsEnabled(GL_NORMAL_ARRAY));
    void* pointer = nullptr;
    glGetPointerv(GL_VERTEX_ARRAY_POINTER, &pointer);
    // GL reads positions and normals straight out of the points array, one whole record apart, so
    // the array has to stay where it was when these pointers were set.
    EXPECT_EQ(pointer, static_cast<void*>(&points[0].position));
    glGetPointerv(GL_NORMAL_ARRAY_POINTER, &pointer);
    EXPECT_EQ(pointer, static_cast<void*>(&points[0].normal));
    glGetIntegerv(GL_VERTEX_ARRAY_STRIDE, value);
    EXPECT_EQ(value[0], static_cast<GLint>(sizeof(SurfacePoint)));
    glGetIntegerv(GL_NORMAL_ARRAY_STRIDE, value);
    EXPECT_EQ(value[0], static_cast<GLint>(sizeof(SurfacePoint)));
    glGetIntegerv(GL_VERTEX_ARRAY_SIZE, value);
    EXPECT_EQ(value[0], 3);

    // Later tests call glLoadIdentity without choosing a matrix first, which relies on modelview
    // being the current one.
    glGetIntegerv(GL_MATRIX_MODE, value);
    EXPECT_EQ(value[0], GL_MODELVIEW);
    // GL keeps an error until it is asked for, so this one check also covers the queries above.
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(Window, AFrameTurnsOnTwoSidedLightingAndKeepsTheLightInEyeSpace)
{
    drawFrame();
    GLint twoSided = 0;
    glGetIntegerv(GL_LIGHT_MODEL_TWO_SIDE, &twoSided);
    EXPECT_EQ(twoSided, GL_TRUE);
    // Stored in eye coordinates: given under the identity, whatever the camera.
    EXPECT_EQ(lightParam(GL_POSITION), (std::vector<float>{1.0f, 1.0f, -0.5f, 0.0f}));
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(Window, ReshapeKeepsThePerspectiveUndistorted)
{
    onReshape(1200, 600);
    const std::vector<float> m = getFloats(GL_PROJECTION_MATRIX, 16);
    // The cotangent of half a 40 degree vertical field of view, about 2.747. At 1200 by 600 the x
    // scale is half of that, about 1.374, so a shape keeps its proportions in a window twice as
    // wide as high.
    const double f = 1.0 / std::tan(20.0 * M_PI / 180.0);
    EXPECT_NEAR(m[0], f / 2.0, 1e-6);
    EXPECT_NEAR(m[5], f, 1e-6);
    // The matrix is stored by columns: elements 10 and 14 carry the depth range, here near 0.5 and
    // far 20, giving about -1.051 and -1.026.
    EXPECT_NEAR(m[10], (20.0 + 0.5) / (0.5 - 20.0), 1e-6);
    EXPECT_NEAR(m[11], -1.0, 0);
    EXPECT_NEAR(m[14], 2.0 * 20.0 * 0.5 / (0.5 - 20.0), 1e-6);
    GLint viewport[4] = {};
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(viewport[2], 1200);
    EXPECT_EQ(viewport[3], 600);
    GLint mode = 0;
    glGetIntegerv(GL_MATRIX_MODE, &mode);
    EXPECT_EQ(mode, GL_MODELVIEW);
    // The context is shared, so the square projection and viewport are put back for the tests that
    // follow.
    onReshape(600, 600);
}

TEST_F(Window, ReshapeToZeroChangesNothing)
{
    onReshape(600, 600);
    const std::vector<float> projection = getFloats(GL_PROJECTION_MATRIX, 16);
    GLint before[4] = {}, after[4] = {};
    glGetIntegerv(GL_VIEWPORT, before);
    for (const auto& size : {std::pair<int, int>{0, 600}, {600, 0}, {0, 0}}) {
        onReshape(size.first, size.second);
        EXPECT_EQ(getFloats(GL_PROJECTION_MATRIX, 16), projection);
        glGetIntegerv(GL_VIEWPORT, after);
        // Comparing bytes is enough here, since an array of GLint has no padding.
        EXPECT_EQ(std::memcmp(before, after, sizeof before), 0);
    }
}

TEST_F(Window, ExtremeSizesKeepAFiniteProjection)
{
    struct Case {
        int width, height;
    };
    for (const Case& c : {Case{1, 1}, Case{1, 2000}, Case{4000, 1}, Case{16384, 16384}}) {
        onReshape(c.width, c.height);
        const std::vector<float> m = getFloats(GL_PROJECTION_MATRIX, 16);
        for (const float v : m) {
            EXPECT_TRUE(std::isfinite(v)) << c.width << " x " << c.height;
        }
        const double f = 1.0 / std::tan(20.0 * M_PI / 180.0);
        // The tolerance scales with the value. At 1 by 2000 the x scale is about 5495, where
        // neighbouring floats lie further apart than 1e-6; at 4000 by 1 it is about 0.0007, where
        // 1e-6 would be a loose check.
        EXPECT_NEAR(m[0], f * c.height / c.width, 1e-5 * f * c.height / c.width) << c.width << " x " << c.height;
        EXPECT_NEAR(m[5], f, 1e-6);
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    }
    onReshape(600, 600);
}

TEST_F(Window, TurnAndTurnBackGiveTheSameViewTransform)
{
    const Camera saved = camera;
    glLoadIdentity();
    camera.applyView();
    const std::vector<float> before = getFloats(GL_MODELVIEW_MATRIX, 16);
    // The turns are undone in the order they were made, not in reverse. Rotations multiplied onto
    // one another would not cancel this way; separately kept yaw and pitch angles do.
    camera.turnYaw(5.0f);
    camera.turnPitch(5.0f);
    camera.turnYaw(-5.0f);
    camera.turnPitch(-5.0f);
    glLoadIdentity();
    camera.applyView();
    EXPECT_EQ(getFloats(GL_MODELVIEW_MATRIX, 16), before);
    glLoadIdentity();
    camera = saved;
}

TEST_F(Window, FirstFrameShowsBlackSkyAboveLitBlueWater)
{
    buildSurface();
    resetSimulation();
    onReshape(600, 600);
    drawFrame();
    const std::vector<unsigned char> rgb = readBack(GL_BACK, 600, 600);
    // Three bytes a pixel with no row padding: x 599 in row 590 starts at byte (590 * 600 + 599) *
    // 3 = 1063797.
    auto pixel = [&](int x, int rowFromTop) { return &rgb[(rowFromTop * 600 + x) * 3]; };
    for (const int x : {0, 300, 599}) {
        const unsigned char* sky = pixel(x, 5);
        // The bytes are unsigned, so a sum of 0 means that all three are 0, the clear colour.
        EXPECT_EQ(sky[0] + sky[1] + sky[2], 0) << "sky at x " << x;
        const unsigned char* water = pixel(x, 590);
        // Blue over green over red follows the light's colour of 0.2, 0.6, 1.0; the floor of 40
        // below rules out water that is nearly black.
        EXPECT_GT(water[2], water[1]) << "water at x " << x;
        EXPECT_GT(water[1], water[0]) << "water at x " << x;
        EXPECT_GT(water[2], 40) << "water at x " << x;
    }
}

TEST_F(Window, RepaintsDoNotStepTheWater)
{
    buildSurface();
    resetSimulation();
    onIdle();
    const float time = simTime;
    // A copy taken after one idle step, so the comparison is with water already in motion and not
    // with the state at reset.
    const std::vector<SurfacePoint> before(points, points + PointCount);
    onDisplay();
    onDisplay();
    EXPECT_EQ(simTime, time);
    // What a step writes, to the bit (not memcmp: the records have padding).
    for (int k = 0; k < PointCount; ++k) {
        const SurfacePoint& a = before[k];
        const SurfacePoint& b = points[k];
        // Comparing bits tells 0 from -0 and lets a NaN equal itself, unlike ==. ASSERT stops at
        // the first differing point instead of reporting every one.
        ASSERT_TRUE(bitsOf(a.position.y) == bitsOf(b.position.y) && bitsOf(a.velocity) == bitsOf(b.velocity) &&
                    bitsOf(a.nextHeight) == bitsOf(b.nextHeight) && bitsOf(a.normal.x) == bitsOf(b.normal.x) &&
                    bitsOf(a.normal.y) == bitsOf(b.normal.y) && bitsOf(a.normal.z) == bitsOf(b.normal.z))
            << "point " << k;
    }
}

}  // namespace

namespace {

// Replays what the window shows at a given idle call, with keys typed
// between frames, through the frame loop the window runs, and reads it
// before the swap.
std::vector<unsigned char> windowFrame(std::int64_t frames, const std::string& keyScript, int width, int height)
{
    std::vector<ScriptedKey> keys;
    if (!keyScript.empty()) {
        // parseKeyScript returns the problem as text, so an empty string means that the keys were
        // read.
        EXPECT_EQ(parseKeyScript(keyScript, keys), "");
    }
    FrameLoop loop;
    loop.start(frames, keys);
    // Sizes must fit in the 600 by 600 window, because pixels read from outside a window are
    // undefined.
    onReshape(width, height);
    while (loop.running()) {
        // Draws every frame, while the capture draws only those it outputs, so a match also shows
        // that drawing leaves the simulation alone.
        loop.frame(drawWith<drawFrame>());
    }
    std::vector<unsigned char> shown = readBack(GL_BACK, width, height);
    onReshape(600, 600);
    return shown;
}

TEST_F(Window, TheHeadlessCaptureDrawsWhatTheWindowShows)
{
    struct Case {
        std::int64_t frames;
        std::string keyScript;
        int width, height;
    };
    const Case cases[] = {
        {426, "", 600, 600},
        {120, "60:www,70:a,90:cc", 600, 600},
        {80, "0:xr,40:dv", 500, 300},
    };
    for (const Case& c : cases) {
        TempDir dir;
        const std::string out = dir.path() + "/f.png";
        std::vector<std::string> args = {"--frames", std::to_string(c.frames),
                                         "--size",   std::to_string(c.width) + "x" + std::to_string(c.height),
                                         "--out",    out};
        if (!c.keyScript.empty()) {
            args.push_back("--keys");
            args.push_back(c.keyScript);
        }
        const ProcessResult r = runCapture(args);
        // Stops here with the capture's own output, since without a picture file the checks below
        // mean nothing.
        ASSERT_EQ(r.exitStatus, 0) << r.output;
        const Picture captured = loadPicture(out);
        ASSERT_EQ(captured.width, c.width);
        ASSERT_EQ(captured.height, c.height);

        const Picture shown = {c.width, c.height, windowFrame(c.frames, c.keyScript, c.width, c.height)};
        // Software rasterisers may differ in a few pixels along depth edges
        // (the window's depth buffer and the framebuffer object's need not
        // round alike); a real difference in state or drawing shows in many.
        const long off = pixelsOff(shown, captured);
        // One pixel in a thousand may differ: 360 at 600 by 600, 150 at 500 by 300.
        EXPECT_LE(off, static_cast<long>(c.width) * c.height / 1000) << c.frames << " frames, keys " << c.keyScript;
    }
}

}  // namespace
