// The pedal encoder: cadence from counts, quadrature and axis counting, the serial
// protocols' parsers and the enc_* settings.
#include "host/input/cadence.h"
#include "host/input/encoder.h"
#include "host/input/encoder_protocols.h"

#include "base/run_flags.h"
#include "tests/support/start_settings.h"
#include "tests/support/test_files.h"
#include "tests/support/virtual_pads.h"

#include <gtest/gtest.h>
#include <cmath>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// One count every 1000/96 ms (96 counts a second) from start to end.
void counts_per_second(cadence_ring* ring, uint32_t start_ms, uint32_t end_ms) {
    for (int k = 0;; k++) {
        uint32_t t = start_ms + uint32_t(k * 1000 / 96);
        if (t > end_ms) break;
        cadence_add_counts(ring, t, 1);
    }
}

TEST(Cadence, OneTurnASecondIsSixtyRpmAndLevel76) {
    cadence_ring ring;
    cadence_reset(&ring, 96);
    counts_per_second(&ring, 1000, 3000);
    EXPECT_NEAR(cadence_rpm(&ring, 3000), 60.0, 0.6);
    EXPECT_EQ(cadence_to_level(cadence_rpm(&ring, 3000), 100), 76);
}

TEST(Cadence, StoppedCountsFallOffThenStop) {
    cadence_ring ring;
    cadence_reset(&ring, 96);
    counts_per_second(&ring, 1000, 3000);
    uint32_t last = ring.time_ms[(ring.write + CADENCE_RING - 1) % CADENCE_RING];
    for (int age : {100, 500, 1000, 1999, 2000}) {
        double expected = std::fmin(60.0, 60000.0 / (96.0 * age));
        EXPECT_NEAR(cadence_rpm(&ring, last + uint32_t(age)), expected, 0.6) << age;
    }
    EXPECT_GT(cadence_rpm(&ring, last + 2000), 0.0) << "2 s after the last count it still turns";
    EXPECT_EQ(cadence_rpm(&ring, last + 2001), 0.0);
}

TEST(Cadence, WindowRules) {
    cadence_ring ring;
    cadence_reset(&ring, 96);
    EXPECT_EQ(cadence_rpm(&ring, 0), 0.0);  // empty
    cadence_add_counts(&ring, 1000, 5);
    EXPECT_EQ(cadence_rpm(&ring, 1000), 0.0);  // one sample: no span

    // A gap of more than 700 ms starts the window after it: only the last 200 ms count.
    cadence_reset(&ring, 96);
    cadence_add_counts(&ring, 0, 500);
    for (uint32_t t = 1000; t <= 1200; t += 50) cadence_add_counts(&ring, t, 8);
    EXPECT_NEAR(cadence_rpm(&ring, 1200), 32.0 / 96 * 60000 / 200, 1e-9);

    // Samples within 10 ms of the last stored one merge into it.
    cadence_reset(&ring, 96);
    cadence_add_counts(&ring, 100, 1);
    cadence_add_counts(&ring, 105, 1);
    cadence_add_counts(&ring, 110, 1);
    EXPECT_EQ(ring.fill, 1);
    EXPECT_EQ(ring.total[0], 3);
    cadence_add_counts(&ring, 111, 1);
    EXPECT_EQ(ring.fill, 2);

    // A span under 50 ms gives nothing; a direct cadence holds 1.5 s.
    cadence_reset(&ring, 96);
    cadence_add_counts(&ring, 100, 1);
    cadence_add_counts(&ring, 140, 1);
    EXPECT_EQ(cadence_rpm(&ring, 140), 0.0);
    cadence_set_rpm(&ring, 1000, 72.5);
    EXPECT_EQ(cadence_rpm(&ring, 2500), 72.5);
    EXPECT_EQ(cadence_rpm(&ring, 2501), 0.0);
}

