// The README names every key the program answers to: the host's sources (the menu's own
// keys left out: they are the menu's) are scanned for SDL key names, and each key must
// stand, in backquotes, in the key column of a table under "## Playing".
#include "tests/support/test_files.h"

#include <gtest/gtest.h>
#include <cctype>
#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <string>

namespace {

// The README's name of an SDL key (its SDLK_ or SDL_SCANCODE_ name without the prefix),
// "" for one it has no name for.
std::string readme_name(const std::string& sdl) {
    static const std::map<std::string, std::string> names = {
        {"COMMA", ","},          {"PERIOD", "."},          {"LEFT", "Left"},       {"RIGHT", "Right"},
        {"UP", "Up"},            {"DOWN", "Down"},         {"ESCAPE", "Escape"},   {"BACKSPACE", "Backspace"},
        {"RETURN", "Enter"},     {"SPACE", "Space"},       {"EQUALS", "="},        {"MINUS", "-"},
        {"KP_PLUS", "keypad +"}, {"KP_MINUS", "keypad -"}, {"PAGEUP", "Page Up"},  {"PAGEDOWN", "Page Down"},
        {"LSHIFT", "Shift"},     {"RSHIFT", "Shift"},      {"LCTRL", "Ctrl"},      {"RCTRL", "Ctrl"},
    };
    if (auto it = names.find(sdl); it != names.end()) return it->second;
    if (sdl.size() == 1 && std::isalnum(static_cast<unsigned char>(sdl[0])))
        return std::string(1, char(std::toupper(static_cast<unsigned char>(sdl[0]))));
    if (std::regex_match(sdl, std::regex("F[0-9]+"))) return sdl;
    return "";
}

// Every SDL key named in the host's sources outside host/menu/, by the file naming it.
std::map<std::string, std::string> keys_in_host(const std::string& top) {
    static const std::regex key(R"((?:SDLK_|SDL_SCANCODE_)([A-Za-z0-9_]+))");
    std::map<std::string, std::string> found;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(top + "/host")) {
        const std::string path = entry.path().string(), ext = entry.path().extension().string();
        if (!entry.is_regular_file() || (ext != ".cpp" && ext != ".h")) continue;
        if (path.find("/host/menu/") != std::string::npos) continue;
        const std::vector<uint8_t> bytes = file_read(path);
        const std::string text(bytes.begin(), bytes.end());
        for (std::sregex_iterator m(text.begin(), text.end(), key), end; m != end; ++m) {
            const std::string name = (*m)[1];
            if (name != "UNKNOWN" && name != "NUM_SCANCODES") found.emplace(name, entry.path().filename().string());
        }
    }
    return found;
}

// The backquoted names in the first column of the tables under "## Playing".
std::set<std::string> readme_key_cells(const std::string& top) {
    const std::vector<uint8_t> bytes = file_read(top + "/README.md");
    const std::string text(bytes.begin(), bytes.end());
    size_t from = text.find("\n## Playing\n"), to = text.find("\n## ", from + 1);
    std::set<std::string> cells;
    if (from == std::string::npos) return cells;
    static const std::regex row(R"(\n\| ([^|\n]*) \|)"), quoted("`([^`]+)`");
    const std::string part = text.substr(from, to == std::string::npos ? std::string::npos : to - from);
    for (std::sregex_iterator r(part.begin(), part.end(), row), end; r != end; ++r) {
        const std::string cell = (*r)[1];
        for (std::sregex_iterator q(cell.begin(), cell.end(), quoted); q != end; ++q) cells.insert((*q)[1]);
    }
    return cells;
}

TEST(ReadmeKeys, EveryKeyTheHostAnswersToIsInThePlayingTables) {
    const std::string top = source_folder(__FILE__) + "/../..";
    const std::map<std::string, std::string> keys = keys_in_host(top);
    ASSERT_FALSE(keys.empty()) << "no key found under " << top << "/host";
    const std::set<std::string> cells = readme_key_cells(top);
    for (const auto& [sdl, file] : keys) {
        const std::string name = readme_name(sdl);
        EXPECT_FALSE(name.empty()) << sdl << " (" << file << ") has no README name here: give it one";
        if (!name.empty()) {
            EXPECT_TRUE(cells.count(name)) << "`" << name << "` (" << sdl << ", " << file
                                           << ") is in no key column under ## Playing";
        }
    }
}

}  // namespace
