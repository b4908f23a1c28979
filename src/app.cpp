#include "app.h"

#include <GL/glut.h>

#include "render.h"
#include "viewer/camera.h"
#include "viewer/keyboard.h"
#include "water/surface.h"
#include "water/wave.h"

void startUp(int* argc, char** argv)
{
    glutInit(argc, argv);
    glutInitDisplayMode(GLUT_RGB | GLUT_DOUBLE | GLUT_DEPTH);
    glutInitWindowSize(600, 600);
    glutCreateWindow("Tidewell");
    buildSurface();
    placeCamera();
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

void onIdle()
{
    advanceSimulation();
    onDisplay();
}
