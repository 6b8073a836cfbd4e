// Animated objects: moves frame by frame, every opcode, jumps with and without counts,
// runaway and off-ROM runs; spawn conditions, placement, the pre-roll of the course
// objects; the keep-alive cull; the drawing's packets and the slots 8-15 bank choice.
#include "game/world/animated_objects.h"

#include "board/inputs.h"
#include "game/services/object_ram.h"
#include "tests/game/world/object_fixture.h"
#include "tests/support/program_run.h"
#include "tests/support/test_files.h"

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

class AnimatedObjectTest : public ObjectTest {
protected:
    static constexpr uint32_t FREE_SCRIPT = 0x300000;  // program ROM no table uses
    // A script at FREE_SCRIPT of (x, control) entries, its other words 0, that the
    // runaway record (slot 10) spawns.
    static void script_put(std::initializer_list<std::pair<int32_t, uint16_t>> entries) {
        uint32_t at = FREE_SCRIPT;
        for (auto [x, control] : entries) {
            std::memset(program_rom + at, 0, SCRIPT_ENTRY_BYTES);
            rom_put32(at, uint32_t(x));
            rom_put16(at + 18, control);
            at += SCRIPT_ENTRY_BYTES;
        }
        rom_put32(record(SYNTH_RECORD_RUNAWAY), FREE_SCRIPT);
    }
};

TEST_F(AnimatedObjectTest, MoveReachesItsTargetOnItsFrameAndTurnsThroughZero) {
    spawn(SYNTH_RECORD_MOVE);
    ASSERT_TRUE(live(0));
    EXPECT_EQ(live_count(), 1);
    struct row {
        int32_t x, y, z, tilt, heading;
    };
    // Count 4 to the second pose (heading 0x3F00 unwrapped to -0x100 first), count 0
    // holding it a frame, count 1 to the last pose.
    const row rows[] = {
        {100, -200, 300, 0x40, -0x80}, {200, -400, 600, 0x80, 0},       {300, -600, 900, 0xC0, 0x80},
        {400, -800, 1200, 0x100, 0x100}, {400, -800, 1200, 0x100, 0x100}, {SYNTH_MOVE_LAST_X, 0, 0, 0, 0x100},
    };
    for (const row& r : rows) {
        animated_object_script_run(0);
        int frame_no = int(&r - rows) + 1;
        EXPECT_EQ(field_long(0, AO_X), r.x) << "frame " << frame_no;
        EXPECT_EQ(field_long(0, AO_Y), r.y) << "frame " << frame_no;
        EXPECT_EQ(field_long(0, AO_Z), r.z) << "frame " << frame_no;
        EXPECT_EQ(field(0, AO_TILT), r.tilt) << "frame " << frame_no;
        EXPECT_EQ(field(0, AO_HEADING), r.heading) << "frame " << frame_no;
    }
    animated_object_script_run(0);  // 0x8300
    EXPECT_EQ(state(0), AO_FREE);
    EXPECT_EQ(live_count(), 0);
}

// A tilt half a turn or less from its target moves toward it as it is; one more than
// half a turn away is first taken round by a whole turn (0x4000) and moves the short way.
TEST_F(AnimatedObjectTest, AMoveTurnsTheShortWayPastHalfATurn) {
    struct row {
        int32_t gap, tilt_after;  // target 0x100 minus the tilt before; the tilt a quarter on
    };
    const row rows[] = {{0x2000, -0x1F00 + 0x800},
                        {0x2001, -0x1F01 + 0x4000 - 0x7FF},
                        {-0x2000, 0x2100 - 0x800},
                        {-0x2001, 0x2101 - 0x4000 + 0x7FF}};
    for (const row& r : rows) {
        SetUp();
        spawn(SYNTH_RECORD_MOVE);
        field_set(0, AO_TILT, 0x100 - r.gap);
        animated_object_script_run(0);
        EXPECT_EQ(field(0, AO_TILT), r.tilt_after) << "gap " << r.gap;
    }
}

TEST_F(AnimatedObjectTest, WithoutItsOwnHeadingAnObjectFacesTheCamera) {
    spawn(SYNTH_RECORD_MOVE);
    field_set(0, AO_STATE, int32_t(state(0) & ~AO_OWN_HEADING));
    w_write16(WRAM_BASE + W_OBJECT_CAMERA_HEADING, 0x1234);
    animated_object_script_run(0);
    EXPECT_EQ(field(0, AO_HEADING), 0x1234);
}

TEST_F(AnimatedObjectTest, HideWaitsItsFramesUndrawnThenMoves) {
    spawn(SYNTH_RECORD_HIDE);
    int s = SYNTH_RECORD_SLOT[SYNTH_RECORD_HIDE];
    slots_set({{0, 0}});
    for (int f = 1; f <= SYNTH_HIDE_FRAMES; f++) {
        animated_object_script_run(s);
        cursor_at(PACKETS0);
        animated_objects_render_all();
        EXPECT_TRUE(state(s) & AO_HIDDEN) << f;
        EXPECT_TRUE(written().empty()) << f;
        EXPECT_EQ(field_long(s, AO_X), 100) << f;
    }
    animated_object_script_run(s);
    EXPECT_FALSE(state(s) & AO_HIDDEN);
    EXPECT_EQ(field_long(s, AO_X), 100 + (SYNTH_HIDE_X - 100) / 2);
    cursor_at(PACKETS0);
    animated_objects_render_all();
    EXPECT_EQ(written().size(), 11u);
}

// Any control word read ends the hiding, not only a count: here a jump with a count.
TEST_F(AnimatedObjectTest, AJumpAfterAHideShowsTheObjectAgain) {
    script_put({{100, 0x82FC}, {2, 0x82FF}, {1, 2}, {300, 0x8300}, {0, 0}});
    int s = SYNTH_RECORD_SLOT[SYNTH_RECORD_RUNAWAY];
    spawn(SYNTH_RECORD_RUNAWAY);
    for (int f = 1; f <= 2; f++) {
        animated_object_script_run(s);
        EXPECT_TRUE(state(s) & AO_HIDDEN) << f;
    }
    animated_object_script_run(s);
    EXPECT_FALSE(state(s) & AO_HIDDEN);
    EXPECT_EQ(field_long(s, AO_X), 200);
    EXPECT_EQ(field(s, AO_COUNT), 1);
}

// A loop before any loop mark goes back to the script's start, whatever mark the slot's
// last object left.
TEST_F(AnimatedObjectTest, ALoopBeforeAnyMarkGoesBackToTheStart) {
    script_put({{100, 0x82F7}, {0, 2}, {0, 0}});
    int s = SYNTH_RECORD_SLOT[SYNTH_RECORD_RUNAWAY];
    field_long_set(s, AO_LOOP, int32_t(SYNTH_SCRIPT_MOVE + SCRIPT_ENTRY_BYTES));
    spawn(SYNTH_RECORD_RUNAWAY);
    animated_object_script_run(s);
    EXPECT_EQ(field_long(s, AO_CURSOR), int32_t(FREE_SCRIPT));
    EXPECT_EQ(field_long(s, AO_X), 100);
    EXPECT_EQ(field(s, AO_COUNT), 1);
}

// A count above half a turn of an angle word is a count all the same: the move takes it.
TEST_F(AnimatedObjectTest, LongCountsMoveFrameByFrame) {
    for (int32_t count : {0x2000, 0x2001, 0x7FFF}) {
        SetUp();
        rom_put16(SYNTH_SCRIPT_MOVE + 18, uint16_t(count));
        rom_put32(SYNTH_SCRIPT_MOVE + SCRIPT_ENTRY_BYTES + 8, 0x1000000);  // z far enough to see a frame's step
        spawn(SYNTH_RECORD_MOVE);
        animated_object_script_run(0);
        EXPECT_EQ(field(0, AO_COUNT), count - 1) << count;
        EXPECT_EQ(field_long(0, AO_Z), 0x1000000 / count) << count;
    }
}

