// Scenery by level of detail: tiers by place in the visible list, the chunk spawning of
// the near entries, every record kind, the master's header and bank close, the switches
// (no scenery, the far tier, the probe and LOD lines), the course hooks and high props,
// course 2's effects, the guard lines of a full list and hostile tables.
#include "game/world/scenery_objects.h"

#include "board/board_memory.h"
#include "board/game_state_ram.h"
#include "game/services/object_ram.h"
#include "game/services/rom_table.h"
#include "game/services/sound_tables.h"
#include "game/world/balloon_ram.h"
#include "game/world/object_emitters.h"
#include "game/world/scenery_hooks.h"
#include "game/world/terrain_props.h"
#include "tests/game/world/object_fixture.h"
#include "tests/support/program_run.h"
#include "tests/support/screen_harness.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>

namespace {

class SceneryTest : public ObjectTest {
protected:
    // Visible entries 0..n-1 holding cells 0..n-1, chunk (x, z) = (i x 1000, i x 2000).
    static void visible_cells(int n) {
        for (int i = 0; i < n; i++) {
            uint32_t e = W_VISIBLE_CHUNKS + VISIBLE_CHUNK_BYTES * uint32_t(i);
            w_cell_set(e, i);
            w_cell_set(e + 4, i * 1000);
            w_cell_set(e + 8, i * 2000);
            w_cell_set(W_CHUNK_SLOTS + uint32_t(i), i);
        }
        w_cell_set(W_VISIBLE_COUNT, n);
    }
    // The model words of the 11-word entries written, bank packets skipped.
    std::vector<int32_t> models() {
        std::vector<int32_t> out;
        words_t w = written();
        for (size_t i = 0; i < w.size();) {
            if (w[i] == DL_LINK) {
                i += w[i + 1] == 3 ? 4 : 2;
                continue;
            }
            out.push_back(w[i]);
            i += 11;
        }
        return out;
    }
};

TEST_F(SceneryTest, ThePlaceInTheListChoosesTheTier) {
    for (int n : {30, 23, 12, 5}) {
        SetUp();
        course(0);
        visible_cells(n);
        scenery_lod_select();
        std::vector<int32_t> expected;
        for (int i = 0; i < n && i < 23; i++) {
            int tier = i < 9 ? 2 : i < 16 ? 1 : 0;
            if (!(tier == 2 && i == SYNTH_EMPTY_CELL)) expected.push_back(SYNTH_TIER_BASE(tier) + i);
        }
        EXPECT_EQ(models(), expected) << n << " chunks";
        // Cell 10 offers an object, but at place 10 it gets the middle tier and no spawning.
        EXPECT_EQ(live_count(), 0) << n;
    }
}

TEST_F(SceneryTest, OnlyTheNearEntriesSpawnTheirChunksObjects) {
    for (int place : {0, 8, 9}) {
        SetUp();
        course(0);
        visible_cells(12);
        // Swap cell 10 into `place`.
        uint32_t a = W_VISIBLE_CHUNKS + VISIBLE_CHUNK_BYTES * uint32_t(place), b = W_VISIBLE_CHUNKS + 160;
        w_cell_set(a, SYNTH_SPAWN_CELL);
        w_cell_set(b, place);
        scenery_lod_select();
        EXPECT_EQ(live(SYNTH_RECORD_SLOT[SYNTH_RECORD_MOVE]), place < 9) << place;
    }
}

TEST_F(SceneryTest, EachKindWritesItsEntry) {
    course(1);
    camera_at(0x1000, 0x2000, 0x3000);
    w_cell_set(W_TRAIN_BASE_Y, -0x2000);
    wram_long_set(W_OBJECT_HEADING, 111);
    wram_long_set(W_OBJECT_HEADING + 4, 222);
    visible({{0, 0x10000, 0x20000}});
    frame(23);
    scenery_lod_select();
    const int32_t cx = 0x10000, cz = 0x20000, y = 0x1000 - 0x2000;
    auto e = [](std::vector<int32_t> head, std::vector<int32_t> pairs, int32_t last) {
        return head + pairs + words_t{last};
    };
    auto p3 = [](int32_t a, int32_t b, int32_t c) { return rom_pair(a) + rom_pair(b) + rom_pair(c); };
    const words_t flat = {0, 0x7FFF};
    int32_t bob = (1000 * rom_pair((256 * 23) & 0xFFFC)[0]) >> 15;
    words_t expected =
        e({520 + ((23 + 3) >> 1 & 7), cx, y, cz}, flat + words_t{111, 222} + flat, 0) +   // 0: camera-facing
        e({550 + 23 % 5, cx + 0x20, y, cz + 0x40}, p3(0x400, 0x800, 0xC00), 4) +        // 1
        e({560, cx, y, cz}, p3(0x400, (23 * 100) & 0xFFFC, 0xC00), 0) +                 // 2: spinning
        e({570, cx, y, cz}, p3(0x400, 0x800, (23 * 50) & 0xFFFC), 4) +                  // 3: spinning
        e({580 + 23 % 3, cx, y + bob, cz}, flat + rom_pair(0x800) + flat, 0) +           // 4: bobbing
        e({590 + 3, cx, y, cz}, p3(0x400, 23 & 0xFFFC, 0xC00), 0) +                      // 5: ROM frame
        e({600, -0x1000, -0x2000, -0x3000}, p3(0x400, 0x800, 0xC00), 4) +                // other: origin
        words_t{DL_LINK, 3, SYNTH_SCENERY_BANK, DL_END} + e({610 + 1, cx, y, cz}, p3(0, 0, 0), 4);  // six-step
    EXPECT_EQ(written(), expected);
}

// A kind-5 record within earshot sounds only while it shows its ROM frame 3, and then only
// on the frames whose count (plus the record's step, 1 here) is a multiple of 8.
TEST_F(SceneryTest, AKindFiveRecordSoundsOnItsFrameThreeEveryEighthFrame) {
    course(1);
    camera_at(0x1000, 0x2000, 0x3000);
    visible({{0, 0x100, 0x2000}});  // just ahead of the camera
    int sounded = 0, frame_three = 0;
    for (int32_t n = 0; n < 64; n++) {
        screen_sound_clear(SOUND_SCENERY);
        cursor_at(PACKETS0);
        frame(n);
        scenery_lod_select();
        bool played = screen_sound_started(SOUND_SCENERY);
        // The ROM frame of step n + 1: 3, 2, 1, 0 round.
        EXPECT_EQ(models().at(5), 590 + 3 - (n + 1) % 4) << "frame " << n;
        bool three = models().at(5) == 590 + 3;
        EXPECT_EQ(played, three && (n + 1) % 8 == 0) << "frame " << n;
        sounded += played;
        frame_three += three;
    }
    EXPECT_GT(sounded, 0);
    EXPECT_GT(frame_three, sounded);
}

// A count of whole six-step cycles takes the cycle's first entry (5 here).
TEST_F(SceneryTest, TheSixStepCycleStartsAtItsFirstEntry) {
    course(1);
    camera_at(0x1000, 0x2000, 0x3000);
    visible({{0, 0x10000, 0x20000}});
    rom_put16(ROM_SIX_STEP_FRAMES, 5);
    frame(24);  // 24 >> 2 = 6
    scenery_lod_select();
    const words_t w = written();
    const words_t link = {DL_LINK, 3, SYNTH_SCENERY_BANK, DL_END};
    auto at = std::search(w.begin(), w.end(), link.begin(), link.end());
    ASSERT_TRUE(w.end() - at > 4);
    EXPECT_EQ(at[4], 610 + 5);
}

// A record with no frame count (0) draws its base model, as one with a single frame does.
TEST_F(SceneryTest, AZeroFrameCountAddsNoFrame) {
    course(1);
    camera_at(0x1000, 0x2000, 0x3000);
    visible({{0, 0x10000, 0x20000}});
    constexpr uint32_t FRAMES_NEAR = 6 + 2 * 2;  // the near tier's frame count
    rom_put16(ROM_SCENERY_RECORDS + SCENERY_RECORD_BYTES * (SYNTH_KIND_RECORDS + 1) + FRAMES_NEAR, 0);
    frame(23);
    scenery_lod_select();
    const words_t w = written();
    ASSERT_GT(w.size(), 11u + 11u);
    EXPECT_EQ(w[11], 550);  // the second record, kind 1
}

// Course 3's pass: the object mode's bits 1-3 flip on the player's x, the subparts are
// emptied, and a fresh 0x8002 header closes it (the last header forgotten first).
TEST_F(SceneryTest, CourseThreeFlagPassTogglesTheModeAndClosesWithAHeader) {
    struct {
        int32_t mode, x, mode_after;
    } const rows[] = {{0x000E, 0x100, 0}, {0x000E, 0x2, 0x000E}, {0x0001, 0x100, 0x000F}, {0x0001, 0x2, 0x0001}};
    for (const auto& r : rows) {
        SCOPED_TRACE(testing::Message() << r.mode << " " << r.x);
        SetUp();
        w_word_set(W_OBJECT_MODE, uint32_t(r.mode));
        wram_long_set(W_PLAYER_X, r.x);
        wram_long_set(W_SUBPART_COUNT, 4);
        wram_long_set(W_DL_LAST_HEADER, DL_HEADER_11);
        w_cell_set(W_VISIBLE_COUNT, 0);
        scenery_flag_packets();
        EXPECT_EQ(uint16_t(w_word(W_OBJECT_MODE)), r.mode_after);
        EXPECT_EQ(wram_long(W_SUBPART_COUNT), 0);
        const words_t w = written();
        ASSERT_EQ(w.size(), 2u);
        EXPECT_EQ(w[0], DL_HEADER_11);
        EXPECT_EQ(wram_long(W_DL_LAST_HEADER), DL_HEADER_11);
    }
}

// Cells outside the course's 128 neither spawn nor draw, though the ROM words beside the
// course's own (the next course's first cell, the previous course's last) would offer both.
TEST_F(SceneryTest, OnlyTheCoursesOwnCellsSpawnAndDraw) {
    const struct {
        int32_t course, cell;
        int32_t offer_course, offer_cell;  // the spawn entry that offers an object
        words_t models;
    } rows[] = {{0, 0, 0, 0, {SYNTH_TIER_BASE(2)}},
                {0, CELL_COUNT - 1, 0, CELL_COUNT - 1, {SYNTH_TIER_BASE(2) + CELL_COUNT - 1}},
                {0, CELL_COUNT, 1, 0, {}},
                {1, -1, 0, CELL_COUNT - 1, {}}};
    for (const auto& r : rows) {
        SCOPED_TRACE(testing::Message() << r.course << " " << r.cell);
        SetUp();
        course(r.course);
        uint32_t offer = SYNTH_CHUNK_SPAWNS + 4 * uint32_t(r.offer_course * CELL_COUNT + r.offer_cell);
        program_rom[offer] = uint8_t(SYNTH_RECORD_MOVE);
        program_rom[offer + 1] = 1;
        w_cell_set(W_VISIBLE_CHUNKS, r.cell);
        w_cell_set(W_VISIBLE_COUNT, 1);
        scenery_lod_select();
        EXPECT_EQ(live_count(), r.models.empty() ? 0 : 1);
        EXPECT_EQ(models(), r.models);
    }
}

// The far tier's table starts the tier tables: its cell 0 (the table's first word) draws
// like cell 1 beside it.
TEST_F(SceneryTest, TheFarTiersFirstCellIsDrawn) {
    for (int32_t cell : {0, 1}) {
        SetUp();
        course(0);
        visible_cells(17);
        // Swap `cell` into place 16, the first far one.
        w_cell_set(W_VISIBLE_CHUNKS + VISIBLE_CHUNK_BYTES * uint32_t(cell), 16);
        w_cell_set(W_VISIBLE_CHUNKS + VISIBLE_CHUNK_BYTES * 16, cell);
        scenery_lod_select();
        EXPECT_EQ(models().back(), SYNTH_TIER_BASE(0) + cell) << cell;
    }
}

// A tier word outside 0..2 (a far-tier switch over a stray low word) draws the far tier's
// models.
TEST_F(SceneryTest, ATierOutsideTheThreeDrawsTheFarModels) {
    const struct {
        int32_t tier, model;
    } rows[] = {{-1, SYNTH_TIER_BASE(0)}, {0, SYNTH_TIER_BASE(0)}, {2, SYNTH_TIER_BASE(2)}, {3, SYNTH_TIER_BASE(0)}};
    for (const auto& r : rows) {
        SetUp();
        course(0);
        visible_cells(1);
        w_word_set(W_TIER, r.tier);
        scenery_object_render(W_VISIBLE_CHUNKS, SYNTH_TIER_TABLES + 4 * 7);
        EXPECT_EQ(models(), words_t{r.model + 7}) << r.tier;
    }
}

// The probe names the camera-facing (kind 0) and plain (kind 1) records whose model lies
// from its low end up, a low end of 0 included; a negative one switches it off.
TEST_F(SceneryTest, TheProbeNamesKindZeroAndOneRecordsFromItsLowEnd) {
    const struct {
        int32_t lo;
        int lines;
    } rows[] = {{-1, 0}, {0, 3}, {1, 3}, {525, 3}, {526, 2}};
    for (const auto& r : rows) {
        SetUp();
        course(1);
        visible({{0, 0, 0}});
        frame(23);  // kind 0 shows 525, kind 1 553 and 611
        object_switches.probe_lo = r.lo;
        object_switches.probe_hi = 1000;
        testing::internal::CaptureStderr();
        scenery_lod_select();
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(count_of(err, "[SCEN] f"), r.lines) << r.lo << "\n" << err;
        EXPECT_EQ(count_of(err, " kind0 model 525 "), r.lo >= 0 && r.lo <= 525) << r.lo;
    }
}

// The "[LOD]" line stops taking cells once fewer than 24 of its 512 bytes are left: with
// a 22-byte header and 22-byte cells, the 21st cell ends at byte 488 and closes the line.
TEST_F(SceneryTest, TheLodLineStopsShortOfItsEnd) {
    const struct {
        uint32_t frame;
        int cells;
    } rows[] = {{1234, 22}, {12345, 21}, {123456, 21}};
    for (const auto& r : rows) {
        SetUp();
        course(0);
        camera_at(0, 0, 0);
        // Cell 100000000 lies 12500000 rows down: 1228800000k away.
        for (uint32_t i = 0; i < 23; i++) w_cell_set(W_VISIBLE_CHUNKS + VISIBLE_CHUNK_BYTES * i, 100000000);
        w_cell_set(W_VISIBLE_COUNT, 23);
        host_frame = r.frame;
        object_switches.lod_log = true;
        testing::internal::CaptureStderr();
        for (int call = 0; call < 120; call++) scenery_lod_select();
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(count_of(err, "[LOD] f"), 1) << err;
        EXPECT_EQ(count_of(err, "100000000:1228800000k"), r.cells) << r.frame << "\n" << err;
    }
}

// The master opens with the 0x8002 header and no bank, whatever the last frame left, and
// closes the bank the eight-left model (drawn off course 3 only) selects.
TEST_F(SceneryTest, TheMasterStartsFreshAndClosesTheEightLeftModelsBank) {
    const struct {
        int32_t course, balloons;
        bool model;
    } rows[] = {{2, 8, true}, {3, 8, false}, {2, 7, false}};
    const words_t bank = {DL_LINK, 3, 7, DL_END, 592};
    const words_t close = {DL_LINK, DL_END};
    for (const auto& r : rows) {
        SCOPED_TRACE(testing::Message() << r.course << " " << r.balloons);
        SetUp();
        course(r.course);
        camera_at(0, 5000, 0);
        w_cell_set(W_VISIBLE_COUNT, 0);
        w_cell_set(W_EFFECT_COUNTER, 16);  // course 2 draws no effects
        w_write16(WRAM_BASE + W_BALLOONS_LEFT, uint32_t(r.balloons));
        wram_long_set(W_COURSE8_NODE + 4, 0);  // below the drop: its bank is selected
        wram_long_set(W_COURSE8_BANK, 20480 + 7);
        wram_long_set(W_DL_LAST_HEADER, DL_HEADER_4);
        wram_long_set(W_DL_LAST_BANK, 9);
        objects_render_master();
        const words_t w = written();
        ASSERT_GE(w.size(), 2u);
        EXPECT_EQ(words_t(w.begin(), w.begin() + 2), (words_t{DL_HEADER_11, 0}));
        // Course 3's flag pass forgets the header and puts it again.
        EXPECT_EQ(std::count(w.begin(), w.end(), DL_HEADER_11), r.course == 3 ? 2 : 1);
        EXPECT_EQ(std::search(w.begin(), w.end(), bank.begin(), bank.end()) != w.end(), r.model);
        EXPECT_EQ(std::search(w.begin(), w.end(), close.begin(), close.end()) != w.end(), r.model);
        EXPECT_EQ(wram_long(W_DL_LAST_BANK), 0);
        EXPECT_EQ(wram_long(W_DL_LAST_HEADER), DL_HEADER_11);
    }
}

// Course 1's hook closes the bank left open, then draws its four-frame model 40960 up
// under the 0x8000 header.
TEST_F(SceneryTest, CourseOnesHookClosesTheBankAndDrawsItsModel) {
    const struct {
        int32_t frame, model;
    } rows[] = {{0, 426}, {4, 427}, {15, 429}, {16, 426}};
    for (const auto& r : rows) {
        SetUp();
        course(1);
        camera_at(100, 200, 300);
        frame(r.frame);
        wram_long_set(W_DL_LAST_BANK, 7);
        scenery_hooks_render();
        EXPECT_EQ(written(), (words_t{DL_LINK, DL_END, DL_HEADER_4, 0, r.model, -100, 40960 - 200, -300})) << r.frame;
        EXPECT_EQ(wram_long(W_DL_LAST_BANK), 0);
        EXPECT_EQ(wram_long(W_DL_LAST_HEADER), DL_HEADER_4);
    }
}

// Course 3's flag bytes of the visible cells choose the packets: bit 0 the compound
// object, bit 1 the rotating one, bit 2 the plain one; a cell past the list's count
// adds none.
TEST_F(SceneryTest, CourseThreeFlagBytesOfTheListedCellsChooseThePackets) {
    struct row {
        uint8_t first, second;
        void (*emit[3])();
    };
    const row rows[] = {{0, 0, {}},
                        {1, 0, {object_packet_emit_compound}},
                        {0, 2, {object_packet_emit_rotating}},
                        {4, 0, {object_packet_emit}},
                        {2, 5, {object_packet_emit_compound, object_packet_emit_rotating, object_packet_emit}}};
    auto setup = [this](const row& r) {
        SetUp();
        course(3);
        camera_at(0, 0, 0);
        frame(5);
        w_word_set(W_OBJECT_MODE, 0x000E);
        wram_long_set(W_PLAYER_X, 2);  // keeps the mode
        program_rom[SYNTH_FLAG_CELLS + 0] = r.first;
        program_rom[SYNTH_FLAG_CELLS + 1] = r.second;
        // Cell 90's flag byte is 1, but it lies past the count.
        visible({{0, 0, 0}, {1, 0, 0}, {90, 0, 0}});
        w_cell_set(W_VISIBLE_COUNT, 2);
    };
    for (const row& r : rows) {
        SCOPED_TRACE(testing::Message() << int(r.first) << " " << int(r.second));
        setup(r);
        wram_long_set(W_DL_LAST_HEADER, 0);
        wram_long_set(W_SUBPART_COUNT, 0);
        for (auto emit : r.emit)
            if (emit) emit();
        dl_header_8002();
        const words_t expected = written();
        setup(r);
        scenery_flag_packets();
        EXPECT_EQ(written(), expected);
    }
}

// The record objects are drawn by the hooks of courses 0 and 2, course 2's effect ring by
// its own; the train by every course's while its switch is on.
TEST_F(SceneryTest, EachCoursesHooksDrawTheirOwnObjects) {
    const struct {
        int32_t course;
        bool record, ring;
    } rows[] = {{0, true, false}, {1, false, false}, {2, true, true}, {3, false, false}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.course);
        SetUp();
        course(r.course);
        camera_at(0, 0, 0);
        w_cell_set(W_VISIBLE_COUNT, 0);
        w_cell_set(W_EFFECT_COUNTER, 3);
        wram_long_set(W_CAMERA_CELL, 40);
        slots_set({{0, 0}});
        spawn(SYNTH_RECORD_JUMPS);  // slot 9, a record slot, in cell 0
        const int s = SYNTH_RECORD_SLOT[SYNTH_RECORD_JUMPS];
        scenery_hooks_render();
        const words_t w = written();
        EXPECT_EQ(std::find(w.begin(), w.end(), field(s, AO_MODEL)) != w.end(), r.record);
        EXPECT_EQ(std::find(w.begin(), w.end(), 0x1D8) != w.end(), r.ring);
    }
}

