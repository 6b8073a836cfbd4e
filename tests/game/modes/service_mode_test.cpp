// The service mode's frame: entry from top state 6, the page dispatch, leaving with the
// test switch (settings written back, the reset that keeps them) and the re-entry rules.
#include "tests/game/modes/service_fixture.h"

#include "board/board_memory.h"
#include "board/dspram.h"
#include "board/game_state_ram.h"
#include "board/palette_mixer.h"
#include "board/text_print.h"
#include "board/wram.h"
#include "board/wram_cell.h"
#include "game/flow/frame_step.h"
#include "game/modes/service_mode.h"
#include "game/modes/service_ram.h"
#include "game/modes/service_toolkit.h"
#include "game/services/sound_commands.h"
#include "tests/support/test_files.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

TEST(ServiceMode, EntryShowsTheMainMenuAndRunsInState7) {
    service_start();
    service_frames(2);
    EXPECT_EQ(screen_state(), 7);
    EXPECT_EQ(service_page(), 1);
    EXPECT_EQ(service_text(14, 3, 9), "TEST MENU");
    EXPECT_EQ(service_text(8, 18, 10), "BOARD TEST");
    EXPECT_EQ(service_text(22, 27, 11), "START:ENTER");
    EXPECT_EQ(service_colour(22, 27), 12);
    EXPECT_EQ(screen_golden_check(screen_picture(), __FILE__, "service_main_menu"), "");
}

// Entering the service mode turns lamp 2 off, stops the sounds and clears the fade, the
// scene words and the background colour, which the game before may have left set, and
// puts palette group 127, whose ramps the game fills, back to the ROM's colours.
TEST(ServiceMode, EntryTurnsLampTwoOffAndClearsWhatTheGameLeft) {
    screen_start();
    screen_handle_centred();
    service_state_6();
    lamp_bit2_set(1);
    w_cell_set(W_FADE_AMOUNT, 0x80);
    service_word_set(W_SCENE_WORD, 3);
    wram_long_set(W_ATTRACT_SCENE_FLAG, 1);  // as the demo flight's closing text leaves it
    mixer_colour_set(10, 20, 30);
    slot_command_set(2, 0x8000 | 0x0102);  // a sound still running
    for (uint32_t c = 0; c < 3; c++) memset(palette_ram + 0x8000 * c + 0x7F00, 0xEE, 0x100);  // the game's ramps
    screen_frame_after_edits();
    for (uint32_t j = 0; j < 256; j += 85)  // group 127 back to the ROM's colours
        for (uint32_t c = 0; c < 3; c++)
            EXPECT_EQ(palette_ram[0x8000 * c + 0x7F00 + j], program_rom[ROM_GROUP127_TRIPLES + 3 * j + c]) << j << " " << c;
    EXPECT_EQ(commsram[0x7D2F] & 4, 0);
    EXPECT_EQ(w_cell(W_FADE_AMOUNT), 0);
    EXPECT_EQ(service_word(W_SCENE_WORD), 0);
    EXPECT_EQ(wram_long(W_ATTRACT_SCENE_FLAG), 0);
    for (uint32_t k = 0; k < 3; k++) EXPECT_EQ(mixer_registers[MIX_BACKGROUND + k], 0) << k;
    uint32_t command = 0;
    ASSERT_TRUE(slot_command(2, &command));
    EXPECT_EQ(command & 0x8000, 0u);
}

TEST(ServiceMode, MainMenuOpensThePageOfTheItemAndKeepsItsCursor) {
    service_start();
    service_frame();
    service_open(4);  // SOUND TEST
    EXPECT_EQ(service_page(), 19);
    EXPECT_EQ(int8_t(testmode_read8(WRAM_BASE + 0x3FB6)), 4);
}

// (page when left, frames until re-entry, service switch held) -> page entered
struct reentry_case {
    int left_page;
    uint32_t frames_after;
    bool service;
    int entered;
};

TEST(ServiceMode, ReentryRules) {
    const reentry_case cases[] = {
        {31, 100, false, 22},  // the ROM check resumes on the board test menu
        {25, 600, false, 22},  // 600 frames still count as a re-entry
        {9, 100, false, 8},    // a page pair resumes through its entry page
        {9, 601, false, 0},    // later: the main menu
        {9, 100, true, 32},    // the service switch always gives the handle page
        {9, 5000, true, 32},
        {33, 100, false, 0},   // the handle page does not resume
    };
    for (const reentry_case& c : cases) {
        service_start();
        testmode_set_page(c.left_page);
        service_long_set(W_FRAME_COUNTER, 1000);
        screen_frame_after_edits();  // leaves
        EXPECT_EQ(int(reset_pending), 1);
        screen_frame_after_edits();  // the reset
        service_long_set(W_FRAME_COUNTER, 1000 + int32_t(c.frames_after));
        service_state_6();
        screen_input in;
        if (c.service) in.switch0 = SCREEN_SERVICE;
        service_frame(in);
        EXPECT_EQ(service_page(), c.entered) << "left on " << c.left_page << ", " << c.frames_after << " frames";
    }
}

