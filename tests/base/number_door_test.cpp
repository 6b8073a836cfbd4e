// Every number the program reads from text goes through base/number_text.h: a scan of the
// program's sources for the C library's own readers (strtol, atoi, sscanf, ...), which
// wrap, overflow or take a text without digits as 0. A call that must stay is listed
// below with its reason.
#include "tests/support/test_files.h"

#include <gtest/gtest.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <string>
#include <vector>

namespace {

// The folders of the program (the tests read their own output as they like).
constexpr const char* PROGRAM_FOLDERS[] = {"base", "board", "render", "sound", "dsp", "game", "host", "tools"};

struct allowed_reader {
    const char* file;
    int calls;  // how many calls the file keeps
    const char* reason;
};

constexpr allowed_reader ALLOWED[] = {
    {"base/number_text.h", 2, "the readers themselves"},
    {"host/settings.cpp", 1, "a key binding's scancode: it moves over with the settings file reader's own rework"},
};

// The library number readers called on the line, its comment left out.
int hand_reads(std::string line) {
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
    namespace fs = std::filesystem;
    const fs::path root = fs::path(source_folder(__FILE__)).parent_path().parent_path();
    std::map<std::string, int> found;
    for (const char* folder : PROGRAM_FOLDERS) {
        ASSERT_TRUE(fs::is_directory(root / folder)) << folder;
        for (const fs::directory_entry& e : fs::recursive_directory_iterator(root / folder)) {
            std::string ext = e.path().extension().string();
            if (!e.is_regular_file() || (ext != ".h" && ext != ".cpp")) continue;
            std::ifstream in(e.path());
            int calls = 0;
            for (std::string line; std::getline(in, line);) calls += hand_reads(line);
            if (calls) found[fs::relative(e.path(), root).string()] = calls;
        }
    }
    for (const allowed_reader& a : ALLOWED) {
        EXPECT_EQ(found[a.file], a.calls) << a.file << " keeps " << a.calls << " (" << a.reason << ")";
        found.erase(a.file);
    }
    std::string listed;
    for (const auto& [file, calls] : found) listed += file + ": " + std::to_string(calls) + "\n";
    EXPECT_TRUE(found.empty()) << "numbers read by hand, not through base/number_text.h:\n" << listed;
}

}  // namespace
