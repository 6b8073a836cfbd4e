/*
 * Supplies game routines of several subsystems with small services: hooks that return at once, a
 * frame-loop entry and a watchdog spin that only report, the board handshake, a call trace and a
 * 16.16 product. The handshake writes act only when the status long passes handshake_ready, and
 * the trace prints only when SKYVOLTA_SNDTRIG is present.
 */
#include "board/runtime_services.h"

#include "base/env_switch.h"
#include "board/bus.h"
#include "board/display_list.h"
#include "board/dspram.h"
#include "board/sprite_records.h"
#include "board/stub_report.h"

#include <cstdio>
#include <cstdlib>

namespace {

constexpr uint32_t HANDSHAKE_STATUS = 0x850008;
constexpr uint32_t HANDSHAKE_DATA = 0x85000C;

bool handshake_ready() {
    uint32_t low = uint32_t(bus_read32(HANDSHAKE_STATUS)) & 0xFFFF;
    // The high half is ignored; any other value in the low 16 bits skips the write.
    return low == 529 || low == 530;
}

}  // namespace

void main_loop() {
    static bool reported = false;
    stub_report_once(&reported, "main_loop", 0x00BF2A, "the ROM's own frame loop; ours in main supersedes it");
}

void nop_hook_race(int32_t, int32_t) {}
void nop_hook_select() {}
void nop_hook_objects() {}

int32_t null_handler() {
    return 0;
}

void board_handshake_clear() {
    if (handshake_ready()) bus_write32(HANDSHAKE_DATA, 0);
}

void board_handshake_write(int32_t value) {
    if (handshake_ready()) bus_write32(HANDSHAKE_DATA, uint32_t(value));
}

void watchdog_spin_forever() {
    printf("  [WARN] watchdog_spin_forever bypassed\n");
}

void call_trace(const char* routine_name, int32_t id, int32_t parameter) {
    // The variable is read on the first call only, so setting it later in the run has no effect.
    static const bool on = env_present("SKYVOLTA_SNDTRIG");
    if (!on) return;
    fprintf(stderr, "T fc=%d st=%d sub=%d fn=%s id=%x ", wram_long(W_FRAME_TICK), wram_long(W_GAME_STATE),
            wram_long(W_GAME_SUB_STATE), routine_name, unsigned(id) & 0xFFFF);
    // A negative parameter prints as -1 whatever its value; others keep only their low 16 bits.
    if (parameter < 0)
        fprintf(stderr, "par=-1\n");
    else
        fprintf(stderr, "par=%x\n", unsigned(parameter) & 0xFFFF);
}

void sound_call_trace(const char* routine_name, int32_t id, int32_t parameter) {
    call_trace(routine_name, id, parameter);
}

int32_t fixed_mul(int32_t a, int32_t b) {
    // For example, 0x18000 (1.5) times 0x20000 (2.0) is 0x300000000 in 64 bits and 0x30000 (3.0)
    // after the shift.
    return int32_t((int64_t(a) * b) >> 16);
}