TEST(ServiceMode, LeavingResetsIntoAttractWithTheSettingsKept) {
    service_start();
    service_frame();
    service_open(1);  // GAME OPTIONS
    ASSERT_EQ(service_page(), 5);
    service_increase();  // DIFFICULTY + 1, no cursor move: saved only by leaving
    int32_t edited = service_word(W_SCRATCH_2A);
    testing::internal::CaptureStderr();
    service_leave();
    screen_frame_after_edits();
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("[RESET] the program restarted (entry_reset 0x00BC4C), settings kept\n"), std::string::npos);
    EXPECT_NE(screen_state(), 7);
    EXPECT_EQ(service_word(W_MODE_SETTING), edited);
    EXPECT_EQ(service_word(W_SERVICE_EXIT_MARK), 1);
    EXPECT_EQ(service_page(), 4);
}

// An OFF/ON value shows the text its kind's table names (the game options' reset line).
TEST(ServiceMode, AnOnOffValueShowsItsText) {
    service_start();
    service_frame();
    service_open(1);  // GAME OPTIONS
    ASSERT_EQ(service_page(), 5);
    service_frame();
    EXPECT_EQ(service_text(24, 12, 3), "OFF");
}

TEST(ServiceMode, CoinOptionsEditedThenLeftSurviveTheReset) {
    service_start();
    service_frame();
    service_open(0);  // COIN OPTIONS
    ASSERT_EQ(service_page(), 3);
    service_increase();  // coin value 1: 4 -> 5
    service_leave();
    screen_frame_after_edits();
    EXPECT_EQ(service_long(W_COINS_PER_CREDIT), 5);
}

TEST(ServiceMode, APageAbove33RunsNothingButTheSwitchStillLeaves) {
    for (int page : {34, 40}) {
        SCOPED_TRACE(page);
        service_start();
        service_frame();
        testmode_set_page(page);
        uint16_t before = screen_text_cell(14, 3);
        w_cell_set(W_FRAME_TICK, 8);  // a blink frame would redraw the menu line
        service_frames(20);
        EXPECT_EQ(service_page(), page);
        EXPECT_EQ(screen_text_cell(14, 3), before);
        service_leave();
        EXPECT_EQ(int(reset_pending), 1);
        screen_frame_after_edits();
        EXPECT_NE(screen_state(), 7);
    }
}

TEST(ServiceMode, TheStayWordHoldsTheModeWithoutTheSecondPortsBit8) {
    service_start();
    service_frame();
    service_word_set(W_STOP_FLAG, 1);
    screen_frame_after_edits();  // test switch off
    EXPECT_EQ(int(reset_pending), 0);
    EXPECT_EQ(screen_state(), 7);
}

// SKYVOLTA_TMLOG traces the dispatch with a line when the page, its cursor or the
// switches change, and none on the frames that change nothing. The switch is read once
// per process: the frames run in a child of their own.
TEST(ServiceMode, DispatchTraceWritesALineOnlyWhenSomethingChanges) {
    std::string out;
    ASSERT_EQ(test_child_run("SKYVOLTA_TMLOG=1", "ServiceModeChild.DispatchTraceFrames", &out), 0) << out;
    // The entry, the menu, the push down and the moved cursor: four lines in 26 frames.
    EXPECT_EQ(count_of(out, "[TM] "), 4) << out;
    EXPECT_EQ(count_of(out, " page 1 cursor 0  edge 0 rep 0 "), 1) << out;
    EXPECT_EQ(count_of(out, " page 1 cursor 0  edge 8 rep 8 "), 1) << out;
    EXPECT_EQ(count_of(out, " page 1 cursor 1  edge 0 rep 0 "), 1) << out;
}

TEST(ServiceModeChild, DispatchTraceFrames) {
    if (!test_child()) GTEST_SKIP() << "run by ServiceMode.DispatchTraceWritesALineOnlyWhenSomethingChanges";
    service_start();
    service_frames(12);
    service_down();
    service_frames(12);
}

}  // namespace
