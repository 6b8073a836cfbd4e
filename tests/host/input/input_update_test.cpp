// The host input: keys, controllers and raw joysticks (SDL virtual devices) into the
// board's switch bytes, handle readings and pedal counter.
#include "base/run_flags.h"
#include "board/board_memory.h"
#include "board/game_state_ram.h"
#include "board/inputs.h"
#include "board/wram.h"
#include "board/wram_cell.h"
#include "game/services/flight_ram.h"
#include "host/files/settings.h"
#include "host/input/encoder.h"
#include "host/input/input_update.h"
#include "host/input/pads.h"
#include "host/input/paused_camera.h"
#include "render/model_placement.h"
#include "tests/support/program_run.h"
#include "tests/support/start_settings.h"
#include "tests/support/test_files.h"
#include "tests/support/virtual_pads.h"

#include <gtest/gtest.h>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

const input_state initial_input = input;

bool keys[SDL_NUM_SCANCODES];

bool fake_key_held(int scancode) {
    return scancode >= 0 && scancode < SDL_NUM_SCANCODES && keys[scancode];
}

void hold(control_index c, bool down) {
    keys[key_bindings[c]] = down;
}

int switch_byte0() {
    return commsram[CR_SWITCH_BYTE0];
}

class HostInput : public testing::Test {
protected:
    void SetUp() override {
        board_memory_clear();
        input = initial_input;
        joy_map = start_joy_map;
        encoder_config = start_encoder_config;
        encoder_init(false);
        default_bindings();
        memset(keys, 0, sizeof keys);
        key_held = fake_key_held;
        ASSERT_EQ(SDL_Init(SDL_INIT_GAMECONTROLLER), 0) << SDL_GetError();
        // The queue outlives a case while video stays up: an event an earlier case left
        // (a joystick's motion, say) would reach this one's devices and encoder.
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    }
    void TearDown() override {
        slots_close_all();
        // Every start of the controllers (SetUp's and each pads_init) ends here: the next
        // test has none of this one's devices and mappings, and video stays up for the
        // program's GL window.
        while (SDL_WasInit(SDL_INIT_GAMECONTROLLER)) SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
        key_held = nullptr;
    }
    static void slots_close_all() {
        for (pad_slot& s : pad_slots) {
            if (s.controller) SDL_GameControllerClose(s.controller);
            if (s.joystick) SDL_JoystickClose(s.joystick);
            s = pad_slot{};
        }
    }
    // One main-loop iteration's input: the events, the mapping, the pedal.
    static void frame() {
        SDL_Event e;
        while (SDL_PollEvent(&e)) pads_hotplug(&e);
        input_update();
        pedal_emulate();
    }
    // A value read after each of n frames.
    template <class F>
    static std::vector<int> over_frames(int n, F read) {
        std::vector<int> values;
        for (int i = 0; i < n; i++) {
            frame();
            values.push_back(read());
        }
        return values;
    }
    // A switch bit after each of n frames, as '1' and '0'.
    static std::string bits_over_frames(int n, int mask) {
        std::string bits;
        for (int v : over_frames(n, [] { return switch_byte0(); })) bits += v & mask ? '1' : '0';
        return bits;
    }
    static SDL_Joystick* slot_joystick(int slot) {
        const pad_slot& s = pad_slots[slot];
        return s.controller ? SDL_GameControllerGetJoystick(s.controller) : s.joystick;
    }
    struct two_axes_case {
        int first_x, second_x, steer;
    };
    // The two devices attached, opened into slots 0 and 1: for each case their axis 0 (a
    // controller's left stick across) for a frame from a centred handle, and the handle's
    // turn after it.
    static void two_axes_steer(const std::vector<two_axes_case>& cases) {
        pads_init();
        SDL_Joystick* first = slot_joystick(0);
        SDL_Joystick* second = slot_joystick(1);
        ASSERT_NE(first, nullptr);
        ASSERT_NE(second, nullptr);
        for (const two_axes_case& c : cases) {
            input.steer = input.lean = 511;
            SDL_JoystickSetVirtualAxis(first, 0, Sint16(c.first_x));
            SDL_JoystickSetVirtualAxis(second, 0, Sint16(c.second_x));
            frame();
            EXPECT_EQ(w_cell(W_HANDLE_TURN), c.steer) << c.first_x << " " << c.second_x;
        }
    }
};

TEST_F(HostInput, EachTestPressFlipsTheLatch) {
    pads_init();
    frame();  // the level jump's stand-in says so once
    const struct {
        bool held;
        const char* message;
        int bit;
    } frames[] = {
        {true, "[INPUT] test switch ON\n", 8}, {true, "", 8},   {false, "", 8},
        {true, "[INPUT] test switch OFF\n", 0}, {false, "", 0}, {true, "[INPUT] test switch ON\n", 8},
    };
    for (const auto& f : frames) {
        hold(CONTROL_TEST, f.held);
        testing::internal::CaptureStderr();
        frame();
        EXPECT_EQ(testing::internal::GetCapturedStderr(), f.message);
        EXPECT_EQ(switch_byte0() & 8, f.bit);
    }
    EXPECT_EQ(test_switch_state(), 1);
    testing::internal::CaptureStderr();
    test_switch_set(false);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "[INPUT] test switch OFF\n");
    frame();
    EXPECT_EQ(switch_byte0() & 8, 0);
}

