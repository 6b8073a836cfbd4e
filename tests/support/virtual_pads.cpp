/*
 * Attaches SDL virtual joysticks of three kinds, a game controller, a wheel and an arcade stick,
 * through one helper that varies only the type, counts and product number, and turns the ids SDL
 * hands back into joysticks and GUID strings.
 */
#include "tests/support/virtual_pads.h"

namespace {

int attach(const char* name, SDL_JoystickType type, int axes, int buttons, Uint16 product) {
    SDL_VirtualJoystickDesc d{};
    d.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    d.type = Uint16(type);
    d.naxes = Uint16(axes);
    d.nbuttons = Uint16(buttons);
    // Each kind passes its own product number, 1, 2 or 3, so each kind has a GUID of its own.
    d.vendor_id = 0x5356;  // a vendor and product give the device a GUID mappings can name
    d.product_id = product;
    d.name = name;
    // The result is the new device index, or -1 on failure.
    return SDL_JoystickAttachVirtualEx(&d);
}

}  // namespace

int virtual_pad_attach(const char* name) {
    return attach(name, SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_CONTROLLER_AXIS_MAX, SDL_CONTROLLER_BUTTON_MAX, 1);
}

int virtual_wheel_attach(const char* name, int axes, int buttons) {
    return attach(name, SDL_JOYSTICK_TYPE_WHEEL, axes, buttons, 2);
}

int virtual_stick_attach(const char* name, int axes, int buttons) {
    return attach(name, SDL_JOYSTICK_TYPE_ARCADE_STICK, axes, buttons, 3);
}

SDL_Joystick* virtual_joystick(SDL_JoystickID id) {
    return SDL_JoystickFromInstanceID(id);
}

std::string virtual_guid(int device_index) {
    char text[64];
    // The 64-byte buffer holds the GUID's 32 hex digits and terminating zero.
    SDL_JoystickGetGUIDString(SDL_JoystickGetDeviceGUID(device_index), text, sizeof text);
    return text;
}
