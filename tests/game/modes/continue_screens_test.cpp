// The screens after the results in the screen harness: the continue screen paid in free
// play and with coins, given up or timed out; the total screen's 240 frames and fade;
// the game-over screen's hand-over to attract or the attract demo; the demo-flight
// screen's end; random tables.
#include "game/modes/continue_screens.h"

#include "board/board_memory.h"
#include "board/inputs.h"
#include "board/palette_marks.h"
#include "board/palette_mixer.h"
#include "board/text_print.h"
#include "board/wram.h"
#include "board/wram_cell.h"
#include "game/modes/name_entry_ram.h"
#include "game/modes/results_drawing.h"
#include "game/modes/results_ram.h"
#include "game/modes/results_screens.h"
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
#include <random>

namespace {

const screen_input COIN = {SCREEN_COIN, 0, 511, 511, 0};
const screen_input GIVE_UP = {0, 0, 192, 511, 0};  // the handle turned: bit 0 of its new directions

struct game {
    bool free_play = true;
    int32_t credits = 0, price = 2, points = 0, total = 0, stage_continues = 0, continues_used = 0;
    int32_t ending_flag = 0, course = 0;
};

class AfterResults : public testing::Test {
protected:
    // Top state 3 at sub-state `sub` with the game's words; the set-up's frame.
    static void enter(int32_t sub, const game& g = {}) {
        screen_start();
        screen_handle_centred();
        w_cell_set(W_GAME_STATE, 3);
        w_cell_set(W_GAME_SUB_STATE, sub);
        w_write16(WRAM_BASE + W_FREE_PLAY, g.free_play ? 1 : 0);
        w_cell_set(W_COIN_COUNT, g.credits);
        w_word_set(W_COIN_VALUE2, g.price);
        w_word_set(W_GAME_VALUE1, 0);  // the first continue time
        w_cell_set(W_TIME_SCORE, g.points);
        w_cell_set(W_ENDING_TOTAL, g.total);
        w_word_set(W_COURSE_LEFT, g.stage_continues);
        w_word_set(W_STAGE_WORD, g.continues_used);
        w_cell_set(W_END_FLAG, g.ending_flag);
        w_cell_set(W_COURSE_NUMBER, g.course);
        w_cell_set(W_ATTRACT_SEQ_INDEX, 0);
        wram_export();
        screen_frame();
    }
    static int32_t choice() { return w_word(W_CONTINUE_CHOICE); }
    static int32_t timer() { return w_cell(W_CONTINUE_TIMER); }
    static void words_set(uint32_t w, int32_t value) {
        w_cell_set(w, value);
        wram_export();
    }
    // Frames while the sub-state stays `sub` (at most `max`); the count run.
    static int frames_in(int32_t sub, int max, const screen_input& in = {}) {
        int n = 0;
        while (screen_sub_state() == sub && screen_state() == 3 && n < max) {
            screen_frame(in);
            n++;
        }
        return n;
    }
};

TEST_F(AfterResults, FreePlayContinueIsPayableAtOnceAndTakesNoCredit) {
    enter(28, {true, 0, 2, 500, 0, 1, 3});
    EXPECT_EQ(screen_sub_state(), 29);
    EXPECT_EQ(w_word(W_CONTINUE_ENABLED + 2), 1);
    EXPECT_EQ(choice(), 1);
    EXPECT_EQ(timer(), SYNTH_CONTINUE_TIMES[0] - 1);
    screen_frame(START_HELD);
    EXPECT_EQ(screen_sub_state(), 0);
    EXPECT_EQ(w_cell(W_COIN_COUNT), 0);
    EXPECT_EQ(w_word(W_COURSE_LEFT), 2);
    EXPECT_EQ(w_word(W_STAGE_WORD), 4);
    EXPECT_EQ(w_cell(W_ENDING_TOTAL), 0);  // the missed stage is flown again
}

// Entering the continue screen clears the text the screen before left, forgets whether an
// earlier continue screen of the game was payable (the deduction notice shows again) and
// plays the once-a-game sound.
TEST_F(AfterResults, EnteringTheContinueClearsTheTextThePayableMarkAndPlaysTheOnceSound) {
    enter(28, {false, 0, 2});
    w_word_set(W_CONTINUE_ENABLED + 2, 1);  // as a payable continue screen left it
    w_word_set(W_SOUND_ONCE_FLAG, 0);
    select_sound_clear();
    text_block_draw(251, 40, 5, 480, 5);
    words_set(W_GAME_SUB_STATE, 28);
    screen_frame();
    ASSERT_EQ(screen_sub_state(), 29);
    EXPECT_EQ(screen_text_cell(40, 5), TEXT_BLANK_CELL);
    EXPECT_EQ(w_word(W_CONTINUE_ENABLED + 2), 0);
    EXPECT_EQ(screen_text_cell(2, 24), 1 << 12 | 416);
    EXPECT_EQ(select_sound_param(38), 0x76u);
    EXPECT_EQ(w_word(W_SOUND_ONCE_FLAG), 1);
}

TEST_F(AfterResults, CoinRestartsTheTimerAndAtThePriceSetsContinue) {
    enter(28, {false, 0, 2});
    EXPECT_EQ(w_word(W_CONTINUE_ENABLED + 2), 0);
    screen_frames(100);
    EXPECT_EQ(timer(), SYNTH_CONTINUE_TIMES[0] - 101);
    screen_frame(START_HELD);  // continue chosen but not payable: whole seconds only
    EXPECT_EQ(screen_sub_state(), 29);
    EXPECT_EQ(timer(), 479);
    w_word_set(W_CONTINUE_CHOICE, 0);  // give up chosen
    wram_export();
    screen_frame(COIN);
    EXPECT_EQ(timer(), SYNTH_CONTINUE_TIMES[0] - 1);  // restarted
    EXPECT_EQ(choice(), 0);                            // one credit short
    EXPECT_EQ(w_cell(W_COIN_COUNT), 1);
    screen_frames(50);
    w_word_set(W_CONTINUE_REVEAL, 3);  // as an earlier reveal left it
    wram_export();
    screen_frame(COIN);
    EXPECT_EQ(timer(), SYNTH_CONTINUE_TIMES[0] - 1);
    EXPECT_EQ(choice(), 1);
    EXPECT_EQ(w_word(W_CONTINUE_REVEAL), 15);  // the reveal restarted; it runs once payable
    screen_frame();
    EXPECT_EQ(w_word(W_CONTINUE_ENABLED + 2), 1);
    screen_frame(START_HELD);
    EXPECT_EQ(screen_sub_state(), 0);
    EXPECT_EQ(w_cell(W_COIN_COUNT), 0);
    EXPECT_EQ(w_word(W_COURSE_LEFT), 1);
}

TEST_F(AfterResults, StartOnGiveUpEndsTheScreenInTheSameFrame) {
    enter(28, {true, 0, 2, 700, 500});
    screen_frame(GIVE_UP);
    EXPECT_EQ(choice(), 0);
    screen_frame();
    screen_frame(START_HELD);
    EXPECT_EQ(screen_sub_state(), 16);  // 1200 places in the multi-stage table
    EXPECT_EQ(w_cell(W_ENDING_TOTAL), 1200);
    EXPECT_EQ(w_cell(W_ATTRACT_SEQ_INDEX), 11);
}

// Once payable, the choice follows the handle's new directions or the repeating buttons:
// continue on bit 1 or button 0x20, give up on bit 0 or button 0x10 (give up winning
// when both come); the choice sound (16) only when the choice changes. The choice is the
// upper half of the long at W 0x169B8: the gauge needle the tally left in its lower half
// stays.
TEST_F(AfterResults, ChoiceFollowsTheHandleOrTheButtons) {
    struct row {
        int32_t was, handle, buttons, now;
    };
    const row rows[] = {{0, 0x2, 0, 1},    {0, 0, 0x20, 1},    {0, 0x2, 0x20, 1}, {1, 0x1, 0, 0},
                        {1, 0, 0x10, 0},   {1, 0x3, 0, 0},     {1, 0, 0x30, 0},   {1, 0x2, 0x10, 0},
                        {1, 0x2, 0, 1},    {0, 0x1, 0x10, 0},  {0, 0, 0, 0},      {1, 0, 0, 1}};
    enter(28, {true, 0, 2});
    for (const row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.was << " handle " << r.handle << " buttons " << r.buttons);
        select_sound_clear();
        w_word_set(W_CONTINUE_CHOICE, r.was);
        w_word_set(W_DIRECTION + 2, r.handle);
        w_cell_set(W_SWITCH_PORT0 + SP_REPEAT, r.buttons);
        w_cell_set(W_CONTINUE_TIMER, 600);
        w_word_set(W_NEEDLE, 0x155);
        continue_screen_run();
        ASSERT_EQ(screen_sub_state(), 29);
        EXPECT_EQ(choice(), r.now);
        EXPECT_EQ(uint32_t(wram_long(W_CONTINUE_CHOICE)), uint32_t(r.now) << 16 | 0x155);
        EXPECT_EQ(select_sound_command(16) != 0, r.now != r.was);
    }
}