// The cell word follows the object as it moves.
TEST_F(AnimatedObjectTest, AMoveCarriesTheObjectIntoItsNewCell) {
    spawn(SYNTH_RECORD_MOVE);
    field_long_set(0, AO_X, 2 * CELL_SIZE + 400);  // toward x = 400: into cell 1 after a quarter
    EXPECT_EQ(animated_object_script_run(0), 1);
    EXPECT_EQ(field(0, AO_CELL), 1);
}

TEST_F(AnimatedObjectTest, EveryOpcodeTakesEffectInOneRun) {
    int s = SYNTH_RECORD_SLOT[SYNTH_RECORD_OPCODES], child = SYNTH_RECORD_SLOT[SYNTH_RECORD_CHILD];
    spawn(SYNTH_RECORD_OPCODES);
    int32_t model = field(s, AO_MODEL);
    for (uint32_t k = 0; k < 3; k++) wram_long_set(W_SPAWNER_X + 4 * k, 0x5A5A5A);  // a spawner of before
    w_write16(WRAM_BASE + W_SPAWNER_ANGLES + 2, 0x5A5A);
    field_set(s, AO_HEADING, 0x123);
    animated_object_script_run(s);
    EXPECT_EQ(field_long(s, AO_BANK_B), 0x3333);
    EXPECT_EQ(field_long(s, AO_BANK_A), 0x4444);
    EXPECT_TRUE(state(s) & AO_TOGGLE);
    EXPECT_EQ(w_read16(WRAM_BASE + W_AO_MODEL_WORDS + 4 * uint32_t(model) + 2), 0x2222);
    EXPECT_EQ(field(s, AO_MODEL), SYNTH_OPCODE_MODEL);
    EXPECT_EQ(sound_ram_word(2 * uint32_t(SYNTH_OPCODE_SOUND)) & 0x4000, 0x4000u);
    EXPECT_TRUE(live(child));
    EXPECT_EQ(live_count(), 2);  // the one child the operand asks for
    // The child is placed from its parent as it stood: the first pose (10, 20, 30), its
    // heading.
    EXPECT_EQ(field_long(child, AO_ORIGIN_X), 10);
    EXPECT_EQ(field_long(child, AO_ORIGIN_Y), 20);
    EXPECT_EQ(field_long(child, AO_ORIGIN_Z), 30);
    EXPECT_EQ(field(child, AO_BASE_HEADING), 0x123);
    EXPECT_EQ(field_long(s, AO_LOOP), int32_t(SYNTH_SCRIPT_OPCODES));
    // Teleported to entry 11, a third of the way to entry 12.
    EXPECT_EQ(field_long(s, AO_X), SYNTH_TELEPORT_X + 100);
    EXPECT_EQ(field_long(s, AO_Y), SYNTH_TELEPORT_Y);
    EXPECT_EQ(field_long(s, AO_Z), SYNTH_TELEPORT_Z);
    EXPECT_EQ(field(s, AO_COUNT), 2);
    animated_object_script_run(s);
    animated_object_script_run(s);
    EXPECT_EQ(field_long(s, AO_X), SYNTH_TELEPORT_X + 300);
    // 0x82FF with an opcode jumps over 0x8300; 0x82F7 with an opcode jumps to the loop
    // mark, and the list runs again (the toggle flips back, the teleport repeats).
    animated_object_script_run(s);
    EXPECT_TRUE(live(s));
    EXPECT_FALSE(state(s) & AO_TOGGLE);
    EXPECT_EQ(field_long(s, AO_X), SYNTH_TELEPORT_X + 100);
}

// The toggle opcode sets bank B itself: with the later 0x82F9 made a no-op, its bank B
// stands, in a run and in a pre-roll.
TEST_F(AnimatedObjectTest, TheToggleOpcodeSetsBankB) {
    int s = SYNTH_RECORD_SLOT[SYNTH_RECORD_OPCODES];
    for (bool preroll : {false, true}) {
        SetUp();
        rom_put16(SYNTH_SCRIPT_OPCODES + 5 * SCRIPT_ENTRY_BYTES + 18, 0x82F5);
        if (preroll) {
            frame(101);
            animated_objects_spawn_course(record(SYNTH_RECORD_OPCODES), 1, 100);
        } else {
            spawn(SYNTH_RECORD_OPCODES);
            animated_object_script_run(s);
        }
        EXPECT_EQ(field_long(s, AO_BANK_B), 0x1111) << preroll;
        EXPECT_TRUE(state(s) & AO_TOGGLE) << preroll;
    }
}

// The model-word opcode writes the long of the model base at W_AO_MODEL_WORDS + 4 x base
// down to work RAM's first long; a base below it writes nothing.
TEST_F(AnimatedObjectTest, TheModelWordOpcodeWritesDownToWorkRamsFirstLong) {
    int s = SYNTH_RECORD_SLOT[SYNTH_RECORD_OPCODES];
    const int32_t first = -int32_t(W_AO_MODEL_WORDS / 4);  // the base of work RAM's first long
    for (int32_t base : {first - 1, first, first + 1}) {
        SetUp();
        for (uint32_t a : {2u, 6u}) w_write16(WRAM_BASE + a, 0);
        spawn(SYNTH_RECORD_OPCODES);
        field_set(s, AO_MODEL, base);
        animated_object_script_run(s);
        EXPECT_EQ(w_read16(WRAM_BASE + 2), base == first ? 0x2222u : 0u) << base;
        EXPECT_EQ(w_read16(WRAM_BASE + 6), base == first + 1 ? 0x2222u : 0u) << base;
    }
}

// The model-word opcode's write lands when its word ends exactly at work RAM's end; a word
// one byte later would straddle the end and is not written, not even its first byte.
TEST_F(AnimatedObjectTest, AModelWordEndingAtWorkRamsEndIsWrittenAndNoneAcrossIt) {
    wram_word_write(WRAM_SIZE - 2, 0x1234);
    EXPECT_EQ(w_read16(WRAM_BASE + WRAM_SIZE - 2), 0x1234u);
    wram_word_write(WRAM_SIZE - 1, 0x5678);
    EXPECT_EQ(w_read16(WRAM_BASE + WRAM_SIZE - 2), 0x1234u);
}

TEST_F(AnimatedObjectTest, JumpsWithACountMoveToTheirTarget) {
    int s = SYNTH_RECORD_SLOT[SYNTH_RECORD_JUMPS];
    spawn(SYNTH_RECORD_JUMPS);
    // (frame, x, z): count 3 to entry 1; 0x82FF over 0x8300 to entry 5 over 4; 0x82F7
    // back to the loop mark (entry 1) over 2.
    const int32_t rows[][3] = {{3, 300, 0}, {4, 300, 225}, {7, 300, 900}, {8, 300, 450}, {9, 300, 0}};
    int f = 0;
    for (const auto& r : rows) {
        while (f < r[0]) animated_object_script_run(s), f++;
        EXPECT_EQ(field_long(s, AO_X), r[1]) << "frame " << r[0];
        EXPECT_EQ(field_long(s, AO_Z), r[2]) << "frame " << r[0];
        EXPECT_TRUE(live(s));
    }
}

TEST_F(AnimatedObjectTest, ARunawayLoopStopsAndTheObjectHolds) {
    int s = SYNTH_RECORD_SLOT[SYNTH_RECORD_RUNAWAY];
    spawn(SYNTH_RECORD_RUNAWAY);
    for (int f = 0; f < 3; f++) animated_object_script_run(s);
    EXPECT_TRUE(live(s));
    EXPECT_EQ(field_long(s, AO_CURSOR), int32_t(SYNTH_SCRIPT_RUNAWAY));
    EXPECT_EQ(field_long(s, AO_X), 0);
}

