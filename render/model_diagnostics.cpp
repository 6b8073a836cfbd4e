/*
 * Provides model diagnostics switched on by environment variables, plus a fallback that draws a
 * model's quads directly from point ROM. The blink log gathers per-code counts during a frame
 * through blink_model_seen, blink_add_quads and blink_quads_drawn. blink_frame_report then writes
 * WATCH, CULLED and PARTIAL lines, snapshots the counts for codes_log, clears them and sets the
 * next frame number. Placement logging writes one TSV row per code per game state and sub-state,
 * then draws the model in immediate mode under a per-frame quad budget. Distance samples collect
 * up to a cap until dist_stats_report prints and empties them. model_diagnostics_reset closes
 * every file and returns all state to off.
 */
#include "render/model_diagnostics.h"

#include "base/env_switch.h"
#include "base/rom_files.h"
#include "base/run_flags.h"
#include "base/user_files.h"
#include "board/board_memory.h"
#include "board/display_list.h"
#include "board/dspram.h"
#include "board/game_state_ram.h"
#include "board/wram.h"
#include "render/dl_walker.h"
#include "render/graphics_rom.h"
#include "render/point_words.h"
#include "render/texture_atlas.h"
#include "render/texture_cache.h"

#include <SDL_opengl.h>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

// Sets the player's cell in WATCH lines as x/cell + 8*(z/cell). For example, x = 0x30000 and z =
// 0x18000 give 2 + 8*1 = 10.
constexpr int32_t TERRAIN_CELL = 0x18000;

// ---- Blink and watch log ------------------------------------------------------------
struct blink_code {
    // run_first is the first frame of the current run of presence; last_blink is the frame of the
    // last BLINK line, 0 when there has been none.
    uint32_t last_seen, run_first, last_blink;
    uint32_t drawn, behind, culled, clipped;  // this frame
    // Holds the last frame's drawn-quad count and that frame's number, which drawing_report
    // compares against for CULLED and PARTIAL lines.
    uint32_t last_drawn_quads, last_drawn_frame;
    bool ever_seen, seen;  // seen: this frame
};

struct blink_log_state {
    FILE* log;  // null: off
    user_file_stream file;  // the log's own file, when it has one
    uint32_t gap, minimum;
    uint32_t frame;  // the blink frame number
    blink_code codes[DIAG_CODES];
    // A snapshot taken before the per-frame counters are cleared, so codes_log can print the last
    // completed frame at any time.
    uint32_t codes_quads[DIAG_CODES];  // the last reported frame, for the CODES line
    bool codes_seen[DIAG_CODES];
    uint32_t codes_frame;
    bool codes_recorded;
    int32_t watch_lo = -1, watch_hi = -1;  // -1: off
    // Indexes WATCH_LOG_TEXT and WATCH_PAUSE_TEXT: 0 means no member was emitted, 1 means emitted
    // with no quads, 2 means drawing. Starting at -1 guarantees the first report prints.
    int watch_verdict = -1;                // -1 before the first report
    int watch_emitted, watch_quads;
    uint32_t watch_frame;
};
blink_log_state blink;

struct immediate_state {
    int budget_used;
};
immediate_state immediate;

// Is shared by all models within a frame and cleared by track_models_budget_reset.
constexpr int IMMEDIATE_FRAME_BUDGET = 5000;

bool code_ok(int32_t code) {
    return code >= 0 && code < DIAG_CODES;
}

// Flushes through the stream when the log has its own file; otherwise the log is stderr.
void log_flush() {
    if (blink.file.file) user_file_stream_flush(&blink.file);
    else fflush(blink.log);
}

const char* const WATCH_LOG_TEXT[3] = {"GONE      - not one member reached the geometry stage (GAME LOGIC)",
                                       "NO QUADS  - emitted, every quad culled or clipped (RENDERER)", "drawing"};
const char* const WATCH_PAUSE_TEXT[3] = {"NOT EMITTED -- the game never put it in the display list (GAME LOGIC)",
                                         "EMITTED, 0 QUADS DRAWN -- all culled or clipped (RENDERER)",
                                         "drawing normally"};

