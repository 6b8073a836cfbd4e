/*
 * Tests how fog density tables, bank selection, mixer fields and colour lookup tables are built
 * from CZ words and mixer bytes. fog_fixture builds one bank's table directly from a word array.
 * live_fog_fixture loads mixer bytes, eight registers and four word tables through
 * fog_state_from_live into the shared fog_current, which fog_for_quad and mixer_colour_lut_apply
 * then read. The intake case fills the czram and mixer_registers images themselves, and the dump
 * fixture writes per-frame files for fog_state_load_dump. fog_current and fog_current_valid are
 * globals, so each load replaces whatever an earlier case left there.
 */
#include "render/cz_fog.h"

#include "board/board_memory.h"
#include "tests/support/test_files.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

struct fog_fixture : ::testing::Test {
    std::unique_ptr<fog_state> st = std::make_unique<fog_state>();
    uint16_t words[FOG_DENSITY_WORDS] = {};

    // Only the enable word cz_attr[4] is set before the build. Each bank reads its own nibble of
    // it: in these cases 4 builds a forward table and 2 builds a reverse one.
    const uint8_t* build(uint16_t enable, int bank = 0) {
        st->cz_attr[4] = enable;
        fog_tables_build(st.get(), words, bank);
        return st->density[bank];
    }
};

// Index i takes density k when word k-1 <= i < word k. For example, indices 21 to 41 lie between
// word 1 (21) and word 2 (42), so they get 2. From word 255's 5355 to the end of the table the
// density stays 255.
TEST_F(fog_fixture, ThresholdRampGivesOneDensityPerTwentyOneIndices) {
    for (int k = 0; k < 256; k++) words[k] = uint16_t(21 * k);
    const uint8_t* t = build(0x4444);
    for (int k = 1; k <= 255; k++)
        for (int i = 21 * (k - 1); i < 21 * k; i++) ASSERT_EQ(t[i], k) << "index " << i;
    for (int i = 5355; i < FOG_TABLE_SIZE; i++) ASSERT_EQ(t[i], 255) << "index " << i;
}

// Read from the top, word 255 - v plays the ramp's word v. So the last index below 21k holds 255 -
// k, and the table's last index falls to 0.
TEST_F(fog_fixture, ReverseOrderReadsTheWordsFromTheTop) {
    // Word v = 21 (255 - v): read from v = 255 down, the same thresholds as the ramp.
    for (int v = 0; v < 256; v++) words[v] = uint16_t(21 * (255 - v));
    const uint8_t* t = build(0x0020, 1);  // bank 1: bit 1 of nibble 1
    for (int k = 1; k <= 255; k++) ASSERT_EQ(t[21 * k - 1], 255 - k) << k;
    EXPECT_EQ(t[8191], 0);
}

TEST_F(fog_fixture, IrregularWordTables) {
    struct {
        const char* name;
        std::vector<std::pair<int, uint16_t>> set;  // word index, value
        uint16_t enable;
        std::vector<std::pair<int, uint8_t>> expect;  // table index, density
    } cases[] = {
        {"all zero forward", {}, 0x0004, {{0, 255}, {4000, 255}, {8191, 255}}},
        {"all zero reverse", {}, 0x0006, {{0, 0}, {4000, 0}, {8191, 0}}},
        {"a decrease after a peak is ignored",
         {{1, 100}, {2, 50}, {3, 200}},
         0x0004,
         {{0, 1}, {99, 1}, {100, 3}, {199, 3}, {200, 3}, {8191, 3}}},
        {"a word past the table ends it", {{1, 10}, {2, 0x3000}, {3, 9000}}, 0x0004, {{9, 1}, {10, 2}, {8191, 2}}},
        {"below the first threshold the smallest one's density",
         {{0, 40}, {1, 60}},
         0x0004,
         {{0, 0}, {39, 0}, {40, 1}, {59, 1}, {60, 1}, {8191, 1}}},
    };
    for (auto& c : cases) {
        // words is cleared for each case so values set by an earlier case do not carry into the
        // next build.
        memset(words, 0, sizeof words);
        for (auto& [i, v] : c.set) words[i] = v;
        const uint8_t* t = build(c.enable);
        for (auto& [i, d] : c.expect) EXPECT_EQ(t[i], d) << c.name << " at " << i;
    }
}

