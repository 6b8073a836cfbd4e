// Objects with a companion, their ring of sub-models, the banded objects, the landmark,
// the train, the marker and the object lists, word by word on the synthetic ROM.
#include "board/block_list.h"
#include "game/services/emitter_tables.h"
#include "game/services/object_ram.h"
#include "game/world/object_emitters.h"
#include "game/services/rig_ram.h"
#include "game/world/node_lists.h"
#include "tests/game/services/emitter_fixture.h"
#include "tests/support/child_run.h"

#include <cstdlib>

namespace {

// Offset in work RAM of the shared position record; each object cell is set to WRAM_BASE plus this
// offset, so the plain, rotating and compound emitters all read the same place.
constexpr uint32_t OBJECT_AT = 0x9000;  // the objects' position records

class ObjectEmitterTest : public EmitterTest {
protected:
    // Every test starts with the object at (10, 20, 30) and all three object cells pointing at it;
    // tests that need another place call position_at again.
    void SetUp() override {
        EmitterTest::SetUp();
        position_at(OBJECT_AT, 10, 20, 30);
        for (uint32_t cell : {W_OBJECT_PLAIN, W_OBJECT_ROTATING, W_OBJECT_COMPOUND})
            wram_long_set(cell, int32_t(WRAM_BASE + OBJECT_AT));
        // These two heading longs reappear as words 13 and 14 of the 17-word header entry built by
        // header_words.
        wram_long_set(W_OBJECT_HEADING, 111);
        wram_long_set(W_OBJECT_HEADING + 4, 222);
    }
    // The entry and companion that object_packet_header writes for record r at p.
    words_t header_words(int r, const int32_t p[3], bool matched, int32_t frame) {
        // The expected words come straight from the synthetic record table, so a change to
        // SYNTH_OBJECT_RECORDS changes both sides together.
        const synth_object_record& o = SYNTH_OBJECT_RECORDS[r];
        // Mask match: only the record's matched model and the position, with no header and no
        // companion.
        if (matched) return {o.matched_model, p[0], p[1], p[2]};
        // Other case: the other model, then a 0x8002 header, a companion model 574 plus the
        // frame's low nibble (frame 0x123 gives 577) at the position moved by the record's dx, dy,
        // dz, then the heading pair and a closing 4.
        return {o.other_model, p[0], p[1], p[2], 0x8002, 0, 574 + (frame & 0xF), p[0] + o.dx, p[1] + o.dy,
                p[2] + o.dz, 0, 0x7FFF, 111, 222, 0, 0x7FFF, 4};
    }
};

TEST_F(ObjectEmitterTest, HeaderWritesFourWordsOnAMaskMatchElseSeventeen) {
    // A negative x and a large z show that the position words pass through unchanged in both
    // forms.
    const int32_t p[3] = {-5, 6, 70000};
    // Frame 0x123 fixes the companion model at 577 for every unmatched row.
    play_frame(0x123);
    for (int r = 0; r < 3; r++) {
        for (bool matched : {true, false}) {
            SCOPED_TRACE(testing::Message() << "record " << r << (matched ? " matched" : " other"));
            // The cursor is reset each pass so that written() holds only this pass's words.
            cursor_at(PACKETS0);
            // Cleared first, so the check below shows whether this call stored 0x8002 as the last
            // header.
            wram_long_set(W_DL_LAST_HEADER, 0);
            // A matched row uses the record's own mask; 0x8 gives the 17-word form for all three
            // records, as the expectation shows.
            mode_word(matched ? uint16_t(SYNTH_OBJECT_RECORDS[r].mask) : 0x8);
            // The header returns the advanced write pointer; handing it back to the cursor makes
            // written() cover exactly the header's words.
            int32_t* next = object_packet_header(r, p, dl_cursor_get());
            dl_cursor_set(next);
            EXPECT_EQ(written(), header_words(r, p, matched, 0x123));
            // Only the 17-word form leaves 0x8002 as the last header; the 4-word form writes no
            // header and leaves the 0 in place.
            EXPECT_EQ(wram_long(W_DL_LAST_HEADER), matched ? 0 : 0x8002);
        }
    }
    // The mode word is still 0x8 from the loop's last pass, so this is the 17-word form; in
    // sub-state 15 the word after 0x8002, otherwise 0, becomes 3.
    wram_long_set(W_GAME_SUB_STATE, 15);  // the ending's view
    object_packet_header(OBJECT_RECORD_PLAIN, p, at(PACKETS0));
    EXPECT_EQ(*at(PACKETS0 + 4 * 5), 3);
}

TEST_F(ObjectEmitterTest, RingHasOneFourOrTenEntriesByTheModeBits) {
    // The fixed world point of the ring plus the object's (10, 20, 30), less the 1000, 2000, 3000
    // that every expected position in this file subtracts.
    const int32_t px = 10 + 258252 - 1000, py = 20 + 102440 - 2000, pz = 30 + 1165579 - 3000;
    // Words 7 and 8 of every ring entry; they are the same ROM pair for each entry.
    words_t rt = rom_pair(0x1290);
    // One 11-word entry: model, position, then 0, 0x7FFF, the ROM pair, 0, 0x7FFF, 4; y stays at
    // py for every entry.
    auto entry = [&](int32_t model, int32_t x, int32_t z) {
        return words_t{model, x, py, z, 0, 0x7FFF, rt[0], rt[1], 0, 0x7FFF, 4};
    };
    play_frame(5);
    words_t ring;
    // Six steps, at offsets 0, 13107, 26214, 39321, 52428 and 65535, give six ring entries; each
    // angle adds frame times 2048 and each model is 542 plus the angle offset's low nibble, e.g.
    // 13107 + 5 = 0x3338 gives 550.
    for (int32_t off = 0; off <= 65535; off += 13107) {
        words_t sc = rom_pair(off + 5 * 2048);
        // Each entry sits 3584 units out from the centre: the ROM sine and cosine are scaled by
        // 3584 and shifted down 15 bits.
        ring = ring + entry(542 + ((off + 5) & 0xF), px + (sc[0] * 3584 >> 15), pz + (sc[1] * 3584 >> 15));
    }
    // Bit 0x0001 keeps a single entry and bit 0x0020 swaps in models 508, 502 and 506; with bit
    // 0x0040 the 0x0020 models are used and the six-entry ring follows.
    struct row {
        uint16_t mode;
        words_t expect;
    } rows[] = {
        {0x0001, entry(507, px, pz)},
        {0x0021, entry(508, px, pz)},
        {0x0000, entry(507, px, pz) + entry(501, px, pz) + entry(504, px, pz) + entry(505, px, pz)},
        {0x0020, entry(508, px, pz) + entry(502, px, pz) + entry(504, px, pz) + entry(506, px, pz)},
        {0x0040, entry(508, px, pz) + entry(502, px, pz) + entry(504, px, pz) + entry(506, px, pz) + ring},
    };
    // One fill per mode word, each from a fresh cursor, so every row's entries are compared alone.
    for (const row& r : rows) {
        SCOPED_TRACE(r.mode);
        mode_word(r.mode);
        cursor_at(PACKETS0);
        dl_cursor_set(object_packet_fill(dl_cursor_get()));
        EXPECT_EQ(written(), r.expect);
    }
    // One, four and ten entries of 11 words each give 11, 44 and 110 words.
    EXPECT_EQ(rows[0].expect.size(), 11u);
    EXPECT_EQ(rows[2].expect.size(), 44u);
    EXPECT_EQ(rows[4].expect.size(), 110u);
}

TEST_F(ObjectEmitterTest, LandmarkShowsWhileTheGateIsAtMostSeventeen) {
    // A gate of 18 is past the limit, so nothing at all is written.
    w_cell_set(W_LANDMARK_GATE, 18);
    fixed_model_packet();
    EXPECT_TRUE(written().empty());

    w_cell_set(W_LANDMARK_GATE, 17);
    // An open bank is set here so the check below shows that the landmark closes it with 0x8010,
    // -1.
    wram_long_set(W_DL_LAST_BANK, -0x4400);
    w_write16(WRAM_BASE + W_OBJECT_MODE + 2, 3);
    play_frame(0x25);
    // The ROM word pair is picked by the frame's low five bits: frame 0x25 gives 5, so the sine at
    // 5 * 2048 plus 3392, shifted down 6 and masked to a multiple of 4, is the byte offset into
    // the table at 0x20B002.
    int32_t a = ((rom_pair((0x25 & 0x1F) * 2048)[0] + 3392) >> 6) & 0xFFFC;
    fixed_model_packet();
    // The close of the open bank comes first, then a 0x8002 header and model 596 at its fixed
    // point less the camera.
    EXPECT_EQ(written(), (words_t{0x8010, -1, 0x8002, 0, 596, 345938 - 1000, 99949 - 2000, 473686 - 3000, 0, 0x7FFF,
                                   rom_word_at(0x20B002 + a), rom_word_at(0x20B004 + a), 0, 0x7FFF, 4}));
    // After the close no bank is open, and 0x8002 is left as the last header.
    EXPECT_EQ(wram_long(W_DL_LAST_BANK), 0);
    EXPECT_EQ(wram_long(W_DL_LAST_HEADER), 0x8002);
}

TEST_F(ObjectEmitterTest, PlainObjectChoosesItsBandByHeight) {
    struct row {
        int32_t dy, dz, last_bank;
        words_t link, close;
    } rows[] = {
        {0, 0, 0, {0x8010, 3, -0x5C00, -1}, {0x8010, -1}},
        {-0x27FFF, 5, 0, {0x8010, 3, -0x5C00, -1}, {0x8010, -1}},
        {-0x28000, -1212416, 0, {0x8010, 3, -8192, -1}, {0x8010, -1}},
        {-204799, -1212415, 0, {0x8010, 3, -10816, -1}, {0x8010, -1}},
        {0, 0, -0x5C00, {}, {0x8010, -1}},       // the band already set
        {-204800, 0, -0x5C00, {0x8010, -1}, {}},  // below every band: the open one closed
        {-204800, 0, 0, {}, {}},
    };
    // Mode 0 matches no mask here, so every row ends with the plain record's 17-word header entry.
    mode_word(0);
    for (const row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.dy << ", " << r.dz);
        // The object sits at the camera plus dy and dz, so the entry's relative position is
        // exactly (0, dy, dz).
        position_at(OBJECT_AT, 1000, 2000 + r.dy, 3000 + r.dz);
        wram_long_set(W_DL_LAST_HEADER, 0);
        wram_long_set(W_DL_LAST_BANK, r.last_bank);
        cursor_at(PACKETS0);
        object_packet_emit();
        // The expected output is the 0x8000 header, then any band link, the 499 entry, any close,
        // then the header entry; the band rows show that both dy and dz decide which band opens.
        const int32_t p[3] = {0, r.dy, r.dz};
        words_t expect = words_t{0x8000, 0} + r.link + words_t{499, 0, r.dy, r.dz} + r.close +
                         header_words(OBJECT_RECORD_PLAIN, p, false, 0);
        EXPECT_EQ(written(), expect);
        // Whichever band opened, the emitter closes it again, so every row leaves no bank open.
        EXPECT_EQ(wram_long(W_DL_LAST_BANK), 0);
    }
}

