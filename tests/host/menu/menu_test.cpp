// The menu in an 800 x 720 window on Mesa (SDL's offscreen driver), driven by clicks and
// keys as the main loop hands them over: File's actions, the Display settings and their
// save, the free-play box, the level and ending jumps, the course map, the flight
// recorder, the list windows and the toast.
#include "base/run_flags.h"
#include "base/user_files.h"
#include "board/board_memory.h"
#include "board/bus.h"
#include "board/eeprom_settings.h"
#include "board/game_state_ram.h"
#include "board/sprite_records.h"
#include "board/text_print.h"
#include "board/wram_cell.h"
#include "game/services/flight_ram.h"
#include "game/services/probe_ram.h"
#include "host/files/display_settings.h"
#include "host/files/flight_recorder.h"
#include "host/files/settings.h"
#include "host/game_access/host_ram.h"
#include "host/game_access/level_jump.h"
#include "host/game_access/map_view.h"
#include "host/input/input_update.h"
#include "host/main_loop.h"
#include "host/menu/gui_backend.h"
#include "host/menu/menu.h"
#include "host/menu/menu_windows.h"
#include "render/pick_lists.h"
#include "render/renderer_switches.h"
#include "sound/audio_output.h"
#include "tests/support/menu_driver.h"
#include "tests/support/menu_layout.h"
#include "tests/support/screen_harness.h"
#include "tests/support/start_settings.h"
#include "tests/support/test_files.h"

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

const menu_state initial_menu = menu;

class Menu : public testing::Test {
protected:
    void SetUp() override {
        dir = temp_dir_make("menu");
        ASSERT_EQ(chdir(dir.c_str()), 0);
        unsetenv("SKYVOLTA_MENU_OPEN");
        board_memory_clear();
        menu = initial_menu;
        host_settings = start_host_settings;
        display_modes.count = 0;
        run_flag = 1;
        master_volume_set(1.0f);
        level_jump = level_jump_record{LEVEL_NONE, 0, false, 0, 0, false, false, 0, -1};
        map_view_switch_off();
        object_list_build(nullptr, 0);  // no frame drawn yet: the pick lists are empty
        billboard_list_build(nullptr, 0);
        window = gui_window_open(800, 720);
        ASSERT_NE(window, nullptr) << SDL_GetError();
        menu_init(window);
    }
    void TearDown() override {
        recording_stop();
        user_file_rename = rename;
        gui_window_close(window);
        menu = initial_menu;  // closed: the input of the tests that follow reaches the board
        ASSERT_EQ(chdir("/"), 0);
        temp_dir_remove(dir);
    }
    bool open_and_click(menu_point header, menu_point item) {
        click_at(window, header.x, header.y);
        return click_at(window, item.x, item.y);
    }
    std::string settings_text() { return file_text(dir + "/" + SETTINGS_FILE); }
    // The text a drop-down draws in one GUI frame, as the GUI's log gives it (a line per
    // row; rows outside the window are not drawn). The log ends at the end of the first
    // window that closes, and goes to the clipboard hook: kept here.
    std::string drop_down_text(void (*draw)(SDL_Window*, bool*)) {
        static std::string logged;
        logged.clear();
        ImGuiIO& io = ImGui::GetIO();
        auto keep = io.SetClipboardTextFn;
        io.SetClipboardTextFn = [](void*, const char* text) { logged += text; };
        gui_input_begin();
        gui_frame_begin();
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(io.DisplaySize);  // no row clipped away
        ImGui::Begin("drop-down");
        ImGui::LogToClipboard();
        bool quit = false;
        draw(window, &quit);
        ImGui::LogFinish();
        ImGui::End();
        gui_render();
        io.SetClipboardTextFn = keep;
        return logged;
    }
    void menu_frames_run(int n) {
        for (int i = 0; i < n; i++) menu_frame(window);
    }

    std::string dir;
    SDL_Window* window = nullptr;
};

TEST_F(Menu, FileActions) {
    test_switch_set(false);
    toggle_menu();
    menu_frame(window);
    EXPECT_FALSE(open_and_click(FILE_HEADER, TEST_MODE));
    EXPECT_EQ(test_switch_state(), 1);
    EXPECT_FALSE(menu_is_open()) << "the test switch closes the menu";
    test_switch_set(false);

    input.service_hold = 0;
    toggle_menu();
    menu_frame(window);
    EXPECT_FALSE(open_and_click(FILE_HEADER, SERVICE_BUTTON));
    EXPECT_EQ(input.service_hold, SERVICE_HOLD_FRAMES);
    EXPECT_FALSE(menu_is_open()) << "the service button closes the menu";
    input.service_hold = 0;

    toggle_menu();
    menu_frame(window);
    EXPECT_TRUE(open_and_click(FILE_HEADER, EXIT));
    EXPECT_FALSE(restart_requested());

    menu = initial_menu;
    menu_frame(window);  // closed: the File drop-down closes too
    toggle_menu();
    menu_frame(window);
    EXPECT_TRUE(open_and_click(FILE_HEADER, RESTART));
    EXPECT_TRUE(restart_requested());
}

TEST_F(Menu, PictureRateArrowsWrapAndSave) {
    const struct {
        int rate, direction, want;
    } cases[] = {{240, 1, 0}, {0, -1, 240}, {0, 1, 24}, {60, 1, 75}, {61, 1, 24}, {61, -1, 240}};
    for (const auto& c : cases) EXPECT_EQ(frame_rate_step(c.rate, c.direction), c.want) << c.rate;

    host_settings.frame_rate = 240;
    toggle_menu();
    menu_frame(window);
    open_and_click(DISPLAY_HEADER, RATE_UP);
    EXPECT_EQ(host_settings.frame_rate, 0);
    EXPECT_NE(settings_text().find("frame_rate=0\n"), std::string::npos) << "an arrow saves the file";
    click_at(window, RATE_DOWN.x, RATE_DOWN.y);
    EXPECT_EQ(host_settings.frame_rate, 240);
    EXPECT_NE(settings_text().find("frame_rate=240\n"), std::string::npos);
}

