#include "headless_gl.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <sched.h>
#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace {

EGLDisplay surfacelessDisplay()
{
    const char* extensions = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
    if (extensions == nullptr || std::strstr(extensions, "EGL_MESA_platform_surfaceless") == nullptr) {
        return EGL_NO_DISPLAY;
    }
    auto getPlatformDisplay =
        reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
    if (getPlatformDisplay == nullptr) {
        return EGL_NO_DISPLAY;
    }
    return getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
}

}  // namespace

HeadlessGl::~HeadlessGl()
{
    if (display_ == nullptr) {
        return;
    }
    if (framebuffers_[0] != 0) {
        glDeleteFramebuffers(ring_, framebuffers_);
        glDeleteRenderbuffers(ring_, colourbuffers_);
        glDeleteRenderbuffers(1, &depthbuffer_);
    }
    eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    if (readerContext_ != nullptr) {
        eglDestroyContext(display_, readerContext_);
    }
    if (context_ != nullptr) {
        eglDestroyContext(display_, context_);
    }
    eglTerminate(display_);
}

bool HeadlessGl::createContext(std::string& error)
{
    EGLDisplay display = surfacelessDisplay();
    if (display == EGL_NO_DISPLAY) {
        error = "no EGL display: Mesa's surfaceless EGL platform is not available";
        return false;
    }
    if (!eglInitialize(display, nullptr, nullptr)) {
        error = "EGL would not initialise";
        return false;
    }
    display_ = display;
    if (!eglBindAPI(EGL_OPENGL_API)) {
        error = "EGL offers no desktop OpenGL";
        return false;
    }
    const EGLint attributes[] = {EGL_SURFACE_TYPE, EGL_PBUFFER_BIT, EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT, EGL_NONE};
    EGLConfig config = nullptr;
    EGLint count = 0;
    if (!eglChooseConfig(display, attributes, &config, 1, &count) || count == 0) {
        error = "EGL has no configuration for desktop OpenGL";
        return false;
    }
    config_ = config;
    // A compatibility context: the drawing uses the fixed-function pipeline.
    context_ = eglCreateContext(display, config, EGL_NO_CONTEXT, nullptr);
    if (context_ == EGL_NO_CONTEXT) {
        context_ = nullptr;
        error = "EGL could not create an OpenGL context";
        return false;
    }
    if (!eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, context_)) {
        error = "EGL could not make the OpenGL context current";
        return false;
    }
    return true;
}

int HeadlessGl::maxFramebufferSize() const
{
    GLint renderbuffer = 0;
    GLint viewport[2] = {0, 0};
    glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &renderbuffer);
    glGetIntegerv(GL_MAX_VIEWPORT_DIMS, viewport);
    int limit = renderbuffer;
    for (const GLint v : viewport) {
        if (v < limit) {
            limit = v;
        }
    }
    return limit;
}

bool HeadlessGl::createFramebuffer(int width, int height, std::string& error)
{
    ring_ = ringSize(width, height);
    glGenFramebuffers(ring_, framebuffers_);
    glGenRenderbuffers(ring_, colourbuffers_);
    glGenRenderbuffers(1, &depthbuffer_);
    // 24-bit depth, as the window's visual has.
    glBindRenderbuffer(GL_RENDERBUFFER, depthbuffer_);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, width, height);
    bool complete = true;
    for (int i = ring_ - 1; i >= 0; --i) {
        glBindRenderbuffer(GL_RENDERBUFFER, colourbuffers_[i]);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width, height);
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffers_[i]);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colourbuffers_[i]);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depthbuffer_);
        complete = complete && glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
        glDrawBuffer(GL_COLOR_ATTACHMENT0);
        glReadBuffer(GL_COLOR_ATTACHMENT0);
    }
    const GLenum problem = glGetError();
    if (!complete || problem != GL_NO_ERROR) {
        error = "could not create a " + std::to_string(width) + "x" + std::to_string(height) + " framebuffer" +
                (problem == GL_OUT_OF_MEMORY ? ": out of memory" : "");
        return false;
    }
    width_ = width;
    height_ = height;
    return true;
}

bool HeadlessGl::createReaderContext(std::string& error)
{
    readerContext_ = eglCreateContext(display_, static_cast<EGLConfig>(config_), context_, nullptr);
    if (readerContext_ == EGL_NO_CONTEXT) {
        readerContext_ = nullptr;
        error = "EGL could not create a second OpenGL context to read frames back with";
        return false;
    }
    return true;
}

