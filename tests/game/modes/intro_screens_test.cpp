// The intro, the mode select and the day card on the synthetic ROM set: the intro's steps
// from its start table and its early end, the mode select's choice by handle, Start and
// countdown, the day card's time and fade, and their pictures.
#include "base/byte_order.h"
#include "board/board_memory.h"
#include "board/display_list.h"
#include "board/dspram.h"
#include "board/fixed_math.h"
#include "board/game_state_ram.h"
#include "board/inputs.h"
#include "board/palette_mixer.h"
#include "board/text_print.h"
#include "board/wram.h"
#include "board/wram_cell.h"
#include "game/modes/intro_screens.h"
#include "game/modes/select_ram.h"
#include "game/services/flight_ram.h"
#include "game/services/gameplay_ram.h"
#include "game/services/sound_ram.h"
#include "tests/game/modes/select_fixture.h"
#include "tests/support/sprite_calls.h"
#include "tests/support/synth_rom_tables.h"

#include <gtest/gtest.h>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr uint32_t SOUND_RUNNING = 0x8000, SOUND_PLAYING = 0x4000;  // a slot's command bits

int32_t game_mode() {
    return w_read16(WRAM_BASE + W_GAME_MODE);
}

// A game start: top state 2 runs gameplay_init and the inline sub-state 20.
void game_start() {
    select_setting s;
    select_enter(s);
    w_cell_set(W_GAME_STATE, 2);
    select_frame_after_edits();
    ASSERT_EQ(screen_sub_state(), 21);
}

// A new game's score starts at 0 and so does the HUD's count of it, which only climbs:
// the last game's count does not stand over the new score.
TEST(Intro, GameStartClearsTheScoreAndItsCount) {
    select_setting s;
    select_enter(s);
    w_cell_set(W_RUN_SCORE, 900);
    w_cell_set(W_RACE_POINTS, 720);
    w_cell_set(W_GAME_STATE, 2);
    select_frame_after_edits();
    ASSERT_EQ(screen_sub_state(), 21);
    EXPECT_EQ(w_cell(W_RUN_SCORE), 0);
    EXPECT_EQ(w_cell(W_RACE_POINTS), 0);
}

TEST(Intro, StartOnItsFirstFrameGoesToTheModeSelect) {
    game_start();
    select_start_press();  // the intro's first frame sees it
    EXPECT_EQ(screen_sub_state(), 13);  // 12 set, its set-up ran on the released frame
    EXPECT_EQ(w_cell(W_INTRO_TIMER), 1);
}

// A press ends it too, and the intro's music (sound 63) stops with it.
TEST(Intro, PressEndsItToo) {
    game_start();
    slot_command_set(synth_sound_record(63).slot, select_sound_command(63) | SOUND_RUNNING);
    w_cell_set(W_SWITCH_PORT0 + SP_PRESSED, 1);
    intro_sequence_run();
    EXPECT_EQ(w_cell(W_GAME_SUB_STATE), 12);
    EXPECT_EQ(select_sound_command(63) & SOUND_RUNNING, 0u);
}

// Each intro frame sets the lens (1920) of the buffer it draws and puts the logo (model
// 39) at its place; lamp bit 2 follows bit 5 of the intro's frame.
TEST(Intro, EachFrameSetsItsLensAndDrawsTheLogo) {
    game_start();
    screen_frames(5);
    for (uint32_t buffer = 0; buffer < 2; buffer++)
        dsp_word_set((DL_BUFFER_BASE + DL_BUFFER_SIZE * buffer) / 4 + DL_VIEW_FOV_WORD, 0);
    screen_frame();
    int lenses = 0;
    for (uint32_t buffer = 0; buffer < 2; buffer++)
        lenses += dsp_word((DL_BUFFER_BASE + DL_BUFFER_SIZE * buffer) / 4 + DL_VIEW_FOV_WORD) == 1920;
    EXPECT_EQ(lenses, 1);
    int logos = 0;
    for (const dl_packet& p : select_packets())
        logos += p.code == 0x8002 && p.model == 39 && p.x == 0x8000 && p.y == -0x88000 && p.z == -0xBF600;
    EXPECT_EQ(logos, 1);
    for (int32_t frame = 6; frame <= 33; frame++) {
        ASSERT_EQ(w_cell(W_INTRO_STEP), frame);
        screen_frame();
        EXPECT_EQ((screen_lamp_word() & 4) != 0, (frame & 0x20) != 0) << frame;
    }
}

