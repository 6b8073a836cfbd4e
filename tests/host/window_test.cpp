// Window sizes chosen at start-up.
#include "host/window.h"
#include "base/run_flags.h"
#include "render/wide_margins.h"
#include "tests/support/gl_test_window.h"

#include <gtest/gtest.h>
#include <string>

namespace {

// The frame widens with the aspect up to 32:9 (1706 wide); what is no aspect from 0 to
// 32:9 (no whole finite number, a negative one, a wider one) leaves 640 with the
// switches' line; up to 4:3 the frame is simply not wide.
TEST(WindowSize, HeadlessWideFrame) {
    const std::string too_wide = "\" is no aspect from 0 to 3.5555556 (32:9) -- ignored\n", no_aspect = too_wide;
    const struct {
        const char* wide;
        int w, left, right;
        std::string said;
    } cases[] = {
        {nullptr, 640, 0, 640, ""},
        {"", 640, 0, 640, ""},
        {"0", 640, 0, 640, ""},
        {"1", 640, 0, 640, ""},
        {"1.3333", 640, 0, 640, ""},
        {"1.7777", 852, -106, 746, ""},
        {"2.0", 960, -160, 800, ""},
        {"3.5", 1680, -520, 1160, ""},
        {"3.5555", 1706, -533, 1173, ""},
        {"3.5555556", 1706, -533, 1173, ""},  // 32:9 itself is not wider than 32:9
        {"3.6", 640, 0, 640, too_wide},
        {"5e6", 640, 0, 640, too_wide},
        {"9223372036854775808", 640, 0, 640, too_wide},  // 2^63
        {"1e39", 640, 0, 640, too_wide},                 // beyond a float
        {"1e999", 640, 0, 640, too_wide},                // beyond a double
        {"1.7777x", 640, 0, 640, no_aspect},             // read whole: no 1.7777 taken from it
        {"inf", 640, 0, 640, no_aspect},                      // an infinity written out is no number
        {"nan", 640, 0, 640, no_aspect},
        {"-1.7777", 640, 0, 640, no_aspect},
        {"-inf", 640, 0, 640, no_aspect},
        {"-5e6", 640, 0, 640, no_aspect},
        {"wide", 640, 0, 640, no_aspect},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.wide ? c.wide : "unset");
        hud_margin_left = 0;
        hud_margin_right = 640;
        testing::internal::CaptureStderr();
        window_size s = headless_window_size(c.wide);
        std::string said = testing::internal::GetCapturedStderr();
        EXPECT_EQ(s.w, c.w);
        EXPECT_EQ(s.h, 480);
        EXPECT_EQ(hud_margin_left, c.left);
        EXPECT_EQ(hud_margin_right, c.right);
        EXPECT_EQ(said, c.said.empty() ? "" : "[ENV] SKYVOLTA_WIDE=\"" + std::string(c.wide) + c.said);
    }
    hud_margin_left = 0;
    hud_margin_right = 640;
}

TEST(WindowSize, WindowedScaleAndOverride) {
    const SDL_Rect small{0, 0, 600, 400}, hd{0, 0, 1920, 1050}, huge{0, 0, 7680, 4320}, none{0, 0, 0, 0},
                  no_width{0, 0, 0, 1050}, no_height{0, 0, 1920, 0};
    const struct { const SDL_Rect* usable; const char* env; int w, h; } cases[] = {
        {&small, nullptr, 640, 480},      // scale below 1 is raised to 1
        {&hd, nullptr, 1260, 945},        // 0.9 x 1050 / 480 = 1.96875
        {&huge, nullptr, 1280, 960},      // at most 2
        {&none, nullptr, 1280, 960},      // no usable bounds
        {&no_width, nullptr, 1280, 960},  // either side 0: none either
        {&no_height, nullptr, 1280, 960},
        {nullptr, nullptr, 1280, 960},
        {&hd, "1024x768", 1024, 768},
        {&hd, "100x768", 1260, 945},      // below 160 wide: ignored
        {&hd, "160x120", 160, 120},       // the smallest taken
        {&hd, "159x120", 1260, 945},
        {&hd, "160x119", 1260, 945},
        {&hd, "junk", 1260, 945},
        {&hd, "1024x768x", 1260, 945},    // read whole: no 1024x768 taken from it
        {&hd, "16384x16384", 16384, 16384},   // the largest taken
        {&hd, "16385x768", 1260, 945},
        {&hd, "1024x16385", 1260, 945},
        {&hd, "4294968320x768", 1260, 945},   // 1024 past 2^32: too wide, never a wrapped 1024
        {&hd, "-4294967136x768", 1260, 945},  // nor a wrapped 160
    };
    for (const auto& c : cases) {
        testing::internal::CaptureStderr();
        window_size s = windowed_size(c.usable, c.env);
        std::string said = testing::internal::GetCapturedStderr();
        EXPECT_EQ(s.w, c.w) << (c.env ? c.env : "");
        EXPECT_EQ(s.h, c.h);
        // A value not taken (the rows that keep the bounds' 1260x945) is said.
        bool refused = c.env && c.w == 1260 && c.h == 945;
        EXPECT_EQ(said, refused ? std::string("[ENV] SKYVOLTA_WINDOW=\"") + c.env +
                                      "\" is no WxH from 160x120 to 16384x16384 -- ignored\n"
                                : "")
            << (c.env ? c.env : "");
    }
}

// Mesa's llvmpipe, the tests' renderer, is a software one: a window run is warned and
// marked for the colour stage on the CPU; a headless run is neither.
TEST(WindowDriver, ASoftwareRendererIsWarnedAndMarkedInAWindowOnly) {
    ASSERT_TRUE(gl_test_window());
    SDL_GL_MakeCurrent(gl_engine_window, gl_engine_context);
    const uint8_t saved = headless;
    for (uint8_t run_headless : {1, 0}) {
        SCOPED_TRACE(run_headless ? "headless" : "windowed");
        headless = run_headless;
        gl_renderer_software = false;
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        EXPECT_TRUE(gl_driver_check(gl_engine_window));
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_NE(testing::internal::GetCapturedStdout().find("OpenGL: "), std::string::npos);
        EXPECT_EQ(gl_renderer_software, !run_headless);
        EXPECT_EQ(said.rfind("[GL] WARNING: \"llvmpipe", 0) == 0, !run_headless) << said;
    }
    headless = saved;
    gl_renderer_software = false;
}

}  // namespace
