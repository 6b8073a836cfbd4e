/*
 * Starts the built program for tests inside a scratch directory seeded with the synthetic ROM set.
 * It either runs the program to the end, or starts it in the background and waits for it later.
 */
#include "tests/support/program_run.h"

#include "tests/support/synth_rom.h"

#include <sys/wait.h>
#include <unistd.h>

std::string run_dir_make(const char* tag) {
    std::string dir = temp_dir_make(tag);
    if (dir.empty()) return dir;
    if (synth_rom_write_dir(synth_rom_shared(), (dir + "/extracted").c_str())) return dir;
    // A directory without the ROM set is no use to a run, so it is removed and the caller gets "".
    temp_dir_remove(dir);
    return "";
}

int program_run(const std::string& dir, const std::string& switches, const std::string& args, std::string* out) {
    return run_in(dir, headless_env + switches + " " + skyvolta_exe + " " + args, out);
}

pid_t program_start(const std::string& dir, const std::string& switches, const std::string& args,
                    const std::string& log) {
    // exec makes the program replace the shell, so the pid returned belongs to the program itself.
    const std::string command = "cd '" + dir + "' && exec " + headless_env + switches + " " + skyvolta_exe + " " +
                                args + " > '" + log + "' 2>&1";
    pid_t pid = child_fork();
    if (pid == 0) {
        execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    return pid;
}

int program_end_wait(pid_t pid, double seconds) {
    int status = 0;
    if (!child_wait(pid, seconds, &status)) return -2;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