TEST_F(ObjectEmitterTest, RotatingObjectFillsOnlyTheSubPartSlotsThatExist) {
    position_at(OBJECT_AT, 1000, 2000, 3000);
    play_frame(3);
    mode_word(0x0002);  // the record's mask: the 4-word entry
    // Ten slots are already taken, so this object's slots start at index 10.
    wram_long_set(W_SUBPART_COUNT, 10);
    // The x row holds 12 slots; its slot 12 would fall on the first long of the y row, which must
    // keep its 777.
    wram_long_set(W_SUBPART_Y, 777);  // where a slot 12 of the x row would land
    wram_long_set(W_SUBPART_SIZE + 3 * SUBPART_ROW_BYTES + 4 * 10, 777);  // a fourth size row's
    object_packet_emit_rotating();
    // Frame 3 gives a heading of -384; each slot's angle and the ROM pair in the header derive
    // from it.
    int32_t heading = -3 * 128;
    // The band -0x4400 opens for model 511, is closed before 522, and then the 0x8002 header
    // carries model 510 at its fixed offset.
    words_t expect = words_t{0x8000, 0, 0x8010, 3, -0x4400, -1, 511, 0, 0, 0, 0x8010, -1, 522, 0, 0, 0} +
                     words_t{0x8002, 0, 510, 211150, 141360, 1345200} + rom_pair(0) + rom_pair(heading) +
                     rom_pair(0) + words_t{4};
    EXPECT_EQ(written(), expect);
    // Only slots 10 and 11 exist in the rows, at angles 8192 and 8192 + 0x4000 past the heading;
    // each sits 18190 units from the model's point, with y raised by 1000.
    for (int32_t j = 0; j < 2; j++) {
        int32_t angle = heading + 8192 + 0x4000 * j;
        words_t sc = rom_pair(angle);
        uint32_t k = 4 * uint32_t(10 + j);
        EXPECT_EQ(wram_long(W_SUBPART_X + k), 1000 + 211150 + (sc[1] * 18190 >> 15));
        EXPECT_EQ(wram_long(W_SUBPART_Y + k), 2000 + 142360);
        EXPECT_EQ(wram_long(W_SUBPART_Z + k), 3000 + 1345200 - (sc[0] * 18190 >> 15));
        EXPECT_EQ(wram_long(W_SUBPART_ANGLE + k), 6099 - angle);
        EXPECT_EQ(wram_long(W_SUBPART_SIZE + k), 2500);
        EXPECT_EQ(wram_long(W_SUBPART_SIZE + 2 * SUBPART_ROW_BYTES + k), 39000);
    }
    EXPECT_EQ(wram_long(W_SUBPART_Y), 777);
    EXPECT_EQ(wram_long(W_SUBPART_SIZE + 3 * SUBPART_ROW_BYTES + 4 * 10), 777);
    // The count still rises by four, to 14, though slots 12 and 13 are left unwritten, as the two
    // 777 checks show.
    EXPECT_EQ(wram_long(W_SUBPART_COUNT), 14);
}

