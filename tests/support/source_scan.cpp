/*
 * Walks every .h and .cpp under the program's folders, or under tests/, line by line.
 * lines_in_folder feeds each line to a visitor, and calls_in_folder sums a per-line count per
 * file, keyed by path relative to the top. calls_outside_allowed then checks that map against a
 * table of allowed files and their counts.
 */
#include "tests/support/source_scan.h"

#include <filesystem>
#include <fstream>

namespace {

constexpr const char* PROGRAM_FOLDERS[] = {"base", "board", "render", "sound", "dsp", "game", "host", "tools"};

// False when the folder is missing.
bool lines_in_folder(const std::string& top, const char* folder,
                     const std::function<void(const std::string& file, const std::string& line)>& visit) {
    namespace fs = std::filesystem;
    if (!fs::is_directory(fs::path(top) / folder)) return false;
    for (const fs::directory_entry& e : fs::recursive_directory_iterator(fs::path(top) / folder)) {
        std::string ext = e.path().extension().string();
        if (!e.is_regular_file() || (ext != ".h" && ext != ".cpp")) continue;
        // The path is made relative to `top`, the same form allowed_calls::file uses.
        std::string file = fs::relative(e.path(), top).string();
        std::ifstream in(e.path());
        for (std::string line; std::getline(in, line);) visit(file, line);
    }
    return true;
}

void calls_in_folder(const std::string& top, const char* folder, int (*calls_on)(const std::string& line),
                     std::map<std::string, int>* found) {
    std::map<std::string, int> in_folder;
    bool there = lines_in_folder(top, folder, [&](const std::string& file, const std::string& line) {
        in_folder[file] += calls_on(line);
    });
    // A missing folder becomes an entry with count -1, so calls_outside_allowed lists it instead
    // of passing silently.
    if (!there) (*found)[std::string(folder) + "/ (missing)"] = -1;
    // Files with no calls are left out, so the map holds only nonzero counts.
    for (const auto& [file, calls] : in_folder)
        if (calls) (*found)[file] = calls;
}

}  // namespace

std::map<std::string, int> calls_in_sources(const std::string& top, int (*calls_on)(const std::string& line)) {
    std::map<std::string, int> found;
    for (const char* folder : PROGRAM_FOLDERS) calls_in_folder(top, folder, calls_on, &found);
    return found;
}

bool lines_in_sources(const std::string& top,
                      const std::function<void(const std::string& file, const std::string& line)>& visit) {
    bool all = true;
    // The folder is scanned before `&& all` is evaluated, so every folder is still visited after
    // one is missing.
    for (const char* folder : PROGRAM_FOLDERS) all = lines_in_folder(top, folder, visit) && all;
    return all;
}

std::map<std::string, int> calls_in_tests(const std::string& top, int (*calls_on)(const std::string& line)) {
    std::map<std::string, int> found;
    calls_in_folder(top, "tests", calls_on, &found);
    return found;
}

std::string calls_outside_allowed(std::map<std::string, int> found, const allowed_calls* allowed, size_t count) {
    std::string differs;
    for (size_t i = 0; i < count; i++) {
        const allowed_calls& a = allowed[i];
        // operator[] gives 0 for a listed file with no calls. A file listed with 2 but absent
        // reports "0 calls where 2 are allowed".
        int calls = found[a.file];
        if (calls != a.calls)
            differs += std::string(a.file) + ": " + std::to_string(calls) + " calls where " + std::to_string(a.calls) +
                       " are allowed (" + a.reason + ")\n";
        // Each listed file is erased from the copy. What remains is files with calls the table
        // does not list, plus any missing-folder entries.
        found.erase(a.file);
    }
    for (const auto& [file, calls] : found) differs += file + ": " + std::to_string(calls) + "\n";
    return differs;
}