// A chain of n opcode words, then a count of 7 to a pose at x = 999: the run, or a
// pre-roll a frame into the count, reaches the count only while it is at most the 4096th
// word.
TEST_F(AnimatedObjectTest, ARunStopsAfter4096ControlWords) {
    constexpr uint32_t CHAIN = 0x300000;
    for (bool preroll : {false, true})
        for (int n : {SCRIPT_RUN_LIMIT - 1, SCRIPT_RUN_LIMIT}) {
            SetUp();
            for (int k = 0; k <= n + 1; k++) {
                uint32_t at = CHAIN + SCRIPT_ENTRY_BYTES * uint32_t(k);
                std::memset(program_rom + at, 0, SCRIPT_ENTRY_BYTES);
                rom_put16(at + 18, k < n ? 0x82F5 : 7);
            }
            rom_put32(CHAIN + SCRIPT_ENTRY_BYTES * uint32_t(n + 1), 999 * 7);
            rom_put32(record(SYNTH_RECORD_RUNAWAY), CHAIN);
            int s = SYNTH_RECORD_SLOT[SYNTH_RECORD_RUNAWAY];
            if (preroll) {
                frame(1);
                animated_objects_spawn_course(record(SYNTH_RECORD_RUNAWAY), 1, 100);
            } else {
                spawn(SYNTH_RECORD_RUNAWAY);
                animated_object_script_run(s);
            }
            bool reached = n < SCRIPT_RUN_LIMIT;
            EXPECT_EQ(field_long(s, AO_X), reached ? 999 : 0) << preroll << " " << n;
            EXPECT_EQ(field_long(s, AO_CURSOR), int32_t(reached ? CHAIN + SCRIPT_ENTRY_BYTES * uint32_t(n + 1) : CHAIN))
                << preroll << " " << n;
        }
}

TEST_F(AnimatedObjectTest, AJumpOrTeleportOutOfRomEndsTheRunUnread) {
    int s = SYNTH_RECORD_SLOT[SYNTH_RECORD_OFF_ROM];
    struct row {
        uint16_t opcode;
        int32_t entries;
    };
    for (row r : {row{0x82FF, SYNTH_OFF_ROM_ENTRIES}, row{0x82FF, -0x20000}, row{0x82FE, SYNTH_OFF_ROM_ENTRIES},
                  row{0x82FE, INT32_MIN}, row{0x82FF, INT32_MAX}}) {
        SetUp();
        rom_put16(SYNTH_SCRIPT_OFF_ROM + 18, r.opcode);
        rom_put32(SYNTH_SCRIPT_OFF_ROM + SCRIPT_ENTRY_BYTES, uint32_t(r.entries));
        spawn(SYNTH_RECORD_OFF_ROM);
        animated_object_script_run(s);
        EXPECT_TRUE(live(s)) << r.entries;
        EXPECT_EQ(field_long(s, AO_CURSOR), int32_t(SYNTH_SCRIPT_OFF_ROM)) << r.entries;
        EXPECT_EQ(field_long(s, AO_X), 0) << r.entries;
    }
}

TEST_F(AnimatedObjectTest, ACursorOutsideRomIsReportedOnce) {
    spawn(SYNTH_RECORD_MOVE);
    field_long_set(0, AO_CURSOR, 0x500000);
    field_long_set(0, AO_X, 77);
    testing::internal::CaptureStderr();
    for (int k = 0; k < 3; k++) animated_object_script_run(0);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(count_of(err, "script cursor 0x500000 is not in ROM, skipping"), 1) << err;
    EXPECT_EQ(field_long(0, AO_X), 77);
}

// The spawn lines stop after 40 attempts, the record dump after 3 calls; switched off,
// none of them counts or prints (the case runs the off half first).
TEST_F(AnimatedObjectTest, TheLogAndRecordSwitchesPrintTheirLines) {
    slots_set({{0, 0}});
    testing::internal::CaptureStderr();
    animated_objects_reset_all();
    for (int k = 0; k < 120; k++) {
        spawn(SYNTH_RECORD_MOVE);
        animated_objects_render_all();
        animated_object_record_dump();
    }
    EXPECT_EQ(count_of(testing::internal::GetCapturedStderr(), "[AO"), 0);

    SetUp();
    object_switches.ao_log = true;
    object_switches.ao_records = true;
    slots_set({{0, 0}});
    testing::internal::CaptureStderr();
    animated_objects_reset_all();
    spawn(SYNTH_RECORD_MOVE);
    animated_objects_render_all();
    for (int k = 0; k < 4; k++) animated_object_record_dump();
    for (int k = 0; k < 40; k++) spawn(SYNTH_RECORD_MOVE);
    std::string err = testing::internal::GetCapturedStderr();
    expect_lines_in_order(err, {"[AO] reset_all: course 1, animobj gate 1\n",
                                "[AO] spawn #1 from ROM 0xB2B78 -> slot 0\n",
                                "[AO] render_all f0: 1 of 16 records ACTIVE\n",
                                "[AOREC] slot 8 model=0     flags=8000 chunk=0      x=0" + std::string(12, ' ') + "y=0",
                                "[AO] spawn #40 from ROM 0xB2B78 -> slot 0\n"});
    EXPECT_EQ(count_of(err, "[AO] spawn #"), 40);
    EXPECT_EQ(count_of(err, "[AOREC] slot"), 3 * 8);
    EXPECT_EQ(count_of(err, "[AOREC] slot15 "), 3);
}

// The [SPAWN] lines: one a spawn while the objects are switched on, for the process's first
// 24 such spawns; switched off, a spawn neither prints nor counts. A child: the count is
// the process's.
class AnimatedSpawnLineChild : public ObjectTest {};

TEST(AnimatedSpawnLines, TheFirst24SpawnsSwitchedOnPrintALine) {
    std::string out;
    ASSERT_EQ(test_child_run("", "AnimatedSpawnLineChild.ThirtySpawnsOffThenOn", &out), 0) << out;
    EXPECT_EQ(count_of(out, "[SPAWN] "), 24) << out;
    EXPECT_EQ(count_of(out, "[SPAWN] f=7 rec=0xB2B78 slot=0 nb=0x4178 script=0x1D8000 flag=0480\n"), 24) << out;
}

TEST_F(AnimatedSpawnLineChild, ThirtySpawnsOffThenOn) {
    if (!test_child()) GTEST_SKIP() << "run by AnimatedSpawnLines.TheFirst24SpawnsSwitchedOnPrintALine";
    host_frame = 7;
    for (bool on : {false, true})
        for (int k = 0; k < 30; k++) {
            object_switches.animated = on;
            spawn(SYNTH_RECORD_MOVE);
            ASSERT_TRUE(live(0));
            field_set(0, AO_STATE, int32_t(AO_FREE));
        }
}

// ---- Spawning -------------------------------------------------------------------------------

TEST_F(AnimatedObjectTest, TheFacingWindowIsPlusMinus2048) {
    // The record faces f; the player's 14-bit heading h gives f - h. A facing of 0 is
    // tested as any other; a negative one turns the test off.
    struct row {
        int32_t facing, heading14;
        bool spawns;
    };
    for (row r : {row{2048, 0, true}, row{2048, -1, false}, row{2048, 4096, true}, row{2048, 4097, false},
                  row{2048, 2048, true}, row{0, 0, true}, row{0, 2049, false}, row{-1, 2049, true}}) {
        SetUp();
        rom_put16(record(SYNTH_RECORD_FACING) + 24, uint16_t(r.facing));
        wram_long_set(W_PLAYER_HEADING, r.heading14 * 4);
        spawn(SYNTH_RECORD_FACING);
        EXPECT_EQ(live(SYNTH_RECORD_SLOT[SYNTH_RECORD_FACING]), r.spawns)
            << "facing " << r.facing << " offset " << r.facing - r.heading14;
    }
}

