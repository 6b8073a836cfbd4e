#include "render/render_target.h"

#include "render/gl_functions.h"
#include "render/screen_quads.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

enum fbo_availability { fbo_undecided, fbo_available, fbo_missing };

constexpr GLenum FRAMEBUFFER_FLIP_Y = 0x8BBB;  // GL_MESA_framebuffer_flip_y's parameter

// The present's pass: the target's texel, unchanged. A software renderer copies the
// pixels of such a pass straight through when nothing else is attached to the window.
const char* const PRESENT_FRAGMENT = R"(
uniform sampler2D frame;
void main() {
    gl_FragColor = texture2D(frame, gl_TexCoord[0].st);
}
)";

struct target_state {
    fbo_availability fbo = fbo_undecided;
    GLuint framebuffer = 0, colour = 0, depth = 0;  // colour is a texture, depth a renderbuffer
    int w = 0, h = 0;
    bool rows_top_first = false;  // the texture holds the picture's top row first
    bool active = false;  // this frame draws into the target
    bool program_tried = false;
    GLuint present_program = 0;  // 0: the present blits
    uint8_t* pixels = nullptr;  // the colour tables' read-back, kept
    size_t pixels_size = 0;
};

target_state target;

}  // namespace

// The bound framebuffer made to keep its rows top first, as a window's framebuffer does,
// where the driver offers it: a software rasteriser steps its interpolation from its own
// tile origins, so only then does a picture drawn into the target equal, pixel for pixel,
// the one drawn straight into a window. True when it does.
static bool rows_top_first_set() {
    const char* all = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
    const char* name = "GL_MESA_framebuffer_flip_y";
    size_t n = strlen(name);
    bool listed = false;
    for (const char* p = all; p && (p = strstr(p, name)) != nullptr; p += n)
        listed |= (p == all || p[-1] == ' ') && (p[n] == ' ' || p[n] == 0);
    auto parameter = reinterpret_cast<PFNGLFRAMEBUFFERPARAMETERIPROC>(gl_proc_loader("glFramebufferParameteri"));
    if (!listed || !parameter) return false;
    parameter(GL_FRAMEBUFFER, FRAMEBUFFER_FLIP_Y, GL_TRUE);
    return true;
}

static void drawable_size(SDL_Window* window, int* w, int* h) {
    SDL_GL_GetDrawableSize(window, w, h);
    if (*w <= 0 || *h <= 0) SDL_GetWindowSize(window, w, h);
}

static void target_delete() {
    if (target.framebuffer) gl_fbo.delete_framebuffers(1, &target.framebuffer);
    if (target.colour) glDeleteTextures(1, &target.colour);
    if (target.depth) gl_fbo.delete_renderbuffers(1, &target.depth);
    target.framebuffer = target.colour = target.depth = 0;
    target.w = target.h = 0;
}

// Makes a w x h target with an 8-bit RGBA colour texture and a 24-bit depth
// renderbuffer; false (and no target) when the driver calls it incomplete.
static bool target_create(int w, int h, bool announce) {
    glGenTextures(1, &target.colour);
    glBindTexture(GL_TEXTURE_2D, target.colour);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    // Given in the window's BGRA byte order, a software renderer keeps the texture in it:
    // read-backs, uploads and the present are then plain copies.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, w, h, 0, GL_BGRA, GL_UNSIGNED_BYTE, nullptr);
    glBindTexture(GL_TEXTURE_2D, 0);
    gl_fbo.gen_framebuffers(1, &target.framebuffer);
    gl_fbo.gen_renderbuffers(1, &target.depth);
    gl_fbo.bind_renderbuffer(GL_RENDERBUFFER, target.depth);
    gl_fbo.renderbuffer_storage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, w, h);
    gl_fbo.bind_renderbuffer(GL_RENDERBUFFER, 0);
    gl_fbo.bind_framebuffer(GL_FRAMEBUFFER, target.framebuffer);
    gl_fbo.framebuffer_texture_2d(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, target.colour, 0);
    gl_fbo.framebuffer_renderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, target.depth);
    target.rows_top_first = rows_top_first_set();
    GLenum status = gl_fbo.check_framebuffer_status(GL_FRAMEBUFFER);
    if (status != GL_FRAMEBUFFER_COMPLETE) {
        fprintf(stderr, "[DISPLAY] %dx%d render target incomplete (0x%x): drawing to the window\n", w, h, status);
        target_delete();
        return false;
    }
    target.w = w;
    target.h = h;
    if (announce) fprintf(stderr, "[DISPLAY] render target %dx%d\n", w, h);
    return true;
}

// True when the target of the wanted size is bound for this frame.
static bool target_bind(int want_w, int want_h, bool announce) {
    if (target.fbo == fbo_undecided) {
        if (gl_fbo_functions_load()) {
            target.fbo = fbo_available;
        } else {
            fprintf(stderr, "[DISPLAY] no framebuffer objects: resolution follows the window\n");
            target.fbo = fbo_missing;
        }
    }
    if (target.fbo != fbo_available) return false;
    if (target.framebuffer && target.w == want_w && target.h == want_h) {
        gl_fbo.bind_framebuffer(GL_FRAMEBUFFER, target.framebuffer);
        return true;
    }
    target_delete();
    return target_create(want_w, want_h, announce);
}

