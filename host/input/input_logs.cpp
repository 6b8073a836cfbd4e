/*
 * Writes the board input cells to a per-frame text log and runs the menu-stick test. The test can
 * drive the steering on the select screens and prints the menu-related cells whenever they change.
 * The log is opened once at start-up from SKYVOLTA_SNDCMDLOG; while it is closed input_log_frame
 * does nothing.
 */
#include "host/input/input_logs.h"

#include "base/env_switch.h"
#include "base/user_files.h"
#include "board/board_memory.h"
#include "board/game_state_ram.h"
#include "board/inputs.h"
#include "board/wram.h"
#include "board/wram_cell.h"
#include "host/game_access/host_ram.h"
#include "host/input/input_update.h"

#include <cstdio>

namespace {

constexpr uint32_t MENU_STICK_PHASE = 40;  // frames per steering value of the drive

user_file_stream input_log;  // SKYVOLTA_SNDCMDLOG's path is the user's: a link there is followed

unsigned commsram_word(uint32_t offset) {
    // Commsram words are big-endian: the byte at offset is the high one.
    return unsigned(commsram[offset]) << 8 | commsram[offset + 1];
}

bool on_select_screen(int32_t sub) {
    // Sub-states 0, 1, 12 and 13 of gameplay count as the select screens.
    return w_cell(W_GAME_STATE) == STATE_GAMEPLAY && (sub == 0 || sub == 1 || sub == 12 || sub == 13);
}

}  // namespace

void input_log_open() {
    const char* path = env_text("SKYVOLTA_SNDCMDLOG");
    // An unset or empty path means no log.
    if (!path || !*path) return;
    user_file_stream_open(&input_log, path, "[INPUT]");
}

void input_log_frame() {
    if (!input_log.file) return;
    fprintf(input_log.file, "%u %04X %04X %04X %04X %04X %04X %04X\n", host_frame, commsram_word(CR_SWITCH_BYTE0),
            commsram_word(CR_SWITCH_BYTE1), commsram_word(CR_ANALOG_WORDS), commsram_word(CR_ANALOG_WORDS + 2),
            commsram_word(CR_ANALOG_WORDS + 4), commsram_word(CR_ANALOG_WORDS + 6), commsram_word(CR_LAMP_WORD));
    // Each line reaches the file at once; a write that failed ends the log, said once.
    if (!user_file_stream_flush(&input_log)) user_file_stream_close(&input_log);
}

void menu_stick_test() {
    // -1 means the variable has not been read yet.
    static int mode = -1;  // 0 off
    static int32_t last_sub = -1, last_cursor = -1, last_held = -1;
    if (mode < 0) mode = env_level("SKYVOLTA_TEST_MENUSTICK", INT_MAX);
    if (mode == 0) return;
    int32_t sub = w_cell(W_GAME_SUB_STATE);
    if (!on_select_screen(sub)) return;
    if (mode > 1) {
        static const int drive[3] = {ADC_MIN, ADC_MAX, ADC_CENTRE};
        // host_frame % 120 / 40 picks the drive: frames 0..39 minimum, 40..79 maximum, 80..119
        // centre, with lean held at centre.
        set_analog_inputs(drive[host_frame % (3 * MENU_STICK_PHASE) / MENU_STICK_PHASE], ADC_CENTRE);
    }
    int32_t cursor = w_cell(W_SELECT_CURSOR);
    uint32_t direction = uint32_t(w_cell(W_DIRECTION));
    // The held bits are the high half of the direction cell.
    int32_t held = int32_t(direction >> 16);
    // Only a change in any of the three prints; the -1 starting values make the first select frame
    // print.
    if (sub == last_sub && cursor == last_cursor && held == last_held) return;
    last_sub = sub, last_cursor = cursor, last_held = held;
    printf("[MENUSTK] f%u sub=%ld cursor=%ld/max=%ld dirHI=%04lX heldLO=%04lX m2BDC=%08lX adc=%ld ctr=%ld\n",
           host_frame, long(sub), long(cursor), long(uint16_t(w_word(W_SELECT_MAX))), long(held),
           long(direction & 0xFFFF), long(uint32_t(w_cell(W_DIRECTION_REPEAT))), long(w_cell(W_HANDLE_TURN)),
           long(w_cell(W_DIRECTION_HOLD)));
}
