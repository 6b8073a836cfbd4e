/*
 * Runs one game frame for the host loop: when frame_due is set it clears it, performs a pending
 * self-restart with the settings block preserved, then runs the frame interrupt between
 * wram_import and wram_export, followed by the master DSP's frame. With the DSP busy word set, it
 * bumps the frame tick in the byte image of work RAM and imports again. It then latches inputs and
 * runs the per-frame stages and the game-state dispatch, emits camera words, updates credits,
 * terminates the display list and may dump the live 2D feed. Several stages depend on environment
 * switches, each read once into a function-local static.
 */
#include "game/flow/frame_step.h"

#include "base/env_switch.h"
#include "base/host_hooks.h"
#include "base/run_flags.h"
#include "base/user_files.h"
#include "board/board_memory.h"
#include "board/bus.h"
#include "board/display_list.h"
#include "board/dspram.h"
#include "board/eeprom_settings.h"
#include "board/inputs.h"
#include "board/palette_mixer.h"
#include "board/sprite_records.h"
#include "board/wram.h"
#include "board/wram_cell.h"
#include "dsp/master.h"
#include "game/flow/frame_interrupt.h"
#include "game/flow/game_flow.h"
#include "game/flow/game_init.h"
#include "game/flow/game_state_dispatch.h"
#include "game/services/coin_ram.h"
#include "game/services/sound_commands.h"
#include "game/world/camera.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

// Any non-zero value requests a restart; game_frame clears it before restarting, so one request
// causes one restart.
uint8_t reset_pending = 0;