void render_target_begin(SDL_Window* window, int want_w, int want_h, int* out_w, int* out_h) {
    int dw, dh;
    drawable_size(window, &dw, &dh);
    target.active = false;
    bool own_size = want_w > 0 && want_h > 0 && (want_w != dw || want_h != dh);
    int w = own_size ? want_w : dw, h = own_size ? want_h : dh;
    if (w > 0 && h > 0 && target_bind(w, h, own_size)) {
        target.active = true;
        *out_w = w;
        *out_h = h;
        return;
    }
    if (target.fbo == fbo_available) gl_fbo.bind_framebuffer(GL_FRAMEBUFFER, 0);
    *out_w = dw;
    *out_h = dh;
}

present_rect present_rect_fit(int tw, int th, int dw, int dh, bool stretch) {
    present_rect r{0, 0, dw, dh, false};
    if (!stretch && tw > 0 && th > 0) {
        double aspect = double(tw) / th;
        int h = int(std::lround(dw / aspect));
        if (h > dh) {
            r.w = int(std::lround(double(dh) * tw / th));
            r.x = (dw - r.w) / 2;
        } else {
            r.h = h;
            r.y = (dh - h) / 2;
        }
    }
    bool whole = tw > 0 && th > 0 && r.w % tw == 0 && r.h % th == 0;
    r.linear = !whole;
    return r;
}

// The target's texture drawn over the bound viewport by the present's pass.
static void texture_pass(bool linear) {
    GLint filter = linear ? GL_LINEAR : GL_NEAREST;
    glDisable(GL_BLEND);
    glDisable(GL_ALPHA_TEST);
    glDisable(GL_DEPTH_TEST);
    glBindTexture(GL_TEXTURE_2D, target.colour);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
    gl_glsl.use_program(target.present_program);
    fullscreen_quad_draw(1, 1, target.rows_top_first);
    gl_glsl.use_program(0);
    glBindTexture(GL_TEXTURE_2D, 0);
}

void render_target_present_rect(SDL_Window* window, int x, int y, int w, int h, bool linear) {
    if (!target.active) return;
    target.active = false;
    if (!target.program_tried) {
        target.program_tried = true;
        char log[512] = "";
        if (gl_glsl_functions_load())
            target.present_program = gl_program_build(GL_PASS_VERTEX_SHADER, PRESENT_FRAGMENT, log, sizeof log);
        if (log[0]) fprintf(stderr, "[DISPLAY] present shader: %s -- the present blits\n", log);
    }
    int dw, dh;
    drawable_size(window, &dw, &dh);
    gl_fbo.bind_framebuffer(GL_FRAMEBUFFER, 0);
    glDisable(GL_SCISSOR_TEST);
    glViewport(0, 0, dw, dh);
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    // GL counts rows from the bottom; the rectangle is given from the top.
    int y0 = dh - y - h;
    if (target.present_program) {
        glViewport(x, y0, w, h);
        texture_pass(linear);
        glViewport(0, 0, dw, dh);
        return;
    }
    gl_fbo.bind_framebuffer(GL_READ_FRAMEBUFFER, target.framebuffer);
    gl_fbo.bind_framebuffer(GL_DRAW_FRAMEBUFFER, 0);
    gl_fbo.blit_framebuffer(0, 0, target.w, target.h, x, y0, x + w, y0 + h, GL_COLOR_BUFFER_BIT,
                            linear ? GL_LINEAR : GL_NEAREST);
    gl_fbo.bind_framebuffer(GL_FRAMEBUFFER, 0);
}

void render_target_present(SDL_Window* window, bool stretch) {
    if (!target.active) return;
    int dw, dh;
    drawable_size(window, &dw, &dh);
    present_rect r = present_rect_fit(target.w, target.h, dw, dh, stretch);
    render_target_present_rect(window, r.x, r.y, r.w, r.h, r.linear);
}

bool render_target_tables_apply(const uint8_t* red, const uint8_t* green, const uint8_t* blue) {
    if (!target.active) return false;
    size_t bytes = size_t(target.w) * size_t(target.h) * 4;
    if (target.pixels_size < bytes) {
        auto* grown = static_cast<uint8_t*>(realloc(target.pixels, bytes));
        if (!grown) return false;
        target.pixels = grown;
        target.pixels_size = bytes;
    }
    // The texture's own rows, read and written back in the same order.
    uint8_t* p = target.pixels;
    glBindTexture(GL_TEXTURE_2D, target.colour);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_BGRA, GL_UNSIGNED_BYTE, p);
    for (size_t i = 0; i < bytes; i += 4) {
        p[i] = blue[p[i]];
        p[i + 1] = green[p[i + 1]];
        p[i + 2] = red[p[i + 2]];
    }
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, target.w, target.h, GL_BGRA, GL_UNSIGNED_BYTE, p);
    glBindTexture(GL_TEXTURE_2D, 0);
    return true;
}

void render_target_reset() {
    if (target.fbo == fbo_available) {
        gl_fbo.bind_framebuffer(GL_FRAMEBUFFER, 0);
        target_delete();
    }
    free(target.pixels);
    target = target_state{};
}
