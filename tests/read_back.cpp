/*
 * Reads a rectangle of pixels from OpenGL and reverses its rows, since glReadPixels delivers the
 * bottom row first.
 */
#include "read_back.h"

#include <cstddef>
#include <cstring>

std::vector<unsigned char> readBack(GLenum buffer, int width, int height)
{
    const std::size_t row = static_cast<std::size_t>(width) * 3;
    std::vector<unsigned char> bottomUp(row * height);
    glReadBuffer(buffer);
    // The default alignment of 4 would pad a 5-pixel row from 15 bytes to 16, overrunning
    // bottomUp.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGB, GL_UNSIGNED_BYTE, bottomUp.data());
    std::vector<unsigned char> topDown(bottomUp.size());
    for (int y = 0; y < height; ++y) {
        std::memcpy(&topDown[y * row], &bottomUp[(height - 1 - y) * row], row);
    }
    return topDown;
}
