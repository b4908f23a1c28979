#include "renderer.h"

#include <GLES3/gl3.h>
#include <emscripten/em_js.h>
#include <emscripten/html5.h>

#include <algorithm>
#include <cstring>

#include "gl_matrix.h"
#include "math/vector3.h"
#include "pool/pool.h"
#include "pool/shader_program.h"
#include "pool/surface_buffers.h"
#include "scene.h"
#include "view.h"
#include "viewer/camera.h"
#include "water/surface.h"

namespace {

// The canvas this instance of the program was given when it was made
// (Module.canvas): every instance draws on its own, wherever it is, a
// shadow root included, which no selector of the document reaches.
constexpr const char* Canvas = "#canvas";

// Emscripten looks a target up in its table of special targets before the
// document; this instance's table, like its memory, is its own.
EM_JS(void, nameOwnCanvas, (), { specialHTMLTargets["#canvas"] = Module["canvas"]; });

// Per-vertex lighting as the fixed-function pipeline computes it for the
// desktop's render state: light 1 alone, directional, given in eye space;
// the default material and global ambient; no specular (light 1's specular
// colour is black); two-sided, so a back face takes the reversed normal;
// each colour clamped. Both sides are lit at every vertex and the fragment
// takes the one its face shows, as OpenGL picks the front or back colour of
// a triangle.
constexpr const char* VertexShader = R"(
attribute vec3 position;
attribute vec3 normal;
uniform mat4 modelviewProjection;
uniform mat3 normalMatrix;
uniform vec3 lightDirection;
uniform vec3 lightAmbient;
uniform vec3 lightDiffuse;
varying vec4 frontColor;
varying vec4 backColor;

// OpenGL's defaults, which the program never changes.
const vec3 materialAmbient = vec3(0.2, 0.2, 0.2);
const vec4 materialDiffuse = vec4(0.8, 0.8, 0.8, 1.0);
const vec3 globalAmbient = vec3(0.2, 0.2, 0.2);

vec4 lit(vec3 n)
{
    // The material emits nothing (default emission is black).
    // Global ambient: the light model's ambient on the material.
    vec3 colour = globalAmbient * materialAmbient;
    // Light ambient: light 1's ambient on the material.
    colour += lightAmbient * materialAmbient;
    // Diffuse: light 1's diffuse by the cosine to the light, if facing it.
    colour += max(dot(n, lightDirection), 0.0) * (lightDiffuse * materialDiffuse.rgb);
    // Alpha is the material's diffuse alpha.
    return clamp(vec4(colour, materialDiffuse.a), 0.0, 1.0);
}

void main()
{
    vec3 n = normalMatrix * normal;
    frontColor = lit(n);
    // Two-sided: the back face is lit with the reversed normal.
    backColor = lit(-n);
    gl_Position = modelviewProjection * vec4(position, 1.0);
}
)";

constexpr const char* FragmentShader = R"(
#ifdef GL_FRAGMENT_PRECISION_HIGH
precision highp float;
#else
precision mediump float;
#endif
varying vec4 frontColor;
varying vec4 backColor;

void main()
{
    gl_FragColor = gl_FrontFacing ? frontColor : backColor;
}
)";

struct Renderer {
    GLuint program = 0;
    GLint modelviewProjection = -1;
    GLint normalMatrix = -1;
    int width = 0;
    int height = 0;
    int fittedLimit = FittedSideLimit;
    GlMatrix projection = identityMatrix();
    float matrices[32] = {};
    GLuint points = 0;    // the plain look's copy of the surface's records
    bool webgl2 = false;  // the context is WebGL 2, which the pool needs
    Look look = Look::Plain;
    bool poolMade = false;       // createPool has run on this context
    bool poolDrawnLast = false;  // the pool's program and arrays are bound
};

// Written by createRenderer and drawPicture only.
Renderer renderer;

