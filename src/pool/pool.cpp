#include "pool/pool.h"

#ifdef __EMSCRIPTEN__
#include <GLES3/gl3.h>
#else
#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>
#endif

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "gl_matrix.h"
#include "pool/shader_program.h"
#include "pool/surface_buffers.h"
#include "pool_shaders.h"
#include "scene.h"
#include "view.h"
#include "water/surface.h"

namespace {

// What each back end puts before the shared sources, and nothing more.
#ifdef __EMSCRIPTEN__
constexpr const char* Prelude =
    "#version 300 es\nprecision highp float;\nprecision highp int;\nprecision highp sampler2D;\n";
#else
constexpr const char* Prelude = "#version 330 core\n";
#endif

// Texels a side of the caustics texture over the floor, some seven to a
// cell of the grid: where the waves fold the light into lines thinner than
// a texel, which texels a rasteriser's thinnest triangles cover differs
// from one rasteriser to another, and at this size such a texel is small
// in the picture even from close by.
constexpr int CausticsSide = 1024;

// The camera's tilt at the start viewpoint (degrees, as placeCamera sets it).
constexpr double StartPitch = -20.0;

struct Program {
    GLuint id = 0;
    GLint modelviewProjection = -1;
    GLint eye = -1;
    GLint sunDirection = -1;
};

struct Pool {
    Program caustics, sky, basin, surface;
    GLint eyeToWorld = -1;  // the sky's
    GLint halfSize = -1;
    GLuint surfaceArray = 0, causticsArray = 0, basinArray = 0, screenArray = 0;
    GLsizei causticsIndices = 0;
    GLuint points = 0;
    GLsizei basinIndices = 0;
    GLuint causticsTexture = 0, causticsFramebuffer = 0;
    float sun[3] = {0.0f, 1.0f, 0.0f};
};

// Written by createPool and drawPool only.
Pool pool;

// A program of the shared sources: the prelude, the pool's constants, then
// the stage (a fragment stage also gets the pool's colours).
bool makeProgram(Program& program, const char* vertex, const char* fragment, std::string& error)
{
    const char* vertexParts[] = {Prelude, poolshaders::CommonGlsl, vertex};
    const char* fragmentParts[] = {Prelude, poolshaders::CommonGlsl, poolshaders::ShadingGlsl, fragment};
    // A program draws the surface's records (position, normal) or the
    // basin's corners, never both: corner shares attribute 0.
    const AttributeBinding bindings[] = {{"position", 0}, {"normal", 1}, {"corner", 0}};
    const GLuint id = buildProgram(vertexParts, 3, fragmentParts, 4, bindings, 3, error);
    if (id == 0) {
        error.insert(0, "the pool look: ");
        return false;
    }
    program.id = id;
    program.modelviewProjection = glGetUniformLocation(id, "modelviewProjection");
    program.eye = glGetUniformLocation(id, "eye");
    program.sunDirection = glGetUniformLocation(id, "sunDirection");
    return true;
}

// The program's light is given in eye space, so that it turns with the
// camera. The pool takes its direction as it falls at the start viewpoint
// and holds it fixed in the world: caustics that turned with the camera
// would slide over the floor whenever it looked around.
void findSun()
{
    const double angle = StartPitch * std::acos(-1.0) / 180.0;
    const double x = lightPosition[0], y = lightPosition[1], z = lightPosition[2];
    // Eye to world: the view's rotation about x undone.
    const double worldY = y * std::cos(angle) - z * std::sin(angle);
    const double worldZ = y * std::sin(angle) + z * std::cos(angle);
    const double length = std::sqrt(x * x + worldY * worldY + worldZ * worldZ);
    pool.sun[0] = static_cast<float>(x / length);
    pool.sun[1] = static_cast<float>(worldY / length);
    pool.sun[2] = static_cast<float>(worldZ / length);
}

void createSurfaceArray()
{
    glGenVertexArrays(1, &pool.surfaceArray);
    glBindVertexArray(pool.surfaceArray);
    pool.points = createSurfaceBuffers();
}

// The caustics pass draws the surface on every CausticsStride-th row and
// column (and the last), a quarter of its triangles for a stride of 2:
// software rasterisers spend most of the pass setting up triangles, and a
// ripple's wavelength is still some five of these cells.
constexpr int CausticsStride = 2;

void createCausticsArray()
{
    std::vector<int> lines;
    for (int i = 0; i < GridSize - 1; i += CausticsStride) {
        lines.push_back(i);
    }
    lines.push_back(GridSize - 1);
    std::vector<std::uint32_t> order;
    for (std::size_t r = 0; r + 1 < lines.size(); ++r) {
        for (std::size_t c = 0; c + 1 < lines.size(); ++c) {
            const auto at = [&](std::size_t row, std::size_t column) {
                return static_cast<std::uint32_t>(lines[row] * GridSize + lines[column]);
            };
            order.insert(order.end(),
                         {at(r, c), at(r, c + 1), at(r + 1, c + 1), at(r, c), at(r + 1, c + 1), at(r + 1, c)});
        }
    }
    pool.causticsIndices = static_cast<GLsizei>(order.size());
    glGenVertexArrays(1, &pool.causticsArray);
    glBindVertexArray(pool.causticsArray);
    pointAtSurfaceRecords(pool.points);
    GLuint buffer = 0;
    glGenBuffers(1, &buffer);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffer);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(order.size() * sizeof(std::uint32_t)), order.data(),
                 GL_STATIC_DRAW);
}

