/*
 * Holds one global free-look camera that mouse and keyboard input move and the renderer reads.
 * Switching on resets yaw, pitch, zoom and position and installs renderer_camera as
 * map_view_camera_hook, which hands over the course number and the camera only while the view is
 * active. Switching off clears only the active flag, so the camera values and the hook stay in
 * place. The mouse and key handlers change yaw, pitch, zoom and position, and map_view_camera
 * turns them into a rotation matrix, an offset and a zoom.
 */
#include "host/game_access/map_view.h"

#include "base/env_switch.h"
#include "base/host_hooks.h"

#include <SDL.h>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

constexpr float INITIAL_PITCH = 1.05f;
constexpr float PITCH_LIMIT = 1.5f;
constexpr float ZOOM_MIN = 0.05f, ZOOM_MAX = 20.0f;
// The two zoom steps are near reciprocals (0.88 × 1.136 = 0.99968), so one wheel step in and one
// out leave the zoom almost where it was.
constexpr float ZOOM_IN = 0.88f, ZOOM_OUT = 1.136f;
constexpr float ORBIT_PER_PIXEL = 0.005f;
// World units moved per pixel of drag while zoom is 1 or less. Above 1 the zoom scales it.
constexpr float PAN_PER_PIXEL = 9.0f;
constexpr double KEY_UNITS_PER_S = 500000;
// The factors multiply, so holding Shift and Ctrl together gives 4 × 0.2 = 0.8 of the base speed.
constexpr double SHIFT_FACTOR = 4, CTRL_FACTOR = 0.2;
constexpr uint32_t BUTTON_LEFT = 1, BUTTON_MIDDLE = 2, BUTTON_RIGHT = 4;

bool sdl_shift_held() {
    const uint8_t* keys = SDL_GetKeyboardState(nullptr);
    // A null keyboard state counts as Shift not held.
    return keys && (keys[SDL_SCANCODE_LSHIFT] || keys[SDL_SCANCODE_RSHIFT]);
}

// Returns false while the view is off, leaving every output untouched. Otherwise it fills the
// course and the camera.
bool renderer_camera(int* course, float rotation[9], float position[3], float* zoom) {
    if (!map_view.active) return false;
    *course = map_view.mode;
    map_view_camera(rotation, position, zoom);
    return true;
}

void camera_reset() {
    map_view.yaw = 0;
    map_view.pitch = INITIAL_PITCH;
    map_view.zoom = 1;
    map_view.position[0] = map_view.position[1] = map_view.position[2] = 0;
}

}  // namespace

// The same values camera_reset sets: inactive, course 0, yaw 0, pitch INITIAL_PITCH, zoom 1,
// position at the origin.
map_view_state map_view = {false, 0, 0, INITIAL_PITCH, 1, {0, 0, 0}};
bool (*map_view_shift_held)() = sdl_shift_held;

bool map_view_active() {
    return map_view.active;
}

int map_view_mode() {
    return map_view.mode;
}

void map_view_switch_on(int course) {
    map_view.active = true;
    map_view.mode = course;
    camera_reset();
    // The hook is set on each switch-on and never cleared. renderer_camera's own active check is
    // what stops it reporting.
    map_view_camera_hook = renderer_camera;
}

void map_view_switch_off() {
    // The hook stays installed after this, and renderer_camera returns false from then on.
    map_view.active = false;
}

void map_view_from_environment() {
    int course = 0;
    // course starts at 0 and is passed on only when env_number_given reports a number within 0..3.
    if (env_number_given("SKYVOLTA_MAP", 0, 3, &course)) map_view_switch_on(course);
}

