#include "tests/support/child_run.h"

#include "base/run_flags.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr const char* CHILD_SWITCH = "SKYVOLTA_TEST_CHILD";

// Ends a child that has overrun: its whole group (the shell and what it started, an X
// server among them), then the child itself is reaped.
void group_kill(pid_t pid, bool reaped, int* status) {
    kill(-pid, SIGKILL);
    kill(pid, SIGKILL);  // were it not yet a group leader
    while (!reaped && waitpid(pid, status, 0) < 0 && errno == EINTR) {}
}

void timed_out(const std::string& what, double seconds) {
    ADD_FAILURE() << "[CHILD] " << current_case_name() << ": " << what << " timed out after " << seconds
                  << " s; it was killed with everything it started";
}

// The text of the line the death test's alarm prints (set before the alarm is armed).
char death_line[1024];
size_t death_line_size;

void death_test_timed_out(int) {
    ssize_t said = write(STDERR_FILENO, death_line, death_line_size);
    (void)said;
    _exit(124);
}

}  // namespace

std::string current_case_name() {
    const testing::TestInfo* info = testing::UnitTest::GetInstance()->current_test_info();
    return info ? std::string(info->test_suite_name()) + "." + info->name() : "(no case)";
}

pid_t child_fork() {
    fflush(nullptr);  // nothing buffered is written twice
    const pid_t parent = getpid();
    pid_t pid = fork();
    if (pid == 0) {
        setpgid(0, 0);
        // A test program ended from outside (a run's own limit) takes its children along.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() != parent) _exit(127);
    }
    if (pid > 0) setpgid(pid, pid);  // whichever runs first: the group exists before a kill
    return pid;
}

bool child_wait(pid_t pid, double seconds, int* status, int options) {
    const double deadline = monotonic_seconds() + seconds;
    for (;;) {
        pid_t got = waitpid(pid, status, options | WNOHANG);
        if (got == pid) return true;
        if (got < 0 && errno != EINTR) {
            ADD_FAILURE() << "[CHILD] " << current_case_name() << ": cannot wait for child " << pid << ": "
                          << strerror(errno);
            return false;
        }
        if (monotonic_seconds() >= deadline) break;
        usleep(2000);
    }
    group_kill(pid, false, status);
    timed_out("child " + std::to_string(pid), seconds);
    return false;
}

int run_in(const std::string& dir, const std::string& command, std::string* out, double seconds,
           int signal_expected) {
    out->clear();
    const std::string full = "cd '" + dir + "' && " + command + " 2>&1";
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) {
        ADD_FAILURE() << "[CHILD] " << current_case_name() << ": no pipe: " << strerror(errno);
        return 127;
    }
    pid_t pid = child_fork();
    if (pid == 0) {
        dup2(ends[1], STDOUT_FILENO);
        dup2(ends[1], STDERR_FILENO);
        execl("/bin/sh", "sh", "-c", full.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    close(ends[1]);
    if (pid < 0) {
        close(ends[0]);
        ADD_FAILURE() << "[CHILD] " << current_case_name() << ": cannot fork: " << strerror(errno);
        return 127;
    }
    // Read until every writer has closed the pipe and the shell has ended: a process it
    // leaves behind holding the pipe keeps the run going, up to the limit.
    const double deadline = monotonic_seconds() + seconds;
    bool open = true, ended = false;
    int status = 0;
    char chunk[4096];
    while (open || !ended) {
        if (!ended) {
            pid_t got = waitpid(pid, &status, WNOHANG);
            if (got < 0 && errno != EINTR) {
                ADD_FAILURE() << "[CHILD] " << current_case_name() << ": cannot wait for `" << command
                              << "`: " << strerror(errno);
                status = 127 << 8;
                got = pid;
            }
            ended = got == pid;
        }
        const double left = deadline - monotonic_seconds();
        if (left <= 0) break;
        if (!open) {
            usleep(2000);
            continue;
        }
        pollfd p = {ends[0], POLLIN, 0};
        if (poll(&p, 1, int(std::min(left, 0.05) * 1000) + 1) <= 0) continue;
        ssize_t n = read(ends[0], chunk, sizeof chunk);
        if (n > 0) {
            out->append(chunk, size_t(n));
        } else if (n == 0 || errno != EINTR) {
            open = false;
        }
    }
    close(ends[0]);
    if (open || !ended) {
        group_kill(pid, ended, &status);
        timed_out("`" + command + "`", seconds);
        return 128 + SIGKILL;
    }
    if (!WIFSIGNALED(status)) return WIFEXITED(status) ? WEXITSTATUS(status) : 127;
    if (WTERMSIG(status) != signal_expected)
        ADD_FAILURE() << "[CHILD] " << current_case_name() << ": `" << command << "` ended by signal "
                      << WTERMSIG(status) << " (" << strsignal(WTERMSIG(status)) << ")\n"
                      << *out;
    return 128 + WTERMSIG(status);
}

std::string self_case_command(const std::string& env, const char* suite_and_name) {
    char self[4096];
    ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) return "false";
    self[n] = 0;
    return "env -u GTEST_TOTAL_SHARDS -u GTEST_SHARD_INDEX " + env + " '" + self + "' --gtest_filter=" + suite_and_name;
}

int case_run_status(int status, const std::string& out, const char* suite_and_name) {
    if (status == 0 && out.find(std::string("[       OK ] ") + suite_and_name) == std::string::npos) return 1;
    return status;
}

bool test_child() {
    return getenv(CHILD_SWITCH) != nullptr;
}

int test_child_run(const std::string& env, const char* suite_and_name, std::string* out, double seconds,
                   int signal_expected) {
    // exec: the shell hands its process over, so a signal that ends the child is seen as such.
    const std::string command = "exec " + self_case_command(std::string(CHILD_SWITCH) + "=1 " + env, suite_and_name);
    return case_run_status(run_in(".", command, out, seconds, signal_expected), *out, suite_and_name);
}

void death_test_limit(double seconds) {
    int n = snprintf(death_line, sizeof death_line, "[CHILD] %s: death test timed out after %g s\n",
                     current_case_name().c_str(), seconds);
    death_line_size = std::min(sizeof death_line - 1, size_t(n > 0 ? n : 0));
    struct sigaction action = {};
    action.sa_handler = death_test_timed_out;
    sigaction(SIGALRM, &action, nullptr);
    alarm(std::max(1u, unsigned(seconds)));
}

bool child_ended(pid_t pid) {
    siginfo_t info{};
    return waitid(P_PID, id_t(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid;
}