// Each frame's step follows the start table (-1 before the first start); step 7 ends it.
TEST(Intro, StepsFollowTheirStartsAndStepSevenEndsIt) {
    game_start();
    std::string steps;
    int frame = 0;
    while (screen_sub_state() == 21 && frame < 600) {
        screen_frame();
        int32_t step = w_cell(W_INTRO_STEP_NUMBER);
        int32_t expected = -1;
        for (int32_t start : SYNTH_INTRO_STARTS) expected += frame >= start ? 1 : 0;
        ASSERT_EQ(step, expected) << frame;
        if (step >= 0) {
            ASSERT_EQ(w_cell(W_INTRO_STEP_FRAMES), frame - SYNTH_INTRO_STARTS[step]) << frame;
        }
        frame++;
    }
    EXPECT_EQ(frame, SYNTH_INTRO_STARTS[7] + 1);
    EXPECT_EQ(screen_sub_state(), 12);
}

// Text RAM is cleared on the text's first frame and at each step's start, not on the
// frames between: a cell put there after the clear stays.
TEST(Intro, TextIsNotClearedBetweenItsClears) {
    game_start();
    screen_frames(10);
    const uint32_t at = (29 * 64 + 1) * 2;
    textram[at] = 0x30;
    textram[at + 1] = 0x41;
    screen_frames(3);
    EXPECT_LT(w_cell(W_INTRO_STEP), SYNTH_INTRO_STARTS[0]);
    EXPECT_EQ(screen_text_cell(1, 29), cell_word(3, 0x41));
}

// Before the first step only the title block is drawn; then the step's text, its still
// block and its blinking block.
TEST(Intro, StepTextsAndBlocks) {
    game_start();
    screen_frames(10);
    EXPECT_EQ(screen_text_cell(15, 6), cell_word(1, 480));  // the title block 205
    for (int row : {14, 18})
        for (int column = 0; column < 64; column++) ASSERT_EQ(screen_text_cell(column, row), TEXT_BLANK_CELL) << column;
    screen_frames(SYNTH_INTRO_STARTS[1] + 20 - 10);  // step 1, frame 20
    EXPECT_EQ(w_cell(W_INTRO_STEP_NUMBER), 1);
    EXPECT_EQ(screen_text_cell(3, 18), cell_word(1, 352));       // step 1's text at column 3
    EXPECT_EQ(screen_text_cell(12, 19), cell_word(1, 352 + 19));  // 10 x 2 tiles
    EXPECT_EQ(screen_text_cell(25, 14), cell_word(1, 432));      // block 250
    EXPECT_EQ(screen_text_cell(27, 14), cell_word(1, 576));      // block 201, blinking
    screen_frames(16);                                      // bit 5 of the step's frames
    EXPECT_EQ(screen_text_cell(27, 14), TEXT_BLANK_CELL);
    EXPECT_EQ(screen_text_cell(25, 14), cell_word(1, 432));
}

void intro_rom_put32(uint32_t at, int32_t v) {
    store_be32(&program_rom[at], uint32_t(v));
}

// A step's text record names a block from 0 up (block 0 is one tile); a negative one
// draws no text.
TEST(Intro, StepTextRecordNamesABlockFromZeroUp) {
    const struct {
        int32_t record;
        uint16_t first, inner;  // the cells at (3, 18) and (5, 19)
    } rows[] = {{-1, TEXT_BLANK_CELL, TEXT_BLANK_CELL},
                {0, cell_word(1, 352), TEXT_BLANK_CELL},
                {SYNTH_BLOCK_SMALL.number, cell_word(1, 352), cell_word(1, 352 + 3 + 2)}};  // 3 x 2 tiles
    for (const auto& r : rows) {
        SCOPED_TRACE(r.record);
        game_start();
        intro_rom_put32(SYNTH_INTRO_TEXTS + 4 * 1, r.record);
        screen_frames(SYNTH_INTRO_STARTS[1] + 20);  // step 1, frame 20
        ASSERT_EQ(w_cell(W_INTRO_STEP_NUMBER), 1);
        EXPECT_EQ(screen_text_cell(3, 18), r.first);
        EXPECT_EQ(screen_text_cell(5, 19), r.inner);
        EXPECT_EQ(screen_text_cell(15, 6), cell_word(1, 480));  // the title block stays either way
    }
}

