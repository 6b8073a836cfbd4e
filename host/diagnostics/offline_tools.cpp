/*
 * Command-line tools that work from dumps without running the game and return a process status of
 * 0, or 1 with one line on stderr. texttest and sprtest rasterise one frame's text or sprite layer
 * from its side files, with that frame's fog data, into a 640 x 480 PPM. geodump writes the quads
 * of the loaded frame dump as hex lines, gathered in memory and written in one go; geotest prints
 * one model's quads as seen by a fixed camera.
 */
#include "host/diagnostics/offline_tools.h"

#include "base/user_files.h"
#include "host/files/headless_picture.h"
#include "render/cz_fog.h"
#include "render/framedump_draw.h"
#include "render/model_walk.h"
#include "render/sprite_layer.h"
#include "render/text_layer.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

constexpr int TOOL_W = 640, TOOL_H = 480;
constexpr size_t TOOL_PIXELS = size_t(TOOL_W) * TOOL_H;
constexpr int32_t GEOTEST_ZOOM = 1920;
// Set on the view matrix entries 0, 4 and 8 by geotest_run.
constexpr int32_t ONE = 0x7FFF;

// A 640 x 480 RGBA picture and the fog state of a layer test, freed together.
struct layer_test_buffers {
    fog_state* fog;
    uint8_t* rgba;
    uint8_t* rgb;
};

// False if any one allocation fails; callers still call buffers_free, which frees whichever
// succeeded.
bool buffers_get(layer_test_buffers* b) {
    b->fog = static_cast<fog_state*>(malloc(sizeof(fog_state)));
    b->rgba = static_cast<uint8_t*>(malloc(TOOL_PIXELS * 4));
    b->rgb = static_cast<uint8_t*>(malloc(TOOL_PIXELS * 3));
    return b->fog && b->rgba && b->rgb;
}

void buffers_free(layer_test_buffers* b) {
    free(b->fog);
    free(b->rgba);
    free(b->rgb);
}

// The RGB picture as a 640 x 480 PPM; status 1 when it fails ("<tool>: cannot write ...").
int layer_picture_write(const char* out, const uint8_t* rgb, const char* tool) {
    return ppm_write(out, TOOL_W, TOOL_H, rgb, tool) ? 0 : 1;
}

}  // namespace

// The steps stop at the first failure, each with its own line, and the status stays 1; the cleanup
// after runs on every path.
int texttest_run(const layer_test& t) {
    layer_test_buffers b;
    int status = 1;
    text_input text{};
    if (!buffers_get(&b))
        fprintf(stderr, "texttest: out of memory\n");
    else if (!fog_dump_read(b.fog, t.dir, t.frame))
        fprintf(stderr, "texttest: no mixer data for frame %d\n", t.frame);
    else if (!text_dump_load(&text, t.dir, t.frame, nullptr, nullptr))
        fprintf(stderr, "texttest: no cgram/attr for frame %d\n", t.frame);
    else {
        text_layer_raster(&text, b.fog, b.rgba, true);
        // Pixel i takes RGBA bytes 4i..4i+2 into RGB bytes 3i..3i+2, dropping alpha.
        for (size_t i = 0; i < TOOL_PIXELS; i++) memcpy(b.rgb + 3 * i, b.rgba + 4 * i, 3);
        status = layer_picture_write(t.out, b.rgb, "texttest:");
        if (status == 0) printf("texttest: wrote %s\n", t.out);
    }
    text_input_free(&text);
    buffers_free(&b);
    return status;
}

// Pixels with alpha 0 become white; the others keep their colour, pass through the frame's fog
// table and are counted as sprite pixels.
int sprtest_run(const layer_test& t) {
    layer_test_buffers b;
    int status = 1;
    sprite_input sprites{};
    if (!buffers_get(&b))
        fprintf(stderr, "sprtest: out of memory\n");
    else if (!fog_dump_read(b.fog, t.dir, t.frame))
        fprintf(stderr, "sprtest: no mixer/fog data for frame %d\n", t.frame);
    else if (!sprite_dump_load(&sprites, t.dir, t.frame, nullptr))
        fprintf(stderr, "sprtest: no sprite data for frame %d\n", t.frame);
    else {
        sprites_raster_all(&sprites, b.fog, b.rgba, nullptr);
        long count = 0;
        for (size_t i = 0; i < TOOL_PIXELS; i++) {
            uint8_t* px = b.rgb + 3 * i;
            if (b.rgba[4 * i + 3] == 0) {
                px[0] = px[1] = px[2] = 255;
                continue;
            }
            count++;
            memcpy(px, b.rgba + 4 * i, 3);
            fog_lut_apply(b.fog, px);
        }
        status = layer_picture_write(t.out, b.rgb, "sprtest:");
        if (status == 0) printf("sprtest: %ld sprite pixels -> %s\n", count, t.out);
    }
    sprite_input_free(&sprites);
    buffers_free(&b);
    return status;
}