TEST_F(Menu, WideModeTurnsWidescreenOnUnlessStretched) {
    const struct {
        int aspect, widescreen, w, h, want;
    } cases[] = {
        {1, 0, 1920, 1080, 1},  // 4:3 picture, a 16:9 mode: widescreen on
        {0, 0, 1920, 1080, 0},  // stretched: stays off
        {1, 0, 1280, 960, 0},   // a 4:3 mode
        {1, 0, 0, 0, 0},        // native
        {3, 0, 2560, 1080, 1},
        {1, 0, 1400, 1000, 0},  // 1.4 itself is not wide
        {1, 0, 1401, 1000, 1},
        {1, 0, 1399, 1000, 0},
        {1, 0, 1920, 0, 0},     // no height: no ratio
    };
    for (const auto& c : cases) {
        host_settings.aspect = c.aspect;
        host_settings.widescreen = c.widescreen;
        resolution_choose(window, c.w, c.h);
        EXPECT_EQ(host_settings.widescreen, c.want) << c.w << "x" << c.h << " aspect " << c.aspect;
        EXPECT_EQ(host_settings.resolution_w, c.w);
        EXPECT_EQ(host_settings.resolution_h, c.h);
    }
    EXPECT_EQ(display_modes.count, 0) << "a window that is not exclusive keeps its list";

    // Exclusive fullscreen takes the choice at once: the window goes fullscreen in the
    // display's closest mode and the list becomes the display's own.
    host_settings.window_mode = 2;
    resolution_choose(window, 800, 600);
    EXPECT_GT(display_modes.count, 0);
    EXPECT_EQ(host_settings.window_mode, 2);
    EXPECT_TRUE(SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN);
}

// The Display drop-down in the 800 x 720 window: the render size (the window's when
// native), its aspect, the widescreen note while the width drawn is not the one chosen,
// the HUD box and switch while widescreen is on, and the rate's label.
TEST_F(Menu, DisplayDropDownSaysWhatItRenders) {
    const struct {
        int widescreen, wide_hud, w, h, rate;
        const char *rendering, *hud, *rate_label;
    } cases[] = {
        {0, 0, 0, 0, 0, "\nRendering 800 x 720  5:4\n", nullptr, "[ < ] Auto (default: the display's rate) [ > ]"},
        {0, 1, 1280, 720, 60, "\nRendering 1280 x 720  16:9\n", nullptr, "[ < ] 60 fps (one per game frame) [ > ]"},
        {1, 0, 640, 480, 144, "\nRendering 534 x 480  5:4  (widescreen)\n", "\n[ ] Widescreen HUD: original (centre)\n",
         "[ < ] 144 fps [ > ]"},
        {1, 1, 800, 720, 24, "\nRendering 800 x 720  5:4\n", "\n[x] Widescreen HUD: at the corners\n", "[ < ] 24 fps [ > ]"},
        {1, 1, 0, 0, 240, "\nRendering 800 x 720  5:4\n", "\n[x] Widescreen HUD: at the corners\n", "[ < ] 240 fps [ > ]"},
    };
    for (const auto& c : cases) {
        host_settings.widescreen = c.widescreen;
        host_settings.wide_hud = c.wide_hud;
        host_settings.resolution_w = c.w;
        host_settings.resolution_h = c.h;
        host_settings.frame_rate = c.rate;
        renderer_switches.hud_centre = -1;
        const std::string text = drop_down_text(display_menu);
        const std::string where = std::to_string(c.w) + "x" + std::to_string(c.h) + " wide " + std::to_string(c.widescreen);
        EXPECT_NE(text.find(std::string(c.rendering) + "  window 800 x 720 px\n"), std::string::npos) << where << "\n" << text;
        EXPECT_NE(text.find(c.rate_label), std::string::npos) << where << "\n" << text;
        EXPECT_NE(text.find(c.widescreen ? "[x] Widescreen: ON" : "[ ] Widescreen: OFF"), std::string::npos) << where;
        if (c.hud) {
            EXPECT_NE(text.find(c.hud), std::string::npos) << where << "\n" << text;
            EXPECT_EQ(renderer_switches.hud_centre, !c.wide_hud) << where;
        } else {
            EXPECT_EQ(text.find("Widescreen HUD"), std::string::npos) << where;
            EXPECT_EQ(renderer_switches.hud_centre, -1) << where << ": the switch is the HUD box's only while widescreen";
        }
        EXPECT_FALSE(menu.display_changed) << where << ": drawing changes nothing";
        std::string rows = "\nNative (window size)\n";
        for (int i = 0; i < display_modes.count; i++) {
            const display_mode_entry& m = display_modes.modes[i];
            rows += std::to_string(m.w) + " x " + std::to_string(m.h) + "  " + aspect_name(m.w, m.h) + "\n";
        }
        EXPECT_NE(text.find(rows + "Aspect ratio"), std::string::npos) << where << ": a row per mode\n" << text;
    }
}

// The window mode and the aspect are the rows marked; the aspect rows say so when
// widescreen overrides them.
TEST_F(Menu, DisplayDropDownMarksTheModeAndAspect) {
    for (int mode = 0; mode < 2; mode++)
        for (int aspect = 0; aspect < ASPECT_ROWS; aspect++) {
            host_settings.window_mode = mode;
            host_settings.aspect = aspect;
            host_settings.widescreen = aspect & 1;
            const std::string text = drop_down_text(display_menu);
            const std::string modes[] = {"Windowed", "Fullscreen (desktop)", "Fullscreen (exclusive)"};
            for (int m = 0; m < 3; m++)
                EXPECT_NE(text.find(std::string(m == mode ? "(x) " : "( ) ") + modes[m] + "\n"), std::string::npos)
                    << mode << "\n" << text;
            for (int a = 0; a < ASPECT_ROWS; a++)
                EXPECT_NE(text.find(std::string(a == aspect ? "(x) " : "( ) ") + aspect_table[a].label + "\n"),
                          std::string::npos)
                    << aspect << "\n" << text;
            EXPECT_NE(text.find(aspect & 1 ? "\nAspect ratio (widescreen is on)\n" : "\nAspect ratio\n"), std::string::npos)
                << aspect;
        }
}

// Aspect names: each band's lower bound belongs to it, and no height names the narrowest.
TEST_F(Menu, AspectNamesByBand) {
    const struct {
        int w, h;
        const char* name;
    } cases[] = {
        {1299, 1000, "5:4"},   {13, 10, "4:3"},   {1399, 1000, "4:3"}, {14, 10, "16:10"}, {1649, 1000, "16:10"},
        {165, 100, "16:9"},    {1849, 1000, "16:9"}, {185, 100, "21:9"}, {3440, 1440, "21:9"}, {800, 0, "5:4"},
    };
    for (const auto& c : cases) EXPECT_STREQ(aspect_name(c.w, c.h), c.name) << c.w << "x" << c.h;
}

TEST_F(Menu, DisplayChangesSaveTheFile) {
    toggle_menu();
    menu_frame(window);
    open_and_click(DISPLAY_HEADER, MODE_800x600);
    EXPECT_EQ(host_settings.resolution_w, 800);
    EXPECT_EQ(host_settings.resolution_h, 600);
    EXPECT_EQ(host_settings.widescreen, 0) << "a 4:3 mode";
    EXPECT_NE(settings_text().find("resolution=800x600\n"), std::string::npos) << settings_text();
    click_at(window, WIDESCREEN_BOX.x, WIDESCREEN_BOX.y);
    EXPECT_EQ(host_settings.widescreen, 1);
    EXPECT_NE(settings_text().find("widescreen=1\n"), std::string::npos) << settings_text();
    click_at(window, WIDE_HUD_BOX.x, WIDE_HUD_BOX.y);  // shown while widescreen is on
    EXPECT_EQ(host_settings.wide_hud, 0);
    EXPECT_NE(settings_text().find("wide_hud=0\n"), std::string::npos) << settings_text();
}

