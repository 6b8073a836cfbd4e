// The renderer's logs and dumps go through the user-file door: a folder where the switch
// names the file is refused with one line and left as it was, and a log to which nothing
// could be written (a full disk: no byte may be written) leaves no file. Most are opened
// once per process, so each runs in a child that opens it, writes to it and ends.
#include "base/rom_files.h"
#include "board/board_memory.h"
#include "board/game_state_ram.h"
#include "board/wram.h"
#include "render/frame_render.h"
#include "render/model_diagnostics.h"
#include "render/quad_geometry.h"
#include "render/renderer_switches.h"
#include "render/texture_cache.h"
#include "tests/render/texture_test_rom.h"
#include "tests/support/door_traps.h"
#include "tests/support/gl_test_window.h"
#include "tests/support/test_files.h"

#include <gtest/gtest.h>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

namespace {

struct render_log {
    const char* name;
    const char* switch_name;
    const char* tag;
};
const render_log render_logs[] = {
    {"budget", "ENG_TEX_BUDGETLOG", "[TEX]"},     {"caplog", "ENG_TEX_CAPLOG", "[TEX]"},
    {"blink", "SKYVOLTA_BLINKLOG", "[BLINK]"},    {"track", "SKYVOLTA_TRACK_MODELS", "[TRACK]"},
    {"dist", "SKYVOLTA_DIST_DUMP", "[DIST]"},     {"seam", "SKYVOLTA_SEAMDUMP", "[3D]"},
};

GLuint log_fetch(int u, int v, int w, int h) {
    float su, sv, ou, ov;
    return texture_fetch(u, v, w, h, 0, 3, 0, &su, &sv, &ou, &ov);
}

// One quad of model 1 with three near corners, painted while the seam test is on.
void seam_quad_paint() {
    static quad_record q;
    q = quad_record{};
    q.near_count = 3;
    q.model_code = 1;
    const int corners[3][2] = {{100, 100}, {200, 100}, {100, 200}};
    for (int k = 0; k < 3; k++) {
        q.near[k].sx = corners[k][0];
        q.near[k].sy = corners[k][1];
        q.near[k].z = 100;
    }
    seam_test_parse("9999");
    frame_paint(&q, 1, nullptr, frame_draw_context());
}

TEST(RenderLogs, AFolderIsRefusedAndALogThatGotNothingLeavesNoFile) {
    for (const render_log& log : render_logs) {
        SCOPED_TRACE(log.name);
        std::string dir = temp_dir_make("renderlog"), path = dir + "/log.txt";
        std::string env = std::string("RENDER_LOG_WRITER=") + log.name + " " + log.switch_name + "='" + path + "'";
        std::string out;
        ASSERT_TRUE(door_trap_set(door_trap::folder, path));
        ASSERT_EQ(test_child_run(env, "RenderLogs.WriterChild", &out), 0) << out;
        EXPECT_EQ(door_trap_check(door_trap::folder, path, log.tag, out), "");
        rmdir(path.c_str());

        ASSERT_EQ(test_child_run("RENDER_LOG_FULL=1 " + env, "RenderLogs.WriterChild", &out), 0) << out;
        EXPECT_EQ(file_size(path), -1) << "a log that got nothing stays behind";
        EXPECT_EQ(count_of(out, std::string(log.tag) + " cannot write " + path + ": File too large\n"), 1) << out;
        temp_dir_remove(dir);
    }
}

// The cap log: a line (u v w h bank palette cap) for each lookup of a texture baked above
// 256 a side, whether it was baked then or found, and none for one at 256.
TEST(RenderLogs, TheCapLogHasALineForEachLookupAbove256) {
    std::string dir = temp_dir_make("caplog"), path = dir + "/cap.txt", out;
    ASSERT_EQ(test_child_run("RENDER_LOG_WRITER=caplog ENG_TEX_CAPLOG='" + path + "'", "RenderLogs.WriterChild", &out),
              0)
        << out;
    EXPECT_EQ(file_text(path), "0 0 300 300 0 3 512\n0 0 300 300 0 3 512\n");
    temp_dir_remove(dir);
}

// Opens the log RENDER_LOG_WRITER names and writes a line to it; with RENDER_LOG_FULL no
// byte can be written to a file from then on, to the end of the process.
TEST(RenderLogs, WriterChild) {
    if (!test_child()) GTEST_SKIP() << "run by RenderLogs.AFolderIsRefusedAndALogThatGotNothingLeavesNoFile";
    const std::string writer = getenv("RENDER_LOG_WRITER");
    if (writer == "budget" || writer == "caplog" || writer == "seam") {
        ASSERT_TRUE(gl_test_window());
        texture_test_rom_fill();
        texture_test_palette_fill();
        tex_cache_start_state();
    }
    board_memory_clear();
    if (getenv("RENDER_LOG_FULL")) {
        // Undone only after the logs close at exit, whose handlers are set up later.
        static file_size_limit full(0);
    }
    if (writer == "budget") {
        tex_budget_set(1000, 1000000);
        engine_frame_counter = 1;
        log_fetch(0, 0, 300, 300);
        engine_frame_counter = 2;  // the next frame's first fetch logs the last one's bakes
        log_fetch(0, 16, 20, 20);
    } else if (writer == "caplog") {
        tex_resolution_tier = 512;
        log_fetch(0, 0, 300, 300);  // baked
        log_fetch(0, 0, 300, 300);  // found
        log_fetch(0, 512, 20, 20);  // at 256: no line
    } else if (writer == "blink") {
        blink_log_open();
        model_diagnostics_reset();
    } else if (writer == "track") {
        const uint32_t* saved = point_rom;
        point_rom = nullptr;  // the list alone: nothing to draw
        track_models_log(0x50, 1, 2, 3);
        point_rom = saved;
        model_diagnostics_reset();
    } else if (writer == "dist") {
        setenv("SKYVOLTA_DIST_FRAME", "0", 1);
        host_frame = 0;
        if (dist_dump_open()) fputs("F 0 0\n", dist_dump_file());  // as the frame's line goes
        model_diagnostics_reset();
    } else if (writer == "seam") {
        renderer_switches.seamdump = getenv("SKYVOLTA_SEAMDUMP");
        seam_quad_paint();
    }
}

}  // namespace
