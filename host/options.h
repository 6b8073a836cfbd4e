// The command line: --set/--fullscreen overrides (into ENG_SET) and the options.
#pragma once
#include "host/diagnostics/offline_tools.h"

#include <cstdint>

struct command_line {
    const char* rom_dir = "extracted";
    bool no_audio = false;
    bool screenshot = false;
    const char* screenshot_path = "screenshot.ppm";
    int screenshot_frame = 10;
    long model = 0;                 // model-viewer code, 0 none
    const char* trace_dir = nullptr;
    uint32_t trace_max = UINT32_MAX;
    const char* framedump_path = nullptr;
    layer_test sprtest;
    layer_test texttest;
    const char* geodump_out = nullptr;
    int geotest_model = -1;
    int autostart_course = -1;
    bool joytest = false;           // --joytest and --enctest end parsing at once
    bool enctest = false;
};

// Takes every "--set KEY=VALUE", "--set=KEY=VALUE" and "--fullscreen" out of argv
// (updating *argc) and appends their lines to ENG_SET, after any inherited value. ENG_SET
// then holds whole lines only, at most 8191 bytes: the lines that do not fit are dropped,
// and one "[SET]" line says how many. A text without '=', with nothing before it, or with
// a line break (which would make two lines) is refused with one "[SET]" line each.
void set_overrides_collect(int* argc, char** argv);

// Reads the options left to right (argv[0] is the program); sets SKYVOLTA_LEVEL for --level.
// Every number an option takes is read whole and decimal, in its range: --screenshot's
// FRAMES, the --sprtest/--texttest frames and the --geotest model 0 to INT_MAX,
// --autostart's course 0 to 3, --model 0 to INT32_MAX, --trace-max 0 (no limit) to
// UINT32_MAX; --level takes a level or an ending spec. False, with one line ("[SHOT]" for
// FRAMES, "[OPTIONS] <option> "<value>" is no ..." for the others), for a value that is
// anything else ("abc", "5x", "1e1", "-1", "-0", "0x0a", one past the range): a usage
// error, so that the run never goes on with a value the user did not mean. "010" is ten.
// An option short of its values (last on the line, or --sprtest with two) is one too:
// "[OPTIONS] <option> wants <what> after it".
bool options_parse(int argc, char** argv, command_line* cl);

// True when an offline tool was asked for (each makes the run headless).
bool options_offline_tool(const command_line* cl);
// Runs the first offline tool asked for (--texttest, --sprtest, --geodump, --geotest);
// true on success.
bool offline_tool_run(const command_line* cl);