// Start or the button on the choice: on give up either ends the screen at once; on
// continue either pays when payable, and otherwise Start cuts the time to whole seconds
// while the button leaves it alone. A paid continue clears the text, plays the continue
// sound (15) and lets the once-a-game sound play again.
TEST_F(AfterResults, StartOrTheButtonPaysOrEndsByTheChoice) {
    struct row {
        const char* name;
        bool start, button, free_play;
        int32_t credits, choice, sub, time;  // time -1: not looked at
    };
    const row rows[] = {
        {"button, continue, free play: paid", false, true, true, 0, 1, 0, -1},
        {"button, continue, the price inserted: paid", false, true, false, 2, 1, 0, -1},
        {"button, continue, a credit short: the time runs on", false, true, false, 1, 1, 29, 629},
        {"button, give up, payable: over", false, true, true, 0, 0, 30, -1},
        {"button, give up, a credit short: over", false, true, false, 1, 0, 30, -1},
        {"start, continue, a credit short: whole seconds", true, false, false, 1, 1, 29, 599},
        {"start, give up, a credit short: over", true, false, false, 1, 0, 30, -1},
        {"neither, give up: the time runs on", false, false, false, 1, 0, 29, 629},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        enter(28, {r.free_play, r.credits, 2});
        w_word_set(W_CONTINUE_CHOICE, r.choice);
        w_cell_set(W_START_EDGE, r.start ? 1 : 0);
        w_cell_set(W_SWITCH_PORT0 + SP_PRESSED, r.button ? 1 : 0);
        w_cell_set(W_CONTINUE_TIMER, 630);
        w_word_set(W_STAGE_COUNT, 2);
        w_word_set(W_SOUND_ONCE_FLAG, 1);
        select_sound_clear();
        text_block_draw(251, 40, 5, 480, 5);
        continue_screen_run();
        EXPECT_EQ(screen_sub_state(), r.sub);
        const bool paid = r.sub == 0, over = r.sub == 30;
        EXPECT_EQ(w_cell(W_COIN_COUNT), paid ? 0 : r.credits);
        EXPECT_EQ(w_word(W_STAGE_COUNT), paid ? 3 : 2);  // a paid continue books its stage
        EXPECT_EQ(select_sound_command(15) != 0, paid);
        EXPECT_EQ(w_word(W_SOUND_ONCE_FLAG), paid || over ? 0 : 1);
        if (!over) {
            EXPECT_EQ(screen_text_cell(40, 5) == TEXT_BLANK_CELL, paid);
        }
        if (r.time >= 0) {
            EXPECT_EQ(timer(), r.time);
        }
    }
}