void watch_report(uint32_t f) {
    int emitted = 0, quads = 0;
    // Clamps the upper bound to the last code so a wide watch range cannot index past codes.
    int32_t hi = blink.watch_hi < DIAG_CODES - 1 ? blink.watch_hi : DIAG_CODES - 1;
    for (int32_t c = blink.watch_lo; c <= hi; c++) {
        if (!blink.codes[c].seen) continue;
        emitted++;
        quads += int(blink.codes[c].drawn);
    }
    int verdict = emitted == 0 ? 0 : quads > 0 ? 2 : 1;
    blink.watch_emitted = emitted, blink.watch_quads = quads, blink.watch_frame = f;
    // Logs only changes of verdict, so a steady state writes nothing. The counts stored above
    // still reach watch_pause_report.
    if (verdict == blink.watch_verdict) return;
    blink.watch_verdict = verdict;
    long x = wram_long(W_PLAYER_X), y = wram_long(W_PLAYER_Y), z = wram_long(W_PLAYER_Z);
    fprintf(blink.log, "WATCH f%-7u %d..%d -> %s   [%d emitted, %d quads]  player (%ld,%ld,%ld) cell %ld\n", f,
            blink.watch_lo, blink.watch_hi, WATCH_LOG_TEXT[verdict], emitted, quads, x, y, z,
            x / TERRAIN_CELL + 8 * (z / TERRAIN_CELL));
    log_flush();
}

void drawing_report(int32_t code, uint32_t f) {
    blink_code& b = blink.codes[code];
    // q is this frame's drawn count, p the count recorded on the last frame that drew.
    uint32_t q = b.drawn, p = b.last_drawn_quads;
    if (q == 0) {
        // Is called only for codes seen this frame, so q == 0 means emitted but fully rejected.
        // CULLED is written only if the model drew on the immediately preceding frame.
        if (p > 0 && b.last_drawn_frame + 1 == f) {
            fprintf(blink.log,
                    "CULLED f%-7u model %-5d emitted but 0 quads drawn  (was drawing until f%u)  [behind %d cull %d "
                    "nearclip %d]\n",
                    f, code, b.last_drawn_frame, int(b.behind), int(b.culled), int(b.clipped));
            log_flush();
        }
        // Clearing the previous count keeps a run of zero frames from repeating the CULLED line.
        b.last_drawn_quads = 0;
        return;
    }
    // Fires when a model that drew more than 7 quads loses over half of them. For example, p = 20
    // and q = 8 give 16 < 20, and the share gone is 100 - 800/20 = 60%.
    if (p > 7 && 2 * q < p) {
        fprintf(blink.log,
                "PARTIAL f%-7u model %-5d quads %d -> %d  (%d%% of its geometry gone)  [behind %d cull %d nearclip %d]\n",
                f, code, int(p), int(q), int(100 - 100 * q / p), int(b.behind), int(b.culled), int(b.clipped));
        log_flush();
    }
    b.last_drawn_quads = q;
    b.last_drawn_frame = f;
}

// ---- Find log -----------------------------------------------------------------------
constexpr int FIND_LINES_MAX = 12;
// Prints the display-list words from word-16 through word+11, skipping any that fall outside the
// buffer.
constexpr int32_t FIND_BEFORE = 16, FIND_AFTER = 11;

// ---- Placement TSV ------------------------------------------------------------------
struct track_state {
    bool opened;
    user_file_stream file;
    // Has one row per (state & 15, sub-state & 63) pair, 1024 rows in all, and one bit per code.
    // States that differ only above those bits share a row.
    uint8_t written[16 * 64][DIAG_CODES / 8];  // (state & 15, sub-state & 63) x code
};
// Is allocated on the first track_models_log call and freed by model_diagnostics_reset.
track_state* track;

// ---- Distance samples and dump -------------------------------------------------------
constexpr int DIST_SAMPLES_MAX = 8192;
// Is compared with the square root of each sample, not with the squared value.
constexpr double DIST_FAR = double(0x600000);
constexpr int DIST_FAR_LISTED = 24;

