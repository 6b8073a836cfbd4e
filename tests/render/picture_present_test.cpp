// A windowed frame's way to the window: the viewport of the picture's aspect in the render
// target (or the HUD margins of a wide picture), the letterbox's bars in black whatever
// the background, and the colour stage: the mixer's table by the GLSL pass or, on a
// software renderer, on the CPU, and not at all for a picture that is not the board's or
// for a table that gives every level back.
#include "render/picture_present.h"

#include "board/board_memory.h"
#include "board/palette_mixer.h"
#include "render/cz_fog.h"
#include "render/engine_frame.h"
#include "render/framedump_draw.h"
#include "render/gl_functions.h"
#include "render/render_target.h"
#include "render/renderer_switches.h"
#include "render/wide_margins.h"
#include "tests/support/gl_test_window.h"

#include <gtest/gtest.h>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// A driver without framebuffer objects: the frame draws straight into the window.
void* loader_without_framebuffer_objects(const char* name) {
    if (strncmp(name, "glGenFramebuffers", 17) == 0) return nullptr;
    return SDL_GL_GetProcAddress(name);
}

class PicturePresent : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(gl_test_window());
        SDL_GL_MakeCurrent(gl_engine_window, gl_engine_context);
        render_target_reset();
        post_method = POST_UNCHOSEN;
        gl_renderer_software = false;
        fog_current_valid = false;
        colour_marks = 0;
    }
    void TearDown() override {
        gl_proc_loader = SDL_GL_GetProcAddress;
        render_target_reset();
        post_method = POST_UNCHOSEN;
        gl_renderer_software = false;
        fog_current_valid = false;
        fog_current.lut_active = 0;
        hud_margin_left = 0;
        hud_margin_right = 640;
    }
    // The whole target in one colour, whatever the viewport.
    static void target_fill(int r, int g, int b) {
        glDisable(GL_SCISSOR_TEST);
        glClearColor(r / 255.0f, g / 255.0f, b / 255.0f, 1);
        glClear(GL_COLOR_BUFFER_BIT);
    }
    // Within `tolerance` levels in each channel.
    static bool pixel_is(const std::vector<uint8_t>& row, int x, int r, int g, int b, int tolerance = 0) {
        const uint8_t* p = &row[size_t(x) * 4];
        return std::abs(p[0] - r) <= tolerance && std::abs(p[1] - g) <= tolerance && std::abs(p[2] - b) <= tolerance;
    }
    static int colour_marks;
    static void colour_mark() { colour_marks++; }
};
int PicturePresent::colour_marks;

// A 640 x 480 target: each aspect's viewport, and the margins of a wide picture.
TEST_F(PicturePresent, TheAspectSetsTheViewportOrWidensTheMargins) {
    const struct {
        int want_w, want_h;
        float aspect;
        GLint viewport[4];
        int left, right;
    } cases[] = {
        {640, 480, 0.0f, {0, 0, 640, 480}, 0, 640},            // stretch
        {854, 480, 0.0f, {0, 0, 854, 480}, 0, 640},            // stretch: never wide margins
        {640, 480, 4.0f / 3.0f, {0, 0, 640, 480}, 0, 640},
        {640, 480, 16.0f / 9.0f, {0, 60, 640, 360}, 0, 640},   // bars above and below
        {854, 480, 16.0f / 9.0f, {0, 0, 854, 480}, 0, 640},    // 480 rows at 16:9 are 853.3 wide
        {640, 480, 8.0f / 7.0f, {45, 0, 549, 480}, 0, 640},    // bars beside
        {854, 480, -1.0f, {0, 0, 854, 480}, -107, 747},        // wide: the margins widen
        {642, 480, -1.0f, {0, 0, 642, 480}, -1, 641},          // 2 pixels wider: a pixel each side
        {640, 480, -1.0f, {0, 0, 640, 480}, 0, 640},           // too narrow for margins: 4:3
        {600, 480, -1.0f, {0, 15, 600, 450}, 0, 640},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.want_w << "x" << c.want_h << " aspect " << c.aspect);
        hud_margin_left = 5, hud_margin_right = 6;
        glEnable(GL_SCISSOR_TEST);  // as a pass before may leave it
        glScissor(0, 0, 1, 1);
        testing::internal::CaptureStderr();
        picture_target_begin(gl_engine_window, c.want_w, c.want_h, c.aspect);
        testing::internal::GetCapturedStderr();
        GLint viewport[4] = {-1, -1, -1, -1};
        glGetIntegerv(GL_VIEWPORT, viewport);
        for (int i = 0; i < 4; i++) EXPECT_EQ(viewport[i], c.viewport[i]) << i;
        EXPECT_EQ(hud_margin_left, c.left);
        EXPECT_EQ(hud_margin_right, c.right);
        EXPECT_FALSE(glIsEnabled(GL_SCISSOR_TEST));
        picture_present(gl_engine_window, true, nullptr);
    }
}

