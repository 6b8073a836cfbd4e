// The pacing's window ops as start-up installs them: vsync is on exactly when SDL takes a
// swap interval of 1 for the window's context, and the mode line says which.
#include "host/frame_pacing.h"
#include "host/main_loop.h"
#include "render/gl_window.h"
#include "tests/support/gl_test_window.h"

#include <SDL.h>
#include <gtest/gtest.h>
#include <cstdlib>
#include <string>

namespace {

TEST(MainLoopPacing, VsyncIsOnExactlyWhenSdlTakesTheSwapInterval) {
    ASSERT_TRUE(gl_test_window());
    const pacing_record saved = pacing;
    const pacing_ops saved_io = pacing_io;
    const bool taken = SDL_GL_SetSwapInterval(1) == 0;
    SDL_GL_SetSwapInterval(0);
    setenv("SKYVOLTA_VSYNC", "1", 1);
    testing::internal::CaptureStderr();
    pacing_init(gl_engine_window);
    std::string said = testing::internal::GetCapturedStderr();
    unsetenv("SKYVOLTA_VSYNC");
    EXPECT_EQ(bool(pacing.vsync_active), taken);
    EXPECT_NE(said.find(taken ? " Hz, vsync\n" : " Hz, timer-paced at 59.906 Hz\n"), std::string::npos) << said;
    SDL_GL_SetSwapInterval(0);
    pacing = saved;
    pacing_io = saved_io;
}

}  // namespace
