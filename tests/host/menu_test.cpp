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
#include "board/wram_cell.h"
#include "game/services/flight_ram.h"
#include "game/services/probe_ram.h"
#include "host/display_settings.h"
#include "host/flight_recorder.h"
#include "host/host_ram.h"
#include "host/input_update.h"
#include "host/level_jump.h"
#include "host/map_view.h"
#include "host/menu.h"
#include "host/menu_windows.h"
#include "host/settings.h"
#include "render/pick_lists.h"
#include "sound/audio_output.h"
#include "tests/support/menu_driver.h"
#include "tests/support/menu_layout.h"
#include "tests/support/screen_harness.h"
#include "tests/support/start_settings.h"
#include "tests/support/test_files.h"

#include <gtest/gtest.h>
#include <cerrno>
#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// A copy of the menu's state taken when this file's globals are initialised, before any test runs;
// SetUp and TearDown put it back so each test starts with the menu closed and nothing pending from
// an earlier one.
const menu_state initial_menu = menu;

// Each test runs in a temporary directory of its own with the board, menu, settings, volume, level
// jump, map view and pick lists reset, and a fresh 800x720 window that the positions in
// menu_layout are laid out for.
class Menu : public testing::Test {
protected:
    void SetUp() override {
        dir = temp_dir_make("menu");
        // The directory change comes before menu_init, so the settings file that the tests reach
        // as dir + "/" + SETTINGS_FILE is the only one in play.
        ASSERT_EQ(chdir(dir.c_str()), 0);
        // Cleared before menu_init so a value left in the environment cannot change how the menu
        // starts.
        unsetenv("SKYVOLTA_MENU_OPEN");
        board_memory_clear();
        menu = initial_menu;
        host_settings = start_host_settings;
        display_modes.count = 0;
        run_flag = 1;
        master_volume_set(1.0f);
        // LEVEL_NONE means no jump is queued; LevelsItemsQueueTheirJumpAndClose rebuilds the same
        // record before each of its cases.
        level_jump = level_jump_record{LEVEL_NONE, 0, false, 0, 0, false, false, 0, -1};
        map_view_switch_off();
        object_list_build(nullptr, 0);  // no frame drawn yet: the pick lists are empty
        billboard_list_build(nullptr, 0);
        window = gui_window_open(800, 720);
        ASSERT_NE(window, nullptr) << SDL_GetError();
        menu_init(window);
    }
    void TearDown() override {
        // A recording left running by a failed test is stopped here, and the real rename is put
        // back after FailedSaveIsToldOnceTheMenuCloses swaps in one that fails.
        recording_stop();
        user_file_rename = rename;
        gui_window_close(window);
        menu = initial_menu;  // closed: the input of the tests that follow reaches the board
        ASSERT_EQ(chdir("/"), 0);
        temp_dir_remove(dir);
    }
    // The header click opens its drop-down and the item click picks from it; the result is
    // whatever click_at gives for the item, which FileActions checks.
    bool open_and_click(menu_point header, menu_point item) {
        click_at(window, header.x, header.y);
        return click_at(window, item.x, item.y);
    }
    // Reads the saved file back from the test's directory as text.
    std::string settings_text() { return file_text(dir + "/" + SETTINGS_FILE); }
    void menu_frames_run(int n) {
        for (int i = 0; i < n; i++) menu_frame(window);
    }

    std::string dir;
    SDL_Window* window = nullptr;
};

// Test Mode sets the test switch and closes the menu; Exit gives the opposite result from click_at
// and asks for no restart.
TEST_F(Menu, FileActions) {
    toggle_menu();
    menu_frame(window);
    EXPECT_FALSE(open_and_click(FILE_HEADER, TEST_MODE));
    EXPECT_EQ(test_switch_state(), 1);
    EXPECT_FALSE(menu_is_open()) << "the test switch closes the menu";

    toggle_menu();
    menu_frame(window);
    EXPECT_TRUE(open_and_click(FILE_HEADER, EXIT));
    EXPECT_FALSE(restart_requested());
}

