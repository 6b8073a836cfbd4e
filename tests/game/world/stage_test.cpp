// The stage start, the countdown's wind and camera, the course start and race timer,
// and whole runs from gameplay sub-state 2 on the synthetic ROM set: course 0 through
// the countdown into the race, course 3 through the fly-in into the race.
#include "board/board_memory.h"
#include "board/display_list.h"
#include "board/dspram.h"
#include "board/eeprom_settings.h"
#include "board/fixed_math.h"
#include "board/game_state_ram.h"
#include "board/inputs.h"
#include "board/palette_mixer.h"
#include "board/rig_packets.h"
#include "board/text_print.h"
#include "board/sprite_records.h"
#include "board/wram.h"
#include "board/wram_cell.h"
#include "game/services/animated_objects_ram.h"
#include "game/services/flight_ram.h"
#include "game/services/gameplay_ram.h"
#include "game/services/object_ram.h"
#include "game/services/probe_ram.h"
#include "game/services/rig_ram.h"
#include "game/services/run_ram.h"
#include "game/services/sound_commands.h"
#include "game/services/sound_ram.h"
#include "game/services/sound_tables.h"
#include "game/services/terrain_ram.h"
#include "game/world/balloon_ram.h"
#include "game/world/balloons.h"
#include "game/world/camera.h"
#include "game/world/course_start.h"
#include "game/world/moving_objects.h"
#include "game/world/player_rig.h"
#include "game/world/race_hud.h"
#include "game/world/scenery_objects.h"
#include "game/world/stage_flyin.h"
#include "game/world/stage_ram.h"
#include "game/world/stage_start.h"
#include "game/world/terrain_cells.h"
#include "game/world/terrain_chunks.h"
#include "game/world/terrain_props.h"
#include "tests/support/screen_harness.h"
#include "tests/support/sprite_calls.h"
#include "tests/support/synth_rom_tables.h"
#include "tests/support/test_files.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <iterator>
#include <vector>

namespace {

constexpr uint32_t WIND_PARAM_SLOT_ROM = 0x0357AC;

// One frame of the sweep camera (see TheSweepCameraHoldsBehindTheFigureThenSwingsRound).
struct sweep_camera_row {
    int32_t balloons_left, counter;
    int32_t turn, heading;
    int32_t height, reach;   // above its centre, and from it along the line of sight (negative: behind)
    int32_t pull_x, pull_z;  // the centre moved from the figure toward the player
};

// A camera `height` above `centre` and `reach` from it along its line of sight, which for
// heading h runs along (-sin h, 0, cos h): heading 0 looks along +z, a quarter turn along
// -x. The sine table holds every fourth angle, and h is read as the one at or below it.
// The offset reaches each axis through two 1.15 products with the table, each off by less
// than 1 for its truncating shift and |value| / 32768 for the table (whose 1 is 32767):
// that is the tolerance.
void expect_on_sight_line(const std::vector<int32_t>& camera, const int32_t centre[3], int32_t heading,
                          int32_t height, int32_t reach) {
    const double a = (heading & 0xFFFC) * 2 * M_PI / 0x10000, across = 2 * (1 + std::abs(reach) / 32768.0);
    const double offset[3] = {-reach * std::sin(a), double(height), reach * std::cos(a)};
    const double slack[3] = {across, 2 * (1 + std::abs(height) / 32768.0), across};
    for (uint32_t i = 0; i < 3; i++) EXPECT_NEAR(camera[i], centre[i] + offset[i], slack[i]) << "axis " << i;
}

// Half way round the swing (m = 120) the pitch wave is at its low, -10240, and the path
// is `behind` from the figure: (9344 + s) / 2 + 10240 - s + 10240 with the path's s of
// -2062 (26183), or -1426 with no balloons left (25865); 33950 with SKYVOLTA_ORBITFIX,
// whose first term is (9344 + s) 376 / 240. The wave's mask keeps its low 20 bits, so the
// reach reads 2^20 - behind; the rotation's 32-bit products keep 32 units of that 2^20
// (2^20 x 32767 wraps to -2^20, and -2^20 >> 15 is -32), and the camera stands 32 further.
constexpr int32_t reach_at_wave_low(int32_t behind) {
    return -(behind + 32);
}

class StageTest : public testing::Test {
protected:
    void SetUp() override {
        unsetenv("SKYVOLTA_TEST_PASS");
        race_pass_switch_read();
        unsetenv("SKYVOLTA_TEST_TIMEHOLD");
        unsetenv("SKYVOLTA_STAGEDBG");
        screen_start();
        dl_cursor_set(dl_packet_area(0));
    }
    // The command word of a sound's slot: bit 14 set by a play, bit 15 while it runs.
    static uint32_t command_word(int32_t id) {
        sound_record r;
        uint32_t word = 0;
        if (sound_record_read(id, &r)) slot_command(r.slot, &word);
        return word;
    }
    static bool playing(int32_t id) { return command_word(id) & 0xC000; }
    static std::vector<uint32_t> mailbox() {
        uint32_t slot = uint32_t(bus_read16(WIND_PARAM_SLOT_ROM));
        return {sound_ram_word(0x100 + 2 * slot), sound_ram_word(0x100 + 2 * slot + 2)};
    }
    static bool cursor_inside_dspram() {
        auto* c = reinterpret_cast<uint8_t*>(dl_cursor_get());
        return c >= dspram && c <= dspram + sizeof dspram;
    }
    // A stage's fly-in (state 4, sub-state 19) at frame `counter`.
    static void flyin_at(int32_t counter) {
        w_cell_set(W_GAME_STATE, 4);
        w_cell_set(W_GAME_SUB_STATE, 19);
        w_cell_set(W_FLYIN_COUNTER, counter);
    }
    // A point's long (axis 0 x, 1 y, 2 z) in the approach's chain.
    static uint32_t chain_point(uint32_t i, uint32_t axis) { return W_SPRING_POSITION + 12 * i + 4 * axis; }
    // The approach's chain gathered still at one place, every point resting there (the
    // last one's next point, the first one's rest place, too), the rider at `speed` on
    // frame 300 in `mode`.
    static void chain_still(int32_t mode, int32_t speed) {
        const int32_t at[3] = {120000, 310000, 205000};
        w_cell_set(W_GAME_STATE, 3);
        w_cell_set(W_FLYIN_COUNTER, 300);
        w_cell_set(W_FLYIN_MODE, mode);
        w_cell_set(W_PLAYER_SPEED, speed);
        for (uint32_t i = 0; i < FLYIN_CHAIN_POINTS; i++)
            for (uint32_t a = 0; a < 3; a++) {
                w_cell_set(chain_point(i, a), at[a]);
                w_cell_set(chain_point(i, a) + SPRING_TARGET1, at[a]);
                w_cell_set(chain_point(i, a) + SPRING_VELOCITY, 0);
            }
    }
    // The sweep camera's frame at `row`'s counter with the figure's base point and the
    // player's position and heading: the figure's body at heading 0x2000, its reference
    // heading 0x3000. Returns the camera's position.
    std::vector<int32_t> sweep_camera_frame(int32_t balloons_left, int32_t counter, const int32_t base[3],
                                            const int32_t player[3], int32_t player_heading) {
        SetUp();
        countdown_sweep(COUNTDOWN_LEFT_FIRST);
        w_write16(WRAM_BASE + W_BALLOONS_LEFT, uint32_t(balloons_left));
        const uint32_t body = W_COUNTDOWN_FIGURE;
        for (uint32_t i = 0; i < 3; i++) {
            w_cell_set(body + NODE_BASE_X + 4 * i, base[i]);
            w_cell_set(W_PLAYER_X + 4 * i, player[i]);
        }
        w_cell_set(body + NODE_HEADING, 0x2000);
        w_cell_set(body + NODE_BASE_PITCH + 4, 0x3000);
        w_cell_set(W_PLAYER_HEADING, player_heading);
        w_cell_set(W_FIGURE_TURN, 0x5A5A);
        w_cell_set(W_FIGURE_HEIGHT, 0x777);
        w_cell_set(W_COUNTDOWN_PATH, counter << 16 | 0xB123);
        w_cell_set(W_CAMERA_PITCH, 0x123);
        w_cell_set(W_CAMERA_ROLL, 0x456);
        w_cell_set(W_CAMERA_CELL, 0x5A5A);
        countdown_sweep_camera();
        return {w_cell(W_CAMERA_X), w_cell(W_CAMERA_Y), w_cell(W_CAMERA_Z)};
    }
    void sweep_camera_check(const sweep_camera_row& row, const int32_t base[3], const int32_t player[3],
                            int32_t player_heading) {
        const std::vector<int32_t> camera = sweep_camera_frame(row.balloons_left, row.counter, base, player,
                                                               player_heading);
        EXPECT_EQ(w_cell(W_COUNTDOWN_PATH), std::max(row.counter - 1, 0) << 16 | 0xB123);
        EXPECT_EQ(w_cell(W_FIGURE_TURN), row.turn);
        EXPECT_EQ(w_cell(W_FIGURE_HEIGHT), row.counter > 241 ? 0 : 0x777);
        EXPECT_EQ(w_cell(W_CAMERA_HEADING), row.heading);
        EXPECT_EQ(w_cell(W_CAMERA_PITCH), 0);
        EXPECT_EQ(w_cell(W_CAMERA_ROLL), 0);
        const int32_t centre[3] = {base[0] + row.pull_x, base[1], base[2] + row.pull_z};
        expect_on_sight_line(camera, centre, row.heading, row.height, row.reach);
        // The camera's grid cell follows it.
        const int32_t cell = w_cell(W_CAMERA_CELL);
        camera_grid_cell_update();
        EXPECT_EQ(w_cell(W_CAMERA_CELL), cell);
    }
    // Gameplay from sub-state 2 on a course: frames until the race (sub-state 3) or
    // `limit`, the cursor checked every frame; returns the frames run.
    static int race_from_sub_state_2(int32_t course, int limit, const std::function<void(int)>& each = {}) {
        w_cell_set(W_GAME_STATE, 3);
        w_cell_set(W_GAME_SUB_STATE, 2);
        w_cell_set(W_COURSE_NUMBER, course);
        w_cell_set(W_MODE_SETTING, 1);
        wram_export();  // the frame step starts from the byte image
        for (int f = 1; f <= limit; f++) {
            screen_frame();
            EXPECT_TRUE(cursor_inside_dspram()) << "frame " << f;
            if (each) each(f);
            if (screen_sub_state() == 3) return f;
        }
        return limit;
    }
};

TEST_F(StageTest, StageStartEndsInGameplayInitOnItsSecondFrame) {
    w_cell_set(W_GAME_STATE, 5);
    w_cell_set(W_STAGE_START_SUB_STATE, 0);
    // What an earlier visit left: the camera, the model, the step, the turn and colour modes.
    for (uint32_t w = W_CAMERA_X; w <= W_CAMERA_ROLL; w += 4) w_cell_set(w, 0x777);
    w_cell_set(W_VIEWER_MODEL, 77);
    w_cell_set(W_VIEWER_STEP, 1000);
    w_word_set(W_VIEWER_TURN, 1);
    w_word_set(W_VIEWER_COLOUR, 1);
    text_print(0, 20, ROM_VIEWER_TITLE, 0);
    stage_start_run();
    EXPECT_EQ(screen_text_row(20), screen_text_row(21));  // the text layer cleared
    EXPECT_EQ(w_cell(W_STAGE_START_SUB_STATE), 7);
    for (uint32_t w = W_CAMERA_X; w <= W_CAMERA_ROLL; w += 4) EXPECT_EQ(w_cell(w), 0) << std::hex << w;
    EXPECT_EQ(w_cell(W_VIEWER_MODEL), 0);
    EXPECT_EQ(w_cell(W_VIEWER_STEP), 10);
    EXPECT_EQ(w_word(W_VIEWER_TURN), 0u);
    EXPECT_EQ(w_word(W_VIEWER_COLOUR), 0u);
    EXPECT_EQ(w_cell(W_GAME_STATE), 5);
    EXPECT_EQ(w_cell(W_VIEWER_X + 8), SYNTH_VIEWER_START[2]);
    EXPECT_EQ(w_cell(W_VIEWER_MODE), SYNTH_VIEWER_START[6]);
    EXPECT_EQ(w_read16(WRAM_BASE + W_VIEWER_MARKS + 38), 0xFFFF);
    EXPECT_EQ(screen_text_row(1).substr(9, 13), SYNTH_VIEWER_TITLE);
    stage_start_run();
    EXPECT_EQ(w_cell(W_GAME_STATE), 2);
}

TEST_F(StageTest, CourseStartTakesTheTablesPositionAndTime) {
    for (int course = 0; course < 4; course++) {
        SCOPED_TRACE(course);
        w_cell_set(W_COURSE_NUMBER, course);
        w_cell_set(W_MODE_SETTING, 2);
        w_write16(WRAM_BASE + W_GAME_MODE, 0);
        w_cell_set(W_PLAYER_PREV_X, 0x5A5A);  // the long after the six: not the table's
        for (uint32_t i = 0; i < 3; i++) mixer_registers[MIX_BACKGROUND + i] = uint8_t(9 + i);
        w_word_set(W_TIMING_ENABLED, 1);
        w_word_set(W_COURSE_RUNNING, 0);
        w_cell_set(W_FRAME_COUNTER, 4321 + course);
        course_start_position();
        // The course's timing starts from this frame.
        EXPECT_EQ(w_word(W_COURSE_RUNNING), 1);
        EXPECT_EQ(w_cell(W_COURSE_FRAMES), 4321 + course);
        // The background: (64, 64, 127) over course 0, black over the others.
        const int sky = course == 0 ? 64 : 0, blue = course == 0 ? 127 : 0;
        EXPECT_EQ((std::vector<int>{mixer_registers[MIX_BACKGROUND], mixer_registers[MIX_BACKGROUND + 1],
                                    mixer_registers[MIX_BACKGROUND + 2]}),
                  (std::vector<int>{sky, sky, blue}));
        EXPECT_EQ(w_cell(W_PLAYER_PREV_X), 0x5A5A);
        const synth_course_start& s = SYNTH_COURSE_STARTS[course];
        EXPECT_EQ((std::vector<int32_t>{w_cell(W_PLAYER_X), w_cell(W_PLAYER_Y), w_cell(W_PLAYER_Z),
                                        w_cell(W_PLAYER_PITCH), w_cell(W_PLAYER_HEADING), w_cell(W_PLAYER_ROLL)}),
                  (std::vector<int32_t>{s.x, s.y, s.z, s.pitch, s.heading, s.roll}));
        EXPECT_EQ(w_cell(W_RACE_TIMER), synth_course_seconds(course, 2) * 60);
    }
}

// The quota's deduction counts continues (the low word of W 0x0E68), at most three; the
// balloon count in the high word plays no part.
TEST_F(StageTest, MultiStageQuotaDeductsUpToThreeContinues) {
    struct {
        int continues, course, stage, setting;
    } const rows[] = {{0, 1, 0, 0}, {2, 2, 1, 1}, {3, 0, 2, 2}, {9, 3, 1, 0}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.continues);
        w_write16(WRAM_BASE + W_GAME_MODE, 1);
        w_cell_set(W_COURSE_NUMBER, r.course);
        w_write16(WRAM_BASE + W_COURSE_PAIR, uint32_t(r.stage));
        w_cell_set(W_MODE_SETTING, r.setting);
        w_write16(WRAM_BASE + 0x0E68, 77);
        w_write16(WRAM_BASE + W_COURSE_LEFT, uint32_t(r.continues));
        course_start_position();
        EXPECT_EQ(w_cell(W_STAGE_QUOTA),
                  synth_stage_base(r.course, r.stage, r.setting) - std::min(r.continues, 3) * SYNTH_QUOTA_DEDUCTION);
        EXPECT_EQ(w_cell(W_RACE_TIMER), synth_stage_seconds(r.course, r.stage, r.setting) * 60);
    }
}

TEST_F(StageTest, RaceTimerRowsFromTheFinishStallAndDisplay) {
    struct row {
        const char* what;
        int32_t left, shown, end, stall, hold, frames;
        int32_t left_after, shown_after;
    } const rows[] = {
        {"after the finish runs on to a whole second", 125, 125, 1, 0, 0, 10, 120, 120},
        {"at zero stays zero", 0, 0, 0, 0, 0, 10, 0, 0},
        {"display climbs 4 a frame", 600, 500, 0, 0, 0, 10, 590, 540},
        {"display closes the last gap", 600, 598, 0, 0, 0, 1, 599, 599},
        {"display closes a gap of 3 at once", 600, 596, 0, 0, 0, 1, 599, 599},
        {"display closes a gap of 4 by its step", 600, 595, 0, 0, 0, 1, 599, 599},
        {"display above the time falls one a frame", 600, 700, 0, 0, 0, 2, 598, 698},
        {"display never above 5940", 7000, 5939, 0, 0, 0, 3, 6997, 5940},
        {"stall freezes the time", 300, 300, 0, 1, 0, 5, 300, 300},
        {"hold freezes the time", 300, 300, 0, 0, 1, 5, 300, 300},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        w_cell_set(W_RACE_TIMER, r.left);
        w_cell_set(W_RACE_TIMER_SHOWN, r.shown);
        w_cell_set(W_END_FLAG, r.end);
        w_cell_set(W_STOP_FLAG, r.stall);
        w_cell_set(W_TIMER_HOLD, r.hold);
        w_cell_set(W_RACE_FRAMES, 200);
        for (int f = 0; f < r.frames; f++) race_timer_update();
        EXPECT_EQ(w_cell(W_RACE_TIMER), r.left_after);
        EXPECT_EQ(w_cell(W_RACE_TIMER_SHOWN), r.shown_after);
    }
    // Frames keep counting at zero; after the finish only until the whole second.
    EXPECT_EQ(w_cell(W_RACE_FRAMES), 205);
}

