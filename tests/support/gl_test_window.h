// One hidden 1920x1080 GL window per test process, opened on first use (SDL's
// offscreen driver: Mesa's software OpenGL, no X server).
#pragma once
#include "render/gl_window.h"
#include "render/texture_cache.h"

#include <SDL_opengl.h>
#include <cstdint>
#include <cstdlib>
#include <vector>

inline bool gl_test_window() {
    static int opened = gl_headless_window(1920, 1080);
    return opened == 1;
}

// One row of the current read buffer, counted from the top of a window of height h.
inline std::vector<uint8_t> gl_read_row(int row, int w, int h) {
    std::vector<uint8_t> px(size_t(w) * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, h - 1 - row, w, 1, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
    return px;
}

// The texture cache emptied to what the program has after start-up: no texture and, in
// atlas mode, only the first page open. (The reset on its own opens 32 MB worth of pages,
// two 4096 x 4096 ones.) The pages are 1024 x 1024: a test draws the same picture from
// them, and a 64 MB page cleared and uploaded afresh would be most of a short test's
// time. A test that sets ENG_ATLAS_PREALLOC or ENG_ATLAS_DIM gets its own.
inline void tex_cache_start_state() {
    const bool count_chosen = getenv("ENG_ATLAS_PREALLOC") != nullptr;
    const bool dim_chosen = getenv("ENG_ATLAS_DIM") != nullptr;
    if (!count_chosen) setenv("ENG_ATLAS_PREALLOC", "1", 1);
    if (!dim_chosen) setenv("ENG_ATLAS_DIM", "1024", 1);
    tex_cache_reset();
    if (!count_chosen) unsetenv("ENG_ATLAS_PREALLOC");
    if (!dim_chosen) unsetenv("ENG_ATLAS_DIM");
}