// Traced from the cases, 240 up wraps to 0, 0 down wraps to 240, 0 up gives 24 and 60 up gives 75;
// 61 is not a listed rate and steps like 0, giving 24 up and 240 down.
TEST_F(Menu, PictureRateArrowsWrapAndSave) {
    const struct {
        int rate, direction, want;
    } cases[] = {{240, 1, 0}, {0, -1, 240}, {0, 1, 24}, {60, 1, 75}, {61, 1, 24}, {61, -1, 240}};
    for (const auto& c : cases) EXPECT_EQ(frame_rate_step(c.rate, c.direction), c.want) << c.rate;

    // Starting at the top rate makes the Up click wrap, and each arrow click rewrites the file at
    // once.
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

// resolution_choose stores the mode it is given and turns widescreen on only when the aspect
// setting is not 0 and the mode is wider than 4:3. For example 1920/1080 is about 1.78, so the
// first case gives 1; 1280x960 is exactly 4:3 and 0x0 is native, so both stay 0.
TEST_F(Menu, WideModeTurnsWidescreenOnUnlessStretched) {
    const struct {
        int aspect, widescreen, w, h, want;
    } cases[] = {
        {1, 0, 1920, 1080, 1},  // 4:3 picture, a 16:9 mode: widescreen on
        {0, 0, 1920, 1080, 0},  // stretched: stays off
        {1, 0, 1280, 960, 0},   // a 4:3 mode
        {1, 0, 0, 0, 0},        // native
        {3, 0, 2560, 1080, 1},
    };
    for (const auto& c : cases) {
        host_settings.aspect = c.aspect;
        host_settings.widescreen = c.widescreen;
        resolution_choose(window, c.w, c.h);
        EXPECT_EQ(host_settings.widescreen, c.want) << c.w << "x" << c.h << " aspect " << c.aspect;
        EXPECT_EQ(host_settings.resolution_w, c.w);
        EXPECT_EQ(host_settings.resolution_h, c.h);
    }
}

// Each Display change is written to the file as it is made, with no Save. The wide HUD box is
// drawn only once widescreen is on, so its click must come after the widescreen one; the click
// clears wide_hud, so it starts set.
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

// The file starts as one line, so a saved freeplay=1 preceded by a newline can only come from
// Controls' Save; the click alone writes the free-play word in work RAM and the override, and
// leaves the file as it was.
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

// The preset takes effect at once, but no file exists until Audio's Save, which writes the volume
// as a percentage: 0.5 becomes 50.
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
    // The file's values; ENG_SET then overrides all three for this run, and menu_init is run again
    // to take them in, with its messages captured and dropped.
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
    // With the window shown, this flag makes menu_init set window_mode to 1 and open the menu.
    setenv("SKYVOLTA_FULLSCREEN", "1", 1);
    testing::internal::CaptureStderr();
    menu_init(window);
    testing::internal::GetCapturedStderr();
    unsetenv("SKYVOLTA_FULLSCREEN");
    ASSERT_EQ(host_settings.window_mode, 1);
    ASSERT_TRUE(menu_is_open());
    // The file is removed so that what is read back comes from this save alone.
    std::remove((dir + "/" + SETTINGS_FILE).c_str());
    menu_frame(window);
    open_and_click(CONTROLS_HEADER, CONTROLS_SAVE);
    EXPECT_NE(settings_text().find("\nwindow_mode=0\n"), std::string::npos) << settings_text();
}

// rename fails with EACCES, so Controls' Save logs a [SETTINGS] line at once, but the toast waits
// until the menu closes.
TEST_F(Menu, FailedSaveIsToldOnceTheMenuCloses) {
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
}

// The course is counted from 0, so Day 3 is course 2 and Level 1 is course 0. Go to phase takes
// the phase from ending_phase_choice: phase 3 gives a cleared ending and phase 9 gives the bad
// one.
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
    // Every item closes the menu, so each case opens it again and resets the jump record first.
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
        // rfind from position 0 matches only when the printed line starts with the prefix.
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

// The drop-down is opened and its phase 9 row clicked; choosing only stores the phase and leaves
// the jump queue empty.
TEST_F(Menu, EndingPhaseIsChosenFromItsDropDown) {
    toggle_menu();
    menu_frame(window);
    open_and_click(LEVELS_HEADER, PHASE_COMBO);
    click_at(window, PHASE_COMBO.x, PHASE_9_ROW);
    EXPECT_EQ(menu.ending_phase_choice, 9);
    EXPECT_TRUE(menu_is_open()) << "choosing a phase jumps nowhere yet";
    EXPECT_EQ(level_jump.state, LEVEL_NONE);
}

