// The results tally in the screen harness, driven by Start presses: the multi-stage
// game's decision by quota and courses left, the single-course grade and its road to
// name entry, a roll-up ended early or by its timer showing the whole count through the
// real digit writer, each step's frames unpressed, the counts under the grade models,
// and random tables.
#include "game/modes/results_screens.h"

#include "board/board_memory.h"
#include "board/bus.h"
#include "board/display_list.h"
#include "board/dspram.h"
#include "board/inputs.h"
#include "board/palette_mixer.h"
#include "board/scores_file.h"
#include "board/text_print.h"
#include "board/wram.h"
#include "board/wram_cell.h"
#include "game/modes/name_entry_ram.h"
#include "game/modes/results_drawing.h"
#include "game/modes/results_ram.h"
#include "game/services/gameplay_ram.h"
#include "game/services/run_ram.h"
#include "game/services/sound_commands.h"
#include "game/services/sound_ram.h"
#include "game/services/sound_tables.h"
#include "tests/game/modes/select_fixture.h"
#include "tests/support/screen_harness.h"
#include "tests/support/sprite_calls.h"
#include "tests/support/synth_rom_tables.h"
#include "tests/support/test_files.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {

// The 0x8001 entries of group `prio` in the current buffer: model, x, y, z.
std::vector<std::vector<int32_t>> results_hud_entries(int32_t prio) {
    std::vector<std::vector<int32_t>> out;
    const int32_t* w = dl_packet_area(dl_buffer_current());
    const int words = int(DL_BUFFER_SIZE - DL_PACKET_OFFSET) / 4;
    for (int i = 0; i + 13 <= words; i++) {
        if (w[i] == DL_HEADER_4) {
            i += 5;
        } else if (w[i] == DL_HEADER_11 || w[i] == DL_HEADER_11_HUD) {
            if (w[i] == DL_HEADER_11_HUD && w[i + 1] == prio) out.push_back({w[i + 2], w[i + 3], w[i + 4], w[i + 5]});
            i += 12;
        }
    }
    return out;
}

struct race {
    int32_t mode, course, score, time_left, quota, mask, ending_flag;
    int32_t stage_day = 0x00010002, continues = 0;
};

class Results : public testing::Test {
protected:
    // A race just ended: top state 3, sub-state 6, the race's words; the set-up's frame.
    static void enter(const race& r) {
        screen_start();
        w_cell_set(W_GAME_STATE, 3);
        w_cell_set(W_GAME_SUB_STATE, 6);
        w_write16(WRAM_BASE + W_GAME_MODE, uint32_t(r.mode));
        w_cell_set(W_COURSE_NUMBER, r.course);
        w_cell_set(W_RUN_SCORE, r.score);
        w_cell_set(W_RACE_TIMER, r.time_left);
        w_cell_set(W_RACE_TIMER_SHOWN, r.time_left);
        w_cell_set(W_STAGE_QUOTA, r.quota);
        w_write16(WRAM_BASE + W_COURSES_LEFT, uint32_t(r.mask));
        w_cell_set(W_END_FLAG, r.ending_flag);
        w_cell_set(W_COURSE_PAIR, r.stage_day);
        w_word_set(W_COURSE_LEFT, r.continues);
        w_cell_set(W_ENDING_TOTAL, 0);
        w_cell_set(W_ATTRACT_SEQ_INDEX, 0);
        // What the race's picture left: no fade (in the fly-in's mode), its fog on, digits of
        // an earlier count.
        w_cell_set(W_FADE_AMOUNT, 0);
        w_cell_set(W_FADE_FLAGS, 1);
        w_word_set(W_FOG_ENABLE, 1);
        for (uint32_t k = 0; k < 3; k++) w_cell_set(W_SCORE_DIGITS + 4 * k, 0x00070007);
        wram_export();
        screen_frame();
    }
    // Start every other frame until the tally decides (at most `frames` frames).
    static void press_through(int frames = 4000) {
        for (int f = 0; f < frames && screen_sub_state() == 7; f++) screen_frame(f % 2 ? screen_input{} : START_HELD);
    }
    // Start every other frame until the board reaches `step` (at most `frames` frames).
    static void press_to_step(int32_t step, int frames = 4000) {
        for (int f = 0; f < frames && w_word(W_RESULTS_STEP_WORD) != step; f++)
            screen_frame(f % 2 ? screen_input{} : START_HELD);
    }
    static int32_t shown_digits() {
        int32_t n = 0;
        for (int i = 4; i >= 0; i--) {
            int32_t d = w_word(W_SCORE_DIGITS + 2 * uint32_t(i));
            n = n * 10 + (d == 10 ? 0 : d);
        }
        return n;
    }
};

TEST_F(Results, MultiStageDecisionByQuotaAndCoursesLeft) {
    struct row {
        const char* name;
        race r;
        int32_t sub, points, total, mask, stage_day, seq, mode_low;
    };
    // points = score + (time left / 6) x 5 + 1000 with the goal (ending_flag 1); time up
    // (2) counts the score alone.
    const row rows[] = {
        {"quota met, courses left: intermission, stage and day + 1", {1, 0, 900, 600, 1000, 0xF, 1, 0x00010002, 2},
         26, 2400, 2400, 0xE, 0x00020003, 0, 0},
        {"time up, quota missed on course 1: continue", {1, 1, 400, 0, 1000, 0xD, 2}, 28, 400, 0, 0xD, 0x00010002, 0, 0},
        {"quota missed on course 3: added, fade to name entry", {1, 3, 900, 60, 5000, 0x8, 1}, 16, 1950, 1950, 0x8,
         0x00010002, 11, 0},
        {"quota missed on course 3 without a place: total", {1, 3, 100, 0, 5000, 0x8, 2}, 30, 100, 100, 0x8, 0x00010002,
         11, 0},
        {"last course cleared: fade out, name entry", {1, 3, 3000, 120, 1000, 0x8, 1}, 16, 4100, 4100, 0, 0x00010002, 11,
         1},
        {"quota met exactly on course 2 with a course left, after continues", {1, 2, 1000, 0, 1000, 0xC, 2, 0x00010002, 2}, 26, 1000, 1000, 0x8,
         0x00020003, 0, 0},
        {"quota missed by one on course 2: continue", {1, 2, 999, 0, 1000, 0xC, 2}, 28, 999, 0, 0xC, 0x00010002, 0, 0},
    };
    for (const row& c : rows) {
        SCOPED_TRACE(c.name);
        enter(c.r);
        sound_record results_sound;
        ASSERT_TRUE(sound_record_read(67, &results_sound));
        screen_frames(12);  // the results' sound started, and running as the sound board answers
        slot_command_set(results_sound.slot, select_sound_command(67) | 0x8000);
        w_word_set(W_TIMING_ENABLED, 1);  // the stage's course timed: the decision ends its timer
        w_word_set(W_COURSE_RUNNING, 1);
        for (uint32_t k = 0; k < 3; k++) w_cell_set(W_FADE_RED + 2 * k, 0x40);  // the race's fade colour
        wram_export();
        press_through();
        EXPECT_EQ(screen_sub_state(), c.sub);
        for (uint32_t k = 0; k < 3; k++) {  // a missed quota fades to black
            EXPECT_EQ(w_cell(W_FADE_RED + 2 * k), c.points < c.r.quota ? 0 : 0x40) << k;
        }
        EXPECT_EQ(w_cell(W_TIME_SCORE), c.points);
        EXPECT_EQ(w_word(W_COURSE_RUNNING), 0);
        EXPECT_EQ(w_word(W_COURSE_RESULT), c.points >= c.r.quota ? 1 : 0);  // the quota met
        EXPECT_EQ(w_cell(W_ENDING_TOTAL), c.total);
        EXPECT_EQ(w_read16(WRAM_BASE + W_COURSES_LEFT), c.mask);
        EXPECT_EQ(w_cell(W_COURSE_PAIR), c.stage_day);
        EXPECT_EQ(w_cell(W_ATTRACT_SEQ_INDEX), c.seq);
        EXPECT_EQ(w_word(W_GAME_MODE + 2), c.mode_low);
        if (c.sub == 26) {  // the stage's continues forgotten, the results' sound stopped
            EXPECT_EQ(w_word(W_COURSE_LEFT), 0);
            EXPECT_EQ(select_sound_command(67) & 0x8000, 0u);
        }
    }
}

// The decision's frame leaves the start lamp on its idle blink, over the blink the tally
// started that frame for the stage's continue.
TEST_F(Results, DecisionFrameLeavesTheStartLampOnItsIdleBlink) {
    for (int32_t tick = 0; tick < 8; tick++) {
        enter({1, 0, 900, 600, 1000, 0xF, 1, 0x00010002, 2});
        w_word_set(W_RESULTS_STEP_WORD, STEP_DECISION);
        w_cell_set(W_FRAME_TICK, tick);
        results_tally_multi();
        ASSERT_NE(w_cell(W_GAME_SUB_STATE), 7);  // decided
        EXPECT_EQ((commsram[0x7D2F] & 2) != 0, SYNTH_LAMP_PATTERNS[0][tick] != 0) << "tick " << tick;
    }
}