namespace {

// Bus address written with 0 each frame, right after the master DSP's frame.
constexpr uint32_t IO_LOOP_ACK = 0x700014;
// Longest accepted feed folder name; dir holds one more byte for the terminator, and feed_dump's
// path buffer adds 64 bytes for the file name.
constexpr uint32_t FEED_DIR_MAX = 250;

// SKYVOLTA_FEEDDUMP as read at start-up.
struct {
    char dir[FEED_DIR_MAX + 1];
    // Host frame to dump at; a negative value disables the dump even when on is set.
    int32_t frame;
    // True only when env_dir_frames reported exactly one frame.
    bool on;
} feed;

// The settings block kept over a reset, in both images.
void reset_with_settings_kept() {
    static int64_t slots[SETTINGS_BLOCK_SIZE];
    static uint8_t bytes[SETTINGS_BLOCK_SIZE];
    // Both copies of the block are taken before game_init clears work RAM and written back after
    // it, so the block survives while everything else is re-initialised.
    memcpy(slots, wram + W_SETTINGS_BLOCK, sizeof slots);
    memcpy(bytes, wram_bytes + W_SETTINGS_BLOCK, sizeof bytes);
    game_init();
    memcpy(wram + W_SETTINGS_BLOCK, slots, sizeof slots);
    memcpy(wram_bytes + W_SETTINGS_BLOCK, bytes, sizeof bytes);
    fprintf(stderr, "[RESET] the program restarted (entry_reset 0x00BC4C), settings kept\n");
}

// The big-endian long of the byte image at work-RAM offset x.
uint32_t byte_long(uint32_t x) {
    // Combines bytes x to x+3 most-significant first, e.g. bytes 00 00 01 02 give 0x102; x+3 must
    // lie inside wram_bytes.
    return uint32_t(wram_bytes[x]) << 24 | uint32_t(wram_bytes[x + 1]) << 16 | uint32_t(wram_bytes[x + 2]) << 8 |
           wram_bytes[x + 3];
}

// Inverse of byte_long: the shift 24 - 8i puts the top byte at x and the lowest at x+3.
void byte_long_set(uint32_t x, uint32_t v) {
    for (uint32_t i = 0; i < 4; i++) wram_bytes[x + i] = uint8_t(v >> (24 - 8 * i));
}

// SKYVOLTA_NO_COINUPDATE: neither the test switch nor the coins are looked at.
bool coin_update_on() {
    // Read once on the first call; the answer holds for the rest of the run.
    static const bool off = env_present("SKYVOLTA_NO_COINUPDATE");
    return !off;
}

// The latch is reset first; edge detection is skipped under SKYVOLTA_NO_INPUTREAD, the analog read
// runs only while menu_stick_enabled, and the encoder counters are updated every frame.
void inputs_latch() {
    static const bool no_input_read = env_present("SKYVOLTA_NO_INPUTREAD");
    input_latch_reset();
    if (!no_input_read) switch_edges_update();
    if (menu_stick_enabled) analog_inputs_read();
    encoder_counters_update();
}

// Widens a work-RAM cell for the %ld formats of the debug logs.
long cell(uint32_t x) {
    return long(w_cell(x));
}

// SKYVOLTA_LOOPDBG: the race-end words every 60th frame, the results words every 30th,
// and every change of state or sub-state.
void loop_debug_log() {
    static const bool on = env_present("SKYVOLTA_LOOPDBG");
    // Both start at -1, so the first logged frame prints a transition line unless both cells hold
    // -1.
    static long last_state = -1, last_sub = -1;
    if (!on) return;
    long state = cell(W_GAME_STATE), sub = cell(W_GAME_SUB_STATE);
    if (host_frame % 60 == 0)
        printf("[LOOP]   f%-5u endflag=%ld dist(W15FE2)=%ld thresh(W0E4C)=%ld timer=%ld\n", host_frame, cell(0x0E18),
               cell(0x15FE2), cell(0x0E4C), cell(0x0E44));
    // State 3 is the one gameplay_init sets; sub-states above 5 include the results handlers of
    // the gameplay table.
    if (state == 3 && sub > 5 && host_frame % 30 == 0)
        printf("[RES] f%u sub=%ld e18=%ld e44=%ld e4c=%ld e50=%ld p16978=%ld p16974=%ld p1697c=%ld p16720=%ld "
               "eb16=%ld\n",
               host_frame, sub, cell(0x0E18), cell(0x0E44), cell(0x0E4C), cell(0x0E50), cell(0x16978), cell(0x16974),
               cell(0x1697C), cell(0x16720), cell(0xEB16));
    if (state != last_state || sub != last_sub) {
        printf("[LOOP] f%-5u state %ld->%ld  sub %ld->%ld   timer=%ld endflag=%ld dist=%ld thresh=%ld\n", host_frame,
               last_state, state, last_sub, sub, cell(0x0E44), cell(0x0E18), cell(0x15FE2), cell(0x0E4C));
        // Flushed so each transition line appears at once even when stdout is buffered.
        fflush(stdout);
        last_state = state;
        last_sub = sub;
    }
}

void text_count_log() {
    static const bool on = env_present("SKYVOLTA_CMDDUMP");
    static uint32_t calls;
    // calls only advances while the switch is on, so one call in 60 gets through, the first one
    // included.
    if (!on || calls++ % 60) return;
    int non_zero = 0;
    for (uint8_t b : textram) non_zero += b != 0;
    printf("[CMD] textram non-zero words: %d / 0x2000\n", non_zero);
}

void verbose_frame_log() {
    if (!verbose_enabled()) return;
    // Frames 0 to 4, then every 20th frame.
    if (host_frame < 5 || host_frame % 20 == 0)
        printf("    [DBG] frame=%d state=%d sub=%d fog=(%d,%d,%d) fade=%d cr=%d armed=%d in=%04x/%04x edge=%04x/%04x "
               "adc=(%d,%d)\n",
               int(host_frame), w_cell(W_GAME_STATE), w_cell(W_GAME_SUB_STATE) & 0xFFFF, mixer_registers[0x05],
               mixer_registers[0x06], mixer_registers[0x07], mixer_registers[0x12], w_cell(W_COIN_COUNT),
               w_cell(W_ARMED_FLAG), w_cell(W_COIN_SWITCH), w_cell(W_START_SWITCH), w_cell(W_COIN_EDGE),
               w_cell(W_START_EDGE), w_cell(W_HANDLE_TURN), w_cell(W_HANDLE_PITCH));
    if (host_frame % 60 == 0) {
        int32_t cam[3], player[3];
        for (uint32_t i = 0; i < 3; i++) {
            cam[i] = wram_long(W_CAMERA_X + 4 * i);
            player[i] = wram_long(W_PLAYER_X + 4 * i);
        }
        // The differences are taken in uint32_t and converted back, so one that overflows int32_t
        // wraps instead of being undefined.
        printf("    [CAM] cam=(%d,%d,%d) player=(%d,%d,%d) d=(%d,%d,%d) hdg=%d pitch=%d\n", cam[0], cam[1], cam[2],
               player[0], player[1], player[2], int32_t(uint32_t(cam[0]) - uint32_t(player[0])),
               int32_t(uint32_t(cam[1]) - uint32_t(player[1])), int32_t(uint32_t(cam[2]) - uint32_t(player[2])),
               wram_long(W_CAMERA_HEADING) & 0xFFFF, wram_long(W_CAMERA_PITCH) & 0xFFFF);
    }
}

// The program names the files inside the folder the switch gives: a link at a name is
// replaced, never followed.
void dump_file(const char* path, const uint8_t* first, size_t n, const uint8_t* second = nullptr, size_t m = 0) {
    user_file_out out;
    // Nothing is written when the open fails; the file is committed only after both parts are
    // written.
    if (!user_file_out_open(&out, path, "[FEED]", USER_FILE_REPLACE_LINK)) return;
    user_file_out_write(&out, first, n);
    if (second) user_file_out_write(&out, second, m);
    user_file_out_commit(&out);
}

// The live 2D inputs of SKYVOLTA_FEEDDUMP's host frame as side files in its folder.
void feed_dump() {
    // Dumps only on the single host frame named by the switch.
    if (!feed.on || feed.frame < 0 || uint32_t(feed.frame) != host_frame) return;
    const char* dir = feed.dir;
    // FEED_DIR_MAX + 64 covers the longest accepted folder plus the slash, file name and frame
    // number; snprintf truncates anything longer.
    char path[FEED_DIR_MAX + 64];
    int n = int(host_frame);
    snprintf(path, sizeof path, "%s/sprite_f%d.bin", dir, n);
    dump_file(path, sprite_ram, sizeof sprite_ram);
    snprintf(path, sizeof path, "%s/cgram_f%d.bin", dir, n);
    // This file holds character RAM followed directly by text RAM.
    dump_file(path, CGRAM, sizeof CGRAM, textram, sizeof textram);
    snprintf(path, sizeof path, "%s/vicsd_f%d.bin", dir, n);
    dump_file(path, sprite_attributes, sizeof sprite_attributes);
    snprintf(path, sizeof path, "%s/pal_f%d.bin", dir, n);
    dump_file(path, palette_ram, sizeof palette_ram);
    printf("[FEED] dumped live 2D feed at frame %d -> %s\n", n, dir);
}

}  // namespace

