// --enctest: shows what the configured pedal encoder delivers, so a player can wire
// and calibrate it without starting the game.
#include "base/run_flags.h"
#include "host/files/settings.h"
#include "host/input/encoder.h"

// A test can swap in a scripted clock and sleep before calling enctest_run.
uint32_t (*enctest_ticks)() = SDL_GetTicks;
void (*enctest_delay)(uint32_t ms) = SDL_Delay;

namespace {

// The status line is rewritten at most this often, in ms.
constexpr uint32_t STATUS_EVERY_MS = 250;
// At most this many joysticks are listed and opened.
constexpr int JOYSTICKS_LISTED = 16;

void header_print() {
    const encoder_settings& c = encoder_config;
    printf("\nexternal pedal source: %s", encoder_source_name(c.source));
    if (c.source == ENC_SERIAL)
        printf(" (%s on %s)", encoder_protocol_name(c.serial_proto), c.serial[0] ? c.serial : "<enc_serial not set>");
    printf("\n  edit skyvolta_controls.cfg, or set SKYVOLTA_ENC="
           "\"enc_source=serial,enc_serial=/dev/ttyUSB0,enc_serial_proto=rpm\"");
    printf("\nserial ports:\n");
    serial_list_ports();
    // The pause and event pump let SDL's pending device events be handled before the joystick
    // count is read.
    enctest_delay(200);
    SDL_PumpEvents();
    int n = SDL_NumJoysticks();
    printf("\njoysticks: %d\n", n);
    for (int i = 0; i < n && i < JOYSTICKS_LISTED; i++) {
        SDL_Joystick* j = SDL_JoystickOpen(i);  // opened so that its events arrive
        const char* name = SDL_JoystickNameForIndex(i);
        printf("  %d: %s, %d axes, %d buttons\n", i, name ? name : "?", j ? SDL_JoystickNumAxes(j) : 0,
               j ? SDL_JoystickNumButtons(j) : 0);
    }
    if (c.source == ENC_NONE)
        printf("\nno source configured; showing joystick events so you can find the button/axis numbers.");
    printf("\nCtrl-C to stop. counts = net encoder counts since start (turn the crank once to calibrate).\n");
    fflush(stdout);
}

// Joystick events of the kinds the configured source could use, so their numbers show.
void event_print(const SDL_Event& e, int source) {
    // With no source configured both buttons and axes are printed, so the player can pick either
    // kind.
    bool buttons = source == ENC_NONE || source == ENC_JOY_BUTTONS;
    bool axes = source == ENC_NONE || source == ENC_JOY_AXIS;
    if (buttons && (e.type == SDL_JOYBUTTONDOWN || e.type == SDL_JOYBUTTONUP))
        printf("  button %d %s\n", e.jbutton.button, e.type == SDL_JOYBUTTONDOWN ? "down" : "up");
    else if (axes && e.type == SDL_JOYAXISMOTION)
        printf("  axis %d = %d\n", e.jaxis.axis, e.jaxis.value);
}

}  // namespace

int enctest_run() {
    // Start-up's SIGINT/SIGTERM handler clears run_flag: that is the stop flag here.
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    if (SDL_Init(SDL_INIT_JOYSTICK | SDL_INIT_EVENTS) != 0) {
        fprintf(stderr, "SDL: %s\n", SDL_GetError());
        return 1;
    }
    // The controls file is loaded before encoder_config_load so SKYVOLTA_ENC can be laid over its
    // keys.
    load_settings_file();
    // Passed as not headless, so a source comes from the file even without SKYVOLTA_ENC.
    encoder_init(true);
    encoder_config_load();
    // Set after set-up, so from here every serial byte and parsed value is printed.
    encoder.raw_dump = true;
    header_print();

    int source = encoder_config.source;
    // Starting at now makes the first status line print on the first pass.
    uint32_t next_status = enctest_ticks();
    while (run_flag) {
        SDL_Event e;
        bool quit = false;
        while (SDL_PollEvent(&e)) {
            // Every event is still passed to the encoder and printed; the loop ends only after the
            // queue is drained.
            if (e.type == SDL_QUIT) quit = true;
            encoder_poll_joystick(&e);
            event_print(e, source);
        }
        if (quit) break;
        uint32_t now = enctest_ticks();
        if (source == ENC_SERIAL) encoder_poll_serial(now);
        // The signed difference keeps the test right across the 32-bit ms clock's wrap: now 5
        // against next_status 0xFFFFFFF0 gives 21, so it prints.
        if (source != ENC_NONE && int32_t(now - next_status) >= 0) {
            next_status = now + STATUS_EVERY_MS;
            // The carriage return rewrites the same console line; the trailing spaces blank what a
            // longer previous line left behind.
            printf("\r  counts=%-8lld rpm=%6.1f level=%3d/127%s      ", static_cast<long long>(encoder.net_count),
                   encoder_rpm(), encoder_level(),
                   source == ENC_SERIAL && !encoder.port.open ? "  (serial port not open)" : "");
        }
        fflush(stdout);
        // The 5 ms sleep paces the loop, so events and the serial port are polled about 200 times
        // a second at most.
        enctest_delay(5);
    }
    printf("\n");
    // The serial port is closed before SDL shuts down.
    serial_close(&encoder.port);
    SDL_Quit();
    return 0;
}
