// Test values for the name-entry and ending screens.
#include "game/modes/test_env.h"

#include <gtest/gtest.h>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

TEST(TestEnv, ReadsTheSwitches) {
    setenv("SKYVOLTA_TEST_NAME", "1,2,3,4,5,6,7,8,9,10", 1);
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

    setenv("SKYVOLTA_TEST_NAME", "7", 1);
    setenv("SKYVOLTA_TEST_STORYEND", "3", 1);
    unsetenv("SKYVOLTA_TEST_HISCORE");
    unsetenv("SKYVOLTA_STAGEDBG");
    test_env_init();
    EXPECT_EQ(test_env.name_count, 1);
    EXPECT_EQ(test_env.name_codes[0], 7);
    EXPECT_EQ(test_env.hiscore, -1);
    EXPECT_EQ(test_env.story_end, 3);
    EXPECT_EQ(test_env.story_end_flag, -1);
    EXPECT_FALSE(test_env.stage_debug);

    unsetenv("SKYVOLTA_TEST_NAME");
    unsetenv("SKYVOLTA_TEST_STORYEND");
    test_env_init();
    EXPECT_EQ(test_env.name_count, 0);
    EXPECT_EQ(test_env.story_end, -1);
}

// Numbers past 32 bits stop at the limits of what they go into, never wrap (4294967297
// is 1 past 2^32); a list ends at what is not a number.
TEST(TestEnv, NumbersStayInTheirRange) {
    setenv("SKYVOLTA_TEST_NAME", "4294967297,-4294967297,3,x,5", 1);
    setenv("SKYVOLTA_TEST_HISCORE", "4294967297", 1);
    setenv("SKYVOLTA_TEST_STORYEND", "4294967298,-4294967296", 1);
    test_env_init();
    EXPECT_EQ(std::vector<int>(test_env.name_codes, test_env.name_codes + test_env.name_count),
              (std::vector<int>{INT_MAX, INT_MIN, 3}));
    EXPECT_EQ(test_env.hiscore, INT32_MAX);
    EXPECT_EQ(test_env.story_end, INT_MAX);
    EXPECT_EQ(test_env.story_end_flag, INT_MIN);

    setenv("SKYVOLTA_TEST_HISCORE", "-99999999999", 1);
    setenv("SKYVOLTA_TEST_STORYEND", "x,4", 1);  // no number is 0, as ever
    test_env_init();
    EXPECT_EQ(test_env.hiscore, INT32_MIN);
    EXPECT_EQ(test_env.story_end, 0);
    EXPECT_EQ(test_env.story_end_flag, -1);
    for (const char* name : {"SKYVOLTA_TEST_NAME", "SKYVOLTA_TEST_HISCORE", "SKYVOLTA_TEST_STORYEND"}) unsetenv(name);
    test_env_init();
}

}  // namespace
