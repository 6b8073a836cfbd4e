// The ending's phase machine: where it starts, how the counter runs on through the
// phases, the start button's jump to the END card and the results, the roll of texts,
// and the story-end test drive.
#include "tests/game/modes/ending_fixture.h"

#include "base/byte_order.h"
#include "base/host_hooks.h"
#include "board/board_memory.h"
#include "board/bus.h"
#include "board/display_list.h"
#include "board/dspram.h"
#include "board/eeprom_settings.h"
#include "board/game_state_ram.h"
#include "board/palette_mixer.h"
#include "board/wram.h"
#include "board/wram_cell.h"
#include "game/modes/ending_landing.h"
#include "game/services/gameplay_ram.h"
#include "game/modes/ending_phases.h"
#include "game/modes/ending_ram.h"
#include "game/modes/test_env.h"
#include "game/services/flight_ram.h"
#include "game/services/gameplay_ram.h"
#include "game/services/object_ram.h"
#include "game/services/sound_commands.h"
#include "game/services/top_hooks.h"
#include "game/world/stage_flyin.h"
#include "game/world/stage_ram.h"
#include "tests/support/synth_rom_tables.h"
#include "tests/support/test_files.h"

#include <gtest/gtest.h>
#include <cstdio>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

constexpr uint32_t TEXT_SCROLL_Y = 0x8A0002;

struct start_case {
    int32_t flag;
    const char* env;  // SKYVOLTA_ENDING_PHASE, null unset
    int requested;    // requested_ending_phase
    int32_t phase, counter;
    int32_t fade;
};

TEST(EndingStart, PhaseAndCounterFromFlagSwitchAndRequest) {
    const start_case cases[] = {
        {1, nullptr, -1, 0, 0, 239},       // a good ending; the fly-in's first frame fades by 16
        {2, nullptr, -1, 9, 6075, 239},    // time up: the bad ending's first frame fades in by 16
        {0, nullptr, -1, 9, 6075, 239},    // anything but 1
        {1, "3", -1, 3, 2145, 255},        // the switch
        {2, "0", -1, 0, 0, 239},
        {2, "13", -1, 9, 6075, 239},       // out of range: refused, nothing changes
        {1, "x", -1, 0, 0, 239},           // not a number
        {1, "4z", -1, 0, 0, 239},          // not a whole one
        {1, "", -1, 0, 0, 239},
        {1, "3", 5, 5, 3375, 0},           // the request wins, and 5 starts unfaded
        {2, "3", 0, 0, 0, 239},            // a request of phase 0 wins too
        {2, nullptr, 12, 12, 7945, 255},  // the END card fades out at once
        {1, nullptr, 4, 4, 2775, 255},     // below 5 the fade stays
    };
    for (const start_case& c : cases) {
        SCOPED_TRACE(testing::Message() << "flag " << c.flag << " env " << (c.env ? c.env : "-") << " request "
                                        << c.requested);
        if (c.env)
            setenv("SKYVOLTA_ENDING_PHASE", c.env, 1);
        else
            unsetenv("SKYVOLTA_ENDING_PHASE");
        ending_board(c.flag);
        requested_ending_phase = c.requested;
        ending_init();
        EXPECT_EQ(requested_ending_phase, -1);
        EXPECT_EQ(wram_long(W_GAME_SUB_STATE) == 6 ? 12 : ending_phase(), c.phase);
        // ending_init runs the first frame, which counts it.
        if (c.phase != 12) {
            EXPECT_EQ(ending_counter(), c.counter + 1);
        }
        EXPECT_EQ(w_cell(W_FADE_AMOUNT), c.fade);
        if (c.fade == 0) {
            EXPECT_EQ(w_read16(WRAM_BASE + W_VIEW_CENTRE + 2), 161);
            EXPECT_EQ(w_word(W_VIEW_WIDTH), 0xD7);
            EXPECT_EQ(w_word(W_OBJECT_MODE), 0xF);  // a scene entered in the middle has its lights on
        }
    }
    unsetenv("SKYVOLTA_ENDING_PHASE");
}

// The race writes the scene flags every frame; the ending's first frame draws the same
// list whatever they were: entered at its start (good or bad) or at the passes or the
// sink by a request, which keep the flags they find but the lights.
TEST(EndingStart, SceneFlagsLeftByTheRaceChangeNothing) {
    struct row {
        int32_t flag, requested;
    };
    const row rows[] = {{1, -1}, {2, -1}, {1, 1}, {1, 2}};
    for (const row& r : rows) {
        SCOPED_TRACE(testing::Message() << "flag " << r.flag << " request " << r.requested);
        auto first_list = [&](int32_t leftover) {
            ending_board(r.flag);
            w_word_set(W_OBJECT_MODE, leftover);
            requested_ending_phase = r.requested;
            dl_cursor_set(dl_packet_area(dl_buffer_current()));
            ending_init();
            int32_t* area = dl_packet_area(dl_buffer_current());
            return std::vector<int32_t>(area, dl_cursor_get());
        };
        std::vector<int32_t> clean = first_list(0);
        ASSERT_FALSE(clean.empty());
        EXPECT_EQ(first_list(0x7F), clean);
    }
}