TEST_F(HostInput, ServiceButtonHoldsServiceForTwelveFrames) {
    pads_init();
    service_button_press();
    EXPECT_EQ(bits_over_frames(14, 4), "11111111111100");
    EXPECT_EQ(input.service_hold, 0);  // spent, and no further
}

TEST_F(HostInput, EachCoinPressSendsThreeFrames) {
    pads_init();
    hold(CONTROL_COIN, true);
    EXPECT_EQ(bits_over_frames(100, 1), "111" + std::string(97, '0'));

    // A second press while a pulse runs starts the three frames again.
    std::string pressed_twice;
    for (bool down : {false, true, false, true, false, false, false, false, false}) {
        hold(CONTROL_COIN, down);
        frame();
        pressed_twice += switch_byte0() & 1 ? '1' : '0';
    }
    EXPECT_EQ(pressed_twice, "011111000");
}

// SKYVOLTA_TEST_COIN's frames press the coin (each a three-frame pulse, a frame listed
// again restarting it); SKYVOLTA_TEST_START holds start for four frames.
TEST_F(HostInput, ScriptedCoinAndStartFrames) {
    pads_init();
    setenv("SKYVOLTA_TEST_COIN", "3,5,12,20", 1);
    setenv("SKYVOLTA_TEST_START", "15", 1);
    input_env_switches_read();
    std::string coin, start;
    for (host_frame = 0; host_frame < 24; host_frame++) {
        frame();
        coin += commsram[CR_SWITCH_BYTE0] & 1 ? '1' : '0';
        start += commsram[CR_SWITCH_BYTE1] & 1 ? '1' : '0';
    }
    unsetenv("SKYVOLTA_TEST_COIN");
    unsetenv("SKYVOLTA_TEST_START");
    input_env_switches_read();
    host_frame = 0;
    EXPECT_EQ(coin, "000111110000111000001110");
    EXPECT_EQ(start, "000000000000000111100000");
    frame();
    EXPECT_EQ(commsram[CR_SWITCH_BYTE0] | commsram[CR_SWITCH_BYTE1], 0);
}

// A coin frame at a host frame's limit is taken, and the coin log's window around it never
// overflows: only the frames around frame 3 are logged. A list with a frame past it, or
// with what is no frame in it, is refused with the switches' line: no coin at all.
TEST_F(HostInput, CoinFramesAtTheirLimitOrTheListRefused) {
    const struct {
        const char* list;
        const char* logged;
        bool refused;
    } cases[] = {{"4294967295,0,3", "1111111111110", false},
                 {"4294967295,3", "0111111111110", false},
                 {"9223372036854775807,3", "0000000000000", true},
                 {"-1,3", "0000000000000", true},
                 {"3,5,12,not,20", "0000000000000", true},
                 {"1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17", "0000000000000", true}};  // a seventeenth
    for (const auto& c : cases) {
        SCOPED_TRACE(c.list);
        setenv("SKYVOLTA_TEST_COIN", c.list, 1);
        testing::internal::CaptureStderr();
        input_env_switches_read();
        EXPECT_EQ(testing::internal::GetCapturedStderr(),
                  c.refused ? std::string("[ENV] SKYVOLTA_TEST_COIN=\"") + c.list +
                                  "\" is no list of 1 to 16 host frames, like 20,40 -- ignored\n"
                            : "");
        std::string logged;
        for (host_frame = 0; host_frame < 13; host_frame++) {
            testing::internal::CaptureStdout();
            coin_test_log();
            logged += testing::internal::GetCapturedStdout().empty() ? '0' : '1';
        }
        EXPECT_EQ(logged, c.logged);
    }
    unsetenv("SKYVOLTA_TEST_COIN");
    input_env_switches_read();
    host_frame = 0;
}

// The coin log shows the frames from two before each scripted coin to eight after it.
TEST_F(HostInput, CoinLogShowsTheFramesAroundEachScriptedCoin) {
    setenv("SKYVOLTA_TEST_COIN", "20,40", 1);
    input_env_switches_read();
    std::vector<int> logged;
    for (host_frame = 0; host_frame < 60; host_frame++) {
        testing::internal::CaptureStdout();
        coin_test_log();
        if (testing::internal::GetCapturedStdout().rfind("  [COIN] f=" + std::to_string(host_frame) + " ", 0) == 0)
            logged.push_back(int(host_frame));
    }
    unsetenv("SKYVOLTA_TEST_COIN");
    input_env_switches_read();
    host_frame = 0;
    std::vector<int> expected;
    for (int f = 18; f <= 48; f++)
        if (f <= 28 || f >= 38) expected.push_back(f);
    EXPECT_EQ(logged, expected);
}

TEST_F(HostInput, KeysMoveTheHandleByTheKeyStep) {
    const struct {
        int value;
        bool minus, plus;
        int step, expected;
    } cases[] = {
        {511, true, false, 40, 471},  {511, false, true, 40, 551},  {511, true, true, 40, 511},
        {600, true, true, 40, 560},   {520, false, false, 40, 511}, {490, false, false, 40, 511},
        {400, false, false, 40, 440}, {200, true, false, 40, 191},  {820, false, true, 40, 831},
        {511, true, false, 7, 504},   {100, false, false, 40, 191}, {900, false, false, 40, 831},
        {230, true, false, 40, 191},  {231, true, false, 40, 191},  {232, true, false, 40, 192},
    };
    for (const auto& c : cases) {
        input.key_step = c.step;
        EXPECT_EQ(key_analog_step(c.value, c.minus, c.plus), c.expected)
            << c.value << " minus " << c.minus << " plus " << c.plus;
    }
}