// A child: the train's switch is read once a process.
TEST_F(SceneryTest, EveryCoursesHooksDrawTheTrainWhileItsSwitchIsOn) {
    const words_t car = {DL_HEADER_11, 0, 904};
    for (int32_t c : {0, 3}) {
        EXPECT_EXIT(
            {
                death_test_limit();
                setenv("SKYVOLTA_TRAIN", "1", 1);
                SetUp();
                course(c);
                w_cell_set(W_VISIBLE_COUNT, 0);
                scenery_hooks_render();
                const words_t w = written();
                std::exit(std::search(w.begin(), w.end(), car.begin(), car.end()) != w.end() ? 0 : 1);
            },
            testing::ExitedWithCode(0), "")
            << c;
    }
}

// A bobbing record turns by its own q alone, pitch and roll flat, whatever the record
// drawn before it left.
TEST_F(SceneryTest, ABobbingRecordTurnsByItsOwnAngle) {
    course(1);
    camera_at(0x1000, 0x2000, 0x3000);
    visible({{0, 0x10000, 0x20000}});
    rom_put16(SYNTH_SCENERY_RECORDS + SCENERY_RECORD_BYTES * (SYNTH_KIND_RECORDS + 4) + SYNTH_SCENERY_Q, 0x1800);
    scenery_lod_select();
    const words_t w = written();
    ASSERT_GE(w.size(), 5u * 11u);
    const words_t flat = {0, 0x7FFF};
    EXPECT_EQ(words_t(w.begin() + 4 * 11 + 4, w.begin() + 4 * 11 + 10), flat + rom_pair(0x1800) + flat);
}