// The ending's first frame leaves work RAM and the list as it does from a clean entry,
// whatever the race left in the words the ending sets up (each entered dirty alone).
TEST(EndingStart, FirstFrameIsTheSameWhateverTheRaceLeft) {
    struct slot {
        const char* name;
        uint32_t w;
        bool word;
        int32_t leftover;
    };
    const slot slots[] = {
        {"local frame", W_ENDING_LOCAL_FRAME, true, 7}, {"sway", W_SWAY_LEFT, true, 9},
        {"fast avoid", W_LOOKAHEAD_FAST_AVOID, false, 1}, {"impact", W_LOOKAHEAD_IMPACT, false, 1},
        {"ik a", W_ENDING_IK_A, false, 500}, {"ik b", W_ENDING_IK_B, false, 500},
        {"ik c", W_ENDING_IK_C, false, 500}, {"ik d", W_ENDING_IK_D, false, 500},
        {"fade step", W_FADE_STEP, true, 3}, {"fog", W_FOG_ENABLE, true, 1},
        {"fade flags", W_FADE_FLAGS, false, 1}, {"course", W_COURSE_NUMBER, false, 1},
        {"phase and counter", W_ENDING_MODE, false, 0x00050123},
    };
    struct entry {
        int32_t flag, requested;
    };
    // Also entered at the END card by a request: a scene that keeps no local frame of its own.
    for (const entry e : {entry{1, -1}, entry{2, -1}, entry{1, PHASE_END_CARD}}) {
        auto first_frame = [&](const slot* dirty) {
            ending_board(e.flag);
            if (dirty && dirty->word) w_word_set(dirty->w, dirty->leftover);
            if (dirty && !dirty->word) wram_long_set(dirty->w, dirty->leftover);
            requested_ending_phase = e.requested;
            dl_cursor_set(dl_packet_area(dl_buffer_current()));
            ending_init();
            int32_t* area = dl_packet_area(dl_buffer_current());
            std::vector<int64_t> image(wram, wram + 0x40000);
            image.insert(image.end(), area, dl_cursor_get());
            return image;
        };
        const std::vector<int64_t> clean = first_frame(nullptr);
        for (const slot& s : slots)
            EXPECT_TRUE(first_frame(&s) == clean) << "flag " << e.flag << " request " << e.requested << " " << s.name;
    }
}

// The first frame blacks the background, stops the sounds above the coin's slot and
// blinks the start lamp on pattern 6 (given here: lit on tick 3 only).
TEST(EndingStart, FirstFrameBlacksTheBackgroundStopsTheUpperSoundsAndBlinksTheLamp) {
    for (int32_t tick : {2, 3, 4}) {
        SCOPED_TRACE(tick);
        ending_board(1);
        for (uint32_t t = 0; t < 8; t++) {
            program_rom[SYNTH_LAMP_PATTERNS_AT + 2 * (6 * 8 + t)] = 0;
            program_rom[SYNTH_LAMP_PATTERNS_AT + 2 * (6 * 8 + t) + 1] = t == 3 ? 1 : 0;
        }
        commsram[0x7D2F] = uint8_t(tick == 3 ? 0 : 2);
        w_cell_set(W_FRAME_TICK, tick);
        for (uint32_t c = 0; c < 3; c++) mixer_registers[MIX_BACKGROUND + c] = 9;
        slot_command_set(20, 0xC000);
        ending_init();
        EXPECT_EQ((commsram[0x7D2F] & 2) != 0, tick == 3);
        for (uint32_t c = 0; c < 3; c++) EXPECT_EQ(mixer_registers[MIX_BACKGROUND + c], 0) << c;
        uint32_t command = 0;
        ASSERT_TRUE(slot_command(20, &command));
        EXPECT_EQ(command & 0x8000, 0u);
    }
}

