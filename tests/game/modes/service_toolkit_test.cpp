// The service pages' toolkit on the synthetic ROM's lists: cursor and value wrapping,
// the colours of marks, factory values and the blinking cursor, plain lines of a short
// count, the time form, and lists of random bytes walked without leaving an image.
#include "tests/game/modes/service_fixture.h"

#include "board/board_memory.h"
#include "board/game_state_ram.h"
#include "board/inputs.h"
#include "board/palette_marks.h"
#include "board/text_print.h"
#include "board/wram.h"
#include "board/wram_cell.h"
#include "game/modes/service_ram.h"
#include "game/modes/service_toolkit.h"
#include "game/modes/test_menus.h"
#include "game/modes/test_numbers.h"
#include "tests/support/test_files.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace {

constexpr uint32_t SOUND_DECIMAL_VALUES = 0x36A98;  // volumes, hundreds, tens, units
constexpr uint32_t MAIN_MENU = 0x36698;
constexpr uint32_t GAME_VALUES = 0x367F4;  // record 2: the ranking reset, OFF / ON at (24, 12)
constexpr uint32_t PALETTE_RAM = 0x828000;

void board_ready(int page) {
    screen_start();
    testmode_set_page(page);
    textram_clear();
}

void switches(uint32_t edge, uint32_t repeat) {
    w_cell_set(W_DIRECTION, int32_t(edge));
    w_cell_set(W_DIRECTION_REPEAT, int32_t(repeat));
}

TEST(ServiceToolkit, CursorWrapsBothWaysAndBothInOneFrame) {
    struct row {
        int cursor;
        uint32_t edge;  // bit 2 up, bit 3 down
        int expected;
        bool moved;
    } rows[] = {
        {0, 4, 6, true}, {6, 8, 0, true}, {3, 4, 2, true}, {3, 8, 4, true}, {1, 4, 0, true}, {5, 8, 6, true},
        {0, 12, 0, true},  // up wraps to 6, then down back to 0
        {6, 12, 6, true}, {3, 0, 3, false},
    };
    board_ready(1);
    for (const row& r : rows) {
        testmode_cursor_set(r.cursor);
        switches(r.edge, 0);
        EXPECT_EQ(testmode_cursor_move(7), r.moved);
        EXPECT_EQ(testmode_cursor_get(), r.expected) << "from " << r.cursor << " edge " << r.edge;
    }
}

TEST(ServiceToolkit, ValueWrapsAtItsBoundsAndBothDirectionsCancel) {
    struct row {
        int item;
        int32_t value;
        uint32_t repeat;  // bit 0 up, bit 1 down
        int32_t expected;
        bool changed;
    } rows[] = {
        {4, 9, 1, 0, true},  {4, 0, 2, 9, true},  {4, 5, 1, 6, true}, {4, 5, 3, 5, true},
        {4, 8, 1, 9, true},  {4, 1, 2, 0, true},
        {0, 63, 1, 0, true}, {4, 5, 0, 5, false}, {9, 5, 1, 5, false},  // no record has item 9
    };
    board_ready(19);
    for (const row& r : rows) {
        testmode_cursor_set(r.item);
        service_word_set(W_SOUND_DIGITS, r.item == 0 ? 0 : r.value);
        service_word_set(W_SOUND_VOL_EDIT_A, r.item == 0 ? r.value : 0);
        switches(0, r.repeat);
        EXPECT_EQ(testmode_value_adjust(SOUND_DECIMAL_VALUES) != 0, r.changed);
        uint32_t at = r.item == 0 ? W_SOUND_VOL_EDIT_A : W_SOUND_DIGITS;
        EXPECT_EQ(service_word(at), r.expected) << "item " << r.item << " value " << r.value;
    }
}