// SKYVOLTA_KEYDELTA sets the key step, 1 to 1024 (the converter's whole range: a step on
// a reading never overflows); unset keeps the default, and so does any other value, said
// in the switches' line.
TEST_F(HostInput, KeyStepFromItsSwitch) {
    const struct {
        const char* value;
        int step;
    } cases[] = {{nullptr, 40}, {"1", 1},         {"75", 75},          {"1024", 1024},      {"-1", 40},
                 {"0", 40},     {"1025", 40},     {"2147483647", 40},  {"-2147483648", 40}, {"75x", 40}};
    for (const auto& c : cases) {
        if (c.value)
            setenv("SKYVOLTA_KEYDELTA", c.value, 1);
        else
            unsetenv("SKYVOLTA_KEYDELTA");
        testing::internal::CaptureStderr();
        input_env_switches_read();
        std::string said = testing::internal::GetCapturedStderr();
        EXPECT_EQ(input.key_step, c.step) << (c.value ? c.value : "unset");
        bool refused = c.value && c.step == 40;
        EXPECT_EQ(said, refused ? std::string("[ENV] SKYVOLTA_KEYDELTA=\"") + c.value +
                                      "\" is no whole number from 1 to 1024 -- ignored\n"
                                : "");
    }
    unsetenv("SKYVOLTA_KEYDELTA");
    input_env_switches_read();
}

TEST_F(HostInput, SteerKeysClimbAndBothReturnTowardCentre) {
    pads_init();
    auto steer = [] { return int(w_cell(W_HANDLE_TURN)); };
    hold(CONTROL_STEER_LEFT, true);
    EXPECT_EQ(over_frames(10, steer), (std::vector<int>{551, 591, 631, 671, 711, 751, 791, 831, 831, 831}));
    hold(CONTROL_STEER_RIGHT, true);  // both: back toward the centre
    EXPECT_EQ(over_frames(10, steer), (std::vector<int>{791, 751, 711, 671, 631, 591, 551, 511, 511, 511}));
    EXPECT_EQ(w_cell(W_HANDLE_CENTRE_TURN), 511);
    EXPECT_EQ(w_cell(W_HANDLE_CENTRE_PITCH), 511);
}

TEST_F(HostInput, StickAndRawAxisGiveTheHandle) {
    int pad = virtual_pad_attach("Test Pad");
    ASSERT_GE(pad, 0) << SDL_GetError();
    int wheel = virtual_wheel_attach("Test Wheel", 3, 4);
    ASSERT_GE(wheel, 0) << SDL_GetError();
    pads_init();
    ASSERT_NE(pad_slots[0].controller, nullptr);
    ASSERT_NE(pad_slots[1].joystick, nullptr);
    SDL_Joystick* stick = slot_joystick(0);
    SDL_Joystick* raw = slot_joystick(1);
    const struct {
        int stick_x, stick_y, raw_x;
        bool invert;
        int steer, lean;
    } cases[] = {
        {8000, 0, 0, false, 511, 511},       {32767, 0, 0, false, 191, 511},
        {-32768, 0, 0, false, 831, 511},     {0, 32767, 0, false, 511, 831},
        {0, -32768, 0, false, 511, 191},     {0, 0, -1499, false, 511, 511},   // raw dead zone
        {0, 0, -32768, false, 831, 511},     {0, 0, 16384, false, 351, 511},
        {0, 0, 16384, true, 671, 511},       {32767, 0, -32767, false, 191, 511},  // a tie: the controller
        {9000, 0, 20000, false, 316, 511},   // the raw axis is further out
        {0, 0, 1500, false, 497, 511},       {0, 0, -1500, false, 525, 511},   // the raw dead zone's edge
    };
    for (const auto& c : cases) {
        input.steer = input.lean = 511;
        joy_map.steer.invert = c.invert;
        SDL_JoystickSetVirtualAxis(stick, SDL_CONTROLLER_AXIS_LEFTX, Sint16(c.stick_x));
        SDL_JoystickSetVirtualAxis(stick, SDL_CONTROLLER_AXIS_LEFTY, Sint16(c.stick_y));
        SDL_JoystickSetVirtualAxis(raw, 0, Sint16(c.raw_x));
        frame();
        EXPECT_EQ(w_cell(W_HANDLE_TURN), c.steer) << c.stick_x << " " << c.raw_x << " invert " << c.invert;
        EXPECT_EQ(w_cell(W_HANDLE_PITCH), c.lean) << c.stick_y;
    }
}

