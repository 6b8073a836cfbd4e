/*
 * Opens a hidden SDL window with a GL 2.1 compatibility context for menu tests, runs menu frames
 * the way the main loop does, builds the SDL events they take, and reads the drawn picture back.
 * The context lives in one file-wide handle that gui_window_close deletes, so windows are opened
 * and closed one at a time. Each frame clears to black before menu_draw, so a picture read after a
 * frame shows only what the menu drew.
 */
#include "tests/support/menu_driver.h"

#include "base/env_switch.h"
#include "host/menu/gui_backend.h"
#include "host/menu/menu.h"
#include "host/window.h"

#include <SDL_opengl.h>
#include <algorithm>
#include <cstdlib>

namespace {

// The context of the window last opened by gui_window_open.
SDL_GLContext gui_context;

}  // namespace

SDL_Window* gui_window_open(int w, int h) {
    // Set before SDL_InitSubSystem so SDL picks it up; a driver named by the environment is kept.
    if (!env_present("SDL_VIDEODRIVER")) setenv("SDL_VIDEODRIVER", "offscreen", 1);
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return nullptr;
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 2);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 1);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
    SDL_Window* window = SDL_CreateWindow("menu test", 0, 0, w, h, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    if (!window) return nullptr;
    gui_context = SDL_GL_CreateContext(window);
    if (!gui_context) {
        SDL_DestroyWindow(window);
        return nullptr;
    }
    gl_driver_libraries_pin();
    return window;
}

void gui_window_close(SDL_Window* window) {
    SDL_GL_DeleteContext(gui_context);
    SDL_DestroyWindow(window);
}

bool menu_frame(SDL_Window* window, const SDL_Event* events, int count) {
    gui_input_begin();
    for (int i = 0; i < count; i++) menu_event_filter(&events[i]);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    bool quit = false;
    menu_draw(window, &quit);
    return quit;
}

// The motion goes into the press frame, so the menu sees the pointer over the target when the
// button goes down.
bool click_at(SDL_Window* window, int x, int y) {
    SDL_Event down[2] = {mouse_event(SDL_MOUSEMOTION, x, y), mouse_event(SDL_MOUSEBUTTONDOWN, x, y)};
    SDL_Event up = mouse_event(SDL_MOUSEBUTTONUP, x, y);
    bool quit = menu_frame(window, down, 2);
    quit |= menu_frame(window, &up, 1);
    quit |= menu_frame(window);
    return quit;
}

bool wheel_at(SDL_Window* window, int x, int y, float notches) {
    SDL_Event move = mouse_event(SDL_MOUSEMOTION, x, y);
    SDL_Event wheel{};
    wheel.type = SDL_MOUSEWHEEL;
    // The integer field truncates, so 0.5 notches gives 0 there and only preciseY carries it.
    wheel.wheel.y = int(notches);
    wheel.wheel.preciseY = notches;
    bool quit = menu_frame(window, &move, 1);
    quit |= menu_frame(window, &wheel, 1);
    quit |= menu_frame(window);
    return quit;
}

SDL_Event mouse_event(Uint32 type, int x, int y) {
    SDL_Event e{};
    e.type = type;
    if (type == SDL_MOUSEMOTION) {
        e.motion.x = x;
        e.motion.y = y;
        return e;
    }
    e.button.button = SDL_BUTTON_LEFT;
    e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
    e.button.clicks = 1;
    e.button.x = x;
    e.button.y = y;
    return e;
}

SDL_Event key_event(SDL_Scancode scancode, bool down) {
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.key.keysym.scancode = scancode;
    e.key.keysym.sym = SDL_GetKeyFromScancode(scancode);
    return e;
}

// glReadPixels returns the bottom row first. The loop flips it, so with a height of 1080, output
// row 0 comes from read row 1079.
rgb_picture gui_window_picture(SDL_Window* window) {
    rgb_picture p;
    SDL_GL_GetDrawableSize(window, &p.width, &p.height);
    std::vector<uint8_t> rows(size_t(p.width) * size_t(p.height) * 3);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    // The back buffer is the one menu_draw drew into, since no frame swaps buffers.
    glReadBuffer(GL_BACK);
    glReadPixels(0, 0, p.width, p.height, GL_RGB, GL_UNSIGNED_BYTE, rows.data());
    p.rgb.resize(rows.size());
    size_t stride = size_t(p.width) * 3;
    for (int y = 0; y < p.height; y++)
        std::copy_n(rows.begin() + long(size_t(p.height - 1 - y) * stride), stride, p.rgb.begin() + long(size_t(y) * stride));
    return p;
}
