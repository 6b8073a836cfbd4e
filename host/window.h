// The window's size at start-up and the GL driver checks.
#pragma once
#include "render/picture_present.h"

#include <SDL.h>

struct window_size {
    int w, h;
};

// The widest headless frame: 32:9, the widest displays made (5120x1440), 1706x480.
constexpr float HEADLESS_ASPECT_MAX = 32.0f / 9.0f;

// Headless: 640x480, or wider for SKYVOLTA_WIDE above 4/3 (sets the HUD margins). A value
// that is no aspect from 0 to HEADLESS_ASPECT_MAX (no whole number, an infinity, a
// negative or a wider one) is refused with the switches' line: 640x480.
window_size headless_window_size(const char* wide);

// Windowed: 90% of the usable bounds in whole 640x480 steps between 1x and 2x
// (1280x960 without bounds), or SKYVOLTA_WINDOW ("WxH"), at least 160x120 and neither
// side above WINDOW_SIDE_MAX; another value is refused with the switches' line.
constexpr int WINDOW_SIDE_MAX = 16384;
window_size windowed_size(const SDL_Rect* usable, const char* window_env);

// Prints the GL strings; warns about a software renderer (and notes it in the renderer's
// gl_renderer_software); false (after a message box) for the basic "GDI Generic" driver,
// which ends the program.
bool gl_driver_check(SDL_Window* window);

// In sanitizer builds, keeps every shared library loaded now (the GL driver's, which the
// context just brought in) loaded until exit: SDL_Quit would unload them, and
// LeakSanitizer would then report their live allocations as leaks it cannot name. Other
// builds do nothing.
void gl_driver_libraries_pin();
