// The loop's game step: the time the game frames take is summed for the run's
// SKYVOLTA_PERF line, and a paused loop runs no game frame; a pause and a resume are
// marked in the blink log and reported.
#include "host/main_loop.h"

#include "base/run_flags.h"
#include "board/board_memory.h"
#include "board/sprite_records.h"
#include "board/text_print.h"
#include "game/flow/game_init.h"
#include "render/model_diagnostics.h"
#include "render/model_placement.h"
#include "tests/support/program_run.h"
#include "tests/support/synth_rom.h"
#include "tests/support/test_files.h"

#include <gtest/gtest.h>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

double game_seconds_now() {
    double game = 0, render = 0;
    loop_seconds(&game, &render);
    return game;
}

// A board with the synthetic program, its game initialised.
void game_started() {
    board_memory_clear();
    memcpy(program_rom, synth_rom_shared()->program, sizeof program_rom);
    game_init();
}

void game_steps(int n) {
    for (int i = 0; i < n; i++) {
        frame_due = 1;
        frame_game_step();
    }
}

TEST(FrameGameStep, TheGameFramesTimeIsSummedAndAPauseAddsNone) {
    game_started();
    double before = game_seconds_now();
    game_steps(3);
    double ran = game_seconds_now();
    EXPECT_GT(ran, before);

    testing::internal::CaptureStdout();
    pause_toggle("P");
    game_steps(3);
    EXPECT_EQ(game_seconds_now(), ran) << "paused: no game frame";
    pause_toggle("P");
    testing::internal::GetCapturedStdout();
}

// A step begins the frame's sprite calls and text block draws afresh: what the last frame
// drew is not drawn again.
TEST(FrameGameStep, EachStepStartsItsSpriteAndBlockListsEmpty) {
    game_started();
    paused = 0;
    sprite_call_list_reset();  // this case's one leftover of each, whatever ran before
    tdb_list_clear();
    sprite_call_list_collect(true);
    sprite_call(0, 0x7A5, 11, 22, 0, 1, 1, 0, 0);
    sprite_call_list_collect(false);
    ASSERT_EQ(sprite_call_list_count(), 1);
    text_block_draw(0, 5, 6, 0x3C3C, 3);
    ASSERT_EQ(tdb_list_count(), 1);
    game_steps(1);
    for (int i = 0; i < sprite_call_list_count(); i++) {
        int32_t tile = 0;
        sprite_call_list_get(i, &tile, nullptr, nullptr, nullptr);
        EXPECT_NE(tile, 0x7A5) << i;
    }
    for (int i = 0; i < tdb_list_count(); i++) {
        int column = 0, row = 0, width = 0, height = 0, base = 0, palette = 0;
        tdb_list_get(i, &column, &row, &width, &height, &base, &palette);
        EXPECT_NE(base, 0x3C3C) << i;
    }
}

// SKYVOLTA_BLINKLOG's log marks each pause and resume with its frame and what pressed it;
// a pause also logs the model codes of the last frame, and its report gives the watched
// codes' verdict. Each toggle clears the pause camera's offsets and follows the pause.
TEST(FrameGameStep, PauseAndResumeAreMarkedInTheBlinkLog) {
    game_started();
    const std::string dir = temp_dir_make("blinklog"), path = dir + "/blink.txt";
    setenv("SKYVOLTA_BLINKLOG", path.c_str(), 1);
    blink_log_open();
    unsetenv("SKYVOLTA_BLINKLOG");
    testing::internal::CaptureStderr();
    watch_parse("395-402");
    testing::internal::GetCapturedStderr();
    blink_frame_report(0);
    blink_model_seen(80);
    blink_quads_drawn(80, 3);
    blink_frame_report(1);
    testing::internal::CaptureStdout();
    pause_view.yaw = 30;
    pause_toggle("P");
    EXPECT_TRUE(pause_view.active);
    EXPECT_EQ(pause_view.yaw, 0);
    pause_view.distance = 500;
    pause_toggle("Start");
    EXPECT_FALSE(pause_view.active);
    EXPECT_EQ(pause_view.distance, 0);
    const std::string said = testing::internal::GetCapturedStdout();
    model_diagnostics_reset();  // closes the log
    const std::string log = file_text(path);
    expect_lines_in_order(log, {" P pressed (paused) -----\n", "WATCH-AT-PAUSE f1 ", "CODES f1       80:3  (1 objects)\n",
                                " Start pressed (resumed) -----\n"});
    EXPECT_EQ(count_of(log, "CODES f"), 1) << "a resume lists no codes: " << log;
    expect_lines_in_order(said, {"[POS] PAUSED ", "      watch   codes 395..402 on frame ", "[POS] RESUMED "});
    temp_dir_remove(dir);
}

}  // namespace
