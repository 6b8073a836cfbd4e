/*
 * Exercises the text layer's rasteriser, its change key, the board intake and the dump loader. The
 * fixture builds a character image (four banks of 4-bit 16 x 16 tiles plus a 64 x 64 map of
 * attribute and code pairs), a planar palette and a fog state. text_input_set wraps them, and
 * text_layer_raster writes a 640 x 480 RGBA buffer that the tests read back pixel by pixel. Tests
 * edit cells, registers or fog fields and then raster again, so each check sees the latest edit.
 * The intake test fills the board globals instead, and the dump tests read files from a temporary
 * folder.
 */
#include "render/text_layer.h"

#include "board/board_memory.h"
#include "render/palette_source.h"
#include "tests/support/test_files.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// Tile pattern: pixel (px, py) = (px + 2 py) mod 16, so value 15 (transparent) appears too.
int pattern(int px, int py) {
    // At py = 0 the value climbs from 0 to 15 across the row, so column 3 reads 3 and column 15 is
    // the transparent value; many tests pick those two columns.
    return (px + 2 * py) & 15;
}

struct text_fixture : ::testing::Test {
    std::vector<uint8_t> chars = std::vector<uint8_t>(TEXT_CHARS_BYTES);
    std::vector<uint8_t> pal = std::vector<uint8_t>(PALETTE_BYTES);
    std::vector<uint8_t> out = std::vector<uint8_t>(640 * 480 * 4);
    // Register 0 is the x scroll and register 1 the y scroll; an x of 860 puts map column 0 at
    // screen x 0.
    uint16_t regs[TEXT_REGISTERS] = {860, 0};
    std::unique_ptr<fog_state> fog = std::make_unique<fog_state>();
    text_input in{};

    void SetUp() override {
        // Group 0x7F is the green byte that expect_cell_at requires of every opaque pixel.
        fog->text_group = 0x7F;
        fog->text_clear_low = 0xFF;
        fog->text_clear_pixel = 0x0F;
        // Group g entry j: R = j, G = g, B = 0x80.
        for (uint32_t e = 0; e < PALETTE_ENTRIES; e++) {
            // The palette is planar: a red plane, then green, then blue, each PALETTE_ENTRIES
            // long. Entry 0x7F33 reads back as R 0x33, G 0x7F, B 0x80.
            pal[e] = uint8_t(e);
            pal[PALETTE_ENTRIES + e] = uint8_t(e >> 8);
            pal[2 * PALETTE_ENTRIES + e] = 0x80;
        }
        // Bank 0's 'A' carries the pattern, while banks 1 to 3 fill 'A' with their own bank
        // number, so a cell taken from another bank shows as one flat value.
        for (int bank = 0; bank < 4; bank++)
            for (int py = 0; py < 16; py++)
                for (int px = 0; px < 16; px++) set_pixel(bank, 'A', px, py, bank == 0 ? pattern(px, py) : bank);
        // Every cell starts as code 0x20 with attribute 0, and that tile's bytes stay zero, so a
        // blank cell renders colour 0 of the group, opaque.
        for (int r = 0; r < 64; r++)
            for (int c = 0; c < 64; c++) set_cell(c, r, 0, ' ');  // tile 0x20: all zero
    }

