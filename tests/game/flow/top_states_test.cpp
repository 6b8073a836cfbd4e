// The top state machine and the gameplay dispatch on the synthetic ROM set: every top
// state and sub-state reaches its handler, the flight input's dead zone, the start
// lamp, the countdown's 331 frames, sounds and digit, the attract demo's source and end,
// and long forced runs on a random and an all-zero program ROM.
#include "base/host_hooks.h"
#include "board/area_environment.h"
#include "board/board_memory.h"
#include "board/bus.h"
#include "board/display_list.h"
#include "board/dspram.h"
#include "board/game_state_ram.h"
#include "board/inputs.h"
#include "board/palette_mixer.h"
#include "board/scores_file.h"
#include "board/text_print.h"
#include "board/wram.h"
#include "board/wram_cell.h"
#include "game/flow/attract_demo.h"
#include "game/flow/frame_step.h"
#include "game/flow/game_init.h"
#include "game/flow/game_state_dispatch.h"
#include "game/flow/gameplay_dispatch.h"
#include "game/flow/gameplay_tick.h"
#include "game/modes/select_ram.h"
#include "game/services/camera_ram.h"
#include "game/services/flight_ram.h"
#include "game/services/gameplay_ram.h"
#include "game/services/object_ram.h"
#include "game/services/rig_ram.h"
#include "game/services/run_ram.h"
#include "game/services/sound_commands.h"
#include "game/services/sound_ram.h"
#include "game/services/sound_tables.h"
#include "game/services/terrain_ram.h"
#include "game/world/balloon_ram.h"
#include "game/world/balloons.h"
#include "game/world/hud_ram.h"
#include "game/world/run_recorder.h"
#include "game/world/stage_ram.h"
#include "render/dl_walker.h"
#include "tests/support/screen_harness.h"
#include "tests/support/sprite_calls.h"
#include "tests/support/synth_rom.h"
#include "tests/support/synth_rom_tables.h"
#include "tests/support/test_files.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr uint32_t LAMP_WORD = 0x7D2E;  // the lamp word in the comms RAM, big-endian
constexpr uint32_t COMMAND_PLAY = 0x4000;  // a slot command's play bit
constexpr int32_t TOP_STATES_GAME_OVER_SOUND = 74;
// The words the game over starts from 0.
constexpr uint32_t GAME_OVER_WORDS[] = {W_RESULTS_STEP, W_GAME_OVER_FRAMES, W_GAME_OVER_WORD, W_TIME_SCORE,
                                        W_RESULTS_POINTS_SHOWN};

// A long in both images, so that the frame step's import keeps it.
void both_long(uint32_t offset, int32_t value) {
    w_cell_set(offset, value);
    bus_write32(WRAM_BASE + offset, uint32_t(value));
}

void both_word(uint32_t offset, int32_t value) {
    w_word_set(offset, value);
    bus_write16(WRAM_BASE + offset, uint32_t(value));
}

void force(int32_t state, int32_t sub = 0) {
    both_long(W_GAME_STATE, state);
    both_long(W_GAME_SUB_STATE, sub);
}

bool (*host_level_apply)();  // the hook a case replaces

// The camera a race left, and the check that a set-up put it back at the origin.
void camera_moved() {
    for (uint32_t w = W_CAMERA_X; w <= W_CAMERA_ROLL; w += 4) both_long(w, 1234);
}
void camera_at_origin() {
    for (uint32_t w = W_CAMERA_X; w <= W_CAMERA_ROLL; w += 4) EXPECT_EQ(wram_long(w), 0) << std::hex << w;
}

int32_t play_frames() {
    return w_cell(W_PLAY_FRAME_COUNTER);
}

// The models the live display list places, in order.
std::vector<int32_t> top_states_placed;
std::vector<int32_t> top_states_models_placed() {
    top_states_placed.clear();
    placement_target kept = walk_placement_target;
    walk_placement_target = [](int32_t model, const int32_t*, double, double, double) {
        top_states_placed.push_back(model);
    };
    dl_source_select_live();
    walk_display_list();
    walk_placement_target = kept;
    return top_states_placed;
}

class TopStates : public testing::Test {
protected:
    void SetUp() override { screen_start(); }
};

// The game restarted on the board the fixture set up (quicker than a new board).
void restart() {
    game_init();
    host_frame = 0;
}

struct state_case {
    const char* name;
    int32_t state, sub;
    std::function<void()> check;
    std::function<void()> before = [] {};  // what an earlier run left, planted before the state is forced
};