// The window's bounds, each at its value and beside it: counts of 10 at the times given,
// the cadence read at the last of them.
TEST(Cadence, WindowBounds) {
    const struct {
        const char* what;
        double counts_per_rev;
        std::vector<uint32_t> times;
        double rpm;
    } cases[] = {
        {"a first sample 5 ms after the start takes an entry", 96, {5, 105}, 10.0 / 96 * 60000 / 100},
        {"no counts per turn: no cadence", 0, {0, 100}, 0.0},
        {"a gap of exactly 700 ms stays in the window", 96, {0, 700, 800}, 20.0 / 96 * 60000 / 800},
        {"a gap of 701 ms starts the window after it", 96, {0, 701, 801}, 10.0 / 96 * 60000 / 100},
        {"a gap alone: the two samples across it", 96, {0, 1000}, 10.0 / 96 * 60000 / 1000},
        {"399 ms back: the window reaches further", 96, {0, 101, 500}, 20.0 / 96 * 60000 / 500},
        {"400 ms back ends the window", 96, {0, 100, 500}, 10.0 / 96 * 60000 / 400},
        {"401 ms back ends the window", 96, {0, 99, 500}, 10.0 / 96 * 60000 / 401},
        {"a span of 49 ms is too short", 96, {0, 49}, 0.0},
        {"a span of 50 ms counts", 96, {0, 50}, 10.0 / 96 * 60000 / 50},
        {"a span of 51 ms counts", 96, {0, 51}, 10.0 / 96 * 60000 / 51},
    };
    for (const auto& c : cases) {
        cadence_ring ring;
        cadence_reset(&ring, c.counts_per_rev);
        for (uint32_t t : c.times) cadence_add_counts(&ring, t, 10);
        EXPECT_NEAR(cadence_rpm(&ring, c.times.back()), c.rpm, 1e-9) << c.what;
    }
}

TEST(Cadence, LevelFromRpm) {
    const struct {
        double rpm, full;
        int level;
    } cases[] = {{0.9, 100, 0}, {1, 100, 1}, {60, 100, 76}, {100, 100, 127}, {250, 100, 127}, {50, 0, 0},
                 {NAN, 100, 0}};
    for (const auto& c : cases) EXPECT_EQ(cadence_to_level(c.rpm, c.full), c.level) << c.rpm << " / " << c.full;
}

TEST(Cadence, QuadratureSteps) {
    int forward = 0, backward = 0;
    for (int i = 0; i < 4; i++) {
        static const int cycle[5] = {0, 1, 3, 2, 0};
        forward += quadrature_step(cycle[i], cycle[i + 1]);
        backward += quadrature_step(cycle[4 - i], cycle[3 - i]);
    }
    EXPECT_EQ(forward, 4);
    EXPECT_EQ(backward, -4);
    EXPECT_EQ(quadrature_step(0, 3), 0);  // skipped a state
    EXPECT_EQ(quadrature_step(1, 2), 0);
    EXPECT_EQ(quadrature_step(2, 2), 0);
}

class EncoderSource : public testing::Test {
protected:
    void SetUp() override {
        encoder_config = start_encoder_config;
        encoder_init(true);
    }
    // A fresh start, as SetUp makes it, with `source` chosen: each row of a table begins so.
    static void source_start(const char* source) {
        encoder_config = start_encoder_config;
        encoder_init(true);
        encoder_setting_apply("enc_source", source);
    }
    static SDL_Event axis(SDL_JoystickID which, int axis_number, int value, uint32_t t) {
        SDL_Event e{};
        e.type = SDL_JOYAXISMOTION;
        e.jaxis.which = which;
        e.jaxis.axis = Uint8(axis_number);
        e.jaxis.value = Sint16(value);
        e.jaxis.timestamp = t;
        return e;
    }
    static SDL_Event button(SDL_JoystickID which, int number, bool down, uint32_t t) {
        SDL_Event e{};
        e.type = down ? SDL_JOYBUTTONDOWN : SDL_JOYBUTTONUP;
        e.jbutton.which = which;
        e.jbutton.button = Uint8(number);
        e.jbutton.state = down ? SDL_PRESSED : SDL_RELEASED;
        e.jbutton.timestamp = t;
        return e;
    }
};

