/*
 * Runs the test and debug switches read from SKYVOLTA_ environment variables at fixed points of
 * the main loop. Every public hook first calls switches_read, which parses all switches into sw
 * once, so whichever hook runs first fills it. loop_hooks_before_step runs the frame-driven
 * actions in order: the course log, the automatic start at frame 10, the level or ending request,
 * the test menu values at frame 12, a test pause, a single warp and a warp sequence. The other
 * hooks set the paused camera's offsets, warp after the frame's clear and open the menu at a
 * chosen frame.
 */
#include "host/loop_hooks.h"

#include "base/env_switch.h"
#include "base/run_flags.h"
#include "board/board_memory.h"
#include "board/game_state_ram.h"
#include "game/flow/debug_pages.h"
#include "host/game_access/host_ram.h"
#include "host/game_access/level_jump.h"
#include "host/game_access/terrain_cell.h"
#include "host/main_loop.h"
#include "host/menu/menu.h"
#include "host/options.h"
#include "render/model_placement.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr uint32_t STAGE_START_FRAME = 10;
constexpr uint32_t TEST_MENU_SET_FRAME = 12;
constexpr int32_t STATE_SERVICE_ENTRY = 6;  // the top state the test menu kicks
constexpr long WARPSEQ_HOLD_DEFAULT = 60;
constexpr int WARPSEQ_POINTS_MAX = 64;
constexpr double PAUSECAM_OFFSET_MAX = 1e9;  // the paused camera's yaw, pitch and distance stay finite

struct warp_point {
    long x, y, z;
};

struct loop_switches {
    bool read;
    bool no_autostart, story;
    int course;
    bool test_menu;
    int32_t title_sub;
    int menu_phase;
    int menu_open_at;  // -1 off
    bool level_set, ending_set, level_done;
    bool level_advanced, ending_cleared;
    int level_course, ending_phase, ending_total;
    uint32_t level_frame;
    long test_pause;  // -1 off
    bool pausecam;
    double pausecam_offsets[3];
    bool warp, warp_done, warp_heading_set;
    long warp_frame, warp_heading;
    warp_point warp_at;
    int warpseq_count;
    long warpseq_hold, warpseq_frames;
    int warpseq_shown;  // the point last announced, -1 none
    warp_point warpseq[WARPSEQ_POINTS_MAX];
    bool test_warp, test_warp_heading_set;
    long test_warp_frame, test_warp_heading;
    warp_point test_warp_at;
};
// As a global, sw starts with every field zero or false, so the done flags, warpseq_frames and
// warpseq_count begin cleared.
loop_switches sw;

// SKYVOLTA_WARPSEQ, whole: "[HOLD@]x,y,z;x,y,z;...", a hold of 0 frames counting as 1.
// The points go into 32-bit words. False for any other text.
bool warpseq_parse(const char* text) {
    long hold = WARPSEQ_HOLD_DEFAULT;
    const char* points = text;
    if (const char* at = strchr(text, '@')) {
        char head[24];
        size_t n = size_t(at - text);
        // The hold text before '@' must fit in 23 characters and be a whole number from 0 up.
        if (n >= sizeof head) return false;
        memcpy(head, text, n);
        head[n] = 0;
        if (!number_whole(head, 0L, LONG_MAX, &hold)) return false;
        points = at + 1;
    }
    int count = 0;
    for (const char* item = points;;) {
        const char* semicolon = strchr(item, ';');
        size_t n = semicolon ? size_t(semicolon - item) : strlen(item);
        char one[64];
        long p[3];
        // Each point runs to the next ';' or the end, must fit in 63 characters and hold exactly
        // three numbers; a 65th point fails the whole text.
        if (count == WARPSEQ_POINTS_MAX || n >= sizeof one) return false;
        memcpy(one, item, n);
        one[n] = 0;
        if (numbers_whole(one, ",", INT32_MIN, INT32_MAX, p, 3) != 3) return false;
        // Points are stored as they parse, but warpseq_count is set only on success, so a refused
        // list leaves the sequence off.
        sw.warpseq[count++] = {p[0], p[1], p[2]};
        if (!semicolon) break;
        item = semicolon + 1;
    }
    // A hold of 0 becomes 1 because warp_sequence divides by it; "30@0,0,0;100,0,50" gives two
    // points held 30 frames each.
    sw.warpseq_hold = hold > 0 ? hold : 1;
    sw.warpseq_count = count;
    return true;
}

