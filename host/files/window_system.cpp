#include "host/files/window_system.h"

#include <SDL_syswm.h>
#include <dlfcn.h>

bool window_system_size(SDL_Window* window, int* w, int* h) {
#if defined(SDL_VIDEO_DRIVER_X11)
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return false;
    // Asked through the X library SDL has loaded for its own connection: the program
    // needs none of its own.
    void* xlib = dlopen("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD);
    if (!xlib) return false;
    using attributes_get = Status (*)(Display*, Window, XWindowAttributes*);
    auto get = reinterpret_cast<attributes_get>(dlsym(xlib, "XGetWindowAttributes"));
    XWindowAttributes a;
    bool known = get && get(info.info.x11.display, info.info.x11.window, &a) != 0;
    dlclose(xlib);
    if (!known) return false;
    *w = a.width;
    *h = a.height;
    return true;
#else
    return false;
#endif
}