TEST_F(EncoderSource, AxisCounterWrapsAndDropsGlitches) {
    encoder_setting_apply("enc_source", "joy_axis");
    encoder_setting_apply("enc_joy_axis", "1");
    testing::internal::CaptureStdout();
    const struct {
        SDL_JoystickID which;
        int value;
        int64_t net;
    } events[] = {
        {7, 32767, 0},    // binds device 7 at 65535; no count
        {7, -32768, 1},   // 65535 -> 0: one forward
        {7, -32767, 2},   // 0 -> 1
        {9, 0, 2},        // another device is ignored
        {7, 0, 2},        // a jump of half the counter: a glitch
        {7, 1, 3},
        {7, -2, 0},       // three back
        {7, 16382, 16384},  // a quarter of the counter forward is a turn
        {7, -2, 0},         // and a quarter back
        {7, 16383, 0},      // a step past a quarter is a glitch
        {7, -2, 0},
    };
    uint32_t t = 100;
    for (const auto& e : events) {
        SDL_Event ev = axis(e.which, 1, e.value, t += 20);
        encoder_poll_joystick(&ev);
        EXPECT_EQ(encoder.net_count, e.net) << e.value;
    }
    SDL_Event other_axis = axis(7, 0, 5000, t += 20);
    encoder_poll_joystick(&other_axis);
    EXPECT_EQ(encoder.net_count, 0);
    SDL_Event removed{};
    removed.type = SDL_JOYDEVICEREMOVED;
    removed.jdevice.which = 9;  // another device: the encoder stays bound
    encoder_poll_joystick(&removed);
    EXPECT_EQ(encoder.bound, 7);
    removed.jdevice.which = 7;
    encoder_poll_joystick(&removed);
    EXPECT_EQ(encoder.bound, -1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "  [ENC] external pedal: joy_axis, 96 counts/rev, 100 rpm = full\n"
              "  [ENC] first encoder counts received\n"
              "  [ENC] encoder device removed\n");
}

TEST_F(EncoderSource, SmallAxisCountersAndTheirWidthRule) {
    // A width outside 2..16, or no number, is refused: the width in force stays.
    for (const char* bits : {"1", "17", "x", "4x"}) {
        encoder_setting_apply("enc_axis_bits", "4");
        EXPECT_EQ(encoder_setting_apply("enc_axis_bits", bits), SETTING_REFUSED) << bits;
        EXPECT_EQ(encoder_config.axis_bits, 4) << bits;
    }
    encoder_setting_apply("enc_axis_bits", "2");
    EXPECT_EQ(encoder_config.axis_bits, 2);  // the narrowest counter kept
    encoder_setting_apply("enc_axis_bits", " 4 ");
    EXPECT_EQ(encoder_config.axis_bits, 4);
    encoder_setting_apply("enc_source", "joy_axis");
    encoder_setting_apply("enc_joy_axis", "0");
    encoder_setting_apply("enc_invert", "1");
    testing::internal::CaptureStdout();
    // A 4-bit counter: a step is 65535/15 of the axis.
    int64_t expected[] = {0, -1, -2, -3};
    int values[] = {-32768, -32768 + 4369, -32768 + 2 * 4369, -32768 + 3 * 4369};
    for (int i = 0; i < 4; i++) {
        SDL_Event ev = axis(0, 0, values[i], uint32_t(100 + 20 * i));  // device 0 binds like any other
        encoder_poll_joystick(&ev);
        EXPECT_EQ(encoder.net_count, expected[i]) << i;  // inverted
    }
    SDL_Event removed{};
    removed.type = SDL_JOYDEVICEREMOVED;
    removed.jdevice.which = 0;
    encoder_poll_joystick(&removed);
    EXPECT_EQ(encoder.bound, -1) << "device 0 unbinds like any other";
    testing::internal::GetCapturedStdout();
}

