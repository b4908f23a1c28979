// tidewell-view-oracle KEYS WIDTH HEIGHT: the desktop program's camera after
// start-up and the keys (each character through the key table), and Mesa's
// projection and modelview matrices for a WIDTH x HEIGHT window, as the web
// page's view state, to hold the page to.
#include <GL/gl.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "headless_gl.h"
#include "render.h"
#include "viewer/camera.h"
#include "viewer/keyboard.h"
#include "viewer/view_state.h"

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
        pressKey(static_cast<unsigned char>(*key));
    }
    onReshape(std::atoi(argv[2]), std::atoi(argv[3]));
    glLoadIdentity();
    camera.applyView();
    float matrices[32];
    glGetFloatv(GL_PROJECTION_MATRIX, matrices);
    glGetFloatv(GL_MODELVIEW_MATRIX, matrices + 16);
    std::printf("%s\n", viewStateText(camera, matrices).c_str());
    return 0;
}