// The floor, the four walls and the deck around them, as quads of corners
// in pool sides (basin.vert).
void createBasinArray()
{
    // How far the deck reaches beyond the pool, in pool sides: past the far
    // plane from anywhere near the water.
    constexpr float Far = 4.0f;
    const float quads[][4][3] = {
        {{0, 0, 0}, {1, 0, 0}, {1, 0, 1}, {0, 0, 1}},                          // floor
        {{0, 0, 0}, {0, 1, 0}, {0, 1, 1}, {0, 0, 1}},                          // wall at x = 0
        {{1, 0, 0}, {1, 1, 0}, {1, 1, 1}, {1, 0, 1}},                          // wall at x = PoolSide
        {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}},                          // wall at z = 0
        {{0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}},                          // wall at z = PoolSide
        {{-Far, 1, -Far}, {0, 1, -Far}, {0, 1, 1 + Far}, {-Far, 1, 1 + Far}},  // deck
        {{1, 1, -Far}, {1 + Far, 1, -Far}, {1 + Far, 1, 1 + Far}, {1, 1, 1 + Far}},
        {{0, 1, -Far}, {1, 1, -Far}, {1, 1, 0}, {0, 1, 0}},
        {{0, 1, 1}, {1, 1, 1}, {1, 1, 1 + Far}, {0, 1, 1 + Far}},
    };
    constexpr int QuadCount = sizeof quads / sizeof quads[0];
    std::uint16_t order[QuadCount * 6];
    for (int q = 0; q < QuadCount; ++q) {
        const int first = q * 4;
        const int corners[6] = {first, first + 1, first + 2, first, first + 2, first + 3};
        for (int i = 0; i < 6; ++i) {
            order[q * 6 + i] = static_cast<std::uint16_t>(corners[i]);
        }
    }
    pool.basinIndices = QuadCount * 6;
    GLuint buffers[2];
    glGenBuffers(2, buffers);
    glGenVertexArrays(1, &pool.basinArray);
    glBindVertexArray(pool.basinArray);
    glBindBuffer(GL_ARRAY_BUFFER, buffers[0]);
    glBufferData(GL_ARRAY_BUFFER, sizeof quads, quads, GL_STATIC_DRAW);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 0, nullptr);
    glEnableVertexAttribArray(0);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffers[1]);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, sizeof order, order, GL_STATIC_DRAW);
}