TEST(EndingStart, TotalSwitchReplacesTheTotal) {
    // A total the work-RAM long holds replaces it; one past it (4294971617 is 4321 past
    // 2^32, never a wrapped 4321) or not whole is refused with the switches' line, and
    // the ending starts with the total it has without the switch (0 here).
    const struct {
        const char* text;
        int32_t total;
        bool refused;
    } cases[] = {{"4321", 4321, false},     {"2147483647", INT32_MAX, false}, {"-2147483648", INT32_MIN, false},
                 {"4294971617", 0, true},   {"-4294971617", 0, true},         {"4321x", 0, true},
                 {"", 0, false}};
    for (const auto& c : cases) {
        setenv("SKYVOLTA_ENDING_TOTAL", c.text, 1);
        testing::internal::CaptureStderr();
        ending_start(1);
        std::string said = testing::internal::GetCapturedStderr();
        unsetenv("SKYVOLTA_ENDING_TOTAL");
        EXPECT_EQ(said.find(std::string("[ENV] SKYVOLTA_ENDING_TOTAL=\"") + c.text +
                            "\" is no whole number from -2147483648 to 2147483647 -- ignored\n") != std::string::npos,
                  c.refused)
            << said;
        EXPECT_EQ(wram_long(W_ENDING_TOTAL), c.total) << c.text;
        EXPECT_EQ(wram_long(W_COURSE_NUMBER), 3);
        EXPECT_EQ(screen_sub_state(), 15);
    }
}

// The re-entry's first frame starts the last course as a multi-stage game: its stage's
// quota, less 150 a continue up to three, and its seconds, whatever the ending left.
TEST(EndingPhases, ReEntryStartsTheLastCoursesStageClock) {
    struct row {
        int32_t setting, stage, continues, deducted;
    };
    for (const row& r : {row{0, 0, 0, 0}, row{1, 2, 3, 3}, row{2, 1, 4, 3}}) {
        SCOPED_TRACE(testing::Message() << r.setting << " " << r.stage << " " << r.continues);
        ending_enter(1, 11, RE_ENTER_FIRST);
        w_cell_set(W_MODE_SETTING, r.setting);
        w_word_set(W_COURSE_PAIR, r.stage);
        w_word_set(W_COURSE_LEFT, r.continues);
        w_cell_set(W_STAGE_QUOTA, 7);
        w_cell_set(W_RACE_TIMER, 7);
        wram_long_set(W_COURSE_NUMBER, 0);
        wram_long_set(W_PLAY_FRAME_COUNTER, 0);
        w_word_set(W_GAME_MODE, 0);
        static int flyin_setups;
        flyin_setups = 0;
        const game_top_services saved = game_top;
        game_top.flyin_setup = [] { flyin_setups++; };
        ending_dispatch();
        game_top = saved;
        EXPECT_EQ(w_cell(W_STAGE_QUOTA), synth_stage_base(3, r.stage, r.setting) - r.deducted * SYNTH_QUOTA_DEDUCTION);
        EXPECT_EQ(w_cell(W_RACE_TIMER), 60 * synth_stage_seconds(3, r.stage, r.setting));
        EXPECT_EQ(wram_long(W_PLAY_FRAME_COUNTER), -271);  // the fly-in's frames before the race
        EXPECT_EQ(w_word(W_GAME_MODE), 1);
        EXPECT_EQ(wram_long(W_END_FLAG), -1);  // the race's words set up afresh
        EXPECT_EQ(flyin_setups, 1);
    }
}

// After its first frame the re-entry runs the fly-in. When the fly-in ends outside
// gameplay (sub-state 0), the re-entry starts again on the next frame.
TEST(EndingPhases, ReEntryRunsTheFlyInAndStartsAgainWhenItEndsOutsideGameplay) {
    struct row {
        int32_t game_state, flyin, counter_after;
    };
    const row rows[] = {
        {3, 5, RE_ENTER_FIRST + 2},
        {3, FLYIN_FRAMES - 1, RE_ENTER_FIRST + 2},  // ends into the race
        {2, FLYIN_FRAMES - 1, RE_ENTER_FIRST},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.game_state << " " << r.flyin);
        ending_enter(1, 11, RE_ENTER_FIRST + 1);
        wram_long_set(W_GAME_STATE, r.game_state);
        w_cell_set(W_FLYIN_COUNTER, r.flyin);
        ending_dispatch();
        EXPECT_EQ(ending_counter(), r.counter_after);
        EXPECT_EQ(w_cell(W_FLYIN_COUNTER), r.flyin + 1);
    }
}

TEST(EndingPhases, CounterRunsOnAcrossPhaseBoundaries) {
    ending_start(1);
    ending_jump(1, 1558);
    ending_frame();
    EXPECT_EQ(ending_phase(), 1);
    ending_frame();  // counter 1559 run, 1560 is phase 1's end
    EXPECT_EQ(ending_phase(), 2);
    EXPECT_EQ(ending_counter(), 1560);
    ending_frame();
    EXPECT_EQ(ending_phase(), 2);
    EXPECT_EQ(ending_counter(), 1561);
}