// A click on an aspect row or a window mode row chooses it and saves the file; the aspect
// rows take no click while widescreen is on.
TEST_F(Menu, AspectAndWindowModeRowsChooseAndSave) {
    const struct {
        int widescreen;
        menu_point row;
        int aspect, window_mode;
        const char* saved;
    } cases[] = {
        {0, ASPECT_STRETCH, 0, 0, "aspect=0\n"},
        {0, ASPECT_16_9, 3, 0, "aspect=3\n"},
        {1, ASPECT_STRETCH, 1, 0, nullptr},
        {0, FULLSCREEN_DESKTOP, 1, 1, "window_mode=1\n"},
    };
    for (const auto& c : cases) {
        host_settings = start_host_settings;
        host_settings.widescreen = c.widescreen;
        std::remove((dir + "/" + SETTINGS_FILE).c_str());
        menu = initial_menu;
        menu_frame(window);
        toggle_menu();
        menu_frame(window);
        open_and_click(DISPLAY_HEADER, c.row);
        const std::string where = std::to_string(c.row.y) + " wide " + std::to_string(c.widescreen);
        EXPECT_EQ(host_settings.aspect, c.aspect) << where;
        EXPECT_EQ(host_settings.window_mode, c.window_mode) << where;
        if (c.saved)
            EXPECT_NE(settings_text().find(c.saved), std::string::npos) << where << "\n" << settings_text();
        else
            EXPECT_EQ(file_size(dir + "/" + SETTINGS_FILE), -1) << where;
    }
}

// The Native row chooses the window's size only when it is not the choice already: a
// click on it while native changes and saves nothing.
TEST_F(Menu, NativeRowChoosesOnlyWhenNotNative) {
    toggle_menu();
    menu_frame(window);
    open_and_click(DISPLAY_HEADER, NATIVE_ROW);
    EXPECT_EQ(file_size(dir + "/" + SETTINGS_FILE), -1) << "native already";
    click_at(window, MODE_800x600.x, MODE_800x600.y);
    ASSERT_EQ(host_settings.resolution_w, 800);
    std::remove((dir + "/" + SETTINGS_FILE).c_str());
    click_at(window, MODE_800x600.x, MODE_800x600.y);
    EXPECT_EQ(file_size(dir + "/" + SETTINGS_FILE), -1) << "800 x 600 already";
    click_at(window, NATIVE_ROW.x, NATIVE_ROW.y);
    EXPECT_EQ(host_settings.resolution_w, 0);
    EXPECT_EQ(host_settings.resolution_h, 0);
    EXPECT_NE(settings_text().find("resolution=0x0\n"), std::string::npos) << settings_text();
}

TEST_F(Menu, FreePlayBoxWritesTheWordAtOnceAndTheFileAtSave) {
    ASSERT_TRUE(file_write(dir + "/" + SETTINGS_FILE, {'f', 'r', 'e', 'e', 'p', 'l', 'a', 'y', '=', '0', '\n'}));
    toggle_menu();
    menu_frame(window);
    open_and_click(CONTROLS_HEADER, FREEPLAY_BOX);
    EXPECT_EQ(bus_read16(WRAM_BASE + W_FREE_PLAY), 1u);
    EXPECT_EQ(host_settings.freeplay_override, 1);
    EXPECT_EQ(settings_text(), "freeplay=0\n");
    click_at(window, CONTROLS_SAVE.x, CONTROLS_SAVE.y);
    EXPECT_NE(settings_text().find("\nfreeplay=1\n"), std::string::npos) << settings_text();
}

TEST_F(Menu, ControlsDefaultsPutTheKeysBackWithoutASave) {
    default_bindings();
    int defaults[CONTROL_COUNT];
    memcpy(defaults, key_bindings, sizeof defaults);
    key_bindings[CONTROL_PEDAL] = 12;
    key_bindings[CONTROL_COIN] = 13;
    toggle_menu();
    menu_frame(window);
    open_and_click(CONTROLS_HEADER, CONTROLS_DEFAULTS);
    for (int i = 0; i < CONTROL_COUNT; i++) EXPECT_EQ(key_bindings[i], defaults[i]) << control_name(i);
    EXPECT_EQ(file_size(dir + "/" + SETTINGS_FILE), -1) << "only Save writes the file";
    default_bindings();
}

TEST_F(Menu, AudioPresetSetsTheVolumeAndOnlySaveKeepsIt) {
    toggle_menu();
    menu_frame(window);
    open_and_click(AUDIO_HEADER, VOLUME_HALF);
    EXPECT_FLOAT_EQ(master_volume_get(), 0.5f);
    EXPECT_EQ(file_size(dir + "/" + SETTINGS_FILE), -1);
    click_at(window, AUDIO_SAVE.x, AUDIO_SAVE.y);
    EXPECT_NE(settings_text().find("volume=50\n"), std::string::npos) << settings_text();
}

// The command line's overrides are this run's: Audio's Save writes the volume chosen and,
// for the keys only an override changed, what the file had.
TEST_F(Menu, SaveWritesTheFilesValuesWhereOnlyAnOverrideChangedThem) {
    const std::string file = "Pedal=57\nvolume=80\nframe_rate=60\n";
    ASSERT_TRUE(file_write(dir + "/" + SETTINGS_FILE, std::vector<uint8_t>(file.begin(), file.end())));
    setenv("ENG_SET", "Pedal=45\nvolume=5\nframe_rate=144", 1);
    testing::internal::CaptureStderr();
    menu_init(window);
    testing::internal::GetCapturedStderr();
    unsetenv("ENG_SET");
    ASSERT_EQ(key_bindings[CONTROL_PEDAL], 45);
    ASSERT_EQ(host_settings.frame_rate, 144);

    toggle_menu();
    menu_frame(window);
    open_and_click(AUDIO_HEADER, VOLUME_HALF);
    click_at(window, AUDIO_SAVE.x, AUDIO_SAVE.y);
    const std::string saved = settings_text();
    EXPECT_NE(saved.find("\nvolume=50\n"), std::string::npos) << saved;
    EXPECT_NE(saved.find("\nPedal=57\n"), std::string::npos) << saved;
    EXPECT_NE(saved.find("\nframe_rate=60\n"), std::string::npos) << saved;
    EXPECT_EQ(key_bindings[CONTROL_PEDAL], 45) << "the override stays in force for the run";

    // SKYVOLTA_FULLSCREEN makes this run's window fullscreen, not the player's.
    SDL_ShowWindow(window);
    setenv("SKYVOLTA_FULLSCREEN", "1", 1);
    testing::internal::CaptureStderr();
    menu_init(window);
    testing::internal::GetCapturedStderr();
    unsetenv("SKYVOLTA_FULLSCREEN");
    ASSERT_EQ(host_settings.window_mode, 1);
    ASSERT_TRUE(menu_is_open());
    std::remove((dir + "/" + SETTINGS_FILE).c_str());
    menu_frame(window);
    open_and_click(CONTROLS_HEADER, CONTROLS_SAVE);
    EXPECT_NE(settings_text().find("\nwindow_mode=0\n"), std::string::npos) << settings_text();
}