// Only courses 0-3 have tier tables: another leaves the tier words as they were (course
// 3's selection ends on its far table).
TEST_F(SceneryTest, OnlyTheFourCoursesSetATier) {
    const struct {
        int32_t course;
        bool set;
    } rows[] = {{-1, false}, {0, true}, {3, true}, {4, false}};
    for (const auto& r : rows) {
        SetUp();
        w_cell_set(W_COURSE_NUMBER, r.course);
        w_cell_set(W_VISIBLE_COUNT, 0);
        wram_long_set(W_TIER_TABLE, 0x1234);
        scenery_lod_select();
        EXPECT_EQ(wram_long(W_TIER_TABLE), r.set ? int32_t(SYNTH_TIER_TABLES + COURSE_TIER_BYTES * uint32_t(r.course)) : 0x1234)
            << r.course;
    }
}

TEST_F(SceneryTest, TheFarTierSwitchTakesTheLowWord) {
    course(0);
    visible_cells(3);
    object_switches.lod_far_tier = true;
    scenery_lod_select();
    // The low word of the tier long stays 0: every record in the far tier's model.
    EXPECT_EQ(models(), (std::vector<int32_t>{SYNTH_TIER_BASE(0), SYNTH_TIER_BASE(0) + 1, SYNTH_TIER_BASE(0) + 2}));
}