// The tally blinks the start lamp on its pattern 5 (given here: lit on ticks 0, 1, 3, 6)
// while the day word or the stage's continues are nonzero (a game that can go on), and
// leaves it alone otherwise.
TEST_F(Results, TallyBlinksTheStartLampWhenTheGameGoesOn) {
    struct row {
        int32_t stage_day, continues;
        bool blinks;
    };
    const row rows[] = {{0x00010002, 0, true}, {0x00010000, 1, true}, {0x00010000, 0, false}};
    for (const row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.stage_day << " " << r.continues);
        enter({1, 0, 500, 0, 100, 0xF, 2, r.stage_day, r.continues});
        const bool lit[8] = {true, true, false, true, false, false, true, false};
        for (uint32_t tick = 0; tick < 8; tick++) {
            program_rom[SYNTH_LAMP_PATTERNS_AT + 2 * (5 * 8 + tick)] = 0;
            program_rom[SYNTH_LAMP_PATTERNS_AT + 2 * (5 * 8 + tick) + 1] = lit[tick] ? 1 : 0;
        }
        for (int32_t tick = 0; tick < 8; tick++) {
            commsram[0x7D2F] &= uint8_t(~2);
            w_cell_set(W_FRAME_TICK, tick);
            results_tally_multi();
            EXPECT_EQ((commsram[0x7D2F] & 2) != 0, r.blinks && lit[tick]) << "tick " << tick;
        }
    }
}

TEST_F(Results, GradeAtAndAroundEachThreshold) {
    screen_start();
    for (int course = 0; course < 4; course++)
        for (int i = 0; i < 5; i++) {
            int32_t t = SYNTH_GRADE_THRESHOLDS[course][i];
            EXPECT_EQ(results_grade(course, t - 1), i) << course << " " << t;
            EXPECT_EQ(results_grade(course, t), i + 1) << course << " " << t;
            EXPECT_EQ(results_grade(course, t + 1), i + 1) << course << " " << t;
        }
    EXPECT_EQ(results_grade(0, -5), 0);
    EXPECT_EQ(results_grade(0, 99999), 5);
}

TEST_F(Results, SingleCourseNameEntryOnlyWithGradeFiveAndAPlace) {
    struct row {
        const char* name;
        race r;
        int32_t grade, sub, slide;  // slide: the grade models' place, 848 once called in
    };
    const row rows[] = {
        {"grade 5 and place 1: name entry", {0, 0, 5200, 0, 0, 0xF, 2}, 5, 16, 848},
        {"grade 5 below every place of course 1: game over", {0, 1, 600, 0, 0, 0xF, 2}, 5, 10, 848},
        {"grade 4 with a place: game over", {0, 0, 4500, 0, 0, 0xF, 2}, 4, 10, 848},
        {"grade 3 with the time and goal bonus: game over", {0, 0, 1500, 1200, 0, 0xF, 1}, 3, 10, 848},
        {"grade 3 at its threshold after the goal: the grade is called", {0, 0, 2000, 0, 0, 0xF, 1}, 3, 10, 848},
        {"grade 2 a point below after the goal: no grade call", {0, 0, 1999, 0, 0, 0xF, 1}, 2, 10, 0},
        {"grade 2 with the time up: the grade is called", {0, 0, 2999, 0, 0, 0xF, 2}, 2, 10, 848},
    };
    for (const row& c : rows) {
        SCOPED_TRACE(c.name);
        enter(c.r);
        sound_record results_sound;
        ASSERT_TRUE(sound_record_read(67, &results_sound));
        screen_frames(12);  // the results' sound started, and running as the sound board answers
        slot_command_set(results_sound.slot, select_sound_command(67) | 0x8000);
        press_through();
        EXPECT_EQ(w_word(W_COURSE_GRADE), c.grade);
        EXPECT_EQ(screen_sub_state(), c.sub);
        EXPECT_EQ(w_cell(W_GRADE_SLIDE), c.slide);
        EXPECT_EQ(w_cell(W_ATTRACT_SEQ_INDEX), 6);
        EXPECT_EQ(w_cell(W_ENDING_TOTAL), w_cell(W_TIME_SCORE));
        EXPECT_EQ(select_sound_command(67) & 0x8000, c.sub == 16 ? 0x8000u : 0u);  // stopped for the game over
        EXPECT_EQ(bus_read16(0x8A0000), 860);  // the text layer's scroll, moved for what follows
    }
}

// The grade is called once while the grade models slide in: grades 4 and 5 (a voice) with
// 60 frames of the slide left, grades 2 and 3 (a sound) as the slide ends.
TEST_F(Results, GradeCallSoundsSixtyFramesEarlyAboveGradeThree) {
    struct row {
        race r;
        int32_t grade, slide, timer;  // the slide's first timer; its timer on the frame that calls the grade
    };
    const row rows[] = {{{0, 0, 5200, 0, 0, 0xF, 1}, 5, 64, 60},
                        {{0, 0, 3000, 0, 0, 0xF, 1}, 4, 64, 60},
                        {{0, 0, 2000, 0, 0, 0xF, 1}, 3, 64, 0},
                        {{0, 0, 2999, 0, 0, 0xF, 2}, 2, 30, 0}};  // after the time ran out
    for (const row& c : rows) {
        SCOPED_TRACE(c.grade);
        enter(c.r);
        program_rom[INDEXED_SOUND_IDS + 6] = 0;  // grade 3 given a sound of its own
        program_rom[INDEXED_SOUND_IDS + 7] = 43;
        press_to_step(STEP_GRADE_CALL);
        ASSERT_EQ(w_word(W_RESULTS_STEP_WORD), STEP_GRADE_CALL);
        ASSERT_EQ(w_word(W_COURSE_GRADE), c.grade);
        EXPECT_EQ(w_cell(W_RESULTS_TIMER), c.slide);
        sound_record voice, grade_sound;
        ASSERT_TRUE(sound_record_read(SOUND_INDEXED_VOICE, &voice));
        ASSERT_TRUE(sound_record_read(40 + c.grade, &grade_sound));
        std::vector<int32_t> called;  // the timer each frame started from, where it called the grade
        for (int f = 0; f < 100 && w_word(W_RESULTS_STEP_WORD) == STEP_GRADE_CALL; f++) {
            slot_param_set(voice.param_slot, 0);
            slot_command_set(grade_sound.slot, 0);
            int32_t timer = w_cell(W_RESULTS_TIMER);
            screen_frame();
            if (w_word(W_RESULTS_STEP_WORD) == STEP_GRADE_CALL) {
                EXPECT_EQ(w_cell(W_GRADE_SLIDE), 848 - 24 * timer) << timer;  // sliding in
            }
            uint32_t param = 0, command = 0;
            ASSERT_TRUE(slot_param(voice.param_slot, &param));
            ASSERT_TRUE(slot_command(grade_sound.slot, &command));
            if (c.grade >= 4 ? param != 0 : (command & 0x4000) != 0) called.push_back(timer);
        }
        EXPECT_EQ(called, std::vector<int32_t>{c.timer});
    }
}

// Grade 5 calls the best-record voice instead of its own only when the count beats the
// course's best record: not when it equals it.
TEST_F(Results, GradeFiveCallsTheBestRecordVoiceAboveTheRecord) {
    struct row {
        int32_t best;
        uint32_t voice;  // the indexed voice's id: 45 for grade 5, 46 for a new best
    };
    const row rows[] = {{6199, 46}, {6200, 45}, {6201, 45}};  // 5200 and the goal's 1000: 6200
    for (const row& r : rows) {
        SCOPED_TRACE(r.best);
        enter({0, 0, 5200, 0, 0, 0xF, 1});
        w_cell_set(W_BEST_RECORDS, r.best);
        wram_export();
        press_to_step(STEP_GRADE_CALL);
        ASSERT_EQ(w_word(W_COURSE_GRADE), 5);
        sound_record voice;
        ASSERT_TRUE(sound_record_read(SOUND_INDEXED_VOICE, &voice));
        std::vector<uint32_t> voices;
        for (int f = 0; f < 100 && w_word(W_RESULTS_STEP_WORD) == STEP_GRADE_CALL; f++) {
            slot_param_set(voice.param_slot, 0);
            screen_frame();
            uint32_t id = 0;
            ASSERT_TRUE(slot_param(voice.param_slot, &id));
            if (id != 0) voices.push_back(id);
        }
        EXPECT_EQ(voices, std::vector<uint32_t>{r.voice});
    }
}

