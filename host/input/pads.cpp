/*
 * Keeps up to four SDL game controllers or raw joysticks in pad_slots and reads them for the host
 * input. pads_init starts the controller subsystem, adds the mappings of gamecontrollerdb.txt and
 * fills the slots through pads_open. pads_hotplug calls pads_open again on each device arrival,
 * and slots_close empties slots on removal. The readers scan the slots in order: controller axes
 * and buttons for mapped pads, joystick axes and buttons by number for raw devices. joytest_run is
 * a separate tool that starts SDL itself and prints raw events until run_flag clears.
 */
#include "host/input/pads.h"

#include "base/run_flags.h"
#include "base/user_files.h"
#include "host/input/encoder.h"
#include "host/input/input_update.h"

pad_slot pad_slots[PAD_SLOTS];

namespace {

constexpr const char* MAPPINGS_FILE = "gamecontrollerdb.txt";
// Controller stick readings within ±8000 of rest count as 0 in pad_axis.
constexpr int DEAD_ZONE = 8000;
// Raw joystick axes below this magnitude are ignored by joy_axis_read.
constexpr int RAW_DEAD_ZONE = 1500;

// Only the two pointers decide; the id of an emptied slot is left at 0 and is only read once a
// pointer is set again.
bool slot_free(const pad_slot& s) {
    return !s.controller && !s.joystick;
}

bool id_in_slot(SDL_JoystickID id) {
    for (const pad_slot& s : pad_slots)
        if (!slot_free(s) && s.id == id) return true;
    return false;
}

int lowest_free_slot() {
    for (int i = 0; i < PAD_SLOTS; i++)
        if (slot_free(pad_slots[i])) return i;
    return -1;
}

// The extra pad mappings of gamecontrollerdb.txt, read through the door (a FIFO or device
// there would hold SDL's own open); the count added, 0 when there is no such file.
int mappings_add() {
    FILE* f = user_file_fopen(MAPPINGS_FILE, "[PAD]");
    SDL_RWops* rw = f ? SDL_RWFromFP(f, SDL_TRUE) : nullptr;
    // SDL_RWFromFP with autoclose hands the FILE to the stream, so it must be closed here only
    // when no stream was made.
    if (f && !rw) fclose(f);
    // The second argument frees the stream after reading; SDL's count, or -1 on error, goes back,
    // and pads_init prints only on a positive count.
    return rw ? SDL_GameControllerAddMappingsFromRW(rw, 1) : 0;
}

void slots_close(SDL_JoystickID id) {
    for (int i = 0; i < PAD_SLOTS; i++) {
        pad_slot& s = pad_slots[i];
        // Every slot with the id is closed, not just the first, and each is reset to empty
        // pointers so it can be reused.
        if (slot_free(s) || s.id != id) continue;
        if (s.controller) {
            SDL_GameControllerClose(s.controller);
            printf("  [PAD] %d removed\n", i);
        } else {
            SDL_JoystickClose(s.joystick);
            printf("  [JOY] %d removed\n", i);
        }
        s = pad_slot{};
    }
}

}  // namespace

void pads_init() {
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0) {
        if (mappings_add() > 0) printf("  [PAD] extra pad mappings from %s\n", MAPPINGS_FILE);
        pads_open();
    }
    input_cells_init();
}

void pads_open() {
    int n = SDL_NumJoysticks();
    for (int i = 0; i < n; i++) {
        SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(i);
        // Devices already in a slot are skipped, so each arrival event can walk the whole device
        // list without opening any device twice; a negative id is a failed lookup.
        if (id < 0 || id_in_slot(id)) continue;
        int slot = lowest_free_slot();
        // With all four slots taken, further devices stay unopened until a slot is freed and
        // another arrival event comes.
        if (slot < 0) continue;
        pad_slot& s = pad_slots[slot];
        // A device SDL can map as a game controller takes the controller path; only the rest are
        // kept as raw joysticks.
        if (SDL_IsGameController(i)) {
            SDL_GameController* c = SDL_GameControllerOpen(i);
            if (!c) continue;
            s = {c, nullptr, id};
            const char* name = SDL_GameControllerName(c);
            printf("  [PAD] %d: %s\n", slot, name ? name : "?");
        } else {
            SDL_Joystick* j = SDL_JoystickOpen(i);
            if (!j) continue;
            s = {nullptr, j, id};
            const char* name = SDL_JoystickName(j);
            printf("  [JOY] %d: %s (%d axes, %d buttons) -- mapped by number, see --joytest\n", slot, name ? name : "?",
                   SDL_JoystickNumAxes(j), SDL_JoystickNumButtons(j));
        }
    }
}

void pads_hotplug(const SDL_Event* event) {
    // The encoder sees every event first, whatever its type.
    encoder_poll_joystick(event);
    if (event->type == SDL_JOYDEVICEREMOVED)
        slots_close(event->jdevice.which);
    else if (event->type == SDL_JOYDEVICEADDED)
        pads_open();
}