TEST_F(AfterResults, TimeoutLeadsToNameEntryOrTheTotal) {
    struct row {
        int32_t points, total, sub;
    };
    for (const row& r : {row{200, 500, 30}, row{500, 1000, 16}, row{0, 0, 30}}) {
        SCOPED_TRACE(r.total);
        enter(28, {true, 0, 2, r.points, r.total});
        ASSERT_EQ(w_word(W_SOUND_ONCE_FLAG), 1);  // the once sound played on entering
        words_set(W_CONTINUE_TIMER, 3);
        EXPECT_EQ(frames_in(29, 10), 4);
        EXPECT_EQ(screen_sub_state(), r.sub);
        EXPECT_EQ(w_cell(W_ENDING_TOTAL), r.points + r.total);
        EXPECT_EQ(w_cell(W_ATTRACT_SEQ_INDEX), 11);
        EXPECT_EQ(w_word(W_SOUND_ONCE_FLAG), 0);  // the next game's plays again
    }
}

// The continue time by its setting (0..2); a setting outside the table takes the first.
TEST_F(AfterResults, ContinueTimeBySettingAndTheFirstOutsideTheTable) {
    struct row {
        int32_t setting, time;
    };
    const row rows[] = {{0, SYNTH_CONTINUE_TIMES[0]}, {1, SYNTH_CONTINUE_TIMES[1]}, {2, SYNTH_CONTINUE_TIMES[2]},
                        {3, SYNTH_CONTINUE_TIMES[0]}, {-1, SYNTH_CONTINUE_TIMES[0]}};
    for (const row& r : rows) {
        SCOPED_TRACE(r.setting);
        screen_start();
        screen_handle_centred();
        w_cell_set(W_GAME_STATE, 3);
        w_cell_set(W_GAME_SUB_STATE, 28);
        w_write16(WRAM_BASE + W_FREE_PLAY, 1);
        w_word_set(W_COIN_VALUE2, 2);
        w_word_set(W_GAME_VALUE1, r.setting);
        wram_export();
        screen_frame();
        EXPECT_EQ(timer(), r.time - 1);
    }
}

// A continue-time setting outside its table is reported once per process, however many
// times the time is read. The report's flag lives for the process: the frames run in a
// child of their own.
TEST_F(AfterResults, ContinueTimeOutsideItsTableIsReportedOnce) {
    std::string out;
    ASSERT_EQ(test_child_run("", "AfterResults.ContinueTimeOutsideItsTableChild", &out), 0) << out;
    EXPECT_EQ(count_of(out, "[GUARD] continue_screen: continue-time setting 7 outside its table"), 1) << out;
}

TEST_F(AfterResults, ContinueTimeOutsideItsTableChild) {
    if (!test_child()) GTEST_SKIP() << "run by AfterResults.ContinueTimeOutsideItsTableIsReportedOnce";
    enter(28, {false, 0, 2});
    w_word_set(W_GAME_VALUE1, 7);
    wram_export();
    screen_press(COIN);
    screen_press(COIN);
    EXPECT_EQ(timer(), SYNTH_CONTINUE_TIMES[0] - 2);
}

// The seconds left: the units always, the tens from ten seconds on, 99 at most.
TEST_F(AfterResults, SecondsShowTheirTensFromTenOn) {
    struct row {
        int32_t frames, units, tens;  // tens -1: the cell left blank
    };
    const row rows[] = {{539, 8, -1}, {540, 9, -1}, {599, 9, -1}, {600, 0, 1},   {659, 0, 1},
                        {660, 1, 1},  {5999, 9, 9}, {6000, 9, 9}, {6060, 9, 9}, {59, 0, -1}};
    enter(28, {false, 0, 2});  // not payable: the choice's reveal leaves the text alone
    for (const row& r : rows) {
        SCOPED_TRACE(r.frames);
        textram_clear();
        words_set(W_CONTINUE_TIMER, r.frames);
        screen_frame();
        EXPECT_EQ(screen_text_cell(19, 13), 1 << 12 | (352 + 4 * r.units));
        EXPECT_EQ(screen_text_cell(17, 13), r.tens < 0 ? TEXT_BLANK_CELL : 1 << 12 | (352 + 4 * r.tens));
    }
}