// The single-course board's fade out sounds on its first frame (fade 0) and again at fade
// 60, and on no other frame; above grade 3 the grade's held sound follows the fade each
// frame (255 at most).
TEST_F(Results, SingleFadeOutSoundsAtFadeZeroAndSixty) {
    for (const race& r : {race{0, 0, 4500, 0, 0, 0xF, 2}, race{0, 0, 2000, 0, 0, 0xF, 1}}) {
        SCOPED_TRACE(r.score);
        enter(r);
        sound_record fade, hold;
        ASSERT_TRUE(sound_record_read(23, &fade));
        ASSERT_TRUE(sound_record_read(50, &hold));
        press_to_step(STEP_FADE_OUT);
        ASSERT_EQ(w_word(W_RESULTS_STEP_WORD), STEP_FADE_OUT);
        const bool held = w_word(W_COURSE_GRADE) > 3;
        ASSERT_EQ(w_word(W_COURSE_GRADE), held ? 4 : 3);
        std::vector<int32_t> played;  // the fade each frame started from, where the frame played the sound
        for (int f = 0; f < 100 && screen_sub_state() == 7; f++) {
            slot_command_set(fade.slot, 0);
            slot_param_set(hold.slot2, 0xABCD);
            int32_t amount = w_cell(W_FADE_AMOUNT);
            screen_frame();
            uint32_t command = 0, level = 0;
            ASSERT_TRUE(slot_command(fade.slot, &command));
            ASSERT_TRUE(slot_param(hold.slot2, &level));
            if (command & 0x4000) played.push_back(amount);
            EXPECT_EQ(level, held ? uint32_t(std::min(amount, 255)) : 0xABCDu) << amount;
        }
        EXPECT_NE(screen_sub_state(), 7);
        EXPECT_EQ(played, (std::vector<int32_t>{0, 60}));
    }
}

// On its fourth frame either board clears the text layer and loads its tiles and palette
// banks over the race's: records 183 into bank 1, 251 into bank 5, and 298 (the
// multi-stage board's course-2 block) or 262 into bank 7.
TEST_F(Results, BoardsLoadTheirTilesAndPaletteBanks) {
    for (int mode : {1, 0}) {
        SCOPED_TRACE(mode);
        enter({mode, 0, 500, 0, 100, 0xF, 2});
        for (uint32_t k = 0; k < 3; k++) memset(palette_ram + 0x8000 * k + 0x7F00, 0xEE, 0x100);
        memset(CGRAM, 0xEE, sizeof CGRAM);
        textram[128 * 40 + 2 * 60] = 0x12;  // a race's cell off the boards' text
        screen_frames(3);
        EXPECT_EQ(screen_text_cell(60, 40), TEXT_BLANK_CELL);
        EXPECT_TRUE(select_palette_bank_holds(1, 183));
        EXPECT_TRUE(select_palette_bank_holds(5, 251));
        EXPECT_TRUE(select_palette_bank_holds(7, mode ? 298 : 262));
        std::vector<std::pair<int32_t, int32_t>> loads = {{183, 288}, {212, 416}, {227, 448}, {230, 352}, {239, 388},
                                                          {251, 480}, {260, 534}, {261, 540}};
        if (mode)
            loads.push_back({298, 576});
        else
            loads.insert(loads.end(), {{262, 576}, {263, 640}, {264, 704}});
        for (const auto& l : loads) EXPECT_TRUE(select_block_loaded(l.first, l.second)) << l.first;
        // Loaded once: the frames after leave character RAM alone.
        memset(CGRAM, 0xEE, sizeof CGRAM);
        screen_frames(2);
        EXPECT_TRUE(std::all_of(CGRAM, CGRAM + sizeof CGRAM, [](uint8_t b) { return b == 0xEE; }));
    }
}

// Start in the first roll-up ends it with the whole score on the rolling digits, which
// keep it; in the single-course game it also snaps the gauge to the grade.
TEST_F(Results, StartEndsARollUpWithTheWholeValueShown) {
    for (int mode : {1, 0}) {
        SCOPED_TRACE(mode);
        enter({mode, 0, 4321, 600, 100, 0xF, 1});
        while (w_word(W_RESULTS_STEP_WORD) != 1) screen_frame();
        screen_frames(5);
        EXPECT_LT(shown_digits(), 4321);  // still rolling
        screen_press(START_HELD);
        if (mode == 0) {
            EXPECT_EQ(w_word(W_COURSE_GRADE), 4);
        }
        screen_frames(mode == 0 ? 40 : 1);  // the gauge settles
        if (mode == 0) {
            EXPECT_EQ(w_word(W_NEEDLE), synth_needle_target(4));
        }
        EXPECT_EQ(w_word(W_RESULTS_STEP_WORD), 2);
        EXPECT_EQ(shown_digits(), 4321);
        EXPECT_EQ(w_cell(W_RESULTS_POINTS_SHOWN), 8 * 4321);
        screen_frames(10);
        EXPECT_EQ(w_cell(W_RESULTS_POINTS_SHOWN), 8 * 4321);
    }
}

// A roll-up that has not caught up ends when its timer runs out: a timer of 3 gives
// four more frames of counting. So does the time bonus' (6000 frames left: 5000 more);
// the single-course board's waits for its gauge's check, 18 frames into the step.
TEST_F(Results, RollUpEndsWhenItsTimerRunsOut) {
    struct row {
        race r;
        int32_t step, points, frames;
    };
    const row rows[] = {{{1, 0, 99999, 0, 100, 0xF, 2}, STEP_POINTS, 99999, 4},
                        {{1, 0, 20000, 6000, 100, 0xF, 1}, STEP_TIME_BONUS, 25000, 4},
                        {{0, 0, 20000, 6000, 0, 0xF, 1}, STEP_TIME_BONUS, 25000, 18}};
    for (const row& c : rows) {
        SCOPED_TRACE(testing::Message() << c.r.mode << " " << c.step);
        enter(c.r);
        press_to_step(c.step);
        ASSERT_EQ(w_word(W_RESULTS_STEP_WORD), c.step);
        ASSERT_LT(w_cell(W_RESULTS_POINTS_SHOWN) / 8, c.points - 1000);  // far from caught up
        w_cell_set(W_RESULTS_TIMER, 3);
        wram_export();
        int frames = 0;
        while (w_word(W_RESULTS_STEP_WORD) == c.step && frames < 100) {
            screen_frame();
            frames++;
        }
        EXPECT_EQ(frames, c.frames);
        EXPECT_EQ(w_cell(W_TIME_SCORE), c.points);
        EXPECT_EQ(shown_digits(), c.points % 100000);  // shown whole once over
        EXPECT_EQ(w_cell(W_RESULTS_POINTS_SHOWN), 8 * c.points);
    }
}

// Unpressed, the digits roll up to the score by themselves and the step then ends.
TEST_F(Results, DigitsRollUpToTheScore) {
    enter({1, 0, 123, 0, 100, 0xF, 2});
    for (int f = 0; f < 400 && w_word(W_RESULTS_STEP_WORD) != 1; f++) screen_frame();
    for (int f = 0; f < 400 && w_word(W_RESULTS_STEP_WORD) == 1; f++) screen_frame();
    EXPECT_EQ(w_word(W_RESULTS_STEP_WORD), 2);
    EXPECT_EQ(shown_digits(), 123);
    EXPECT_EQ(w_cell(W_RESULTS_POINTS_SHOWN), 8 * 123);
}

// The five digit words of a count: units first, the places above its top digit blank
// (10), a zero count showing 0, a negative one 0, a count above five digits its lowest five.
TEST_F(Results, DigitWordsBlankThePlacesAboveTheTopDigit) {
    struct row {
        int32_t value;
        std::vector<int32_t> words;
    };
    const row rows[] = {
        {0, {0, 10, 10, 10, 10}},     {7, {7, 10, 10, 10, 10}},    {10, {0, 1, 10, 10, 10}},
        {100, {0, 0, 1, 10, 10}},     {99999, {9, 9, 9, 9, 9}},    {123456, {6, 5, 4, 3, 2}},
        {-5, {0, 10, 10, 10, 10}},
    };
    screen_start();
    for (const row& r : rows) {
        for (uint32_t k = 0; k < 5; k++) w_word_set(W_SCORE_DIGITS + 2 * k, 3);
        results_digits_set(r.value);
        std::vector<int32_t> words;
        for (uint32_t k = 0; k < 5; k++) words.push_back(w_word(W_SCORE_DIGITS + 2 * k));
        EXPECT_EQ(words, r.words) << r.value;
    }
}

// The set-up shows 0 with the places above blank, and the board fades in from 248 by 8
// a frame: 0 on the 31st frame after the set-up's, which hands over to the wait.
TEST_F(Results, BoardFadesInByEightAFrameFromBlankDigits) {
    for (int mode : {1, 0}) {
        SCOPED_TRACE(mode);
        enter({mode, 0, 500, 0, 100, 0xF, 2});
        for (uint32_t k = 0; k < 5; k++) EXPECT_EQ(w_word(W_SCORE_DIGITS + 2 * k), k == 0 ? 0 : 10) << k;
        EXPECT_EQ(w_cell(W_FADE_AMOUNT), 248);
        EXPECT_EQ(w_cell(W_FADE_FLAGS), 3);  // the board's own fade mode, not the race's
        for (int k = 1; k <= 31; k++) {
            ASSERT_EQ(w_word(W_RESULTS_STEP_WORD), STEP_FADE_IN) << k;
            screen_frame();
            EXPECT_EQ(w_cell(W_FADE_AMOUNT), 248 - 8 * k) << k;
        }
        EXPECT_EQ(w_word(W_RESULTS_STEP_WORD), STEP_WAIT);
    }
}

