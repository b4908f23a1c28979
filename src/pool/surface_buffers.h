#pragma once

// The surface's records on the GPU, for the renderers that draw from
// buffers (the page's plain look and the pool): the records in a vertex
// buffer, position as attribute 0 and normal as attribute 1 straight out of
// them, as the desktop's vertex arrays read them, and the triangle list in
// an index buffer. Needs a current OpenGL ES 2.0 / OpenGL 3.3 context or
// later, and buildSurface done.

// Makes both buffers and sets them up in the vertex array bound now (the
// context's own where none is), leaving the vertex buffer bound. Returns
// it, for each frame's records.
unsigned createSurfaceBuffers();

// Points attributes 0 and 1 of the vertex array bound now at the records in
// buffer (one createSurfaceBuffers made), for a vertex array that draws
// them with indices of its own.
void pointAtSurfaceRecords(unsigned buffer);
