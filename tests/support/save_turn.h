// Another program's save holding the turn on a user's file (base/user_files.h:
// user_file_save), as a copy of the game stopped (Ctrl-Z) in the middle of its save
// would: a child of the test program, stopped inside its save's turn.
#pragma once
#include <functional>
#include <string>
#include <sys/stat.h>
#include <sys/types.h>
#include <vector>

// Starts the holder on the file at `path` and waits until it holds the turn and has
// stopped. Let go, it replaces the file with `writes` (nothing when empty) and exits. Its
// pid, or -1 when it could not be started or did not stop there.
pid_t save_turn_hold(const std::string& path, const std::string& writes = "");
// Lets the holder go on and waits for it: true when it ended its save as asked.
bool save_turn_release(pid_t holder);

// A save whose composing is a case's script: each call of its compose notes what it found
// (the found file's bytes read through the descriptor it got, "(none)" when nothing was
// there, and its identity), runs `meanwhile` (what another program does during the turn,
// if anything), writes `writes` and answers `verdict`.
struct save_script {
    std::string writes;
    int verdict = 0;
    std::function<void()> meanwhile{};
    std::vector<std::string> found{};
    struct stat found_stat {};
};
bool save_scripted(const std::string& path, const std::string& backup, const char* tag, save_script* script);
