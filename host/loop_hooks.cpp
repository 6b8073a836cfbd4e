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
loop_switches sw;

// Up to n numbers "a,b,c,..." of a warp switch: its positions, frame and heading go into
// 32-bit words.
int point_read(const char* text, long* values, int n) {
    return numbers_read(text, ",", INT32_MIN, INT32_MAX, values, n);
}

void warpseq_parse(const char* text) {
    sw.warpseq_hold = WARPSEQ_HOLD_DEFAULT;
    if (const char* at = strchr(text, '@')) {
        sw.warpseq_hold = long(number_clamped(text, 1, LONG_MAX));
        text = at + 1;
    }
    while (*text && sw.warpseq_count < WARPSEQ_POINTS_MAX) {
        long p[3];
        if (point_read(text, p, 3) == 3) sw.warpseq[sw.warpseq_count++] = {p[0], p[1], p[2]};
        const char* next = strchr(text, ';');
        if (!next) break;
        text = next + 1;
    }
}

// SKYVOLTA_TEST_TITLE_SUB with C's prefixes (0x2A, 010): 1 when unset, 0 without digits.
int32_t title_sub_read() {
    const char* text = env_text("SKYVOLTA_TEST_TITLE_SUB");
    int32_t sub = text ? 0 : 1;
    number_read(text, INT32_MIN, INT32_MAX, &sub, nullptr, 0);
    return sub;
}

void switches_read() {
    if (sw.read) return;
    sw.read = true;
    sw.no_autostart = env_present("SKYVOLTA_NO_AUTOSTART");
    sw.story = env_present("SKYVOLTA_STORY");
    sw.course = env_int("SKYVOLTA_COURSE", 0);
    if (sw.course < 0 || sw.course > 3) sw.course = 0;
    sw.test_menu = env_present("SKYVOLTA_TEST_MENU");
    sw.title_sub = title_sub_read();
    sw.menu_phase = env_int("SKYVOLTA_TEST_MENU_PHASE", 0);
    sw.menu_open_at = env_int("SKYVOLTA_TEST_MENU_OPEN_AT", -1, true);
    const char* level = env_text("SKYVOLTA_LEVEL");
    uint32_t ending_frame = 0;
    sw.level_set = parse_level_spec(level, &sw.level_advanced, &sw.level_course, &sw.level_frame);
    sw.ending_set = parse_ending_spec(level, &sw.ending_cleared, &sw.ending_phase, &ending_frame);
    if (sw.ending_set) sw.level_frame = ending_frame;
    sw.ending_total = env_int("SKYVOLTA_ENDING_TOTAL", ENDING_TOTAL_DEFAULT, true);
    sw.test_pause = env_int("SKYVOLTA_TEST_PAUSE", -1, true);
    sw.pausecam = numbers_read(env_text("SKYVOLTA_TEST_PAUSECAM"), ",", -PAUSECAM_OFFSET_MAX, PAUSECAM_OFFSET_MAX,
                               sw.pausecam_offsets, 3) >= 2;
    if (const char* v = env_text("SKYVOLTA_WARP")) {
        long w[5] = {0, 0, 0, 0, 0};
        int n = point_read(v, w, 5);
        sw.warp_at = {w[0], w[1], w[2]};
        sw.warp = n >= 3;
        sw.warp_frame = w[3];
        sw.warp_heading = w[4];
        sw.warp_heading_set = n == 5;
    }
    sw.warpseq_shown = -1;
    if (const char* v = env_text("SKYVOLTA_WARPSEQ")) warpseq_parse(v);
    if (const char* v = env_text("SKYVOLTA_TEST_WARP")) {
        const char* end = nullptr;
        long w[4] = {0, 0, 0, 0};
        bool framed = number_read(v, LONG_MIN, LONG_MAX, &sw.test_warp_frame, &end) && *end == ':';
        int n = framed ? point_read(end + 1, w, 4) : 0;
        sw.test_warp_at = {w[0], w[1], w[2]};
        sw.test_warp_heading = w[3];
        sw.test_warp = n >= 3;
        sw.test_warp_heading_set = n == 4;
    }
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
    both_images_long(W_EASED_HEADING, int32_t(heading));
    both_images_long(W_TARGET_HEADING, int32_t(heading));
}