// The test switches: the time held at 4096 at least; the time cut once to the pass time
// and the score raised to the quota + 500.
TEST_F(StageTest, TimerTestSwitchesHoldAndCutTheTime) {
    setenv("SKYVOLTA_TEST_TIMEHOLD", "1", 1);
    w_cell_set(W_RACE_TIMER, 100);
    race_timer_update();
    EXPECT_EQ(w_cell(W_RACE_TIMER), 4095);
    unsetenv("SKYVOLTA_TEST_TIMEHOLD");

    setenv("SKYVOLTA_TEST_PASS", "600", 1);
    race_pass_switch_read();
    w_cell_set(W_RACE_TIMER, 3000);
    w_cell_set(W_STAGE_QUOTA, 1200);
    w_cell_set(W_RUN_SCORE, 10);
    race_timer_update();
    EXPECT_EQ(w_cell(W_RACE_TIMER), 599);
    EXPECT_EQ(w_cell(W_RUN_SCORE), 1700);
    w_cell_set(W_RACE_TIMER, 650);  // less than a second more: the latch stays closed
    race_timer_update();
    EXPECT_EQ(w_cell(W_RACE_TIMER), 649);
    w_cell_set(W_RACE_TIMER, 3000);  // a time bonus re-arms it
    race_timer_update();
    EXPECT_EQ(w_cell(W_RACE_TIMER), 599);
    // Below half the pass time, a balloon target above the score lifts it to the target
    // + 2000.
    w_cell_set(W_BALLOON_TARGET, 5000);
    w_cell_set(W_RACE_TIMER, 300);
    race_timer_update();  // 300 left when the switches look: not below half
    EXPECT_EQ(w_cell(W_RUN_SCORE), 1700);
    race_timer_update();  // 299
    EXPECT_EQ(w_cell(W_RUN_SCORE), 7000);
    w_cell_set(W_BALLOON_TARGET, 7000);  // a target the score already reaches stays below it
    race_timer_update();
    EXPECT_EQ(w_cell(W_RUN_SCORE), 7000);
    unsetenv("SKYVOLTA_TEST_PASS");
    race_pass_switch_read();
}

TEST_F(StageTest, StartSpriteBlinksSixteenOnSixteenOffFor128Frames) {
    w_cell_set(W_RACE_FRAMES, 0);
    std::vector<int> shown;
    for (int f = 1; f <= 140; f++) {
        int32_t before = w_cell(W_SPRITE_COUNT);
        race_timer_update();
        shown.push_back(w_cell(W_SPRITE_COUNT) > before);
    }
    for (int f = 1; f <= 140; f++) EXPECT_EQ(shown[f - 1], f < 128 && (f & 0x10) == 0) << f;
}

// The countdown on course 0 from sub-state 2: wind sound 43 from 330 frames left, the
// mailbox every frame (255 fading, swelling after 220), stopped with (255, 0xB000) at 1
// frame left; the camera path ends on the player's heading; then the race.
TEST_F(StageTest, CourseZeroRunsTheCountdownIntoTheRace) {
    std::vector<uint32_t> volumes;
    bool wind_seen = false;
    int frames = race_from_sub_state_2(0, 400, [&](int f) {
        if (screen_sub_state() != 5 && f > 1) return;
        if (f == 1) wind_seen = playing(43);
        volumes.push_back(mailbox()[0]);
    });
    EXPECT_EQ(frames, 331);  // the set-up frame, then 330 frames of countdown
    EXPECT_TRUE(wind_seen);
    ASSERT_GE(volumes.size(), 330u);
    EXPECT_EQ(volumes[0], 255u);              // 330 left
    EXPECT_LT(volumes[30], 255u);             // fading
    EXPECT_GT(volumes[300], volumes[200]);    // swelling
    EXPECT_EQ(mailbox(), (std::vector<uint32_t>{255, 0xB000}));
    EXPECT_EQ(command_word(43) & 0x8000, 0u);
    EXPECT_EQ(w_cell(W_CAMERA_HEADING) & 0xFFFF, SYNTH_COURSE_STARTS[0].heading & 0xFFFF);
    EXPECT_EQ(w_cell(W_COURSE_NUMBER), 0);
    EXPECT_EQ(w_cell(W_RACE_TIMER), synth_course_seconds(0, w_cell(W_MODE_SETTING)) * 60);
    for (int f = 0; f < 30; f++) {
        screen_frame();
        ASSERT_TRUE(cursor_inside_dspram());
    }
    EXPECT_EQ(screen_sub_state(), 3);
    EXPECT_LT(w_cell(W_RACE_TIMER), synth_course_seconds(0, w_cell(W_MODE_SETTING)) * 60);
}

// The place fields are set on courses 0 to 3 only; the motion and flag fields always.
TEST_F(StageTest, AtOneHundredTenLeftOnlyTheSweepObjectResets) {
    for (int32_t course : {0, 3, 4, -1}) {
        SCOPED_TRACE(course);
        SetUp();
        w_cell_set(W_COURSE_NUMBER, course);
        countdown_sweep(COUNTDOWN_LEFT_FIRST);
        std::vector<uint32_t> before = mailbox();
        int32_t* cursor = dl_cursor_get();
        // The record's place, motion and flag fields, whatever they held.
        const bool placed = course >= 0 && course <= 3;
        const std::pair<uint32_t, int32_t> fields[] = {
            {0x24, placed ? 255039 : 0x5A5A}, {0x40, placed ? 110687 : 0x5A5A}, {0x2C, placed ? 82314 : 0x5A5A},
            {0x30, 0}, {0x38, 0}, {0x3B0, 0}, {0x880, -1}};
        for (const auto& [field, value] : fields) w_cell_set(W_COUNTDOWN_FIGURE + field, 0x5A5A);
        countdown_sweep(110);
        EXPECT_EQ(mailbox(), before);
        EXPECT_EQ(dl_cursor_get(), cursor);
        for (const auto& [field, value] : fields)
            EXPECT_EQ(w_cell(W_COUNTDOWN_FIGURE + field), value) << std::hex << field;
    }
}

// The sweep object is put back only where its whole record lies in work RAM, past its
// first byte.
TEST_F(StageTest, TheSweepObjectIsPutBackOnlyInsideWorkRam) {
    constexpr uint32_t RECORD = 0x884;
    const struct {
        uint32_t record;
        bool reset;
    } rows[] = {{0, false}, {WRAM_SIZE - RECORD, true}, {WRAM_SIZE - RECORD + 4, false}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.record);
        SetUp();
        w_cell_set(W_SWEEP_OBJECT, int32_t(WRAM_BASE + r.record));
        w_cell_set(r.record + 0x30, 0x5A5A);
        sweep_object_reset();
        EXPECT_EQ(w_cell(r.record + 0x30), r.reset ? 0 : 0x5A5A);
    }
}

// The countdown's figure is built in its twenty node records, each a scale word of 0x100,
// and nothing after them; the body's reference pitch starts at 0, whatever was there.
TEST_F(StageTest, TheCountdownFigureIsBuiltInsideItsTwentyRecords) {
    const uint32_t past = W_COUNTDOWN_FIGURE + 20 * RIG_NODE_BYTES;
    for (uint32_t f = 0; f < RIG_NODE_BYTES; f += 4) w_cell_set(past + f, 0x5A5A);
    for (uint32_t k = 0; k < 20; k++) w_cell_set(W_COUNTDOWN_FIGURE + RIG_NODE_BYTES * k + NODE_BASE_PITCH, 0x777);
    countdown_sweep(COUNTDOWN_LEFT_FIRST);
    EXPECT_EQ(w_cell(past), 0x5A5A);
    for (uint32_t k = 0; k < 20; k++) {
        SCOPED_TRACE(k);
        uint32_t n = W_COUNTDOWN_FIGURE + RIG_NODE_BYTES * k;
        EXPECT_EQ(w_cell(n + NODE_FLAGS), 0x100);
        EXPECT_EQ(w_cell(n + NODE_BASE_PITCH), 0);
        EXPECT_EQ(w_cell(n + NODE_GROUP), 5 + int32_t(k));  // the renderer's node slot
    }
    // Each record hangs at its offset from its parent: the records above the body, the
    // arms' upper and lower segments on either side, the hanging chain's links behind.
    // The parent is named by a signed count of records in the link word's upper half.
    const struct {
        uint32_t k;
        int32_t parent, x, y, z;
    } offsets[] = {{1, -1, 0, 520, 0},   {2, -1, 0, 180, 0},     {3, -3, 260, 440, 0}, {4, -1, 0, -472, 0},
                   {5, -5, -260, 440, 0}, {11, -11, 0, 300, -180}, {19, -1, 0, 0, -240}};
    for (const auto& o : offsets) {
        const uint32_t n = W_COUNTDOWN_FIGURE + RIG_NODE_BYTES * o.k;
        EXPECT_EQ((std::vector<int32_t>{int16_t(uint32_t(w_cell(n + NODE_LINK)) >> 16), w_cell(n + NODE_X),
                                        w_cell(n + NODE_Y), w_cell(n + NODE_Z)}),
                  (std::vector<int32_t>{o.parent, o.x, o.y, o.z}))
            << "record " << o.k;
    }
    // Nor does its motion (the swinging records from frame 60) reach past them.
    for (int32_t e = 1; e <= 61; e++) {
        dl_cursor_set(dl_packet_area(0));
        countdown_sweep(COUNTDOWN_LEFT_FIRST - e);
    }
    for (uint32_t f = 0; f < RIG_NODE_BYTES; f += 4) EXPECT_EQ(w_cell(past + f), 0x5A5A) << std::hex << f;
}

// The countdown's figure is drawn from its body on: the body's model (573) goes out at
// its anchor, scaled by 21299.
TEST_F(StageTest, TheCountdownFigureDrawsItsBodyModel) {
    int32_t* from = dl_packet_area(0);
    dl_cursor_set(from);
    countdown_sweep(COUNTDOWN_LEFT_FIRST);
    const std::vector<int32_t> w(from, dl_cursor_get());
    bool body = false, scaled = false;
    for (size_t i = 0; i + 5 < w.size(); i++) {
        body = body || (w[i] == DL_NODE_MODEL && w[i + 1] == 573);
        scaled = scaled || (w[i] == DL_NODE && w[i + 2] == 6 && w[i + 3] == 21299 && w[i + 4] == 0);
    }
    EXPECT_TRUE(body);
    EXPECT_TRUE(scaled);
    // Ahead of the records the step packet: model 585, at the body's place 585 lower.
    const uint32_t at = W_COUNTDOWN_FIGURE;
    const int32_t step[5] = {DL_NODE, 0, 0, 585, 1};
    const int32_t place[4] = {DL_NODE_MODEL, dl_relative_x(w_cell(at + NODE_X)), dl_relative_y(w_cell(at + NODE_Y)) - 585,
                              dl_relative_z(w_cell(at + NODE_Z))};
    EXPECT_NE(std::search(w.begin(), w.end(), step, step + 5), w.end());
    EXPECT_NE(std::search(w.begin(), w.end(), place, place + 4), w.end());
    // The records after the body, down to the last model (592), are each turned in slot 4.
    int32_t turned = 0;
    for (size_t i = 0; i + 1 < w.size(); i++) turned += w[i] == DL_NODE && w[i + 1] == 4;
    EXPECT_EQ(turned, 19);
}

// The figure is drawn down to its last model's record, or 64 records without one, and
// never from a record reaching past work RAM: a figure moved to its very end is drawn whole.
TEST_F(StageTest, TheFigureDrawsUpTo64RecordsAndNeverPastWorkRam) {
    constexpr uint32_t FIGURE_BYTES = 20 * RIG_NODE_BYTES, AT_END = WRAM_SIZE - FIGURE_BYTES;
    const struct {
        bool at_end, last_marked;
        int32_t turned;
    } rows[] = {{false, true, 19}, {false, false, 63}, {true, true, 19}, {true, false, 19}};
    for (const auto& r : rows) {
        SCOPED_TRACE(testing::Message() << (r.at_end ? "at the end" : "in place") << (r.last_marked ? "" : ", unmarked"));
        SetUp();
        countdown_sweep(COUNTDOWN_LEFT_FIRST);
        uint32_t block = W_COUNTDOWN_FIGURE;
        if (r.at_end) {
            for (uint32_t f = 0; f < FIGURE_BYTES; f += 4) w_cell_set(AT_END + f, w_cell(W_COUNTDOWN_FIGURE + f));
            w_cell_set(W_SWEEP_OBJECT, int32_t(WRAM_BASE + AT_END));
            block = AT_END;
        }
        if (!r.last_marked) w_cell_set(block + 19 * RIG_NODE_BYTES + NODE_MODEL, 0);
        int32_t* from = dl_packet_area(0);
        dl_cursor_set(from);
        countdown_sweep(COUNTDOWN_LEFT_FIRST - 1);
        const std::vector<int32_t> w(from, dl_cursor_get());
        int32_t turned = 0;
        for (size_t i = 0; i + 1 < w.size(); i++) turned += w[i] == DL_NODE && w[i + 1] == 4;
        EXPECT_EQ(turned, r.turned);
    }
}

// For the countdown's first 60 frames the figure stands in front of the player: the
// offset (7168, 0, height - 5120 with seven balloons left, height - 3584 otherwise) turned
// by the player's pitch, heading + 0x4000 and roll, 988 higher, in its position and
// reference words; it faces the player and its heading offset is the player's heading.
// With no balloons left it is placed on the first frame only; from frame 60 it stays.
TEST_F(StageTest, TheCountdownFigureStandsInFrontOfThePlayer) {
    const struct {
        int32_t balloons_left, elapsed, drop;  // drop 0: not placed
    } rows[] = {{7, 0, 5120}, {7, 1, 5120}, {6, 1, 3584}, {8, 59, 3584}, {0, 0, 3584}, {0, 1, 0}, {6, 60, 0}};
    const int32_t player[3] = {0x10000, 0x2000, -0x30000}, pitch = 0x400, heading = 0x2345, roll = 0x100;
    const uint32_t body = W_COUNTDOWN_FIGURE;
    // The words a placing writes; the heading also turns from frame 60 on.
    const uint32_t placed_words[] = {NODE_X, NODE_Z, NODE_BASE_X, NODE_BASE_Y, NODE_BASE_Z, NODE_BASE_PITCH + 4};
    for (const auto& r : rows) {
        SCOPED_TRACE(testing::Message() << r.balloons_left << " left, frame " << r.elapsed);
        SetUp();
        w_write16(WRAM_BASE + W_BALLOONS_LEFT, uint32_t(r.balloons_left));
        for (uint32_t i = 0; i < 3; i++) w_cell_set(W_PLAYER_X + 4 * i, player[i]);
        w_cell_set(W_PLAYER_PITCH, pitch);
        w_cell_set(W_PLAYER_HEADING, heading);
        w_cell_set(W_PLAYER_ROLL, roll);
        countdown_sweep(COUNTDOWN_LEFT_FIRST);
        int32_t height = 0;
        if (r.elapsed > 0) {
            for (uint32_t f : placed_words) w_cell_set(body + f, 0x5A5A);
            w_cell_set(body + NODE_HEADING, 0x5A5A);
            height = 700;
            w_cell_set(W_FIGURE_HEIGHT, height);
            dl_cursor_set(dl_packet_area(0));
            countdown_sweep(COUNTDOWN_LEFT_FIRST - r.elapsed);
        }
        if (r.drop == 0) {
            for (uint32_t f : placed_words) EXPECT_EQ(w_cell(body + f), 0x5A5A) << std::hex << f;
            continue;
        }
        int32_t o[3];
        vec_rotate_rph(7168, 0, height - r.drop, pitch, heading + 0x4000, roll, o, o + 1, o + 2);
        const std::vector<int32_t> base = {player[0] + o[0], player[1] + o[1] + 988, player[2] + o[2]};
        EXPECT_EQ((std::vector<int32_t>{w_cell(body + NODE_X), w_cell(body + NODE_Y), w_cell(body + NODE_Z)}), base);
        EXPECT_EQ((std::vector<int32_t>{w_cell(body + NODE_BASE_X), w_cell(body + NODE_BASE_Y), w_cell(body + NODE_BASE_Z)}),
                  base);
        EXPECT_EQ(w_cell(body + NODE_HEADING), heading + 0x8000);
        EXPECT_EQ(w_cell(body + NODE_BASE_PITCH + 4), heading);
    }
}

// From frame 60 the body turns after the player's heading (+ 0x8000) by the turn rule,
// v = 128 (target - angle) + v - v / 8, angle += v / 1024: from rest an eighth of the way.
TEST_F(StageTest, TheCountdownFiguresBodyTurnsAfterThePlayerFromFrame60) {
    countdown_sweep(COUNTDOWN_LEFT_FIRST);
    const int32_t faced = w_cell(W_COUNTDOWN_FIGURE + NODE_HEADING);
    w_cell_set(W_PLAYER_HEADING, w_cell(W_PLAYER_HEADING) + 0x800);
    for (int32_t e : {59, 60}) {
        SCOPED_TRACE(e);
        dl_cursor_set(dl_packet_area(0));
        countdown_sweep(COUNTDOWN_LEFT_FIRST - e);
        EXPECT_EQ(w_cell(W_COUNTDOWN_FIGURE + NODE_HEADING), e < 60 ? faced : faced + 0x800 / 8);
    }
}

