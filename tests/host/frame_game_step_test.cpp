// The loop's game step: the time the game frames take is summed for the run's
// SKYVOLTA_PERF line, and a paused loop runs no game frame.
#include "host/main_loop.h"

#include "board/board_memory.h"
#include "game/flow/game_init.h"
#include "tests/support/synth_rom.h"

#include <gtest/gtest.h>
#include <cstring>

namespace {

double game_seconds_now() {
    double game = 0, render = 0;
    loop_seconds(&game, &render);
    return game;
}

void game_steps(int n) {
    for (int i = 0; i < n; i++) {
        frame_due = 1;
        frame_game_step();
    }
}

TEST(FrameGameStep, TheGameFramesTimeIsSummedAndAPauseAddsNone) {
    board_memory_clear();
    memcpy(program_rom, synth_rom_shared()->program, sizeof program_rom);
    game_init();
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

}  // namespace
