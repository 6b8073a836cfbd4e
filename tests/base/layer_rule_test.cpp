// The layer rule over the whole source tree: a file includes only headers of its own
// folder and of the layers below it. Lowest first: base, board, then render, sound and
// dsp side by side, then the game's services, world, modes and flow, then the host's
// rooms: its access to the game, the user's files, the input devices, diagnostics, the
// menu, and host/ itself (start-up, the main loop, the window) at the top.
#include "tests/support/test_files.h"

#include <gtest/gtest.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

struct layer {
    const char* folder;
    int rank;
};

// Folders of one rank lie side by side: neither includes the other.
constexpr layer LAYERS[] = {
    {"base", 0},          {"board", 1},        {"render", 2},      {"sound", 2},     {"dsp", 2},
    {"game/services", 3}, {"game/world", 4},   {"game/modes", 5},  {"game/flow", 6},
    {"host/game_access", 7}, {"host/files", 8}, {"host/input", 9}, {"host/diagnostics", 10}, {"host/menu", 11},
    {"host", 12},
};

// The layer whose folder holds `path` (a path from the source root), or null.
const layer* layer_of(const std::string& path) {
    for (const layer& l : LAYERS) {
        std::string folder = std::string(l.folder) + "/";
        if (path.compare(0, folder.size(), folder) == 0 && path.find('/', folder.size()) == std::string::npos) return &l;
    }
    return nullptr;
}

// True when a file of folder `from` may include `header` (a path from the source root):
// a header outside the layers (a system or test header) is always allowed.
bool include_allowed(const std::string& from, const std::string& header) {
    const layer* a = layer_of(from);
    const layer* b = layer_of(header);
    if (!a || !b) return true;
    return a == b || b->rank < a->rank;
}

// Every `#include "..."` of the file.
std::vector<std::string> quoted_includes(const std::string& path) {
    std::vector<std::string> found;
    std::ifstream in(path);
    const std::string mark = "#include \"";
    for (std::string line; std::getline(in, line);) {
        size_t at = line.find_first_not_of(" \t");
        if (at == std::string::npos || line.compare(at, mark.size(), mark) != 0) continue;
        size_t end = line.find('"', at + mark.size());
        if (end != std::string::npos) found.push_back(line.substr(at + mark.size(), end - at - mark.size()));
    }
    return found;
}

TEST(LayerRule, TheCheckKnowsTheOrder) {
    const struct {
        const char* from;
        const char* header;
        bool allowed;
    } cases[] = {
        {"board/bus.cpp", "base/run_flags.h", true},
        {"board/bus.cpp", "board/wram.h", true},
        {"base/run_flags.cpp", "board/wram.h", false},
        {"render/frame_render.cpp", "sound/sound_board.h", false},  // side by side
        {"dsp/c25_run.cpp", "render/quad.h", false},
        {"game/services/rom_table.cpp", "dsp/dsp_boot.h", true},
        {"game/services/rom_table.cpp", "game/world/camera.h", false},
        {"game/world/camera.cpp", "game/services/rom_table.h", true},
        {"game/world/camera.cpp", "game/modes/intro_screens.h", false},
        {"game/modes/intro_screens.cpp", "game/world/camera.h", true},
        {"game/modes/intro_screens.cpp", "game/flow/game_init.h", false},
        {"game/flow/game_init.cpp", "game/modes/intro_screens.h", true},
        {"game/flow/game_init.cpp", "host/main_loop.h", false},
        {"game/flow/game_init.cpp", "host/game_access/level_jump.h", false},
        {"host/game_access/level_jump.cpp", "game/services/gameplay_ram.h", true},
        {"host/game_access/level_jump.cpp", "host/game_access/host_ram.h", true},
        {"host/game_access/map_view.cpp", "host/files/settings.h", false},
        {"host/files/replay.cpp", "host/game_access/host_ram.h", true},
        {"host/files/settings.cpp", "host/input/pads.h", false},
        {"host/input/input_update.cpp", "host/files/settings.h", true},
        {"host/input/input_update.cpp", "host/menu/menu.h", false},
        {"host/input/input_update.cpp", "host/diagnostics/trace.h", false},
        {"host/diagnostics/void_log.cpp", "host/files/headless_picture.h", true},
        {"host/diagnostics/void_log.cpp", "host/input/input_update.h", true},
        {"host/diagnostics/offline_tools.cpp", "host/options.h", false},
        {"host/diagnostics/trace.cpp", "host/menu/menu.h", false},
        {"host/menu/menu_settings.cpp", "host/input/input_update.h", true},
        {"host/menu/menu_debug.cpp", "host/diagnostics/trace.h", true},
        {"host/menu/menu.cpp", "host/menu/menu_windows.h", true},
        {"host/menu/menu.cpp", "host/main_loop.h", false},
        {"host/main_loop.cpp", "game/flow/game_init.h", true},
        {"host/main_loop.cpp", "host/menu/menu.h", true},
        {"host/main_loop.cpp", "host/game_access/map_view.h", true},
        {"host/main_loop.cpp", "tests/support/test_files.h", true},
        {"tests/host/menu/menu_test.cpp", "host/menu/menu.h", true},  // the tests lie outside the layers
    };
    for (const auto& c : cases) EXPECT_EQ(include_allowed(c.from, c.header), c.allowed) << c.from << " -> " << c.header;
}

TEST(LayerRule, NoFileIncludesAHigherLayer) {
    namespace fs = std::filesystem;
    const fs::path root = fs::path(source_folder(__FILE__)).parent_path().parent_path();
    std::vector<std::string> upward;
    for (const layer& l : LAYERS) {
        ASSERT_TRUE(fs::is_directory(root / l.folder)) << l.folder;
        for (const fs::directory_entry& e : fs::directory_iterator(root / l.folder)) {
            std::string ext = e.path().extension().string();
            if (!e.is_regular_file() || (ext != ".h" && ext != ".cpp")) continue;
            std::string from = std::string(l.folder) + "/" + e.path().filename().string();
            for (const std::string& header : quoted_includes(e.path().string()))
                if (!include_allowed(from, header)) upward.push_back(from + " -> " + header);
        }
    }
    std::string listed;
    for (const std::string& u : upward) listed += u + "\n";
    EXPECT_TRUE(upward.empty()) << upward.size() << " includes of a higher layer:\n" << listed;
}

// Every source file of the program's folders lies in a layer the rule knows: a new folder
// (a room of the host, a floor of the game) joins the order before it can include
// anything unchecked.
TEST(LayerRule, EverySourceFolderIsALayer) {
    namespace fs = std::filesystem;
    const fs::path root = fs::path(source_folder(__FILE__)).parent_path().parent_path();
    std::vector<std::string> outside;
    for (const char* top : {"base", "board", "render", "sound", "dsp", "game", "host"}) {
        ASSERT_TRUE(fs::is_directory(root / top)) << top;
        for (const fs::directory_entry& e : fs::recursive_directory_iterator(root / top)) {
            std::string ext = e.path().extension().string();
            if (!e.is_regular_file() || (ext != ".h" && ext != ".cpp")) continue;
            std::string path = fs::relative(e.path(), root).generic_string();
            if (!layer_of(path)) outside.push_back(path);
        }
    }
    std::string listed;
    for (const std::string& o : outside) listed += o + "\n";
    EXPECT_TRUE(outside.empty()) << outside.size() << " files outside the layers:\n" << listed;
}

}  // namespace
