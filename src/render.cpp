#include "render.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include "viewer/camera.h"
#include "water/surface.h"

void setupRenderState()
{
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_NORMAL_ARRAY);
    // The arrays point into the simulation's own records: what the wave step
    // writes is what the next draw shows, with no copy in between.
    constexpr GLsizei stride = sizeof(SurfacePoint);
    glVertexPointer(3, GL_FLOAT, stride, &points[0].position);
    glNormalPointer(GL_FLOAT, stride, &points[0].normal);

    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    glEnable(GL_DEPTH_TEST);

    glLightfv(GL_LIGHT1, GL_AMBIENT, lightAmbient);
    glLightfv(GL_LIGHT1, GL_DIFFUSE, lightDiffuse);
    glLightfv(GL_LIGHT1, GL_POSITION, lightPosition);
    glEnable(GL_LIGHT1);
    glEnable(GL_LIGHTING);

    glFrontFace(GL_CCW);
    glShadeModel(GL_SMOOTH);
}

void drawSurface() { glDrawElements(GL_TRIANGLES, indexCount, GL_UNSIGNED_INT, indices); }

void drawFrame()
{
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glLoadIdentity();
    // Given under the identity, so the light's direction is fixed relative
    // to the viewer and turns with the camera.
    glLightfv(GL_LIGHT1, GL_POSITION, lightPosition);
    // The surface's normals face -y; seen from above it is lit from behind.
    glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, GL_TRUE);
    camera.applyView();
    drawSurface();
    glFlush();
}

void onReshape(int width, int height)
{
    if (height == 0 || width == 0) {
        return;
    }
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluPerspective(FieldOfView, static_cast<double>(width) / height, NearPlane, FarPlane);
    glViewport(0, 0, width, height);
    glMatrixMode(GL_MODELVIEW);
}