// A row the player clicks is the player's choice even where an override of the run had
// already set its value: the file gets it (it had the other value). A click on a row
// chosen with no override saves nothing (NativeRowChoosesOnlyWhenNotNative).
TEST_F(Menu, ARowPickedAsAnOverrideSetItIsSaved) {
    const struct {
        const char *file, *eng_set;
        menu_point row;
        const char* saved;
    } cases[] = {
        {"window_mode=1\n", "window_mode=0", WINDOWED, "\nwindow_mode=0\n"},
        {"aspect=3\n", "aspect=0", ASPECT_STRETCH, "\naspect=0\n"},
        {"resolution=800x600\n", "resolution=0x0", NATIVE_ROW, "\nresolution=0x0\n"},
        {"resolution=0x0\n", "resolution=800x600", MODE_800x600, "\nresolution=800x600\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.eng_set);
        ASSERT_TRUE(file_write(dir + "/" + SETTINGS_FILE, std::vector<uint8_t>(c.file, c.file + strlen(c.file))));
        host_settings = start_host_settings;
        menu = initial_menu;
        setenv("ENG_SET", c.eng_set, 1);
        testing::internal::CaptureStderr();
        menu_init(window);
        testing::internal::GetCapturedStderr();
        unsetenv("ENG_SET");
        menu_frame(window);
        toggle_menu();
        menu_frame(window);
        open_and_click(DISPLAY_HEADER, c.row);
        EXPECT_NE(settings_text().find(c.saved), std::string::npos) << settings_text();
    }
}

// A display setting from the file, or SKYVOLTA_FULLSCREEN, is put to a shown window at
// start-up, never to a hidden one (a headless run's).
TEST_F(Menu, StartUpWindowModeReachesOnlyAShownWindow) {
    const struct {
        const char* file;  // null: none
        bool fullscreen_switch, shown;
        int mode;
        bool fullscreen;
    } rows[] = {
        {"window_mode=1\n", false, false, 1, false},
        {"window_mode=1\n", false, true, 1, true},
        {nullptr, true, false, 0, false},
        {nullptr, false, true, 0, false},
        {nullptr, true, true, 1, true},
    };
    for (const auto& r : rows) {
        const std::string where = std::string(r.file ? "file" : "no file") + (r.fullscreen_switch ? " switch" : "") +
                                  (r.shown ? " shown" : " hidden");
        std::remove(SETTINGS_FILE);
        if (r.file) {
            ASSERT_TRUE(file_write(SETTINGS_FILE, std::vector<uint8_t>(r.file, r.file + strlen(r.file))));
        }
        if (r.fullscreen_switch) setenv("SKYVOLTA_FULLSCREEN", "1", 1);
        SDL_SetWindowFullscreen(window, 0);
        if (r.shown)
            SDL_ShowWindow(window);
        else
            SDL_HideWindow(window);
        host_settings = start_host_settings;
        testing::internal::CaptureStderr();
        menu_init(window);
        testing::internal::GetCapturedStderr();
        unsetenv("SKYVOLTA_FULLSCREEN");
        EXPECT_EQ(host_settings.window_mode, r.mode) << where;
        EXPECT_EQ((SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN_DESKTOP) == SDL_WINDOW_FULLSCREEN_DESKTOP,
                  r.fullscreen)
            << where;
    }
    // With no window the switch has nothing to show the mode on.
    setenv("SKYVOLTA_FULLSCREEN", "1", 1);
    host_settings = start_host_settings;
    menu_init(nullptr);
    unsetenv("SKYVOLTA_FULLSCREEN");
    EXPECT_EQ(host_settings.window_mode, 0);
}

TEST_F(Menu, FailedSaveIsToldOnceTheMenuCloses) {
    // A file there for the save to replace, by the rename that fails (where none is, a
    // save's file takes the free name by a link of its own).
    ASSERT_TRUE(save_settings_file());
    user_file_rename = [](const char*, const char*) {
        errno = EACCES;
        return -1;
    };
    toggle_menu();
    menu_frame(window);
    testing::internal::CaptureStderr();
    open_and_click(CONTROLS_HEADER, CONTROLS_SAVE);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("[SETTINGS]"), std::string::npos);
    EXPECT_EQ(menu.toast_frames, 0) << "no toast over the open menu";
    toggle_menu();
    EXPECT_STREQ(menu.toast_text, "Settings not saved");
    EXPECT_GT(menu.toast_frames, 0);
    // Told once: the next opening and closing, with nothing saved, shows no toast.
    menu_toast("", 0);
    toggle_menu();
    menu_frame(window);
    toggle_menu();
    EXPECT_EQ(menu.toast_frames, 0);
}

TEST_F(Menu, LevelsItemsQueueTheirJumpAndClose) {
    const struct {
        menu_point item;
        int phase_choice;
        bool advanced;
        int course;
        bool ending, cleared;
        int phase;
    } cases[] = {
        {ADVANCED_DAY_3, 0, true, 2, false, false, -1},
        {ADVANCED_DAY_4, 0, true, 3, false, false, -1},
        {NOVICE_LEVEL_1, 0, false, 0, false, false, -1},
        {NOVICE_LEVEL_2, 0, false, 1, false, false, -1},
        {ENDING_CLEARED, 0, true, 3, true, true, -1},
        {ENDING_BAD, 0, true, 3, true, false, -1},
        {GO_TO_PHASE, 3, true, 3, true, true, 3},
        {GO_TO_PHASE, 9, true, 3, true, false, 9},  // the BAD ending's phase
    };
    for (const auto& c : cases) {
        level_jump = level_jump_record{LEVEL_NONE, 0, false, 0, 0, false, false, 0, -1};
        menu.ending_phase_choice = c.phase_choice;
        toggle_menu();
        menu_frame(window);
        testing::internal::CaptureStdout();
        open_and_click(LEVELS_HEADER, c.item);
        std::string said = testing::internal::GetCapturedStdout();
        const std::string where = std::to_string(c.item.x) + "," + std::to_string(c.item.y);
        EXPECT_FALSE(menu_is_open()) << where;
        ASSERT_EQ(level_jump.state, LEVEL_REQUESTED) << where;
        EXPECT_EQ(said.rfind("[LEVEL] ", 0), 0u) << said;
        EXPECT_EQ(level_jump.advanced, c.advanced) << where;
        EXPECT_EQ(level_jump.course, c.course) << where;
        EXPECT_EQ(level_jump.ending_pending, c.ending) << where;
        if (!c.ending) continue;
        EXPECT_EQ(level_jump.cleared, c.cleared) << where;
        EXPECT_EQ(level_jump.ending_phase, c.phase) << where;
        EXPECT_EQ(level_jump.total, 8995) << where;
    }
    // What the game's initialisation then does with the last one: the ending's words.
    ASSERT_TRUE(level_apply());
    EXPECT_EQ(w_cell(W_GAME_SUB_STATE), 14);
    EXPECT_EQ(w_cell(W_END_FLAG), 2);
}

