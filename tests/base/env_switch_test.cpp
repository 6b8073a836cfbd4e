// The switch readers: what each gives for a value, and the one line that refuses a value
// the switch does not take (no whole number, past its range, not of its form), the
// switch then as if unset.
#include "base/env_switch.h"

#include <gtest/gtest.h>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace {

constexpr const char* NAME = "SKYVOLTA_TEST_SWITCH";

// Sets the test switch, or unsets it for a null value.
void put(const char* value) {
    if (value)
        setenv(NAME, value, 1);
    else
        unsetenv(NAME);
}

// The refusal line for the test switch's value.
std::string refused(const char* value, const std::string& what) {
    return std::string("[ENV] ") + NAME + "=\"" + value + "\" is no " + what + " -- ignored\n";
}

class EnvSwitch : public testing::Test {
protected:
    void TearDown() override { unsetenv(NAME); }
};

TEST_F(EnvSwitch, AWholeNumberInTheRangeOrTheFallbackWithTheLine) {
    const std::string range = "whole number from 0 to 9";
    const struct {
        const char* value;  // null: unset
        bool empty_is_unset;
        int read;
        bool said;
    } cases[] = {
        {nullptr, false, -1, false}, {"", true, -1, false},     {"", false, -1, true},
        {"5", false, 5, false},      {" 5 ", false, 5, false},   {"0", false, 0, false},
        {"9", false, 9, false},      {"10", false, -1, true},    {"-1", false, -1, true},
        {"abc", false, -1, true},    {"5x", false, -1, true},    {"1e1", false, -1, true},
        {"2.5", false, -1, true},    {"0x5", false, -1, true},   {"99999999999999999999", false, -1, true},
        {"-0", false, -1, true},     {" -00", false, -1, true},  {"+0", false, 0, false},  // a minus: below 0
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value ? c.value : "(unset)");
        put(c.value);
        testing::internal::CaptureStderr();
        EXPECT_EQ(env_int_in(NAME, -1, 0, 9, c.empty_is_unset), c.read);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.said ? refused(c.value, range) : "");
    }
    // env_int's range is an int's; a given value tells itself from the fallback.
    put("-2147483648");
    EXPECT_EQ(env_int(NAME, 7), INT32_MIN);
    put("2147483648");
    testing::internal::CaptureStderr();
    EXPECT_EQ(env_int(NAME, 7), 7);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              refused("2147483648", "whole number from -2147483648 to 2147483647"));
    int n = 3;
    put("x");
    testing::internal::CaptureStderr();
    EXPECT_FALSE(env_number_given(NAME, 0, 9, &n));
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(n, 3);
    put("4");
    EXPECT_TRUE(env_number_given(NAME, 0, 9, &n));
    EXPECT_EQ(n, 4);
}

