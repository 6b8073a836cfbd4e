/*
 * Holds the shared `menu` state that the drop-downs and list windows read and write, and drives
 * the menu through the GUI back end. menu_init sets up the GUI, then the bindings and settings.
 * While the menu is open, menu_event_filter takes every event: a key-down waiting on a rebind
 * becomes the binding, and everything else goes to the GUI. menu_draw begins a GUI frame each
 * iteration and draws either the toast or the bar, its drop-downs and the list windows, then
 * renders. Closing cancels any rebind, turns relative mouse mode off and shows a toast when a save
 * failed while open.
 */
#include "host/menu/menu.h"

#include "base/env_switch.h"
#include "board/board_memory.h"
#include "host/files/display_settings.h"
#include "host/files/settings.h"
#include "host/input/input_update.h"
#include "host/menu/gui_backend.h"
#include "host/menu/menu_windows.h"

#include <cfloat>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <imgui.h>
#include <imgui_internal.h>

// -1 in pending_rebind and the pinned fields means none.
menu_state menu = {
    .open = false, .pending_rebind = -1, .restart = false, .toast_text = "", .toast_frames = 0, .logged_w = 0,
    .logged_h = 0, .object_list_shown = false, .billboard_list_shown = false, .banner_list_shown = false,
    .pinned_object = -1, .pinned_billboard = -1, .pinned_banner = -1, .ending_phase_choice = 0,
    .display_changed = false, .save_failed = false,
};

namespace {

constexpr int SCANCODE_ESCAPE = 41;
// Counted in menu_draw calls made while the menu is closed, since only those draw the toast.
constexpr int SAVE_FAILED_TOAST_FRAMES = 300;
constexpr float MENU_BAR_HEIGHT = 28, DROP_DOWN_TOP = 24;
constexpr float TOAST_WIDTH = 440, TOAST_HEIGHT = 28, TOAST_BOTTOM = 36;

using menu_contents = void (*)(SDL_Window*, bool*);
// One drop-down: its bar label, its minimum width, its height before the window caps it, and the
// function that fills it.
struct menu_header {
    const char* label;
    float w, h;  // the drop-down's size
    menu_contents draw;
};
// The bar shows the headers in this order.
const menu_header menu_headers[] = {
    {"File", 260, 150, file_menu},          {"Display", 330, 590, display_menu},
    {"Audio", 260, 200, audio_menu},        {"Levels", 300, 450, levels_menu},
    {"Maps", 240, 260, maps_menu},          {"Controls", 300, 400, controls_menu},
    {"Objects", 220, 110, objects_menu},    {"Billboards", 240, 110, billboards_menu},
    {"Record", 300, 160, record_menu},      {"Banners", 240, 110, banners_menu},
};

// Counts down once per call, so a toast set while the menu is open waits until it closes. Example:
// a 400-wide window gives a 392-wide toast, centred and 36 px above the bottom.
void toast_draw(SDL_Window* window) {
    if (menu.toast_frames <= 0 || !menu.toast_text[0]) return;
    menu.toast_frames--;
    int ww = 0, wh = 0;
    SDL_GetWindowSize(window, &ww, &wh);
    float w = ww - 8 <= TOAST_WIDTH ? float(ww - 8) : TOAST_WIDTH;
    ImGui::SetNextWindowPos(ImVec2((float(ww) - w) / 2, float(wh) - TOAST_BOTTOM));
    ImGui::SetNextWindowSize(ImVec2(w, TOAST_HEIGHT));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0);
    const ImGuiWindowFlags flags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoInputs |
                                   ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoFocusOnAppearing;
    if (ImGui::Begin("hint", nullptr, flags)) {
        float text_w = ImGui::CalcTextSize(menu.toast_text).x;
        ImGui::SetCursorPosX((ImGui::GetWindowWidth() - text_w) / 2);
        ImGui::TextUnformatted(menu.toast_text);
    }
    ImGui::End();
    ImGui::PopStyleVar();
}

// The input step lies below the menu and asks through its hook whether the menu holds
// the input.
const bool input_hook_filled = [] {
    menu_open_hook = menu_is_open;
    return true;
}();

// Logs only when the size differs from the last one logged; the 0x0 start makes the first open
// log.
void window_size_log(SDL_Window* window) {
    int ww = 0, wh = 0;
    SDL_GetWindowSize(window, &ww, &wh);
    if (ww == menu.logged_w && wh == menu.logged_h) return;
    fprintf(stderr, "[DISPLAY] f%u window now %dx%d\n", host_frame, ww, wh);
    menu.logged_w = ww;
    menu.logged_h = wh;
}

