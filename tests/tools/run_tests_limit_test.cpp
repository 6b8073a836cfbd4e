// CI's runs of the test programs each have a time limit: tools/run_tests.sh sourced for
// its `limited`, which ends a run past its limit with a line that says so.
#include "base/run_flags.h"
#include "tests/support/test_files.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// What the script prints after sourcing tools/run_tests.sh, run in a scratch folder.
std::string sourced_run(const std::string& lines) {
    const std::string dir = temp_dir_make("runlimit");
    const std::string script = "source '" + source_folder(__FILE__) + "/../../tools/run_tests.sh'\n" + lines;
    EXPECT_TRUE(file_write(dir + "/limit.sh", std::vector<uint8_t>(script.begin(), script.end())));
    std::string out;
    EXPECT_EQ(run_in(dir, "bash limit.sh", &out), 0) << out;
    temp_dir_remove(dir);
    return out;
}

TEST(RunTestsLimit, ARunPastItsLimitIsEndedAndSaysSo) {
    const double began = monotonic_seconds();
    EXPECT_EQ(sourced_run("limited 1 sleep 60 || echo \"status $?\"\n"),
              "== timed out after 1 s: sleep 60\nstatus 124\n");
    EXPECT_LT(monotonic_seconds() - began, 30.0);
}

TEST(RunTestsLimit, ARunWithinItsLimitKeepsItsStatusAndOutput) {
    EXPECT_EQ(sourced_run("limited 60 sh -c 'echo ran; exit 3' || echo \"status $?\"\n"), "ran\nstatus 3\n");
    EXPECT_EQ(sourced_run("limited 60 true && echo passed\n"), "passed\n");
}

}  // namespace
