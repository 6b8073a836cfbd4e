// Board routines with no job in this system say so once a run, each with its own line.
#include "board/runtime_services.h"
#include "board/stub_report.h"

#include "base/env_switch.h"
#include "tests/support/test_files.h"

#include <gtest/gtest.h>
#include <string>

namespace {

class StubReportChild : public testing::Test {};

TEST_F(StubReportChild, EachRoutineSaysSoOnce) {
    if (!test_child()) GTEST_SKIP() << "run by StubReport.EachRoutineSaysSoOnce";
    testing::internal::CaptureStderr();
    main_loop();
    main_loop();
    bool first = false, second = false;
    stub_report_once(&first, "first_stub", 0x001234, nullptr);
    stub_report_once(&second, "second_stub", 0x005678, "a reason");
    stub_report_once(&first, "first_stub", 0x001234, nullptr);
    main_loop();
    std::string said = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(first);
    EXPECT_TRUE(second);
    EXPECT_EQ(said, env_present("SKYVOLTA_NO_STUBWARN")
                        ? ""
                        : "[STUB] main_loop @0x00BF2A called -- the ROM's own frame loop; ours in main supersedes it\n"
                          "[STUB] first_stub @0x001234 called -- not implemented\n"
                          "[STUB] second_stub @0x005678 called -- a reason\n");
}

// main_loop reports once per process: the case runs in a fresh process of its own.
TEST(StubReport, EachRoutineSaysSoOnce) {
    std::string out;
    EXPECT_EQ(test_child_run("", "StubReportChild.EachRoutineSaysSoOnce", &out), 0) << out;
}

}  // namespace
