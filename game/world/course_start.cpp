/*
 * Puts the player at a course's start and runs the race time for each frame. course_start_position
 * picks course, setting and (in game mode 1) stage records from ROM tables, held to their ranges,
 * to set the player state, the race timer in frames and the stage quota, then the colour, area and
 * course timer. race_timer_update applies the test switches, counts the timer down, moves the
 * displayed time toward it and blinks the start sprite. The pass switch state is shared between
 * race_pass_switch_read, which must run first, and test_switches_apply; until it is read the
 * switch stays off.
 */
#include "game/world/course_start.h"

#include "base/env_switch.h"
#include "base/run_flags.h"
#include "board/area_environment.h"
#include "board/fixed_math.h"
#include "board/game_state_ram.h"
#include "board/palette_mixer.h"
#include "board/sprite_records.h"
#include "board/wram.h"
#include "board/wram_cell.h"
#include "game/services/course_timers.h"
#include "game/services/flight_ram.h"
#include "game/services/gameplay_ram.h"
#include "game/services/rom_table.h"
#include "game/services/sound_ram.h"
#include "game/services/terrain_ram.h"
#include "game/world/balloon_ram.h"
#include "game/world/terrain_cells.h"

#include <algorithm>
#include <cstdio>

namespace {

constexpr int32_t COURSES = 4, SETTINGS = 3, STAGES = 3;
// Six fields for each of four courses: field f of course c is record f * 4 + c.
constexpr rom_table COURSE_START = {ROM_COURSE_START, 4, 6 * COURSES};
constexpr rom_table COURSE_SECONDS = {ROM_COURSE_SECONDS, 4, COURSES * SETTINGS};
// Eight-byte records indexed setting + 3 * stage + 9 * course, the stage base at offset 0 and the
// seconds at offset 4.
constexpr rom_table STAGE_SECONDS = {ROM_STAGE_SECONDS, 8, COURSES * STAGES * SETTINGS};
constexpr rom_table QUOTA_DEDUCTION = {ROM_QUOTA_DEDUCTION, 4, 1};
constexpr int32_t DEDUCTED_CONTINUES_MAX = 3;
constexpr int32_t FRAMES_PER_SECOND = 60;

constexpr int32_t TIMEHOLD_FLOOR = 4096;
constexpr int32_t PASS_REARM_JUMP = 60;  // a time bonus larger than this re-arms the cut
constexpr int32_t PASS_SCORE_MARGIN = 500;
constexpr int32_t PASS_TARGET_MARGIN = 2000;
constexpr int32_t SHOWN_CLIMB = 4;

constexpr int32_t START_SPRITE_FRAMES = 128;
constexpr int32_t START_SPRITE_BLINK = 0x10;
constexpr int32_t START_SPRITE = 342, START_SPRITE_X = 208, START_SPRITE_Y = 144, START_SPRITE_SIZE = 64;
constexpr int32_t START_SPRITE_TURN = 512;  // per frame

int32_t word(uint32_t w) {
    return uint16_t(w_word(w));
}

// A table index held to its range: a setting or stage word outside it reads the nearest
// record rather than another course's.
int32_t held(int32_t v, int32_t count) {
    // Example: a setting word of 5 with three settings reads record 2; a negative one reads record
    // 0.
    return std::clamp(v, 0, count - 1);
}

// The time-pass test switch: its time (0 off), the cut's latch and last frame's time left.
struct {
    // time is the pass switch's frame count, armed is whether the next cut may happen, last is the
    // timer after the previous call.
    int32_t time = 0;
    bool armed = true;
    int32_t last = 0;
} pass;

void test_switches_apply() {
    // Holds the race timer at 4096 frames or more, so time never runs out.
    if (env_on("SKYVOLTA_TEST_TIMEHOLD", true) && w_cell(W_RACE_TIMER) < TIMEHOLD_FLOOR)
        w_cell_set(W_RACE_TIMER, TIMEHOLD_FLOOR);
    int32_t p = pass.time;
    if (p <= 0) return;
    int32_t left = w_cell(W_RACE_TIMER);
    // The timer rising by more than 60 frames since the last call is taken as a time bonus and
    // re-arms the cut.
    if (left - pass.last > PASS_REARM_JUMP) pass.armed = true;
    if (pass.armed && left > p) {
        w_cell_set(W_RACE_TIMER, p);
        pass.armed = false;
    }
    pass.last = w_cell(W_RACE_TIMER);
    // While the pass switch is on, the score is raised to at least quota + 500 each frame: quota
    // 10000 and score 8000 give 10500.
    int32_t score = std::max(w_cell(W_RUN_SCORE), w_cell(W_STAGE_QUOTA) + PASS_SCORE_MARGIN);
    int32_t target = w_cell(W_BALLOON_TARGET);
    // Outside game mode 1, once cut and below half the pass time, a target above the score lifts
    // it: target 12000 over 10500 gives 14000.
    if (word(W_GAME_MODE) != 1 && !pass.armed && pass.last < p / 2 && target > 0 && target > score)
        score = target + PASS_TARGET_MARGIN;
    w_cell_set(W_RUN_SCORE, score);
}

}  // namespace

