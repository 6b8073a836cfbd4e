// Display settings: the aspect the picture is drawn at, the internal render size and
// the display-mode list the menu offers.
#include "host/files/display_settings.h"
#include "host/files/settings.h"
#include "tests/support/gl_test_window.h"
#include "tests/support/start_settings.h"
#include "tests/support/test_files.h"
#include "tests/support/xvfb_rerun.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

namespace {

std::vector<std::pair<int, int>> listed() {
    std::vector<std::pair<int, int>> v;
    for (int i = 0; i < display_modes.count; i++) v.emplace_back(display_modes.modes[i].w, display_modes.modes[i].h);
    return v;
}

class DisplaySettings : public testing::Test {
protected:
    void SetUp() override {
        host_settings = start_host_settings;
        display_modes.count = 0;
    }
    void TearDown() override { host_settings = start_host_settings; }
};

TEST_F(DisplaySettings, AspectOfThePicture) {
    // An aspect outside the table's rows is drawn at 4:3.
    const struct {
        int aspect;
        float ratio;
    } cases[] = {
        {-1, 4.0f / 3.0f}, {0, 0.0f}, {1, 4.0f / 3.0f}, {2, 8.0f / 7.0f}, {3, 16.0f / 9.0f}, {ASPECT_ROWS, 4.0f / 3.0f},
    };
    for (const auto& c : cases) {
        host_settings.aspect = c.aspect;
        EXPECT_EQ(display_aspect(), c.ratio) << c.aspect;
    }
    host_settings.widescreen = 1;
    EXPECT_EQ(display_aspect(), -1.0f);
}

TEST_F(DisplaySettings, RenderSizeFollowsTheWindowWhenWide) {
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
    SDL_Window* window = SDL_CreateWindow("t", 0, 0, 1920, 1080, SDL_WINDOW_HIDDEN);
    ASSERT_NE(window, nullptr) << SDL_GetError();
    SDL_Window* odd = SDL_CreateWindow("t", 0, 0, 1921, 1080, SDL_WINDOW_HIDDEN);
    ASSERT_NE(odd, nullptr) << SDL_GetError();
    const struct {
        int widescreen, res_w, res_h;
        SDL_Window* window;
        int w, h;
    } cases[] = {
        {0, 640, 480, window, 640, 480},  {1, 640, 480, window, 854, 480},  // 853.3 rounded, then even
        {1, 0, 0, window, 0, 0},          {1, 640, 480, nullptr, 640, 480},
        // A side of 0 is no resolution: the sizes stay as set.
        {1, 0, 480, window, 0, 480},      {1, 640, 0, window, 640, 0},
        {1, 1280, 1024, window, 1820, 1024},
        // No wider than the largest target (8192 here): beyond it the height gives way.
        {1, 4607, 4607, window, 8190, 4607},  {1, 4608, 4608, window, 8192, 4608},
        {1, 4609, 4609, window, 8192, 4608},  {1, 8192, 8192, window, 8192, 4608},
        // A width that rounds to the largest target exactly keeps its height.
        {1, 4604, 4604, odd, 8190, 4604},     {1, 4605, 4605, odd, 8192, 4605},
        {1, 4607, 4607, odd, 8192, 4606},
    };
    int most_w = 0, most_h = 0;
    render_size_limit(&most_w, &most_h);
    ASSERT_EQ(most_w, RENDER_SIDE_MAX) << "a driver whose targets reach 8192 a side";
    for (const auto& c : cases) {
        host_settings.widescreen = c.widescreen;
        host_settings.resolution_w = c.res_w;
        host_settings.resolution_h = c.res_h;
        int w = -1, h = -1;
        render_size(c.window, &w, &h);
        EXPECT_EQ(w, c.w) << c.res_w << "x" << c.res_h << " wide " << c.widescreen;
        EXPECT_EQ(h, c.h);
    }
    SDL_DestroyWindow(odd);
    SDL_DestroyWindow(window);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);  // what the test started: the program's GL window keeps video
}

