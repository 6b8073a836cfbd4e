// The GUI back end on Mesa through SDL's offscreen driver: the GL state around a render,
// scissor boxes on a scaled drawable, keys and text as the GUI sees them, and the
// clipboard through SDL's.
#include "host/menu/gui_backend.h"
#include "tests/support/menu_driver.h"

#include <SDL_opengl.h>
#include <gtest/gtest.h>
#include <imgui.h>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

class GuiBackend : public testing::Test {
protected:
    void SetUp() override {
        window = gui_window_open(640, 480);
        ASSERT_NE(window, nullptr) << SDL_GetError();
        ASSERT_TRUE(gui_init(window));
        gui_font_stash_end();
        SDL_SetModState(KMOD_NONE);
    }
    void TearDown() override {
        gui_clock_ms = SDL_GetTicks64;
        gui_window_close(window);
    }
    // One GUI frame holding a window with a text field (focused on the first frame).
    void edit_frame(const SDL_Event* events, int count, bool focus = false) {
        gui_input_begin();
        for (int i = 0; i < count; i++) gui_handle_event(&events[i]);
        gui_frame_begin();
        ImGui::SetNextWindowPos(ImVec2(10, 10));
        ImGui::Begin("edit");
        if (focus) ImGui::SetKeyboardFocusHere();
        ImGui::InputText("##text", text, sizeof text);
        ImGui::End();
        gui_render();
    }
    // A key tapped with Ctrl held: pressed in one frame, released in the next.
    void ctrl_tap(SDL_Scancode key) {
        SDL_SetModState(KMOD_LCTRL);
        SDL_Event down = key_event(key, true), up = key_event(key, false);
        edit_frame(&down, 1);
        edit_frame(&up, 1);
        SDL_SetModState(KMOD_NONE);
    }
    SDL_Window* window = nullptr;
    char text[64] = "hello";
};

struct gl_snapshot {
    bool enables[9];
    GLint blend_src, blend_dst, matrix_mode, texture, viewport[4];
    GLfloat projection[16], modelview[16];
    bool arrays[3];
};

gl_snapshot gl_snapshot_take() {
    static const GLenum caps[9] = {GL_CULL_FACE, GL_DEPTH_TEST, GL_SCISSOR_TEST, GL_BLEND,   GL_TEXTURE_2D,
                                   GL_ALPHA_TEST, GL_FOG,       GL_LIGHTING,     GL_DITHER};
    gl_snapshot s{};
    for (int i = 0; i < 9; i++) s.enables[i] = glIsEnabled(caps[i]);
    glGetIntegerv(GL_BLEND_SRC, &s.blend_src);
    glGetIntegerv(GL_BLEND_DST, &s.blend_dst);
    glGetIntegerv(GL_MATRIX_MODE, &s.matrix_mode);
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &s.texture);
    glGetIntegerv(GL_VIEWPORT, s.viewport);
    glGetFloatv(GL_PROJECTION_MATRIX, s.projection);
    glGetFloatv(GL_MODELVIEW_MATRIX, s.modelview);
    s.arrays[0] = glIsEnabled(GL_VERTEX_ARRAY);
    s.arrays[1] = glIsEnabled(GL_TEXTURE_COORD_ARRAY);
    s.arrays[2] = glIsEnabled(GL_COLOR_ARRAY);
    return s;
}