struct dist_sample {
    int32_t code;
    double squared;
};
dist_sample dist_samples[DIST_SAMPLES_MAX];
int dist_count;

struct dist_dump_state {
    bool read;
    user_file_stream file;
    long from, to;
};
dist_dump_state dist_dump;

// ---- Immediate-mode drawing ------------------------------------------------------------
constexpr int LIST_ENTRIES_MAX = 100;
constexpr int BOX_LISTS_MAX = 500;      // the model viewer's box reads further
constexpr int32_t BOX_RECORD_MIN = 20;  // polygon records of 20..32 words
constexpr int32_t BLOCK_WORDS_MAX = 2000;
constexpr int32_t POLYGON_WORDS_MAX = 32;
constexpr int QUADS_PER_MODEL_MAX = 2000;
constexpr int32_t COORD_LIMIT = 500000;
// These are the record word counts immediate_quad_read understands; type 24 has one extra word
// before the texture words.
constexpr int32_t REC_QUAD = 23, REC_QUAD_DEPTH = 24;
constexpr float UNTEXTURED_GREY = 0.12f;
constexpr uint32_t LOADED_PALETTE_ENTRY = 0x101;

// Tests that [index, index+n) lies inside point ROM, using 64-bit sums so large inputs cannot
// wrap.
bool point_readable(int64_t index, int64_t n) {
    return index >= 0 && n >= 0 && index + n <= int64_t(point_rom_count) && point_rom;
}

struct immediate_quad {
    uint32_t page, palette, format;
    int32_t u[4], v[4];
    float p[4][3];
};

// One quad record of `type` at `r` (type 23: texture words from r + 4; type 24 adds the
// depth word first); false when its corners are out of range.
bool immediate_quad_read(uint32_t r, int32_t type, immediate_quad* q) {
    // After the texture words come 8 u/v words and then 12 corner words. For type 23 the corners
    // are r+12..r+23, ending exactly at r+count; type 24 ends at r+24.
    uint32_t tex = r + (type == REC_QUAD_DEPTH ? 5 : 4), corners = tex + 8;
    uint32_t colour = uint32_t(point_word(r + 3));
    // Bits 8..14 of the colour word select the palette; bits 12..15 of the texture words give page
    // and format.
    q->palette = colour >> 8 & 0x7F;
    q->page = uint32_t(point_word(tex + 1)) >> 12 & 15;
    q->format = uint32_t(point_word(tex)) >> 12 & 15;
    int32_t largest = 0;
    for (int k = 0; k < 4; k++) {
        q->u[k] = point_word(tex + 2 * uint32_t(k)) & 0xFFF;
        q->v[k] = point_word(tex + 2 * uint32_t(k) + 1) & 0xFFF;
        for (int j = 0; j < 3; j++) {
            int32_t w = point_word(corners + 3 * uint32_t(k) + uint32_t(j));
            int32_t a = w < 0 ? -w : w;
            largest = a > largest ? a : largest;
            q->p[k][j] = float(w);
        }
    }
    // Rejects quads whose corners are all at zero or exceed COORD_LIMIT in any axis.
    return largest >= 1 && largest <= COORD_LIMIT;
}

// Takes the face normal as the cross product of edges 0→1 and 0→2 and shades by its absolute
// cosine against a fixed direction, so both windings look alike. The direction is not unit length
// (about 0.82), so the result spans 0.35 to about 0.88. A degenerate quad gets 0.35.
float shade_of(const immediate_quad& q) {
    float a[3], b[3], n[3];
    for (int j = 0; j < 3; j++) a[j] = q.p[1][j] - q.p[0][j], b[j] = q.p[2][j] - q.p[0][j];
    n[0] = a[1] * b[2] - a[2] * b[1];
    n[1] = a[2] * b[0] - a[0] * b[2];
    n[2] = a[0] * b[1] - a[1] * b[0];
    float len = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    if (len <= 0) return 0.35f;
    return 0.35f + 0.65f * std::fabs((0.35f * n[0] + 0.55f * n[1] + 0.5f * n[2]) / len);
}

