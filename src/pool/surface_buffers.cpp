/*
 * Copies the water's points and triangle indices into GL buffers and records their layout in the
 * bound vertex array. The attribute setup stands apart from the upload, so another vertex array
 * can read the same records.
 */
#include "pool/surface_buffers.h"

#ifdef __EMSCRIPTEN__
#include <GLES3/gl3.h>
#else
#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>
#endif

#include <cstddef>
#include <cstdint>

#include "water/surface.h"

void pointAtSurfaceRecords(unsigned buffer)
{
    // Each glVertexAttribPointer call captures the buffer bound at that moment, so this bind must
    // come first.
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    constexpr GLsizei stride = sizeof(SurfacePoint);
    // With a buffer bound, GL takes the offset into it in a pointer's place.
    // NOLINTBEGIN(performance-no-int-to-ptr)
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride,
                          reinterpret_cast<const void*>(offsetof(SurfacePoint, position)));
    glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, stride,
                          reinterpret_cast<const void*>(offsetof(SurfacePoint, normal)));
    // NOLINTEND(performance-no-int-to-ptr)
    glEnableVertexAttribArray(0);
    glEnableVertexAttribArray(1);
}

unsigned createSurfaceBuffers()
{
    GLuint buffers[2];
    glGenBuffers(2, buffers);
    glBindBuffer(GL_ARRAY_BUFFER, buffers[0]);
    glBufferData(GL_ARRAY_BUFFER, PointCount * sizeof(SurfacePoint), points, GL_STREAM_DRAW);
    pointAtSurfaceRecords(buffers[0]);
    // The vertex array itself remembers this binding, so later draws find the indices through it;
    // only the vertex buffer's name is returned.
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffers[1]);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indexCount * sizeof(std::uint32_t)), indices,
                 GL_STATIC_DRAW);
    return buffers[0];
}
