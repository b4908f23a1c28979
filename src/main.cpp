/*
 * Starts the program and hands control to GLUT's event loop.
 */
#include <GL/glut.h>

#include "app.h"

int main(int argc, char** argv)
{
    startUp(&argc, argv);
    glutMainLoop();
    return 0;
}