// Once the path is drawn, Start in the best-record step goes straight to the wait before
// the decision, its 90 frames cut short.
TEST_F(Results, StartEndsTheBestRecordStepOnceThePathIsDrawn) {
    enter({1, 0, 500, 0, 100, 0xF, 2});
    press_to_step(STEP_BEST, 400);
    do screen_frame();  // Start released
    while (w_word(W_PATH_DONE) == 0 && w_word(W_RESULTS_STEP_WORD) == STEP_BEST);
    ASSERT_EQ(w_word(W_RESULTS_STEP_WORD), STEP_BEST);
    ASSERT_GT(w_cell(W_RESULTS_TIMER), 1);
    screen_frame(START_HELD);
    EXPECT_EQ(w_word(W_RESULTS_STEP_WORD), STEP_WAIT);
    EXPECT_EQ(w_cell(W_RESULTS_NEXT_STEP), STEP_DECISION);
    EXPECT_EQ(w_cell(W_RESULTS_TIMER), 300);
}

// The gauge climbs from grade to grade: from the target 16 a frame, 3 faster each frame,
// to 128 past the next grade's target, then down 32 a frame onto it, where it holds.
TEST_F(Results, GaugeNeedleOvershootsEachGradeThenFallsOntoIt) {
    enter({0, 0, 4321, 0, 0, 0xF, 2});
    std::vector<int32_t> seen = {w_word(W_NEEDLE)};
    for (int f = 0; f < 600 && w_word(W_COURSE_GRADE) < 2; f++) {
        screen_frame();
        if (w_word(W_NEEDLE) != seen.back()) seen.push_back(w_word(W_NEEDLE));
    }
    const int32_t t0 = synth_needle_target(0), t1 = synth_needle_target(1);
    const std::vector<int32_t> expected = {t0,       t0 + 16,  t0 + 35, t0 + 57, t0 + 82, t0 + 110, t0 + 141,
                                           t0 + 175, t0 + 212, t1 + 128, t1 + 96, t1 + 64, t1 + 32, t1};
    EXPECT_EQ(seen, expected);
    for (int f = 0; f < 600 && w_word(W_RESULTS_STEP_WORD) <= STEP_POINTS; f++) screen_frame();
    EXPECT_EQ(w_word(W_NEEDLE), synth_needle_target(4));
}

// The single-course tally keeps the gauge needle in the lower half of the long at
// W 0x169B8, under the continue choice's 1 that the set-up puts in its upper half: the
// board's image of that long holds both through the whole climb.
TEST_F(Results, GaugeNeedleSitsBelowTheContinueChoice) {
    enter({0, 0, 4321, 0, 0, 0xF, 2});
    const uint32_t at = WRAM_BASE + W_CONTINUE_CHOICE;
    EXPECT_EQ(bus_read32(at), 1u << 16 | uint16_t(synth_needle_target(0)));
    for (int f = 0; f < 600 && w_word(W_COURSE_GRADE) < 2; f++) {
        screen_frame();
        ASSERT_EQ(bus_read32(at), 1u << 16 | uint16_t(w_word(W_NEEDLE))) << "frame " << f;
    }
    EXPECT_EQ(w_word(W_NEEDLE), synth_needle_target(1));
}

// The gauge sounds on the frame its needle tops its climb, 128 past the next grade's
// target, whether the climb lands on that top exactly or is cut to it, and falls 32 from
// the next frame. Grade 1's target 83, 84 or 85 above grade 0's: the climb from grade 0
// (16, 35, .. 175, 212 after eight frames) lands on the top of 84 exactly.
TEST_F(Results, GaugeSoundsOnTheFrameTheNeedleTopsItsClimb) {
    for (int32_t rise : {83, 84, 85}) {
        SCOPED_TRACE(rise);
        enter({0, 0, 1500, 0, 0, 0xF, 2});
        const uint16_t target1 = uint16_t(synth_needle_target(0) + rise);
        program_rom[SYNTH_NEEDLE_TARGETS_AT + 2] = uint8_t(target1 >> 8);
        program_rom[SYNTH_NEEDLE_TARGETS_AT + 3] = uint8_t(target1);
        const int32_t top = int16_t(target1) + 128;
        sound_record gauge;
        ASSERT_TRUE(sound_record_read(22, &gauge));
        int32_t before = w_word(W_NEEDLE);
        bool sounded = false;
        for (int f = 0; f < 400 && !sounded; f++) {
            before = w_word(W_NEEDLE);
            slot_command_set(gauge.slot, 0);
            screen_frame();
            uint32_t command = 0;
            ASSERT_TRUE(slot_command(gauge.slot, &command));
            sounded = (command & 0x4000) != 0;
        }
        ASSERT_TRUE(sounded);
        EXPECT_LT(before, top);
        EXPECT_EQ(w_word(W_NEEDLE), top);
        screen_frame();
        EXPECT_EQ(w_word(W_NEEDLE), top - 32);
    }
}

// Once on its grade the needle rests there, its hold renewed, while the points still
// roll up: one overshoot and one gauge sound per grade climbed.
TEST_F(Results, GaugeRestsOnItsGradeWhileThePointsRollUp) {
    for (int32_t score : {500, 1500, 1999}) {
        SCOPED_TRACE(score);
        enter({0, 0, score, 0, 0, 0xF, 2});
        sound_record gauge;
        ASSERT_TRUE(sound_record_read(22, &gauge));
        for (int f = 0; f < 400 && w_word(W_RESULTS_STEP_WORD) != STEP_POINTS; f++) screen_frame();
        int sounds = 0, frames = 0;
        int32_t highest = w_word(W_NEEDLE);
        for (; frames < 2000 && w_word(W_RESULTS_STEP_WORD) == STEP_POINTS; frames++) {
            slot_command_set(gauge.slot, 0);
            screen_frame();
            uint32_t command = 0;
            slot_command(gauge.slot, &command);
            if (command & 0x4000) sounds++;
            highest = std::max(highest, int32_t(w_word(W_NEEDLE)));
        }
        const int32_t grade = score / 1000;
        EXPECT_EQ(sounds, grade);
        EXPECT_EQ(highest, grade == 0 ? synth_needle_target(0) : synth_needle_target(grade) + 128);
        EXPECT_EQ(w_word(W_NEEDLE), synth_needle_target(grade));
    }
}

// Both boards show the course's two map sprites; the multi-stage board shows the
// best-record model once the best-record step has begun, nearer on the final course.
TEST_F(Results, BoardsShowTheCourseMapAndTheBestRecordModel) {
    struct row {
        int32_t mode, course;
        int32_t best_x, best_y, best_z;  // 0 0 0: no best-record model
    };
    const row rows[] = {{1, 1, 208, -976, 1472}, {1, 3, 240, -640, 1312}, {0, 2, 0, 0, 0}};
    for (const row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.mode << " " << r.course);
        enter({r.mode, r.course, 500, 0, 100, 0xF, 2});
        screen_frame();
        std::vector<std::pair<int32_t, int32_t>> map;
        for (const sprite_made& m : sprites_made())
            if (m.tile >= 481 && m.tile <= 488 && m.x == 46) map.push_back({m.tile, m.y});
        EXPECT_EQ(map, (std::vector<std::pair<int32_t, int32_t>>{{481 + 2 * r.course, 103}, {482 + 2 * r.course, 359}}));
        if (r.mode == 0) continue;
        press_to_step(STEP_BEST, 400);
        for (int f = 0; f < 400 && w_cell(W_RESULTS_BEST_SHOWN) == 0; f++) screen_frame();
        ASSERT_NE(w_cell(W_RESULTS_BEST_SHOWN), 0);
        screen_frame();
        std::vector<std::vector<int32_t>> best;
        for (const dl_packet& p : select_packets())
            if (p.model == 833) best.push_back({p.x, p.y, p.z});
        EXPECT_EQ(best, (std::vector<std::vector<int32_t>>{{r.best_x, r.best_y, r.best_z}}));
    }
}