TEST_F(AnimatedObjectTest, EachConditionSpawnsOnlyWhenItHolds) {
    struct row {
        const char* name;
        int record;
        std::function<void()> setup;
        bool spawns;
    };
    auto spawner = [](int32_t x, int32_t y, int32_t z) {
        wram_long_set(W_SPAWNER_X, x);
        wram_long_set(W_SPAWNER_Y, y);
        wram_long_set(W_SPAWNER_Z, z);
    };
    auto tilt = [](int32_t t) { w_write16(WRAM_BASE + W_SPAWNER_ANGLES, uint32_t(t)); };
    auto cell = [](int32_t c) { w_write16(WRAM_BASE + W_SPAWNER_TILT2 + 2, uint32_t(c)); };
    const row rows[] = {
        {"square matches", SYNTH_RECORD_SQUARE, [&] { spawner(3 << 15, 0, 5 << 15); }, true},
        {"square off by a column", SYNTH_RECORD_SQUARE, [&] { spawner(4 << 15, 0, 5 << 15); }, false},
        {"player cell matches", SYNTH_RECORD_CELL, [&] { cell(SYNTH_MATCH_CELL); }, true},
        {"player cell differs", SYNTH_RECORD_CELL, [&] { cell(SYNTH_MATCH_CELL + 1); }, false},
        {"height within the limit", SYNTH_RECORD_HEIGHT, [&] { spawner(0, SYNTH_HEIGHT_LIMIT, 0); }, true},
        {"height below within", SYNTH_RECORD_HEIGHT, [&] { spawner(0, -SYNTH_HEIGHT_LIMIT, 0); }, true},
        {"height beyond the limit", SYNTH_RECORD_HEIGHT, [&] { spawner(0, SYNTH_HEIGHT_LIMIT + 1, 0); }, false},
        {"high: bit and height", SYNTH_RECORD_HIGH, [&] { tilt(0x2000), spawner(0, SYNTH_HEIGHT_LIMIT, 0); }, true},
        {"high: no bit", SYNTH_RECORD_HIGH, [&] { tilt(0), spawner(0, SYNTH_HEIGHT_LIMIT, 0); }, false},
        {"high: too low", SYNTH_RECORD_HIGH, [&] { tilt(0x2000), spawner(0, SYNTH_HEIGHT_LIMIT - 1, 0); }, false},
    };
    for (const row& r : rows) {
        SetUp();
        r.setup();
        spawn(r.record);
        EXPECT_EQ(live(SYNTH_RECORD_SLOT[r.record]), r.spawns) << r.name;
        EXPECT_EQ(live_count(), r.spawns ? 1 : 0) << r.name;
    }
}

// After the objects' step the spawner stands where the player is: its position, its
// negated attitude as 14-bit words, its cell.
TEST_F(AnimatedObjectTest, TheStepLeavesThePlayerAsTheNextSpawner) {
    const int32_t player[3] = {0x123456, -0x2345, 0x345678};
    for (uint32_t k = 0; k < 3; k++) {
        wram_long_set(W_PLAYER_X + 4 * k, player[k]);
        wram_long_set(W_SPAWNER_X + 4 * k, 0x5A5A5A);  // a spawner of before
    }
    wram_long_set(W_PLAYER_PITCH, 0x1000);
    wram_long_set(W_PLAYER_HEADING, 0x8000);
    wram_long_set(W_PLAYER_ROLL, -0x400);
    wram_long_set(W_PLAYER_CELL, 21);
    for (uint32_t k = 0; k < 4; k++) w_write16(WRAM_BASE + W_SPAWNER_ANGLES + 2 * k, 0x5A5A);
    animated_objects_step_all();
    for (uint32_t k = 0; k < 3; k++) EXPECT_EQ(wram_long(W_SPAWNER_X + 4 * k), player[k]) << k;
    EXPECT_EQ(int16_t(w_read16(WRAM_BASE + W_SPAWNER_ANGLES)), -0x400);
    EXPECT_EQ(int16_t(w_read16(WRAM_BASE + W_SPAWNER_ANGLES + 2)), -0x2000);
    EXPECT_EQ(int16_t(w_read16(WRAM_BASE + W_SPAWNER_TILT2)), 0x100);
    EXPECT_EQ(int16_t(w_read16(WRAM_BASE + W_SPAWNER_TILT2 + 2)), 21);
}

// A slot freed part way through a move keeps its count word; an object spawned into it
// starts its own script on its first frame all the same.
TEST_F(AnimatedObjectTest, ASpawnIntoAFreedSlotStartsItsScriptWhateverCountTheSlotHeld) {
    for (int32_t left : {-1, 0, 1, 5}) {
        SetUp();
        field_set(0, AO_COUNT, left);
        spawn(SYNTH_RECORD_MOVE);
        ASSERT_TRUE(live(0)) << left;
        animated_object_script_run(0);
        // The first of the four frames toward the second pose.
        EXPECT_EQ(field_long(0, AO_X), SYNTH_MOVE_X / 4) << left;
        EXPECT_EQ(field_long(0, AO_Z), SYNTH_MOVE_Z / 4) << left;
        EXPECT_EQ(field(0, AO_COUNT), 3) << left;
    }
}

TEST_F(AnimatedObjectTest, ABusySlotSlot16OrABadScriptSpawnNothing) {
    spawn(SYNTH_RECORD_MOVE);
    field_long_set(0, AO_X, 1234);
    spawn(SYNTH_RECORD_MOVE);
    EXPECT_EQ(field_long(0, AO_X), 1234);
    spawn(SYNTH_RECORD_SLOT16);
    spawn(SYNTH_RECORD_BAD_SCRIPT);
    EXPECT_EQ(live_count(), 1);
    for (int s = 1; s < ANIMATED_SLOTS; s++) EXPECT_EQ(state(s), AO_FREE) << s;
}

// Sixteen slots: the words past slot 15 and before slot 0 are no slot, however they read
// (free or live), for a record that names slot 16 or -1, a course spawn, a step or a reset.
TEST_F(AnimatedObjectTest, TheWordsBesideTheSlotsAreNoSlot) {
    for (int32_t slot : {16, -1})
        for (uint32_t look : {AO_FREE, AO_SEEN | AO_KEEP | AO_OWN_HEADING | AO_PERSISTENT}) {
            SetUp();
            uint32_t beside = slot_at(slot);
            for (uint32_t b = 0; b < ANIMATED_SLOT_SIZE; b += 4) w_cell_set(beside + b, int32_t(0x01010101 * b));
            w_write16(WRAM_BASE + beside + AO_STATE, look);
            w_write16(WRAM_BASE + beside + AO_COUNT, 0);
            wram_long_set(beside + AO_CURSOR, int32_t(SYNTH_SCRIPT_MOVE));
            std::vector<int32_t> before;
            for (uint32_t b = 0; b < ANIMATED_SLOT_SIZE; b += 4) before.push_back(w_cell(beside + b));
            rom_put16(record(SYNTH_RECORD_MOVE) + 26, uint16_t(slot));
            spawn(SYNTH_RECORD_MOVE);
            animated_objects_spawn_course(record(SYNTH_RECORD_MOVE), 1, 100);
            animated_objects_step_all();
            EXPECT_EQ(live_count(), 0) << slot << " " << look;
            animated_objects_reset_all();
            std::vector<int32_t> after;
            for (uint32_t b = 0; b < ANIMATED_SLOT_SIZE; b += 4) after.push_back(w_cell(beside + b));
            EXPECT_EQ(after, before) << slot << " " << look;
        }
}

// A spawn record must lie wholly in program ROM: one ending at its last byte spawns, one
// reaching past it does not, spawned alone or in a course list.
TEST_F(AnimatedObjectTest, ASpawnRecordEndingAtRomsEndSpawns) {
    for (bool course_list : {false, true})
        for (uint32_t room : {SPAWN_RECORD_BYTES + 2, SPAWN_RECORD_BYTES, SPAWN_RECORD_BYTES - 2}) {
            SetUp();
            uint32_t at = uint32_t(sizeof program_rom) - room;
            std::memcpy(program_rom + at, program_rom + record(SYNTH_RECORD_MOVE),
                        room < SPAWN_RECORD_BYTES ? room : SPAWN_RECORD_BYTES);
            if (course_list)
                animated_objects_spawn_course(at, 1, 100);
            else
                animated_object_spawn(at);
            EXPECT_EQ(live(0), room >= SPAWN_RECORD_BYTES) << course_list << " " << room;
        }
}