// A count, a frame or a size is decimal whichever reader takes it: "010" is ten, never
// C's octal eight, and "0x0a" is no number of it. Only a word value takes C's forms, and
// its line says so.
TEST_F(EnvSwitch, CountsAreDecimalAndOnlyAWordTakesCsForms) {
    // Each reader as a switch of its kind would call it; -1 for none (env_level: 0, off).
    const auto as_int = [] { return long(env_int(NAME, -1)); };
    const auto as_count = [] { return long(env_number<int64_t>(NAME, -1, 0, 100)); };
    const auto as_list = [] {
        long v[2] = {-1, -1};
        return env_numbers(NAME, ",", 0L, 99L, v, 2, 2, "A,B") ? v[0] : -1;
    };
    const auto as_level = [] { return long(env_level(NAME, 99)); };
    const auto as_frame = [] {
        char dir[4];
        int32_t frame = -1;
        env_dir_frames(NAME, dir, sizeof dir, &frame, 1);
        return long(frame);
    };
    const auto as_word = [] { return long(env_word<int32_t>(NAME, -1, 0, UINT16_MAX)); };
    const std::string word = "word value (decimal, 0x hex or 0 octal) from 0 to 65535";
    const struct {
        const char* reader;
        std::function<long()> read;
        const char* value;
        long read_as;
        std::string what;  // the refusal line's, "" for none
    } rows[] = {
        {"env_int", as_int, "010", 10, ""},
        {"env_int", as_int, "0x0a", -1, "whole number from -2147483648 to 2147483647"},
        {"env_number", as_count, "010", 10, ""},
        {"env_number", as_count, "0x0a", -1, "whole number from 0 to 100"},
        {"env_number", as_count, "-0", -1, "whole number from 0 to 100"},
        {"env_numbers", as_list, "010,1", 10, ""},
        {"env_numbers", as_list, "0x0a,1", -1, "A,B"},
        {"env_numbers", as_list, "-0,1", -1, "A,B"},
        {"env_level", as_level, "010", 10, ""},
        {"env_level", as_level, "0x0a", 0, "level up to 99 (or a text without digits for 1)"},
        {"env_dir_frames", as_frame, "d:010", 10, ""},
        {"env_dir_frames", as_frame, "d:0x0a", -1, "DIR:FRAME with a folder of 1 to 3 characters"},
        {"env_word", as_word, "0x1F", 31, ""},
        {"env_word", as_word, "010", 8, ""},
        {"env_word", as_word, "42", 42, ""},
        {"env_word", as_word, "1F", -1, word},
        {"env_word", as_word, "0x10000", -1, word},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(std::string(r.reader) + " " + r.value);
        put(r.value);
        testing::internal::CaptureStderr();
        EXPECT_EQ(r.read(), r.read_as);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), r.what.empty() ? "" : refused(r.value, r.what));
    }
}

// A real number, whole: a gain's kind (ENG_OUTPUT_GAIN) and, written as a plain decimal, a
// time's (SKYVOLTA_PERFFRAME's milliseconds), which takes no exponent and none of C's hex
// forms, as no count does. A minus on 0 is below a range from 0 for both.
TEST_F(EnvSwitch, ARealNumberInTheRangeOrTheFallbackWithTheLine) {
    const struct {
        const char* value;
        double real, decimal;  // what env_real and env_decimal give; -1 refused (or unset)
    } cases[] = {
        {nullptr, -1, -1},   {"16.7", 16.7, 16.7}, {"0.9", 0.9, 0.9},        {" .5 ", 0.5, 0.5},
        {"0", 0, 0},         {"+0", 0, 0},         {"60000", 60000, 60000},  {"2e1", 20, -1},
        {"0x10", -1, -1},    {"0x1p3", -1, -1},    {"1E2", 100, -1},         {"60000.5", -1, -1},
        {"-0.5", -1, -1},    {"-0", -1, -1},       {"-0.0", -1, -1},         {"abc", -1, -1},
        {"16.7ms", -1, -1},  {"inf", -1, -1},      {"nan", -1, -1},          {"", -1, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value ? c.value : "(unset)");
        put(c.value);
        const std::string line = c.value ? refused(c.value, "number from 0 to 60000") : "";
        testing::internal::CaptureStderr();
        EXPECT_EQ(env_real(NAME, -1, 0, 60000), c.real);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.real == -1 ? line : "");
        testing::internal::CaptureStderr();
        EXPECT_EQ(env_decimal(NAME, -1, 0, 60000), c.decimal);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.decimal == -1 ? line : "");
    }
}

// A level switch: a text without digits is its flag form, level 1; a whole number up to
// the top is the level (below 1 counting as 1); what begins as a number and is no whole
// one is refused, the switch off.
TEST_F(EnvSwitch, ALevelIsAWholeNumberOrAFlag) {
    const std::string what = "level up to 1000 (or a text without digits for 1)";
    const struct {
        const char* value;
        int level;
        bool said;
    } cases[] = {
        {nullptr, 0, false}, {"yes", 1, false}, {"", 1, false},    {"x2", 1, false},  {"0", 1, false},
        {"00", 1, false},    {"-3", 1, false},  {"3", 3, false},   {"1000", 1000, false},
        {"1001", 0, true},   {"5x", 0, true},   {"2.5", 0, true},  {"1e3", 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value ? c.value : "(unset)");
        put(c.value);
        testing::internal::CaptureStderr();
        EXPECT_EQ(env_level(NAME, 1000), c.level);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.said ? refused(c.value, what) : "");
    }
}

