/*
 * Reads pedal motion from one configured source and feeds the shared cadence ring that encoder_rpm
 * and encoder_level read. The source is a serial device speaking a text or bike protocol, a
 * joystick button pair read as A/B quadrature, or a joystick axis. Settings are parsed lazily, on
 * the first call that needs them, from SKYVOLTA_ENC text that encoder_init copies, so encoder_init
 * must run first. The serial port is polled each frame and reopened on a timer after failures.
 * Joystick events bind the first device that sends a matching one.
 */
#include "host/input/encoder.h"

#include "base/env_switch.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

encoder_runtime encoder;

namespace {

// Time before another open attempt: after a failed open or empty setting, and after a read or
// write failure.
constexpr uint32_t RETRY_MS = 2000, RETRY_AFTER_LOSS_MS = 1000;
constexpr uint32_t BIKE_POLL_MS = 100;  // a poll when more than 99 ms passed
constexpr int READ_CHUNK = 256;
constexpr int64_t TICKS_JUMP_MAX = 100000;  // larger steps of a running total are resets

int default_baud(int proto) {
    return proto == PROTO_PELOTON || proto == PROTO_PELOTON_SNIFF ? 19200 : 115200;
}

void first_data(const char* line) {
    if (encoder.first_data) return;
    encoder.first_data = true;
    // Only encoder_init clears first_data, so this prints once per run, not once per reconnect.
    printf("  [ENC] %s\n", line);
}

void serial_lost(uint32_t now_ms) {
    serial_close(&encoder.port);
    encoder.next_open_ms = now_ms + RETRY_AFTER_LOSS_MS;
    fprintf(stderr, "  [ENC] serial %s lost, retrying\n", encoder_config.serial);
}

bool serial_try_open(uint32_t now_ms) {
    encoder_runtime& e = encoder;
    // Signed difference so the wait survives the tick counter wrapping.
    if (int32_t(now_ms - e.next_open_ms) < 0) return false;
    // Set before the attempt, so a failed open also waits 2000 ms before the next try.
    e.next_open_ms = now_ms + RETRY_MS;
    if (!encoder_config.serial[0]) {
        // warned keeps repeated failures to one message until a successful open clears it.
        if (!e.warned) fprintf(stderr, "  [ENC] enc_source=serial but enc_serial is empty (try --enctest)\n");
        e.warned = true;
        return false;
    }
    int proto = encoder_config.serial_proto;
    int baud = encoder_config.serial_baud > 0 ? encoder_config.serial_baud : default_baud(proto);
    if (serial_open(&e.port, encoder_config.serial, baud) != 0) {
        if (!e.warned) fprintf(stderr, "  [ENC] %s (will keep retrying)\n", e.port.error);
        e.warned = true;
        return false;
    }
    serial_line_reset(&e.line);
    bike_reply_reset(&e.bike);
    e.ticks_seen = false;
    e.warned = false;
    e.last_poll_ms = now_ms - BIKE_POLL_MS;  // the first poll goes out at once
    printf("  [ENC] serial %s open, %d baud, %s\n", encoder_config.serial, baud, encoder_protocol_name(proto));
    return true;
}

void text_number(uint32_t now_ms, double x) {
    encoder_runtime& e = encoder;
    if (e.raw_dump) printf("\n  [LINE] %g\n", x);
    if (encoder_config.serial_proto == PROTO_RPM) {
        cadence_set_rpm(&e.cadence, now_ms, x);
        first_data("first RPM line received");
        return;
    }
    // In the tick protocol each line is a running total, and its difference from the previous line
    // is the count step. 1000 then 1012 gives 12. A jump such as 250000 to 0 is dropped, but the
    // new total still becomes the baseline.
    int64_t total = std::llround(x);
    if (e.ticks_seen) {
        int64_t d = total - e.ticks_last;
        if (d >= -TICKS_JUMP_MAX && d <= TICKS_JUMP_MAX) encoder_counts_notice(now_ms, d);
    }
    e.ticks_seen = true;
    e.ticks_last = total;
}

void bike_reply_take(uint32_t now_ms, const bike_reply& r) {
    if (encoder.raw_dump)
        printf("\n  [PELOTON] type %02X = %ld%s\n", r.type, long(r.value),
               r.type == BIKE_TYPE_CADENCE ? " rpm" : r.type == BIKE_TYPE_POWER ? " (watts x10)" : "");
    if (r.type != BIKE_TYPE_CADENCE) return;
    cadence_set_rpm(&encoder.cadence, now_ms, double(r.value));
    first_data("first cadence reply from the bike");
}

void serial_bytes(uint32_t now_ms, const uint8_t* bytes, int n) {
    encoder_runtime& e = encoder;
    // Text protocols go through the line parser and any other protocol through the bike reply
    // parser, one byte at a time.
    bool text = encoder_config.serial_proto == PROTO_TICKS || encoder_config.serial_proto == PROTO_RPM;
    for (int i = 0; i < n; i++) {
        if (e.raw_dump) printf("%02X ", bytes[i]);
        if (text) {
            double x;
            if (serial_line_parse(&e.line, bytes[i], &x)) text_number(now_ms, x);
        } else {
            bike_reply r;
            if (bike_reply_parse(&e.bike, bytes[i], &r)) bike_reply_take(now_ms, r);
        }
    }
}

void joystick_buttons(const SDL_JoyButtonEvent& ev) {
    encoder_runtime& e = encoder;
    const encoder_settings& c = encoder_config;
    bool is_a = c.joy_a >= 0 && ev.button == c.joy_a, is_b = c.joy_b >= 0 && ev.button == c.joy_b;
    if (!is_a && !is_b) return;
    bool pressed = ev.state == SDL_PRESSED;
    if (e.bound < 0) {
        // The first event binds its device; its buttons now give the state, no count.
        e.bound = ev.which;
        SDL_Joystick* j = SDL_JoystickFromInstanceID(ev.which);
        // The binding event only records the current button state, so no count comes from it.
        e.a = j && c.joy_a >= 0 ? SDL_JoystickGetButton(j, c.joy_a) : 0;
        e.b = j && c.joy_b >= 0 ? SDL_JoystickGetButton(j, c.joy_b) : 0;
        if (is_a) e.a = pressed;
        if (is_b) e.b = pressed;
        e.quad_state = e.a * 2 + e.b;
        return;
    }
    if (ev.which != e.bound) return;
    if (is_a) e.a = pressed;
    if (is_b) e.b = pressed;
    int state = e.a * 2 + e.b;
    // For example, both buttons up (state 0) and then A pressed (state 2) gives table[0][2] = -1.
    int step = quadrature_step(e.quad_state, state);
    e.quad_state = state;
    // SDL event timestamps are milliseconds on the same clock as SDL_GetTicks, which cadence_rpm
    // compares them against.
    encoder_counts_notice(ev.timestamp, step);
}

void joystick_axis(const SDL_JoyAxisEvent& ev) {
    encoder_runtime& e = encoder;
    if (ev.axis != encoder_config.joy_axis) return;
    // Maps -32768..32767 onto 0..span-1, rounded. With axis_bits 10 the span is 1024; -32768 gives
    // 0 and 32767 gives 1023.
    int64_t span = int64_t(1) << encoder_config.axis_bits;
    int64_t d = ((span - 1) * (int64_t(ev.value) + 32768) + 32767) / 65535;
    if (e.bound < 0) {
        e.bound = ev.which;
        e.axis_seen = true;
        e.axis_last = d;
        return;
    }
    if (ev.which != e.bound) return;
    if (!e.axis_seen) {
        e.axis_seen = true;
        e.axis_last = d;
        return;
    }
    // The difference is taken modulo the span and moved into -span/2..span/2-1, so crossing the
    // wrap is a small step. Last 1020 and new 3 give 7.
    int64_t f = (d - e.axis_last) & (span - 1);
    e.axis_last = d;
    if (f >= span / 2) f -= span;
    // axis_last is already updated, so a glitch does not distort the next step.
    if (f > span / 4 || f < -span / 4) return;  // a glitch, not a turn
    encoder_counts_notice(ev.timestamp, f);
}

}  // namespace