// A script may start anywhere from SCRIPT_FIRST to SCRIPT_LAST, where its first entry and
// the one after it still lie in program ROM; a pre-roll there reads no entry past it.
TEST_F(AnimatedObjectTest, AScriptStartsWithinTheScriptArea) {
    struct row {
        uint32_t at;
        bool spawns;
    };
    for (row r : {row{SCRIPT_FIRST - 2, false}, row{SCRIPT_FIRST, true}, row{SCRIPT_LAST, true},
                  row{SCRIPT_LAST + 1, false}})
        for (bool preroll : {false, true}) {
            SetUp();
            uint32_t room = uint32_t(sizeof program_rom) - r.at;
            std::memcpy(program_rom + r.at, program_rom + SYNTH_SCRIPT_MOVE, room < 100 ? room : 100);
            rom_put32(record(SYNTH_RECORD_MOVE), r.at);
            if (preroll) {
                frame(1);
                animated_objects_spawn_course(record(SYNTH_RECORD_MOVE), 1, 100);
            } else {
                spawn(SYNTH_RECORD_MOVE);
            }
            EXPECT_EQ(live(0), r.spawns) << r.at << " " << preroll;
            if (!r.spawns) continue;
            // Pre-rolled a frame into the first count, unless the count's target lies past
            // the area.
            bool moved = preroll && r.at == SCRIPT_FIRST;
            EXPECT_EQ(field_long(0, AO_X), moved ? SYNTH_MOVE_X / 4 : 0) << r.at << " " << preroll;
            EXPECT_EQ(uint32_t(field_long(0, AO_CURSOR)), moved ? r.at + SCRIPT_ENTRY_BYTES : r.at) << r.at;
        }
}

TEST_F(AnimatedObjectTest, YawPlacementLeadsTheSpawnerAndTurnsTheHeading) {
    int s = SYNTH_RECORD_SLOT[SYNTH_RECORD_YAW];
    wram_long_set(W_SPAWNER_X, 0x40000);
    wram_long_set(W_SPAWNER_Y, 0x9000);
    wram_long_set(W_SPAWNER_Z, 0x50000);
    w_write16(WRAM_BASE + W_SPAWNER_ANGLES + 2, 0x1000);  // a quarter turn
    wram_long_set(W_PLAYER_SPEED, 256);                   // lead 16: 256 ahead
    wram_long_set(W_ROTATE_X, 0x3000);                    // left by an earlier spawn's placement
    wram_long_set(W_ROTATE_Y, 0x700);
    for (uint32_t f : {AO_X, AO_Y, AO_Z, AO_ORIGIN_X, AO_ORIGIN_Y, AO_ORIGIN_Z, AO_TARGET_X, AO_TARGET_Y, AO_TARGET_Z})
        field_long_set(s, f, 0x5A5A5A);  // left by the slot's last object
    field_set(s, AO_TARGET_TILT + 4, 0x555);
    rom_put32(SYNTH_SCRIPT_MOVE + 4, 0x345);  // the first pose's height, taken as it stands
    spawn(SYNTH_RECORD_YAW);
    // (0, 0, 256) through the tilt 0 (z scaled by cos 0), then the heading.
    int32_t z1 = (256 * rom_pair(0)[1]) >> 15, lead = (z1 * rom_pair(0x4000)[0]) >> 15;
    EXPECT_EQ(field_long(s, AO_ORIGIN_X), 0x40000 + lead);
    EXPECT_EQ(field_long(s, AO_ORIGIN_Y), 0x9000);
    EXPECT_EQ(field_long(s, AO_ORIGIN_Z), 0x50000 + ((z1 * rom_pair(0x4000)[1]) >> 15));
    EXPECT_EQ(field_long(s, AO_X), 0x40000 + lead);
    EXPECT_EQ(field_long(s, AO_Y), 0x345);
    EXPECT_EQ(field(s, AO_HEADING), 0x0F00);  // (0x3F00 + 0x1000) & 0x3FFF
    EXPECT_EQ(field(s, AO_BASE_HEADING), 0x1000);
    EXPECT_EQ(field_long(s, AO_BANK_A), 0x10);
    EXPECT_EQ(field_long(s, AO_BANK_B), 0x20);
    EXPECT_EQ(field(s, AO_CELL), (0x40000 + lead) / CELL_SIZE + 8 * (0x50000 / CELL_SIZE));

    // The first move's target: the script's pose turned by the base heading about the
    // origin; its height and tilts as they stand, its heading turned too.
    animated_object_script_run(s);
    auto q15 = [](int32_t v, int32_t k) { return int32_t((int64_t(v) * k) >> 15); };
    std::vector<int32_t> h = pair14(0x1000);
    EXPECT_EQ(field_long(s, AO_TARGET_X), field_long(s, AO_ORIGIN_X) + q15(SYNTH_MOVE_X, h[1]) + q15(SYNTH_MOVE_Z, h[0]));
    EXPECT_EQ(field_long(s, AO_TARGET_Y), SYNTH_MOVE_Y);
    EXPECT_EQ(field_long(s, AO_TARGET_Z), field_long(s, AO_ORIGIN_Z) + q15(SYNTH_MOVE_Z, h[1]) - q15(SYNTH_MOVE_X, h[0]));
    EXPECT_EQ(field(s, AO_TARGET_TILT), 0x100);
    EXPECT_EQ(field(s, AO_TARGET_TILT + 2), 0x1100);
    EXPECT_EQ(field(s, AO_TARGET_TILT + 4), 0);
}

// Relative placement: the script's first pose (10, 20, 30) through the spawner's tilt and
// heading; the origin moves by that turn less its heading-only turn, and the object
// stands at the turned pose from the moved origin.
TEST_F(AnimatedObjectTest, RelativePlacementTurnsTheFirstPoseByTheSpawnerAngles) {
    int s = SYNTH_RECORD_SLOT[SYNTH_RECORD_RELATIVE];
    wram_long_set(W_SPAWNER_X, 0x40000);
    wram_long_set(W_SPAWNER_Y, 0x9000);
    wram_long_set(W_SPAWNER_Z, 0x50000);
    w_write16(WRAM_BASE + W_SPAWNER_ANGLES, 0x800);       // tilt an eighth of a turn
    w_write16(WRAM_BASE + W_SPAWNER_ANGLES + 2, 0x1000);  // heading a quarter
    for (uint32_t f : {AO_X, AO_Y, AO_Z, AO_ORIGIN_X, AO_ORIGIN_Y, AO_ORIGIN_Z})
        field_long_set(s, f, 0x5A5A5A);  // left by the slot's last object
    spawn(SYNTH_RECORD_RELATIVE);
    ASSERT_TRUE(live(s));
    auto q15 = [](int32_t v, int32_t k) { return int32_t((int64_t(v) * k) >> 15); };
    std::vector<int32_t> t = pair14(0x800), h = pair14(0x1000);
    int32_t x = 10, y = 20, z = 30;
    int32_t yaw_x = q15(z, h[0]) + q15(x, h[1]), yaw_z = q15(z, h[1]) - q15(x, h[0]);
    int32_t y1 = q15(y, t[1]) - q15(t[0], z), z1 = q15(y, t[0]) + q15(z, t[1]);
    int32_t full_x = q15(z1, h[0]) + q15(x, h[1]), full_z = q15(z1, h[1]) - q15(x, h[0]);
    EXPECT_EQ(field_long(s, AO_ORIGIN_X), 0x40000 - yaw_x + full_x);
    EXPECT_EQ(field_long(s, AO_ORIGIN_Y), 0x9000 + y1);
    EXPECT_EQ(field_long(s, AO_ORIGIN_Z), 0x50000 - yaw_z + full_z);
    EXPECT_EQ(field_long(s, AO_X), full_x + field_long(s, AO_ORIGIN_X));
    EXPECT_EQ(field_long(s, AO_Y), y1 + 0x9000);
    EXPECT_EQ(field_long(s, AO_Z), full_z + field_long(s, AO_ORIGIN_Z));
    EXPECT_EQ(field(s, AO_HEADING), 0x1000);
}