// load() copies these arrays into the global fog_current, not into the fixture's own st.
struct live_fog_fixture : fog_fixture {
    uint8_t mixer[0x400] = {};
    uint16_t regs[8] = {};
    uint16_t tables[FOG_BANKS][FOG_DENSITY_WORDS] = {};

    void load() {
        const uint16_t* t[FOG_BANKS] = {tables[0], tables[1], tables[2], tables[3]};
        ASSERT_TRUE(fog_state_from_live(mixer, regs, t));
    }
};

TEST_F(live_fog_fixture, QuadFogPicksTheMappedEnabledBankAndItsBias) {
    for (int b = 0; b < FOG_BANKS; b++) tables[b][b + 1] = 100;  // bank b: density b + 1 throughout
    regs[0] = 0x0010;
    // A bias is the register's low byte, less 256 when bit 15 is set. So 0x0010 gives 16 and
    // 0x807F gives 127 - 256 = -129.
    regs[1] = 0x80F0;  // negative: 0xF0 - 256
    regs[2] = 0x0005;
    regs[3] = 0x807F;
    // bank_map holds two bits per selector. 0x00E4 maps selector s to bank s, 0 maps every
    // selector to bank 0, and selector 7 reads as 3. A colour with bit 15 set gets no fog, and
    // neither does a bank whose enable nibble is 0 (0x4404 for bank 1).
    struct {
        uint16_t enable, bank_map;
        uint32_t colour, selector;
        int bank;  // -1: no fog
        int bias;
    } cases[] = {
        {0x4444, 0x00E4, 0x0000, 2, 2, 5},    {0x4444, 0x00E4, 0x0000, 1, 1, -16},
        {0x4444, 0x0000, 0x0000, 3, 0, 16},   {0x4444, 0x00E4, 0x0000, 7, 3, -129},
        {0x0000, 0x00E4, 0x0000, 2, -1, 0},   {0x4404, 0x00E4, 0x0000, 1, -1, 0},
        {0x4444, 0x00E4, 0x8000, 2, -1, 0},   {0x4444, 0x00E4, 0x7FFF, 0, 0, 16},
    };
    for (auto& c : cases) {
        regs[4] = c.enable;
        regs[6] = c.bank_map;
        load();
        const uint8_t* table = nullptr;
        int bias = 1234;
        bool found = fog_for_quad(c.colour, c.selector, &table, &bias);
        EXPECT_EQ(found, c.bank >= 0) << c.enable << " " << c.selector;
        if (found && c.bank >= 0) {
            EXPECT_EQ(table, fog_current.density[c.bank]);
            EXPECT_EQ(bias, c.bias);
            EXPECT_EQ(table[0], c.bank + 1);
            EXPECT_EQ(table[8191], c.bank + 1);
        }
    }
    // With fog_current_valid cleared, fog_for_quad gives no fog for any arguments, and the global
    // stays invalid for the cases that follow.
    fog_current_valid = false;
    const uint8_t* table;
    int bias;
    EXPECT_FALSE(fog_for_quad(0, 0, &table, &bias));
}

TEST_F(live_fog_fixture, MixerFieldsAndFlags) {
    // Byte i holds 0xA0 + i, so each expected value names its offset: 0xA5 is byte 5, 0xAD is byte
    // 0x0D, 0xBA is byte 0x1A.
    for (int i = 0; i < 0x1C; i++) mixer[i] = uint8_t(0xA0 + i);
    mixer[0] = mixer[1] = 0xFF;
    mixer[2] = 0xFE;
    mixer[0x0E] = 1;
    load();
    const fog_state& f = fog_current;
    EXPECT_EQ(f.scale_active, 1u);
    EXPECT_EQ(f.fog_colour[0], 0xA5);
    EXPECT_EQ(f.bg_colour[2], 0xAA);
    EXPECT_EQ(f.fog_level, 0xADu);
    EXPECT_EQ(f.sprite_clear_group, 0xAF);
    EXPECT_EQ(f.sprite_clear_pixel, 0xB0);
    EXPECT_EQ(f.text_clear_low, 0xB2);
    EXPECT_EQ(f.text_clear_amount, 0xB5);
    EXPECT_EQ(f.fade_colour[1], 0xB7);
    EXPECT_EQ(f.fade_amount, 0xB9);
    EXPECT_EQ(f.fade_flags, 0xBA);
    EXPECT_EQ(f.text_group, 0xBB);
    EXPECT_EQ(f.lut_active, 0u);

    // After byte 2 becomes 0xFF and byte 0x0E becomes 0, scale_active is off and fog_level reads
    // 0, although byte 0x0D still holds 0xAD. Byte 0x2FF turns lut_active on.
    mixer[2] = 0xFF;
    mixer[0x0E] = 0;
    mixer[0x2FF] = 1;
    load();
    EXPECT_EQ(fog_current.scale_active, 0u);
    EXPECT_EQ(fog_current.fog_level, 0u);
    EXPECT_EQ(fog_current.lut_active, 1u);
}