// The grey of the texel at the quad's mean texture coordinate (0.12 when none).
float texel_grey(const immediate_quad& q, float shade) {
    if (!texture_rom || !texture_tilemap) return UNTEXTURED_GREY;
    // Integer means truncate: u values 10, 11, 11, 12 sum to 44, giving 11.
    uint32_t u = uint32_t(q.u[0] + q.u[1] + q.u[2] + q.u[3]) / 4, v = uint32_t(q.v[0] + q.v[1] + q.v[2] + q.v[3]) / 4;
    uint8_t t = texel_fetch(q.page, u, v);
    if (t == 0) return UNTEXTURED_GREY;
    // The square root lifts dark texels. t = 255 gives 1.0×shade; t = 64 gives about 0.58×shade.
    return (0.85f * std::sqrt(float(t) / 255.0f) + 0.15f) * shade;
}

bool game_palette_loaded() {
    constexpr uint32_t plane = 0x8000;
    const uint32_t e = LOADED_PALETTE_ENTRY;
    return palette_ram[e] || palette_ram[plane + e] || palette_ram[2 * plane + e];
}

void immediate_quad_draw(const immediate_quad& q, float x, float y, float z, bool textured) {
    float shade = shade_of(q);
    GLuint texture = 0;
    float us = 0, vs = 0, uo = 0, vo = 0;
    // Computes the bounding rectangle of the corner texel coordinates. w and h are inclusive, so a
    // single texel yields 1×1.
    int u0 = q.u[0], v0 = q.v[0], u1 = q.u[0], v1 = q.v[0];
    for (int k = 1; k < 4; k++) {
        u0 = q.u[k] < u0 ? q.u[k] : u0, u1 = q.u[k] > u1 ? q.u[k] : u1;
        v0 = q.v[k] < v0 ? q.v[k] : v0, v1 = q.v[k] > v1 ? q.v[k] : v1;
    }
    int w = u1 - u0 + 1, h = v1 - v0 + 1;
    if (textured)
        texture = texture_fetch(u0, v0, w, h, int(q.page), int(q.palette), int(q.format), &us, &vs, &uo, &vo);
    if (texture) {
        // Must run before the vertex loop, because the texture coordinates are measured from the
        // widened u0 and w.
        tex_rect_widen(&u0, &w);
        tex_rect_widen(&v0, &h);
        glEnable(GL_TEXTURE_2D);
        atlas_page_flush(texture);  // a fresh bake reaches the GPU only through the flush
        glBindTexture(GL_TEXTURE_2D, texture);
        glColor3f(shade, shade, shade);
    } else {
        float g = texel_grey(q, shade);
        glDisable(GL_TEXTURE_2D);
        glColor3f(g, g, g);
    }
    glBegin(GL_QUADS);
    for (int k = 0; k < 4; k++) {
        if (texture)
            glTexCoord2f((float(q.u[k] - u0) + 0.5f) / float(w) * us + uo,
                         (float(q.v[k] - v0) + 0.5f) / float(h) * vs + vo);
        glVertex3f(x + q.p[k][0], y + q.p[k][1], z + q.p[k][2]);
    }
    glEnd();
    // Turns texturing back off so later fixed-function drawing is not textured by accident.
    if (texture) glDisable(GL_TEXTURE_2D);
}

}  // namespace

void blink_log_open() {
    const char* v = env_text("SKYVOLTA_BLINKLOG");
    if (!v || !v[0] || strcmp(v, "0") == 0) return;
    // The value "1" selects stderr; any other value is a path, and if opening it fails the log
    // falls back to stderr.
    if (strcmp(v, "1") != 0 && user_file_stream_open(&blink.file, v, "[BLINK]")) blink.log = blink.file.file;
    if (!blink.log) blink.log = stderr;
    // A gap counts as a blink only if absence lasted at most `gap` frames after at least `minimum`
    // present frames; the defaults are 8 and 10.
    blink.gap = uint32_t(env_int_in("SKYVOLTA_BLINKGAP", 8, 0, INT_MAX));
    blink.minimum = uint32_t(env_int_in("SKYVOLTA_BLINKMIN", 10, 0, INT_MAX));
    fprintf(blink.log, "# blink log: gap<=%d frames, after >=%d frames present\n", int(blink.gap), int(blink.minimum));
    log_flush();
}