// The first pose's own angles do not reach the base heading: its heading is turned by the
// spawner's, its tilt stands.
TEST_F(AnimatedObjectTest, RelativePlacementTurnsTheFirstHeadingByTheSpawners) {
    int s = SYNTH_RECORD_SLOT[SYNTH_RECORD_RELATIVE];
    rom_put16(SYNTH_SCRIPT_OPCODES + 12, 0x200);  // first tilt
    rom_put16(SYNTH_SCRIPT_OPCODES + 14, 0x100);  // heading
    w_write16(WRAM_BASE + W_SPAWNER_ANGLES + 2, 0x1000);
    spawn(SYNTH_RECORD_RELATIVE);
    ASSERT_TRUE(live(s));
    EXPECT_EQ(field(s, AO_BASE_HEADING), 0x1000);
    EXPECT_EQ(field(s, AO_HEADING), 0x1100);
    EXPECT_EQ(field(s, AO_TILT), 0x200);
    EXPECT_EQ(field(s, AO_FIGURE_USED), 0);
}

TEST_F(AnimatedObjectTest, CourseStartPreRollsTheFixedObjects) {
    course(0);
    w_cell_set(W_HANDLE_PITCH, 1);
    w_cell_set(W_HANDLE_TURN, 3);
    w_write16(WRAM_BASE + W_OBJECT_MODE, 0x7777);
    // The five words from W_AO_MODEL_WORDS are cleared, the sixth is not.
    for (uint32_t k : {2u, 4u, 5u}) w_write16(WRAM_BASE + W_AO_MODEL_WORDS + 2 * k, 9);
    frame(2 * 4271 + 500);  // phase 500 of 4271, 1368 of 3837
    animated_objects_reset_all();
    EXPECT_EQ(live_count(), 7);
    // (slot, x, count, bank A, bank B): the first leg halfway; the second group stopped in
    // the leg after the bank A opcode, from that entry's own pose (x 0x55) toward x 2000,
    // bank B as spawned.
    const int32_t rows[][5] = {{8, 500, 500, 0, 0},
                               {10, 500, 500, 0, 0},
                               {11, 0x55 + (2000 - 0x55) * 368 / 1000, 632, SYNTH_PATROL_BANK, 0},
                               {14, 0x55 + (2000 - 0x55) * 368 / 1000, 632, SYNTH_PATROL_BANK, 0}};
    for (const auto& r : rows) {
        EXPECT_EQ(field_long(r[0], AO_X), r[1]) << "slot " << r[0];
        EXPECT_EQ(field(r[0], AO_COUNT), r[2]) << "slot " << r[0];
        EXPECT_EQ(field_long(r[0], AO_BANK_A), r[3]) << "slot " << r[0];
        EXPECT_EQ(field_long(r[0], AO_BANK_B), r[4]) << "slot " << r[0];
    }
    EXPECT_EQ(w_read16(WRAM_BASE + W_OBJECT_MODE + 2), 1 | 4);
    EXPECT_EQ(w_read16(WRAM_BASE + W_OBJECT_MODE), 0x7777);
    EXPECT_EQ(w_read16(WRAM_BASE + W_AO_MODEL_WORDS + 4), 0);
    EXPECT_EQ(w_read16(WRAM_BASE + W_AO_MODEL_WORDS + 8), 0);
    EXPECT_EQ(w_read16(WRAM_BASE + W_AO_MODEL_WORDS + 10), 9);

    // Courses 0 and 2 have fixed objects (3 + 4 and 4 + 1), courses 1 and 3 none.
    for (const auto& [n, live] : {std::pair{1, 0}, {2, 5}, {3, 0}}) {
        course(n);
        animated_objects_reset_all();
        EXPECT_EQ(live_count(), live) << "course " << n;
    }

    object_switches.animated = false;
    animated_objects_reset_all();
    EXPECT_EQ(live_count(), 0);
    for (int s = 0; s < ANIMATED_SLOTS; s++) EXPECT_EQ(state(s), AO_FREE);
}

// A pre-roll acts on every bank opcode it passes: the later 0x82F9 bank B over the
// toggle's, then stops a frame into entry 11's count of 3.
TEST_F(AnimatedObjectTest, APreRollTakesTheLastBankOfEachKind) {
    int s = SYNTH_RECORD_SLOT[SYNTH_RECORD_OPCODES];
    frame(101);  // phase 1 of 100
    for (uint32_t f : {AO_TARGET_X, AO_TARGET_Y, AO_TARGET_Z}) field_long_set(s, f, 0x5A5A5A);  // left by the slot's last object
    animated_objects_spawn_course(record(SYNTH_RECORD_OPCODES), 1, 100);
    ASSERT_TRUE(live(s));
    EXPECT_EQ(field_long(s, AO_BANK_B), 0x3333);
    EXPECT_EQ(field_long(s, AO_BANK_A), 0x4444);
    EXPECT_TRUE(state(s) & AO_TOGGLE);
    EXPECT_EQ(field(s, AO_COUNT), 2);
    EXPECT_EQ(field_long(s, AO_X), SYNTH_TELEPORT_X + 100);
    EXPECT_EQ(field_long(s, AO_Y), SYNTH_TELEPORT_Y);
    EXPECT_EQ(field_long(s, AO_Z), SYNTH_TELEPORT_Z);
    EXPECT_EQ(uint32_t(field_long(s, AO_CURSOR)), SYNTH_SCRIPT_OPCODES + 20 * 12);  // the move's target entry

    // On a whole number of periods the phase is 0: the banks still act, and the object
    // waits at the start of entry 11's count.
    SetUp();
    frame(200);
    animated_objects_spawn_course(record(SYNTH_RECORD_OPCODES), 1, 100);
    EXPECT_EQ(field_long(s, AO_BANK_B), 0x3333);
    EXPECT_EQ(field(s, AO_COUNT), 3);
    EXPECT_EQ(field_long(s, AO_X), SYNTH_TELEPORT_X);
}

// A pre-roll stops in the leg its phase falls in: a phase ending a leg starts the next one
// (past the bank A opcode between them); a negative word that is no opcode is stepped
// over without taking any of the phase.
TEST_F(AnimatedObjectTest, APreRollStopsInTheLegItsPhaseFallsIn) {
    constexpr uint32_t PATROL = 0xB5D8C;  // slot 8
    constexpr int32_t AFTER_BANK = SYNTH_PATROL_BANK, NEXT = 2 * SYNTH_PATROL_LEG;
    struct row {
        int32_t phase;
        uint16_t bank_word;  // the control word of the patrol's second entry
        int32_t x, count, bank_a;
    };
    const row rows[] = {
        {999, 0x82FA, 999, 1, 0},
        {1000, 0x82FA, AFTER_BANK, 1000, SYNTH_PATROL_BANK},
        {1001, 0x82FA, AFTER_BANK + (NEXT - AFTER_BANK) / 1000, 999, SYNTH_PATROL_BANK},
        {1500, 0x9000, AFTER_BANK + (NEXT - AFTER_BANK) * 500 / 1000, 500, 0},
    };
    for (const row& r : rows) {
        SetUp();
        rom_put16(SYNTH_SCRIPT_PATROL + SCRIPT_ENTRY_BYTES + 18, r.bank_word);
        frame(r.phase);
        animated_objects_spawn_course(PATROL, 1, 4271);
        ASSERT_TRUE(live(8)) << r.phase;
        EXPECT_EQ(field_long(8, AO_X), r.x) << r.phase;
        EXPECT_EQ(field(8, AO_COUNT), r.count) << r.phase;
        EXPECT_EQ(field_long(8, AO_BANK_A), r.bank_a) << r.phase;
    }
}

