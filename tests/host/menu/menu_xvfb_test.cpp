// The menu's ways in and out on a virtual X display with events pushed into SDL's queue
// and pumped by the main loop's own event step: Escape, a rebind and Escape during it, a
// virtual controller's right-stick click and its Start held, and the start-up toast's
// 480 frames.
#include "base/run_flags.h"
#include "board/board_memory.h"
#include "host/files/settings.h"
#include "host/input/pads.h"
#include "host/main_loop.h"
#include "host/menu/menu.h"
#include "host/menu/menu_input.h"
#include "host/menu/menu_windows.h"
#include "tests/support/menu_driver.h"
#include "tests/support/menu_layout.h"
#include "tests/support/test_files.h"
#include "tests/support/virtual_pads.h"
#include "tests/support/xvfb_rerun.h"

#include <gtest/gtest.h>
#include <imgui.h>
#include <string>
#include <vector>
#include <unistd.h>

namespace {

// Outside Xvfb: runs the case again on a display of its own and passes when it passed there.
#define RUN_UNDER_XVFB(suite_and_name)                                                  \
    if (!xvfb_rerun_child()) {                                                          \
        if (!xvfb_installed()) GTEST_SKIP() << "Xvfb is not installed";                 \
        std::string out;                                                                \
        ASSERT_EQ(xvfb_rerun(suite_and_name, &out), 0) << out;                          \
        return;                                                                         \
    }

class MenuXvfb : public testing::Test {
protected:
    void SetUp() override {
        if (!xvfb_rerun_child()) return;
        dir = temp_dir_make("menuxvfb");
        ASSERT_EQ(chdir(dir.c_str()), 0);
        board_memory_clear();
        run_flag = 1;
        window = gui_window_open(640, 480);
        ASSERT_NE(window, nullptr) << SDL_GetError();
        menu_init(window);
    }
    void TearDown() override {
        if (!window) return;
        gui_window_close(window);
        ASSERT_EQ(chdir("/"), 0);
        temp_dir_remove(dir);
    }
    // One iteration's input steps as the loop runs them windowed.
    static void loop_input_step() {
        events_poll();
        if (!menu_is_open()) menu_start_hold(pad_button_held(SDL_CONTROLLER_BUTTON_START));
    }
    static void key_push(SDL_Scancode key) {
        SDL_Event down = key_event(key, true), up = key_event(key, false);
        SDL_PushEvent(&down);
        SDL_PushEvent(&up);
    }
    SDL_Joystick* pad_attach() {
        EXPECT_EQ(SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER), 0) << SDL_GetError();
        int index = virtual_pad_attach("menu pad");
        EXPECT_GE(index, 0) << SDL_GetError();
        pads_init();
        return pad_slots[0].controller ? SDL_GameControllerGetJoystick(pad_slots[0].controller) : nullptr;
    }
    std::string dir;
    SDL_Window* window = nullptr;
};

TEST_F(MenuXvfb, EscapeOpensTheMenuAndEscapeAgainEndsTheRun) {
    RUN_UNDER_XVFB("MenuXvfb.EscapeOpensTheMenuAndEscapeAgainEndsTheRun");
    ASSERT_STREQ(SDL_GetCurrentVideoDriver(), "x11");
    key_push(SDL_SCANCODE_ESCAPE);
    loop_input_step();
    EXPECT_TRUE(menu_is_open());
    EXPECT_EQ(run_flag, 1);
    key_push(SDL_SCANCODE_BACKSPACE);
    loop_input_step();
    EXPECT_FALSE(menu_is_open()) << "Backspace closes it";
    key_push(SDL_SCANCODE_ESCAPE);
    loop_input_step();
    ASSERT_TRUE(menu_is_open());
    key_push(SDL_SCANCODE_ESCAPE);
    loop_input_step();
    EXPECT_EQ(run_flag, 0);
}