TEST_F(EncoderSource, ButtonsCountQuadrature) {
    // A down binds the device (A=1, B=0: state 2); then 2 -> 3 -> 1 -> 0 -> 2 is four back.
    // Events of the device after it (`which` 1 here) are another device's; device 0 binds
    // like any other.
    const struct {
        SDL_JoystickID which;
        int number;
        bool down;
        int64_t net;
    } events[] = {
        {0, 0, true, 0}, {0, 1, true, -1}, {0, 0, false, -2}, {1, 0, true, -2},  // another device
        {0, 1, false, -3}, {0, 0, true, -4}, {0, 2, true, -4},                  // another button
    };
    for (SDL_JoystickID device : {4, 0}) {
        SCOPED_TRACE(device);
        source_start("joy_buttons");
        encoder_setting_apply("enc_joy_a", "0");
        encoder_setting_apply("enc_joy_b", "1");
        testing::internal::CaptureStdout();
        uint32_t t = 100;
        for (const auto& e : events) {
            SDL_Event ev = button(device + e.which, e.number, e.down, t += 15);
            encoder_poll_joystick(&ev);
            EXPECT_EQ(encoder.net_count, e.net) << e.which << " " << e.number << " " << e.down;
        }
        SDL_Event removed{};
        removed.type = SDL_JOYDEVICEREMOVED;
        removed.jdevice.which = device;
        encoder_poll_joystick(&removed);
        EXPECT_EQ(encoder.bound, -1) << "the device's removal unbinds it";
        EXPECT_EQ(encoder.net_count, -4);
        testing::internal::GetCapturedStdout();
    }
}

// The event that binds a device takes the other button's state from the device: B pressed
// while A is held starts from state 3, so A's release (3 -> 1) is a step back; A pressed
// while B is held, then B's release (3 -> 2), is a step forward. Either may be button 0.
// Button presses count with no window focused, as the program's start-up asks of SDL.
TEST_F(EncoderSource, BindingReadsTheOtherButtonFromTheDevice) {
    const struct {
        const char *a, *b;
        int held, pressed;  // button numbers
        int64_t net;
    } cases[] = {{"0", "1", 0, 1, -1}, {"1", "0", 0, 1, 1}};
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "A " << c.a << " B " << c.b);
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_JOYSTICK), 0) << SDL_GetError();
        int index = virtual_wheel_attach("Test Pedal", 0, 2);
        ASSERT_GE(index, 0) << SDL_GetError();
        SDL_Joystick* j = SDL_JoystickOpen(index);
        ASSERT_NE(j, nullptr) << SDL_GetError();
        SDL_JoystickSetVirtualButton(j, c.held, 1);
        SDL_JoystickUpdate();
        ASSERT_EQ(SDL_JoystickGetButton(j, c.held), 1);
        source_start("joy_buttons");
        encoder_setting_apply("enc_joy_a", c.a);
        encoder_setting_apply("enc_joy_b", c.b);
        testing::internal::CaptureStdout();
        SDL_Event press = button(SDL_JoystickInstanceID(j), c.pressed, true, 100);
        SDL_Event release = button(SDL_JoystickInstanceID(j), c.held, false, 115);
        encoder_poll_joystick(&press);
        encoder_poll_joystick(&release);
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(encoder.net_count, c.net);
        SDL_JoystickClose(j);
        SDL_JoystickDetachVirtual(index);
        SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
    }
}