TEST_F(SceneryTest, TheMasterFramesTheListAndClosesTheBank) {
    course(1);
    camera_at(0, 0, 0);
    wram_long_set(W_CAMERA_HEADING, 0x1000);
    visible({{0, 0, 0}});
    objects_render_master();
    words_t w = written();
    ASSERT_GE(w.size(), 4u);
    EXPECT_EQ(words_t(w.begin(), w.begin() + 2), (words_t{DL_HEADER_11, 0}));
    // Course 1's hook leaves an 0x8000 header; the list goes back to 0x8002 after the
    // six-step record's bank is closed.
    EXPECT_EQ(words_t(w.end() - 2, w.end()), (words_t{DL_HEADER_11, 0}));
    EXPECT_EQ(wram_long(W_DL_LAST_HEADER), DL_HEADER_11);
    EXPECT_EQ(wram_long(W_DL_LAST_BANK), 0);
    EXPECT_EQ(w_read16(WRAM_BASE + W_OBJECT_TURN_LIMIT), 0xF000);
    EXPECT_EQ(words_t({wram_long(W_OBJECT_HEADING), wram_long(W_OBJECT_HEADING + 4)}), rom_pair(0xF000));
    EXPECT_EQ(w_read16(WRAM_BASE + W_OBJECT_CAMERA_FLAG), 1);
}