TEST_F(TopStates, EachTopStateReachesItsHandler) {
    const state_case cases[] = {
        {"0 attract set-up: armed, on to 1", 0, 0, [] {
             EXPECT_EQ(screen_state(), 1);
             EXPECT_EQ(w_cell(W_ARMED_FLAG), 1);
             EXPECT_EQ(w_cell(W_ATTRACT_SCENE_FLAG), 0);
         }},
        {"1 attract rests", 1, 0, [] { EXPECT_EQ(screen_state(), 1); }},
        // A new game forgets the last one's score, the HUD's points and the stage an
        // attract demo or a game left, and offers every course again.
        {"2 gameplay init: sub-state 20 entered, 21 next", 2, 9,
         [] {
             EXPECT_EQ(screen_state(), 3);
             EXPECT_EQ(screen_sub_state(), 21);
             for (uint32_t w : {W_ENDING_TOTAL, W_RUN_SCORE, W_RACE_POINTS, W_COURSE_PAIR})
                 EXPECT_EQ(w_cell(w), 0) << std::hex << w;
             EXPECT_EQ(w_read16(WRAM_BASE + W_COURSES_LEFT), 0x000F);
             // The stage and course timers start at this frame.
             EXPECT_EQ(w_cell(W_STAGE_FRAMES), w_cell(W_FRAME_COUNTER));
             EXPECT_EQ(w_cell(W_COURSE_FRAMES), w_cell(W_FRAME_COUNTER));
         },
         [] {
             both_long(W_STAGE_FRAMES, -5);
             both_long(W_COURSE_FRAMES, -5);
             both_long(W_ENDING_TOTAL, 4321);
             both_long(W_RUN_SCORE, 250);
             both_long(W_RACE_POINTS, 200);
             both_long(W_COURSE_PAIR, 0x00020000);  // the word: stage 2, as a demo leaves it
             both_long(W_COURSES_LEFT, 0x00040000);  // the word: only course 2 left
         }},
        // A level jump waiting rewrites the words after the set-up's: its sub-state runs.
        {"2 gameplay init with a level jump to sub-state 8", 2, 0,
         [] {
             level_apply_hook = host_level_apply;
             EXPECT_EQ(screen_state(), 3);
             EXPECT_EQ(screen_sub_state(), 8);
         },
         [] {
             host_level_apply = level_apply_hook;
             level_apply_hook = [] {
                 w_cell_set(W_GAME_SUB_STATE, 8);
                 return true;
             };
         }},
        {"4 stage start prepared", 4, 0, [] {
             EXPECT_EQ(screen_state(), 5);
             EXPECT_EQ(w_cell(W_STAGE_START_SUB_STATE), 0);
             EXPECT_EQ(w_cell(W_FADE_AMOUNT), 0);
         }},
        {"6 service entry runs the service mode", 6, 0, [] { EXPECT_EQ(screen_state(), 7); }},
        {"7 service rests", 7, 0, [] { EXPECT_EQ(screen_state(), 7); }},
        {"8 timer", 8, 0, [] {
             EXPECT_EQ(screen_state(), 9);
             EXPECT_EQ(w_cell(W_STATE8_TIMER), 600);
         }},
        {"9 back to attract at its one-time entry", 9, 0, [] {
             EXPECT_EQ(screen_state(), 0);
             EXPECT_EQ(w_cell(W_ATTRACT_SEQ_INDEX), 15);
         }},
        // The demo starts on a clear text layer, unfaded.
        {"10 demo set up, its first frame played", 10, 0,
         [] {
             EXPECT_EQ(screen_state(), 11);
             EXPECT_EQ(uint32_t(w_cell(W_DEMO_CURSOR)), SYNTH_DEMO_INPUT + 16);
             EXPECT_EQ(play_frames(), 100);
             EXPECT_EQ(screen_text_cell(39, 29), TEXT_BLANK_CELL);
             EXPECT_EQ(w_cell(W_FADE_AMOUNT), 0);
             // The title's tiles are loaded for it (tile 864, the first of block 25).
             EXPECT_NE(std::vector<uint8_t>(CGRAM + 128 * 864, CGRAM + 128 * 865), std::vector<uint8_t>(128, 0x5A));
             EXPECT_EQ(w_word(W_BALLOON_LAYOUT), -1);  // the demo table's select mark 0xFFFF
             for (uint32_t c = 0; c < 3; c++) EXPECT_EQ(w_cell(W_FADE_RED + 2 * c), 0) << c;  // to black
         },
         [] {
             for (uint32_t c = 0; c < 3; c++) w_cell_set(W_FADE_RED + 2 * c, 0xFF);  // the white a game's demo screen left
             both_word(W_BALLOON_LAYOUT, 5);
             textram[(29 * 64 + 39) * 2] = 0x12;
             both_long(W_FADE_AMOUNT, 100);
             memset(CGRAM + 128 * 864, 0x5A, 128);
         }},
        {"12 title set up, its frame drawn", 12, 0, [] {
             EXPECT_EQ(screen_state(), 13);
             EXPECT_EQ(w_cell(W_FADE_AMOUNT), 192);
             EXPECT_EQ(w_cell(W_FADE_FLAGS), 1);
         }},
        {"14 course select set up", 14, 5, [] {
             EXPECT_EQ(screen_state(), 15);
             EXPECT_EQ(screen_sub_state(), 1);
             EXPECT_EQ(w_word(W_BALLOON_LAYOUT), -1);  // the race chooses its layout
         }},
        {"15 course select frame rests", 15, 1, [] { EXPECT_EQ(screen_state(), 15); }},
        {"16 runs nothing", 16, 0, [] {
             EXPECT_EQ(screen_state(), 16);
             EXPECT_EQ(w_cell(W_FRAME_TICK), 2);
         }},
    };
    for (const state_case& c : cases) {
        SCOPED_TRACE(c.name);
        restart();
        screen_frame();
        c.before();
        force(c.state, c.sub);
        screen_frame();
        c.check();
    }
}

// The stage start begins at its first step whatever sub-state a previous one left, on a
// blank text layer, unfaded, with every sound stopped and the background colour from the
// frame tick's low byte.
TEST_F(TopStates, StageStartPrepareRestartsItsSubState) {
    w_cell_set(W_STAGE_START_SUB_STATE, 3);
    w_cell_set(W_FADE_AMOUNT, 77);
    w_cell_set(W_FRAME_TICK, 0x1234);
    textram[0] = 0x12;
    textram[1] = 0x34;
    commsram[0] = 0x81;  // slot 0's command running
    commsram[1] = 0x05;
    stage_start_prepare();
    EXPECT_EQ(screen_state(), 5);
    EXPECT_EQ(w_cell(W_STAGE_START_SUB_STATE), 0);
    EXPECT_EQ(screen_text_cell(0, 0), TEXT_BLANK_CELL);
    EXPECT_EQ(w_cell(W_FADE_AMOUNT), 0);
    EXPECT_EQ(commsram[0] << 8 | commsram[1], 0x0105);
    for (uint32_t i = 0; i < 3; i++) EXPECT_EQ(mixer_registers[MIX_BACKGROUND + i], 0x34) << i;
}