// A pre-roll takes a heading the short way round as a move does (0x3F00 to 0x100 over 4
// frames, here half of it), in slot 0 as in any other.
TEST_F(AnimatedObjectTest, APreRollTurnsTheShortWay) {
    rom_put32(SYNTH_SCRIPT_MOVE + SCRIPT_ENTRY_BYTES, uint32_t(4 * CELL_SIZE));  // the cell word follows
    frame(2);
    animated_objects_spawn_course(record(SYNTH_RECORD_MOVE), 1, 100);
    ASSERT_TRUE(live(0));
    EXPECT_EQ(field(0, AO_HEADING), 0);
    EXPECT_EQ(field_long(0, AO_X), 2 * CELL_SIZE);
    EXPECT_EQ(field(0, AO_COUNT), 2);
    EXPECT_EQ(field(0, AO_CELL), 2);
}

// A course spawn into a busy slot leaves the object there as it is: no second pre-roll.
TEST_F(AnimatedObjectTest, ACourseSpawnLeavesABusySlotAsItIs) {
    constexpr uint32_t PATROL = 0xB5D8C;  // slot 8
    frame(500);
    animated_objects_spawn_course(PATROL, 1, 4271);
    ASSERT_TRUE(live(8));
    frame(600);
    animated_objects_spawn_course(PATROL, 1, 4271);
    EXPECT_EQ(field_long(8, AO_X), 500);
    EXPECT_EQ(field(8, AO_COUNT), 500);
    EXPECT_EQ(field_long(8, AO_BANK_A), 0);
    EXPECT_EQ(live_count(), 1);
}

// A course spawn list needs a period of at least one frame: without one nothing spawns.
TEST_F(AnimatedObjectTest, ACourseSpawnWithoutAPeriodSpawnsNothing) {
    int s = SYNTH_RECORD_SLOT[SYNTH_RECORD_OPCODES];
    for (int32_t period : {-1, 0, 1}) {
        SetUp();
        frame(200);
        animated_objects_spawn_course(record(SYNTH_RECORD_OPCODES), 1, period);
        EXPECT_EQ(live(s), period >= 1) << period;
        EXPECT_EQ(live_count(), period >= 1 ? 1 : 0) << period;
    }
}

// ---- Keep-alive ---------------------------------------------------------------------------

TEST_F(AnimatedObjectTest, AnObjectOutOfTheNearChunksIsFreedAtItsSecondCountWord) {
    struct row {
        int record, entry;
        bool kept;
    };
    // The facing record is not persistent, the move record is.
    for (row r : {row{SYNTH_RECORD_FACING, -1, false}, row{SYNTH_RECORD_FACING, 12, false},
                  row{SYNTH_RECORD_FACING, 10, false}, row{SYNTH_RECORD_FACING, 9, true},
                  row{SYNTH_RECORD_MOVE, -1, true}}) {
        SetUp();
        slots_set({{0, r.entry}});
        spawn(r.record);
        int s = SYNTH_RECORD_SLOT[r.record];
        // As in a frame: the drawing marks, the next step reads the mark.
        for (int f = 1; f <= 4; f++) {
            animated_objects_render_all();
            animated_objects_step_all();
            EXPECT_TRUE(live(s)) << f;
            EXPECT_EQ(state(s) & AO_MARKED, 0u) << f;  // each mark is read once
        }
        animated_objects_render_all();
        animated_objects_step_all();  // count word 0: the second since the spawn
        EXPECT_EQ(live(s), r.kept) << r.record << " entry " << r.entry;
    }
}

// ---- Drawing ----------------------------------------------------------------------------------

TEST_F(AnimatedObjectTest, ModelPacketsWithBankPacketsOnlyOnChange) {
    camera_at(1000, 2000, 3000);
    w_cell_set(W_TRAIN_BASE_Y, -2000);
    wram_long_set(W_OBJECT_HEADING, 111);
    wram_long_set(W_OBJECT_HEADING + 4, 222);
    slots_set({{0, 0}});
    spawn(SYNTH_RECORD_MOVE);
    spawn(SYNTH_RECORD_YAW);  // bank A 0x10, at the spawner (0, 0, 0)
    int y = SYNTH_RECORD_SLOT[SYNTH_RECORD_YAW];
    field_set(y, AO_STATE, int32_t(state(y) & ~AO_OWN_HEADING));
    field_set(0, AO_TILT, 0x800);
    spawn(SYNTH_RECORD_CHILD);  // slot 8, bank 0
    field_set(SYNTH_RECORD_SLOT[SYNTH_RECORD_CHILD], AO_STATE, 0x3480);
    animated_objects_render_all();
    auto entry = [&](int32_t model, int32_t tilt, std::vector<int32_t> heading) {
        return std::vector<int32_t>{model, -1000, -2000, -3000} + pair14(tilt) + heading + pair14(0) +
               std::vector<int32_t>{4};
    };
    words_t expected = entry(100, 0x800, pair14(0x3F00)) + entry(110, 0, pair14(0x3F00)) +
                       words_t{DL_LINK, 3, 0x10, DL_END} + entry(114, 0, {111, 222});
    // Slots in order: 0, 8 (the child), 13.
    EXPECT_EQ(written(), expected);
    EXPECT_EQ(wram_long(W_DL_LAST_BANK), 0x10);
    EXPECT_TRUE(state(0) & AO_MARKED);
}

TEST_F(AnimatedObjectTest, FullRotationObjectsFollowOneCameraPacket) {
    camera_at(100, 200, 300);
    wram_long_set(W_PLAYER_X, 1100);
    wram_long_set(W_PLAYER_Y, 1200);
    wram_long_set(W_PLAYER_Z, 1300);
    w_write16(WRAM_BASE + W_OBJECT_CAMERA_HEADING, 0x2000);
    w_write16(WRAM_BASE + W_OBJECT_CAMERA_FLAG, 1);
    w_write16(WRAM_BASE + W_SPAWNER_TILT2 + 2, 3);  // the player's cell: the full objects' cell
    slots_set({{3, 2}});
    spawn(SYNTH_RECORD_FULL);
    int s = SYNTH_RECORD_SLOT[SYNTH_RECORD_FULL];
    rom_put16(record(SYNTH_RECORD_FULL) + 26, uint16_t(s + 1));
    spawn(SYNTH_RECORD_FULL);
    field_set(s, AO_COUNT, 6);  // frame (6 >> 1) & 7 = 3 of 8: model 300 + 7 - 3
    field_set(s, AO_HEADING, 0x1000);
    field_long_set(s, AO_X, 7);
    animated_objects_render_all();
    auto object = [&](int32_t model, int32_t heading, int32_t x) {
        return words_t{DL_NODE, 3, 1} + pair14(0) + pair14(heading) + pair14(0) + words_t{4, 0, x, 0, 0, DL_END} +
               words_t{DL_NODE_COMPOSE, 3, 2, 3, DL_NODE_MODEL, model, 3, 1000, 1000, 1000};
    };
    words_t camera = words_t{DL_NODE, 2, 1, 0, 0x7FFF} + rom_pair(0x2000) + words_t{0, 0x7FFF, 4, DL_END};
    EXPECT_EQ(written(), camera + object(304, 0x1000, 7) + object(307, 0, 0));
    EXPECT_EQ(w_read16(WRAM_BASE + W_OBJECT_CAMERA_FLAG), 0);
}

TEST_F(AnimatedObjectTest, FrameCountsAndShiftsPickTheModel) {
    struct row {
        int32_t frames, shift, count, model;
    };
    // base 100: model = base + frames - 1 - frame.
    for (row r : {row{1, 0, 5, 100}, row{0, 0, 5, 99}, row{8, 1, 13, 107 - 6}, row{5, 0, 13, 104 - 3},
                  row{5, 0, -7, 104 + 2}, row{8, 40, -1, 107 - 7}, row{5, -3, 0x7FFF, 104},
                  row{8, 31, 0x7FFF, 107}, row{8, 32, 0x7FFF, 107}, row{8, -30, 0x7FFF, 107}}) {
        SetUp();
        slots_set({{0, 0}});
        spawn(SYNTH_RECORD_MOVE);
        field_set(0, AO_FRAMES, r.frames);
        field_set(0, AO_SHIFT, r.shift);
        field_set(0, AO_COUNT, r.count);
        animated_objects_render_all();
        words_t w = written();
        ASSERT_EQ(w.size(), 11u);
        EXPECT_EQ(w[0], r.model) << r.frames << " " << r.shift << " " << r.count;
    }
}

