/*
 * Turns one frame dump into a picture without the live walk. engine_frame_intake runs the dump's
 * words through the packet decoder into the collected quad list, which grows and is kept between
 * frames. engine_frame_present then paints that list with the frame renderer's painter, fade and
 * text, and ends with the final colour stage. The colour stage picks a GLSL program or the
 * fixed-function pixel maps on first use, and keeps its textures and read-back buffer in post
 * between frames. Intake must run before present, because present only reads what intake
 * collected.
 */
#include "render/engine_frame.h"

#include "base/env_switch.h"
#include "render/cz_fog.h"
#include "render/dl_packet_decode.h"
#include "render/frame_render.h"
#include "render/framedump_draw.h"
#include "render/gl_functions.h"
#include "render/screen_quads.h"
#include "render/wide_margins.h"

#include <SDL.h>
#include <SDL_opengl.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// Stays unchosen until the first post_stage_apply or post_stage_prepare calls post_method_choose.
post_stage_method post_method = POST_UNCHOSEN;

namespace {

// The first capacity of the collected list, which then doubles: 8192, 16384, 32768 and so on.
constexpr int32_t COLLECT_FIRST = 8192;
constexpr int LUT_ENTRIES = 256;
constexpr double BOARD_SCREEN_H = 480;

struct collected_list {
    quad_record* quads;
    int32_t count, capacity;
};
collected_list collected;

// ---- Final colour stage --------------------------------------------------------------
struct post_state {
    GLuint program;
    GLuint frame_texture, lut_texture;
    int frame_w, frame_h;
    uint8_t* pixels;  // the pixel maps' read-back, kept
    size_t pixels_size;
};
post_state post;

// The texel centres of a 256-wide table: k = c x 255/256 + 0.5/256.
const char* const POST_FRAGMENT = R"(
uniform sampler2D frame;
uniform sampler2D lut;
void main() {
    vec3 k = texture2D(frame, gl_TexCoord[0].st).rgb * (255.0 / 256.0) + 0.5 / 256.0;
    gl_FragColor = vec4(texture2D(lut, vec2(k.r, 0.5)).r, texture2D(lut, vec2(k.g, 0.5)).g,
                        texture2D(lut, vec2(k.b, 0.5)).b, 1.0);
}
)";

// program stays 0 when the GLSL entry points do not load or the build fails, and that 0 selects
// the pixel-map fallback; any build log is printed even when the build succeeds.
void post_method_choose() {
    char log[512] = "";
    post.program = 0;
    if (gl_glsl_functions_load()) post.program = gl_program_build(GL_PASS_VERTEX_SHADER, POST_FRAGMENT, log, sizeof log);
    if (log[0]) fprintf(stderr, "[POST] shader: %s\n", log);
    post_method = post.program ? POST_GLSL : POST_PIXEL_MAP;
    fprintf(stderr, "[POST] final colour stage: %s\n", post_method == POST_GLSL ? "GLSL" : "pixel map (slow)");
}

// Creates the texture on first call with nearest filtering and edge clamping, so each table entry
// and frame pixel is sampled exactly; either way it leaves the texture bound to the active unit.
GLuint nearest_texture(GLuint* texture) {
    if (!*texture) {
        glGenTextures(1, texture);
        glBindTexture(GL_TEXTURE_2D, *texture);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    }
    glBindTexture(GL_TEXTURE_2D, *texture);
    return *texture;
}

// The framebuffer into the frame texture (reallocated when the size changes).
void frame_copy(int width, int height) {
    nearest_texture(&post.frame_texture);
    // Storage is reallocated only when the size changes; otherwise the copy reuses the existing
    // texture.
    if (post.frame_w != width || post.frame_h != height) {
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        post.frame_w = width, post.frame_h = height;
    }
    glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 0, 0, width, height);
}

void glsl_apply(const uint8_t* const tables[3], int width, int height) {
    const gl_glsl_functions& g = gl_glsl;
    // Interleaves the three channel tables into one 256 x 1 RGB row: texel i holds (red[i],
    // green[i], blue[i]).
    uint8_t rgb[LUT_ENTRIES * 3];
    for (int i = 0; i < LUT_ENTRIES; i++)
        for (int c = 0; c < 3; c++) rgb[3 * i + c] = tables[c][i];
    // The table goes on unit 1 and unit 0 is made active again, so frame_copy binds the frame
    // texture on unit 0.
    g.active_texture(GL_TEXTURE1);
    nearest_texture(&post.lut_texture);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB8, LUT_ENTRIES, 1, 0, GL_RGB, GL_UNSIGNED_BYTE, rgb);
    g.active_texture(GL_TEXTURE0);
    frame_copy(width, height);
    g.use_program(post.program);
    fullscreen_quad_draw();
    g.use_program(0);
}