// Before a continue is payable in coin play, the quota deduction is shown while the
// stage has been continued at most twice.
TEST_F(AfterResults, DeductionNoticeUpToTwoContinues) {
    struct row {
        bool free_play;
        int32_t credits, continues;
        bool shown;
    };
    const row rows[] = {{false, 0, 0, true},  {false, 0, 1, true},  {false, 0, 2, true}, {false, 0, 3, false},
                        {false, 0, 9, false}, {true, 0, 0, false}, {false, 2, 0, false}};
    enter(28, {false, 0, 2});
    for (const row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.free_play << " " << r.credits << " " << r.continues);
        textram_clear();
        w_write16(WRAM_BASE + W_FREE_PLAY, r.free_play ? 1 : 0);
        w_cell_set(W_COIN_COUNT, r.credits);
        w_word_set(W_COURSE_LEFT, r.continues);
        w_word_set(W_CONTINUE_ENABLED + 2, 0);
        w_word_set(W_CONTINUE_REVEAL, -1);  // the choice revealed: no text cleared
        words_set(W_CONTINUE_TIMER, 600);
        EXPECT_EQ(screen_text_cell(2, 24), TEXT_BLANK_CELL);
        screen_frame();
        EXPECT_EQ(screen_text_cell(2, 24), r.shown ? 1 << 12 | 416 : TEXT_BLANK_CELL);
    }
}

// The continue screen's credit line: "FREE PLAY" in free play, otherwise "CREDIT" and the
// credits (9 at most) over the price of a continue, the price as a hex digit.
TEST_F(AfterResults, CreditLineShowsTheCreditsOverThePrice) {
    struct row {
        bool free_play;
        int32_t credits, price;
        const char* caption;  // columns 25..30 of row 28
        const char* count;    // columns 32..37
    };
    const row rows[] = {{true, 0, 2, "   FRE", " PLAY "}, {false, 1, 2, "CREDIT", "   1/2"},
                        {false, 9, 3, "CREDIT", "   9/3"}, {false, 12, 3, "CREDIT", "   9/3"},
                        {false, 0, 10, "CREDIT", "   0/A"}};
    for (const row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.caption << " " << r.count);
        enter(28, {r.free_play, r.credits, r.price});
        EXPECT_EQ(screen_text_row(28).substr(25, 6), r.caption);
        EXPECT_EQ(screen_text_row(28).substr(32, 6), r.count);
    }
}

// Short of the price, the missing credits (9 at most) and their caption show while bit 5
// of the tick is clear and are cleared while it is set.
TEST_F(AfterResults, MissingCreditsBlinkWithTheirCountUpToNine) {
    struct row {
        int32_t credits, price;
        uint32_t tick;
        int32_t digit;  // -1: cleared
    };
    const row rows[] = {{0, 2, 0x08, 2}, {1, 2, 0x08, 1}, {0, 9, 0x48, 9},  {0, 10, 0x08, 9},
                        {0, 30, 0x08, 9}, {1, 2, 0x28, -1}, {0, 9, 0x68, -1}};
    enter(28, {false, 0, 2});
    for (const row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.credits << "/" << r.price << " tick " << r.tick);
        text_block_draw(251, 16, 17, 480, 5);
        text_block_draw(26, 8, 18, 816, 3);
        w_cell_set(W_COIN_COUNT, r.credits);
        w_word_set(W_COIN_VALUE2, r.price);
        w_cell_set(W_FRAME_TICK, int32_t(r.tick));
        words_set(W_CONTINUE_TIMER, 600);
        screen_frame();
        EXPECT_EQ(screen_text_cell(16, 17), r.digit < 0 ? TEXT_BLANK_CELL : 5 << 12 | (480 + 6 * r.digit));
        EXPECT_EQ(screen_text_cell(8, 18), r.digit < 0 ? TEXT_BLANK_CELL : 3 << 12 | 816);
    }
}

// Once revealed, the chosen side is lit and the other flashes: lit while bits 3 and 4 of
// the screen's frame word are both set, plain otherwise. The plain blocks the reveal left
// are cleared but for the other side's when it shows plain.
TEST_F(AfterResults, OtherSideFlashesOnBitsThreeAndFour) {
    struct row {
        int32_t choice, frame;
        bool flash;
    };
    const row rows[] = {{1, 0x18, true},  {1, 0x10, false}, {1, 0x08, false}, {1, 0x3B, true},
                        {1, 0x27, false}, {0, 0x18, true},  {0, 0x30, false}};
    enter(28, {true, 0, 2});
    for (const row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.choice << " " << r.frame);
        textram_clear();
        text_block_draw(283, 5, 13, 480, 5);
        text_block_draw(284, 23, 13, 576, 7);
        w_word_set(W_CONTINUE_CHOICE, r.choice);
        w_word_set(W_CONTINUE_REVEAL, -1);
        w_word_set(W_CONTINUE_REVEAL + 2, r.frame);
        words_set(W_CONTINUE_TIMER, 600);
        screen_frame();
        ASSERT_EQ(screen_sub_state(), 29);
        const uint16_t give_up_lit = 9 << 12 | 672, continue_lit = 9 << 12 | 736;
        bool give_up_shown = screen_text_cell(6, 14) == give_up_lit;
        bool continue_shown = screen_text_cell(24, 14) == continue_lit;
        EXPECT_EQ(r.choice == 1 ? continue_shown : give_up_shown, true);
        EXPECT_EQ(r.choice == 1 ? give_up_shown : continue_shown, r.flash);
        const bool give_up_plain = r.choice == 1 && !r.flash, continue_plain = r.choice == 0 && !r.flash;
        EXPECT_EQ(screen_text_cell(5, 13), give_up_plain ? 5 << 12 | 480 : TEXT_BLANK_CELL);
        EXPECT_EQ(screen_text_cell(23, 13), continue_plain ? 7 << 12 | 576 : TEXT_BLANK_CELL);
    }
}

