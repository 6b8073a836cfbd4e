// The pacing's window ops as start-up installs them: vsync is on exactly when SDL takes a
// swap interval of 1 for the window's context, and the mode line says which. The loop's
// event step, one event at a time, the keyboard's free camera and the picture's clear
// colour.
#include "host/frame_pacing.h"
#include "host/main_loop.h"

#include "base/run_flags.h"
#include "board/board_memory.h"
#include "board/bus.h"
#include "board/game_state_ram.h"
#include "board/palette_mixer.h"
#include "board/wram_cell.h"
#include "host/diagnostics/framedump.h"
#include "host/files/flight_recorder.h"
#include "host/game_access/host_ram.h"
#include "host/game_access/level_jump.h"
#include "host/input/pads.h"
#include "host/menu/gui_backend.h"
#include "host/menu/menu.h"
#include "render/gl_window.h"
#include "render/renderer_switches.h"
#include "tests/support/gl_test_window.h"
#include "tests/support/screen_harness.h"
#include "tests/support/synth_framedump.h"
#include "tests/support/test_files.h"
#include "tests/support/virtual_pads.h"

#include <SDL.h>
#include <gtest/gtest.h>
#include <cstdlib>
#include <string>
#include <unistd.h>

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

// The start-up line gives the display's rate as ENG_DISPLAY_HZ says (SDL's offscreen
// driver reports none); ENG_FPS fixes the picture rate (said on its own line), and the
// window's presents swap that window.
TEST(MainLoopPacing, DisplayRateAndFixedPictureRateAtStartUp) {
    ASSERT_TRUE(gl_test_window());
    // A menu or window case may have left its own context current.
    ASSERT_EQ(SDL_GL_MakeCurrent(gl_engine_window, gl_engine_context), 0) << SDL_GetError();
    const pacing_record saved = pacing;
    const pacing_ops saved_io = pacing_io;
    const struct {
        const char* display_hz;  // ENG_DISPLAY_HZ
        const char* fps;         // ENG_FPS, null: unset
        std::string line;
        bool fixed;
    } rows[] = {
        {"75", nullptr, "[HOST] display 75 Hz, timer-paced at 59.906 Hz\n", false},
        {"75", "30",
         "[HOST] pictures: locked at 30 pictures/s (game 59.906 Hz)\n"
         "[HOST] display 75 Hz, locked at 30 pictures/s (game 59.906 Hz)\n",
         true},
        {"75", "0",
         "[HOST] pictures: Auto: the display's 75 pictures/s, vsync (game 59.906 Hz)\n"
         "[HOST] display 75 Hz, Auto: the display's 75 pictures/s, vsync (game 59.906 Hz)\n",
         true},
        // No whole rate (30 past 2^32, text, a number with more after it) is refused with
        // the switches' line and fixes nothing: never a wrapped 30, nor text as 0 (Auto).
        {"75", "4294967326",
         "[ENV] ENG_FPS=\"4294967326\" is no whole number from 0 to 240 -- ignored\n"
         "[HOST] display 75 Hz, timer-paced at 59.906 Hz\n",
         false},
        {"75", "abc",
         "[ENV] ENG_FPS=\"abc\" is no whole number from 0 to 240 -- ignored\n"
         "[HOST] display 75 Hz, timer-paced at 59.906 Hz\n",
         false},
        {"75", "30fps",
         "[ENV] ENG_FPS=\"30fps\" is no whole number from 0 to 240 -- ignored\n"
         "[HOST] display 75 Hz, timer-paced at 59.906 Hz\n",
         false},
    };
    setenv("SKYVOLTA_VSYNC", "0", 1);
    for (const auto& r : rows) {
        SCOPED_TRACE(testing::Message() << r.display_hz << " Hz, ENG_FPS " << (r.fps ? r.fps : "unset"));
        setenv("ENG_DISPLAY_HZ", r.display_hz, 1);
        if (r.fps) setenv("ENG_FPS", r.fps, 1); else unsetenv("ENG_FPS");
        pacing = pacing_record{};
        testing::internal::CaptureStderr();
        pacing_init(gl_engine_window);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), r.line);
        EXPECT_EQ(pacing.rate_fixed, r.fixed);
        SDL_ClearError();
        pacing_io.present();
        EXPECT_STREQ(SDL_GetError(), "") << "the present swaps the window it was given";
    }
    unsetenv("SKYVOLTA_VSYNC");
    unsetenv("ENG_DISPLAY_HZ");
    unsetenv("ENG_FPS");
    SDL_GL_SetSwapInterval(0);
    pacing = saved;
    pacing_io = saved_io;
}

