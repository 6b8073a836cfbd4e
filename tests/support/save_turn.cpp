/*
 * Drives user_file_save from tests through compose callbacks. script_run records what a save found
 * and answers as a save_script says. turn_stop halts a forked child in the middle of its save, so
 * the child holds the turn while the test goes on.
 */
#include "tests/support/save_turn.h"

#include "base/user_files.h"
#include "tests/support/child_run.h"

#include <csignal>
#include <fcntl.h>
#include <cstdio>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// In the turn: stops until let go, then writes what it was given, if anything.
int turn_stop(FILE*, const struct stat*, user_file_out* out, void* writes) {
    // The process stops itself here, inside the save, until save_turn_release sends SIGCONT.
    raise(SIGSTOP);
    const std::string& text = *static_cast<const std::string*>(writes);
    if (text.empty()) return -1;
    user_file_out_write(out, text.data(), text.size());
    return 0;
}

int script_run(FILE* found, const struct stat* st, user_file_out* out, void* context) {
    auto* script = static_cast<save_script*>(context);
    std::string bytes = found ? "" : "(none)";
    char chunk[4096];
    for (size_t n; found && (n = fread(chunk, 1, sizeof chunk, found)) > 0;) bytes.append(chunk, n);
    script->found.push_back(bytes);
    script->found_stat = *st;
    script->found_flags = found ? fcntl(fileno(found), F_GETFL) : 0;
    if (script->meanwhile) script->meanwhile();
    user_file_out_write(out, script->writes.data(), script->writes.size());
    return script->verdict;
}

}  // namespace

bool save_scripted(const std::string& path, const std::string& backup, const char* tag, save_script* script) {
    return user_file_save(path.c_str(), backup.c_str(), tag, script_run, script);
}

pid_t save_turn_hold(const std::string& path, const std::string& writes) {
    const pid_t pid = child_fork();
    if (pid == 0) {
        std::string text = writes;
        bool saved = user_file_save(path.c_str(), (path + ".bak").c_str(), nullptr, turn_stop, &text);
        // Exits 0 only when the save's result matches what was asked: saved when there was text,
        // not saved when there was none.
        _exit(saved == !writes.empty() ? 0 : 1);
    }
    int status = 0;
    // WUNTRACED makes the wait report the child's stop as well as its end. A child that ended
    // instead of stopping is not a holder.
    if (pid < 0 || !child_wait(pid, CHILD_FORK_LIMIT, &status, WUNTRACED)) return -1;
    if (WIFSTOPPED(status)) return pid;
    return -1;
}

bool save_turn_release(pid_t holder) {
    if (kill(holder, SIGCONT) != 0) return false;
    int status = 0;
    return child_wait(holder, CHILD_FORK_LIMIT, &status) && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool save_turn_held(const std::string& path) {
    int fd = open(path.c_str(), O_RDWR | O_CLOEXEC);
    struct flock lock{};
    lock.l_type = F_WRLCK;
    // Queries from a fresh open: the kernel answers F_UNLCK unless a lock held through another
    // open file description would block a write lock.
    bool held = fd >= 0 && fcntl(fd, F_OFD_GETLK, &lock) == 0 && lock.l_type != F_UNLCK;
    if (fd >= 0) close(fd);
    return held;
}
