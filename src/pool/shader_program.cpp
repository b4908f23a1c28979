/*
 * Turns GLSL source parts into a linked program. One helper compiles a single stage, and
 * buildProgram runs it for both stages and links them. At both levels 0 means failure, with the
 * reason left in problem. Each failing path deletes the GL objects made so far, so the caller owns
 * either a whole program or nothing.
 */
#include "pool/shader_program.h"

#ifdef __EMSCRIPTEN__
#include <GLES3/gl3.h>
#else
#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>
#endif

namespace {

GLuint compile(GLenum type, const char* const* parts, int count, std::string& problem)
{
    const GLuint shader = glCreateShader(type);
    // With null lengths, each part must be null-terminated. GL joins the parts with nothing
    // between them, so a part that ends in a directive needs its own newline.
    glShaderSource(shader, count, parts, nullptr);
    glCompileShader(shader);
    GLint ok = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (ok != GL_TRUE) {
        char log[1024] = "";
        glGetShaderInfoLog(shader, sizeof log, nullptr, log);
        problem =
            std::string(type == GL_VERTEX_SHADER ? "the vertex" : "the fragment") + " shader did not compile: " + log;
        glDeleteShader(shader);
        return 0;
    }
    return shader;
}

}  // namespace

unsigned buildProgram(const char* const* vertexParts, int vertexCount, const char* const* fragmentParts,
                      int fragmentCount, const AttributeBinding* bindings, int bindingCount, std::string& problem)
{
    const GLuint vertex = compile(GL_VERTEX_SHADER, vertexParts, vertexCount, problem);
    // A failed vertex stage skips this compile, so problem keeps the vertex message and the one
    // test below covers both stages.
    const GLuint fragment = vertex == 0 ? 0 : compile(GL_FRAGMENT_SHADER, fragmentParts, fragmentCount, problem);
    if (fragment == 0) {
        // Deleting 0, after a failed vertex stage, is silently ignored by GL.
        glDeleteShader(vertex);
        return 0;
    }
    const GLuint program = glCreateProgram();
    glAttachShader(program, vertex);
    glAttachShader(program, fragment);
    // Attribute locations take effect only at the next link, so they must be bound before it.
    for (int i = 0; i < bindingCount; ++i) {
        glBindAttribLocation(program, bindings[i].location, bindings[i].name);
    }
    glLinkProgram(program);
    // The program keeps what it needs of its shaders.
    glDeleteShader(vertex);
    glDeleteShader(fragment);
    GLint ok = GL_FALSE;
    glGetProgramiv(program, GL_LINK_STATUS, &ok);
    if (ok != GL_TRUE) {
        char log[1024] = "";
        glGetProgramInfoLog(program, sizeof log, nullptr, log);
        problem = std::string("the shaders did not link: ") + log;
        glDeleteProgram(program);
        return 0;
    }
    return program;
}