TEST_F(SceneryTest, WithoutSceneryLiveObjectsAreDrawnButNeitherSteppedNorSpawned) {
    for (bool off : {false, true}) {
        SetUp();
        course(0);
        object_switches.no_scenery = off;
        visible({{SYNTH_SPAWN_CELL, 0, 0}, {0, 0, 0}});
        spawn(SYNTH_RECORD_JUMPS);  // slot 9, in cell 0
        int s = SYNTH_RECORD_SLOT[SYNTH_RECORD_JUMPS];
        objects_render_master();
        EXPECT_EQ(field_long(s, AO_X), off ? 0 : 100) << off;
        EXPECT_EQ(live(SYNTH_RECORD_SLOT[SYNTH_RECORD_MOVE]), !off) << off;
        bool drawn = false;
        for (int32_t m : written())
            if (m == field(s, AO_MODEL)) drawn = true;
        EXPECT_TRUE(drawn) << off;
    }
}

// Course 0's hooks draw the landmark (model 593 in object mode 0); the other courses' do not.
TEST_F(SceneryTest, OnlyCourseZerosHooksDrawTheLandmark) {
    const words_t landmark = {DL_HEADER_11, 0, 593};
    for (int c : {0, 1, 3}) {
        SetUp();
        course(c);
        camera_at(0, 0, 0);
        w_cell_set(W_LANDMARK_GATE, 0);
        w_cell_set(W_VISIBLE_COUNT, 0);
        scenery_hooks_render();
        const words_t w = written();
        EXPECT_EQ(std::search(w.begin(), w.end(), landmark.begin(), landmark.end()) != w.end(), c == 0) << c;
    }
}

