// A build with the tests treats a warning in the project's own code as an error: the
// build this program belongs to, as its configure left it (CMakeCache.txt and
// compile_commands.json).
#include "tests/support/test_files.h"

#include <gtest/gtest.h>
#include <cctype>
#include <climits>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// One compile of compile_commands.json: its source file and its command line.
struct compile_entry {
    std::string file, command;
};

// The text of the JSON string that follows `key` on the line ("key": "text"), escapes
// left as they are; false when the line holds no such key.
bool json_field(const std::string& line, const std::string& key, std::string* text) {
    const std::string start = "\"" + key + "\": \"";
    size_t at = line.find(start);
    if (at == std::string::npos) return false;
    at += start.size();
    size_t end = at;
    while (end < line.size() && line[end] != '"') end += line[end] == '\\' ? 2 : 1;
    *text = line.substr(at, end - at);
    return true;
}

// The compiles, as CMake writes them: one field a line, the command before the file.
std::vector<compile_entry> compile_entries(const std::string& json) {
    std::vector<compile_entry> entries;
    std::string command, field;
    for (size_t at = 0; at < json.size();) {
        size_t end = json.find('\n', at);
        if (end == std::string::npos) end = json.size();
        const std::string line = json.substr(at, end - at);
        if (json_field(line, "command", &field)) command = field;
        if (json_field(line, "file", &field)) entries.push_back({field, command});
        at = end + 1;
    }
    return entries;
}

// The value of a cache entry NAME:TYPE=VALUE; false when there is none of that type.
bool cache_value(const std::string& cache, const std::string& entry, std::string* value) {
    const std::string start = "\n" + entry + "=";
    size_t at = cache.find(start);
    if (at == std::string::npos) return false;
    at += start.size();
    *value = cache.substr(at, cache.find('\n', at) - at);
    return true;
}

// CMake's truth of an option's value: false for its false constants, true for the rest.
bool cmake_on(std::string value) {
    for (char& c : value) c = char(toupper(static_cast<unsigned char>(c)));
    for (const char* off : {"", "0", "OFF", "NO", "FALSE", "N", "IGNORE", "NOTFOUND"})
        if (value == off) return false;
    return !value.ends_with("-NOTFOUND");
}

// Every compile of the build has -Werror (-DSKYVOLTA_WERROR=OFF, tools/mutate.py's tree:
// none has). The option is declared, so it is in the cache as a BOOL; the library folders
// and the test files are among the compiles. A misspelt option, or the setting that turns
// it into the compiler's flag misspelt, leaves a build without -Werror, and says nothing.
TEST(BuildFlags, ATestBuildCompilesTheProjectWithWarningsAsErrors) {
    const std::string build = SKYVOLTA_BUILD_DIR;
    const std::string cache = file_text(build + "/CMakeCache.txt");
    ASSERT_NE(cache, "") << "no CMakeCache.txt in " << build;
    std::string option;
    ASSERT_TRUE(cache_value(cache, "SKYVOLTA_WERROR:BOOL", &option)) << "no SKYVOLTA_WERROR option in " << build;
    const bool werror = cmake_on(option);

    char top[PATH_MAX];
    ASSERT_NE(realpath((source_folder(__FILE__) + "/../..").c_str(), top), nullptr);
    const std::vector<compile_entry> entries = compile_entries(file_text(build + "/compile_commands.json"));
    bool base = false, tests = false;
    std::string differs;
    for (const compile_entry& e : entries) {
        base = base || e.file.starts_with(std::string(top) + "/base/");
        tests = tests || e.file.starts_with(std::string(top) + "/tests/") || e.file.starts_with(build + "/tests/");
        const bool has = (e.command + " ").find(" -Werror ") != std::string::npos;
        if (has != werror) differs += e.file + "\n";
    }
    EXPECT_TRUE(base) << "no compile of base/ in " << build << "/compile_commands.json";
    EXPECT_TRUE(tests) << "no compile of the tests in " << build << "/compile_commands.json";
    EXPECT_EQ(differs, "") << "compiled " << (werror ? "without" : "with") << " -Werror (SKYVOLTA_WERROR=" << option
                           << ")";
}

}  // namespace
