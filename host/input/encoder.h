// The external pedal encoder: a rotary encoder on two joystick buttons (A/B), an
// encoder a joystick reports as a wrapping axis, or a device on a USB serial port
// (text lines of counts or cadence, or an exercise bike that answers polls). Turned
// into a cadence and a pedal level 0..127 that the host input takes when it is larger
// than the analog one. Its set-up (encoder_config) is the controls file's, with
// SKYVOLTA_ENC over it.
#pragma once
#include <SDL.h>
#include <cstdint>

#include "host/files/device_settings.h"
#include "host/input/cadence.h"
#include "host/input/encoder_protocols.h"
#include "host/input/serial_port.h"

struct encoder_runtime {
    bool loaded;
    bool not_headless;
    char env[512];           // SKYVOLTA_ENC, copied at start-up
    int64_t net_count;       // counts since start
    SDL_JoystickID bound;    // the joystick the source listens to, -1 none
    int a, b, quad_state;
    bool axis_seen;
    int64_t axis_last;
    serial_port port;
    uint32_t next_open_ms, last_poll_ms;
    bool warned;
    bool ticks_seen;
    int64_t ticks_last;
    serial_line_parser line;
    bike_reply_parser bike;
    bool raw_dump;           // --enctest prints every byte and parsed value
    bool first_data;         // the first-data line was printed
    cadence_ring cadence;
};
extern encoder_runtime encoder;

// Start-up, after the game controllers.
void encoder_init(bool not_headless);
// Once, from the first query: SKYVOLTA_ENC over the file's keys, the cadence ring, the
// "[ENC] external pedal" line. A headless run without SKYVOLTA_ENC has no source.
void encoder_config_load();

int encoder_source();
// The serial source, once per main-loop iteration; other sources do nothing.
void encoder_poll();
void encoder_poll_serial(uint32_t now_ms);
// The joystick sources, per SDL event.
void encoder_poll_joystick(const SDL_Event* event);
// Counts from any source at a time: inverted when asked, into the net count and the
// cadence.
void encoder_counts_notice(uint32_t now_ms, int64_t counts);

double encoder_rpm();
int encoder_level();

// --enctest: the configured source's counts, cadence and level until Ctrl-C.
int enctest_run();
// The clock (ms) and the sleep --enctest paces itself by: SDL's, or a test's scripted one.
extern uint32_t (*enctest_ticks)();
extern void (*enctest_delay)(uint32_t ms);
