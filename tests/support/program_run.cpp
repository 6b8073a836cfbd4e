#include "tests/support/program_run.h"

#include "tests/support/synth_rom.h"

#include "base/run_flags.h"

#include <cerrno>
#include <csignal>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

std::string run_dir_make(const char* tag) {
    std::string dir = temp_dir_make(tag);
    if (dir.empty()) return dir;
    if (synth_rom_write_dir(synth_rom_shared(), (dir + "/extracted").c_str())) return dir;
    temp_dir_remove(dir);
    return "";
}

int program_run(const std::string& dir, const std::string& switches, const std::string& args, std::string* out) {
    return run_in(dir, headless_env + switches + " " + skyvolta_exe + " " + args, out);
}

pid_t program_start(const std::string& dir, const std::string& switches, const std::string& args,
                    const std::string& log) {
    const std::string command = "cd '" + dir + "' && exec " + headless_env + switches + " " + skyvolta_exe + " " +
                                args + " > '" + log + "' 2>&1";
    const char* argv[] = {"sh", "-c", command.c_str(), nullptr};
    pid_t pid = -1;
    if (posix_spawn(&pid, "/bin/sh", nullptr, nullptr, const_cast<char**>(argv), environ) != 0) return -1;
    return pid;
}

int program_end_wait(pid_t pid, double seconds) {
    const double deadline = monotonic_seconds() + seconds;
    int status = 0;
    pid_t got = 0;
    while ((got = waitpid(pid, &status, WNOHANG)) == 0 && monotonic_seconds() < deadline) usleep(2000);
    if (got == 0) {
        kill(pid, SIGKILL);
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
        return -2;
    }
    if (got < 0) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