// Both boards swing in their score panel at x 1040 and their time panel at x -400, out
// (angle 0x8000) until their count comes: a point of the panel's circle of radius 192
// (multi-stage) or 176 (single course) around y 1024, z 1712; the race's points ride
// out with the score panel.
TEST_F(Results, BoardsShowTheirTwoPanels) {
    for (int32_t mode : {1, 0}) {
        SCOPED_TRACE(mode);
        enter({mode, 0, 500, 0, 4321, 0xF, 2});
        screen_frame();
        std::vector<std::vector<int32_t>> panels;
        for (const dl_packet& p : select_packets())
            if (p.model == 838) panels.push_back({p.x, p.y, p.z});
        // the board's backdrop markers first (the multi-stage board's with its course pair)
        EXPECT_EQ(select_models(select_packets(), 869, 893),
                  mode ? (std::vector<int32_t>{893, 869, 878 + w_word(W_COURSE_PAIR)}) : (std::vector<int32_t>{893, 883, 872}));
        // the multi-stage board's quota (4321, units first), the single-course board's needle
        EXPECT_EQ(select_models(select_packets(), 839, 848),
                  mode ? (std::vector<int32_t>{840, 841, 842, 843, 839}) : (std::vector<int32_t>{}));
        std::vector<std::vector<int32_t>> needle;
        for (const dl_packet& p : select_packets())
            if (p.model == 857) needle.push_back({p.x, p.y, p.z});
        EXPECT_EQ(needle, mode ? (std::vector<std::vector<int32_t>>{})
                               : (std::vector<std::vector<int32_t>>{{6464, synth_needle_target(0), 8192}}));
        const int32_t a = mode ? 192 : 176;
        EXPECT_EQ(panels, (std::vector<std::vector<int32_t>>{{1040, 1024 + a, 1712}, {-400, 1024 + a, 1712}}));
        // The race's points (500 / 10 * 8: 50, phase 0) ride out with the score panel:
        // 19/16 of its swing 256 past 314, 243.
        const int32_t x = 314 + 304, y = 243 + 304;
        EXPECT_EQ(results_hud_entries(0), (std::vector<std::vector<int32_t>>{{637, x, y, 544},
                                                                             {637, x - 40, y, 544},
                                                                             {627, x - 40, y, 544},
                                                                             {628, x - 40, y, 544},
                                                                             {642, x - 80, y, 544},
                                                                             {632, x - 80, y, 544},
                                                                             {625, x - 120, y, 544},
                                                                             {624, x - 120, y, 544},
                                                                             {625, x - 160, y, 544},
                                                                             {624, x - 160, y, 544}}));
        // the multi-stage board's model of the course pair played
        EXPECT_EQ(select_models(select_packets(), 878, 882),
                  mode ? std::vector<int32_t>{878 + w_word(W_COURSE_PAIR)} : std::vector<int32_t>{});
    }
}

// On course 2 the multi-stage board shows its text block from its fifth frame through
// the stage bonus and the best-record step, and clears it at the decision.
TEST_F(Results, CourseTwoTextBlockShowsUntilTheDecision) {
    enter({1, 2, 500, 120, 100, 0xC, 1});
    int stage_bonus_frames = 0;
    const uint32_t stray = (29 * 64 + 1) * 2;  // a cell no step draws: the decision clears it
    for (int f = 0; f < 3000 && screen_sub_state() == 7; f++) {
        textram[stray] = 0x30;
        textram[stray + 1] = 0x41;
        screen_frame(f % 2 ? screen_input{} : START_HELD);
        int32_t drawn_at = w_cell(W_RESULTS_FRAMES) - 1, step = w_word(W_RESULTS_STEP_WORD);
        bool shown = screen_text_cell(6, 11) == (7 << 12 | 576);
        if (drawn_at >= 3 && step < STEP_DECISION) {
            EXPECT_EQ(bus_read16(0x8A0000), 0xFF70) << drawn_at;
        }
        EXPECT_EQ(shown, drawn_at >= 4 && step <= STEP_STAGE_BONUS) << drawn_at << " " << step;
        stage_bonus_frames += step == STEP_STAGE_BONUS;
    }
    EXPECT_GT(stage_bonus_frames, 0);
    EXPECT_EQ(screen_sub_state(), 26);
    EXPECT_EQ(screen_text_cell(1, 29), TEXT_BLANK_CELL);
    EXPECT_EQ(bus_read16(0x8A0000), 860);  // the text layer's scroll, moved for the decision
}

// Unpressed, each step of the multi-stage tally lasts its frames: the step word after
// each frame, as (step, frames) from the set-up's frame to the tally's end. A timer of n
// runs down to -1 (a wait of 64 shows for 65 frames); the fade-in's 31 frames, then
// the score's roll-up of 120 points and the time bonus' of 100. In the wait before the
// decision the model grows by 64 a frame to 1024 with the quota missed; with it met the
// "no best" voice (0x73) speaks, but not after the final course, whose board then
// fades out.
// A step word outside the tally's steps ends in the bad-step state with its mark; the
// set-up has turned the race's fog off.
TEST_F(Results, AStepOutsideTheTallyEndsInTheBadStepState) {
    for (int32_t mode : {1, 0}) {
        SCOPED_TRACE(mode);
        enter({mode, 0, 500, 0, 100, 0xF, 2});
        EXPECT_EQ(w_word(W_FOG_ENABLE), 0);
        EXPECT_EQ(screen_sub_state(), 7);
        w_word_set(W_RESULTS_STEP_WORD, 0x7F);
        wram_export();
        screen_frame();
        EXPECT_EQ(screen_sub_state(), 8);
        EXPECT_EQ(w_cell(W_BAD_STEP), -768);
    }
}

TEST_F(Results, UnpressedStepsLastTheirFrames) {
    struct row {
        int32_t course, quota, mask, sub, growth;
        bool no_best_voice;
        std::vector<std::pair<int32_t, int>> end;  // the decision's step and what follows
    };
    const std::vector<std::pair<int32_t, int>> decided = {{STEP_DECISION, 2}};
    const std::vector<std::pair<int32_t, int>> faded = {{STEP_DECISION, 1}, {STEP_FADE_OUT, 65}};  // 4 a frame to 256
    const std::vector<std::pair<int32_t, int>> expected = {
        {STEP_FADE_IN, 31}, {STEP_WAIT, 65}, {STEP_POINTS, 24}, {STEP_WAIT, 61}, {STEP_TIME_BONUS, 8},
        {STEP_WAIT, 61},    {STEP_STAGE_BONUS, 31}, {STEP_WAIT, 31}, {STEP_BEST, 91}, {STEP_WAIT, 301}};
    const row rows[] = {
        {2, 1220, 0xC, 26, 0, true, decided},      // 1220 points: the quota met exactly
        {1, 1221, 0xF, 28, 1024, false, decided},  // missed by one
        {3, 1220, 0x8, 16, 0, false, faded},       // the final course
    };
    for (const row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.course << " " << r.quota);
        enter({1, r.course, 120, 120, r.quota, r.mask, 1});
        std::vector<std::pair<int32_t, int>> steps = {{w_word(W_RESULTS_STEP_WORD), 1}};
        sound_record fanfare;
        ASSERT_TRUE(sound_record_read(20, &fanfare));
        int no_best_voices = 0;  // frames that said there is no new best record
        std::vector<int32_t> fanfares, best_voices;  // the growth before the frames playing them
        for (int f = 0; f < 3000 && screen_sub_state() == 7; f++) {
            select_sound_clear();
            slot_command_set(fanfare.slot, 0);
            const int32_t growth = w_word(W_RESULTS_BEST_ANIM);
            screen_frame();
            if (select_sound_param(38) == 0x73) no_best_voices++;
            if (select_sound_param(38) == 0x74) best_voices.push_back(growth);
            uint32_t command = 0;
            ASSERT_TRUE(slot_command(fanfare.slot, &command));
            if (command & 0x4000) fanfares.push_back(growth);
            int32_t step = w_word(W_RESULTS_STEP_WORD);
            if (steps.back().first == step)
                steps.back().second++;
            else
                steps.push_back({step, 1});
        }
        ASSERT_GT(steps.size(), expected.size());
        std::vector<std::pair<int32_t, int>> whole = expected;
        whole.insert(whole.end(), r.end.begin(), r.end.end());
        EXPECT_EQ(steps, whole);
        EXPECT_EQ(screen_sub_state(), r.sub);
        EXPECT_EQ(w_word(W_RESULTS_BEST_ANIM), r.growth);
        EXPECT_EQ(no_best_voices, r.no_best_voice ? 1 : 0);
        // a new best: the fanfare as the model starts growing, its voice halfway
        EXPECT_EQ(fanfares, r.growth ? std::vector<int32_t>{0} : std::vector<int32_t>{});
        EXPECT_EQ(best_voices, r.growth ? std::vector<int32_t>{512} : std::vector<int32_t>{});
    }
}

// The best-record swing adds 512 and 8192 to its two halves, 32 frames, never carried;
// its sound plays on the frame that brings it to rest, and on no other.
TEST_F(Results, BestRecordSwingEndsAfter32Frames) {
    enter({1, 0, 500, 0, 100, 0xF, 2});
    while (w_word(W_RESULTS_STEP_WORD) != 5) screen_press(START_HELD);
    sound_record best;
    ASSERT_TRUE(sound_record_read(5, &best));
    // The swing's sound: played on the frame that brings it to rest, and on no other.
    auto frame_played = [&best] {
        slot_command_set(best.slot, 0);
        screen_frame();
        uint32_t command = 0;
        slot_command(best.slot, &command);
        return (command & 0x4000) != 0;
    };
    ASSERT_LT(w_cell(W_RESULTS_BEST_FLAG), 0);  // the set-up turned it a quarter out
    int frames = ((w_word(W_RESULTS_BEST_FLAG) - int16_t(0xC000)) & 0xFFFF) / 512;  // already swung
    while (w_cell(W_RESULTS_BEST_FLAG) < 0 && frames < 100) {
        EXPECT_EQ(frame_played(), frames == 31) << frames;
        frames++;
    }
    EXPECT_EQ(frames, 32);
    EXPECT_EQ(w_cell(W_RESULTS_BEST_FLAG), 0);
    EXPECT_FALSE(frame_played());  // at rest, its sound played once already
    ASSERT_EQ(w_word(W_RESULTS_STEP_WORD), 5);
    EXPECT_EQ(w_cell(W_RESULTS_BEST_FLAG), 0);
    EXPECT_EQ(w_word(W_RESULTS_BEST_ANIM + 2), 1);
}

