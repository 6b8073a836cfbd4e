// CI's closing line "N passed, N failed": tools/run_tests.sh sourced for its counting, over
// logs as the test programs, the sanitizers and the fuzzers leave them.
#include "tests/support/test_files.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

struct run_log {
    const char* name;
    const char* text;  // null: no log at all
    int status;
};

// The closing line after tallying the logs, with the script ending in `status`.
std::string closing_line(const std::vector<run_log>& logs, int status) {
    const std::string dir = temp_dir_make("tally");
    std::string script = "set -e; source '" + source_folder(__FILE__) + "/../../tools/run_tests.sh'; ";
    for (const run_log& log : logs) {
        if (log.text) {
            const std::string text = log.text;
            EXPECT_TRUE(file_write(dir + "/" + log.name, std::vector<uint8_t>(text.begin(), text.end())));
        }
        script += "tally " + std::string(log.name) + " " + std::to_string(log.status) + "; ";
    }
    script += "closing_line " + std::to_string(status) + "\n";
    EXPECT_TRUE(file_write(dir + "/tally.sh", std::vector<uint8_t>(script.begin(), script.end())));
    std::string out;
    EXPECT_EQ(run_in(dir, "bash tally.sh", &out), 0) << out;
    temp_dir_remove(dir);
    return out;
}

const char* const PASSED_BRIEF =
    "Running main() from ./googletest/src/gtest_main.cc\n"
    "[==========] 12 tests from 3 test suites ran. (1203 ms total)\n"
    "[  PASSED  ] 12 tests.\n";

// A failure message quotes a child case's whole output, its summary included; the
// program's own summary comes last, with a skipped and a failed case.
const char* const FAILED_WITH_CHILD =
    "/src/tests/host/x_test.cpp:40: Failure\n"
    "Expected equality of these values:\n"
    "Running main() from ./googletest/src/gtest_main.cc\n"
    "[==========] 1 test from 1 test suite ran. (5 ms total)\n"
    "[  PASSED  ] 1 test.\n"
    "[  FAILED  ] X.Parent (40 ms)\n"
    "[==========] 4 tests from 2 test suites ran. (90 ms total)\n"
    "[  PASSED  ] 2 tests.\n"
    "[  SKIPPED ] 1 test, listed below:\n"
    "[  SKIPPED ] X.Child\n"
    "[  FAILED  ] 1 test, listed below:\n"
    "[  FAILED  ] X.Parent\n"
    "\n 1 FAILED TEST\n";

// The same program run with --gtest_brief=1, as CI runs them: its summary has no count of
// the failed cases, only a line for each as it ends.
const char* const FAILED_BRIEF =
    "/src/tests/host/x_test.cpp:40: Failure\n"
    "Expected equality of these values:\n"
    "[  FAILED  ] X.One (40 ms)\n"
    "/src/tests/host/x_test.cpp:52: Failure\n"
    "[  FAILED  ] X.Two (4 ms)\n"
    "/src/tests/host/x_test.cpp:60: Skipped\n"
    "[==========] 6 tests from 2 test suites ran. (90 ms total)\n"
    "[  PASSED  ] 3 tests.\n"
    "[  SKIPPED ] 1 test.\n";

// A child case's summary quoted before the program's own, the child's with a skipped case
// and the program's without one.
const char* const CHILD_SKIPPED_QUOTED =
    "/src/tests/host/x_test.cpp:40: Failure\n"
    "Value of: test_child_run(\"\", \"X.Child\", &out)\n"
    "Running main() from ./googletest/src/gtest_main.cc\n"
    "[==========] 1 test from 1 test suite ran. (5 ms total)\n"
    "[  PASSED  ] 0 tests.\n"
    "[  SKIPPED ] 1 test, listed below:\n"
    "[  SKIPPED ] X.Child\n"
    "[  FAILED  ] X.Parent (40 ms)\n"
    "[  FAILED  ] X.Other (4 ms)\n"
    "[==========] 5 tests from 2 test suites ran. (90 ms total)\n"
    "[  PASSED  ] 3 tests.\n";

// A program killed as it wrote its summary, after a quoted child's: its own cases are
// counted from its first summary line, none of them passed.
const char* const SUMMARY_CUT_AFTER_QUOTED =
    "Running main() from ./googletest/src/gtest_main.cc\n"
    "[==========] 1 test from 1 test suite ran. (5 ms total)\n"
    "[  PASSED  ] 1 test.\n"
    "[  FAILED  ] X.Parent (40 ms)\n"
    "[==========] 4 tests from 2 test suites ran. (90 ms total)\n";

const char* const CRASHED =
    "[ RUN      ] Y.Crash\n"
    "==123==ERROR: AddressSanitizer: heap-buffer-overflow on address 0x602000000011\n";

const char* const LEAK_AFTER_SUMMARY =
    "[==========] 5 tests from 1 test suite ran. (30 ms total)\n"
    "[  PASSED  ] 5 tests.\n"
    "==124==ERROR: LeakSanitizer: detected memory leaks\n";

const char* const FUZZER = "#2 INITED cov: 10 ft: 10 corp: 1/1b exec/s: 0 rss: 30Mb\nDone 100 runs in 60 second(s)\n";

TEST(RunTestsTally, CasesFromEachProgramsOwnSummaryAndOneForAFailureWithoutACase) {
    EXPECT_EQ(closing_line({{"pass.log", PASSED_BRIEF, 0}}, 0), "12 passed, 0 failed\n");
    EXPECT_EQ(closing_line({{"pass.log", PASSED_BRIEF, 0},
                            {"child.log", FAILED_WITH_CHILD, 1},
                            {"crash.log", CRASHED, 1},
                            {"leak.log", LEAK_AFTER_SUMMARY, 1},
                            {"fuzz.log", FUZZER, 0},
                            {"fuzz_found.log", FUZZER, 77}},
                           1),
              "19 passed, 4 failed\n");
    EXPECT_EQ(closing_line({{"brief.log", FAILED_BRIEF, 1}}, 1), "3 passed, 2 failed\n");
    // A run that left no log, and a script that failed with nothing counted (a build).
    EXPECT_EQ(closing_line({{"missing.log", nullptr, 0}}, 0), "0 passed, 0 failed\n");
    EXPECT_EQ(closing_line({{"missing.log", nullptr, 0}}, 1), "0 passed, 1 failed\n");
}

// Each summary starts its counts afresh: a quoted child's passed and skipped cases are
// none of the program's own, whose summary counts alone.
TEST(RunTestsTally, AChildsQuotedSummaryCountsNoneOfTheProgramsCases) {
    EXPECT_EQ(closing_line({{"quoted.log", CHILD_SKIPPED_QUOTED, 1}}, 1), "3 passed, 2 failed\n");
    EXPECT_EQ(closing_line({{"cut.log", SUMMARY_CUT_AFTER_QUOTED, 124}}, 1), "0 passed, 4 failed\n");
    EXPECT_EQ(closing_line({{"pass.log", PASSED_BRIEF, 0}, {"quoted.log", CHILD_SKIPPED_QUOTED, 1}}, 1),
              "15 passed, 2 failed\n");
}

}  // namespace