void encoder_init(bool not_headless) {
    encoder = encoder_runtime{};
    encoder.not_headless = not_headless;
    encoder.bound = -1;
    serial_init(&encoder.port);
    // The text is copied only if it fits the buffer, leaving room for the terminator.
    if (const char* env = env_text_within("SKYVOLTA_ENC", sizeof encoder.env - 1, "settings list"))
        snprintf(encoder.env, sizeof encoder.env, "%s", env);
}

void encoder_config_load() {
    encoder_runtime& e = encoder;
    if (e.loaded) return;
    e.loaded = true;
    if (e.env[0]) {
        char items[sizeof e.env];
        // strtok_r writes into the copy, so e.env stays intact.
        memcpy(items, e.env, sizeof items);
        char* save = nullptr;
        for (char* item = strtok_r(items, ",", &save); item; item = strtok_r(nullptr, ",", &save)) {
            char* eq = strchr(item, '=');
            if (!eq) continue;
            *eq = 0;
            if (!encoder_key_apply(item, eq + 1)) fprintf(stderr, "  [ENC] SKYVOLTA_ENC: unknown key '%s'\n", item);
        }
    } else if (!e.not_headless) {
        // With no SKYVOLTA_ENC text, a headless run has its source forced to none; otherwise the
        // existing settings stand.
        encoder_config.source = ENC_NONE;
    }
    // Resetting also clears any direct cadence and applies the configured counts per revolution.
    cadence_reset(&e.cadence, encoder_config.counts_per_rev);
    serial_close(&e.port);
    e.bound = -1;
    const encoder_settings& c = encoder_config;
    if (c.source == ENC_NONE) return;
    bool serial = c.source == ENC_SERIAL;
    printf("  [ENC] external pedal: %s%s%s, %g counts/rev, %g rpm = full\n", encoder_source_name(c.source),
           serial ? " / " : "", serial ? encoder_protocol_name(c.serial_proto) : "", c.counts_per_rev, c.full_rpm);
}

