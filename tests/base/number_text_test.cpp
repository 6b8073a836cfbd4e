// The readers of numbers: digits told from none, clamping at the caller's range instead
// of wrapping, the base-prefix form and reals; and the whole readers of a value the user
// gives, which take the number (or the list) in its range and nothing else.
#include "base/number_text.h"

#include <gtest/gtest.h>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr int UNTOUCHED = 12345;

TEST(NumberText, SaturatesAtTheLimitsInsteadOfWrapping) {
    const struct {
        const char* text;
        long long lo, hi, want;
        size_t read;  // characters taken
    } cases[] = {
        {"150\n", 0, 100, 100, 3},
        {"100", 0, 100, 100, 3},
        {"101", 0, 100, 100, 3},
        {"99", 0, 100, 99, 2},
        {"-5", 0, 100, 0, 2},
        {"0", 0, 100, 0, 1},
        {"-1", 0, 100, 0, 2},
        {"99999999999999999999", INT_MIN, INT_MAX, INT_MAX, 20},
        {"-99999999999999999999", INT_MIN, INT_MAX, INT_MIN, 21},
        {"2147483647", INT_MIN, INT_MAX, INT_MAX, 10},
        {"2147483648", INT_MIN, INT_MAX, INT_MAX, 10},
        {"-2147483648", INT_MIN, INT_MAX, INT_MIN, 11},
        {"-2147483649", INT_MIN, INT_MAX, INT_MIN, 11},
        {"  +12x", INT_MIN, INT_MAX, 12, 5},
        {"x", -3, 3, 0, 0},
        {"", -3, 3, 0, 0},
        {"x", 1, 9, 1, 0},  // no digits reads as 0, then clamped like any number
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        char* end = nullptr;
        EXPECT_EQ(number_clamped(c.text, c.lo, c.hi, &end), c.want);
        EXPECT_EQ(size_t(end - c.text), c.read);
    }
    EXPECT_EQ(int_saturated("9999999999999999999"), INT_MAX);
    EXPECT_EQ(int_saturated("-9999999999"), INT_MIN);
    EXPECT_EQ(int_saturated("-7"), -7);
}

TEST(NumberRead, DigitsOrNoneClampedToTheRange) {
    const struct {
        const char* text;
        long long lo, hi;
        int base;
        bool found;
        long long value;  // when found
        int used;         // characters up to the end
    } cases[] = {
        {"42", 0, 100, 10, true, 42, 2},
        {"  -7,", -10, 10, 10, true, -7, 4},
        {"+3x", 0, 9, 10, true, 3, 2},
        {"", 0, 9, 10, false, 0, 0},
        {"abc", 0, 9, 10, false, 0, 0},
        {"-", 0, 9, 10, false, 0, 0},
        {" x1", 0, 9, 10, false, 0, 0},
        {"101", 0, 100, 10, true, 100, 3},                     // one past the top
        {"-1", 0, 100, 10, true, 0, 2},                        // one below the bottom: not wrapped to the top
        {"2147483648", INT_MIN, INT_MAX, 10, true, INT_MAX, 10},
        {"-2147483649", INT_MIN, INT_MAX, 10, true, INT_MIN, 11},
        {"99999999999999999999999", 0, 5, 10, true, 5, 23},   // past long long too
        {"-99999999999999999999999", -5, 5, 10, true, -5, 24},
        {"0x10", 0, 100, 10, true, 0, 1},                      // base 10 stops at the x
        {"0x10", 0, 100, 0, true, 16, 4},
        {"010", 0, 100, 0, true, 8, 3},
        {"010", 0, 100, 10, true, 10, 3},
        {"0xFFFFFFFFFF", 0, UINT32_MAX, 0, true, UINT32_MAX, 12},
        {"-0x5", -100, 100, 0, true, -5, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("\"") + c.text + "\" base " + std::to_string(c.base));
        long long n = UNTOUCHED;
        const char* end = nullptr;
        EXPECT_EQ(number_read(c.text, c.lo, c.hi, &n, &end, c.base), c.found);
        EXPECT_EQ(n, c.found ? c.value : UNTOUCHED);
        EXPECT_EQ(end - c.text, c.used);
    }
}

// Into narrower variables: the range the caller gives is what the variable holds.
TEST(NumberRead, NarrowVariablesAndNoText) {
    uint32_t u = 7;
    EXPECT_TRUE(number_read("-1", 0u, UINT32_MAX, &u));
    EXPECT_EQ(u, 0u);
    EXPECT_TRUE(number_read("4294967296", 0u, UINT32_MAX, &u));
    EXPECT_EQ(u, UINT32_MAX);
    int16_t s = 7;
    EXPECT_TRUE(number_read("40000", INT16_MIN, INT16_MAX, &s));
    EXPECT_EQ(s, INT16_MAX);
    int n = 3;
    const char* end = "set";
    EXPECT_FALSE(number_read(nullptr, 0, 9, &n, &end));
    EXPECT_EQ(n, 3);
    EXPECT_EQ(end, nullptr);
    // errno is left as it was, an overflow included.
    errno = EINTR;
    EXPECT_TRUE(number_read("999999999999999999999", 0, 9, &n));
    EXPECT_EQ(errno, EINTR);
}

