// Demo flights: the start from the demo table's records, the recorded inputs loaded
// frame by frame, collision held off for the first 300 recorded frames, the cursor's
// readable ranges, and two long runs that come out the same.
#include "game/world/demo_flights.h"

#include "base/byte_order.h"
#include "board/area_environment.h"
#include "board/board_memory.h"
#include "board/bus.h"
#include "board/display_list.h"
#include "board/dspram.h"
#include "board/eeprom_settings.h"
#include "board/game_state_ram.h"
#include "board/inputs.h"
#include "board/palette_mixer.h"
#include "board/rig_packets.h"
#include "board/text_print.h"
#include "board/wram.h"
#include "board/wram_cell.h"
#include "game/services/camera_ram.h"
#include "game/services/flight_ram.h"
#include "game/services/object_ram.h"
#include "game/services/run_ram.h"
#include "game/services/sound_ram.h"
#include "game/services/terrain_ram.h"
#include "game/world/balloon_ram.h"
#include "game/world/hud_ram.h"
#include "tests/support/screen_harness.h"
#include "tests/support/synth_rom_tables.h"
#include "tests/support/test_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

class DemoFlightTest : public testing::Test {
protected:
    void SetUp() override { screen_start(); }
    // One demo frame; the words it put in the frame's display list.
    static std::vector<int32_t> frame() {
        dl_buffer_flip();
        const int32_t* from = dl_cursor_get();
        demo_world_frame();
        std::vector<int32_t> words(from, static_cast<const int32_t*>(dl_cursor_get()));
        dl_terminate();
        return words;
    }
};

// Whether run appears in words, in order and unbroken.
bool holds(const std::vector<int32_t>& words, const std::vector<int32_t>& run) {
    return std::search(words.begin(), words.end(), run.begin(), run.end()) != words.end();
}