// A phase's last frame puts the game back on the ending's run (sub-state 15), whatever
// sub-state the phase left; the frames before it leave the sub-state alone.
TEST(EndingPhases, APhasesEndPutsTheGameBackOnTheEndingsRun) {
    struct row {
        int32_t counter, sub_state_after;
    };
    for (const row& r : {row{1558, 16}, row{1559, 15}}) {
        SCOPED_TRACE(r.counter);
        ending_enter(1, 1, r.counter);
        wram_long_set(W_GAME_SUB_STATE, 16);
        dl_cursor_set(dl_packet_area(dl_buffer_current()));
        ending_phase_dispatch();
        EXPECT_EQ(wram_long(W_GAME_SUB_STATE), r.sub_state_after);
    }
}

// Every phase's frame closes the bank it leaves open and writes the ending's view block
// (word 15: the view width) from the words the phase left; a bank or header the frame
// before left open changes nothing.
TEST(EndingPhases, EachPhasesFrameClosesItsBankAndWritesTheViewBlock) {
    for (int32_t phase = 0; phase < PHASE_END_CARD; phase++) {
        SCOPED_TRACE(phase);
        auto frame = [&](int32_t bank_left, int32_t header_left) {
            ending_enter(1, phase, phase == 0 ? 1 : ending_phase_end(phase - 1) + 1);
            wram_long_set(W_DL_LAST_BANK, bank_left);
            wram_long_set(W_DL_LAST_HEADER, header_left);
            w_word_set(W_VIEW_WIDTH, 0x77);
            const uint32_t width_word = (DL_BUFFER_BASE + DL_BUFFER_SIZE * dl_buffer_current() + 3 * DL_VIEW_BLOCK_BYTES) / 4 + 15;
            dsp_word_set(width_word, -1);
            ending_dispatch();
            EXPECT_EQ(dsp_word(width_word), w_word(W_VIEW_WIDTH));
            EXPECT_EQ(wram_long(W_DL_LAST_BANK), 0);
            int32_t* area = dl_packet_area(dl_buffer_current());
            return std::vector<int32_t>(area, dl_cursor_get());
        };
        const std::vector<int32_t> list = frame(0, 0);
        EXPECT_TRUE(frame(1, DL_HEADER_4) == list);
        if (phase == 2 || phase == 7 || phase == 11) {  // these leave a bank open on their first frame
            ASSERT_GE(list.size(), 2u);
            EXPECT_EQ(list[list.size() - 2], DL_LINK);
            EXPECT_EQ(list.back(), DL_END);
        }
    }
}

// With SKYVOLTA_VERBOSE an [ENDPH] line names each phase once, on its first frame.
TEST(EndingPhases, VerboseNamesEachPhaseOnce) {
    for (const char* env : {"SKYVOLTA_VERBOSE=1", "SKYVOLTA_VERBOSE=0"}) {
        SCOPED_TRACE(env);
        std::string out;
        ASSERT_EQ(test_child_run(env, "EndingPhases.ThreeFramesAcrossABoundaryChild", &out), 0) << out;
        bool verbose = env[17] == '1';
        EXPECT_EQ(count_of(out, "[ENDPH]"), verbose ? 3 : 0) << out;  // the first frame names phase 0
        EXPECT_EQ(count_of(out, " phase=1 ctr=1559 sub=15 "), verbose ? 1 : 0) << out;
        EXPECT_EQ(count_of(out, " phase=2 ctr=1560 sub=15 "), verbose ? 1 : 0) << out;
    }
}

TEST(EndingPhases, ThreeFramesAcrossABoundaryChild) {
    if (!test_child()) GTEST_SKIP() << "run by EndingPhases.VerboseNamesEachPhaseOnce";
    ending_enter(1, 1, 1558);
    for (int k = 0; k < 3; k++) ending_dispatch();
}

TEST(EndingPhases, StartPressBringsTheEndCardThenTheResults) {
    ending_start(1);
    ending_jump(2, 1700);
    screen_input start;
    start.switch1 = SCREEN_START;
    ending_frame(start);
    EXPECT_EQ(ending_phase(), 12);
    EXPECT_EQ(ending_counter(), 7945);
    EXPECT_EQ(screen_sub_state(), 15);
    ending_frame();
    EXPECT_EQ(screen_sub_state(), 6);  // the END card hands over to the results
    EXPECT_EQ(w_cell(W_FADE_AMOUNT), 255);
    EXPECT_EQ(w_cell(W_FADE_RED), 255);  // to white after a good ending
}