// The game-over and continue screens spin model 39 behind them, once a frame, at
// (0x8000, -0x88000, -0xBF600).
TEST_F(AfterResults, GameOverAndContinueSpinTheirModel) {
    for (int32_t sub : {10, 28}) {
        SCOPED_TRACE(sub);
        enter(sub, {true, 0, 2});
        screen_frame();
        std::vector<std::vector<int32_t>> spun;
        for (const dl_packet& p : select_packets())
            if (p.model == 39) spun.push_back({p.code, p.x, p.y, p.z});
        EXPECT_EQ(spun, (std::vector<std::vector<int32_t>>{{0x8002, 0x8000, -0x88000, -0xBF600}}));
    }
}

// Beside the choice, the two handles step through their four tiles every 32 frames of
// the tick (round again after 128), with the hint sprite 427.
TEST_F(AfterResults, HandleHintStepsEveryThirtyTwoTicks) {
    enter(28, {true, 0, 2});
    for (uint32_t t : {0u, 31u, 32u, 63u, 64u, 95u, 96u, 127u, 128u, 160u}) {
        SCOPED_TRACE(t);
        sprites_clear();
        w_cell_set(W_FRAME_TICK, int32_t(t));
        w_cell_set(W_CONTINUE_TIMER, 600);
        continue_screen_run();
        ASSERT_EQ(screen_sub_state(), 29);
        expect_handle_hint(int32_t(t), 336);
    }
}

// The screens' sound counter steps once a frame; the continue screen starts the results'
// sound (67) on the frame that finds it at 89, and on no other.
TEST_F(AfterResults, ContinueStartsTheResultsSoundWhenItsCounterPasses89) {
    enter(28, {true, 0, 2});
    sound_record results_sound;
    ASSERT_TRUE(sound_record_read(67, &results_sound));
    w_word_set(W_POINT_COOLDOWN, 87);
    for (int32_t was : {87, 88, 89, 90}) {
        SCOPED_TRACE(was);
        slot_command_set(results_sound.slot, 0);
        w_cell_set(W_CONTINUE_TIMER, 600);
        continue_screen_run();
        ASSERT_EQ(screen_sub_state(), 29);
        EXPECT_EQ(w_word(W_POINT_COOLDOWN), was + 1);
        EXPECT_EQ(select_sound_command(67) != 0, was == 89);
    }
}

TEST_F(AfterResults, TotalShows240FramesThenFadesOutToGameOver) {
    enter(30, {true, 0, 2, 0, 12345});
    EXPECT_EQ(screen_sub_state(), 31);
    words_set(W_SCENE_FADE_DIR, 1);  // entered again after a scene that faded out
    words_set(W_GAME_SUB_STATE, 30);
    screen_frame();
    EXPECT_EQ(w_cell(W_SCENE_FADE_DIR), 0);
    int32_t shown = 0;
    for (int i = 4; i >= 0; i--) shown = shown * 10 + w_word(W_SCORE_DIGITS + 2 * uint32_t(i));
    EXPECT_EQ(shown, 12345);
    screen_frames(239);
    EXPECT_EQ(w_cell(W_FADE_AMOUNT), 0);
    EXPECT_EQ(w_cell(W_TOTAL_FRAMES), 240);
    EXPECT_EQ(w_cell(W_SCENE_FADE_DIR), 0);
    screen_frame();
    EXPECT_EQ(w_cell(W_FADE_AMOUNT), 8);
    EXPECT_EQ(w_cell(W_SCENE_FADE_DIR), 1);
    EXPECT_EQ(frames_in(31, 100), 31);
    EXPECT_EQ(screen_sub_state(), 10);
    EXPECT_EQ(w_cell(W_FADE_AMOUNT), 255);
}

// Entering the total screen sets the start lamp's idle blink (pattern 0), puts the camera
// back at the origin and fades in from full: 255, less 8 on the entering frame.
TEST_F(AfterResults, EnteringTheTotalSetsTheIdleLampTheCameraAndTheFade) {
    for (int32_t tick : {0, 1}) {
        SCOPED_TRACE(tick);
        enter(30, {true, 0, 2, 0, 4321});
        w_cell_set(W_FRAME_TICK, tick);
        commsram[0x7D2F] = uint8_t(SYNTH_LAMP_PATTERNS[0][tick] ? 0 : 2);
        for (uint32_t w = W_CAMERA_X; w <= W_CAMERA_ROLL; w += 4) wram_long_set(w, 0x1234);
        w_cell_set(W_FADE_AMOUNT, 0);
        w_cell_set(W_FADE_FLAGS, 0);
        total_screen_enter();
        ASSERT_EQ(screen_sub_state(), 31);
        EXPECT_EQ((screen_lamp_word() & 2) != 0, SYNTH_LAMP_PATTERNS[0][tick] != 0);
        for (uint32_t w = W_CAMERA_X; w <= W_CAMERA_ROLL; w += 4) EXPECT_EQ(wram_long(w), 0) << w;
        EXPECT_EQ(w_cell(W_FADE_AMOUNT), 247);
        EXPECT_EQ(w_cell(W_FADE_FLAGS), 3);
    }
}