TEST(ServiceToolkit, ValuesShowMarksFactoryValuesAndTheBlinkingCursor) {
    board_ready(19);
    service_word_set(W_SOUND_VOL_EDIT_A, 40);  // factory value: colour 4
    service_word_set(W_SOUND_VOL_EDIT_B, 12);
    service_word_set(W_SOUND_DIGITS, 3);
    service_mark_set(1, SERVICE_MARK_CHANGED);  // volume B changed: colour 2
    testmode_cursor_set(4);                     // units under the cursor
    w_cell_set(W_FRAME_TICK, 8);
    testmode_values_draw(SOUND_DECIMAL_VALUES, SERVICE_LIVE);
    EXPECT_EQ(service_text(24, 6, 2), "40");
    EXPECT_EQ(service_colour(25, 6), 4);
    EXPECT_EQ(service_colour(25, 8), 2);
    EXPECT_EQ(service_colour(26, 10), 2);  // cursor, blink on
    w_cell_set(W_FRAME_TICK, 0);
    testmode_values_draw(SOUND_DECIMAL_VALUES, SERVICE_LIVE);
    EXPECT_EQ(service_colour(26, 10), 0);  // blink off
    EXPECT_EQ(service_colour(25, 8), 2);   // a mark off the cursor stays
    service_mark_set(4, SERVICE_MARK_CHANGED);
    testmode_values_draw(SOUND_DECIMAL_VALUES, SERVICE_LIVE);
    EXPECT_EQ(service_colour(26, 10), 0);  // a changed value under the cursor blinks too
    testmode_values_draw(SOUND_DECIMAL_VALUES, 3);
    EXPECT_EQ(service_colour(26, 10), 2);  // a short count: no cursor
    testmode_values_draw(SOUND_DECIMAL_VALUES, MENU_WITH_CURSOR - 1);
    EXPECT_EQ(service_colour(26, 10), 2);
    testmode_values_draw(SOUND_DECIMAL_VALUES, MENU_WITH_CURSOR);
    EXPECT_EQ(service_colour(26, 10), 0);  // the least count with a cursor
}

// Clearing a list's highlights clears the mark of each of its values and the terminator's
// word after them, and nothing further on; a list of the walk's 256 records has no
// terminator, and the word after its marks is not theirs.
TEST(ServiceToolkit, HighlightsClearUpToTheTerminatorsWord) {
    struct row {
        uint32_t list;
        bool full;  // the work list filled with 256 records
        uint32_t cleared;
    } rows[] = {{SOUND_DECIMAL_VALUES, false, 6}, {SERVICE_WORK_LIST, true, SERVICE_LIST_RECORDS}};
    for (const row& r : rows) {
        SCOPED_TRACE(testing::Message() << std::hex << r.list);
        board_ready(19);
        if (r.full)
            for (uint32_t i = 0; i < SERVICE_LIST_RECORDS; i++) testmode_write32(r.list + SERVICE_VALUE_BYTES * i, 1);
        testing::internal::CaptureStderr();  // the full list's walk says where it stopped
        service_value v;
        uint32_t count = 0;
        while (service_value_at(r.list, count, &v)) count++;
        for (uint32_t i = 0; i <= count + 1; i++) service_mark_set(i, SERVICE_MARK_CHANGED);
        testmode_highlights_clear(r.list);
        testing::internal::GetCapturedStderr();
        ASSERT_GT(count, 0u);
        for (uint32_t i = 0; i < r.cleared; i++) EXPECT_EQ(service_mark(i), 0) << i;
        EXPECT_EQ(service_mark(r.cleared), SERVICE_MARK_CHANGED);
    }
}

