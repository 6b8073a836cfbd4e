#include "host/main_loop.h"

#include "base/env_switch.h"
#include "base/run_flags.h"
#include "board/board_memory.h"
#include "board/bus.h"
#include "board/display_list.h"
#include "board/dspram.h"
#include "board/sprite_records.h"
#include "board/text_print.h"
#include "board/wram.h"
#include "game/flow/frame_step.h"
#include "game/services/sound_sweep.h"
#include "host/diagnostics/flight_log.h"
#include "host/diagnostics/void_log.h"
#include "host/files/display_settings.h"
#include "host/files/flight_recorder.h"
#include "host/files/headless_picture.h"
#include "host/files/replay.h"
#include "host/files/screenshot.h"
#include "host/files/settings.h"
#include "host/frame_pacing.h"
#include "host/frame_timing.h"
#include "host/game_access/host_ram.h"
#include "host/game_access/level_jump.h"
#include "host/game_access/map_view.h"
#include "host/game_access/terrain_cell.h"
#include "host/input/input_logs.h"
#include "host/input/input_update.h"
#include "host/input/pads.h"
#include "host/input/paused_camera.h"
#include "host/loop_hooks.h"
#include "host/menu/gui_backend.h"
#include "host/menu/menu.h"
#include "host/menu/menu_input.h"
#include "host/options.h"
#include "host/picture_reshow.h"
#include "render/frame_render.h"
#include "render/framedump_draw.h"
#include "render/layer2d.h"
#include "render/map_view_scene.h"
#include "render/model_diagnostics.h"
#include "render/model_placement.h"
#include "render/picture_present.h"
#include "render/quad_reports.h"
#include "render/renderer_switches.h"
#include "render/stage_clock.h"
#include "render/texture_cache.h"
#include "sound/sound_system.h"

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>