// The total screen stops the results' sound (67) on the frame that finds the screens'
// sound counter at 0 and starts it on the one that finds it at 2; its fade out stops it
// again on the frame that reaches full, and on no frame before.
TEST_F(AfterResults, TotalStopsAndStartsTheResultsSound) {
    struct row {
        int32_t counter, frames, fade, sub;
        bool stopped, played;  // sound 67 found running (command 0x8000)
    };
    const row rows[] = {{0, 10, 0, 31, true, false},      {1, 10, 0, 31, false, false},
                        {2, 10, 0, 31, false, true},      {3, 10, 0, 31, false, false},
                        {10, 300, 240, 31, false, false}, {10, 300, 247, 31, false, false},
                        {10, 300, 248, 10, true, false},  {10, 300, 250, 10, true, false}};
    for (const row& r : rows) {
        SCOPED_TRACE(testing::Message() << "counter " << r.counter << " fade " << r.fade);
        enter(30, {true, 0, 2, 0, 4321});
        sound_record results_sound;
        ASSERT_TRUE(sound_record_read(67, &results_sound));
        const uint32_t play = results_sound.command | 0x4000;
        w_cell_set(W_TOTAL_FRAMES, r.frames);
        w_cell_set(W_FADE_AMOUNT, r.fade);
        w_word_set(W_POINT_COOLDOWN, r.counter);
        slot_command_set(results_sound.slot, 0x8000);
        total_screen_run();
        EXPECT_EQ(screen_sub_state(), r.sub);
        EXPECT_EQ(select_sound_command(67), r.played ? play : r.stopped ? 0 : 0x8000u);
    }
}

// SKYVOLTA_CONTDBG logs a line for each frame of the continue and total screens, their
// first frames too, and none when it begins with '0'. It is read once per process: the
// frames run in a child of their own.
TEST_F(AfterResults, ContinueLogWritesALinePerScreenFrame) {
    const struct {
        const char* env;
        int continue_lines, total_lines;
    } rows[] = {{"SKYVOLTA_CONTDBG=1", 3, 4}, {"SKYVOLTA_CONTDBG=0", 0, 0}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.env);
        std::string out;
        ASSERT_EQ(test_child_run(r.env, "AfterResults.ContinueAndTotalFramesChild", &out), 0) << out;
        EXPECT_EQ(count_of(out, "\nC f="), r.continue_lines + r.total_lines) << out;
        EXPECT_EQ(count_of(out, " sub=29 coins=0 "), r.continue_lines) << out;
        EXPECT_EQ(count_of(out, " tot=12345 "), r.total_lines) << out;
    }
}

TEST_F(AfterResults, ContinueAndTotalFramesChild) {
    if (!test_child()) GTEST_SKIP() << "run by AfterResults.ContinueLogWritesALinePerScreenFrame";
    enter(28, {false, 0, 2});
    screen_frames(2);
    enter(30, {true, 0, 2, 0, 12345});
    screen_frames(3);
}

// The log line shows the choice and the last frame's choice: the entering frame on
// continue, then the frame the handle gives up.
TEST_F(AfterResults, ContinueLogShowsTheChoiceAndTheLastChoice) {
    std::string out;
    ASSERT_EQ(test_child_run("SKYVOLTA_CONTDBG=1", "AfterResults.ContinueChoiceFramesChild", &out), 0) << out;
    EXPECT_EQ(count_of(out, " sel=1 cnt=14 blk=1 prev=1 en=1 "), 1) << out;
    EXPECT_EQ(count_of(out, " sel=0 cnt=13 blk=2 prev=0 en=1 "), 1) << out;
}

TEST_F(AfterResults, ContinueChoiceFramesChild) {
    if (!test_child()) GTEST_SKIP() << "run by AfterResults.ContinueLogShowsTheChoiceAndTheLastChoice";
    enter(28, {true, 0, 2});
    screen_frame(GIVE_UP);
}

TEST_F(AfterResults, GameOverHandsOverToTheDemoOnlyAfterTheGoal) {
    struct row {
        int32_t ending_flag, state, armed;
    };
    for (const row& r : {row{1, 10, 1}, row{2, 0, 0}, row{0, 0, 0}}) {
        SCOPED_TRACE(r.ending_flag);
        enter(10, {true, 0, 2, 0, 900, 0, 0, r.ending_flag});
        w_cell_set(W_ARMED_FLAG, 0);
        wram_export();
        int n = 1;
        while (screen_state() == 3 && n < 400) {
            screen_frame();
            n++;
        }
        EXPECT_EQ(n, 64 + 181 + 64);  // fade in, hold, fade out
        EXPECT_EQ(screen_state(), r.state);
        EXPECT_EQ(w_cell(W_ARMED_FLAG), r.armed);
        EXPECT_EQ(w_cell(W_TIME_SCORE), 900);  // the total shown
        EXPECT_EQ(w_cell(W_FADE_AMOUNT), 255);
        EXPECT_EQ(w_cell(W_GAME_OVER_FRAMES), 1 + 181 + 64);  // counted from the fade in's last frame
    }
}