TEST_F(HostInput, ControllerButtonsAreTheSwitches) {
    int pad = virtual_pad_attach("Test Pad");
    ASSERT_GE(pad, 0) << SDL_GetError();
    pads_init();
    SDL_Joystick* j = slot_joystick(0);
    const struct {
        SDL_GameControllerButton button;
        bool racing;
        int byte0, byte1;
    } cases[] = {
        {SDL_CONTROLLER_BUTTON_BACK, false, 1, 0},         {SDL_CONTROLLER_BUTTON_LEFTSHOULDER, false, 4, 0},
        {SDL_CONTROLLER_BUTTON_A, false, 0, 1},            {SDL_CONTROLLER_BUTTON_A, true, 0, 1},
        {SDL_CONTROLLER_BUTTON_START, false, 0, 1},        {SDL_CONTROLLER_BUTTON_START, true, 0, 0},
    };
    for (const auto& c : cases) {
        w_cell_set(W_GAME_STATE, c.racing ? 3 : 0);
        w_cell_set(W_GAME_SUB_STATE, c.racing ? 3 : 0);
        for (int i = 0; i < 4; i++) frame();  // released, and any coin pulse over
        SDL_JoystickSetVirtualButton(j, c.button, 1);
        frame();
        EXPECT_EQ(commsram[CR_SWITCH_BYTE0], c.byte0) << c.button;
        EXPECT_EQ(commsram[CR_SWITCH_BYTE1], c.byte1) << c.button << " racing " << c.racing;
        SDL_JoystickSetVirtualButton(j, c.button, 0);
    }
}

// A controller whose stick rests within its dead zone, the edge included, leaves the
// handle to the next controller.
TEST_F(HostInput, AStickInsideTheDeadZoneLeavesTheHandleToTheNextPad) {
    ASSERT_GE(virtual_pad_attach("Test Pad A"), 0) << SDL_GetError();
    ASSERT_GE(virtual_pad_attach("Test Pad B"), 0) << SDL_GetError();
    two_axes_steer({
        {7999, 16384, 403},   {8000, 16384, 403},   {8001, 16384, 511},  // 8001: the first's least step
        {-7999, -16384, 619}, {-8000, -16384, 619}, {-8001, -16384, 511},
    });
}

// Between raw joysticks the mapped axis further out steers; at a tie, the one in the lower
// slot.
TEST_F(HostInput, TheRawAxisFurthestOutSteersAndATieGoesToTheFirst) {
    ASSERT_GE(virtual_wheel_attach("Test Wheel A", 3, 4), 0) << SDL_GetError();
    ASSERT_GE(virtual_wheel_attach("Test Wheel B", 3, 4), 0) << SDL_GetError();
    two_axes_steer({{16384, -16384, 351}, {-16384, 16384, 671}, {8000, -32768, 831}, {-32768, 8000, 831}});
}

// A raw joystick's buttons count by number from 0; -1 maps none.
TEST_F(HostInput, RawJoystickButtonsByNumberAreTheSwitches) {
    int wheel = virtual_wheel_attach("Test Wheel", 3, 4);
    ASSERT_GE(wheel, 0) << SDL_GetError();
    pads_init();
    SDL_Joystick* j = slot_joystick(0);
    ASSERT_NE(j, nullptr);
    const struct {
        int service, start, button;
        int byte0, byte1;
    } cases[] = {
        {0, 3, 0, 4, 0},
        {0, 3, 3, 0, 1},
        {-1, -1, 0, 0, 0},
    };
    for (const auto& c : cases) {
        joy_map.service = c.service;
        joy_map.start = c.start;
        SDL_JoystickSetVirtualButton(j, c.button, 1);
        frame();
        EXPECT_EQ(commsram[CR_SWITCH_BYTE0], c.byte0) << c.button;
        EXPECT_EQ(commsram[CR_SWITCH_BYTE1], c.byte1) << c.button;
        SDL_JoystickSetVirtualButton(j, c.button, 0);
        frame();
    }
}

TEST_F(HostInput, PedalKeyClimbsEightAndFallsSix) {
    pads_init();
    auto level = [] { return input.pedal_level; };
    hold(CONTROL_PEDAL, true);
    EXPECT_EQ(over_frames(17, level),
              (std::vector<int>{8, 16, 24, 32, 40, 48, 56, 64, 72, 80, 88, 96, 104, 112, 120, 127, 127}));
    hold(CONTROL_PEDAL, false);
    EXPECT_EQ(over_frames(3, level), (std::vector<int>{121, 115, 109}));
}

TEST_F(HostInput, PedalCounterStepsAndWrapsWithoutABreak) {
    EXPECT_EQ(pedal_step(127), 710648u);
    EXPECT_EQ(pedal_step(1), 65536000000ull / (100750ull * 60));
    EXPECT_EQ(pedal_step(0), 0u);

    // At level 127 from just below the wrap: the board's delta of each frame is the
    // counter's own step, across 65535 -> 0 too.
    input.pedal_request = 127;
    input.pedal_counter = 65500;
    pedal_emulate();
    encoder_counters_update();
    uint64_t fraction = input.pedal_fraction;
    for (int i = 0; i < 8; i++) {
        uint32_t before = input.pedal_counter;
        uint64_t sum = fraction + 710648;
        pedal_emulate();
        encoder_counters_update();
        fraction = sum & 0xFFFF;
        EXPECT_EQ(input.pedal_counter, (before + (sum >> 16)) & 0xFFFF);
        EXPECT_EQ(w_cell(W_PEDAL_DELTA), int32_t(sum >> 16));
        EXPECT_EQ(commsram[CR_PEDAL_COUNTER] << 8 | commsram[CR_PEDAL_COUNTER + 1], int(input.pedal_counter));
    }
    EXPECT_LT(input.pedal_counter, 65500u);  // wrapped

    input.pedal_request = 0;
    input.pedal_level = 0;
    uint32_t still = input.pedal_counter;
    pedal_emulate();
    EXPECT_EQ(input.pedal_counter, still);
}