// The head turns toward the camera by the turn rule (from rest an eighth of the way on
// the first frame): its heading relative to the body's within 0x3800 either way, its
// pitch within 0x3000. The body faces the player's heading 0 turned half round.
TEST_F(StageTest, TheCountdownFiguresHeadTurnsTowardTheCamera) {
    const struct {
        int32_t dx, dy, dz;  // the camera from the body
        int32_t turn, pitch;
    } rows[] = {{0, 0, -10000, 0, 0},       {3000, 0, -3000, 0x2000, 0},  {10000, 0, 0, 0x3800, 0},
                {-10000, 0, 0, -0x3800, 0}, {0, 20000, -1000, 0, -0x3000}, {0, -20000, -1000, 0, 0x3000},
                {0, 1000, -1000, 0, -0x2000}};
    const uint32_t body = W_COUNTDOWN_FIGURE, head = W_COUNTDOWN_FIGURE + 2 * RIG_NODE_BYTES;
    for (const auto& r : rows) {
        SCOPED_TRACE(testing::Message() << "camera at " << r.dx << "," << r.dy << "," << r.dz);
        SetUp();
        countdown_sweep(COUNTDOWN_LEFT_FIRST);
        const int32_t d[3] = {r.dx, r.dy, r.dz};
        for (uint32_t i = 0; i < 3; i++) w_cell_set(W_CAMERA_X + 4 * i, w_cell(body + NODE_X + 4 * i) + d[i]);
        for (uint32_t f : {NODE_PITCH, NODE_HEADING, NODE_ANGLE_VELOCITY, NODE_ANGLE_VELOCITY + 4}) w_cell_set(head + f, 0);
        dl_cursor_set(dl_packet_area(0));
        countdown_sweep(COUNTDOWN_LEFT_FIRST - 1);
        EXPECT_EQ(w_cell(head + NODE_HEADING), r.turn / 8);
        EXPECT_EQ(w_cell(head + NODE_PITCH), r.pitch / 8);
    }
}

// The arms' upper segments turn toward the player (from their own place on the body)
// until frame 160, and later too with six balloons left.
TEST_F(StageTest, TheCountdownFiguresArmsReachForThePlayerUntilFrame160) {
    const struct {
        int32_t elapsed, balloons_left;
        bool aimed;
    } rows[] = {{1, 0, true}, {159, 0, true}, {160, 0, false}, {160, 6, true}, {160, 7, false}, {160, 5, false}};
    const uint32_t body = W_COUNTDOWN_FIGURE;
    for (const auto& r : rows) {
        SCOPED_TRACE(testing::Message() << "frame " << r.elapsed << ", " << r.balloons_left << " left");
        SetUp();
        countdown_sweep(COUNTDOWN_LEFT_FIRST);
        // The player off to one side and behind, so each arm has its own heading.
        const int32_t to_player[3] = {5000, -300, 2000};
        for (uint32_t i = 0; i < 3; i++) w_cell_set(W_PLAYER_X + 4 * i, w_cell(body + NODE_X + 4 * i) + to_player[i]);
        w_write16(WRAM_BASE + W_BALLOONS_LEFT, uint32_t(r.balloons_left));
        for (uint32_t arm : {3u, 5u}) w_cell_set(body + arm * RIG_NODE_BYTES + NODE_HEADING, 0x5A5A);
        dl_cursor_set(dl_packet_area(0));
        countdown_sweep(COUNTDOWN_LEFT_FIRST - r.elapsed);
        for (int32_t side : {1, -1}) {
            const uint32_t arm = body + (side > 0 ? 3 : 5) * RIG_NODE_BYTES;
            const int32_t toward = math_atan2(5000 - side * 260, 2000);
            EXPECT_EQ(w_cell(arm + NODE_HEADING), r.aimed ? toward : 0x5A5A) << "side " << side;
        }
    }
}

// The figure's part of the countdown ends with frame 219 (frame 220 puts the sweep object
// back): from frame 221 the figure is neither moved nor drawn.
TEST_F(StageTest, TheCountdownFigureIsGoneFromFrame221) {
    for (int32_t e : {219, 221}) {
        SCOPED_TRACE(e);
        SetUp();
        countdown_sweep(COUNTDOWN_LEFT_FIRST);
        const int32_t y = w_cell(W_COUNTDOWN_FIGURE + NODE_Y);
        w_cell_set(W_FIGURE_HEIGHT, 800);
        int32_t* from = dl_packet_area(0);
        dl_cursor_set(from);
        countdown_sweep(COUNTDOWN_LEFT_FIRST - e);
        EXPECT_EQ(dl_cursor_get() != from, e < 220);
        EXPECT_EQ(w_cell(W_COUNTDOWN_FIGURE + NODE_Y) != y, e < 220);
    }
}

// A countdown frame's packets: the header and the figure's bank first, then after the
// figure the title models with no balloons left (the second, model 856, 64 below the
// centre), otherwise the overlay's own bank link; the bank's end last.
TEST_F(StageTest, TheCountdownFrameDrawsTheFigureThenItsOverlay) {
    for (int32_t left : {0, 1}) {
        SCOPED_TRACE(left);
        SetUp();
        w_write16(WRAM_BASE + W_BALLOONS_LEFT, uint32_t(left));
        int32_t* from = dl_packet_area(0);
        dl_cursor_set(from);
        countdown_sweep(COUNTDOWN_LEFT_FIRST);
        const std::vector<int32_t> w(from, dl_cursor_get());
        ASSERT_GE(w.size(), 8u);
        EXPECT_EQ(std::vector<int32_t>(w.begin(), w.begin() + 6),
                  (std::vector<int32_t>{DL_HEADER_11, 0, DL_LINK, 3, -8192, DL_END}));
        EXPECT_EQ(std::vector<int32_t>(w.end() - 2, w.end()), (std::vector<int32_t>{DL_LINK, DL_END}));
        const int32_t title[3] = {856, 0, -64}, bank[4] = {DL_LINK, 3, -8192, DL_END};
        EXPECT_EQ(std::search(w.begin(), w.end(), title, title + 3) != w.end(), left == 0);
        int32_t banks = 0;
        for (auto at = w.begin(); (at = std::search(at, w.end(), bank, bank + 4)) != w.end(); at++) banks++;
        EXPECT_EQ(banks, left == 0 ? 1 : 2);
    }
}

// A new countdown starts its figure from rest: the height, lift and lift speed a previous
// countdown left behind change nothing in the figure's height when the lift starts
// (frames 90 and 91).
TEST_F(StageTest, CountdownFigureLiftStartsFromRestWhateverWasLeft) {
    auto heights = [](int32_t leftover) {
        for (uint32_t w : {W_FIGURE_HEIGHT, W_FIGURE_LIFT, W_FIGURE_LIFT_SPEED}) w_cell_set(w, leftover);
        std::vector<int32_t> out;
        for (int32_t e = 0; e <= 91; e++) {
            dl_cursor_set(dl_packet_area(0));
            countdown_sweep(COUNTDOWN_LEFT_FIRST - e);
            if (e >= 90) out.push_back(w_cell(W_FIGURE_HEIGHT));
        }
        return out;
    };
    std::vector<int32_t> cleared = heights(0);
    SetUp();
    EXPECT_EQ(heights(0x123456), cleared);
}

// From frame 60 the figure's hanging records (11 to 19) swing after a wave running down
// them, sin(1024 e + 0x1800 k) / 8 for the pitch and half that for the roll, each angle
// following its target by v = 16 (target - angle) + v - v / 2, angle += v / 512. From rest
// the first step is target / 32; within one turn of the wave (64 frames) the angle swings
// both ways.
TEST_F(StageTest, TheCountdownFiguresHangingRecordsSwingAfterTheWave) {
    constexpr int32_t FIRST_MOTION_FRAME = 60;
    auto angle = [](uint32_t k, uint32_t field) { return w_cell(W_COUNTDOWN_FIGURE + RIG_NODE_BYTES * k + field); };
    for (int32_t e = 0; e <= FIRST_MOTION_FRAME; e++) {
        dl_cursor_set(dl_packet_area(0));
        countdown_sweep(COUNTDOWN_LEFT_FIRST - e);
    }
    for (uint32_t k : {11u, 15u, 19u}) {
        SCOPED_TRACE(k);
        const int32_t wave = math_sin(int32_t((FIRST_MOTION_FRAME * 1024 + k * 0x1800) & 0xFFFF)) / 8;
        ASSERT_NE(wave / 32, 0);
        EXPECT_EQ(angle(k, NODE_PITCH), (16 * wave) >> 9);
        EXPECT_EQ(angle(k, NODE_ROLL), (16 * (wave / 2)) >> 9);
    }
    EXPECT_EQ(angle(10, NODE_PITCH), 0);  // the records above them hang still
    // The next frame goes on from the velocity the first one left.
    auto wave_at = [](int32_t e) { return math_sin(int32_t((e * 1024 + 11 * 0x1800) & 0xFFFF)) / 8; };
    const int32_t v1 = 16 * wave_at(FIRST_MOTION_FRAME), a1 = angle(11, NODE_PITCH);
    dl_cursor_set(dl_packet_area(0));
    countdown_sweep(COUNTDOWN_LEFT_FIRST - FIRST_MOTION_FRAME - 1);
    const int32_t v2 = 16 * (wave_at(FIRST_MOTION_FRAME + 1) - a1) + v1 - (v1 >> 1);
    EXPECT_EQ(angle(11, NODE_PITCH), a1 + (v2 >> 9));
    int32_t lowest = angle(11, NODE_PITCH), highest = lowest;
    for (int32_t e = FIRST_MOTION_FRAME + 2; e < FIRST_MOTION_FRAME + 64; e++) {
        dl_cursor_set(dl_packet_area(0));
        countdown_sweep(COUNTDOWN_LEFT_FIRST - e);
        lowest = std::min(lowest, angle(11, NODE_PITCH));
        highest = std::max(highest, angle(11, NODE_PITCH));
    }
    EXPECT_LT(lowest, 0);
    EXPECT_GT(highest, 0);
}

// SKYVOLTA_STAGEDBG logs the countdown figure: its first node every tenth frame from frame
// 13, and the whole figure (a line and one per node) at 330, 300, 240 and 180 frames left;
// and the wind on frames 0, 30, 60 .. and the last four before the end (orb = frame + 1).
TEST_F(StageTest, StageDebugSwitchLogsTheFigureOnItsFrames) {
    const auto countdown_log = [](bool on, int32_t last = 150) {
        if (on) setenv("SKYVOLTA_STAGEDBG", "1", 1);
        testing::internal::CaptureStdout();
        for (int32_t e = 0; e <= last; e++) {
            dl_cursor_set(dl_packet_area(0));
            countdown_sweep(COUNTDOWN_LEFT_FIRST - e);
        }
        unsetenv("SKYVOLTA_STAGEDBG");
        return testing::internal::GetCapturedStdout();
    };
    const std::string log = countdown_log(true);
    EXPECT_EQ(count_of(log, "[MARSH2] "), 14) << log;  // frames 13, 23 .. 143
    for (const char* frame : {"[MARSH2] orb=14 f13 cnt=317 ", "[MARSH2] orb=24 f23 cnt=307 ",
                              "[MARSH2] orb=144 f143 cnt=187 "})
        EXPECT_EQ(count_of(log, frame), 1) << frame;
    for (const char* frame : {"[MARSH] f0 ", "[MARSH] f30 ", "[MARSH] f90 ", "[MARSH] f150 "})
        EXPECT_EQ(count_of(log, frame), 1) << frame;
    EXPECT_EQ(count_of(log, "[MARSH] "), 4) << log;
    EXPECT_EQ(count_of(log, "\n  n19 m="), 4) << log;
    EXPECT_EQ(count_of(log, "\n  n20 m="), 0) << log;
    EXPECT_EQ(countdown_log(false).find("[MARSH"), std::string::npos);
    SetUp();
    const std::string wind = countdown_log(true, COUNTDOWN_LEFT_FIRST - 2);
    EXPECT_EQ(count_of(wind, "[WIND] "), 11 + 4) << wind;
    for (int32_t orb : {1, 31, 301, 326, 329}) EXPECT_EQ(count_of(wind, "[WIND] orb=" + std::to_string(orb) + " "), 1) << orb;
    for (int32_t orb : {2, 30, 32, 325}) EXPECT_EQ(count_of(wind, "[WIND] orb=" + std::to_string(orb) + " "), 0) << orb;
}

// From frame 130 the figure's lift aims at the course's target: 2000 higher on the high
// courses (7 balloons left) than on the others; before it the lift stays 0.
TEST_F(StageTest, CountdownFigureLiftAimsHigherOnTheHighCourses) {
    auto lift_at = [this](int32_t balloons_left, int32_t frame) {
        SetUp();
        w_write16(WRAM_BASE + W_BALLOONS_LEFT, uint32_t(balloons_left));
        for (int32_t e = 0; e <= frame; e++) {
            dl_cursor_set(dl_packet_area(0));
            countdown_sweep(COUNTDOWN_LEFT_FIRST - e);
        }
        return w_cell(W_FIGURE_LIFT);
    };
    EXPECT_EQ(lift_at(7, 129), 0);
    EXPECT_EQ(lift_at(7, 130) - lift_at(0, 130), 2000 * 256);
}

// Course 3 through the fly-in: sounds 50, 3 and 51, the ramp, the countdown parameters,
// the speed floor of the descent, then the race at frame 900.
TEST_F(StageTest, CourseThreeFliesInIntoTheRace) {
    std::vector<int> approach_sound, chime, descent_sound;
    int32_t lowest_speed = INT32_MAX;
    int32_t mode = 0, free_frames = 0, release_counted = -1;  // the release frame's own count
    int32_t pitch = 0, pitch_step = 0;  // the largest pitch change of a frame on the chain
    int32_t anchor[3] = {};             // the chain's first point's rest place
    bool anchor_moved = false;
    int frames = race_from_sub_state_2(3, 1000, [&](int f) {
        if (mode == 1 && w_cell(W_FLYIN_MODE) == 1)
            pitch_step = std::max(pitch_step, std::abs(int32_t(int16_t(w_cell(W_PLAYER_PITCH) - pitch))));
        pitch = w_cell(W_PLAYER_PITCH);
        if (mode != 2 && w_cell(W_FLYIN_MODE) == 2) release_counted = (w_cell(W_FLYIN_FREE_FRAMES) >> 16) - free_frames;
        mode = w_cell(W_FLYIN_MODE);
        free_frames = w_cell(W_FLYIN_FREE_FRAMES) >> 16;
        int32_t c = w_cell(W_FLYIN_COUNTER);
        for (uint32_t a = 0; a < 3; a++) {
            const int32_t rest = w_cell(W_SPRING_POSITION + 4 * a + SPRING_TARGET1);
            if (c == 1) anchor[a] = rest;
            if (c > 1 && c <= FLYIN_DESCENT_FROM) anchor_moved = anchor_moved || rest != anchor[a];
        }
        if (c == 1 && playing(50)) approach_sound.push_back(f);
        if (c == 246 && playing(3)) chime.push_back(f);
        if (c == 541 && playing(51)) descent_sound.push_back(f);
        if (c > FLYIN_DESCENT_FROM && c < FLYIN_FRAMES) lowest_speed = std::min(lowest_speed, w_cell(W_PLAYER_SPEED));
    });
    EXPECT_EQ(frames, FLYIN_FRAMES);
    EXPECT_EQ(approach_sound.size(), 1u);
    EXPECT_EQ(chime.size(), 1u);
    EXPECT_EQ(descent_sound.size(), 1u);
    EXPECT_GE(lowest_speed, 3742);
    EXPECT_EQ(release_counted, 1) << "the frame the chain lets go is the first free frame";
    // On the chain the pitch eases a sixteenth of the way to the chain's slope.
    EXPECT_GT(pitch_step, 0);
    EXPECT_LE(pitch_step, 0x8000 / 16);
    EXPECT_FALSE(anchor_moved) << "the chain's points move, never their rest places";
    EXPECT_EQ(w_cell(W_COURSE_NUMBER), 3);
    EXPECT_EQ(w_cell(W_END_FLAG), 0);
    screen_frames(10);
    EXPECT_EQ(screen_sub_state(), 3);
}

// The descent's set-up turns collision back on, whatever the flag held on the way in:
// set on the approach, it stays set until the descent starts and is clear after.
TEST_F(StageTest, TheDescentTurnsCollisionBackOn) {
    int32_t held_before = -1, after = -1;
    race_from_sub_state_2(3, 1000, [&](int) {
        int32_t c = w_cell(W_FLYIN_COUNTER);
        if (c == FLYIN_DESCENT_FROM - 20) {
            w_cell_set(W_COLLISION_OFF, 1);
            wram_export();
        }
        if (c == FLYIN_DESCENT_FROM - 1) held_before = w_cell(W_COLLISION_OFF);
        if (c == FLYIN_DESCENT_FROM + 1) after = w_cell(W_COLLISION_OFF);
    });
    EXPECT_EQ(held_before, 1);
    EXPECT_EQ(after, 0);
}

// On the descent the pedals turn: the crank's angle is ten times its frame, every frame.
TEST_F(StageTest, TheDescentsCrankAngleFollowsItsFrame) {
    int turning = 0;
    race_from_sub_state_2(3, 1000, [&](int f) {
        if (w_cell(W_FLYIN_COUNTER) <= FLYIN_DESCENT_FROM) return;
        ASSERT_EQ(w_cell(W_CRANK_ANGLE), 10 * w_cell(W_CRANK_FRAME)) << f;
        turning += w_cell(W_CRANK_FRAME) != 0;
    });
    EXPECT_GT(turning, 0);
}