void race_pass_switch_read() {
    pass.time = env_int("SKYVOLTA_TEST_PASS", 0);
}

void course_start_position() {
    int32_t course = held(w_cell(W_COURSE_NUMBER), COURSES);
    for (uint32_t f = 0; f < 6; f++)
        w_cell_set(W_PLAYER_X + 4 * f, rom_table_long(COURSE_START, int64_t(f) * COURSES + course, 0));
    if (verbose_enabled())
        printf("[INIT] course=%d player=(%d,%d,%d) heading=%d\n", w_cell(W_COURSE_NUMBER), w_cell(W_PLAYER_X),
               w_cell(W_PLAYER_Y), w_cell(W_PLAYER_Z), w_cell(W_PLAYER_HEADING));
    player_cell_update();

    int32_t setting = held(w_cell(W_MODE_SETTING), SETTINGS);
    int32_t seconds;
    if (word(W_GAME_MODE) == 1) {
        // Course 1, stage 2, setting 0 gives k = 0 + 6 + 9 = 15.
        int32_t k = setting + SETTINGS * held(word(W_COURSE_PAIR), STAGES) + SETTINGS * STAGES * course;
        // At most three continues are deducted from the stage quota.
        int32_t continues = std::min(word(W_COURSE_LEFT), DEDUCTED_CONTINUES_MAX);
        w_cell_set(W_STAGE_QUOTA,
                   wrap_sub(rom_table_long(STAGE_SECONDS, k, 0), wrap_mul(continues, rom_table_long(QUOTA_DEDUCTION, 0, 0))));
        seconds = rom_table_long(STAGE_SECONDS, k, 4);
    } else {
        seconds = rom_table_long(COURSE_SECONDS, SETTINGS * course + setting, 0);
    }
    // The timer runs in frames: 60 seconds become 3600.
    w_cell_set(W_RACE_TIMER, wrap_mul(seconds, FRAMES_PER_SECOND));

    if (w_cell(W_COURSE_NUMBER) == 0)
        mixer_colour_set(64, 64, 127);
    else
        mixer_colour_set(0, 0, 0);
    area_of_player_cell();
    course_timer_start();
}

void race_timer_shown_follow() {
    int32_t left = w_cell(W_RACE_TIMER);
    int32_t shown = w_cell(W_RACE_TIMER_SHOWN);
    if (shown > left)
        shown--;
    else if (shown < left)
        shown = left - shown > 3 ? shown + SHOWN_CLIMB : left;
    w_cell_set(W_RACE_TIMER_SHOWN, std::min(shown, RACE_TIMER_SHOWN_MAX));
}

void race_timer_update() {
    test_switches_apply();

    int32_t left = w_cell(W_RACE_TIMER);
    // With the end flag set the timer and frame count only advance until the time left is a whole
    // second, then stop there.
    if (w_cell(W_END_FLAG) == 0 || left % FRAMES_PER_SECOND != 0) {
        w_cell_set(W_RACE_FRAMES, w_cell(W_RACE_FRAMES) + 1);
        // The timer stops at 0 and does not move while the stop or hold flag is set.
        if (w_cell(W_STOP_FLAG) == 0 && w_cell(W_TIMER_HOLD) == 0 && left > 0) w_cell_set(W_RACE_TIMER, left - 1);
    }

    race_timer_shown_follow();

    int32_t frames = w_cell(W_RACE_FRAMES);
    // Bit 4 of the frame count shows the sprite for 16 frames and hides it for 16, through frame
    // 127, turning 512 a frame.
    if (frames < START_SPRITE_FRAMES && (frames & START_SPRITE_BLINK) == 0)
        sprite_call(0, START_SPRITE, START_SPRITE_X, START_SPRITE_Y, 0, START_SPRITE_SIZE, START_SPRITE_SIZE,
                    frames * START_SPRITE_TURN, 0);
}