void switches_read() {
    // Later calls return at once, so every hook can call this first.
    if (sw.read) return;
    sw.read = true;
    sw.no_autostart = env_present("SKYVOLTA_NO_AUTOSTART");
    sw.story = env_present("SKYVOLTA_STORY");
    sw.course = env_int_in("SKYVOLTA_COURSE", 0, 0, 3);
    sw.test_menu = env_present("SKYVOLTA_TEST_MENU");
    // The page is a state word, said in hex: it takes C's forms (0x2A, 010).
    sw.title_sub = env_word<int32_t>("SKYVOLTA_TEST_TITLE_SUB", 1, INT32_MIN, INT32_MAX);
    sw.menu_phase = env_int("SKYVOLTA_TEST_MENU_PHASE", 0);
    sw.menu_open_at = env_int("SKYVOLTA_TEST_MENU_OPEN_AT", -1, true);
    const char* level = env_text("SKYVOLTA_LEVEL");
    uint32_t ending_frame = 0;
    // The same text is tried both as a level and as an ending; it is refused only when non-empty
    // and neither form parses.
    sw.level_set = parse_level_spec(level, &sw.level_advanced, &sw.level_course, &sw.level_frame);
    sw.ending_set = parse_ending_spec(level, &sw.ending_cleared, &sw.ending_phase, &ending_frame);
    if (level && *level && !sw.level_set && !sw.ending_set)
        env_refused("SKYVOLTA_LEVEL", level, "%s", LEVEL_SPEC_FORMS);
    // An ending's frame replaces the level frame, which level_spec_request then waits for.
    if (sw.ending_set) sw.level_frame = ending_frame;
    sw.ending_total = env_int("SKYVOLTA_ENDING_TOTAL", ENDING_TOTAL_DEFAULT, true);
    sw.test_pause = env_int("SKYVOLTA_TEST_PAUSE", -1, true);
    sw.pausecam = env_numbers("SKYVOLTA_TEST_PAUSECAM", ",", -PAUSECAM_OFFSET_MAX, PAUSECAM_OFFSET_MAX,
                              sw.pausecam_offsets, 2, 3, "YAW,PITCH[,DISTANCE] of numbers") > 0;
    // A point's numbers go into 32-bit words.
    long w[5] = {0, 0, 0, 0, 0};
    int n = env_numbers("SKYVOLTA_WARP", ",", INT32_MIN, INT32_MAX, w, 3, 5,
                        "X,Y,Z[,FRAME[,HEADING]] of whole numbers");
    sw.warp = n > 0;
    sw.warp_at = {w[0], w[1], w[2]};
    sw.warp_frame = w[3];
    sw.warp_heading = w[4];
    // Only with all five numbers given is the heading applied.
    sw.warp_heading_set = n == 5;
    sw.warpseq_shown = -1;
    const char* sequence = env_text("SKYVOLTA_WARPSEQ");
    if (sequence && !warpseq_parse(sequence))
        env_refused("SKYVOLTA_WARPSEQ", sequence, "[HOLD@]X,Y,Z;X,Y,Z;... of whole numbers, up to %d points",
                    WARPSEQ_POINTS_MAX);
    long t[5] = {0, 0, 0, 0, 0};
    // Here ':' and ',' both separate, with the frame first: "200:1000,0,-500" puts the player at
    // (1000,0,-500) on frame 200.
    n = env_numbers("SKYVOLTA_TEST_WARP", ":,", INT32_MIN, INT32_MAX, t, 4, 5,
                    "FRAME:X,Y,Z[,HEADING] of whole numbers");
    sw.test_warp = n > 0;
    sw.test_warp_frame = t[0];
    sw.test_warp_at = {t[1], t[2], t[3]};
    sw.test_warp_heading = t[4];
    sw.test_warp_heading_set = n == 5;
}

