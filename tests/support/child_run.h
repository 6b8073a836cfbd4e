// Child processes of tests, each with a time limit. Every fork, shell command, case run
// again in a child and death test of the tests goes through here. A child that has not
// ended by its limit is killed with everything it started (it leads a process group of
// its own) and fails its case with a line that names the case and says "timed out after
// N s"; a child that a signal ended fails its case too. So a stalled child costs a case,
// never the whole run.
#pragma once
#include <string>
#include <sys/types.h>

// The limits, in seconds: a stall ends within a few minutes, and the slowest healthy child
// of each kind, under the sanitizers with about two busy processes a core, takes a fifth
// of its limit or less (a case run again under Xvfb with its two runs of the program
// about 70 s, a death test 12 s, a forked copy 3 s).
constexpr double CHILD_RUN_LIMIT = 300;   // a shell command: a run of the program, a case run again
constexpr double CHILD_FORK_LIMIT = 120;  // a forked copy of the test program doing a few calls; a death test

// "Suite.Name" of the running case, "(no case)" outside one.
std::string current_case_name();

// fork() with the child leading a process group of its own, killed should the test
// program end first; -1 when it fails.
pid_t child_fork();
// Waits at most `seconds` for the child `pid` of child_fork to end (to stop as well, with
// WUNTRACED in `options`): true with its wait status in *status. A child that has not by
// then is killed with its process group and reaped, the case fails, and the result is
// false. A child a signal ended is no failure here: some cases kill their child on purpose.
bool child_wait(pid_t pid, double seconds, int* status, int options = 0);
// Whether the child `pid` has ended (it is left to be waited for); false while it runs or
// is stopped.
bool child_ended(pid_t pid);

// Runs a shell command in dir within `seconds`, stdout and stderr joined into *out; its
// exit status. A shell ended by the limit or by a signal fails the case (unless the
// signal is `signal_expected`, a case's own way of ending its child) and gives 128 + the
// signal, as a shell reports a child so ended.
int run_in(const std::string& dir, const std::string& command, std::string* out,
           double seconds = CHILD_RUN_LIMIT, int signal_expected = 0);

// The shell command that runs this test program again for the one case `suite_and_name`
// with the assignments `env` ("NAME=value ...") added. The child runs that case whatever
// shards this run was split into.
std::string self_case_command(const std::string& env, const char* suite_and_name);
// The exit status of a case run again in a child, made 1 when the child exited 0 without
// "[       OK ] suite_and_name": a filter that names no case passes without running
// anything, and a case skipped in the child passes nothing.
int case_run_status(int status, const std::string& out, const char* suite_and_name);

// A case that needs a process of its own (a switch read once per process, the process's
// first window) is a child case: it runs only in a child started by test_child_run and is
// skipped elsewhere. True in such a child.
bool test_child();
// Runs the child case `suite_and_name` in a fresh process of this program with `env`
// added, as run_in runs a command; its exit status (case_run_status), its output (stdout
// and stderr) in *out.
int test_child_run(const std::string& env, const char* suite_and_name, std::string* out,
                   double seconds = CHILD_RUN_LIMIT, int signal_expected = 0);

// The first call of a death test's statement, in the child: after CHILD_FORK_LIMIT
// seconds the child says that it timed out, with the case's name, and exits with 124,
// which no death test here expects. (GoogleTest waits for its death test children
// without a limit of its own.)
void death_test_limit(double seconds = CHILD_FORK_LIMIT);