// The phase list holds the phases 0 to 12; the last ones are scrolled to.
TEST_F(Menu, EndingPhaseIsChosenFromItsDropDown) {
    toggle_menu();
    menu_frame(window);
    open_and_click(LEVELS_HEADER, PHASE_COMBO);
    click_at(window, PHASE_COMBO.x, PHASE_9_ROW);
    EXPECT_EQ(menu.ending_phase_choice, 9);
    EXPECT_TRUE(menu_is_open()) << "choosing a phase jumps nowhere yet";
    EXPECT_EQ(level_jump.state, LEVEL_NONE);

    // Opened again (the mouse left on the box), the list marks the chosen row alone, in
    // the style's blue; the other rows are grey.
    click_at(window, PHASE_COMBO.x, PHASE_COMBO.y);
    const ImGuiContext* g = ImGui::GetCurrentContext();
    ASSERT_EQ(g->OpenPopupStack.Size, 2) << "the Levels drop-down and its phase list";
    const ImGuiWindow* list = g->OpenPopupStack[1].Window;
    ASSERT_NE(list, nullptr);
    const rgb_picture picture = gui_window_picture(window);
    const int row_end = int(list->Pos.x + list->Size.x) - 30;  // beside the scroll bar, right of the text
    for (int row : {8, 9, 10}) {
        const int y = PHASE_9_ROW + (row - 9) * PHASE_ROW_PITCH;
        const uint8_t* c = &picture.rgb[(size_t(y) * size_t(picture.width) + size_t(row_end)) * 3];
        EXPECT_EQ(c[2] - c[0] > 30, row == 9)
            << "row " << row << ": " << int(c[0]) << "," << int(c[1]) << "," << int(c[2]);
    }
    click_at(window, PHASE_COMBO.x, PHASE_COMBO.y);  // closed again

    click_at(window, PHASE_COMBO.x, PHASE_COMBO.y);
    wheel_at(window, PHASE_COMBO.x, PHASE_9_ROW, -10);  // to the list's end
    click_at(window, PHASE_COMBO.x, PHASE_LAST_ROW);
    EXPECT_EQ(menu.ending_phase_choice, 12);
}

TEST_F(Menu, MapsCourseSwitchesTheViewOnAndExitKeepsTheCamera) {
    map_view.yaw = 2;
    map_view.zoom = 7;
    map_view.position[1] = 500;
    toggle_menu();
    menu_frame(window);
    open_and_click(MAPS_HEADER, MAP_COURSE_2);
    EXPECT_FALSE(menu_is_open());
    EXPECT_TRUE(map_view_active());
    EXPECT_EQ(map_view_mode(), 2);
    EXPECT_FLOAT_EQ(map_view.yaw, 0);
    EXPECT_FLOAT_EQ(map_view.pitch, 1.05f);
    EXPECT_FLOAT_EQ(map_view.zoom, 1);
    EXPECT_FLOAT_EQ(map_view.position[1], 0);

    map_view.yaw = 0.5f;
    map_view.position[0] = -300;
    toggle_menu();
    menu_frame(window);
    open_and_click(MAPS_HEADER, EXIT_MAP_VIEW);
    EXPECT_FALSE(map_view_active());
    EXPECT_TRUE(menu_is_open()) << "leaving the map keeps the menu";
    EXPECT_FLOAT_EQ(map_view.yaw, 0.5f);
    EXPECT_FLOAT_EQ(map_view.position[0], -300);
    EXPECT_EQ(map_view_mode(), 2);
}

TEST_F(Menu, RecordButtonStartsAndStopsARecording) {
    recording_clock = [] { return time_t(1700000000); };
    toggle_menu();
    menu_frame(window);
    testing::internal::CaptureStderr();
    open_and_click(RECORD_HEADER, RECORD_BUTTON);
    std::string started = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(recording_active()) << started;
    const std::string path = recording_path();
    EXPECT_EQ(path.rfind("recordings/flight_", 0), 0u) << path;
    EXPECT_TRUE(menu_is_open());
    testing::internal::CaptureStderr();
    click_at(window, RECORD_BUTTON.x, RECORD_BUTTON.y);
    std::string stopped = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(recording_active()) << stopped;
    std::vector<std::string> lines = file_lines(dir + "/" + path);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "# END frames=0 contact_frames=0 resets=0");
}

// A racing frame for the recorder: the player at x, the centre probe in solid matter or not.
void racing_frame_set(int32_t x, int32_t speed, bool contact) {
    w_cell_set(W_GAME_STATE, STATE_GAMEPLAY);
    w_cell_set(W_GAME_SUB_STATE, SUB_RACING);
    w_cell_set(W_PLAYER_X, x);
    w_cell_set(W_PLAYER_SPEED, speed);
    w_cell_set(probe_field(PROBE_CENTRE, PROBE_HIT), contact ? 1 : 0);
}

TEST_F(Menu, RecordLinesFollowTheRecorder) {
    char lines[RECORD_LINES_MAX][RECORD_LINE_SIZE];
    ASSERT_EQ(record_status_lines(false, lines), 4);
    EXPECT_STREQ(lines[0], "Records position, attitude, stick");
    EXPECT_STREQ(lines[1], "and the COLLISION COLUMN per frame.");
    EXPECT_STREQ(lines[2], "A frame with contact=1 is a wall.");
    EXPECT_STREQ(lines[3], "Key: F9 toggles without the menu.");

    testing::internal::CaptureStderr();
    recording_start();
    const struct {
        int32_t x, speed;
        bool contact;
    } frames[] = {{0, 0, false}, {100, 0, true}, {200, 0, true}, {60000, 0x900, false}};  // the last: a hard reset
    for (const auto& f : frames) {
        racing_frame_set(f.x, f.speed, f.contact);
        recording_write_frame();
    }
    ASSERT_EQ(record_status_lines(true, lines), 3);
    EXPECT_STREQ(lines[0], "REC  4 frames, 2 contact, 1 resets");
    EXPECT_STREQ(lines[1], recording_path());
    EXPECT_STREQ(lines[2], "Fly the route, then Stop.");
    recording_stop();
    ASSERT_EQ(record_status_lines(true, lines), 3) << "stopped in this frame: the path is gone";
    EXPECT_STREQ(lines[1], "");
    testing::internal::GetCapturedStderr();
}