TEST(EndingPhases, EndCardFadesToBlackAfterTimeUp) {
    ending_start(2);
    ending_jump(12, 7945);
    ending_frame();
    EXPECT_EQ(screen_sub_state(), 6);
    for (uint32_t c = 0; c < 3; c++) EXPECT_EQ(w_cell(W_FADE_RED + 2 * c), 0);
}

// The END card's frame sets the last course for the results and the start lamp's idle
// blink (pattern 0: lit on even ticks).
TEST(EndingPhases, EndCardSetsTheLastCourseAndTheIdleLamp) {
    for (int32_t tick : {0, 1}) {
        SCOPED_TRACE(tick);
        ending_board(2);
        ending_init();
        ending_phase_set(PHASE_END_CARD, 7945);
        wram_long_set(W_COURSE_NUMBER, 0);
        w_cell_set(W_FRAME_TICK, tick);
        commsram[0x7D2F] = uint8_t(SYNTH_LAMP_PATTERNS[0][tick] ? 0 : 2);
        ending_phase_dispatch();
        EXPECT_EQ(wram_long(W_COURSE_NUMBER), 3);
        EXPECT_EQ((commsram[0x7D2F] & 2) != 0, SYNTH_LAMP_PATTERNS[0][tick] != 0);
    }
}

TEST(EndingPhases, EndCardOutsideGameplayParksThePhaseWordUntilTheWordBefore) {
    ending_board(1);
    ending_init();
    wram_long_set(W_GAME_STATE, 2);
    ending_phase_set(12, 7945);
    ending_phase_dispatch();
    EXPECT_EQ(ending_phase(), 0xFFFF);
    EXPECT_EQ(ending_counter(), 0);  // 0xFFFF + 1
    for (int32_t c = 0; c < SYNTH_ENDING_WORD_BEFORE; c++) ending_phase_dispatch();
    EXPECT_EQ(ending_phase(), 0);  // wrapped at the word before the table
    EXPECT_EQ(ending_counter(), SYNTH_ENDING_WORD_BEFORE);
}

// The END card is no timed phase: its counter runs past the word after the phase-end
// table (phase 12's end) without a phase change, each frame handing over to the results;
// only Start moves it.
TEST(EndingPhases, EndCardCounterRunsPastTheWordAfterTheTable) {
    ending_start(1);
    const int32_t after = SYNTH_PHASE_ENDS[PHASE_END_CARD];
    ASSERT_EQ(int32_t(bus_read16(ROM_PHASE_ENDS.address + 2 * (PHASE_END_CARD + 1))), after);
    ending_jump(PHASE_END_CARD, after - 1);
    for (int i = 0; i < 3; i++) {
        ending_dispatch();
        EXPECT_EQ(ending_phase(), PHASE_END_CARD) << i;
        EXPECT_EQ(screen_sub_state(), 6) << i;
    }
    EXPECT_EQ(ending_counter(), after + 2);
}

// The ending's fade step: nothing at 0 or below; while the hold word is set and the fade
// is not full, event record 0 is loaded (full fade in its colours) and the step becomes
// the hold step; else the fade moves by the step, kept within 0 and the ceiling.
TEST(EndingPhases, FadeStepHoldsAndStaysWithinItsCeiling) {
    const struct {
        const char* name;
        int32_t fade, step, hold, most;
        int32_t fade_after, step_after;
    } cases[] = {
        {"down by the step", 100, 30, 0, 255, 70, 30},
        {"not below 0", 20, 30, 0, 255, 0, 30},
        {"up to the ceiling", 190, -20, 0, 200, 200, -20},
        {"no ceiling", 250, -20, 0, INT32_MAX, 270, -20},
        {"nothing at 0", 0, -20, 0, 255, 0, -20},
        {"hold loads event record 0 and takes the hold step", 100, 30, 1, 255, 255, 0x40},
        {"hold at full fades on", 255, 30, 1, 255, 255 - 30, 30},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ending_board(1);
        w_cell_set(W_FADE_AMOUNT, c.fade);
        w_write16(WRAM_BASE + W_FADE_STEP, uint32_t(c.step) & 0xFFFF);
        w_write16(WRAM_BASE + W_FADE_HOLD, uint32_t(c.hold));
        for (uint32_t k = 0; k < 3; k++) w_cell_set(W_FADE_RED + 2 * k, 7);
        ending_fade_run(0x40, c.most);
        EXPECT_EQ(w_cell(W_FADE_AMOUNT), c.fade_after);
        EXPECT_EQ(int16_t(w_read16(WRAM_BASE + W_FADE_STEP)), c.step_after);
        bool loaded = c.hold != 0 && c.fade != 255;
        for (uint32_t k = 0; k < 3; k++)
            EXPECT_EQ(w_cell(W_FADE_RED + 2 * k), loaded ? synth_event_colour(0, k) : 7) << k;
    }
}