namespace {

constexpr int FORCED_TITLE_STATE = 6;
constexpr int DISPLAY_HZ_MAX = 1000;   // ENG_DISPLAY_HZ
constexpr int PICTURE_RATE_MAX = 240;  // ENG_FPS: the highest rate the pacing takes

double game_seconds, render_seconds;
SDL_Window* pacing_window;
bool screenshot_requested;
bool headless_ended;         // the headless run reached its screenshot frame
bool headless_product_lost;  // and its screenshot could not be written
uint32_t camera_step_ms;  // SDL ticks of the last keyboard camera step (0: none yet)
frame_part_clock part_clock;

constexpr double CAMERA_FIRST_STEP_S = 0.016, CAMERA_LONGEST_STEP_S = 0.1;
constexpr float FREE_CAMERA_STEP = 100, FREE_CAMERA_FAST_STEP = 1000;

uint64_t counter_ns() {
    uint64_t count = SDL_GetPerformanceCounter(), frequency = SDL_GetPerformanceFrequency();
    return count / frequency * 1000000000ull + count % frequency * 1000000000ull / frequency;
}

void log_to_stderr(const char* line) {
    fputs(line, stderr);
}

// The time since the last mark was spent in `part` of this frame.
void part_end(frame_part part) {
    frame_part_end(&part_clock, part, counter_ns());
}

// The model viewer steps to the next or previous model code.
void model_viewer_step(int delta) {
    long code = model_viewer.code;
    if ((delta < 0 && code > 1) || (delta > 0 && code > 0)) model_viewer_select(code + delta);
}

// Keys 1-3 jump to novice courses 0-2, 4 to the advanced final stage; the model viewer
// gives way.
void level_key(int n) {
    level_request(n == 3, n);
    if (model_viewer.code != 0) model_viewer_select(0);
}

void key_down(SDL_Keycode key) {
    switch (key) {
    case SDLK_COMMA:
    case SDLK_LEFT:
        model_viewer_step(-1);
        break;
    case SDLK_PERIOD:
    case SDLK_RIGHT:
        model_viewer_step(1);
        break;
    case SDLK_l:
        level_view_toggle();
        break;
    case SDLK_ESCAPE:
        if (!menu_is_open())
            toggle_menu();
        else if (!take_pending_rebind())
            run_flag = 0;
        break;
    case SDLK_BACKSPACE:
        if (menu_is_open() && !take_pending_rebind()) toggle_menu();
        break;
    case SDLK_p:
        pause_toggle("P");
        break;
    case SDLK_F12:
        screenshot_requested = true;
        break;
    case SDLK_1:
    case SDLK_2:
    case SDLK_3:
    case SDLK_4:
        level_key(int(key - SDLK_1));
        break;
    case SDLK_g:
        level_key(int(w_cell(W_COURSE_NUMBER) & 3));
        break;
    case SDLK_F9:
        recording_toggle();
        break;
    case SDLK_t:
        printf("[INPUT] Forcing title screen (state 6)...\n");
        bus_write32(WRAM_BASE + W_GAME_STATE, FORCED_TITLE_STATE);  // the next frame step imports it
        break;
    default:
        break;
    }
}

// Step 4 of an iteration: the keyboard flies the map view's camera, or the perspective
// preview's free camera.
void keyboard_camera_tick() {
    if (headless || menu_is_open()) return;
    uint32_t now = SDL_GetTicks();
    double dt = camera_step_ms ? std::min((now - camera_step_ms) / 1000.0, CAMERA_LONGEST_STEP_S) : CAMERA_FIRST_STEP_S;
    camera_step_ms = now;
    keyboard_camera_step(SDL_GetKeyboardState(nullptr), dt, menu_is_open());
}

// SKYVOLTA_EXIT_AT=N: the times of the frames after SKYVOLTA_FPS_FROM (read after the
// first frame, which is not kept), the [FPS] summary at frame N, then the run ends.
void exit_statistics_tick(uint32_t frame, double ms) {
    static bool read;
    static frame_time_summary s;
    if (!read) {
        read = true;
        s.exit_at = env_int_in("SKYVOLTA_EXIT_AT", 0, 0, INT_MAX - 1);
        s.fps_from = env_int_in("SKYVOLTA_FPS_FROM", 0, 0, INT_MAX);
        if (s.exit_at > 0) s.ms = static_cast<double*>(calloc(size_t(s.exit_at) + 1, sizeof(double)));
        if (!s.ms) s.exit_at = 0;
        return;
    }
    if (s.exit_at <= 0) return;
    frame_time_keep(&s, frame, ms);
    if (int64_t(frame) < s.exit_at) return;
    run_flag = 0;
    char line[256];
    if (frame_time_summary_line(&s, line, sizeof line)) fputs(line, stdout);
}

// F12, or every SKYVOLTA_SHOT_EVERY frames: a PNG of the window, marked in the blink log.
void screenshot_take(SDL_Window* window) {
    static const int every = env_int_in("SKYVOLTA_SHOT_EVERY", 0, 0, INT_MAX);
    if (!screenshot_requested && !(every > 0 && host_frame % uint32_t(every) == 0)) return;
    screenshot_requested = false;
    png_screenshot(window, shot_directory(), host_frame);
    blink_log_mark("screenshot", host_frame);
}

// SKYVOLTA_TEST_SHOWN=N: once frame N is presented the program stops itself (SIGSTOP),
// and a test reads what the window shows from the X server before it continues it.
void shown_picture_hold() {
    static const int at = env_int("SKYVOLTA_TEST_SHOWN", -1, true);
    if (int64_t(host_frame) != at) return;
    drawing_finish();
    SDL_PumpEvents();  // flushes the X connection
    raise(SIGSTOP);
}

// SKYVOLTA_PERFFRAME=N: a "[SLOW]" line for each frame longer than N ms, with its parts.
void slow_frame_report(uint32_t frame, const frame_parts& parts) {
    const double limit_ms = slow_frame_limit_ms();
    if (limit_ms <= 0) return;
    const slow_frame_detail d = slow_frame_detail_of(frame_times, int(last_frame_quad_count()), tex_counters);
    char line[512];
    if (slow_frame_line(line, sizeof line, frame, limit_ms, parts, d)) fputs(line, stderr);
}

// With SKYVOLTA_PERFFRAME the driver's deferred drawing is finished where a part asked
// for it, so that the [SLOW] line counts it there and not in a later part.
void part_finish(frame_part part) {
    if (slow_frame_limit_ms() > 0) drawing_finish();
    part_end(part);
}

// The input of an iteration: the events (or a headless run's scripted menu clicks), the
// controller's Start held for the menu, the keyboard's camera, the board's inputs, the
// loop's hooks, then the pedal, or the free camera of a pause.
void input_step(const command_line* cl) {
    if (headless)
        menu_clicks_feed(host_frame);
    else
        events_poll();
    if (!headless && !menu_is_open()) menu_start_hold(pad_button_held(SDL_CONTROLLER_BUTTON_START));
    keyboard_camera_tick();
    frame_due = 1;
    input_update();
    menu_stick_test();
    loop_hooks_before_step(cl, pause_toggle);
    if (!paused)
        pedal_emulate();
    else if (!menu_is_open())
        paused_camera();
    if (paused) loop_hooks_paused();
    part_end(PART_OTHER);
}

void game_step() {
    frame_game_step();
    part_end(PART_GAME);
}

void sound_step() {
    audio_frame();
    part_end(PART_SOUND);
}

// The logs of the frame the game and the sound board made.
void frame_logs() {
    input_log_frame();
    flight_log_frame();
    if (host_frame == 5) palette_dump_write();
    part_end(PART_OTHER);
}

void colour_stage_marked() {
    part_finish(PART_COLOUR);
}

// The frame's picture: a windowed one into the render target at the settings' render
// size and aspect, then to the window; a headless one stays where it was drawn.
void picture_step(SDL_Window* window) {
    if (!headless) {
        int want_w = 0, want_h = 0;
        render_size(window, &want_w, &want_h);
        picture_target_begin(window, want_w, want_h, display_aspect());
    }
    frame_picture_draw();
    part_finish(PART_SCENE);
    if (headless) return;
    // The map view is no picture of the board's: the mixer's colour table is not for it.
    picture_colour_staged = picture_present(window, !map_view_active(), colour_stage_marked);
    part_end(PART_PRESENT);
}

void menu_step(SDL_Window* window) {
    loop_hooks_before_menu();
    bool quit = false;
    menu_draw(window, &quit);
    if (quit) run_flag = 0;
    part_end(PART_MENU);
}

// What is kept of the picture as it stands, the menu over it: F12's screenshot and the
// void log.
void picture_records(SDL_Window* window) {
    screenshot_take(window);
    void_log_check(window);
    part_end(PART_OTHER);
}

// A headless frame waits for its drawing; a windowed one is swapped in at its picture
// slot and the loop waits for the next game frame.
void pacing_step() {
    if (headless) {
        drawing_finish();
        part_end(PART_PRESENT);
        return;
    }
    // The first call anchors both clocks at the first picture.
    if (!pacing.rate_fixed) set_picture_rate(host_settings.frame_rate);
    pacing_present_and_wait();  // its swaps mark their own part
    part_end(PART_WAIT);
    shown_picture_hold();
}

// The frame is counted and its time reported; a headless run ends at its screenshot
// frame.
void timing_step(const command_line* cl) {
    uint32_t frame = host_frame++;
    frame_parts parts = frame_clock_close(&part_clock, counter_ns());
    exit_statistics_tick(host_frame, parts.total_ms);
    slow_frame_report(frame, parts);
    if (!headless) return;
    if (int64_t(host_frame) >= cl->screenshot_frame) {
        bbox_report();
        headless_ended = true;
        headless_product_lost = !headless_end(cl->screenshot_path);
    }
    else if (host_frame % 10 == 0)
        printf("  frame %d / %d\n", int(host_frame), cl->screenshot_frame);
}

void iteration(SDL_Window* window, const command_line* cl) {
    input_step(cl);
    game_step();
    sound_step();
    frame_logs();
    picture_step(window);
    menu_step(window);
    picture_records(window);
    pacing_step();
    timing_step(cl);
}

}  // namespace