void model_diagnostics_reset() {
    user_file_stream_close(&blink.file);
    // Zeroing also turns logging off, since log becomes null. The watch fields are then put back
    // to -1, because zero would arm a watch on code 0.
    memset(static_cast<void*>(&blink), 0, sizeof blink);
    blink.watch_lo = blink.watch_hi = -1;
    blink.watch_verdict = -1;
    if (track) user_file_stream_close(&track->file);
    free(track);
    track = nullptr;
    user_file_stream_close(&dist_dump.file);
    dist_dump = dist_dump_state{};
    dist_count = 0;
    immediate.budget_used = 0;
}

void blink_model_seen(int32_t code) {
    if (!blink.log || !code_ok(code)) return;
    blink_code& b = blink.codes[code];
    uint32_t f = blink.frame;
    b.seen = true;
    // A sighting in the same or the next frame simply extends the current run.
    if (b.ever_seen && (b.last_seen == f || b.last_seen + 1 == f)) {
        b.last_seen = f;
        return;
    }
    // Counts the frames missed: last_seen 100 and f 104 give 3.
    uint32_t absent = f - b.last_seen - 1;
    if (b.ever_seen && absent <= blink.gap) {
        uint32_t run = b.last_seen - b.run_first + 1;
        if (run >= blink.minimum) {
            fprintf(blink.log, "BLINK f%-7u model %-5d gone %u frame%s  (was present %u frames; %u since previous blink)\n",
                    f, code, absent, absent == 1 ? "" : "s", run, b.last_blink ? f - b.last_blink : 0);
            log_flush();
            b.last_blink = f;
            // Restarting the run means the next BLINK needs another full `minimum` frames. When
            // the run was too short, run_first is kept, so the run keeps counting across the short
            // gap.
            b.run_first = f;
        }
        b.last_seen = f;
        return;
    }
    // This is reached on a first sighting or after a gap longer than `gap`: a new run starts with
    // no report.
    b.ever_seen = true;
    b.run_first = b.last_seen = f;
}

void blink_add_quads(int32_t code, uint32_t behind, uint32_t culled, uint32_t clipped) {
    if (!blink.log || !code_ok(code)) return;
    blink_code& b = blink.codes[code];
    b.behind += behind, b.culled += culled, b.clipped += clipped;
}

void blink_quads_drawn(int32_t code, uint32_t quads) {
    if (!blink.log || !code_ok(code)) return;
    blink.codes[code].drawn += quads;
}

void blink_frame_report(uint32_t host_frame) {
    uint32_t f = blink.frame;
    // frame is 0 until the first call, so that call reports nothing and only starts numbering.
    if (blink.log && f != 0) {
        if (blink.watch_lo >= 0) watch_report(f);
        for (int32_t c = 0; c < DIAG_CODES; c++)
            if (blink.codes[c].seen) drawing_report(c, f);
        for (int32_t c = 0; c < DIAG_CODES; c++) {
            blink_code& b = blink.codes[c];
            // The snapshot is taken before clearing so codes_log still sees this frame.
            blink.codes_quads[c] = b.drawn;
            blink.codes_seen[c] = b.seen;
            b.drawn = b.behind = b.culled = b.clipped = 0;
            b.seen = false;
        }
        blink.codes_frame = f;
        blink.codes_recorded = true;
    }
    // Stamps events arriving after this call with the next frame's number.
    blink.frame = host_frame + 1;
}

void blink_log_mark(const char* text, uint32_t host_frame) {
    if (!blink.log) return;
    fprintf(blink.log, "----- MARK f%-7u %s -----\n", host_frame, text ? text : "");
    log_flush();
}