// Start during the best-record model's swing brings it to rest at once.
TEST_F(Results, StartMidSwingBringsTheBestRecordModelToRest) {
    enter({1, 0, 500, 0, 100, 0xF, 2});
    press_to_step(STEP_BEST, 400);
    for (int f = 0; f < 400 && !(w_word(W_PATH_DONE) != 0 && w_cell(W_RESULTS_BEST_FLAG) < 0 &&
                                 w_word(W_RESULTS_BEST_FLAG) != int16_t(0xC000));
         f++)
        screen_frame();
    ASSERT_LT(w_cell(W_RESULTS_BEST_FLAG), 0);  // swinging
    screen_frame(START_HELD);
    EXPECT_EQ(w_word(W_RESULTS_BEST_FLAG), 0);
    screen_frame();
    EXPECT_EQ(w_word(W_RESULTS_BEST_FLAG), 0);
}

// The single-course board's counts under the grade models, drawn once the models are in
// place: continues (grade 3), the fifties short of the top grade plus one (grade 4), the
// place when the best record stands (grade 5); one digit below 10, two up to 99.
TEST_F(Results, StageCountsShowOneDigitBelowTenAndTwoUpTo99) {
    struct row {
        const char* name;
        int32_t grade, continues, score, best;
        bool in_place;
        int32_t model;
        std::vector<std::pair<int32_t, int32_t>> digits;  // (digit, x)
    };
    const row rows[] = {
        {"one continue", 3, 1, 0, 0, true, 890, {{1, 368}}},
        {"nine continues", 3, 9, 0, 0, true, 889, {{9, 368}}},
        {"ten continues", 3, 10, 0, 0, true, 889, {{0, 376}, {1, 352}}},
        {"99 continues", 3, 99, 0, 0, true, 889, {{9, 376}, {9, 352}}},
        {"100 continues show 99", 3, 100, 0, 0, true, 889, {{9, 376}, {9, 352}}},
        {"models still sliding: no count", 3, 5, 0, 0, false, 889, {}},
        {"450 short: 10", 4, 0, 4550, 0, true, 887, {{0, 111}, {1, 79}}},
        {"449 short: 9", 4, 0, 4551, 0, true, 887, {{9, 111}}},
        {"place 1 at the best record", 5, 0, 1720, 1720, true, 862, {{1, 157}}},
        {"place 1 beating the best record", 5, 0, 1720, 1719, true, 861, {}},
        {"place 9", 5, 0, 1320, 1320, true, 862, {{9, 157}}},
        {"place 10", 5, 0, 1270, 1270, true, 862, {{0, 173}, {1, 141}}},
        {"no place", 5, 0, 10, 10, true, 863, {}},
    };
    screen_start();
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        w_cell_set(W_COURSE_NUMBER, 0);
        w_word_set(W_COURSE_GRADE, r.grade);
        w_word_set(W_COURSE_LEFT, r.continues);
        w_cell_set(W_TIME_SCORE, r.score);
        w_cell_set(W_BEST_RECORDS, r.best);
        w_cell_set(W_GRADE_SLIDE, r.in_place ? 848 : 800);
        w_cell_set(W_FRAME_TICK, 15);  // the animation's fourth tile
        sprites_clear();
        size_t packets = select_packets().size();
        results_stage_counts();
        std::vector<dl_packet> models = select_packets();
        ASSERT_EQ(models.size(), packets + 1);
        EXPECT_EQ(models.back().model, r.model);
        std::vector<std::pair<int32_t, int32_t>> digits;
        std::vector<std::vector<int32_t>> place_animation;  // tile, x, y
        for (const sprite_made& m : sprites_made()) {
            if (m.tile >= 463 && m.tile <= 472) digits.push_back({m.tile - 463, m.x});
            if (m.tile >= 473 && m.tile <= 480) place_animation.push_back({m.tile, m.x, m.y});
        }
        EXPECT_EQ(digits, r.digits);
        // Grade 5's place animation, placed or not: its eight tiles step every four ticks.
        const std::vector<std::vector<int32_t>> animation_wanted =
            r.grade == 5 ? std::vector<std::vector<int32_t>>{{473 + 3, 94, 208}} : std::vector<std::vector<int32_t>>{};
        EXPECT_EQ(place_animation, animation_wanted);
    }
}

// The board's sound counter, a frame at a time: the course sounds fade in on its first
// frame and go full on its second, which also stops the results' sound; that sound
// plays on the twelfth. The stop plays nothing before the twelfth frame (the counter
// is parked instead) and stops the sound from it on.
TEST_F(Results, SoundCounterFadesInThenStartsTheResultsSound) {
    struct row {
        int32_t before;
        bool stop;  // results_sound_sequence_stop instead of a frame of the sequence
        int32_t after, fade_level, course_level;
        uint32_t command_bits;  // of the results' sound: running 0x8000, played 0x4000
    };
    const row rows[] = {
        {0, false, 1, 6, 0x41, 0x8000},    {1, false, 2, 5, 0xFF, 0},         {2, false, 3, 5, 0x40, 0x8000},
        {10, false, 11, 5, 0x40, 0x8000},  {11, false, 12, 5, 0x40, 0x4000},  {12, false, 13, 5, 0x40, 0x8000},
        {11, true, 9999, 5, 0x40, 0x8000}, {12, true, 12, 5, 0x40, 0},         {9999, true, 9999, 5, 0x40, 0},
    };
    screen_start();
    w_cell_set(W_GAME_STATE, 3);
    w_cell_set(W_GAME_SUB_STATE, 7);
    w_cell_set(W_COURSE_NUMBER, 1);
    sound_record results_sound;
    ASSERT_TRUE(sound_record_read(67, &results_sound));
    int32_t course_slot0 = 0;
    ASSERT_TRUE(course_slot(1, 0, &course_slot0));
    for (const row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.before << (r.stop ? " stop" : ""));
        w_word_set(W_POINT_COOLDOWN, r.before);
        w_word_set(W_COURSE_FADE_LEVEL, 5);
        w_word_set(W_SOUND_HOLD_TIMER, -1);  // no hold
        slot_param_set(course_slot0, 0x40);
        slot_command_set(results_sound.slot, 0x8000 | results_sound.command);
        if (r.stop)
            results_sound_sequence_stop();
        else
            results_sound_sequence();
        EXPECT_EQ(w_word(W_POINT_COOLDOWN), r.after);
        EXPECT_EQ(w_word(W_COURSE_FADE_LEVEL), r.fade_level);
        uint32_t command = 0, level = 0;
        ASSERT_TRUE(slot_command(results_sound.slot, &command));
        ASSERT_TRUE(slot_param(course_slot0, &level));
        EXPECT_EQ(command & 0xC000, r.command_bits);
        EXPECT_EQ(level, uint32_t(r.course_level));
    }
}

// The path's points drawn so far, at most those recorded: the head model on the last
// one drawn, the path done once all are.
TEST_F(Results, ProgressDrawsThePathUpToItsRecordedPoints) {
    struct row {
        int32_t recorded, n, drawn, done, path_models;
    };
    const row rows[] = {
        {7, 0, 0, 0, 0}, {7, 3, 3, 0, 3}, {7, 6, 6, 0, 6}, {7, 7, 7, 1, 7}, {7, 8, 7, 1, 7},
        {0, 0, 0, 1, 0}, {TRAIL_POINTS_MAX, TRAIL_POINTS_MAX, TRAIL_POINTS_MAX, 1, TRAIL_POINTS_MAX},
        {TRAIL_POINTS_MAX + 1, TRAIL_POINTS_MAX + 1, TRAIL_POINTS_MAX, 1, TRAIL_POINTS_MAX},
    };
    screen_start();
    w_cell_set(W_COURSE_NUMBER, 0);
    for (const row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.recorded << " " << r.n);
        w_cell_set(W_TRAIL_COUNT, r.recorded);
        w_word_set(W_PATH_DRAWN, -1);
        w_word_set(W_PATH_DONE, 0);
        size_t before = select_packets().size();
        results_progress_packets(r.n);
        EXPECT_EQ(w_word(W_PATH_DRAWN), r.drawn);
        EXPECT_EQ(w_word(W_PATH_DONE), r.done);
        std::vector<dl_packet> packets = select_packets();
        packets.erase(packets.begin(), packets.begin() + std::ptrdiff_t(before));
        EXPECT_EQ(int32_t(select_models(packets, 909, 909).size()), r.path_models > 0 ? 1 : 0);
        EXPECT_EQ(int32_t(select_models(packets, 908, 909).size()), r.path_models);
    }
}

