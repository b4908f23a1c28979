// The web edition's matrices against the ones Mesa itself builds from the
// desktop program's calls, bit for bit.
#include "gl_matrix.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>

#include "headless_gl.h"
#include "render.h"
#include "viewer/camera.h"
#include "water/float_bits.h"

namespace {

class GlMatrices : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        gl = new HeadlessGl;
        std::string error;
        if (!gl->createContext(error)) {
            delete gl;
            gl = nullptr;
            failure = error;
        }
    }
    static void TearDownTestSuite()
    {
        delete gl;
        gl = nullptr;
    }
    void SetUp() override
    {
        if (gl == nullptr) {
            GTEST_SKIP() << "no headless OpenGL: " << failure;
        }
    }

    static GlMatrix mesa(GLenum which)
    {
        GlMatrix m{};
        glGetFloatv(which, m.m);
        return m;
    }

    static HeadlessGl* gl;
    static std::string failure;
};

HeadlessGl* GlMatrices::gl = nullptr;
std::string GlMatrices::failure;

::testing::AssertionResult sameBits(const GlMatrix& expected, const GlMatrix& actual)
{
    bool same = true;
    for (int i = 0; i < 16; ++i) {
        same = same && bitsOf(expected.m[i]) == bitsOf(actual.m[i]);
    }
    if (same) {
        return ::testing::AssertionSuccess();
    }
    auto failure = ::testing::AssertionFailure();
    for (int i = 0; i < 16; ++i) {
        failure << (i % 4 == 0 ? "\n" : " ") << expected.m[i]
                << (bitsOf(expected.m[i]) == bitsOf(actual.m[i]) ? "==" : "!=") << actual.m[i];
    }
    return failure;
}

// Mesa takes the sine and cosine from glibc's sinf and cosf, which for some
// arguments (about 3 in 100 of the angles the keys reach) return the float
// next to the correctly rounded one that the web computes. Only there may
// the matrices differ, by no more than that last bit carried through the
// products.
bool glibcRoundsExactly(float angle)
{
    const float radians = static_cast<float>(angle * 3.14159265358979323846 / 180.0);
    return sinf(radians) == static_cast<float>(std::sin(static_cast<double>(radians))) &&
           cosf(radians) == static_cast<float>(std::cos(static_cast<double>(radians)));
}

::testing::AssertionResult nearlySame(const GlMatrix& expected, const GlMatrix& actual)
{
    for (int i = 0; i < 16; ++i) {
        // The translation column sums products of up to 40 world units.
        const double scale = i >= 12 ? 40.0 : 1.0 + std::fabs(expected.m[i]);
        if (std::fabs(expected.m[i] - actual.m[i]) > 4e-7 * scale) {
            return sameBits(expected, actual);
        }
    }
    return ::testing::AssertionSuccess();
}

// The desktop's view transform as Mesa builds it, against the same calls
// on the web's matrices, over many camera placements: every angle a key
// can reach within two turns each way, and random ones.
TEST_F(GlMatrices, ViewTransformMatchesMesa)
{
    std::mt19937 random(12);
    std::uniform_real_distribution<float> angle(-1000.0f, 1000.0f);
    std::uniform_real_distribution<float> place(-20.0f, 20.0f);
    int checked = 0, exacts = 0;
    for (int step = -145; step <= 145; ++step) {
        for (int turn = 0; turn < 8; ++turn) {
            Camera c;
            c.pitch = static_cast<float>(step) * 5.0f;
            c.yaw = turn < 4 ? static_cast<float>((turn * 37 - 70) * 5) : angle(random);
            if (turn % 2 == 1) {
                std::swap(c.pitch, c.yaw);
            }
            c.position = {place(random), place(random), place(random)};
            glMatrixMode(GL_MODELVIEW);
            glLoadIdentity();
            c.applyView();
            GlMatrix web = identityMatrix();
            rotateMatrix(web, -c.pitch, 1.0f, 0.0f, 0.0f);
            rotateMatrix(web, -c.yaw, 0.0f, 1.0f, 0.0f);
            rotateMatrix(web, -c.roll, 0.0f, 0.0f, 1.0f);
            translateMatrix(web, -c.position.x, -c.position.y, -c.position.z);
            const bool exact = glibcRoundsExactly(-c.pitch) && glibcRoundsExactly(-c.yaw);
            exacts += exact;
            ASSERT_TRUE(exact ? sameBits(mesa(GL_MODELVIEW_MATRIX), web) : nearlySame(mesa(GL_MODELVIEW_MATRIX), web))
                << "pitch " << c.pitch << " yaw " << c.yaw << " at " << c.position.x << ", " << c.position.y << ", "
                << c.position.z;
            ++checked;
        }
    }
    EXPECT_EQ(checked, 291 * 8);
    EXPECT_GT(exacts, checked * 9 / 10);
}

// Each axis and sign, including the rotations by zero Mesa skips.
TEST_F(GlMatrices, RotationsAboutEachAxisMatchMesa)
{
    const float axes[][3] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}, {0, 2.5f, 0}};
    for (const auto& axis : axes) {
        for (const float a : {0.0f, -0.0f, 5.0f, -20.0f, 90.0f, 180.0f, 271.25f, -1e-3f, 36000.0f}) {
            glMatrixMode(GL_MODELVIEW);
            glLoadIdentity();
            glTranslatef(0.25f, -3.0f, 7.0f);
            glRotatef(17.0f, 1.0f, 0.0f, 0.0f);
            glRotatef(a, axis[0], axis[1], axis[2]);
            GlMatrix web = identityMatrix();
            translateMatrix(web, 0.25f, -3.0f, 7.0f);
            rotateMatrix(web, 17.0f, 1.0f, 0.0f, 0.0f);
            rotateMatrix(web, a, axis[0], axis[1], axis[2]);
            EXPECT_TRUE(sameBits(mesa(GL_MODELVIEW_MATRIX), web))
                << "angle " << a << " axis " << axis[0] << ", " << axis[1] << ", " << axis[2];
        }
    }
}

// The reshape handler's projection for window shapes from tall to wide.
TEST_F(GlMatrices, ProjectionMatchesTheReshapeHandler)
{
    const int sizes[][2] = {{600, 600}, {1200, 600}, {600, 1200}, {320, 200}, {1, 1}, {1, 4096}, {4096, 1}, {797, 13}};
    for (const auto& size : sizes) {
        onReshape(size[0], size[1]);
        EXPECT_TRUE(
            sameBits(mesa(GL_PROJECTION_MATRIX),
                     perspectiveMatrix(FieldOfView, static_cast<double>(size[0]) / size[1], NearPlane, FarPlane)))
            << size[0] << " x " << size[1];
    }
}

}  // namespace