// Each of the driver's limits holds for its side, a limit not known (0 or less) is no
// limit, and no side is beyond 8192.
TEST_F(DisplaySettings, LargestRenderTargetTakesEachLimit) {
    const struct {
        int renderbuffer, texture, viewport_w, viewport_h, w, h;
    } cases[] = {
        {0, 0, 0, 0, 8192, 8192},
        {-1, 0, -1, 0, 8192, 8192},
        {16384, 16384, 16384, 16384, 8192, 8192},
        {8193, 8193, 8193, 8193, 8192, 8192},
        {8192, 8192, 8192, 8192, 8192, 8192},
        {8191, 16384, 16384, 16384, 8191, 8191},
        {16384, 8191, 16384, 16384, 8191, 8191},
        {16384, 16384, 8191, 16384, 8191, 8192},
        {16384, 16384, 16384, 8191, 8192, 8191},
        {0, 4096, 8192, 4095, 4096, 4095},
        {2048, 4096, 0, 0, 2048, 2048},
    };
    for (const auto& c : cases) {
        int w = -1, h = -1;
        render_size_most(c.renderbuffer, c.texture, c.viewport_w, c.viewport_h, &w, &h);
        EXPECT_EQ(w, c.w) << c.renderbuffer << " " << c.texture << " " << c.viewport_w << "x" << c.viewport_h;
        EXPECT_EQ(h, c.h) << c.renderbuffer << " " << c.texture << " " << c.viewport_w << "x" << c.viewport_h;
    }
}

// With a GL context the largest render target is within the driver's limits, and never
// beyond 8192 a side; asking leaves no GL error behind.
TEST_F(DisplaySettings, LargestRenderTargetIsWithinTheDriversLimits) {
    ASSERT_TRUE(gl_test_window());
    SDL_GL_MakeCurrent(gl_engine_window, gl_engine_context);  // a menu case may have left none current
    while (glGetError() != GL_NO_ERROR) {
    }
    int w = 0, h = 0;
    render_size_limit(&w, &h);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    int again_w = -1, again_h = -1;  // a later call is answered from the figures the first kept
    render_size_limit(&again_w, &again_h);
    EXPECT_EQ(again_w, w);
    EXPECT_EQ(again_h, h);
    GLint texture = 0, renderbuffer = 0, viewport[2] = {0, 0};
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &texture);
    glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &renderbuffer);
    glGetIntegerv(GL_MAX_VIEWPORT_DIMS, viewport);
    EXPECT_GE(w, 640);
    EXPECT_GE(h, 480);
    EXPECT_LE(w, RENDER_SIDE_MAX);
    EXPECT_LE(h, RENDER_SIDE_MAX);
    EXPECT_LE(w, texture);
    EXPECT_LE(h, texture);
    EXPECT_LE(w, viewport[0]);
    EXPECT_LE(h, viewport[1]);
    if (renderbuffer > 0) {
        EXPECT_LE(w, renderbuffer);
        EXPECT_LE(h, renderbuffer);
    }
}

TEST_F(DisplaySettings, WindowedModeLeavesFullscreen) {
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
    SDL_Window* window = SDL_CreateWindow("t", 0, 0, 800, 600, SDL_WINDOW_HIDDEN);
    ASSERT_NE(window, nullptr) << SDL_GetError();
    testing::internal::CaptureStderr();
    for (int mode : {1, 0}) {
        host_settings.window_mode = mode;
        apply_window_mode(window);
        EXPECT_EQ(SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN_DESKTOP, mode ? uint32_t(SDL_WINDOW_FULLSCREEN_DESKTOP) : 0u)
            << "window mode " << mode;
    }
    std::string said = testing::internal::GetCapturedStderr();
    const size_t windowed = said.find("[DISPLAY] mode 0 ");
    ASSERT_NE(windowed, std::string::npos) << said;
    // The line ends with the window's size as it stands after the switch.
    int w = 0, h = 0;
    SDL_GetWindowSize(window, &w, &h);
    const std::string size = " -> window " + std::to_string(w) + "x" + std::to_string(h) + "\n";
    EXPECT_GT(w, 0);
    EXPECT_EQ(said.substr(said.find(" -> window ", windowed), size.size()), size) << said;
    SDL_DestroyWindow(window);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);  // what the test started: the program's GL window keeps video
}

