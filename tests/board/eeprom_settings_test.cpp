#include "board/eeprom_settings.h"

#include "base/env_switch.h"
#include "board/inputs.h"
#include "board/rankings.h"
#include "board/scores_file.h"
#include "board/wram.h"
#include "board/wram_cell.h"
#include "tests/board/board_fixture.h"
#include "tests/support/synth_rom_tables.h"
#include "tests/support/test_files.h"

#include <string>

namespace {

class EepromSettingsTest : public BoardTest {
protected:
    void SetUp() override {
        BoardTest::SetUp();
        scores_path_set(nullptr);
    }
};

TEST_F(EepromSettingsTest, DefaultsComeFromTheProgramRom) {
    settings_defaults_load();
    EXPECT_EQ(w_cell(0x3FFE), 1);
    EXPECT_EQ(w_cell(0x3FFA), SYNTH_SETTING_36806);
    EXPECT_EQ(w_read16(WRAM_BASE + 0x3FF8), SYNTH_SETTING_3681E);
    EXPECT_EQ(w_read16(WRAM_BASE + 0x3FFC), SYNTH_SETTING_3684E);
}

// The stubs report once per process, and other cases here call them first: the case runs
// in a fresh process of its own.
TEST(EepromStubs, ReportOnceAndReturnZero) {
    std::string out;
    EXPECT_EQ(test_child_run("", "EepromStubsChild.ReportOnceAndReturnZero", &out), 0) << out;
}

class EepromStubsChild : public EepromSettingsTest {};

TEST_F(EepromStubsChild, ReportOnceAndReturnZero) {
    if (!test_child()) GTEST_SKIP() << "run by EepromStubs.ReportOnceAndReturnZero";
    testing::internal::CaptureStderr();
    EXPECT_EQ(eeprom_command_handler(), 0);
    EXPECT_EQ(eeprom_command_handler(), 0);
    EXPECT_EQ(eeprom_shift_right_1(), 0);
    eeprom_sync_all();
    eeprom_sync_all();
    std::string said = testing::internal::GetCapturedStderr();
    // Silenced runs print nothing at all; otherwise one line per stub.
    if (!env_present("SKYVOLTA_NO_STUBWARN")) {
        EXPECT_EQ(said,
                  "[STUB] eeprom_command_handler @0x0489F8 called -- EEPROM command handler -- free play is forced\n"
                  "[STUB] eeprom_shift_right_1 @0x049B7C called -- returns 0 unconditionally\n"
                  "[STUB] eeprom_sync_all @0x019EEE called -- EEPROM sync -- free play is forced\n");
    }
}

// The adjustment ends with the sync, which saves a score table that changed since the load.
TEST_F(EepromSettingsTest, HandleAdjustmentTakesTheCurrentReadingsAsCentres) {
    std::string dir = temp_dir_make("eeprom");
    scores_path_set((dir + "/scores.bin").c_str());
    scores_load();
    w_cell_set(W_SCORE_LONGS, 5);
    const uint8_t readings[8] = {0x01, 0xF0, 0x02, 0x0A, 0x00, 0x10, 0xFF, 0xFF};
    std::memcpy(commsram + 0x7D0A, readings, 8);
    w_cell_set(W_HANDLE_CENTRE_TURN + 8, 0x1234);  // past the four readings
    testing::internal::CaptureStderr();  // the sync's stub line, once per process
    switch_defaults_and_sync();
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(w_cell(0x3FD0), 0x1F0);
    EXPECT_EQ(w_cell(0x3FD2), 0x20A);
    EXPECT_EQ(w_cell(0x3FD4), 0x10);
    EXPECT_EQ(w_cell(0x3FD6), -1);
    EXPECT_EQ(w_cell(0x3FD8), 0x1234);
    EXPECT_EQ(file_size(dir + "/scores.bin"), long(SCORES_FILE_SIZE));
    scores_path_set(nullptr);
    temp_dir_remove(dir);
}

TEST_F(EepromSettingsTest, FactoryResetRewritesADirtyHeaderAndTailAndKeepsTheCentres) {
    for (uint32_t x = W_SETTINGS_BLOCK; x < W_SETTINGS_TAIL + 8; x++) w_cell_set(x, 0x5A5A5A5A);
    w_cell_set(W_HANDLE_CENTRE_TURN, 600);
    w_cell_set(W_SETTINGS_DEFAULTED, 0);
    w_cell_set(W_MODE_SETTING, 0x5A5A);
    w_word_set(W_GAME_VALUE1, 0x5A5A);
    w_word_set(W_ATTRACT_SOUND, 0x5A5A);
    settings_factory_reset();
    auto byte_at = [](uint32_t x) { return (w_read16(WRAM_BASE + (x & ~1u)) >> (x & 1 ? 0 : 8)) & 0xFF; };
    const std::string id = SYNTH_SETTINGS_ID;
    for (uint32_t k = 0; k < 8; k++) EXPECT_EQ(byte_at(W_SETTINGS_BLOCK + k), k < id.size() ? uint8_t(id[k]) : 0) << k;
    for (uint32_t k = 0; k < 18; k++) EXPECT_EQ(byte_at(W_SETTINGS_SEQUENCE + k), int(k));
    for (uint32_t x = W_SETTINGS_SEQUENCE + 18; x < W_SETTINGS_HEADER_END; x++) EXPECT_EQ(byte_at(x), 0) << std::hex << x;
    EXPECT_EQ(wram_long(W_SETTINGS_TAIL), 0);
    EXPECT_EQ(wram_long(W_SETTINGS_TAIL + 4), 0);
    // The clearing stops at the header's end, and the cell after the eight kept ones is
    // the reset's to leave as it was.
    EXPECT_EQ(w_read16(WRAM_BASE + W_SETTINGS_HEADER_END), 0x5A5A);
    EXPECT_EQ(w_cell(W_HANDLE_CENTRE_TURN), 600);
    EXPECT_EQ(w_cell(W_HANDLE_CENTRE_TURN + 8), 0x5A5A5A5A);
    // The game settings go back to the ROM's defaults too.
    EXPECT_EQ(w_cell(W_SETTINGS_DEFAULTED), 1);
    EXPECT_EQ(w_cell(W_MODE_SETTING), SYNTH_SETTING_36806);
    EXPECT_EQ(w_read16(WRAM_BASE + W_GAME_VALUE1), SYNTH_SETTING_3681E);
    EXPECT_EQ(w_read16(WRAM_BASE + W_ATTRACT_SOUND), SYNTH_SETTING_3684E);
}

// Operator switch 1 (bit 1 of the start switch byte) swaps the ROM's sound and coin
// defaults for its own; every value is written over a dirty one.
TEST_F(EepromSettingsTest, FactoryResetLoadsTheSoundAndCoinDefaults) {
    auto rom_word_put = [](uint32_t at, uint16_t v) {
        program_rom[at] = uint8_t(v >> 8);
        program_rom[at + 1] = uint8_t(v);
    };
    rom_word_put(0x36AAA, 33);  // volume A
    rom_word_put(0x36AC2, 34);  // volume B
    rom_word_put(0x36726, 3);   // coins per credit
    rom_word_put(0x3673E, 0);   // free play
    const struct {
        int start_switch;
        int volume_a, volume_b, coins, free_play;
    } cases[] = {
        {0xFD, 33, 34, 3, 0},  // every bit but the operator switch
        {0x02, 43, 43, 4, 2},
    };
    for (const auto& c : cases) {
        w_cell_set(W_START_SWITCH, c.start_switch);
        for (uint32_t k = 0; k < 4; k++) w_cell_set(W_SOUND_VOLUMES + 2 * k, 0x5A5A);
        wram_long_set(W_SOUND_CODE, 0x5A5A5A5A);
        wram_long_set(W_COINS_PER_CREDIT, 99);
        w_word_set(W_FREE_PLAY, 7);
        settings_factory_reset();
        for (uint32_t k = 0; k < 4; k++)
            EXPECT_EQ(w_cell(W_SOUND_VOLUMES + 2 * k), k % 2 ? c.volume_b : c.volume_a) << c.start_switch << " " << k;
        EXPECT_EQ(wram_long(W_SOUND_CODE), 0);
        EXPECT_EQ(wram_long(W_COINS_PER_CREDIT), c.coins) << c.start_switch;
        EXPECT_EQ(w_read16(WRAM_BASE + W_FREE_PLAY), c.free_play) << c.start_switch;
    }
    // Once the game owns the free-play word (from start-up on), the default lands in its cell.
    wram_owned_mark(W_FREE_PLAY, 2);
    w_cell_set(W_FREE_PLAY, 7);
    w_cell_set(W_START_SWITCH, 0x02);
    settings_factory_reset();
    EXPECT_EQ(w_cell(W_FREE_PLAY), 2);
}

TEST_F(EepromSettingsTest, DipSwitchLine) {
    w_cell_set(W_DIP_SWITCH_BITS, 0x181);  // bit 8 is no switch
    const uint32_t after = (6 * 64 + 17 + 8) * 2;
    textram[after] = textram[after + 1] = 0x77;
    dipsw_bits_list();
    for (int k = 0; k < 8; k++) {
        uint32_t at = (6 * 64 + 17 + k) * 2;
        EXPECT_EQ(textram[at], k == 0 || k == 7 ? 0x20 : 0) << k;
        EXPECT_EQ(textram[at + 1], k + 1);
    }
    EXPECT_EQ(textram[after], 0x77) << "the line is eight characters";
    EXPECT_EQ(textram[after + 1], 0x77);
}

TEST_F(EepromSettingsTest, TableDumpTakesRecordBytesFromTheirLongs) {
    ranking_table_reset();
    ranking_tables_reset();
    w_cell_set(W_SCORE_LONGS, 0x11223344);  // printed as 00
    testing::internal::CaptureStdout();
    score_table_dump("enter");
    std::string out = testing::internal::GetCapturedStdout();
    const std::string first = "TBL enter E04030 ";
    ASSERT_EQ(out.compare(0, first.size(), first), 0);
    size_t second = out.find("\nTBL enter E15BF0 ");
    ASSERT_NE(second, std::string::npos);
    std::string scores = out.substr(first.size(), second - first.size());
    ASSERT_EQ(scores.size(), 2u * 0x7C);
    char record0[17];
    snprintf(record0, sizeof record0, "7F0006A4%02X%02X%02X01", synth_default_initial(0, 0),
             synth_default_initial(0, 1), synth_default_initial(0, 2));
    EXPECT_EQ(scores.substr(0, 16), record0);
    EXPECT_EQ(scores.substr(2 * 0x50, 16), "0000000000000000");
    EXPECT_EQ(scores.substr(2 * 0x58, 16), "7F0007D031313100");
    std::string rankings = out.substr(second + 18);
    ASSERT_EQ(rankings.size(), 2u * (0x15E94 - 0x15BF0) + 1);
    EXPECT_EQ(rankings.substr(0, 16), "000006A431313101");
    EXPECT_EQ(rankings.substr(2 * 0x280, 8), "00000000") << "head bytes";
    EXPECT_EQ(rankings.substr(2 * 0x284, 8), "7F0007D0");
    EXPECT_EQ(rankings.back(), '\n');
}

}  // namespace
