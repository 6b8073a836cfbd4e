/*
 * Before main runs, a constructor resets the global test_env to its defaults and fills it from
 * environment switches: up to eight name codes with their count, a high score, a story ending with
 * an optional flag, and two presence-only flags.
 */
#include "game/modes/test_env.h"

#include "base/env_switch.h"

#include <cstdlib>

test_env_values test_env = {{}, 0, -1, -1, -1, false, false};

__attribute__((constructor)) void test_env_init() {
    test_env = {{}, 0, -1, -1, -1, false, false};
    test_env.name_count = env_numbers("SKYVOLTA_TEST_NAME", ",", INT_MIN, INT_MAX, test_env.name_codes, 1, 8,
                                      "list of 1 to 8 whole numbers, like 1,2,3");
    // The score goes into a work-RAM long; the ending and its flag are ints.
    env_number_given("SKYVOLTA_TEST_HISCORE", long(INT32_MIN), long(INT32_MAX), &test_env.hiscore);
    int story[2];
    int n = env_numbers("SKYVOLTA_TEST_STORYEND", ",", INT_MIN, INT_MAX, story, 1, 2, "N or N,E of whole numbers");
    if (n >= 1) test_env.story_end = story[0];
    // With one number only the ending is set; with none, both keep their defaults.
    if (n == 2) test_env.story_end_flag = story[1];
    test_env.stage_debug = env_text("SKYVOLTA_STAGEDBG") != nullptr;
    test_env.attract_log = env_text("SKYVOLTA_ATTRACT_LOG") != nullptr;
}
