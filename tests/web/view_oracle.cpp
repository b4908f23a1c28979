// tidewell-view-oracle KEYS WIDTH HEIGHT: the desktop program's camera after
// start-up and the keys (each character handled by its keyboard handler; Esc
// is left out, it would end the program), and Mesa's projection and
// modelview matrices for a WIDTH x HEIGHT window, in the web page's
// tidewellViewState format, to hold the page to.
#include <GL/gl.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "headless_gl.h"
#include "render.h"
#include "viewer/camera.h"
#include "viewer/keyboard.h"

namespace {

void print(float value)
{
    std::uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    std::printf("%08x", static_cast<unsigned>(bits));
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: tidewell-view-oracle KEYS WIDTH HEIGHT\n");
        return 2;
    }
    HeadlessGl gl;
    std::string error;
    if (!gl.createContext(error)) {
        std::fprintf(stderr, "tidewell-view-oracle: %s\n", error.c_str());
        return 1;
    }
    placeCamera();
    for (const char* key = argv[1]; *key != '\0'; ++key) {
        if (*key != 27) {
            onKeyboard(static_cast<unsigned char>(*key), 0, 0);
        }
    }
    for (const float v : {camera.position.x, camera.position.y, camera.position.z, camera.direction.x,
                          camera.direction.y, camera.direction.z, camera.pitch, camera.yaw, camera.roll}) {
        print(v);
        std::printf(" ");
    }
    std::printf("%s", camera.directionStale ? "stale" : "fresh");
    onReshape(std::atoi(argv[2]), std::atoi(argv[3]));
    glLoadIdentity();
    camera.applyView();
    float matrices[32];
    glGetFloatv(GL_PROJECTION_MATRIX, matrices);
    glGetFloatv(GL_MODELVIEW_MATRIX, matrices + 16);
    for (const float v : matrices) {
        std::printf(" ");
        print(v);
    }
    std::printf("\n");
    return 0;
}
