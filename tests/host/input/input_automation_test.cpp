// The automation switches that drive the inputs in unattended runs, and the menu-stick
// test drive.
#include "board/board_memory.h"
#include "board/bus.h"
#include "board/game_state_ram.h"
#include "board/inputs.h"
#include "board/wram.h"
#include "board/wram_cell.h"
#include "host/game_access/host_ram.h"
#include "host/input/input_automation.h"
#include "host/input/input_logs.h"
#include "host/input/input_update.h"
#include "tests/support/test_files.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <string>

namespace {

bool no_key_held(int) {
    return false;
}

void state_set(int32_t state, int32_t sub) {
    w_cell_set(W_GAME_STATE, state);
    w_cell_set(W_GAME_SUB_STATE, sub);
}

// A balloon record of the layout at table + 32 x (first + j), through the bus.
void balloon_set(uint32_t table, uint32_t first, int j, int32_t x, int32_t y, int32_t z) {
    uint32_t rec = table + BALLOON_RECORD_SIZE * (first + uint32_t(j));
    bus_write32(rec + 4, uint32_t(x));
    bus_write32(rec + 8, uint32_t(y));
    bus_write32(rec + 12, uint32_t(z));
}

class Automation : public testing::Test {
protected:
    void SetUp() override {
        board_memory_clear();
        key_held = no_key_held;
        input.steer = input.lean = ADC_CENTRE;
    }
    void TearDown() override { key_held = nullptr; }
};
using AutomationChild = Automation;

TEST_F(Automation, AutopilotSteersTowardTheNearestStandingBalloon) {
    const uint32_t table = 0xE20000, first = 2;
    bus_write32(WRAM_BASE + W_BALLOON_TABLE, table);
    bus_write16(WRAM_BASE + W_BALLOON_FIRST, first);
    for (int j = 0; j < BALLOONS_PER_LAYOUT; j++) balloon_set(table, first, j, 2900000, 0, 2900000);
    balloon_set(table, first, 5, 1000, 0, 1000);           // nearer, but taken
    bus_write16(WRAM_BASE + W_BALLOON_STATES + 2 * 5, 3);
    balloon_set(table, first, 7, 1000, 500000, 1000);      // too high
    balloon_set(table, first, 9, -1000, 0, 1000);          // x above 3,000,000 unsigned
    balloon_set(table, first, 11, 4000, 2000, 8000);       // the one
    const struct {
        uint32_t heading;
        double scale;
        int steer_gain, lean_gain;
        int steer, lean;
    } cases[] = {
        {0, 1.0, 1, 1, 191, 671},       // 26.6 degrees to the right: full right
        {0, 0.5, 1, 1, 322, 591},
        {0, 0.5, 1, 0, 322, 511},
        {0xF000, 1.0, 1, 1, 453, 671},  // heading 337.5 degrees: 4.1 degrees to the right
        {0xF000, 1.0, -2, 1, 626, 671},
    };
    for (const auto& c : cases) {
        w_cell_set(W_EASED_HEADING, int32_t(c.heading));
        autopilot_result r{};
        ASSERT_TRUE(autopilot_steer(c.steer_gain, c.lean_gain, c.scale, &r));
        EXPECT_EQ(r.target, 11);
        EXPECT_EQ(r.tx, 4000);
        EXPECT_EQ(r.steer, c.steer) << c.heading << " scale " << c.scale << " gain " << c.steer_gain;
        EXPECT_EQ(r.lean, c.lean) << c.heading << " scale " << c.scale;
        if (c.heading == 0xF000) {
            EXPECT_NEAR(r.angle_degrees, -4.07, 0.01);
        }
    }
}

// One standing balloon at a height at the band's edge or beside it, or straight behind,
// or at the edge of the coordinates a balloon can have (x up to 3,000,000) or past it.
TEST_F(Automation, AutopilotHeightBandAndABalloonStraightBehind) {
    const uint32_t table = 0xE20000;
    constexpr int NOT_CHECKED = -1;
    const struct {
        int32_t x, y, z;
        bool chosen;
        int steer;
    } cases[] = {
        {4000, -100001, 8000, false, 0}, {4000, -100000, 8000, true, 511}, {4000, -99999, 8000, true, 511},
        {4000, 399999, 8000, true, 511}, {4000, 400000, 8000, true, 511},  {4000, 400001, 8000, false, 0},
        {4000, 0, 1000, true, 191},  // straight behind: half a turn, counted to the right
        {3000000, 0, 8000, true, NOT_CHECKED}, {3000001, 0, 8000, false, 0},
        {4000, 0, 3000000, true, NOT_CHECKED}, {4000, 0, 3000001, false, 0},  // and so for z
    };
    for (const auto& c : cases) {
        board_memory_clear();
        bus_write32(WRAM_BASE + W_BALLOON_TABLE, table);
        for (int j = 1; j < BALLOONS_PER_LAYOUT; j++) bus_write16(WRAM_BASE + W_BALLOON_STATES + 2 * j, 1);
        w_cell_set(W_PLAYER_X, 4000);
        w_cell_set(W_PLAYER_Z, 2000);
        balloon_set(table, 0, 0, c.x, c.y, c.z);
        autopilot_result r{};
        EXPECT_EQ(autopilot_steer(1, 0, 1.0, &r), c.chosen) << c.x << " " << c.y;
        if (c.chosen && c.steer != NOT_CHECKED) {
            EXPECT_EQ(r.steer, c.steer) << c.y << " " << c.z;
            EXPECT_EQ(r.lean, 511);
        }
    }
}

// The table's address comes from work RAM: records that do not lie whole in work RAM
// are no candidates, wherever the address points.
TEST_F(Automation, AutopilotTakesOnlyRecordsInWorkRam) {
    const struct {
        uint32_t table, first;
        int target;  // -1: none
    } cases[] = {
        {0x00100000, 0, -1},      // program ROM
        {0xFFFFFFE0, 0, -1},      // wraps past the end of the address space
        {0xE3FFC0, 0, 0},         // records 0 and 1 fit, 2.. do not
        {0xE3FFC0, 2, -1},
        {0xE3FFE0, 0, 0},         // record 0 ends at the last byte of work RAM
        {0xDFFFE0, 0, 1},         // record 0 lies below work RAM
    };
    for (const auto& c : cases) {
        board_memory_clear();
        bus_write32(WRAM_BASE + W_BALLOON_TABLE, c.table);
        bus_write16(WRAM_BASE + W_BALLOON_FIRST, c.first);
        w_cell_set(W_PLAYER_X, 50);  // every record in work RAM reads (0, 0, 0)
        autopilot_result r{};
        EXPECT_EQ(autopilot_steer(1, 1, 1.0, &r), c.target >= 0) << std::hex << c.table;
        if (c.target >= 0) {
            EXPECT_EQ(r.target, c.target) << std::hex << c.table;
        }
    }
}

// Every switch is read once per process, at first use: the cases that set them run in a
// child with them set, and leave this process and the game runs it starts without them.
TEST_F(Automation, SwitchesDriveTheInputsOnTheirScreens) {
    std::string out;
    EXPECT_EQ(test_child_run("SKYVOLTA_TEST_ANALOG=-1,700 SKYVOLTA_TEST_PASS=1 SKYVOLTA_TEST_TIMER=77 "
                             "SKYVOLTA_TEST_STEER=10,100,3 SKYVOLTA_TEST_PEDAL=1 SKYVOLTA_TEST_MODE=2 "
                             "SKYVOLTA_TEST_STAGE=1 SKYVOLTA_TEST_GOTO=5@40 SKYVOLTA_TEST_ENDING=50 "
                             "SKYVOLTA_TEST_CONTINUE=1",
                             "AutomationChild.SwitchesDriveTheInputsOnTheirScreens", &out),
              0)
        << out;
}

TEST_F(Automation, MenuStickDriveAndLog) {
    std::string out;
    EXPECT_EQ(test_child_run("SKYVOLTA_TEST_MENUSTICK=2", "AutomationChild.MenuStickDriveAndLog", &out), 0) << out;
    EXPECT_EQ(test_child_run("SKYVOLTA_TEST_MENUSTICK=0", "AutomationChild.MenuStickLogOnly", &out), 0) << out;
}

// Each switch value at its bound or beside it, a child each: the handle, race timer and
// sub-state over the first two racing frames, with one standing balloon ahead and to the
// right and the handle let go at 700; or the coin and cursors of one frame per screen.
TEST_F(Automation, SwitchValuesAtTheirBounds) {
    const char* const screens = "AutomationChild.OneFrameOnEachScreen";
    const char* const values_first = "AutomationChild.HandleValuesAtFirstUse";
    const char* const racing = "AutomationChild.TwoRacingFrames";
    const char* const untouched = "steer 660 620 lean 511 timer 5\n";  // no switch drives the race
    const struct {
        const char* env;
        const char* shown;
        const char* child = "AutomationChild.TwoRacingFrames";
        bool refused = false;  // the value is refused with the switches' line: as unset
    } cases[] = {
        {"SKYVOLTA_TEST_ANALOG=700", "steer 700 700 lean 511 timer 5\n"},  // the lean left alone
        {"SKYVOLTA_TEST_ANALOG=0,0", "steer 0 0 lean 0 timer 5\n"},
        {"SKYVOLTA_TEST_ANALOG=1023,-1", "steer 1023 1023 lean 511 timer 5\n"},
        // a reading of the 10-bit converter at most, never a wrapped 700 (700 past 2^32)
        {"SKYVOLTA_TEST_ANALOG=4294967996,1024", untouched, racing, true},
        {"SKYVOLTA_TEST_ANALOG=700x", untouched, racing, true},
        {"SKYVOLTA_TEST_STEER=10", untouched, racing, true},               // one number
        {"SKYVOLTA_TEST_STEER=10,100", "steer 611 611 lean 511 timer 5\n"},  // no start frame: from 0
        {"SKYVOLTA_TEST_STEER=1,100", untouched},                          // no half period: off
        {"SKYVOLTA_TEST_STEER=2,100", "steer 611 411 lean 511 timer 5\n"},
        // numbers at their 32-bit limits: the swing's sums never overflow (a start of
        // -2147483647, odd, swings the other way first); past them, refused
        {"SKYVOLTA_TEST_STEER=2,100,-2147483647", "steer 411 611 lean 511 timer 5\n"},
        {"SKYVOLTA_TEST_STEER=2,-2147483647", "steer 191 831 lean 511 timer 5\n"},
        {"SKYVOLTA_TEST_STEER=2,-9223372036854775808", untouched, racing, true},
        // a sub-state at 32 bits' limits; one past them (never a wrapped 5), or a frame past
        // them (never a wrapped frame 1), is refused
        {"SKYVOLTA_TEST_GOTO=2147483647@1", "sub 2147483647 pedal 0\n"},
        {"SKYVOLTA_TEST_GOTO=-2147483648@1", "sub -2147483648 pedal 0\n"},
        {"SKYVOLTA_TEST_GOTO=4294967301@1", "sub 3 pedal 0\n", racing, true},
        {"SKYVOLTA_TEST_GOTO=5@4294967297", "sub 3 pedal 0\n", racing, true},
        {"SKYVOLTA_TEST_TIMER=-1", untouched},
        {"SKYVOLTA_TEST_TIMER=0", "steer 660 620 lean 511 timer 0\n"},
        {"SKYVOLTA_TEST_TIMER=1", "steer 660 620 lean 511 timer 1\n"},
        {"SKYVOLTA_TEST_TIMER=1x", untouched, racing, true},
        {"SKYVOLTA_TEST_AUTOPILOT=x", untouched, racing, true},
        {"SKYVOLTA_TEST_AUTOPILOT=1", untouched, racing, true},  // the lean's gain missing
        {"SKYVOLTA_TEST_AUTOPILOT=1,0", "steer 191 191 lean 511 timer 5\n"},  // the lean's gain 0
        {"SKYVOLTA_TEST_AUTOPILOT=1,1", "steer 191 191 lean 671 timer 5\n"},
        {"SKYVOLTA_TEST_AUTOPILOT=1,1,0.5", "steer 322 322 lean 591 timer 5\n"},
        {"SKYVOLTA_TEST_AUTOPILOT=1,1,nan", untouched, racing, true},  // no finite scale
        {"SKYVOLTA_TEST_AUTOPILOT=1,4294967297", untouched, racing, true},  // a gain past 32 bits, never 1
        {"SKYVOLTA_TEST_AUTOPILOT=1,1", "\n[AUTO] f0 target j=0 at (4000,2000,8000) "},  // logged every 60 frames
        {"SKYVOLTA_TEST_ENDING=-1", "sub 3 pedal 0\n"},
        {"SKYVOLTA_TEST_ENDING=0", "sub 14 pedal 0\n"},
        {"SKYVOLTA_TEST_ENDING=2", "sub 3 pedal 0\n"},
        {"SKYVOLTA_TEST_PEDAL=2", "sub 3 pedal 2\n"},
        {"", "coin 0 cursor 5 5 5 5 5\n", screens},
        {"SKYVOLTA_TEST_CONTINUE=1", "coin 1 cursor 5 5 5 5 5\n", screens},
        {"SKYVOLTA_TEST_MODE=0", "coin 0 cursor 0 0 5 5 5\n", screens},
        {"SKYVOLTA_TEST_STAGE=0", "coin 0 cursor 5 5 0 0 5\n", screens},
        {"SKYVOLTA_TEST_ANALOG=600,400", "handle 600 400\n", values_first},
    };
    for (const auto& c : cases) {
        std::string out;
        EXPECT_EQ(test_child_run(c.env, c.child, &out), 0) << c.env << "\n" << out;
        EXPECT_NE(out.find(c.shown), std::string::npos) << c.env << "\n" << out;
        EXPECT_EQ(count_of(out, "[ENV] SKYVOLTA_TEST_"), c.refused ? 1 : 0) << c.env << "\n" << out;
    }
}

TEST_F(AutomationChild, TwoRacingFrames) {
    if (!test_child()) GTEST_SKIP() << "run by Automation.SwitchValuesAtTheirBounds";
    const int pedal = test_pedal_level();  // before any other switch is read
    const uint32_t table = 0xE20000;
    bus_write32(WRAM_BASE + W_BALLOON_TABLE, table);
    for (int j = 1; j < BALLOONS_PER_LAYOUT; j++) bus_write16(WRAM_BASE + W_BALLOON_STATES + 2 * j, 1);
    balloon_set(table, 0, 0, 4000, 2000, 8000);
    state_set(3, 3);
    w_cell_set(W_RACE_TIMER, 5);
    input.steer = 700;  // left alone, the handle comes back by a key step a frame
    std::string steer;
    for (host_frame = 0; host_frame < 2; host_frame++) {
        input_update();
        steer += " " + std::to_string(w_cell(W_HANDLE_TURN));
    }
    printf("steer%s lean %d timer %d\n", steer.c_str(), int(w_cell(W_HANDLE_PITCH)), int(w_cell(W_RACE_TIMER)));
    printf("sub %d pedal %d\n", int(w_cell(W_GAME_SUB_STATE)), pedal);
}

// One frame on each screen a switch acts on, the continue screen first (the first frame
// of the process), each select screen's cursor left at 5 before its frame.
TEST_F(AutomationChild, OneFrameOnEachScreen) {
    if (!test_child()) GTEST_SKIP() << "run by Automation.SwitchValuesAtTheirBounds";
    host_frame = 0;
    state_set(3, 29);
    input_update();
    const int coin = commsram[CR_SWITCH_BYTE0] & 1;
    std::string cursor;
    for (int32_t sub : {12, 13, 0, 1, 3}) {
        state_set(3, sub);
        w_cell_set(W_SELECT_CURSOR, 5);
        input_update();
        cursor += " " + std::to_string(w_cell(W_SELECT_CURSOR));
    }
    printf("coin %d cursor%s\n", coin, cursor.c_str());
}

// The values' own call reads the switches when it is the first.
TEST_F(AutomationChild, HandleValuesAtFirstUse) {
    if (!test_child()) GTEST_SKIP() << "run by Automation.SwitchValuesAtTheirBounds";
    state_set(3, 3);
    int steer = ADC_CENTRE, lean = ADC_CENTRE;
    automation_values_apply(&steer, &lean);
    printf("handle %d %d\n", steer, lean);
}

// One run of frames through the screens the switches act on.
TEST_F(AutomationChild, SwitchesDriveTheInputsOnTheirScreens) {
    if (!test_child()) GTEST_SKIP() << "run by Automation.SwitchesDriveTheInputsOnTheirScreens";
    state_set(3, 12);  // mode select
    input_update();
    EXPECT_EQ(w_cell(W_SELECT_CURSOR), 2);
    EXPECT_EQ(w_cell(W_HANDLE_PITCH), 511);  // the fixed lean is for racing only
    EXPECT_EQ(w_cell(W_RUN_SCORE), 0);       // and so is the pass score
    EXPECT_EQ(w_cell(W_RACE_TIMER), 0);      // and the race timer
    state_set(3, 0);   // course select
    input_update();
    EXPECT_EQ(w_cell(W_SELECT_CURSOR), 1);

    state_set(3, 3);
    w_cell_set(W_STAGE_QUOTA, 1000);
    std::string steer;
    for (host_frame = 0; host_frame < 13; host_frame++) {
        input_update();
        steer += std::to_string(w_cell(W_HANDLE_TURN)) + " ";
        EXPECT_EQ(w_cell(W_HANDLE_PITCH), 700);
        EXPECT_EQ(w_cell(W_RUN_SCORE), 1500);
        EXPECT_EQ(bus_read32(WRAM_BASE + W_RUN_SCORE), 1500);
        EXPECT_EQ(input.pedal_request, 1);  // the least level the switch holds
        if (host_frame == 0) {
            EXPECT_EQ(bus_read32(WRAM_BASE + W_RACE_TIMER), 77);
            EXPECT_EQ(bus_read32(WRAM_BASE + W_RACE_TIMER_SHOWN), 77);
        } else {
            EXPECT_EQ(w_cell(W_RACE_TIMER), 5) << host_frame;
        }
        EXPECT_EQ(commsram[CR_SWITCH_BYTE0] & 1, 0) << host_frame;  // the coin is the continue screen's
        w_cell_set(W_RACE_TIMER, 5);  // the race counts on; once per race
    }
    EXPECT_EQ(steer, "511 511 511 611 611 611 611 611 411 411 411 411 411 ");
    EXPECT_EQ(w_cell(W_RACE_TIMER), 5);
    state_set(3, 4);
    input_update();
    state_set(3, 3);
    input_update();
    EXPECT_EQ(w_cell(W_RACE_TIMER), 77);  // re-armed by the break

    testing::internal::CaptureStdout();
    host_frame = 40;
    input_update();
    EXPECT_EQ(w_cell(W_GAME_SUB_STATE), 5);
    EXPECT_EQ(bus_read32(WRAM_BASE + W_GAME_SUB_STATE), 5);
    state_set(3, 3);
    for (host_frame = 49; host_frame < 52; host_frame++) {
        input_update();
        if (host_frame == 50) {
            EXPECT_EQ(w_cell(W_GAME_SUB_STATE), 14);
            EXPECT_EQ(w_read16(WRAM_BASE + W_GAME_MODE), 1);
            EXPECT_EQ(bus_read16(WRAM_BASE + W_GAME_MODE), 1);
            EXPECT_EQ(w_cell(W_END_FLAG), 1);
            state_set(3, 3);
        }
    }
    EXPECT_EQ(w_cell(W_GAME_SUB_STATE), 3);  // once only
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "[TEST] f40: sub-state -> 5\n[TEST] f50: jumping to the ending (sub 14)\n");

