#pragma once

// An OpenGL context with no window system (Mesa's EGL surfaceless platform)
// rendering into a ring of framebuffer objects with colour and depth, and a
// second context that reads frames back from them on another thread. Made
// and drawn through on one thread; errors are one line in error.

#include <cstdint>
#include <string>

#include "output_settings.h"
#include "pixel_format.h"

class HeadlessGl {
public:
    // What drawing width x height frames takes at its peak: the ring's
    // colour buffers and their depth buffer; in address space also Mesa's
    // driver with its context and the scenes it queues for its rasterising
    // threads, and those threads (two per CPU of the affinity mask).
    static MemoryNeed memoryNeed(int width, int height);

    HeadlessGl() = default;
    HeadlessGl(const HeadlessGl&) = delete;
    HeadlessGl& operator=(const HeadlessGl&) = delete;
    ~HeadlessGl();

    // Creates the context and makes it current. False, with the reason in
    // error, when EGL or a desktop OpenGL context cannot be had.
    bool createContext(std::string& error);

    // Largest framebuffer side the implementation supports.
    int maxFramebufferSize() const;

    // Creates width x height framebuffers and binds the first. Call after
    // createContext; false with the reason in error on failure.
    bool createFramebuffer(int width, int height, std::string& error);

    // Frames go round a ring of framebuffers that share one depth buffer
    // (each frame clears it), so that one frame can be drawn while the one
    // before is read back. The reading is done on a thread of its own,
    // through a second context that shares the first's colour buffers:
    // reading a frame waits until llvmpipe has finished drawing it, and on
    // the drawing thread that wait would stop the drawing of the next.

    // Makes the reading context. Call after createFramebuffer, on the
    // drawing thread; false with the reason in error.
    bool createReaderContext(std::string& error);
    // On the reading thread: makes the reading context current there; false
    // if it cannot be. detachReader undoes it before the thread ends.
    bool attachReader();
    void detachReader();

    // Drawing thread: binds the ring's framebuffer slot for the next frame.
    void beginFrame(int slot);
    // Drawing thread, after a frame: a fence after its commands, flushed so
    // that llvmpipe sets to work on them at once.
    void* fenceFrame();
    // Reading thread: waits for the fence, then copies the frame in slot
    // into pixels (width * height * 4 bytes) at pixelFormat(), bottom row
    // first as GL stores it. The fence is used up.
    void readFrame(int slot, void* fence, unsigned char* pixels);
    // The byte order the colour buffers keep, which GL reads back as a
    // copy (any other, such as RGB, is repacked pixel by pixel on the
    // reading thread). Known once attachReader has succeeded.
    PixelFormat pixelFormat() const { return pixelFormat_; }
    // Reading thread: lets go of a fence without reading its frame.
    void dropFence(void* fence);

    // The framebuffers of a ring for width x height frames on this
    // process's CPUs: 3 on up to 7 CPUs, 4 on 8 to 11, 5 (MaxRingSize) on
    // 12 or more, and never more than RingBytes of colour buffers allow (at
    // least 3). With more CPUs the
    // stages behind the drawing run in their own gaps, and more frames in
    // flight let each catch up on its own without holding the drawing.
    static int ringSize(int width, int height);
    static constexpr int MaxRingSize = 5;
    static constexpr std::uint64_t RingBytes = std::uint64_t{512} << 20;
    // This context's ring, once createFramebuffer has made it.
    int ring() const { return ring_; }

private:
    void* display_ = nullptr;
    void* config_ = nullptr;
    void* context_ = nullptr;
    void* readerContext_ = nullptr;
    int ring_ = 0;
    unsigned framebuffers_[MaxRingSize] = {};
    unsigned colourbuffers_[MaxRingSize] = {};
    unsigned depthbuffer_ = 0;
    unsigned readerFramebuffer_ = 0;  // the reading context's own: framebuffers are not shared
    int width_ = 0;
    int height_ = 0;
    PixelFormat pixelFormat_ = PixelFormat::Rgba;
};