void feed_dump_switch_read() {
    // The folder and frame are filled by env_dir_frames; the dump is on only when it reports
    // exactly one frame.
    feed.on = env_dir_frames("SKYVOLTA_FEEDDUMP", feed.dir, sizeof feed.dir, &feed.frame, 1) == 1;
}

void game_frame() {
    // frame_due is cleared before any work, so one setting of the flag yields one frame.
    if (!frame_due) return;
    frame_due = 0;
    // The restart runs before the frame's own work, so this frame already starts from freshly
    // initialised RAM.
    if (reset_pending) {
        reset_pending = 0;
        reset_with_settings_kept();
    }
    wram_import();
    vblank_interrupt();
    wram_export();
    master_run_frame();
    // From here to the end of the frame the DSP busy word stays 1.
    bus_write8(IO_LOOP_ACK, 0);
    dsp_word_set(DSP_WORD_BUSY, 1);

    // The tick is a big-endian long in the byte image, e.g. 0x000000FF becomes 0x00000100; it
    // wraps at 2^32.
    uint32_t tick = byte_long(W_FRAME_TICK) + 1;
    byte_long_set(W_FRAME_TICK, tick);
    frame_trace_hook(tick);
    wram_bytes[W_DL_BUFFER_INDEX + 3] ^= 1;  // only reaches the slot under SKYVOLTA_BUF_LEGACY
    // Imports again after the byte-image edits above, before the stages read work RAM.
    wram_import();

    inputs_latch();
    loop_debug_log();
    text_count_log();
    sprite_list_upload();
    mixer_fade_update();
    sound_defer_tick();
    // Under SKYVOLTA_NO_COINUPDATE both this check and the credit update below are skipped.
    if (coin_update_on()) test_switch_check();
    verbose_frame_log();
    // The state is read only after the earlier stages of this frame have run.
    game_state_dispatch(wram_long(W_GAME_STATE));

    camera_rotation_words_emit();
    if (coin_update_on()) coin_credit_update();
    // The list is terminated after the dispatch and the camera words that may add to it.
    dl_terminate();
    // The feed is dumped after all of this frame's drawing stages, just before the final export.
    feed_dump();
    wram_export();
    dsp_word_set(DSP_WORD_BUSY, 0);
}