TEST_F(ObjectEmitterTest, CompoundObjectWritesItsSublistUnderTheRightHeaders) {
    position_at(OBJECT_AT, 1000, 2000, 3000);
    play_frame(2);
    // Mode 1 gives the 4-word entry and a ring of one for the trailing part.
    mode_word(0x0001);  // matched record, ring of one
    wram_long_set(W_SUBPART_COUNT, 0);
    object_packet_emit_compound();
    words_t w = written();
    // Band -0x7000 opens for model 500, is closed, then a 0x8002 header starts the sub-model list.
    words_t head = {0x8000, 0, 0x8010, 3, -0x7000, -1, 500, 0, 0, 0, 0x8010, -1, 0x8002, 0};
    // Head, eight sub-models of 21 words each, then the 520 entry with its header and the 11-word
    // ring entry.
    ASSERT_GE(w.size(), head.size() + 8 * 21 + 2 + 4 + 2 + 11);
    EXPECT_EQ(words_t(w.begin(), w.begin() + long(head.size())), head);
    // Sub-model 0 (model 1): node from its ROM offsets, placed on the ring.
    int32_t m = 2 * 32;
    words_t sm = rom_pair(m);
    words_t node = words_t{0x8008, 3, 0, 1000, -500, 0, 1, 0, 0x7FFF} + sm + rom_pair(2 * 128) + words_t{4, -1};
    // The node is placed at a fixed point plus the ROM pair scaled by 7680 and shifted down 11
    // bits.
    words_t place = {0x800A, 1, 3, 0x3C000 + (sm[0] * 7680 >> 11), 0x16000, 0x114000 + (sm[1] * 7680 >> 11)};
    EXPECT_EQ(words_t(w.begin() + 14, w.begin() + 35), node + place);
    size_t tail = head.size() + 8 * 21;
    EXPECT_EQ(words_t(w.begin() + long(tail), w.begin() + long(tail) + 6), (words_t{0x8000, 0, 520, 0, 0, 0}));
    EXPECT_EQ(words_t(w.begin() + long(tail) + 6, w.begin() + long(tail) + 8), (words_t{0x8002, 0}));
    // Nothing is written past the 11-word ring entry.
    EXPECT_EQ(w.size(), tail + 8 + 11);
    // Sub-part slot 0: the node's world point, its height less the ROM height, -m.
    EXPECT_EQ(wram_long(W_SUBPART_X), 1000 + 0x3C000 + (sm[0] * 7680 >> 11));
    // The slot's height is the node's world height less 200.
    EXPECT_EQ(wram_long(W_SUBPART_Y), 2000 + 0x16000 - 200);
    EXPECT_EQ(wram_long(W_SUBPART_ANGLE), -m);
    EXPECT_EQ(wram_long(W_SUBPART_SIZE + SUBPART_ROW_BYTES * 2), 300);
    // One sub-part slot per sub-model: eight.
    EXPECT_EQ(wram_long(W_SUBPART_COUNT), 8);
}