// The readers from the middle of a text clamp, and say whether the number as written lay
// outside the range: a settings line's "-0" for a value from 0 is refused as "-1" is.
TEST(NumberRead, OutsideSaysWhetherTheNumberAsWrittenLayPastTheRange) {
    const struct {
        const char* text;
        long long lo;
        bool outside;
        long long value;
    } cases[] = {
        {"5", 0, false, 5},  {"10", 0, true, 9},   {"-1", 0, true, 0},   {"-0", 0, true, 0},
        {" -0", 0, true, 0}, {"+0", 0, false, 0},  {"0", 0, false, 0},   {"-0", -9, false, 0},
        {"-0", 1, true, 1},  {"-1", -9, false, -1}, {"-10", -9, true, -9},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("\"") + c.text + "\" from " + std::to_string(c.lo));
        long long n = UNTOUCHED;
        bool outside = !c.outside;
        EXPECT_TRUE(number_read(c.text, c.lo, 9LL, &n, nullptr, 10, &outside));
        EXPECT_EQ(outside, c.outside);
        EXPECT_EQ(n, c.value);
        double x = UNTOUCHED;
        outside = !c.outside;
        EXPECT_TRUE(real_read(c.text, double(c.lo), 9.0, &x, nullptr, &outside));
        EXPECT_EQ(outside, c.outside);
        EXPECT_EQ(x, double(c.value));
    }
    bool outside = false;
    double x = UNTOUCHED;
    EXPECT_TRUE(real_read("-0.0", 0.0, 9.0, &x, nullptr, &outside));
    EXPECT_TRUE(outside);
}

// A value the user gives: the number in the caller's range and nothing else, or none.
TEST(NumberWhole, OneNumberInItsRangeAndNothingElse) {
    const struct {
        const char* text;
        int base;
        bool whole;
        long value;
    } cases[] = {
        {"12", 10, true, 12},         {" 12 ", 10, true, 12},      {"12\t", 10, true, 12},
        {"+12", 10, true, 12},        {"-3", 10, true, -3},        {"0", 10, true, 0},
        {"12x", 10, false, 0},        {"5x", 10, false, 0},        {"abc", 10, false, 0},
        {"", 10, false, 0},           {" ", 10, false, 0},         {"1 2", 10, false, 0},
        {"1e1", 10, false, 0},        {"1.5", 10, false, 0},       {"12\n", 10, false, 0},
        {"0x20", 10, false, 0},       {"0x20", 0, true, 32},       {"010", 0, true, 8},
        {"010", 10, true, 10},        // a count's leading 0 is no octal
        {"1000", 10, true, 1000},     {"1001", 10, false, 0},      // the range's ends: in, and one past
        {"-1000", 10, true, -1000},   {"-1001", 10, false, 0},
        {"-0", 10, true, 0},          {"-0x0", 0, true, 0},        // a range below 0 takes a minus on 0
        {"99999999999", 10, false, 0},                             // past the range, never clamped into it
        {"99999999999999999999", 10, false, 0},                    // past long long too
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("\"") + c.text + "\" base " + std::to_string(c.base));
        long n = UNTOUCHED;
        EXPECT_EQ(number_whole(c.text, -1000L, 1000L, &n, c.base), c.whole);
        EXPECT_EQ(n, c.whole ? c.value : UNTOUCHED);
    }
    // An unsigned 32-bit range, as --trace-max's: its top in, one past it and -1 out.
    uint32_t u = 7;
    long long big = 0;
    EXPECT_TRUE(number_whole("4294967295", 0u, UINT32_MAX, &u));
    EXPECT_EQ(u, UINT32_MAX);
    EXPECT_FALSE(number_whole("4294967296", 0u, UINT32_MAX, &u));
    EXPECT_FALSE(number_whole("-1", 0u, UINT32_MAX, &u));
    EXPECT_EQ(u, UINT32_MAX);
    // A minus sign on 0 is below a range from 0 as "-1" is: a count written "-0" is none.
    // Every blank strtoll skips before the sign (isspace's) counts, not only a space or tab.
    for (const char* below : {"-0", " -0", "-00", "\t-0 ", "\n-0", "\v-0", "\f-0", "\r-0"}) {
        EXPECT_FALSE(number_whole(below, 0u, UINT32_MAX, &u)) << below;
        EXPECT_FALSE(number_whole(below, 0, 9, &big)) << below;
    }
    EXPECT_FALSE(number_whole("-0x0", 0, 9, &big, 0));
    EXPECT_EQ(u, UINT32_MAX);
    EXPECT_TRUE(number_whole("+0", 0u, UINT32_MAX, &u));
    EXPECT_EQ(u, 0u);
    // The long long range itself: its top is a number, one past it none.
    EXPECT_TRUE(number_whole("9223372036854775807", LLONG_MIN, LLONG_MAX, &big));
    EXPECT_FALSE(number_whole("9223372036854775808", LLONG_MIN, LLONG_MAX, &big));
    EXPECT_FALSE(number_whole(nullptr, 0, 9, &big));
}

