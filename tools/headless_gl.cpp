/*
 * Draws off screen through EGL and copies chosen frames back to memory as late as a ring of
 * framebuffers allows. createContext has to succeed before createFramebuffer, and both before the
 * first frame. A frame is then beginFrame, the drawing, and keepFrame if its pixels are wanted.
 * The kept slots form a queue, oldest first, which the caller drains with collectFrame while
 * mustCollect holds, before beginFrame reuses the slot. GL calls act on the calling thread's
 * current context, so these calls belong on the thread that ran createContext.
 */
#include "headless_gl.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
// Has to precede the GL headers, which declare the framebuffer functions only when it is defined.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>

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
    // The GL objects go while the context is still current, since deleting them needs one.
    if (framebuffers_[0] != 0) {
        glDeleteFramebuffers(RingSize, framebuffers_);
        glDeleteRenderbuffers(RingSize, colourbuffers_);
        glDeleteRenderbuffers(1, &depthbuffer_);
    }
    eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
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
    // Stored only once initialised, so the destructor terminates nothing else; after a later
    // failure it does the cleaning up.
    display_ = display;
    if (!eglBindAPI(EGL_OPENGL_API)) {
        error = "EGL offers no desktop OpenGL";
        return false;
    }
    const EGLint attributes[] = {EGL_SURFACE_TYPE, EGL_PBUFFER_BIT, EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT, EGL_NONE};
    EGLConfig config = nullptr;
    EGLint count = 0;
    // Finding no match still counts as success for eglChooseConfig, hence the test of count.
    if (!eglChooseConfig(display, attributes, &config, 1, &count) || count == 0) {
        error = "EGL has no configuration for desktop OpenGL";
        return false;
    }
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
    // The smallest of three limits: a renderbuffer of 16384 and a viewport of 16384 x 8192 give
    // 8192.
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
    glGenFramebuffers(RingSize, framebuffers_);
    glGenRenderbuffers(RingSize, colourbuffers_);
    glGenRenderbuffers(1, &depthbuffer_);
    // 24-bit depth, as the window's visual has.
    glBindRenderbuffer(GL_RENDERBUFFER, depthbuffer_);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, width, height);
    bool complete = true;
    // Counts down so that slot 0 is left bound, in step with current_ = 0 below.
    for (int i = RingSize - 1; i >= 0; --i) {
        glBindRenderbuffer(GL_RENDERBUFFER, colourbuffers_[i]);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width, height);
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffers_[i]);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colourbuffers_[i]);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depthbuffer_);
        complete = complete && glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
        glDrawBuffer(GL_COLOR_ATTACHMENT0);
        glReadBuffer(GL_COLOR_ATTACHMENT0);
    }
    if (!complete || glGetError() != GL_NO_ERROR) {
        error = "could not create a " + std::to_string(width) + "x" + std::to_string(height) + " framebuffer";
        return false;
    }
    width_ = width;
    height_ = height;
    current_ = 0;
    return true;
}

void HeadlessGl::beginFrame()
{
    current_ = (current_ + 1) % RingSize;
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffers_[current_]);
}

// With three slots, keeping frames in 0, 1 and 2 fills the array; mustCollect is then true, and
// one collectFrame makes room before slot 0 is drawn again.
void HeadlessGl::keepFrame() { keptSlots_[kept_++] = current_; }

bool HeadlessGl::mustCollect() const
{
    // The next framebuffer holds the oldest frame drawn: if it is kept, it
    // is the oldest kept.
    return kept_ > 0 && keptSlots_[0] == (current_ + 1) % RingSize;
}

void HeadlessGl::collectFrame(unsigned char* rgb)
{
    // Needs a kept frame. Only the read binding moves, so drawing still goes to the current
    // framebuffer.
    glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffers_[keptSlots_[0]]);
    // The default alignment of 4 would pad rows: at width 5, 15 bytes become 16, overrunning a
    // buffer of width * height * 3.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width_, height_, GL_RGB, GL_UNSIGNED_BYTE, rgb);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffers_[current_]);
    // Closes the gap so that the oldest stays at index 0, where mustCollect looks.
    for (int i = 1; i < kept_; ++i) {
        keptSlots_[i - 1] = keptSlots_[i];
    }
    --kept_;
}
