#include "render/picture_present.h"

#include "board/board_memory.h"
#include "board/palette_mixer.h"
#include "render/cz_fog.h"
#include "render/engine_frame.h"
#include "render/frame_render.h"
#include "render/framedump_draw.h"
#include "render/render_target.h"
#include "render/renderer_switches.h"
#include "render/wide_margins.h"

#include <SDL_opengl.h>
#include <cstdio>

bool gl_renderer_software;

namespace {

constexpr double FALLBACK_ASPECT = 4.0 / 3.0;  // a wide target too narrow for wide margins

// The frame's target as picture_target_begin left it, for the present.
struct target_frame {
    int w, h;
    bool stretch;
    GLint picture[4];  // the viewport of the picture within the target
};
target_frame frame_target;

// The picture's viewport, kept for the letterbox: the driver is never asked back for it.
void picture_viewport_set(GLint x, GLint y, GLint w, GLint h) {
    glViewport(x, y, w, h);
    frame_target.picture[0] = x, frame_target.picture[1] = y, frame_target.picture[2] = w, frame_target.picture[3] = h;
}

// The render target at the wanted size (its size in the frame's record) and the viewport
// of the picture's aspect within it; a wide aspect widens the HUD margins instead. Gives
// the aspect in force (0: stretch).
float target_viewport_set(SDL_Window* window, int want_w, int want_h, float aspect) {
    int w = 0, h = 0;
    render_target_begin(window, want_w, want_h, &w, &h);
    frame_target.w = w;
    frame_target.h = h;
    glDisable(GL_SCISSOR_TEST);
    picture_viewport_set(0, 0, w, h);
    hud_margin_left = 0;
    hud_margin_right = 640;
    h = h > 0 ? h : 1;
    if (aspect < 0) {
        int m = int((double(w) * 480 / h - 640) / 2 + 0.5);
        if (m >= 1) {
            hud_margin_left = -m;
            hud_margin_right = 640 + m;
            return aspect;
        }
        aspect = float(FALLBACK_ASPECT);
    }
    if (aspect > 0) {
        int vw = w, vh = int(w / aspect + 0.5);
        if (vh > h) {
            vh = h;
            vw = int(h * aspect + 0.5);
        }
        picture_viewport_set((w - vw) / 2, (h - vh) / 2, vw, vh);
    }
    return aspect;
}

// The window shows the board's video output, which ends in the mixer's colour table when
// it is in use; a picture that is not the board's goes without, and a table that gives
// every level back changes nothing. A software renderer (or a driver without the GLSL
// stage) looks the table up on the CPU in the render target. True when the table was
// applied over the target.
bool colour_stage_run(bool board_video) {
    const fog_state& f = fog_current;
    if (!fog_current_valid || !f.lut_active || !board_video || fog_lut_identity(&f)) return false;
    bool on_cpu = gl_renderer_software || post_method == POST_PIXEL_MAP;
    if (on_cpu && render_target_tables_apply(f.lut[0], f.lut[1], f.lut[2])) return true;
    post_stage_apply(f.lut[0], f.lut[1], f.lut[2], frame_target.w, frame_target.h);
    return true;
}

// The bars beside (or above and below) a picture of another aspect than the target.
void letterbox_clear() {
    const int width = frame_target.w, height = frame_target.h;
    const GLint* picture = frame_target.picture;
    const GLint x = picture[0], y = picture[1], w = picture[2], h = picture[3];
    const GLint bars[4][4] = {{0, 0, x, height}, {x + w, 0, width - x - w, height}, {0, 0, width, y},
                              {0, y + h, width, height - y - h}};
    glClearColor(0, 0, 0, 1);
    glEnable(GL_SCISSOR_TEST);
    for (const GLint* b : bars) {
        if (b[2] <= 0 || b[3] <= 0) continue;
        glScissor(b[0], b[1], b[2], b[3]);
        glClear(GL_COLOR_BUFFER_BIT);
    }
    glDisable(GL_SCISSOR_TEST);
}

}  // namespace

void picture_present_prepare() {
    if (gl_renderer_software)
        fprintf(stderr, "[POST] final colour stage: CPU table (software renderer)\n");
    else
        post_stage_prepare();
}

void picture_target_begin(SDL_Window* window, int want_w, int want_h, float aspect) {
    frame_target.stretch = target_viewport_set(window, want_w, want_h, aspect) == 0;
}

void picture_clear() {
    uint8_t dump_bg[3] = {0, 0, 0};
    const uint8_t* bg = mixer_registers + MIX_BACKGROUND;
    if (seam_test.active) {
        glClearColor(1, 0, 1, 1);
    } else {
        if (framedump_active()) {
            clear_colour_from_mixer(&dump_bg[0], &dump_bg[1], &dump_bg[2]);
            bg = dump_bg;
        }
        if (!bg[0] && !bg[1] && !bg[2] && host_frame < 2)
            glClearColor(0, 0, 0.1f, 1);
        else
            glClearColor(bg[0] / 255.0f, bg[1] / 255.0f, bg[2] / 255.0f, 1);
    }
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

bool picture_present(SDL_Window* window, bool board_video, void (*colour_stage_done)()) {
    bool staged = colour_stage_run(board_video);
    if (colour_stage_done) colour_stage_done();
    letterbox_clear();
    render_target_present(window, frame_target.stretch);
    return staged;
}

void drawing_finish() {
    glFinish();
}