double slow_frame_limit_ms() {
    static const double limit_ms = env_decimal("SKYVOLTA_PERFFRAME", 0, 0, SLOW_FRAME_LIMIT_MAX_MS);
    return limit_ms;
}

void events_poll() {
    gui_input_begin();
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
        if (e.type == SDL_QUIT) run_flag = 0;
        pads_hotplug(&e);
        if (e.type == SDL_CONTROLLERBUTTONDOWN && e.cbutton.button == SDL_CONTROLLER_BUTTON_RIGHTSTICK) {
            toggle_menu();
            continue;
        }
        // A controller's Start pauses while racing (and resumes), else it is the game's.
        if (e.type == SDL_CONTROLLERBUTTONDOWN && e.cbutton.button == SDL_CONTROLLER_BUTTON_START &&
            !menu_is_open() && (paused || is_racing())) {
            pause_toggle("Start");
            continue;
        }
        // The menu's own keys reach the loop even while the menu takes every other event.
        SDL_Keycode key = e.type == SDL_KEYDOWN ? e.key.keysym.sym : SDLK_UNKNOWN;
        bool loop_key = key == SDLK_ESCAPE || key == SDLK_BACKSPACE || key == SDLK_F12;
        if (!loop_key && menu_event_filter(&e)) continue;
        if (!menu_is_open() && map_view_active()) {
            if (e.type == SDL_MOUSEMOTION) map_view_mouse(e.motion.xrel, e.motion.yrel, SDL_GetMouseState(nullptr, nullptr), 0);
            if (e.type == SDL_MOUSEWHEEL) map_view_mouse(0, 0, 0, e.wheel.y);
        }
        if (e.type == SDL_KEYDOWN) key_down(key);
    }
}