// One event through the loop's event step, in a child without a GUI (the menu then takes
// no event): the viewer's keys stop at model 1 going back and do nothing without a model;
// keys 1-4 and G ask for a course (G the one being raced), P and the controller's Start
// pause; Start is the game's unless racing or paused, and with the menu open.
struct loop_event_row {
    const char* name;
    uint32_t type;     // SDL_KEYDOWN, SDL_CONTROLLERBUTTONDOWN or SDL_QUIT
    int code;          // the key's SDL_Keycode or the controller's button
    long viewer;       // the model viewer's code before
    bool paused, racing, menu;
    int course;        // the course being raced (G)
    long viewer_after;
    bool paused_after, menu_after, running_after;
    int level;         // the course asked for, -1 none
    bool advanced;
    int32_t state_after;  // the game state the next frame step imports
};

const loop_event_row LOOP_EVENTS[] = {
    {"Left steps back", SDL_KEYDOWN, SDLK_LEFT, 2, false, false, false, 0, 1, false, false, true, -1, false, 0},
    {"Comma at model 1 stays", SDL_KEYDOWN, SDLK_COMMA, 1, false, false, false, 0, 1, false, false, true, -1, false, 0},
    {"Period steps on", SDL_KEYDOWN, SDLK_PERIOD, 1, false, false, false, 0, 2, false, false, true, -1, false, 0},
    {"Right without a model", SDL_KEYDOWN, SDLK_RIGHT, 0, false, false, false, 0, 0, false, false, true, -1, false, 0},
    {"1 leaves the viewer", SDL_KEYDOWN, SDLK_1, 5, false, false, false, 0, 0, false, false, true, 0, false,
     STATE_STAGE_START},
    {"3 is novice 2", SDL_KEYDOWN, SDLK_3, 0, false, false, false, 0, 0, false, false, true, 2, false, STATE_STAGE_START},
    {"4 is advanced 3", SDL_KEYDOWN, SDLK_4, 0, false, false, false, 0, 0, false, false, true, 3, true, STATE_STAGE_START},
    {"G on course 2", SDL_KEYDOWN, SDLK_g, 0, false, false, false, 2, 0, false, false, true, 2, false, STATE_STAGE_START},
    {"G on course 3", SDL_KEYDOWN, SDLK_g, 0, false, false, false, 3, 0, false, false, true, 3, true, STATE_STAGE_START},
    {"T forces the title", SDL_KEYDOWN, SDLK_t, 0, false, false, false, 0, 0, false, false, true, -1, false, 6},
    {"P pauses", SDL_KEYDOWN, SDLK_p, 0, false, false, false, 0, 0, true, false, true, -1, false, 0},
    {"P resumes", SDL_KEYDOWN, SDLK_p, 0, true, false, false, 0, 0, false, false, true, -1, false, 0},
    {"L while paused", SDL_KEYDOWN, SDLK_l, 0, true, false, false, 0, 0, true, false, true, -1, false, 0},
    {"Escape opens the menu", SDL_KEYDOWN, SDLK_ESCAPE, 0, false, false, false, 0, 0, false, true, true, -1, false, 0},
    {"Escape in the menu quits", SDL_KEYDOWN, SDLK_ESCAPE, 0, false, false, true, 0, 0, false, true, false, -1, false, 0},
    {"Backspace closes it", SDL_KEYDOWN, SDLK_BACKSPACE, 0, false, false, true, 0, 0, false, false, true, -1, false, 0},
    {"Backspace without it", SDL_KEYDOWN, SDLK_BACKSPACE, 0, false, false, false, 0, 0, false, false, true, -1, false, 0},
    {"key up", SDL_KEYUP, SDLK_ESCAPE, 0, false, false, false, 0, 0, false, false, true, -1, false, 0},
    {"quit", SDL_QUIT, 0, 0, false, false, false, 0, 0, false, false, false, -1, false, 0},
    {"right stick", SDL_CONTROLLERBUTTONDOWN, SDL_CONTROLLER_BUTTON_RIGHTSTICK, 0, false, false, false, 0, 0, false, true,
     true, -1, false, 0},
    {"Start is the game's", SDL_CONTROLLERBUTTONDOWN, SDL_CONTROLLER_BUTTON_START, 0, false, false, false, 0, 0, false,
     false, true, -1, false, 0},
    {"Start while racing", SDL_CONTROLLERBUTTONDOWN, SDL_CONTROLLER_BUTTON_START, 0, false, true, false, 0, 0, true,
     false, true, -1, false, 0},
    {"Start while paused", SDL_CONTROLLERBUTTONDOWN, SDL_CONTROLLER_BUTTON_START, 0, true, false, false, 0, 0, false,
     false, true, -1, false, 0},
    {"Start under the menu", SDL_CONTROLLERBUTTONDOWN, SDL_CONTROLLER_BUTTON_START, 0, true, true, true, 0, 0, true,
     true, true, -1, false, 0},
    {"A while paused", SDL_CONTROLLERBUTTONDOWN, SDL_CONTROLLER_BUTTON_A, 0, true, false, false, 0, 0, true, false, true,
     -1, false, 0},
    {"right stick released", SDL_CONTROLLERBUTTONUP, SDL_CONTROLLER_BUTTON_RIGHTSTICK, 0, false, false, false, 0, 0,
     false, false, true, -1, false, 0},
    {"Start released", SDL_CONTROLLERBUTTONUP, SDL_CONTROLLER_BUTTON_START, 0, true, true, false, 0, 0, true, false,
     true, -1, false, 0},
};

