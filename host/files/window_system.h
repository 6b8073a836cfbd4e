// What the windowing system itself says of a window. SDL's own figures follow a request
// at once, whether or not the system carried it out: a fullscreen request with no window
// manager to do it leaves the window as it was while SDL reports the display's size.
#pragma once
#include <SDL.h>

// The window's size as the windowing system has it; false when it cannot be asked (a
// system other than X11, SDL's offscreen driver).
bool window_system_size(SDL_Window* window, int* w, int* h);
