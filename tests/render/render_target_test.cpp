#include "render/render_target.h"

#include "render/gl_functions.h"
#include "tests/support/gl_test_window.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

TEST(PresentRectFit, LetterboxesToTheTargetAspect) {
    struct fit_case {
        int tw, th, dw, dh;
        bool stretch;
        present_rect want;
    };
    const fit_case cases[] = {
        {640, 480, 1920, 1080, false, {240, 0, 1440, 1080, true}},  // pillarbox, 2.25x
        {640, 480, 1280, 960, false, {0, 0, 1280, 960, false}},     // exactly 2x: sharp
        {640, 480, 640, 960, false, {0, 240, 640, 480, false}},     // letterbox, 1x
        {640, 480, 1920, 1080, true, {0, 0, 1920, 1080, true}},     // stretched
        {320, 240, 1280, 960, true, {0, 0, 1280, 960, false}},      // stretched, 4x
        {1600, 900, 854, 480, false, {0, 0, 854, 480, true}},       // 480 rows at 16:9 are 853.3 wide
        {0, 480, 1920, 1080, false, {0, 0, 1920, 1080, true}},      // no picture: the whole drawable
        {640, 0, 1920, 1080, false, {0, 0, 1920, 1080, true}},
        {0, 0, 1920, 1080, true, {0, 0, 1920, 1080, true}},
    };
    for (const fit_case& c : cases) {
        present_rect r = present_rect_fit(c.tw, c.th, c.dw, c.dh, c.stretch);
        SCOPED_TRACE(testing::Message() << c.tw << "x" << c.th << " in " << c.dw << "x" << c.dh);
        EXPECT_EQ(r.x, c.want.x);
        EXPECT_EQ(r.y, c.want.y);
        EXPECT_EQ(r.w, c.want.w);
        EXPECT_EQ(r.h, c.want.h);
        EXPECT_EQ(r.linear, c.want.linear);
    }
}

namespace {

// A driver that keeps the framebuffer and renderbuffer names it hands out, and counts the
// programs made.
std::vector<GLuint> made_framebuffers, made_renderbuffers;
int programs_made;

void APIENTRY framebuffers_gen_kept(GLsizei n, GLuint* names) {
    reinterpret_cast<PFNGLGENFRAMEBUFFERSPROC>(SDL_GL_GetProcAddress("glGenFramebuffers"))(n, names);
    made_framebuffers.insert(made_framebuffers.end(), names, names + n);
}
void APIENTRY renderbuffers_gen_kept(GLsizei n, GLuint* names) {
    reinterpret_cast<PFNGLGENRENDERBUFFERSPROC>(SDL_GL_GetProcAddress("glGenRenderbuffers"))(n, names);
    made_renderbuffers.insert(made_renderbuffers.end(), names, names + n);
}
// And the framebuffer names it is asked to delete, each time.
std::vector<GLuint> deleted_framebuffers;
void APIENTRY framebuffers_delete_kept(GLsizei n, const GLuint* names) {
    deleted_framebuffers.insert(deleted_framebuffers.end(), names, names + n);
    reinterpret_cast<PFNGLDELETEFRAMEBUFFERSPROC>(SDL_GL_GetProcAddress("glDeleteFramebuffers"))(n, names);
}
GLuint APIENTRY program_create_counted() {
    programs_made++;
    return reinterpret_cast<PFNGLCREATEPROGRAMPROC>(SDL_GL_GetProcAddress("glCreateProgram"))();
}
void* loader_keeping_names(const char* name) {
    if (strcmp(name, "glGenFramebuffers") == 0) return reinterpret_cast<void*>(framebuffers_gen_kept);
    if (strcmp(name, "glGenRenderbuffers") == 0) return reinterpret_cast<void*>(renderbuffers_gen_kept);
    if (strcmp(name, "glDeleteFramebuffers") == 0) return reinterpret_cast<void*>(framebuffers_delete_kept);
    if (strcmp(name, "glCreateProgram") == 0) return reinterpret_cast<void*>(program_create_counted);
    return SDL_GL_GetProcAddress(name);
}

void* loader_without_glsl(const char* name) {
    if (strcmp(name, "glCreateShader") == 0) return nullptr;
    return SDL_GL_GetProcAddress(name);
}

// A driver that cannot keep a framebuffer's rows top first (any but Mesa's).
void* loader_without_flip(const char* name) {
    if (strcmp(name, "glFramebufferParameteri") == 0) return nullptr;
    return SDL_GL_GetProcAddress(name);
}
void* loader_without_flip_or_glsl(const char* name) {
    if (strcmp(name, "glFramebufferParameteri") == 0) return nullptr;
    return loader_without_glsl(name);
}

// The colour texture of the bound framebuffer.
GLuint colour_texture_bound() {
    auto attachment_param = reinterpret_cast<PFNGLGETFRAMEBUFFERATTACHMENTPARAMETERIVPROC>(
        SDL_GL_GetProcAddress("glGetFramebufferAttachmentParameteriv"));
    GLint name = 0;
    attachment_param(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME, &name);
    return GLuint(name);
}

}  // namespace