int encoder_source() {
    encoder_config_load();
    return encoder_config.source;
}

void encoder_poll() {
    if (encoder_source() == ENC_SERIAL) encoder_poll_serial(SDL_GetTicks());
}

void encoder_poll_serial(uint32_t now_ms) {
    encoder_config_load();
    encoder_runtime& e = encoder;
    if (!e.port.open && !serial_try_open(now_ms)) return;
    // Unsigned subtraction keeps the 100 ms interval right across a tick wrap.
    if (encoder_config.serial_proto == PROTO_PELOTON && now_ms - e.last_poll_ms >= BIKE_POLL_MS) {
        uint8_t poll[4];
        bike_request_build(BIKE_TYPE_CADENCE, poll);
        e.last_poll_ms = now_ms;
        if (serial_write(&e.port, poll, sizeof poll) < 0) {
            serial_lost(now_ms);
            return;
        }
    }
    uint8_t chunk[READ_CHUNK];
    for (;;) {
        int n = serial_read(&e.port, chunk, sizeof chunk);
        if (n < 0) {
            serial_lost(now_ms);
            return;
        }
        serial_bytes(now_ms, chunk, n);
        // A full chunk may mean more bytes are waiting, so it reads again; a short read ends this
        // poll.
        if (n < READ_CHUNK) return;
    }
}

void encoder_poll_joystick(const SDL_Event* event) {
    int source = encoder_source();
    if (source != ENC_JOY_BUTTONS && source != ENC_JOY_AXIS) return;
    if (source == ENC_JOY_BUTTONS && (event->type == SDL_JOYBUTTONDOWN || event->type == SDL_JOYBUTTONUP)) {
        joystick_buttons(event->jbutton);
    } else if (source == ENC_JOY_AXIS && event->type == SDL_JOYAXISMOTION) {
        joystick_axis(event->jaxis);
    } else if (event->type == SDL_JOYDEVICEREMOVED && encoder.bound >= 0 && event->jdevice.which == encoder.bound) {
        encoder.bound = -1;
        encoder.axis_seen = false;
        printf("  [ENC] encoder device removed\n");
    }
}

void encoder_counts_notice(uint32_t now_ms, int64_t counts) {
    if (counts == 0) return;
    // Inverting happens before both uses. Since cadence_rpm reports 0 when the total does not
    // rise, counts that end up negative give no cadence.
    if (encoder_config.invert) counts = -counts;
    encoder.net_count += counts;
    cadence_add_counts(&encoder.cadence, now_ms, counts);
    first_data("first encoder counts received");
}

double encoder_rpm() {
    if (encoder_source() == ENC_NONE) return 0.0;
    // The ring is read against SDL_GetTicks, the clock that the serial polling and the joystick
    // timestamps also use.
    return cadence_rpm(&encoder.cadence, SDL_GetTicks());
}

int encoder_level() {
    if (encoder_source() == ENC_NONE) return 0;
    return cadence_to_level(encoder_rpm(), encoder_config.full_rpm);
}
