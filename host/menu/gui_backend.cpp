/*
 * Feeds SDL input into the single Dear ImGui context and draws the GUI's output with
 * fixed-function GL, with all state kept in `gui`. Key and mouse presses go through per-frame
 * flags: a tap pressed and released between two frames still shows as down for one frame. gui_init
 * comes first, then gui_font_stash_end with the GL context current. Each frame then runs
 * gui_input_begin before the event pump, gui_handle_event for each event, gui_frame_begin (display
 * size and frame time, then NewFrame), the widgets, and gui_render. The clipboard text SDL hands
 * over is kept until the next paste.
 */
#include "host/menu/gui_backend.h"

#include <SDL_opengl.h>
#include <cstdint>
#include <imgui.h>

// A pointer rather than a direct call so tests can swap the clock; the frame time is only ever the
// difference of two readings.
Uint64 (*gui_clock_ms)() = SDL_GetTicks64;

namespace {

// SDL's five buttons map onto GUI indices 0 to 4 through gui_button, so both button flag arrays
// are this long.
constexpr int MOUSE_BUTTONS = 5;

struct gui_backend_state {
    SDL_Window* window;
    ImGuiContext* context;
    GLuint font_texture;
    Uint64 last_render_ms;
    char* clipboard;  // SDL's copy of the last paste, freed at the next
    // Keys and mouse buttons pressed in this input frame, and those of them released in
    // it too: the release waits for the next frame, else the GUI would never see them.
    bool key_pressed_now[SDL_NUM_SCANCODES], key_release_due[SDL_NUM_SCANCODES];
    bool button_pressed_now[MOUSE_BUTTONS], button_release_due[MOUSE_BUTTONS];
};
// The single instance; as a namespace-scope object it starts zeroed, so `context` stays null until
// gui_init, and every public entry returns early on that.
gui_backend_state gui;

// How a key reaches the GUI: always; only with Ctrl down on a key-down (copy, paste, cut,
// undo, redo: released on every other event of the key); or only while Ctrl is held
// (select all, so that typing 'a' sends the glyph alone).
enum key_kind { KEY_PLAIN, KEY_CTRL_PRESS, KEY_CTRL_ONLY };
// One table row: the scancode SDL reports, the GUI key whose KeyMap slot points back at it, and
// the rule for passing it on.
struct key_route {
    SDL_Scancode scancode;
    ImGuiKey key;
    key_kind kind;
};
// key_event stops at the first row with a matching scancode, and keys with no row never reach
// io.KeysDown. gui_init stores each row's scancode in KeyMap[key], so the GUI reads io.KeysDown by
// scancode.
const key_route key_routes[] = {
    {SDL_SCANCODE_DELETE, ImGuiKey_Delete, KEY_PLAIN},     {SDL_SCANCODE_RETURN, ImGuiKey_Enter, KEY_PLAIN},
    {SDL_SCANCODE_KP_ENTER, ImGuiKey_KeyPadEnter, KEY_PLAIN}, {SDL_SCANCODE_TAB, ImGuiKey_Tab, KEY_PLAIN},
    {SDL_SCANCODE_BACKSPACE, ImGuiKey_Backspace, KEY_PLAIN}, {SDL_SCANCODE_ESCAPE, ImGuiKey_Escape, KEY_PLAIN},
    {SDL_SCANCODE_UP, ImGuiKey_UpArrow, KEY_PLAIN},        {SDL_SCANCODE_DOWN, ImGuiKey_DownArrow, KEY_PLAIN},
    {SDL_SCANCODE_LEFT, ImGuiKey_LeftArrow, KEY_PLAIN},    {SDL_SCANCODE_RIGHT, ImGuiKey_RightArrow, KEY_PLAIN},
    {SDL_SCANCODE_HOME, ImGuiKey_Home, KEY_PLAIN},         {SDL_SCANCODE_END, ImGuiKey_End, KEY_PLAIN},
    {SDL_SCANCODE_PAGEUP, ImGuiKey_PageUp, KEY_PLAIN},     {SDL_SCANCODE_PAGEDOWN, ImGuiKey_PageDown, KEY_PLAIN},
    {SDL_SCANCODE_C, ImGuiKey_C, KEY_CTRL_PRESS},          {SDL_SCANCODE_V, ImGuiKey_V, KEY_CTRL_PRESS},
    {SDL_SCANCODE_X, ImGuiKey_X, KEY_CTRL_PRESS},          {SDL_SCANCODE_Z, ImGuiKey_Z, KEY_CTRL_PRESS},
    {SDL_SCANCODE_R, ImGuiKey_Y, KEY_CTRL_PRESS},  // redo
    {SDL_SCANCODE_A, ImGuiKey_A, KEY_CTRL_ONLY},
};

// SDL's left, middle, right, X1, X2 as the GUI's button numbers (left 0, right 1, middle 2).
int gui_button(Uint8 sdl_button) {
    // Example: SDL_BUTTON_RIGHT gives 1. Any button outside the five gives -1, which button_event
    // drops.
    switch (sdl_button) {
    case SDL_BUTTON_LEFT: return 0;
    case SDL_BUTTON_RIGHT: return 1;
    case SDL_BUTTON_MIDDLE: return 2;
    case SDL_BUTTON_X1: return 3;
    case SDL_BUTTON_X2: return 4;
    default: return -1;
    }
}

// A press counts at once; a release in the frame of its press waits for the next frame.
void state_set(bool* down, bool* pressed_now, bool* release_due, bool pressed) {
    // Trace of a tap within one frame: the down event sets down and pressed_now, and the up event
    // sees pressed_now and only sets release_due, so down stays true until gui_input_begin clears
    // it. A second press in the same frame cancels the pending release. A release in a later frame
    // finds pressed_now already cleared and lets go at once.
    if (pressed) {
        *down = true;
        *pressed_now = true;
        *release_due = false;
    } else if (*pressed_now) {
        *release_due = true;
    } else {
        *down = false;
    }
}

// The modifier flags are refreshed from SDL's current state on every key event, including keys
// with no row. A KEY_CTRL_ONLY key without Ctrl returns before any state changes. A KEY_CTRL_PRESS
// key counts as pressed only on a key-down with Ctrl held, so any key-up or Ctrl-less press
// releases it.
void key_event(const SDL_KeyboardEvent& key) {
    ImGuiIO& io = ImGui::GetIO();
    SDL_Keymod mods = SDL_GetModState();
    bool ctrl = (mods & KMOD_CTRL) != 0;
    io.KeyCtrl = ctrl;
    io.KeyShift = (mods & KMOD_SHIFT) != 0;
    io.KeyAlt = (mods & KMOD_ALT) != 0;
    bool down = key.type == SDL_KEYDOWN;
    for (const key_route& r : key_routes) {
        if (r.scancode != key.keysym.scancode) continue;
        if (r.kind == KEY_CTRL_ONLY && !ctrl) return;
        bool pressed = r.kind == KEY_CTRL_PRESS ? down && ctrl : down;
        int i = r.scancode;
        state_set(&io.KeysDown[i], &gui.key_pressed_now[i], &gui.key_release_due[i], pressed);
        return;
    }
}

// The position is taken from the button event before the button state, so the click lands where it
// happened even without a motion event in between.
void button_event(const SDL_MouseButtonEvent& b) {
    int i = gui_button(b.button);
    if (i < 0) return;
    ImGuiIO& io = ImGui::GetIO();
    io.MousePos = ImVec2(float(b.x), float(b.y));
    state_set(&io.MouseDown[i], &gui.button_pressed_now[i], &gui.button_release_due[i], b.type == SDL_MOUSEBUTTONDOWN);
}

// The window size is in screen coordinates and the drawable size in pixels; on a high-DPI display
// the drawable is larger. When the drawable reports a non-positive size, the window size stands
// in, which gives a scale of 1.
void drawable_size(int* ww, int* wh, int* dw, int* dh) {
    SDL_GetWindowSize(gui.window, ww, wh);
    SDL_GL_GetDrawableSize(gui.window, dw, dh);
    if (*dw <= 0 || *dh <= 0) {
        *dw = *ww;
        *dh = *wh;
    }
}

// Each list's vertices are handed to GL as client-memory arrays, one interleaved stride of
// ImDrawVert with position, uv and colour at their field offsets. Each command skips when empty,
// then sets its own scissor box and texture and draws its 16-bit indices from IdxOffset on.
void draw_lists(const ImDrawData* data, int ww, int wh, int dw, int dh) {
    for (int n = 0; n < data->CmdListsCount; n++) {
        const ImDrawList* list = data->CmdLists[n];
        const char* vertices = reinterpret_cast<const char*>(list->VtxBuffer.Data);
        glVertexPointer(2, GL_FLOAT, sizeof(ImDrawVert), vertices + offsetof(ImDrawVert, pos));
        glTexCoordPointer(2, GL_FLOAT, sizeof(ImDrawVert), vertices + offsetof(ImDrawVert, uv));
        glColorPointer(4, GL_UNSIGNED_BYTE, sizeof(ImDrawVert), vertices + offsetof(ImDrawVert, col));
        for (const ImDrawCmd& cmd : list->CmdBuffer) {
            if (cmd.ElemCount == 0) continue;
            const float clip[4] = {cmd.ClipRect.x, cmd.ClipRect.y, cmd.ClipRect.z, cmd.ClipRect.w};
            gui_box box = gui_scissor_box(clip, ww, wh, dw, dh);
            glBindTexture(GL_TEXTURE_2D, GLuint(reinterpret_cast<intptr_t>(cmd.GetTexID())));
            glScissor(box.x, box.y, box.w, box.h);
            glDrawElements(GL_TRIANGLES, GLsizei(cmd.ElemCount), GL_UNSIGNED_SHORT,
                           list->IdxBuffer.Data + cmd.IdxOffset);
        }
    }
}

}  // namespace