bool HeadlessGl::attachReader()
{
    if (!eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, readerContext_)) {
        return false;
    }
    glGenFramebuffers(1, &readerFramebuffer_);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, readerFramebuffer_);
    glFramebufferRenderbuffer(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colourbuffers_[0]);
    glReadBuffer(GL_COLOR_ATTACHMENT0);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    // The order GL names as its own for this buffer reads back as a copy:
    // Mesa's llvmpipe keeps RGBA8 as RGBA (0.27 ms a 1920 x 1080 frame,
    // against 0.68 ms as BGRA and 1.5 ms as RGB).
    GLint format = GL_RGBA;
    GLint type = GL_UNSIGNED_BYTE;
    glGetIntegerv(GL_IMPLEMENTATION_COLOR_READ_FORMAT, &format);
    glGetIntegerv(GL_IMPLEMENTATION_COLOR_READ_TYPE, &type);
    const bool bgra = format == GL_BGRA && (type == GL_UNSIGNED_BYTE || type == GL_UNSIGNED_INT_8_8_8_8_REV);
    pixelFormat_ = bgra ? PixelFormat::Bgra : PixelFormat::Rgba;
    return glGetError() == GL_NO_ERROR;
}

void HeadlessGl::detachReader()
{
    if (readerFramebuffer_ != 0) {
        glDeleteFramebuffers(1, &readerFramebuffer_);
        readerFramebuffer_ = 0;
    }
    eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
}

void HeadlessGl::beginFrame(int slot) { glBindFramebuffer(GL_FRAMEBUFFER, framebuffers_[slot]); }

void* HeadlessGl::fenceFrame()
{
    GLsync fence = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
    glFlush();
    return fence;
}

void HeadlessGl::readFrame(int slot, void* fence, unsigned char* pixels)
{
    glClientWaitSync(static_cast<GLsync>(fence), GL_SYNC_FLUSH_COMMANDS_BIT, GL_TIMEOUT_IGNORED);
    glDeleteSync(static_cast<GLsync>(fence));
    // Attached again for each frame: a context sees what another drew into
    // a shared object once it binds or attaches the object after the fence.
    glFramebufferRenderbuffer(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colourbuffers_[slot]);
    glReadPixels(0, 0, width_, height_, pixelFormat_ == PixelFormat::Bgra ? GL_BGRA : GL_RGBA, GL_UNSIGNED_BYTE,
                 pixels);
}

void HeadlessGl::dropFence(void* fence) { glDeleteSync(static_cast<GLsync>(fence)); }

namespace {

// OpenGL's colour buffers (RGBA) and the 24-bit depth buffer they share,
// which takes 4 bytes a pixel.
constexpr std::uint64_t glBytesPerPixel(int ring) { return static_cast<std::uint64_t>(ring) * 4 + 4; }
// Address space (peaks under ulimit -v with one malloc arena). Mesa's
// driver, LLVM and the context: 204 MiB beyond what the process had
// mapped. On more than one CPU, llvmpipe's scenes queued for its
// rasterising threads when they fall behind the drawing (on a loaded
// machine, or for a still, where no reading back holds the drawing to
// them): 358 to 444 MiB from 320 x 240 to 2560 x 1440, 674 MiB at 8192 x
// 4096; 27 MiB at 64 x 48 and 11 on one CPU, which rasterises as it draws.
constexpr std::uint64_t MesaBytes = std::uint64_t{224} << 20;
constexpr std::uint64_t MesaSceneBytes = std::uint64_t{448} << 20;
constexpr std::uint64_t MesaScenePerPixel = 8;

// The CPUs of this process's affinity mask: llvmpipe starts its threads by
// these, not by a control group's quota.
unsigned affinityCpus()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) != 0) {
        return 1;
    }
    return static_cast<unsigned>(std::max(1, CPU_COUNT(&set)));
}

}  // namespace

int HeadlessGl::ringSize(int width, int height)
{
    const std::uint64_t frameBytes = std::max<std::uint64_t>(1, static_cast<std::uint64_t>(width) * height * 4);
    const int byCpus = 2 + static_cast<int>(affinityCpus() / 4);
    const int affordable = static_cast<int>(std::min<std::uint64_t>(MaxRingSize, RingBytes / frameBytes));
    return std::max(3, std::min({byCpus, affordable, MaxRingSize}));
}

MemoryNeed HeadlessGl::memoryNeed(int width, int height)
{
    const std::uint64_t pixels = static_cast<std::uint64_t>(width) * height;
    const unsigned cpus = affinityCpus();
    MemoryNeed need;
    need.memory = pixels * glBytesPerPixel(ringSize(width, height));
    const std::uint64_t scenes = cpus > 1 ? MesaSceneBytes + pixels * MesaScenePerPixel : 0;
    need.addressSpace = MesaBytes + scenes + need.memory;
    // llvmpipe's rasterising threads, as many others of Mesa's (none of
    // these on one CPU), and its disk cache's thread.
    need.threads = (cpus > 1 ? 2 * cpus : 0) + 1;
    return need;
}
