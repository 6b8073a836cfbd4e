/*
 * Reads the start-up environment switches in one pass. Each subsystem reads its own switches, and
 * the hooks the game calls back through are filled in here. The steps run in the order the header
 * lists.
 */
#include "host/env_switches.h"

#include "base/env_switch.h"
#include "base/host_hooks.h"
#include "board/inputs.h"
#include "game/flow/frame_step.h"
#include "game/modes/name_entry.h"
#include "game/world/course_start.h"
#include "game/world/object_switches.h"
#include "host/diagnostics/flight_log.h"
#include "host/files/flight_recorder.h"
#include "host/files/replay.h"
#include "host/game_access/level_jump.h"
#include "host/input/input_logs.h"
#include "host/input/input_update.h"
#include "render/model_diagnostics.h"
#include "render/renderer_switches.h"
#include "sound/sound_diagnostics.h"

#include <cstdlib>

// The texture cache reads its switches (TEXORPHAN .. TEX_CLIPBOX) on its first use, and
// the loop's hooks theirs on the first iteration.
void host_env_switches_read() {
    renderer_switches_read();
    const char* replay = env_text("SKYVOLTA_REPLAY");
    // The replay's end report is registered with atexit only when a non-empty SKYVOLTA_REPLAY
    // loads, so a failed or absent replay leaves nothing to report at exit.
    if (replay && *replay && replay_load(replay)) atexit(replay_end_report);
    if (env_present("SKYVOLTA_RECORD")) recording_start();
    input_switches_read();
    input_env_switches_read();
    // The hook is set whatever the switches say, so name entry always reaches the host's analog
    // inputs.
    name_entry_analog_hook = set_analog_inputs;  // SKYVOLTA_TEST_NAME steers the host's handle
    stage_debug = env_present("SKYVOLTA_STAGEDBG");
    level_apply_hook = level_apply;
    const char* flight_log = env_text("SKYVOLTA_FLIGHTLOG");
    // An unset or empty SKYVOLTA_FLIGHTLOG leaves the flight log closed.
    if (flight_log && *flight_log) flight_log_open(flight_log);
    input_log_open();
    blink_log_open();
    feed_dump_switch_read();
    sound_diag_switches_read();
    race_pass_switch_read();
    // watch_parse runs only when SKYVOLTA_WATCH is set; an unset switch leaves the watch range as
    // it was.
    if (const char* watch = env_text("SKYVOLTA_WATCH")) watch_parse(watch);
    object_switches_read();
}