class RenderTargetGl : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(gl_test_window());
        SDL_GL_MakeCurrent(gl_engine_window, gl_engine_context);
        render_target_reset();
        clear_window(0, 0, 255);
    }
    void TearDown() override {
        render_target_reset();
        gl_proc_loader = SDL_GL_GetProcAddress;
        gl_glsl_functions_load();  // the driver's own entry points again
    }
    static void clear_window(int r, int g, int b) {
        glDisable(GL_SCISSOR_TEST);
        glClearColor(r / 255.0f, g / 255.0f, b / 255.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
    }
    // Fills the bound target: a uniform colour, or 1-pixel columns of white and black.
    static void paint_target(int w, int h, bool stripes) {
        glDisable(GL_SCISSOR_TEST);
        glClearColor(1.0f, stripes ? 1.0f : 0.5f, stripes ? 1.0f : 0.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        if (!stripes) return;
        glEnable(GL_SCISSOR_TEST);
        glClearColor(0, 0, 0, 1);
        for (int x = 0; x < w; x += 2) {
            glScissor(x, 0, 1, h);
            glClear(GL_COLOR_BUFFER_BIT);
        }
        glDisable(GL_SCISSOR_TEST);
    }
    static bool pixel_is(const std::vector<uint8_t>& row, int x, int r, int g, int b) {
        const uint8_t* p = &row[size_t(x) * 4];
        return p[0] == r && p[1] == g && p[2] == b;
    }
    // A rectangle of the bound target (x, y from its bottom left) in one colour.
    static void paint_rect(int x, int y, int w, int h, int r, int g, int b) {
        glEnable(GL_SCISSOR_TEST);
        glScissor(x, y, w, h);
        glClearColor(r / 255.0f, g / 255.0f, b / 255.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        glDisable(GL_SCISSOR_TEST);
    }
    // Every GL error so far, dropped (a case that gives the driver sizes it refuses).
    static void gl_errors_drop() {
        while (glGetError() != GL_NO_ERROR) {
        }
    }
};

TEST_F(RenderTargetGl, SmallTargetIsPillarboxedIntoTheWindow) {
    int w = 0, h = 0;
    testing::internal::CaptureStderr();
    render_target_begin(gl_engine_window, 640, 480, &w, &h);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "[DISPLAY] render target 640x480\n");
    ASSERT_EQ(w, 640);
    ASSERT_EQ(h, 480);
    paint_target(w, h, false);
    render_target_present(gl_engine_window, false);

    GLint bound = -1;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
    EXPECT_EQ(bound, 0);
    for (int row : {0, 540, 1079}) {
        std::vector<uint8_t> px = gl_read_row(row, 1920, 1080);
        SCOPED_TRACE(row);
        EXPECT_TRUE(pixel_is(px, 0, 0, 0, 0));
        EXPECT_TRUE(pixel_is(px, 239, 0, 0, 0));
        EXPECT_TRUE(pixel_is(px, 240, 255, 128, 0));
        EXPECT_TRUE(pixel_is(px, 960, 255, 128, 0));
        EXPECT_TRUE(pixel_is(px, 1679, 255, 128, 0));
        EXPECT_TRUE(pixel_is(px, 1680, 0, 0, 0));
        EXPECT_TRUE(pixel_is(px, 1919, 0, 0, 0));
    }
}

// A wanted size unlike the window's, on one side or on both, gets a target of its own,
// shown centred in the window at a whole scale; the rectangle is placed from the top, so
// an odd spare height leaves its odd row below the picture, and the picture's top row
// (marked red) is the window's first picture row.
TEST_F(RenderTargetGl, ATargetOfAnotherSizeIsCentredInTheWindowFromTheTop) {
    const struct {
        int w, h, scale;
        int top, bottom, left, right;  // the picture's first and last window rows and columns
    } cases[] = {
        {1920, 720, 1, 180, 899, 0, 1919},    // the window's width: 360 spare rows, 180 above
        {1280, 1080, 1, 0, 1079, 320, 1599},  // the window's height: 640 spare columns
        {640, 355, 3, 7, 1071, 0, 1919},      // 3 times: 1065 rows, 15 spare, 7 above and 8 below
    };
    for (const auto& c : cases) {
        const std::string size = std::to_string(c.w) + "x" + std::to_string(c.h);
        SCOPED_TRACE(size);
        clear_window(0, 0, 255);
        int w = 0, h = 0;
        testing::internal::CaptureStderr();
        render_target_begin(gl_engine_window, c.w, c.h, &w, &h);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "[DISPLAY] render target " + size + "\n");
        ASSERT_EQ(w, c.w);
        ASSERT_EQ(h, c.h);
        paint_target(w, h, false);
        glEnable(GL_SCISSOR_TEST);
        glScissor(0, h - 1, w, 1);
        glClearColor(1, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        glDisable(GL_SCISSOR_TEST);
        render_target_present(gl_engine_window, false);
        const int mid_x = (c.left + c.right) / 2, mid_y = (c.top + c.bottom) / 2;
        const struct {
            int row, x;
            int r, g, b;
        } points[] = {
            {c.top - 1, mid_x, 0, 0, 0},          {c.top, mid_x, 255, 0, 0},
            {c.top + c.scale - 1, mid_x, 255, 0, 0}, {c.top + c.scale, mid_x, 255, 128, 0},
            {c.bottom, mid_x, 255, 128, 0},       {c.bottom + 1, mid_x, 0, 0, 0},
            {mid_y, c.left - 1, 0, 0, 0},         {mid_y, c.left, 255, 128, 0},
            {mid_y, c.right, 255, 128, 0},        {mid_y, c.right + 1, 0, 0, 0},
        };
        for (const auto& p : points) {
            if (p.row < 0 || p.row > 1079 || p.x < 0 || p.x > 1919) continue;  // no bar on that side
            std::vector<uint8_t> px = gl_read_row(p.row, 1920, 1080);
            EXPECT_TRUE(pixel_is(px, p.x, p.r, p.g, p.b)) << "row " << p.row << " x " << p.x;
        }
    }
}

TEST_F(RenderTargetGl, FractionalScaleFiltersLinearlyAndWholeScaleStaysSharp) {
    int w = 0, h = 0;
    render_target_begin(gl_engine_window, 640, 480, &w, &h);
    paint_target(w, h, true);
    render_target_present(gl_engine_window, false);
    std::vector<uint8_t> wide = gl_read_row(540, 1920, 1080);
    int blended = 0;
    for (int x = 240; x < 1680; ++x) blended += wide[size_t(x) * 4] != 0 && wide[size_t(x) * 4] != 255;
    EXPECT_GT(blended, 100) << "2.25x must be filtered linearly";

    // The same target in a 1280x960 window is exactly 2x: nearest, every column doubled.
    SDL_Window* second = SDL_CreateWindow("second", 0, 0, 1280, 960, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    ASSERT_NE(second, nullptr);
    ASSERT_EQ(SDL_GL_MakeCurrent(second, gl_engine_context), 0);
    render_target_begin(second, 640, 480, &w, &h);
    ASSERT_EQ(w, 640);
    paint_target(w, h, true);
    render_target_present(second, false);
    std::vector<uint8_t> sharp = gl_read_row(480, 1280, 960);
    SDL_GL_MakeCurrent(gl_engine_window, gl_engine_context);
    SDL_DestroyWindow(second);
    for (int x = 0; x < 1280; ++x) {
        int want = (x / 2) % 2 ? 255 : 0;
        ASSERT_TRUE(pixel_is(sharp, x, want, want, want)) << "column " << x;
    }
}

TEST_F(RenderTargetGl, TheWindowsSizeOrZeroDrawsIntoAWindowSizedTargetShownOneToOne) {
    const int wanted[][2] = {{1920, 1080}, {0, 480}, {640, 0}};
    for (const auto& want : wanted) {
        SCOPED_TRACE(testing::Message() << want[0] << "x" << want[1]);
        clear_window(0, 0, 255);
        int w = 0, h = 0;
        testing::internal::CaptureStderr();
        render_target_begin(gl_engine_window, want[0], want[1], &w, &h);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << "a target of the window's own size is not announced";
        EXPECT_EQ(w, 1920);
        EXPECT_EQ(h, 1080);
        GLint bound = 0;
        glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
        EXPECT_NE(bound, 0);
        paint_target(w, h, true);
        render_target_present(gl_engine_window, false);
        std::vector<uint8_t> px = gl_read_row(540, 1920, 1080);
        for (int x : {0, 1, 958, 959, 1918, 1919}) {
            int v = x % 2 ? 255 : 0;
            EXPECT_TRUE(pixel_is(px, x, v, v, v)) << "column " << x;
        }
    }
}

// Smooth-shaded triangles, some blended, at fractional positions: a software rasteriser
// interpolates them from its tile origins, which lie where the framebuffer's first row is.
static void shaded_triangles_draw(int w, int h) {
    glViewport(0, 0, w, h);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, 640, 480, 0, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glClearColor(0.3f, 0.2f, 0.7f, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    uint32_t seed = 7;
    auto next = [&seed](uint32_t n) { return ((seed = seed * 1103515245u + 12345u) >> 8 & 0xFFFF) % n; };
    for (bool blend : {false, true}) {
        if (blend) glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        glBegin(GL_TRIANGLES);
        for (int i = 0; i < 3 * 150; i++) {
            glColor4ub(GLubyte(next(256)), GLubyte(next(256)), GLubyte(next(256)), GLubyte(blend ? next(256) : 255));
            glVertex2f(float(next(64000)) / 100, float(next(48000)) / 100);
        }
        glEnd();
    }
    glDisable(GL_BLEND);
}

TEST_F(RenderTargetGl, APictureDrawnIntoTheTargetEqualsTheOneDrawnIntoTheWindow) {
    shaded_triangles_draw(1920, 1080);
    std::vector<uint8_t> window(size_t(1920) * 1080 * 4), presented(window.size());
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, 1920, 1080, GL_RGBA, GL_UNSIGNED_BYTE, window.data());
    int w = 0, h = 0;
    render_target_begin(gl_engine_window, 0, 0, &w, &h);
    shaded_triangles_draw(w, h);
    render_target_present(gl_engine_window, false);
    glReadPixels(0, 0, 1920, 1080, GL_RGBA, GL_UNSIGNED_BYTE, presented.data());
    int differing = 0;
    for (size_t i = 0; i < window.size(); i++) differing += i % 4 != 3 && window[i] != presented[i];
    EXPECT_EQ(differing, 0);
}

// The tables applied to the target show in the window, through the present's pass or,
// without GLSL, through the blit.
TEST_F(RenderTargetGl, TablesAppliedToTheTargetShowInTheWindow) {
    uint8_t red[256], green[256], blue[256];
    for (int i = 0; i < 256; i++) red[i] = uint8_t(255 - i), green[i] = uint8_t(i / 2), blue[i] = uint8_t(i ^ 0x5A);
    EXPECT_FALSE(render_target_tables_apply(red, green, blue)) << "no frame in the target yet";
    for (bool glsl : {true, false}) {
        SCOPED_TRACE(glsl ? "present pass" : "blit");
        render_target_reset();
        gl_proc_loader = glsl ? SDL_GL_GetProcAddress : loader_without_glsl;
        int w = 0, h = 0;
        render_target_begin(gl_engine_window, 0, 0, &w, &h);
        // Columns of the levels 0..255 (red up, green down, blue by sevens), one per x.
        std::vector<uint8_t> levels(size_t(w) * 4);
        for (int x = 0; x < w; x++) {
            uint8_t* p = &levels[size_t(x) * 4];
            p[0] = uint8_t(x), p[1] = uint8_t(255 - x), p[2] = uint8_t(x * 7), p[3] = 255;
        }
        glDisable(GL_SCISSOR_TEST);
        glDisable(GL_BLEND);
        glViewport(0, 0, w, h);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glRasterPos2f(-1, -1);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glDrawPixels(w, 1, GL_RGBA, GL_UNSIGNED_BYTE, levels.data());
        EXPECT_TRUE(render_target_tables_apply(red, green, blue));
        render_target_present(gl_engine_window, false);
        std::vector<uint8_t> px = gl_read_row(1079, 1920, 1080);
        int wrong = 0;
        for (int x = 0; x < 1920; x++) {
            const uint8_t* in = &levels[size_t(x) * 4];
            wrong += !pixel_is(px, x, red[in[0]], green[in[1]], blue[in[2]]);
        }
        EXPECT_EQ(wrong, 0);
        EXPECT_FALSE(render_target_tables_apply(red, green, blue)) << "the present ends the frame";
    }
}

// A target is made again only when the wanted size changes on either side.
TEST_F(RenderTargetGl, ATargetIsKeptOnlyForItsOwnSize) {
    const struct {
        int w, h;
        const char* said;
    } frames[] = {
        {640, 480, "[DISPLAY] render target 640x480\n"}, {640, 480, ""},
        {640, 360, "[DISPLAY] render target 640x360\n"}, {800, 360, "[DISPLAY] render target 800x360\n"},
        {800, 360, ""},
    };
    for (const auto& f : frames) {
        SCOPED_TRACE(testing::Message() << f.w << "x" << f.h);
        int w = 0, h = 0;
        testing::internal::CaptureStderr();
        render_target_begin(gl_engine_window, f.w, f.h, &w, &h);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), f.said);
        EXPECT_EQ(w, f.w);
        EXPECT_EQ(h, f.h);
        GLint colour_w = 0, colour_h = 0;
        glBindTexture(GL_TEXTURE_2D, colour_texture_bound());
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &colour_w);
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &colour_h);
        glBindTexture(GL_TEXTURE_2D, 0);
        EXPECT_EQ(colour_w, f.w);
        EXPECT_EQ(colour_h, f.h);
        render_target_present(gl_engine_window, false);
    }
}