// Start or a coin during the game over's hold cuts the hold short: the fade out's 63
// frames follow at once, from 4 on the first.
TEST_F(AfterResults, StartOrCoinDuringTheGameOverHoldStartsTheFadeOutAtOnce) {
    screen_input start;
    start.switch1 = SCREEN_START;
    for (const screen_input& press : {start, COIN}) {
        SCOPED_TRACE(press.switch1);
        enter(10, {true, 0, 2, 0, 900});
        w_cell_set(W_ARMED_FLAG, 0);
        wram_export();
        screen_frames(64 + 10);  // the fade in and ten frames of the hold
        ASSERT_EQ(w_word(W_RESULTS_STEP_WORD), 2);
        screen_frame(press);
        screen_frame();
        EXPECT_EQ(w_cell(W_FADE_AMOUNT), 4);
        int n = 1;
        while (screen_state() == 3 && n < 400) {
            screen_frame();
            n++;
        }
        EXPECT_EQ(n, 63);
        EXPECT_EQ(w_cell(W_FADE_AMOUNT), 255);
    }
}

// The game over fades in from black at 4 x its timer (63 down to 0), then, after the hold,
// sets the fade colour to black and fades out at 4 x (63 - timer); the fade out's last
// frame closes the game's timing (the played stage booked).
TEST_F(AfterResults, GameOverFadesInAndOutAndBooksTheGameAtItsEnd) {
    struct row {
        int32_t step, timer, fade, colour;  // the fade and the fade colour after the frame
        bool booked;
    };
    const row rows[] = {{0, 63, 252, 255, false}, {0, 1, 4, 255, false},   {0, 0, 0, 255, false},
                        {3, 63, 0, 0, false},     {3, 62, 4, 0, false},    {3, 1, 248, 0, false},
                        {3, 0, 255, 0, true}};
    for (const row& r : rows) {
        SCOPED_TRACE(testing::Message() << "step " << r.step << " timer " << r.timer);
        enter(10, {true, 0, 2, 0, 900});
        w_word_set(W_RESULTS_STEP_WORD, r.step);
        w_cell_set(W_RESULTS_TIMER, r.timer);
        fade_colour_set(255);
        w_word_set(W_TIMING_ENABLED, 1);
        w_word_set(W_STAGE_COUNT, 2);
        game_over_screen();
        EXPECT_EQ(w_cell(W_FADE_AMOUNT), r.fade);
        for (uint32_t c = 0; c < 3; c++) EXPECT_EQ(w_cell(W_FADE_RED + 2 * c), r.colour);
        EXPECT_EQ(w_word(W_TIMING_ENABLED), r.booked ? 0 : 1);
        EXPECT_EQ(w_word(W_STAGE_COUNT), r.booked ? 3 : 2);
    }
}

TEST_F(AfterResults, DemoFlightScreenEndsByTimeOrStart) {
    struct row {
        const char* name;
        int32_t grade, total, start_at, frames, sub, seq, phase;
    };
    const row rows[] = {
        {"the last 128 of 1200 frames, no grade 5: game over", 4, 5000, -1, 1200, 10, 15, 2},
        {"start on frame 10: 128 frames of fade, grade 5 and a place: name entry", 5, 5000, 10, 137, 16, 6, 6},
        {"grade 5 without a place: game over", 5, 10, 10, 137, 10, 15, 2},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        enter(24, {true, 0, 2, 0, r.total});
        w_word_set(W_COURSE_GRADE, r.grade);
        wram_export();
        int n = 1;
        while (screen_sub_state() == 25 && n < 1500) {
            screen_frame(n == r.start_at - 1 ? START_HELD : screen_input{});
            n++;
        }
        EXPECT_EQ(n, r.frames);
        EXPECT_EQ(screen_sub_state(), r.sub);
        EXPECT_EQ(w_cell(W_ATTRACT_SEQ_INDEX), r.seq);
        EXPECT_EQ(w_cell(W_ATTRACT_PHASE), r.phase);
        EXPECT_EQ(w_cell(W_FADE_AMOUNT), 255);
    }
}

// Until its fade out begins, the demo flight holds its fade clear (0), whatever the
// screen before left.
TEST_F(AfterResults, DemoFlightHoldsItsFadeClearUntilItsEnd) {
    enter(24, {true, 0, 2, 0, 5000});
    for (int32_t left : {255, 100}) {
        SCOPED_TRACE(left);
        words_set(W_FADE_AMOUNT, left);
        screen_frame();
        ASSERT_EQ(screen_sub_state(), 25);
        EXPECT_EQ(w_cell(W_FADE_AMOUNT), 0);
    }
}

// The demo flight's caption blinks from the screen's frame 3: shown while bit 3 or bit 5
// of the frames since then is set, cleared from the text layer otherwise; before frame 3
// the text layer is left as it was.
TEST_F(AfterResults, DemoFlightCaptionBlinks) {
    for (bool left_shown : {false, true}) {
        SCOPED_TRACE(left_shown);
        enter(24, {true, 0, 2, 0, 5000});
        for (int n = 0; n < 80 && screen_sub_state() == 25; n++) {
            int32_t frames = w_cell(W_DEMO_SCREEN_FRAMES);
            if (left_shown)
                text_block_draw(246, 30, 2, 624, 5);
            else
                text_block_clear(246, 30, 2);
            screen_frame();
            bool shown = frames >= 3 ? ((frames - 3) & 0x28) != 0 : left_shown;
            EXPECT_EQ(screen_text_cell(30, 2) != TEXT_BLANK_CELL, shown) << "frame " << frames;
        }
    }
}