// The cadence and the pedal level come from the source's counts (96 a second on SDL's
// clock: one turn a second, 60 rpm, level 76); with no source both are 0 whatever came.
TEST_F(EncoderSource, CadenceAndLevelComeFromTheSourcesCounts) {
    for (const char* source : {"joy_axis", "none"}) {
        SCOPED_TRACE(source);
        source_start(source);
        testing::internal::CaptureStdout();
        encoder_source();  // the first query loads the settings and resets the cadence
        const uint32_t now = SDL_GetTicks();
        for (int k = 0; k <= 96; k++) encoder_counts_notice(now - 1000 + uint32_t(k * 1000 / 96), 1);
        const double rpm = encoder_rpm();
        const int level = encoder_level();
        testing::internal::GetCapturedStdout();
        const bool counted = strcmp(source, "none") != 0;
        EXPECT_NEAR(rpm, counted ? 60.0 : 0.0, 1.0);
        EXPECT_NEAR(level, counted ? 76 : 0, 1);
    }
}

// The main loop's poll reaches the serial source only: here a serial source with no path
// says so, a joystick source says nothing.
TEST_F(EncoderSource, OnlyTheSerialSourceIsPolled) {
    for (const char* source : {"joy_axis", "serial"}) {
        SCOPED_TRACE(source);
        source_start(source);
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        encoder_poll();
        const std::string said = testing::internal::GetCapturedStderr();
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(said, strcmp(source, "serial") == 0
                            ? "  [ENC] enc_source=serial but enc_serial is empty (try --enctest)\n"
                            : "");
    }
}

// A key and its value lose the spaces, tabs and line ends on either side, whichever
// comes first or last, and keep those inside.
TEST_F(EncoderSource, SettingsAreTrimmedOfBlanksOnBothSides) {
    const struct {
        const char* value;
        const char* kept;
    } cases[] = {
        {" /dev/a", "/dev/a"},  {"\t/dev/a", "/dev/a"}, {"\r/dev/a", "/dev/a"}, {"\n/dev/a", "/dev/a"},
        {"/dev/a ", "/dev/a"},  {"/dev/a\t", "/dev/a"}, {"/dev/a\r", "/dev/a"}, {"/dev/a\n", "/dev/a"},
        {"\n\r\t /dev/a b \t\r\n", "/dev/a b"}, {" \t\r\n", ""},
    };
    for (const auto& c : cases) {
        EXPECT_TRUE(encoder_setting_apply("\t\r\n enc_serial \n\r\t", c.value)) << c.kept;
        EXPECT_STREQ(encoder_config.serial, c.kept);
    }
}

