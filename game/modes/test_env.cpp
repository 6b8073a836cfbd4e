#include "game/modes/test_env.h"

#include "base/env_switch.h"

#include <cstdlib>

test_env_values test_env = {{}, 0, -1, -1, -1, false, false};

__attribute__((constructor)) void test_env_init() {
    test_env = {{}, 0, -1, -1, -1, false, false};
    test_env.name_count = numbers_read(env_text("SKYVOLTA_TEST_NAME"), ",", INT_MIN, INT_MAX, test_env.name_codes, 8);
    // The score goes into a work-RAM long; the ending and its flag are ints.
    if (const char* s = env_text("SKYVOLTA_TEST_HISCORE"))
        test_env.hiscore = long(number_clamped(s, INT32_MIN, INT32_MAX));
    if (const char* s = env_text("SKYVOLTA_TEST_STORYEND")) {
        const char* end = s;
        test_env.story_end = 0;
        number_read(s, INT_MIN, INT_MAX, &test_env.story_end, &end);
        if (*end == ',') test_env.story_end_flag = int(number_clamped(end + 1, INT_MIN, INT_MAX));
    }
    test_env.stage_debug = env_text("SKYVOLTA_STAGEDBG") != nullptr;
    test_env.attract_log = env_text("SKYVOLTA_ATTRACT_LOG") != nullptr;
}
