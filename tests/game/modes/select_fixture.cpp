/*
 * Test helpers for the select screens: they put a started board into top state 3 at a chosen
 * sub-state, drive Start and handle presses, and read back what the frames left behind.
 * select_enter writes the setting's words and then exports work RAM, so the next screen_frame
 * imports them. The reader helpers then decode the current display-list buffer, the sound slots of
 * given ids, palette RAM against ROM colour sets, and character RAM against ROM tile blocks.
 */
#include "tests/game/modes/select_fixture.h"

#include "board/board_memory.h"
#include "board/display_list.h"
#include "board/dspram.h"
#include "board/eeprom_settings.h"
#include "board/game_state_ram.h"
#include "board/inputs.h"
#include "board/palette_mixer.h"
#include "board/text_print.h"
#include "board/wram.h"
#include "board/wram_cell.h"
#include "game/modes/select_ram.h"
#include "game/services/flight_ram.h"
#include "game/services/gameplay_ram.h"
#include "game/services/sound_commands.h"
#include "game/services/sound_ram.h"
#include "game/services/sound_tables.h"

#include <cstring>

void select_enter(const select_setting& s) {
    screen_start();
    screen_handle_centred();
    screen_frame();
    w_cell_set(W_ARMED_FLAG, 0);  // in a game: Start starts none
    w_cell_set(W_GAME_STATE, 3);
    w_cell_set(W_GAME_SUB_STATE, s.sub_state);
    w_write16(WRAM_BASE + W_GAME_MODE, uint32_t(s.game_mode));
    w_write16(WRAM_BASE + W_COURSES_LEFT, s.courses_left);
    // Stage goes in the high half and day in the low half, so stage 2 with day 3 gives 0x00020003.
    w_cell_set(W_COURSE_PAIR, int32_t(uint32_t(s.stage) << 16 | (uint32_t(s.day) & 0xFFFF)));
    w_write16(WRAM_BASE + W_COURSE_LEFT, uint32_t(s.continues));
    w_cell_set(W_COURSE_NUMBER, s.course);
    w_cell_set(W_DIP_SWITCH_BITS, s.debug_switch ? 0x10 : 0);
    w_cell_set(W_MODE_SETTING, s.quota_index);
    // The export copies the cells into the byte image, so the first frame's import reads these
    // values and does not overwrite them.
    wram_export();
}

void select_frame_after_edits(const screen_input& in) {
    // If the frame ran before this export, its import would drop the test's edits.
    wram_export();
    screen_frame(in);
}

// The result is 0 when the sub-state already differs from sub, and limit when the sub-state never
// changed.
int select_frames_while(int32_t sub, int limit, const screen_input& in) {
    int n = 0;
    while (n < limit && screen_sub_state() == sub) {
        screen_frame(in);
        n++;
    }
    return n;
}

bool select_confirmed() {
    return w_read16(WRAM_BASE + W_SELECT_HOLD) != 0;
}

void select_turn(int16_t turn) {
    screen_input in;
    in.turn = turn;
    screen_press(in);
}

void select_start_press() {
    screen_input in;
    in.switch1 = SCREEN_START;
    screen_press(in);
}

std::string select_golden_check(const char* test_file, const char* name) {
    return screen_golden_check(screen_picture(), test_file, name);
}

std::vector<dl_packet> select_packets() {
    std::vector<dl_packet> out;
    const int32_t* w = dl_packet_area(dl_buffer_current());
    int words = int(DL_BUFFER_SIZE - DL_PACKET_OFFSET) / 4;
    // Words that match neither header move the scan on by one word, so it resyncs on the next
    // header.
    for (int i = 0; i + 6 <= words; i++) {
        if (w[i] == DL_HEADER_4) {
            out.push_back({w[i], w[i + 1], w[i + 2], w[i + 3], w[i + 4], w[i + 5]});
            // This skip plus the loop's i++ passes over the six-word packet.
            i += 5;
        } else if (w[i] == DL_HEADER_11 && i + 13 <= words) {
            // An object packet is 13 words long, and its sin/cos pair sits at offsets 10 and 11.
            out.push_back({w[i], w[i + 1], w[i + 2], w[i + 3], w[i + 4], w[i + 5], {w[i + 10], w[i + 11]}});
            i += 12;
        }
    }
    return out;
}

std::vector<int32_t> select_models(const std::vector<dl_packet>& packets, int32_t first, int32_t last) {
    std::vector<int32_t> models;
    for (const dl_packet& p : packets)
        if (p.model >= first && p.model <= last) models.push_back(p.model);
    return models;
}

uint32_t select_sound_param(int32_t id) {
    sound_record r;
    uint32_t p = 0;
    if (sound_record_read(id, &r)) slot_param(r.param_slot, &p);
    return p;
}

uint32_t select_sound_command(int32_t id) {
    sound_record r;
    uint32_t c = 0;
    if (sound_record_read(id, &r)) slot_command(r.slot, &c);
    return c;
}

void select_sound_clear() {
    // Ids without a record are skipped, and each found id has both its parameter and its command
    // zeroed.
    for (int32_t id : {15, 16, 17, 38, 63}) {
        sound_record r;
        if (!sound_record_read(id, &r)) continue;
        slot_param_set(r.param_slot, 0);
        slot_command_set(r.slot, 0);
    }
}

bool select_palette_bank_holds(uint32_t bank, uint32_t record) {
    const uint8_t* r = program_rom + ROM_PALETTE_BANKS + 16 * record;
    // The first four bytes of the 16-byte record hold a big-endian colour-set index.
    uint32_t set = uint32_t(r[0]) << 24 | uint32_t(r[1]) << 16 | uint32_t(r[2]) << 8 | r[3];
    const uint8_t* c = program_rom + ROM_COLOUR_SETS + 64 * set;
    for (uint32_t j = 0; j < 16; j++) {
        // For bank 2 the compared entries are 0x7F20 to 0x7F2F, and colour byte k of each entry
        // lies in palette plane k at offset 0x8000·k.
        uint32_t entry = 0x7F00 + 16 * bank + j;
        for (uint32_t k = 0; k < 3; k++)
            if (palette_ram[0x8000 * k + entry] != c[4 * j + 1 + k]) return false;
    }
    return true;
}

bool select_block_loaded(int32_t block, int32_t tile) {
    auto rom_long = [](uint32_t a) {
        return uint32_t(program_rom[a]) << 24 | uint32_t(program_rom[a + 1]) << 16 | uint32_t(program_rom[a + 2]) << 8 |
               program_rom[a + 3];
    };
    uint32_t r = BLOCK_TABLE + 16 * uint32_t(block);
    // The record holds source, width and height as big-endian longs, and the tile count is width
    // times height truncated to 16 bits.
    uint32_t source = rom_long(r), tiles = rom_long(r + 4) * rom_long(r + 8) & 0xFFFF;
    if (tiles == 0 || uint32_t(tile) + tiles > CGRAM_TILES) return false;
    // These bounds checks return false before memcmp could read past character RAM or the program
    // ROM.
    if (source >= 0x8000 || BLOCK_TILE_DATA + 128 * (source + tiles) > sizeof program_rom) return false;
    return memcmp(CGRAM + 128 * uint32_t(tile), program_rom + BLOCK_TILE_DATA + 128 * source, 128 * tiles) == 0;
}
