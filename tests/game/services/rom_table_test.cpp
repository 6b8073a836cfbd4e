// Reads through ROM tables: a record, a field and the ROM's end each bound the read, and a
// refused read gives 0.
#include "board/bus.h"
#include "game/services/rom_table.h"
#include "tests/board/board_fixture.h"

#include <gtest/gtest.h>

namespace {

using RomTable = BoardTest;

TEST_F(RomTable, ReadsStayInsideTheirTableAndTheRom) {
    // Three 4-byte records at 0x1000 (bytes 0x81, 0x92, ...), and the same at the ROM's end.
    for (uint32_t i = 0; i < 16; i++) {
        program_rom[0x1000 + i] = uint8_t(0x81 + 0x11 * i);
        program_rom[PROGRAM_ROM_END - 12 + i % 12] = uint8_t(0x81 + 0x11 * (i % 12));
    }
    const rom_table t = {0x1000, 4, 3};
    const rom_table end = {PROGRAM_ROM_END - 12, 4, 4};  // its record 3 lies past the ROM
    struct row {
        const char* name;
        const rom_table& table;
        int64_t index;
        uint32_t offset;
        int32_t byte, word, lng;
        uint32_t record;
    };
    const row rows[] = {
        {"record 0", t, 0, 0, 0x81, int16_t(0x8192), int32_t(0x8192A3B4u), 0x1000},
        {"last record, last byte", t, 2, 3, 0x3C, 0, 0, 0x1008},
        {"last record, word at 2", t, 2, 2, 0x2B, 0x2B3C, 0, 0x1008},
        {"past the count", t, 3, 0, 0, 0, 0, 0},
        {"negative index", t, -1, 0, 0, 0, 0, 0},
        {"field past the record", t, 0, 4, 0, 0, 0, 0x1000},
        {"long at offset 1 crosses the record", t, 0, 1, 0x92, int16_t(0x92A3), 0, 0x1000},
        {"last record ends at the ROM's end", end, 2, 0, 0x09, 0x091A, 0x091A2B3C, PROGRAM_ROM_END - 4},
        {"record past the ROM", end, 3, 0, 0, 0, 0, 0},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(rom_table_byte(r.table, r.index, r.offset), r.byte);
        EXPECT_EQ(rom_table_word(r.table, r.index, r.offset), r.word);
        EXPECT_EQ(rom_table_long(r.table, r.index, r.offset), r.lng);
        EXPECT_EQ(rom_table_record(r.table, r.index), r.record);
    }
}

TEST_F(RomTable, SineWordsOnlyAtEvenAddressesInTheTable) {
    program_rom[0x20B000] = 0x12;
    program_rom[0x20B001] = 0x34;
    program_rom[0x20AFFE] = 0x56;
    EXPECT_EQ(sine_table_word(0x20B000), 0x1234);
    EXPECT_EQ(sine_table_word(0x20B001), 0);
    EXPECT_EQ(sine_table_word(0x20AFFE), 0);
}

}  // namespace