// Example: a 500-high window caps Display's 590 at 476. When a drop-down's contents close the
// menu, its popup is closed in the same frame.
void menu_bar_draw(SDL_Window* window, bool* quit) {
    int ww = 0, wh = 0;
    SDL_GetWindowSize(window, &ww, &wh);
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(float(ww), MENU_BAR_HEIGHT));
    const ImGuiWindowFlags flags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_MenuBar |
                                   ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings;
    if (ImGui::Begin("menubar", nullptr, flags) && ImGui::BeginMenuBar()) {
        // A drop-down taller than the window keeps its lower rows in reach by scrolling; one
        // whose rows are wider than its own width widens to them (a width of 0 fits the rows).
        float most = float(wh) - DROP_DOWN_TOP;
        for (const menu_header& h : menu_headers) {
            ImGui::SetNextWindowSizeConstraints(ImVec2(h.w, 0), ImVec2(FLT_MAX, FLT_MAX));
            ImGui::SetNextWindowSize(ImVec2(0, h.h < most ? h.h : most));
            if (!ImGui::BeginMenu(h.label)) continue;
            h.draw(window, quit);
            if (!menu.open) ImGui::CloseCurrentPopup();
            ImGui::EndMenu();
        }
        ImGui::EndMenuBar();
    }
    ImGui::End();
}

}  // namespace

// Without a window the GUI is skipped, but bindings and settings still load. Defaults come before
// the file so the file's values win. Window modes are applied only to a shown window.
void menu_init(SDL_Window* window) {
    if (gui_init(window)) {
        gui_font_stash_end();
        ImGuiStyle& style = ImGui::GetStyle();
        style.Colors[ImGuiCol_HeaderHovered] = ImColor(70, 70, 78, 255);
        style.WindowMinSize.y = MENU_BAR_HEIGHT;  // the bar and the toast are this high
    }
    default_bindings();
    load_settings_file();
    if (env_on("SKYVOLTA_MENU_OPEN")) menu.open = true;
    bool shown = window && !(SDL_GetWindowFlags(window) & SDL_WINDOW_HIDDEN);
    if (host_settings.display_settings_changed && shown) apply_window_mode(window);
    if (env_on("SKYVOLTA_FULLSCREEN") && shown) {
        host_settings.window_mode = 1;
        apply_window_mode(window);
    }
    // What the start-up made of the file is this run's, not the player's choice.
    settings_overrides_taken();
}

bool menu_is_open() {
    return menu.open;
}

// The save-failed toast is set after closing, so the closed branch of menu_draw shows it.
void menu_close() {
    menu.open = false;
    menu.pending_rebind = -1;
    SDL_SetRelativeMouseMode(SDL_FALSE);
    if (!menu.save_failed) return;
    menu.save_failed = false;
    menu_toast("Settings not saved", SAVE_FAILED_TOAST_FRAMES);
}

void toggle_menu() {
    if (menu.open) {
        menu_close();
        return;
    }
    menu.open = true;
    // Opening also turns relative mouse mode off, so the cursor is free for the GUI.
    SDL_SetRelativeMouseMode(SDL_FALSE);
}

bool take_pending_rebind() {
    if (menu.pending_rebind < 0) return false;
    menu.pending_rebind = -1;
    return true;
}

// Only a key-down ends a pending rebind, so key-ups still reach the GUI. Escape cancels without
// changing anything; any other key first marks the control as the player's choice, then stores its
// scancode. Returning true while open keeps each event from the game.
bool menu_event_filter(const SDL_Event* e) {
    if (!gui_ready() || !menu.open) return false;
    if (menu.pending_rebind >= 0 && e->type == SDL_KEYDOWN) {
        int scancode = e->key.keysym.scancode;
        if (scancode != SCANCODE_ESCAPE) {
            settings_player_chose(control_name(menu.pending_rebind));
            key_bindings[menu.pending_rebind] = scancode;
        }
        menu.pending_rebind = -1;
        return true;
    }
    gui_handle_event(e);
    return true;
}

// The failure waits for menu_close to be reported.
void menu_settings_save() {
    if (!save_settings_file()) menu.save_failed = true;
}

// A GUI frame begins even while closed, so the toast can draw and the GUI clock keeps running.
// display_changed is cleared before the drop-downs can set it, so at most one save happens per
// frame, after everything is drawn.
void menu_draw(SDL_Window* window, bool* quit) {
    if (!gui_ready()) return;
    gui_frame_begin();
    if (!menu.open) {
        // A drop-down left open when the menu closed would come back with it.
        if (ImGui::GetCurrentContext()->OpenPopupStack.Size > 0) ImGui::ClosePopupToLevel(0, false);
        toast_draw(window);
        gui_render();
        return;
    }
    window_size_log(window);
    menu.display_changed = false;
    menu_bar_draw(window, quit);
    list_windows_draw();
    if (menu.display_changed) menu_settings_save();
    gui_render();
}

// Long text is cut to the buffer's size; null becomes empty, which toast_draw skips.
void menu_toast(const char* text, int frames) {
    snprintf(menu.toast_text, sizeof menu.toast_text, "%s", text ? text : "");
    menu.toast_frames = frames;
}

bool restart_requested() {
    return menu.restart;
}