void watch_parse(const char* text) {
    int bounds[2] = {-1, -1};
    int n = numbers_whole(text, "-", 0, INT_MAX, bounds, 2);
    // A single number watches one code: "400" gives 400..400.
    int lo = bounds[0], hi = n == 2 ? bounds[1] : lo;
    if (n == 0) {
        fprintf(stderr, "[WATCH] SKYVOLTA_WATCH=\"%s\" not understood; use lo-hi, e.g. 395-402\n", text);
        return;
    }
    blink.watch_lo = lo, blink.watch_hi = hi;
    blink.watch_verdict = -1;
    fprintf(stderr, "[WATCH] armed for codes %d..%d%s\n", lo, hi,
            env_present("SKYVOLTA_BLINKLOG") ? "" : "  -- BUT SKYVOLTA_BLINKLOG IS NOT SET, so nothing will be written");
}

void watch_pause_report() {
    if (blink.watch_lo < 0) return;
    // Applies the same verdict rule to the counts stored on the last reported frame, whether or
    // not the verdict changed.
    int v = blink.watch_emitted == 0 ? 0 : blink.watch_quads > 0 ? 2 : 1;
    printf("      watch   codes %d..%d on frame %u: %s  [%d emitted, %d quads]\n", blink.watch_lo, blink.watch_hi,
           blink.watch_frame, WATCH_PAUSE_TEXT[v], blink.watch_emitted, blink.watch_quads);
    if (!blink.log) return;
    fprintf(blink.log, "WATCH-AT-PAUSE f%-7u %d..%d: %s  [%d emitted, %d quads]\n", blink.watch_frame, blink.watch_lo,
            blink.watch_hi, WATCH_PAUSE_TEXT[v], blink.watch_emitted, blink.watch_quads);
    log_flush();
}

void codes_log() {
    if (!blink.log || !blink.codes_recorded) return;
    fprintf(blink.log, "CODES f%-7u ", blink.codes_frame);
    int objects = 0;
    for (int32_t c = 0; c < DIAG_CODES; c++) {
        // Lists a code when it was emitted or drew quads, as code:quads.
        if (!blink.codes_seen[c] && !blink.codes_quads[c]) continue;
        fprintf(blink.log, "%d:%d ", c, int(blink.codes_quads[c]));
        objects++;
    }
    fprintf(blink.log, " (%d objects)\n", objects);
    log_flush();
}

void find_code_log(int32_t code, int32_t word, int32_t mode) {
    // Both statics live for the whole process: the variable is read once, and
    // model_diagnostics_reset does not restore the 12-line cap.
    static const int find = env_int("SKYVOLTA_FINDCODE", -1);
    static int lines = 0;
    if (code != find || find < 0 || lines >= FIND_LINES_MAX) return;
    lines++;
    fprintf(stderr, "[FIND] f%u model %d at word %d mode %04X course %ld:", host_frame, code, word, uint32_t(mode),
            long(wram_long(W_COURSE_NUMBER)));
    // 64-bit indices keep word-16 from wrapping near the start; dl_word_in_buffer filters the
    // rest.
    for (int64_t i = int64_t(word) - FIND_BEFORE; i <= int64_t(word) + FIND_AFTER; i++) {
        if (!dl_word_in_buffer(i)) continue;
        // The opening bracket marks the word at which the code was found.
        fprintf(stderr, i == word ? " [%d" : " %d", dl_word_read(int32_t(i)));
    }
    fputc('\n', stderr);
}

int track_models_log(int32_t code, double x, double y, double z) {
    // If allocation fails, track stays null and logging is skipped, but the model is still drawn
    // below.
    if (!track) track = static_cast<track_state*>(calloc(1, sizeof(track_state)));
    if (track && !track->opened) {
        // Is marked opened before the variable is read, so the path and file are tried only once.
        track->opened = true;
        if (const char* path = env_text("SKYVOLTA_TRACK_MODELS")) {
            if (user_file_stream_open(&track->file, path, "[TRACK]"))
                fputs("frame\tstate\tsub_state\tmodel_id\tx\ty\tz\n", track->file.file);
        }
    }
    if (track && track->file.file && code >= 1 && code < DIAG_CODES) {
        int32_t state = wram_long(W_GAME_STATE), sub = wram_long(W_GAME_SUB_STATE);
        // For example, state 0x13 and sub-state 70 give row 3*64 + 6 = 198, and code 397 gives
        // byte 49, bit 5.
        uint8_t& bits = track->written[(state & 15) * 64 + (sub & 63)][code >> 3];
        if (!(bits >> (code & 7) & 1)) {
            bits |= uint8_t(1u << (code & 7));
            fprintf(track->file.file, "%u\t%d\t%d\t0x%X\t%.0f\t%.0f\t%.0f\n", host_frame, state, sub, uint32_t(code), x,
                    y, z);
            user_file_stream_flush(&track->file);
        }
    }
    // Draws whether or not the row was logged and returns the number of quads drawn.
    return model_immediate_draw(code, float(x), float(y), float(z));
}