// A phase word past the END card (but 0xFFFF) reads no end: its counter runs past the
// word after the phase-end table, the word before it and 0 (what a read outside the
// table gives), and the phase stays.
TEST(EndingPhases, CorruptPhasesNeverAdvance) {
    const int32_t ends[] = {SYNTH_PHASE_ENDS[PHASE_END_CARD], SYNTH_ENDING_WORD_BEFORE, 0};
    for (int32_t phase : {PHASE_END_CARD + 1, 0x1234, 0xFFFE}) {
        for (int32_t end : ends) {
            SCOPED_TRACE(testing::Message() << "phase " << phase << " end " << end);
            ending_board(1);
            ending_init();
            ending_phase_set(phase, (end - 1) & 0xFFFF);
            for (int i = 0; i < 3; i++) ending_phase_dispatch();
            EXPECT_EQ(ending_phase(), phase);
            EXPECT_EQ(ending_counter(), end + 2);
        }
    }
}

// Row (b / 8 + 42) mod 64 of the text layer as characters.
std::string roll_row(int32_t b) {
    return screen_text_row((b / 8 + 42) % 64);
}

TEST(EndingRoll, TextsAppearOnTheirFirstFrameInTheirRow) {
    ending_board(1);
    ending_init();
    const synth_roll_record& first = SYNTH_ROLL_RECORDS[0];
    ending_phase_set(3, first.first - 1);
    ending_roll_emit();
    EXPECT_EQ(roll_row(first.first).find("STAFF"), std::string::npos);  // l - 1 only marks the roll
    EXPECT_EQ(bus_read16(TEXT_SCROLL_Y), ((first.first - 1) & 0x1FF) * 2);
    ending_phase_set(3, first.first);
    bus_write16(0x8A0000, 0xFF58);  // the x scroll the results screen leaves
    ending_roll_emit();
    EXPECT_EQ(roll_row(first.first).substr(first.column, 5), "STAFF");
    EXPECT_EQ(screen_text_cell(first.column, (first.first / 8 + 42) % 64), SYNTH_ROLL_COLOURS[1] + 'S');
    EXPECT_EQ(screen_text_cell(first.column + 5, (first.first / 8 + 42) % 64), 0x20);  // the zero byte ends it
    EXPECT_EQ(bus_read16(TEXT_SCROLL_Y), (first.first & 0x1FF) * 2);
    EXPECT_EQ(bus_read16(0x8A0000), 860);

    const synth_roll_record& edge = SYNTH_ROLL_RECORDS[2];
    ending_phase_set(3, edge.first);
    ending_roll_emit();
    EXPECT_EQ(roll_row(edge.first).substr(60), "ABCD");  // cells past column 63 dropped
    EXPECT_EQ(screen_text_cell(0, (edge.first / 8 + 43) % 64), 0x20);  // not wrapped into the next row
}

// A text is put 64 bytes at most: from column -1 a longer one fills columns 0..62 and
// leaves column 63 (its 65th byte unread). Byte 0xFF is a character like any other.
TEST(EndingRoll, TextsArePutSixtyFourBytesAtMost) {
    ending_board(1);
    const uint32_t RECORD = ROM_ROLL_RECORDS.address + 2 * ROM_ROLL_RECORDS.record_bytes, TEXT = 0x1FF000;
    std::string text;
    for (int k = 0; k < 70; k++) text += char('A' + k % 26);
    text[10] = char(0xFF);
    for (size_t k = 0; k <= text.size(); k++) program_rom[TEXT + k] = uint8_t(k < text.size() ? text[k] : 0);
    program_rom[RECORD + 8] = 0xFF;  // column -1
    program_rom[RECORD + 9] = 0xFF;
    store_be32(&program_rom[RECORD + 12], TEXT);
    ending_init();
    const synth_roll_record& edge = SYNTH_ROLL_RECORDS[2];
    ending_phase_set(3, edge.first);
    ending_roll_emit();
    int32_t row = (edge.first / 8 + 42) % 64;
    for (int32_t c = 0; c < 63; c++)
        ASSERT_EQ(screen_text_cell(c, row), SYNTH_ROLL_COLOURS[0] + uint8_t(text[size_t(c) + 1])) << c;
    EXPECT_EQ(screen_text_cell(63, row), 0x20);
}