void frame_game_step() {
    static const bool dump_runs_game = env_present("SKYVOLTA_FRAMEDUMP_RUNGAME");
    if (paused || (framedump_active() && !dump_runs_game)) return;
    sprite_call_list_reset();
    tdb_list_clear();
    replay_apply();
    sound_sweep();
    double start = monotonic_seconds();
    game_frame();
    game_seconds += monotonic_seconds() - start;
    recording_write_frame();
    replay_compare();
}

void keyboard_camera_step(const uint8_t* keys, double dt, bool menu_open) {
    if (menu_open) return;
    if (map_view_active()) {
        map_view_keys(keys, dt);
        return;
    }
    float step = keys[SDL_SCANCODE_LSHIFT] ? FREE_CAMERA_FAST_STEP : FREE_CAMERA_STEP;
    auto axis = [keys](SDL_Scancode plus, SDL_Scancode minus) { return float(keys[plus] ? 1 : 0) - float(keys[minus] ? 1 : 0); };
    float dx = axis(SDL_SCANCODE_D, SDL_SCANCODE_A), dy = axis(SDL_SCANCODE_Q, SDL_SCANCODE_E);
    float dz = axis(SDL_SCANCODE_W, SDL_SCANCODE_S);
    if (dx != 0 || dy != 0 || dz != 0) free_camera_offset_add(dx * step, dy * step, dz * step, nullptr, nullptr);
}

void loop_seconds(double* game, double* render) {
    *game = game_seconds;
    *render = render_seconds;
}

void frame_scene_draw() {
    if (!env_present("SKYVOLTA_NO_3D")) {
        double start = monotonic_seconds();
        render_frame_3d();
        render_seconds += monotonic_seconds() - start;
    }
    // The simpler 2D path when the renderer did not take this frame's 2D input (a frame
    // dump brings its own, or none); the map view and the model viewer have no 2D layers.
    bool own_view = map_view_active() || model_viewer.code > 0;
    if ((!framedump_active() && !own_view && !live_feed_active()) || env_present("SKYVOLTA_FORCE_2D")) {
        if (!env_present("SKYVOLTA_NO_2D")) layer2d_draw();
        fade_quad_draw();
    }
}