TEST_F(DemoFlightTest, StartTakesTheTablesStateAndFramesLoadTheRecordsInTurn) {
    // Left by an earlier flight: the second view set, a path run part way and text.
    w_cell_set(W_WING_SET, 1);
    w_cell_set(W_DEMO_PATH_PROGRESS, 77);
    textram[2 * (12 * TEXT_COLUMNS + 30) + 1] = 0x41;
    w_word_set(W_BALLOON_LAYOUT, 2);
    w_cell_set(W_RACE_TIMER, -1);
    mixer_colour_set(1, 2, 3);
    demo_course_start(SYNTH_DEMO_LONG);
    EXPECT_EQ(w_cell(W_WING_SET), 0);
    // The course's start: its timer.
    EXPECT_GT(w_cell(W_RACE_TIMER), 0);
    EXPECT_EQ(w_word(W_BALLOON_LAYOUT), -1);  // the table's select mark 0xFFFF
    // The start forces an area change: its fade completes after a three-frame hold.
    EXPECT_EQ(w_word(W_AREA_HOLD), 3);
    EXPECT_EQ(w_word(W_AREA_FADE_COUNT), 1);
    EXPECT_EQ(screen_text_cell(30, 12), TEXT_BLANK_CELL);
    EXPECT_EQ(w_cell(W_DEMO_PATH_PROGRESS), 0);
    EXPECT_EQ(uint32_t(w_cell(W_DEMO_CURSOR)), SYNTH_DEMO_LONG_INPUT);
    EXPECT_EQ(w_cell(W_PLAY_FRAME_COUNTER), 290);
    EXPECT_EQ(uint32_t(w_cell(W_DEMO_PATH)), SYNTH_DEMO_PATH);
    EXPECT_EQ(w_cell(W_DEMO_PATH_LENGTH), 0xA000);
    for (uint32_t c = 0; c < 3; c++) EXPECT_EQ(w_cell(W_FADE_RED + 2 * c), 0) << c;  // no fade colour
    for (uint32_t c = 0; c < 3; c++) {
        EXPECT_EQ(w_cell(W_PLAYER_X + 4 * c), SYNTH_DEMO_START[c]);
        EXPECT_EQ(w_cell(W_CAMERA_X + 4 * c), SYNTH_DEMO_START[c]);
        EXPECT_EQ(w_cell(W_DEMO_CAMERA + 4 * c), SYNTH_DEMO_START[c]);
        EXPECT_EQ(w_cell(W_DRIVE + 4 * c), SYNTH_DEMO_DRIVES[c]);
    }
    for (uint32_t k = 0; k < 6; k++) EXPECT_EQ(w_cell(0x12C0 + 4 * k), int32_t(k + 1));
    EXPECT_EQ(w_cell(W_LOOKAHEAD_GROUND_HOLD), 0);
    for (uint32_t k = 0; k < 7; k++) EXPECT_EQ(w_cell(0x12DC + 4 * k), int32_t(k + 7));

    for (int32_t i = 0; i < 20; i++) {
        w_word_set(W_OBJECT_TURN_LIMIT, 0x5A5A);
        const int32_t was[3] = {w_cell(W_PLAYER_X), w_cell(W_PLAYER_Y), w_cell(W_PLAYER_Z)};
        const int32_t phase = w_cell(W_PARTICLE_PHASE), hold = w_word(W_AREA_HOLD);
        for (uint32_t c = 0; c < uint32_t(CELL_COUNT); c++) w_cell_set(W_CHUNK_SLOTS + c, -5);
        frame();
        // The particles' phase, the area's hold and the chunk slots are this frame's.
        ASSERT_EQ(w_cell(W_PARTICLE_PHASE), (phase + 1) & 15) << i;
        ASSERT_EQ(w_word(W_AREA_HOLD), hold > 0 ? hold - 1 : 0) << i;
        for (uint32_t c = 0; c < uint32_t(CELL_COUNT); c++) ASSERT_NE(w_cell(W_CHUNK_SLOTS + c), -5) << i << " " << c;
        // The flight step runs each frame: from rest it gathers speed, and from the third
        // frame on it flies the player.
        ASSERT_EQ(w_cell(W_PLAYER_SPEED) > 0, i >= 1) << i;
        if (i >= 2) {
            ASSERT_FALSE(w_cell(W_PLAYER_X) == was[0] && w_cell(W_PLAYER_Y) == was[1] && w_cell(W_PLAYER_Z) == was[2])
                << i;
        }
        // The frame's views and objects follow the demo camera.
        for (uint32_t c = 0; c < CAMERA_WORDS; c++)
            ASSERT_EQ(w_cell(W_CAMERA_X + 4 * c), w_cell(W_DEMO_CAMERA + 4 * c)) << i << " " << c;
        ASSERT_EQ(uint16_t(w_word(W_OBJECT_TURN_LIMIT)), uint16_t(-w_cell(W_CAMERA_HEADING))) << i;
        synth_demo_record r = synth_demo_long_record(i);
        ASSERT_EQ(w_cell(W_PITCH_INPUT), r.pitch) << i;
        ASSERT_EQ(w_cell(W_TURN_INPUT), r.turn) << i;
        ASSERT_EQ(w_cell(W_PEDAL_DELTA), r.pedal) << i;
        ASSERT_EQ(w_cell(W_PLAY_FRAME_COUNTER), r.frame) << i;
        ASSERT_EQ(w_cell(W_DEMO_PATH_PROGRESS), i + 1);
        // The frame finds the player's cell, which the state records leave at 0.
        if (i == 0) {
            ASSERT_EQ(w_cell(W_PLAYER_CELL),
                      SYNTH_DEMO_START[0] / CELL_SIZE + CELL_COLUMNS * (SYNTH_DEMO_START[2] / CELL_SIZE));
        }
    }
    EXPECT_FALSE(demo_input_ended());
    // The demo camera has left the start to follow the player.
    EXPECT_FALSE(w_cell(W_DEMO_CAMERA) == SYNTH_DEMO_START[0] && w_cell(W_DEMO_CAMERA + 4) == SYNTH_DEMO_START[1] &&
                 w_cell(W_DEMO_CAMERA + 8) == SYNTH_DEMO_START[2]);

    // With the attract sounds on, the area sounds run: their cooldown counts down.
    wram_long_set(W_ATTRACT_SOUND, 1);
    wram_long_set(W_ATTRACT_SCENE_FLAG, 0);
    w_word_set(W_SOUND_COOLDOWN, 5);
    frame();
    EXPECT_EQ(w_word(W_SOUND_COOLDOWN), 4);
}

