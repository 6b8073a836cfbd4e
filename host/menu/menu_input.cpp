/*
 * Feeds the menu input that does not come through the event pump. Scripted clicks from
 * SKYVOLTA_MENU_CLICK become left-button events handed straight to menu_event_filter. A held Start
 * button is counted call by call until it opens the menu once. menu_clicks_parse only reads text;
 * menu_clicks_feed parses once and keeps the result in function statics; menu_start_hold keeps its
 * count and latch in one file-level struct that a release clears.
 */
#include "host/menu/menu_input.h"

#include "base/env_switch.h"
#include "host/menu/gui_backend.h"
#include "host/menu/menu.h"

#include <SDL.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Start must be held for this many consecutive calls: the count reaches 60 on the 60th call with
// Start held, and that call opens the menu.
constexpr int START_HOLD_FRAMES = 60;
constexpr int CONTROLLER_TOAST_FRAMES = 480;

struct start_hold_state {
    int count;
    bool latched;
};
start_hold_state start_hold;

// A button event carries its place, which the GUI takes as the mouse's: no motion first.
void click_send(const menu_click& c, bool down) {
    SDL_Event e{};
    e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    e.button.button = SDL_BUTTON_LEFT;
    e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.button.clicks = 1;
    e.button.x = c.x;
    e.button.y = c.y;
    menu_event_filter(&e);
}

}  // namespace

int menu_clicks_parse(const char* text, menu_click out[MENU_CLICKS_MAX]) {
    if (!text) return 0;
    menu_click clicks[MENU_CLICKS_MAX];
    int n = 0;
    for (const char* entry = text;;) {
        const char* semicolon = strchr(entry, ';');
        size_t length = semicolon ? size_t(semicolon - entry) : strlen(entry);
        char one[64];
        int v[3];
        // An entry is refused when eight are already stored (so a ninth fails) or when it would
        // not fit with its terminator in the 64-byte buffer.
        bool whole = n < MENU_CLICKS_MAX && length < sizeof one;
        if (whole) {
            memcpy(one, entry, length);
            one[length] = 0;
            whole = numbers_whole(one, ":,", INT_MIN, INT_MAX, v, 3) == 3;
        }
        if (!whole) {
            env_refused("SKYVOLTA_MENU_CLICK", text, "list of 1 to %d FRAME:X,Y clicks separated by ';'",
                        MENU_CLICKS_MAX);
            return 0;
        }
        // Entries go into a local array first, so a list refused part-way leaves out untouched.
        clicks[n++] = menu_click{v[0], v[1], v[2]};
        if (!semicolon) break;
        entry = semicolon + 1;
    }
    for (int i = 0; i < n; i++) out[i] = clicks[i];
    return n;
}

void menu_clicks_feed(uint32_t frame) {
    static menu_click clicks[MENU_CLICKS_MAX];
    // The static initialiser parses once, on the first call; an unset or refused variable gives 0,
    // and every later call returns at once.
    static const int count = menu_clicks_parse(env_text("SKYVOLTA_MENU_CLICK"), clicks);
    if (count == 0) return;
    gui_input_begin();
    for (int i = 0; i < count; i++) {
        int64_t at = clicks[i].frame;
        // A click presses on its own frame and releases on the next: for frame 100 the press is
        // sent at frame 100, and the release at frame 101, since 100 == 101 - 1. The int64_t keeps
        // frame - 1 from wrapping at frame 0.
        if (at == int64_t(frame))
            click_send(clicks[i], true);
        else if (at == int64_t(frame) - 1)
            click_send(clicks[i], false);
    }
}

void menu_start_hold(bool start_held) {
    if (!start_held) {
        start_hold = {};
        return;
    }
    // The latch stops a second open while Start stays down past 60 frames.
    if (++start_hold.count <= START_HOLD_FRAMES - 1 || start_hold.latched) return;
    start_hold.latched = true;
    // Only opens: a menu already open is left open.
    if (!menu_is_open()) toggle_menu();
    fprintf(stderr, "[HOST] menu open (Start held)\n");
}

void controller_toast_show() {
    for (int i = 0; i < SDL_NumJoysticks(); i++) {
        if (!SDL_IsGameController(i)) continue;
        menu_toast("Menu: R3 (right stick click) or hold Start", CONTROLLER_TOAST_FRAMES);
        return;
    }
}