// Quads with two or fewer near vertices are skipped and at most 10 vertices are written; with
// near_count 12 the count field shows 12 & 15 = C while 10 vertices follow.
void geodump_write_quad(const quad_record* q, void* target) {
    geodump_target* t = static_cast<geodump_target*>(target);
    if (q->near_count <= 2) return;
    int n = q->near_count < 10 ? q->near_count : 10;
    fprintf(t->file, "%06X %06X %06X %01X %01X %01X %04X %01X", q->zsort & 0xFFFFFF, q->attr & 0xFFFFFF,
            q->colour & 0xFFFFFF, q->tex_format & 15, q->tex_bank & 15, q->attr_mode & 15, q->depth_index & 0xFFFF,
            uint32_t(q->near_count) & 15);
    for (int i = 0; i < n; i++) {
        const quad_vertex& v = q->near[i];
        fprintf(t->file, " %08X %08X %08X %08X %08X %08X", uint32_t(v.sx), uint32_t(v.sy), uint32_t(v.z),
                uint32_t(v.u16), uint32_t(v.v16), uint32_t(v.b16));
    }
    fputc('\n', t->file);
    t->lines++;
}

// Needs a loaded frame dump; the quads of its one frame are walked through geodump_write_quad.
int geodump_run(const char* out, const char* dump_path) {
    if (!dump_path || !framedump_active()) {
        fprintf(stderr, "--geodump requires --framedump <poly_fN.bin>\n");
        return 1;
    }
    // The lines are gathered in memory and written whole: a dump that fails leaves the
    // file at OUT as it was.
    char* text = nullptr;
    size_t size = 0;
    FILE* f = open_memstream(&text, &size);
    if (!f) {
        fprintf(stderr, "cannot write %s\n", out);
        return 1;
    }
    geodump_target t = {f, 0};
    fprintf(f, "# skyvolta geo stream v2 dump=%s\n", dump_path);
    framedump_step(geodump_write_quad, &t);
    // Closing the memory stream sets text and size to the gathered lines.
    bool gathered = fclose(f) == 0;
    // One line for a failure of any step, the door's own left out.
    bool written = gathered && user_file_write(out, text, size, nullptr);
    if (!written) fprintf(stderr, "cannot write %s\n", out);
    free(text);
    if (!written) return 1;
    printf("geodump: %d quads -> %s\n", t.lines, out);
    return 0;
}

// A vertex that is not valid prints as CLIP in place of its values.
void geotest_print_quad(const quad_record* q, void*) {
    printf("Q zsort=%06X color=%06X behind=%d", q->zsort, q->colour, int(q->behind));
    for (int k = 0; k < 4; k++) {
        const quad_vertex& v = q->src[k];
        if (v.valid)
            printf("  v%d=%d,%d,z=%d,u=%u,v=%u,b=%d", k, v.sx, v.sy, v.z, uint32_t(v.u), uint32_t(v.v), v.b);
        else
            printf("  v%d=CLIP", k);
    }
    putchar('\n');
}

// memset leaves every other camera field, shift included, at zero; the run always returns 0.
int geotest_run(int model) {
    geo_camera_record view;
    memset(&view, 0, sizeof view);
    view.m[0] = view.m[4] = view.m[8] = ONE;
    view.focal = GEOTEST_ZOOM;
    geo_camera_set(&view);
    printf("GEOTEST model=%d zoom=%d/%d\n", model, view.focal, view.shift);
    model_quads_emit(model, geotest_print_quad, nullptr);
    printf("GEOTEST end\n");
    return 0;
}