TEST_F(ObjectEmitterTest, TrainStaysAwayWithoutItsSwitch) {
    // In this process the train switch is unset, so even course 0 writes nothing.
    wram_long_set(W_COURSE_NUMBER, 0);
    train_render();
    EXPECT_TRUE(written().empty());
}

// The switches are read once: each run with them set is a process of its own. The cars
// run along the course's cell (course 0: cell 9), or SKYVOLTA_TRAIN_CHUNK's from 0 to 127,
// at the course's height (course 0: 33100) unless SKYVOLTA_TRAIN_Y gives one; the
// lowest int stands for unset. SKYVOLTA_NO_TRAIN, whatever its value, keeps them away.
TEST_F(ObjectEmitterTest, TrainCarsRunAlongTheirCell) {
    const struct {
        const char *chunk, *y;
        int32_t cell, height;
        const char* no_train;
        // Course and record default to 0; record -1 marks the rows where no train may be drawn.
        int32_t course = 0, record = 0;  // record -1: no train
    } rows[] = {{nullptr, nullptr, 9, 33100, nullptr},
                {"0", nullptr, 0, 33100, nullptr},
                {"127", nullptr, 127, 33100, nullptr},
                {"128", nullptr, 9, 33100, nullptr},
                {"-1", nullptr, 9, 33100, nullptr},
                {nullptr, "0", 9, 0, nullptr},
                {nullptr, "-7", 9, -7, nullptr},
                {nullptr, "2147483647", 9, 2147483647, nullptr},
                {nullptr, "-2147483648", 9, 33100, nullptr},
                {nullptr, "-2147483647", 9, -2147483647, nullptr},
                {nullptr, "x", 9, 33100, nullptr},  // no whole number: refused, as unset
                {"3x", nullptr, 9, 33100, nullptr},
                {nullptr, nullptr, 9, 33100, ""},
                {"3", "5", 9, 33100, "0"},
                // Courses 2 and 3 have their own record, cell and height; none past 0-3.
                {nullptr, nullptr, 60, 0, nullptr, 2, 1},
                {nullptr, nullptr, 0, 0, nullptr, 3, 1},
                {nullptr, nullptr, 0, 0, nullptr, 4, -1},
                {nullptr, nullptr, 0, 0, nullptr, -1, -1}};
    for (const auto& r : rows) {
        SCOPED_TRACE(std::string(r.chunk ? r.chunk : "no chunk") + " / " + (r.y ? r.y : "no y") + " / " +
                     (r.no_train ? "no train" : "train") + " / course " + std::to_string(r.course));
        play_frame(0x205);
        wram_long_set(W_TRAIN_BASE_Y, 100);
        wram_long_set(W_COURSE_NUMBER, r.course);
        // A row with no train still needs a record for building its expectation; record 0 stands
        // in, and its expectation is cleared below.
        const synth_train_record& t = SYNTH_TRAIN_RECORDS[r.record < 0 ? 0 : r.record];
        // Cells are eight to a row and 0x18000 units apart: cell 9 gives column 1 and row 1, so x
        // is 0x18000 - 1000 + t.x.
        int32_t x = (r.cell % 8) * 0x18000 - 1000 + t.x,
                y = int32_t(uint32_t(100) + uint32_t(r.height) + uint32_t(t.y)),
                z = (r.cell / 8) * 0x18000 - 3000 + t.z - 5 * 130;
        // Two cars, models 904 and 905, with the second 3000 units lower on z and the same three
        // ROM pairs.
        words_t expect = words_t{0x8002, 0, 904, x, y, z} + rom_pair(t.a) + rom_pair(t.b) + rom_pair(t.c) +
                         words_t{0} + words_t{0x8002, 0, 905, x, y, z - 3000} + rom_pair(t.a) + rom_pair(t.b) +
                         rom_pair(t.c) + words_t{0};
        if (r.no_train || r.record < 0) expect.clear();
        // Each row runs in a child process, so the switches set here are read fresh and never
        // reach later rows or tests.
        EXPECT_EXIT(
            {
                death_test_limit();
                setenv("SKYVOLTA_TRAIN", "1", 1);
                if (r.chunk) setenv("SKYVOLTA_TRAIN_CHUNK", r.chunk, 1);
                if (r.y) setenv("SKYVOLTA_TRAIN_Y", r.y, 1);
                if (r.no_train) setenv("SKYVOLTA_NO_TRAIN", r.no_train, 1);
                train_render();
                exit(written() == expect ? 0 : 1);
            },
            testing::ExitedWithCode(0), "");
    }
}

