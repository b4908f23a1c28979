#include "app.h"

#include <GL/glut.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "frame/frame_loop.h"
#include "render.h"
#include "water/surface.h"

namespace {

// The window's run of the frame loop: no frame limit, no script. Written by
// startUp, onIdle and onKeyboard only.
FrameLoop windowLoop;

}  // namespace

void startUp(int* argc, char** argv)
{
    glutInit(argc, argv);
    glutInitDisplayMode(GLUT_RGB | GLUT_DOUBLE | GLUT_DEPTH);
    glutInitWindowSize(600, 600);
    glutCreateWindow("Tidewell");
    if (!buildSurface()) {
        std::fputs("tidewell: out of memory while building the water surface\n", stderr);
        std::exit(1);
    }
    // The surface (again, in its place), then the camera placed (and the
    // clock at its start).
    windowLoop.start();
    setupRenderState();
    glutDisplayFunc(onDisplay);
    glutReshapeFunc(onReshape);
    glutKeyboardFunc(onKeyboard);
    glutIdleFunc(onIdle);
}

void onDisplay()
{
    drawFrame();
    glutSwapBuffers();
}

void onIdle() { windowLoop.frame(drawWith<onDisplay>()); }

void onKeyboard(unsigned char key, int /*x*/, int /*y*/)
{
    windowLoop.press(key);
    if (windowLoop.state() == LoopState::Stopped) {
        std::exit(0);
    }
}