// Positions wrap at 32 bits as on the board: a course starting at an edge of the
// coordinate range runs its countdown figure and camera path (or its fly-in) and the
// first second of the race across the edge.
TEST_F(StageTest, ACourseStartAtTheCoordinateEdgeRunsIntoTheRace) {
    struct edge_case {
        int32_t course, x, y, z, pitch, heading;
        int limit;
    };
    const edge_case cases[] = {{0, INT32_MIN, INT32_MIN, INT32_MIN, 0, INT32_MIN, 400},
                               {0, INT32_MAX, INT32_MAX, INT32_MAX, INT32_MAX, INT32_MAX, 400},
                               {3, INT32_MAX, 260000, INT32_MIN, INT32_MIN, INT32_MAX, 1000}};
    for (const edge_case& c : cases) {
        SCOPED_TRACE(testing::Message() << "course " << c.course << " at " << c.x << "," << c.y << "," << c.z
                                        << " pitch " << c.pitch << " heading " << c.heading);
        screen_start();
        dl_cursor_set(dl_packet_area(0));
        const int32_t start[5] = {c.x, c.y, c.z, c.pitch, c.heading};
        for (uint32_t field = 0; field < 5; field++)
            bus_write32(ROM_COURSE_START + 4 * (4 * field + uint32_t(c.course)), uint32_t(start[field]));
        // The camera stays by the machine (across the edge from it at times), whatever
        // side of the edge the figure, the path and the fly-in put them on.
        int32_t camera_reach = 0;
        int frames = race_from_sub_state_2(c.course, c.limit, [&](int) {
            for (uint32_t axis = 0; axis < 3; axis += 2)
                camera_reach = std::max(camera_reach, wrap_abs(wrap_sub(w_cell(W_CAMERA_X + 4 * axis),
                                                                        w_cell(W_PLAYER_X + 4 * axis))));
        });
        EXPECT_EQ(frames, c.course == 0 ? 331 : FLYIN_FRAMES);
        EXPECT_LT(camera_reach, 0x100000);  // ten cells; off the grid the machine drifts
        // The race's first second runs on from there.
        screen_frames(60, screen_input{.pedal_counter = 600});
        EXPECT_EQ(screen_sub_state(), 3);
        EXPECT_TRUE(cursor_inside_dspram());
    }
}

TEST_F(StageTest, FlyInCountdownParametersAndRamp) {
    w_cell_set(W_GAME_STATE, 3);
    flyin_path_keys_set();
    std::vector<uint32_t> params;
    sound_record r;
    ASSERT_TRUE(sound_record_read(10, &r));
    for (int c = 0; c < FLYIN_FRAMES; c++) {
        w_cell_set(W_FLYIN_COUNTER, c);
        if (c < 700) continue;  // the descent's sounds only
        dl_cursor_set(dl_packet_area(0));
        stage_flyin_run();
        uint32_t after = 0;
        slot_param(r.param_slot, &after);
        int n = FLYIN_FRAMES - (c + 1);
        if (n % 60 == 0 && n <= 180) params.push_back(after);
    }
    EXPECT_EQ(params, (std::vector<uint32_t>{131, 132, 133, 134}));
    // The descent's second parameter ramps from 0 over its last 30 frames.
    ASSERT_TRUE(sound_record_read(51, &r));
    for (int c : {869, 870, 871}) {
        slot_param_set(r.slot2, 0x7777);
        w_cell_set(W_FLYIN_COUNTER, c);
        dl_cursor_set(dl_packet_area(0));
        stage_flyin_run();
        uint32_t ramp = 0;
        slot_param(r.slot2, &ramp);
        EXPECT_EQ(ramp, c == 869 ? 0x7777u : c == 870 ? 0u : 8u) << "counter " << c;
    }
    EXPECT_EQ(w_cell(W_GAME_SUB_STATE), 3);
}

// The approach's first frame: the chain laid from the first waypoint toward the second,
// the rider on it, level, facing along it.
TEST_F(StageTest, TheApproachStartsOnTheChainFacingTheSecondWaypoint) {
    constexpr uint32_t WAYPOINTS = 0x35D2C;
    w_cell_set(W_GAME_STATE, 3);
    w_cell_set(W_FLYIN_COUNTER, 0);
    w_cell_set(W_FLYIN_MODE, 0);
    w_cell_set(W_PLAYER_HEADING, 0x1234);
    w_cell_set(W_PLAYER_PITCH, 77);
    w_cell_set(W_PLAYER_ROLL, 55);
    w_write16(WRAM_BASE + W_POSE_FLAG, 0);
    for (uint32_t i = 0; i < FLYIN_CHAIN_POINTS; i++)  // an earlier fly-in's swing
        for (uint32_t a = 0; a < 3; a++) w_cell_set(chain_point(i, a) + SPRING_VELOCITY, 0x5A5A);
    stage_flyin_step();
    EXPECT_EQ(w_read16(WRAM_BASE + W_POSE_FLAG), 1u);  // the rider posed on the machine
    int32_t d[3];
    for (uint32_t a = 0; a < 3; a++) d[a] = int32_t(bus_read32(WAYPOINTS + 12 + 4 * a) - bus_read32(WAYPOINTS + 4 * a));
    EXPECT_NEAR(int16_t(w_cell(W_PLAYER_HEADING) - math_atan2(d[0], d[2])), 0, 8);
    EXPECT_EQ(w_cell(W_PLAYER_PITCH), 0);
    EXPECT_EQ(w_cell(W_PLAYER_ROLL), 0);
    // Point i of the chain rests i / 64 of the way from the first waypoint to the second,
    // still.
    for (uint32_t i = 0; i < FLYIN_CHAIN_POINTS; i++)
        for (uint32_t a = 0; a < 3; a++) {
            EXPECT_EQ(w_cell(chain_point(i, a) + SPRING_VELOCITY), 0) << "point " << i << " axis " << a;
            const int64_t from = int32_t(bus_read32(WAYPOINTS + 4 * a)), to = int32_t(bus_read32(WAYPOINTS + 12 + 4 * a));
            EXPECT_EQ(w_cell(W_SPRING_POSITION + 12 * i + 4 * a + SPRING_TARGET1), int32_t(from + (to - from) * i / 64))
                << "point " << i << " axis " << a;
        }
}

// The approach's first frame sets its node records' position and angles from their start
// tables only where the record lies wholly in work RAM, past its first byte.
TEST_F(StageTest, TheApproachSetsItsNodeRecordsOnlyInsideWorkRam) {
    const struct {
        uint32_t record;
        bool set;
    } rows[] = {{0, false}, {WRAM_SIZE - RIG_NODE_BYTES, true}, {WRAM_SIZE - RIG_NODE_BYTES + 4, false}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.record);
        SetUp();
        bus_write32(ROM_FLYIN_NODE_A, WRAM_BASE + r.record);
        for (uint32_t f = 0; f <= 6; f++) w_cell_set(r.record + NODE_FIELDS + 4 * f, 0x5A5A);
        w_cell_set(W_GAME_STATE, 3);
        w_cell_set(W_FLYIN_COUNTER, 0);
        w_cell_set(W_FLYIN_MODE, 0);
        stage_flyin_step();
        for (uint32_t f = 0; f <= 6; f++)  // the long after the six is not the table's
            EXPECT_EQ(w_cell(r.record + NODE_FIELDS + 4 * f),
                      r.set && f < 6 ? int32_t(bus_read32(ROM_FLYIN_NODE_A_START + 4 * f)) : 0x5A5A)
                << f;
    }
}

// The rider pedals (8 a frame) from the chain's second mode on; still on the first, not.
// The approach's rig and props run as course 0's.
TEST_F(StageTest, TheApproachRiderPedalsFromModeOne) {
    for (int32_t mode : {0, 1, 2}) {
        SCOPED_TRACE(mode);
        SetUp();
        w_cell_set(W_GAME_STATE, 3);
        w_cell_set(W_FLYIN_COUNTER, 300);
        w_cell_set(W_FLYIN_MODE, mode);
        w_cell_set(W_PEDAL_DELTA, 5);
        w_cell_set(W_COURSE_NUMBER, 3);
        stage_flyin_step();
        EXPECT_EQ(w_cell(W_PEDAL_DELTA), mode >= 1 ? 8 : 0);
        EXPECT_EQ(w_cell(W_COURSE_NUMBER), 0);
    }
}

// On the chain (mode 1) the rider sits on its ridden point (4), unrolled, facing the
// waypoints' midpoint; the speed is the size of that point's velocity (x, z, y) and the
// lamps' flight word that of its force, both 0 without an x part.
TEST_F(StageTest, OnTheChainTheRiderTakesTheRiddenPointsPlaceAndSpeed) {
    const struct {
        int32_t vx, vy, vz;
    } rows[] = {{48000, 0, 0}, {48000, 20000, 30000}, {0, 20000, 48000}};
    for (const auto& r : rows) {
        SCOPED_TRACE(testing::Message() << r.vx << "," << r.vy << "," << r.vz);
        SetUp();
        chain_still(1, 4096);  // 4096: no lift
        const int32_t v0[3] = {r.vx, r.vy, r.vz};
        for (uint32_t a = 0; a < 3; a++) {
            w_cell_set(chain_point(4, a) + SPRING_VELOCITY, v0[a]);
            w_cell_set(W_PLAYER_X + 4 * a, -1);
        }
        w_cell_set(W_PLAYER_HEADING, 0x1234);
        w_cell_set(W_PLAYER_ROLL, 55);
        w_cell_set(W_LAMP_FLIGHT_WORD, 77);
        stage_flyin_step();
        ASSERT_EQ(w_cell(W_FLYIN_MODE), 1);
        int32_t p[3], v[3], f[3];
        for (uint32_t a = 0; a < 3; a++) {
            p[a] = w_cell(chain_point(4, a));
            v[a] = w_cell(chain_point(4, a) + SPRING_VELOCITY);
            f[a] = w_cell(uint32_t(int32_t(chain_point(4, a)) + SPRING_FORCE));
            EXPECT_EQ(w_cell(W_PLAYER_X + 4 * a), p[a]) << a;
        }
        const bool sized = r.vx != 0;
        EXPECT_EQ(w_cell(W_PLAYER_SPEED), sized ? angle_from_components(v[0], v[2], v[1], 0) : 0);
        EXPECT_EQ(w_cell(W_LAMP_FLIGHT_WORD), sized ? angle_from_components(f[0], f[2], f[1], 0) : 0);
        if (sized) {
            EXPECT_NE(w_cell(W_PLAYER_SPEED), 0);
        }
        auto waypoint = [](uint32_t k) { return int64_t(int32_t(bus_read32(ROM_FLYIN_WAYPOINTS + 4 * k))); };
        EXPECT_EQ(w_cell(W_PLAYER_HEADING),
                  math_atan2(int32_t(waypoint(0) + waypoint(3) - 2 * int64_t(p[0])),
                             int32_t(waypoint(2) + waypoint(5) - 2 * int64_t(p[2]))));
        EXPECT_EQ(w_cell(W_PLAYER_ROLL), 0);
    }
}

// Only on the chain (mode 1) does the rider's speed lift it: (speed x 39226 - 160669696)
// / 4096 upward, 39226 at speed 8192, a sixtieth of it into each point's velocity. Until the
// release the point before the ridden one hangs loosely (pulls 4 and 128 against 3328).
TEST_F(StageTest, TheChainLiftsAndHoldsItsFourthPointLooselyUntilTheRelease) {
    for (int32_t mode : {1, 2}) {
        SCOPED_TRACE(mode);
        SetUp();
        chain_still(mode, 8192);
        stage_flyin_step();
        for (uint32_t i = 1; i < FLYIN_CHAIN_POINTS; i++)
            EXPECT_EQ(w_cell(chain_point(i, 1) + SPRING_VELOCITY), mode == 1 ? 39226 / 60 : 0) << i;
        // The fourth point 128 back from its rest place and the ridden point.
        SetUp();
        chain_still(mode, 4096);
        w_cell_set(chain_point(3, 0), 120000 - 128);
        stage_flyin_step();
        EXPECT_EQ(w_cell(uint32_t(int32_t(chain_point(3, 0)) + SPRING_FORCE)),
                  mode == 1 ? (128 * 4 + 128 * 128) / 128 : 2 * 128 * 3328 / 128);
    }
}

// The chain lets go once the ridden point's lead (its x velocity x 168 / 512) falls below
// the bend about it ((x5 + x3 - 2 x4) x 3328 / 128): mode 2 from this frame (its number
// in the release word's high half), the second wing set, the pitch velocity cleared and
// the pitch kept. The fourth point 128 ahead bends the chain; 128 back, not.
TEST_F(StageTest, TheChainReleasesTheRiderOnceItsLeadFallsBelowItsBend) {
    for (int32_t ahead : {128, -128}) {
        SCOPED_TRACE(ahead);
        SetUp();
        chain_still(1, 4096);
        w_cell_set(chain_point(3, 0), 120000 + ahead);
        w_cell_set(W_FLYIN_RELEASE_FRAME, 0xABCD);
        w_cell_set(W_FLYIN_PITCH_VELOCITY, 5555);
        w_cell_set(W_FLYIN_RELEASE_PITCH, 77);
        w_cell_set(W_WING_SET, 0);
        stage_flyin_step();
        const bool released = ahead > 0;
        EXPECT_EQ(w_cell(W_FLYIN_MODE), released ? 2 : 1);
        EXPECT_EQ(w_cell(W_FLYIN_RELEASE_FRAME), released ? 300 << 16 | 0xABCD : 0xABCD);
        EXPECT_EQ(w_cell(W_WING_SET), released ? 1 : 0);
        EXPECT_EQ(w_cell(W_FLYIN_PITCH_VELOCITY), released ? 0 : 5555);
        EXPECT_EQ(w_cell(W_FLYIN_RELEASE_PITCH), released ? w_cell(W_PLAYER_PITCH) : 77);
    }
}

// Released (mode 2), the pitch velocity eases the pitch toward 0x3000: it gains
// ((0x3000 - pitch) (v + 768) - velocity x 192) / 256, v = free frames x 3328 / (540 -
// the release frame) (free frames x 3328 from a release on 540), held to 32 bits; the
// pitch moves by the velocity / 1024 rounded down, and the rider along the new pitch and
// the heading by a sixteenth of the speed.
TEST_F(StageTest, FreeFlightEasesThePitchTowardItsOwn) {
    const struct {
        int32_t free_frames, released, velocity, pitch, velocity_after, pitch_after;
    } rows[] = {
        {10, 250, 0, 8192, 14112, 8192 + 13},              // v = 33280 / 290 = 114
        {10, 540, 0, 8192, 544768, 8192 + 532},            // v = 33280
        {0, 250, 40000, 0x3000, 10000, 0x3000 + 9},        // no pull: the velocity a quarter
        {0, 250, -40000, 0x3000, -10000, 0x3000 - 10},     // rounded down
        {10, 250, INT32_MAX, -2000000000, INT32_MAX, -2000000000 + (INT32_MAX >> 10)},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(testing::Message() << r.free_frames << " " << r.released << " " << r.velocity << " " << r.pitch);
        SetUp();
        flyin_at(300);
        w_cell_set(W_FLYIN_MODE, 2);
        w_cell_set(W_PLAYER_SPEED, 0x4000);
        w_cell_set(W_PLAYER_HEADING, 0x2000);
        const int32_t start[3] = {100000, 310000, 205000};  // short of the terrain stage's x
        for (uint32_t a = 0; a < 3; a++) w_cell_set(W_PLAYER_X + 4 * a, start[a]);
        w_cell_set(W_FLYIN_FREE_FRAMES, r.free_frames << 16);
        w_cell_set(W_FLYIN_RELEASE_FRAME, r.released << 16);
        w_cell_set(W_FLYIN_PITCH_VELOCITY, r.velocity);
        w_cell_set(W_PLAYER_PITCH, r.pitch);
        w_cell_set(W_LAMP_FLIGHT_WORD, 77);
        stage_flyin_step();
        EXPECT_EQ(w_cell(W_FLYIN_PITCH_VELOCITY), r.velocity_after);
        EXPECT_EQ(w_cell(W_PLAYER_PITCH), r.pitch_after);
        EXPECT_EQ(w_cell(W_LAMP_FLIGHT_WORD), 0);
        int32_t d[3];
        angles_to_vector(r.pitch_after, 0x2000, 0x4000 >> 4, d, d + 1, d + 2);
        for (uint32_t a = 0; a < 3; a++) EXPECT_EQ(w_cell(W_PLAYER_X + 4 * a), start[a] + d[a]) << a;
    }
}

// A part a frame draws: its emitter and the fewest words its packets take.
struct frame_part {
    const char* name;
    void (*emit)();
    size_t more_than;
};

// What the part emits for the state the frame left stands in the frame's list, from..to.
void expect_part_in_frame(const frame_part& p, const int32_t* from, const int32_t* to) {
    int32_t* part_from = dl_cursor_get();
    p.emit();
    const std::vector<int32_t> part(part_from, dl_cursor_get());
    ASSERT_GT(part.size(), p.more_than);
    EXPECT_NE(std::search(from, to, part.begin(), part.end()), to);
}