TEST(LoopEvents, EachEventDoesItsOneThing) {
    std::string out;
    EXPECT_EQ(test_child_run("", "LoopEvents.EventsWithoutAGuiChild", &out), 0) << out;
}

TEST(LoopEvents, EventsWithoutAGuiChild) {
    if (!test_child()) GTEST_SKIP() << "run by LoopEvents.EachEventDoesItsOneThing";
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_EVENTS), 0) << SDL_GetError();
    ASSERT_FALSE(gui_ready());
    for (const loop_event_row& r : LOOP_EVENTS) {
        SCOPED_TRACE(r.name);
        board_memory_clear();
        w_cell_set(W_GAME_STATE, r.racing ? STATE_GAMEPLAY : 0);
        w_cell_set(W_GAME_SUB_STATE, r.racing ? SUB_RACING : 0);
        w_cell_set(W_COURSE_NUMBER, r.course);
        model_viewer.code = r.viewer;
        paused = r.paused;
        if (menu_is_open() != r.menu) toggle_menu();
        level_jump = level_jump_record{};
        run_flag = 1;
        SDL_Event e{};
        e.type = r.type;
        if (r.type == SDL_KEYDOWN || r.type == SDL_KEYUP) e.key.keysym.sym = r.code;
        if (r.type == SDL_CONTROLLERBUTTONDOWN || r.type == SDL_CONTROLLERBUTTONUP) e.cbutton.button = uint8_t(r.code);
        ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
        testing::internal::CaptureStdout();
        events_poll();
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(model_viewer.code, r.viewer_after);
        EXPECT_EQ(bool(paused), r.paused_after);
        EXPECT_EQ(menu_is_open(), r.menu_after);
        EXPECT_EQ(bool(run_flag), r.running_after);
        EXPECT_EQ(level_jump.state, r.level < 0 ? LEVEL_NONE : LEVEL_REQUESTED);
        if (r.level >= 0) {
            EXPECT_EQ(level_jump.course, r.level);
            EXPECT_EQ(level_jump.advanced, r.advanced);
        }
        EXPECT_EQ(bus_read32(WRAM_BASE + W_GAME_STATE), r.state_after);
    }
}

// L turns the level view on and off; F9 starts a recording and stops it.
TEST(LoopEvents, LevelViewAndRecorderKeysChild) {
    if (!test_child()) GTEST_SKIP() << "run by LoopEvents.LevelViewAndRecorderKeys";
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_EVENTS), 0) << SDL_GetError();
    const std::string dir = temp_dir_make("loopkeys");
    ASSERT_EQ(chdir(dir.c_str()), 0);
    board_memory_clear();
    auto press = [](SDL_Keycode key) {
        SDL_Event e{};
        e.type = SDL_KEYDOWN;
        e.key.keysym.sym = key;
        ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
        events_poll();
    };
    const bool view = level_view;
    press(SDLK_l);
    EXPECT_NE(level_view, view);
    press(SDLK_l);
    EXPECT_EQ(level_view, view);
    ASSERT_FALSE(recording_active());
    press(SDLK_F9);
    EXPECT_TRUE(recording_active());
    press(SDLK_F9);
    EXPECT_FALSE(recording_active());
    ASSERT_EQ(chdir("/"), 0);
    temp_dir_remove(dir);
}

TEST(LoopEvents, LevelViewAndRecorderKeys) {
    std::string out;
    EXPECT_EQ(test_child_run("", "LoopEvents.LevelViewAndRecorderKeysChild", &out), 0) << out;
}

