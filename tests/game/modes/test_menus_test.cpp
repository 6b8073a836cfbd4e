// The service screens' list menus on the synthetic label and value lists by their text
// cells, and the stage start's two small routines.
#include "board/inputs.h"
#include "board/text_print.h"
#include "game/modes/service_ram.h"
#include "game/modes/test_menus.h"
#include "game/world/stage_start.h"
#include "tests/game/services/emitter_fixture.h"

namespace {

// The page's cursor lives in byte PAGE / 2 of the cursor cells, so this page uses W_TEST_CURSORS +
// 2.
constexpr uint32_t PAGE = 4;

class TestMenuTest : public EmitterTest {
protected:
    void SetUp() override {
        EmitterTest::SetUp();
        // Writing the page number into W_TEST_STATE selects the page whose cursor cell the helpers
        // below use.
        wram_long_set(W_TEST_STATE, PAGE);
    }
    void cursor(int c) { w_cell_set(W_TEST_CURSORS + PAGE / 2, c); }
    void value(int k, int v) { w_write16(SYNTH_MENU_VALUE_AT + 2 * uint32_t(k), uint32_t(v)); }
    // The word is read back through int16_t so that a negative bound such as -5 reads as negative.
    int value(int k) { return int16_t(w_read16(SYNTH_MENU_VALUE_AT + 2 * uint32_t(k))); }
    // Decrease / increase through the handle's repeat word or port 0's repeats.
    void edit_inputs(bool decrease, bool increase, bool port) {
        // The handle path puts the turn bits in the upper half of the repeat word, and the port
        // path uses bits 0x20 (decrease) and 0x10 (increase) of port 0's repeats; the other source
        // is zeroed, so each path is checked alone.
        uint32_t handle = (decrease ? DIR_TURN_HIGH : 0) | (increase ? DIR_TURN_LOW : 0);
        uint32_t keys = (decrease ? 0x20 : 0) | (increase ? 0x10 : 0);
        w_cell_set(W_DIRECTION_REPEAT, port ? 0 : int32_t(handle << 16));
        w_cell_set(W_SWITCH_PORT0 + SP_REPEAT, port ? int32_t(keys) : 0);
    }
    // Moves use the pressed edges, not the repeats: pitch bits in W_DIRECTION, or bits 0x80 (up)
    // and 0x40 (down) of port 0's pressed cell.
    void move_inputs(bool up, bool down, bool port) {
        uint32_t handle = (up ? DIR_PITCH_HIGH : 0) | (down ? DIR_PITCH_LOW : 0);
        uint32_t keys = (up ? 0x80 : 0) | (down ? 0x40 : 0);
        w_cell_set(W_DIRECTION, port ? 0 : int32_t(handle));
        w_cell_set(W_SWITCH_PORT0 + SP_PRESSED, port ? int32_t(keys) : 0);
    }
    // The map is 64 cells wide, two bytes per cell, high byte first: column 20 of row 5 is at (5 *
    // 64 + 20) * 2 = 680.
    uint16_t cell(int column, int row) {
        uint32_t at = uint32_t(row * 64 + column) * 2;
        return uint16_t(textram[at] << 8 | textram[at + 1]);
    }
    // The palette sits in the top four bits and the character code in the low byte.
    uint16_t text_cell(int palette, char c) { return uint16_t(palette << 12 | uint8_t(c)); }
};

// A plain step reports -1 or +1, a wrap reports -17 or 17, and both directions together report 0
// and leave the value alone.
TEST_F(TestMenuTest, ValueEditStepsWrapsAndSums) {
    struct row {
        int before;
        bool decrease, increase;
        int change, after;
    } rows[] = {
        {5, true, false, -1, 4},   {5, false, true, 1, 6},   {0, true, false, -17, 9}, {9, false, true, 17, 0},
        {5, true, true, 0, 5},     {0, true, true, 0, 0},    {9, true, true, 0, 9},    {5, false, false, 0, 5},
        {1, true, false, -1, 0},   {8, false, true, 1, 9},
    };
    cursor(0);  // the decimal record, bounds 0..9
    // Every row runs twice, once through the handle and once through port 0, and both must give
    // the same result.
    for (bool port : {false, true}) {
        for (const row& r : rows) {
            SCOPED_TRACE(testing::Message() << r.before << (r.decrease ? " -" : "") << (r.increase ? " +" : "")
                                            << (port ? " port" : " handle"));
            value(0, r.before);
            edit_inputs(r.decrease, r.increase, port);
            EXPECT_EQ(test_menu_value_edit(SYNTH_MENU_VALUES), r.change);
            EXPECT_EQ(value(0), r.after);
        }
    }
    // Negative bounds: the special-form record, -5..5.
    cursor(2);
    value(2, -5);
    edit_inputs(true, false, false);
    EXPECT_EQ(test_menu_value_edit(SYNTH_MENU_VALUES), -17);
    EXPECT_EQ(value(2), 5);
}

TEST_F(TestMenuTest, NoValueRecordsAndMissingItemsAreNeverWritten) {
    // Record 4 has no value of its own: the edit reports a step as if it read 0, but its word
    // keeps 3.
    cursor(4);
    value(4, 3);
    edit_inputs(false, true, false);
    EXPECT_EQ(test_menu_value_edit(SYNTH_MENU_VALUES), 1);  // it reads as 0
    EXPECT_EQ(value(4), 3);
    // Past the last record, the edit reports no change.
    cursor(9);
    EXPECT_EQ(test_menu_value_edit(SYNTH_MENU_VALUES), 0);
    // On a page without a cursor byte, the cursor reads -1, no value is edited and the cursor
    // never moves.
    wram_long_set(W_TEST_STATE, 34);  // no cursor byte for this page
    cursor(0);
    EXPECT_EQ(test_menu_cursor(), -1);
    EXPECT_EQ(test_menu_value_edit(SYNTH_MENU_VALUES), 0);
    EXPECT_FALSE(test_menu_cursor_move(5));
}

// Over five items, up from 0 wraps to 4 and down from 4 wraps to 0; with no switch, the move
// reports false.
TEST_F(TestMenuTest, CursorWrapsBothWays) {
    struct row {
        int before;
        bool up, down, moved;
        int after;
    } rows[] = {{0, true, false, true, 4}, {4, false, true, true, 0}, {2, true, false, true, 1},
                {2, false, true, true, 3}, {3, false, false, false, 3}, {1, true, false, true, 0},
                {3, false, true, true, 4}};
    for (bool port : {false, true}) {
        for (const row& r : rows) {
            SCOPED_TRACE(testing::Message() << r.before << (port ? " port" : " handle"));
            cursor(r.before);
            move_inputs(r.up, r.down, port);
            EXPECT_EQ(test_menu_cursor_move(5), r.moved);
            EXPECT_EQ(test_menu_cursor(), r.after);
        }
    }
}

TEST_F(TestMenuTest, LabelsBlinkOnTheCursorWithFrameTickBitThree) {
    cursor(1);
    // A tick of 8 has bit 3 set and 7 does not, so the cursor's label shows palette 2 in one pass
    // and the plain palette 1 in the other.
    for (uint32_t ft : {8u, 7u}) {
        SCOPED_TRACE(ft);
        wram_long_set(W_FRAME_TICK, int32_t(ft));
        test_menu_print_labels(SYNTH_MENU_LABELS, MENU_WITH_CURSOR + 3);
        EXPECT_EQ(cell(2, 4), text_cell(1, 'S'));
        EXPECT_EQ(cell(2, 5), text_cell(ft & 8 ? 2 : 1, 'C'));
        EXPECT_EQ(cell(2, 6), text_cell(3, 'V'));
    }
    // Without the cursor flag, and only as many as counted.
    textram_clear();
    wram_long_set(W_FRAME_TICK, 8);
    // A count of 2 without the cursor flag prints only two labels, with the cursor's line in the
    // plain palette and the third cell left blank.
    test_menu_print_labels(SYNTH_MENU_LABELS, 2);
    EXPECT_EQ(cell(2, 5), text_cell(1, 'C'));
    EXPECT_EQ(cell(2, 6), TEXT_BLANK_CELL);
}

TEST_F(TestMenuTest, ValuesTakeTheFactoryMarkAndTheBlinkingCursor) {
    value(0, 5);     // factory
    value(1, 0xAB);  // hexadecimal, not factory
    value(2, 1);
    value(3, 1);     // "ON", factory
    cursor(1);
    testing::internal::CaptureStderr();
    for (uint32_t ft : {8u, 0u}) {
        SCOPED_TRACE(ft);
        wram_long_set(W_FRAME_TICK, int32_t(ft));
        test_menu_draw_values(SYNTH_MENU_VALUES, MENU_WITH_CURSOR + 5);
        // The cursor's mark is 0x2000 only while the tick's bit 3 is set; factory values carry
        // 0x4000 and a changed one carries 0.
        uint16_t blink = ft & 8 ? 0x2000 : 0;
        const uint16_t expect_marks[5] = {0x4000, blink, 0, 0x4000, 0x4000};
        EXPECT_EQ(std::vector<uint16_t>(test_menu_marks, test_menu_marks + 5),
                  std::vector<uint16_t>(expect_marks, expect_marks + 5));
        // A digit cell holds the digit's value directly, ORed with the mark's palette bits.
        EXPECT_EQ(cell(20, 4), 0x4000 | 0);  // decimal, in the factory palette
        EXPECT_EQ(cell(21, 4), 0x4000 | 5);
        EXPECT_EQ(cell(20, 5), 0x0 | blink);
        EXPECT_EQ(cell(22, 5), 0xA | blink);
        EXPECT_EQ(cell(23, 5), 0xB | blink);
        EXPECT_EQ(cell(20, 7), text_cell(4, 'O'));
        EXPECT_EQ(cell(21, 7), text_cell(4, 'N'));
    }
    testing::internal::GetCapturedStderr();
    // Clearing the list's marks zeroes all five of them, the factory marks included.
    test_menu_marks_clear(SYNTH_MENU_VALUES);
    EXPECT_EQ(std::vector<uint16_t>(test_menu_marks, test_menu_marks + 5), std::vector<uint16_t>(5, 0));
}

// A hexadecimal value wider than its eight digits shows zeros in the places before them.
TEST_F(TestMenuTest, HexValueWiderThanEightDigitsPadsWithZeros) {
    // Byte 17 of record 1's 24 bytes holds the low byte of its width; with 10, the value fills
    // columns 20 to 29, with 0xAB in the last two columns and zeros in the eight before them.
    program_rom[SYNTH_MENU_VALUES + 24 * 1 + 17] = 10;  // record 1's width (low byte): cells 20 to 29
    value(1, 0xAB);
    testing::internal::CaptureStderr();
    test_menu_draw_values(SYNTH_MENU_VALUES, 2);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(cell(29, 5), 0xB);
    EXPECT_EQ(cell(28, 5), 0xA);
    for (int column = 20; column <= 27; column++) EXPECT_EQ(cell(column, 5), 0) << column;
}

TEST_F(TestMenuTest, ItemsCopyStopsAfterTheEndRecord) {
    test_menu_items[6][0] = 77;
    test_menu_items_copy(SYNTH_MENU_VALUES);
    // Row 0 takes the value's address, and its third long packs column 20 and row 4, where record
    // 0's value is drawn.
    EXPECT_EQ(test_menu_items[0][0], int32_t(SYNTH_MENU_VALUE_AT));
    EXPECT_EQ(test_menu_items[1][1], -1);
    EXPECT_EQ(test_menu_items[0][2], 20 << 16 | 4);
    // The end record is copied as row 5, with zero in its first long; row 6 keeps its 77, so
    // nothing past it is written.
    EXPECT_EQ(test_menu_items[5][0], 0);
    EXPECT_EQ(test_menu_items[6][0], 77);
}

TEST_F(TestMenuTest, SweepObjectResetStaysInsideItsRecord) {
    const uint32_t record = 0x20000;
    // The sweep object cell holds a bus address, so the record is reached at WRAM_BASE plus its
    // offset.
    wram[W_SWEEP_OBJECT] = WRAM_BASE + record;
    wram_long_set(W_COURSE_NUMBER, 1);
    // Field 0x3B0 is preset to 9 to show that the reset clears it to 0.
    w_cell_set(record + 0x3B0, 9);
    sweep_object_reset();
    const std::pair<uint32_t, int32_t> fields[] = {{0x24, 255039}, {0x40, 110687}, {0x2C, 82314}, {0x30, 0},
                                                   {0x38, 0},      {0x3B0, 0},     {0x880, -1}};
    for (auto [offset, v] : fields) EXPECT_EQ(w_cell(record + offset), v) << offset;

    // A null address, one whose record would run past WRAM_BASE + 0x40000, and one off the bus are
    // each refused: all of work RAM is compared before and after.
    for (int64_t bad : {int64_t(0), int64_t(WRAM_BASE + 0x40000 - 0x883), int64_t(0x12345678)}) {
        wram[W_SWEEP_OBJECT] = bad;
        std::vector<int64_t> before(wram, wram + WRAM_SIZE);
        sweep_object_reset();
        EXPECT_TRUE(std::equal(before.begin(), before.end(), wram)) << bad;
    }
    game_nop();
}

}  // namespace