// Loading a list copies its records up to its terminator, or up to its image's end, into
// the work list, and writes nothing after them.
TEST(ServiceToolkit, ValuesLoadCopiesUpToTheTerminatorOrTheImagesEnd) {
    struct row {
        uint32_t list, copied;
        bool terminated;
    } rows[] = {{GAME_VALUES, 4, true}, {PROGRAM_ROM_END - 2 * SERVICE_VALUE_BYTES, 2, false}};
    constexpr int32_t UNTOUCHED = 0x5A5A5A5A;
    for (const row& r : rows) {
        SCOPED_TRACE(testing::Message() << std::hex << r.list);
        board_ready(1);
        if (!r.terminated)
            for (uint32_t i = 0; i < r.copied; i++) program_rom[r.list + SERVICE_VALUE_BYTES * i + 3] = uint8_t(i + 1);
        const uint32_t written = r.copied + (r.terminated ? 1 : 0);
        for (uint32_t a = 0; a < SERVICE_VALUE_BYTES * (written + 1); a += 4) testmode_write32(SERVICE_WORK_LIST + a, UNTOUCHED);
        testing::internal::CaptureStderr();
        EXPECT_EQ(testmode_values_load(r.list), r.copied);
        testing::internal::GetCapturedStderr();
        for (uint32_t a = 0; a < SERVICE_VALUE_BYTES * written; a += 4)
            EXPECT_EQ(testmode_read32(SERVICE_WORK_LIST + a), testmode_read32(r.list + a)) << a;
        for (uint32_t a = SERVICE_VALUE_BYTES * written; a < SERVICE_VALUE_BYTES * (written + 1); a += 4)
            EXPECT_EQ(testmode_read32(SERVICE_WORK_LIST + a), UNTOUCHED) << a;
    }
}

TEST(ServiceToolkit, MenuBlinksTheCursorLineOnlyForALiveCount) {
    board_ready(1);
    testmode_cursor_set(1);
    w_cell_set(W_FRAME_TICK, 8);
    testmode_menu_draw(MAIN_MENU, SERVICE_LIVE);
    EXPECT_EQ(service_text(8, 8, 12), "GAME OPTIONS");
    EXPECT_EQ(service_colour(8, 8), 2);
    EXPECT_EQ(service_colour(8, 6), 0);
    textram_clear();
    testmode_menu_draw(MAIN_MENU, 3);
    EXPECT_EQ(service_colour(8, 8), 0);
    EXPECT_EQ(service_text(8, 10, 8), "        ");  // only the first three lines
    testmode_menu_draw(MAIN_MENU, MENU_WITH_CURSOR - 1);
    EXPECT_EQ(service_colour(8, 8), 0);
    testmode_menu_draw(MAIN_MENU, MENU_WITH_CURSOR);
    EXPECT_EQ(service_colour(8, 8), 2);  // the least count with a cursor
}

// A page is left by up pressed with start held, or start pressed with up held; each
// switch alone, pressed or held, keeps the page (the caller's own reason stands).
TEST(ServiceToolkit, ExitTakesUpAndStartTogether) {
    struct row {
        uint32_t direction;  // bit 2 up pressed, bit 18 up held
        int start_switch, start_edge;
        int caller, expected;
    } rows[] = {
        {4, 1, 0, 0, 1},          {1u << 18, 1, 1, 0, 1}, {4, 0, 0, 0, 0}, {0, 1, 0, 0, 0},
        {0, 1, 1, 0, 0},          {1u << 18, 0, 0, 0, 0}, {4 | 1u << 18, 0, 0, 0, 0},
        {0, 0, 0, 1, 1},          {4, 0, 0, 7, 7},
    };
    board_ready(9);
    for (const row& r : rows) {
        SCOPED_TRACE(testing::Message() << "direction " << std::hex << r.direction << std::dec << " start "
                                        << r.start_switch << r.start_edge << " caller " << r.caller);
        w_cell_set(W_DIRECTION, int32_t(r.direction));
        w_cell_set(W_START_SWITCH, r.start_switch);
        w_cell_set(W_START_EDGE, r.start_edge);
        EXPECT_EQ(testmode_exit_pressed(r.caller), r.expected);
    }
}

