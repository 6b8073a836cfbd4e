// Test values for the name-entry and ending screens.
#include "game/modes/test_env.h"

#include <gtest/gtest.h>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// test_env_init reads the variables afresh on each call, so one test runs three passes: every
// switch set, some changed or unset, then the rest unset.
TEST(TestEnv, ReadsTheSwitches) {
    setenv("SKYVOLTA_TEST_NAME", "1,2,3,4,5,6,7,8", 1);
    setenv("SKYVOLTA_TEST_HISCORE", "123456", 1);
    setenv("SKYVOLTA_TEST_STORYEND", "2,1", 1);
    setenv("SKYVOLTA_STAGEDBG", "", 1);
    test_env_init();
    EXPECT_EQ(test_env.name_count, 8);
    EXPECT_EQ(std::vector<int>(test_env.name_codes, test_env.name_codes + 8), (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8}));
    EXPECT_EQ(test_env.hiscore, 123456);
    EXPECT_EQ(test_env.story_end, 2);
    EXPECT_EQ(test_env.story_end_flag, 1);
    EXPECT_TRUE(test_env.stage_debug);

    // A single code gives a count of 1, and a story end without ",E" leaves the flag at its -1
    // default.
    setenv("SKYVOLTA_TEST_NAME", "7", 1);
    setenv("SKYVOLTA_TEST_STORYEND", "3", 1);
    // An unset high score reads as -1, the same value a refused one leaves.
    unsetenv("SKYVOLTA_TEST_HISCORE");
    unsetenv("SKYVOLTA_STAGEDBG");
    test_env_init();
    EXPECT_EQ(test_env.name_count, 1);
    EXPECT_EQ(test_env.name_codes[0], 7);
    EXPECT_EQ(test_env.hiscore, -1);
    EXPECT_EQ(test_env.story_end, 3);
    EXPECT_EQ(test_env.story_end_flag, -1);
    EXPECT_FALSE(test_env.stage_debug);

    // With nothing set, the count falls back to 0 and the story end to -1, so no value from an
    // earlier call survives.
    unsetenv("SKYVOLTA_TEST_NAME");
    unsetenv("SKYVOLTA_TEST_STORYEND");
    test_env_init();
    EXPECT_EQ(test_env.name_count, 0);
    EXPECT_EQ(test_env.story_end, -1);
}

// The numbers at the limits of what they go into are taken; one past them (4294967297 is
// 1 past 2^32), a list with what is no number in it or with a ninth name code, is
// refused with the switches' line and leaves the value unset: never a wrapped or a cut
// number.
TEST(TestEnv, NumbersInTheirRangeOrRefused) {
    setenv("SKYVOLTA_TEST_NAME", "2147483647,-2147483648,3", 1);
    setenv("SKYVOLTA_TEST_HISCORE", "2147483647", 1);
    setenv("SKYVOLTA_TEST_STORYEND", "2147483647,-2147483648", 1);
    // With every value in range, init writes nothing to stderr.
    testing::internal::CaptureStderr();
    test_env_init();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(std::vector<int>(test_env.name_codes, test_env.name_codes + test_env.name_count),
              (std::vector<int>{INT_MAX, INT_MIN, 3}));
    EXPECT_EQ(test_env.hiscore, INT32_MAX);
    EXPECT_EQ(test_env.story_end, INT_MAX);
    EXPECT_EQ(test_env.story_end_flag, INT_MIN);

    // One bad entry refuses the whole list rather than dropping that entry; 4294967297 would read
    // as 1 if it were cut to 32 bits.
    setenv("SKYVOLTA_TEST_NAME", "4294967297,3,x,5", 1);
    setenv("SKYVOLTA_TEST_HISCORE", "-99999999999", 1);
    setenv("SKYVOLTA_TEST_STORYEND", "x,4", 1);
    testing::internal::CaptureStderr();
    test_env_init();
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "[ENV] SKYVOLTA_TEST_NAME=\"4294967297,3,x,5\" is no list of 1 to 8 whole numbers, like 1,2,3 -- ignored\n"
              "[ENV] SKYVOLTA_TEST_HISCORE=\"-99999999999\" is no whole number from -2147483648 to 2147483647 -- "
              "ignored\n"
              "[ENV] SKYVOLTA_TEST_STORYEND=\"x,4\" is no N or N,E of whole numbers -- ignored\n");
    // Each refused switch keeps its default, the same one it would have if unset.
    EXPECT_EQ(test_env.name_count, 0);
    EXPECT_EQ(test_env.hiscore, -1);
    EXPECT_EQ(test_env.story_end, -1);
    EXPECT_EQ(test_env.story_end_flag, -1);

    // Eight codes are the most a list takes, so this one is refused as a whole.
    setenv("SKYVOLTA_TEST_NAME", "1,2,3,4,5,6,7,8,9", 1);  // a ninth code
    testing::internal::CaptureStderr();
    test_env_init();
    EXPECT_NE(testing::internal::GetCapturedStderr().find("[ENV] SKYVOLTA_TEST_NAME="), std::string::npos);
    EXPECT_EQ(test_env.name_count, 0);
    // Clearing the switches and running init once more leaves the defaults for any later test.
    for (const char* name : {"SKYVOLTA_TEST_NAME", "SKYVOLTA_TEST_HISCORE", "SKYVOLTA_TEST_STORYEND"}) unsetenv(name);
    test_env_init();
}

}  // namespace