// Every target made is deleted, framebuffer, colour texture and depth renderbuffer, as
// soon as it is no longer used: when the size changes, when it turns out incomplete (a
// side beyond the driver's largest) and at a reset. The driver's memory does not grow
// with each resize.
TEST_F(RenderTargetGl, EveryTargetIsDeletedOnceItIsNoLongerUsed) {
    gl_proc_loader = loader_keeping_names;
    made_framebuffers.clear();
    made_renderbuffers.clear();
    deleted_framebuffers.clear();
    std::vector<GLuint> textures;
    auto is_framebuffer = reinterpret_cast<PFNGLISFRAMEBUFFERPROC>(SDL_GL_GetProcAddress("glIsFramebuffer"));
    auto is_renderbuffer = reinterpret_cast<PFNGLISRENDERBUFFERPROC>(SDL_GL_GetProcAddress("glIsRenderbuffer"));
    // Of the targets made, all but the last `kept` still exist: how many objects.
    auto left = [&](size_t kept) {
        int n = 0;
        for (size_t i = 0; i + kept < made_framebuffers.size(); i++) n += is_framebuffer(made_framebuffers[i]);
        for (size_t i = 0; i + kept < made_renderbuffers.size(); i++) n += is_renderbuffer(made_renderbuffers[i]);
        for (size_t i = 0; i + kept < textures.size(); i++) n += glIsTexture(textures[i]);
        return n;
    };
    int w = 0, h = 0;
    testing::internal::CaptureStderr();
    for (int side : {640, 320}) {
        render_target_begin(gl_engine_window, side, side * 3 / 4, &w, &h);
        textures.push_back(colour_texture_bound());
        render_target_present(gl_engine_window, false);
    }
    EXPECT_EQ(made_framebuffers.size(), 2u);
    EXPECT_EQ(left(1), 0) << "the 640 x 480 target is gone";
    render_target_begin(gl_engine_window, 16385, 100, &w, &h);
    gl_errors_drop();
    EXPECT_EQ(made_framebuffers.size(), 3u);
    EXPECT_EQ(left(0), 0) << "the 320 x 240 target and the incomplete one are gone";
    render_target_begin(gl_engine_window, 640, 480, &w, &h);
    textures.push_back(colour_texture_bound());
    render_target_present(gl_engine_window, false);
    render_target_reset();
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(made_framebuffers.size(), 4u);
    EXPECT_EQ(made_renderbuffers.size(), 4u);
    EXPECT_EQ(left(0), 0) << "the reset leaves none";
    // Each once: a name deleted again could by then be another's.
    std::vector<GLuint> deleted = deleted_framebuffers;
    std::sort(deleted.begin(), deleted.end());
    EXPECT_EQ(deleted, made_framebuffers);
}

