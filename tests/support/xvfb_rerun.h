// Windowed tests on a virtual X display: the test program runs one of its own cases
// again on an Xvfb server of its own, where SDL opens real X11 windows and events pushed
// into its queue come through the window system's event pump.
#pragma once
#include <string>

// True inside the re-run (the case's body then runs for real).
bool xvfb_rerun_child();
// Runs the test program's case `suite.name` on a display of its own (one screen of
// `screen`) with SDL's X11 driver and the dummy audio driver, within the time limit of a
// run (child_run.h); gives its status as case_run_status does (0: it ran and passed), its
// output in *out. A case skips for want of Xvfb only where xvfb_installed says so.
int xvfb_rerun(const char* suite_and_name, std::string* out, const char* screen = "1024x768x24");

// Whether an Xvfb program is on the PATH (the windowed cases skip without one).
bool xvfb_installed();
// The shell command that runs the shell words `command` on an Xvfb server of its own
// with one screen of `screen` ("1024x768x24"): a display number no other run holds.
std::string xvfb_command(const char* screen, const std::string& command);