// A demo frame moves the moving objects and draws the course's props, the player's
// machine and the balloon riding a moving object, each where the frame's camera sees it.
TEST_F(DemoFlightTest, EachFrameMovesTheObjectsAndDrawsThePropsThePlayerAndTheBalloons) {
    store_be32(&program_rom[SYNTH_DEMO_COURSES + 4 * SYNTH_DEMO_LONG], 0);  // course 0, which has props
    demo_course_start(SYNTH_DEMO_LONG);
    // One balloon rides moving object 0, turning above the player's start, out of reach.
    const uint32_t r = moving_object(0);
    const int32_t centre[3] = {SYNTH_DEMO_START[0], SYNTH_DEMO_START[1] + 0x10000, SYNTH_DEMO_START[2]};
    for (uint32_t k = 0; k < 3; k++) w_cell_set(r + MO_CENTRE + 4 * k, centre[k]);
    w_cell_set(r + MO_RADIUS, 0x1000);
    w_cell_set(r + MO_TURN_RATE, 0x100);
    w_cell_set(r + MO_KIND, 1);
    w_cell_set(r + MO_VALUE, 50);
    w_cell_set(r + MO_HEADING, 0);
    w_cell_set(r + MO_STATUS, 0);
    w_cell_set(W_MOVING_BALLOONS, 1);
    const std::vector<int32_t> props = {DL_HEADER_4, 0, 39, 0, -0x16000, 0, 40, 0, -0x16000, 0};
    for (int32_t i = 0; i < 20; i++) {
        SCOPED_TRACE(i);
        const int32_t heading = w_cell(r + MO_HEADING);
        const std::vector<int32_t> words = frame();
        ASSERT_EQ(w_cell(r + MO_HEADING), heading + 0x100);
        ASSERT_EQ(w_cell(r + MO_POSITION + 4), centre[1]);
        EXPECT_TRUE(holds(words, props));
        // The machine's body: a model through node 0 at the player, from the camera.
        int32_t at[3];
        for (uint32_t k = 0; k < 3; k++) at[k] = w_cell(W_PLAYER_X + 4 * k) - w_cell(W_CAMERA_X + 4 * k);
        bool body = false;
        for (size_t j = 0; j + 6 <= words.size(); j++)
            body = body || (words[j] == DL_NODE_MODEL && words[j + 2] == 0 && words[j + 3] == at[0] &&
                            words[j + 4] == at[1] && words[j + 5] == at[2]);
        EXPECT_TRUE(body);
        // The balloon: its kind's model, stepped every eight frames, at the object's place.
        const int32_t model = SYNTH_MOVING_MODEL_BASE + 1 + ((w_cell(W_PLAY_FRAME_COUNTER) >> 3) & 3);
        EXPECT_TRUE(holds(words, {model, w_cell(r + MO_POSITION) - w_cell(W_CAMERA_X),
                                  w_cell(r + MO_POSITION + 4) - w_cell(W_CAMERA_Y),
                                  w_cell(r + MO_POSITION + 8) - w_cell(W_CAMERA_Z)}));
        EXPECT_EQ(w_cell(r + MO_STATUS), 0);  // never hit
    }
}

// The start copies exactly the records' longs and nothing past them: a fourth drive long
// would land on the course number and a player pitch on the camera, which the start leaves
// at its reset angles. What an earlier flight left in the course number and the ground
// hold goes too.
TEST_F(DemoFlightTest, StartCopiesTheRecordsLongsAndNoMore) {
    store_be32(&program_rom[SYNTH_DEMO_DRIVE + 4 * 3], 2);     // past the three drive longs
    store_be32(&program_rom[SYNTH_DEMO_STATE + 4 * 3], 0x800);  // the state's player pitch
    w_cell_set(W_COURSE_NUMBER, 3);
    w_cell_set(W_LOOKAHEAD_GROUND_HOLD, 9);
    demo_course_start(SYNTH_DEMO_LONG);
    EXPECT_EQ(w_cell(W_COURSE_NUMBER), bus_read32(SYNTH_DEMO_COURSES + 4 * SYNTH_DEMO_LONG));
    EXPECT_EQ(w_cell(W_LOOKAHEAD_GROUND_HOLD), 0);
    EXPECT_EQ(w_cell(W_PLAYER_PITCH), 0x800);
    EXPECT_EQ(w_cell(W_CAMERA_PITCH), 0);
    EXPECT_EQ(w_cell(W_DEMO_CAMERA + 12), 0);
}

// A demo started after a stage game (mode 1) times its course by the table's stage word,
// not by the stage the game left behind.
TEST_F(DemoFlightTest, TheTablesStageWordTimesAStageModeStart) {
    int32_t timers[2];
    for (int32_t left : {0, 2}) {
        w_word_set(W_GAME_MODE, 1);
        w_word_set(W_COURSE_PAIR, left);
        demo_course_start(SYNTH_DEMO_LONG);
        timers[left / 2] = w_cell(W_RACE_TIMER);
    }
    EXPECT_EQ(timers[0], timers[1]);
}