// Random bytes in every table the screens read: no sanitizer report, the tally goes on.
TEST_F(Results, RandomTablesStayInsideTheImages) {
    std::mt19937 random(5);
    for (int mode : {0, 1}) {
        enter({mode, 2, 2500, 300, 2000, 0xF, 1});
        for (uint32_t at : {0x15C478u, SYNTH_NEEDLE_TARGETS_AT, 0x3757Cu, 0x375FCu})
            for (uint32_t i = 0; i < 0x100; i++) program_rom[at + i] = uint8_t(random());
        w_cell_set(W_TRAIL_COUNT, 0x7FFFFFFF);
        wram_export();
        press_through(3000);
        EXPECT_NE(screen_sub_state(), 7);
    }
}

// The flown path: a loop of points around the course map's middle.
void path_set(int points) {
    for (int k = 0; k < points; k++) {
        int32_t x = 0x30 * (k % 20) - 0x1E0, z = 0x10 * k - 0x100;
        w_word_set(W_TRAIL + 4 * uint32_t(k), x);
        w_word_set(W_TRAIL + 4 * uint32_t(k) + 2, z);
    }
    w_cell_set(W_TRAIL_COUNT, points);
    wram_export();
}

// The multi-stage board on course 1 during the time bonus: the quota and score digit
// plates and the course map with the flown path.
// SKYVOLTA_RESDUMP = "dir:t,...", read once per process: on each listed tally frame one
// line and the DSP RAM image in dir/ours_t<t>.bin, once however often the frame is
// listed; a file that cannot be written is skipped after its line (the user-file door
// says why in a line of its own); a value with more than 32 numbers, or not of the form,
// is refused with the switches' line and dumps nothing. The child runs the dump for
// tally frames 0..6.
TEST(ResultsDump, ListedTallyFramesWriteALineAndTheDspImage) {
    std::string dir = temp_dir_make("resdump");
    std::string past_32;
    for (int i = 0; i < 32; i++) past_32 += "6,";
    const struct {
        std::string value;
        std::vector<int> dumped;  // frames with a line; a file too unless `missing`
        bool missing;
    } rows[] = {
        {dir + ":2,4,2", {2, 4}, false},
        {dir + "/missing:3", {3}, true},
        {dir + ":" + past_32 + "1", {}, false},
        {dir + ":2,4x", {}, false},
        {dir, {}, false},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.value);
        std::string out;
        ASSERT_EQ(test_child_run("SKYVOLTA_RESDUMP='" + r.value + "'", "ResultsDump.TallyFramesZeroToSixChild", &out), 0)
            << out;
        EXPECT_EQ(count_of(out, "[RESDUMP] t="), int(r.dumped.size())) << out;
        EXPECT_EQ(count_of(out, "[ENV] SKYVOLTA_RESDUMP=\"" + r.value + "\" is no "), r.dumped.empty() ? 1 : 0) << out;
        for (int t : r.dumped) {
            std::string name = (r.missing ? "/missing/ours_t" : "/ours_t") + std::to_string(t) + ".bin";
            EXPECT_EQ(count_of(out, "\n[RESDUMP] t=" + std::to_string(t) + " buf=1 cursor=48d0 -> " + dir + name + "\n"), 1)
                << out;
            EXPECT_EQ(count_of(out, "[RESDUMP] cannot write " + dir + name + ": No such file or directory\n"), r.missing)
                << out;
            if (r.missing) continue;
            std::vector<uint8_t> image = file_read(dir + name);
            ASSERT_EQ(image.size(), 0x20000u) << t;
            for (uint32_t i = 0; i < image.size(); i += 0x1001) ASSERT_EQ(image[i], uint8_t(i * 5 + t)) << t << " " << i;
            remove((dir + name).c_str());
        }
        for (int t = 0; t <= 6; t++) EXPECT_EQ(file_size(dir + "/ours_t" + std::to_string(t) + ".bin"), -1) << t;
        EXPECT_EQ(count_of(out, "descriptors kept\n"), 1) << out;
    }
    temp_dir_remove(dir);
}

TEST(ResultsDump, TallyFramesZeroToSixChild) {
    if (!test_child()) GTEST_SKIP() << "run by ResultsDump.ListedTallyFramesWriteALineAndTheDspImage";
    wram_long_set(W_DL_BUFFER_INDEX, 1);
    dl_cursor_set(reinterpret_cast<int32_t*>(dspram + 0x48D0));
    auto open_descriptors = [] {
        int n = 0;
        for (int fd = 0; fd < 256; fd++) n += fcntl(fd, F_GETFD) != -1;
        return n;
    };
    int before = open_descriptors();
    printf("\n");
    for (int32_t t = 0; t <= 6; t++) {
        for (uint32_t i = 0; i < sizeof dspram; i++) dspram[i] = uint8_t(i * 5 + uint32_t(t));
        w_cell_set(W_RESULTS_FRAMES, t);
        results_dump();
    }
    if (open_descriptors() == before) printf("descriptors kept\n");
    fflush(stdout);
}

TEST_F(Results, MultiStagePicture) {
    enter({1, 1, 2345, 1800, 3000, 0xF, 1});
    path_set(60);
    while (w_word(W_RESULTS_STEP_WORD) != 3) screen_frame();
    screen_frames(250);
    EXPECT_EQ(select_golden_check(__FILE__, "results_multi"), "");
}

// The single-course board at the grade call: gauge, grade models, final text.
TEST_F(Results, SingleCoursePicture) {
    enter({0, 0, 4200, 600, 0, 0xF, 2});
    path_set(40);
    press_to_step(STEP_GRADE_CALL, 3000);
    screen_frames(86);  // the final text's blink on
    EXPECT_EQ(select_golden_check(__FILE__, "results_single"), "");
}


// Unpressed, each step of the single-course tally lasts its frames (as in the multi-stage
// table above). The time bonus ends on the first frame both its roll-up and the gauge are
// done: the gauge rests 18 frames between its checks, so with no time left it outlasts the
// roll-up, and a long roll-up ends at the gauge's next check. The wait of 180 before the
// path, and the wait of 240 before the fade out up to grade 3, skip their frame at 150;
// above grade 3 the wait plays the grade's held sound there instead.
TEST_F(Results, UnpressedSingleCourseStepsLastTheirFrames) {
    struct row {
        const char* name;
        race r;
        std::vector<std::pair<int32_t, int>> steps;
        std::vector<std::pair<int32_t, int32_t>> held;  // (step, timer) of the frames playing the held sound
    };
    const row rows[] = {
        {"grade 2 with the time up: the grade is called",
         {0, 0, 2500, 0, 0, 0xF, 2},
         {{STEP_FADE_IN, 31}, {STEP_WAIT, 65}, {STEP_POINTS, 142}, {STEP_WAIT, 31}, {STEP_GRADE_CALL, 31},
          {STEP_WAIT, 240}, {STEP_FADE_OUT, 65}},
         {}},
        {"grade 2 after the goal: no grade call",
         {0, 0, 1500, 0, 0, 0xF, 1},
         {{STEP_FADE_IN, 31}, {STEP_WAIT, 65}, {STEP_POINTS, 134}, {STEP_WAIT, 61}, {STEP_TIME_BONUS, 18},
          {STEP_WAIT, 61}, {STEP_STAGE_BONUS, 44}, {STEP_WAIT, 180}, {STEP_PATH, 1}, {STEP_FADE_OUT, 65}},
         {}},
        {"grade 3 after the goal",
         {0, 0, 2000, 0, 0, 0xF, 1},
         {{STEP_FADE_IN, 31}, {STEP_WAIT, 65}, {STEP_POINTS, 178}, {STEP_WAIT, 61}, {STEP_TIME_BONUS, 18},
          {STEP_WAIT, 61}, {STEP_STAGE_BONUS, 44}, {STEP_WAIT, 180}, {STEP_PATH, 1}, {STEP_GRADE_CALL, 65},
          {STEP_WAIT, 240}, {STEP_FADE_OUT, 65}},
         {}},
        {"grade 4 after a time bonus of 900 rolled up past the gauge's first rest",
         {0, 0, 3000, 1080, 0, 0xF, 1},
         {{STEP_FADE_IN, 31}, {STEP_WAIT, 65}, {STEP_POINTS, 186}, {STEP_WAIT, 61}, {STEP_TIME_BONUS, 72},
          {STEP_WAIT, 61}, {STEP_STAGE_BONUS, 44}, {STEP_WAIT, 180}, {STEP_PATH, 1}, {STEP_GRADE_CALL, 65},
          {STEP_WAIT, 241}, {STEP_FADE_OUT, 65}},
         {{STEP_WAIT, 150}}},
    };
    for (const row& c : rows) {
        SCOPED_TRACE(c.name);
        enter(c.r);
        sound_record hold;
        ASSERT_TRUE(sound_record_read(50, &hold));
        std::vector<std::pair<int32_t, int>> steps = {{w_word(W_RESULTS_STEP_WORD), 1}};
        std::vector<std::pair<int32_t, int32_t>> held;
        for (int f = 0; f < 3000 && screen_sub_state() == 7; f++) {
            slot_command_set(hold.slot, 0);
            const int32_t step_before = w_word(W_RESULTS_STEP_WORD), timer = w_cell(W_RESULTS_TIMER);
            screen_frame();
            uint32_t command = 0;
            ASSERT_TRUE(slot_command(hold.slot, &command));
            if (command & 0x4000) held.push_back({step_before, timer});
            const int32_t step = w_word(W_RESULTS_STEP_WORD);
            if (steps.back().first == step)
                steps.back().second++;
            else
                steps.push_back({step, 1});
        }
        EXPECT_NE(screen_sub_state(), 7);
        EXPECT_EQ(steps, c.steps);
        EXPECT_EQ(held, c.held);
    }
}