TEST_F(MenuXvfb, RebindTakesTheNextKeyAndEscapeKeepsTheOld) {
    RUN_UNDER_XVFB("MenuXvfb.RebindTakesTheNextKeyAndEscapeKeepsTheOld");
    toggle_menu();
    menu_frame(window);
    click_at(window, CONTROLS_HEADER.x, CONTROLS_HEADER.y);
    click_at(window, PEDAL_BUTTON.x, PEDAL_BUTTON.y);
    EXPECT_EQ(menu.pending_rebind, CONTROL_PEDAL);

    // Escape goes past the menu's filter to the loop: it ends the wait, not the run.
    SDL_Event escape = key_event(SDL_SCANCODE_ESCAPE, true);
    ASSERT_EQ(SDL_PushEvent(&escape), 1);
    events_poll();
    EXPECT_EQ(run_flag, 1);
    EXPECT_TRUE(menu_is_open());
    EXPECT_EQ(menu.pending_rebind, -1);
    EXPECT_EQ(key_bindings[CONTROL_PEDAL], SDL_SCANCODE_SPACE);

    click_at(window, PEDAL_BUTTON.x, PEDAL_BUTTON.y);
    ASSERT_EQ(menu.pending_rebind, CONTROL_PEDAL);
    SDL_Event p = key_event(SDL_SCANCODE_P, true);  // the loop's pause key, taken for the binding
    ASSERT_EQ(SDL_PushEvent(&p), 1);
    events_poll();
    EXPECT_EQ(key_bindings[CONTROL_PEDAL], SDL_SCANCODE_P);
    EXPECT_EQ(menu.pending_rebind, -1) << "one key ends the wait";
    EXPECT_EQ(paused, 0);
    EXPECT_EQ(file_size(dir + "/" + SETTINGS_FILE), -1) << "a rebind alone is not saved";

    menu_frame(window);
    click_at(window, CONTROLS_SAVE.x, CONTROLS_SAVE.y);
    std::vector<uint8_t> file = file_read(dir + "/" + SETTINGS_FILE);
    std::string text(file.begin(), file.end());
    EXPECT_NE(text.find("\nPedal=19\n"), std::string::npos) << text;
}

// With no window manager a fullscreen request leaves the X window as it was while SDL
// takes the screen's size: the window goes back to windowed at the size it has, so the
// picture and the menu bar stay in it, the line says why, and the file keeps windowed
// (and the render size the window's: an exclusive mode that did not take sets none).
TEST_F(MenuXvfb, AFullscreenThatDoesNotTakeKeepsTheWindowItHas) {
    RUN_UNDER_XVFB("MenuXvfb.AFullscreenThatDoesNotTakeKeepsTheWindowItHas");
    SDL_ShowWindow(window);
    for (int i = 0; i < 20; i++) loop_input_step();
    toggle_menu();
    menu_frame(window);
    click_at(window, DISPLAY_HEADER.x, DISPLAY_HEADER.y);
    for (menu_point row : {FULLSCREEN_DESKTOP, FULLSCREEN_EXCLUSIVE}) {
        SCOPED_TRACE(row.y);
        testing::internal::CaptureStderr();
        click_at(window, row.x, row.y);
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_EQ(count_of(said, "[DISPLAY] fullscreen did not take: the window stayed 640x480 -- windowed\n"), 1)
            << said;
        EXPECT_EQ(host_settings.window_mode, 0);
        EXPECT_EQ(host_settings.resolution_w, 0) << "the render size stays the window's";
        EXPECT_EQ(host_settings.resolution_h, 0);
        EXPECT_EQ(SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN, 0u);
        int w = 0, h = 0;
        SDL_GetWindowSize(window, &w, &h);
        EXPECT_EQ(w, 640);
        EXPECT_EQ(h, 480);
        SDL_GL_GetDrawableSize(window, &w, &h);
        EXPECT_EQ(w, 640);
        EXPECT_EQ(h, 480);
        const std::vector<uint8_t> file = file_read(dir + "/" + SETTINGS_FILE);
        EXPECT_NE(std::string(file.begin(), file.end()).find("\nwindow_mode=0\n"), std::string::npos);
    }
}