TEST_F(EncoderSource, SettingsAndTheEnvironmentOverride) {
    EXPECT_FALSE(encoder_key_apply("joy_steer", "1"));
    EXPECT_FALSE(encoder_setting_apply("enc_bogus", "1"));
    EXPECT_TRUE(encoder_setting_apply("  enc_serial_proto ", " ticks\n"));
    EXPECT_EQ(encoder_config.serial_proto, PROTO_TICKS);
    // A name the key does not know is refused: the protocol in force stays.
    EXPECT_EQ(encoder_setting_apply("enc_serial_proto", "modem"), SETTING_REFUSED);
    EXPECT_EQ(encoder_config.serial_proto, PROTO_TICKS);
    // A protocol number outside the names reads as the default's name.
    const struct {
        int proto;
        const char* name;
    } names[] = {{-1, "peloton"}, {0, "peloton"}, {3, "rpm"}, {4, "peloton"}};
    for (const auto& n : names) EXPECT_STREQ(encoder_protocol_name(n.proto), n.name) << n.proto;
    const struct {
        int source;
        const char* name;
    } sources[] = {{-1, "none"}, {0, "none"}, {3, "serial"}, {4, "none"}};
    for (const auto& n : sources) EXPECT_STREQ(encoder_source_name(n.source), n.name) << n.source;
    for (const char* refused : {"-3", "0", "inf", "0x10", "1e3"}) {
        encoder_setting_apply("enc_counts_per_rev", refused);
        encoder_setting_apply("enc_full_rpm", refused);
        EXPECT_EQ(encoder_config.counts_per_rev, 96) << refused;
        EXPECT_EQ(encoder_config.full_rpm, 100) << refused;
    }
    encoder_setting_apply("enc_serial_baud", " 9600 ");
    EXPECT_EQ(encoder_config.serial_baud, 9600);
    encoder_setting_apply("enc_counts_per_rev", "0.5");
    EXPECT_EQ(encoder_config.counts_per_rev, 0.5);
    encoder_setting_apply("enc_counts_per_rev", "96");
    // A path longer than the encoder holds is refused whole, never cut.
    encoder_setting_apply("enc_serial", std::string(ENC_SERIAL_PATH_MAX, 'p').c_str());
    EXPECT_EQ(std::string(encoder_config.serial), std::string(ENC_SERIAL_PATH_MAX, 'p'));
    EXPECT_EQ(encoder_setting_apply("enc_serial", std::string(ENC_SERIAL_PATH_MAX + 1, 'q').c_str()),
              SETTING_REFUSED);
    EXPECT_EQ(std::string(encoder_config.serial), std::string(ENC_SERIAL_PATH_MAX, 'p'));

    setenv("SKYVOLTA_ENC",
           "enc_source=serial,enc_serial=/dev/ttyACM3,junk,enc_nope=1,joy_test=2,enc_axis_bits=40,enc_full_rpm=90", 1);
    encoder_init(false);
    unsetenv("SKYVOLTA_ENC");
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    EXPECT_EQ(encoder_source(), ENC_SERIAL);  // the override also holds headless
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "  [ENC] external pedal: serial / ticks, 96 counts/rev, 90 rpm = full\n");
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "  [ENC] SKYVOLTA_ENC: unknown key 'enc_nope'\n  [ENC] SKYVOLTA_ENC: unknown key 'joy_test'\n"
              "  [ENC] SKYVOLTA_ENC: enc_axis_bits=40 is outside 2..16; the setting stays\n");
    EXPECT_EQ(std::string(encoder_config.serial), "/dev/ttyACM3");

    // Headless without the override: no source, whatever the file said.
    encoder_init(false);
    EXPECT_EQ(encoder_source(), ENC_NONE);
    EXPECT_EQ(encoder_level(), 0);
}

// --enctest shows the joystick events the configured source could use, so their numbers
// can be read off. It ends SDL as it stops: the case runs in a child.
TEST(Enctest, ShowsTheJoystickEventsItsSourceCouldUse) {
    std::string out;
    EXPECT_EQ(test_child_run("", "EnctestChild.ShowsTheJoystickEventsItsSourceCouldUse", &out), 0) << out;
}

TEST(EnctestChild, ShowsTheJoystickEventsItsSourceCouldUse) {
    if (!test_child()) GTEST_SKIP() << "run by Enctest.ShowsTheJoystickEventsItsSourceCouldUse";
    std::string dir = temp_dir_make("enctest");
    ASSERT_EQ(chdir(dir.c_str()), 0);  // no settings file
    const struct {
        const char* source;
        bool buttons, axes;
    } cases[] = {{"none", true, true}, {"joy_buttons", true, false}, {"joy_axis", false, true}};
    for (const auto& c : cases) {
        setenv("SKYVOLTA_ENC", (std::string("enc_source=") + c.source).c_str(), 1);
        ASSERT_EQ(SDL_Init(SDL_INIT_JOYSTICK | SDL_INIT_EVENTS), 0) << SDL_GetError();
        SDL_Event events[3] = {};
        events[0].type = SDL_JOYBUTTONDOWN;
        events[0].jbutton.button = 5;
        events[1].type = SDL_JOYAXISMOTION;
        events[1].jaxis.axis = 2;
        events[1].jaxis.value = -1234;
        events[2].type = SDL_QUIT;
        for (SDL_Event& e : events) ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
        run_flag = 1;
        testing::internal::CaptureStdout();
        EXPECT_EQ(enctest_run(), 0);
        std::string shown = testing::internal::GetCapturedStdout();
        EXPECT_EQ(shown.find("  button 5 down\n") != std::string::npos, c.buttons) << c.source << shown;
        EXPECT_EQ(shown.find("  axis 2 = -1234\n") != std::string::npos, c.axes) << c.source << shown;
        EXPECT_NE(shown.find("\njoysticks: 0\n\n"), std::string::npos) << "none listed: " << shown;
    }
    unsetenv("SKYVOLTA_ENC");
    temp_dir_remove(dir);
}

