/*
 * Chooses the start-up window size for headless and windowed runs from environment strings, logs
 * the GL driver strings and rejects the basic Windows renderer. In address-sanitizer builds it
 * also keeps every loaded shared library mapped. headless_window_size also writes the global HUD
 * margins when it widens the frame. Refused values are reported through env_refused, and the
 * default size is kept.
 */
#include "host/window.h"

#include "base/env_switch.h"
#include "base/run_flags.h"
#include "render/wide_margins.h"

#include <SDL_opengl.h>
#include <cfloat>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <link.h>

window_size headless_window_size(const char* wide) {
    window_size s{640, 480};
    if (!wide || !wide[0]) return s;
    // Up to 4:3 (0 included) the frame is simply not wide. The aspect is a float's, as the
    // frame's: 32:9 written out in full is that float.
    double read = -1;
    // read starts below the accepted range, so if real_whole stores nothing the -1 is refused by
    // the check below.
    real_whole(wide, 0.0, DBL_MAX, &read);
    float aspect = float(read);
    if (read < 0 || aspect > HEADLESS_ASPECT_MAX) {
        env_refused("SKYVOLTA_WIDE", wide, "aspect from 0 to %.8g (32:9)", double(HEADLESS_ASPECT_MAX));
        return s;
    }
    // A NaN fails the comparison and also ends here at 640x480.
    if (!(aspect > 4.0f / 3.0f)) return s;
    // Rounds to the nearest pixel and clears bit 0 so the width stays even. For 16:9: 1.7778 x 480
    // + 0.5 = 853.8 gives 853, then 852. The margins become -106 and 746. For 32:9 the width is
    // 1706.
    s.w = int(aspect * 480.0f + 0.5f) & ~1;
    hud_margin_left = (640 - s.w) / 2;
    hud_margin_right = (s.w - 640) / 2 + 640;
    return s;
}

window_size windowed_size(const SDL_Rect* usable, const char* window_env) {
    window_size s{1280, 960};
    if (usable && usable->w > 0 && usable->h > 0) {
        // The smaller 90% ratio wins and is clamped to 1x..2x without rounding. On 1920x1080,
        // min(2.7, 2.025) clamps to 2, giving 1280x960. On 1366x768 the scale is 1.44, giving
        // 921x691.
        float scale = SDL_min(0.9f * usable->w / 640.0f, 0.9f * usable->h / 480.0f);
        scale = SDL_clamp(scale, 1.0f, 2.0f);
        s = {int(640 * scale), int(480 * scale)};
    }
    if (!window_env) return s;
    int wh[2];
    // Needs exactly two numbers joined by "x", each within 0..WINDOW_SIDE_MAX, and at least
    // 160x120. "800x600" is taken, while "100x600" is refused and keeps the size computed above.
    if (numbers_whole(window_env, "x", 0, WINDOW_SIDE_MAX, wh, 2) == 2 && wh[0] >= 160 && wh[1] >= 120)
        s = {wh[0], wh[1]};
    else
        env_refused("SKYVOLTA_WINDOW", window_env, "WxH from 160x120 to %dx%d", WINDOW_SIDE_MAX, WINDOW_SIDE_MAX);
    return s;
}

bool gl_driver_check(SDL_Window* window) {
    static const char* const software[] = {"llvmpipe", "softpipe", "swrast", "GDI Generic",
                                           "Microsoft Basic Render", "SwiftShader", "Software Rasterizer"};
    const char* vendor = reinterpret_cast<const char*>(glGetString(GL_VENDOR));
    const char* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    printf("OpenGL: %s | %s | %s\n", vendor ? vendor : "?", renderer ? renderer : "?", version ? version : "?");
    // Headless runs, or a driver that gives no renderer string, skip both checks.
    if (headless || !renderer) return true;
    for (const char* name : software) {
        // Substring match; the break means the warning is printed once even if several names
        // match.
        if (!strstr(renderer, name)) continue;
        gl_renderer_software = true;
        fprintf(stderr,
                "[GL] WARNING: \"%s\" is a SOFTWARE renderer: the graphics card is not being used and the game "
                "will be slow. Install your graphics driver, or on a laptop with two graphics chips make sure the "
                "game runs on the fast one (README: \"Slow?\").\n",
                renderer);
        break;
    }
    // "GDI Generic" is also in the software list, so that driver gets the warning, then the
    // message box and false.
    if (strstr(renderer, "GDI Generic")) {
        SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, "Sky Volta",
                                 "No OpenGL graphics driver was found (Windows gave the basic 'GDI Generic' "
                                 "renderer).\n\nInstall or update the graphics driver for your GPU. This also "
                                 "happens over Remote Desktop.",
                                 window);
        return false;
    }
    return true;
}

void gl_driver_libraries_pin() {
#if defined(__SANITIZE_ADDRESS__)
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void*) {
            // RTLD_NOLOAD takes another reference to a library already loaded; NODELETE
            // keeps it mapped after the last dlclose. The program itself has no name.
            if (info->dlpi_name && info->dlpi_name[0]) dlopen(info->dlpi_name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
            // Returning 0 keeps dl_iterate_phdr visiting the remaining objects.
            return 0;
        },
        nullptr);
#endif
}

#if defined(__SANITIZE_ADDRESS__)
// The desktop session bus library keeps a buffer of SDL's windowed start-up until exit:
// not ours to report.
extern "C" const char* __lsan_default_suppressions() {
    // One LeakSanitizer suppression rule per line, matched against the library in the leak's
    // stack.
    return "leak:libdbus-1.so\n";
}
#endif
