// Every number the program reads from text goes through base/number_text.h: a scan of the
// program's sources for the C library's own readers (strtol, atoi, sscanf, ...), which
// wrap, overflow or take a text without digits as 0. A call that must stay is listed
// below with its reason.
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

// The library number readers called on the line, its comment left out.
int hand_reads(const std::string& code_line) {
    std::string line = code_line;
    static const std::regex call(
        R"((^|[^A-Za-z0-9_])(std::)?(strto(l|ul|ll|ull|d|f|ld|imax|umax)|ato(i|l|ll|f)|v?sscanf|v?fscanf|v?scanf|sto(i|l|ll|ul|ull|f|d|ld)|from_chars)\s*\()");
    size_t comment = line.find("//");
    if (comment != std::string::npos) line.resize(comment);
    // The expression is slow: only lines that name a reader go through it.
    static const char* const stems[] = {"strto", "ato", "scanf", "sto", "from_chars"};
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

TEST(NumberDoor, NoNumberIsReadByHandOutsideTheReaders) {
    std::string top = source_folder(__FILE__) + "/../..";
    std::string differs = calls_outside_allowed(calls_in_sources(top, hand_reads), ALLOWED_READERS,
                                                std::size(ALLOWED_READERS));
    EXPECT_EQ(differs, "") << "numbers read by hand, not through base/number_text.h";
}

}  // namespace
