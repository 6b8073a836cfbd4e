// The tests' own children: a child that overruns its time limit is killed with what it
// started and fails its case by name, and so does a child a signal ends; a case run again
// in a child passes only on its "[       OK ]" line; the private X server ends with its
// script however the script ends; a death test's child runs the program afresh. And a
// scan of tests/: every child a test starts goes through tests/support/child_run.h, and a
// case skips only on a direct check of what it needs.
#include "tests/support/child_run.h"

#include "base/run_flags.h"
#include "tests/support/source_scan.h"
#include "tests/support/test_files.h"
#include "tests/support/xvfb_rerun.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <iterator>
#include <poll.h>
#include <regex>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Whether process `pid` has ended within `seconds` (a zombie has: only its parent's wait
// is left).
bool process_gone(pid_t pid, double seconds) {
    const double until = monotonic_seconds() + seconds;
    for (;;) {
        std::string stat = file_text("/proc/" + std::to_string(pid) + "/stat");
        size_t state = stat.rfind(") ");
        if (stat.empty() || (state != std::string::npos && stat[state + 2] == 'Z')) return true;
        if (monotonic_seconds() >= until) return false;
        usleep(10000);
    }
}

// Reads `fd` into *text until `until` is in it (with "": until the pipe ends, every
// writer having closed it), for at most `seconds`; whether it came.
bool read_until(int fd, const std::string& until, double seconds, std::string* text) {
    const double deadline = monotonic_seconds() + seconds;
    char chunk[4096];
    for (;;) {
        if (!until.empty() && text->find(until) != std::string::npos) return true;
        const double left = deadline - monotonic_seconds();
        if (left <= 0) return false;
        pollfd p = {fd, POLLIN, 0};
        if (poll(&p, 1, int(left * 1000) + 1) <= 0) continue;
        ssize_t n = read(fd, chunk, sizeof chunk);
        if (n == 0) return until.empty();
        if (n > 0) text->append(chunk, size_t(n));
    }
}

class ChildLimits : public testing::Test {
protected:
    void SetUp() override { dir = temp_dir_make("limits"); }
    void TearDown() override { temp_dir_remove(dir); }
    std::string dir;
};

// The shell, a child it leaves behind holding its output, or a child of its child: each
// is ended at the limit, and the case fails with its name and the limit.
TEST_F(ChildLimits, ACommandPastItsLimitFailsItsCaseByName) {
    const struct {
        const char* what;
        const char* command;  // prints the id of the process that overruns
    } rows[] = {
        {"the shell", "echo $$; exec sleep 60"},
        {"a child left holding the output", "sleep 60 & echo $!"},
        {"a child of a child", "sh -c 'sleep 60 & echo $!; wait'"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        std::string out;
        int status = 0;
        const double began = monotonic_seconds();
        // Long enough for the id to be printed on a loaded machine.
        EXPECT_NONFATAL_FAILURE((status = run_in(dir, r.command, &out, 5)),
                                std::string("[CHILD] ChildLimits.ACommandPastItsLimitFailsItsCaseByName: `") +
                                    r.command + "` timed out after 5 s");
        EXPECT_LT(monotonic_seconds() - began, 30.0);
        EXPECT_EQ(status, 128 + SIGKILL);
        const pid_t overran = pid_t(atoi(out.c_str()));
        ASSERT_GT(overran, 0) << out;
        EXPECT_TRUE(process_gone(overran, 5)) << out;
    }
}

// A forked child past its limit is killed with its own children; the case fails by name.
TEST_F(ChildLimits, AForkedChildPastItsLimitIsKilledWithItsChildren) {
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    pid_t child = child_fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        pid_t grandchild = fork();
        if (grandchild == 0) {
            pause();
            _exit(0);
        }
        ssize_t said = write(ends[1], &grandchild, sizeof grandchild);
        (void)said;
        pause();
        _exit(0);
    }
    close(ends[1]);
    pid_t grandchild = 0;
    EXPECT_EQ(read(ends[0], &grandchild, sizeof grandchild), ssize_t(sizeof grandchild));
    close(ends[0]);
    int status = 0;
    bool ended = true;
    EXPECT_NONFATAL_FAILURE((ended = child_wait(child, 1, &status)),
                            "[CHILD] ChildLimits.AForkedChildPastItsLimitIsKilledWithItsChildren: child " +
                                std::to_string(child) + " timed out after 1 s");
    EXPECT_FALSE(ended);
    EXPECT_TRUE(process_gone(child, 5));
    ASSERT_GT(grandchild, 0);
    EXPECT_TRUE(process_gone(grandchild, 5));
}