// --enctest's pacing on a scripted clock: the header waits 200 ms for the joysticks; then
// each round sleeps 5 ms and, with a source, the status line comes on the first round and
// every 250 ms after it. The run stops after the round at 500 ms: three status lines.
struct enctest_script {
    uint32_t now, stop_after, ticks_read;
    std::vector<uint32_t> sleeps;
};
enctest_script enc_script;

uint32_t enctest_script_ticks() {
    if (++enc_script.ticks_read > 100000) run_flag = 0;  // a clock read in a loop that never sleeps
    return enc_script.now;
}
void enctest_script_delay(uint32_t ms) {
    enc_script.sleeps.push_back(ms);
    enc_script.now += ms;
    if (enc_script.now > enc_script.stop_after) run_flag = 0;
}

TEST(Enctest, StatusLinesComeEveryQuarterSecondOfItsClock) {
    std::string out;
    EXPECT_EQ(test_child_run("", "EnctestChild.StatusLinesComeEveryQuarterSecondOfItsClock", &out), 0) << out;
}

TEST(EnctestChild, StatusLinesComeEveryQuarterSecondOfItsClock) {
    if (!test_child()) GTEST_SKIP() << "run by Enctest.StatusLinesComeEveryQuarterSecondOfItsClock";
    std::string dir = temp_dir_make("enctest");
    ASSERT_EQ(chdir(dir.c_str()), 0);  // no settings file
    const std::string zero = "\r  counts=0        rpm=   0.0 level=  0/127";
    const struct {
        const char* enc;
        const char* header;
        int status_lines;
        std::string status;
    } cases[] = {
        {"enc_source=none", "\nexternal pedal source: none\n", 0, ""},
        {"enc_source=joy_buttons", "\nexternal pedal source: joy_buttons\n", 3, zero + "      "},
        {"enc_source=joy_axis", "\nexternal pedal source: joy_axis\n", 3, zero + "      "},
        {"enc_source=serial,enc_serial_proto=rpm", "\nexternal pedal source: serial (rpm on <enc_serial not set>)\n", 3,
         zero + "  (serial port not open)      "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.enc);
        setenv("SKYVOLTA_ENC", c.enc, 1);
        enc_script = {1000, 1000 + 200 + 500, 0, {}};
        enctest_ticks = enctest_script_ticks;
        enctest_delay = enctest_script_delay;
        run_flag = 1;
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        EXPECT_EQ(enctest_run(), 0);
        std::string shown = testing::internal::GetCapturedStdout();
        std::string said = testing::internal::GetCapturedStderr();
        EXPECT_NE(shown.find(c.header), std::string::npos) << shown;
        EXPECT_EQ(count_of(shown, "\r  counts="), c.status_lines) << shown;
        if (c.status_lines) {
            std::string three = c.status + c.status + c.status + "\n";
            ASSERT_GE(shown.size(), three.size());
            EXPECT_EQ(shown.substr(shown.size() - three.size()), three) << shown;
        }
        // The header's 200 ms, then one 5 ms sleep for each of the 101 rounds.
        std::vector<uint32_t> sleeps(102, 5);
        sleeps[0] = 200;
        EXPECT_EQ(enc_script.sleeps, sleeps);
        // The serial source without a path says so once, whatever the rounds.
        EXPECT_EQ(count_of(said, "  [ENC] enc_source=serial but enc_serial is empty (try --enctest)\n"),
                  std::string(c.enc).find("serial") != std::string::npos ? 1 : 0)
            << said;
    }
    enctest_ticks = SDL_GetTicks;
    enctest_delay = SDL_Delay;
    unsetenv("SKYVOLTA_ENC");
    temp_dir_remove(dir);
}

