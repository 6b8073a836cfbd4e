/*
 * Turns the host's display settings into window state and render sizes. display_aspect and
 * render_size read host_settings to give the picture's aspect and internal size, with render_size
 * capped by render_size_limit, which asks the current GL context once and keeps the driver's
 * limits. build_display_modes refills the shared display_modes list from a fixed set and from the
 * window's display, with no duplicates, sorted by display_mode_compare. apply_window_mode switches
 * the window and may rewrite window_mode and the resolution in host_settings when a fullscreen
 * request fails or does not take, then rebuilds the mode list.
 */
#include "host/files/display_settings.h"

#include "host/files/settings.h"
#include "host/files/window_system.h"

#include <SDL_opengl.h>
#include <cmath>
#include <cstdlib>
#include <initializer_list>

// Row 0 stretches (ratio 0); display_aspect falls back to row 1 for an aspect setting outside the
// table.
const aspect_row aspect_table[ASPECT_ROWS] = {
    {0.0f, "Stretch to window"},
    {4.0f / 3.0f, "4:3 (pillarboxed)"},
    {8.0f / 7.0f, "8:7 (hardware pixels)"},
    {16.0f / 9.0f, "16:9 (crop-free fill)"},
};
display_mode_list display_modes;

namespace {

const display_mode_entry fixed_modes[] = {
    {640, 480},   {800, 600},   {960, 720},   {1024, 768},  {1280, 960},  {1600, 1200}, {1920, 1440},
    {1280, 800},  {1440, 900},  {1680, 1050}, {1920, 1200}, {2560, 1600}, {1280, 720},  {1366, 768},
    {1600, 900},  {1920, 1080}, {2560, 1440}, {3840, 2160}, {2560, 1080}, {3440, 1440},
};
// Ratios closer than this sort as one aspect, so 1366x768 (about 1.779) groups with 1920x1080
// (about 1.778) and the two order by area.
constexpr double SAME_RATIO = 0.02;

int window_display(SDL_Window* window) {
    // A null window and SDL's negative error index both give display 0.
    int d = window ? SDL_GetWindowDisplayIndex(window) : 0;
    return d < 0 ? 0 : d;
}

// How long a window manager gets to carry out a fullscreen request.
constexpr int FULLSCREEN_WAIT_MS = 500, FULLSCREEN_POLL_MS = 10;

// A fullscreen request the windowing system did not carry out (no window manager to do
// it): SDL takes the new size at once while the window keeps its own, and a picture drawn
// for SDL's size would be cut off. Such a window goes back to windowed at the size it has
// (false).
bool fullscreen_took(SDL_Window* window) {
    if (SDL_GetWindowFlags(window) & SDL_WINDOW_HIDDEN) return true;  // made fullscreen when shown
    int want_w = 0, want_h = 0, w = 0, h = 0;
    SDL_GetWindowSize(window, &want_w, &want_h);
    // Polls every FULLSCREEN_POLL_MS up to FULLSCREEN_WAIT_MS; a size the windowing system cannot
    // report counts as taken, as does a match with SDL's size. After the loop, w and h hold the
    // last size it reported.
    for (int waited = 0;; waited += FULLSCREEN_POLL_MS) {
        if (!window_system_size(window, &w, &h) || (w == want_w && h == want_h)) return true;
        if (waited >= FULLSCREEN_WAIT_MS) break;
        SDL_Delay(FULLSCREEN_POLL_MS);
    }
    fprintf(stderr, "[DISPLAY] fullscreen did not take: the window stayed %dx%d -- windowed\n", w, h);
    // SDL leaves fullscreen first, then is told the size the window really has, so later drawable
    // sizes match what is shown.
    SDL_SetWindowFullscreen(window, 0);
    SDL_SetWindowSize(window, w, h);
    return false;
}

}  // namespace

float display_aspect() {
    // -1 tells callers apart widescreen (width follows the window) from 0 (stretch) and a positive
    // ratio.
    if (host_settings.widescreen) return -1.0f;
    int a = host_settings.aspect;
    return a >= 0 && a < ASPECT_ROWS ? aspect_table[a].ratio : aspect_table[1].ratio;
}

// Each side starts at RENDER_SIDE_MAX and drops to every positive limit; renderbuffer and texture
// cap both sides, the viewport each its own. Texture 4096 with viewport 16384x8192 gives
// 4096x4096.
void render_size_most(int renderbuffer, int texture, int viewport_w, int viewport_h, int* w, int* h) {
    *w = *h = RENDER_SIDE_MAX;
    for (int most : {renderbuffer, texture}) {
        if (most > 0 && most < *w) *w = most;
        if (most > 0 && most < *h) *h = most;
    }
    if (viewport_w > 0 && viewport_w < *w) *w = viewport_w;
    if (viewport_h > 0 && viewport_h < *h) *h = viewport_h;
}

void render_size_limit(int* w, int* h) {
    static int known_w = 0, known_h = 0;  // the driver's, asked once: a query can stall a threaded driver
    // Only a call that reached a context caches, so a call made before any context keeps
    // RENDER_SIDE_MAX and a later call asks the driver.
    if (known_w) {
        *w = known_w;
        *h = known_h;
        return;
    }
    render_size_most(0, 0, 0, 0, w, h);
    if (!SDL_GL_GetCurrentContext()) return;
    GLint renderbuffer = 0, texture = 0, viewport[2] = {0, 0};
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &texture);
    glGetIntegerv(GL_MAX_VIEWPORT_DIMS, viewport);
    glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &renderbuffer);
    if (renderbuffer <= 0) glGetError();  // no framebuffer objects: the query's error is no one's
    render_size_most(renderbuffer, texture, viewport[0], viewport[1], w, h);
    known_w = *w;
    known_h = *h;
}