// A request above the top level counts as the top level: the same level and the same
// counter step as 127.
TEST_F(HostInput, PedalRequestAboveTheTopIsTheTop) {
    for (int request : {128, 200, 100000}) {
        SCOPED_TRACE(request);
        input.pedal_request = request;
        input.pedal_counter = 0;
        input.pedal_fraction = 0;
        pedal_emulate();
        EXPECT_EQ(input.pedal_level, PEDAL_LEVEL_MAX);
        EXPECT_EQ(input.pedal_fraction, pedal_step(PEDAL_LEVEL_MAX) & 0xFFFF);
        EXPECT_EQ(input.pedal_counter, pedal_step(PEDAL_LEVEL_MAX) >> 16);
    }
}

// SKYVOLTA_PEDALDBG (set, not beginning with '0'): a [PEDAL] line on every 60th frame,
// frame 0 included, with the level, the counter and the game's pedal and speed cells.
TEST_F(HostInput, PedalLogLinesEverySixtyFrames) {
    auto line = [](uint32_t frame, uint64_t steps) {
        char text[160];
        snprintf(text, sizeof text,
                 "[PEDAL] f%u level=64 ctr=%u W[0x2C04]=-3 W[0x0D80]=77 W[0x0D48]=2304 enc_rpm=0.0\n", frame,
                 unsigned((steps * pedal_step(64)) >> 16) & 0xFFFF);
        return std::string(text);
    };
    const struct {
        const char* env;
        bool logs;
    } rows[] = {{"env -u SKYVOLTA_PEDALDBG", false}, {"SKYVOLTA_PEDALDBG=", true},  {"SKYVOLTA_PEDALDBG=0", false},
                {"SKYVOLTA_PEDALDBG=07", false},      {"SKYVOLTA_PEDALDBG=1", true}, {"SKYVOLTA_PEDALDBG=x", true}};
    for (const auto& r : rows) {
        std::string out;
        EXPECT_EQ(test_child_run(r.env, "HostInputChild.PedalOverTwoSeconds", &out), 0) << r.env << "\n" << out;
        EXPECT_EQ(count_of(out, "[PEDAL]"), r.logs ? 3 : 0) << r.env << "\n" << out;
        if (!r.logs) continue;
        EXPECT_NE(out.find(line(0, 1) + line(60, 61) + line(120, 121)), std::string::npos) << r.env << "\n" << out;
    }
}

class HostInputChild : public HostInput {};

// Frames 0 to 121 at level 64, with the cells the log shows set.
TEST_F(HostInputChild, PedalOverTwoSeconds) {
    if (!test_child()) GTEST_SKIP() << "run by HostInput.PedalLogLinesEverySixtyFrames";
    w_cell_set(W_PEDAL_DELTA, -3);
    w_cell_set(W_CRANK_RATE, 77);
    w_cell_set(W_PLAYER_SPEED, 2304);
    input.pedal_request = 64;
    for (host_frame = 0; host_frame <= 121; host_frame++) pedal_emulate();
    fflush(stdout);
}

TEST_F(HostInput, TriggerAndRawPedalRequestALevel) {
    int pad = virtual_pad_attach("Test Pad");
    int wheel = virtual_wheel_attach("Test Wheel", 3, 4);
    ASSERT_GE(wheel, 0) << SDL_GetError();
    ASSERT_GE(pad, 0) << SDL_GetError();
    pads_init();
    SDL_Joystick* stick = slot_joystick(0);
    SDL_Joystick* raw = slot_joystick(1);
    const struct {
        int trigger, raw;
        bool half, invert;
        int level;
        int axis = 2;
    } cases[] = {
        {-32768, -32768, false, false, 0},  // both at rest
        {32767, -32768, false, false, 127},
        {-32768, 32767, false, false, 127},
        {-32768, 0, false, false, 61},      // full-range axis half way: (0.5 - 0.03) / 0.97
        {-32768, 0, true, false, 0},        // half range: 0 is rest
        {-32768, -32768, true, true, 127},  // half range inverted: below 0 is full
        {-32768, 32767, false, true, 0},
        {-32768, 3893, true, false, 0},     // 2999 of 32767: rest
        {-32768, 3894, true, false, 11},    // 3001: the least that counts
        {-32768, 3895, true, false, 11},
        {-32768, 0, false, false, 61, 0},   // the pedal on the first axis
    };
    for (const auto& c : cases) {
        joy_map.pedal = {c.axis, c.invert, c.half};
        SDL_JoystickSetVirtualAxis(stick, SDL_CONTROLLER_AXIS_TRIGGERRIGHT, Sint16(c.trigger));
        SDL_JoystickSetVirtualAxis(raw, c.axis, Sint16(c.raw));
        frame();
        EXPECT_EQ(input.pedal_request, c.level) << c.trigger << " " << c.raw << " half " << c.half;
    }
}