TEST_F(ObjectEmitterTest, ObjectListLoadMarksABadListAndExpandsAGoodOne) {
    // Both cells are made non-zero so that their clearing by a bad list is visible.
    w_cell_set(W_KEYFRAME_COUNTER, 5);
    w_cell_set(W_RIG_FLAG, 5);
    // A list at 0x400000 is bad: the place gets a -1, both cells are zeroed, and the place itself
    // is returned.
    EXPECT_EQ(rom_object_list_load(WRAM_BASE + 0x9000, 0x400000), WRAM_BASE + 0x9000);
    EXPECT_EQ(wram_long(0x9000), -1);
    EXPECT_EQ(w_cell(W_KEYFRAME_COUNTER), 0);
    EXPECT_EQ(w_cell(W_RIG_FLAG), 0);

    wram_long_set(0xA000, 7);
    // The ROM long here is zero, so the list has no records and only the end mark is written.
    uint32_t empty_list = 0x36424 + 12;  // a zero long: no records
    EXPECT_EQ(rom_object_list_load(w_pointer(&wram[0xA000]), w_pointer(program_rom + empty_list)), WRAM_BASE + 0xA000);
    EXPECT_EQ(wram[0xA000], -1);  // the end mark
    // The walked list's ROM address is kept in this long.
    EXPECT_EQ(wram_long(0x169F4), int32_t(empty_list));
    // Work RAM's first long is a place like any other.
    wram_long_set(0, 7);
    EXPECT_EQ(rom_object_list_load(WRAM_BASE, empty_list), WRAM_BASE);
    EXPECT_EQ(wram[0], -1);
    wram_long_set(0, 7);  // a bad list too
    EXPECT_EQ(rom_object_list_load(WRAM_BASE, 0x400000), WRAM_BASE);
    EXPECT_EQ(wram_long(0), -1);

    // The 128-byte block does not fit before the end of work RAM here, so nothing is written and
    // the 7 stays.
    wram_long_set(0x3FFC0, 7);
    EXPECT_EQ(rom_object_list_load(WRAM_BASE + 0x3FFC0, empty_list), WRAM_BASE + 0x3FFC0);
    EXPECT_EQ(wram_long(0x3FFC0), 7);
}