void track_models_budget_reset() {
    immediate.budget_used = 0;
}

void model_records_walk(int32_t code, int lists, model_record_visit visit, void* data) {
    // The word at `code` points to a table of list entries. Each entry points to a block that
    // begins with its length, followed by records that each begin with a word count.
    if (code < 0 || !point_readable(code, 1)) return;
    int32_t start = point_word(uint32_t(code));
    if (start < 0 || !point_readable(start, 1)) return;
    for (int e = 0; e < lists; e++) {
        if (!point_readable(int64_t(start) + e, 1)) break;
        int32_t block = point_word(uint32_t(start + e));
        if (block < 0 || !point_readable(block, 1)) break;
        int32_t len = point_word(uint32_t(block));
        // A bad block is skipped, whereas a bad entry pointer above ends the walk.
        if (len < 1 || len > BLOCK_WORDS_MAX || !point_readable(block, int64_t(len) + 1)) continue;
        int64_t end = int64_t(block) + 1 + len;
        for (int64_t r = block + 1; r < end;) {
            int32_t count = point_word(uint32_t(r));
            // A record that would run past its block ends that block.
            if (count < 1 || count > POLYGON_WORDS_MAX || r + count + 1 > end) break;
            // A visitor returning false stops the entire walk, not just the current block.
            if (!visit(uint32_t(r), count, data)) return;
            r += count + 1;
        }
    }
}

int model_immediate_draw(int32_t code, float x, float y, float z) {
    struct draw_job {
        float x, y, z;
        bool textured;
        int drawn;
    } job = {x, y, z, game_palette_loaded(), 0};
    auto visit = [](uint32_t r, int32_t count, void* data) {
        draw_job& j = *static_cast<draw_job*>(data);
        immediate_quad q;
        if ((count == REC_QUAD || count == REC_QUAD_DEPTH) && immediate_quad_read(r, count, &q)) {
            // Only readable quads count toward the caps; hitting either cap ends this model's
            // walk.
            if (j.drawn >= QUADS_PER_MODEL_MAX || immediate.budget_used >= IMMEDIATE_FRAME_BUDGET) return false;
            immediate_quad_draw(q, j.x, j.y, j.z, j.textured);
            j.drawn++;
            immediate.budget_used++;
        }
        return true;
    };
    model_records_walk(code, LIST_ENTRIES_MAX, visit, &job);
    return job.drawn;
}

bool model_vertex_box(int32_t code, float lo[3], float hi[3]) {
    struct box_job {
        float *lo, *hi;
        bool any;
    } job = {lo, hi, false};
    auto visit = [](uint32_t r, int32_t count, void* data) {
        box_job& j = *static_cast<box_job*>(data);
        if (count < BOX_RECORD_MIN) return true;
        // The four corners are the record's last twelve words.
        for (uint32_t k = 0; k < 12; k++) {
            // Corners span r+count-11 through r+count; for count 23 that is r+12..r+23, matching
            // immediate_quad_read.
            float v = float(point_word(r + uint32_t(count) - 11 + k));
            int axis = int(k % 3);
            if (!j.any || v < j.lo[axis]) j.lo[axis] = v;
            if (!j.any || v > j.hi[axis]) j.hi[axis] = v;
            // any becomes true after the first corner's z, so that corner fills all six bounds
            // before any comparisons begin.
            if (axis == 2) j.any = true;
        }
        return true;
    };
    model_records_walk(code, BOX_LISTS_MAX, visit, &job);
    return job.any;
}