// The old form keeps a page pair's cursor in its own byte cell of the slot image: a
// move shows in the cell and in the next read, and the other pairs' cells stay.
TEST(ServiceToolkit, OldFormCursorLivesInItsPagesCell) {
    board_ready(1);
    service_old_form = true;
    testmode_set_page(7);
    const uint32_t cell = W_TEST_CURSORS + 3, other = W_TEST_CURSORS + 4;
    w_cell_set(cell, 0);
    w_cell_set(other, 0);
    testmode_cursor_set(2);
    const int set = testmode_cursor_get();
    const uint8_t set_cell = w_cell_byte(cell);
    switches(8, 0);
    testmode_cursor_move(5);
    const int moved = testmode_cursor_get();
    testmode_cursor_set(-1);
    const int negative = testmode_cursor_get();
    const uint8_t other_cell = w_cell_byte(other);
    service_old_form = false;  // before the checks: no case after this one sees the old form
    EXPECT_EQ(set, 2);
    EXPECT_EQ(set_cell, 2);
    EXPECT_EQ(moved, 3);
    EXPECT_EQ(negative, -1);
    EXPECT_EQ(other_cell, 0);
}

// A text value shows its table's entry only from its minimum to its maximum: outside
// them the table may hold anything (the next table's addresses).
TEST(ServiceToolkit, TextValueShowsItsTableEntryOnlyInsideItsBounds) {
    struct row {
        int16_t minimum, maximum;
        int32_t value;
        const char* text;
    } rows[] = {
        {0, 0, 0, "OFF"}, {0, 0, 1, "   "}, {1, 1, 0, "   "}, {1, 1, 1, "ON "}, {0, 1, 1, "ON "},
    };
    const uint32_t record = SERVICE_WORK_LIST + 2 * SERVICE_VALUE_BYTES;
    for (const row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.minimum << ".." << r.maximum << " value " << r.value);
        board_ready(1);
        ASSERT_EQ(testmode_values_load(GAME_VALUES), 4u);
        testmode_write32(record + 12, int32_t(uint32_t(uint16_t(r.minimum)) << 16 | uint16_t(r.maximum)));
        service_value v;
        ASSERT_TRUE(service_value_at(SERVICE_WORK_LIST, 2, &v));
        testmode_field_value_set(v, r.value);
        testmode_values_draw(SERVICE_WORK_LIST, 0);
        EXPECT_EQ(service_text(24, 12, 3), r.text);
    }
}

// The board reads of the service pages take work RAM's slots from its first byte to its
// last, and the bus on either side of it, where nothing answers: 0 in every width.
TEST(ServiceToolkit, ReadsTakeTheSlotsInsideWorkRamAndTheBusOutside) {
    constexpr uint32_t WRAM_END = WRAM_BASE + WRAM_SIZE;
    struct row {
        uint32_t address;
        int width;
        int32_t expected;
    } rows[] = {
        {WRAM_BASE - 2, 2, 0}, {WRAM_BASE - 1, 1, 0}, {WRAM_BASE, 4, 0x55667788}, {WRAM_BASE, 2, 0x5566},
        {WRAM_BASE, 1, 0x55},  {WRAM_END - 4, 4, 0x0BADF00D}, {WRAM_END - 2, 2, 0xF00D}, {WRAM_END - 1, 1, 0x0D},
        {WRAM_END, 1, 0},      {WRAM_END, 2, 0}, {WRAM_END, 4, 0},
    };
    board_ready(1);
    // The byte image says otherwise: a read that takes the bus inside work RAM shows it.
    for (uint32_t k = 0; k < 4; k++) {
        wram_bytes[k] = 0x11;
        wram_bytes[WRAM_SIZE - 1 - k] = 0x22;
    }
    w_slot_set(0, 0x55667788);
    w_slot_set(WRAM_SIZE - 4, 0x0BADF00D);
    for (const row& r : rows) {
        SCOPED_TRACE(testing::Message() << std::hex << r.address << std::dec << " width " << r.width);
        const int32_t got = r.width == 1   ? testmode_read8(r.address)
                            : r.width == 2 ? testmode_read16(r.address)
                                           : testmode_read32(r.address);
        EXPECT_EQ(got, r.expected);
    }
}