// A test program ended from outside (by its run's limit in tools/run_tests.sh) takes its
// children along: each leads a process group of its own, which the kill of the program's
// group does not reach, and would go on running the game and its X server. A forked copy
// of this program stands for the test program here, killed as a limit kills.
TEST_F(ChildLimits, AChildEndsWithTheTestProgramThatStartedIt) {
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    const pid_t program = child_fork();
    ASSERT_GE(program, 0);
    if (program == 0) {
        close(ends[0]);
        const pid_t child = child_fork();
        if (child < 0) _exit(1);
        if (child == 0) {
            // Past child_fork: the child is set up as every child of a test is.
            const std::string said = std::to_string(getpid()) + "\n";
            ssize_t n = write(ends[1], said.data(), said.size());
            (void)n;
            pause();
            _exit(0);
        }
        pause();
        _exit(0);
    }
    close(ends[1]);
    std::string said;
    const bool started = read_until(ends[0], "\n", 60, &said);
    close(ends[0]);
    const pid_t child = pid_t(atoi(said.c_str()));
    kill(program, SIGKILL);
    int status = 0;
    ASSERT_TRUE(child_wait(program, CHILD_FORK_LIMIT, &status));
    ASSERT_TRUE(started && child > 0) << "the program's child did not start: " << said;
    const bool gone = process_gone(child, 10);
    if (!gone) kill(-child, SIGKILL);
    EXPECT_TRUE(gone) << "the child outlived the test program that started it";
}

// A death test's child that overruns says so by name and exits with 124.
TEST_F(ChildLimits, ADeathTestPastItsLimitFailsByName) {
    EXPECT_NONFATAL_FAILURE(EXPECT_EXIT(
                                {
                                    death_test_limit(1);
                                    temp_dir_remove(dir);  // the child's own set-up made it
                                    sleep(60);
                                    exit(0);
                                },
                                testing::ExitedWithCode(0), ""),
                            "[CHILD] ChildLimits.ADeathTestPastItsLimitFailsByName: death test timed out after 1 s");
}