// The framebuffer is read back through the maps and uploaded as the frame texture: the
// pixel transfer of a texture copy is not dependable on every driver.
void pixel_map_apply(const uint8_t* const tables[3], int width, int height) {
    const GLenum maps[3] = {GL_PIXEL_MAP_R_TO_R, GL_PIXEL_MAP_G_TO_G, GL_PIXEL_MAP_B_TO_B};
    for (int c = 0; c < 3; c++) {
        float values[LUT_ENTRIES];
        // Map entries are normalised: table value 255 becomes 1.0 and 128 becomes about 0.502.
        for (int i = 0; i < LUT_ENTRIES; i++) values[i] = tables[c][i] / 255.0f;
        glPixelMapfv(maps[c], LUT_ENTRIES, values);
    }
    size_t bytes = size_t(width) * size_t(height) * 4;
    // The read-back buffer only grows; if realloc fails the stage is skipped for this frame and
    // the old buffer is kept.
    if (post.pixels_size < bytes) {
        auto* grown = static_cast<uint8_t*>(realloc(post.pixels, bytes));
        if (!grown) return;
        post.pixels = grown;
        post.pixels_size = bytes;
    }
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    // Colour mapping is switched on only around the read, so no later pixel transfer passes
    // through the maps.
    glPixelTransferi(GL_MAP_COLOR, GL_TRUE);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, post.pixels);
    glPixelTransferi(GL_MAP_COLOR, GL_FALSE);
    nearest_texture(&post.frame_texture);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, post.pixels);
    // This upload replaced the frame texture's storage outside frame_copy, so the recorded size is
    // zeroed to force the next GLSL copy to reallocate.
    post.frame_w = post.frame_h = 0;  // the GLSL copy reallocates
    fullscreen_quad_draw();
}

}  // namespace

int32_t quad_sink_collect(const quad_record* quad) {
    static const bool band_off = env_present("ENG_GUARDBAND_OFF");
    // Dropping a record returns the unchanged count, not 0, so callers can tell a dropped record
    // from a failed grow.
    if (!band_off && quad->band_count < 0) return collected.count;
    if (collected.count == collected.capacity) {
        int32_t capacity = collected.capacity ? collected.capacity * 2 : COLLECT_FIRST;
        auto* grown = static_cast<quad_record*>(realloc(collected.quads, sizeof(quad_record) * size_t(capacity)));
        // When the list cannot grow, the record is lost and the list keeps its contents and
        // capacity.
        if (!grown) return 0;
        collected.quads = grown;
        collected.capacity = capacity;
    }
    quad_record& q = collected.quads[collected.count];
    q = *quad;
    if (!band_off && quad->band_count > 0) {
        memcpy(q.near, quad->band, sizeof q.near);
        q.near_count = quad->band_count;
    }
    // seq is the record's index in the list: the first kept record gets 0.
    q.seq = uint32_t(collected.count);
    return ++collected.count;
}

void quad_sink_collect_to(const quad_record* quad, void*) {
    quad_sink_collect(quad);
}

const quad_record* engine_quads() {
    return collected.quads;
}

int32_t engine_quad_count() {
    return collected.count;
}

void post_stage_apply(const uint8_t* red, const uint8_t* green, const uint8_t* blue, int width, int height) {
    // A zero or negative size does nothing, not even choose the method.
    if (width <= 0 || height <= 0) return;
    if (post_method == POST_UNCHOSEN) post_method_choose();
    // Blending, alpha test, scissor and depth are switched off so the full-screen quad replaces
    // every pixel with its mapped colour.
    glDisable(GL_BLEND);
    glDisable(GL_ALPHA_TEST);
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_DEPTH_TEST);
    glViewport(0, 0, width, height);
    const uint8_t* const tables[3] = {red, green, blue};
    if (post_method == POST_GLSL)
        glsl_apply(tables, width, height);
    else
        pixel_map_apply(tables, width, height);
}

void post_stage_prepare() {
    uint8_t identity[LUT_ENTRIES];
    for (int i = 0; i < LUT_ENTRIES; i++) identity[i] = uint8_t(i);
    // One pixel keeps the warm-up cheap, yet the program is chosen, built and run once.
    post_stage_apply(identity, identity, identity, 1, 1);
}

int engine_frame_intake() {
    // Only the count is reset, so the capacity and buffer are reused; the decoder's focal, shift
    // and offset outputs are discarded.
    collected.count = 0;
    int32_t focal = 0, shift = 0, ox = 0, oy = 0;
    dl_decode_request request = {0, 0, &focal, &shift, &ox, &oy};
    return dl_packet_decode(framedump_word, &request, quad_sink_collect_to, nullptr);
}

void engine_frame_present(int width, int height) {
    uint8_t bg[3] = {0, 0, 0};
    // clear_colour_from_mixer writes nothing when the mixer state is invalid, so the clear stays
    // black.
    clear_colour_from_mixer(&bg[0], &bg[1], &bg[2]);
    glViewport(0, 0, width, height);
    glDisable(GL_SCISSOR_TEST);
    glClearColor(bg[0] / 255.0f, bg[1] / 255.0f, bg[2] / 255.0f, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    glEnable(GL_ALPHA_TEST);
    glAlphaFunc(GL_GREATER, 0.1f);
    glDisable(GL_DEPTH_TEST);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // The same 640 x 480 screen space as the live frame: x spans the HUD margins and y runs from 0
    // at the top to 480 at the bottom.
    glOrtho(hud_margin_left, hud_margin_right, BOARD_SCREEN_H, 0, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glDisable(GL_TEXTURE_2D);
    frame_paint(collected.quads, collected.count, framedump_sprite_state(), frame_draw_context());
    frame_fade_draw();
    frame_text_draw(framedump_text_state());
    // The colour stage runs only when the mixer state is valid and its table is in use.
    if (fog_current_valid && fog_current.lut_active)
        post_stage_apply(fog_current.lut[0], fog_current.lut[1], fog_current.lut[2], width, height);
}