TEST_F(live_fog_fixture, LookupTablesApplyOnlyWhenInUse) {
    // The tables at 0x100, 0x200 and 0x300 map red, green and blue. Byte 0x2FF here is 0xFF / 2 =
    // 127, so the tables are in use: red 10 becomes 245, green 100 becomes 50, blue is unchanged.
    for (int i = 0; i < 256; i++) {
        mixer[0x100 + i] = uint8_t(255 - i);
        mixer[0x200 + i] = uint8_t(i / 2);
        mixer[0x300 + i] = uint8_t(i);
    }
    load();
    uint8_t r = 10, g = 100, b = 200;
    mixer_colour_lut_apply(&r, &g, &b);
    EXPECT_EQ(r, 245);
    EXPECT_EQ(g, 50);
    EXPECT_EQ(b, 200);
    // Zeroing the tables also zeroes byte 0x2FF, so the lookup is off and red stays 245 instead of
    // mapping to 0.
    memset(mixer + 0x100, 0, 0x300);
    load();
    mixer_colour_lut_apply(&r, &g, &b);
    EXPECT_EQ(r, 245);
}

// The window skips the colour stage for tables that give every level back: any one
// level moved in any channel is no identity.
TEST(fog_lut, IdentityOnlyWhenEveryLevelOfEveryChannelIsItsOwn) {
    fog_state st{};
    for (auto& table : st.lut)
        for (int i = 0; i < 256; i++) table[i] = uint8_t(i);
    EXPECT_TRUE(fog_lut_identity(&st));
    for (int c = 0; c < 3; c++)
        for (int level : {0, 128, 255}) {
            fog_state moved = st;
            // XOR with 1 moves a level by one step: 0 to 1, 128 to 129, 255 to 254.
            moved.lut[c][level] = uint8_t(level ^ 1);
            EXPECT_FALSE(fog_lut_identity(&moved)) << "channel " << c << " level " << level;
        }
}

TEST(fog_density, VisibilityRule) {
    uint8_t table[FOG_TABLE_SIZE];
    for (int i = 0; i < FOG_TABLE_SIZE; i++) table[i] = uint8_t(i / 32);
    EXPECT_EQ(fog_density_lookup(nullptr, 0, 5000), 255);
    EXPECT_EQ(fog_density_lookup(table, 0, 0), 255);              // density 0
    // The depth is divided by 256 to give an index: 81920 gives index 320, density 10, and
    // visibility 255 - 10. The bias adds to the density and the sum is held within 0 to 255, so 10
    // - 20 gives 255 and 255 + 100 gives 0.
    EXPECT_EQ(fog_density_lookup(table, 0, 32 * 256 * 10), 245);  // density 10
    EXPECT_EQ(fog_density_lookup(table, -20, 32 * 256 * 10), 255);
    EXPECT_EQ(fog_density_lookup(table, 100, 0x7FFFFFFF), 0);      // clamped to the last index, 255 + 100
    EXPECT_EQ(fog_density_lookup(table, 5, -100000), 250);         // clamped to index 0
}