bool racing() {
    return w_cell(W_GAME_STATE) == STATE_GAMEPLAY && w_cell(W_GAME_SUB_STATE) == SUB_RACING;
}

void player_position_set(const warp_point& p) {
    both_images_long(W_PLAYER_X, int32_t(p.x));
    both_images_long(W_PLAYER_Y, int32_t(p.y));
    both_images_long(W_PLAYER_Z, int32_t(p.z));
}

void player_heading_set(long heading) {
    // Both the eased and the target heading take the value, so the two agree at once.
    both_images_long(W_EASED_HEADING, int32_t(heading));
    both_images_long(W_TARGET_HEADING, int32_t(heading));
}

// SKYVOLTA_STAGEDBG: a line whenever state, sub-state or course changes.
void course_log() {
    // Starting at -1 makes the first call print, unless all three words happen to be -1.
    static int32_t last[3] = {-1, -1, -1};
    if (!stage_debug) return;
    int32_t now[3] = {w_cell(W_GAME_STATE), w_cell(W_GAME_SUB_STATE), w_cell(W_COURSE_NUMBER)};
    if (memcmp(now, last, sizeof now) == 0) return;
    memcpy(last, now, sizeof now);
    fprintf(stderr, "[COURSE] f%u state=%ld sub=%ld course=%ld\n", host_frame, long(now[0]), long(now[1]),
            long(now[2]));
}

void stage_start(int course) {
    // The course is written before the state word that starts the stage.
    both_images_long(W_COURSE_NUMBER, course);
    both_images_long(W_GAME_STATE, STATE_STAGE_START);
}

// At frame 10: in a headless run with SKYVOLTA_TEST_MENU the service mode's entry in
// place of any stage start; else the --autostart course, else in a headless run
// SKYVOLTA_COURSE (story mode with SKYVOLTA_STORY) unless SKYVOLTA_NO_AUTOSTART.
void auto_start(const command_line* cl) {
    if (host_frame != STAGE_START_FRAME) return;
    // This kick returns before any stage start, so --autostart has no effect in that case.
    if (headless && sw.test_menu) {
        printf("  [SIM] Kicking arcade mode-select menu at frame 10\n");
        both_images_long(W_GAME_STATE, STATE_SERVICE_ENTRY);
        return;
    }
    if (cl && cl->autostart_course >= 0) {
        if (verbose_enabled()) printf("[AUTO] Forcing stage start (course %d)\n", cl->autostart_course);
        stage_start(cl->autostart_course);
        return;
    }
    if (!headless || sw.no_autostart) return;
    printf("  [SIM] Forcing stage start (course %d) at frame 10\n", sw.course);
    stage_start(sw.course);
    // Story mode is set after the stage start, and only on this headless path.
    if (sw.story) both_images_word(W_GAME_MODE, 1);
}

// At frame 12 of a headless run with SKYVOLTA_TEST_MENU: the title sub-state (the
// service mode's page) and the course-choice menu's phase.
void test_menu_values() {
    // Runs on frame 12 only, two frames after the kick of frame 10.
    if (!headless || !sw.test_menu || host_frame != TEST_MENU_SET_FRAME) return;
    service_page_set(sw.title_sub);
    course_menu.phase = sw.menu_phase;
    printf("  [SIM] frame 12: sub_title=0x%X, menu_phase=%d\n", unsigned(sw.title_sub), sw.menu_phase);
}

void level_spec_request() {
    // Fires once, on the first frame at or after level_frame; a text that parses as a level wins
    // over an ending.
    if (sw.level_done || (!sw.level_set && !sw.ending_set) || host_frame < sw.level_frame) return;
    sw.level_done = true;
    if (sw.level_set)
        level_request(sw.level_advanced, sw.level_course);
    else
        ending_request(sw.ending_cleared, sw.ending_phase, sw.ending_total);
}