TEST(EndingRoll, EvenCountersClearTheRowAhead) {
    ending_board(1);
    ending_init();
    int32_t b = 2300;  // inside every record
    int32_t row = ((b * 16 - 256) & 0x1F80) / 128;
    for (int32_t odd : {b + 1, b}) {
        for (int32_t c = 0; c < 64; c++) bus_write16(0x89E000 + row * 128 + c * 2, 0x1041);
        ending_phase_set(3, odd);
        ending_roll_emit();
        bool cleared = odd % 2 == 0;
        EXPECT_EQ(screen_text_cell(5, row), cleared ? 0x20 : 0x1041) << odd;
    }
}

// The roll's list: the HUD header packet, an 11-word model per record on screen past its
// marking frame (the text-only record puts none), then the bank's end.
TEST(EndingRoll, TheListIsTheHudHeaderThenTheRecordsModels) {
    ending_board(1);
    ending_init();
    const int32_t header[5] = {DL_HEADER_11_HUD, 0, DL_LINK, 0, DL_END};
    struct row {
        int32_t counter;
        size_t words;
    };
    const row rows[] = {
        {SYNTH_ROLL_RECORDS[0].first - 1, 5 + 2},       // the roll only marked
        {SYNTH_ROLL_RECORDS[2].first, 5 + 2 * 11 + 2},  // the crew's and the last record's models
        {SYNTH_ROLL_RECORDS[2].first + SYNTH_ROLL_RECORDS[2].length, 5 + 11 + 2},  // the last record's last frame
        {SYNTH_ROLL_RECORDS[2].first + SYNTH_ROLL_RECORDS[2].length + 1, 5 + 2},  // and the frame after it
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.counter);
        ending_phase_set(3, r.counter);
        dl_cursor_set(dl_packet_area(dl_buffer_current()));
        ending_roll_emit();
        int32_t* area = dl_packet_area(dl_buffer_current());
        std::vector<int32_t> list(area, dl_cursor_get());
        ASSERT_EQ(list.size(), r.words);
        EXPECT_EQ(std::vector<int32_t>(list.begin(), list.begin() + 5), std::vector<int32_t>(header, header + 5));
        EXPECT_EQ(list[r.words - 2], DL_LINK);
        EXPECT_EQ(list[r.words - 1], DL_END);
        if (r.words > 7) {
            EXPECT_EQ(list[r.words - 2 - 11], SYNTH_ROLL_RECORDS[2].model);
        }
    }
}

TEST(EndingRoll, ScrollIsZeroOutsideTheRoll) {
    ending_board(1);
    ending_init();
    ending_phase_set(1, 700);
    bus_write16(TEXT_SCROLL_Y, 0x123);
    ending_roll_emit();
    EXPECT_EQ(bus_read16(TEXT_SCROLL_Y), 0);
}

// Only a negative first frame ends the records: a record may start at frame 0.
TEST(EndingRoll, ARecordStartingAtFrameZeroIsShown) {
    ending_board(1);
    for (uint32_t b = 0; b < 4; b++) program_rom[ROM_ROLL_RECORDS.address + b] = 0;  // record 0's first frame
    ending_init();
    ending_phase_set(0, 0);
    ending_roll_emit();
    EXPECT_EQ(roll_row(0).substr(size_t(SYNTH_ROLL_RECORDS[0].column), 5), "STAFF");
}

// An animated record's model (the crew's) takes the next of its six offsets every 16
// frames; a still one keeps its model.
TEST(EndingRoll, AnAnimatedRecordsModelStepsEverySixteenFrames) {
    ending_board(1);
    for (uint32_t k = 0; k < 12; k++) program_rom[SYNTH_ROLL_ANIMATION_AT + k] = uint8_t(k % 2 ? 10 * (k / 2 + 1) : 0);
    ending_init();
    for (int32_t b : {2191, 2192, 2207, 2208}) {
        SCOPED_TRACE(b);
        ending_phase_set(3, b);
        dl_cursor_set(dl_packet_area(dl_buffer_current()));
        ending_roll_emit();
        const int32_t* list = dl_packet_area(dl_buffer_current());
        EXPECT_EQ(list[5], SYNTH_ROLL_RECORDS[1].model + 10 * ((b / 16) % 6 + 1));
        EXPECT_EQ(list[5 + 11], SYNTH_ROLL_RECORDS[2].model);
    }
}

