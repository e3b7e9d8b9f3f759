#include "engine/render/GlApi.h"

#include <algorithm>
#include <vector>

namespace cb::gl {

std::string shaderSource(const char* body, bool es) {
    std::string s = es ? "#version 300 es\nprecision highp float;\nprecision highp int;\n" : "#version 330 core\n";
    return s + body;
}

namespace {

GLuint compile(GLenum stage, const char* name, const char* body, std::string& error, bool es) {
    std::string src = shaderSource(body, es);
    const char* text = src.c_str();
    GLuint s = glCreateShader(stage);
    glShaderSource(s, 1, &text, nullptr);
    glCompileShader(s);
    GLint ok = 0;
    glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        GLint len = 0;
        glGetShaderiv(s, GL_INFO_LOG_LENGTH, &len);
        std::vector<char> log(std::max(len, 1));
        glGetShaderInfoLog(s, len, nullptr, log.data());
        error = std::string(name) + (stage == GL_VERTEX_SHADER ? " vertex" : " fragment") +
                " shader does not compile: " + log.data();
        glDeleteShader(s);
        return 0;
    }
    return s;
}

}  // namespace

GLuint buildProgram(const char* name, const char* vertexBody, const char* fragmentBody, std::string& error,
                    bool es) {
    GLuint vs = compile(GL_VERTEX_SHADER, name, vertexBody, error, es);
    if (!vs) return 0;
    GLuint fs = compile(GL_FRAGMENT_SHADER, name, fragmentBody, error, es);
    if (!fs) {
        glDeleteShader(vs);
        return 0;
    }
    GLuint p = glCreateProgram();
    glAttachShader(p, vs);
    glAttachShader(p, fs);
    glLinkProgram(p);
    glDeleteShader(vs);
    glDeleteShader(fs);
    GLint ok = 0;
    glGetProgramiv(p, GL_LINK_STATUS, &ok);
    if (!ok) {
        GLint len = 0;
        glGetProgramiv(p, GL_INFO_LOG_LENGTH, &len);
        std::vector<char> log(std::max(len, 1));
        glGetProgramInfoLog(p, len, nullptr, log.data());
        error = std::string(name) + " shader program does not link: " + log.data();
        glDeleteProgram(p);
        return 0;
    }
    return p;
}

}  // namespace cb::gl