TEST_F(GuiBackend, RenderLeavesTheGlStateAsItFoundIt) {
    // A game pass's leftovers: odd enables, blend function, matrices, a bound texture and
    // a viewport over part of the window.
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    for (GLenum cap : {GL_CULL_FACE, GL_DEPTH_TEST, GL_ALPHA_TEST, GL_FOG}) glEnable(cap);
    for (GLenum cap : {GL_SCISSOR_TEST, GL_BLEND, GL_TEXTURE_2D}) glDisable(cap);
    glBlendFunc(GL_ONE, GL_DST_COLOR);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glFrustum(-1, 1, -1, 1, 1, 100);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glTranslatef(3, 4, -5);
    glMatrixMode(GL_TEXTURE);
    glViewport(100, 50, 200, 100);
    gl_snapshot before = gl_snapshot_take();

    SDL_Event none{};
    edit_frame(&none, 0, true);
    edit_frame(&none, 0);  // the window is shown from its second frame: several draw commands
    ASSERT_GT(ImGui::GetDrawData()->TotalIdxCount, 0);
    gl_snapshot after = gl_snapshot_take();

    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    for (int i = 0; i < 9; i++) EXPECT_EQ(after.enables[i], before.enables[i]) << "enable " << i;
    EXPECT_EQ(after.blend_src, GL_ONE);
    EXPECT_EQ(after.blend_dst, GL_DST_COLOR);
    EXPECT_EQ(after.matrix_mode, GL_TEXTURE);
    EXPECT_EQ(0, memcmp(after.projection, before.projection, sizeof before.projection));
    EXPECT_EQ(0, memcmp(after.modelview, before.modelview, sizeof before.modelview));
    EXPECT_EQ(after.texture, 0);
    for (bool on : after.arrays) EXPECT_FALSE(on);
    const GLint whole[4] = {0, 0, 640, 480};
    EXPECT_EQ(0, memcmp(after.viewport, whole, sizeof whole));
    glDeleteTextures(1, &texture);
}