// The approach draws its props as course 0's, from the camera it has just moved, and
// poses the rider on the machine: what the props walk and the rig emit for the state the
// frame left stands in the frame's list.
TEST_F(StageTest, TheApproachDrawsCourseZerosPropsAndTheRidersNodes) {
    const frame_part parts[] = {
        {"props", terrain_props_dispatch, 6},  // the header and an entry at least
        {"rider", player_rig_node_words, 24},  // one node's packet at least
        {"nodes", [] {  // the two ridden nodes, then the plain header
             for (uint32_t node : SYNTH_FLYIN_NODES) dl_model_from_object34(node, 21299);
             w_cell_set(W_DL_LAST_HEADER, 0);
             dl_header_8002_put(0);
         },
         8},
    };
    for (const auto& p : parts) {
        SCOPED_TRACE(p.name);
        SetUp();
        flyin_at(300);
        w_cell_set(W_GAME_STATE, 3);
        w_cell_set(W_FLYIN_MODE, 2);
        w_cell_set(W_PLAYER_SPEED, 0);
        w_cell_set(W_COURSE_NUMBER, 0);
        const int32_t* from = dl_cursor_get();
        stage_flyin_step();
        expect_part_in_frame(p, from, dl_cursor_get());
    }
}

// Past x 106480 the approach runs the probes with the rider: probe 0 then stands where the
// rider does. Short of it the probes keep what they held.
TEST_F(StageTest, TheApproachRunsTheProbesOnlyPastTheRelease) {
    constexpr int32_t RELEASE = 106480, HELD = 0x5A5A;
    for (int32_t x : {RELEASE - 0x10000, RELEASE + 0x10000}) {
        SCOPED_TRACE(x);
        SetUp();
        flyin_at(300);
        w_cell_set(W_FLYIN_MODE, 2);
        w_cell_set(W_PLAYER_SPEED, 0);
        w_cell_set(W_PLAYER_X, x);
        w_cell_set(probe_field(0, PROBE_POS), HELD);
        stage_flyin_step();
        ASSERT_EQ(w_cell(W_PLAYER_X) > RELEASE, x > RELEASE);
        EXPECT_EQ(w_cell(probe_field(0, PROBE_POS)), x > RELEASE ? w_cell(W_PLAYER_X) : HELD);
    }
}

// The stage debug switch logs the approach on every 20th frame: its frame and mode, the
// rider, the camera and the ridden point in one "[FLYIN] " line; off, nothing.
TEST_F(StageTest, StageDebugSwitchLogsTheApproachEveryTwentiethFrame) {
    const auto approach_log = [](bool on) {
        if (on) setenv("SKYVOLTA_STAGEDBG", "1", 1);
        testing::internal::CaptureStdout();
        for (int32_t counter : {19, 20, 21, 40}) {
            w_cell_set(W_GAME_STATE, 3);
            w_cell_set(W_FLYIN_COUNTER, counter);
            w_cell_set(W_FLYIN_MODE, 2);
            w_cell_set(W_PLAYER_SPEED, 0);
            dl_cursor_set(dl_packet_area(0));
            stage_flyin_step();
        }
        unsetenv("SKYVOLTA_STAGEDBG");
        return testing::internal::GetCapturedStdout();
    };
    const std::string log = approach_log(true);
    EXPECT_EQ(count_of(log, "[FLYIN] "), 2) << log;
    for (const char* frame : {"[FLYIN] t=20 mode=2 ", "[FLYIN] t=40 mode=2 "}) EXPECT_EQ(count_of(log, frame), 1) << frame;
    EXPECT_EQ(approach_log(false).find("[FLYIN]"), std::string::npos);
}

// The approach camera eases toward its high point from a height of 185107 up, toward a
// blend of the low and high points below it.
TEST_F(StageTest, TheApproachCameraTakesTheHighPointFromItsHeight) {
    auto camera_from = [this](int32_t height) {
        SetUp();
        w_cell_set(W_GAME_STATE, 3);
        w_cell_set(W_FLYIN_COUNTER, 300);
        w_cell_set(W_FLYIN_MODE, 2);
        w_cell_set(W_PLAYER_SPEED, 0);  // released and standing still
        w_cell_set(W_PLAYER_X, 0);
        w_cell_set(W_PLAYER_Y, height);
        w_cell_set(W_PLAYER_Z, 0);
        for (uint32_t a = 0; a < 3; a++) w_cell_set(W_CAMERA_X + 4 * a, 0);
        stage_flyin_step();
        return std::vector<int32_t>{w_cell(W_CAMERA_X), w_cell(W_CAMERA_Y), w_cell(W_CAMERA_Z)};
    };
    EXPECT_EQ(camera_from(185107), camera_from(185108));
    EXPECT_NE(camera_from(185106), camera_from(185107));
}

// The approach's object lists run until a negative x (an object at x 0 is drawn). The
// turned objects face the player, at most 0x2000 either way, on the counter's animation
// frame; the camera-facing ones take the camera's heading and their model offset word;
// none is pitched or rolled. The approach also works out the wings and marks its
// terrain's chunk slot.
TEST_F(StageTest, TheApproachObjectListsRunToANegativeXAndTurn) {
    struct object {
        int32_t x, y, z, model;
    };
    // Seen from the player at (120000, 310000, 205000): one nearly ahead, one far to
    // each side (clamped), the last at x 0.
    const object turned[] = {{121000, 300000, 200000, 1900},
                             {180000, 300000, 204000, 1910},
                             {0, 300000, 206000, 1920}};
    const object facing[] = {{118000, 305000, 201000, 1930}, {0, 305000, 202000, 1940}};
    auto put = [](uint32_t at, const object* list, uint32_t n) {
        for (uint32_t i = 0; i < n; i++) {
            const int32_t record[5] = {list[i].x, list[i].y, list[i].z, list[i].model, 1};
            for (uint32_t k = 0; k < 5; k++) bus_write32(at + 20 * i + 4 * k, uint32_t(record[k]));
        }
        bus_write32(at + 20 * n, 0xFFFFFFFFu);
    };
    put(ROM_FLYIN_OBJECTS_TURNED, turned, 3);
    put(ROM_FLYIN_OBJECTS_FACING, facing, 2);
    w_cell_set(W_GAME_STATE, 3);
    w_cell_set(W_FLYIN_COUNTER, 300);
    w_cell_set(W_FLYIN_MODE, 2);
    w_cell_set(W_PLAYER_SPEED, 0);  // released and standing still
    w_cell_set(W_PLAYER_X, 120000);
    w_cell_set(W_PLAYER_Y, 310000);
    w_cell_set(W_PLAYER_Z, 205000);
    for (uint32_t i = 0; i < 6; i++) w_cell_set(W_WING_SCALE + 4 * i, 0x5555);
    w_cell_set(W_CHUNK_SLOTS + 35, 0);
    int32_t* from = dl_cursor_get();
    stage_flyin_step();
    int32_t* to = dl_cursor_get();
    // An object's 11-word entry: found by its place relative to the camera.
    auto entry = [&](const object& o) -> const int32_t* {
        for (const int32_t* e = from; e + 11 <= to; e++)
            if (e[1] == dl_relative_x(o.x) && e[2] == dl_relative_y(o.y) && e[3] == dl_relative_z(o.z)) return e;
        return nullptr;
    };
    auto heading_of = [](const int32_t* e, int32_t heading) {
        int32_t pair[2];
        dl_rotation_pair(heading, pair);
        return e[6] == pair[0] && e[7] == pair[1];
    };
    // Neither list pitches nor rolls its objects: both pairs are angle 0's, then a 0 word.
    auto upright = [](const int32_t* e) {
        int32_t level[2];
        dl_rotation_pair(0, level);
        return std::vector<int32_t>(e + 4, e + 6) == std::vector<int32_t>(level, level + 2) &&
               std::vector<int32_t>(e + 8, e + 11) == std::vector<int32_t>{level[0], level[1], 0};
    };
    const int32_t frame = ((300 + 8) >> 3) & 7;
    for (const object& o : turned) {
        SCOPED_TRACE(o.model);
        const int32_t* e = entry(o);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e[0], o.model + frame);
        int32_t toward = int16_t(math_atan2(120000 - o.x, 205000 - o.z));
        EXPECT_TRUE(heading_of(e, std::clamp(toward, -0x2000, 0x2000))) << toward;
        EXPECT_TRUE(upright(e));
    }
    EXPECT_NE(int16_t(math_atan2(120000 - turned[1].x, 205000 - turned[1].z)),
              std::clamp<int32_t>(int16_t(math_atan2(120000 - turned[1].x, 205000 - turned[1].z)), -0x2000, 0x2000));
    // The camera-facing ones are turned by the negated camera heading, as the world's
    // objects are; its word sits in the upper half of W 0x16670.
    int32_t camera_heading = -w_cell(W_CAMERA_HEADING) & 0xFFFF;
    EXPECT_NE(int16_t(camera_heading), 0);
    EXPECT_NE(int16_t(camera_heading), -0x8000);  // a heading its own negation would hide
    EXPECT_EQ(w_word(W_OBJECT_CAMERA_HEADING), camera_heading);
    for (const object& o : facing) {
        SCOPED_TRACE(o.model);
        const int32_t* e = entry(o);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e[0], o.model + int16_t(bus_read16(ROM_FLYIN_MODEL_OFFSETS)));
        EXPECT_TRUE(heading_of(e, camera_heading));
        EXPECT_TRUE(upright(e));
    }
    // Each list opens with its header and its object bank.
    for (auto [o, bank] : {std::pair{turned[0], -0x10000}, std::pair{facing[0], -0x20000}}) {
        const int32_t* e = entry(o);
        ASSERT_NE(e, nullptr);
        ASSERT_GE(e - 6, from);
        EXPECT_EQ(std::vector<int32_t>(e - 6, e), (std::vector<int32_t>{0x8002, 0, DL_LINK, 3, bank, DL_END})) << bank;
    }
    // The landmark stands among them, and the objects face the camera's heading.
    const int32_t landmark[3] = {dl_relative_x(345938), dl_relative_y(99949), dl_relative_z(473686)};
    EXPECT_NE(std::search(from, to, std::begin(landmark), std::end(landmark)), to);
    EXPECT_EQ(w_cell(W_OBJECT_HEADING), math_sin(camera_heading));
    EXPECT_EQ(w_cell(W_OBJECT_HEADING + 4), math_cos(camera_heading));
    for (uint32_t i = 0; i < 6; i++) EXPECT_NE(w_cell(W_WING_SCALE + 4 * i), 0x5555) << i;
    EXPECT_EQ(w_cell(W_CHUNK_SLOTS + 35), 4);
    EXPECT_EQ(w_cell(W_DL_LAST_BANK), -0x20000);  // the facing list's bank is left open
    // The chain's four links, each drawn from both its ends (model 590).
    int links = 0;
    for (const int32_t* e = from; e + 3 <= to; e++) links += e[0] == 0x800A && e[1] == 590 && e[2] == 3;
    EXPECT_EQ(links, 8);
}

// A list without a negative x runs to its end address: the record ending exactly there is
// drawn, the one after it is not.
TEST_F(StageTest, TheApproachDrawsTheRecordEndingAtItsListsEnd) {
    constexpr uint32_t RECORD = 20;
    for (uint32_t at = ROM_FLYIN_OBJECTS_TURNED; at + RECORD <= ROM_FLYIN_OBJECTS_TURNED_END + RECORD; at += RECORD) {
        const bool last = at + RECORD == ROM_FLYIN_OBJECTS_TURNED_END, after = at == ROM_FLYIN_OBJECTS_TURNED_END;
        const int32_t record[5] = {last ? 123457 : after ? 123461 : 1000, 300000, 200000, 1900, 1};
        for (uint32_t k = 0; k < 5; k++) bus_write32(at + 4 * k, uint32_t(record[k]));
    }
    bus_write32(ROM_FLYIN_OBJECTS_FACING, 0xFFFFFFFFu);  // the facing list stays empty
    w_cell_set(W_GAME_STATE, 3);
    w_cell_set(W_FLYIN_MODE, 2);
    w_cell_set(W_PLAYER_X, 120000);
    w_cell_set(W_PLAYER_Y, 310000);
    w_cell_set(W_PLAYER_Z, 205000);
    int32_t* from = dl_cursor_get();
    stage_flyin_step();
    int32_t* to = dl_cursor_get();
    auto drawn = [&](int32_t x) {
        for (const int32_t* e = from; e + 11 <= to; e++)
            if (e[1] == dl_relative_x(x) && e[2] == dl_relative_y(300000) && e[3] == dl_relative_z(200000)) return true;
        return false;
    };
    EXPECT_TRUE(drawn(1000));
    EXPECT_TRUE(drawn(123457));
    EXPECT_FALSE(drawn(123461));
}

// The approach terrain draws at most 1024 cell words under its own header: an end marker
// after them is never reached. The long list runs over the object lists, whose first x words (cell words 32 and
// 124) are made negative to end them at once.
TEST_F(StageTest, TheApproachTerrainDrawsAtMost1024Cells) {
    constexpr uint32_t CELLS = 0x35D54;
    for (uint32_t k = 0; k < 1026; k++) bus_write16(CELLS + 2 * k, 0);
    bus_write16(CELLS + 2 * 32, 0x8000);
    bus_write16(CELLS + 2 * 124, 0x8000);
    bus_write16(CELLS + 2 * 1023, 999);
    bus_write16(CELLS + 2 * 1024, 1000);
    bus_write16(CELLS + 2 * 1025, 0xFFFF);
    w_cell_set(W_GAME_STATE, 3);
    w_cell_set(W_FLYIN_MODE, 2);
    w_cell_set(W_PLAYER_X, 120000);
    w_cell_set(W_PLAYER_Y, 310000);
    w_cell_set(W_PLAYER_Z, 205000);
    w_cell_set(W_DL_LAST_HEADER, 0);  // as each frame starts
    const int32_t* from = dl_cursor_get();
    stage_flyin_step();
    const int32_t* to = dl_cursor_get();
    const int32_t x = int32_t(bus_read32(0x35D44)), y = int32_t(bus_read32(0x35D48)), z = int32_t(bus_read32(0x35D4C));
    const int32_t model = int32_t(bus_read32(0x35D50));
    auto drawn = [&](int32_t u) {
        const int32_t entry[4] = {model + u, (u & 7) * CELL_SIZE + x - w_cell(W_CAMERA_X) + 0xC000,
                                  y - w_cell(W_CAMERA_Y), (u / 8) * CELL_SIZE + z - w_cell(W_CAMERA_Z) + 0xC000};
        return std::search(from, to, std::begin(entry), std::end(entry)) != to;
    };
    EXPECT_TRUE(drawn(999));
    EXPECT_FALSE(drawn(1000));
    const int32_t first[6] = {0x8000, dl_header_prio(), model, x - w_cell(W_CAMERA_X) + 0xC000, y - w_cell(W_CAMERA_Y),
                              z - w_cell(W_CAMERA_Z) + 0xC000};
    EXPECT_NE(std::search(from, to, std::begin(first), std::end(first)), to);
}

// The terrain stage and the probes follow the rider only once past x 106480.
TEST_F(StageTest, TheTerrainStageFollowsFromPastTheReleaseX) {
    for (int32_t x : {106480, 106481}) {
        SCOPED_TRACE(x);
        SetUp();
        w_cell_set(W_GAME_STATE, 3);
        w_cell_set(W_FLYIN_COUNTER, 300);
        w_cell_set(W_FLYIN_MODE, 2);
        w_cell_set(W_PLAYER_SPEED, 0);
        w_cell_set(W_PLAYER_X, x);
        w_cell_set(W_PLAYER_Y, 300000);
        w_cell_set(W_PLAYER_Z, 200000);
        w_cell_set(W_LOADED_CELL, 77);
        stage_flyin_step();
        EXPECT_EQ(w_cell(W_LOADED_CELL), x > 106480 ? w_cell(W_PLAYER_CELL) : 77);
    }
}

// A counter left at 900 or more by an earlier fly-in ends the fly-in at once.
TEST_F(StageTest, FlyInCounterPastTheEndFinishes) {
    // It runs the fly-in's last frame as that frame would run.
    auto last_frame = [this](int32_t counter) {
        SetUp();
        flyin_at(counter);
        stage_flyin_run();
        return std::vector<int32_t>{w_cell(W_FLYIN_COUNTER), w_cell(W_CAMERA_X), w_cell(W_CAMERA_Y),
                                    w_cell(W_CAMERA_Z), w_cell(W_PLAYER_PITCH)};
    };
    EXPECT_EQ(last_frame(5000), last_frame(FLYIN_FRAMES - 1));
    EXPECT_EQ(last_frame(FLYIN_FRAMES), last_frame(FLYIN_FRAMES - 1));
    SetUp();
    flyin_at(5000);
    w_cell_set(W_END_FLAG, 1);
    w_word_set(W_HIT_TIMER, 9);
    stage_flyin_run();
    EXPECT_EQ(w_cell(W_GAME_SUB_STATE), 0);
    EXPECT_EQ(w_word(W_HIT_TIMER), 0);  // the race's animation loaded afresh
    EXPECT_EQ(w_cell(W_RIG_FLAG), 1);  // the loaded animation counts as played
    EXPECT_EQ(w_cell(W_END_FLAG), 0);
    w_cell_set(W_FLYIN_CRANK, 77);
    flyin_path_keys_set();
    EXPECT_EQ(w_cell(W_FLYIN_COUNTER), 0);
    EXPECT_EQ(w_cell(W_FLYIN_CRANK), 0);  // the last of the keys
}

