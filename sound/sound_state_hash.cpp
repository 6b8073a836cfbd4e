/*
 * Fingerprints the sound board once per frame. sound_state_hash folds internal RAM, with one range
 * left out, and commsram into a 64-bit xor-then-multiply byte hash. sound_state_hash_frame writes
 * one "H frame hash" line per host frame to the state log, and a full byte listing at one chosen
 * frame. The switch is read at the first frame after each sound_state_hash_reset, which puts
 * listing_frame back to unread.
 */
#include "sound/sound_state_hash.h"

#include "base/env_switch.h"
#include "board/board_memory.h"
#include "sound/sound_board.h"
#include "sound/sound_diagnostics.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr uint64_t HASH_START = 0x14650FB0739D0383ull;
constexpr uint64_t HASH_PRIME = 0x100000001B3ull;
// Addresses 0x240 through 0x27F are skipped, so changes there never alter the hash.
constexpr uint32_t UNHASHED_FIRST = 0x240, UNHASHED_END = 0x280;
constexpr uint32_t COMMS_WINDOW = 0x4000;  // commsram as the sound CPU sees it

// -2 means the switch is not yet read; -1 means it was read and no listing frame was given.
constexpr int64_t SWITCH_UNREAD = -2, NO_LISTING = -1;
constexpr size_t STATE_PATH_MAX = 1023;
int64_t listing_frame = SWITCH_UNREAD;

uint64_t hash_bytes(uint64_t h, const uint8_t* bytes, size_t n) {
    for (size_t i = 0; i < n; i++) h = (h ^ bytes[i]) * HASH_PRIME;
    return h;
}

// "path" or "path:frame" (a host frame); the path is everything before the last ':'.
void state_switch_read() {
    listing_frame = NO_LISTING;
    const char* value = env_text("SKYVOLTA_SNDSTATE");
    if (!value) return;
    char path[STATE_PATH_MAX + 1];
    const char* colon = strrchr(value, ':');
    size_t n = colon ? size_t(colon - value) : strlen(value);
    uint32_t frame = 0;
    // A path longer than the buffer is refused rather than cut.
    if (n > STATE_PATH_MAX || (colon && !number_whole(colon + 1, 0u, UINT32_MAX, &frame))) {
        env_refused("SKYVOLTA_SNDSTATE", value, "PATH or PATH:FRAME with a path of at most %zu characters",
                    STATE_PATH_MAX);
        return;
    }
    memcpy(path, value, n);
    path[n] = 0;
    if (colon) listing_frame = frame;
    diag_log_open(DIAG_LOG_STATE, path);
}

void memory_listing(FILE* f) {
    for (uint32_t a = MCU_IRAM_FIRST; a < MCU_IRAM_FIRST + MCU_IRAM_SIZE; a++)
        fprintf(f, "B %04X %02X\n", a, mcu_iram[a - MCU_IRAM_FIRST]);
    for (uint32_t j = 0; j < sizeof(board_memory_block::commsram); j++)
        fprintf(f, "B %04X %02X\n", COMMS_WINDOW + j, commsram[j ^ 1]);
}

}  // namespace

uint64_t sound_state_hash() {
    uint64_t h = HASH_START;
    h = hash_bytes(h, mcu_iram, UNHASHED_FIRST - MCU_IRAM_FIRST);
    h = hash_bytes(h, mcu_iram + (UNHASHED_END - MCU_IRAM_FIRST), MCU_IRAM_FIRST + MCU_IRAM_SIZE - UNHASHED_END);
    return hash_bytes(h, commsram, sizeof(board_memory_block::commsram));
}

void sound_state_hash_frame() {
    if (listing_frame == SWITCH_UNREAD) state_switch_read();
    FILE* f = diag_log(DIAG_LOG_STATE);
    if (!f) return;
    fprintf(f, "H %u %016llx\n", host_frame, (unsigned long long)sound_state_hash());
    // listing_frame is -1 when none was given, so the signed comparison never matches and no
    // listing is written.
    if (int64_t(host_frame) == listing_frame) memory_listing(f);
    fflush(f);
}

void sound_state_hash_reset() {
    listing_frame = SWITCH_UNREAD;
}