    void set_pixel(int bank, int code, int px, int py, int v) {
        // Each bank is 0x8000 bytes and each tile 128 (16 rows of 8 bytes, two pixels a byte). For
        // bank 0, 'A' (0x41), pixel (3, 2) lands at 8320 + 16 + 1 = 8337.
        uint8_t& b = chars[size_t(bank) * 0x8000 + size_t(code) * 128 + size_t(py) * 8 + size_t(px) / 2];
        // An even pixel goes in the high nibble and an odd one in the low nibble; the other nibble
        // of the byte is kept.
        b = (px & 1) ? uint8_t((b & 0xF0) | v) : uint8_t((b & 0x0F) | v << 4);
    }
    void set_cell(int col, int row, uint8_t attr, uint8_t code) {
        // The map holds 64 cells a row, two bytes each, attribute first: cell (1, 2) has its
        // attribute at TEXT_MAP_OFFSET + 258 and its code at + 259.
        chars[TEXT_MAP_OFFSET + 2 * size_t(64 * row + col)] = attr;
        chars[TEXT_MAP_OFFSET + 2 * size_t(64 * row + col) + 1] = code;
    }
    const uint8_t* raster(bool background = false) {
        text_input_set(&in, chars.data(), pal.data(), regs);
        text_layer_raster(&in, fog.get(), out.data(), background);
        return out.data();
    }
    // Address of pixel (x, y) in the RGBA buffer, 640 pixels a row.
    const uint8_t* at(int x, int y) const { return out.data() + 4 * (size_t(y) * 640 + size_t(x)); }

    // Compares the 16 x 16 screen block at (x, y) with cell pixels read through `read`.
    template <typename F>
    void expect_cell_at(int x, int y, int colour, F read) {
        for (int py = 0; py < 16; py++)
            for (int px = 0; px < 16; px++) {
                int v = read(px, py);
                const uint8_t* p = at(x + px, y + py);
                // Value 15 must have alpha 0. Any other value must show the colour base plus the
                // value in red, the group in green and full alpha.
                if (v == 15) {
                    ASSERT_EQ(p[3], 0) << px << "," << py;
                } else {
                    ASSERT_EQ(p[0], colour + v) << px << "," << py;
                    ASSERT_EQ(p[1], 0x7F);
                    ASSERT_EQ(p[3], 255);
                }
            }
    }
};

TEST_F(text_fixture, Register0Of860PutsCellZeroAtTheTopLeft) {
    // Attribute 0x30 is the colour base added to each pixel value, so value 5 reads red 0x35.
    set_cell(0, 0, 0x30, 'A');
    raster();
    expect_cell_at(0, 0, 0x30, pattern);
    EXPECT_EQ(at(16, 0)[0], 0);  // the blank cell: pixel 0, colour 0 of the group
    EXPECT_EQ(at(16, 0)[3], 255);
}

TEST_F(text_fixture, ScrollWrapsTheMap) {
    set_cell(1, 2, 0x10, 'A');
    // Cell (1, 2) starts at map pixel (16, 32). The cases show both scrolls taken modulo 1024:
    // adding 1024 changes nothing, 852 shifts the cell 8 pixels right, a y of 0x404 moves it 4 up,
    // and a 16-bit sum that wrapped past 65536 still lands it at (0, 0).
    struct {
        uint16_t x, y;
        int screen_x, screen_y;
    } cases[] = {
        {860, 0, 16, 32},        {860 + 16, 32, 0, 0},     {860 + 1024, 0x400, 16, 32},
        {860 - 8, 0x400 + 4, 24, 28}, {uint16_t(860 + 16 + 65536 - 1024), 32, 0, 0},
    };
    for (auto& c : cases) {
        regs[0] = c.x;
        regs[1] = c.y;
        raster();
        expect_cell_at(c.screen_x, c.screen_y, 0x10, pattern);
    }
}

TEST_F(text_fixture, FlipsAndBanks) {
    // Attribute 0x04 mirrors the tile left to right, 0x08 top to bottom, and 0x0C does both; 0x02
    // takes 'A' from bank 2, which is all value 2.
    set_cell(0, 0, 0x04, 'A');
    set_cell(1, 0, 0x08, 'A');
    set_cell(2, 0, 0x0C, 'A');
    set_cell(3, 0, 0x02, 'A');
    raster();
    expect_cell_at(0, 0, 0, [](int px, int py) { return pattern(15 - px, py); });
    expect_cell_at(16, 0, 0, [](int px, int py) { return pattern(px, 15 - py); });
    expect_cell_at(32, 0, 0, [](int px, int py) { return pattern(15 - px, 15 - py); });
    expect_cell_at(48, 0, 0, [](int, int) { return 2; });
}

