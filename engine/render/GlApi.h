#pragma once
// OpenGL 3.3 core entry points for the renderer's own .cpp files. Never
// include this from a header that game code sees.
#ifndef GL_GLEXT_PROTOTYPES
#define GL_GLEXT_PROTOTYPES 1
#endif
#include <GL/glcorearb.h>

#include <string>

namespace cb::gl {

// Shader sources are written once in the subset shared by GLSL 3.30 core and
// GLSL ES 3.00; this puts the right version line (and ES precision) on top.
std::string shaderSource(const char* body, bool es = false);

// Compiles and links a program; 0 with a message naming the stage on failure.
GLuint buildProgram(const char* name, const char* vertexBody, const char* fragmentBody, std::string& error,
                    bool es = false);

}  // namespace cb::gl