TEST_F(AnimatedObjectTest, SlotsEightToFifteenChooseTheirBank) {
    constexpr int32_t A = 0x100, B = 0x20;
    struct row {
        const char* name;
        uint32_t toggle;
        int32_t c, course, grid, pitch, dz, rel, bank;
    };
    const row rows[] = {
        {"above: A + B", 0, 10, 1, 0, 0, 0, 0, A + B},
        {"level: A", 0, 0, 1, 0, 0, 0, 0, A},
        {"course 2 grid 53 pitched", 0, 10, 2, 53, 5000, 0, 0, A + B + 4096},
        {"course 2 grid 61 level", 0, 10, 2, 61, 4096, 0, 0, A + B},
        {"course 2 grid 61 pitched", 0, 10, 2, 61, 4097, 0, 0, A + B + 4096},
        {"course 2 grid 60 pitched", 0, 10, 2, 60, 5000, 0, 0, A + B},
        {"course 2 grid 53 pitched, at the height's edge", 0, 1, 2, 53, 5000, 0, 0, A + B + 4096},
        {"course 2 grid 53 pitched, level: A", 0, 0, 2, 53, 5000, 0, 0, A},
        {"course 2 grid 53 pitched, below: A", 0, -1, 2, 53, 5000, 0, 0, A},
        {"toggled, level, ahead: B", AO_TOGGLE, 0, 1, 0, 0, 9000, 500, B},
        {"toggled, far below, ahead: B", AO_TOGGLE, -8192, 1, 0, 0, 9000, 500, B},
        {"toggled, below and close: A", AO_TOGGLE, -100, 1, 0, 0, 8191, 4000, A},
        {"toggled, below, ahead: A", AO_TOGGLE, -100, 1, 0, 0, 9000, 500, A},
        {"toggled, below, aside: B", AO_TOGGLE, -100, 1, 0, 0, 9000, 800, B},
        {"toggled, below, aside, course 0: A", AO_TOGGLE, -100, 0, 0, 0, 9000, 800, A},
        {"toggled, below, behind: A", AO_TOGGLE, -100, 1, 0, 0, 9000, 8000, A},
        {"toggled, below, behind's edge: B", AO_TOGGLE, -100, 1, 0, 0, 9000, 9000, B},
        // The window's edges, off course 0 and on it.
        {"toggled, at the depth's edge, ahead: A", AO_TOGGLE, -8191, 1, 0, 0, 9000, 500, A},
        {"toggled, just past the close edge: B", AO_TOGGLE, -100, 1, 0, 0, 8192, 4000, B},
        {"ahead's edge: A", AO_TOGGLE, -100, 1, 0, 0, 9000, 767, A},
        {"past ahead's edge: B", AO_TOGGLE, -100, 1, 0, 0, 9000, 768, B},
        {"behind's near edge: B", AO_TOGGLE, -100, 1, 0, 0, 9000, 7424, B},
        {"past behind's near edge: A", AO_TOGGLE, -100, 1, 0, 0, 9000, 7425, A},
        {"behind's far edge: A", AO_TOGGLE, -100, 1, 0, 0, 9000, 8959, A},
        {"ahead again's edge: B", AO_TOGGLE, -100, 1, 0, 0, 9000, 0x3D00, B},
        {"past ahead again's edge: A", AO_TOGGLE, -100, 1, 0, 0, 9000, 0x3D01, A},
        {"course 0 ahead's edge: A", AO_TOGGLE, -100, 0, 0, 0, 9000, 1023, A},
        {"course 0 past ahead's edge: B", AO_TOGGLE, -100, 0, 0, 0, 9000, 1024, B},
        {"course 0 behind's near edge: B", AO_TOGGLE, -100, 0, 0, 0, 9000, 7168, B},
        {"course 0 past behind's near edge: A", AO_TOGGLE, -100, 0, 0, 0, 9000, 7169, A},
        {"course 0 behind's far edge: A", AO_TOGGLE, -100, 0, 0, 0, 9000, 9215, A},
        {"course 0 past behind's far edge: B", AO_TOGGLE, -100, 0, 0, 0, 9000, 9216, B},
        {"course 0 ahead again's edge: B", AO_TOGGLE, -100, 0, 0, 0, 9000, 15360, B},
        {"course 0 past ahead again's edge: A", AO_TOGGLE, -100, 0, 0, 0, 9000, 15361, A},
    };
    for (const row& r : rows) {
        SetUp();
        w_cell_set(W_COURSE_NUMBER, r.course);
        slots_set({{0, 4}});
        wram_long_set(W_CAMERA_CELL, r.grid);
        wram_long_set(W_CAMERA_PITCH, r.pitch);
        wram_long_set(W_CAMERA_Z, 0);
        w_write16(WRAM_BASE + W_OBJECT_CAMERA_HEADING, 0);
        w_cell_set(W_TRAIN_BASE_Y, 0);
        field_set(8, AO_STATE, int32_t(AO_SEEN | AO_KEEP | AO_OWN_HEADING | r.toggle));
        field_set(8, AO_MODEL, 42);
        field_set(8, AO_CELL, 0);
        field_set(8, AO_HEADING, (r.rel - 0x2000) & 0x3FFF);
        field_long_set(8, AO_Y, r.c);
        field_long_set(8, AO_Z, r.dz);
        field_long_set(8, AO_BANK_A, A);
        field_long_set(8, AO_BANK_B, B);
        field_long_set(8, AO_X, 0x777);
        w_cell_set(W_SUBPART_COUNT, 5);
        animated_object_record_dump();
        // The dump hands the zones on: slot 8 alone is live, lifted by 1459.
        EXPECT_EQ(w_cell(W_SUBPART_COUNT), 1) << r.name;
        EXPECT_EQ(w_cell(W_SUBPART_X), 0x777) << r.name;
        EXPECT_EQ(w_cell(W_SUBPART_Y), r.c - 1459) << r.name;
        words_t w = written();
        ASSERT_EQ(w.size(), 15u) << r.name;
        EXPECT_EQ(w[2], r.bank) << r.name;
        EXPECT_EQ(w[4], 42) << r.name;
        EXPECT_TRUE(state(8) & AO_MARKED) << r.name;
    }
}

// A cell word off the grid is drawn by no chunk slot, whatever lies beside the table.
TEST_F(AnimatedObjectTest, ACellOffTheGridIsNotDrawn) {
    for (int32_t cell : {-1, 0, CELL_COUNT - 1, CELL_COUNT}) {
        SetUp();
        slots_set({{0, 0}, {CELL_COUNT - 1, 0}});
        w_cell_set(W_CHUNK_SLOTS - 1, 0);
        w_cell_set(W_CHUNK_SLOTS + CELL_COUNT, 0);
        spawn(SYNTH_RECORD_MOVE);
        field_set(0, AO_CELL, cell);
        animated_objects_render_all();
        bool on_grid = cell >= 0 && cell < CELL_COUNT;
        EXPECT_EQ(written().size(), on_grid ? 11u : 0u) << cell;
        EXPECT_EQ(bool(state(0) & AO_MARKED), on_grid) << cell;
    }
}

TEST_F(AnimatedObjectTest, TheDrawingStopsAtAFullListWithOneLine) {
    slots_set({{0, 0}});
    spawn(SYNTH_RECORD_MOVE);
    uint32_t end = DL_BUFFER_BASE + DL_BUFFER_SIZE;
    testing::internal::CaptureStderr();
    for (uint32_t room : {256u, 200u, 0u}) {
        cursor_at(end - room);
        animated_objects_render_all();
        EXPECT_EQ(dl_cursor_get(), at(end - room)) << room;
    }
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(count_of(err, "[GUARD] animated_objects_render_all: DSP cursor full -- remaining objects dropped"), 1);
    cursor_at(end - 260);
    animated_objects_render_all();
    EXPECT_EQ(written(end - 260).size(), 11u);
}

}  // namespace