TEST_F(text_fixture, TransparentPixelsShowTheBackground) {
    set_cell(0, 0, 0x20, 'A');
    fog->bg_colour[0] = 0x11;
    fog->bg_colour[1] = 0x22;
    fog->bg_colour[2] = 0x33;
    // In background mode, value-15 pixels take fog's background colour at full alpha instead of
    // alpha 0.
    raster(true);
    const uint8_t* clear = at(15, 0);  // pattern 15
    EXPECT_EQ(clear[0], 0x11);
    EXPECT_EQ(clear[2], 0x33);
    EXPECT_EQ(clear[3], 255);
    // Base 0x20 plus pattern value 3 gives red 0x23.
    EXPECT_EQ(at(3, 0)[0], 0x23);

    // The lookup tables colour every pixel of the background picture.
    for (int i = 0; i < 256; i++) fog->lut[0][i] = uint8_t(255 - i);
    // LUT 0 maps red i to 255 - i, so background 0x11 becomes 0xEE and pixel 0x23 becomes 0xDC.
    fog->lut_active = 1;
    raster(true);
    EXPECT_EQ(at(15, 0)[0], 0xEE);
    EXPECT_EQ(at(3, 0)[0], 0xDC);
    raster(false);
    EXPECT_EQ(at(3, 0)[0], 0x23);  // the live layer is not put through them
}

TEST_F(text_fixture, FadeOfTheTextLayer) {
    set_cell(0, 0, 0x30, 'A');
    // Flag value 2 puts the fade on the text layer; at full amount every opaque pixel comes out
    // black.
    fog->fade_amount = 255;
    fog->fade_flags = 2;
    raster();
    for (int x = 0; x < 16; x++) {
        if (pattern(x, 0) != 15) {
            EXPECT_EQ(at(x, 0)[0] | at(x, 0)[1] | at(x, 0)[2], 0) << x;
        }
    }
    fog->fade_colour[0] = 200;
    fog->fade_amount = 0x80;
    raster();
    // At half fade, red is 0x33 weighted by 127 plus 200 weighted by 128, over 255: (6477 + 25600)
    // / 255 = 125.
    EXPECT_EQ(at(3, 0)[0], (0x33 * 127 + 200 * 128) / 255);
    fog->fade_flags = 1;  // the fade quad alone leaves the layer alone
    raster();
    EXPECT_EQ(at(3, 0)[0], 0x33);
}

TEST_F(text_fixture, Translucency) {
    set_cell(0, 0, 0x30, 'A');
    fog->text_clear_amount = 0x40;
    fog->text_clear_pixel = 3;
    // Pixels whose value equals text_clear_pixel get alpha 255 - text_clear_amount, 0xBF here, and
    // keep their colour.
    raster();
    EXPECT_EQ(at(3, 0)[3], 0xBF);  // the chosen pixel value
    EXPECT_EQ(at(3, 0)[0], 0x33);
    EXPECT_EQ(at(4, 0)[3], 255);

    // The inclusive range low to high is matched against the colour index (base 0x30 plus value),
    // so columns 4 to 6 turn translucent and column 7 stays opaque.
    fog->text_clear_low = 0x34;
    fog->text_clear_high = 0x36;
    raster();
    EXPECT_EQ(at(4, 0)[3], 0xBF);  // colours 0x34..0x36
    EXPECT_EQ(at(6, 0)[3], 0xBF);
    EXPECT_EQ(at(7, 0)[3], 255);

    fog->bg_colour[0] = 0xFF;
    raster(true);
    // In background mode a translucent pixel is blended over the background colour and made
    // opaque: (52 * 191 + 255 * 64) / 255 = 102.
    EXPECT_EQ(at(4, 0)[0], (0x34 * (255 - 0x40) + 0xFF * 0x40) / 255);
    EXPECT_EQ(at(4, 0)[3], 255);

    // A zero amount leaves even the chosen pixel fully opaque.
    fog->text_clear_amount = 0;
    raster();
    EXPECT_EQ(at(3, 0)[3], 255);
}