TEST_F(DemoFlightTest, CollisionRunsOnlyPastRecordedFrame300) {
    demo_course_start(SYNTH_DEMO_LONG);
    constexpr int32_t UNTOUCHED = 0x12345;
    for (int32_t i = 0; i < 14; i++) {
        w_cell_set(W_PLAYER_SPEED_COPY, UNTOUCHED);  // the collision step copies the speed here
        frame();
        EXPECT_EQ(w_cell(W_PLAYER_SPEED_COPY) == UNTOUCHED, 290 + i <= 300) << "frame " << 290 + i;
    }
}

struct cursor_case {
    const char* what;
    int64_t cursor;
    bool loads;
};

TEST_F(DemoFlightTest, TheCursorReadsTheRomOrWorkRamAndNothingElse) {
    const int32_t host_value = 7;
    const cursor_case cases[] = {
        {"program ROM", SYNTH_DEMO_LONG_INPUT, true},
        {"last ROM record", 0x3FFFF0, true},
        {"record across the ROM's end", 0x3FFFF8, false},
        {"zero", 0, false},
        {"ROM address 1", 1, true},
        {"just below work RAM", 0xDFFFF0, false},
        {"work RAM's first record", 0xE00000, true},
        {"past the ROM", 0x400000, false},
        {"the recorder's run", 0xE0EB60, true},
        {"last work-RAM record", 0xE3FFF0, true},
        {"record across work RAM's end", 0xE3FFF4, false},
        {"a host pointer", w_pointer(&host_value), false},
    };
    for (const cursor_case& c : cases) {
        SCOPED_TRACE(c.what);
        demo_course_start(SYNTH_DEMO_LONG);
        for (uint32_t k = 0; k < 4; k++) w_cell_set(0xEB60 + 4 * k, 1111 * int32_t(k + 1));
        for (uint32_t k = 0; k < 4; k++) w_cell_set(0x3FFF0 + 4 * k, 2222 * int32_t(k + 1));
        wram[W_DEMO_CURSOR] = c.cursor;
        w_cell_set(W_PITCH_INPUT, -77);
        testing::internal::CaptureStdout();
        frame();
        if (!c.loads) frame();  // the guard speaks once
        std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(demo_input_ended(), !c.loads);
        EXPECT_EQ(count_of(out, "[GUARD] demo_world_frame"), c.loads ? 0 : 1);
        if (!c.loads) {
            EXPECT_EQ(w_cell(W_PITCH_INPUT), -77);
        }
        if (c.cursor == 0xE0EB60) {
            EXPECT_EQ(w_cell(W_PLAY_FRAME_COUNTER), 4444);
        }
    }
}

TEST_F(DemoFlightTest, ADemoNumberOutsideTheTableStartsNothing) {
    const struct {
        int32_t n;
        bool starts;
    } rows[] = {{-1, false}, {0, true}, {16, true}, {17, false}, {1000, false}};
    for (const auto& r : rows) {
        w_cell_set(W_DEMO_CURSOR, 0x1234);
        testing::internal::CaptureStdout();
        demo_course_start(r.n);
        std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(w_cell(W_DEMO_CURSOR) != 0x1234, r.starts) << r.n;
        EXPECT_EQ(count_of(out, "[GUARD] demo_course_start"), r.starts ? 0 : 1) << r.n;
    }
}

uint64_t fnv(uint64_t h, const void* data, size_t bytes) {
    const uint8_t* p = static_cast<const uint8_t*>(data);
    for (size_t i = 0; i < bytes; i++) h = (h ^ p[i]) * 0x100000001B3ull;
    return h;
}

TEST_F(DemoFlightTest, TwoLongRunsComeOutTheSame) {
    auto run = [] {
        screen_start();
        demo_course_start(SYNTH_DEMO_LONG);
        uint64_t h = 0xCBF29CE484222325ull;
        for (int f = 0; f < 2000; f++) {
            frame();
            if (f % 100 == 99) h = fnv(h, dspram, sizeof dspram);
        }
        h = fnv(h, wram, sizeof(int64_t) * WRAM_SIZE);
        return h;
    };
    uint64_t a = run(), b = run();
    EXPECT_EQ(a, b);
    EXPECT_FALSE(demo_input_ended());
}

}  // namespace
