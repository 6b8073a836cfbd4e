// The driver's entry points by name: each under its core name or, for framebuffer
// objects, its "EXT" one; a set is taken only whole. And the GLSL program builder: what
// it says when a shader does not compile or the program does not link.
#include "render/gl_functions.h"

#include "tests/support/gl_test_window.h"

#include <gtest/gtest.h>
#include <cstring>
#include <string>

namespace {

const char* const FBO_ENTRY_POINTS[] = {
    "glGenFramebuffers",     "glDeleteFramebuffers",      "glBindFramebuffer",      "glGenRenderbuffers",
    "glDeleteRenderbuffers", "glBindRenderbuffer",        "glRenderbufferStorage",  "glFramebufferRenderbuffer",
    "glFramebufferTexture2D", "glCheckFramebufferStatus", "glBlitFramebuffer",
};
const char* const GLSL_ENTRY_POINTS[] = {
    "glCreateShader", "glShaderSource",  "glCompileShader", "glGetShaderiv",        "glGetShaderInfoLog",
    "glCreateProgram", "glAttachShader", "glLinkProgram",   "glGetProgramiv",       "glUseProgram",
    "glGetUniformLocation", "glUniform1i", "glActiveTexture",
};

// A driver without one entry point, under its core name and its "EXT" one.
const char* lacking;
void* loader_lacking_one(const char* name) {
    const size_t n = strlen(lacking);
    if (strncmp(name, lacking, n) == 0 && (name[n] == 0 || strcmp(name + n, "EXT") == 0)) return nullptr;
    return SDL_GL_GetProcAddress(name);
}

// An older driver's framebuffer objects: only their "EXT" names.
void* loader_fbo_ext_only(const char* name) {
    for (const char* core : FBO_ENTRY_POINTS)
        if (strcmp(name, core) == 0) return nullptr;
    return SDL_GL_GetProcAddress(name);
}

// A driver whose shader log is never written, even when a shader does not compile.
void APIENTRY shader_log_unwritten(GLuint, GLsizei, GLsizei*, GLchar*) {}
void* loader_shader_log_unwritten(const char* name) {
    if (strcmp(name, "glGetShaderInfoLog") == 0) return reinterpret_cast<void*>(shader_log_unwritten);
    return SDL_GL_GetProcAddress(name);
}

class GlFunctions : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(gl_test_window());
        SDL_GL_MakeCurrent(gl_engine_window, gl_engine_context);
    }
    void TearDown() override {
        gl_proc_loader = SDL_GL_GetProcAddress;
        gl_glsl_functions_load();  // the driver's own entry points again
        gl_fbo_functions_load();
    }
};

TEST_F(GlFunctions, FramebufferObjectsAreTakenOnlyWhole) {
    const gl_fbo_functions none{};
    for (const char* name : FBO_ENTRY_POINTS) {
        SCOPED_TRACE(name);
        lacking = name;
        gl_proc_loader = loader_lacking_one;
        EXPECT_FALSE(gl_fbo_functions_load());
        EXPECT_EQ(memcmp(&gl_fbo, &none, sizeof none), 0) << "all left null";
    }
    gl_proc_loader = SDL_GL_GetProcAddress;
    EXPECT_TRUE(gl_fbo_functions_load());
    EXPECT_EQ(reinterpret_cast<void*>(gl_fbo.blit_framebuffer), SDL_GL_GetProcAddress("glBlitFramebuffer"));
}

TEST_F(GlFunctions, TheExtNamesServeWhereTheCoreOnesAreMissing) {
    gl_proc_loader = loader_fbo_ext_only;
    ASSERT_TRUE(gl_fbo_functions_load());
    EXPECT_EQ(reinterpret_cast<void*>(gl_fbo.gen_framebuffers), SDL_GL_GetProcAddress("glGenFramebuffersEXT"));
    EXPECT_EQ(reinterpret_cast<void*>(gl_fbo.blit_framebuffer), SDL_GL_GetProcAddress("glBlitFramebufferEXT"));
    EXPECT_EQ(gl_proc_lookup("glGenFramebuffers"), SDL_GL_GetProcAddress("glGenFramebuffersEXT"));
}

// A driver short of one GLSL entry point leaves the set as it was: a program built before
// keeps working.
TEST_F(GlFunctions, GlslIsTakenOnlyWhole) {
    ASSERT_TRUE(gl_glsl_functions_load());
    const gl_glsl_functions before = gl_glsl;
    for (const char* name : GLSL_ENTRY_POINTS) {
        SCOPED_TRACE(name);
        lacking = name;
        gl_proc_loader = loader_lacking_one;
        EXPECT_FALSE(gl_glsl_functions_load());
        EXPECT_EQ(memcmp(&gl_glsl, &before, sizeof before), 0);
    }
}

// A shader that does not compile gives 0 and the driver's message; a program that does
// not link, 0 and "link failed". One that builds is left out of use, so that the
// fixed-function drawing after it is not run through it.
TEST_F(GlFunctions, AProgramThatDoesNotBuildSaysWhy) {
    ASSERT_TRUE(gl_glsl_functions_load());
    const char* const fragment = "uniform sampler2D frame;\nvoid main() { gl_FragColor = texture2D(frame, gl_TexCoord[0].st); }\n";
    const struct {
        const char* what;
        const char* vertex;
        const char* fragment;
        const char* said;  // null: the driver's own message
    } cases[] = {
        {"vertex shader", "void main() { gl_Position = not_declared; }\n", fragment, nullptr},
        {"fragment shader", GL_PASS_VERTEX_SHADER, "void main() { gl_FragColor = vec4(1.0) }\n", nullptr},
        // Reads what no vertex shader writes: only the link can tell.
        {"link", GL_PASS_VERTEX_SHADER, "varying vec4 never_written;\nvoid main() { gl_FragColor = never_written; }\n",
         "link failed"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        char log[512];
        memset(log, 'x', sizeof log);
        log[sizeof log - 1] = 0;
        EXPECT_EQ(gl_program_build(c.vertex, c.fragment, log, sizeof log), 0u);
        if (c.said)
            EXPECT_STREQ(log, c.said);
        else
            EXPECT_NE(std::string(log).find("error"), std::string::npos) << log;
    }
    char log[512] = "";
    EXPECT_NE(gl_program_build(GL_PASS_VERTEX_SHADER, fragment, log, sizeof log), 0u);
    EXPECT_STREQ(log, "");
    GLint in_use = -1;
    glGetIntegerv(GL_CURRENT_PROGRAM, &in_use);
    EXPECT_EQ(in_use, 0);

    // A driver that writes no message leaves the log empty, not as the caller had it.
    gl_proc_loader = loader_shader_log_unwritten;
    ASSERT_TRUE(gl_glsl_functions_load());
    memset(log, 'x', sizeof log);
    log[sizeof log - 1] = 0;
    EXPECT_EQ(gl_program_build(cases[0].vertex, fragment, log, sizeof log), 0u);
    EXPECT_STREQ(log, "");
}

}  // namespace