// The array pointers above assume a 20-byte vertex (two floats of position, two of uv, four colour
// bytes) and 16-bit indices to match GL_UNSIGNED_SHORT. A build where either differs fails to
// compile here.
static_assert(sizeof(ImDrawVert) == 20 && sizeof(ImDrawIdx) == 2, "the vertex layout the back end draws");

// Fails only on a null window. Any earlier context is destroyed and the held clipboard string
// freed before every field is reset, the per-frame flags included, and only then is the new
// context made current.
bool gui_init(SDL_Window* window) {
    if (!window) return false;
    if (gui.context) ImGui::DestroyContext(gui.context);  // a new window starts over
    SDL_free(gui.clipboard);
    gui = gui_backend_state{};
    gui.window = window;
    gui.context = ImGui::CreateContext();
    ImGui::SetCurrentContext(gui.context);
    ImGui::StyleColorsDark();
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;  // the menu keeps nothing but the settings file
    io.LogFilename = nullptr;
    io.BackendPlatformName = io.BackendRendererName = "skyvolta";
    io.SetClipboardTextFn = gui_clipboard_copy;
    io.GetClipboardTextFn = gui_clipboard_paste;
    // KeyMap is indexed by the GUI key and holds the scancode, which is how io.KeysDown comes to
    // be indexed by scancode.
    for (const key_route& r : key_routes) io.KeyMap[r.key] = r.scancode;
    // Seeds the clock so the first frame's time counts from start-up.
    gui.last_render_ms = gui_clock_ms();
    return true;
}