TEST_F(DisplaySettings, ModeListRulesAndOrder) {
    for (auto m : std::vector<std::pair<int, int>>{{800, 600}, {640, 480}, {639, 480}, {800, 479}, {800, 600},
                                                   {1920, 1080}, {1280, 720}, {3440, 1440}, {2560, 1080}, {1280, 1024}})
        display_mode_add(m.first, m.second);
    qsort(display_modes.modes, size_t(display_modes.count), sizeof(display_mode_entry), display_mode_compare);
    EXPECT_EQ(listed(), (std::vector<std::pair<int, int>>{{1280, 1024}, {640, 480}, {800, 600}, {1280, 720},
                                                          {1920, 1080}, {2560, 1080}, {3440, 1440}}));
    // The order itself: by ratio, then within 2% of a ratio by area; a mode is its own equal.
    const struct {
        display_mode_entry a, b;
        int order;
    } orders[] = {
        {{800, 600}, {800, 600}, 0},     {{640, 480}, {800, 600}, -1},   {{800, 600}, {640, 480}, 1},
        {{1280, 1024}, {640, 480}, -1},  {{640, 480}, {1280, 1024}, 1},  {{1296, 960}, {1280, 960}, 1},
    };
    for (const auto& o : orders)
        EXPECT_EQ(display_mode_compare(&o.a, &o.b), o.order)
            << o.a.w << "x" << o.a.h << " against " << o.b.w << "x" << o.b.h;
    for (int i = 0; i < 200; i++) display_mode_add(1000 + i, 700);
    EXPECT_EQ(display_modes.count, DISPLAY_MODES_MAX);
    // A list made again over the last one's entries: only its own count as duplicates.
    display_modes.count = 0;
    display_mode_add(1280, 1024);
    EXPECT_EQ(listed(), (std::vector<std::pair<int, int>>{{1280, 1024}}));
}

TEST_F(DisplaySettings, BuiltListHasTheFixedModesUnlessExclusive) {
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
    build_display_modes(nullptr);
    std::vector<std::pair<int, int>> windowed = listed();
    EXPECT_GE(windowed.size(), 20u);
    for (auto m : std::vector<std::pair<int, int>>{{640, 480}, {3840, 2160}, {3440, 1440}, {1366, 768}})
        EXPECT_NE(std::find(windowed.begin(), windowed.end(), m), windowed.end()) << m.first << "x" << m.second;
    for (int i = 1; i < display_modes.count; i++)
        EXPECT_LE(display_mode_compare(&display_modes.modes[i - 1], &display_modes.modes[i]), 0) << i;

    host_settings.window_mode = 2;
    build_display_modes(nullptr);
    EXPECT_GE(display_modes.count, 1);  // the display's own modes, or 640x480
    EXPECT_LT(display_modes.count, int(windowed.size()));
    SDL_QuitSubSystem(SDL_INIT_VIDEO);  // what the test started: the program's GL window keeps video
}

// A 1280 x 1024 display (5:4, narrower than any fixed mode) has its own mode listed
// first: the list is sorted once the display's modes have joined the fixed ones.
TEST_F(DisplaySettings, AFiveByFourDisplaysModeComesFirst) {
    if (!xvfb_rerun_child()) {
        if (!xvfb_installed()) GTEST_SKIP() << "Xvfb is not installed";
        std::string out;
        ASSERT_EQ(xvfb_rerun("DisplaySettings.AFiveByFourDisplaysModeComesFirst", &out, "1280x1024x24"), 0) << out;
        return;
    }
    ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
    build_display_modes(nullptr);
    const std::vector<std::pair<int, int>> modes = listed();
    ASSERT_FALSE(modes.empty());
    EXPECT_EQ(modes.front(), std::make_pair(1280, 1024));
    SDL_Quit();
}