TEST_F(Menu, EmptyBillboardListShowsItsCountHintAndClear) {
    toggle_menu();
    menu_frame(window);
    open_and_click(BILLBOARDS_HEADER, SHOW_BILLBOARDS);
    ASSERT_TRUE(menu.billboard_list_shown);
    click_at(window, 790, 710);  // closes the drop-down
    menu_frame(window);
    ASSERT_EQ(billboard_count(), 0);
    EXPECT_EQ(screen_golden_check(gui_window_picture(window), __FILE__, "menu_billboards_empty"), "");
}

TEST_F(Menu, HighlightFollowsThePinAndAHiddenListDropsIt) {
    toggle_menu();
    menu.object_list_shown = true;
    menu.pinned_object = 1234;
    menu_frames_run(2);
    ASSERT_EQ(object_count(), 0);
    EXPECT_EQ(object_highlight_get(), 1234) << "no row under the mouse: the pin";
    menu.object_list_shown = false;
    menu_frame(window);
    EXPECT_EQ(menu.pinned_object, -1);
    EXPECT_EQ(object_highlight_get(), -1);
}

// The debug drop-downs' items: the four advanced days (the last one the final stage), the
// three novice levels, the chosen ending phase, the four courses, and the list and
// record buttons that follow their state.
TEST_F(Menu, DebugDropDownsNameTheirItems) {
    menu.ending_phase_choice = 9;
    EXPECT_EQ(drop_down_text(levels_menu),
              "ADVANCED (story mode)\n[ Day 1  Level 1 ASHEN MESA ]\n[ Day 2  Level 2 GALE GROVE ]\n"
              "[ Day 3  Level 3 FORGEHOLM ]\n[ Day 4  FINAL STAGE ]\nNOVICE (point attack)\n[ Level 1 ASHEN MESA ]\n"
              "[ Level 2 GALE GROVE ]\n[ Level 3 FORGEHOLM ]\nENDING (cut scene + credits)\n[ Cleared ] [ Bad (time up) ]\n"
              "{ 9 BAD ending } [ Go to phase ]\nKeys: 1-3 NOVICE, 4 final stage.\n");
    EXPECT_EQ(drop_down_text(maps_menu),
              "Free-look course map\n[ Course 0 ]\n[ Course 1 ]\n[ Course 2 ]\n[ Course 3 ]\n[ Exit map view ]\n"
              "MMB/LMB drag = orbit\nShift+MMB / RMB = pan\nwheel = zoom\nWASD/QE = fly, Shift fast\nCtrl = slow\n");
    menu.object_list_shown = true;
    EXPECT_EQ(drop_down_text(objects_menu), "[ Hide object list ]\nHover a row to highlight\nit on screen; click to pin.\n");
    EXPECT_EQ(drop_down_text(billboards_menu),
              "[ Show billboard list ]\n2D sprite billboards (particle\neffects etc), not full 3D objects.\n");
    menu.banner_list_shown = true;
    EXPECT_EQ(drop_down_text(banners_menu),
              "[ Hide banner list ]\nText-tilemap blocks (title/tutorial/\nresults text) -- spot bad tile/palette.\n");
    EXPECT_EQ(drop_down_text(record_menu),
              "[ Start recording ]\nRecords position, attitude, stick\nand the COLLISION COLUMN per frame.\n"
              "A frame with contact=1 is a wall.\nKey: F9 toggles without the menu.\n");
    recording_clock = [] { return time_t(1700000000); };
    testing::internal::CaptureStderr();
    recording_start();
    const std::string recording = drop_down_text(record_menu);
    const std::string path = recording_path();
    recording_stop();
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(recording, "[ Stop recording ]\nREC  0 frames, 0 contact, 0 resets\n" + path + "\nFly the route, then Stop.\n");
    EXPECT_EQ(path.rfind("recordings/flight_", 0), 0u) << path;
}

// The list windows, one shown at a time: the count line and a row per entry (objects: a
// row per model code in code order with its quads, "quad" for one); an empty billboard
// or banner list asks for a pause, an empty object list does not.
TEST_F(Menu, ListWindowsShowTheirCountsAndRows) {
    static quad_record quads[5];
    const uint32_t codes[] = {345, 12, 345, 345, 7};
    for (int i = 0; i < 5; i++) quads[i].model_code = codes[i];
    tdb_list_clear();
    const struct {
        bool* shown;
        int objects;
        const char* text;
    } cases[] = {
        {&menu.object_list_shown, 5,
         "Objects on screen\n3 objects drawn\n[ Clear highlight ]\n7        1 quad\n12       1 quad\n345      3 quads\n"},
        {&menu.object_list_shown, 0, "Objects on screen\n0 objects drawn\n[ Clear highlight ]\n"},
        {&menu.billboard_list_shown, 5,
         "Billboards on screen\n0 billboards drawn\n(pause first -- P -- for a\nstable, readable list)\n[ Clear highlight ]\n"},
        {&menu.banner_list_shown, 5,
         "Banners on screen\n0 banner draws this frame\n(pause first -- P -- for a\nstable, readable list)\n"
         "[ Clear highlight ]\n"},
    };
    auto lists = [](SDL_Window*, bool*) { list_windows_draw(); };
    for (const auto& c : cases) {
        object_list_build(quads, c.objects);
        menu.object_list_shown = menu.billboard_list_shown = menu.banner_list_shown = false;
        *c.shown = true;
        drop_down_text(lists);  // a new window shows from its second frame
        EXPECT_EQ(drop_down_text(lists), c.text);
    }

    // One billboard and one banner drawn (block 0 of no ROM: 0 x 0): a row each from its
    // entry, and no pause hint.
    sprite_call_list_reset();
    sprite_call_list_collect(true);
    sprite_call(7, 12, 100, 100, 0x10, 0x20, 0x20, 0, 1);
    sprite_call_list_collect(false);
    const sprite_layer layer{7 * 0x200000 + 0x10, 95, 98, 30, 31, 0, 0, 0};
    billboard_list_build(&layer, 1);
    text_block_draw(0, 4, 5, 0x1A0, 3);
    const struct {
        bool* shown;
        const char* text;
    } drawn[] = {
        {&menu.billboard_list_shown, "Billboards on screen\n1 billboards drawn\n[ Clear highlight ]\ntile 12     (95,98) 30x31\n"},
        {&menu.banner_list_shown, "Banners on screen\n1 banner draws this frame\n[ Clear highlight ]\nc4  r5   0x0  base 0x1a0  pal 3\n"},
    };
    for (const auto& c : drawn) {
        menu.object_list_shown = menu.billboard_list_shown = menu.banner_list_shown = false;
        *c.shown = true;
        drop_down_text(lists);
        EXPECT_EQ(drop_down_text(lists), c.text);
    }
    sprite_call_list_reset();
    billboard_list_build(nullptr, 0);
    tdb_list_clear();
}

