/*
 * Tests the board's input updates: switch edges read from comms RAM bytes, handle directions and
 * their repeat timing, the two host switches set from environment variables, analog word copies,
 * encoder deltas, the latch reset, and the switch ports' press, repeat, release and double-press
 * bits. Each test sets inputs through comms RAM, work-RAM cells or program ROM bytes, calls one
 * update per simulated frame and checks the cells it fills. The fixture centres the handle and
 * reads it once, so every test starts with no direction held. It also turns the edge fix on before
 * and after each test, because that flag is global.
 */
#include "board/inputs.h"

#include "board/wram_cell.h"
#include "tests/board/board_fixture.h"
#include "tests/support/synth_rom_tables.h"

#include <cstdlib>
#include <vector>

namespace {

// Stores a 16-bit word high byte first, so 0xFFFE becomes the bytes 0xFF, 0xFE.
void commsram_word(uint32_t offset, uint32_t v) {
    commsram[offset] = uint8_t(v >> 8);
    commsram[offset + 1] = uint8_t(v);
}

class InputsTest : public BoardTest {
protected:
    // The centre cells and the handle are both set to 511 and read once, so a handle move made in
    // a test is new and gets reported.
    void SetUp() override {
        BoardTest::SetUp();
        edge_fix_enabled = true;
        w_cell_set(W_HANDLE_CENTRE_TURN, 511);
        w_cell_set(W_HANDLE_CENTRE_PITCH, 511);
        handle(511, 511);
        analog_inputs_read();
    }
    // One test turns the edge fix off and another sets it from the environment; restoring it here
    // stops that leaking into later tests.
    void TearDown() override { edge_fix_enabled = true; }
    static void handle(int turn, int pitch) {
        w_cell_set(W_HANDLE_TURN, turn);
        w_cell_set(W_HANDLE_PITCH, pitch);
    }
    // W_DIRECTION holds the held direction bits in its top 16 bits and the newly reported ones in
    // its low 16.
    static uint32_t direction_bits() { return uint32_t(w_cell(W_DIRECTION)) >> 16; }
    static uint32_t reported() { return uint32_t(w_cell(W_DIRECTION)) & 0xFFFF; }
    static uint32_t repeated() { return uint32_t(w_cell(W_DIRECTION_REPEAT)) >> 16; }
};

// Each edge is the bits set this frame that were clear the frame before. For example, 0x05 after
// 0x01 gives 0x04, and 0x0D after 0x04 gives 0x09. Holding a bit gives no edge on later frames.
TEST_F(InputsTest, SwitchBytesGiveEdgesOnlyOnTheFrameABitRises) {
    struct frame {
        uint8_t byte0, byte1;
        int32_t edge0, edge1;
    };
    // Coin held over three frames, released, pressed again; start with service beside it.
    const frame frames[] = {{0x01, 0x00, 0x01, 0x00}, {0x01, 0x01, 0x00, 0x01}, {0x05, 0x01, 0x04, 0x00},
                            {0x04, 0x00, 0x00, 0x00}, {0x0D, 0x01, 0x09, 0x01}, {0x00, 0x00, 0x00, 0x00}};
    for (const frame& f : frames) {
        commsram[CR_SWITCH_BYTE0] = f.byte0;
        commsram[CR_SWITCH_BYTE1] = f.byte1;
        switch_edges_update();
        EXPECT_EQ(w_cell(W_COIN_SWITCH), f.byte0);
        EXPECT_EQ(w_cell(W_START_SWITCH), f.byte1);
        EXPECT_EQ(w_cell(W_COIN_EDGE), f.edge0) << "byte0 " << int(f.byte0);
        EXPECT_EQ(w_cell(W_START_EDGE), f.edge1) << "byte1 " << int(f.byte1);
    }
}

// With the centre at 511, a turn direction appears at 640 or above and at 382 or below. A pitch
// direction appears at 704 or above and at 318 or below. Diagonals get codes 1 to 4, and the
// extreme int32 readings act like a far low turn with a high pitch.
TEST_F(InputsTest, HandleDirectionsAtTheirThresholds) {
    struct reading {
        int turn, pitch;
        uint32_t bits;
        int32_t diagonal;
    };
    const reading readings[] = {
        {639, 511, 0, 0},
        {640, 511, DIR_TURN_HIGH, 0},
        {383, 511, 0, 0},
        {382, 511, DIR_TURN_LOW, 0},
        {511, 319, 0, 0},
        {511, 318, DIR_PITCH_LOW, 0},
        {511, 703, 0, 0},
        {511, 704, DIR_PITCH_HIGH, 0},
        {100, 100, DIR_TURN_LOW | DIR_PITCH_LOW, 1},
        {100, 900, DIR_TURN_LOW | DIR_PITCH_HIGH, 2},
        {900, 100, DIR_TURN_HIGH | DIR_PITCH_LOW, 3},
        {900, 900, DIR_TURN_HIGH | DIR_PITCH_HIGH, 4},
        {INT32_MIN, INT32_MAX, DIR_TURN_LOW | DIR_PITCH_HIGH, 2},
    };
    for (const reading& r : readings) {
        // Centring the handle before each reading makes the reading a fresh direction, so it is
        // reported as well as held.
        handle(511, 511);
        analog_inputs_read();
        handle(r.turn, r.pitch);
        analog_inputs_read();
        EXPECT_EQ(direction_bits(), r.bits) << r.turn << "," << r.pitch;
        EXPECT_EQ(reported(), r.bits) << "a new direction is reported";
        EXPECT_EQ(w_cell(W_DIAGONAL_CODE), r.diagonal) << r.turn << "," << r.pitch;
    }
}

// A held direction repeats on its first frame, then on frame 21, then every 10 frames. It is
// reported only on that first frame.
TEST_F(InputsTest, HeldDirectionReportsOnceThenRepeatsOnFrame21AndEvery10th) {
    std::vector<int> reports, repeats;
    handle(900, 511);
    for (int frame = 0; frame < 60; frame++) {
        analog_inputs_read();
        if (reported()) reports.push_back(frame);
        if (repeated()) repeats.push_back(frame);
        // The low half of the repeat word mirrors the reported bits on every frame.
        EXPECT_EQ(uint32_t(w_cell(W_DIRECTION_REPEAT)) & 0xFFFF, reported());
    }
    EXPECT_EQ(reports, std::vector<int>({0}));
    EXPECT_EQ(repeats, std::vector<int>({0, 21, 31, 41, 51}));

    // Letting go and pressing again starts the count afresh.
    handle(511, 511);
    // Reading the handle once while it is centred clears the hold, so the next press counts from
    // zero.
    analog_inputs_read();
    handle(511, 100);
    repeats.clear();
    for (int frame = 0; frame < 25; frame++) {
        analog_inputs_read();
        if (repeated()) repeats.push_back(frame);
    }
    EXPECT_EQ(repeats, std::vector<int>({0, 21}));
}

// A hold count stops at its limit instead of wrapping negative: a direction held that long
// still repeats every 10th frame.
TEST_F(InputsTest, AHoldAtItsLimitKeepsRepeating) {
    handle(900, 511);
    analog_inputs_read();
    // The hold count is set one below its limit. The next frame takes it to INT32_MAX and it stays
    // there, while repeats still fall 10 frames apart.
    w_cell_set(W_DIRECTION_HOLD, INT32_MAX - 1);
    std::vector<int> repeats;
    for (int frame = 1; frame <= 25; frame++) {
        analog_inputs_read();
        if (repeated()) repeats.push_back(frame);
    }
    EXPECT_EQ(w_cell(W_DIRECTION_HOLD), INT32_MAX);
    EXPECT_EQ(repeats, std::vector<int>({1, 11, 21}));
}

TEST_F(InputsTest, WithoutTheEdgeSwitchHeldDirectionsAreReported) {
    // With the edge fix off, nothing is reported on the frame the handle first moves. The
    // direction is reported from the second frame it is held.
    edge_fix_enabled = false;
    handle(900, 511);
    analog_inputs_read();
    EXPECT_EQ(reported(), 0u) << "first frame: not yet held";
    analog_inputs_read();
    EXPECT_EQ(reported(), DIR_TURN_HIGH);
}

// The two host switches are on unless their variable is set, to any value: the start-up
// read follows the environment of its call.
TEST_F(InputsTest, HostSwitchesAreOnUnlessTheirVariableIsSet) {
    // A null value means the variable is unset. Any set value, even an empty string or "0", turns
    // that switch off.
    const struct {
        const char *no_menu_stick, *no_edge_fix;  // null: unset
        bool menu_stick, edge_fix;
    } rows[] = {
        {nullptr, nullptr, true, true},
        {"", nullptr, false, true},
        {nullptr, "0", true, false},
        {"1", "", false, false},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(testing::Message() << (r.no_menu_stick ? r.no_menu_stick : "unset") << " / "
                                        << (r.no_edge_fix ? r.no_edge_fix : "unset"));
        // Each flag starts at the opposite of its expected value, so each row shows that the read
        // writes both flags.
        menu_stick_enabled = !r.menu_stick;
        edge_fix_enabled = !r.edge_fix;
        unsetenv("SKYVOLTA_NO_MENUSTICK");
        unsetenv("SKYVOLTA_NO_EDGEFIX");
        if (r.no_menu_stick) setenv("SKYVOLTA_NO_MENUSTICK", r.no_menu_stick, 1);
        if (r.no_edge_fix) setenv("SKYVOLTA_NO_EDGEFIX", r.no_edge_fix, 1);
        input_switches_read();
        EXPECT_EQ(menu_stick_enabled, r.menu_stick);
        EXPECT_EQ(edge_fix_enabled, r.edge_fix);
    }
    // The variables are cleared and the menu stick flag is restored here; TearDown restores the
    // edge fix.
    unsetenv("SKYVOLTA_NO_MENUSTICK");
    unsetenv("SKYVOLTA_NO_EDGEFIX");
    menu_stick_enabled = true;
}

// Eight words are placed in comms RAM, and word 3 is 0xFFFE. Words 2 to 7 land two apart from
// 0x2BCC, so word 7 reaches 0x2BD6. Word 3 arrives as -2. Words 0 and 1 are not copied, so the
// turn and pitch cells keep the 600 and 400 the test wrote.
TEST_F(InputsTest, AnalogWordsTwoToSevenAreSignExtendedAndTurnPitchLeftToTheHost) {
    for (uint32_t k = 0; k < 8; k++) commsram_word(CR_ANALOG_WORDS + 2 * k, k == 3 ? 0xFFFE : 0x100 + k);
    handle(600, 400);
    analog_inputs_read();
    EXPECT_EQ(w_cell(W_HANDLE_TURN), 600);
    EXPECT_EQ(w_cell(W_HANDLE_PITCH), 400);
    EXPECT_EQ(w_cell(0x2BCC), 0x102);
    EXPECT_EQ(w_cell(0x2BCE), -2);
    EXPECT_EQ(w_cell(0x2BD6), 0x107);
}

// A delta is the short way between two 16-bit readings, across either wrap. For example, 65530 to
// 5 gives 11 across 65536, and 32760 to 3 gives 11 across 32768. A 512-count step keeps its sign
// either way.
TEST_F(InputsTest, EncoderDeltasTakeTheShortWayRoundBothWraps) {
    struct step {
        uint32_t last, now;
        int32_t delta;
    };
    const step steps[] = {{65530, 5, 11}, {32760, 3, 11}, {5, 65530, -11}, {3, 32760, -11},
                          {1000, 1512, 512}, {1000, 488, -512}, {1000, 1000, 0}, {100, 90, -10}};
    for (const step& s : steps) {
        // The first update records s.last as the previous reading; the second update's delta is
        // then measured from it.
        commsram_word(CR_PEDAL_COUNTER, s.last);
        commsram_word(CR_ENCODER_A, s.last);
        encoder_counters_update();
        int32_t before = w_cell(W_PEDAL_DELTA);
        commsram_word(CR_PEDAL_COUNTER, s.now);
        commsram_word(CR_ENCODER_A, s.now);
        encoder_counters_update();
        EXPECT_EQ(w_cell(W_PEDAL_DELTA), s.delta) << s.last << " -> " << s.now;
        EXPECT_EQ(w_cell(W_ENCODER_A_DELTA), s.delta) << s.last << " -> " << s.now;
        // Each update moves the old pedal delta to W_PREV_PEDAL_DELTA. The history word packs the
        // last reading in its top half and the current one in its low half.
        EXPECT_EQ(w_cell(W_PREV_PEDAL_DELTA), before);
        EXPECT_EQ(uint32_t(w_cell(W_PEDAL_HISTORY)), s.last << 16 | s.now);
    }
}

TEST_F(InputsTest, LatchResetMarksTheLatchAndTheCommsByte) {
    // The reset sets the latch cell to 1 and comms byte 0x7E82 to 0xFF.
    input_latch_reset();
    EXPECT_EQ(w_cell(W_INPUT_LATCH), 1);
    EXPECT_EQ(commsram[0x7E82], 0xFF);
}

TEST_F(InputsTest, SwitchPortsNoDeviceFeedsReadAsReleased) {
    // The words after the second port's record belong to others: there are two ports.
    const uint32_t after = W_SWITCH_PORT0 + 2 * SWITCH_PORT_STRIDE;
    // The words after the two port records are filled with 0x5A5, to show that updates write only
    // the two records.
    for (uint32_t x = after; x < after + SWITCH_PORT_STRIDE; x += 2) w_cell_set(x, 0x5A5);
    for (int frame = 0; frame < 30; frame++) {
        switch_repeat_update();
        for (uint32_t p = 0; p < 2; p++)
            for (uint32_t field : {SP_CURRENT, SP_PRESSED, SP_REPEAT, SP_DOUBLE})
                EXPECT_EQ(w_cell(W_SWITCH_PORT0 + p * SWITCH_PORT_STRIDE + field), 0) << "port " << p;
    }
    for (uint32_t x = after; x < after + SWITCH_PORT_STRIDE; x += 2) EXPECT_EQ(w_cell(x), 0x5A5) << std::hex << x;
    EXPECT_EQ(test_button_pressed(), 0);
}

TEST_F(InputsTest, SwitchPortBitsArePressedRepeatedAndReleased) {
    // Port 0 in aux RAM: the reset write leaves 0 there, so all twelve active-low
    // switches read as held.
    program_rom[0x3ABAA] = 0x00;
    program_rom[0x3ABAB] = 0xF8;
    program_rom[0x3ABAC] = 0x00;
    program_rom[0x3ABAD] = 0x00;
    // Held for 21 frames, the last one a frame into the next repeat's count.
    auto held_repeats = [] {
        std::vector<int> repeats;
        for (int frame = 0; frame < 21; frame++) {
            switch_repeat_update();
            EXPECT_EQ(w_cell(W_SWITCH_PORT0 + SP_CURRENT), 0xFFF);
            EXPECT_EQ(w_cell(W_SWITCH_PORT0 + SP_PRESSED), frame == 0 ? 0xFFF : 0);
            if (w_cell(W_SWITCH_PORT0 + SP_REPEAT)) repeats.push_back(frame);
            EXPECT_EQ(test_button_pressed(), frame == 0 ? 1 : 0);
        }
        return repeats;
    };
    // Held switches repeat on the press frame, after 13 more frames, then every 3. The test button
    // reports only on the press frame.
    bus_write8(0xF80000, 0xFF);  // whatever the port held before, the reset write clears it
    EXPECT_EQ(held_repeats(), std::vector<int>({0, 13, 16, 19}));
    // The port answers nothing again: every switch is released.
    program_rom[0x3ABAB] = 0x42;
    switch_repeat_update();
    EXPECT_EQ(w_cell(W_SWITCH_PORT0 + SP_CURRENT), 0);
    EXPECT_EQ(w_cell(W_SWITCH_PORT0 + SP_RELEASED), 0xFFF);
    // Held again, the repeats start over: the release dropped the count in progress.
    program_rom[0x3ABAB] = 0xF8;
    EXPECT_EQ(held_repeats(), std::vector<int>({0, 13, 16, 19}));
}

struct double_press_case {
    const char* name;
    int gap;            // frames from the first press to the second (released between)
    bool held_again;    // the same keys stay held after the second press, else released
    int frames_after;   // frames after the second press
    int32_t doubled;    // SP_DOUBLE then
};

// Second presses on frames 14 and 15 count as doubles, but frame 16 is too late. The second press
// must also be held for 12 frames, since 10 are not enough. A release clears the double bits.
TEST_F(InputsTest, SwitchPortDoublePressHeldPastTheRepeatDelaySetsTheDoubleBits) {
    const double_press_case cases[] = {
        {"second press on the 15th frame", 15, true, 11, 0xFFF},
        {"second press on the 14th frame", 14, true, 11, 0xFFF},
        {"second press on the 16th frame is too late", 16, true, 11, 0},
        {"held 10 frames: not yet", 2, true, 10, 0},
        {"held 12 frames", 2, true, 12, 0xFFF},
        {"released after the second press", 2, false, 11, 0},
    };
    // Port 0 in aux RAM (its bytes read 0 after the reset write: all twelve switches held)
    // or at an open-bus address (all released).
    auto keys = [](bool held) {
        program_rom[0x3ABAA] = 0x00;
        program_rom[0x3ABAB] = held ? 0xF8 : 0x42;
        program_rom[0x3ABAC] = 0x00;
        program_rom[0x3ABAD] = 0x00;
        switch_repeat_update();
    };
    for (const double_press_case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clearing the whole port record gives each case a fresh count and fresh history.
        for (uint32_t x = 0; x < SWITCH_PORT_STRIDE; x++) w_cell_set(W_SWITCH_PORT0 + x, 0);
        keys(true);
        // After the first press, gap - 1 release frames follow, so the second press falls on frame
        // gap.
        for (int frame = 1; frame < c.gap; frame++) keys(false);
        keys(true);
        ASSERT_EQ(w_cell(W_SWITCH_PORT0 + SP_PRESSED), 0xFFF);
        for (int frame = 0; frame < c.frames_after; frame++) keys(c.held_again);
        EXPECT_EQ(w_cell(W_SWITCH_PORT0 + SP_DOUBLE), c.doubled);
        keys(false);
        EXPECT_EQ(w_cell(W_SWITCH_PORT0 + SP_DOUBLE), 0) << "a release clears the double bits";
    }
}

// A rising start bit also reports the test button, but only on the frame it rises.
TEST_F(InputsTest, StartEdgeIsTheTestButton) {
    commsram[CR_SWITCH_BYTE1] = 1;
    switch_edges_update();
    EXPECT_EQ(test_button_pressed(), 1);
    switch_edges_update();
    EXPECT_EQ(test_button_pressed(), 0);
}

}  // namespace
