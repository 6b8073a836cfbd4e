/*
 * Fetches OpenGL entry points by name through a replaceable loader into two global tables and
 * builds GLSL programs with them. Each table is filled only when every one of its lookups
 * succeeds. The framebuffer set also accepts the "EXT" spelling of a name, while the GLSL set
 * accepts core names only. gl_program_build depends on gl_glsl_functions_load having succeeded
 * first, and returns 0 when it has not.
 */
#include "render/gl_functions.h"

#include <cstdio>

static void* sdl_proc_address(const char* name) { return SDL_GL_GetProcAddress(name); }

// Every lookup reads this pointer at call time, so replacing it affects the next load call and not
// tables already filled.
void* (*gl_proc_loader)(const char* name) = sdl_proc_address;
gl_fbo_functions gl_fbo;
gl_glsl_functions gl_glsl;

const char* const GL_PASS_VERTEX_SHADER = R"(
void main() {
    gl_TexCoord[0] = gl_MultiTexCoord0;
    gl_Position = ftransform();
}
)";

void* gl_proc_lookup(const char* core_name) {
    if (void* p = gl_proc_loader(core_name)) return p;
    // The longest name fetched here, "glFramebufferRenderbuffer", plus "EXT" and the terminator
    // fits easily. A longer name would be truncated by snprintf and its lookup would simply fail.
    char ext_name[96];
    snprintf(ext_name, sizeof ext_name, "%sEXT", core_name);
    return gl_proc_loader(ext_name);
}

template <typename F>
static bool fetch(F* out, const char* name, bool ext_too) {
    *out = reinterpret_cast<F>(ext_too ? gl_proc_lookup(name) : gl_proc_loader(name));
    return *out != nullptr;
}

bool gl_fbo_functions_load() {
    gl_fbo_functions f;
    // Using &= instead of && lets the lookups keep running after a miss, so all eleven are
    // attempted every time.
    bool all = fetch(&f.gen_framebuffers, "glGenFramebuffers", true);
    all &= fetch(&f.delete_framebuffers, "glDeleteFramebuffers", true);
    all &= fetch(&f.bind_framebuffer, "glBindFramebuffer", true);
    all &= fetch(&f.gen_renderbuffers, "glGenRenderbuffers", true);
    all &= fetch(&f.delete_renderbuffers, "glDeleteRenderbuffers", true);
    all &= fetch(&f.bind_renderbuffer, "glBindRenderbuffer", true);
    all &= fetch(&f.renderbuffer_storage, "glRenderbufferStorage", true);
    all &= fetch(&f.framebuffer_renderbuffer, "glFramebufferRenderbuffer", true);
    all &= fetch(&f.framebuffer_texture_2d, "glFramebufferTexture2D", true);
    all &= fetch(&f.check_framebuffer_status, "glCheckFramebufferStatus", true);
    all &= fetch(&f.blit_framebuffer, "glBlitFramebuffer", true);
    // A partial set is never published: one miss clears every member, so testing any single
    // pointer shows whether the whole set is usable.
    gl_fbo = all ? f : gl_fbo_functions{};
    return all;
}

bool gl_glsl_functions_load() {
    gl_glsl_functions g;
    bool all = fetch(&g.create_shader, "glCreateShader", false);
    all &= fetch(&g.shader_source, "glShaderSource", false);
    all &= fetch(&g.compile_shader, "glCompileShader", false);
    all &= fetch(&g.get_shader, "glGetShaderiv", false);
    all &= fetch(&g.shader_log, "glGetShaderInfoLog", false);
    all &= fetch(&g.create_program, "glCreateProgram", false);
    all &= fetch(&g.attach_shader, "glAttachShader", false);
    all &= fetch(&g.link_program, "glLinkProgram", false);
    all &= fetch(&g.get_program, "glGetProgramiv", false);
    all &= fetch(&g.use_program, "glUseProgram", false);
    all &= fetch(&g.uniform_location, "glGetUniformLocation", false);
    all &= fetch(&g.uniform1i, "glUniform1i", false);
    all &= fetch(&g.active_texture, "glActiveTexture", false);
    if (all) gl_glsl = g;
    return all;
}

// On success returns the shader object; on failure returns 0 with the driver's info log in `log`.
static GLuint shader_compile(GLenum kind, const char* source, char* log, size_t log_size) {
    const gl_glsl_functions& g = gl_glsl;
    GLuint s = g.create_shader(kind);
    g.shader_source(s, 1, &source, nullptr);
    g.compile_shader(s);
    GLint ok = 0;
    g.get_shader(s, GL_COMPILE_STATUS, &ok);
    if (ok) return s;
    // Pre-terminating the log leaves an empty string if the driver writes nothing; the size check
    // keeps a zero-length buffer untouched.
    if (log_size) log[0] = 0;
    g.shader_log(s, GLsizei(log_size), nullptr, log);
    return 0;
}

GLuint gl_program_build(const char* vertex_source, const char* fragment_source, char* log, size_t log_size) {
    const gl_glsl_functions& g = gl_glsl;
    if (!g.create_program) return 0;
    GLuint vertex = shader_compile(GL_VERTEX_SHADER, vertex_source, log, log_size);
    // The fragment shader is compiled only if the vertex shader succeeded, so `log` always holds
    // the message of the first shader that failed.
    GLuint fragment = vertex ? shader_compile(GL_FRAGMENT_SHADER, fragment_source, log, log_size) : 0;
    if (!fragment) return 0;
    GLuint p = g.create_program();
    g.attach_shader(p, vertex);
    g.attach_shader(p, fragment);
    g.link_program(p);
    GLint linked = 0;
    g.get_program(p, GL_LINK_STATUS, &linked);
    if (!linked) {
        // A link failure reports this fixed text rather than the driver's program log.
        snprintf(log, log_size, "link failed");
        return 0;
    }
    // glUniform applies to the program currently in use, so the program is bound while its
    // samplers are set and unbound afterwards, leaving no program active.
    g.use_program(p);
    // "frame" is set unconditionally; if the shader lacks it the location is -1, which GL ignores
    // without an error.
    g.uniform1i(g.uniform_location(p, "frame"), 0);
    GLint lut = g.uniform_location(p, "lut");
    if (lut >= 0) g.uniform1i(lut, 1);
    g.use_program(0);
    return p;
}