// A click pressed and released between two of the loop's event steps reaches the menu as
// a press, and the next step lets it go: the button is not held on.
TEST_F(MenuXvfb, AClickWithinOneStepIsReleasedByTheNext) {
    RUN_UNDER_XVFB("MenuXvfb.AClickWithinOneStepIsReleasedByTheNext");
    toggle_menu();
    SDL_Event down{};
    down.type = SDL_MOUSEBUTTONDOWN;
    down.button.button = SDL_BUTTON_LEFT;
    down.button.state = SDL_PRESSED;
    SDL_Event up = down;
    up.type = SDL_MOUSEBUTTONUP;
    up.button.state = SDL_RELEASED;
    ASSERT_EQ(SDL_PushEvent(&down), 1);
    ASSERT_EQ(SDL_PushEvent(&up), 1);
    loop_input_step();
    EXPECT_TRUE(ImGui::GetIO().MouseDown[0]) << "the press is seen in its own step";
    loop_input_step();
    EXPECT_FALSE(ImGui::GetIO().MouseDown[0]);
}

TEST_F(MenuXvfb, RightStickClickTogglesTheMenu) {
    RUN_UNDER_XVFB("MenuXvfb.RightStickClickTogglesTheMenu");
    SDL_Joystick* pad = pad_attach();
    ASSERT_NE(pad, nullptr);
    const bool want[] = {true, false, true};
    for (bool open : want) {
        SDL_JoystickSetVirtualButton(pad, SDL_CONTROLLER_BUTTON_RIGHTSTICK, SDL_PRESSED);
        loop_input_step();
        EXPECT_EQ(menu_is_open(), open);
        SDL_JoystickSetVirtualButton(pad, SDL_CONTROLLER_BUTTON_RIGHTSTICK, SDL_RELEASED);
        loop_input_step();
        EXPECT_EQ(menu_is_open(), open) << "the release changes nothing";
    }
}

TEST_F(MenuXvfb, StartHeldSixtyFramesOpensTheMenuOnce) {
    RUN_UNDER_XVFB("MenuXvfb.StartHeldSixtyFramesOpensTheMenuOnce");
    SDL_Joystick* pad = pad_attach();
    ASSERT_NE(pad, nullptr);
    SDL_JoystickSetVirtualButton(pad, SDL_CONTROLLER_BUTTON_START, SDL_PRESSED);
    testing::internal::CaptureStderr();
    for (int frame = 1; frame <= 59; frame++) loop_input_step();
    EXPECT_FALSE(menu_is_open());
    loop_input_step();
    EXPECT_TRUE(menu_is_open()) << "the 60th frame";
    toggle_menu();
    for (int frame = 0; frame < 100; frame++) loop_input_step();
    EXPECT_FALSE(menu_is_open()) << "still held: the latch keeps it from opening again";
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "[HOST] menu open (Start held)\n");
}

TEST_F(MenuXvfb, ControllerToastShowsForFourHundredEightyFrames) {
    RUN_UNDER_XVFB("MenuXvfb.ControllerToastShowsForFourHundredEightyFrames");
    auto toast_lit = [this] {
        rgb_picture p = gui_window_picture(window);
        int lit = 0;
        for (int y = 480 - 36; y < 480 - 8; y++)
            for (int x = 100; x < 540; x++) lit += p.rgb[(size_t(y) * 640 + size_t(x)) * 3 + 0] != 0;
        return lit;
    };
    controller_toast_show();
    EXPECT_EQ(menu.toast_frames, 0) << "no controller, no toast";
    ASSERT_NE(pad_attach(), nullptr);
    controller_toast_show();
    EXPECT_STREQ(menu.toast_text, "Menu: R3 (right stick click) or hold Start");
    for (int frame = 0; frame < 480; frame++) {
        menu_frame(window);
        if (frame == 0 || frame == 479) {
            EXPECT_GT(toast_lit(), 1000) << frame;
        }
    }
    menu_frame(window);
    EXPECT_EQ(toast_lit(), 0);
}

}  // namespace
