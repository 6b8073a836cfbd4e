/*
 * Moves the pause view's free camera from keys and controllers. paused_camera turns the time since
 * its last call into steps per unit of input and hands them to pause_view_move. pause_view_move
 * sums keyboard, stick and trigger input into the yaw, pitch and distance offsets of pause_view
 * and keeps each in range.
 */
#include "host/input/paused_camera.h"

#include "host/files/settings.h"
#include "host/input/input_update.h"
#include "host/input/pads.h"
#include "render/model_placement.h"

#include <SDL.h>

namespace {

constexpr double LONG_STEP_S = 0.1;
constexpr double FIRST_ANGLE_STEP = 2, FIRST_DISTANCE_STEP = 250;
constexpr double DEGREES_PER_S = 120, UNITS_PER_S = 15000;
constexpr int TRIGGER_REST = 3000;
constexpr double PITCH_LIMIT = 85, DISTANCE_MIN = -9000, DISTANCE_MAX = 60000;

// first_call and last_ms carry the previous call's time from one iteration to the next.
bool first_call = true;
uint32_t last_ms;

double held(int scancode) {
    return key_held(scancode) ? 1.0 : 0.0;
}

double clamp(double v, double lo, double hi) {
    return v < lo ? lo : v > hi ? hi : v;
}

double trigger_input() {
    double in = 0;
    for (const pad_slot& s : pad_slots) {
        if (!s.controller) continue;
        int left = SDL_GameControllerGetAxis(s.controller, SDL_CONTROLLER_AXIS_TRIGGERLEFT);
        int right = SDL_GameControllerGetAxis(s.controller, SDL_CONTROLLER_AXIS_TRIGGERRIGHT);
        // Each trigger counts only above 3000, and all controllers add up; the left trigger pushes
        // like the out keys, the right like the in keys.
        if (left > TRIGGER_REST) in += left / 32767.0;
        if (right > TRIGGER_REST) in -= right / 32767.0;
    }
    return in;
}

}  // namespace

void paused_camera() {
    uint32_t now = SDL_GetTicks();
    // Unsigned subtraction stays right across the tick counter's wrap; at 16 ms the step is 1.92
    // degrees and 240 units.
    double dt = (now - last_ms) / 1000.0;
    // A gap over 0.1 s, as when the pause has just begun, takes the fixed first step instead of
    // one scaled by the whole gap.
    if (first_call || dt > LONG_STEP_S)
        pause_view_move(FIRST_ANGLE_STEP, FIRST_DISTANCE_STEP);
    else
        pause_view_move(DEGREES_PER_S * dt, UNITS_PER_S * dt);
    first_call = false;
    last_ms = now;
}

void pause_view_move(double angle_step, double distance_step) {
    double yaw = held(key_bindings[CONTROL_STEER_RIGHT]) - held(key_bindings[CONTROL_STEER_LEFT]) +
                 pad_axis(SDL_CONTROLLER_AXIS_LEFTX) / 32767.0;
    double pitch = held(key_bindings[CONTROL_LEAN_DOWN]) - held(key_bindings[CONTROL_LEAN_UP]) +
                   pad_axis(SDL_CONTROLLER_AXIS_LEFTY) / 32767.0;
    double in_keys = held(SDL_SCANCODE_EQUALS) || held(SDL_SCANCODE_KP_PLUS) || held(SDL_SCANCODE_PAGEUP) ? 1 : 0;
    double out_keys = held(SDL_SCANCODE_MINUS) || held(SDL_SCANCODE_KP_MINUS) || held(SDL_SCANCODE_PAGEDOWN) ? 1 : 0;
    // Keys give ±1 per direction, the right stick up to ±1 and the triggers add theirs, so several
    // sources together can exceed one unit of input.
    double distance = out_keys - in_keys + pad_axis(SDL_CONTROLLER_AXIS_RIGHTY) / 32767.0 + trigger_input();

    pause_view.yaw += yaw * angle_step;
    // One wrap per step keeps yaw in -180..180; pitch is then clamped to ±85 and distance to
    // -9000..60000.
    if (pause_view.yaw > 180) pause_view.yaw -= 360;
    if (pause_view.yaw < -180) pause_view.yaw += 360;
    pause_view.pitch = clamp(pause_view.pitch + pitch * angle_step, -PITCH_LIMIT, PITCH_LIMIT);
    pause_view.distance = clamp(pause_view.distance + distance * distance_step, DISTANCE_MIN, DISTANCE_MAX);
}

void pause_view_offsets_clear() {
    pause_view.yaw = pause_view.pitch = pause_view.distance = 0;
}