// The target's texture is what the frame draws into: it is never left bound, after the
// target is made, after the tables and after the present. And the present leaves the
// window's whole viewport to what draws after it, through the pass and the blit alike.
TEST_F(RenderTargetGl, NoTextureIsLeftBoundAndTheWindowKeepsItsWholeViewport) {
    auto texture_bound = [] {
        GLint name = -1;
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &name);
        return name;
    };
    uint8_t table[256];
    for (int i = 0; i < 256; i++) table[i] = uint8_t(i);
    for (bool glsl : {true, false}) {
        SCOPED_TRACE(glsl ? "present pass" : "blit");
        render_target_reset();
        gl_proc_loader = glsl ? SDL_GL_GetProcAddress : loader_without_glsl;
        glBindTexture(GL_TEXTURE_2D, 0);
        int w = 0, h = 0;
        testing::internal::CaptureStderr();
        render_target_begin(gl_engine_window, 640, 480, &w, &h);
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(texture_bound(), 0) << "made";
        glViewport(10, 20, 300, 200);  // a picture's viewport within the target
        ASSERT_TRUE(render_target_tables_apply(table, table, table));
        EXPECT_EQ(texture_bound(), 0) << "tables";
        render_target_present(gl_engine_window, false);
        EXPECT_EQ(texture_bound(), 0) << "present";
        GLint viewport[4] = {};
        glGetIntegerv(GL_VIEWPORT, viewport);
        EXPECT_EQ(viewport[0], 0);
        EXPECT_EQ(viewport[1], 0);
        EXPECT_EQ(viewport[2], 1920);
        EXPECT_EQ(viewport[3], 1080);
    }
}