// A controller plugged in while the loop runs is opened into a slot by the event step, and
// its removal frees the slot.
TEST(LoopEvents, PadsComeAndGoChild) {
    if (!test_child()) GTEST_SKIP() << "run by LoopEvents.PadsComeAndGo";
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER), 0) << SDL_GetError();
    testing::internal::CaptureStdout();
    int pad = virtual_pad_attach("Test Pad");
    ASSERT_GE(pad, 0) << SDL_GetError();
    events_poll();
    EXPECT_NE(pad_slots[0].controller, nullptr);
    ASSERT_EQ(SDL_JoystickDetachVirtual(pad), 0) << SDL_GetError();
    events_poll();
    EXPECT_EQ(pad_slots[0].controller, nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "  [PAD] 0: Test Pad\n  [PAD] 0 removed\n");
}

TEST(LoopEvents, PadsComeAndGo) {
    std::string out;
    EXPECT_EQ(test_child_run("", "LoopEvents.PadsComeAndGoChild", &out), 0) << out;
}

// The free camera of the perspective preview (no map view): each key moves its one
// axis by 100 units a step, 1000 with the left Shift, whatever the step's time.
TEST(LoopKeyboardCamera, EachKeyMovesItsAxis) {
    const struct {
        SDL_Scancode key;
        bool shift;
        float x, y, z;
    } rows[] = {
        {SDL_SCANCODE_D, false, 100, 0, 0},     {SDL_SCANCODE_A, false, -100, 0, 0},
        {SDL_SCANCODE_Q, false, 0, 100, 0},     {SDL_SCANCODE_E, true, 0, -1000, 0},
        {SDL_SCANCODE_W, false, 0, 0, 100},     {SDL_SCANCODE_S, true, 0, 0, -1000},
        {SDL_SCANCODE_UNKNOWN, true, 0, 0, 0},
    };
    const free_camera_state saved = free_camera;
    for (const auto& r : rows) {
        SCOPED_TRACE(SDL_GetScancodeName(r.key));
        uint8_t keys[SDL_NUM_SCANCODES] = {};
        keys[r.key] = 1;
        keys[SDL_SCANCODE_LSHIFT] = r.shift;
        free_camera = free_camera_state{};
        keyboard_camera_step(keys, 0.5, false);
        EXPECT_EQ(free_camera.x, r.x);
        EXPECT_EQ(free_camera.y, r.y);
        EXPECT_EQ(free_camera.z, r.z);
        keyboard_camera_step(keys, 0.5, true);
        EXPECT_EQ(free_camera.x, r.x) << "the menu open: no step";
    }
    free_camera = saved;
}

// The picture is cleared to the mixer's background colour; while the board has set none
// the first two frames are dark blue, and the seam test's undrawn pixels are magenta.
// A frame dump's background stands for the board's.
TEST(LoopClearColour, MixerBackgroundOrDarkBlueAtFirst) {
    const struct {
        uint8_t r, g, b;
        uint32_t frame;
        bool seam;
        float want[3];
    } rows[] = {
        {0, 0, 0, 1, false, {0, 0, 0.1f}},
        {0, 0, 0, 2, false, {0, 0, 0}},
        {51, 0, 0, 0, false, {0.2f, 0, 0}},
        {0, 51, 0, 1, false, {0, 0.2f, 0}},
        {0, 0, 255, 0, false, {0, 0, 1}},
        {0, 0, 0, 0, true, {1, 0, 1}},
    };
    screen_start();
    for (const auto& r : rows) {
        SCOPED_TRACE(testing::Message() << int(r.r) << "," << int(r.g) << "," << int(r.b) << " frame " << r.frame
                                        << (r.seam ? " seam test" : ""));
        mixer_registers[MIX_BACKGROUND] = r.r;
        mixer_registers[MIX_BACKGROUND + 1] = r.g;
        mixer_registers[MIX_BACKGROUND + 2] = r.b;
        host_frame = r.frame;
        seam_test.active = r.seam;
        screen_picture();
        seam_test.active = 0;
        GLfloat clear[4] = {};
        glGetFloatv(GL_COLOR_CLEAR_VALUE, clear);
        for (int i = 0; i < 3; i++) EXPECT_FLOAT_EQ(clear[i], r.want[i]) << i;
    }
    // A frame dump shown brings its own background, known once its first frame is drawn.
    const std::string dir = temp_dir_make("dumpclear");
    ASSERT_TRUE(synth_framedump_write(dir, SYNTH_DUMP_FRAME));
    testing::internal::CaptureStdout();
    ASSERT_TRUE(framedump_open(dir.c_str()));
    screen_picture();
    screen_picture();
    testing::internal::GetCapturedStdout();
    GLfloat clear[4] = {};
    glGetFloatv(GL_COLOR_CLEAR_VALUE, clear);
    for (int i = 0; i < 3; i++) EXPECT_FLOAT_EQ(clear[i], SYNTH_DUMP_BACKGROUND[i] / 255.0f) << i;
    framedump_close();
    temp_dir_remove(dir);
    host_frame = 0;
}

}  // namespace