// With no window manager a fullscreen request leaves the X window as it was while SDL
// takes the screen's size. A window that already has the screen's width, or its height,
// still has the other side of its own: the request did not take, and the window goes
// back to windowed at the size it has.
TEST_F(DisplaySettings, AFullscreenThatLeavesOneSideShortDidNotTake) {
    if (!xvfb_rerun_child()) {
        if (!xvfb_installed()) GTEST_SKIP() << "Xvfb is not installed";
        std::string out;
        ASSERT_EQ(xvfb_rerun("DisplaySettings.AFullscreenThatLeavesOneSideShortDidNotTake", &out), 0) << out;
        return;
    }
    ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
    SDL_Rect screen{};
    ASSERT_EQ(SDL_GetDisplayBounds(0, &screen), 0) << SDL_GetError();
    ASSERT_EQ(screen.w, 1024);
    ASSERT_EQ(screen.h, 768);
    const struct {
        int w, h;
    } sizes[] = {{1024, 600}, {800, 768}};
    for (const auto& size : sizes) {
        const std::string stayed = std::to_string(size.w) + "x" + std::to_string(size.h);
        SCOPED_TRACE(stayed);
        SDL_Window* window = SDL_CreateWindow("t", 0, 0, size.w, size.h, 0);
        ASSERT_NE(window, nullptr) << SDL_GetError();
        SDL_PumpEvents();
        host_settings.window_mode = 1;
        testing::internal::CaptureStderr();
        apply_window_mode(window);
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_NE(said.find("[DISPLAY] fullscreen did not take: the window stayed " + stayed + " -- windowed\n"),
                  std::string::npos)
            << said;
        EXPECT_EQ(host_settings.window_mode, 0);
        EXPECT_EQ(SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN_DESKTOP, 0u);
        int w = 0, h = 0;
        SDL_GetWindowSize(window, &w, &h);
        EXPECT_EQ(w, size.w);
        EXPECT_EQ(h, size.h);
        SDL_DestroyWindow(window);
    }
    SDL_Quit();
}

// SDL's dummy driver has one display mode of its own, 1024 x 768: the exclusive list is
// that mode alone, and exclusive mode takes it for an 800 x 600 choice, and as the
// desktop's mode when no resolution is set. Before video starts no display is known: the
// exclusive list is 640 x 480 alone. The driver is a process's first: the case runs in a
// child.
TEST_F(DisplaySettings, ExclusiveModeListsTheDisplaysOwnModes) {
    std::string out;
    EXPECT_EQ(test_child_run("SDL_VIDEODRIVER=dummy", "DisplaySettingsChild.ExclusiveModeListsTheDisplaysOwnModes", &out), 0)
        << out;
}

using DisplaySettingsChild = DisplaySettings;

TEST_F(DisplaySettingsChild, ExclusiveModeListsTheDisplaysOwnModes) {
    if (!test_child()) GTEST_SKIP() << "run by DisplaySettings.ExclusiveModeListsTheDisplaysOwnModes";
    ASSERT_FALSE(SDL_WasInit(SDL_INIT_VIDEO));
    host_settings.window_mode = 2;
    build_display_modes(nullptr);
    EXPECT_EQ(listed(), (std::vector<std::pair<int, int>>{{640, 480}}));
    ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
    ASSERT_STREQ(SDL_GetCurrentVideoDriver(), "dummy");
    SDL_DisplayMode own{};
    ASSERT_EQ(SDL_GetDisplayMode(0, 0, &own), 0) << SDL_GetError();
    ASSERT_EQ(std::make_pair(own.w, own.h), std::make_pair(1024, 768));
    build_display_modes(nullptr);
    EXPECT_EQ(listed(), (std::vector<std::pair<int, int>>{{1024, 768}}));

    SDL_Window* window = SDL_CreateWindow("t", 0, 0, 640, 480, SDL_WINDOW_HIDDEN);
    ASSERT_NE(window, nullptr) << SDL_GetError();
    for (int side : {800, 0}) {
        SCOPED_TRACE(side);
        host_settings.window_mode = 2;
        host_settings.resolution_w = side;
        host_settings.resolution_h = side * 3 / 4;
        display_modes.count = 0;  // the switch makes the list again
        testing::internal::CaptureStderr();
        apply_window_mode(window);
        std::string said = testing::internal::GetCapturedStderr();
        EXPECT_EQ(host_settings.window_mode, 2) << said;
        EXPECT_EQ(host_settings.resolution_w, 1024) << said;
        EXPECT_EQ(host_settings.resolution_h, 768) << said;
        EXPECT_EQ(listed(), (std::vector<std::pair<int, int>>{{1024, 768}}));
    }
    SDL_DestroyWindow(window);
    SDL_Quit();
}

}  // namespace