// A death test's child is the program run again up to the statement, never a fork of a
// program whose other threads (a GL driver's, SDL's) may hold a lock at that moment: the
// child ran the case's start itself.
TEST(DeathTests, TheChildRunsTheCaseFromItsStart) {
    const pid_t ran_start = getpid();
    EXPECT_EXIT(
        {
            death_test_limit();
            exit(getpid() == ran_start ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

// A shell or a child case that a signal ends fails the case, unless that signal is the
// case's own way of ending it.
TEST_F(ChildLimits, AChildEndedByASignalFailsItsCase) {
    std::string out;
    int status = 0;
    EXPECT_NONFATAL_FAILURE((status = run_in(dir, "kill -TERM $$", &out)),
                            "[CHILD] ChildLimits.AChildEndedByASignalFailsItsCase: `kill -TERM $$` ended by signal 15");
    EXPECT_EQ(status, 128 + SIGTERM);
    EXPECT_NONFATAL_FAILURE((status = test_child_run("CHILD_LIMITS_ACT=kill", "ChildLimitsChild.Acts", &out)),
                            "ended by signal 9");
    EXPECT_EQ(status, 128 + SIGKILL);
    EXPECT_EQ(test_child_run("CHILD_LIMITS_ACT=kill", "ChildLimitsChild.Acts", &out, CHILD_RUN_LIMIT, SIGKILL),
              128 + SIGKILL)
        << out;
}

// A child case passes only on its "[       OK ]" line: one skipped in the child, or a
// filter that names no case, passes nothing. A child case past its limit fails by name.
TEST_F(ChildLimits, AChildCasePassesOnlyOnItsOkLine) {
    const struct {
        const char* env;
        const char* name;
        int status;
    } rows[] = {
        {"CHILD_LIMITS_ACT=pass", "ChildLimitsChild.Acts", 0},
        {"CHILD_LIMITS_ACT=skip", "ChildLimitsChild.Acts", 1},
        {"CHILD_LIMITS_ACT=fail", "ChildLimitsChild.Acts", 1},
        {"CHILD_LIMITS_ACT=pass", "ChildLimitsChild.NoSuchCase", 1},
    };
    for (const auto& r : rows) {
        std::string out;
        EXPECT_EQ(test_child_run(r.env, r.name, &out), r.status) << r.env << " " << r.name << "\n" << out;
    }
    std::string out;
    const std::string command =
        self_case_command("SKYVOLTA_TEST_CHILD=1 CHILD_LIMITS_ACT=sleep", "ChildLimitsChild.Acts");
    EXPECT_NONFATAL_FAILURE(test_child_run("CHILD_LIMITS_ACT=sleep", "ChildLimitsChild.Acts", &out, 1),
                            "[CHILD] ChildLimits.AChildCasePassesOnlyOnItsOkLine: `exec " + command +
                                "` timed out after 1 s");
}

// Run by the ChildLimits cases and XvfbScript.ACaseRunAgainPassesOnlyOnItsOkLine: does
// what CHILD_LIMITS_ACT says.
TEST(ChildLimitsChild, Acts) {
    if (!test_child() && !xvfb_rerun_child()) GTEST_SKIP() << "run by the ChildLimits cases";
    const char* act = getenv("CHILD_LIMITS_ACT");
    const std::string what = act ? act : "";
    if (what == "sleep") sleep(60);
    if (what == "kill") raise(SIGKILL);
    if (what == "skip") GTEST_SKIP() << "skipped in the child";
    EXPECT_NE(what, "fail");
}

// A case run again under Xvfb passes only on its "[       OK ]" line there.
TEST(XvfbScript, ACaseRunAgainPassesOnlyOnItsOkLine) {
    if (!xvfb_installed()) GTEST_SKIP() << "Xvfb is not installed";
    for (const char* act : {"pass", "skip"}) {
        setenv("CHILD_LIMITS_ACT", act, 1);
        std::string out;
        EXPECT_EQ(xvfb_rerun("ChildLimitsChild.Acts", &out, "640x480x24"), std::string(act) == "pass" ? 0 : 1)
            << act << "\n" << out;
        unsetenv("CHILD_LIMITS_ACT");
    }
}

// The private X server ends with its script, whichever of INT, TERM and HUP ends the
// script while its command runs, and nothing is left holding the caller's pipe.
TEST(XvfbScript, ASignalEndsTheServerAndTheCallersRead) {
    if (!xvfb_installed()) GTEST_SKIP() << "Xvfb is not installed";
    for (int signal_sent : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(strsignal(signal_sent));
        const std::string line = xvfb_command("640x480x24", "sh -c 'echo ready; exec sleep 60'");
        int ends[2];
        ASSERT_EQ(pipe2(ends, O_CLOEXEC), 0);
        pid_t script = child_fork();
        ASSERT_GE(script, 0);
        if (script == 0) {
            signal(SIGINT, SIG_DFL);  // a test program started in the background has it ignored
            dup2(ends[1], STDOUT_FILENO);
            dup2(ends[1], STDERR_FILENO);
            execl("/bin/sh", "sh", "-c", ("exec " + line).c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        close(ends[1]);
        std::string out;
        const bool ready = read_until(ends[0], "ready\n", 120, &out);
        pid_t server = 0;
        std::string children = file_text("/proc/" + std::to_string(script) + "/task/" + std::to_string(script) +
                                         "/children");
        for (size_t at = 0; at < children.size();) {
            pid_t pid = pid_t(atoi(children.c_str() + at));
            if (file_text("/proc/" + std::to_string(pid) + "/comm") == "Xvfb\n") server = pid;
            at = children.find(' ', at);
            if (at != std::string::npos) at++;
        }
        kill(script, signal_sent);
        const bool pipe_ended = read_until(ends[0], "", 20, &out);
        close(ends[0]);
        int status = 0;
        ASSERT_TRUE(child_wait(script, 20, &status));
        ASSERT_TRUE(ready) << out;
        ASSERT_GT(server, 0) << "no server among " << children;
        EXPECT_TRUE(pipe_ended) << "the caller's read still waits:\n" << out;
        EXPECT_TRUE(process_gone(server, 5)) << "the server outlived its script";
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 128 + signal_sent) << status;
        if (!process_gone(server, 0)) kill(server, SIGKILL);
    }
}

// The calls on the line that start a child or wait for one, its comment and strings left
// out; a death test counts one, and the limit its statement starts with takes it back.
int child_calls(const std::string& code_line) {
    static const std::regex strings(R"("(\\.|[^"\\])*")");
    static const std::regex call(
        R"((^|[^A-Za-z0-9_.>])(std::|::)?(fork|vfork|waitpid|waitid|wait3|wait4|system|popen|posix_spawnp?)\s*\()");
    static const std::regex death(R"(\b(EXPECT|ASSERT)_(EXIT|DEATH|DEATH_IF_SUPPORTED|DEBUG_DEATH)\s*\()");
    static const std::regex limit(R"(\bdeath_test_limit\s*\([0-9.]*\)\s*;)");
    std::string line = code_line;
    size_t comment = line.find("//");
    if (comment != std::string::npos) line.resize(comment);
    // The expressions are slow: only lines that name a way to a child go through them.
    static const char* const stems[] = {"fork", "wait", "system", "popen", "spawn", "_EXIT", "_DEATH", "death_test"};
    bool named = false;
    for (const char* stem : stems) named = named || line.find(stem) != std::string::npos;
    if (!named) return 0;
    line = std::regex_replace(line, strings, "\"\"");
    auto count = [&](const std::regex& r) {
        return int(std::distance(std::sregex_iterator(line.begin(), line.end(), r), std::sregex_iterator()));
    };
    return count(call) + count(death) - count(limit);
}

TEST(TestSources, TheChildScanKnowsACall) {
    const struct {
        const char* line;
        int calls;
    } cases[] = {
        {"pid_t child = fork();", 1},
        {"ASSERT_EQ(waitpid(child, &status, 0), child);", 1},
        {"ASSERT_EQ(std::system(\"mkdir x\"), 0); FILE* p = popen(c, \"r\");", 2},
        {"posix_spawn(&pid, \"/bin/sh\", nullptr, nullptr, argv, environ);", 1},
        {"return waitid(P_PID, id_t(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0;", 1},
        {"pid_t child = child_fork(); child_wait(child, CHILD_FORK_LIMIT, &status);", 0},
        {"EXPECT_EXIT(exit(0), testing::ExitedWithCode(0), \"\");", 1},
        {"EXPECT_EXIT({ death_test_limit(); exit(0); }, testing::ExitedWithCode(0), \"\");", 0},
        {"void death_test_limit(double seconds = CHILD_FORK_LIMIT);", 0},
        {"std::filesystem::create_directories(x); subsystem(y); cv.wait(lock);", 0},
        {"// fork() in a comment", 0},
        {"printf(\"fork() waitpid()\");", 0},
    };
    for (const auto& c : cases) EXPECT_EQ(child_calls(c.line), c.calls) << c.line;
}

constexpr allowed_calls ALLOWED_CHILD_CALLS[] = {
    {"tests/support/child_run.cpp", 5,
     "the one way to start and wait for a child, and the look whether one has ended (WNOHANG | WNOWAIT)"},
    {"tests/tools/child_limits_test.cpp", 1, "a child's own child, for the limit to end with it"},
};

// Every child a test starts (a fork, a shell command, a death test) has a time limit: it
// goes through tests/support/child_run.h.
TEST(TestSources, EveryChildIsStartedWithALimit) {
    std::string top = source_folder(__FILE__) + "/../..";
    EXPECT_EQ(calls_outside_allowed(calls_in_tests(top, child_calls), ALLOWED_CHILD_CALLS,
                                    std::size(ALLOWED_CHILD_CALLS)),
              "")
        << "children started or waited for around tests/support/child_run.h";
}

// A skip on the line that checks nothing the case needs directly.
int indirect_skips(const std::string& code_line) {
    static const std::regex strings(R"("(\\.|[^"\\])*")");
    static const std::regex skip(R"(\bGTEST_SKIP\b)");
    static const std::regex direct(R"(if \(!(test_child|xvfb_installed)\(\)\) GTEST_SKIP\(\))");
    std::string line = code_line;
    size_t comment = line.find("//");
    if (comment != std::string::npos) line.resize(comment);
    if (line.find("GTEST_SKIP") == std::string::npos) return 0;  // the expressions are slow
    line = std::regex_replace(line, strings, "\"\"");
    if (!std::regex_search(line, skip)) return 0;
    return std::regex_search(line, direct) ? 0 : 1;
}

TEST(TestSources, TheSkipScanKnowsASkip) {
    const struct {
        const char* line;
        int skips;
    } cases[] = {
        {"if (!test_child()) GTEST_SKIP() << \"run by X.Y\";", 0},
        {"if (!xvfb_installed()) GTEST_SKIP() << \"Xvfb is not installed\";", 0},
        {"if (status == -1) GTEST_SKIP() << \"Xvfb is not installed\";", 1},
        {"if (picture.width == 0) GTEST_SKIP() << \"no GL window\";", 1},
        {"// GTEST_SKIP() in a comment", 0},
        {"printf(\"GTEST_SKIP()\");", 0},
    };
    for (const auto& c : cases) EXPECT_EQ(indirect_skips(c.line), c.skips) << c.line;
}

constexpr allowed_calls ALLOWED_SKIPS[] = {
    {"tests/tools/child_limits_test.cpp", 2, "the child case that skips on purpose, and its own guard"},
    {"tests/host/files/rom_set_test.cpp", 2,
     "a folder of another user's, which only root can make, and an immutable file, which only root on a file system "
     "that keeps the flag can make: what each case needs is absent elsewhere"},
};

// A case skips only where it checks directly that what it needs is absent (the program of
// a child case, the Xvfb program); a status or a picture that a run could not give fails.
TEST(TestSources, ACaseSkipsOnlyOnADirectCheck) {
    std::string top = source_folder(__FILE__) + "/../..";
    EXPECT_EQ(calls_outside_allowed(calls_in_tests(top, indirect_skips), ALLOWED_SKIPS, std::size(ALLOWED_SKIPS)), "")
        << "skips that check nothing directly";
}

}  // namespace
