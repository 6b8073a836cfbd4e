// Every number the program reads from text goes through base/number_text.h, and every
// number the user gives is read whole. Two scans of the program's sources: one for the C
// library's own readers (strtol, atoi, sscanf, ...), which wrap, overflow or take a text
// without digits as 0; one for the door's readers that take a number out of the middle
// of a text (number_read, real_read, number_clamped, ...), which only the files the
// program takes apart field by field may use: a value from the user goes through a whole
// reader (number_whole, env_int, env_numbers, ...) or is refused with a line. A call that
// must stay is listed below with its reason.
#include "tests/support/source_scan.h"
#include "tests/support/test_files.h"

#include <gtest/gtest.h>
#include <iterator>
#include <regex>
#include <string>

namespace {

constexpr allowed_calls ALLOWED_READERS[] = {
    {"base/number_text.h", 2, "the readers themselves"},
};

constexpr allowed_calls ALLOWED_PARTIAL_READERS[] = {
    {"base/number_text.h", 12, "the readers themselves, and the whole readers built on them"},
    {"base/env_switch.h", 1, "env_level: a text that begins as a number is told from the flag form"},
    {"host/files/replay.cpp", 1, "a recording's lines, taken apart field by field (each field checked to its end)"},
    {"host/files/settings.cpp", 2, "the settings file's lines and the --set lines: the settings file's own reader"},
    {"host/input/encoder_protocols.cpp", 1, "the pedal encoder's serial lines, the device's text"},
    {"host/diagnostics/framedump.cpp", 1, "a dump's file name in its folder, checked whole: poly_f<digits>.bin"},
};

// The line without its comment.
std::string code_of(const std::string& line) {
    size_t comment = line.find("//");
    return comment == std::string::npos ? line : line.substr(0, comment);
}

// The library number readers called on the line, its comment left out.
int hand_reads(const std::string& code_line) {
    std::string line = code_of(code_line);
    static const std::regex call(
        R"((^|[^A-Za-z0-9_])(std::)?(strto(l|ul|ll|ull|d|f|ld|imax|umax)|ato(i|l|ll|f)|v?sscanf|v?fscanf|v?scanf|sto(i|l|ll|ul|ull|f|d|ld)|from_chars)\s*\()");
    // The expression is slow: only lines that name a reader go through it.
    static const char* const stems[] = {"strto", "ato", "scanf", "sto", "from_chars"};
    bool named = false;
    for (const char* stem : stems) named = named || line.find(stem) != std::string::npos;
    if (!named) return 0;
    return int(std::distance(std::sregex_iterator(line.begin(), line.end(), call), std::sregex_iterator()));
}

// The door's readers from the middle of a text called (or defined) on the line, its
// comment left out; a template's arguments may stand between the name and its '('.
int partial_reads(const std::string& code_line) {
    std::string line = code_of(code_line);
    static const std::regex call(
        R"((^|[^A-Za-z0-9_])(number_text_read|number_read|real_read|number_clamped|int_saturated)\s*(<[^<>()]*>)?\s*\()");
    static const char* const stems[] = {"number", "real_read", "int_saturated"};
    bool named = false;
    for (const char* stem : stems) named = named || line.find(stem) != std::string::npos;
    if (!named) return 0;
    return int(std::distance(std::sregex_iterator(line.begin(), line.end(), call), std::sregex_iterator()));
}

TEST(NumberDoor, TheScanKnowsACall) {
    const struct {
        const char* line;
        int calls;
    } cases[] = {
        {"long v = strtol(s, &end, 10);", 1},
        {"    x = atoi (text);", 1},
        {"if (sscanf(v, \"%d,%d\", &a, &b) == 2)", 1},
        {"double g = std::strtod(t, nullptr) + strtof(u, nullptr);", 2},
        {"int n = std::stoi(s);", 1},
        {"auto r = std::from_chars(a, b, n);", 1},
        {"fscanf(f, \"%d\", &n);", 1},
        {"a = strtoull(p, 0, 0); b = atof(q);", 2},
        {"int n = int_saturated(v);  // as strtol( reads it", 0},
        {"number_read(v, 0, 9, &n);", 0},
        {"my_atoi(s); strtol_like(s);", 0},
        {"// sscanf(x) in a comment", 0},
        {"const char* name = \"strtol\";", 0},
    };
    for (const auto& c : cases) EXPECT_EQ(hand_reads(c.line), c.calls) << c.line;
}

TEST(NumberDoor, TheScanKnowsAReaderFromTheMiddleOfAText) {
    const struct {
        const char* line;
        int calls;
    } cases[] = {
        {"number_read(v, 0, 9, &n);", 1},
        {"if (!number_read<int>(p, lo, hi, &x, &end)) return;", 1},
        {"int n = number_read(text, 0, 9, &v) + int_saturated(s);", 2},
        {"real_read (text, 0.0, 1.0, &x); long k = number_clamped(t, 0, 5);", 2},
        {"number_text_read(text, lo, hi, &n, &end, 10)", 1},
        {"number_whole(v, 0, 9, &n); numbers_whole(t, \",\", 0, 9, v, 2);", 0},
        {"real_whole(v, 0, 1, &x); env_int(\"X\", 0); env_numbers(\"Y\", \",\", 0, 9, v, 1, 2, \"list\");", 0},
        {"my_number_read(s); number_reader(s);", 0},
        {"x = 1;  // number_read(v) in a comment", 0},
    };
    for (const auto& c : cases) EXPECT_EQ(partial_reads(c.line), c.calls) << c.line;
}

TEST(NumberDoor, NoNumberIsReadByHandOutsideTheReaders) {
    std::string top = source_folder(__FILE__) + "/../..";
    std::string differs = calls_outside_allowed(calls_in_sources(top, hand_reads), ALLOWED_READERS,
                                                std::size(ALLOWED_READERS));
    EXPECT_EQ(differs, "") << "numbers read by hand, not through base/number_text.h";
}

// A value the user gives (an option, a switch) is read whole: a reader that takes the
// number at the start of a text and leaves the rest ("5x" as 5, "1e3" as 1) stays with
// the files listed.
TEST(NumberDoor, NoUsersNumberIsTakenFromTheMiddleOfItsText) {
    std::string top = source_folder(__FILE__) + "/../..";
    std::string differs = calls_outside_allowed(calls_in_sources(top, partial_reads), ALLOWED_PARTIAL_READERS,
                                                std::size(ALLOWED_PARTIAL_READERS));
    EXPECT_EQ(differs, "") << "numbers taken from the middle of a text outside the files allowed";
}

}  // namespace
