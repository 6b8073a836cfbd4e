// OpenGL entry points beyond 1.1, fetched from the driver by name at run time, and the
// GLSL program builder that rests on them.
#pragma once
#include <SDL.h>
#include <SDL_opengl.h>
#include <cstddef>

// The name lookup behind every fetch: SDL_GL_GetProcAddress. Tests put a narrower
// one here to stand for a driver that lacks some entry points.
extern void* (*gl_proc_loader)(const char* name);

// The entry point under its core name, else with the suffix "EXT"; null when neither exists.
void* gl_proc_lookup(const char* core_name);

// The framebuffer-object entry points; all null until gl_fbo_functions_load succeeds.
struct gl_fbo_functions {
    PFNGLGENFRAMEBUFFERSPROC gen_framebuffers;
    PFNGLDELETEFRAMEBUFFERSPROC delete_framebuffers;
    PFNGLBINDFRAMEBUFFERPROC bind_framebuffer;
    PFNGLGENRENDERBUFFERSPROC gen_renderbuffers;
    PFNGLDELETERENDERBUFFERSPROC delete_renderbuffers;
    PFNGLBINDRENDERBUFFERPROC bind_renderbuffer;
    PFNGLRENDERBUFFERSTORAGEPROC renderbuffer_storage;
    PFNGLFRAMEBUFFERRENDERBUFFERPROC framebuffer_renderbuffer;
    PFNGLFRAMEBUFFERTEXTURE2DPROC framebuffer_texture_2d;
    PFNGLCHECKFRAMEBUFFERSTATUSPROC check_framebuffer_status;
    PFNGLBLITFRAMEBUFFERPROC blit_framebuffer;
};
extern gl_fbo_functions gl_fbo;

// Looks up all eleven; true when every one was found, else false with all left null.
bool gl_fbo_functions_load();

// The GLSL entry points; all null until gl_glsl_functions_load succeeds.
struct gl_glsl_functions {
    PFNGLCREATESHADERPROC create_shader;
    PFNGLSHADERSOURCEPROC shader_source;
    PFNGLCOMPILESHADERPROC compile_shader;
    PFNGLGETSHADERIVPROC get_shader;
    PFNGLGETSHADERINFOLOGPROC shader_log;
    PFNGLCREATEPROGRAMPROC create_program;
    PFNGLATTACHSHADERPROC attach_shader;
    PFNGLLINKPROGRAMPROC link_program;
    PFNGLGETPROGRAMIVPROC get_program;
    PFNGLUSEPROGRAMPROC use_program;
    PFNGLGETUNIFORMLOCATIONPROC uniform_location;
    PFNGLUNIFORM1IPROC uniform1i;
    PFNGLACTIVETEXTUREPROC active_texture;
};
extern gl_glsl_functions gl_glsl;

// Looks up all thirteen under their core names; true when every one was found, else
// false with the set left as it was (a program built before keeps working).
bool gl_glsl_functions_load();

// The vertex shader of a full-picture pass: the fixed-function position and texture
// coordinates 0.
extern const char* const GL_PASS_VERTEX_SHADER;

// A program of the two sources (the GLSL entry points loaded), its sampler uniforms
// "frame" on texture unit 0 and, when present, "lut" on unit 1. 0 when a shader does
// not compile (its info log into `log`) or the program does not link ("link failed").
GLuint gl_program_build(const char* vertex_source, const char* fragment_source, char* log, size_t log_size);