// The approach fades the picture in by 8 a frame, never below 0; the descent's first
// frame clears the fade, raises its flags and fades toward white (255), later frames
// leave all three alone.
TEST_F(StageTest, FlyInFadeStepsDownUntilTheDescentClearsIt) {
    struct {
        int32_t counter, fade, fade_after, flags_after, colour_after;
    } const rows[] = {{FLYIN_DESCENT_FROM - 1, 100, 92, 7, 7},
                      {FLYIN_DESCENT_FROM - 1, 5, 0, 7, 7},
                      {FLYIN_DESCENT_FROM, 100, 0, 1, 255},
                      {FLYIN_DESCENT_FROM + 1, 100, 100, 7, 7}};
    for (const auto& r : rows) {
        SCOPED_TRACE(testing::Message() << r.counter << " " << r.fade);
        SetUp();
        flyin_at(r.counter);
        w_cell_set(W_FADE_AMOUNT, r.fade);
        w_cell_set(W_FADE_FLAGS, 7);
        fade_colour_set(7);
        stage_flyin_run();
        EXPECT_EQ(w_cell(W_FADE_AMOUNT), r.fade_after);
        EXPECT_EQ(w_cell(W_FADE_FLAGS), r.flags_after);
        for (uint32_t c = 0; c < 3; c++) EXPECT_EQ(w_cell(W_FADE_RED + 2 * c), r.colour_after) << c;
    }
}

// Each sound of the fly-in starts on its own frame only: the approach's on the first, the
// chime on 245, the descent's on the descent's first, and the countdown on the marks of
// the last three seconds (180, 120, 60 and 0 frames left), not on the one at 240.
TEST_F(StageTest, FlyInSoundsStartOnTheirFramesOnly) {
    constexpr int32_t APPROACH = 50, CHIME = 3, DESCENT = 51, COUNTDOWN = 10, NONE = -1;
    const struct {
        int32_t counter, sound;
    } rows[] = {{0, APPROACH},
                {1, NONE},
                {244, NONE},
                {245, CHIME},
                {246, NONE},
                {FLYIN_DESCENT_FROM - 1, NONE},
                {FLYIN_DESCENT_FROM, DESCENT},
                {FLYIN_DESCENT_FROM + 1, NONE},
                {FLYIN_FRAMES - 241, NONE},
                {FLYIN_FRAMES - 181, COUNTDOWN},
                {FLYIN_FRAMES - 1, COUNTDOWN}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.counter);
        SetUp();
        flyin_at(r.counter);
        w_cell_set(W_FLYIN_MODE, 2);
        for (int32_t id : {APPROACH, CHIME, DESCENT, COUNTDOWN}) screen_sound_clear(id);
        stage_flyin_run();
        for (int32_t id : {APPROACH, CHIME, DESCENT, COUNTDOWN})
            EXPECT_EQ(screen_sound_started(id), id == r.sound) << id;
    }
}

// The area sounds hear the descent's speed (as the frame leaves it) as at most 0x3800: the
// speed sound's parameter is that speed's; the player keeps the speed itself.
TEST_F(StageTest, FlyInAreaSoundsHearTheSpeedAtMost0x3800) {
    constexpr int32_t HEARD_MAX = 0x3800, SPEED_BASE = 3703, SPEED_SPAN = 11851;
    for (int32_t speed : {0x3000, 0x6000}) {
        SCOPED_TRACE(speed);
        SetUp();
        w_cell_set(W_GAME_STATE, 3);
        flyin_path_keys_set();
        w_cell_set(W_FLYIN_COUNTER, FLYIN_DESCENT_FROM + 10);
        w_cell_set(W_PLAYER_SPEED, speed);
        slot_param_set(7, 0xBEEF);
        stage_flyin_run();
        const int32_t kept = w_cell(W_PLAYER_SPEED);
        EXPECT_EQ(kept > HEARD_MAX, speed > HEARD_MAX) << kept;
        uint32_t heard = 0;
        ASSERT_TRUE(slot_param(7, &heard));
        const int32_t s = std::clamp(std::min(kept, HEARD_MAX) - SPEED_BASE, 0, SPEED_SPAN);
        EXPECT_EQ(heard, uint32_t(0x1400 + s * 5376 / SPEED_SPAN));
    }
}

// The approach (its chain's four links drawn from both ends, model 590) runs up to the
// frame before the descent; the descent's first frame draws none of it.
TEST_F(StageTest, TheApproachDrawsUntilTheDescentsFirstFrame) {
    for (int32_t counter : {FLYIN_DESCENT_FROM - 1, FLYIN_DESCENT_FROM}) {
        SCOPED_TRACE(counter);
        SetUp();
        flyin_at(counter);
        w_cell_set(W_FLYIN_MODE, 2);
        int32_t* from = dl_packet_area(0);
        dl_cursor_set(from);
        stage_flyin_run();
        int links = 0;
        for (const int32_t* e = from; e + 3 <= dl_cursor_get(); e++) links += e[0] == 0x800A && e[1] == 590 && e[2] == 3;
        EXPECT_EQ(links, counter < FLYIN_DESCENT_FROM ? 8 : 0);
    }
}

// Each fly-in frame opens its display list afresh: the last frame's header and object bank
// change nothing it draws.
TEST_F(StageTest, EachFlyInFrameStartsItsHeadersAndBanksAfresh) {
    for (int32_t counter : {300, FLYIN_DESCENT_FROM + 10}) {
        SCOPED_TRACE(counter);
        auto drawn = [&](int32_t last_header, int32_t last_bank) {
            SetUp();
            flyin_at(counter);
            w_cell_set(W_FLYIN_MODE, 2);
            w_cell_set(W_DL_LAST_HEADER, last_header);
            w_cell_set(W_DL_LAST_BANK, last_bank);
            int32_t* from = dl_packet_area(0);
            dl_cursor_set(from);
            stage_flyin_run();
            return std::vector<int32_t>(from, dl_cursor_get());
        };
        EXPECT_EQ(drawn(0x8000, -0x10000), drawn(0, 0));
    }
}

// The caption starts on frame 424: its first block's tiles (at tile 416) and colours are
// loaded on that frame, and drawn on the next.
TEST_F(StageTest, TheCaptionStartsOnFrame424) {
    for (int32_t counter : {423, 424}) {
        SCOPED_TRACE(counter);
        SetUp();
        flyin_at(counter);
        w_cell_set(W_FLYIN_MODE, 2);
        std::memset(CGRAM + 128 * 416, 0xEE, 128 * 4);
        uint8_t* bank7 = palette_ram + 0x7F00 + 16 * 7;  // its colours, in bank 7 of group 127
        std::memset(bank7, 0xEE, 16);
        stage_flyin_run();
        EXPECT_EQ(std::count(CGRAM + 128 * 416, CGRAM + 128 * 420, 0xEE) == 128 * 4, counter < 424);
        EXPECT_EQ(std::count(bank7, bank7 + 16, 0xEE) == 16, counter < 424);
    }
    w_write16(WRAM_BASE + W_CAPTION_COLUMN, 10);
    w_write16(WRAM_BASE + W_CAPTION_ROW, 12 << 8);
    stage_flyin_run();  // frame 425: the caption's first drawing
    EXPECT_EQ(screen_text_cell(10, 12) >> 12, 8);
}

// Once released (mode 2) the approach counts its free frames in the high word of their
// long; the low word stays as it was.
TEST_F(StageTest, FreeFlightCountsItsFramesInTheHighWord) {
    flyin_at(300);
    w_cell_set(W_FLYIN_MODE, 2);
    w_cell_set(W_FLYIN_FREE_FRAMES, 5 << 16 | 0x1234);
    w_cell_set(W_FLYIN_RELEASE_FRAME, 250 << 16);
    stage_flyin_run();
    EXPECT_EQ(w_cell(W_FLYIN_FREE_FRAMES), 6 << 16 | 0x1234);
}

// The fly-in's last 179 frames show the seconds left as a digit sprite: none with 180
// frames left, digit 2 with 179, digit 0 with 1.
TEST_F(StageTest, FlyInShowsTheSecondsLeftBelowThreeSeconds) {
    struct {
        int32_t counter;
        std::vector<int32_t> digits;
    } const rows[] = {{FLYIN_FRAMES - 181, {}}, {FLYIN_FRAMES - 180, {339 + 2}}, {FLYIN_FRAMES - 2, {339}}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.counter);
        SetUp();
        flyin_at(r.counter);
        sprites_clear();
        stage_flyin_run();
        EXPECT_EQ(w_cell(W_FLYIN_FRAMES_LEFT), FLYIN_FRAMES - r.counter - 1);
        std::vector<int32_t> digits;
        for (const sprite_made& m : sprites_made())
            if (m.tile >= 339 && m.tile <= 342) digits.push_back(m.tile);
        EXPECT_EQ(digits, r.digits);
    }
}

// The start lamp blinks the fly-in's pattern (shown with debug DIP switch 5 after the
// lamp's label): 0 before frame 220, then 6 stepping down as the descent nears, or the
// player's speed / 1536 (at most 6) when that is higher.
TEST_F(StageTest, TheFlyInLampPatternStepsDownTowardTheDescent) {
    struct {
        int32_t counter, speed, pattern;
    } const rows[] = {{219, 0, 0}, {220, 0, 6}, {300, 0, 6}, {356, 0, 5}, {400, 0, 5},
                      {400, 1536 * 6, 6}, {400, 1536 * 9, 6}, {220, 1536 * 7, 6}};
    const int label = int(std::strlen(SYNTH_LAMP_LABEL));
    for (const auto& r : rows) {
        SCOPED_TRACE(testing::Message() << r.counter << " at speed " << r.speed);
        SetUp();
        w_cell_set(W_DIP_SWITCH_BITS, 0x10);
        flyin_at(r.counter);
        w_cell_set(W_FLYIN_MODE, 2);
        w_cell_set(W_PLAYER_SPEED, r.speed);
        stage_flyin_run();
        EXPECT_EQ(screen_text_cell(15 + label, 1) & 0xFF, uint16_t("0123456789ABCDEF"[r.pattern]));
    }
}

// The figure dips over frames 60 to 89 (by sin(a) / 2048 a frame, a = (e - 60) 0x8000 / 30),
// then sinks from frame 90, faster each frame by 1438, until the lift takes over at 130;
// from there the lift steps toward the frame's target: from rest, straight to 256 times
// it (none below 0), the speed then lift / 512 - 5230. The height moves by the speed /
// 1024 (rounded down) and the body hangs that far from its base point. On the other
// courses the targets are 4000 to 159, 2000 to 179, then 0.
TEST_F(StageTest, CountdownFigureSinksThenLiftsTowardEachFramesTarget) {
    // The height before the last frame.
    auto run_to = [](int32_t last, bool rest_before_last) {
        int32_t before = 0;
        for (int32_t e = 0; e <= last; e++) {
            if (e == last) before = w_cell(W_FIGURE_HEIGHT);
            if (e == last && rest_before_last) {
                w_cell_set(W_FIGURE_LIFT, 0);
                w_cell_set(W_FIGURE_LIFT_SPEED, 0);
            }
            dl_cursor_set(dl_packet_area(0));
            countdown_sweep(COUNTDOWN_LEFT_FIRST - e);
        }
        return before;
    };
    const uint32_t body = W_COUNTDOWN_FIGURE;
    auto hangs_at_height = [body] { return w_cell(body + NODE_Y) == w_cell(body + NODE_BASE_Y) + w_cell(W_FIGURE_HEIGHT); };
    const struct {
        int32_t frame, speed, step;
    } sinking[] = {{59, 0, 0}, {75, 0, -(0x7FFF / 2048)}, {90, -1438, -2}, {91, -2 * 1438, -3}, {129, -40 * 1438, -57}};
    for (const auto& r : sinking) {
        SCOPED_TRACE(r.frame);
        SetUp();
        const int32_t before = run_to(r.frame, false);
        EXPECT_EQ(w_cell(W_FIGURE_LIFT_SPEED), r.speed);
        EXPECT_EQ(w_cell(W_FIGURE_LIFT), 0);
        EXPECT_EQ(w_cell(W_FIGURE_HEIGHT) - before, r.step);
        if (r.frame >= 60) {
            EXPECT_TRUE(hangs_at_height());
        }
    }
    const struct {
        int32_t frame, target;
    } targets[] = {{130, 4000}, {159, 4000}, {160, 2000}, {179, 2000}, {180, 0}, {189, 0}, {190, 0}};
    for (const auto& r : targets) {
        SCOPED_TRACE(r.frame);
        SetUp();
        const int32_t before = run_to(r.frame, true);
        EXPECT_EQ(w_cell(W_FIGURE_LIFT), r.target * 256);
        const int32_t speed = r.target / 2 - 5230;
        EXPECT_EQ(w_cell(W_FIGURE_LIFT_SPEED), speed);
        EXPECT_EQ(w_cell(W_FIGURE_HEIGHT) - before, speed >> 10);
        EXPECT_TRUE(hangs_at_height());
    }
}

// With eight balloons left the countdown's first 60 frames show the course map (its top
// half tile 481 + 2 course), lowered as the figure turns (384: 350 lower); from frame 60 it is gone.
TEST_F(StageTest, TheCountdownShowsTheMapForItsFirstSecondWithEightLeft) {
    w_cell_set(W_GAME_STATE, 3);
    w_cell_set(W_COURSE_NUMBER, 1);
    w_write16(WRAM_BASE + W_BALLOONS_LEFT, 8);
    w_cell_set(W_FIGURE_TURN, 384);
    for (int32_t e = 0; e <= 60; e++) {
        dl_cursor_set(dl_packet_area(0));
        sprites_clear();
        countdown_sweep(COUNTDOWN_LEFT_FIRST - e);
        if (e != 0 && e != 59 && e != 60) continue;
        SCOPED_TRACE(e);
        std::vector<int32_t> tops;
        for (const sprite_made& m : sprites_made())
            if (m.tile == 483) tops.push_back(m.y);
        EXPECT_EQ(tops, e < 60 ? std::vector<int32_t>{144 + 350} : std::vector<int32_t>{});
    }
}

// The lift's targets change at frames 160 and 190: the high courses' (6000, then -3000)
// differ from the others' (4000, then -1500) before 160 and from 190 on, not between.
TEST_F(StageTest, CountdownFigureLiftTargetsChangeAtTheirFrames) {
    auto lift_with_last_frame_high = [this](int32_t frame, bool high) {
        SetUp();
        for (int32_t e = 0; e <= frame; e++) {
            if (e == frame && high) w_write16(WRAM_BASE + W_BALLOONS_LEFT, 7);
            dl_cursor_set(dl_packet_area(0));
            countdown_sweep(COUNTDOWN_LEFT_FIRST - e);
        }
        return w_cell(W_FIGURE_LIFT);
    };
    struct {
        int32_t frame, difference;
    } const rows[] = {{159, 2000 * 256}, {160, 0}, {189, 0}, {190, -1500 * 256}};
    for (const auto& r : rows)
        EXPECT_EQ(lift_with_last_frame_high(r.frame, true) - lift_with_last_frame_high(r.frame, false), r.difference)
            << "frame " << r.frame;
}

// The descent frame leaves the player's cell words current for the place it moved to,
// and the rig's root node posed there.
TEST_F(StageTest, TheFlyInKeepsThePlayersCellAndRootCurrent) {
    for (int32_t counter : {300, FLYIN_DESCENT_FROM + 10}) {  // released and still on the approach
        SCOPED_TRACE(counter);
        SetUp();
        flyin_at(counter);
        w_cell_set(W_FLYIN_MODE, 2);
        w_cell_set(W_PLAYER_SPEED, 0);
        w_cell_set(W_PLAYER_CELL, -77);
        for (uint32_t a = 0; a < 3; a++) {
            w_cell_set(W_PLAYER_X + 4 * a, 1000 * int32_t(a + 1));
            w_cell_set(rig_node(0) + NODE_X + 4 * a, -1);
        }
        stage_flyin_run();
        const int32_t cell = w_cell(W_PLAYER_CELL);
        EXPECT_NE(cell, -77);
        player_cell_update();
        EXPECT_EQ(w_cell(W_PLAYER_CELL), cell);
        for (uint32_t a = 0; a < 3; a++)
            EXPECT_EQ(w_cell(rig_node(0) + NODE_X + 4 * a), w_cell(W_PLAYER_X + 4 * a)) << a;
    }
}

// Each approach and descent frame sets view block 0 of the buffer being filled from the
// camera it has just moved: the (sin, cos) pairs of its pitch, heading and roll in words 1
// to 6, the word 2 in word 7 and the 30-degree lens (1920) in the lens word. The camera's
// grid cell follows it.
TEST_F(StageTest, EachFlyInFrameSetsViewBlockZeroFromItsCamera) {
    for (int32_t counter : {300, FLYIN_DESCENT_FROM + 10}) {
        SCOPED_TRACE(counter);
        SetUp();
        flyin_at(counter);
        w_cell_set(W_FLYIN_MODE, 2);
        w_cell_set(W_CAMERA_CELL, -77);
        const uint32_t first = (DL_BUFFER_BASE + DL_BUFFER_SIZE * dl_buffer_current()) / 4;
        for (uint32_t w = 1; w <= DL_VIEW_FOV_WORD; w++) dsp_word_set(first + w, 0x1111);
        stage_flyin_run();
        const int32_t cell = w_cell(W_CAMERA_CELL);
        EXPECT_NE(cell, -77);
        camera_grid_cell_update();
        EXPECT_EQ(w_cell(W_CAMERA_CELL), cell);
        std::vector<int32_t> expect;
        for (uint32_t angle : {W_CAMERA_PITCH, W_CAMERA_HEADING, W_CAMERA_ROLL}) {
            int32_t pair[2];
            dl_rotation_pair(w_cell(angle), pair);
            expect.insert(expect.end(), pair, pair + 2);
        }
        expect.push_back(2);
        std::vector<int32_t> words;
        for (uint32_t w = 1; w <= 7; w++) words.push_back(dsp_word(first + w));
        EXPECT_EQ(words, expect);
        EXPECT_EQ(dsp_word(first + DL_VIEW_FOV_WORD), 1920);
    }
}