// The tables' read-back and write-back take the target whole, whatever pixel-store state
// another reader or writer left: a row length, and rows aligned to 8 bytes on a target of
// odd width.
TEST_F(RenderTargetGl, TheTablesTakeTheTargetWholeWhateverPixelStoreWasLeft) {
    uint8_t red[256], green[256], blue[256];
    for (int i = 0; i < 256; i++) red[i] = uint8_t(255 - i), green[i] = uint8_t(i / 2), blue[i] = uint8_t(i ^ 0x5A);
    int w = 0, h = 0;
    testing::internal::CaptureStderr();
    render_target_begin(gl_engine_window, 321, 240, &w, &h);
    testing::internal::GetCapturedStderr();
    ASSERT_EQ(w, 321);
    paint_rect(0, 0, w, h, 10, 20, 30);
    paint_rect(0, 0, 100, h, 200, 100, 50);  // the left columns
    for (GLenum store : {GL_PACK_ALIGNMENT, GL_UNPACK_ALIGNMENT}) glPixelStorei(store, 8);
    for (GLenum store : {GL_PACK_ROW_LENGTH, GL_UNPACK_ROW_LENGTH}) glPixelStorei(store, w + 5);
    ASSERT_TRUE(render_target_tables_apply(red, green, blue));
    for (GLenum store : {GL_PACK_ROW_LENGTH, GL_UNPACK_ROW_LENGTH}) glPixelStorei(store, 0);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    std::vector<uint8_t> texels(size_t(w) * h * 4);
    glBindTexture(GL_TEXTURE_2D, colour_texture_bound());
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    int wrong = 0;
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            const uint8_t* p = &texels[(size_t(y) * w + x) * 4];
            const int r = x < 100 ? 200 : 10, g = x < 100 ? 100 : 20, b = x < 100 ? 50 : 30;
            wrong += p[0] != red[r] || p[1] != green[g] || p[2] != blue[b];
        }
    EXPECT_EQ(wrong, 0);
    render_target_present(gl_engine_window, false);
}