TEST_F(ObjectEmitterTest, ObjectListsWriteTheViewHeaderAndAStayingEndWord) {
    w_write16(WRAM_BASE + W_OBJECT_LIST_VIEW + 2, 5);
    // An end mark at the first node makes the node list empty.
    wram_long_set(W_RIG_NODES, -1);
    // With two stages the keyframe counter climbs to 2 and then holds there.
    wram_long_set(W_OBJECT_LIST_LENGTH, 2);
    // Stderr is captured only to keep the run's output quiet; it is discarded below.
    testing::internal::CaptureStderr();
    for (int stage = 1; stage <= 2; stage++) {
        object_list_emit_staged();
        EXPECT_EQ(w_cell(W_KEYFRAME_COUNTER), stage);
    }
    *at(PACKETS0 + 16) = 0x77;
    *at(PACKETS0 + 24) = 0x77;
    object_list_emit_staged();
    testing::internal::GetCapturedStderr();
    // Each staged call writes the 0x8002, 5 view header and advances past it, so three calls give
    // six words.
    EXPECT_EQ(written(), (words_t{0x8002, 5, 0x8002, 5, 0x8002, 5}));
    EXPECT_EQ(w_cell(W_KEYFRAME_COUNTER), 2);
    // The end word is written at the cursor without advancing it, which is why it clears byte 24
    // yet is not part of written().
    EXPECT_EQ(*at(PACKETS0 + 24), 0);

    // A display object before the end mark is written again after the header: a root
    // record's 17 words.
    cursor_at(PACKETS0);
    // An all-zero display object followed by an end mark is a list of one root record.
    for (uint32_t b = 0; b < DISPLAY_OBJECT_BYTES; b += 4) wram_long_set(W_RIG_NODES + b, 0);
    wram_long_set(W_RIG_NODES + DISPLAY_OBJECT_BYTES, -1);
    object_list_emit();
    const words_t w = written();
    ASSERT_EQ(w.size(), 2u + 17u);
    EXPECT_EQ(words_t(w.begin(), w.begin() + 2), (words_t{0x8002, 5}));
}