TEST_F(TopStates, EachSubStateReachesItsHandlerAndCountsPlayFrames) {
    static constexpr int32_t RECORDED_FRAME = 250;  // the frame of the run's first record
    const state_case cases[] = {
        {"0 course select set-up", 0, 0,
         [] {
             EXPECT_EQ(screen_sub_state(), 1);
             camera_at_origin();
         },
         camera_moved},
        {"1 course select frame", 0, 1, [] { EXPECT_EQ(screen_sub_state(), 1); }},
        {"2 course start, countdown's first frame", 0, 2, [] {
             EXPECT_EQ(screen_sub_state(), 5);
             EXPECT_EQ(play_frames(), -330);
             EXPECT_EQ(countdown_timer(), 329);
             EXPECT_EQ(w_cell(W_END_FLAG), -1);
             EXPECT_EQ(w_cell(W_STOP_MODEL), 650);
         }},
        // Each step of the world's tick leaves its mark once: the race frame counted, the
        // pedal hint, the player's and the camera's cells, the HUD's points, the player
        // drawn, the particles' phase, the run's record.
        {"3 race tick", 0, 3,
         [] {
             EXPECT_EQ(screen_sub_state(), 3);
             EXPECT_EQ(w_cell(W_RACE_FRAMES), 501);
             EXPECT_EQ(w_cell(W_HINT_PEDAL), w_cell(W_PEDAL_IDLE));
             EXPECT_NE(w_cell(W_PLAYER_CELL), -7);
             EXPECT_NE(w_cell(W_CAMERA_CELL), -7);
             EXPECT_EQ(w_cell(W_RACE_POINTS), 1);
             EXPECT_EQ(dl_player_render_calls, 1);
             EXPECT_EQ(w_cell(W_PARTICLE_PHASE), 6);
             EXPECT_EQ(w_cell(W_DEMO_FRAMES), 11);  // the run recorded
             EXPECT_EQ(w_cell(W_TRAIN_BASE_Y), -wram_long(W_CAMERA_Y));  // the terrain chunks seen from the camera
             // The start lamp (bit 1 of the lamp word) follows pattern 1, the start's speed of
             // 2304 (over 1536); with debug switch 5 on, the pattern's number follows the ROM's
             // label at (15, 1).
             bool lit = SYNTH_LAMP_PATTERNS[1][w_cell(W_FRAME_TICK) & 7] != 0;
             EXPECT_EQ((commsram[LAMP_WORD + 1] >> 1) & 1, lit ? 1 : 0);
             std::string label = SYNTH_LAMP_LABEL;
             for (size_t i = 0; i < label.size(); i++) EXPECT_EQ(screen_text_cell(15 + int(i), 1), uint8_t(label[i])) << i;
             EXPECT_EQ(screen_text_cell(15 + int(label.size()), 1), '1');
         },
         [] {
             both_long(W_RACE_FRAMES, 500);
             both_long(W_TRAIN_BASE_Y, 0x7777);
             both_long(W_HINT_PEDAL, 77);
             both_long(W_PLAYER_CELL, -7);
             both_long(W_CAMERA_CELL, -7);
             both_long(W_RUN_SCORE, 1000);
             both_long(W_RACE_POINTS, 0);
             both_long(W_PARTICLE_PHASE, 5);
             both_long(W_RECORDING, 1);
             both_long(W_DEMO_FRAMES, 10);
             uint32_t tick = bus_read32(WRAM_BASE + W_FRAME_TICK) + 1;  // the next frame's
             bool lit = SYNTH_LAMP_PATTERNS[1][tick & 7] != 0;
             commsram[LAMP_WORD + 1] = lit ? 0 : 2;  // the other way
             both_long(W_DIP_SWITCH_BITS, 0x10);
             dl_player_render_calls = 0;
         }},
        // The second model stands beside the player as the set-up found it, lifted by 988.
        {"4 course start tail", 0, 4,
         [] {
             EXPECT_EQ(screen_sub_state(), 5);
             EXPECT_EQ(countdown_timer(), 329);
             EXPECT_EQ(w_cell(W_SECOND_MODEL_NODES + NODE_Y), 5000 + 988);
         },
         [] {
             both_long(W_PLAYER_Y, 5000);
             both_long(W_PLAYER_PITCH, 0);
             both_long(W_PLAYER_ROLL, 0);
             both_long(W_SECOND_MODEL_NODES + NODE_Y, 0x5A5A5);
         }},
        // Course 3 starts with the fly-in over course 0, not the countdown.
        {"4 course start tail on course 3: the fly-in set up", 0, 4,
         [] {
             EXPECT_EQ(screen_sub_state(), 19);
             EXPECT_EQ(w_cell(W_COURSE_NUMBER), 0);
         },
         [] { both_long(W_COURSE_NUMBER, 3); }},
        {"8 nothing", 0, 8, [] { EXPECT_EQ(screen_sub_state(), 8); }},
        {"9 nothing", 0, 9, [] { EXPECT_EQ(screen_sub_state(), 9); }},
        {"32 nothing", 0, 32, [] { EXPECT_EQ(screen_sub_state(), 32); }},
        {"0x10007: low 16 bits above 31, nothing", 0, 0x7FFF0020, [] {
             EXPECT_EQ(screen_sub_state(), 0x7FFF0020);
         }},
        // The game over's words start from 0 whatever the last results left.
        // The game over stops the sounds above the coin's slot before its own plays.
        {"10 game over set up, its screen's first frame run", 0, 10,
         [] {
             EXPECT_EQ(screen_sub_state(), 11);
             EXPECT_EQ(w_cell(W_RESULTS_TIMER), 62);  // 63, less the first fade-in frame
             for (uint32_t w : GAME_OVER_WORDS) EXPECT_EQ(w_cell(w), 0) << std::hex << w;
             camera_at_origin();
             sound_record coin, game_over;
             ASSERT_TRUE(sound_record_read(SOUND_COIN, &coin));
             ASSERT_TRUE(sound_record_read(TOP_STATES_GAME_OVER_SOUND, &game_over));
             for (int32_t s = 0; s < int32_t(SOUND_STOPPABLE_SLOTS); s++) {
                 uint32_t command = 0;
                 ASSERT_TRUE(slot_command(s, &command));
                 if (s != game_over.slot) {
                     EXPECT_EQ(command & 0x8000, s <= coin.slot ? 0x8000u : 0u) << "slot " << s;
                 }
             }
         },
         [] {
             for (uint32_t w : GAME_OVER_WORDS) both_long(w, 9);
             camera_moved();
             for (int32_t s = 0; s < int32_t(SOUND_STOPPABLE_SLOTS); s++) slot_command_set(s, 0xC000 | uint32_t(s));
         }},
        {"6 results set up, the tally's first frame run", 0, 6, [] {
             EXPECT_EQ(screen_sub_state(), 7);
             EXPECT_EQ(w_cell(W_RESULTS_TIMER), 30);
         }},
        // The single-course game's tally draws its own panels (models 883 and 872), not the
        // multi-stage game's (869).
        {"7 results tally of the single-course game", 0, 7, [] {
             EXPECT_EQ(screen_sub_state(), 7);
             std::vector<int32_t> models = top_states_models_placed();
             auto placed = [&](int32_t m) { return std::find(models.begin(), models.end(), m) != models.end(); };
             EXPECT_TRUE(placed(883));
             EXPECT_TRUE(placed(872));
             EXPECT_FALSE(placed(869));
         }},
        {"28 continue set up, its first frame run", 0, 28, [] { EXPECT_EQ(screen_sub_state(), 29); }},
        {"30 total set up, its first frame run", 0, 30, [] {
             EXPECT_EQ(screen_sub_state(), 31);
             EXPECT_EQ(w_cell(W_FADE_AMOUNT), 255 - 8);
         }},
        {"16 name entry set up, its first frame run", 0, 16, [] { EXPECT_EQ(screen_sub_state(), 17); }},
        {"17 name entry with its timer run out: stored, game over next", 0, 17, [] {
             EXPECT_EQ(screen_sub_state(), 10);
         }},
        {"26 intermission set up, its first frame run", 0, 26, [] { EXPECT_EQ(screen_sub_state(), 27); }},
        // The fly-in has no moving objects: those a race left are gone; course 0's terrain
        // tables replace the last course's.
        {"18 fly-in on course 0", 0, 18,
         [] {
             EXPECT_EQ(screen_sub_state(), 19);
             EXPECT_EQ(w_cell(W_COURSE_NUMBER), 0);
             // Faded in from white, its first step run.
             EXPECT_EQ(w_cell(W_FADE_FLAGS), 3);
             EXPECT_EQ(w_cell(W_FADE_AMOUNT), 0xFF - 8);
             for (uint32_t c = 0; c < 3; c++) EXPECT_EQ(w_cell(W_FADE_RED + 2 * c), 0xFF) << c;
             for (int32_t i = 0; i < 8; i++) EXPECT_EQ(w_cell(moving_object(i) + MO_STATUS), MOVING_INACTIVE) << i;
             for (uint32_t i = 0; i < 5; i++) EXPECT_NE(w_cell(W_COURSE_TABLES + 4 * i), 0x77) << i;
         },
         [] {
             both_long(W_FADE_FLAGS, 0);
             both_long(W_FADE_AMOUNT, 0);
             for (uint32_t c = 0; c < 3; c++) w_cell_set(W_FADE_RED + 2 * c, 0);
             for (int32_t i = 0; i < 8; i++) both_long(moving_object(i) + MO_STATUS, 0);
             for (uint32_t i = 0; i < 5; i++) both_long(W_COURSE_TABLES + 4 * i, 0x77);
         }},
        {"20 words and sounds only", 0, 20,
         [] {
             EXPECT_EQ(screen_sub_state(), 21);
             EXPECT_EQ(w_cell(W_FADE_FLAGS), 3);
             EXPECT_EQ(w_cell(W_FADE_AMOUNT), 0);
             EXPECT_EQ(w_cell(W_INTRO_STEP), 0);
             EXPECT_EQ(w_cell(W_INTRO_TIMER), 0);
             camera_at_origin();
             sound_record intro;  // the intro's music started
             uint32_t command = 0;
             ASSERT_TRUE(sound_record_read(63, &intro));
             ASSERT_TRUE(slot_command(intro.slot, &command));
             EXPECT_EQ(command, intro.command | COMMAND_PLAY);
         },
         [] {
             camera_moved();
             both_long(W_INTRO_STEP, 9);
             both_long(W_INTRO_TIMER, 9);
         }},
        {"22 pre-course screen", 0, 22,
         [] {
             EXPECT_EQ(screen_sub_state(), 23);
             EXPECT_EQ(w_cell(W_FADE_AMOUNT), 0xFF - 4);  // from black, its first frame run
             EXPECT_EQ(w_cell(W_PRE_COURSE_STEP), 1);  // from 0, one frame run
         },
         [] { both_long(W_PRE_COURSE_STEP, 9); }},
        {"24 demo screen: state 10's set-up stays in state 3, its first frame run", 0, 24, [] {
             EXPECT_EQ(screen_state(), 3);
             EXPECT_EQ(screen_sub_state(), 25);
             EXPECT_EQ(w_cell(W_FADE_RED), 0xFF);
             // In state 3 the set-up points the demo at the run just recorded; the screen's
             // first frame takes its first record's frame, counted once.
             EXPECT_EQ(play_frames(), RECORDED_FRAME + 1);
             EXPECT_EQ(w_cell(W_SCENE_FADE_DIR), 0);
             EXPECT_EQ(w_cell(W_DEMO_SCREEN_FRAMES), 1);  // from 0, one frame run
         },
         [] {
             both_long(W_SCENE_FADE_DIR, 9);
             both_long(W_DEMO_SCREEN_FRAMES, 9);
         }},
    };
    for (const state_case& c : cases) {
        SCOPED_TRACE(c.name);
        restart();
        screen_frame();
        c.before();
        force(3, c.sub);
        both_long(W_PLAY_FRAME_COUNTER, 1000);
        both_long(W_DEMO_INPUT + 12, RECORDED_FRAME);
        screen_frame();
        c.check();
        if (c.sub != 2 && c.sub != 4 && c.sub != 24) {
            EXPECT_EQ(play_frames(), 1001);
        }
    }
    // The countdown, the ending's phases and the fly-in run on in their sub-state.
    for (int32_t sub : {5, 15, 19}) {
        SCOPED_TRACE(sub);
        restart();
        force(3, sub);
        screen_frame();
        EXPECT_EQ(screen_state(), 3);
        EXPECT_EQ(screen_sub_state(), sub);
    }
}