bool gui_ready() {
    return gui.context != nullptr;
}

// The built-in font has to be added before the atlas is baked. Unpack alignment 4 suits RGBA rows
// of 4 bytes per pixel, and it is left at 4 afterwards. The previous 2D binding is read first and
// restored after the upload. ClearTexData drops the CPU copy, so baking again needs fresh atlas
// data.
void gui_font_stash_end() {
    if (!gui.context) return;
    ImGuiIO& io = ImGui::GetIO();
    io.Fonts->AddFontDefault();
    unsigned char* pixels = nullptr;
    int w = 0, h = 0;
    io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
    GLint bound = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    glGenTextures(1, &gui.font_texture);
    glBindTexture(GL_TEXTURE_2D, gui.font_texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
    glBindTexture(GL_TEXTURE_2D, GLuint(bound));
    io.Fonts->SetTexID(reinterpret_cast<ImTextureID>(intptr_t(gui.font_texture)));
    io.Fonts->ClearTexData();  // the texture holds the pixels now
}

// Applies each pending release, then clears both flags. A key still held stays down, and because
// pressed_now is now false, its later release takes effect at once.
void gui_input_begin() {
    if (!gui.context) return;
    ImGuiIO& io = ImGui::GetIO();
    for (int i = 0; i < SDL_NUM_SCANCODES; i++) {
        if (gui.key_release_due[i]) io.KeysDown[i] = false;
        gui.key_release_due[i] = gui.key_pressed_now[i] = false;
    }
    for (int i = 0; i < MOUSE_BUTTONS; i++) {
        if (gui.button_release_due[i]) io.MouseDown[i] = false;
        gui.button_release_due[i] = gui.button_pressed_now[i] = false;
    }
}

// Key events return true even for keys with no row, which then only update the modifiers. Wheel
// amounts are added, not assigned, because several wheel events can arrive before the GUI's next
// frame takes them.
bool gui_handle_event(const SDL_Event* e) {
    if (!gui.context) return false;
    ImGuiIO& io = ImGui::GetIO();
    switch (e->type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP:
        key_event(e->key);
        return true;
    case SDL_TEXTINPUT: {
        char glyph[5] = {0};  // the first four bytes: one UTF-8 glyph
        SDL_memcpy(glyph, e->text.text, 4);
        io.AddInputCharactersUTF8(glyph);
        return true;
    }
    case SDL_MOUSEMOTION:
        io.MousePos = ImVec2(float(e->motion.x), float(e->motion.y));
        return true;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        button_event(e->button);
        return true;
    case SDL_MOUSEWHEEL:
        io.MouseWheelH += e->wheel.preciseX;
        io.MouseWheel += e->wheel.preciseY;
        return true;
    default:
        return false;
    }
}

// Example: a 1280x720 window with a 2560x1440 drawable gives a scale of 2 on both axes, and a zero
// window side gives 1. With last_render_ms 1000 and now 1016, DeltaTime is 0.016 s.
void gui_frame_begin() {
    if (!gui.context) return;
    ImGuiIO& io = ImGui::GetIO();
    int ww = 0, wh = 0, dw = 0, dh = 0;
    drawable_size(&ww, &wh, &dw, &dh);
    io.DisplaySize = ImVec2(float(ww), float(wh));
    io.DisplayFramebufferScale = ImVec2(ww > 0 ? float(dw) / ww : 1.0f, wh > 0 ? float(dh) / wh : 1.0f);
    Uint64 now = gui_clock_ms();
    // The GUI refuses a frame time of 0: two frames in one millisecond count 1 ms.
    io.DeltaTime = now > gui.last_render_ms ? float(now - gui.last_render_ms) / 1000.0f : 0.001f;
    ImGui::NewFrame();
}

// Stamps the clock at render time, so the next frame's delta counts from here. The pushed enable,
// colour-buffer and transform bits cover every enable changed below, the blend function and the
// matrix mode; the viewport is not among them and stays at the whole drawable.
void gui_render() {
    if (!gui.context) return;
    gui.last_render_ms = gui_clock_ms();
    ImGui::Render();
    int ww = 0, wh = 0, dw = 0, dh = 0;
    drawable_size(&ww, &wh, &dw, &dh);

    glPushAttrib(GL_ENABLE_BIT | GL_COLOR_BUFFER_BIT | GL_TRANSFORM_BIT);
    glDisable(GL_CULL_FACE);
    glDisable(GL_DEPTH_TEST);
    // The game's passes may leave these on; inside the saved enables, so the pop restores them.
    glDisable(GL_ALPHA_TEST);
    glDisable(GL_FOG);
    glDisable(GL_LIGHTING);
    glEnable(GL_SCISSOR_TEST);
    glEnable(GL_BLEND);
    glEnable(GL_TEXTURE_2D);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glViewport(0, 0, dw, dh);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    // Maps window coordinates, y pointing down, onto the drawable-sized viewport, so GUI vertices
    // in window units are scaled to pixels.
    glOrtho(0, ww, wh, 0, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glEnableClientState(GL_COLOR_ARRAY);

    draw_lists(ImGui::GetDrawData(), ww, wh, dw, dh);

    glDisableClientState(GL_VERTEX_ARRAY);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    glDisableClientState(GL_COLOR_ARRAY);
    // Unbinds to 0 rather than to what was bound before.
    glBindTexture(GL_TEXTURE_2D, 0);
    // Each matrix is popped in its own mode, and the attribute pop afterwards puts back the mode
    // that was active before.
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glPopAttrib();
}

// Null or empty text leaves the system clipboard as it was.
void gui_clipboard_copy(void*, const char* text) {
    if (text && text[0]) SDL_SetClipboardText(text);
}

const char* gui_clipboard_paste(void*) {
    // The previous paste is freed first, so the returned pointer stays valid until the next call.
    SDL_free(gui.clipboard);
    gui.clipboard = SDL_GetClipboardText();
    return gui.clipboard;
}

// Example: clip {10, 20, 110, 70}, window 800x600, drawable 1600x1200: sx = sy = 2, w = 100, h =
// 50, x = 20, y = (600 - 70) * 2 = 1060, and the box is 200 by 100. GL's scissor origin is the
// bottom left, hence the flip from the clip rectangle's bottom edge.
gui_box gui_scissor_box(const float clip[4], int window_w, int window_h, int drawable_w, int drawable_h) {
    float sx = window_w > 0 ? float(drawable_w) / window_w : 1.0f;
    float sy = window_h > 0 ? float(drawable_h) / window_h : 1.0f;
    float w = clip[2] - clip[0], h = clip[3] - clip[1];
    return {int(clip[0] * sx), int(float(window_h - int(clip[1] + h)) * sy), int(w * sx), int(h * sy)};
}