TEST_F(text_fixture, PaletteGroupComesFromTheMixer) {
    set_cell(0, 0, 0x30, 'A');
    fog->text_group = 0x85;  // bits 0-6 only
    raster();
    // After masking, green shows group 5, so the colour comes from entry 0x0533 of the planar
    // palette.
    EXPECT_EQ(at(3, 0)[1], 5);
    EXPECT_EQ(at(3, 0)[0], 0x33);
}

TEST_F(text_fixture, ChangeKeyFollowsEveryInputOfThePicture) {
    text_input_set(&in, chars.data(), pal.data(), regs);
    uint64_t k0 = text_layer_change_key(&in, fog.get());
    // With unchanged inputs, two calls give the same key.
    EXPECT_EQ(text_layer_change_key(&in, fog.get()), k0);
    struct {
        const char* name;
        void (*change)(text_fixture*);
        bool moves;
    } cases[] = {
        {"character byte", [](text_fixture* f) { f->chars[0x1FFFF] ^= 1; }, true},
        {"palette byte", [](text_fixture* f) { f->pal[PALETTE_BYTES - 1] ^= 1; }, true},
        {"register", [](text_fixture* f) { f->in.text_regs[7] ^= 1; }, true},
        {"colour scale", [](text_fixture* f) { f->fog->colour_scale[2] ^= 1; }, true},
        {"lookup table", [](text_fixture* f) { f->fog->lut[2][255] ^= 1; }, true},
        {"fade flags", [](text_fixture* f) { f->fog->fade_flags ^= 1; }, true},
        {"fade amount without the layer fade", [](text_fixture* f) { f->fog->fade_amount ^= 1; }, false},
        {"background colour", [](text_fixture* f) { f->fog->bg_colour[0] ^= 1; }, false},
    };
    for (auto& c : cases) {
        // Each change flips one bit, so running it twice restores the inputs and the key must
        // return to k0.
        c.change(this);
        EXPECT_EQ(text_layer_change_key(&in, fog.get()) != k0, c.moves) << c.name;
        c.change(this);
        EXPECT_EQ(text_layer_change_key(&in, fog.get()), k0) << c.name;
    }
    // Once flag 2 puts the fade on the layer, both the fade amount and the fade colour move the
    // key.
    fog->fade_flags = 2;
    fog->fade_amount = 9;
    uint64_t faded = text_layer_change_key(&in, fog.get());
    fog->fade_amount = 10;
    EXPECT_NE(text_layer_change_key(&in, fog.get()), faded);
    fog->fade_colour[1] = 1;
    EXPECT_NE(text_layer_change_key(&in, fog.get()), faded);
}