int pad_axis(SDL_GameControllerAxis axis) {
    for (const pad_slot& s : pad_slots) {
        if (!s.controller) continue;
        int v = SDL_GameControllerGetAxis(s.controller, axis);
        // The range past the dead zone is stretched back to full scale: 32767 - 8000 = 24767 above
        // and 32768 - 8000 = 24768 below, so 32767 gives 32767 and -32768 gives -32767, and the
        // product stays below 2^31. The first controller in slot order outside the dead zone
        // decides.
        if (v > DEAD_ZONE) return (v - DEAD_ZONE) * 32767 / 24767;
        if (v < -DEAD_ZONE) return -((-v - DEAD_ZONE) * 32767 / 24768);
    }
    return 0;
}

int joy_axis_read(const joy_axis_mapping& mapping) {
    if (mapping.axis < 0) return 0;
    int best = 0;
    for (const pad_slot& s : pad_slots) {
        if (!s.joystick) continue;
        int v = SDL_JoystickGetAxis(s.joystick, mapping.axis);
        if (mapping.invert) v = -v;
        int magnitude = v < 0 ? -v : v;
        // The slot with the largest magnitude wins, an earlier slot keeping ties; with none past
        // the dead zone the result stays 0.
        if (magnitude < RAW_DEAD_ZONE) continue;
        if (magnitude > (best < 0 ? -best : best)) best = v;
    }
    // Only the lower end is clamped: -32768 becomes -32767.
    return best < -32767 ? -32767 : best;
}

bool pad_button_held(SDL_GameControllerButton button) {
    for (const pad_slot& s : pad_slots)
        if (s.controller && SDL_GameControllerGetButton(s.controller, button)) return true;
    return false;
}

bool joy_button_held(int button) {
    if (button < 0) return false;
    for (const pad_slot& s : pad_slots)
        if (s.joystick && SDL_JoystickGetButton(s.joystick, button)) return true;
    return false;
}

int pad_axis_max(SDL_GameControllerAxis axis) {
    int best = 0;
    for (const pad_slot& s : pad_slots) {
        if (!s.controller) continue;
        int v = SDL_GameControllerGetAxis(s.controller, axis);
        // best starts at 0, so negative axis values and an empty set of controllers both give 0.
        if (v > best) best = v;
    }
    return best;
}

int joytest_run() {
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    if (SDL_Init(SDL_INIT_GAMECONTROLLER) != 0) {
        fprintf(stderr, "SDL: %s\n", SDL_GetError());
        return 1;
    }
    mappings_add();
    // SDL is given 200 ms and one event pump before the device count is taken.
    SDL_Delay(200);
    SDL_PumpEvents();
    int n = SDL_NumJoysticks();
    printf("%d device(s). Move every axis and press every button; Ctrl-C to stop.\n", n);
    // At most 16 devices are opened and listed; they stay open until SDL_Quit.
    for (int i = 0; i < n && i < 16; i++) {
        SDL_Joystick* j = SDL_JoystickOpen(i);
        const char* name = SDL_JoystickNameForIndex(i);
        const char* kind = SDL_IsGameController(i) ? "GAMEPAD (standard layout, no mapping needed)"
                                                   : "RAW joystick (map by number)";
        printf("  %d: %s -- %s, %d axes, %d buttons, %d hats\n", i, name ? name : "?", kind,
               j ? SDL_JoystickNumAxes(j) : 0, j ? SDL_JoystickNumButtons(j) : 0, j ? SDL_JoystickNumHats(j) : 0);
    }
    fflush(stdout);
    // Start-up's signal handler came before SDL's, so Ctrl-C clears run_flag and SDL
    // never sees it: the wait wakes up often enough to notice.
    SDL_Event e;
    while (run_flag) {
        if (!SDL_WaitEventTimeout(&e, 100)) continue;
        if (e.type == SDL_QUIT) break;
        if (e.type == SDL_JOYAXISMOTION) {
            int v = e.jaxis.value, magnitude = v < 0 ? -v : v;
            // Only axis values below 300 or above 4000 in magnitude print, near rest or well
            // deflected, which thins out the stream of motion events.
            if (magnitude < 300 || magnitude > 4000) printf("dev %d  axis %d = %6d\n", e.jaxis.which, e.jaxis.axis, v);
        } else if (e.type == SDL_JOYBUTTONDOWN) {
            printf("dev %d  button %d down\n", e.jbutton.which, e.jbutton.button);
        } else if (e.type == SDL_JOYHATMOTION) {
            printf("dev %d  hat %d = %d\n", e.jhat.which, e.jhat.hat, e.jhat.value);
        }
        fflush(stdout);
    }
    SDL_Quit();
    return 0;
}
