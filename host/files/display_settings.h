// What the display settings mean for the window and the picture: the aspect table, the
// internal render size, the list of display modes the menu offers, and putting the
// window into the chosen window mode.
#pragma once
#include <SDL.h>

struct aspect_row {
    float ratio;  // 0 = stretch to the window
    const char* label;
};
constexpr int ASPECT_ROWS = 4;
extern const aspect_row aspect_table[ASPECT_ROWS];

// -1 when widescreen is on, else the ratio of the aspect row (0 = stretch).
float display_aspect();

// The largest render target, per side: the target is a colour texture with a depth
// renderbuffer, drawn through a viewport of its size, so each of the driver's limits for
// those (<= 0: not known) holds, and never more than RENDER_SIDE_MAX (16384 a side takes
// gigabytes and stalls a software renderer).
constexpr int RENDER_SIDE_MAX = 8192;
void render_size_most(int renderbuffer, int texture, int viewport_w, int viewport_h, int* w, int* h);
// The current GL context's largest target (RENDER_SIDE_MAX a side while there is none).
void render_size_limit(int* w, int* h);

// The internal render size: the resolution setting; with widescreen on and a positive
// resolution, its width follows the window's drawable aspect (rounded, then even), and
// when that width is beyond the largest target the height shrinks to keep the aspect.
void render_size(SDL_Window* window, int* w, int* h);

struct display_mode_entry {
    int w, h;
};
constexpr int DISPLAY_MODES_MAX = 96;
struct display_mode_list {
    display_mode_entry modes[DISPLAY_MODES_MAX];
    int count;
};
extern display_mode_list display_modes;

// Adds a mode of at least 640x480 that is not yet listed, while there is room.
void display_mode_add(int w, int h);
// Aspect ratio ascending (ratios within 0.02 count as equal), then area ascending.
int display_mode_compare(const void* a, const void* b);
// Rebuilds the list: the fixed modes (except in exclusive mode) and the display's own,
// sorted; 640x480 when nothing was taken.
void build_display_modes(SDL_Window* window);

// Puts the window into window_mode (exclusive mode at the closest mode to the
// resolution, falling back to desktop fullscreen), rebuilds the mode list and logs
// "[DISPLAY] mode ...". A shown window whose fullscreen request the windowing system has
// not carried out after half a second goes back to windowed at the size it has, with
// window_mode 0, the resolution it had before and one "[DISPLAY] fullscreen did not
// take" line. Nothing without a window.
void apply_window_mode(SDL_Window* window);