// Each descent frame moves the moving objects, turns the machine's prop by its drive (what
// the frames left give, at least a quarter of the speed; the frame before's drive kept as
// the previous one) and sets the lamp's flight word from the speed's drag.
TEST_F(StageTest, EachDescentFrameDrivesThePropAndMovesTheObjects) {
    constexpr int32_t COUNTER = FLYIN_DESCENT_FROM + 10;
    for (int32_t speed : {0, 0x40000}) {
        SCOPED_TRACE(speed);
        SetUp();
        flyin_at(COUNTER);
        w_cell_set(W_PLAYER_SPEED, speed);
        w_cell_set(W_DRIVE, 77);
        w_cell_set(W_PROP_ANGLE, 1000);
        const uint32_t mover = moving_object(3);
        w_cell_set(mover + MO_RADIUS, 4096);
        w_cell_set(mover + MO_TURN_RATE, 0x100);
        w_cell_set(mover + MO_HEADING, 0);
        w_cell_set(mover + MO_STATUS, 0);
        stage_flyin_run();
        const int32_t drive = std::max(((FLYIN_FRAMES - COUNTER) << 13) / 360 + 2048, speed >> 2);
        EXPECT_EQ(w_cell(W_PREV_DRIVE), 77);
        EXPECT_EQ(w_cell(W_DRIVE), drive);
        EXPECT_EQ(w_cell(W_PROP_ANGLE), 1000 - drive);
        EXPECT_EQ(w_cell(mover + MO_HEADING), 0x100);
        // The start lamp's flight word: minus the drag (the speed squared over 2^22, at
        // least 1) less the slope term.
        const int32_t drag = std::max<int32_t>(1, int32_t((int64_t(speed) * speed) >> 22));
        EXPECT_EQ(w_cell(W_LAMP_FLIGHT_WORD), -drag - w_cell(W_SLOPE_TERM));
        EXPECT_EQ(w_cell(W_DRAG), drag);
    }
}

// Each descent frame draws as a race frame does: what the props walk, the scenery and the
// stage's balloons emit for the state the frame left stands in the frame's list, the race
// clock's sprites are the frame's, and its terrain chunks are those its camera sees.
TEST_F(StageTest, EachDescentFrameDrawsAsARaceFrameDoes) {
    const frame_part parts[] = {
        {"props", terrain_props_dispatch, 6},             // the header and an entry at least
        {"scenery", objects_render_master, 6},            // the header and an object at least
        {"balloons", balloon_render_and_hit_check, 5},    // the header and the two banks' ends at least
    };
    for (const auto& p : parts) {
        SCOPED_TRACE(p.name);
        SetUp();
        w_cell_set(W_GAME_STATE, 3);
        flyin_path_keys_set();
        balloon_system_init();  // the stage's balloons, as its start sets them
        w_cell_set(W_FLYIN_COUNTER, FLYIN_DESCENT_FROM + 10);
        int32_t* from = dl_packet_area(0);
        dl_cursor_set(from);
        stage_flyin_run();
        expect_part_in_frame(p, from, dl_cursor_get());
    }
    SetUp();
    w_cell_set(W_GAME_STATE, 3);
    flyin_path_keys_set();
    w_cell_set(W_FLYIN_COUNTER, FLYIN_DESCENT_FROM + 10);  // no seconds shown yet
    sprites_clear();
    for (int32_t cell = 0; cell < CELL_COUNT; cell++) w_cell_set(W_CHUNK_SLOTS + uint32_t(cell), 0x5A);
    stage_flyin_run();
    const size_t made = sprites_made().size();
    sprites_clear();
    hud_update();
    EXPECT_GT(made, 0u);
    EXPECT_EQ(made, sprites_made().size());
    std::vector<int32_t> slots;
    for (int32_t cell = 0; cell < CELL_COUNT; cell++) slots.push_back(w_cell(W_CHUNK_SLOTS + uint32_t(cell)));
    terrain_chunk_visibility(w_cell(W_CAMERA_X), w_cell(W_CAMERA_Y), w_cell(W_CAMERA_Z), w_cell(W_CAMERA_HEADING));
    for (int32_t cell = 0; cell < CELL_COUNT; cell++)
        EXPECT_EQ(slots[size_t(cell)], w_cell(W_CHUNK_SLOTS + uint32_t(cell))) << "cell " << cell;
}

// The descent's camera stands at its eye, whose offset from the player moves from its start
// (frame 540) to its end (frame 900), turned with the player's heading less a quarter turn.
TEST_F(StageTest, TheDescentCameraFollowsItsMovingEye) {
    for (int32_t c : {FLYIN_DESCENT_FROM, 720, FLYIN_FRAMES - 1}) {
        SCOPED_TRACE(c);
        SetUp();
        w_cell_set(W_GAME_STATE, 3);
        w_cell_set(W_FLYIN_COUNTER, c);
        stage_flyin_frame();
        int32_t eye[3];
        for (uint32_t i = 0; i < 3; i++)
            eye[i] = SYNTH_FLYIN_EYE_START[i] +
                     int32_t(int64_t(c - FLYIN_DESCENT_FROM) * (SYNTH_FLYIN_EYE_END[i] - SYNTH_FLYIN_EYE_START[i]) / 360);
        const int32_t heading = w_cell(W_PLAYER_HEADING) - 0x4000;
        EXPECT_EQ(w_cell(W_CAMERA_HEADING), heading);
        int32_t d[3];
        vec_rotate_rph(eye[0], eye[1], eye[2], 0, heading, 0, d, d + 1, d + 2);
        for (uint32_t a = 0; a < 3; a++) EXPECT_EQ(w_cell(W_CAMERA_X + 4 * a), w_cell(W_PLAYER_X + 4 * a) + d[a]) << a;
    }
}

// The descent's pitch velocity eases toward the start's pitch; from frame 721 one not
// below -128 is held at -128. At the start's pitch a velocity of 4000 eases to 1000.
TEST_F(StageTest, TheDescentHoldsItsPitchVelocityFromFrame721) {
    struct {
        int32_t counter, velocity;
    } const rows[] = {{720, 1000}, {721, -128}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.counter);
        SetUp();
        flyin_at(r.counter);
        w_cell_set(W_FLYIN_PITCH_VELOCITY, 4000);
        w_cell_set(W_PLAYER_PITCH, int32_t(bus_read32(ROM_COURSE_START + 4 * (4 * 3 + 3))));
        stage_flyin_run();
        EXPECT_EQ(w_cell(W_FLYIN_PITCH_VELOCITY), r.velocity);
    }
}

// The wind from the countdown's first frame with no lift: a fade from 255 to 66 over 60
// frames, 66 until 220 frames have passed, then a swell back toward 255.
TEST_F(StageTest, WindVolumeFadesAndSwells) {
    w_cell_set(W_GAME_STATE, 3);
    struct {
        int32_t elapsed;
        uint32_t volume;
    } const rows[] = {{0, 255}, {30, 161}, {59, 70}, {60, 66}, {219, 66}, {221, 67}, {275, 160}, {328, 251}};
    size_t next = 0;
    for (int32_t n = COUNTDOWN_LEFT_FIRST; n >= 2 && next < std::size(rows); n--) {
        dl_cursor_set(dl_packet_area(0));
        w_cell_set(W_FIGURE_LIFT, 0);
        countdown_sweep(n);
        if (n == 110) continue;  // the sweep object's frame writes nothing else
        if (COUNTDOWN_LEFT_FIRST - n != rows[next].elapsed) continue;
        EXPECT_EQ(mailbox()[0], rows[next].volume) << "elapsed " << rows[next].elapsed;
        EXPECT_EQ(mailbox()[1], 0xB000u);
        next++;
    }
    EXPECT_EQ(next, std::size(rows));
}

// At one frame left the wind stops (its running bit cleared) and the mailbox goes back to
// (255, 0xB000); a frame before, the wind still runs.
TEST_F(StageTest, TheWindStopsAtOneFrameLeft) {
    sound_record r;
    ASSERT_TRUE(sound_record_read(43, &r));
    for (int32_t n : {2, 1}) {
        SCOPED_TRACE(n);
        SetUp();
        countdown_sweep(COUNTDOWN_LEFT_FIRST);
        w_cell_set(W_FIGURE_LIFT, 0x1000000);  // a pitch of its own until the stop
        slot_command_set(r.slot, 0xC000);
        dl_cursor_set(dl_packet_area(0));
        countdown_sweep(n);
        EXPECT_EQ(command_word(43) & 0x8000, n == 1 ? 0u : 0x8000u);
        EXPECT_EQ(mailbox() == (std::vector<uint32_t>{255, 0xB000}), n == 1);
    }
}

// The wind's pitch moves 1/8 of the way to its target each frame; a large lift takes
// the high pitch.
TEST_F(StageTest, WindPitchEasesTowardTheLiftsTarget) {
    w_cell_set(W_GAME_STATE, 3);
    countdown_sweep(COUNTDOWN_LEFT_FIRST);
    dl_cursor_set(dl_packet_area(0));
    w_cell_set(W_FIGURE_LIFT, 0x7FFFFFFF);
    countdown_sweep(250);
    EXPECT_EQ(mailbox()[1], uint32_t(0xB000 + (0xCC00 - 0xB000) / 8));
    EXPECT_EQ(mailbox()[0], 50u);  // the volume's floor
    const uint32_t first = mailbox()[1];  // the next frame eases on from there
    dl_cursor_set(dl_packet_area(0));
    countdown_sweep(249);
    EXPECT_EQ(mailbox()[1], first + (0xCC00 - first) / 8);
}

// The sweep camera by the path counter (m frames into its 300, r = 300 - m left): in the
// last 60 it holds behind the figure, rising from 483 to 995 with r and drawing back from
// 782 to 2062 with r² (995 and 1426 with no balloons left, while the figure turns
// r 13107/60); before them it swings round from the player's heading with the pitch wave,
// and once the figure has turned past 13106 it is drawn toward the player by how far the
// swing has come. The body at heading 0x2000, its reference heading 0x3000; the player's
// 0x1000, at (0x1000, 0, -0x2000) from the base point.
TEST_F(StageTest, TheSweepCameraHoldsBehindTheFigureThenSwingsRound) {
    const sweep_camera_row rows[] = {
        {3, 271, 0, -0x2000, 483 + (995 - 483) / 2, -(782 + (2062 - 782) / 4), 0, 0},  // r = 30: half way
        {0, 271, 6553, -6553 - 0x2000, 995, -1426, 0, 0},
        {3, 242, 0, -0x2000, 986, -2019, 0, 0},  // r = 59: 59/60 and (59/60)² of the way, whole units
        {3, 241, 0, 53248, 995, -2067, 0, 0},    // r = 60: the swing's first frame, 5 further back (below)
        {3, 121, 12288, 40960, 1009, reach_at_wave_low(26183), 0, 0},         // m = 120: the wave at its low
        {0, 121, 22118, 31130, 1009, reach_at_wave_low(25865), 1023, -2047},  // -9011 / -36045 of the way
        {3, 1, 49152, 0x1000, 1024, -9349, 0x1000, -0x2000},  // m = 0: at the player's heading
        {3, 0, 49152, 0x1000, 1024, -9349, 0x1000, -0x2000},  // the counter stays at 0
    };
    const int32_t base[3] = {0x120000, 0x3000, -0x80000}, player[3] = {0x121000, 0x3000, -0x82000};
    for (const sweep_camera_row& row : rows) {
        SCOPED_TRACE(testing::Message() << row.balloons_left << " left, counter " << row.counter);
        sweep_camera_check(row, base, player, 0x1000);
    }
}

// At the path's end the swing has come round to the player's heading and the pull to the
// player: the camera looks along the player's heading from 1024 above and 9349 behind it
// (the path's 9344, and 5 of the pitch wave, whose cos 0 of 32767 is 2047 after the shift
// by 4, 5 short of 2048 x 5). Behind is -z at heading 0, +x at a quarter turn, +z at a half
// turn, -x at three quarters; between them 9349 sin and cos, by hand to whole units.
TEST_F(StageTest, AtThePathsEndTheSweepCameraLooksAlongThePlayersHeadingFromBehind) {
    const struct {
        int32_t heading;
        int32_t x, z;  // the camera from the player
    } rows[] = {
        {0, 0, -9349},          {0x4000, 9349, 0},     {0x8000, 0, 9349},       {-0x4000, -9349, 0},
        {0x1554, 4673, -8097},  // about 30 degrees
        {0x2000, 6611, -6611},  // 45 degrees
        {0x5554, 8097, 4673},   // about 120 degrees
        {-0x2000, -6611, -6611},
    };
    const int32_t base[3] = {0x120000, 0x3000, -0x80000}, player[3] = {0x121000, 0x3000, -0x82000};
    for (const auto& r : rows) {
        SCOPED_TRACE(testing::Message() << "heading " << std::hex << r.heading);
        const std::vector<int32_t> camera = sweep_camera_frame(3, 1, base, player, r.heading);
        EXPECT_EQ(w_cell(W_CAMERA_HEADING), r.heading);
        EXPECT_EQ(w_cell(W_CAMERA_PITCH), 0);
        EXPECT_EQ(w_cell(W_CAMERA_ROLL), 0);
        // The fixed point's 2 (1 + 9349 / 32768) across and 2 (1 + 1024 / 32768) up (see
        // expect_on_sight_line), and half a unit across for the hand's rounding.
        EXPECT_NEAR(camera[0], player[0] + r.x, 3.1);
        EXPECT_NEAR(camera[1], player[1] + 1024, 2.1);
        EXPECT_NEAR(camera[2], player[2] + r.z, 3.1);
    }
}

// SKYVOLTA_ORBITFIX (on when set and not beginning with '0') swings over 496 - m frames
// instead of 240 - m and draws the camera in from m - 496; SKYVOLTA_ORBIT_EA (on unless
// it begins with '0') draws it toward the player; off, the camera keeps to its orbit.
TEST_F(StageTest, TheOrbitSwitchesChangeTheSweepCamerasSwing) {
    struct row {
        const char *fix, *ea;
        sweep_camera_row camera;
    } const rows[] = {
        {nullptr, nullptr, {3, 121, 12288, 40960, 1009, reach_at_wave_low(26183), 0, 0}},
        {"1", nullptr, {3, 121, 120640, -67392, 1009, reach_at_wave_low(33950), 12219, -24439}},
        {"", "", {3, 121, 120640, -67392, 1009, reach_at_wave_low(33950), 12219, -24439}},
        {"yes", "0", {3, 121, 120640, -67392, 1009, reach_at_wave_low(33950), 0, 0}},
        {"0", nullptr, {3, 121, 12288, 40960, 1009, reach_at_wave_low(26183), 0, 0}},
        {"01", "1", {3, 121, 12288, 40960, 1009, reach_at_wave_low(26183), 0, 0}},
        {nullptr, "0", {0, 121, 22118, 31130, 1009, reach_at_wave_low(25865), 0, 0}},
        {nullptr, "07", {0, 121, 22118, 31130, 1009, reach_at_wave_low(25865), 0, 0}},
        {nullptr, "no", {0, 121, 22118, 31130, 1009, reach_at_wave_low(25865), 1023, -2047}},
        {nullptr, "", {0, 121, 22118, 31130, 1009, reach_at_wave_low(25865), 1023, -2047}},
        {"1", "0", {3, 241, 55924, -2676, 995, -9834, 0, 0}},  // r = 60: the swing has 256 frames to go
    };
    const int32_t base[3] = {0x120000, 0x3000, -0x80000}, player[3] = {0x121000, 0x3000, -0x82000};
    for (const row& r : rows) {
        SCOPED_TRACE(testing::Message() << "ORBITFIX " << (r.fix ? r.fix : "unset") << ", ORBIT_EA "
                                        << (r.ea ? r.ea : "unset") << ", counter " << r.camera.counter);
        r.fix ? setenv("SKYVOLTA_ORBITFIX", r.fix, 1) : unsetenv("SKYVOLTA_ORBITFIX");
        r.ea ? setenv("SKYVOLTA_ORBIT_EA", r.ea, 1) : unsetenv("SKYVOLTA_ORBIT_EA");
        sweep_camera_check(r.camera, base, player, 0x1000);
    }
    unsetenv("SKYVOLTA_ORBITFIX");
    unsetenv("SKYVOLTA_ORBIT_EA");
}

// The pull starts past a turn of 13106, not at it: one frame into the swing of a figure
// that never turns (no balloons left), the player's heading set for a turn of exactly
// 13106 or 13107, and the player far enough off for a pull of 1 / 57600 to show.
TEST_F(StageTest, TheSweepCameraPullsOnlyPastATurnOf13106) {
    const int32_t base[3] = {0, 0, 0}, player[3] = {0x100000, 0, 0};
    // m = 239, so f = 1: the turn is 13107 - D / 8 / 7200 and the pull D / 8 / 7200 / D of
    // the way, D = player heading + 0x3000 - 52429 (none at D = 0, where the divisor is 1).
    struct row {
        int32_t d, turn, pull_x;
    } const rows[] = {{57600, 13106, 0}, {-57600, 13108, 0x100000 / 57600}, {0, 13107, 0}};
    for (const row& r : rows) {
        SCOPED_TRACE(r.turn);
        const int32_t heading = r.d - 0x3000 + 52429;
        unsetenv("SKYVOLTA_ORBIT_EA");
        const std::vector<int32_t> pulled = sweep_camera_frame(0, 240, base, player, heading);
        EXPECT_EQ(w_cell(W_FIGURE_TURN), r.turn);
        setenv("SKYVOLTA_ORBIT_EA", "0", 1);
        const std::vector<int32_t> orbit = sweep_camera_frame(0, 240, base, player, heading);
        unsetenv("SKYVOLTA_ORBIT_EA");
        EXPECT_EQ(pulled, (std::vector<int32_t>{orbit[0] + r.pull_x, orbit[1], orbit[2]}));
    }
}