bool createProgram(std::string& error)
{
    const AttributeBinding bindings[] = {{"position", 0}, {"normal", 1}};
    const GLuint program = buildProgram(&VertexShader, 1, &FragmentShader, 1, bindings, 2, error);
    if (program == 0) {
        error.insert(0, "WebGL: ");
        return false;
    }
    glUseProgram(program);
    renderer.program = program;
    renderer.modelviewProjection = glGetUniformLocation(program, "modelviewProjection");
    renderer.normalMatrix = glGetUniformLocation(program, "normalMatrix");

    // The light's direction is given under the identity: eye space, turning
    // with the camera. A direction's length does not count, so it is made a
    // unit vector for the dot product, as OpenGL does.
    const Vector3 direction = normalized({lightPosition[0], lightPosition[1], lightPosition[2]});
    glUniform3f(glGetUniformLocation(program, "lightDirection"), direction.x, direction.y, direction.z);
    glUniform3fv(glGetUniformLocation(program, "lightAmbient"), 1, lightAmbient);
    glUniform3fv(glGetUniformLocation(program, "lightDiffuse"), 1, lightDiffuse);
    return true;
}

bool createContext(std::string& error)
{
    nameOwnCanvas();
    EmscriptenWebGLContextAttributes attributes;
    emscripten_webgl_init_context_attributes(&attributes);
    // The desktop's framebuffer: opaque, with depth, no multisampling. The
    // picture is kept after each frame so that it can be saved.
    attributes.alpha = EM_FALSE;
    attributes.depth = EM_TRUE;
    attributes.antialias = EM_FALSE;
    attributes.preserveDrawingBuffer = EM_TRUE;
    attributes.majorVersion = 2;
    EMSCRIPTEN_WEBGL_CONTEXT_HANDLE context = emscripten_webgl_create_context(Canvas, &attributes);
    if (context <= 0) {
        // WebGL 1 can draw it too, given 32-bit indices.
        attributes.majorVersion = 1;
        context = emscripten_webgl_create_context(Canvas, &attributes);
        if (context > 0 && !emscripten_webgl_enable_extension(context, "OES_element_index_uint")) {
            error = "this browser's WebGL cannot draw with 32-bit indices";
            return false;
        }
    } else {
        renderer.webgl2 = true;
    }
    if (context <= 0) {
        error = "this browser has no WebGL";
        return false;
    }
    emscripten_webgl_make_context_current(context);
    return true;
}

// The reshape handler's work: the projection for the drawing buffer's
// aspect ratio and a viewport over all of it.
void reshape(int width, int height)
{
    if (width == 0 || height == 0) {
        return;
    }
    renderer.projection = perspectiveMatrix(FieldOfView, static_cast<double>(width) / height, NearPlane, FarPlane);
    glViewport(0, 0, width, height);
    renderer.width = width;
    renderer.height = height;
}

// width x height scaled down as a whole, when need be, to at most limit a
// side; never below a pixel.
void fitWithin(int& width, int& height, int limit)
{
    const int side = std::max(width, height);
    if (side > limit) {
        width = std::max(1, static_cast<int>(static_cast<long long>(width) * limit / side));
        height = std::max(1, static_cast<int>(static_cast<long long>(height) * limit / side));
    }
    width = std::max(width, 1);
    height = std::max(height, 1);
}

// The plain look's program, the surface's buffers and the fixed state on the
// current context: when it is made, and when a lost one comes back with
// nothing in it.
bool buildOnContext(std::string& error)
{
    if (!createProgram(error)) {
        return false;
    }
    renderer.points = createSurfaceBuffers();
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    glEnable(GL_DEPTH_TEST);
    glFrontFace(GL_CCW);
    return true;
}

}  // namespace

bool createRenderer(int width, int height, bool fitted, std::string& error)
{
    if (!createContext(error)) {
        return false;
    }
    GLint viewport[2] = {0, 0}, renderbuffer = 0;
    glGetIntegerv(GL_MAX_VIEWPORT_DIMS, viewport);
    glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &renderbuffer);
    const int limit = std::min({viewport[0], viewport[1], static_cast<int>(renderbuffer)});
    renderer.fittedLimit = std::min(limit, FittedSideLimit);
    if (fitted) {
        fitWithin(width, height, renderer.fittedLimit);
    }
    const std::string size = "size " + std::to_string(width) + "x" + std::to_string(height);
    if (width > limit || height > limit) {
        error = size + " is larger than this browser's WebGL allows (" + std::to_string(limit) + " pixels a side)";
        return false;
    }
    // Within the sides' limit a browser may still give a smaller drawing
    // buffer than asked for, when the whole is more pixels than it draws.
    emscripten_set_canvas_element_size(Canvas, width, height);
    int drawnWidth = 0, drawnHeight = 0;
    emscripten_webgl_get_drawing_buffer_size(emscripten_webgl_get_current_context(), &drawnWidth, &drawnHeight);
    if (drawnWidth != width || drawnHeight != height) {
        error = size + " is more pixels than this browser's WebGL draws at once: asked for them, it gave " +
                std::to_string(drawnWidth) + "x" + std::to_string(drawnHeight);
        return false;
    }
    if (!buildOnContext(error)) {
        return false;
    }
    reshape(width, height);
    return true;
}