// A palette entry of the service pages goes into its place in each of the three planes,
// and an entry past the table writes nothing (the blue plane's end is the pixels' start).
TEST(ServiceToolkit, PaletteSetWritesOnlyEntriesOfTheTable) {
    struct row {
        uint32_t entry;
        bool written;
    } rows[] = {{0, true}, {PALETTE_ENTRIES - 1, true}, {PALETTE_ENTRIES, false}, {PALETTE_ENTRIES + 1, false}};
    for (const row& r : rows) {
        SCOPED_TRACE(r.entry);
        board_ready(1);
        const std::vector<uint8_t> palette(palette_ram, palette_ram + sizeof palette_ram);
        const std::vector<uint8_t> pixels(CGRAM, CGRAM + 16);
        service_palette_set(r.entry, 0x11, 0x22, 0x33);
        std::vector<uint8_t> want = palette;
        if (r.written) {
            want[r.entry] = 0x11;
            want[PALETTE_ENTRIES + r.entry] = 0x22;
            want[2 * PALETTE_ENTRIES + r.entry] = 0x33;
        }
        EXPECT_EQ(std::vector<uint8_t>(palette_ram, palette_ram + sizeof palette_ram), want);
        EXPECT_EQ(std::vector<uint8_t>(CGRAM, CGRAM + 16), pixels);
    }
}

TEST(ServiceToolkit, TimeFormWithItsSeparators) {
    // Radices 10, 6, 10, 6, 10: frames / 60 = seconds; 3725 s = 1 h 02 min 05 s.
    struct row {
        int width;
        int32_t frames;
        const char* text;
    } rows[] = {
        {1, 65 * 60, "5"},  {2, 65 * 60, "05"}, {3, 65 * 60, "1\"05"}, {4, 3725 * 60, "02\"05"},
        {5, 3725 * 60, "1'02\"05"}, {0, 60, ""},
    };
    for (const row& r : rows) {
        board_ready(1);
        testmode_special_value_draw(4, 10, r.width, r.frames, 3);
        std::string want = r.text;
        EXPECT_EQ(service_text(4, 10, int(want.size()) + 1), want + " ") << "width " << r.width;
        if (!want.empty()) {
            EXPECT_EQ(service_colour(4, 10), 3);
        }
    }
}

TEST(ServiceToolkit, ARadixOfZeroGivesDigitZeroAndOneTrapLine) {
    board_ready(1);
    testing::internal::CaptureStderr();
    for (int i = 0; i < 2; i++) test_number_print(0, 12, 11, 0x7FFFFFFF, 0);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "[V2-TRAP] test_number_print: division by zero (hardware would take the zero-divide trap)\n");
    EXPECT_EQ(service_text(0, 12, 1), "0");  // digit 10 over radix 0
}

TEST(ServiceToolkit, OldFormPrintersWriteTheirAttributes) {
    board_ready(1);
    test_number_print_short(10, 5, 3, 47, 4);
    EXPECT_EQ(service_text(10, 5, 3), "047");
    EXPECT_EQ(screen_text_cell(12, 5), 0x4007);
    test_number_print(10, 6, 2, 65 * 60, 0x2000);
    EXPECT_EQ(screen_text_cell(11, 6), 0x2005);
}