// The course select's frame by game mode and the courses left: the single-course game
// and a multi-stage game with no stage set run the stage cursor, whose timer counts down;
// a multi-stage game shows its title while no course bit is left, else its map.
TEST_F(TopStates, CourseSelectFramePicksItsScreen) {
    struct row {
        const char* name;
        int32_t mode, courses_left, course_left;
        int32_t timer_after;  // from 100
        size_t sprites;       // the cursor's seven, the title's or the map's two cards
    };
    const row rows[] = {
        {"single course", 0, 0x0F, 0, 99, 7},
        {"multi-stage, no course bit left: the title", 1, 0x08, 0, 100, 2},
        {"multi-stage, a stage set: the map", 1, 0x01, 1, 100, 2},
        {"multi-stage, no stage set: the cursor", 1, 0x01, 0, 99, 7},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        w_word_set(W_GAME_MODE, r.mode);
        w_word_set(W_COURSES_LEFT, r.courses_left);
        w_word_set(W_COURSE_LEFT, r.course_left);
        w_cell_set(W_SELECT_TIMER, 100);
        sprites_clear();
        course_select_frame();
        EXPECT_EQ(w_cell(W_SELECT_TIMER), r.timer_after);
        EXPECT_EQ(sprites_made().size(), r.sprites);
    }
}

// A multi-stage game with a stage set enters the course select through the fade to the map:
// from black, without the last course's fog, on a black background.
TEST_F(TopStates, CourseSelectOfASetStageFadesToTheMap) {
    w_word_set(W_GAME_MODE, 1);
    w_word_set(W_COURSES_LEFT, 0x01);
    w_word_set(W_COURSE_LEFT, 1);
    w_cell_set(W_SELECT_ANIM, 9);
    w_cell_set(W_SELECT_FRAMES, 9);
    w_word_set(W_FOG_ENABLE, 1);
    w_cell_set(W_FADE_FLAGS, 0);
    w_cell_set(W_FADE_AMOUNT, 200);
    for (uint32_t i = 0; i < 3; i++) mixer_registers[MIX_BACKGROUND + i] = 0x44;
    // Both buffers' view blocks as the race left them: the map's own are written afresh.
    const uint32_t fov_word[2] = {(DL_BUFFER_BASE + DL_VIEW_BLOCK_BYTES) / 4 + DL_VIEW_FOV_WORD,
                                  (DL_BUFFER_BASE + DL_BUFFER_SIZE + DL_VIEW_BLOCK_BYTES) / 4 + DL_VIEW_FOV_WORD};
    for (uint32_t w : fov_word) dsp_word_set(w, 1234);
    course_select_init();
    for (uint32_t w : fov_word) EXPECT_EQ(dsp_word(w), 2432);  // view block 1's field of view
    EXPECT_EQ(w_cell(W_SELECT_ANIM), 0);
    EXPECT_EQ(w_cell(W_SELECT_FRAMES), 1);  // from 0, the map's first frame counted
    EXPECT_EQ(w_word(W_FOG_ENABLE), 0);
    EXPECT_EQ(w_cell(W_FADE_FLAGS), 3);
    EXPECT_EQ(w_cell(W_FADE_AMOUNT), 0);
    for (uint32_t i = 0; i < 3; i++) EXPECT_EQ(mixer_registers[MIX_BACKGROUND + i], 0) << i;
    EXPECT_EQ(w_cell(W_GAME_SUB_STATE), 1);
}

