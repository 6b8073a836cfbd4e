// A synthetic texture ROM and tile map for the texture tests, a texel-by-texel
// reference of the texel address rule to check bakes against, and texels worked out by
// hand from the texel rule in an image pair of their own.
#pragma once
#include "render/graphics_rom.h"
#include "render/palette_source.h"

#include <cstdint>
#include <cstdlib>

// Scrambled tile numbers, every flip and exchange attribute in bank 0, and bank 3
// wholly made of tiles beyond the ROM (attribute bit 0).
inline void texture_test_rom_fill() {
    if (!texture_rom) texture_rom = static_cast<uint8_t*>(calloc(TEXTURE_ROM_SIZE, 1));
    if (!texture_tilemap) texture_tilemap = static_cast<uint8_t*>(calloc(TEXTURE_TILEMAP_SIZE, 1));
    for (uint32_t i = 0; i < TEXTURE_ROM_SIZE; ++i) texture_rom[i] = uint8_t(i ^ (i >> 8) * 13 ^ (i >> 16) * 101);
    for (uint32_t e = 0; e < 0x100000; ++e) {
        uint32_t tile = (e * 7 + 3) & 0xFFFF;
        texture_tilemap[2 * e] = uint8_t(tile);
        texture_tilemap[2 * e + 1] = uint8_t(tile >> 8);
        uint32_t attr = (e >> 16) == 3 ? 1 : (e % 9 == 4) ? 1 : (e * 5 >> 2) & 14;
        uint8_t& pair = texture_tilemap[0x200000 + (e >> 1)];
        pair = (e & 1) ? uint8_t((pair & 0xF0) | attr) : uint8_t((pair & 0x0F) | attr << 4);
    }
}

// Palette p, entry i: (i, 255 - i, 2p), with entry 7 of palette 5 pure black.
inline void texture_test_palette_fill() {
    for (int p = 0; p < 128; ++p)
        for (int i = 0; i < 256; ++i) {
            uint8_t* rgb = palette_3d + (p * 256 + i) * 3;
            rgb[0] = uint8_t(i);
            rgb[1] = uint8_t(255 - i);
            rgb[2] = uint8_t(2 * p);
        }
    uint8_t* black = palette_3d + (5 * 256 + 7) * 3;
    black[0] = black[1] = black[2] = 0;
}

// The ROM byte of texel (u, v) of a bank, or -1 where the address lies beyond the ROM.
inline int ref_texel_byte(int bank, int u, int v) {
    u &= 0xFFF;
    v &= 0xFFF;
    uint32_t e = uint32_t(bank & 15) << 16 | uint32_t(v >> 4) << 8 | uint32_t(u >> 4);
    uint32_t t = texture_tilemap[2 * e] | texture_tilemap[2 * e + 1] << 8;
    uint8_t pair = texture_tilemap[0x200000 + (e >> 1)];
    uint32_t a = (e & 1) ? pair & 15 : pair >> 4;
    if (a & 1) t += 0x10000;
    int r = v & 15, c = u & 15;
    if (a & 2) r = 15 - r;
    if (a & 4) c = 15 - c;
    uint32_t off = t * 256 + ((a & 8) ? c * 16 + r : r * 16 + c);
    return off < TEXTURE_ROM_SIZE ? texture_rom[off] : -1;
}

// The RGBA texel a bake must hold for texel (u, v), as one little-endian word. The
// colour index is the single-texel rule's, whose values TEXEL_RULE_ROWS pin.
inline uint32_t ref_texel_rgba(int bank, int u, int v, int format, int palette, uint32_t mode) {
    int i = texel_colour_index(uint32_t(format), ref_texel_byte(bank, u, v));
    const uint8_t* rgb = palette_3d + ((palette & 0x7F) * 256 + i) * 3;
    if (mode == 0 && (i == 0 || (rgb[0] | rgb[1] | rgb[2]) == 0)) return 0;
    return uint32_t(rgb[0]) | uint32_t(rgb[1]) << 8 | uint32_t(rgb[2]) << 16 | 0xFF000000u;
}