// A tile goes into the 64 x 64 text map only inside it: past the last column it would
// land on the next row, past the last row in the text registers after the map.
TEST(ServiceToolkit, PutTileWritesOnlyInsideTheTextMap) {
    struct row {
        int column, row;
        bool written;
    };
    const row rows[] = {
        {0, 0, true},    {63, 0, true},    {64, 0, false},  {65, 0, false}, {-1, 0, false},
        {0, 63, true},   {0, 64, false},   {0, 65, false},  {0, -1, false}, {63, 63, true},
        {64, 63, false}, {63, 64, false},
    };
    board_ready(1);
    for (const row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.column << "," << r.row);
        textram_clear();
        const std::vector<uint8_t> text(textram, textram + sizeof textram);
        const std::vector<uint8_t> registers(text_registers, text_registers + sizeof text_registers);
        const std::vector<uint8_t> sprites(sprite_ram, sprite_ram + 256);
        testmode_put_tile(r.column, r.row, 0x3123);
        std::vector<uint8_t> want = text;
        if (r.written) {
            want[size_t(r.row * 64 + r.column) * 2] = 0x31;
            want[size_t(r.row * 64 + r.column) * 2 + 1] = 0x23;
        }
        EXPECT_EQ(std::vector<uint8_t>(textram, textram + sizeof textram), want);
        EXPECT_EQ(std::vector<uint8_t>(text_registers, text_registers + sizeof text_registers), registers);
        EXPECT_EQ(std::vector<uint8_t>(sprite_ram, sprite_ram + 256), sprites);
    }
}

// A value list's record is read while its 24 bytes lie inside the program ROM or inside
// work RAM, up to the image's last byte, and the walk reads at most 256 records: each
// row's record (its first long made non-zero) at `list` + 24 i, read twice; a refused
// one is reported once at most.
TEST(ServiceToolkit, ValueRecordsUpToTheirImagesLastByteAndTheListsLastRecord) {
    struct row {
        uint32_t list, i;
        bool read;
    };
    constexpr uint32_t WRAM_END = WRAM_BASE + WRAM_SIZE;
    const row rows[] = {
        {PROGRAM_ROM_END - 24, 0, true}, {PROGRAM_ROM_END - 23, 0, false},
        {WRAM_END - 24, 0, true},        {WRAM_END - 23, 0, false},
        {WRAM_BASE, 0, true},            {WRAM_BASE - 1, 0, false},
        {PALETTE_RAM, 0, false},  // a bus image below work RAM's end, but neither of the two
        {SERVICE_WORK_LIST, 255, true},  {SERVICE_WORK_LIST, 256, false},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(testing::Message() << std::hex << r.list << std::dec << " " << r.i);
        board_ready(19);
        const uint32_t at = r.list + SERVICE_VALUE_BYTES * r.i;
        if (at < PROGRAM_ROM_END) {
            program_rom[at + 3] = 1;
        } else {
            testmode_write32(at, 1);
        }
        testing::internal::CaptureStderr();
        service_value v;
        for (int pass = 0; pass < 2; pass++) EXPECT_EQ(service_value_at(r.list, r.i, &v), r.read) << pass;
        EXPECT_LE(count_of(testing::internal::GetCapturedStderr(), "[GUARD]"), 1);  // one line per walker and run
    }
}

TEST(ServiceToolkit, RandomListsStayInsideTheirImages) {
    std::mt19937 random(33);
    int guards = 0;
    for (int round = 0; round < 4; round++) {
        board_ready(19);
        for (uint32_t a = 0x36600; a < 0x37400; a++) program_rom[a] = uint8_t(random());
        for (uint32_t k = 0; k < 0x600; k++) wram[W_RIG_NODES + k] = int32_t(random());
        testmode_cursor_set(int(random() % 8));
        switches(0xF, 0x3);
        w_cell_set(W_FRAME_TICK, 8);
        testing::internal::CaptureStderr();
        for (uint32_t list = 0x36600; list < 0x37400; list += 0x44) {
            testmode_menu_draw(list, SERVICE_LIVE);
            testmode_values_draw(list, SERVICE_LIVE);
            testmode_value_adjust(list);
            testmode_values_load(list);
            testmode_values_draw(SERVICE_WORK_LIST, SERVICE_LIVE);
            testmode_highlights_clear(list);
        }
        guards += count_of(testing::internal::GetCapturedStderr(), "[GUARD]");
    }
    EXPECT_LE(guards, 3);  // one line per walker and run: menus, values, the copy
}

}  // namespace