    state_set(3, 29);  // continue screen
    std::string coin, start;
    for (host_frame = 60; host_frame < 126; host_frame++) {
        input_update();
        coin += commsram[CR_SWITCH_BYTE0] & 1 ? '1' : '0';
        start += commsram[CR_SWITCH_BYTE1] & 1 ? '1' : '0';
    }
    // The next cycle pulses the coin again.
    EXPECT_EQ(coin, "111101111000" + std::string(48, '0') + "111101");
    EXPECT_EQ(start, std::string(20, '0') + std::string(10, '1') + std::string(36, '0'));
}

TEST_F(AutomationChild, MenuStickDriveAndLog) {
    if (!test_child()) GTEST_SKIP() << "run by Automation.MenuStickDriveAndLog";
    state_set(3, 12);
    w_cell_set(W_HANDLE_CENTRE_TURN, 511);
    w_cell_set(W_HANDLE_CENTRE_PITCH, 511);
    testing::internal::CaptureStdout();
    for (host_frame = 0; host_frame < 42; host_frame++) {
        menu_stick_test();
        analog_inputs_read();  // the game's frame step turns the handle into directions
    }
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "[MENUSTK] f0 sub=12 cursor=0/max=0 dirHI=0000 heldLO=0000 m2BDC=00000000 adc=191 ctr=0\n"
              "[MENUSTK] f1 sub=12 cursor=0/max=0 dirHI=0001 heldLO=0001 m2BDC=00010001 adc=191 ctr=0\n"
              "[MENUSTK] f41 sub=12 cursor=0/max=0 dirHI=0002 heldLO=0002 m2BDC=00020002 adc=831 ctr=0\n");
    EXPECT_EQ(commsram[CR_ANALOG_WORDS] << 8 | commsram[CR_ANALOG_WORDS + 1], 831);
}

// The switch at 0 logs the select screen's cursor but leaves the handle alone.
TEST_F(AutomationChild, MenuStickLogOnly) {
    if (!test_child()) GTEST_SKIP() << "run by Automation.MenuStickDriveAndLog";
    state_set(3, 12);
    set_analog_inputs(ADC_CENTRE, ADC_CENTRE);
    testing::internal::CaptureStdout();
    for (host_frame = 0; host_frame < 42; host_frame++) menu_stick_test();
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out.rfind("[MENUSTK] f0 sub=12 ", 0), 0u) << out;
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1) << out;
    EXPECT_EQ(commsram[CR_ANALOG_WORDS] << 8 | commsram[CR_ANALOG_WORDS + 1], ADC_CENTRE);
}

}  // namespace
