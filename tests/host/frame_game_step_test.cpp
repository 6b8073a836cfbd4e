// The loop's game step: the time the game frames take is summed for the run's
// SKYVOLTA_PERF line, and a paused loop runs no game frame; a pause and a resume are
// marked in the blink log.
#include "host/main_loop.h"

#include "board/board_memory.h"
#include "game/flow/game_init.h"
#include "render/model_diagnostics.h"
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

// SKYVOLTA_BLINKLOG's log marks each pause and resume with its frame and what pressed it.
TEST(FrameGameStep, PauseAndResumeAreMarkedInTheBlinkLog) {
    game_started();
    const std::string dir = temp_dir_make("blinklog"), path = dir + "/blink.txt";
    setenv("SKYVOLTA_BLINKLOG", path.c_str(), 1);
    blink_log_open();
    unsetenv("SKYVOLTA_BLINKLOG");
    testing::internal::CaptureStdout();
    pause_toggle("P");
    pause_toggle("Start");
    testing::internal::GetCapturedStdout();
    model_diagnostics_reset();  // closes the log
    const std::string log = file_text(path);
    EXPECT_NE(log.find(" P pressed (paused) -----\n"), std::string::npos) << log;
    EXPECT_NE(log.find(" Start pressed (resumed) -----\n"), std::string::npos) << log;
    temp_dir_remove(dir);
}

}  // namespace
