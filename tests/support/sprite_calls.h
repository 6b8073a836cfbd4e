// The sprite records the frame's sprite_call calls left in the write buffer, in call
// order, with x and y back in screen units: for tests of the HUD and the number drawers.
#pragma once
#include "board/sprite_records.h"
#include "board/wram.h"
#include "board/wram_cell.h"
#include "tests/support/synth_rom_tables.h"

#include <gtest/gtest.h>
#include <vector>

struct sprite_made {
    int32_t tile, x, y, key, width, height, p8, nodepth;
};

inline std::vector<sprite_made> sprites_made() {
    std::vector<sprite_made> out;
    uint32_t b = uint32_t(w_word(W_SPRITE_WRITE_BUFFER)) & 3;
    uint32_t count = uint32_t(w_cell(W_SPRITE_COUNT)) & 0xFFFF;
    for (uint32_t r = 1; r <= count && r <= SPRITE_RECORDS_MAX; r++) {
        uint32_t at = W_SPRITE_BUFFERS + SPRITE_BUFFER_BYTES * b + SPRITE_RECORD_BYTES * r;
        out.push_back({w_cell(at), w_cell(at + 2) - 640, w_cell(at + 4) - 810, w_cell(at + 8), w_cell(at + 12),
                       w_cell(at + 14), w_cell(at + 16), w_cell(at + 18)});
    }
    return out;
}

// Empties the write buffer's list.
inline void sprites_clear() {
    uint32_t b = uint32_t(w_word(W_SPRITE_WRITE_BUFFER)) & 3;
    w_cell_set(W_SPRITE_COUNT, 0);
    w_cell_set(W_SPRITE_BUFFERS + SPRITE_BUFFER_BYTES * b + 22, 0);
}

// The handle hint the course select and the continue screen draw with its top at `top`:
// the two handles, whose tiles step every 32 frames (round again after 128), and the hint
// sprite 427 beside them.
inline void expect_handle_hint(int32_t frames, int32_t top) {
    const int32_t step = (frames / 32) % 4;
    std::vector<sprite_made> made = sprites_made();
    ASSERT_EQ(made.size(), 3u);
    EXPECT_EQ(made[0].tile, SYNTH_HANDLE_TILES[0][step]);
    EXPECT_EQ(made[0].x, 192);
    EXPECT_EQ(made[0].y, top);
    EXPECT_EQ(made[1].tile, SYNTH_HANDLE_TILES[1][step]);
    EXPECT_EQ(made[1].x, 336);
    EXPECT_EQ(made[1].y, top + 16);
    EXPECT_EQ(made[2].tile, 427);
    EXPECT_EQ(made[2].x, 152);
    EXPECT_EQ(made[2].y, top + 76);
}