TEST_F(EnvSwitch, AListOfItsFormOrNoneWithTheLine) {
    const struct {
        const char* value;
        std::vector<long> values;  // empty: none
        bool said;
    } cases[] = {
        {nullptr, {}, false},      {"20,40", {20, 40}, false}, {"20", {}, true},       // two at least
        {"1,2,3", {1, 2, 3}, false}, {"1,2,3,4", {}, true},    {"20,40,", {}, true},
        {"20;40", {}, true},       {"20,4x", {}, true},        {"20,-1", {}, true},    // past the range
        {"", {}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value ? c.value : "(unset)");
        put(c.value);
        long out[3] = {-9, -9, -9};
        testing::internal::CaptureStderr();
        int n = env_numbers(NAME, ",", 0L, 1000L, out, 2, 3, "A,B[,C] of frames");
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.said ? refused(c.value, "A,B[,C] of frames") : "");
        EXPECT_EQ(std::vector<long>(out, out + n), c.values);
        for (int i = n; i < 3; i++) EXPECT_EQ(out[i], -9) << "untouched: " << i;
    }
}

// A text copied into a buffer of the program's own fits whole or is refused: never cut.
TEST_F(EnvSwitch, ATextLongerThanItsBufferIsRefusedNotCut) {
    const std::string fits(20, 'a'), longer(21, 'a');
    put(fits.c_str());
    EXPECT_STREQ(env_text_within(NAME, 20, "path"), fits.c_str());
    put(longer.c_str());
    testing::internal::CaptureStderr();
    EXPECT_EQ(env_text_within(NAME, 20, "path"), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), refused(longer.c_str(), "path of at most 20 characters"));
    put(nullptr);
    EXPECT_EQ(env_text_within(NAME, 20, "path"), nullptr);
}

// The dump switches' "DIR:F1,F2,...", split at the last ':'.
TEST_F(EnvSwitch, DirectoryAndFramesOrTheLine) {
    const std::string form = "DIR:F1,F2,... with a folder of 1 to 9 characters and up to 4 frames";
    const struct {
        const char* value;  // nullptr: unset
        std::string dir;
        std::vector<int32_t> frames;  // empty: refused (or unset)
    } cases[] = {
        {nullptr, "", {}},
        {"dumps", "", {}},                             // no colon
        {"dumps:", "", {}},                            // no frame
        {":5", "", {}},                                // no folder
        {"dumps:3,40,-2", "dumps", {3, 40, -2}},
        {"d:7,x,9", "", {}},                           // a list with what is not a number in it
        {"d:7,", "", {}},
        {"a/b:1,2,3,4", "a/b", {1, 2, 3, 4}},
        {"a/b:1,2,3,4,5", "", {}},                     // more frames than it takes
        {"a:b:7", "a:b", {7}},                         // the folder may hold a ':'
        {"012345678:1", "012345678", {1}},             // the longest folder
        {"0123456789:1", "", {}},                      // one longer: never cut to fit
        {"d:2147483648", "", {}},                      // past a frame's 32 bits
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value ? c.value : "(unset)");
        put(c.value);
        char dir[10] = "unset";
        int32_t frames[4] = {};
        testing::internal::CaptureStderr();
        int n = env_dir_frames(NAME, dir, sizeof dir, frames, 4);
        std::string said = testing::internal::GetCapturedStderr();
        EXPECT_EQ(std::vector<int32_t>(frames, frames + n), c.frames);
        EXPECT_EQ(std::string(dir), c.frames.empty() ? "unset" : c.dir);
        EXPECT_EQ(said, c.value && c.frames.empty() ? refused(c.value, form) : "");
    }
    put("d:x");
    char dir[10];
    int32_t frame = 0;
    testing::internal::CaptureStderr();
    EXPECT_EQ(env_dir_frames(NAME, dir, sizeof dir, &frame, 1), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), refused("d:x", "DIR:FRAME with a folder of 1 to 9 characters"));
}

}  // namespace
