// The off-screen render target: the windowed game picture is drawn into it, at the
// window's size or at an internal resolution of its own, and one pass of its texture
// presents it into the window, letterboxed. Without framebuffer objects the picture
// simply draws into the window at the window's size.
#pragma once
#include <SDL.h>
#include <cstdint>

// Binds what this frame draws into and gives the size to draw at: the wanted size, or
// the window's drawable size when either wanted dimension is 0. The frame goes to the
// target whenever framebuffer objects exist; a target of another size than the window
// is announced ("[DISPLAY] render target %dx%d").
void render_target_begin(SDL_Window* window, int want_w, int want_h, int* out_w, int* out_h);

// When this frame went to the target: copies it into the window, letterboxed to the
// target's aspect (or over the whole drawable with `stretch`). Otherwise does nothing.
void render_target_present(SDL_Window* window, bool stretch);

// Copies the target into the window rectangle (x, y from the top left, w x h), with
// linear or nearest filtering. Does nothing when this frame did not go to the target.
void render_target_present_rect(SDL_Window* window, int x, int y, int w, int h, bool linear);

// Where the present puts a tw x th picture in a dw x dh drawable (x, y from the top left),
// and whether it filters linearly (any scale that is not whole in both directions).
struct present_rect {
    int x, y, w, h;
    bool linear;
};
present_rect present_rect_fit(int tw, int th, int dw, int dh, bool stretch);

// Each red, green and blue level of the frame in the target through its 256-entry table,
// on the CPU: the pixels are read back and written into the target's texture, which the
// present then shows. False (nothing done) when this frame does not go to the target or
// the read-back buffer cannot be had.
bool render_target_tables_apply(const uint8_t* red, const uint8_t* green, const uint8_t* blue);

// Deletes the target and forgets whether framebuffer objects exist; needs the context
// the target was made in.
void render_target_reset();