TEST_F(HostInput, HotPlugFillsAndFreesSlots) {
    testing::internal::CaptureStdout();
    pads_init();
    int pad = virtual_pad_attach("Test Pad");
    int wheel = virtual_wheel_attach("Test Wheel", 3, 4);
    ASSERT_GE(pad, 0);
    ASSERT_GE(wheel, 0);
    frame();
    SDL_JoystickID pad_id = pad_slots[0].id;
    ASSERT_TRUE(SDL_JoystickDetachVirtual(pad) == 0);
    frame();
    int again = virtual_pad_attach("Test Pad");  // plugged in again
    ASSERT_GE(again, 0);
    frame();
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "  [PAD] 0: Test Pad\n"
              "  [JOY] 1: Test Wheel (3 axes, 4 buttons) -- mapped by number, see --joytest\n"
              "  [PAD] 0 removed\n"
              "  [PAD] 0: Test Pad\n");
    EXPECT_NE(pad_slots[0].id, pad_id);
    EXPECT_NE(pad_slots[1].joystick, nullptr);
    // Four slots: a fifth device waits outside them.
    testing::internal::CaptureStdout();
    for (int k = 0; k < 3; k++) ASSERT_GE(virtual_pad_attach("Test Pad"), 0);
    frame();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "  [PAD] 2: Test Pad\n  [PAD] 3: Test Pad\n");
}

// The encoder's joystick source sees every event first: its axis counts, and the device's
// removal frees both its slot and the encoder's binding.
TEST_F(HostInput, TheEncoderSeesTheDevicesEventsAndItsRemoval) {
    int wheel = virtual_wheel_attach("Test Wheel", 3, 4);
    ASSERT_GE(wheel, 0) << SDL_GetError();
    encoder_init(true);  // a windowed run's encoder: a headless one has no source
    ASSERT_TRUE(joy_setting_apply("enc_source", "joy_axis"));
    ASSERT_TRUE(joy_setting_apply("enc_joy_axis", "1"));
    testing::internal::CaptureStdout();
    pads_init();
    ASSERT_NE(pad_slots[0].joystick, nullptr);
    const SDL_JoystickID id = pad_slots[0].id;
    for (int value : {32767, -32768}) {  // binds at the top, then one count forward across the wrap
        SDL_Event e{};
        e.type = SDL_JOYAXISMOTION;
        e.jaxis.which = id;
        e.jaxis.axis = 1;
        e.jaxis.value = Sint16(value);
        ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
        frame();
    }
    EXPECT_EQ(encoder.bound, id);
    EXPECT_EQ(encoder.net_count, 1);
    ASSERT_EQ(SDL_JoystickDetachVirtual(wheel), 0) << SDL_GetError();
    frame();
    EXPECT_EQ(encoder.bound, -1);
    EXPECT_EQ(pad_slots[0].joystick, nullptr);
    const std::string said = testing::internal::GetCapturedStdout();
    expect_lines_in_order(said, {"  [ENC] encoder device removed\n", "  [JOY] 0 removed\n"});
}

// A raw joystick brings no controller event with it: its own arrival opens it.
TEST_F(HostInput, ARawJoystickPluggedInAloneIsOpened) {
    pads_init();
    frame();
    testing::internal::CaptureStdout();
    int wheel = virtual_wheel_attach("Test Wheel", 3, 4);
    ASSERT_GE(wheel, 0) << SDL_GetError();
    frame();
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "  [JOY] 0: Test Wheel (3 axes, 4 buttons) -- mapped by number, see --joytest\n");
    EXPECT_NE(pad_slots[0].joystick, nullptr);
}

TEST_F(HostInput, AMappingFileMakesTheWheelAController) {
    std::string dir = temp_dir_make("pads");
    char old[4096];
    ASSERT_EQ(getcwd(old, sizeof old), old);
    ASSERT_EQ(chdir(dir.c_str()), 0);
    int wheel = virtual_wheel_attach("Test Wheel", 3, 4);
    ASSERT_GE(wheel, 0);
    // A file that maps nothing says nothing; the wheel stays a raw joystick.
    const struct {
        std::string text;
        const char* shown;
        bool controller;
    } cases[] = {
        {"# no mappings here\n", "  [JOY] 0: Test Wheel (3 axes, 4 buttons) -- mapped by number, see --joytest\n", false},
        {virtual_guid(wheel) + ",Test Wheel,a:b0,b:b1,leftx:a0,righttrigger:a2,platform:Linux,\n",
         "  [PAD] extra pad mappings from gamecontrollerdb.txt\n  [PAD] 0: Test Wheel\n", true},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(file_write("gamecontrollerdb.txt", std::vector<uint8_t>(c.text.begin(), c.text.end())));
        testing::internal::CaptureStdout();
        pads_init();
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.shown);
        EXPECT_EQ(pad_slots[0].controller != nullptr, c.controller);
        slots_close_all();
    }
    // A FIFO where the file should be is refused at once: an open of it would wait for a
    // writer forever (the alarm ends the program instead).
    ASSERT_EQ(unlink("gamecontrollerdb.txt"), 0);
    ASSERT_EQ(mkfifo("gamecontrollerdb.txt", 0644), 0);
    alarm(20);
    testing::internal::CaptureStderr();
    pads_init();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "[PAD] gamecontrollerdb.txt is not a file\n");
    alarm(0);
    slots_close_all();
    EXPECT_EQ(chdir(old), 0);
    temp_dir_remove(dir);
}