TEST(RealWhole, OneFiniteNumberInItsRangeAndNothingElse) {
    const struct {
        const char* text;
        bool whole;
        double value;
    } cases[] = {
        {"16.7", true, 16.7},  {"0.9", true, 0.9},   {" 2e1 ", true, 20.0}, {"100", true, 100.0},
        {"0", true, 0.0},      {"+0", true, 0.0},    {"1e-999", true, 0.0},  // too small: 0
        {"100.5", false, 0},   {"-0.5", false, 0},   {"1e999", false, 0},    {"inf", false, 0},
        {"nan", false, 0},     {"16.7ms", false, 0}, {"", false, 0},         {"x", false, 0},
        {"1,5", false, 0},
        {"-0", false, 0},      {"-0.0", false, 0},   {"-1e-999", false, 0},  // a minus: below 0
        {"0x10", false, 0},    {"0X1p3", false, 0},  {" +0x1.8p1", false, 0},  // C's hex forms
        {"\n0x10", false, 0}, {"\v0x10", false, 0}, {"\f0x10", false, 0}, {"\r0x10", false, 0},  // after any blank
        {"00.5", true, 0.5},  // a 0 that leads no hex form
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        double x = UNTOUCHED;
        EXPECT_EQ(real_whole(c.text, 0.0, 100.0, &x), c.whole);
        EXPECT_EQ(x, c.whole ? c.value : UNTOUCHED);
    }
    // A range below 0 takes "-0".
    double x = UNTOUCHED;
    EXPECT_TRUE(real_whole("-0", -1.0, 1.0, &x));
    EXPECT_EQ(x, 0.0);
}