// A multi-stage game with every stage flown enters the course select at the final card:
// course 3 as the pair, whatever course the last stage flew.
TEST_F(TopStates, CourseSelectAfterTheLastStageSetsTheFinalCourse) {
    w_word_set(W_GAME_MODE, 1);
    w_word_set(W_COURSES_LEFT, 0x08);  // no stage bit left
    w_word_set(W_COURSE_LEFT, 1);
    w_cell_set(W_COURSE_NUMBER, 1);
    w_cell_set(W_COURSE_PAIR, 1);
    course_select_init();
    EXPECT_EQ(w_cell(W_COURSE_NUMBER), 3);
    EXPECT_EQ(w_cell(W_COURSE_PAIR), 3);
    EXPECT_EQ(w_cell(W_GAME_SUB_STATE), 1);
}

TEST_F(TopStates, FlightInputDeadZone) {
    struct row {
        int32_t difference, input;
    };
    const row rows[] = {{0, 0},         {80, 0},       {-80, 0},       {81, 170},    {200, 20400},
                        {272, 32640},   {273, 32640},  {-81, -170},    {-273, -32640}, {100000, 32640}};
    for (const row& r : rows) {
        SCOPED_TRACE(r.difference);
        w_cell_set(W_HANDLE_CENTRE_PITCH, 511);
        w_cell_set(W_HANDLE_CENTRE_TURN, 400);
        w_cell_set(W_HANDLE_PITCH, 511 + r.difference);
        w_cell_set(W_HANDLE_TURN, 400 + r.difference);
        flight_input_update();
        EXPECT_EQ(w_cell(W_PITCH_INPUT), r.input);
        EXPECT_EQ(w_cell(W_TURN_INPUT), -r.input);
        EXPECT_EQ(w_cell(W_HANDLE_PITCH), 511 + r.difference);  // the analog words stay
    }
}

TEST_F(TopStates, StartLampPattern) {
    struct row {
        const char* name;
        int32_t stop, end, speed, slope, lamp_word, pattern;
    };
    const row rows[] = {
        {"stopped", 1, 0, 6000, 0, 0, 0},
        {"ended", 0, 1, 6000, 0, 0, 0},
        {"negative speed", 0, 0, -1, 40, 0, 0},
        {"steep", 0, 0, 6000, 17, 0, 6},
        {"slope at 16", 0, 0, 3072, 16, 0, 2},
        {"slope at 15", 0, 0, 3072, 15, 0, 2},
        {"speed and word", 0, 0, 1536 * 2, 0, 6 * 3, 5},
        {"just below 6", 0, 0, 1535, 0, 6 * 5 + 5, 5},
        {"6 shows as 5", 0, 0, 1536, 0, 6 * 5, 5},
        {"capped at 5", 0, 0, 1536 * 9, 0, 60, 5},
        {"at rest", 0, 0, 0, 0, 0, 0},
        {"at rest with the lamp word", 0, 0, 0, 0, 6 * 2, 2},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        w_cell_set(W_STOP_FLAG, r.stop);
        w_cell_set(W_END_FLAG, r.end);
        w_cell_set(W_PLAYER_SPEED, r.speed);
        w_cell_set(W_SLOPE_TERM, r.slope);
        w_cell_set(W_LAMP_FLIGHT_WORD, r.lamp_word);
        EXPECT_EQ(start_lamp_pattern(), r.pattern);
    }
}

// The countdown sound's parameter slot, read after each frame: (frame, parameter) at
// every change.
TEST_F(TopStates, CountdownRuns331FramesWithItsSoundsThenTheRace) {
    sound_record countdown;
    ASSERT_TRUE(sound_record_read(10, &countdown));
    screen_frame();
    force(3, 2);
    std::vector<std::pair<int, uint32_t>> plays;
    uint32_t last = 0;
    slot_param(countdown.param_slot, &last);
    int frames = 0;
    while (screen_sub_state() != 3 && frames < 400) {
        screen_frame();
        frames++;
        uint32_t p;
        ASSERT_TRUE(slot_param(countdown.param_slot, &p));
        if (p != last) plays.push_back({frames, p});
        last = p;
    }
    EXPECT_EQ(frames, 331);
    // Frame k runs with the timer at 331 - k: 180, 120, 60 and 0.
    const std::vector<std::pair<int, uint32_t>> expected = {{151, 131}, {211, 132}, {271, 133}, {331, 134}};
    EXPECT_EQ(plays, expected);
    EXPECT_EQ(play_frames(), 0);
    EXPECT_EQ(w_cell(W_END_FLAG), 0);
}

// A tick follows the camera into its cell's area; a halted list runs no tick at all.
TEST_F(TopStates, TickFollowsTheCameraAreaUnlessHalted) {
    for (bool halted : {false, true}) {
        SCOPED_TRACE(halted ? "halted" : "running");
        w_cell_set(W_HALT_FLAG, halted);
        w_word_set(W_AREA_LAST_CELL, 77);  // a cell the camera is not in
        gameplay_tick();
        EXPECT_EQ(w_word(W_AREA_LAST_CELL), halted ? 77 : w_cell(W_CAMERA_CELL));
    }
}

// A tick tests the balloons against the player: on course 0's small layout, with the
// player in cell 9, it measures the reach of cell 9's four balloons and of no other.
TEST_F(TopStates, TickMeasuresTheReachOfThePlayersCellBalloons) {
    both_long(W_GAME_STATE, 3);
    w_word_set(W_GAME_MODE, 1);
    w_word_set(W_COURSE_PAIR, 0);
    w_word_set(W_BALLOON_LAYOUT, -1);
    both_long(W_COURSE_NUMBER, 0);
    balloon_system_init();
    ASSERT_EQ(w_cell(W_BALLOON_COUNT), 8);
    w_cell_set(W_PLAYER_X, synth_balloon_x(9, 0));
    w_cell_set(W_PLAYER_Y, SYNTH_BALLOON_Y);
    w_cell_set(W_PLAYER_Z, synth_balloon_z(9));
    gameplay_tick();
    ASSERT_EQ(w_cell(W_PLAYER_CELL), 9);
    for (uint32_t i = 0; i < 8; i++) {
        bool in_cell_9 = SYNTH_BALLOONS_SMALL[i].cell == 9;
        EXPECT_EQ(w_cell(W_BALLOON_REACH + 4 * i) != REACH_NONE, in_cell_9) << "balloon " << i;
    }
}