// With eight balloons left the course's model selects its bank (its long less 20480) only
// while it hangs more than 972 below the camera's height; it is drawn 972 below its node
// under the 0x8002 header, turned by its angles (the first less 0x4000).
TEST_F(SceneryTest, TheEightLeftModelSelectsItsBankOnlyBelowItsDrop) {
    const struct {
        int32_t y;
        bool selected;
    } rows[] = {{5000 + 971, true}, {5000 + 972, false}, {5000 + 973, false}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.y);
        SetUp();
        camera_at(0, 5000, 0);
        w_write16(WRAM_BASE + W_BALLOONS_LEFT, 8);
        wram_long_set(W_COURSE8_NODE + 4, r.y);
        wram_long_set(W_COURSE8_BANK, 20480 + 7);
        wram_long_set(W_COURSE8_NODE, 100);
        wram_long_set(W_COURSE8_NODE + 8, 300);
        wram_long_set(W_COURSE8_NODE + 12, 0x4000 + 0x400);
        wram_long_set(W_COURSE8_NODE + 16, 0x800);
        wram_long_set(W_COURSE8_NODE + 20, 0xC03);
        wram_long_set(W_DL_LAST_BANK, 0);
        wram_long_set(W_DL_LAST_HEADER, DL_HEADER_4);
        const int32_t prio = dl_header_prio();
        scenery_course8_packets();
        EXPECT_EQ(wram_long(W_DL_LAST_BANK), r.selected ? 7 : 0);
        words_t expected = words_t{DL_HEADER_11, prio} + (r.selected ? words_t{DL_LINK, 3, 7, DL_END} : words_t{}) +
                           words_t{592, 100, r.y - 5000 - 972, 300} + rom_pair(0x400) + rom_pair(0x800) +
                           rom_pair(0xC00) + words_t{4};
        EXPECT_EQ(written(), expected);
    }
}

TEST_F(SceneryTest, HooksWriteOnlyWhileTheirChunkIsHidden) {
    struct row {
        void (*hook)();
        int chunk;
        int32_t model;
    };
    const row rows[] = {{scenery_hook_464, 36, 464}, {scenery_hook_465, 37, 465}, {scenery_hook_466, 38, 466},
                        {scenery_hook_458, 41, 458}, {scenery_hook_460, 46, 460}, {scenery_hook_459, 54, 459},
                        {scenery_hook_461, 62, 461}, {scenery_hook_462, 76, 462}, {scenery_hook_456, 36, 456},
                        {scenery_hook_457, 37, 457}};
    camera_at(100, 200, 300);
    for (const row& r : rows) {
        for (int entry : {-1, 0, 7}) {
            slots_empty();
            slots_set({{r.chunk, entry}});
            wram[W_PROPS_CURSOR] = w_pointer(at(PACKETS0));
            r.hook();
            int32_t* copy = static_cast<int32_t*>(w_host(wram[W_PROPS_CURSOR]));
            words_t w(at(PACKETS0), copy);
            words_t expected = entry == -1 ? words_t{r.model, -100, 40960 - 200, -300} : words_t{};
            EXPECT_EQ(w, expected) << r.model << " " << entry;
        }
    }
}

TEST_F(SceneryTest, HighPropsAppearAboveTheCameraHeight) {
    for (int32_t y : {69632, 69633}) {
        camera_at(0, y, 0);
        wram[W_PROPS_CURSOR] = w_pointer(at(PACKETS0));
        scenery_hook_high_props();
        words_t w(at(PACKETS0), static_cast<int32_t*>(w_host(wram[W_PROPS_CURSOR])));
        if (y == 69632) {
            EXPECT_TRUE(w.empty());
            continue;
        }
        words_t expected;
        for (int row = 0; row < 2; row++)
            for (int32_t i = 0; i < 3; i++)
                expected = expected + words_t{(row ? 1494 : 1486) + i, (0x24000 + 0x18000 * i), 40960 - y,
                                              row ? 0xCC000 : 0xB4000};
        EXPECT_EQ(w, expected);
    }
}

TEST_F(SceneryTest, AHookRecordThatDoesNotFitIsDropped) {
    terrain_props_guard_count = 0;
    uint32_t end = sizeof dspram;
    wram[W_PROPS_CURSOR] = w_pointer(at(end - 12));
    scenery_hook_464();
    EXPECT_EQ(static_cast<int32_t*>(w_host(wram[W_PROPS_CURSOR])), at(end - 12));
    EXPECT_EQ(terrain_props_guard_count, 1u);
    wram[W_PROPS_CURSOR] = w_pointer(at(end - 16));
    scenery_hook_464();
    EXPECT_EQ(static_cast<int32_t*>(w_host(wram[W_PROPS_CURSOR])), at(end));
}

