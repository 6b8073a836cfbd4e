// The goal sequence at the end of every gameplay tick: the fade, the end counter, time
// up and the goal with their titles, the debug aid; and the event colours.
#include "board/bus.h"
#include "board/eeprom_settings.h"
#include "board/palette_mixer.h"
#include "game/services/coin_ram.h"
#include "game/services/flight_ram.h"
#include "game/services/gameplay_ram.h"
#include "game/services/run_ram.h"
#include "game/services/sound_commands.h"
#include "game/services/sound_ram.h"
#include "game/world/balloon_ram.h"
#include "game/world/goal_sequence.h"
#include "tests/game/services/game_fixture.h"
#include "tests/support/synth_rom_tables.h"

#include <gtest/gtest.h>

namespace {

// Each test works on the board memory and the game fixture that GameTest provides.
class GoalSequence : public GameTest {};

using sprites = std::vector<game_sprite>;

// Expected time-up titles for end counter n: the last field is n shifted left by 9 and cut to a
// signed 16 bits, so n = 41 gives 20992 and n = 127 gives 65024, which wraps to -512.
sprites time_up(int32_t n) {
    int32_t p8 = int16_t(n << 9);
    return {{-347, 128, 160, 32, 32, p8}, {-348, 384, 160, 32, 32, p8}};
}
// Expected goal titles, built like time_up's but with their own ids and x positions.
sprites goal(int32_t n) {
    int32_t p8 = int16_t(n << 9);
    return {{-351, 96, 160, 32, 32, p8}, {-352, 352, 160, 32, 32, p8}};
}
// Time-up titles come first, then the goal's, as one step adds them when the goal is reached with
// the timer at 0.
sprites both(int32_t n) {
    sprites s = time_up(n), g = goal(n);
    s.insert(s.end(), g.begin(), g.end());
    return s;
}

// One step's inputs (end flag, end counter, fade, race timer, balloon distance, run score, course)
// and the words and titles expected after it.
struct goal_case {
    const char* name;
    int32_t end, counter, fade, timer, distance, threshold, course;
    int32_t end_after, counter_after, fade_after, sub_after, over_after;
    sprites titles;
};

TEST_F(GoalSequence, GoalSequenceCases) {
    // While racing the fade falls by 2 at timer 64 or more and rises by 2 below, clamped to
    // 0..255. Once ended it rises by 2, the counter counts up, and the sub state leaves 3 only
    // when the counter passes 126: 6 for the results, or 14 on course 3.
    const goal_case cases[] = {
        {"racing: the fade falls", 0, 0, 10, 100, 500, 0, 0, 0, 0, 8, 3, 0, {}},
        {"racing: below 64 the fade rises", 0, 0, 10, 63, 500, 0, 0, 0, 0, 12, 3, 0, {}},
        {"racing: the fade stops at 0", 0, 0, 1, 64, 500, 0, 0, 0, 0, 0, 3, 0, {}},
        {"racing: the fade stops at 255", 0, 0, 254, 1, 500, 0, 0, 0, 0, 255, 3, 0, {}},
        {"time up", 0, 0, 0, 0, 500, 0, 0, 2, 0, 2, 3, 1, time_up(0)},
        {"time up with a negative timer", 0, 0, 0, -5, 500, 0, 0, 2, 0, 2, 3, 1, time_up(0)},
        {"the goal", 0, 0, 20, 50, 100, 100, 0, 1, 0, 22, 3, 1, goal(0)},
        {"the goal wins over time up", 0, 0, 20, 0, 99, 100, 0, 1, 0, 22, 3, 1, both(0)},
        {"after the goal the counter runs", 1, 40, 100, 50, 100, 100, 0, 1, 41, 102, 3, 1, goal(41)},
        {"after time up the counter runs", 2, 10, 100, 0, 500, 0, 0, 2, 11, 102, 3, 1, time_up(11)},
        {"the counter at 126: not yet", 1, 125, 200, 50, 100, 100, 0, 1, 126, 202, 3, 1, goal(126)},
        {"the counter past 126: results", 1, 126, 200, 50, 100, 100, 0, 1, 127, 202, 6, 1, goal(127)},
        {"the counter past 126 on course 3: the ending", 2, 126, 254, 0, 500, 0, 3, 2, 127, 255, 14, 1,
         time_up(127)},
    };
    // Every case starts from cleared memory and a fresh copy of the synthetic ROM, so no case sees
    // another's writes.
    for (const goal_case& c : cases) {
        SCOPED_TRACE(c.name);
        board_memory_clear();
        std::memcpy(program_rom, synth_rom_shared()->program, sizeof program_rom);
        game(3, 3);
        w_cell_set(W_END_FLAG, c.end);
        w_cell_set(W_END_COUNTER, c.counter);
        w_cell_set(W_FADE_AMOUNT, c.fade);
        w_cell_set(W_RACE_TIMER, c.timer);
        w_cell_set(W_BALLOON_TARGET, c.distance);
        w_cell_set(W_RUN_SCORE, c.threshold);
        w_cell_set(W_COURSE_NUMBER, c.course);
        sound_ram_word_set(2 * 20, 0x8000);  // a running sound the run's end stops
        goal_sequence_step();
        EXPECT_EQ(w_cell(W_END_FLAG), c.end_after);
        EXPECT_EQ(w_cell(W_END_COUNTER), c.counter_after);
        EXPECT_EQ(w_cell(W_FADE_AMOUNT), c.fade_after);
        EXPECT_EQ(w_cell(W_GAME_SUB_STATE), c.sub_after);
        EXPECT_EQ(w_cell(W_RUN_OVER), c.over_after);
        EXPECT_EQ(sprites_added(), c.titles);
        // The sound word survives every step that stays in sub state 3 and is cleared by the step
        // that reaches the results or the ending.
        EXPECT_EQ(sound_ram_word(2 * 20), c.sub_after == 3 ? 0x8000u : 0u);
    }
}

// A race's whole end, frame by frame from the goal or time up: the end counter runs 127
// frames to the results (the ending on course 3), and a sound level set on any of them
// is the level asked for, as the counter's long leaves the word the levels add at 0.
TEST_F(GoalSequence, TheRaceEndTakes127FramesAndLeavesSoundLevelsAsSet) {
    // Each race end runs from a clean start; only the timer, distance and course differ, with the
    // run score fixed at 100.
    const struct {
        const char* name;
        int32_t timer, distance, course, sub_after;
    } ends[] = {
        {"the goal", 500, 100, 0, 6},
        {"time up", 0, 500, 2, 6},
        {"the goal of the last course", 500, 100, 3, 14},
    };
    // The level call packs the slot into the high half and the level into the low half: 5 << 16 |
    // 100.
    constexpr int32_t SLOT = 5, LEVEL = 100;
    for (const auto& e : ends) {
        SCOPED_TRACE(e.name);
        board_memory_clear();
        std::memcpy(program_rom, synth_rom_shared()->program, sizeof program_rom);
        game(3, 3);
        w_cell_set(W_END_FLAG, 0);
        w_cell_set(W_END_COUNTER, 0);
        w_cell_set(W_RACE_TIMER, e.timer);
        w_cell_set(W_BALLOON_TARGET, e.distance);
        w_cell_set(W_RUN_SCORE, 100);
        w_cell_set(W_COURSE_NUMBER, e.course);
        // This first step must raise the end flag: the goal on the rows with distance 100, time up
        // on the row with timer 0.
        goal_sequence_step();
        ASSERT_NE(w_cell(W_END_FLAG), 0);
        int32_t frames = 0;
        // The 1000-frame cap ends the loop even if the sub state never leaves 3.
        while (w_cell(W_GAME_SUB_STATE) == 3 && frames < 1000) {
            goal_sequence_step();
            frames++;
            sound_param_level_set(SLOT << 16 | LEVEL);
            // Checked after every step, so no frame of the end sequence may overwrite the level
            // word for slot 5 at 0x100 + 10.
            ASSERT_EQ(sound_ram_word(uint32_t(0x100 + 2 * SLOT)), uint32_t(LEVEL)) << "frame " << frames;
        }
        // The counter goes from 0 to 127 one step at a time, and the step that takes it past 126
        // leaves sub state 3.
        EXPECT_EQ(frames, 127);
        EXPECT_EQ(w_cell(W_GAME_SUB_STATE), e.sub_after);
        EXPECT_EQ(w_cell(W_END_COUNTER), 127);
    }
}

// With dip bit 0x10, press 0x100 sets both timers to 600 and press 0x200 sets the run score to the
// distance, 1234, with points 984. With a repeat of 1 and frame 1024, no press acts as 0x300,
// while frame 1023 does nothing. With dips 0, even press 0x300 with the repeat changes nothing.
TEST_F(GoalSequence, GoalDebugAid) {
    struct debug_case {
        int32_t dips, pressed, repeat, frame;
        int32_t timer, shown, threshold, points;
    };
    // Distance 1234; before: timer 50, shown 60, threshold 0, points 7.
    const debug_case cases[] = {
        {0x10, 0x100, 0, 1, 600, 600, 1000, 7},
        {0x10, 0x200, 0, 1, 50, 60, 1234, 984},
        {0x10, 0x300, 0, 1, 600, 600, 1234, 984},
        {0x10, 0, 1, 1024, 600, 600, 1234, 984},
        {0x10, 0, 1, 1023, 50, 60, 0, 7},
        {0x00, 0x300, 1, 1024, 50, 60, 0, 7},
    };
    for (const debug_case& c : cases) {
        SCOPED_TRACE(testing::Message() << "pressed " << c.pressed << " frame " << c.frame);
        board_memory_clear();
        game(3, 3);
        w_cell_set(W_DIP_SWITCH_BITS, c.dips);
        w_cell_set(W_PORT1_PRESSED, c.pressed);
        w_cell_set(W_GOAL_DEBUG_REPEAT, c.repeat);
        w_cell_set(W_FRAME_COUNTER, c.frame);
        w_cell_set(W_RACE_TIMER, 50);
        w_cell_set(W_RACE_TIMER_SHOWN, 60);
        w_cell_set(W_RACE_POINTS, 7);
        w_cell_set(W_BALLOON_TARGET, 1234);
        goal_sequence_step();
        EXPECT_EQ(w_cell(W_RACE_TIMER), c.timer);
        EXPECT_EQ(w_cell(W_RACE_TIMER_SHOWN), c.shown);
        EXPECT_EQ(w_cell(W_RUN_SCORE), c.threshold);
        EXPECT_EQ(w_cell(W_RACE_POINTS), c.points);
        // The end flag rises only on the rows where the run score became 1234, equal to the
        // distance.
        EXPECT_EQ(w_cell(W_END_FLAG), c.threshold == 1234 ? 1 : 0);  // the goal put here is reached
    }
}

// Loading record 7 sets the fade to 255 and the three colour words two bytes apart, and leaves the
// fade flags at 3.
TEST_F(GoalSequence, EventRecordColours) {
    w_cell_set(W_FADE_FLAGS, 3);
    event_record_load(7);
    EXPECT_EQ(w_cell(W_FADE_AMOUNT), 255);
    for (uint32_t c = 0; c < 3; c++) EXPECT_EQ(w_cell(W_FADE_RED + 2 * c), synth_event_colour(7, c));
    EXPECT_EQ(w_cell(W_FADE_FLAGS), 3);
    event_record_load(SYNTH_EVENT_RECORDS - 1);
    EXPECT_EQ(w_cell(W_FADE_RED + 4), synth_event_colour(SYNTH_EVENT_RECORDS - 1, 2));
    // The table's last record lies over the fly-in's tables: its blue is the long there.
    const int32_t last = SYNTH_EVENT_RECORDS_BOUND - 1;
    // Records are 12 bytes apart and the blue is the low 16 bits of each record's third long.
    const int32_t last_blue = int32_t(bus_read32(SYNTH_EVENT_RECORDS_ADDR + 12 * uint32_t(last) + 8) & 0xFFFF);
    event_record_load(last);
    EXPECT_EQ(w_cell(W_FADE_RED + 4), last_blue);
    // Outside the table nothing changes.
    w_cell_set(W_FADE_AMOUNT, 9);
    // Out-of-range numbers, from -1 up to the largest int, load nothing: the fade of 9 and the
    // last blue both stay.
    for (int32_t n : {-1, SYNTH_EVENT_RECORDS_BOUND, 0x7FFFFFFF}) event_record_load(n);
    EXPECT_EQ(w_cell(W_FADE_AMOUNT), 9);
    EXPECT_EQ(w_cell(W_FADE_RED + 4), last_blue);
}

}  // namespace