// A target the driver calls incomplete (wider than its largest texture) is said, the frame
// draws into the window, and its present leaves the window as drawn, whatever the frame
// before left undone; the next frame tries again. What the program makes meanwhile
// (names the driver may hand out again) is left alone.
TEST_F(RenderTargetGl, AnIncompleteTargetDrawsIntoTheWindowAndIsTriedAgain) {
    int w = 0, h = 0;
    render_target_begin(gl_engine_window, 640, 480, &w, &h);  // a frame that was never presented
    paint_target(w, h, false);
    const std::string said_start = "[DISPLAY] 16385x100 render target incomplete (0x";
    const std::string said_end = "): drawing to the window\n";
    GLuint kept = 0;
    for (int frame = 0; frame < 2; frame++) {
        SCOPED_TRACE(frame);
        testing::internal::CaptureStderr();
        render_target_begin(gl_engine_window, 16385, 100, &w, &h);
        const std::string said = testing::internal::GetCapturedStderr();
        gl_errors_drop();
        EXPECT_EQ(said.rfind(said_start, 0), 0u) << said;
        EXPECT_EQ(said.size() > said_end.size() ? said.substr(said.size() - said_end.size()) : said, said_end);
        EXPECT_EQ(w, 1920);
        EXPECT_EQ(h, 1080);
        GLint bound = -1;
        glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
        EXPECT_EQ(bound, 0);
        clear_window(0, 255, 0);
        uint8_t table[256] = {};
        EXPECT_FALSE(render_target_tables_apply(table, table, table));
        render_target_present(gl_engine_window, false);
        std::vector<uint8_t> px = gl_read_row(540, 1920, 1080);
        EXPECT_TRUE(pixel_is(px, 960, 0, 255, 0));
        EXPECT_TRUE(pixel_is(px, 100, 0, 255, 0));
        if (frame == 0) {
            glGenTextures(1, &kept);
            glBindTexture(GL_TEXTURE_2D, kept);
            glBindTexture(GL_TEXTURE_2D, 0);
        }
    }
    EXPECT_TRUE(glIsTexture(kept));
    glDeleteTextures(1, &kept);
}

// Blending, the alpha test, the depth test and a scissor left on by the passes before do
// not reach the present: a picture whose alpha is 0 shows whole, through the present's
// pass and through the blit alike.
TEST_F(RenderTargetGl, ThePresentShowsTheTargetWhateverThePassesBeforeLeftOn) {
    for (bool glsl : {true, false}) {
        SCOPED_TRACE(glsl ? "present pass" : "blit");
        render_target_reset();
        gl_proc_loader = glsl ? SDL_GL_GetProcAddress : loader_without_glsl;
        int w = 0, h = 0;
        render_target_begin(gl_engine_window, 640, 480, &w, &h);
        glClearColor(1.0f, 0.5f, 0.0f, 0.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        // The window's depth in front of everything, and the states a frame leaves.
        gl_fbo.bind_framebuffer(GL_FRAMEBUFFER, 0);
        glClearDepth(0);
        glClear(GL_DEPTH_BUFFER_BIT);
        glClearDepth(1);
        render_target_begin(gl_engine_window, 640, 480, &w, &h);
        glEnable(GL_BLEND);
        glBlendFunc(GL_ZERO, GL_ONE);
        glEnable(GL_ALPHA_TEST);
        glAlphaFunc(GL_GREATER, 0.5f);
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_LESS);
        glEnable(GL_SCISSOR_TEST);
        glScissor(0, 0, 1, 1);
        render_target_present(gl_engine_window, false);
        glDisable(GL_BLEND);
        glBlendFunc(GL_ONE, GL_ZERO);
        glDisable(GL_ALPHA_TEST);
        glAlphaFunc(GL_ALWAYS, 0);
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_SCISSOR_TEST);
        for (int row : {0, 540, 1079}) {
            std::vector<uint8_t> px = gl_read_row(row, 1920, 1080);
            EXPECT_TRUE(pixel_is(px, 100, 0, 0, 0)) << row;
            EXPECT_TRUE(pixel_is(px, 960, 255, 128, 0)) << row;
        }
    }
}