// The records end at the table's last one when no first frame of -1 ends them earlier:
// nothing past it is read as a record starting at frame 0.
TEST(EndingRoll, ATableWithoutItsEndRecordStopsAtItsLast) {
    ending_board(1);
    for (uint32_t r = 0; r < ROM_ROLL_RECORDS.count; r++)
        store_be32(&program_rom[ROM_ROLL_RECORDS.address + r * ROM_ROLL_RECORDS.record_bytes], 30000);
    ending_init();
    ending_phase_set(0, 0);
    bus_write16(TEXT_SCROLL_Y, 0x123);
    dl_cursor_set(dl_packet_area(dl_buffer_current()));
    ending_roll_emit();
    int32_t* area = dl_packet_area(dl_buffer_current());
    EXPECT_EQ(std::vector<int32_t>(area, dl_cursor_get()),
              (std::vector<int32_t>{DL_HEADER_11_HUD, 0, DL_LINK, 0, DL_END, DL_LINK, DL_END}));
    EXPECT_EQ(bus_read16(TEXT_SCROLL_Y), 0);
}

TEST(StoryEndTest, HiscoreInResultsAndOneJumpToNameEntry) {
    ending_board(1);
    test_env.hiscore = 77777;
    test_env.story_end = 5000;
    test_env.story_end_flag = 1;
    wram_long_set(W_GAME_SUB_STATE, 7);
    story_end_test_hook();
    EXPECT_EQ(wram_long(W_TIME_SCORE), 77777);

    wram_long_set(W_END_FLAG, 0);
    wram_long_set(W_GAME_SUB_STATE, 3);
    w_write16(WRAM_BASE + W_GAME_MODE + 2, 0);
    testing::internal::CaptureStdout();
    story_end_test_hook();
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("[TEST] f0: story end -> name entry (sub 16), total 5000\n"), std::string::npos) << out;
    EXPECT_EQ(wram_long(W_GAME_SUB_STATE), 16);
    EXPECT_EQ(wram_long(W_ENDING_TOTAL), 5000);
    EXPECT_EQ(wram_long(W_END_FLAG), 1);
    EXPECT_EQ(w_read16(WRAM_BASE + W_GAME_MODE), 1);
    EXPECT_EQ(w_read16(WRAM_BASE + W_GAME_MODE + 2), 1);

    wram_long_set(W_GAME_SUB_STATE, 3);
    story_end_test_hook();
    EXPECT_EQ(wram_long(W_GAME_SUB_STATE), 3);  // once only
    test_env_init();
}

// The switches' bounds, each in a fresh process (the jump fires once a run): a forced
// high score of 0 is written, a story end of 0 still jumps, and an ending flag of 0 is
// set; without a flag after the comma the flag is left alone.
TEST(StoryEndTest, ZeroValuesAreValuesAndMinusOneIsNone) {
    struct row {
        const char* env;
        int32_t time_score, sub_state, total, end_flag, stage_word;
    };
    const row rows[] = {
        {"SKYVOLTA_TEST_HISCORE=0 SKYVOLTA_TEST_STORYEND=0,0", 0, 16, 0, 0, 0},
        {"SKYVOLTA_TEST_HISCORE=1 SKYVOLTA_TEST_STORYEND=1,1", 1, 16, 1, 1, 0},
        {"SKYVOLTA_TEST_HISCORE=-1 SKYVOLTA_TEST_STORYEND=-1,-1", 1234, 3, 99, 7, 5},
        {"SKYVOLTA_TEST_STORYEND=1", 1234, 16, 1, 7, 0},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.env);
        std::string out;
        ASSERT_EQ(test_child_run(r.env, "StoryEndTest.TallyThenRaceChild", &out), 0) << out;
        char want[96];
        snprintf(want, sizeof want, "time %d sub %d total %d flag %d stage %d\n", r.time_score, r.sub_state, r.total,
                 r.end_flag, r.stage_word);
        EXPECT_EQ(count_of(out, want), 1) << out;
    }
}

TEST(StoryEndTest, TallyThenRaceChild) {
    if (!test_child()) GTEST_SKIP() << "run by StoryEndTest.ZeroValuesAreValuesAndMinusOneIsNone";
    ending_board(1);
    test_env_init();
    wram_long_set(W_TIME_SCORE, 1234);
    wram_long_set(W_GAME_SUB_STATE, 7);
    story_end_test_hook();
    wram_long_set(W_GAME_SUB_STATE, 3);
    wram_long_set(W_ENDING_TOTAL, 99);
    wram_long_set(W_END_FLAG, 7);
    w_word_set(W_STAGE_WORD, 5);
    story_end_test_hook();
    printf("time %d sub %d total %d flag %d stage %d\n", wram_long(W_TIME_SCORE), wram_long(W_GAME_SUB_STATE),
           wram_long(W_ENDING_TOTAL), wram_long(W_END_FLAG), w_word(W_STAGE_WORD));
}

}  // namespace