TEST_F(text_fixture, IntakeCopiesTheBoardImages) {
    // Fills the globals the intake reads: character RAM, text RAM, the byte-wide text registers
    // and palette RAM.
    memcpy(CGRAM, chars.data(), sizeof CGRAM);
    memset(textram, 0, sizeof textram);
    // Row 1 begins 128 bytes in (64 cells of 2 bytes), and + 2 is column 1; the attribute comes
    // first, then the code.
    textram[128 + 2] = 0x30;  // cell (1, 1)
    textram[128 + 3] = 'A';
    memset(board_memory.text_registers, 0, sizeof board_memory.text_registers);
    // Each register is a big-endian byte pair: bytes 0 and 1 give 860, and bytes 2 and 3 give the
    // y scroll of 16.
    board_memory.text_registers[0] = 860 >> 8;
    board_memory.text_registers[1] = 860 & 0xFF;
    board_memory.text_registers[3] = 16;  // y scroll
    memcpy(palette_ram, pal.data(), PALETTE_BYTES);
    palette_3d_ready = false;
    text_input live{};
    ASSERT_TRUE(text_intake(&live));
    EXPECT_EQ(live.text_regs[0], 860);
    EXPECT_EQ(live.text_regs[1], 16);
    // With palette_3d_ready false, the intake points at palette_ram itself.
    EXPECT_EQ(live.palette, palette_ram);
    // The intake's character image carries text RAM at TEXT_MAP_OFFSET, after the tile data.
    EXPECT_EQ(live.chars[TEXT_MAP_OFFSET + 128 + 3], 'A');
    text_layer_raster(&live, fog.get(), out.data(), false);
    // Cell (1, 1) starts at map pixel (16, 16), and the y scroll of 16 puts its row 2 at screen y
    // 2.
    EXPECT_EQ(at(16 + 3, 2)[0], 0x30 + pattern(3, 2));
    text_input_free(&live);

    palette_source_init("/nonexistent");
    ASSERT_TRUE(text_intake(&live));
    EXPECT_EQ(live.palette, palette_compose());
}

struct text_dump_fixture : text_fixture {
    std::string dir = temp_dir_make("textdump");
    void TearDown() override { temp_dir_remove(dir); }
    // Dump files are named <name>_f<frame>.bin inside the temporary folder that TearDown removes.
    std::string path(const char* name, int frame) { return dir + "/" + name + "_f" + std::to_string(frame) + ".bin"; }
};

TEST_F(text_dump_fixture, DumpLoadsAndSharesEqualData) {
    set_cell(0, 1, 0x30, 'A');
    ASSERT_TRUE(file_write(path("cgram", 4), chars));
    ASSERT_TRUE(file_write(path("pal", 4), pal));
    // Registers are big-endian pairs: 0x035C is 860, 0x0010 is 16, and the last pair makes
    // register 7 0xAB.
    ASSERT_TRUE(file_write(path("tattr", 4), {0x03, 0x5C, 0x00, 0x10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xAB}));
    text_input dump{};
    // The palette passed in is used as is and not owned, while the loaded character image is owned
    // and freed by text_input_free.
    ASSERT_TRUE(text_dump_load(&dump, dir.c_str(), 4, pal.data(), nullptr));
    EXPECT_EQ(dump.enabled, 1);
    EXPECT_EQ(dump.palette, pal.data());
    EXPECT_EQ(dump.palette_owned, 0);
    EXPECT_EQ(dump.chars_owned, 1);
    EXPECT_EQ(dump.text_regs[0], 860);
    EXPECT_EQ(dump.text_regs[1], 16);
    EXPECT_EQ(dump.text_regs[7], 0xAB);
    text_layer_raster(&dump, fog.get(), out.data(), false);
    EXPECT_EQ(at(3, 1)[0], 0x30 + pattern(3, 1));
    text_input_free(&dump);
    EXPECT_EQ(dump.chars, nullptr);

    // Frame 5's register file has only 15 bytes; its load fails and leaves the input disabled with
    // no characters.
    ASSERT_TRUE(file_write(path("tattr", 5), std::vector<uint8_t>(15)));
    ASSERT_TRUE(file_write(path("cgram", 5), chars));
    ASSERT_TRUE(file_write(path("pal", 5), pal));
    EXPECT_FALSE(text_dump_load(&dump, dir.c_str(), 5, nullptr, chars.data()));
    EXPECT_EQ(dump.enabled, 0);
    EXPECT_EQ(dump.chars, nullptr);
    text_layer_raster(&dump, fog.get(), out.data(), false);
    // The frame-4 raster left this pixel opaque; rastering the disabled input makes it
    // transparent.
    EXPECT_EQ(at(3, 0)[3], 0);
}

}  // namespace
