#pragma once

// A shader program from its sources, for the renderers that draw with
// shaders (the page's plain look and the pool), in the current OpenGL ES
// 2.0 / OpenGL 3.3 context or later.

#include <string>

// Where a vertex attribute is bound before the link.
struct AttributeBinding {
    const char* name;
    unsigned location;
};

// Compiles a vertex and a fragment shader, each from its parts in order,
// binds the attributes and links them. Returns the program, or 0 with one
// line in problem: which stage did not compile, or that the link failed,
// and what the compiler or linker said.
unsigned buildProgram(const char* const* vertexParts, int vertexCount, const char* const* fragmentParts,
                      int fragmentCount, const AttributeBinding* bindings, int bindingCount, std::string& problem);