// What the program reads after the present (a screenshot) is the window, not the target.
TEST_F(RenderTargetGl, AfterTheBlitTheWindowIsRead) {
    gl_proc_loader = loader_without_glsl;
    int w = 0, h = 0;
    render_target_begin(gl_engine_window, 640, 480, &w, &h);
    paint_target(w, h, false);
    render_target_present(gl_engine_window, false);
    uint8_t px[4] = {1, 1, 1, 1};
    glReadPixels(100, 100, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, px);  // the window's pillarbox
    EXPECT_EQ(px[0], 0);
    EXPECT_EQ(px[1], 0);
    EXPECT_EQ(px[2], 0);
}

// The present's pass is built at the first present, once.
TEST_F(RenderTargetGl, ThePresentsPassIsBuiltOnce) {
    gl_proc_loader = loader_keeping_names;
    programs_made = 0;
    for (int frame = 0; frame < 3; frame++) {
        int w = 0, h = 0;
        render_target_begin(gl_engine_window, 640, 480, &w, &h);
        render_target_present(gl_engine_window, false);
    }
    EXPECT_EQ(programs_made, 1);
}

// The picture's edge columns and rows, filtered at 2.25 times, take nothing from the
// opposite edge: the target's texture does not wrap round.
TEST_F(RenderTargetGl, AFilteredPicturesEdgesDoNotWrapRound) {
    int w = 0, h = 0;
    render_target_begin(gl_engine_window, 640, 480, &w, &h);
    paint_rect(0, 0, w, h, 0, 0, 0);
    paint_rect(0, 0, 1, h, 255, 0, 0);          // left: red
    paint_rect(w - 1, 0, 1, h, 0, 0, 255);      // right: blue
    paint_rect(0, h - 1, w, 1, 0, 255, 0);      // top: green
    paint_rect(0, 0, w, 1, 255, 0, 255);        // bottom: magenta
    render_target_present(gl_engine_window, false);
    std::vector<uint8_t> mid = gl_read_row(540, 1920, 1080);
    EXPECT_GT(mid[240 * 4], 0);
    EXPECT_EQ(mid[240 * 4 + 2], 0) << "no blue in the first column";
    EXPECT_GT(mid[1679 * 4 + 2], 0);
    EXPECT_EQ(mid[1679 * 4], 0) << "no red in the last column";
    std::vector<uint8_t> top = gl_read_row(0, 1920, 1080), bottom = gl_read_row(1079, 1920, 1080);
    EXPECT_GT(top[960 * 4 + 1], 0);
    EXPECT_EQ(top[960 * 4], 0) << "no magenta in the top row";
    EXPECT_GT(bottom[960 * 4], 0);
    EXPECT_EQ(bottom[960 * 4 + 1], 0) << "no green in the bottom row";
}

// A target larger than the window (a resolution above the screen's) is shown smaller,
// filtered: columns of white and black become grey.
TEST_F(RenderTargetGl, ALargerTargetIsFilteredDownIntoTheWindow) {
    int w = 0, h = 0;
    testing::internal::CaptureStderr();
    render_target_begin(gl_engine_window, 3840, 2160, &w, &h);
    testing::internal::GetCapturedStderr();
    ASSERT_EQ(w, 3840);
    paint_target(w, h, true);
    render_target_present(gl_engine_window, false);
    std::vector<uint8_t> px = gl_read_row(540, 1920, 1080);
    int grey = 0;
    for (int x = 0; x < 1920; ++x) grey += px[size_t(x) * 4] > 64 && px[size_t(x) * 4] < 192;
    EXPECT_GT(grey, 1800);
}