void map_view_mouse(int dx, int dy, uint32_t buttons, int wheel) {
    map_view_state& m = map_view;
    if (!m.active) return;
    bool shift = map_view_shift_held();
    // With Shift, left orbits and middle or right pans; without it, left or middle orbits and
    // right pans. Orbit wins when both apply, because pan requires !orbit.
    bool orbit = shift ? (buttons & BUTTON_LEFT) : (buttons & (BUTTON_LEFT | BUTTON_MIDDLE));
    bool pan = !orbit && (shift ? (buttons & (BUTTON_MIDDLE | BUTTON_RIGHT)) : (buttons & BUTTON_RIGHT));
    if (orbit) {
        m.yaw += ORBIT_PER_PIXEL * float(dx);
        // The clamp keeps pitch within ±1.5 rad, just short of a quarter turn. For example 1.45 +
        // 0.005 × 20 = 1.55 becomes 1.5.
        m.pitch = std::clamp(m.pitch + ORBIT_PER_PIXEL * float(dy), -PITCH_LIMIT, PITCH_LIMIT);
    } else if (pan) {
        // Pan speed never drops below 9 units per pixel. At zoom 0.5 it stays 9; at zoom 4 it is
        // 36.
        float s = m.zoom < 1 ? PAN_PER_PIXEL : PAN_PER_PIXEL * m.zoom;
        float sy = std::sin(m.yaw), cy = std::cos(m.yaw), sp = std::sin(m.pitch), cp = std::cos(m.pitch);
        // Moves the position against the drag along columns 0 and 1 of the matrix map_view_camera
        // builds: (cy, 0, -sy) for dx and (sy·sp, cp, cy·sp) for dy.
        m.position[0] -= s * (float(dx) * cy + float(dy) * sy * sp);
        m.position[1] -= s * float(dy) * cp;
        m.position[2] -= s * (float(dy) * cy * sp - float(dx) * sy);
    }
    // Only the wheel's sign counts, so each call changes zoom by at most one step. The clamp below
    // runs on every call, even with no wheel.
    if (wheel > 0) m.zoom *= ZOOM_IN;
    if (wheel < 0) m.zoom *= ZOOM_OUT;
    m.zoom = std::clamp(m.zoom, ZOOM_MIN, ZOOM_MAX);
}

void map_view_keys(const uint8_t* keys, double dt) {
    map_view_state& m = map_view;
    if (!m.active) return;
    // Speed grows with zoom above 1. For example dt 0.016 s at zoom 2 gives 0.016 × 500000 × 2 =
    // 16000 units for a held key.
    double speed = dt * KEY_UNITS_PER_S * std::max(1.0, double(m.zoom));
    if (keys[SDL_SCANCODE_LSHIFT] || keys[SDL_SCANCODE_RSHIFT]) speed *= SHIFT_FACTOR;
    if (keys[SDL_SCANCODE_LCTRL] || keys[SDL_SCANCODE_RCTRL]) speed *= CTRL_FACTOR;
    // Forward is (sy, 0, cy) and right is (cy, 0, -sy), both horizontal, so W/S/A/D ignore pitch.
    // Q/E move along world Y only.
    double sy = std::sin(m.yaw), cy = std::cos(m.yaw);
    double dx = 0, dy = 0, dz = 0;
    // Not normalised: a diagonal is faster by the square root of 2.
    if (keys[SDL_SCANCODE_W]) dx += sy, dz += cy;
    if (keys[SDL_SCANCODE_S]) dx -= sy, dz -= cy;
    if (keys[SDL_SCANCODE_D]) dx += cy, dz -= sy;
    if (keys[SDL_SCANCODE_A]) dx -= cy, dz += sy;
    if (keys[SDL_SCANCODE_Q]) dy += 1;
    if (keys[SDL_SCANCODE_E]) dy -= 1;
    m.position[0] += float(dx * speed);
    m.position[1] += float(dy * speed);
    m.position[2] += float(dz * speed);
}

void map_view_camera(float rotation[9], float position[3], float* zoom) {
    const map_view_state& m = map_view;
    float sy = std::sin(m.yaw), cy = std::cos(m.yaw), sp = std::sin(m.pitch), cp = std::cos(m.pitch);
    // The columns are the camera's right, up and forward axes, from yaw about Y and pitch about X.
    // At yaw = pitch = 0 this is the identity.
    const float r[9] = {cy, sy * sp, sy * cp, 0, cp, -sp, -sy, cy * sp, cy * cp};
    std::copy(r, r + 9, rotation);
    std::copy(m.position, m.position + 3, position);
    *zoom = m.zoom;
}