TEST_F(ObjectEmitterTest, MarkerBobsAroundItsPoint) {
    // Frames 0, 256 and 768 give different ROM sines, so the bob is checked at three points.
    for (int32_t frame : {0, 256, 768}) {
        SCOPED_TRACE(frame);
        play_frame(frame);
        cursor_at(PACKETS0);
        int32_t point[4] = {0, 0, 0, 77};  // the fourth long stays
        marker_object_render(point);
        // The sine at frame times 64, quartered, drives all three axes: x by s * 0x29000 >> 13, y
        // by s/2 and z by 3s/2.
        int32_t s = rom_pair(frame * 64)[0] >> 2;
        const int32_t expect[3] = {176304 + (s * 0x29000 >> 13), 125872 + s / 2, 550171 + 3 * s / 2};
        EXPECT_EQ(written(), (words_t{0x8000, 0, 439, expect[0] - 1000, expect[1] - 2000, expect[2] - 3000}));
        // The marker writes its moved point back into the first three longs of the caller's array.
        EXPECT_EQ(words_t(point, point + 4), (words_t{expect[0], expect[1], expect[2], 77}));
    }
}

// Only a list from ROM address 1 up to the ROM's end is walked (its address kept), and
// only into work RAM with a whole 128-byte block left from the place on; otherwise a
// list is marked bad there, or nothing is done.
TEST_F(ObjectEmitterTest, OnlyAListInTheRomIsWalkedAndOnlyWhereABlockFits) {
    // Sits well inside work RAM, so only the list address decides these rows.
    const uint32_t place = WRAM_BASE + 0xA000;
    const struct {
        uint32_t dest;
        int64_t list;
        bool walked;
    } rows[] = {{place, 0, false},
                {place, 1, true},
                {place, int64_t(PROGRAM_ROM_END) - 4, true},
                {place, int64_t(PROGRAM_ROM_END), false},
                {WRAM_BASE + WRAM_SIZE - 128, 1, true},
                {WRAM_BASE + WRAM_SIZE - 124, 1, false},
                {0, 1, false}};
    for (const auto& r : rows) {
        SCOPED_TRACE(testing::Message() << std::hex << r.dest << " " << r.list);
        // A marker value here shows whether the call stored the list's address.
        wram_long_set(W_LIST_ADDRESS, 0x77);
        const uint32_t back = rom_object_list_load(r.dest, r.list);
        EXPECT_EQ(wram_long(W_LIST_ADDRESS), r.walked ? int32_t(r.list) : 0x77);
        if (!r.walked) {
            // A list that is not walked still returns the place it was given.
            EXPECT_EQ(back, r.dest);
        }
    }
}

