// Scans of the program's own sources for calls that must go through one door (the user-file
// door, the number readers): each file's count of such calls, checked against the few
// files allowed to keep some, each with its reason.
#pragma once
#include <functional>
#include <map>
#include <string>

struct allowed_calls {
    const char* file;  // relative to the source tree's top
    int calls;         // how many calls the file keeps
    const char* reason;
};

// Each .h and .cpp of the program's folders (base, board, render, sound, dsp, game, host,
// tools; not the tests) under `top` in which `calls_on` counts calls, with its count.
std::map<std::string, int> calls_in_sources(const std::string& top, int (*calls_on)(const std::string& line));
// Each line of each .h and .cpp of the program's folders under `top`, in turn, with the
// file's path relative to `top`; false when a folder is missing.
bool lines_in_sources(const std::string& top,
                      const std::function<void(const std::string& file, const std::string& line)>& visit);
// The same over the tests' own sources (tests/).
std::map<std::string, int> calls_in_tests(const std::string& top, int (*calls_on)(const std::string& line));

// "" when the files found are exactly the allowed ones, each with its count; else what
// differs, a line a file.
std::string calls_outside_allowed(std::map<std::string, int> found, const allowed_calls* allowed, size_t count);
