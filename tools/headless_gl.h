#pragma once

#include <string>

// An OpenGL context with no window system (Mesa's EGL surfaceless platform)
// rendering into a framebuffer object with colour and depth.
class HeadlessGl {
public:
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

    // Reading a frame back waits until llvmpipe has finished drawing it,
    // and llvmpipe draws a frame on its threads while the next one is being
    // set up; reading each frame as soon as it is drawn would end that
    // overlap. So frames go round a ring of framebuffers (sharing one depth
    // buffer, which each frame clears), and a frame kept for reading is
    // collected only when its framebuffer comes round again, or at the end.

    // Binds the ring's next framebuffer for the next frame. Collect first
    // while mustCollect() says the frame in it is still kept.
    void beginFrame();
    // The frame just drawn is to be collected.
    void keepFrame();
    bool mustCollect() const;
    // Copies the oldest kept frame into rgb (width * height * 3 bytes), RGB,
    // bottom row first as GL stores it.
    void collectFrame(unsigned char* rgb);

    static constexpr int RingSize = 3;

private:
    void* display_ = nullptr;
    void* context_ = nullptr;
    unsigned framebuffers_[RingSize] = {};
    unsigned colourbuffers_[RingSize] = {};
    unsigned depthbuffer_ = 0;
    int width_ = 0;
    int height_ = 0;
    int current_ = 0;               // the ring's framebuffer bound for drawing
    int keptSlots_[RingSize] = {};  // the kept frames' framebuffers, oldest first
    int kept_ = 0;
};