void dist_sample_add(int32_t code, double squared) {
    // Samples beyond the cap are dropped; dist_sample_count lets callers see how full the buffer
    // is.
    if (dist_count >= DIST_SAMPLES_MAX) return;
    dist_samples[dist_count++] = {code, squared};
}

int dist_sample_count() {
    return dist_count;
}

int compare_double(const void* a, const void* b) {
    double x = *static_cast<const double*>(a), y = *static_cast<const double*>(b);
    return x < y ? -1 : x > y ? 1 : 0;
}

void dist_stats_report() {
    int n = dist_count;
    if (n == 0) return;
    // Kept static so the 8192 doubles are not placed on the stack.
    static double sorted[DIST_SAMPLES_MAX];
    int nearest = 0, farthest = 0, beyond = 0;
    struct far_code {
        int32_t code;
        int count;
    } far[DIST_FAR_LISTED];
    int far_n = 0;
    for (int i = 0; i < n; i++) {
        const dist_sample& s = dist_samples[i];
        sorted[i] = s.squared;
        if (s.squared < dist_samples[nearest].squared) nearest = i;
        if (s.squared > dist_samples[farthest].squared) farthest = i;
        // Far codes are tallied up to 24 distinct codes. Later new codes still count in `beyond`,
        // and a full list prints " ...".
        if (std::sqrt(s.squared) <= DIST_FAR) continue;
        beyond++;
        int k = 0;
        while (k < far_n && far[k].code != s.code) k++;
        if (k < far_n)
            far[k].count++;
        else if (far_n < DIST_FAR_LISTED)
            far[far_n++] = {s.code, 1};
    }
    auto d = [](double squared) { return long(std::sqrt(squared)); };
    printf("    [DIST] nearest model=%d d=%ld | farthest model=%d d=%ld\n", dist_samples[nearest].code,
           d(dist_samples[nearest].squared), dist_samples[farthest].code, d(dist_samples[farthest].squared));
    printf("    [DIST] placements beyond 4x grid: %d/%d\n", beyond, n);
    printf("    [DIST] far models:");
    for (int k = 0; k < far_n; k++) printf(" %d(x%d)", far[k].code, far[k].count);
    printf("%s\n", far_n == DIST_FAR_LISTED ? " ..." : "");
    qsort(sorted, size_t(n), sizeof(double), compare_double);
    // Picks percentiles by index int(p*(n-1)): with n = 5, p25 is index 1 and the median is index
    // 2.
    auto at = [&](double p) { return d(sorted[int(p * (n - 1))]); };
    printf("    [DIST] n=%d min=%ld p25=%ld median=%ld p75=%ld max=%ld\n", n, at(0), at(0.25), at(0.5), at(0.75),
           d(sorted[n - 1]));
    // Each report empties the samples, so the next report starts fresh.
    dist_stats_flush();
}

void dist_stats_flush() {
    dist_count = 0;
}

bool dist_dump_open() {
    // Reads the variables on the first call only; afterwards just the file and the frame range are
    // checked.
    if (!dist_dump.read) {
        dist_dump.read = true;
        const char* path = env_text("SKYVOLTA_DIST_DUMP");
        if (!path) return false;
        if (env_present("SKYVOLTA_DIST_FROM") && env_present("SKYVOLTA_DIST_TO")) {
            dist_dump.from = env_int("SKYVOLTA_DIST_FROM", 0);
            dist_dump.to = env_int("SKYVOLTA_DIST_TO", 0);
        } else {
            // Without both range variables, a single frame is dumped, 420 by default.
            dist_dump.from = dist_dump.to = env_int("SKYVOLTA_DIST_FRAME", 420);
        }
        user_file_stream_open(&dist_dump.file, path, "[DIST]");
    }
    if (!dist_dump.file.file) return false;
    long f = long(host_frame);
    // Once past the range, the file is closed and, since `read` stays set, is not reopened until
    // model_diagnostics_reset.
    if (f > dist_dump.to) {
        user_file_stream_close(&dist_dump.file);
        return false;
    }
    return f >= dist_dump.from;
}

FILE* dist_dump_file() {
    return dist_dump.file.file;
}