// The continue screen cycles the palette entry its ROM word names through the ROM's eight
// colours, the next every 64 frames and round again after the eighth. (The credit line
// cycles entry 0x7FE0 itself: the word names another here.)
TEST_F(AfterResults, CyclePaletteEntryStepsEvery64Frames) {
    const uint32_t entry = 0x7FC0;
    enter(28);
    program_rom[0x37958] = uint8_t(entry >> 8);
    program_rom[0x37959] = uint8_t(entry);
    for (int32_t tick : {63, 64, 127, 128, 447, 448, 511, 512}) {
        SCOPED_TRACE(tick);
        words_set(W_FRAME_TICK, tick - 1);
        screen_frame();
        ASSERT_EQ(screen_sub_state(), 29);  // the continue screen after its set-up frame
        ASSERT_EQ(w_cell(W_FRAME_TICK), tick);
        const uint32_t i = uint32_t(tick >> 6) & 7;
        EXPECT_EQ(palette_ram[entry], 32 * i);
        EXPECT_EQ(palette_ram[PALETTE_ENTRIES + entry], 255 - 32 * i);
        EXPECT_EQ(palette_ram[2 * PALETTE_ENTRIES + entry], 128);
    }
}

// The choice's reveal counts down once a frame, each of its frames clearing the text drawn
// before it (the seconds); the frame that takes it below 0 loads the choice's four palette
// banks, and no frame before it.
TEST_F(AfterResults, RevealLoadsTheChoiceColoursWhenItPassesZero) {
    enter(28, {true, 0, 2});
    const uint32_t bank_11 = 0x7F00 + 16 * 11;
    w_word_set(W_CONTINUE_REVEAL, 2);
    wram_export();
    for (int32_t was : {2, 1, 0, -1}) {
        SCOPED_TRACE(was);
        palette_written[bank_11] = 0;
        screen_frame();
        ASSERT_EQ(screen_sub_state(), 29);
        EXPECT_EQ(w_word(W_CONTINUE_REVEAL), was < 0 ? -1 : was - 1);
        EXPECT_EQ(palette_written[bank_11] != 0, was == 0);
        EXPECT_EQ(screen_text_cell(19, 13) == TEXT_BLANK_CELL, was >= 0);
    }
}

// The cycling palette entry is written and marked only inside the palette (0..0x7FFF).
TEST_F(AfterResults, CyclePaletteEntryOutsideThePaletteIsNotWritten) {
    enter(28);
    EXPECT_TRUE(palette_written[SYNTH_CYCLE_ENTRY]);
    uint32_t marked = palette_written_count;
    program_rom[0x37958] = 0x80;
    program_rom[0x37959] = 0x05;
    screen_frames(3);
    EXPECT_EQ(palette_written_count, marked);
}

// Random bytes in the tables the continue and total screens read.
TEST_F(AfterResults, RandomTablesStayInsideTheImages) {
    std::mt19937 random(9);
    for (bool free_play : {true, false}) {
        enter(28, {free_play, 1, 3, 100, 200});
        for (uint32_t at : {0x15C4F8u, 0x37958u, 0x35190u, 0x3ACB0u})
            for (uint32_t i = 0; i < 0x40; i++) program_rom[at + i] = uint8_t(random());
        words_set(W_GAME_VALUE1, int32_t(random()));
        screen_frames(80);
        screen_frames(5, COIN);
        screen_frames(600, GIVE_UP);
        EXPECT_NE(screen_sub_state(), 29);
    }
}

// The continue screen after the results' tiles are loaded: payable (the choice, the
// handle hint) and not (the quota deduction notice and the missing credits).
TEST_F(AfterResults, ContinuePictures) {
    enter(28, {true, 0, 2, 500, 1000});
    results_tiles_load();
    screen_frames(40);
    EXPECT_EQ(select_golden_check(__FILE__, "continue_payable"), "");
    enter(28, {false, 1, 3, 500, 1000});
    results_tiles_load();
    screen_frames(20);
    EXPECT_EQ(select_golden_check(__FILE__, "continue_not_payable"), "");
}

TEST_F(AfterResults, GameOverAndTotalPictures) {
    enter(10, {true, 0, 2, 0, 4321});
    screen_frames(80);
    EXPECT_EQ(select_golden_check(__FILE__, "game_over"), "");
    enter(30, {true, 0, 2, 0, 4321});
    screen_frames(60);
    EXPECT_EQ(select_golden_check(__FILE__, "total"), "");
}

// The name entry with two initials chosen.
TEST_F(AfterResults, NameEntryPicture) {
    enter(16, {true, 0, 2, 0, 4321});
    for (int cell : {7, 20}) {  // the cursor put on a cell, as if moved there, and pressed
        w_word_set(W_NAME_ROW, cell / 13);
        w_word_set(W_NAME_COLUMN, cell % 13);
        w_word_set(W_NAME_CELL, cell);
        wram_export();
        screen_press(START_HELD);
    }
    screen_frames(40);
    EXPECT_EQ(w_word(W_NAME_SLOT), 2);
    EXPECT_EQ(select_golden_check(__FILE__, "name_entry"), "");
}

}  // namespace