TEST_F(StageTest, NodeAimReachesWithTwoSegmentsOrPointsStraight) {
    constexpr uint32_t NODE = 0x1E000;
    math_counters.div_traps = 0;
    const int32_t near_target[3] = {0, 0, 600}, far_target[3] = {0, 0, 5000}, above[3] = {0, 5000, 0};
    w_cell_set(NODE + 0x34, 0x1234);  // turned away before
    countdown_node_aim(WRAM_BASE + NODE, near_target, 472, 356, 350490, 336925);
    int32_t first = w_cell(NODE + 0x30), second = w_cell(NODE + 128 + 0x30);
    EXPECT_EQ(w_cell(NODE + 0x34), 0);  // heading along +z
    EXPECT_GT(first, 0x1000);          // the upper segment swings out ...
    EXPECT_LT(first, 0x2800);
    EXPECT_LT(second, -0x3000);         // ... and the lower bends back
    EXPECT_GT(second, -0x5000);

    w_cell_set(NODE + 128 + 0x30, -20000);
    countdown_node_aim(WRAM_BASE + NODE, far_target, 472, 356, 350490, 336925);
    EXPECT_EQ(w_cell(NODE + 0x30), 0);
    EXPECT_EQ(w_cell(NODE + 128 + 0x30), -6144);
    // At the two segments' full reach (472 + 356), or at the record itself, the lower one
    // is out of reach too; just inside the reach it bends.
    const int32_t full_reach[3] = {0, 0, 472 + 356}, at_record[3] = {0, 0, 0}, inside[3] = {0, 0, 472 + 356 - 1};
    for (const int32_t* t : {full_reach, at_record, inside}) {
        SCOPED_TRACE(t[2]);
        w_cell_set(NODE + 128 + 0x30, -20000);
        countdown_node_aim(WRAM_BASE + NODE, t, 472, 356, 350490, 336925);
        EXPECT_EQ(w_cell(NODE + 128 + 0x30) == -6144, t != inside);
    }
    countdown_node_aim(WRAM_BASE + NODE, above, 472, 356, 350490, 336925);
    EXPECT_NEAR(w_cell(NODE + 0x30), 0x4000, 64);
    EXPECT_EQ(w_cell(NODE + 0x34), 0);  // straight up keeps the heading
    const int32_t below[3] = {0, -5000, 0};
    countdown_node_aim(WRAM_BASE + NODE, below, 472, 356, 350490, 336925);
    EXPECT_NEAR(w_cell(NODE + 0x30), -0x4000, 64);
    EXPECT_EQ(math_counters.div_traps, 0u);

    // Records whose second segment would leave work RAM, the record at work RAM's first
    // byte, addresses outside it, and no target: nothing is written.
    const uint32_t watched[] = {0x30, 0x34, RIG_NODE_BYTES + 0x30, 261444 + 0x30, 261444 + 0x34};
    for (uint32_t w : watched) w_cell_set(w, 0x5A5A);
    for (int64_t record : {int64_t(WRAM_BASE + 261444), int64_t(WRAM_BASE), int64_t(0x100000), int64_t(0)}) {
        SCOPED_TRACE(record);
        countdown_node_aim(record, near_target, 472, 356, 350490, 336925);
        for (uint32_t w : watched) EXPECT_EQ(w_cell(w), 0x5A5A) << std::hex << w;
    }
    const int32_t held = w_cell(NODE + 0x30);
    countdown_node_aim(WRAM_BASE + NODE, nullptr, 472, 356, 350490, 336925);
    EXPECT_EQ(w_cell(NODE + 0x30), held);
    // The last record whose next one lies in work RAM is aimed.
    countdown_node_aim(WRAM_BASE + 261440, near_target, 472, 356, 350490, 336925);
    EXPECT_EQ(w_cell(261440 + 0x30), first);
}

// The object viewer's keys: model steps (by 8 with the fast bit), move and turn modes,
// the step cycle and the resets, the marked frames.
TEST_F(StageTest, ObjectViewerFollowsItsKeys) {
    w_cell_set(W_STAGE_START_SUB_STATE, 0);
    w_word_set(W_VIEWER_FRAMES, 0x300);  // left by an earlier visit
    w_word_set(W_VIEWER_MARK_COUNT, 3);
    stage_start_init();
    auto frame = [](uint32_t held, uint32_t pressed, uint32_t repeat, uint32_t fast = 0) {
        w_cell_set(W_SWITCH_PORT0 + SP_CURRENT, int32_t(held));
        w_cell_set(W_SWITCH_PORT0 + SP_PRESSED, int32_t(pressed));
        w_cell_set(W_SWITCH_PORT0 + SP_REPEAT, int32_t(repeat));
        w_cell_set(W_SWITCH_PORT0 + SP_DOUBLE, int32_t(fast));
        dl_cursor_set(dl_packet_area(0));
        stage_start_value_screen();
    };
    EXPECT_EQ(screen_text_row(1).substr(9, 13), SYNTH_VIEWER_TITLE);
    // The colour key swaps the background between black and blue.
    auto background = [] {
        return std::vector<int>{mixer_registers[MIX_BACKGROUND], mixer_registers[MIX_BACKGROUND + 1],
                                mixer_registers[MIX_BACKGROUND + 2]};
    };
    frame(0, 0x100, 0);
    EXPECT_EQ(background(), (std::vector<int>{48, 48, 128}));
    frame(0, 0x100, 0);
    EXPECT_EQ(background(), (std::vector<int>{0, 0, 0}));
    frame(0, 0, 0x08);
    frame(0, 0, 0x08, 0x08);
    EXPECT_EQ(w_cell(W_VIEWER_MODEL), 9);
    EXPECT_EQ(screen_text_row(3).substr(9, 7), "+     9");  // the values after their labels
    frame(0, 0, 0x800, 0x08);
    frame(0, 0, 0x800, 0x08);
    EXPECT_EQ(w_cell(W_VIEWER_MODEL), 0);  // never below 0

    frame(0x20 | 0x80 | 0x04, 0, 0);  // move: x - step, y + step, z + step
    EXPECT_EQ((std::vector<int32_t>{w_cell(W_VIEWER_X), w_cell(W_VIEWER_X + 4), w_cell(W_VIEWER_X + 8)}),
              (std::vector<int32_t>{SYNTH_VIEWER_START[0] - 10, SYNTH_VIEWER_START[1] + 10, SYNTH_VIEWER_START[2] + 10}));
    for (int32_t step : {100, 1000, 1, 10}) {
        frame(0, 0x01, 0);
        EXPECT_EQ(w_cell(W_VIEWER_STEP), step);
    }
    frame(0, 0x02, 0);
    EXPECT_EQ((std::vector<int32_t>{w_cell(W_VIEWER_X), w_cell(W_VIEWER_X + 4), w_cell(W_VIEWER_X + 8)}),
              (std::vector<int32_t>{0, 0, 4000}));

    frame(0, 0x200, 0);  // turn mode
    frame(0x20 | 0x40 | 0x400, 0, 0);
    EXPECT_EQ((std::vector<int32_t>{w_cell(W_VIEWER_ANGLES), w_cell(W_VIEWER_ANGLES + 4), w_cell(W_VIEWER_ANGLES + 8)}),
              (std::vector<int32_t>{SYNTH_VIEWER_START[3] - 256, SYNTH_VIEWER_START[4] + 256, SYNTH_VIEWER_START[5] + 256}));
    for (int i = 0; i < 5; i++) frame(0, 0x01, 0);
    EXPECT_EQ(w_cell(W_VIEWER_MODE), (SYNTH_VIEWER_START[6] + 5) % 6);
    frame(0, 0x02, 0);
    EXPECT_EQ(w_cell(W_VIEWER_ANGLES + 4), 0);
    EXPECT_EQ(w_cell(W_VIEWER_MODE), (SYNTH_VIEWER_START[6] + 5) % 6);  // the reset clears the angles only

    const std::string row_after_marks = screen_text_row(6);
    frame(0, 0x08, 0);  // marks the frame count
    EXPECT_EQ(w_read16(WRAM_BASE + W_VIEWER_MARK_COUNT), 1);
    EXPECT_EQ(screen_text_row(5).substr(20, 4), "0014");  // 20 viewer frames before, in hexadecimal
    EXPECT_EQ(screen_text_row(6), row_after_marks);       // one mark, one line
    for (uint32_t i = 0; i < VIEWER_MARKS + 2; i++) frame(0, 0x08, 0);  // the marks fill up and stay full
    EXPECT_EQ(w_read16(WRAM_BASE + W_VIEWER_MARK_COUNT), VIEWER_MARKS);
    EXPECT_EQ(screen_text_row(3).substr(2, 5), SYNTH_VIEWER_LABELS[0]);
    EXPECT_EQ(screen_text_row(11).substr(2, 4), SYNTH_VIEWER_LABELS[8]);

    // Moves wrap at the edges of the coordinate range, as the board's adds do.
    frame(0, 0x200, 0);  // move mode, step 10
    const int32_t edge[3] = {INT32_MIN + 5, INT32_MAX - 5, INT32_MAX - 5};
    for (uint32_t i = 0; i < 3; i++) w_cell_set(W_VIEWER_X + 4 * i, edge[i]);
    frame(0x20 | 0x80 | 0x04, 0, 0);
    EXPECT_EQ((std::vector<int32_t>{w_cell(W_VIEWER_X), w_cell(W_VIEWER_X + 4), w_cell(W_VIEWER_X + 8)}),
              (std::vector<int32_t>{INT32_MAX - 4, INT32_MIN + 4, INT32_MIN + 4}));
}

// The viewer reads its labels at most 0x100 bytes into their strings: labels that run on
// past there are cut at that point, and each next one starts a byte further on.
TEST_F(StageTest, ObjectViewerReadsItsLabelsAtMost256BytesIn) {
    for (uint32_t i = 0; i < 0x110; i++) bus_write8(ROM_VIEWER_LABELS + i, 'A' + i % 26);
    stage_start_init();
    stage_start_value_screen();
    for (int row = 4; row < 3 + 9; row++) EXPECT_EQ(screen_text_row(row)[2], char('A' + (0x100 + row - 3) % 26)) << row;
}

// The caption: a tile block loaded every fourth step, drawn on the three between with the
// alternating palettes, then cleared.
TEST_F(StageTest, CaptionStepsThroughItsBlocks) {
    w_write16(WRAM_BASE + W_CAPTION_COLUMN, 10);
    w_write16(WRAM_BASE + W_CAPTION_ROW, 12 << 8);
    stage_flyin_caption(0);
    EXPECT_EQ(screen_text_cell(10, 12) >> 12, 0);
    stage_flyin_caption(1);
    EXPECT_EQ(screen_text_cell(10, 12) >> 12, 8);
    stage_flyin_caption(5);
    EXPECT_EQ(screen_text_cell(10, 12) >> 12, 7);
    stage_flyin_caption(28 + 3);
    EXPECT_EQ(screen_text_cell(10, 12) >> 12, 7);
    stage_flyin_caption(1);
    bus_write16(0x89E000 + 18 * 128 + 28 * 2, 0x8041);
    std::memset(CGRAM + 128 * 416, 0xEE, 128 * 4);
    stage_flyin_caption(32);  // a step of its own: nothing is loaded, drawn or cleared
    EXPECT_EQ(screen_text_cell(28, 18) & 0xFF, 0x41);
    EXPECT_EQ(std::count(CGRAM + 128 * 416, CGRAM + 128 * 420, 0xEE), 128 * 4);
    stage_flyin_caption(33);
    EXPECT_EQ(screen_text_cell(28, 18) & 0xFF, 0x20);
}

// Until frame 839 the pedals turn on past the top; from 840 a turn that would pass the top
// stops there, and pedals at the top stay still. The frame's turn is (900 - c) x 8192 / 360.
// The pedals' picture is the crank's 64th of a turn (kept while they stand at the top);
// their speed word is the turn / 1024, or while they stand, the last one / 1024.
TEST_F(StageTest, FromFrame840ThePedalsStopAtTheTop) {
    const struct {
        int32_t c, crank, after, picture;
    } rows[] = {{839, 0xFF00, (0xFF00 + 1388) & 0xFFFF, 1},
                {840, 0xFF00, 0, 0},
                {840, 0x10000 - 1365, 0, 0},  // a turn ending exactly at the top stops there
                {840, 0x10000 - 1366, 0xFFFF, 63},
                {840, 0, 0, 7},
                {841, 0x100, 0x100 + 1342, 1}};
    for (const auto& r : rows) {
        SCOPED_TRACE(testing::Message() << "frame " << r.c << " crank " << r.crank);
        SetUp();
        w_cell_set(W_GAME_STATE, 3);
        w_cell_set(W_FLYIN_COUNTER, r.c);
        w_cell_set(W_FLYIN_CRANK, r.crank);
        w_cell_set(W_CRANK_FRAME, 7);  // the last frame's picture
        w_cell_set(W_PEDAL_DELTA, 5000);
        dl_cursor_set(dl_packet_area(0));
        stage_flyin_frame();
        EXPECT_EQ(w_cell(W_FLYIN_CRANK), r.after);
        EXPECT_EQ(w_cell(W_CRANK_FRAME), r.picture);
        EXPECT_EQ(w_cell(W_PEDAL_DELTA), r.c >= 840 && r.crank == 0 ? 5000 >> 10 : 1);  // turns of 1342 to 1388
    }
}

// The descent alone: the eye moves from its start to its end, the pedals stop at the
// top of their turn, the speed keeps its floor and the pitch stays at or above 0. The
// descent starts from its own pitch velocity, course 3's heading and the pedals at the
// top, whatever the approach left.
TEST_F(StageTest, DescentSlowsThePedalsToAStop) {
    w_cell_set(W_GAME_STATE, 3);
    w_cell_set(W_FLYIN_PITCH_VELOCITY, 5555);
    w_cell_set(W_WING_SET, 1);  // as the approach's release leaves it
    w_cell_set(W_FLYIN_CRANK, 0x5A5A);
    w_cell_set(W_PLAYER_HEADING, 0x1234);
    w_cell_set(W_PLAYER_ROLL, 55);
    w_cell_set(W_PLAYER_SPEED, 0);
    // The approach's terrain tables are course 0's; the descent's, course 3's.
    auto tables = [] {
        std::vector<int32_t> t;
        for (int i = 0; i < COURSE_TABLES; i++) t.push_back(w_cell(W_COURSE_TABLES + 4 * uint32_t(i)));
        return t;
    };
    world_props_init(3);
    const std::vector<int32_t> course3_tables = tables();
    world_props_init(0);
    ASSERT_NE(tables(), course3_tables);
    auto course3 = [](uint32_t field) { return int32_t(bus_read32(ROM_COURSE_START + 4 * (4 * field + 3))); };
    int32_t lowest_speed = INT32_MAX, lowest_pitch = INT32_MAX;
    for (int32_t c = FLYIN_DESCENT_FROM; c < FLYIN_FRAMES; c++) {
        w_cell_set(W_FLYIN_COUNTER, c);
        dl_cursor_set(dl_packet_area(0));
        stage_flyin_frame();
        lowest_speed = std::min(lowest_speed, w_cell(W_PLAYER_SPEED));
        lowest_pitch = std::min(lowest_pitch, w_cell(W_PLAYER_PITCH));
        if (c == FLYIN_DESCENT_FROM) {
            EXPECT_EQ(w_cell(W_COURSE_NUMBER), 3);
            EXPECT_EQ(w_cell(W_PLAY_FRAME_COUNTER), -360);
            EXPECT_EQ(w_cell(W_COURSE_WORD_1F8C), 153);
            // From 10240 toward course 3's pitch 1024: 10240 + ((1024 - 11840) * 768
            // - 10240 * 192) / 256, and the pitch moves by that / 1024 rounded down.
            EXPECT_EQ(w_cell(W_FLYIN_PITCH_VELOCITY), -29888);
            EXPECT_EQ(w_cell(W_PLAYER_PITCH), 11840 - 30);
            EXPECT_EQ(w_cell(W_WING_SET), 0);
            EXPECT_EQ(w_cell(W_PLAYER_HEADING), course3(4));
            EXPECT_EQ(w_cell(W_PLAYER_ROLL), course3(5));
            EXPECT_EQ(w_cell(W_PLAYER_SPEED), 0x3800 - 49);  // less its drag, 0x3800 squared >> 22
            EXPECT_EQ(tables(), course3_tables);
            EXPECT_EQ(w_cell(W_FLYIN_CRANK), 8192);  // a first turn of (900 - 540) 8192 / 360 from the top
            // It moves from its drop point along its pitch and heading at a sixteenth of
            // its speed.
            int32_t d[3];
            angles_to_vector(w_cell(W_PLAYER_PITCH), w_cell(W_PLAYER_HEADING), w_cell(W_PLAYER_SPEED) >> 4, d, d + 1,
                             d + 2);
            const int32_t drop[3] = {course3(0), course3(1) - 86682, course3(2) - 176699};
            for (uint32_t a = 0; a < 3; a++) EXPECT_EQ(w_cell(W_PLAYER_X + 4 * a), drop[a] + d[a]) << a;
        }
    }
    EXPECT_GE(lowest_speed, 3742);
    EXPECT_GE(lowest_pitch, 0);
    EXPECT_EQ(w_cell(W_FLYIN_CRANK), 0);
    EXPECT_EQ(w_cell(W_CRANK_FRAME), 0);
    EXPECT_EQ(w_cell(W_CRANK_ANGLE), 0);
}

}  // namespace
