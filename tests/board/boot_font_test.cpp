// The built-in font: each glyph pixel doubled to 2 x 2 and centred in its 16 x 16 tile,
// ink beside paper in both nibbles of a byte; characters past the glyphs are blank.
#include "board/boot_font.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// Tile `c` drawn as 16 rows of 16 characters: '#' ink, '.' paper, '?' anything else.
std::vector<std::string> boot_font_tile(const uint8_t* font, uint32_t c) {
    const uint8_t* tile = font + 128 * (c - BOOT_FONT_FIRST_CHAR);
    std::vector<std::string> rows;
    for (int y = 0; y < 16; y++) {
        std::string row;
        for (int x = 0; x < 16; x++) {
            uint8_t byte = tile[8 * y + x / 2];
            uint8_t pixel = x & 1 ? byte & 0x0F : byte >> 4;
            row += pixel == BOOT_FONT_INK ? '#' : pixel == BOOT_FONT_PAPER ? '.' : '?';
        }
        rows.push_back(row);
    }
    return rows;
}

struct boot_font_case {
    uint32_t c;
    std::vector<std::string> rows;
};

TEST(BootFont, GlyphPixelsAreDoubledAndCentred) {
    static uint8_t font[BOOT_FONT_BYTES];
    boot_font_build(font);
    const std::string paper(16, '.');
    const boot_font_case cases[] = {
        // The grave accent: its own glyph, a diagonal that crosses both nibbles of a byte.
        {0x60, {paper, ".....##.........", ".....##.........", ".......##.......", ".......##.......",
                ".........##.....", ".........##.....", paper, paper, paper, paper, paper, paper, paper, paper,
                paper}},
        // The bar: one glyph column over all seven rows, left and right nibble.
        {0x7C, {paper, ".......##.......", ".......##.......", ".......##.......", ".......##.......",
                ".......##.......", ".......##.......", ".......##.......", ".......##.......",
                ".......##.......", ".......##.......", ".......##.......", ".......##.......",
                ".......##.......", ".......##.......", paper}},
        // Underscore: the glyph's full last row, columns 3 to 12.
        {0x5F, {paper, paper, paper, paper, paper, paper, paper, paper, paper, paper, paper, paper, paper,
                "...##########...", "...##########...", paper}},
        {0x7F, std::vector<std::string>(16, paper)},  // past the glyphs
    };
    for (const boot_font_case& k : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << k.c);
        EXPECT_EQ(boot_font_tile(font, k.c), k.rows);
    }
    // Lower-case letters, 'a' to 'z', are the capitals.
    EXPECT_EQ(boot_font_tile(font, 'a'), boot_font_tile(font, 'A'));
    EXPECT_EQ(boot_font_tile(font, 'z'), boot_font_tile(font, 'Z'));
}

}  // namespace