void warp_once() {
    // Happens once, on the first racing frame at or after warp_frame; frames outside racing only
    // delay it.
    if (!sw.warp || sw.warp_done || !racing() || long(host_frame) < sw.warp_frame) return;
    sw.warp_done = true;
    player_position_set(sw.warp_at);
    // The player's speed is zeroed along with the move.
    both_images_long(W_PLAYER_SPEED, 0);
    if (sw.warp_heading_set) player_heading_set(sw.warp_heading);
    printf("[WARPDBG] WARPED at f=%u\n", host_frame);
}

// Each point held for its frames by writing it every racing frame; then the list ends.
void warp_sequence() {
    if (!sw.warpseq_count || !racing()) return;
    // The point follows from the racing frames counted so far: with a hold of 60, frames 0..59
    // write point 0 and 60..119 point 1, and after the last point nothing more is written.
    long index = sw.warpseq_frames / sw.warpseq_hold;
    if (index >= sw.warpseq_count) return;
    // Only racing frames advance the count, so a break in racing holds the current point for more
    // host frames.
    sw.warpseq_frames++;
    const warp_point& p = sw.warpseq[index];
    player_position_set(p);
    // The line prints once per point, on its first frame.
    if (sw.warpseq_shown == index) return;
    sw.warpseq_shown = int(index);
    printf("[WARPSEQ] point (%ld,%ld,%ld) held %ld frames from f%u\n", p.x, p.y, p.z, sw.warpseq_hold, host_frame);
}

}  // namespace

void loop_hooks_before_step(const command_line* cl, void (*pause_toggle)(const char* source)) {
    switches_read();
    course_log();
    auto_start(cl);
    level_spec_request();
    test_menu_values();
    // Fires only on the exact frame and only while not paused, so a pause already on is left as it
    // is.
    if (sw.test_pause >= 0 && long(host_frame) == sw.test_pause && !paused) pause_toggle("TEST_PAUSE");
    warp_once();
    warp_sequence();
}

void loop_hooks_paused() {
    switches_read();
    if (!sw.pausecam) return;
    // Each paused call sets the offsets again, so they stay at the given values; with sw zeroed at
    // start, a distance that was not given stays 0.
    pause_view.yaw = sw.pausecam_offsets[0];
    pause_view.pitch = sw.pausecam_offsets[1];
    pause_view.distance = sw.pausecam_offsets[2];
}

void loop_hooks_after_clear() {
    switches_read();
    // Only on the exact frame; position and heading are written, speed is left as it is.
    if (!sw.test_warp || long(host_frame) != sw.test_warp_frame) return;
    player_position_set(sw.test_warp_at);
    char heading[32] = "";
    if (sw.test_warp_heading_set) {
        player_heading_set(sw.test_warp_heading);
        snprintf(heading, sizeof heading, " heading=%ld", sw.test_warp_heading);
    }
    // The terrain cell under X and Z is looked up only for the log line.
    terrain_cell c = terrain_cell_of(w_cell(W_COURSE_NUMBER), int32_t(sw.test_warp_at.x), int32_t(sw.test_warp_at.z));
    printf("[WARP] f%ld -> player (%ld,%ld,%ld)%s  cell=%ld\n", long(host_frame), sw.test_warp_at.x,
           sw.test_warp_at.y, sw.test_warp_at.z, heading, long(c.cell));
}

// SKYVOLTA_TEST_MENU_OPEN_AT=N: the menu opens at frame N after its game step, so the
// frame's game state is the one a run without the menu reaches.
void loop_hooks_before_menu() {
    switches_read();
    // The frame is widened to 64 bits so the -1 default never equals a frame number; a menu
    // already open is left open.
    if (int64_t(host_frame) == sw.menu_open_at && !menu_is_open()) toggle_menu();
}