bool createCaustics(std::string& error)
{
    glGenTextures(1, &pool.causticsTexture);
    glBindTexture(GL_TEXTURE_2D, pool.causticsTexture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, CausticsSide, CausticsSide, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glGenFramebuffers(1, &pool.causticsFramebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, pool.causticsFramebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, pool.causticsTexture, 0);
    const bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glBindTexture(GL_TEXTURE_2D, 0);
    if (!complete) {
        error = "the pool's caustics texture cannot be drawn into";
    }
    return complete;
}

void setShared(const Program& program, const GlMatrix& modelviewProjection, const Camera& view)
{
    glUseProgram(program.id);
    glUniformMatrix4fv(program.modelviewProjection, 1, GL_FALSE, modelviewProjection.m);
    glUniform3f(program.eye, view.position.x, view.position.y, view.position.z);
    glUniform3fv(program.sunDirection, 1, pool.sun);
}

// The caustics pass: the floor's light under this frame's surface, into
// the caustics texture, each triangle's light added to what lies there.
void drawCaustics()
{
    glBindTexture(GL_TEXTURE_2D, 0);
    glBindFramebuffer(GL_FRAMEBUFFER, pool.causticsFramebuffer);
    glViewport(0, 0, CausticsSide, CausticsSide);
    glDisable(GL_DEPTH_TEST);
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE);
    glUseProgram(pool.caustics.id);
    glUniform3fv(pool.caustics.sunDirection, 1, pool.sun);
    glBindVertexArray(pool.causticsArray);
    glDrawElements(GL_TRIANGLES, pool.causticsIndices, GL_UNSIGNED_INT, nullptr);
    glDisable(GL_BLEND);
}

}  // namespace

bool createPool(std::string& error)
{
    using namespace poolshaders;
    if (!makeProgram(pool.caustics, CausticsVert, CausticsFrag, error) ||
        !makeProgram(pool.sky, ScreenVert, SkyFrag, error) || !makeProgram(pool.basin, BasinVert, BasinFrag, error) ||
        !makeProgram(pool.surface, SurfaceVert, SurfaceFrag, error)) {
        return false;
    }
    pool.eyeToWorld = glGetUniformLocation(pool.sky.id, "eyeToWorld");
    pool.halfSize = glGetUniformLocation(pool.sky.id, "halfSize");
    findSun();
    createSurfaceArray();
    createCausticsArray();
    createBasinArray();
    glGenVertexArrays(1, &pool.screenArray);
    glBindVertexArray(0);
    return createCaustics(error);
}

void drawPool(const Camera& view, int width, int height)
{
    GLint target = 0;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &target);
    // The records go up whole in new storage: writing over the old, which
    // the last frame's drawing may still be reading, would wait for it.
    glBindBuffer(GL_ARRAY_BUFFER, pool.points);
    glBufferData(GL_ARRAY_BUFFER, PointCount * sizeof(SurfacePoint), points, GL_STREAM_DRAW);
    drawCaustics();

    glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(target));
    glViewport(0, 0, width, height);
    const GlMatrix projection =
        perspectiveMatrix(FieldOfView, static_cast<double>(width) / height, NearPlane, FarPlane);
    const GlMatrix modelview = viewMatrix(view);
    const GlMatrix modelviewProjection = multiplyMatrices(projection, modelview);

    // Nearest first, so that the depth test spares the shading of what lies
    // behind: the surface, then the floor, walls and deck that it leaves in
    // sight, then the sky, at the far plane, wherever nothing else is.
    glClear(GL_DEPTH_BUFFER_BIT);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);
    glBindTexture(GL_TEXTURE_2D, pool.causticsTexture);
    setShared(pool.surface, modelviewProjection, view);
    glBindVertexArray(pool.surfaceArray);
    glDrawElements(GL_TRIANGLES, indexCount, GL_UNSIGNED_INT, nullptr);
    setShared(pool.basin, modelviewProjection, view);
    glBindVertexArray(pool.basinArray);
    glDrawElements(GL_TRIANGLES, pool.basinIndices, GL_UNSIGNED_SHORT, nullptr);

    glDepthFunc(GL_LEQUAL);
    glDepthMask(GL_FALSE);
    setShared(pool.sky, modelviewProjection, view);
    const float* m = modelview.m;
    // The transpose of the view's rotation is its inverse.
    const float eyeToWorld[9] = {m[0], m[4], m[8], m[1], m[5], m[9], m[2], m[6], m[10]};
    glUniformMatrix3fv(pool.eyeToWorld, 1, GL_FALSE, eyeToWorld);
    glUniform2f(pool.halfSize, 1.0f / projection.m[0], 1.0f / projection.m[5]);
    glBindVertexArray(pool.screenArray);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    glDepthMask(GL_TRUE);
    glDepthFunc(GL_LESS);
}