// SKYVOLTA_STAGEDBG: a line whenever state, sub-state or course changes.
void course_log() {
    static int32_t last[3] = {-1, -1, -1};
    if (!stage_debug) return;
    int32_t now[3] = {w_cell(W_GAME_STATE), w_cell(W_GAME_SUB_STATE), w_cell(W_COURSE_NUMBER)};
    if (memcmp(now, last, sizeof now) == 0) return;
    memcpy(last, now, sizeof now);
    fprintf(stderr, "[COURSE] f%u state=%ld sub=%ld course=%ld\n", host_frame, long(now[0]), long(now[1]),
            long(now[2]));
}

void stage_start(int course) {
    both_images_long(W_COURSE_NUMBER, course);
    both_images_long(W_GAME_STATE, STATE_STAGE_START);
}

// At frame 10: in a headless run with SKYVOLTA_TEST_MENU the service mode's entry in
// place of any stage start; else the --autostart course, else in a headless run
// SKYVOLTA_COURSE (story mode with SKYVOLTA_STORY) unless SKYVOLTA_NO_AUTOSTART.
void auto_start(const command_line* cl) {
    if (host_frame != STAGE_START_FRAME) return;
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
    if (sw.story) both_images_word(W_GAME_MODE, 1);
}

// At frame 12 of a headless run with SKYVOLTA_TEST_MENU: the title sub-state (the
// service mode's page) and the course-choice menu's phase.
void test_menu_values() {
    if (!headless || !sw.test_menu || host_frame != TEST_MENU_SET_FRAME) return;
    service_page_set(sw.title_sub);
    course_menu.phase = sw.menu_phase;
    printf("  [SIM] frame 12: sub_title=0x%X, menu_phase=%d\n", unsigned(sw.title_sub), sw.menu_phase);
}

void level_spec_request() {
    if (sw.level_done || (!sw.level_set && !sw.ending_set) || host_frame < sw.level_frame) return;
    sw.level_done = true;
    if (sw.level_set)
        level_request(sw.level_advanced, sw.level_course);
    else
        ending_request(sw.ending_cleared, sw.ending_phase, sw.ending_total);
}

void warp_once() {
    if (!sw.warp || sw.warp_done || !racing() || long(host_frame) < sw.warp_frame) return;
    sw.warp_done = true;
    player_position_set(sw.warp_at);
    both_images_long(W_PLAYER_SPEED, 0);
    if (sw.warp_heading_set) player_heading_set(sw.warp_heading);
    printf("[WARPDBG] WARPED at f=%u\n", host_frame);
}

// Each point held for its frames by writing it every racing frame; then the list ends.
void warp_sequence() {
    if (!sw.warpseq_count || !racing()) return;
    long index = sw.warpseq_frames / sw.warpseq_hold;
    if (index >= sw.warpseq_count) return;
    sw.warpseq_frames++;
    const warp_point& p = sw.warpseq[index];
    player_position_set(p);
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
    if (sw.test_pause >= 0 && long(host_frame) == sw.test_pause && !paused) pause_toggle("TEST_PAUSE");
    warp_once();
    warp_sequence();
}

void loop_hooks_paused() {
    switches_read();
    if (!sw.pausecam) return;
    pause_view.yaw = sw.pausecam_offsets[0];
    pause_view.pitch = sw.pausecam_offsets[1];
    pause_view.distance = sw.pausecam_offsets[2];
}

void loop_hooks_after_clear() {
    switches_read();
    if (!sw.test_warp || long(host_frame) != sw.test_warp_frame) return;
    player_position_set(sw.test_warp_at);
    char heading[32] = "";
    if (sw.test_warp_heading_set) {
        player_heading_set(sw.test_warp_heading);
        snprintf(heading, sizeof heading, " heading=%ld", sw.test_warp_heading);
    }
    terrain_cell c = terrain_cell_of(w_cell(W_COURSE_NUMBER), int32_t(sw.test_warp_at.x), int32_t(sw.test_warp_at.z));
    printf("[WARP] f%ld -> player (%ld,%ld,%ld)%s  cell=%ld\n", long(host_frame), sw.test_warp_at.x,
           sw.test_warp_at.y, sw.test_warp_at.z, heading, long(c.cell));
}

// SKYVOLTA_TEST_MENU_OPEN_AT=N: the menu opens at frame N after its game step, so the
// frame's game state is the one a run without the menu reaches.
void loop_hooks_before_menu() {
    switches_read();
    if (int64_t(host_frame) == sw.menu_open_at && !menu_is_open()) toggle_menu();
}