// A step's pictures are sprites from its 16th frame: steps 1-4 swap their own picture
// for the shared one while bit 5 of the step's frames is set, step 5 cycles eight tiles
// every four frames (one of them set two pixels right), step 6 shows two.
TEST(Intro, StepSpritesFromTheirSixteenthFrame) {
    struct square_sprite {
        int32_t tile, x, y, size;
    };
    const struct {
        int32_t step, frames;
        std::vector<square_sprite> made;
    } rows[] = {
        {1, 14, {}},
        {1, 15, {{406, 224, 192, 64}}},
        {1, 31, {{406, 224, 192, 64}}},
        {1, 32, {{404, 224, 192, 64}}},
        {3, 20, {{408, 193, 192, 64}}},
        {4, 20, {{407, 224, 192, 64}}},
        {5, 16, {{420, 160, 160, 64}}},
        {5, 20, {{419, 162, 160, 64}}},
        {6, 20, {{497, 160, 144, 32}, {498, 416, 144, 32}}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(testing::Message() << "step " << r.step << " frame " << r.frames);
        game_start();
        screen_frames(SYNTH_INTRO_STARTS[r.step] + r.frames + 1);  // the intro's frame 0 is the first after the start
        ASSERT_EQ(w_cell(W_INTRO_STEP_NUMBER), r.step);
        ASSERT_EQ(w_cell(W_INTRO_STEP_FRAMES), r.frames);
        std::vector<sprite_made> made = sprites_made();
        ASSERT_EQ(made.size(), r.made.size());
        for (size_t i = 0; i < made.size(); i++) {
            EXPECT_EQ(made[i].tile, r.made[i].tile) << i;
            EXPECT_EQ(made[i].x, r.made[i].x) << i;
            EXPECT_EQ(made[i].y, r.made[i].y) << i;
            EXPECT_EQ(made[i].width, r.made[i].size) << i;
            EXPECT_EQ(made[i].height, r.made[i].size) << i;
        }
    }
}

TEST(Intro, PictureOfStepOne) {
    game_start();
    screen_frames(SYNTH_INTRO_STARTS[1] + 20);
    EXPECT_EQ(w_cell(W_INTRO_STEP_NUMBER), 1);
    EXPECT_EQ(select_golden_check(__FILE__, "intro_step_1"), "");
}

// The text layer is cleared on the text's first frame (intro frame 3, with the intro's
// tiles and colours loaded, the title drawn from then on) and on each step's first frame,
// step 0's too; a cell put there before any other frame stays.
TEST(Intro, TextLayerClearedOnTheTextsFirstFrameAndEachStepsFirst) {
    game_start();
    const uint32_t at = (29 * 64 + 1) * 2;
    for (int32_t frame = 0; frame <= SYNTH_INTRO_STARTS[0] + 1; frame++) {
        textram[at] = 0x30;
        textram[at + 1] = 0x41;
        screen_frame();
        ASSERT_EQ(w_cell(W_INTRO_STEP), frame + 1);
        bool cleared = frame == 3 || frame == SYNTH_INTRO_STARTS[0];
        EXPECT_EQ(screen_text_cell(1, 29), cleared ? TEXT_BLANK_CELL : cell_word(3, 0x41)) << frame;
        EXPECT_EQ(screen_text_cell(15, 6) == cell_word(1, 480), frame >= 3) << frame;  // the title from then on
    }
    EXPECT_TRUE(select_palette_bank_holds(1, 184));
    EXPECT_TRUE(select_palette_bank_holds(5, 244));
}

// Only steps 0 to 6 have a text: before the first step and on step 7's frame the text
// table is not read (a refused read would name block 0 at the corner).
TEST(Intro, OnlyStepsZeroToSixDrawTheirText) {
    const struct {
        int32_t frames, step;
        int column;  // the text's first cell on row 18, -1 for none
    } rows[] = {
        {10, -1, -1},
        {SYNTH_INTRO_STARTS[0] + 21, 0, 2},
        {SYNTH_INTRO_STARTS[6] + 21, 6, 8},
        {SYNTH_INTRO_STARTS[7] + 1, 7, -1},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.step);
        game_start();
        intro_rom_put32(SYNTH_INTRO_TEXTS, SYNTH_INTRO_TEXT_BLOCK + 1);  // step 0 given a text
        screen_frames(r.frames);
        ASSERT_EQ(w_cell(W_INTRO_STEP_NUMBER), r.step);
        EXPECT_EQ(screen_text_cell(0, 0), TEXT_BLANK_CELL);
        if (r.column >= 0) {
            EXPECT_EQ(screen_text_cell(r.column, 18), cell_word(1, 352));
        }
    }
}