// Without a render target the frame's picture is the window's: the letterbox's bars leave
// no scissor on for what draws after the present.
TEST_F(PicturePresent, WithoutATargetTheBarsLeaveNoScissorOn) {
    gl_proc_loader = loader_without_framebuffer_objects;
    render_target_reset();
    testing::internal::CaptureStderr();
    picture_target_begin(gl_engine_window, 640, 480, 4.0f / 3.0f);  // 1440 x 1080 in the window
    testing::internal::GetCapturedStderr();
    GLint viewport[4] = {};
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(viewport[0], 240);
    EXPECT_EQ(viewport[2], 1440);
    picture_present(gl_engine_window, true, nullptr);
    EXPECT_FALSE(glIsEnabled(GL_SCISSOR_TEST));
}

// A picture of another aspect in a 4:3 target, the target pillarboxed into the 1920 x 1080
// window (2.25 window pixels a target pixel, from window column 240): the target's bars
// beside or above and below the picture are black, not the background.
TEST_F(PicturePresent, TheLetterboxBarsAreBlack) {
    struct point {
        int row, x;
        bool bar;  // black: a bar of the target's or the window's pillarbox
    };
    const struct {
        const char* what;
        float aspect;
        std::vector<point> points;
    } cases[] = {
        // 16:9: the bars are target rows 0..59 and 420..479.
        {"16:9",
         16.0f / 9.0f,
         {{0, 960, true}, {100, 960, true}, {980, 960, true}, {1079, 960, true}, {150, 960, false},
          {540, 960, false}, {930, 960, false}, {150, 100, true}, {540, 100, true}, {930, 100, true}}},
        // 8:7: the bars are target columns 0..44 and 594..639 (window columns up to 341 and
        // from 1576).
        {"8:7",
         8.0f / 7.0f,
         {{540, 285, true}, {540, 360, false}, {540, 960, false}, {540, 1560, false}, {540, 1635, true},
          {540, 100, true}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        colour_marks = 0;
        testing::internal::CaptureStderr();
        picture_target_begin(gl_engine_window, 640, 480, c.aspect);
        testing::internal::GetCapturedStderr();
        target_fill(255, 128, 0);
        EXPECT_FALSE(picture_present(gl_engine_window, true, colour_mark));
        EXPECT_EQ(colour_marks, 1);
        for (const point& p : c.points) {
            std::vector<uint8_t> px = gl_read_row(p.row, 1920, 1080);
            if (p.bar)
                EXPECT_TRUE(pixel_is(px, p.x, 0, 0, 0)) << "row " << p.row << " x " << p.x;
            else
                EXPECT_TRUE(pixel_is(px, p.x, 255, 128, 0)) << "row " << p.row << " x " << p.x;
        }
    }
}

// The mixer's table over a stretched picture of one colour, by each way the stage runs:
// the GLSL pass where the driver has it; on the CPU in the target on a software renderer
// (which builds no shader for it) and where GLSL failed (not by the pixel maps, whose
// copy leaves the frame's alpha at 0); none for a picture that is not the board's or a
// table that changes nothing. The window's picture stays opaque whichever way.
TEST_F(PicturePresent, TheColourStageRunsForTheBoardsPictureWithATableThatChangesIt) {
    for (int i = 0; i < 256; i++) {
        fog_current.lut[0][i] = uint8_t(255 - i);
        fog_current.lut[1][i] = uint8_t(i / 2);
        fog_current.lut[2][i] = uint8_t(i ^ 0x5A);
    }
    fog_current.lut_active = 1;
    fog_current_valid = true;
    const int r = 200, g = 100, b = 30;
    const std::string glsl_chosen = "[POST] final colour stage: GLSL\n";
    const struct {
        const char* way;
        bool software;
        post_stage_method method;  // as start-up left it
        bool fog_valid, board_video, identity;
        bool staged;
        std::string said;  // by the frame
    } cases[] = {
        {"GLSL", false, POST_UNCHOSEN, true, true, false, true, glsl_chosen},
        {"CPU table on a software renderer", true, POST_UNCHOSEN, true, true, false, true, ""},
        {"CPU table where GLSL failed", false, POST_PIXEL_MAP, true, true, false, true, ""},
        {"no mixer state this frame", false, POST_UNCHOSEN, false, true, false, false, ""},
        {"not the board's picture", false, POST_UNCHOSEN, true, false, false, false, ""},
        {"identity table", false, POST_UNCHOSEN, true, true, true, false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.way);
        gl_renderer_software = c.software;
        post_method = c.method;
        fog_current_valid = c.fog_valid;
        uint8_t saved[3][256];
        memcpy(saved, fog_current.lut, sizeof saved);
        if (c.identity)
            for (int i = 0; i < 256; i++) fog_current.lut[0][i] = fog_current.lut[1][i] = fog_current.lut[2][i] = uint8_t(i);
        colour_marks = 0;
        testing::internal::CaptureStderr();
        picture_target_begin(gl_engine_window, 640, 480, 0.0f);
        testing::internal::GetCapturedStderr();
        target_fill(r, g, b);
        testing::internal::CaptureStderr();
        bool staged = picture_present(gl_engine_window, c.board_video, colour_mark);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.said);
        EXPECT_EQ(staged, c.staged);
        EXPECT_EQ(colour_marks, 1);
        EXPECT_EQ(post_method, c.said.empty() ? c.method : POST_GLSL) << "chosen by this frame or not at all";
        std::vector<uint8_t> px = gl_read_row(540, 1920, 1080);
        // The GLSL pass samples the table at texel centres: within one level of it.
        const bool on_cpu = c.software || c.method == POST_PIXEL_MAP;
        if (c.staged)
            EXPECT_TRUE(pixel_is(px, 960, fog_current.lut[0][r], fog_current.lut[1][g], fog_current.lut[2][b],
                                 on_cpu ? 0 : 1));
        else
            EXPECT_TRUE(pixel_is(px, 960, r, g, b));
        EXPECT_EQ(px[960 * 4 + 3], 255);
        memcpy(fog_current.lut, saved, sizeof saved);
    }
}

// Start-up: a software renderer is told that the table is looked up on the CPU and builds
// no shader; another driver builds the GLSL pass then, so that no frame waits for it.
TEST_F(PicturePresent, StartUpBuildsTheGlslPassUnlessTheRendererIsSoftware) {
    for (bool software : {true, false}) {
        SCOPED_TRACE(software ? "software" : "GPU");
        gl_renderer_software = software;
        post_method = POST_UNCHOSEN;
        testing::internal::CaptureStderr();
        picture_present_prepare();
        EXPECT_EQ(testing::internal::GetCapturedStderr(), software
                                                              ? "[POST] final colour stage: CPU table (software renderer)\n"
                                                              : "[POST] final colour stage: GLSL\n");
        EXPECT_EQ(post_method, software ? POST_UNCHOSEN : POST_GLSL);
    }
}

// The frame's clear: the mixer's background colour; a dark blue while the first two
// frames have none (0.1 of full blue); the background of the frame dump shown instead of
// the mixer's; magenta under the seam test, whatever the background.
TEST_F(PicturePresent, TheClearTakesTheFramesBackground) {
    const uint32_t frame_saved = host_frame;
    uint8_t* bg = mixer_registers + MIX_BACKGROUND;
    const uint8_t bg_saved[3] = {bg[0], bg[1], bg[2]};
    const struct {
        const char* what;
        uint8_t mixer[3];
        uint32_t frame;
        bool dump, seam;
        int r, g, b;
    } cases[] = {
        {"none at frame 0", {0, 0, 0}, 0, false, false, 0, 0, 26},
        {"none at frame 1", {0, 0, 0}, 1, false, false, 0, 0, 26},
        {"none from frame 2 on", {0, 0, 0}, 2, false, false, 0, 0, 0},
        {"red at frame 0", {40, 0, 0}, 0, false, false, 40, 0, 0},
        {"blue at frame 0", {0, 0, 40}, 0, false, false, 0, 0, 40},
        {"green", {0, 40, 0}, 5, false, false, 0, 40, 0},
        {"blue", {0, 0, 40}, 5, false, false, 0, 0, 40},
        {"grey", {90, 120, 150}, 5, false, false, 90, 120, 150},
        {"the dump's", {90, 120, 150}, 5, true, false, 10, 20, 30},
        {"seam test", {90, 120, 150}, 5, false, true, 255, 0, 255},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        memcpy(bg, c.mixer, 3);
        host_frame = c.frame;
        framedump_shown.loaded = c.dump;
        fog_current_valid = c.dump;
        fog_current.bg_colour[0] = 10, fog_current.bg_colour[1] = 20, fog_current.bg_colour[2] = 30;
        seam_test.active = c.seam;
        testing::internal::CaptureStderr();
        picture_target_begin(gl_engine_window, 64, 48, 0.0f);
        testing::internal::GetCapturedStderr();
        target_fill(200, 200, 200);
        picture_clear();
        std::vector<uint8_t> px = gl_read_row(20, 64, 48);  // the target's
        EXPECT_TRUE(pixel_is(px, 30, c.r, c.g, c.b, 1))
            << int(px[30 * 4]) << " " << int(px[30 * 4 + 1]) << " " << int(px[30 * 4 + 2]);
        picture_present(gl_engine_window, false, nullptr);
    }
    host_frame = frame_saved;
    memcpy(bg, bg_saved, 3);
    framedump_shown.loaded = false;
    seam_test.active = 0;
}

}  // namespace