// SKYVOLTA_VERBOSE: each step of the start-up (the set-up's game_init) and its tile
// blocks, each step of the first three gameplay ticks, then none; the countdown's end
// starts the three again; the frame step's line of chosen frames and its camera line. The switch is read once per process, so
// VerboseTicks.LinesOfTheFirstThreeTicks runs this case again with it set.
class VerboseTicksChild : public TopStates {
protected:
    void SetUp() override {
        if (!test_child()) return;
        setvbuf(stdout, nullptr, _IOLBF, 0);  // whole lines between the error stream's
        TopStates::SetUp();
    }
};

TEST_F(VerboseTicksChild, Ticks) {
    if (!test_child()) GTEST_SKIP() << "run by VerboseTicks.LinesOfTheFirstThreeTicks";
    for (int i = 0; i < 4; i++) gameplay_tick();
    w_cell_set(W_GAME_STATE, 11);
    w_cell_set(W_GAME_SUB_STATE, 5);
    countdown_start();
    for (int i = 0; i <= COUNTDOWN_FRAMES; i++) {
        dl_cursor_set(dl_packet_area(dl_buffer_current()));
        pre_race_countdown();
    }
    gameplay_tick();
    w_cell_set(W_HALT_FLAG, 1);  // a halted list: no tick
    gameplay_tick();
    // The frame step's lines: the first five frames and every 20th, the camera every 60th.
    w_cell_set(W_HALT_FLAG, 0);
    force(1);
    const int32_t camera[5] = {1000, -2000, 3000, 0x11234, 0x20567}, player[3] = {10, 20, 30};
    for (uint32_t i = 0; i < 3; i++) both_long(W_PLAYER_X + 4 * i, player[i]);
    for (int32_t frame : {4, 5, 40, 60}) {
        for (uint32_t i = 0; i < 5; i++) both_long(W_CAMERA_X + 4 * i, camera[i]);
        host_frame = uint32_t(frame);
        screen_frame();
    }
}

TEST(VerboseTicks, LinesOfTheFirstThreeTicks) {
    std::string out;
    int status = test_child_run("ASAN_OPTIONS=detect_leaks=0 SKYVOLTA_VERBOSE=1", "VerboseTicksChild.Ticks", &out);
    ASSERT_EQ(status, 0) << out;
    const std::vector<std::string> tick = {
        "  [GT] terrain_lod...",        "  [GT] player_render_stub...",     "  [GT] player_bounds_check...",
        "  [GT] objects_move_update...", "  [GT] world_grid+render_all...", "  [GT] camera_update...",
        "  [GT] 0x00E016...",           "  [GT] terrain_chunk_visibility...", "  [GT] terrain_props_dispatch...",
        "  [GT] player_render...",      "  [GT] objects_render_master...", "  [GT] balloon_render...",
        "  [GT] stage_camera+env+wind+particle...", "  [GT] gameplay_tick COMPLETE",
    };
    std::vector<std::string> expected;
    for (int k = 0; k < 3; k++) expected.insert(expected.end(), tick.begin(), tick.end());
    expected.push_back("[GAMEPLAY] sub=5 timer expired, advancing to sub=0 state=11");
    expected.insert(expected.end(), tick.begin(), tick.end());
    const std::vector<std::string> start_up = {
        "  syscon_init...",
        "  clear_work_ram...",
        "  dipswitch_init...",
        "  tilemap_attr_init...",
        "  video_mixer_init...",
        "  dsp_init...",
        "  mcu_init...",
        "  globals_init...",
        "  sprite_init...",
        "  sprite_init done",
        "  task_system_init...",
        "  loading CGRAM tile blocks from ROM...",
        "    block 0xB7: 32 tiles -> CGRAM tile 32",
        "    block 0xF2: 28 tiles -> CGRAM tile 288",
        "    block 0x1C: 8 tiles -> CGRAM tile 320",
        "    block 0xD4: 28 tiles -> CGRAM tile 416",
        "    block 0xE3: 24 tiles -> CGRAM tile 448",
        "    block 0xA5: 24 tiles -> CGRAM tile 368",
        "    block 0x105: 6 tiles -> CGRAM tile 28",
        "    block 0x106: 28 tiles -> CGRAM tile 64",
        "    block 0x107: 28 tiles -> CGRAM tile 128",
        "    block 0x108: 1 tiles -> CGRAM tile 704",
        "    block 0x110: 6 tiles -> CGRAM tile 24",
        "    block 0x00: 1 tiles -> CGRAM tile 288",
        "    block 0xF5: 12 tiles -> CGRAM tile 608",
        "  loading builtin font into CGRAM...",
        "  attract_gfx_init...",
        "  writing title screen text...",
        "  boot_hardware_init (DSP/3D setup)...",
        "  init complete, game state = 0 (title screen)",
    };
    std::vector<std::string> lines, start_lines, frame_lines;
    bool in_start = false;
    size_t at = 0;
    while (at < out.size()) {
        size_t end = out.find('\n', at);
        if (end == std::string::npos) end = out.size();
        std::string line = out.substr(at, end - at);
        if (line == start_up.front()) in_start = true;
        if (in_start) start_lines.push_back(line);
        if (line == start_up.back()) in_start = false;
        if (line.rfind("  [GT]", 0) == 0 || line.rfind("[GAMEPLAY]", 0) == 0) lines.push_back(line);
        if (line.rfind("    [DBG] frame=", 0) == 0) frame_lines.push_back(line.substr(0, line.find(" state=")));
        if (line.rfind("    [CAM]", 0) == 0) frame_lines.push_back(line);
        at = end + 1;
    }
    EXPECT_EQ(start_lines, start_up) << out;
    const std::vector<std::string> frames_expected = {
        "    [DBG] frame=4", "    [DBG] frame=40", "    [DBG] frame=60",
        "    [CAM] cam=(1000,-2000,3000) player=(10,20,30) d=(990,-2020,2970) hdg=1383 pitch=4660"};
    EXPECT_EQ(frame_lines, frames_expected) << out;
    EXPECT_EQ(lines, expected) << out;
}