// Start snaps the gauge to the final grade; from a climb the needle still overshoots that
// grade's target once with the gauge's sound before it falls back and rests, while from
// a hold it rests there at once.
TEST_F(Results, StartDuringAClimbOvershootsTheSnappedGrade) {
    struct row {
        int frames;  // into the first roll-up before Start
        bool climbing;
    };
    // On grade 0 for 18 frames, then climbing toward grade 1 up to frame 26, held from 27.
    const row rows[] = {{5, false}, {18, true}, {26, true}, {27, false}};
    for (const row& r : rows) {
        SCOPED_TRACE(r.frames);
        enter({0, 0, 4321, 0, 0, 0xF, 2});
        sound_record gauge;
        ASSERT_TRUE(sound_record_read(22, &gauge));
        while (w_word(W_RESULTS_STEP_WORD) != STEP_POINTS) screen_frame();
        screen_frames(r.frames);
        ASSERT_EQ(w_cell(W_NEEDLE_HOLD) < 0, r.climbing);
        int sounds = 0;
        int32_t highest = -32768;
        screen_input in = START_HELD;
        for (int f = 0; f < 200 && w_word(W_RESULTS_STEP_WORD) == STEP_POINTS; f++) {
            slot_command_set(gauge.slot, 0);
            screen_frame(in);
            in = {};
            uint32_t command = 0;
            ASSERT_TRUE(slot_command(gauge.slot, &command));
            sounds += (command & 0x4000) != 0;
            highest = std::max(highest, int32_t(w_word(W_NEEDLE)));
        }
        EXPECT_EQ(w_word(W_RESULTS_STEP_WORD), STEP_WAIT);
        EXPECT_EQ(sounds, r.climbing ? 1 : 0);
        EXPECT_EQ(highest, synth_needle_target(4) + (r.climbing ? 128 : 0));
        EXPECT_EQ(w_word(W_NEEDLE), synth_needle_target(4));
    }
}

// The multi-stage board's fade-in ends with the "time up" voice when the time ran out
// before the final course; after the goal, or on the final course, it stays silent.
TEST_F(Results, TimeUpVoiceEndsTheFadeInBeforeTheFinalCourse) {
    struct row {
        int32_t course, ending_flag;
        bool voiced;
    };
    const row rows[] = {{0, 2, true}, {2, 2, true}, {3, 2, false}, {2, 1, false}, {3, 1, false}};
    for (const row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.course << " " << r.ending_flag);
        enter({1, r.course, 500, 0, 100, 0xF, r.ending_flag});
        std::vector<int> voiced;  // the frames after the set-up's that spoke it
        for (int f = 1; f <= 40; f++) {
            select_sound_clear();
            screen_frame();
            if (select_sound_param(38) == 0x72) voiced.push_back(f);
        }
        EXPECT_EQ(voiced, r.voiced ? std::vector<int>{31} : std::vector<int>{});
    }
}

// The next tally's set-up starts the single-course board afresh over what the last one
// left: the gauge rising from grade 0 with its needle on grade 0's target, the grade
// models out, the final text off, the sound counter from 0, the camera at the origin,
// both panels out until their counts come, the race's text and lamp 2 off.
TEST_F(Results, SetUpStartsTheSingleCourseBoardAfresh) {
    enter({0, 0, 4500, 0, 0, 0xF, 2});
    press_through();
    ASSERT_EQ(w_word(W_COURSE_GRADE), 4);
    ASSERT_EQ(w_cell(W_GRADE_SLIDE), 848);
    ASSERT_EQ(w_word(W_FINAL_TEXT_FLAG), 1);
    ASSERT_EQ(w_word(W_PATH_DONE), 1);
    w_cell_set(W_NEEDLE_HOLD, 5);
    for (uint32_t w = W_CAMERA_X; w <= W_CAMERA_ROLL; w += 4) w_cell_set(w, 0x1234);  // a race's camera
    w_cell_set(W_RESULTS_NEXT_STEP, STEP_POINTS);  // as a tally cut short by the test switch leaves it
    textram[128 * 40 + 2 * 60] = 0x12;  // a race's text cell
    commsram[0x7D2F] |= 4;              // and its lamp
    w_cell_set(W_GAME_SUB_STATE, 6);
    wram_export();
    screen_frame();
    EXPECT_EQ(screen_sub_state(), 7);
    EXPECT_EQ(w_word(W_COURSE_GRADE), 0);
    EXPECT_EQ(w_word(W_NEEDLE), synth_needle_target(0));
    EXPECT_EQ(w_cell(W_NEEDLE_HOLD), -1);
    EXPECT_EQ(w_cell(W_GRADE_SLIDE), 0);
    EXPECT_EQ(w_word(W_FINAL_TEXT_FLAG), 0);
    EXPECT_EQ(w_word(W_PATH_DONE), 0);  // the path is drawn again before the best record swings in
    EXPECT_EQ(w_word(W_POINT_COOLDOWN), 1);
    EXPECT_EQ(w_cell(W_TIME_SCORE), 0);     // the count from 0 again
    EXPECT_EQ(w_cell(W_RESULTS_FRAMES), 1);  // the set-up's frame
    EXPECT_EQ(screen_text_cell(60, 40), TEXT_BLANK_CELL);
    EXPECT_EQ(commsram[0x7D2F] & 4, 0);
    for (uint32_t w = W_CAMERA_X; w <= W_CAMERA_ROLL; w += 4) EXPECT_EQ(w_cell(w), 0) << w;  // as the sounds and the verbose log read it
    std::vector<std::vector<int32_t>> panels;  // both still out
    for (const dl_packet& p : select_packets())
        if (p.model == 838) panels.push_back({p.x, p.y, p.z});
    EXPECT_EQ(panels, (std::vector<std::vector<int32_t>>{{1040, 1024 + 176, 1712}, {-400, 1024 + 176, 1712}}));
}

// Both boards' time panel clock shows the time left in whole seconds (659 frames: 10 s)
// through the time bonus' roll-up, and 0 once the bonus has counted it.
TEST_F(Results, TimePanelClockEmptiesOnceTheTimeBonusIsCounted) {
    auto clock_digits = [] {  // the clock's tens and units models (603.., 613..)
        std::vector<int32_t> models;
        for (const std::vector<int32_t>& e : results_hud_entries(1))
            if (e[0] >= 603 && e[0] <= 622) models.push_back(e[0]);
        return models;
    };
    for (int32_t mode : {1, 0}) {
        SCOPED_TRACE(mode);
        enter({mode, 0, 500, 659, 100, 0xF, 1});
        for (int f = 0; f < 600 && w_word(W_RESULTS_STEP_WORD) != STEP_TIME_BONUS; f++) screen_frame();
        ASSERT_EQ(w_word(W_RESULTS_STEP_WORD), STEP_TIME_BONUS);
        EXPECT_EQ(clock_digits(), (std::vector<int32_t>{604, 613}));
        for (int f = 0; f < 600 && w_word(W_RESULTS_STEP_WORD) == STEP_TIME_BONUS; f++) screen_frame();
        screen_frame();
        EXPECT_EQ(clock_digits(), (std::vector<int32_t>{603, 613}));
    }
}

// The swing panel (model 837 after the goal) starts a quarter turn in, 512 further on
// the set-up's frame: raised by the sine of its angle times 512 (multi-stage) or 64
// (single course) over its base y 768 or 976, z 2304.
TEST_F(Results, SwingPanelStartsAQuarterTurnIn) {
    for (int32_t mode : {1, 0}) {
        SCOPED_TRACE(mode);
        enter({mode, 0, 500, 0, 100, 0xF, 1});
        std::vector<std::vector<int32_t>> swing;
        for (const dl_packet& p : select_packets())
            if (p.model == 837) swing.push_back({p.x, p.y, p.z});
        const double radius = mode ? 512 : 64, up = radius * std::sin(2 * M_PI * (0x4000 + 512) / 65536.0);
        ASSERT_EQ(swing.size(), 1u);
        EXPECT_EQ(swing[0][0], 112);
        EXPECT_NEAR(swing[0][1], (mode ? 768 : 976) + up, 1);
        EXPECT_NEAR(swing[0][2], 2304 + up, 1);
    }
}

}  // namespace
