// The settings pages: saving the options, the bookkeeping views and averages, the clear
// and factory-reset confirmations, the handle page, and the credit line.
#include "tests/game/modes/service_fixture.h"

#include "board/board_memory.h"
#include "board/game_state_ram.h"
#include "board/inputs.h"
#include "board/scores_file.h"
#include "board/text_print.h"
#include "board/wram.h"
#include "board/wram_cell.h"
#include "game/modes/credit_text.h"
#include "game/modes/service_pages.h"
#include "game/modes/service_ram.h"
#include "game/modes/service_toolkit.h"
#include "tests/support/test_files.h"

#include <gtest/gtest.h>

namespace {

TEST(ServiceSettings, OptionsAreSavedOnACursorMove) {
    service_start();
    service_frame();
    service_word_set(W_COIN_VALUE2, 3);
    service_word_set(W_FREE_PLAY, 1);
    service_long_set(W_SCRATCH_20, 9);  // left by an earlier page
    service_word_set(W_SCRATCH_28, 0);
    for (uint32_t k = 0; k < 3; k++) service_mark_set(k, SERVICE_MARK_CHANGED);
    service_open(ITEM_COIN);
    EXPECT_EQ(service_text(20, 10, 2), "ON");  // free play
    for (uint32_t k = 0; k < 3; k++) EXPECT_EQ(service_mark(k), 0) << k;  // no value changed yet
    service_increase();  // coin value 1: 4 -> 5
    EXPECT_EQ(service_long(W_COINS_PER_CREDIT), 4);
    EXPECT_EQ(service_mark(0), SERVICE_MARK_CHANGED);
    service_down();
    EXPECT_EQ(service_long(W_COINS_PER_CREDIT), 5);
    EXPECT_EQ(service_word(W_COIN_VALUE2), 3);  // the untouched values saved as they were
    EXPECT_EQ(service_word(W_FREE_PLAY), 1);
    service_decrease();  // free play (the second value): ON -> OFF
    EXPECT_EQ(service_text(20, 10, 3), "OFF");
    EXPECT_EQ(service_word(W_FREE_PLAY), 1);
    service_down();
    EXPECT_EQ(service_word(W_FREE_PLAY), 0);
    EXPECT_EQ(service_page(), 3);

    service_start();
    service_frame();
    const int32_t value1 = service_word(W_GAME_VALUE1), sound = service_word(W_ATTRACT_SOUND);
    service_long_set(W_SCRATCH_20, value1 + 1);  // left by an earlier page
    service_word_set(W_SCRATCH_2C, sound ^ 1);
    service_open(ITEM_GAME);
    service_decrease();  // DIFFICULTY
    service_down();
    EXPECT_EQ(service_word(W_MODE_SETTING), service_word(W_SCRATCH_2A));
    EXPECT_EQ(service_word(W_GAME_VALUE1), value1);  // the untouched values saved as they were
    EXPECT_EQ(service_word(W_ATTRACT_SOUND), sound);
}

// The coin options clear the menu's text before drawing: no tail of the menu's longer
// footer stays beside their own.
TEST(ServiceSettings, CoinOptionsClearTheMenuText) {
    service_start();
    service_frame();
    ASSERT_EQ(service_text(22, 27, 11), "START:ENTER");
    service_open(ITEM_COIN);
    EXPECT_EQ(service_text(0, 27, 40), "    SELECT & PRESS START                ");
    EXPECT_EQ(service_text(0, 25, 40), "    UP/DOWN:SEL       START:ENTER       ");
}

// Operator switch 1 (start port bit 1) makes 4 the factory value of the list's first
// record and 2 that of its third: the value equal to it shows in colour 4.
TEST(ServiceSettings, OperatorSwitchChangesTheCoinFactoryValues) {
    for (bool operator_on : {false, true}) {
        SCOPED_TRACE(operator_on);
        service_start();
        service_frame();
        service_word_set(W_COIN_VALUE2, 4);
        service_long_set(W_COINS_PER_CREDIT, 4);
        w_cell_set(W_START_SWITCH, operator_on ? 2 : 0);
        coin_options_enter_from(0x36714);  // coin value 2 first, coin value 1 third
        service_value r;
        ASSERT_TRUE(service_value_at(SERVICE_WORK_LIST, 0, &r));
        EXPECT_EQ(r.factory, operator_on ? 4 : 1);
        ASSERT_TRUE(service_value_at(SERVICE_WORK_LIST, 2, &r));
        EXPECT_EQ(r.factory, operator_on ? 2 : 4);
        testmode_values_draw(SERVICE_WORK_LIST, 0);
        EXPECT_EQ(service_colour(20, 4), operator_on ? 4 : 0);
        EXPECT_EQ(service_colour(20, 8), operator_on ? 0 : 4);
    }
}

TEST(ServiceSettings, GameOptionsExitResetsRankingsOnlyWhenChosen) {
    for (bool chosen : {false, true}) {
        service_start();
        service_frame();
        w_cell_set(W_SCORE_TABLE, 99999);
        service_open(ITEM_GAME);
        service_down();
        service_down();  // RESET RANKING
        if (chosen) service_increase();
        service_down();
        service_down();  // EXIT
        service_select();
        EXPECT_EQ(service_page(), 1);  // the main menu, entered on the frame after
        EXPECT_EQ(w_cell(W_SCORE_TABLE) == 99999, !chosen) << "chosen " << chosen;
    }
}

void bookkeeping_figures() {
    service_long_set(W_BOOK_PLAY_FRAMES, 1000);
    service_word_set(W_BOOK_STAGES, 8);
    service_long_set(W_BOOK_PLAY_FRAMES + 4, 777);
    service_word_set(W_BOOK_GAMES, 0);
    service_long_set(W_BOOK_PLAY_FRAMES + 8, 90);
    service_word_set(W_BOOK_COUNT_3, 9);
    service_long_set(W_FRAME_COUNTER, 3725 * 60);
    for (uint32_t k = 0; k < 25; k++) service_word_set(W_BOOK_COUNTERS + 2 * k, int32_t(k + 1));
}

TEST(ServiceSettings, BookkeepingAveragesWithZeroCountsGiveZero) {
    service_start();
    bookkeeping_figures();
    service_frame();
    service_open(ITEM_BOOKKEEPING);
    EXPECT_EQ(service_long(W_SCRATCH_1C), 125);
    EXPECT_EQ(service_long(W_SCRATCH_24), 0);
    EXPECT_EQ(service_long(W_SCRATCH_20), 10);
    EXPECT_EQ(service_text(24, 8, 6), "000125");
    EXPECT_EQ(service_text(24, 10, 6), "000000");
    EXPECT_EQ(service_text(24, 14, 7), "1'02\"05");
    EXPECT_EQ(screen_golden_check(screen_picture(), __FILE__, "service_bookkeeping"), "");
}

// Play time per stage, per game and per third count: the total over the count, 0 for
// none; the per-game figure shows on the first view's second line.
TEST(ServiceSettings, BookkeepingAveragesPerCount) {
    struct row {
        int32_t stages, games, thirds;
        int32_t per_stage, per_game, per_third;
        const char* game_line;
    };
    const row rows[] = {
        {8, 7, 9, 125, 111, 10, "000111"},
        {1, 1, 1, 1000, 777, 90, "000777"},
        {1000, 778, 91, 1, 0, 0, "000000"},
        {0xFFFF, 2, 0, 0, 388, 0, "000388"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.game_line);
        service_start();
        bookkeeping_figures();
        service_word_set(W_BOOK_STAGES, r.stages);
        service_word_set(W_BOOK_GAMES, r.games);
        service_word_set(W_BOOK_COUNT_3, r.thirds);
        service_frame();
        service_open(ITEM_BOOKKEEPING);
        EXPECT_EQ(service_long(W_SCRATCH_1C), r.per_stage);
        EXPECT_EQ(service_long(W_SCRATCH_24), r.per_game);
        EXPECT_EQ(service_long(W_SCRATCH_20), r.per_third);
        EXPECT_EQ(service_text(24, 10, 6), r.game_line);
    }
}

TEST(ServiceSettings, BookkeepingSumsItsLastView) {
    service_start();
    bookkeeping_figures();
    service_frame();
    service_open(ITEM_BOOKKEEPING);
    service_up();  // view 3
    EXPECT_EQ(service_text(12, 3, 15), "BOOKKEEPING 4/4");
    EXPECT_EQ(service_text(8, 10, 4), "0001");
    EXPECT_EQ(service_text(34, 10, 4), "0015");  // 1 + 2 + 3 + 4 + 5
    EXPECT_EQ(service_text(34, 22, 4), "0115");  // 21 + ... + 25
    EXPECT_EQ(service_text(13, 25, 9), std::string(9, ' '));  // five rows: no sixth between the keys
}

// Clear: from bookkeeping with UP + START; only YES (item 0) clears.
TEST(ServiceSettings, ClearActsOnlyOnItsFirstItem) {
    for (bool yes : {false, true}) {
        service_start();
        bookkeeping_figures();
        w_cell_set(W_SCORE_TABLE, 99999);
        service_frame();
        service_open(ITEM_BOOKKEEPING);
        screen_input clear;
        clear.turn = HANDLE_CENTRE - 300;
        clear.switch1 = SCREEN_START;
        service_frame(clear);
        service_frame();
        ASSERT_EQ(service_page(), 27);
        EXPECT_EQ(testmode_cursor_get(), 1);
        EXPECT_EQ(service_text(4, 16, 5), "     ");  // the bookkeeping view is gone
        if (yes) service_up();
        service_select();
        EXPECT_EQ(service_page(), 21);
        EXPECT_EQ(service_long(W_BOOK_PLAY_FRAMES) == 0, yes);
        EXPECT_EQ(service_long(W_FRAME_COUNTER) < 100, yes);  // counted on from 0
        EXPECT_EQ(w_cell(W_SCORE_TABLE), 99999);  // the high scores between the counters stay
    }
}

// The clear wants the handle turned and start together: start alone leaves for the
// main menu, the turn alone keeps the bookkeeping page.
TEST(ServiceSettings, ClearWantsTurnAndStartTogether) {
    screen_input turn;
    turn.turn = HANDLE_CENTRE - 300;
    const screen_input start = START_HELD;
    for (const screen_input& in : {turn, start}) {
        service_start();
        service_frame();
        service_open(ITEM_BOOKKEEPING);
        ASSERT_EQ(service_page(), 21);
        service_frame(in);
        service_frame();
        EXPECT_EQ(service_page(), in.switch1 ? 1 : 21);
    }
}

TEST(ServiceSettings, FactoryResetKeepsCentresAndMenuCursorAndSavesScores) {
    for (bool yes : {false, true}) {
        service_start();
        service_long_set(W_COINS_PER_CREDIT, 7);
        w_cell_set(W_SCORE_TABLE, 99999);
        scores_save();
        service_frame();
        service_open(ITEM_BOARD);  // board test menu, the main-menu cursor at 6
        service_select();          // FACTORY RESET
        service_frame();
        ASSERT_EQ(service_page(), 29);
        EXPECT_EQ(testmode_cursor_get(), 1);
        EXPECT_EQ(service_text(8, 6, 13), "             ");  // the board menu is gone
        EXPECT_EQ(service_text(8, 8, 4), "    ");
        EXPECT_EQ(service_text(12, 8, 14), "FACTORY RESET?");  // the question and its answers
        EXPECT_EQ(service_text(14, 12, 3), "YES");
        EXPECT_EQ(service_text(14, 14, 2), "NO");
        w_cell_set(W_HANDLE_CENTRE_TURN, 600);
        bookkeeping_figures();
        if (yes) service_up();
        testing::internal::CaptureStderr();
        service_select();
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(service_page(), 23);
        EXPECT_EQ(service_long(W_COINS_PER_CREDIT) == 7, !yes);
        EXPECT_EQ(w_cell(W_HANDLE_CENTRE_TURN), 600);
        EXPECT_EQ(service_long(W_BOOK_PLAY_FRAMES) == 0, yes);  // the bookkeeping goes too
        EXPECT_EQ(int8_t(testmode_read8(WRAM_BASE + 0x3FB6)), 6);
        EXPECT_EQ(err.find("[SCORES] saved") != std::string::npos, yes) << err;
        if (yes) {
            EXPECT_EQ(testmode_read8(WRAM_BASE + 0x3F30), 'S');  // the header's identification
        }
    }
}

TEST(ServiceSettings, HandlePageRecentresOnTheServiceSwitch) {
    screen_input entry;
    entry.switch0 = SCREEN_SERVICE;
    entry.turn = 530;
    entry.pitch = 480;
    service_start(entry);
    service_frame(entry);
    EXPECT_EQ(service_page(), 33);
    EXPECT_EQ(w_cell(W_HANDLE_CENTRE_TURN), 530);
    EXPECT_EQ(w_cell(W_HANDLE_CENTRE_PITCH), 480);
    screen_input moved;
    moved.turn = 560;
    moved.pitch = 470;
    service_frame(moved);
    EXPECT_EQ(service_word(W_SCRATCH_2A), 30);
    EXPECT_EQ(service_word(W_SCRATCH_28), -10);
    EXPECT_EQ(service_text(24, 12, 4), "001E");
    moved.switch0 = SCREEN_SERVICE;
    service_frame(moved);
    EXPECT_EQ(w_cell(W_HANDLE_CENTRE_TURN), 560);
    EXPECT_EQ(service_page(), 33);
}

// The handle page starts on a clear screen: nothing left before it stays.
TEST(ServiceSettings, HandlePageClearsTheText) {
    screen_start();
    screen_handle_centred();
    service_state_6();
    testmode_text_print(0, 27, 0x3663D, 0);  // a footer left by an earlier screen
    ASSERT_NE(service_text(0, 27, 40), std::string(40, ' '));
    screen_input entry;
    entry.switch0 = SCREEN_SERVICE;
    service_frame(entry);
    ASSERT_EQ(service_page(), 32);
    ASSERT_NE(service_text(0, 27, 40), std::string(40, ' '));
    service_frame(entry);
    ASSERT_EQ(service_page(), 33);
    EXPECT_EQ(service_text(0, 27, 40), std::string(40, ' '));
}

TEST(CreditLine, FreePlayAndCredits) {
    screen_start();
    textram_clear();
    service_word_set(W_ARMED_FLAG, 1);
    service_long_set(W_CREDIT_ROW, 22);
    service_word_set(W_FREE_PLAY, 1);
    credit_text_draw();
    EXPECT_EQ(service_text(28, 28, 9), "FREE PLAY");
    EXPECT_EQ(service_text(25, 29, 11), "INSERT COIN");
    EXPECT_EQ(screen_golden_check(screen_picture(), __FILE__, "credit_line_free_play"), "");

    textram_clear();
    service_word_set(W_FREE_PLAY, 0);
    service_long_set(W_COINS_PER_CREDIT, 2);
    service_word_set(W_COIN_COUNT, 14);  // shown as 9
    service_long_set(W_CREDIT_ROW, 23);
    credit_text_draw();
    EXPECT_EQ(service_text(25, 29, 13), "CREDIT+   9/2");
    EXPECT_EQ(service_text(25, 28, 11), "INSERT COIN");
    EXPECT_EQ(screen_golden_check(screen_picture(), __FILE__, "credit_line_credits"), "");
}

TEST(CreditLine, CyclesItsColourEvery64FramesAndWaitsForTheArmedFlag) {
    screen_start();
    textram_clear();
    service_word_set(W_ARMED_FLAG, 0);
    w_cell_set(W_FRAME_TICK, 3 * 64);
    credit_text_draw();
    EXPECT_EQ(palette_ram[0x7FE0], program_rom[0x3795A + 12]);
    EXPECT_EQ(palette_ram[0x8000 + 0x7FE0], program_rom[0x3795A + 13]);
    EXPECT_EQ(palette_ram[0x7FE1], 0);
    EXPECT_EQ(service_text(25, 28, 11), "           ");
}

}  // namespace