bool restoreRenderer(std::string& error)
{
    const EMSCRIPTEN_WEBGL_CONTEXT_HANDLE context = emscripten_webgl_get_current_context();
    // A WebGL 1 context comes back with none of the extensions it had.
    if (!renderer.webgl2 && !emscripten_webgl_enable_extension(context, "OES_element_index_uint")) {
        error = "this browser's WebGL cannot draw with 32-bit indices";
        return false;
    }
    if (!buildOnContext(error)) {
        return false;
    }
    // The pool's programs, buffers and texture went with the context too:
    // made again if it is the look drawn.
    renderer.poolMade = false;
    renderer.poolDrawnLast = false;
    if (renderer.look == Look::Pool && !setLook(Look::Pool, error)) {
        return false;
    }
    // The viewport went with the context: the next picture sets it again.
    renderer.width = 0;
    renderer.height = 0;
    return true;
}

bool fitDrawingBuffer(int width, int height)
{
    fitWithin(width, height, renderer.fittedLimit);
    const EMSCRIPTEN_WEBGL_CONTEXT_HANDLE context = emscripten_webgl_get_current_context();
    int drawnWidth = 0, drawnHeight = 0;
    emscripten_webgl_get_drawing_buffer_size(context, &drawnWidth, &drawnHeight);
    if (drawnWidth == width && drawnHeight == height) {
        return false;
    }
    emscripten_set_canvas_element_size(Canvas, width, height);
    return true;
}

void drawPicture()
{
    // Whoever resizes the canvas gets the reshape handler's answer: the
    // perspective follows the new shape undistorted.
    int width = 0, height = 0;
    emscripten_webgl_get_drawing_buffer_size(emscripten_webgl_get_current_context(), &width, &height);
    if (width != renderer.width || height != renderer.height) {
        reshape(width, height);
    }
    const GlMatrix modelview = viewMatrix(camera);
    std::memcpy(renderer.matrices, renderer.projection.m, sizeof renderer.projection.m);
    std::memcpy(renderer.matrices + 16, modelview.m, sizeof modelview.m);
    if (renderer.look == Look::Pool) {
        drawPool(camera, renderer.width, renderer.height);
        renderer.poolDrawnLast = true;
        return;
    }
    if (renderer.poolDrawnLast) {
        // The plain look's program and records again, in the context's own
        // vertex array, which holds its attributes and indices.
        glBindVertexArray(0);
        glUseProgram(renderer.program);
        glBindBuffer(GL_ARRAY_BUFFER, renderer.points);
        renderer.poolDrawnLast = false;
    }
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    const GlMatrix modelviewProjection = multiplyMatrices(renderer.projection, modelview);
    glUniformMatrix4fv(renderer.modelviewProjection, 1, GL_FALSE, modelviewProjection.m);
    // The view is a rotation and a translation, so its rotation turns the
    // normals as its inverse transpose would.
    const float* m = modelview.m;
    const float normalMatrix[9] = {m[0], m[1], m[2], m[4], m[5], m[6], m[8], m[9], m[10]};
    glUniformMatrix3fv(renderer.normalMatrix, 1, GL_FALSE, normalMatrix);
    // WebGL draws from buffers only: this frame's records go up whole.
    glBufferSubData(GL_ARRAY_BUFFER, 0, PointCount * sizeof(SurfacePoint), points);
    glDrawElements(GL_TRIANGLES, indexCount, GL_UNSIGNED_INT, nullptr);
}

bool setLook(Look look, std::string& error)
{
    if (look == Look::Pool && !renderer.poolMade) {
        if (!renderer.webgl2) {
            error = "the pool look needs WebGL 2, which this browser does not have";
            return false;
        }
        if (!createPool(error)) {
            return false;
        }
        renderer.poolMade = true;
        renderer.poolDrawnLast = true;
    }
    renderer.look = look;
    return true;
}

const float* lastMatrices() { return renderer.matrices; }
