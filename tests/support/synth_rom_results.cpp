/*
 * Writes the results, continue and total screens' tables into the synthetic program image: grade
 * thresholds, needle targets, final texts, map frames, continue times, the cycled palette entry,
 * tile blocks and screen sprite-tile words. Each writer stores big-endian values at fixed
 * addresses through synth_put16 and synth_put32, or through synth_block_put, taking its values
 * from the constants of synth_rom_tables.h.
 */
#include "tests/support/synth_rom_tables.h"

void synth_grade_thresholds(synth_rom_set* set) {
    // Course c's five longs start 32 bytes apart, so the 12 bytes after each course stay
    // unwritten; course 1's fifth threshold lands at 0x15C4A8.
    for (uint32_t c = 0; c < 4; c++)
        for (uint32_t i = 0; i < 5; i++) synth_put32(set, 0x15C478 + 32 * c + 4 * i, uint32_t(SYNTH_GRADE_THRESHOLDS[c][i]));
}

void synth_needle_targets(synth_rom_set* set) {
    // Grades 0..5 get -320, -224, -128, -32, 64 and 160.
    for (int g = 0; g <= 5; g++) synth_put16(set, SYNTH_NEEDLE_TARGETS_AT + 2 * uint32_t(g), uint16_t(synth_needle_target(g)));
}

void synth_final_texts(synth_rom_set* set) {
    for (uint32_t g = 0; g <= 5; g++) {
        // Parity picks the record: even grades get block 262 and tile 576, odd ones block 263 and
        // tile 640.
        const uint32_t record[4] = {262 + g % 2, 12, 21, 576 + 64 * (g % 2)};
        for (uint32_t k = 0; k < 4; k++) synth_put32(set, 0x375FC + 16 * g + 4 * k, record[k]);
    }
}

void synth_results_map_frames(synth_rom_set* set) {
    for (uint32_t c = 0; c < 4; c++)
        for (uint32_t k = 0; k < 8; k++) {
            uint32_t at = 0x3757C + 32 * c + 4 * k;
            // The skipped range is course 2's fields 1 to 6, since course 2 starts at 0x375BC and
            // its field 1 is at 0x375C0.
            if (at >= 0x375C0 && at < 0x375D8) continue;  // the hit sets' field masks
            // Field 2, the depth, becomes 848 for every course instead of the select screen's 900.
            synth_put32(set, at, uint32_t(k == 2 ? 848 : SYNTH_COURSE_FRAME[k]));
        }
}

void synth_continue_times(synth_rom_set* set) {
    for (uint32_t i = 0; i < 3; i++) synth_put32(set, 0x15C4FC + 4 * i, uint32_t(SYNTH_CONTINUE_TIMES[i]));
}

void synth_cycle_entry(synth_rom_set* set) {
    synth_put16(set, 0x37958, SYNTH_CYCLE_ENTRY);
}

void synth_results_blocks(synth_rom_set* set) {
    const synth_block named[] = {
        {183, 1000, 16, 2, 2}, {212, 1040, 14, 2, 3},  {227, 1070, 12, 2, 3}, {261, 1100, 2, 3, 0},
        {262, 1110, 14, 2, 4}, {263, 1140, 14, 2, 5},  {298, 1200, 16, 2, 7},
        {283, 1240, 10, 3, 4}, {284, 1280, 10, 3, 5},  {285, 1320, 10, 3, 6}, {286, 1360, 10, 3, 7},
    };
    for (const synth_block& b : named) synth_block_put(set, b);
    // The source strides match the tile counts: 2 x 2 digits lie 4 tiles apart and 2 x 3 digits 6
    // apart.
    for (int32_t d = 0; d < 10; d++) {
        synth_block_put(set, {230 + d, 1400 + 4 * d, 2, 2, 0});
        synth_block_put(set, {251 + d, 1450 + 6 * d, 2, 3, 2});
    }
}

void synth_screen_sprite_tiles(synth_rom_set* set) {
    constexpr uint16_t ONE_CELL = 0x11;  // one row, one column
    constexpr uint16_t NO_DEPTH_CUE = 0x80;  // a screen's sprites keep their colours under fog
    // Each store is flagged as an entry of the matching sprite tile table writer, so range
    // tracking accepts it over that table; nullptr then returns to this writer's own tables.
    auto one_cell = [&](int16_t tile, uint32_t rom_tile, uint32_t colour_tile) {
        synth_rom_entries_of("synth_sprite_tile_table_1");
        synth_put16(set, 0xB79C0 + 2 * uint32_t(tile), ONE_CELL);
        synth_rom_entries_of("synth_sprite_tile_table_2");
        synth_put16(set, 0xB7DBC + 2 * uint32_t(tile), uint16_t(rom_tile));
        synth_rom_entries_of("synth_sprite_tile_table_3");
        synth_put16(set, 0xB81B8 + 2 * uint32_t(tile), synth_sprite_tile_word(3, colour_tile) | NO_DEPTH_CUE);
        synth_rom_entries_of(nullptr);
    };
    for (int16_t tile : SYNTH_SCREEN_SPRITE_TILES)
        one_cell(tile, SYNTH_SPRITE_DISC_TILE + uint32_t(tile) % 4, uint32_t(tile));
    for (int16_t tile : SYNTH_PANEL_SPRITE_TILES)
        one_cell(tile, SYNTH_SPRITE_PANEL_TILE, uint32_t(SYNTH_PANEL_SPRITE_TILES[0]));
}