// Picking a course resets the camera whatever it was before: yaw 0, pitch 1.05, zoom 1 and a
// height of 0. Exit map view leaves the camera, the mode and the open menu as they are.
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
    // A fixed clock makes the recording's path the same on every run.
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
    // The same button stops the recording; with no frames written, the file's last line reports
    // zero of each count.
    click_at(window, RECORD_BUTTON.x, RECORD_BUTTON.y);
    std::string stopped = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(recording_active()) << stopped;
    std::vector<std::string> lines = file_lines(dir + "/" + path);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "# END frames=0 contact_frames=0 resets=0");
}

// A racing frame for the recorder: the player at x, the centre probe in solid matter or not.
void racing_frame_set(int32_t x, int32_t speed, bool contact) {
    // Game state, racing sub-state, position, speed and the centre probe's hit field are what
    // recording_write_frame reads to count frames, contacts and resets.
    w_cell_set(W_GAME_STATE, STATE_GAMEPLAY);
    w_cell_set(W_GAME_SUB_STATE, SUB_RACING);
    w_cell_set(W_PLAYER_X, x);
    w_cell_set(W_PLAYER_SPEED, speed);
    w_cell_set(probe_field(PROBE_CENTRE, PROBE_HIT), contact ? 1 : 0);
}

TEST_F(Menu, RecordLinesFollowTheRecorder) {
    char lines[RECORD_LINES_MAX][RECORD_LINE_SIZE];
    // While idle the panel shows four lines of help.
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
    // While recording there are three lines: the counts, the path and a hint.
    ASSERT_EQ(record_status_lines(true, lines), 3);
    EXPECT_STREQ(lines[0], "REC  4 frames, 2 contact, 1 resets");
    EXPECT_STREQ(lines[1], recording_path());
    EXPECT_STREQ(lines[2], "Fly the route, then Stop.");
    recording_stop();
    // Passing true after the stop still gives three lines, but the path line is now empty.
    ASSERT_EQ(record_status_lines(true, lines), 3) << "stopped in this frame: the path is gone";
    EXPECT_STREQ(lines[1], "");
    testing::internal::GetCapturedStderr();
}

// The drop-down is closed by a click in the far corner, and one more frame draws the empty list
// alone for the golden compare, which returns an empty string on a match.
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

// With the list empty, no row can be under the mouse, so the highlight is the pinned object; two
// frames let it take effect. Hiding the list drops both the pin and the highlight.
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

// Pixels that are not black in the band of the toast (28 rows from 36 above the bottom).
int toast_band_pixels(const rgb_picture& p) {
    int lit = 0;
    for (int y = p.height - 36; y < p.height - 8; y++)
        for (int x = 0; x < p.width; x++) {
            const uint8_t* c = &p.rgb[(size_t(y) * size_t(p.width) + size_t(x)) * 3];
            lit += c[0] | c[1] | c[2] ? 1 : 0;
        }
    return lit;
}

// A toast for 3 frames does not count down while the menu is open: 5 open frames leave it at 3.
// Once closed, frames 0 to 2 show it and frame 3 is dark.
TEST_F(Menu, ToastShowsForItsFramesWhileTheMenuIsClosed) {
    menu_toast("Menu: R3 (right stick click) or hold Start", 3);
    toggle_menu();
    menu_frames_run(5);
    EXPECT_EQ(menu.toast_frames, 3) << "no countdown while the menu is open";
    toggle_menu();
    for (int frame = 0; frame < 4; frame++) {
        menu_frame(window);
        int lit = toast_band_pixels(gui_window_picture(window));
        if (frame < 3)
            EXPECT_GT(lit, 1000) << frame;
        else
            EXPECT_EQ(lit, 0);
    }
}

// Frames with the menu closed log nothing; the first frame that shows it logs the size once, and
// opening it again logs nothing more.
TEST_F(Menu, WindowSizeIsLoggedWhenTheMenuFirstShows) {
    testing::internal::CaptureStderr();
    menu_frames_run(2);
    toggle_menu();
    menu_frames_run(3);
    toggle_menu();
    toggle_menu();
    menu_frames_run(2);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "[DISPLAY] f0 window now 800x720\n");
}

// Closed, the filter lets events through to the game; open, it takes every event, joystick ones
// included. Closing the menu also ends a rebind wait, so nothing is left to take.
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
}

}  // namespace