inline uint32_t rgba_at(const uint8_t* texels, size_t stride, int x, int y) {
    const uint8_t* p = texels + size_t(y) * stride + size_t(x) * 4;
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// One texel worked out by hand from the texel rule: texel (u, v) of `bank` has the
// tile-map entry `entry` (bank, tile row and tile column), which holds `tile` and the
// attribute nibble `attr`; the rule reads the ROM byte at `offset`, where `byte` is
// written, and gives colour index `index` in `format`. Where attribute bit 0 puts the
// tile beyond the ROM, `offset` is where the byte would lie without that bit: the byte
// there must not be read, and the index is the format's base.
struct texel_rule_row {
    int bank, u, v;
    uint32_t entry;
    uint16_t tile;
    uint8_t attr;
    uint32_t offset;
    uint8_t byte;
    int format, index;
};

// Each field of the rule at work, edges included: the bank (15, and 0x1B keeping its low
// four bits), the tile row and column, the tile number's two bytes (0xFFFF the last tile),
// both nibbles of an attribute byte (entries 0x10502/0x10503 and 0x30202/0x30203 share
// one), each flip and the exchange alone and together, the upper tiles of bit 0; the
// 8-bit formats (bits 0 and 3 change nothing), each nibble, each 2-bit field (bit 2 over
// bit 1), bit 3's 16 on the 4- and 2-bit bases, and the largest index, 255. The 2-bit
// bytes hold four different fields.
inline constexpr texel_rule_row TEXEL_RULE_ROWS[] = {
    // bank, u, v, entry, tile, attr, offset, byte, format, index
    {2, 0x123, 0x456, 0x24512, 0x1234, 0x0, 0x123463, 0xC3, 0x0, 0xC3},  // row 6, column 3
    {15, 0xFFF, 0xFFF, 0xFFFFF, 0xFFFF, 0x0, 0xFFFFFF, 0x3C, 0x1, 0x3C},  // the ROM's last byte
    {0, 0x000, 0x000, 0x00000, 0x0001, 0x0, 0x000100, 0x81, 0x8, 0x81},
    {0x1B, 0x010, 0xFF0, 0xBFF01, 0x8001, 0x0, 0x800100, 0x5A, 0x2, 224 + 0x5},
    {1, 0x025, 0x03A, 0x10302, 0x0420, 0x2, 0x042055, 0x5A, 0x3, 224 + 0xA},  // row 10 read as 5
    {1, 0x025, 0x04A, 0x10402, 0x0421, 0x4, 0x0421AA, 0x5A, 0xA, 240 + 0x5},  // column 5 read as 10
    {1, 0x027, 0x05B, 0x10502, 0x0422, 0x8, 0x04227B, 0x0F, 0xB, 240 + 0xF},  // column 7 row 11: 7 * 16 + 11
    {1, 0x037, 0x05B, 0x10503, 0x0423, 0xE, 0x042384, 0xB4, 0x4, 236 + 2},  // 8 * 16 + 4; 10 11 01 00
    {1, 0x046, 0x01C, 0x10104, 0x0424, 0xA, 0x042463, 0x9C, 0x5, 236 + 1},  // 6 * 16 + 3; 10 01 11 00
    {1, 0x041, 0x02D, 0x10204, 0x0425, 0xC, 0x0425ED, 0x78, 0x6, 236 + 2},  // 14 * 16 + 13; 01 11 10 00
    {4, 0x800, 0x800, 0x48080, 0x7FFF, 0x0, 0x7FFF00, 0x1B, 0x7, 236 + 3},  // 00 01 10 11
    {5, 0x0AF, 0x0F0, 0x50F0A, 0x2222, 0x0, 0x22220F, 0x6C, 0xC, 252 + 1},  // 01 10 11 00
    {5, 0x0B0, 0x0F1, 0x50F0B, 0x2223, 0x0, 0x222310, 0x4B, 0xF, 252 + 3},  // 01 00 10 11
    {5, 0x0C3, 0x0F2, 0x50F0C, 0x2224, 0x0, 0x222423, 0xC6, 0xE, 252 + 1},  // 11 00 01 10
    {6, 0x100, 0x200, 0x62010, 0x3000, 0x0, 0x300000, 0xFF, 0x9, 0xFF},
    // Tiles beyond the ROM: the format's base.
    {3, 0x015, 0x027, 0x30201, 0x0500, 0x1, 0x050075, 0x5A, 0x3, 224},
    {3, 0x025, 0x027, 0x30202, 0x0501, 0xF, 0x0501A8, 0x77, 0xD, 252},  // flipped and exchanged: 10 * 16 + 8
    {3, 0x035, 0x027, 0x30203, 0x0502, 0x1, 0x050275, 0x99, 0x0, 0},
    {3, 0x045, 0x027, 0x30204, 0x0503, 0x1, 0x050375, 0xFF, 0x4, 236},
};

// While it lives, texture_rom and texture_tilemap are an empty pair holding only the
// rows' tile-map entries (the tile number's low byte first, then its high byte; the
// attribute in the high nibble of byte 0x200000 + e / 2 for an even entry e, the low
// nibble for an odd one) and their bytes; the images before are put back at its end.
struct texel_rule_images {
    texel_rule_images() {
        texture_rom = static_cast<uint8_t*>(calloc(TEXTURE_ROM_SIZE, 1));
        texture_tilemap = static_cast<uint8_t*>(calloc(TEXTURE_TILEMAP_SIZE, 1));
        for (const texel_rule_row& r : TEXEL_RULE_ROWS) {
            texture_tilemap[2 * r.entry] = uint8_t(r.tile);
            texture_tilemap[2 * r.entry + 1] = uint8_t(r.tile >> 8);
            uint8_t& pair = texture_tilemap[0x200000 + r.entry / 2];
            pair |= r.entry % 2 ? r.attr : uint8_t(r.attr << 4);
            texture_rom[r.offset] = r.byte;
        }
    }
    ~texel_rule_images() {
        free(texture_rom);
        free(texture_tilemap);
        texture_rom = saved_rom;
        texture_tilemap = saved_tilemap;
    }
    texel_rule_images(const texel_rule_images&) = delete;
    texel_rule_images& operator=(const texel_rule_images&) = delete;

    uint8_t* saved_rom = texture_rom;
    uint8_t* saved_tilemap = texture_tilemap;
};