TEST_F(SceneryTest, CourseTwoEffectsDrawTheRingTheListAndTheSingleModel) {
    camera_at(0, 0, 0);
    frame(40);
    effect_group_render();
    std::vector<int32_t> ring_and_list = models();
    ASSERT_EQ(ring_and_list.size(), 16u + 3u);
    for (int i = 0; i < 16; i++) EXPECT_EQ(ring_and_list[size_t(i)], 0x1D8 + ((10 - i) & 7)) << i;
    for (int j = 0; j < 3; j++) EXPECT_EQ(ring_and_list[size_t(16 + j)], 0x1D4 + ((5 - j) & 3)) << j;
    EXPECT_EQ(field(0, AO_MODEL), 0x1D8 | (10 & 7));
    words_t w = written();
    // The first list record at (100000, 40960, 500000), turned by 0, 0x2000, 0.
    size_t list = 16 * 11;
    EXPECT_EQ(words_t(w.begin() + long(list), w.begin() + long(list + 11)),
              (words_t{0x1D4 + 1, 100000, 40960, 500000, sine_table_word(0x20B002), sine_table_word(0x20B004),
                       sine_table_word(0x20B002 + 0x2000), sine_table_word(0x20B004 + 0x2000),
                       sine_table_word(0x20B002), sine_table_word(0x20B004), 4}));

    cursor_at(PACKETS0);
    effect_single_render();
    EXPECT_EQ(written(), (words_t{481 + (10 & 7), 400000, 40960, 690000, 0, 0x7FFF, 0, 0x7FFF, 0, 0x7FFF, 4,
                                  DL_HEADER_4, 0, 480, 0, 40960, 0}));
    EXPECT_EQ(wram_long(W_DL_LAST_HEADER), DL_HEADER_4);
}

// At frame 0 ring records 0 and 8 stand straight ahead of and behind the ring's centre:
// the first keeps its turn 0, the other turns half way round.
TEST_F(SceneryTest, CourseTwoRingRecordsTurnByTheirPlaceRoundTheCentre) {
    camera_at(0, 0, 0);
    frame(0);
    effect_group_render();
    const words_t w = written();
    ASSERT_GE(w.size(), 16u * 11u);
    const struct {
        size_t record;
        uint32_t turn;
    } rows[] = {{0, 0}, {8, 0x8000}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.record);
        EXPECT_EQ(words_t(w.begin() + long(11 * r.record + 6), w.begin() + long(11 * r.record + 8)),
                  (words_t{sine_table_word(0x20B002 + r.turn), sine_table_word(0x20B004 + r.turn)}));
    }
}

TEST_F(SceneryTest, TheEffectListEndsAt256Records) {
    for (uint32_t j = 0; j < 300; j++) rom_put32(0x36190 + 24 * j, 1000 + j);
    effect_group_render();
    EXPECT_EQ(models().size(), 16u + 256u);
}

TEST_F(SceneryTest, AFullListDropsSceneryAndObjectsWithOneLineEach) {
    course(0);
    visible_cells(20);
    slots_set({{0, 0}});
    spawn(SYNTH_RECORD_MOVE);
    uint32_t end = DL_BUFFER_BASE + DL_BUFFER_SIZE;
    testing::internal::CaptureStderr();
    for (int f = 0; f < 2; f++) {
        cursor_at(end - 400);
        objects_render_master();
        EXPECT_LE(reinterpret_cast<uintptr_t>(dl_cursor_get()), reinterpret_cast<uintptr_t>(at(end)));
    }
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(count_of(err, "[GUARD] scenery_object_render: DSP cursor full -- remaining scenery dropped"), 1) << err;
    EXPECT_EQ(count_of(err, "[GUARD] animated_objects_render_all: DSP cursor full -- remaining objects dropped"), 1)
        << err;
}

TEST_F(SceneryTest, ProbeAndLodLinesFollowTheirSwitches) {
    course(0);
    visible_cells(17);
    camera_at(0, 0, 0);
    object_switches.lod_log = true;
    object_switches.probe_lo = SYNTH_TIER_BASE(2) + 1;
    object_switches.probe_hi = SYNTH_TIER_BASE(2) + 2;
    testing::internal::CaptureStderr();
    scenery_lod_select();
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(count_of(err, "[SCEN] f"), 2) << err;
    EXPECT_NE(err.find("kind1 model 3001  rec 0x" ), std::string::npos) << err;
    EXPECT_EQ(count_of(err, "[LOD] f"), 1) << err;
    // Each cell with its distance from the camera in thousands ((|dx| + |dz|) / 8 / 125),
    // the middle and far tiers marked.
    EXPECT_EQ(count_of(err, "[LOD] f0 count 17: 0:0k 1:98k 2:196k 3:294k 4:393k 5:491k 6:589k 7:688k 8:98k | 9:196k "
                            "10:294k 11:393k 12:491k 13:589k 14:688k 15:786k | 16:196k\n"),
              1)
        << err;
}

// The "[LOD]" line comes every 120th selection (the count runs on in the process, so the
// case makes 240 of them); it lists the first 23 visible cells at most.
TEST_F(SceneryTest, TheLodLineComesEvery120thSelectionWithUpTo23Cells) {
    course(0);
    visible_cells(30);
    camera_at(200000, 0, 300000);
    host_frame = 9;
    object_switches.lod_log = true;
    testing::internal::CaptureStderr();
    for (int call = 0; call < 240; call++) {
        cursor_at(PACKETS0);
        scenery_lod_select();
    }
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(count_of(err, "[LOD] f"), 2) << err;
    EXPECT_EQ(count_of(err, "[LOD] f9 count 30: 0:500k 1:401k 2:303k 3:394k 4:493k 5:591k 6:689k 7:788k 8:401k | "
                            "9:303k 10:205k 11:296k 12:394k 13:493k 14:591k 15:689k | 16:303k 17:205k 18:106k 19:198k "
                            "20:296k 21:394k 22:493k\n"),
              2)
        << err;
    // Off, no selection logs.
    object_switches.lod_log = false;
    testing::internal::CaptureStderr();
    for (int call = 0; call < 120; call++) {
        cursor_at(PACKETS0);
        scenery_lod_select();
    }
    err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(count_of(err, "[LOD]"), 0) << err;
}