// The rotating object takes its band from 141039 below the camera up, the compound one
// from 102399 below; the rotating one fills four sub-part slots, no fifth, and leaves
// the 0x8002 header the last one.
TEST_F(ObjectEmitterTest, RotatingAndCompoundObjectsTakeTheirBandsUpFromTheirBounds) {
    struct row {
        void (*emit)();
        int32_t dy, band;
        int32_t model;
    };
    const row rows[] = {{object_packet_emit_rotating, -141038, -0x4400, 511},
                        {object_packet_emit_rotating, -141039, -0x4400, 511},
                        {object_packet_emit_rotating, -141040, 0, 511},
                        {object_packet_emit_compound, -102398, -0x7000, 500},
                        {object_packet_emit_compound, -102399, -0x7000, 500},
                        {object_packet_emit_compound, -102400, 0, 500}};
    // Both records' masks are set, so each emitter writes its 4-word entry straight after any
    // band.
    mode_word(0x0003);  // the records' masks: 4-word entries
    for (const row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.model << " " << r.dy);
        position_at(OBJECT_AT, 1000, 2000 + r.dy, 3000);
        wram_long_set(W_DL_LAST_BANK, 0);
        wram_long_set(W_DL_LAST_HEADER, 0);
        wram_long_set(W_SUBPART_COUNT, 0);
        // A value in the x row's slot 4 shows whether a fifth slot gets written.
        wram_long_set(W_SUBPART_X + 4 * 4, 777);
        cursor_at(PACKETS0);
        r.emit();
        const words_t w = written();
        const words_t body = {r.model, 0, r.dy, 0};
        // The emitter writes the band link only when a band opens; without one the entry follows
        // the 0x8000 header directly.
        const words_t head = r.band ? words_t{0x8000, 0, 0x8010, 3, r.band, -1} + body : words_t{0x8000, 0} + body;
        ASSERT_GE(w.size(), head.size());
        EXPECT_EQ(words_t(w.begin(), w.begin() + long(head.size())), head);
        if (r.model == 511) {
            EXPECT_EQ(wram_long(W_SUBPART_COUNT), 4);
            EXPECT_EQ(wram_long(W_SUBPART_X + 4 * 4), 777);
            EXPECT_EQ(wram_long(W_DL_LAST_HEADER), 0x8002);
        }
    }
}

TEST_F(ObjectEmitterTest, StatusLongsAreClearedAndCopied) {
    wram_long_set(W_STATUS_A, 5);
    wram_long_set(W_STATUS_B, 6);
    // The copy moves A into B before the clear zeroes both.
    status_longs_copy();
    EXPECT_EQ(wram_long(W_STATUS_B), 5);
    status_longs_clear();
    EXPECT_EQ(wram_long(W_STATUS_A), 0);
    EXPECT_EQ(wram_long(W_STATUS_B), 0);
}

// Before the list's last stage the staged list walks its nodes at the stage's time, then
// rezooms the display objects, under the view header.
TEST_F(ObjectEmitterTest, AStagedListWalksItsNodesAndRezoomsItsObjects) {
    w_write16(WRAM_BASE + W_OBJECT_LIST_VIEW + 2, 5);
    for (uint32_t b = 0; b < DISPLAY_OBJECT_BYTES; b += 4) wram_long_set(W_RIG_NODES + b, 0);
    // An end mark after one node's bytes makes a node list of exactly one node.
    wram_long_set(W_RIG_NODES + RIG_NODE_BYTES, -1);  // a list of one node
    // A second end mark after one display object ends the display list.
    wram_long_set(W_RIG_NODES + DISPLAY_OBJECT_BYTES, -1);
    // What each part writes alone: the node's words, and the header with the rezoom's.
    cursor_at(PACKETS0);
    // Reference output: the node list walked alone at time 0, the time of stage 0.
    node_list_walk(int32_t(W_RIG_NODES), 0);
    const words_t nodes = written();
    cursor_at(PACKETS0);
    // Reference output: the view header followed by the rezoomed display object.
    object_list_emit();
    const words_t listed = written();
    ASSERT_FALSE(nodes.empty());
    ASSERT_GT(listed.size(), 2u);
    wram_long_set(W_OBJECT_LIST_LENGTH, 2);
    w_cell_set(W_KEYFRAME_COUNTER, 0);
    cursor_at(PACKETS0);
    object_list_emit_staged();
    // The staged list slips the node words in between the view header and the rest of the listed
    // output.
    EXPECT_EQ(written(), words_t(listed.begin(), listed.begin() + 2) + nodes + words_t(listed.begin() + 2, listed.end()));
    // One staged call moves the counter from 0 to 1, still before the list's last stage.
    EXPECT_EQ(w_cell(W_KEYFRAME_COUNTER), 1);
}

}  // namespace
