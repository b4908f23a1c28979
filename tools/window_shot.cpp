// window-shot WINDOW_ID OUT.png: saves what an X window shows as a PNG.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "png_file.h"

namespace {

// Position of the lowest set bit of an X visual's colour mask, and the
// channel's value scaled to 8 bits.
unsigned channel(unsigned long pixel, unsigned long mask)
{
    if (mask == 0) {
        return 0;
    }
    int shift = 0;
    while (((mask >> shift) & 1) == 0) {
        ++shift;
    }
    const unsigned long max = mask >> shift;
    return static_cast<unsigned>(((pixel & mask) >> shift) * 255 / max);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fputs("usage: window-shot WINDOW_ID OUT.png\n", stderr);
        return 2;
    }
    char* end = nullptr;
    const unsigned long id = std::strtoul(argv[1], &end, 0);
    if (end == argv[1] || *end != '\0') {
        std::fprintf(stderr, "window-shot: not a window id: %s\n", argv[1]);
        return 2;
    }
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        std::fputs("window-shot: cannot open the X display (is DISPLAY set?)\n", stderr);
        return 1;
    }
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, id, &attributes)) {
        std::fprintf(stderr, "window-shot: no such window: %s\n", argv[1]);
        return 1;
    }
    // X only hands out the part of a window that lies on the screen; a
    // window placed with no window manager may hang off its edge by a pixel.
    // Off-screen pixels come out black.
    int rootX = 0, rootY = 0;
    Window child;
    XTranslateCoordinates(display, id, attributes.root, 0, 0, &rootX, &rootY, &child);
    const int width = attributes.width, height = attributes.height;
    const int x0 = rootX < 0 ? -rootX : 0;
    const int y0 = rootY < 0 ? -rootY : 0;
    const int x1 = std::min(width, WidthOfScreen(attributes.screen) - rootX);
    const int y1 = std::min(height, HeightOfScreen(attributes.screen) - rootY);
    if (x1 <= x0 || y1 <= y0) {
        std::fputs("window-shot: the window is not on the screen\n", stderr);
        return 1;
    }
    XImage* image = XGetImage(display, id, x0, y0, static_cast<unsigned>(x1 - x0), static_cast<unsigned>(y1 - y0),
                              AllPlanes, ZPixmap);
    if (image == nullptr) {
        std::fputs("window-shot: cannot read the window's contents\n", stderr);
        return 1;
    }
    std::vector<unsigned char> rgb(static_cast<std::size_t>(width) * height * 3, 0);
    for (int y = y0; y < y1; ++y) {
        for (int x = x0; x < x1; ++x) {
            const unsigned long pixel = XGetPixel(image, x - x0, y - y0);
            unsigned char* out = &rgb[(static_cast<std::size_t>(y) * width + x) * 3];
            out[0] = static_cast<unsigned char>(channel(pixel, image->red_mask));
            out[1] = static_cast<unsigned char>(channel(pixel, image->green_mask));
            out[2] = static_cast<unsigned char>(channel(pixel, image->blue_mask));
        }
    }
    std::string error;
    const bool ok = writePng(argv[2], width, height, rgb, error);
    XDestroyImage(image);
    XCloseDisplay(display);
    if (!ok) {
        std::fprintf(stderr, "window-shot: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