// An object row under the mouse is highlighted, else the pinned one; a click on a row pins
// its model code and a second click lets go. The row under the mouse shows the menu's
// hover colour, (70, 70, 78).
TEST_F(Menu, ObjectRowsHighlightOnHoverAndPinOnClick) {
    static quad_record quads[3];
    const uint32_t codes[] = {345, 12, 7};
    for (int i = 0; i < 3; i++) quads[i].model_code = codes[i];
    object_list_build(quads, 3);
    toggle_menu();
    menu.object_list_shown = true;
    menu_frames_run(2);
    auto hover = [&](int y) {
        SDL_Event motion{};
        motion.type = SDL_MOUSEMOTION;
        motion.motion.x = 60;
        motion.motion.y = y;
        menu_frame(window, &motion, 1);
        return object_highlight_get();
    };
    auto hover_coloured = [&](int y) {
        const rgb_picture p = gui_window_picture(window);
        int n = 0;
        for (int x = 0; x < p.width; x++) {
            const uint8_t* c = &p.rgb[(size_t(y) * size_t(p.width) + size_t(x)) * 3];
            n += c[0] == 70 && c[1] == 70 && c[2] == 78;
        }
        return n;
    };
    const int row_y[] = {110, 132, 154};  // 7, 12, 345
    EXPECT_EQ(hover(row_y[0]), 7);
    EXPECT_GT(hover_coloured(row_y[0]), 50);
    EXPECT_EQ(hover(row_y[2]), 345);
    EXPECT_EQ(hover(700), -1) << "nothing under the mouse, nothing pinned";
    EXPECT_EQ(hover_coloured(row_y[0]), 0);
    click_at(window, 60, row_y[1]);
    EXPECT_EQ(menu.pinned_object, 12);
    EXPECT_EQ(hover(700), 12);
    EXPECT_EQ(hover(row_y[2]), 345) << "the row under the mouse before the pin";
    click_at(window, 60, row_y[1]);
    EXPECT_EQ(menu.pinned_object, -1);
    EXPECT_EQ(hover(700), -1);
}

// Pixels in the band of the toast (28 rows from 36 above the bottom) with a channel above
// `level`: 0 counts the toast's dark box, 128 only its light text. Their mean column in
// *mean_x when asked.
int toast_band_pixels(const rgb_picture& p, int level, double* mean_x = nullptr) {
    int lit = 0;
    double x_sum = 0;
    for (int y = p.height - 36; y < p.height - 8; y++)
        for (int x = 0; x < p.width; x++) {
            const uint8_t* c = &p.rgb[(size_t(y) * size_t(p.width) + size_t(x)) * 3];
            const bool on = std::max({c[0], c[1], c[2]}) > level;
            lit += on ? 1 : 0;
            x_sum += on ? x : 0;
        }
    if (mean_x) *mean_x = lit ? x_sum / lit : -1;
    return lit;
}

TEST_F(Menu, ToastShowsForItsFramesWhileTheMenuIsClosed) {
    menu_toast("Menu: R3 (right stick click) or hold Start", 3);
    toggle_menu();
    menu_frames_run(5);
    EXPECT_EQ(menu.toast_frames, 3) << "no countdown while the menu is open";
    toggle_menu();
    for (int frame = 0; frame < 4; frame++) {
        menu_frame(window);
        const rgb_picture picture = gui_window_picture(window);
        if (frame < 3) {
            EXPECT_GT(toast_band_pixels(picture, 0), 1000) << frame;
            double text_x = 0;
            EXPECT_GT(toast_band_pixels(picture, 128, &text_x), 100) << frame << ": the text";
            EXPECT_NEAR(text_x, 400, 20) << frame << ": centred";
        } else {
            EXPECT_EQ(toast_band_pixels(picture, 0), 0);
        }
    }
}

TEST_F(Menu, WindowSizeIsLoggedWhenTheMenuFirstShows) {
    testing::internal::CaptureStderr();
    menu_frames_run(2);
    toggle_menu();
    menu_frames_run(3);
    toggle_menu();
    toggle_menu();
    menu_frames_run(2);
    SDL_SetWindowSize(window, 800, 600);  // one side changed
    menu_frames_run(1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "[DISPLAY] f0 window now 800x720\n[DISPLAY] f0 window now 800x600\n");
}

// A drop-down has its own height, but no more than the window leaves below the bar:
// Display's 590 rows fit in 720 and are cut to 376 in 400. One left open when the menu
// closes is closed with it.
TEST_F(Menu, DropDownsAreCutToTheWindowsHeight) {
    for (int h : {720, 400}) {
        SDL_SetWindowSize(window, 800, h);
        toggle_menu();
        menu_frame(window);
        click_at(window, DISPLAY_HEADER.x, DISPLAY_HEADER.y);
        const ImGuiContext* g = ImGui::GetCurrentContext();
        ASSERT_EQ(g->OpenPopupStack.Size, 1) << h;
        const ImGuiWindow* drop = g->OpenPopupStack[0].Window;
        ASSERT_NE(drop, nullptr) << h;
        EXPECT_GE(drop->Size.x, 330) << h << ": at least its own width, wider for its rows";
        EXPECT_EQ(drop->Size.y, h == 720 ? 590 : 376) << h;
        // Closed with the drop-down open, the menu comes back without it.
        toggle_menu();
        menu_frame(window);
        toggle_menu();
        menu_frame(window);
        EXPECT_EQ(ImGui::GetCurrentContext()->OpenPopupStack.Size, 0) << h;
        toggle_menu();
        menu_frame(window);
    }
}

// Every row of a drop-down stands within it: nothing is cut at its right edge (Display's
// "Resolution (render size, scaled to the window)" was).
TEST_F(Menu, DropDownRowsAreNotCutAtTheRightEdge) {
    const struct {
        const char* name;
        menu_point header;
    } headers[] = {
        {"File", FILE_HEADER},         {"Display", DISPLAY_HEADER}, {"Audio", AUDIO_HEADER},
        {"Levels", LEVELS_HEADER},     {"Maps", MAPS_HEADER},       {"Controls", CONTROLS_HEADER},
        {"Billboards", BILLBOARDS_HEADER}, {"Record", RECORD_HEADER},
    };
    for (int widescreen : {0, 1}) {
        host_settings.widescreen = widescreen;
        for (const auto& h : headers) {
            const std::string where = std::string(h.name) + (widescreen ? " widescreen" : "");
            toggle_menu();
            menu_frame(window);
            click_at(window, h.header.x, h.header.y);
            menu_frame(window);
            const ImGuiContext* g = ImGui::GetCurrentContext();
            ASSERT_EQ(g->OpenPopupStack.Size, 1) << where;
            const ImGuiWindow* drop = g->OpenPopupStack[0].Window;
            ASSERT_NE(drop, nullptr) << where;
            EXPECT_LE(drop->DC.CursorMaxPos.x, drop->InnerClipRect.Max.x) << where;
            toggle_menu();
            menu_frame(window);
        }
    }
}