TEST_F(HostInput, PauseViewTurnsAndZoomsWithinItsLimits) {
    pads_init();
    const struct {
        std::vector<int> held;
        double yaw, pitch, distance;       // before
        double yaw_after, pitch_after, distance_after;
    } cases[] = {
        {{}, 10, 10, 10, 10, 10, 10},
        {{key_bindings[CONTROL_STEER_RIGHT]}, 179, 0, 0, -179, 0, 0},  // wrapped once
        {{key_bindings[CONTROL_STEER_LEFT]}, -179, 0, 0, 179, 0, 0},   // and the other way
        {{key_bindings[CONTROL_STEER_LEFT], key_bindings[CONTROL_STEER_RIGHT]}, 30, 0, 0, 30, 0, 0},
        {{key_bindings[CONTROL_LEAN_DOWN]}, 0, 84, 0, 0, 85, 0},
        {{key_bindings[CONTROL_LEAN_UP]}, 0, -80, 0, 0, -82, 0},
        {{SDL_SCANCODE_MINUS}, 0, 0, 59900, 0, 0, 60000},
        {{SDL_SCANCODE_PAGEUP, SDL_SCANCODE_KP_PLUS}, 0, 0, -8900, 0, 0, -9000},
        {{SDL_SCANCODE_EQUALS}, 0, 0, 1000, 0, 0, 750},
        // Each zoom key alone moves the view a step: they are alternatives, not a chord.
        {{SDL_SCANCODE_KP_PLUS}, 0, 0, 1000, 0, 0, 750},
        {{SDL_SCANCODE_PAGEUP}, 0, 0, 1000, 0, 0, 750},
        {{SDL_SCANCODE_KP_MINUS}, 0, 0, 1000, 0, 0, 1250},
        {{SDL_SCANCODE_PAGEDOWN}, 0, 0, 1000, 0, 0, 1250},
    };
    for (const auto& c : cases) {
        memset(keys, 0, sizeof keys);
        for (int k : c.held) keys[k] = true;
        pause_view.yaw = c.yaw, pause_view.pitch = c.pitch, pause_view.distance = c.distance;
        pause_view_move(2, 250);
        EXPECT_DOUBLE_EQ(pause_view.yaw, c.yaw_after) << c.held.size();
        EXPECT_DOUBLE_EQ(pause_view.pitch, c.pitch_after);
        EXPECT_DOUBLE_EQ(pause_view.distance, c.distance_after);
    }
    pause_view_offsets_clear();
    EXPECT_EQ(pause_view.yaw + pause_view.pitch + pause_view.distance, 0.0);
}

// A pad's left trigger draws the paused view out and its right trigger in, each by its
// share of a full pull, once it is past its rest of 3000; both pulled cancel. The raw
// values sweep the gamepad's 2999..3002 around that rest.
TEST_F(HostInput, PauseViewTriggersDrawTheViewOutAndIn) {
    int pad = virtual_pad_attach("Test Pad");
    ASSERT_GE(pad, 0) << SDL_GetError();
    pads_init();
    SDL_Joystick* stick = slot_joystick(0);
    SDL_GameController* controller = pad_slots[0].controller;
    ASSERT_NE(controller, nullptr);
    auto pull = [&](SDL_GameControllerAxis axis, int raw) {
        SDL_JoystickSetVirtualAxis(stick, axis, Sint16(raw));
        frame();
        return SDL_GameControllerGetAxis(controller, axis);
    };
    for (SDL_GameControllerAxis axis : {SDL_CONTROLLER_AXIS_TRIGGERLEFT, SDL_CONTROLLER_AXIS_TRIGGERRIGHT})
        pull(axis, -32768);  // a virtual axis starts at 0, a trigger half pulled
    bool at_rest = false, past_rest = false;
    for (SDL_GameControllerAxis axis : {SDL_CONTROLLER_AXIS_TRIGGERLEFT, SDL_CONTROLLER_AXIS_TRIGGERRIGHT}) {
        const double sign = axis == SDL_CONTROLLER_AXIS_TRIGGERLEFT ? 1 : -1;
        for (int raw = -26770; raw <= -26762; raw++) {
            const int value = pull(axis, raw);
            at_rest |= value == 3000;
            past_rest |= value == 3001;
            pause_view_offsets_clear();
            pause_view_move(2, 250);
            EXPECT_DOUBLE_EQ(pause_view.distance, value > 3000 ? sign * 250 * value / 32767.0 : 0) << raw;
        }
        pull(axis, 32767);
        pause_view_offsets_clear();
        pause_view_move(2, 250);
        EXPECT_DOUBLE_EQ(pause_view.distance, sign * 250);
        pull(axis, -32768);
    }
    EXPECT_TRUE(at_rest && past_rest);  // the sweep reached both sides of the rest
    pull(SDL_CONTROLLER_AXIS_TRIGGERLEFT, 32767);
    pull(SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 32767);
    pause_view_offsets_clear();
    pause_view_move(2, 250);
    EXPECT_DOUBLE_EQ(pause_view.distance, 0);
    pause_view_offsets_clear();
}