// The picture is upright, its top row at the window's top, however the target keeps its
// rows: on a driver that cannot keep them top first as on one that can, by the present's
// pass or by the blit, the colour tables applied or not.
TEST_F(RenderTargetGl, ThePictureIsUprightOnEveryDriver) {
    const struct {
        const char* driver;
        void* (*loader)(const char*);
    } drivers[] = {
        {"rows top first", SDL_GL_GetProcAddress},
        {"rows bottom first", loader_without_flip},
        {"no GLSL", loader_without_glsl},
        {"rows bottom first, no GLSL", loader_without_flip_or_glsl},
    };
    uint8_t identity[256];
    for (int i = 0; i < 256; i++) identity[i] = uint8_t(i);
    for (const auto& d : drivers) {
        for (bool tables : {false, true}) {
            SCOPED_TRACE(testing::Message() << d.driver << (tables ? ", tables" : ""));
            render_target_reset();
            gl_proc_loader = d.loader;
            int w = 0, h = 0;
            testing::internal::CaptureStderr();
            render_target_begin(gl_engine_window, 960, 540, &w, &h);  // twice: nearest
            testing::internal::GetCapturedStderr();
            paint_rect(0, 0, w, h, 255, 128, 0);
            paint_rect(0, h - 1, w, 1, 255, 0, 0);  // the top row
            if (tables) {
                EXPECT_TRUE(render_target_tables_apply(identity, identity, identity));
            }
            render_target_present(gl_engine_window, false);
            for (int row : {0, 1}) EXPECT_TRUE(pixel_is(gl_read_row(row, 1920, 1080), 960, 255, 0, 0)) << row;
            for (int row : {2, 1079}) EXPECT_TRUE(pixel_is(gl_read_row(row, 1920, 1080), 960, 255, 128, 0)) << row;
        }
    }
}

static void* loader_without_blit(const char* name) {
    if (strncmp(name, "glBlitFramebuffer", 17) == 0) return nullptr;
    return SDL_GL_GetProcAddress(name);
}

TEST_F(RenderTargetGl, WithoutFramebufferObjectsTheResolutionFollowsTheWindow) {
    gl_proc_loader = loader_without_blit;
    int w = 0, h = 0;
    testing::internal::CaptureStderr();
    render_target_begin(gl_engine_window, 640, 480, &w, &h);
    render_target_begin(gl_engine_window, 800, 600, &w, &h);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "[DISPLAY] no framebuffer objects: resolution follows the window\n");
    EXPECT_EQ(w, 1920);
    EXPECT_EQ(h, 1080);
    render_target_present(gl_engine_window, false);
    std::vector<uint8_t> px = gl_read_row(540, 1920, 1080);
    EXPECT_TRUE(pixel_is(px, 0, 0, 0, 255));
    EXPECT_TRUE(pixel_is(px, 960, 0, 0, 255));
}

TEST_F(RenderTargetGl, TargetFollowsAChangedSizeAndIsReusedOtherwise) {
    int w = 0, h = 0;
    render_target_begin(gl_engine_window, 640, 480, &w, &h);
    render_target_present(gl_engine_window, false);
    testing::internal::CaptureStderr();
    render_target_begin(gl_engine_window, 640, 480, &w, &h);
    render_target_present(gl_engine_window, false);
    render_target_begin(gl_engine_window, 320, 240, &w, &h);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "[DISPLAY] render target 320x240\n");
    EXPECT_EQ(w, 320);
    EXPECT_EQ(h, 240);
    GLint colour_w = 0, colour_bits = 0, bound = 0, kind = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
    EXPECT_NE(bound, 0);
    GLint rb = 0;
    PFNGLGETFRAMEBUFFERATTACHMENTPARAMETERIVPROC attachment_param =
        reinterpret_cast<PFNGLGETFRAMEBUFFERATTACHMENTPARAMETERIVPROC>(
            SDL_GL_GetProcAddress("glGetFramebufferAttachmentParameteriv"));
    PFNGLGETRENDERBUFFERPARAMETERIVPROC renderbuffer_param =
        reinterpret_cast<PFNGLGETRENDERBUFFERPARAMETERIVPROC>(SDL_GL_GetProcAddress("glGetRenderbufferParameteriv"));
    // The colour is a texture (the present draws it), of 8 bits a channel.
    attachment_param(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE, &kind);
    EXPECT_EQ(kind, GL_TEXTURE);
    attachment_param(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME, &rb);
    glBindTexture(GL_TEXTURE_2D, GLuint(rb));
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &colour_w);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_RED_SIZE, &colour_bits);
    glBindTexture(GL_TEXTURE_2D, 0);
    EXPECT_EQ(colour_w, 320);
    EXPECT_EQ(colour_bits, 8);
    GLint depth_bits = 0;
    attachment_param(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME, &rb);
    gl_fbo.bind_renderbuffer(GL_RENDERBUFFER, GLuint(rb));
    renderbuffer_param(GL_RENDERBUFFER, GL_RENDERBUFFER_DEPTH_SIZE, &depth_bits);
    EXPECT_GE(depth_bits, 24);
}