// Steps 1 to 4 load their blinking block on their first frame and show it from then;
// step 5 loads both its blocks on its first frame and shows one 16 frames, then the other.
TEST(Intro, StepBlocksLoadOnTheStepsFirstFrame) {
    struct step_block {
        int32_t block, tile, column, row;
    };
    const struct {
        int32_t step, frames;
        step_block shown, hidden;  // hidden: loaded but not drawn (block 0: none)
    } rows[] = {
        {1, 0, {201, 576, 27, 14}, {}},
        {2, 0, {199, 576, 7, 14}, {}},
        {4, 0, {204, 576, 7, 14}, {}},
        {5, 0, {243, 528, 21, 19}, {244, 512, 16, 14}},
        {5, 16, {244, 512, 16, 14}, {243, 528, 21, 19}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(testing::Message() << "step " << r.step << " frame " << r.frames);
        game_start();
        screen_frames(SYNTH_INTRO_STARTS[r.step] + r.frames + 1);
        ASSERT_EQ(w_cell(W_INTRO_STEP_NUMBER), r.step);
        ASSERT_EQ(w_cell(W_INTRO_STEP_FRAMES), r.frames);
        EXPECT_TRUE(select_block_loaded(r.shown.block, r.shown.tile));
        EXPECT_EQ(screen_text_cell(r.shown.column, r.shown.row), cell_word(1, r.shown.tile));
        if (r.hidden.block != 0) {
            EXPECT_TRUE(select_block_loaded(r.hidden.block, r.hidden.tile));
            EXPECT_EQ(screen_text_cell(r.hidden.column, r.hidden.row), TEXT_BLANK_CELL);
        }
    }
}

// With the debug switch the intro shows its frame, step and step frame in hex on rows
// 2 to 4, and nothing below.
TEST(Intro, DebugSwitchShowsThreeLines) {
    select_setting s;
    s.debug_switch = true;
    select_enter(s);
    w_cell_set(W_GAME_STATE, 2);
    select_frame_after_edits();
    ASSERT_EQ(screen_sub_state(), 21);
    screen_frames(SYNTH_INTRO_STARTS[0] + 4);  // intro frame 19: step 0, its frame 3
    constexpr uint16_t B = TEXT_BLANK_CELL;
    const uint16_t rows[4][4] = {{0, 0, 1, 3}, {0, 0, 0, 0}, {0, 0, 0, 3}, {B, B, B, B}};
    for (int row = 0; row < 4; row++)
        for (int k = 0; k < 4; k++) EXPECT_EQ(screen_text_cell(2 + k, 2 + row), rows[row][k]) << row << " " << k;
}

// The mode select entered with its words left dirty by an earlier visit: the entry resets each.
void mode_select() {
    select_setting s;
    s.sub_state = 12;
    select_enter(s);
    w_cell_set(W_SELECT_CURSOR, 1);
    w_word_set(W_SELECT_HOLD, 1);
    w_word_set(W_SELECT_MAX, 0);
    w_cell_set(W_SELECT_FRAMES, 40);
    w_cell_set(W_SELECT_ANIM, 40);
    w_cell_set(W_SELECT_ZOOM, 200);
    w_cell_set(W_SELECT_TIMER, 3);
    for (uint32_t n = 0; n < 2; n++) w_word_set(W_SELECT_SWING_AMP + 2 * n, 30);
    select_frame_after_edits();
    ASSERT_EQ(screen_sub_state(), 13);
    ASSERT_EQ(w_cell(W_SELECT_CURSOR), 0);
}

// The entry stops every sound an earlier screen left and starts its own (15), puts the
// camera back at the origin, the fade and both swings at rest, and loads the hint's tiles.
TEST(ModeSelect, EntryResetsWhatAnEarlierScreenLeft) {
    select_setting s;
    s.sub_state = 12;
    select_enter(s);
    for (uint32_t w = W_CAMERA_X; w <= W_CAMERA_ROLL; w += 4) w_cell_set(w, 0x1234);
    w_cell_set(W_FADE_AMOUNT, 77);
    for (uint32_t n = 0; n < 2; n++) w_cell_set(W_SELECT_SWING_PHASE + 4 * n, 0x3000);
    const int32_t left = synth_sound_record(20).slot;
    slot_command_set(left, select_sound_command(20) | SOUND_RUNNING);
    memset(CGRAM + 128 * 320, 0xEE, 128 * 16);
    select_frame_after_edits();
    ASSERT_EQ(screen_sub_state(), 13);
    for (uint32_t w = W_CAMERA_X; w <= W_CAMERA_ROLL; w += 4) EXPECT_EQ(w_cell(w), 0) << w;
    EXPECT_EQ(w_cell(W_FADE_AMOUNT), 0);
    for (uint32_t n = 0; n < 2; n++) EXPECT_EQ(w_cell(W_SELECT_SWING_PHASE + 4 * n), 512) << n;  // one frame's step
    EXPECT_EQ(select_sound_command(20) & SOUND_RUNNING, 0u);
    EXPECT_NE(select_sound_command(15) & SOUND_PLAYING, 0u);
    EXPECT_TRUE(select_block_loaded(28, 320));
}

// The handle's hint sprites (its two pictures and the hint) stand while choosing and go
// once the choice is confirmed.
TEST(ModeSelect, HandleHintWhileChoosingOnly) {
    mode_select();
    auto hints = [] {
        int n = 0;
        for (const sprite_made& m : sprites_made())
            n += (m.x == 192 && m.y == 368) || (m.x == 336 && m.y == 384) || (m.x == 152 && m.y == 444);
        return n;
    };
    sprites_clear();
    mode_select_run();
    EXPECT_EQ(hints(), 3);
    w_cell_set(W_SWITCH_PORT0 + SP_PRESSED, 1);
    sprites_clear();
    mode_select_run();
    ASSERT_TRUE(select_confirmed());
    EXPECT_EQ(hints(), 0);
}

TEST(ModeSelect, NoInputConfirmsModeZeroAfterSixHundredFrames) {
    mode_select();
    int frames = 1;  // the set-up's frame ran the first
    while (!select_confirmed() && frames < 700) {
        select_sound_clear();
        screen_frame();
        frames++;
    }
    EXPECT_EQ(frames, 600);
    EXPECT_NE(select_sound_command(17) & 0x4000, 0u);  // the confirmation's sound
    EXPECT_EQ(game_mode(), 0);
    EXPECT_EQ(select_frames_while(13, 100), 46);
    EXPECT_EQ(screen_sub_state(), 0);  // the course select
}

TEST(ModeSelect, HandlePicksModeOneStartConfirmsAndLeadsToTheDayCard) {
    mode_select();
    select_turn(HANDLE_LOW);
    EXPECT_EQ(w_cell(W_SELECT_CURSOR), 1);
    EXPECT_EQ(game_mode(), 1);
    select_turn(HANDLE_HIGH);
    EXPECT_EQ(game_mode(), 0);
    select_turn(HANDLE_LOW);
    select_sound_clear();
    select_start_press();
    EXPECT_TRUE(select_confirmed());
    EXPECT_NE(select_sound_command(17) & 0x4000, 0u);  // the confirmation's sound
    EXPECT_EQ(select_frames_while(13, 100), 45);  // 46 frames after confirmation, one already run
    EXPECT_EQ(screen_sub_state(), 22);
}

// The pointer starts on mode 0's target and eases a sixteenth of the way to the chosen
// mode's target each frame, from where the frame before left it.
TEST(ModeSelect, PointerEasesTowardTheChosenModeFrameByFrame) {
    mode_select();
    EXPECT_EQ(w_cell(W_SELECT_POINTER_X), SYNTH_POINTER_TARGETS[0]);
    select_turn(HANDLE_LOW);
    ASSERT_EQ(w_cell(W_SELECT_CURSOR), 1);
    ASSERT_EQ(w_cell(W_SELECT_FRAMES), 0);  // not confirmed: no drift to the right
    int32_t x = w_cell(W_SELECT_POINTER_X);
    for (int f = 0; f < 3; f++) {
        screen_frame();
        x += (SYNTH_POINTER_TARGETS[1] - x) / 16;
        EXPECT_EQ(w_cell(W_SELECT_POINTER_X), x) << f;
    }
}

// With the debug switch, port 0's debug buttons (0x80 up first, 0x40 down) step the stage
// round 0..2, and its number from 1 shows at column 5 of row 6; without the switch neither.
TEST(ModeSelect, DebugButtonsStepTheStageAndShowItsNumber) {
    const struct {
        bool debug;
        int32_t stage, pressed, after;
        uint16_t shown;
    } rows[] = {
        {true, 0, 0x00, 0, cell_word(0, 1)}, {true, 0, 0x80, 1, cell_word(0, 2)},
        {true, 2, 0x80, 0, cell_word(0, 1)}, {true, 0, 0x40, 2, cell_word(0, 3)},
        {true, 1, 0xC0, 2, cell_word(0, 3)}, {false, 1, 0x80, 1, TEXT_BLANK_CELL},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(testing::Message() << r.debug << " " << r.stage << " " << r.pressed);
        select_setting s;
        s.sub_state = 12;
        s.debug_switch = r.debug;
        select_enter(s);
        screen_frame();
        textram_clear();
        w_word_set(W_COURSE_PAIR, r.stage);
        w_cell_set(W_SWITCH_PORT0 + SP_PRESSED, r.pressed);
        mode_select_run();
        EXPECT_EQ(w_word(W_COURSE_PAIR), r.after);
        EXPECT_EQ(screen_text_cell(5, 6), r.shown);
    }
}

// While choosing, lamp bit 2 follows bits 3 and 6 of the frame tick; the confirmation puts
// it out.
TEST(ModeSelect, LampBlinksWhileChoosingAndGoesOutOnConfirmation) {
    mode_select();
    auto lamp_on = [] { return (screen_lamp_word() & 4) != 0; };
    for (int32_t tick : {0x08, 0x37, 0x40, 0x00, 0x48}) {
        w_cell_set(W_FRAME_TICK, tick);
        mode_select_run();
        EXPECT_EQ(lamp_on(), (tick & 0x48) != 0) << tick;
    }
    w_cell_set(W_SWITCH_PORT0 + SP_PRESSED, 1);
    mode_select_run();
    ASSERT_TRUE(select_confirmed());
    EXPECT_FALSE(lamp_on());
}

// The two choices and their stands are the frame's only models; once confirmed the one not
// chosen drops f * f (f the frames since confirmation) and the chosen one stays. The
// pointer's sprite stands where its words say.
TEST(ModeSelect, OtherChoiceDropsOnceConfirmed) {
    mode_select();
    select_turn(HANDLE_LOW);
    ASSERT_EQ(w_cell(W_SELECT_CURSOR), 1);
    auto objects = [] {
        std::vector<dl_packet> p;
        for (const dl_packet& q : select_packets())
            if (q.code == 0x8002) p.push_back(q);
        return p;
    };
    w_cell_set(W_SWITCH_PORT0 + SP_PRESSED, 1);
    for (int32_t f = 0; f < 4; f++) {
        SCOPED_TRACE(f);
        size_t before = objects().size();  // the run adds to the frame's list
        sprites_clear();
        mode_select_run();
        w_cell_set(W_SWITCH_PORT0 + SP_PRESSED, 0);
        ASSERT_TRUE(select_confirmed());
        ASSERT_EQ(w_cell(W_SELECT_FRAMES), f);
        std::vector<dl_packet> p = objects();
        p.erase(p.begin(), p.begin() + std::ptrdiff_t(before));
        ASSERT_EQ(p.size(), 4u);
        const int32_t models[4] = {873, 877, 875, 877}, y[4] = {168 - f * f, 152 - f * f, 168, 152};
        for (size_t k = 0; k < 4; k++) {
            EXPECT_EQ(p[k].model, models[k]) << k;
            EXPECT_EQ(p[k].y, y[k]) << k;
        }
        std::vector<sprite_made> made;
        for (const sprite_made& m : sprites_made())
            if (m.tile == 343) made.push_back(m);
        ASSERT_EQ(made.size(), 1u);
        EXPECT_EQ(made[0].x, w_cell(W_SELECT_POINTER_X));
        EXPECT_EQ(made[0].y, w_cell(W_SELECT_POINTER_Y));
        EXPECT_EQ(made[0].y, SYNTH_POINTER_BASE_Y + 8 * f + math_sin(2048 * ((w_cell(W_SELECT_ANIM) - 1) & 31)) / 2048);
    }
}

TEST(ModeSelect, StartAfterConfirmationSkipsTheWait) {
    mode_select();
    select_start_press();
    ASSERT_TRUE(select_confirmed());
    screen_frames(5);
    EXPECT_EQ(screen_sub_state(), 13);
    screen_input start;
    start.switch1 = SCREEN_START;
    screen_frame(start);
    EXPECT_EQ(screen_sub_state(), 0);
}

// Each move to the other choice sounds; a button toward the choice already made does not.
TEST(ModeSelect, PortButtonsChooseAndPressConfirms) {
    mode_select();
    const struct {
        int32_t keys, mode;
        bool moved;
    } presses[] = {{0x10, 1, true}, {0x10, 1, false}, {0x20, 0, true}};
    for (const auto& p : presses) {
        select_sound_clear();
        w_cell_set(W_SWITCH_PORT0 + SP_REPEAT, p.keys);
        mode_select_run();
        EXPECT_EQ(game_mode(), p.mode) << p.keys;
        EXPECT_EQ((select_sound_command(16) & 0x4000) != 0, p.moved) << p.keys;  // the move's sound
    }
    w_cell_set(W_SWITCH_PORT0 + SP_REPEAT, 0);
    w_cell_set(W_SWITCH_PORT0 + SP_PRESSED, 1);
    mode_select_run();
    EXPECT_TRUE(select_confirmed());
}

// The hint shows from the select's frame 6 until 3 frames after the confirmation; the voice
// starts on frame 10 only; once confirmed the countdown zooms away by 8 a frame up to 256.
TEST(ModeSelect, HintFromFrameSixToThreeFramesAfterConfirmationAndTheVoiceOnFrameTen) {
    mode_select();
    auto hint = [] { return screen_text_cell(19, 28) == cell_word(5, 320); };
    w_cell_set(W_START_EDGE, 0);
    w_cell_set(W_SWITCH_PORT0 + SP_PRESSED, 0);
    for (int32_t anim = 1; anim <= 11; anim++) {
        ASSERT_EQ(w_cell(W_SELECT_ANIM), anim);
        select_sound_clear();
        mode_select_run();
        EXPECT_EQ(hint(), anim > 5) << anim;
        EXPECT_EQ(select_sound_param(38), anim == 10 ? 0x6Bu : 0u) << anim;
    }
    w_cell_set(W_SWITCH_PORT0 + SP_PRESSED, 1);
    mode_select_run();
    w_cell_set(W_SWITCH_PORT0 + SP_PRESSED, 0);
    ASSERT_TRUE(select_confirmed());
    EXPECT_TRUE(hint());
    for (int32_t k = 0; k < 4; k++) {
        ASSERT_EQ(w_cell(W_SELECT_FRAMES), k);
        mode_select_run();
        EXPECT_EQ(hint(), k < 3) << k;
        EXPECT_EQ(w_cell(W_SELECT_ZOOM), 8 * (k + 1));
    }
    w_cell_set(W_SELECT_ZOOM, 250);
    mode_select_run();
    EXPECT_EQ(w_cell(W_SELECT_ZOOM), 256);
    mode_select_run();
    EXPECT_EQ(w_cell(W_SELECT_ZOOM), 256);
    EXPECT_EQ(screen_sub_state(), 13);
}

TEST(ModeSelect, Picture) {
    mode_select();
    screen_frames(30);
    select_turn(HANDLE_LOW);
    EXPECT_EQ(screen_text_cell(19, 28), cell_word(5, 320));  // the hint block
    EXPECT_EQ(select_golden_check(__FILE__, "mode_select"), "");
}

void day_card(int32_t day) {
    select_setting s;
    s.sub_state = 22;
    s.game_mode = 1;
    s.day = day;
    select_enter(s);
    screen_frame();
    ASSERT_EQ(screen_sub_state(), 23);
}

// 87 frames, the fade from black falling by 4, then out by 6 to the course select.
TEST(DayCard, EightySevenFramesThenTheFade) {
    day_card(0);
    EXPECT_EQ(w_cell(W_FADE_AMOUNT), 255 - 4);
    int frames = 1 + select_frames_while(23, 300);
    EXPECT_EQ(frames, 87 + 43);  // 43 x 6 reaches 256
    EXPECT_EQ(screen_sub_state(), 0);
    EXPECT_EQ(w_cell(W_FADE_AMOUNT), 255);
}

TEST(DayCard, StartLeavesEarly) {
    day_card(1);
    screen_frames(10);
    select_start_press();
    // The fade at 211 when Start came: 6 more frames of 6 pass 255.
    EXPECT_EQ(select_frames_while(23, 300), 6);
}

TEST(DayCard, EachDaysBlockAndDayThreesExtra) {
    for (int32_t day = 0; day < 4; day++) {
        day_card(day);
        screen_frames(5);
        EXPECT_EQ(screen_text_cell(6 + 2 * day, 10), cell_word(1, 288)) << day;
        EXPECT_EQ(screen_text_cell(13 + 2 * day, 11), cell_word(1, 288 + 15)) << day;
        EXPECT_EQ(screen_text_cell(10, 16), day == 3 ? cell_word(5, 416) : TEXT_BLANK_CELL) << day;
    }
}

// The card's text stands from the card's frame 3 on (frames 0 to 2 black), over whatever the
// text layer held: the layer is cleared, and the background turned black, on that frame.
TEST(DayCard, TextFromItsFrameThreeOverAClearedLayer) {
    day_card(2);  // frame 0 ran
    text_print_hex(40, 2, 1, 7, 3);
    ASSERT_NE(screen_text_cell(40, 2), TEXT_BLANK_CELL);
    mixer_colour_set(0x20, 0x30, 0x40);
    for (int32_t frame = 1; frame <= 4; frame++) {
        ASSERT_EQ(w_cell(W_PRE_COURSE_STEP) & 0xFFFF, frame);
        screen_frame();
        EXPECT_EQ(screen_text_cell(10, 10), frame >= 3 ? cell_word(1, 288) : TEXT_BLANK_CELL) << frame;
        EXPECT_EQ(screen_text_cell(40, 2) == TEXT_BLANK_CELL, frame >= 3) << frame;
        EXPECT_EQ(mixer_registers[MIX_BACKGROUND + 2], frame >= 3 ? 0 : 0x40) << frame;
    }
}

// Leaving, the fade climbs by 6 a frame and the card ends on the frame it reaches 256,
// the fade held at 255.
TEST(DayCard, EndsOnTheFrameTheFadeReaches256) {
    const struct {
        int32_t fade, sub;
    } rows[] = {{249, 23}, {250, 0}, {251, 0}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.fade);
        day_card(0);
        w_cell_set(W_PRE_COURSE_STEP, int32_t(0x10000 | 10));  // leaving, frame 10
        w_cell_set(W_FADE_AMOUNT, r.fade);
        pre_course_screen_run();
        EXPECT_EQ(w_cell(W_GAME_SUB_STATE), r.sub);
        EXPECT_EQ(w_cell(W_FADE_AMOUNT), 255);
    }
}

TEST(DayCard, PictureOfDayThree) {
    day_card(3);
    screen_frames(60);
    EXPECT_EQ(select_golden_check(__FILE__, "day_card_3"), "");
}

}  // namespace