// The menu over a game pass that left fog, lighting, an alpha test, face culling, a depth
// test, its matrices or its blend function looks as it does over a clean state: full fog
// at the menu's depth, lighting with no lights, an alpha test above the window's own
// alpha, culling of both faces, a depth buffer no fragment passes, a frustum and a shift,
// or another blend would each change its pixels.
TEST_F(GuiBackend, AGamePassesLeftoversLeaveTheMenusPixelsAlone) {
    SDL_Event none{};
    auto frame_pixels = [&] {
        glClearColor(0.1f, 0.2f, 0.3f, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        edit_frame(&none, 0);
        std::vector<uint8_t> pixels(640 * 480 * 4);
        glReadPixels(0, 0, 640, 480, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        return pixels;
    };
    for (int i = 0; i < 4; i++) edit_frame(&none, 0);  // shown from its second frame, then settled
    std::vector<uint8_t> clean = frame_pixels();
    EXPECT_EQ(frame_pixels(), clean) << "the menu alone changed";

    glFogi(GL_FOG_MODE, GL_LINEAR);
    glFogf(GL_FOG_START, 2);
    glFogf(GL_FOG_END, 1);
    const GLfloat red[4] = {1, 0, 0, 1};
    glFogfv(GL_FOG_COLOR, red);
    glAlphaFunc(GL_GREATER, 0.99f);
    glCullFace(GL_FRONT_AND_BACK);
    glClearDepth(0);
    glClear(GL_DEPTH_BUFFER_BIT);  // frame_pixels clears the colours only
    for (GLenum cap : {GL_FOG, GL_LIGHTING, GL_ALPHA_TEST, GL_CULL_FACE, GL_DEPTH_TEST}) {
        glEnable(cap);
        EXPECT_EQ(frame_pixels(), clean) << "with " << cap << " on";
        glDisable(cap);
    }
    glBlendFunc(GL_ONE, GL_DST_COLOR);
    glMatrixMode(GL_PROJECTION);
    glFrustum(-1, 1, -1, 1, 1, 100);
    glMatrixMode(GL_MODELVIEW);
    glTranslatef(3, 4, -5);
    EXPECT_EQ(frame_pixels(), clean) << "with a game pass's matrices and blend function";
    bool drawn = false;  // some pixel is not the clear colour's
    for (size_t i = 4; i < clean.size() && !drawn; i += 4) drawn = memcmp(&clean[i], &clean[0], 4) != 0;
    EXPECT_TRUE(drawn) << "the menu drew nothing";
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST(GuiScissor, BoxesScaleWithTheDrawable) {
    const struct {
        float clip[4];  // x1, y1, x2, y2 in window coordinates
        int ww, wh, dw, dh;
        gui_box want;
    } cases[] = {
        {{0, 0, 640, 480}, 640, 480, 640, 480, {0, 0, 640, 480}},
        {{8, 34, 248, 454}, 640, 480, 640, 480, {8, 26, 240, 420}},
        {{8, 34, 248, 454}, 640, 480, 1280, 960, {16, 52, 480, 840}},  // twice the window
        {{0, 452, 640, 480}, 640, 480, 1280, 960, {0, 0, 1280, 56}},   // the bottom edge stays in
        {{10.5f, 20.25f, 30.5f, 40.75f}, 640, 480, 640, 480, {10, 440, 20, 20}},
        {{8, 34, 248, 454}, 0, 0, 640, 480, {8, -454, 240, 420}},  // no window size: not scaled
    };
    for (const auto& c : cases) {
        gui_box b = gui_scissor_box(c.clip, c.ww, c.wh, c.dw, c.dh);
        EXPECT_EQ(b.x, c.want.x) << c.clip[0] << "," << c.clip[1] << " at " << c.dw << "x" << c.dh;
        EXPECT_EQ(b.y, c.want.y) << c.clip[0] << "," << c.clip[1] << " at " << c.dw << "x" << c.dh;
        EXPECT_EQ(b.w, c.want.w) << c.clip[0] << "," << c.clip[1] << " at " << c.dw << "x" << c.dh;
        EXPECT_EQ(b.h, c.want.h) << c.clip[0] << "," << c.clip[1] << " at " << c.dw << "x" << c.dh;
    }
}

TEST_F(GuiBackend, LetterKeysNeedCtrlToBeCommands) {
    ImGuiIO& io = ImGui::GetIO();
    gui_input_begin();
    SDL_Event a = key_event(SDL_SCANCODE_A, true), c = key_event(SDL_SCANCODE_C, true);
    SDL_Event glyph{};
    glyph.type = SDL_TEXTINPUT;
    strcpy(glyph.text.text, "a");
    for (const SDL_Event* e : {&a, &glyph, &c}) EXPECT_TRUE(gui_handle_event(e));
    EXPECT_FALSE(io.KeysDown[SDL_SCANCODE_A]) << "'a' alone is no select-all";
    EXPECT_FALSE(io.KeysDown[SDL_SCANCODE_C]) << "'c' alone is no copy";
    ASSERT_EQ(io.InputQueueCharacters.Size, 1);
    EXPECT_EQ(io.InputQueueCharacters[0], ImWchar('a'));

    SDL_SetModState(KMOD_RCTRL);
    gui_handle_event(&a);
    gui_handle_event(&c);
    EXPECT_TRUE(io.KeysDown[SDL_SCANCODE_A]);
    EXPECT_TRUE(io.KeysDown[SDL_SCANCODE_C]);
    EXPECT_TRUE(io.KeyCtrl);
    // Released in the frame of its press: the GUI still sees it down until the next frame.
    SDL_Event up = key_event(SDL_SCANCODE_A, false);
    gui_handle_event(&up);
    EXPECT_TRUE(io.KeysDown[SDL_SCANCODE_A]);
    gui_input_begin();
    EXPECT_FALSE(io.KeysDown[SDL_SCANCODE_A]);

    SDL_Event other{};
    other.type = SDL_WINDOWEVENT;
    EXPECT_FALSE(gui_handle_event(&other));
}

// A draw command's clip rectangle holds its pixels in: a fill over the whole window
// clipped to 20..40 leaves the pixels outside that square as they were.
TEST_F(GuiBackend, EachCommandIsClippedToItsRectangle) {
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    gui_input_begin();
    gui_frame_begin();
    ImDrawList* list = ImGui::GetForegroundDrawList();
    list->PushClipRect(ImVec2(20, 20), ImVec2(40, 40));
    list->AddRectFilled(ImVec2(0, 0), ImVec2(640, 480), IM_COL32(255, 0, 0, 255));
    list->PopClipRect();
    gui_render();
    std::vector<uint8_t> pixels(640 * 480 * 4);
    glReadPixels(0, 0, 640, 480, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    auto red_at = [&](int x, int y) {  // y down
        const uint8_t* p = &pixels[((479 - y) * 640 + x) * 4];
        return p[0] == 255 && p[1] == 0 && p[2] == 0;
    };
    for (int y : {19, 20, 39, 40})
        for (int x : {19, 20, 39, 40}) EXPECT_EQ(red_at(x, y), x >= 20 && x < 40 && y >= 20 && y < 40) << x << "," << y;
    EXPECT_FALSE(red_at(300, 300));
}

// Text is drawn with the font's glyphs in the vertices' colour: an 'O' is a green ring
// with the black background in its middle.
TEST_F(GuiBackend, TextIsDrawnWithTheFontsGlyphsInItsColour) {
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    gui_input_begin();
    gui_frame_begin();
    ImGui::GetForegroundDrawList()->AddText(ImVec2(100, 100), IM_COL32(0, 255, 0, 255), "O");
    gui_render();
    std::vector<uint8_t> pixels(640 * 480 * 4);
    glReadPixels(0, 0, 640, 480, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    auto at = [&](int x, int y) { return &pixels[((479 - y) * 640 + x) * 4]; };  // y down
    int x1 = 640, y1 = 480, x2 = -1, y2 = -1;
    for (int y = 90; y < 130; y++)
        for (int x = 90; x < 130; x++) {
            if (at(x, y)[1] < 128) continue;
            EXPECT_LT(at(x, y)[0], 64) << x << "," << y << ": not the text's green";
            x1 = std::min(x1, x), y1 = std::min(y1, y), x2 = std::max(x2, x), y2 = std::max(y2, y);
        }
    ASSERT_GE(x2 - x1, 3) << "no glyph drawn";
    ASSERT_GE(y2 - y1, 3) << "no glyph drawn";
    EXPECT_LT(at((x1 + x2) / 2, (y1 + y2) / 2)[1], 64) << "the glyph's box filled, not its shape";
}

// Shift and Alt go with every key event; a Ctrl key down counts only with Ctrl held, and
// its release counts whatever the modifiers.
TEST_F(GuiBackend, ModifiersGoWithEachKey) {
    ImGuiIO& io = ImGui::GetIO();
    const struct {
        int mods;
        bool ctrl, shift, alt;
    } cases[] = {
        {KMOD_LSHIFT, false, true, false}, {KMOD_RALT, false, false, true},
        {KMOD_RCTRL | KMOD_RSHIFT, true, true, false}, {KMOD_NONE, false, false, false},
    };
    for (const auto& c : cases) {
        gui_input_begin();
        SDL_SetModState(SDL_Keymod(c.mods));
        SDL_Event z = key_event(SDL_SCANCODE_Z, true);
        gui_handle_event(&z);
        EXPECT_EQ(io.KeyCtrl, c.ctrl) << c.mods;
        EXPECT_EQ(io.KeyShift, c.shift) << c.mods;
        EXPECT_EQ(io.KeyAlt, c.alt) << c.mods;
        EXPECT_EQ(io.KeysDown[SDL_SCANCODE_Z], c.ctrl) << c.mods << ": undo needs Ctrl";
        gui_input_begin();
        SDL_SetModState(KMOD_NONE);
        z = key_event(SDL_SCANCODE_Z, false);
        gui_handle_event(&z);
        EXPECT_FALSE(io.KeysDown[SDL_SCANCODE_Z]) << c.mods;
    }
    // Released with Ctrl still held.
    gui_input_begin();
    SDL_SetModState(KMOD_LCTRL);
    SDL_Event z = key_event(SDL_SCANCODE_Z, true);
    gui_handle_event(&z);
    gui_input_begin();
    z = key_event(SDL_SCANCODE_Z, false);
    gui_handle_event(&z);
    EXPECT_FALSE(io.KeysDown[SDL_SCANCODE_Z]);
}

// The pointer follows motion events; wheel turns add up, each way, until the GUI's frame
// takes them.
TEST_F(GuiBackend, MotionAndWheelTurnsReachTheGui) {
    ImGuiIO& io = ImGui::GetIO();
    gui_input_begin();
    SDL_Event motion{};
    motion.type = SDL_MOUSEMOTION;
    motion.motion.x = 123;
    motion.motion.y = 45;
    EXPECT_TRUE(gui_handle_event(&motion));
    EXPECT_EQ(io.MousePos.x, 123.0f);
    EXPECT_EQ(io.MousePos.y, 45.0f);
    SDL_Event wheel{};
    wheel.type = SDL_MOUSEWHEEL;
    wheel.wheel.preciseX = 1.5f;
    wheel.wheel.preciseY = -2.0f;
    EXPECT_TRUE(gui_handle_event(&wheel));
    EXPECT_TRUE(gui_handle_event(&wheel));
    EXPECT_EQ(io.MouseWheelH, 3.0f);
    EXPECT_EQ(io.MouseWheel, -4.0f);
}

// The GUI's frame time is the time since the last render, or since gui_init for the first
// frame; two frames in one millisecond count 1 ms, as the GUI takes no time of 0.
TEST_F(GuiBackend, FrameTimeCountsFromTheLastRender) {
    static Uint64 now_ms;
    now_ms = 5000;
    gui_clock_ms = [] { return now_ms; };
    now_ms += 300;
    ASSERT_TRUE(gui_init(window));  // starts over, its clock with it
    gui_font_stash_end();
    ImGuiIO& io = ImGui::GetIO();
    gui_input_begin();
    now_ms += 40;
    gui_frame_begin();
    EXPECT_FLOAT_EQ(io.DeltaTime, 0.040f) << "counted from before gui_init";
    now_ms += 300;
    gui_render();
    now_ms += 100;
    gui_frame_begin();
    EXPECT_FLOAT_EQ(io.DeltaTime, 0.100f) << "counted from before the render";
    gui_render();
    gui_frame_begin();
    EXPECT_EQ(io.DeltaTime, 0.001f) << "a frame in the render's millisecond";
    gui_render();
}

// SDL's buttons as the GUI numbers them (left 0, right 1, middle 2, X1 3, X2 4), at the
// event's place. A release in the frame of its press waits for the next frame, unless
// the button is pressed again in that frame; a release in a later frame counts at once.
TEST_F(GuiBackend, MouseButtonsKeepAClickForAFrame) {
    ImGuiIO& io = ImGui::GetIO();
    auto button = [](Uint8 b, bool down, int x) {
        SDL_Event e{};
        e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
        e.button.button = b;
        e.button.x = x;
        e.button.y = 2 * x;
        return e;
    };
    const struct {
        Uint8 sdl;
        int gui;
    } cases[] = {{SDL_BUTTON_LEFT, 0}, {SDL_BUTTON_RIGHT, 1}, {SDL_BUTTON_MIDDLE, 2}, {SDL_BUTTON_X1, 3}, {SDL_BUTTON_X2, 4}};
    for (const auto& c : cases) {
        gui_input_begin();
        SDL_Event down = button(c.sdl, true, 10 + c.gui), up = button(c.sdl, false, 20 + c.gui);
        gui_handle_event(&down);
        EXPECT_EQ(io.MousePos.x, float(10 + c.gui)) << int(c.sdl);
        EXPECT_EQ(io.MousePos.y, float(20 + 2 * c.gui)) << int(c.sdl);
        for (int i = 0; i < 5; i++) EXPECT_EQ(io.MouseDown[i], i == c.gui) << int(c.sdl) << " " << i;
        gui_handle_event(&up);
        EXPECT_TRUE(io.MouseDown[c.gui]) << int(c.sdl) << ": a click shorter than a frame";
        gui_input_begin();
        EXPECT_FALSE(io.MouseDown[c.gui]) << int(c.sdl);

        gui_handle_event(&down);
        gui_handle_event(&up);
        gui_handle_event(&down);
        gui_input_begin();
        EXPECT_TRUE(io.MouseDown[c.gui]) << int(c.sdl) << ": pressed again";
        gui_handle_event(&up);
        EXPECT_FALSE(io.MouseDown[c.gui]) << int(c.sdl) << ": released a frame later";
    }
    SDL_Event unknown = button(9, true, 99);
    gui_handle_event(&unknown);
    EXPECT_EQ(io.MousePos.x, 24.0f) << "a button the GUI has no number for is not seen";
    for (int i = 0; i < 5; i++) EXPECT_FALSE(io.MouseDown[i]) << i;
}

// The font goes into a texture of its own, not into the one bound nor into texture 0,
// and the binding stays as it was.
TEST_F(GuiBackend, TheFontTextureIsOfItsOwnAndTheBindingStays) {
    ASSERT_TRUE(gui_init(window));  // a fresh context: no font texture yet
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    const uint8_t pixel[4] = {1, 2, 3, 4};
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
    gui_font_stash_end();
    GLint bound = 0, width = -1;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    EXPECT_EQ(GLuint(bound), texture);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
    EXPECT_EQ(width, 1);
    glBindTexture(GL_TEXTURE_2D, 0);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
    EXPECT_EQ(width, 0);
    glDeleteTextures(1, &texture);
}

// The GUI keeps no imgui.ini: the menu's settings live in the settings file alone.
TEST_F(GuiBackend, NoIniFileIsWritten) {
    char folder[] = "/tmp/gui_backend_XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::filesystem::path was = std::filesystem::current_path();
    std::filesystem::current_path(folder);
    SDL_Event none{};
    edit_frame(&none, 0, true);
    edit_frame(&none, 0);
    ASSERT_TRUE(gui_init(window));  // ends the context: where the GUI would save its ini
    gui_font_stash_end();
    std::filesystem::current_path(was);
    EXPECT_TRUE(std::filesystem::is_empty(folder));
    std::filesystem::remove_all(folder);
}

// Copying an empty selection leaves the clipboard as it was.
TEST_F(GuiBackend, AnEmptyCopyKeepsTheClipboard) {
    ASSERT_EQ(SDL_SetClipboardText("sky"), 0);
    gui_clipboard_copy(nullptr, "");
    gui_clipboard_copy(nullptr, nullptr);
    char* text = SDL_GetClipboardText();
    EXPECT_STREQ(text, "sky");
    SDL_free(text);
}

// Each paste takes a fresh copy of SDL's clipboard and frees the one before, and a new
// context frees the last: the sanitizer build's leak checker sees a copy left behind.
TEST_F(GuiBackend, PastedCopiesAreFreed) {
    ASSERT_EQ(SDL_SetClipboardText("sky"), 0);
    EXPECT_STREQ(gui_clipboard_paste(nullptr), "sky");
    ASSERT_EQ(SDL_SetClipboardText("volta"), 0);
    EXPECT_STREQ(gui_clipboard_paste(nullptr), "volta");
    ASSERT_TRUE(gui_init(window));
}

TEST_F(GuiBackend, CopyAndPasteGoThroughSdlsClipboard) {
    SDL_Event none{};
    edit_frame(&none, 0, true);
    edit_frame(&none, 0);
    ctrl_tap(SDL_SCANCODE_A);
    ctrl_tap(SDL_SCANCODE_C);
    char* copied = SDL_GetClipboardText();
    EXPECT_STREQ(copied, "hello");
    SDL_free(copied);

    ASSERT_EQ(SDL_SetClipboardText("sky"), 0);
    ctrl_tap(SDL_SCANCODE_V);  // replaces the selection
    EXPECT_STREQ(text, "sky");

    // 'v' without Ctrl types nothing by itself (the glyph comes as text input).
    SDL_Event v = key_event(SDL_SCANCODE_V, true);
    edit_frame(&v, 1);
    EXPECT_STREQ(text, "sky");
}

}  // namespace
