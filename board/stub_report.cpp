/*
 * Reports on stderr that a routine with no implementation was called, either on every call or once
 * per caller-held flag.
 */
#include "board/stub_report.h"

#include "base/env_switch.h"

#include <cstdio>
#include <cstdlib>

void stub_report(const char* name, uint32_t rom_address, const char* message) {
    static const bool silenced = env_present("SKYVOLTA_NO_STUBWARN");
    if (silenced) return;
    fprintf(stderr, "[STUB] %s @0x%06X called -- %s\n", name, rom_address, message ? message : "not implemented");
}

void stub_report_once(bool* reported, const char* name, uint32_t rom_address, const char* message) {
    // The flag is set even while reports are silenced, so a silenced first call still uses up its
    // one report.
    if (*reported) return;
    *reported = true;
    stub_report(name, rom_address, message);
}
