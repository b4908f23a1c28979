#pragma once

#include <string>
#include <vector>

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

    // Creates and binds a width x height framebuffer. Call after
    // createContext; false with the reason in error on failure.
    bool createFramebuffer(int width, int height, std::string& error);

    // The framebuffer's pixels, RGB, top row first.
    std::vector<unsigned char> readPixels() const;

private:
    void* display_ = nullptr;
    void* context_ = nullptr;
    unsigned framebuffer_ = 0;
    unsigned renderbuffers_[2] = {0, 0};
    int width_ = 0;
    int height_ = 0;
};