// A plain decimal: digits with a sign and one point at most; what strtod would read
// besides (an exponent, hex, an infinity) is no decimal.
TEST(DecimalWhole, DigitsWithASignAndOnePointAndNothingElse) {
    const struct {
        const char* text;
        bool whole;
        double value;
    } cases[] = {
        {"16.7", true, 16.7},
        {" 12.5678\t", true, 12.5678},
        {"+5", true, 5.0},
        {"-0.5", true, -0.5},
        {".5", true, 0.5},
        {"2.", true, 2.0},
        {"007", true, 7.0},
        {"100", true, 100.0},
        {"-100", true, -100.0},
        {"100.000000000001", false, 0},  // past the range
        {"-100.5", false, 0},
        {"1e3", false, 0},
        {"1E3", false, 0},
        {"1.5e-1", false, 0},
        {"0x10", false, 0},
        {"0x1p4", false, 0},
        {"inf", false, 0},
        {"-infinity", false, 0},
        {"nan", false, 0},
        {".", false, 0},
        {"-", false, 0},
        {"", false, 0},
        {"1.2.3", false, 0},
        {"1 2", false, 0},
        {"- 1", false, 0},
        {"+-1", false, 0},
        {"12x", false, 0},
        {"1,5", false, 0},
        {"\n5", false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        double x = UNTOUCHED;
        EXPECT_EQ(decimal_whole(c.text, -100.0, 100.0, &x), c.whole);
        EXPECT_EQ(x, c.whole ? c.value : UNTOUCHED);
    }
    // A minus sign on 0 lies below a range from 0 ("-0" is no time nor count), a plus is
    // no minus.
    const struct {
        const char* text;
        bool whole;
    } from_zero[] = {{"-0", false}, {"-0.0", false}, {"-.0", false}, {" -0 ", false},
                     {"0", true},   {"+0", true},    {"0.0", true},  {"-1", false}};
    for (const auto& c : from_zero) {
        double x = UNTOUCHED;
        EXPECT_EQ(decimal_whole(c.text, 0.0, 100.0, &x), c.whole) << c.text;
        EXPECT_EQ(x, c.whole ? 0.0 : UNTOUCHED) << c.text;
    }
    // A decimal too large for a double lies beyond any range; the largest double is one.
    double x = UNTOUCHED;
    EXPECT_FALSE(decimal_whole(("1" + std::string(400, '0')).c_str(), -DBL_MAX, DBL_MAX, &x));
    EXPECT_EQ(x, UNTOUCHED);
    char most[400];
    snprintf(most, sizeof most, "%.0f", DBL_MAX);
    EXPECT_TRUE(decimal_whole(most, -DBL_MAX, DBL_MAX, &x));
    EXPECT_EQ(x, DBL_MAX);
    EXPECT_FALSE(decimal_whole(nullptr, 0, 1, &x));
}

TEST(NumbersWhole, ListsWithTheirSeparatorsAndNothingElse) {
    const struct {
        const char* text;
        const char* separators;
        int max;
        std::vector<int> values;  // empty: no list
    } cases[] = {
        {"20,40", ",", 4, {20, 40}},
        {"7", ",", 3, {7}},
        {" 1, 2 ,3 ", ",", 4, {1, 2, 3}},
        {"1,2,3", ",", 2, {}},          // one more than max
        {"1,2,", ",", 4, {}},           // a separator without its number
        {",1", ",", 4, {}},
        {"1,,2", ",", 4, {}},
        {"1;2", ",", 4, {}},            // another separator
        {"1,2x", ",", 4, {}},
        {"1,1e1", ",", 4, {}},
        {"", ",", 4, {}},
        {"1,1001", ",", 4, {}},         // past the range
        {"-1000,1000", ",", 4, {-1000, 1000}},
        {"5:10,20,30", ":,", 4, {5, 10, 20, 30}},
        {"5,10,20", ":,", 4, {}},       // the first separator must be the ':'
        {"640x480", "x", 2, {640, 480}},
        {"-3--4", "-", 2, {-3, -4}},
        {"1,2", "", 3, {}},             // no separator: one number only
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " [" + c.separators + "]");
        int out[4] = {UNTOUCHED, UNTOUCHED, UNTOUCHED, UNTOUCHED};
        int n = numbers_whole(c.text, c.separators, -1000, 1000, out, c.max);
        EXPECT_EQ(std::vector<int>(out, out + n), c.values);
        for (int i = n; i < 4; i++) EXPECT_EQ(out[i], UNTOUCHED) << i;
    }
    double reals[3] = {};
    EXPECT_EQ(numbers_whole("1.5,-2e1", ",", -100.0, 100.0, reals, 3), 2);
    EXPECT_EQ(reals[1], -20.0);
    EXPECT_EQ(numbers_whole("1.5,inf", ",", -100.0, 100.0, reals, 3), 0);
    EXPECT_EQ(numbers_whole(nullptr, ",", 0, 9, reals, 3), 0);
}

TEST(RealRead, FiniteNumbersClampedAndNothingElse) {
    const struct {
        const char* text;
        bool found;
        double value;
        int used;
    } cases[] = {
        {"1.25", true, 1.25, 4},
        {" -0.5;", true, -0.5, 5},
        {"3e2", true, 100.0, 3},      // clamped to the top
        {"-1e999", true, -100.0, 6},  // too large for a double: the side of its sign
        {"1e999", true, 100.0, 5},
        {"1e-999", true, 0.0, 6},     // too small: 0
        {"inf", false, 0, 3},
        {"-Infinity", false, 0, 9},
        {"nan", false, 0, 3},
        {"NAN(1)", false, 0, 6},
        {"", false, 0, 0},
        {"x", false, 0, 0},
        {".", false, 0, 0},
        {"0x1p4", true, 16.0, 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        double x = UNTOUCHED;
        const char* end = nullptr;
        errno = EINTR;
        EXPECT_EQ(real_read(c.text, -100.0, 100.0, &x, &end), c.found);
        EXPECT_EQ(errno, EINTR);
        EXPECT_EQ(x, c.found ? c.value : UNTOUCHED);
        EXPECT_EQ(end - c.text, c.used);
    }
    double x = 0;
    EXPECT_TRUE(real_read("1e999", -DBL_MAX, DBL_MAX, &x));
    EXPECT_EQ(x, DBL_MAX);
    EXPECT_FALSE(real_read(nullptr, 0, 1, &x));
}

TEST(IntSaturated, NoDigitsIsZeroAndTheEndAsStrtols) {
    const struct {
        const char* text;
        int value;
        int used;
    } cases[] = {{"12x", 12, 2}, {"x", 0, 0}, {"-99999999999", INT_MIN, 12}, {"99999999999", INT_MAX, 11}};
    for (const auto& c : cases) {
        char* end = nullptr;
        EXPECT_EQ(int_saturated(c.text, &end), c.value) << c.text;
        EXPECT_EQ(end - c.text, c.used) << c.text;
    }
}

}  // namespace