void frame_picture_draw() {
    picture_clear();
    loop_hooks_after_clear();
    coin_test_log();
    frame_scene_draw();
}

void pacing_init(SDL_Window* window) {
    pacing_window = window;
    pacing_io.now_ns = counter_ns;
    pacing_io.delay_ms = [](uint32_t ms) { SDL_Delay(ms); };
    pacing_io.present = [] {
        part_end(PART_WAIT);
        SDL_GL_SwapWindow(pacing_window);
        part_end(PART_PRESENT);
    };
    pacing_io.swap_interval_set = [](int interval) { return SDL_GL_SetSwapInterval(interval) == 0; };
    pacing_io.reshow_capture = [](bool reference) { return reshow_capture(pacing_window, reference); };
    pacing_io.reshow_draw = [](bool compare) { return reshow_draw(pacing_window, compare); };
    pacing_io.log = log_to_stderr;

    SDL_DisplayMode mode;
    int display_hz = SDL_GetWindowDisplayMode(window, &mode) == 0 ? mode.refresh_rate : 0;
    display_hz = env_int_in("ENG_DISPLAY_HZ", display_hz, 0, DISPLAY_HZ_MAX);
    pacing_setup(display_hz, env_int("SKYVOLTA_VSYNC", -1), env_present("ENG_FPSLOG"),
                 env_present("ENG_VSYNC_CHECK"));
    int fps = 0;
    if (env_number_given("ENG_FPS", 0, PICTURE_RATE_MAX, &fps)) {
        set_picture_rate(fps);
        pacing.rate_fixed = true;
    }
    fprintf(stderr, "[HOST] display %d Hz, %s\n", pacing.display_hz, pacing_mode_text());
}

bool main_loop(SDL_Window* window, const command_line* cl) {
    frame_clock_start(&part_clock, counter_ns());
    while (run_flag) iteration(window, cl);
    // A headless run that a quit signal stopped before its picture made nothing. (One that
    // the menu's Exit or SKYVOLTA_EXIT_AT ended did as it was told.)
    if (headless && quit_signal && !headless_ended) {
        fprintf(stderr, "[RUN] stopped at frame %u of %d -- no screenshot\n", host_frame, cl->screenshot_frame);
        return false;
    }
    return !headless_product_lost;
}

void pause_toggle(const char* source) {
    pause_view_offsets_clear();
    paused = !paused;
    pause_view.active = paused;
    char mark[64];
    snprintf(mark, sizeof mark, "%s pressed (%s)", source, paused ? "paused" : "resumed");
    blink_log_mark(mark, host_frame);
    pause_report();
}

void pause_report() {
    auto w = [](uint32_t x) { return long(wram_long(x)); };
    long course = w(W_COURSE_NUMBER);
    printf("[POS] %s  frame %u  state %d/%d  course %d\n", paused ? "PAUSED " : "RESUMED", host_frame,
           int(w(W_GAME_STATE)), int(w(W_GAME_SUB_STATE)), int(course));
    printf("      player  x=%-9ld y=%-9ld z=%-9ld  heading=%-6ld speed=%ld\n", w(W_PLAYER_X), w(W_PLAYER_Y),
           w(W_PLAYER_Z), w(W_EASED_HEADING) & 0xFFFF, w(W_PLAYER_SPEED));
    printf("      camera  x=%-9ld y=%-9ld z=%-9ld  heading=%ld\n", w(W_CAMERA_X), w(W_CAMERA_Y), w(W_CAMERA_Z),
           w(W_CAMERA_HEADING) & 0xFFFF);
    terrain_cell c = terrain_cell_of(int32_t(course), wram_long(W_PLAYER_X), wram_long(W_PLAYER_Z));
    printf("      grid    cell=%d  (grid_x=%d grid_z=%d)  terrain chunk model=%d\n", c.cell, c.grid_x, c.grid_z,
           c.chunk);
    watch_pause_report();
    if (paused) codes_log();
    fflush(stdout);
}
