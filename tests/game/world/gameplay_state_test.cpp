// The course-start state: the race words a run leaves behind start afresh.
#include "board/display_list.h"
#include "board/dspram.h"
#include "board/game_state_ram.h"
#include "board/palette_mixer.h"
#include "game/services/flight_ram.h"
#include "game/services/gameplay_ram.h"
#include "game/services/object_ram.h"
#include "game/services/rig_ram.h"
#include "game/services/run_ram.h"
#include "game/services/sound_ram.h"
#include "game/services/terrain_ram.h"
#include "game/world/gameplay_state.h"
#include "game/world/hud_ram.h"
#include "game/world/player_rig.h"
#include "tests/game/world/object_fixture.h"

namespace {

using GameplayStateTest = ObjectTest;

TEST_F(GameplayStateTest, CourseStartResetsTheWordsOfTheLastRun) {
    const struct {
        uint32_t cell;
        int32_t after;
    } rows[] = {{W_TRAIL_COUNT, 0},
                {W_STOP_FLAG, 0},
                {W_STOP_MODEL, 650},
                {W_END_FLAG, -1},
                {W_HALT_FLAG, 0},
                {W_COURSE_WORD_E24, 0},
                {W_COURSE_WORD_E28, 60},
                {W_COURSE_WORD_D90, 100},
                {W_COURSE_WORD_1F8C, 153},
                {W_COLLISION_OFF, 0},
                {W_DL_LAST_BANK, 0},
                {W_OBJECT_COMPOUND, 0x3637C},
                {W_OBJECT_ROTATING, 0x3637C},
                {W_OBJECT_PLAIN, 0x3637C},
                {W_PLAYER_SPEED_COPY, 0},
                {0x0D6C, 0},  // the last word of the speed block
                {W_CRANK_RATE, 0},
                {W_SLOPE_TERM, 0},
                {W_CRANK_ANGLE, 0},
                {W_CRANK_FRAME, 0},
                {W_DRIVE, 0},
                {W_PREV_DRIVE, 0},
                {W_PROP_ANGLE, 0},
                {W_CONTACT_HITS, 0},
                {W_CONTACT_HITS + 16, 0},  // probe 4, the last with contacts
                {W_CONTACT_SURFACES, 0},
                {W_CONTACT_SURFACES + 16, 0},
                {W_CONTACT_SURFACES + 20, 0x1234},  // the word after probe 4's is not theirs
                {W_CAMERA_CELL, 0},
                {W_PLAYER_PREV_X + 12, 0x1234},  // the word after the previous position is not the copy's
                {W_CAMERA_X, 0},            // the camera's reset
                {W_MAP_TIMER, -1},          // the HUD timers'
                {W_HINT_PEDAL, 0},          // the terrain hints'
                {W_FADE_AMOUNT, 0},         // the fade's
                {W_DEMO_CURSOR, int32_t(DEMO_INPUT_ADDRESS)},  // the run snapshot's
                {W_PLAYER_SPEED, 0xC00},     // the flight's start
                {W_SLOW_FLAG, 0}};
    for (const auto& r : rows) w_cell_set(r.cell, 0x1234);
    w_cell_set(W_END_COUNTER, 0x00120034);  // the end counter of the goal sequence, a long
    // The copies of the player's pose: the camera angles and the previous position.
    const uint32_t copies[][2] = {{W_CAMERA_PITCH, W_PLAYER_PITCH}, {W_CAMERA_HEADING, W_PLAYER_HEADING},
                                  {W_CAMERA_ROLL, W_PLAYER_ROLL},   {W_PLAYER_PREV_X, W_PLAYER_X},
                                  {W_PLAYER_PREV_X + 4, W_PLAYER_X + 4}, {W_PLAYER_PREV_X + 8, W_PLAYER_Z},
                                  {W_TARGET_PITCH, W_PLAYER_PITCH},   {W_EASED_ROLL, W_PLAYER_ROLL}};
    for (const auto& c : copies) w_cell_set(c[0], 0x1234);
    w_cell_set(W_PLAYER_PITCH, 0x0321);
    w_cell_set(W_PLAYER_HEADING, 0x0654);
    w_cell_set(W_PLAYER_ROLL, -0x0987);
    w_write16(WRAM_BASE + slot_at(5) + AO_STATE, 0);  // an object of the last run
    w_cell_set(W_COURSE_NUMBER, 0);
    gameplay_init_state_vars();
    EXPECT_EQ(state(5), AO_FREE);
    for (const auto& r : rows) EXPECT_EQ(w_cell(r.cell), r.after) << std::hex << r.cell;
    EXPECT_EQ(w_cell(W_END_COUNTER), 0);
    for (const auto& c : copies) {
        EXPECT_NE(w_cell(c[1]), 0x1234) << std::hex << c[1];
        EXPECT_EQ(w_cell(c[0]), w_cell(c[1])) << std::hex << c[0];
    }
    EXPECT_EQ(w_cell(W_FADE_FLAGS), 1);
}

// The course start counts the rider's start stream as played before it loads the start
// animation, whose load clears the flag again for its stream to play. A ROM without that
// animation (a 0 in the first long of the node-list table) loads nothing: the race starts
// with the flag raised, not with the stream a last run left half played.
TEST_F(GameplayStateTest, CourseStartLeavesTheStartStreamPlayedWithoutItsAnimation) {
    const struct {
        bool list_present;
        uint32_t flag_after;
    } rows[] = {{true, 0}, {false, 1}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.list_present);
        SetUp();
        if (!r.list_present)
            for (uint32_t b = 0; b < 4; b++) program_rom[ROM_RIG_LISTS + b] = 0;
        w_cell_set(W_RIG_FLAG, 0);
        w_cell_set(W_COURSE_NUMBER, 0);
        testing::internal::CaptureStdout();
        gameplay_init_state_vars();
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(out.find("bad table entry for selector 0") != std::string::npos, !r.list_present);
        EXPECT_EQ(w_cell(W_RIG_FLAG), r.flag_after);
    }
}

}  // namespace