void render_size(SDL_Window* window, int* w, int* h) {
    *w = host_settings.resolution_w;
    *h = host_settings.resolution_h;
    if (!host_settings.widescreen || *w <= 0 || *h <= 0 || !window) return;
    int dw = 0, dh = 0;
    SDL_GL_GetDrawableSize(window, &dw, &dh);
    // The window size stands in when the drawable size is not known.
    if (dw <= 0 || dh <= 0) SDL_GetWindowSize(window, &dw, &dh);
    if (dw <= 0 || dh <= 0) return;
    // Resolution 640x480 in a 1920x1080 drawable: 480*1920/1080 = 853.33, rounded to 853, then
    // made even as 854.
    double wide = double(*h) * dw / dh;
    int most_w = 0, most_h = 0;
    render_size_limit(&most_w, &most_h);
    // A width past the limit becomes most_w + 1, so the branch below runs without rounding a value
    // that may be far beyond int.
    long width = wide <= most_w ? std::lround(wide) : long(most_w) + 1;
    width += width & 1;
    if (width > most_w) {
        // A window wider than the target can be: the height gives way, the aspect stays.
        width = most_w & ~1;
        *h = int(std::lround(double(width) * dh / dw));
    }
    *w = int(width);
}

void display_mode_add(int w, int h) {
    display_mode_list& l = display_modes;
    // A linear scan keeps the list free of duplicates; entries under 640x480 or past
    // DISPLAY_MODES_MAX are dropped.
    if (w < 640 || h < 480 || l.count >= DISPLAY_MODES_MAX) return;
    for (int i = 0; i < l.count; i++)
        if (l.modes[i].w == w && l.modes[i].h == h) return;
    l.modes[l.count++] = {w, h};
}

int display_mode_compare(const void* a, const void* b) {
    const display_mode_entry& x = *static_cast<const display_mode_entry*>(a);
    const display_mode_entry& y = *static_cast<const display_mode_entry*>(b);
    double rx = double(x.w) / x.h, ry = double(y.w) / y.h;
    if (std::fabs(rx - ry) >= SAME_RATIO) return rx < ry ? -1 : 1;
    // Equal areas compare equal, so qsort may leave such modes in either order.
    long ax = long(x.w) * x.h, ay = long(y.w) * y.h;
    return ax < ay ? -1 : ax > ay ? 1 : 0;
}

void build_display_modes(SDL_Window* window) {
    display_modes.count = 0;
    int display = window_display(window);
    // Exclusive mode (2) lists only the modes the display reports.
    if (host_settings.window_mode != 2)
        for (const display_mode_entry& m : fixed_modes) display_mode_add(m.w, m.h);
    int n = SDL_GetNumDisplayModes(display);
    for (int i = 0; i < n; i++) {
        SDL_DisplayMode mode;
        if (SDL_GetDisplayMode(display, i, &mode) == 0) display_mode_add(mode.w, mode.h);
    }
    // The list is never empty.
    if (display_modes.count == 0) display_mode_add(640, 480);
    qsort(display_modes.modes, size_t(display_modes.count), sizeof(display_mode_entry), display_mode_compare);
}

void apply_window_mode(SDL_Window* window) {
    if (!window) return;
    host_settings_state& s = host_settings;
    // Kept before exclusive mode overwrites them, to put back when fullscreen does not take.
    const int resolution_w = s.resolution_w, resolution_h = s.resolution_h;
    if (s.window_mode == 0) {
        SDL_SetWindowFullscreen(window, 0);
    } else if (s.window_mode == 1) {
        SDL_SetWindowFullscreen(window, SDL_WINDOW_FULLSCREEN_DESKTOP);
    } else {
        int display = window_display(window);
        SDL_DisplayMode want{}, mode{};
        want.w = s.resolution_w;
        want.h = s.resolution_h;
        bool found = s.resolution_w > 0 && s.resolution_h > 0 &&
                     SDL_GetClosestDisplayMode(display, &want, &mode) != nullptr;
        if (!found) SDL_GetDesktopDisplayMode(display, &mode);
        // Leaves fullscreen first so the switch below is a fresh one at the mode set on the next
        // line.
        SDL_SetWindowFullscreen(window, 0);
        SDL_SetWindowDisplayMode(window, &mode);
        if (SDL_SetWindowFullscreen(window, SDL_WINDOW_FULLSCREEN) != 0) {
            fprintf(stderr, "[DISPLAY] exclusive %dx%d failed (%s), using desktop fullscreen\n", mode.w, mode.h,
                    SDL_GetError());
            // The setting becomes desktop fullscreen so it says what the window really got.
            s.window_mode = 1;
            SDL_SetWindowFullscreen(window, SDL_WINDOW_FULLSCREEN_DESKTOP);
        } else {
            // The mode SDL picked can differ from the size asked for.
            s.resolution_w = mode.w;
            s.resolution_h = mode.h;
        }
    }
    if (s.window_mode != 0 && !fullscreen_took(window)) {
        s.window_mode = 0;
        s.resolution_w = resolution_w;  // an exclusive mode's, which the window never got
        s.resolution_h = resolution_h;
    }
    // Rebuilt after the switch, as window_mode and the window's display may have changed.
    build_display_modes(window);
    int ww = 0, wh = 0;
    SDL_GetWindowSize(window, &ww, &wh);
    fprintf(stderr, "[DISPLAY] mode %d want %dx%d -> window %dx%d%s\n", s.window_mode, s.resolution_w, s.resolution_h,
            ww, wh, SDL_GetWindowFlags(window) & SDL_WINDOW_MAXIMIZED ? " (maximized)" : "");
}