// The loop's keys with the menu closed, pumped by the loop's own event step: P pauses
// and resumes, 1-3 jump to the novice courses and 4 to the advanced final stage, G to
// the course in play, each closing the model viewer; T forces the title state, L flips
// the level view, F9 starts and stops a recording, and the arrows, comma and period step
// the model viewer (never below code 1, never from 0).
TEST_F(Menu, LoopKeysReachTheirActions) {
    auto press = [](SDL_Scancode key) {
        SDL_Event down = key_event(key, true);
        ASSERT_EQ(SDL_PushEvent(&down), 1) << SDL_GetError();
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        events_poll();
        testing::internal::GetCapturedStderr();
        testing::internal::GetCapturedStdout();
    };
    paused = 0;
    press(SDL_SCANCODE_P);
    EXPECT_EQ(paused, 1);
    press(SDL_SCANCODE_P);
    EXPECT_EQ(paused, 0);

    w_cell_set(W_COURSE_NUMBER, 6);
    const struct {
        SDL_Scancode key;
        int course;
        bool advanced;
    } levels[] = {{SDL_SCANCODE_1, 0, false}, {SDL_SCANCODE_2, 1, false}, {SDL_SCANCODE_3, 2, false},
                  {SDL_SCANCODE_4, 3, true},  {SDL_SCANCODE_G, 2, false}};
    for (const auto& c : levels) {
        level_jump = level_jump_record{LEVEL_NONE, 0, false, 0, 0, false, false, 0, -1};
        model_viewer.code = 5;
        press(c.key);
        EXPECT_EQ(level_jump.state, LEVEL_REQUESTED) << c.key;
        EXPECT_EQ(level_jump.course, c.course) << c.key;
        EXPECT_EQ(level_jump.advanced, c.advanced) << c.key;
        EXPECT_EQ(model_viewer.code, 0) << c.key;
    }

    const struct {
        long code;
        SDL_Scancode key;
        long want;
    } steps[] = {{2, SDL_SCANCODE_LEFT, 1},  {1, SDL_SCANCODE_LEFT, 1},     {0, SDL_SCANCODE_RIGHT, 0},
                 {1, SDL_SCANCODE_RIGHT, 2}, {7, SDL_SCANCODE_COMMA, 6},    {7, SDL_SCANCODE_PERIOD, 8}};
    for (const auto& c : steps) {
        model_viewer.code = c.code;
        press(c.key);
        EXPECT_EQ(model_viewer.code, c.want) << c.code << " key " << c.key;
    }
    model_viewer.code = 0;

    w_cell_set(W_GAME_STATE, 2);
    press(SDL_SCANCODE_T);
    EXPECT_EQ(bus_read32(WRAM_BASE + W_GAME_STATE), 6u);
    const bool view = level_view;
    press(SDL_SCANCODE_L);
    EXPECT_NE(level_view, view);
    press(SDL_SCANCODE_L);
    EXPECT_EQ(level_view, view);
    press(SDL_SCANCODE_F9);
    EXPECT_TRUE(recording_active());
    press(SDL_SCANCODE_F9);
    EXPECT_FALSE(recording_active());
    EXPECT_EQ(run_flag, 1);
    EXPECT_FALSE(menu_is_open());
}

// The open menu pumped by the loop's own event step: a click pressed and released between
// two frames is let go in the next one, so a second click lands as well; every key goes
// to the menu but its own keys, Backspace (closes it) and Escape (ends the run), which
// reach the loop.
TEST_F(Menu, LoopPumpFeedsTheOpenMenuAndKeepsItsOwnKeys) {
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    paused = 0;
    auto loop_frame = [this](std::vector<SDL_Event> events) {
        for (SDL_Event& e : events) ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
        testing::internal::CaptureStdout();
        events_poll();
        bool quit = false;
        menu_draw(window, &quit);
        testing::internal::GetCapturedStdout();
    };
    auto click = [](menu_point p) {
        return std::vector<SDL_Event>{mouse_event(SDL_MOUSEMOTION, p.x, p.y), mouse_event(SDL_MOUSEBUTTONDOWN, p.x, p.y),
                                      mouse_event(SDL_MOUSEBUTTONUP, p.x, p.y)};
    };
    toggle_menu();
    loop_frame({});
    loop_frame(click(LEVELS_HEADER));
    loop_frame({});
    loop_frame(click(NOVICE_LEVEL_2));
    loop_frame({});
    EXPECT_EQ(level_jump.state, LEVEL_REQUESTED) << "the second click reached the drop-down";
    EXPECT_EQ(level_jump.course, 1);
    EXPECT_FALSE(menu_is_open());

    toggle_menu();
    loop_frame({key_event(SDL_SCANCODE_P, true), key_event(SDL_SCANCODE_P, false)});
    EXPECT_EQ(paused, 0) << "P is the menu's while it is open";
    EXPECT_TRUE(menu_is_open());
    loop_frame({key_event(SDL_SCANCODE_BACKSPACE, true)});
    EXPECT_FALSE(menu_is_open());
    toggle_menu();
    loop_frame({key_event(SDL_SCANCODE_ESCAPE, true)});
    EXPECT_EQ(run_flag, 0);
    run_flag = 1;
}

TEST_F(Menu, FilterTakesEveryEventOnlyWhileOpen) {
    SDL_Event motion{};
    motion.type = SDL_MOUSEMOTION;
    SDL_Event joystick{};
    joystick.type = SDL_JOYAXISMOTION;
    EXPECT_FALSE(menu_event_filter(&motion));
    toggle_menu();
    EXPECT_TRUE(menu_event_filter(&motion));
    EXPECT_TRUE(menu_event_filter(&joystick)) << "the game sees nothing while the menu is open";
    menu.pending_rebind = CONTROL_START;
    toggle_menu();
    EXPECT_EQ(menu.pending_rebind, -1) << "closing ends a wait";
    EXPECT_FALSE(take_pending_rebind());
    // The first control waits as the others do: a key binds it, and a wait taken elsewhere
    // ends.
    toggle_menu();
    menu.pending_rebind = CONTROL_COIN;
    EXPECT_TRUE(menu_event_filter(&motion));
    EXPECT_EQ(menu.pending_rebind, CONTROL_COIN) << "only a key ends the wait";
    SDL_Event k = key_event(SDL_SCANCODE_K, true);
    EXPECT_TRUE(menu_event_filter(&k));
    EXPECT_EQ(key_bindings[CONTROL_COIN], SDL_SCANCODE_K);
    EXPECT_EQ(menu.pending_rebind, -1);
    menu.pending_rebind = CONTROL_COIN;
    EXPECT_TRUE(take_pending_rebind());
    EXPECT_EQ(menu.pending_rebind, -1);
    default_bindings();
}

}  // namespace