TEST_F(SceneryTest, SwitchesAreReadFromTheEnvironment) {
    // The log switches count by presence: "0" and the empty value switch them on too.
    struct row {
        const char *animobj, *probe;
        bool animated;
        int32_t lo, hi;
        bool far_tier;
        const char *ao_log, *ao_records, *lod_log;
    };
    for (row r : {row{nullptr, nullptr, true, -1, -1, false, nullptr, nullptr, nullptr},
                  row{"0", "5,9", false, 5, 9, true, "0", nullptr, nullptr},
                  row{"2", "x", true, -1, -1, false, nullptr, "", nullptr},
                  // no whole number (the empty one too), one number, or numbers past 32 bits
                  // (never a wrapped 5 and 0): refused, as unset
                  row{"", "7", true, -1, -1, true, nullptr, nullptr, "0"},
                  row{"0", "5,9", false, 5, 9, true, "1", "1", "1"},
                  row{"0", "2147483647,-2147483648", false, INT32_MAX, INT32_MIN, true, "1", "1", "1"},
                  row{"0", "4294967301,-4294967296", false, -1, -1, true, "1", "1", "1"},
                  row{nullptr, nullptr, true, -1, -1, false, nullptr, nullptr, nullptr}}) {
        auto put = [](const char* name, const char* value) { value ? setenv(name, value, 1) : unsetenv(name); };
        put("SKYVOLTA_ANIMOBJ", r.animobj);
        put("SKYVOLTA_SCENPROBE", r.probe);
        put("SKYVOLTA_LOD_FARTIER", r.far_tier ? "" : nullptr);
        put("SKYVOLTA_AOLOG", r.ao_log);
        put("SKYVOLTA_AOREC", r.ao_records);
        put("SKYVOLTA_LODLOG", r.lod_log);
        setenv("SKYVOLTA_NO_SCENERY", "", 1);
        object_switches_read();
        EXPECT_EQ(object_switches.animated, r.animated) << (r.animobj ? r.animobj : "unset");
        EXPECT_EQ(object_switches.lod_far_tier, r.far_tier);
        EXPECT_EQ(object_switches.probe_lo, r.lo);
        EXPECT_EQ(object_switches.probe_hi, r.hi);
        EXPECT_TRUE(object_switches.no_scenery);
        EXPECT_EQ(object_switches.ao_log, r.ao_log != nullptr);
        EXPECT_EQ(object_switches.ao_records, r.ao_records != nullptr);
        EXPECT_EQ(object_switches.lod_log, r.lod_log != nullptr);
    }
    for (const char* name : {"SKYVOLTA_ANIMOBJ", "SKYVOLTA_SCENPROBE", "SKYVOLTA_NO_SCENERY", "SKYVOLTA_LOD_FARTIER",
                             "SKYVOLTA_AOLOG", "SKYVOLTA_AOREC", "SKYVOLTA_LODLOG"})
        unsetenv(name);
    object_switches = {};
}

// Random tier tables, records, spawn tables, scripts, visible lists and object slots:
// every read stays in its table or the ROM, every write in dspram and work RAM (the
// sanitizer watches the rest).
TEST_F(SceneryTest, HostileTablesAndSlotsStayInBounds) {
    std::mt19937 rng(27);
    auto fill = [&](uint32_t from, uint32_t to) {
        for (uint32_t a = from; a < to; a++) program_rom[a] = uint8_t(rng());
    };
    for (int round = 0; round < 4; round++) {
        SetUp();
        fill(0xAD8D8, 0xB1138);
        fill(0xB2B78, 0xB5EC0);
        fill(SYNTH_SCRIPT_POOL, SYNTH_SCRIPT_POOL + 0x800);
        fill(0x36144, 0x36414);
        for (uint32_t k = 0; k < 16 * ANIMATED_SLOT_SIZE; k += 4)
            wram_long_set(W_ANIMATED_SLOTS + k, int32_t(rng()));
        for (int s = 0; s < ANIMATED_SLOTS; s++)
            if (rng() % 2) field_long_set(s, AO_CURSOR, int32_t(SYNTH_SCRIPT_POOL + (rng() % 0x800)));
        for (uint32_t k = 0; k < 60 * VISIBLE_CHUNK_BYTES; k += 4)
            w_cell_set(W_VISIBLE_CHUNKS + k, int32_t(rng() % 140) - 6);
        for (uint32_t cell = 0; cell < CELL_COUNT; cell++) w_cell_set(W_CHUNK_SLOTS + cell, int32_t(rng() % 14) - 2);
        w_cell_set(W_VISIBLE_COUNT, int32_t(rng() % 70) - 5);
        w_write16(WRAM_BASE + 0x0E68, 8);
        wram[W_PROPS_CURSOR] = w_pointer(at(PACKETS0));
        for (int32_t c = 0; c < 4; c++) {
            w_cell_set(W_COURSE_NUMBER, c);
            for (int f = 0; f < 50; f++) {
                frame(int32_t(rng()));
                cursor_at(PACKETS0);
                objects_render_master();
                ASSERT_LE(reinterpret_cast<uintptr_t>(dl_cursor_get()), reinterpret_cast<uintptr_t>(at(sizeof dspram)));
            }
        }
    }
}

}  // namespace