TEST_F(TopStates, CountdownOutsideGameplayReturnsToSubStateZero) {
    w_cell_set(W_GAME_STATE, 11);
    w_cell_set(W_GAME_SUB_STATE, 5);
    countdown_start();
    auto countdown_frame = [] {
        dl_cursor_set(dl_packet_area(dl_buffer_current()));  // as each frame step starts the list
        pre_race_countdown();
    };
    for (int i = 0; i < COUNTDOWN_FRAMES; i++) countdown_frame();
    EXPECT_EQ(w_cell(W_GAME_SUB_STATE), 5);
    testing::internal::CaptureStdout();
    countdown_frame();
    EXPECT_EQ(testing::internal::GetCapturedStdout().find("[GAMEPLAY]"), std::string::npos)
        << "a line only SKYVOLTA_VERBOSE asks for";
    EXPECT_EQ(w_cell(W_GAME_SUB_STATE), 0);
    EXPECT_EQ(w_cell(W_GAME_STATE), 11);
}

// The seconds' digit shows while the timer is below 180: 2, 1, 0 over the last three
// seconds, nothing before; the race starts with the course's start sound.
TEST_F(TopStates, CountdownDigitShowsBelow180) {
    w_cell_set(W_GAME_STATE, 3);
    w_cell_set(W_GAME_SUB_STATE, 5);
    int32_t start_id;
    sound_record start_sound;
    ASSERT_TRUE(course_sound_id(w_cell(W_COURSE_NUMBER), &start_id));
    ASSERT_TRUE(sound_record_read(start_id, &start_sound));
    slot_command_set(start_sound.slot, 0);
    w_word_set(W_SOUND_HOLD_TIMER, -1);  // no sound held: it plays at once
    countdown_start();
    for (int i = 0; i <= COUNTDOWN_FRAMES; i++) {
        dl_cursor_set(dl_packet_area(dl_buffer_current()));
        sprites_clear();
        int32_t timer = countdown_timer();
        pre_race_countdown();
        std::vector<int32_t> digits;
        for (const sprite_made& s : sprites_made())
            if (s.tile >= 339 && s.tile <= 344) digits.push_back(s.tile - 339);
        SCOPED_TRACE(timer);
        EXPECT_EQ(digits, timer < 180 ? std::vector<int32_t>{timer / 60} : std::vector<int32_t>{});
    }
    EXPECT_EQ(w_cell(W_GAME_SUB_STATE), 3);
    uint32_t command = 0;
    ASSERT_TRUE(slot_command(start_sound.slot, &command));
    EXPECT_EQ(command, start_sound.command | COMMAND_PLAY);
}

TEST_F(TopStates, DemoReadsItsRecordsAndEndsAtTheLast) {
    screen_frame();
    force(10);
    screen_frame();
    for (int i = 1; i < SYNTH_DEMO_RECORDS; i++) {
        EXPECT_FALSE(attract_demo_ended());
        screen_frame();
        EXPECT_EQ(w_cell(W_PITCH_INPUT), 1000 * i) << i;
        EXPECT_EQ(w_cell(W_TURN_INPUT), -500 * i) << i;
        EXPECT_EQ(w_cell(W_PEDAL_DELTA), 3) << i;
        EXPECT_EQ(play_frames(), 100 + i) << i;
    }
    screen_frame();  // the record with frame -1
    EXPECT_TRUE(attract_demo_ended());
    EXPECT_EQ(screen_state(), 11);
    int frames = 1;
    while (screen_state() == 11 && frames < 200) {
        screen_frame();
        frames++;
    }
    EXPECT_EQ(frames, 128);  // 2 a frame from 0 to 256, the first step in the ending frame
    EXPECT_EQ(screen_state(), 0);
    EXPECT_EQ(w_cell(W_FADE_AMOUNT), 255);  // fully faded, not the last step's 254
}

// The demo camera starts from the player's six position and angle longs only: the grid
// words after them keep what they held, and the camera's grid words, copied from the demo
// camera each demo frame, follow them.
TEST_F(TopStates, DemoCameraTakesThePlayersSixLongsOnly) {
    screen_frame();
    const uint32_t grid = W_CAMERA_CELL - W_CAMERA_X;  // the cell, column and row after the six
    const int32_t held[3] = {27, 3, 3};
    for (uint32_t i = 0; i < 3; i++) both_long(W_DEMO_CAMERA + grid + 4 * i, held[i]);
    force(10);
    screen_frame();
    ASSERT_EQ(screen_state(), 11);
    for (uint32_t i = 0; i < 3; i++) {
        SCOPED_TRACE(i);
        EXPECT_EQ(w_cell(W_DEMO_CAMERA + grid + 4 * i), held[i]);
        EXPECT_EQ(w_cell(W_CAMERA_CELL + 4 * i), held[i]);
    }
}

// The demo table's entry is the course number's, entry 0 for a number outside 0..16; the
// course flown is the entry's (the synthetic table's demos 0..3 fly their own course from
// SYNTH_DEMO_INPUT).
TEST_F(TopStates, DemoTableEntryFollowsTheCourseNumber) {
    struct row {
        int32_t course_before, course;
    };
    const row rows[] = {{-1, 0}, {0, 0}, {3, 3}, {17, 0}};
    for (const row& r : rows) {
        SCOPED_TRACE(r.course_before);
        restart();
        screen_frame();
        both_long(W_DEMO_FRAMES, 0);
        both_long(W_COURSE_NUMBER, r.course_before);
        force(10);
        screen_frame();
        EXPECT_EQ(w_cell(W_COURSE_NUMBER), r.course);
        EXPECT_EQ(uint32_t(w_cell(W_DEMO_CURSOR)), SYNTH_DEMO_INPUT + 16);  // its first record taken
    }
}

// A saved run of more than 600 frames is the demo, played for its frames but 1200 at
// most; 600 or fewer leave the ROM's demo table in charge.
TEST_F(TopStates, SavedRunPastSixHundredFramesIsTheDemoForAtMost1200) {
    struct row {
        int32_t saved;
        bool saved_run;
        int32_t played;  // records taken when the demo ends
    };
    const row rows[] = {{600, false, 0}, {601, true, 601}, {1201, true, 1200}};
    for (const row& r : rows) {
        SCOPED_TRACE(r.saved);
        restart();
        screen_frame();
        for (uint32_t k = 0; k < 1300; k++) {  // record k counts k + 1 frames played
            uint32_t at = WRAM_BASE + W_DEMO_INPUT + 16 * k;
            for (uint32_t field = 0; field < 12; field += 4) bus_write32(at + field, 0);
            bus_write32(at + 12, k + 1);
        }
        both_long(W_DEMO_FRAMES, r.saved);
        w_word_set(W_DEMO_HEADER, 2);
        bus_write16(WRAM_BASE + W_DEMO_HEADER, 2);
        force(10);
        screen_frame();
        ASSERT_EQ(screen_state(), 11);
        bool from_saved = uint32_t(w_cell(W_DEMO_CURSOR)) - (WRAM_BASE + W_DEMO_INPUT) < 16 * 1300;
        EXPECT_EQ(from_saved, r.saved_run);
        if (!r.saved_run) continue;
        EXPECT_EQ(w_cell(W_COURSE_NUMBER), 2);
        for (int n = 0; n < 1500 && !attract_demo_ended(); n++) {
            dl_cursor_set(dl_packet_area(dl_buffer_current()));
            attract_demo_flight();
        }
        EXPECT_TRUE(attract_demo_ended());
        EXPECT_EQ(play_frames(), r.played);
    }
}