TEST(SerialLines, OneNumberPerLine) {
    const struct {
        const char* bytes;
        std::vector<double> numbers;
    } cases[] = {
        {"  12\n", {12}},
        {"12x\n", {}},
        {"12 \t\r\n", {12}},
        {"\n\r\n", {}},
        {"-3.5e2\r", {-350}},
        {"1 2\n", {}},
        {"inf\nnan\n1e300\n9007199254740994\n", {}},  // not finite or past 2^53
        {"9007199254740992\n", {9007199254740992.0}},
        {"60\n61", {60}},  // the second line is not finished
    };
    for (const auto& c : cases) {
        serial_line_parser p;
        serial_line_reset(&p);
        std::vector<double> got;
        for (const char* b = c.bytes; *b; b++) {
            double x;
            if (serial_line_parse(&p, uint8_t(*b), &x)) got.push_back(x);
        }
        EXPECT_EQ(got, c.numbers) << c.bytes;
    }
    // 47 characters are kept; a longer line is dropped whole, the next one read.
    serial_line_parser p;
    serial_line_reset(&p);
    std::string text = std::string(46, ' ') + "7\n" + std::string(47, '0') + "8\n9\n";
    std::vector<double> got;
    for (char b : text) {
        double x;
        if (serial_line_parse(&p, uint8_t(b), &x)) got.push_back(x);
    }
    EXPECT_EQ(got, (std::vector<double>{7, 9}));
}

TEST(BikeProtocol, PollsAndReplies) {
    uint8_t poll[4];
    bike_request_build(0x41, poll);
    EXPECT_EQ(std::vector<uint8_t>(poll, poll + 4), (std::vector<uint8_t>{0xF5, 0x41, 0x36, 0xF6}));

    const std::vector<uint8_t> good = {0xF1, 0x41, 0x03, 0x30, 0x36, 0x30, 0xCB, 0xF6};
    const struct {
        const char* what;
        std::vector<uint8_t> bytes;
        std::vector<int64_t> values;
    } cases[] = {
        {"good", good, {60}},
        {"noise before", {0x00, 0xF6, 0x12, 0xF1, 0x44, 0x01, 0x35, 0x6B, 0xF6}, {5}},
        {"bad checksum, then good", {0xF1, 0x41, 0x03, 0x30, 0x36, 0x30, 0xCC, 0xF6}, {}},
        {"no F6", {0xF1, 0x41, 0x03, 0x30, 0x36, 0x30, 0xCB, 0x00}, {}},
        {"length 0", {0xF1, 0x41, 0x00, 0xF6}, {}},
        {"length 17", {0xF1, 0x41, 0x11}, {}},
        {"length 16",
         {0xF1, 0x41, 0x10, 0x31, 0x32, 0x33, 0x34, 0x35, 0x36, 0x37, 0x38, 0x39, 0x30, 0x31, 0x32, 0x33, 0x34, 0x35,
          0x36, 0x84, 0xF6},
         {6543210987654321}},  // the last digit is the most significant
        {"not a digit", {0xF1, 0x41, 0x01, 0x3A, 0x6D, 0xF6}, {}},
    };
    for (const auto& c : cases) {
        bike_reply_parser p;
        bike_reply_reset(&p);
        std::vector<int64_t> values;
        std::vector<uint8_t> stream = c.bytes;
        stream.insert(stream.end(), good.begin(), good.end());  // the parser is ready for the next reply
        for (uint8_t b : stream) {
            bike_reply r;
            if (bike_reply_parse(&p, b, &r)) values.push_back(r.value);
        }
        std::vector<int64_t> want = c.values;
        want.push_back(60);
        EXPECT_EQ(values, want) << c.what;
    }
}

}  // namespace
