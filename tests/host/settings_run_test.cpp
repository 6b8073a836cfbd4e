// The settings file in whole headless runs: what stands at its name never stalls the
// start-up.
#include "host/settings.h"
#include "tests/support/program_run.h"

#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>

namespace {

class SettingsRun : public ProgramRunFixture {};

// A FIFO at the file's name is no settings file: one line, the defaults and the --set
// overrides in force, and the run goes on to its picture. An open that waited for a
// writer would stall for good, deaf to SIGINT and SIGTERM: the time limit kills it.
TEST_F(SettingsRun, AFifoAtTheFileNameDoesNotStallTheStart) {
    ASSERT_EQ(mkfifo((dir + "/" + SETTINGS_FILE).c_str(), 0644), 0);
    std::string out;
    ASSERT_EQ(program_run(dir, "SKYVOLTA_NO_AUTOSTART=1 timeout -s KILL 120", "--set volume=30 --screenshot s.ppm 3",
                          &out),
              0)
        << out;
    EXPECT_EQ(count_of(out, "[SETTINGS]"), 1) << out;
    EXPECT_NE(out.find("[SETTINGS] skyvolta_controls.cfg is not a file\n"), std::string::npos) << out;
    EXPECT_NE(out.find("[SET] volume = 30 (command line, this run only)\n"), std::string::npos) << out;
    EXPECT_GT(file_size(dir + "/s.ppm"), 0);
}

}  // namespace