// The saved run flies the course, the stage and the balloon layout its race had: the
// recorder's header words, read back by the demo.
TEST_F(TopStates, SavedRunFliesItsRacesCourseStageAndLayout) {
    screen_frame();
    force(3, 3);
    w_cell_set(W_COURSE_NUMBER, 2);
    w_word_set(W_COURSE_PAIR, 1);      // the stage word
    w_word_set(W_COURSE_PAIR + 2, 2);  // the day word
    w_word_set(W_BALLOON_LAYOUT, 1);
    run_snapshot_save();
    for (uint32_t k = 0; k < 700; k++) w_cell_set(W_DEMO_INPUT + 16 * k + 12, int32_t(k + 1));
    w_cell_set(W_DEMO_FRAMES, 700);
    for (uint32_t w : {W_COURSE_NUMBER, W_COURSE_PAIR, W_BALLOON_LAYOUT}) w_cell_set(w, 0);  // the attract's
    wram_export();
    force(10);
    screen_frame();
    ASSERT_EQ(screen_state(), 11);
    ASSERT_EQ(uint32_t(w_cell(W_DEMO_CURSOR)), WRAM_BASE + W_DEMO_INPUT + 16);  // the saved run
    EXPECT_EQ(w_cell(W_COURSE_NUMBER), 2);
    EXPECT_EQ(w_word(W_COURSE_PAIR), 1);
    EXPECT_EQ(w_word(W_BALLOON_LAYOUT), 1);
}

TEST_F(TopStates, DemoCursorOutsideRomAndWorkRamEndsTheDemo) {
    for (int64_t cursor : {int64_t(0), int64_t(0x3FFFF8), int64_t(0x400000), int64_t(0xA04000), int64_t(0xE3FFF8)}) {
        SCOPED_TRACE(cursor);
        restart();
        screen_frame();
        force(10);
        screen_frame();
        ASSERT_FALSE(attract_demo_ended());
        both_long(W_DEMO_CURSOR, int32_t(cursor));
        screen_frame();
        EXPECT_TRUE(attract_demo_ended());
    }
    // The first and the last record the program ROM can hold are read.
    for (uint32_t cursor : {1u, 0x3FFFF0u}) {
        SCOPED_TRACE(cursor);
        restart();
        screen_frame();
        force(10);
        screen_frame();
        const uint8_t record[16] = {0, 0, 0x03, 0x09, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 5};  // pitch 777, frame 5
        memcpy(program_rom + cursor, record, sizeof record);
        both_long(W_DEMO_CURSOR, int32_t(cursor));
        screen_frame();
        EXPECT_FALSE(attract_demo_ended());
        EXPECT_EQ(w_cell(W_PITCH_INPUT), 777);
        EXPECT_EQ(uint32_t(w_cell(W_DEMO_CURSOR)), cursor + 16);
    }
    // A cursor into work RAM reads the records there (the saved run's buffer).
    restart();
    screen_frame();
    force(10);
    screen_frame();
    both_long(W_DEMO_INPUT, 777);
    both_long(W_DEMO_INPUT + 12, 5);
    both_long(W_DEMO_CURSOR, int32_t(WRAM_BASE + W_DEMO_INPUT));
    screen_frame();
    EXPECT_FALSE(attract_demo_ended());
    EXPECT_EQ(w_cell(W_PITCH_INPUT), 777);
    EXPECT_EQ(play_frames(), 5);
}

TEST_F(TopStates, StartPressEndsTheDemo) {
    screen_frame();
    force(10);
    screen_frame();
    screen_press({0, SCREEN_START});
    EXPECT_TRUE(attract_demo_ended());
}

// Forced states on a hostile program ROM: nothing may read or write out of bounds.
void forced_run(int32_t state, int32_t sub) {
    SCOPED_TRACE("state " + std::to_string(state) + " sub-state " + std::to_string(sub));
    game_init();
    force(state, sub);
    for (int f = 0; f < 600; f++) {
        frame_due = 1;
        game_frame();
        dsp_word_set(DSP_WORD_LIST_READY, 0);
        // The sanitizers watch every access; the display-list cursor stays in DSP RAM.
        uint8_t* cursor = static_cast<uint8_t*>(w_host(wram[W_DL_CURSOR]));
        ASSERT_TRUE(cursor >= dspram && cursor <= dspram + sizeof dspram) << "frame " << f;
    }
}

void random_rom() {
    board_memory_clear();
    scores_path_set(nullptr);
    std::mt19937 random(21);
    for (uint8_t& b : program_rom) b = uint8_t(random());
}

void zero_rom() {
    synth_rom_set* blank = synth_rom_new_blank();
    ASSERT_TRUE(blank);
    board_memory_clear();
    memcpy(program_rom, blank->program, sizeof program_rom);
    synth_rom_free(blank);
    scores_path_set(nullptr);
}

TEST(TopStatesHostileRom, RandomRomEachTopState) {
    random_rom();
    for (int32_t state = 0; state <= 16; state++) forced_run(state, 0);
}

TEST(TopStatesHostileRom, RandomRomEachSubState) {
    random_rom();
    for (int32_t sub = 0; sub <= 32; sub++) forced_run(3, sub);
}

TEST(TopStatesHostileRom, AllZeroRomEachTopState) {
    zero_rom();
    for (int32_t state = 0; state <= 16; state++) forced_run(state, 0);
}

TEST(TopStatesHostileRom, AllZeroRomEachSubState) {
    zero_rom();
    for (int32_t sub = 0; sub <= 32; sub++) forced_run(3, sub);
}

TEST(TopStatesHostileRom, AllZeroRomDemoHasCursorZeroAndEnds) {
    zero_rom();
    game_init();
    force(10);
    frame_due = 1;
    game_frame();
    EXPECT_EQ(w_cell(W_DEMO_CURSOR), 0);
    EXPECT_TRUE(attract_demo_ended());
    for (int f = 0; f < 130; f++) {
        frame_due = 1;
        game_frame();
    }
    EXPECT_EQ(w_cell(W_GAME_STATE), 1);  // attract again (state 0 set it up)
}

}  // namespace
