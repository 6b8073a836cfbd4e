// Every file the program opens, writes, makes or removes goes through base/user_files.h (a
// folder replaced whole through base/user_folders.h beside it): a scan of the program's
// sources for the C library's, POSIX's and SDL's own ways to a file, which follow links,
// wait on FIFOs and write over what is there. A call that must stay is listed below with
// its reason.
#include "tests/support/source_scan.h"
#include "tests/support/test_files.h"

#include <gtest/gtest.h>
#include <iterator>
#include <regex>
#include <string>

namespace {

constexpr allowed_calls ALLOWED_FILE_CALLS[] = {
    {"base/user_files.cpp", 16, "the door itself"},
    {"base/user_folders.cpp", 16, "the door for folders replaced whole (the ROM set), beside the door for files"},
    {"host/input/serial_port.cpp", 1, "the pedal encoder's serial port: a device, opened read and write on purpose"},
    {"host/diagnostics/framedump.cpp", 1, "lists the names in a frame-dump folder; each file in it is read through the door"},
};

// The calls on the line that reach a file by a way of their own, its comment and strings
// left out (a member call such as x.open() is someone else's).
int file_calls(const std::string& code_line) {
    static const std::regex strings(R"("(\\.|[^"\\])*")");
    static const std::regex call(
        R"(((^|[^A-Za-z0-9_.>:])(std::)?(fopen|freopen|fdopen|open|openat|creat|mkdir|mkdirat|rename|renameat2?|unlink|unlinkat|rmdir|symlink|truncate|opendir|mkstemp|mkostemp|tmpfile|SDL_RWFromFile|SDL_LoadWAV|SDL_LoadBMP|SDL_SaveBMP|SDL_GameControllerAddMappingsFromFile)\s*\()|\bstd::(i|o)?fstream\b)");
    std::string line = code_line;
    size_t comment = line.find("//");
    if (comment != std::string::npos) line.resize(comment);
    // The expressions are slow: only lines that name a way to a file go through them.
    static const char* const stems[] = {"open", "creat", "mkdir", "rename", "unlink", "rmdir", "symlink",
                                        "truncate", "mkstemp", "mkostemp", "tmpfile", "SDL_", "fstream"};
    bool named = false;
    for (const char* stem : stems) named = named || line.find(stem) != std::string::npos;
    if (!named) return 0;
    line = std::regex_replace(line, strings, "\"\"");
    return int(std::distance(std::sregex_iterator(line.begin(), line.end(), call), std::sregex_iterator()));
}

TEST(FileDoor, TheScanKnowsACall) {
    const struct {
        const char* line;
        int calls;
    } cases[] = {
        {"FILE* f = fopen(path, \"w\");", 1},
        {"int fd = open(path, O_WRONLY | O_CREAT, 0644);", 1},
        {"if (mkdir(dir, 0755) != 0 && rename(a, b) == 0) unlink(c);", 3},
        {"std::ofstream out(path);", 1},
        {"SDL_RWops* rw = SDL_RWFromFile(name, \"rb\");", 1},
        {"if (::opendir(d)) rmdir(x);", 1},
        {"fdopen(fd, \"w\"); creat(p, 0600);", 2},
        {"user_file_open(path, tag); user_folder_make(dir, tag);", 0},
        {"menu_is_open(); window.open(); p->open(x);", 0},
        {"fprintf(stderr, \"[HOST] menu open (Start held)\\n\");", 0},
        {"// fopen(x) in a comment", 0},
        {"next = link(b, 0, F_NEXT);", 0},
    };
    for (const auto& c : cases) EXPECT_EQ(file_calls(c.line), c.calls) << c.line;
}

TEST(FileDoor, NoFileIsReachedAroundTheDoor) {
    std::string top = source_folder(__FILE__) + "/../..";
    std::string differs = calls_outside_allowed(calls_in_sources(top, file_calls), ALLOWED_FILE_CALLS,
                                                std::size(ALLOWED_FILE_CALLS));
    EXPECT_EQ(differs, "") << "files reached around base/user_files.h";
}

}  // namespace