TEST(fog_intake, ReadsTheBoardImagesBigEndian) {
    // The board images are globals shared with other code, so both are cleared before the words
    // are placed.
    memset(czram, 0, sizeof czram);
    memset(mixer_registers, 0, sizeof mixer_registers);
    czram[8] = 0x44;  // enable word 0x4444
    czram[9] = 0x44;
    czram[12] = 0x00;  // bank map 0x00E4
    czram[13] = 0xE4;
    czram[6] = 0x80;  // bank 3 bias word 0x8010
    czram[7] = 0x10;
    for (int k = 0; k < 256; k++) {
        czram[0x200 + 2 * k] = uint8_t((21 * k) >> 8);
        czram[0x200 + 2 * k + 1] = uint8_t(21 * k);
    }
    // Mixer register 0x19 is fade_amount, the same offset MixerFieldsAndFlags reads.
    mixer_registers[0x19] = 0x42;
    ASSERT_TRUE(fog_mixer_intake());
    EXPECT_TRUE(fog_current_valid);
    EXPECT_EQ(fog_current.cz_attr[4], 0x4444);
    EXPECT_EQ(fog_current.cz_attr[6], 0x00E4);
    EXPECT_EQ(fog_current.fade_amount, 0x42);
    for (int b = 0; b < FOG_BANKS; b++) {
        // Index 147 = 21 * 7 starts the ramp's density 8 in every bank's table, and 6000 lies past
        // word 255's 5355.
        EXPECT_EQ(fog_current.density[b][21 * 7], 8);
        EXPECT_EQ(fog_current.density[b][6000], 255);
    }
    const uint8_t* table;
    int bias;
    ASSERT_TRUE(fog_for_quad(0, 3, &table, &bias));
    EXPECT_EQ(bias, 16 - 256);
    EXPECT_GE(fog_intake_seconds(), 0.0);
}

struct fog_dump_fixture : ::testing::Test {
    std::string dir = temp_dir_make("fogdump");
    void TearDown() override { temp_dir_remove(dir); }

    // Each bank file holds 256 big-endian words. Byte 2(b + 1) + 1 is the low byte of word b + 1,
    // so bank b reaches density b + 1 at index 0. czram2_size sets bank 2's file size alone.
    void write_frame(int n, size_t czram2_size) {
        std::vector<uint8_t> attr(16, 0);
        attr[8] = 0x44;
        attr[9] = 0x44;
        attr[13] = 0xE4;
        ASSERT_TRUE(file_write(dir + "/czattr_f" + std::to_string(n) + ".bin", attr));
        std::vector<uint8_t> mix(0x400, 0);
        mix[0x05] = 0x12;
        ASSERT_TRUE(file_write(dir + "/mix_f" + std::to_string(n) + ".bin", mix));
        for (int b = 0; b < FOG_BANKS; b++) {
            std::vector<uint8_t> words(b == 2 ? czram2_size : 512, 0);
            words[2 * (b + 1) + 1] = 10;  // bank b: density b + 1 throughout
            ASSERT_TRUE(file_write(dir + "/czram" + std::to_string(b) + "_f" + std::to_string(n) + ".bin", words));
        }
    }
};

TEST_F(fog_dump_fixture, LoadsOneTablePerBankWithTheLookupTablesOn) {
    write_frame(7, 512);
    ASSERT_TRUE(fog_state_load_dump(dir.c_str(), 7));
    EXPECT_TRUE(fog_current_valid);
    EXPECT_EQ(fog_current.fog_colour[0], 0x12);
    // The mix file's byte 0x2FF is 0, yet a dump load leaves the lookup tables on.
    EXPECT_EQ(fog_current.lut_active, 1u);
    for (int b = 0; b < FOG_BANKS; b++) {
        EXPECT_EQ(fog_current.density[b][0], b + 1) << b;
        EXPECT_EQ(fog_current.density[b][8191], b + 1) << b;
    }
}

TEST_F(fog_dump_fixture, AShortBankFileLeavesNoValidState) {
    // One byte short of 512 in bank 2's file fails the whole load and clears the valid flag that
    // was set just before.
    write_frame(3, 511);
    fog_current_valid = true;
    EXPECT_FALSE(fog_state_load_dump(dir.c_str(), 3));
    EXPECT_FALSE(fog_current_valid);
    EXPECT_FALSE(fog_state_load_dump(dir.c_str(), 4));  // no files at all
}

}  // namespace