TEST_F(HostInput, StartUpValuesAndOwnedHandleCells) {
    memset(commsram + 0x7D00, 0xAA, 0x20);
    pads_init();
    EXPECT_EQ(commsram[0x7D01], 0);
    EXPECT_EQ(commsram[CR_SWITCH_BYTE0], 0);
    EXPECT_EQ(commsram[CR_SWITCH_BYTE1], 0);
    for (uint32_t w = 0; w < 4; w++)
        EXPECT_EQ(commsram[CR_ANALOG_WORDS + 2 * w] << 8 | commsram[CR_ANALOG_WORDS + 2 * w + 1], 511) << w;

    // The frame step's import leaves what the host wrote in the handle cells.
    input_update();
    set_analog_inputs(300, 700);
    memset(wram_bytes + W_HANDLE_TURN, 0x55, 4);
    memset(wram_bytes + W_HANDLE_CENTRE_TURN, 0x55, 4);
    wram_import();
    EXPECT_EQ(w_cell(W_HANDLE_TURN), 300);
    EXPECT_EQ(w_cell(W_HANDLE_PITCH), 700);
    EXPECT_EQ(w_cell(W_HANDLE_CENTRE_TURN), 511);
    EXPECT_EQ(commsram[CR_ANALOG_WORDS] << 8 | commsram[CR_ANALOG_WORDS + 1], 300);
    EXPECT_EQ(commsram[CR_ANALOG_WORDS + 2] << 8 | commsram[CR_ANALOG_WORDS + 3], 700);

    // The next frame's handle starts from the values set: with no key held each comes
    // back toward the centre by one key step.
    input_update();
    EXPECT_EQ(w_cell(W_HANDLE_TURN), 300 + input.key_step);
    EXPECT_EQ(w_cell(W_HANDLE_PITCH), 700 - input.key_step);
}

// --joytest lists the first 16 devices, each as a gamepad (a mapping file's too) or a raw
// joystick, then prints axes near rest or far out (below 300 or above 4000 either way),
// button presses and hats until a quit. It ends SDL: the case runs in a child.
TEST_F(HostInput, JoytestListsSixteenDevicesAndTheirEvents) {
    std::string out;
    EXPECT_EQ(test_child_run("", "HostInputChild.JoytestOverVirtualDevices", &out), 0) << out;
}

TEST_F(HostInputChild, JoytestOverVirtualDevices) {
    if (!test_child()) GTEST_SKIP() << "run by HostInput.JoytestListsSixteenDevicesAndTheirEvents";
    const std::string dir = temp_dir_make("joytest");
    ASSERT_EQ(chdir(dir.c_str()), 0);
    ASSERT_GE(virtual_pad_attach("Test Pad"), 0) << SDL_GetError();
    int wheel = virtual_wheel_attach("Test Wheel", 3, 4);
    ASSERT_GE(wheel, 0) << SDL_GetError();
    const std::string mapping = virtual_guid(wheel) + ",Test Wheel,a:b0,b:b1,leftx:a0,platform:Linux,\n";
    ASSERT_TRUE(file_write("gamecontrollerdb.txt", std::vector<uint8_t>(mapping.begin(), mapping.end())));
    for (int i = 0; i < 15; i++) ASSERT_GE(virtual_stick_attach("Test Stick", 2, 1), 0) << SDL_GetError();
    auto push = [](SDL_Event e) { ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError(); };
    for (int v : {299, 300, 4000, 4001, -299, -300, -4000, -4001}) {
        SDL_Event e{};
        e.type = SDL_JOYAXISMOTION;
        e.jaxis.which = 2;
        e.jaxis.axis = 1;
        e.jaxis.value = Sint16(v);
        push(e);
    }
    SDL_Event e{};
    e.type = SDL_JOYBUTTONDOWN;
    e.jbutton.which = 3;
    e.jbutton.button = 5;
    push(e);
    e.type = SDL_JOYBUTTONUP;
    push(e);
    e = SDL_Event{};
    e.type = SDL_JOYHATMOTION;
    e.jhat.which = 4;
    e.jhat.value = SDL_HAT_LEFT;
    push(e);
    e = SDL_Event{};
    e.type = SDL_QUIT;
    push(e);
    run_flag = 1;
    testing::internal::CaptureStdout();
    EXPECT_EQ(joytest_run(), 0);
    const std::string said = testing::internal::GetCapturedStdout();
    std::string want = "17 device(s). Move every axis and press every button; Ctrl-C to stop.\n"
                       "  0: Test Pad -- GAMEPAD (standard layout, no mapping needed), 6 axes, 21 buttons, 0 hats\n"
                       "  1: Test Wheel -- GAMEPAD (standard layout, no mapping needed), 3 axes, 4 buttons, 0 hats\n";
    for (int i = 2; i < 16; i++)
        want += "  " + std::to_string(i) + ": Test Stick -- RAW joystick (map by number), 2 axes, 1 buttons, 0 hats\n";
    want += "dev 2  axis 1 =    299\n"
            "dev 2  axis 1 =   4001\n"
            "dev 2  axis 1 =   -299\n"
            "dev 2  axis 1 =  -4001\n"
            "dev 3  button 5 down\n"
            "dev 4  hat 0 = 8\n";
    EXPECT_EQ(said, want);
    EXPECT_EQ(SDL_WasInit(SDL_INIT_EVERYTHING), 0u) << "the tool ends SDL";
    ASSERT_EQ(chdir("/"), 0);
    temp_dir_remove(dir);
}

}  // namespace
