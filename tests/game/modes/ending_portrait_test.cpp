// The portrait and the bad ending on the synthetic tables: the good ending's last 720
// frames and the END card, the caption and the fade to white, the blink, the object
// lists kept inside work RAM; the bad ending's sounds, fade-out and debris; and their
// pictures.
#include "tests/game/modes/ending_fixture.h"

#include "base/byte_order.h"
#include "base/host_hooks.h"
#include "board/board_memory.h"
#include "board/display_list.h"
#include "board/dspram.h"
#include "board/fixed_math.h"
#include "board/game_state_ram.h"
#include "board/palette_mixer.h"
#include "board/rig_packets.h"
#include "board/wram.h"
#include "board/wram_cell.h"
#include "game/modes/ending_phases.h"
#include "game/modes/ending_landing.h"
#include "game/modes/ending_portrait.h"
#include "game/modes/ending_ram.h"
#include "game/services/camera_ram.h"
#include "game/services/flight_ram.h"
#include "game/services/object_ram.h"
#include "game/services/rig_ram.h"
#include "game/services/sound_commands.h"
#include "game/services/sound_ram.h"
#include "game/services/sound_tables.h"
#include "tests/support/synth_rom_tables.h"
#include "tests/support/test_files.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <cstring>
#include <set>
#include <string>
#include <vector>

namespace {

constexpr int32_t PORTRAIT_FIRST = 5355, PORTRAIT_FRAMES = 720;
constexpr int32_t BAD_FIRST = 6075;

// An aim spring's three blocks of four longs in work RAM: its node, its angles, its state.
constexpr uint32_t SPRING_NODE = WRAM_BASE + 0x17100, SPRING_ANGLE = WRAM_BASE + 0x17120;
constexpr uint32_t SPRING_STATE = WRAM_BASE + 0x17130;

// The spring at rest: all three blocks zero.
void spring_rest() {
    for (uint32_t k = 0; k < 4; k++) {
        w_write32(SPRING_NODE + 4 * k, 0);
        w_write32(SPRING_ANGLE + 4 * k, 0);
        w_write32(SPRING_STATE + 4 * k, 0);
    }
}

TEST(EndingPortrait, ShowsSevenHundredTwentyFramesThenTheEndCardNeverTheBadEnding) {
    ending_enter(1, 8, PORTRAIT_FIRST);
    int32_t frames = 0;
    std::set<int32_t> seen;
    while (ending_phase() == 8 && frames < 2000) {
        ending_frame();
        frames++;
    }
    EXPECT_EQ(frames, PORTRAIT_FRAMES);
    for (int i = 0; i < 3; i++) {
        seen.insert(ending_phase());
        ending_frame();
    }
    EXPECT_EQ(seen.count(9), 0u);
    EXPECT_EQ(seen.count(12), 1u);
    EXPECT_EQ(screen_sub_state() == 6 || screen_sub_state() == 7, true) << screen_sub_state();
}

TEST(EndingPortrait, CaptionFromCounter5655AndWhiteOverTheLast32Frames) {
    ending_enter(1, 8, PORTRAIT_FIRST);
    for (int32_t t = 0; t < PORTRAIT_FRAMES; t++) {
        int32_t fade_before = w_cell(W_FADE_AMOUNT);
        ending_dispatch();
        int32_t c = PORTRAIT_FIRST + t;
        uint16_t cell = screen_text_cell(CAPTION_COLUMNS[0], CAPTION_ROW);
        if (c < CAPTION_COUNTER)
            ASSERT_EQ(cell & 0xFFF, 0x20) << c;  // still blank
        else
            for (int k = 0; k < 3; k++)
                ASSERT_EQ(screen_text_cell(CAPTION_COLUMNS[k], CAPTION_ROW), (5 << 12) | (416 + 4 * k)) << c << " " << k;
        if (t < PORTRAIT_FRAMES - 32)
            ASSERT_EQ(w_cell(W_FADE_AMOUNT), 0) << t;
        else
            ASSERT_EQ(w_cell(W_FADE_AMOUNT), std::min(255, fade_before + 8)) << t;
    }
    EXPECT_EQ(w_cell(W_FADE_AMOUNT), 255);
    for (uint32_t c = 0; c < 3; c++) EXPECT_EQ(w_cell(W_FADE_RED + 2 * c), 255);  // to white
}

TEST(EndingPortrait, BlinksEightFramesInSixtyFourOnlyInTheFirst120) {
    ending_enter(1, 8, PORTRAIT_FIRST);
    int32_t shut_early = 0, shut_late = 0;
    for (int32_t t = 0; t < 400; t++) {
        ending_dispatch();
        uint32_t a = uint32_t(wram_long(W_PORTRAIT_NODES));
        bool shut = w_read32(a + 1792) == 997;
        (t < 120 ? shut_early : shut_late) += shut;
        if (t < 120) {
            ASSERT_EQ(shut, ((PORTRAIT_FIRST + t + 13) & 0x3F) < 8) << t;
        }
    }
    EXPECT_GE(shut_early, 8);
    EXPECT_EQ(shut_late, 0);
}

// Each portrait frame ends the objects' bank and puts the two backdrops (models 41 and
// 39), once, and its own packet list: one cell (7) placed from the scene anchor.
TEST(EndingPortrait, EachFrameEndsTheObjectsBankThenPutsTheBackdrops) {
    const int32_t marker[10] = {DL_LINK, DL_END, 41, 0, -0x16000, 0, 39, 0, -0x16000, 0};
    constexpr int32_t CELL = 7, CELL_SIZE = 0x18000;
    for (int32_t t : {0, 1, 400}) {
        SCOPED_TRACE(t);
        ending_enter(1, 8, PORTRAIT_FIRST + t);
        ending_dispatch();
        std::vector<int32_t> list(dl_packet_area(dl_buffer_current()), dl_cursor_get());
        int found = 0;
        for (auto at = list.begin(); (at = std::search(at, list.end(), marker, marker + 10)) != list.end(); ++at) found++;
        EXPECT_EQ(found, 1);
        auto anchor = [](uint32_t k) { return int32_t(bus_read32(ROM_SCENE_ANCHOR + 4 * k)); };
        auto camera = [](uint32_t k) { return wram_long(W_CAMERA_X + 4 * k); };
        const int32_t cell[4] = {CELL + anchor(3), CELL * CELL_SIZE + anchor(0) - camera(0) + 0xC000,
                                 anchor(1) - camera(1), anchor(2) - camera(2) + 0xC000};
        EXPECT_NE(std::search(list.begin(), list.end(), cell, cell + 4), list.end());
    }
}

// The third model's head turns to the second model each frame, whatever its heading was.
TEST(EndingPortrait, ThirdModelsHeadTurnsToTheSecond) {
    ending_enter(1, 8, PORTRAIT_FIRST);
    for (int32_t t = 0; t < 200; t++) {
        uint32_t third = uint32_t(wram_long(W_PORTRAIT_NODES + 8));
        if (t > 0) w_cell_set(third - WRAM_BASE + 13 * 128 + NODE_HEADING, 0x1234);
        ending_dispatch();
        if (t % 50 != 0) continue;
        third = uint32_t(wram_long(W_PORTRAIT_NODES + 8));
        uint32_t second = uint32_t(wram_long(W_PORTRAIT_NODES + 4));
        EXPECT_EQ(w_cell(third - WRAM_BASE + 13 * 128 + NODE_HEADING),
                  math_atan2(w_read32(second + 0x24), w_read32(second + 0x2C)))
            << t;
    }
}

// Both aim springs keep their state from one frame to the next: each step's force (16
// times the angle still wanted, less half the state) is added to the state, and the angle
// moves by the state / 512. From rest the first step's state is 16 times the wanted angle.
TEST(EndingPortrait, AimSpringsCarryTheirStateFromStepToStep) {
    ending_board(1);
    const uint32_t node = SPRING_NODE, angle = SPRING_ANGLE, state = SPRING_STATE;
    spring_rest();
    const int32_t target[3] = {0x2000, 0x3000, 0x10000};
    portrait_aim_spring(node, angle, state, target, 0, 0x4000, 0x1000);
    int32_t wanted[2], s[2], a[2];
    for (uint32_t k = 0; k < 2; k++) {
        s[k] = int32_t(w_read32(state + 4 * k));
        a[k] = int32_t(w_read32(angle + 4 * k));
        ASSERT_NE(s[k], 0) << k;
        ASSERT_EQ(s[k] % 16, 0) << k;
        wanted[k] = s[k] / 16;
        EXPECT_EQ(a[k], s[k] >> 9) << k;
    }
    for (int step = 0; step < 3; step++) {
        portrait_aim_spring(node, angle, state, target, 0, 0x4000, 0x1000);
        for (uint32_t k = 0; k < 2; k++) {
            s[k] = s[k] + 16 * (wanted[k] - a[k]) - s[k] / 2;
            a[k] = a[k] + (s[k] >> 9);
            EXPECT_EQ(int32_t(w_read32(state + 4 * k)), s[k]) << step << " " << k;
            EXPECT_EQ(int32_t(w_read32(angle + 4 * k)), a[k]) << step << " " << k;
        }
    }
}

// Both wanted angles are taken the short way round: below a half turn back they gain a
// whole turn, and a half turn back itself stays as it is. With the target straight ahead
// and level the elevation and the heading are 0, so from rest each state is 16 times the
// wanted angle: extra for the first, 0x8000 - bias for the second. The second's force is
// left for the limb, whatever the last call left there.
TEST(EndingPortrait, AimSpringsTakeTheShortWayRoundFromAHalfTurnBack) {
    ending_board(1);
    const uint32_t node = SPRING_NODE, angle = SPRING_ANGLE, state = SPRING_STATE;
    const int32_t target[3] = {0, 0, 0x10000};
    const struct {
        int32_t extra, bias, wanted, turn;
    } rows[] = {
        {-0x7FFF, 0xFFFF, -0x7FFF, -0x7FFF},
        {-0x8000, 0x10000, -0x8000, -0x8000},
        {-0x8001, 0x10001, 0x7FFF, 0x7FFF},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.extra);
        spring_rest();
        wram_long_set(W_PORTRAIT_AIM_FORCE, 0x5A5A);
        portrait_aim_spring(node, angle, state, target, 0, r.bias, r.extra);
        EXPECT_EQ(int32_t(w_read32(state)), 16 * r.wanted);
        EXPECT_EQ(int32_t(w_read32(state + 4)), 16 * r.turn);
        EXPECT_EQ(wram_long(W_PORTRAIT_AIM_FORCE), 16 * r.turn);
    }
}

// The first spring's elevation is the angle of the target's rise over its distance along
// the heading; a target straight to the side has none (no division by the heading's zero
// cosine). From rest the state is 16 times the wanted angle, 0 less the elevation taken
// the short way round.
TEST(EndingPortrait, AimSpringsElevationIsTheAngleUpToTheTarget) {
    ending_board(1);
    const uint32_t node = SPRING_NODE, angle = SPRING_ANGLE, state = SPRING_STATE;
    const int32_t ahead = (0x10000 << 12) / (math_cos(0) >> 3);  // 0x10000 in the cosine's scale
    const struct {
        int32_t target[3], rise, distance;
    } rows[] = {
        {{0, 0, 0x10000}, 0, ahead},
        {{0, 0x10000, 0x10000}, 0x10000, ahead},
        {{0x10000, 0x10000, 0}, 0x10000, 0},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.distance);
        spring_rest();
        portrait_aim_spring(node, angle, state, r.target, 0, 0, 0);
        EXPECT_EQ(int32_t(w_read32(state)), 16 * int16_t(-math_atan2(r.rise, r.distance)));  // the short way round
    }
}

// The solver reads and writes its longs anywhere in work RAM, its first and last whole
// long included; a state long outside it reads 0 and keeps what it held. From a held
// state the first step leaves half of it plus 16 times the wanted angle.
TEST(EndingPortrait, AimSpringReachesEveryWholeLongOfWorkRam) {
    ending_board(1);
    const uint32_t node = SPRING_NODE, angle = SPRING_ANGLE;
    const int32_t target[3] = {0, 0, 0x10000};
    constexpr int32_t HELD = 0x40000, WANTED = 0x100;
    const struct {
        uint32_t state;
        bool reached;
    } rows[] = {
        {WRAM_BASE - 4, false},
        {WRAM_BASE, true},
        {WRAM_BASE + WRAM_SIZE - 8, true},
        {WRAM_BASE + WRAM_SIZE - 4, true},
        {WRAM_BASE + WRAM_SIZE - 2, false},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(int64_t(r.state) - WRAM_BASE);
        for (uint32_t k = 0; k < 4; k++) {
            w_write32(node + 4 * k, 0);
            w_write32(angle + 4 * k, 0);
        }
        if (r.reached) w_write32(r.state, HELD);
        const int32_t held = w_read32(r.state);
        portrait_aim_spring(node, angle, r.state, target, 0, 0, WANTED);
        const int32_t state = r.reached ? HELD / 2 + 16 * WANTED : held;
        EXPECT_EQ(w_read32(r.state), state);
        EXPECT_EQ(w_read32(angle), (r.reached ? state : 16 * WANTED) >> 9);
    }
}

// The hanging limb: a segment whose end would pass its floor rests on it, the second
// segment's end taken along the sum of both joints' angles.
TEST(EndingPortrait, LimbsSecondSegmentRestsOnItsFloor) {
    ending_board(1);
    constexpr uint32_t LIMB = WRAM_BASE + 0xAB04;  // the rig's node array
    constexpr int32_t FLOOR1 = 0x118000, LENGTH0 = 70 << 12, LENGTH1 = 78 << 12;
    wram_long_set(W_PORTRAIT_NODES + 4, 0);  // no second model to follow
    for (uint32_t k = 0; k < 3; k++) {
        wram_long_set(W_LIMB_V + 4 * k, 0);
        wram_long_set(W_LIMB_ACC + 4 * k, 0);
        w_write32(LIMB + (k + 1) * 128 + 0x30, 0);
    }
    const int32_t y = FLOOR1 + LENGTH0 + 0x10000;  // the first segment ends above both floors
    w_write32(LIMB + 0x24 + 4, y);
    w_write32(LIMB + 128 + 0x30, 0x4000);  // the first hangs straight down, the second along it
    w_write32(LIMB + 4 * 128 + 0x30, 0x1234);  // the node after the limb's three joints
    portrait_limb_solve(LIMB, 0);
    EXPECT_EQ(w_read32(LIMB + 4 * 128 + 0x30), 0x1234);
    int32_t a0 = w_read32(LIMB + 128 + 0x30), a1 = w_read32(LIMB + 2 * 128 + 0x30);
    int32_t end0 = y - int32_t((int64_t(LENGTH0) * math_sin(a0)) >> 15);
    int32_t end1 = end0 - int32_t((int64_t(LENGTH1) * math_sin(a0 + a1)) >> 15);
    EXPECT_GT(end0, FLOOR1);
    EXPECT_NE(a1, 0);
    EXPECT_NEAR(end1, FLOOR1, 0x800);
}

// A first segment whose end sits exactly on its floor is left alone; one unit below (or
// well below), it is set to rest on the floor and its speed (5, too slow to turn it this
// frame) becomes 16 times the angle it was moved by. Either way the second segment, which
// starts below its own floor, rests on it from where the first now ends.
TEST(EndingPortrait, LimbsFirstSegmentRestsOnlyBelowItsFloor) {
    constexpr uint32_t LIMB = WRAM_BASE + 0xAB04;  // the rig's node array
    constexpr int32_t FLOOR0 = 0xB0000;
    const struct {
        int32_t y;
        bool rests;
    } rows[] = {{FLOOR0 + 1, false}, {FLOOR0, false}, {FLOOR0 - 1, true}, {FLOOR0 - 0x10000, true}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.y - FLOOR0);
        ending_board(1);
        wram_long_set(W_PORTRAIT_NODES + 4, 0);  // no second model to follow
        for (uint32_t k = 0; k < 3; k++) {
            wram_long_set(W_LIMB_V + 4 * k, 0);
            wram_long_set(W_LIMB_ACC + 4 * k, 0);
            w_write32(LIMB + (k + 1) * 128 + 0x30, 0);
        }
        wram_long_set(W_LIMB_V, 5);
        w_write32(LIMB + 0x24 + 4, r.y);  // the first joint level: its end at the limb's height
        portrait_limb_solve(LIMB, 0);
        const int32_t rest = 0x4000 - math_slope_angle(r.y - FLOOR0, 70 << 12);
        EXPECT_EQ(w_read32(LIMB + 128 + 0x30), r.rests ? rest : 0);
        EXPECT_EQ(wram_long(W_LIMB_V), r.rests ? 16 * rest : 5);
        constexpr int32_t FLOOR1 = 0x118000, LENGTH1 = 78 << 12;
        const int32_t a0 = w_read32(LIMB + 128 + 0x30), a1 = w_read32(LIMB + 2 * 128 + 0x30);
        const int32_t end0 = r.y - int32_t((int64_t(70 << 12) * math_sin(a0)) >> 15);
        EXPECT_EQ(a0 + a1, 0x4000 - math_slope_angle(end0 - FLOOR1, LENGTH1));
    }
}

// The limb's first joint gathers speed from the drive: level (no pull) and at rest, one
// frame gives it the drive as its acceleration and its speed, and turns it by a sixteenth
// of that.
TEST(EndingPortrait, TheLimbsFirstJointGathersSpeedFromTheDrive) {
    ending_board(1);
    constexpr uint32_t LIMB = WRAM_BASE + 0xAB04;  // the rig's node array
    constexpr int32_t DRIVE = 1600;
    wram_long_set(W_PORTRAIT_NODES + 4, 0);  // no second model to follow
    for (uint32_t k = 0; k < 3; k++) {
        wram_long_set(W_LIMB_V + 4 * k, 0);
        wram_long_set(W_LIMB_ACC + 4 * k, 0);
        w_write32(LIMB + (k + 1) * 128 + 0x30, 0);
    }
    w_write32(LIMB + 0x24 + 4, 0x300000);  // far above both floors
    portrait_limb_solve(LIMB, DRIVE);
    EXPECT_EQ(wram_long(W_LIMB_ACC), DRIVE);
    EXPECT_EQ(wram_long(W_LIMB_V), DRIVE);
    EXPECT_EQ(w_read32(LIMB + 128 + 0x30), DRIVE / 16);
}

// The limb's own pitch follows the second model's head: its pitch less 5898, each solve,
// whatever the limb held; with no second model (its block outside work RAM) the head
// reads 0.
TEST(EndingPortrait, TheLimbsPitchFollowsTheSecondModelsHead) {
    constexpr uint32_t LIMB = WRAM_BASE + 0xAB04;  // the rig's node array
    constexpr uint32_t SECOND = WRAM_BASE + 0x10000, HEAD_PITCH = 13 * 128 + 0x30;
    const struct {
        uint32_t second;
        int32_t head, pitch;
    } rows[] = {{SECOND, 0x1234, 0x1234 - 5898}, {SECOND, -0x2000, -0x2000 - 5898}, {0, 0x1234, -5898}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.pitch);
        ending_board(1);
        wram_long_set(W_PORTRAIT_NODES + 4, int32_t(r.second));
        w_write32(SECOND + HEAD_PITCH, r.head);
        w_write32(LIMB + 0x24 + 4, 0x300000);  // far above both floors
        w_write32(LIMB + 0x30, 0x5A5A);
        portrait_limb_solve(LIMB, 0);
        EXPECT_EQ(w_read32(LIMB + 0x30), r.pitch);
    }
}

// The limb's joints start at the speeds 0, 2048 and 4096. On the first frame each speed
// takes its acceleration, and a floor contact changes both by the same amount, so the
// speed less the acceleration is still the start speed. Nothing pulls on the third joint,
// so it keeps turning by 4096 / 16 a frame.
TEST(EndingPortrait, TheLimbsJointsStartAtTheirSpeedsAndTheThirdKeepsItsOwn) {
    ending_enter(1, 8, PORTRAIT_FIRST);
    for (uint32_t k = 0; k < 6; k++) wram_long_set(W_LIMB_V + 4 * k, 0x5A5);
    ending_dispatch();  // frame 0: the start and the first solve
    const int32_t start[3] = {0, 2048, 4096};
    for (uint32_t j = 0; j < 3; j++) EXPECT_EQ(wram_long(W_LIMB_V + 4 * j) - wram_long(W_LIMB_ACC + 4 * j), start[j]) << j;
    uint32_t limb = uint32_t(wram_long(W_SWEEP_OBJECT));
    for (int t = 1; t < 4; t++) {
        int32_t before = w_read32(limb + 3 * 128 + 0x30);
        ending_dispatch();
        EXPECT_EQ(w_read32(limb + 3 * 128 + 0x30) - before, 4096 / 16) << t;
    }
}

// Plays the entered ending from its current frame 0 and hands each row to check on the
// row's frame, with what snap took before that frame (rows in frame order).
template <class Row, size_t N, class Snap, class Check>
void ending_rows_walk(const Row (&rows)[N], Snap snap, Check check) {
    size_t next = 0;
    for (int32_t t = 0; next < N; t++) {
        const auto before = snap();
        ending_dispatch();
        if (rows[next].t == t) check(rows[next++], before);
    }
}

// The same from the first portrait's start, with nothing taken before each frame.
template <class Row, size_t N, class Check>
void portrait_rows_walk(const Row (&rows)[N], Check check) {
    ending_enter(1, 8, PORTRAIT_FIRST);
    ending_rows_walk(rows, [] { return 0; }, [&](const Row& row, int) { check(row); });
}

// The third model's face word by frame: 1072 to frame 29, then the nod (1074 round its
// bottom) to 180, then 1066 but in the swap window (frames 390..449) and four frames in
// every 64.
TEST(EndingPortrait, ThirdModelsFaceByFrame) {
    const struct {
        int32_t t, face;
    } rows[] = {{0, 1072},   {29, 1072},  {30, 1072},  {68, 1074},  {180, 1072}, {181, 1066}, {200, 1066},
                {204, 1074}, {389, 1066}, {390, 1074}, {449, 1074}, {450, 1066}, {716, 1074}};
    portrait_rows_walk(rows, [](const auto& row) {
        uint32_t third = uint32_t(wram_long(W_PORTRAIT_NODES + 8));
        EXPECT_EQ(w_read32(third + 1920), row.face) << row.t;
    });
}

// The first model's mouth and eyes: the talk to frame 119, then the mouth open and the eyes
// still to 449, then both at rest.
TEST(EndingPortrait, FirstModelsMouthAndEyesByFrame) {
    const struct {
        int32_t t, mouth, eye;  // eye -1: the blink, which runs on the counter
    } rows[] = {{4, 992, -1},    {118, 994, -1},  {119, 994, -1}, {120, 986, 985},
                {449, 986, 985}, {450, 994, 991}, {451, 994, 991}};
    portrait_rows_walk(rows, [](const auto& row) {
        uint32_t first = uint32_t(wram_long(W_PORTRAIT_NODES));
        EXPECT_EQ(w_read32(first + 1920), row.mouth) << row.t;
        if (row.eye >= 0) {
            EXPECT_EQ(w_read32(first + 1792), row.eye) << row.t;
        }
    });
}

// The fourth model's pitch spring: v += 8 x target - (v / 4 + 8 x pitch), kicked by 1024
// up to frame 309; the pitch then moves by v / 512.
TEST(EndingPortrait, PitchSpringIsKickedUpToFrame309) {
    const struct {
        int32_t t;
        bool kicked;
    } rows[] = {{1, true}, {308, true}, {309, true}, {310, false}, {311, false}};
    ending_enter(1, 8, PORTRAIT_FIRST);
    const int32_t target = bus_read32(SYNTH_SPRING_TARGET);
    ending_rows_walk(rows, [] { return wram_long(W_ANCHOR_A); }, [&](const auto& row, int32_t v_before) {
        const int32_t v = wram_long(W_ANCHOR_A);
        const int32_t pitch = w_read32(uint32_t(wram_long(W_SWEEP_OBJECT)) + 0x30) - (v >> 9);  // as the spring read it
        EXPECT_EQ(v, v_before + 8 * target - (v_before / 4 + 8 * pitch) + (row.kicked ? 1024 : 0)) << row.t;
    });
}

// The second model hops from counter 5495 to 5584 (frames 140..229): velocity += 0x18000
// - 16 x height - velocity / 2, height += velocity / 512; before and after, both rest.
TEST(EndingPortrait, SecondModelHopsFromCounter5495To5584) {
    const struct {
        int32_t t;
        bool hops;
    } rows[] = {{139, false}, {140, true}, {141, true}, {228, true}, {229, true}, {230, false}};
    ending_enter(1, 8, PORTRAIT_FIRST);
    struct hop {
        int32_t v, height;
    };
    auto now = [] { return hop{wram_long(W_HOP_V), wram_long(W_HOP_HEIGHT)}; };
    ending_rows_walk(rows, now, [](const auto& row, hop was) {
        const int32_t v = row.hops ? was.v + 0x18000 - 16 * was.height - was.v / 2 : was.v;
        EXPECT_EQ(wram_long(W_HOP_V), v) << row.t;
        EXPECT_EQ(wram_long(W_HOP_HEIGHT), was.height + (row.hops ? v >> 9 : 0)) << row.t;
    });
}

// Words by frame: the view centre swings 0 to 128 over frames 45..95; the third model's
// lift word comes down from the ROM's + 4096 to the ROM's over 30..150 and its two bend
// words from -6144 to 0 over 120..150. KEEP: the word as the frame before left it.
TEST(EndingPortrait, ViewCentreLiftAndBendWordsByFrame) {
    constexpr int32_t KEEP = INT32_MIN, ANY = INT32_MAX;
    const struct {
        int32_t t, centre, lift, bend;
    } rows[] = {{29, KEEP, KEEP, KEEP},    {30, KEEP, 4096, KEEP}, {44, KEEP, ANY, KEEP}, {45, 0, ANY, KEEP},
                {95, 128, ANY, KEEP},      {96, KEEP, ANY, KEEP},  {119, KEEP, ANY, KEEP}, {120, KEEP, ANY, -6144},
                {150, KEEP, 0, 0},         {151, KEEP, ANY, KEEP}};
    ending_enter(1, 8, PORTRAIT_FIRST);
    w_word_set(W_VIEW_CENTRE, 77);
    const int32_t lift = bus_read32(SYNTH_FOURTH_POSE + 4);
    struct words {
        int32_t centre, lift, bend[2];
    };
    auto now = [] {
        const uint32_t third = uint32_t(wram_long(W_PORTRAIT_NODES + 8));
        return words{w_word(W_VIEW_CENTRE), w_read32(third + 0x28), {w_read32(third + 1080), w_read32(third + 1464)}};
    };
    ending_rows_walk(rows, now, [&](const auto& row, words was) {
        const words is = now();
        auto want = [](int32_t value, int32_t kept) { return value == KEEP ? kept : value; };
        EXPECT_EQ(is.centre, want(row.centre, was.centre)) << row.t;
        if (row.lift != ANY) {
            EXPECT_EQ(is.lift, row.lift == KEEP ? was.lift : lift + row.lift) << row.t;
        }
        for (int k = 0; k < 2; k++) EXPECT_EQ(is.bend[k], want(row.bend, was.bend[k])) << row.t << " " << k;
    });
}

// From frame 480 the portrait's camera turns from the ROM's turn-to angle to a quarter
// turn and rises by 1024 over the last 240 frames; before, it keeps the ROM's record.
TEST(EndingPortrait, CameraTurnsAndRisesOverTheLast240Frames) {
    const struct {
        int32_t t;
    } rows[] = {{479}, {480}, {481}, {600}, {719}};
    ending_enter(1, 8, PORTRAIT_FIRST);
    const int32_t turn = bus_read32(SYNTH_PORTRAIT_CAMERA + 12), y = bus_read32(SYNTH_PORTRAIT_CAMERA + 4);
    ending_rows_walk(rows, [] { return 0; }, [&](const auto& row, int) {
        const int32_t from = std::max(row.t, 480);
        EXPECT_EQ(wram_long(W_ENDING_OBJECT + 12), linear_map(turn, 0x4000, 480, 720, from)) << row.t;
        EXPECT_EQ(wram_long(W_ENDING_OBJECT + 4), linear_map(y, y + 1024, 480, 720, from)) << row.t;
    });
}

// The second model's words: +1792 is 1023 four frames in every 64 (t AND 0x3C = 24),
// else 1017; +1664 becomes 1022 from frame 480.
TEST(EndingPortrait, SecondModelsWordsByFrame) {
    const struct {
        int32_t t, eye;
        bool late;
    } rows[] = {{23, 1017, false}, {24, 1023, false}, {27, 1023, false}, {28, 1017, false},
                {479, 1017, false}, {480, 1017, true}, {481, 1017, true}};
    portrait_rows_walk(rows, [](const auto& row) {
        const uint32_t second = uint32_t(wram_long(W_PORTRAIT_NODES + 4));
        EXPECT_EQ(w_read32(second + 1792), row.eye) << row.t;
        EXPECT_EQ(w_read32(second + 1664) == 1022, row.late) << row.t;
    });
}

// The line of out that begins with head, or "" when there is none.
std::string portrait_line_of(const std::string& out, const std::string& head) {
    size_t at = out.find(head);
    return at == std::string::npos ? "" : out.substr(at, out.find('\n', at) - at);
}

// With SKYVOLTA_VERBOSE the portrait logs its frame every 60 frames and on the frame it
// hands over to the END card, and its springs at counters 5399, 5699, 5999 and 6069 (the
// scale long among them running down by 192 a frame from 0x20000, the other scratch long
// keeping its start); without it, nothing.
TEST(EndingPortrait, VerboseLogsEverySixtyFramesTheHandOverAndFourSpringLines) {
    for (const char* env : {"SKYVOLTA_VERBOSE=1", "SKYVOLTA_VERBOSE=0"}) {
        SCOPED_TRACE(env);
        std::string out;
        ASSERT_EQ(test_child_run(env, "EndingPortrait.WholePortraitChild", &out), 0) << out;
        const bool verbose = env[17] == '1';
        EXPECT_EQ(count_of(out, "[END9] "), verbose ? 13 : 0) << out;
        EXPECT_EQ(count_of(out, "[END9S] "), verbose ? 4 : 0) << out;
        if (!verbose) continue;
        for (int32_t t = 0; t < PORTRAIT_FRAMES; t += 60)
            EXPECT_EQ(count_of(out, "[END9] c=" + std::to_string(t) + " ctr=" + std::to_string(PORTRAIT_FIRST + t) +
                                        " phase=8 fade=0 "),
                      1)
                << t;
        EXPECT_EQ(count_of(out, "[END9] c=719 ctr=6074 phase=11 fade=255 "), 1) << out;
        for (int32_t t : {44, 344, 644, 714}) {
            const std::string line = portrait_line_of(out, "[END9S] c=" + std::to_string(t) + " ");
            const std::string scale = std::to_string(std::max(0, 0x20000 - 192 * (t + 1)));
            EXPECT_NE(line.find(",1966080,"), std::string::npos) << line;
            EXPECT_NE(line.find("," + scale + " v="), std::string::npos) << line;
        }
    }
}

TEST(EndingPortrait, WholePortraitChild) {
    if (!test_child()) GTEST_SKIP() << "run by EndingPortrait.VerboseLogsEverySixtyFramesTheHandOverAndFourSpringLines";
    ending_enter(1, 8, PORTRAIT_FIRST);
    for (int32_t t = 0; t < PORTRAIT_FRAMES; t++) ending_dispatch();
}

// Four lists of 64 records each, the most the loader takes: the blocks follow one
// another from W 0xAB04 and the last one ends inside work RAM.
TEST(EndingPortrait, FourLongestObjectListsStayInsideWorkRam) {
    ending_board(1);
    constexpr uint32_t RECORD = 0x1FF000, LIST = 0x1FF100;
    for (uint32_t k = 0; k < 36; k++) program_rom[RECORD + k] = 0;
    for (uint32_t r = 0; r < 64; r++)
        store_be32(&program_rom[LIST + 4 * r], RECORD);
    for (uint32_t b = 0; b < 4; b++) program_rom[LIST + 256 + b] = 0;
    for (uint32_t rom : ROM_PORTRAIT_LISTS)
        store_be32(&program_rom[rom], LIST);
    ending_init();
    ending_phase_set(8, PORTRAIT_FIRST);
    for (int t = 0; t < 3; t++) ending_dispatch();
    for (uint32_t k = 0; k < 3; k++)
        EXPECT_EQ(uint32_t(wram_long(W_PORTRAIT_NODES + 4 * k)), WRAM_BASE + 0xAB04 + 64 * 128 * k) << k;
    uint32_t fourth = uint32_t(wram_long(W_SWEEP_OBJECT));
    EXPECT_EQ(fourth, WRAM_BASE + 0xAB04 + 3 * 64 * 128);
    EXPECT_LE(fourth + 64 * 128 + 4, WRAM_BASE + WRAM_SIZE);
    EXPECT_EQ(w_read32(fourth + 64 * 128), -1);  // the end mark after the last block
}

// The caption's palette (bank 5 from record 97) is loaded once, at counter 5394 (frame
// 39): bank 5's colours, marked before each frame, change on that frame only.
TEST(EndingPortrait, CaptionPaletteLoadsOnceAtCounter5394) {
    static constexpr uint32_t BANK = 0x7F00 + 16 * 5;
    static constexpr uint8_t MARK = 0xEE;
    const struct {
        int32_t t;
        bool loads;
    } rows[] = {{0, false}, {38, false}, {39, true}, {40, false}};
    ending_enter(1, 8, PORTRAIT_FIRST);
    ending_rows_walk(rows, [] { return memset(palette_ram + BANK, MARK, 16); }, [](const auto& row, void*) {
        EXPECT_EQ(std::count(palette_ram + BANK, palette_ram + BANK + 16, MARK) < 16, row.loads) << row.t;
    });
}

// The portrait's first frame starts its springs, limb, scratch, views and fade afresh:
// whatever the scenes before left in them, the frame's list and words are those of a
// clean start.
TEST(EndingPortrait, FirstFrameStartsFromCleanWordsWhateverWasLeft) {
    std::vector<uint32_t> longs;
    for (uint32_t s : W_SPRINGS)
        for (uint32_t k = 0; k < 3; k++) longs.push_back(s + 4 * k);
    for (uint32_t w : {W_ANCHOR_A, W_HOP_V, W_HOP_HEIGHT, W_PORTRAIT_AIM_FORCE}) longs.push_back(w);
    for (uint32_t k : {8u, 16u, 20u}) longs.push_back(W_ENDING_SCRATCH + k);
    for (uint32_t k = 0; k < 6; k++) longs.push_back(W_LIMB_V + 4 * k);
    const uint32_t words[] = {W_OBJECT_LIST_VIEW, W_VIEW_NUMBER};
    const uint32_t cells[] = {W_FADE_AMOUNT, W_FADE_RED, W_FADE_RED + 2, W_FADE_RED + 4};
    auto first_frame = [&](int32_t leftover) {
        ending_enter(1, 8, PORTRAIT_FIRST);
        for (uint32_t w : longs) wram_long_set(w, leftover);
        for (uint32_t w : words) w_word_set(w, leftover);
        for (uint32_t w : cells) w_cell_set(w, leftover);
        ending_dispatch();
        const int32_t* area = dl_packet_area(dl_buffer_current());
        std::vector<int32_t> seen(area, static_cast<const int32_t*>(dl_cursor_get()));
        for (uint32_t w : longs) seen.push_back(wram_long(w));
        for (uint32_t w : words) seen.push_back(w_word(w));
        for (uint32_t w : cells) seen.push_back(w_cell(w));
        return seen;
    };
    const std::vector<int32_t> clean = first_frame(0);
    for (int32_t leftover : {0x5A5, -0x3C3C}) EXPECT_EQ(first_frame(leftover), clean) << leftover;
}

// The fourth model takes its position and roll from the six ROM longs of its pose (its
// pitch and heading are the springs' from then on).
TEST(EndingPortrait, FourthModelTakesItsPoseFromTheRom) {
    const int32_t pose[6] = {0x345, 0x67, 0x891, 0x11, 0x22, 0x1234};
    ending_enter(1, 8, PORTRAIT_FIRST);
    for (uint32_t k = 0; k < 6; k++)
        store_be32(&program_rom[SYNTH_FOURTH_POSE + 4 * k], uint32_t(pose[k]));
    ending_dispatch();
    const uint32_t fourth = uint32_t(wram_long(W_SWEEP_OBJECT));
    for (uint32_t k : {0u, 1u, 2u, 5u}) EXPECT_EQ(w_read32(fourth + 0x24 + 4 * k), pose[k]) << k;
}

// Each hit also plays sound 46 and flashes the screen in event record 7's colours.
TEST(EndingBad, SoundsAtTheirFramesAndTheFadeOutFrom592) {
    ending_enter(2, 9, BAD_FIRST);
    const int32_t ids[3] = {86, 44, 47};
    const int32_t at[3] = {0, 160, 420};
    constexpr int32_t HIT_SOUND = 46, HIT_EVENT = 7;
    for (int32_t t = 0; t < 720 && ending_phase() == 9; t++) {
        for (int32_t id : ids) screen_sound_clear(id);  // to see new plays
        screen_sound_clear(HIT_SOUND);
        int32_t fade_before = w_cell(W_FADE_AMOUNT);
        ending_dispatch();
        for (int k = 0; k < 3; k++)
            EXPECT_EQ(screen_sound_started(ids[k]), t == at[k]) << "sound " << ids[k] << " t " << t;
        bool hit = false;
        for (const synth_bad_hit& h : SYNTH_BAD_HITS) hit |= h.frame == t;
        EXPECT_EQ(screen_sound_started(HIT_SOUND), hit) << t;
        if (hit) {
            for (uint32_t c = 0; c < 3; c++) EXPECT_EQ(w_cell(W_FADE_RED + 2 * c), synth_event_colour(HIT_EVENT, c)) << t;
        }
        if (t == 592) {
            EXPECT_EQ(w_cell(W_FADE_AMOUNT), 1);
        }
        if (t > 592) {
            ASSERT_EQ(w_cell(W_FADE_AMOUNT), std::min(255, fade_before + 2)) << t;
        }
        if (t > 400 && t < 592) {
            ASSERT_EQ(w_cell(W_FADE_AMOUNT), 0) << t;
        }
    }
    EXPECT_EQ(ending_phase(), 12);  // the jump to the END card, in gameplay
}

// Each event of the list (frames 20 and 100) loads its record, whose fade then runs out
// one step a frame. The list's end mark (frame 0) is no event: the first frame loads no
// record, and the fade's colours and step keep what they held.
TEST(EndingBad, EventsFadeOutOneStepAFrame) {
    ending_enter(2, 9, BAD_FIRST);
    constexpr int32_t MARK = 0x0123;
    for (uint32_t c = 0; c < 3; c++) w_cell_set(W_FADE_RED + 2 * c, MARK);
    constexpr int32_t STEP = 3;  // not the 1 an event sets
    w_word_set(W_FADE_STEP, STEP);
    int32_t stepped = 0;
    for (int32_t t = 0; t < 140; t++) {
        int32_t before = w_cell(W_FADE_AMOUNT);
        ending_dispatch();
        bool event = t == SYNTH_BAD_EVENTS[0][0] || t == SYNTH_BAD_EVENTS[1][0];
        if (t == 0) {
            for (uint32_t c = 0; c < 3; c++) EXPECT_EQ(w_cell(W_FADE_RED + 2 * c), MARK) << c;
            EXPECT_EQ(w_word(W_FADE_STEP), STEP);
        }
        if (event) {
            EXPECT_GT(w_cell(W_FADE_AMOUNT), 1) << t;
        } else if (t > SYNTH_BAD_EVENTS[0][0] && before > 0 && w_word(W_FADE_HOLD) == 0) {
            ASSERT_EQ(w_cell(W_FADE_AMOUNT), before - 1) << t;
            stepped++;
        }
    }
    EXPECT_GT(stepped, 2);
}

// Each frame writes the sway view's words from the camera's pitch as the scene moved it.
// The view block and the objects' facing words (the negated camera heading, its sine and
// cosine) follow the camera each frame, whatever the frame before left in the words.
TEST(EndingBad, ViewAndObjectFacingFollowTheCameraEachFrame) {
    ending_enter(2, 9, BAD_FIRST);
    for (int32_t t = 0; t < 480; t++) {
        for (uint32_t k = 0; k < 3; k++) wram_long_set(W_OBJECT_HEADING + 4 * k, 0x5A5A);
        ending_dispatch();
        if (t % 40 != 0 && t != 181 && t != 421) continue;
        uint32_t view = (DL_BUFFER_BASE + dl_buffer_current() * DL_BUFFER_SIZE + 3 * DL_VIEW_BLOCK_BYTES) / 4;
        EXPECT_EQ(dsp_word(view + 1), math_sin(wram_long(W_CAMERA_PITCH))) << t;
        EXPECT_EQ(dsp_word(view + 2), math_cos(wram_long(W_CAMERA_PITCH))) << t;
        const int32_t h = -wram_long(W_CAMERA_HEADING);
        EXPECT_EQ(wram_long(W_OBJECT_TURN_LIMIT), h) << t;
        EXPECT_EQ(wram_long(W_OBJECT_HEADING), math_sin(h)) << t;
        EXPECT_EQ(wram_long(W_OBJECT_HEADING + 4), math_cos(h)) << t;
    }
}

TEST(EndingBad, DebrisLastsTwentyThreeFramesAfterEachHit) {
    ending_enter(2, 9, BAD_FIRST);
    constexpr uint32_t DEBRIS_LEFT = W_ENDING_OBJECT + 20;
    std::vector<int32_t> drawn_at, listed_at;
    for (int32_t t = 0; t < 400; t++) {
        int32_t left = wram_long(DEBRIS_LEFT);
        wram_long_set(W_WING_SET, 0);
        ending_dispatch();
        ASSERT_EQ(wram_long(W_WING_SET), 1) << t;  // the rig's second view set, every frame
        bool hit = false;
        for (const synth_bad_hit& h : SYNTH_BAD_HITS) hit |= h.frame == t;
        if (hit) {
            EXPECT_EQ(wram_long(DEBRIS_LEFT), DEBRIS_FRAMES - 1) << t;  // drawn on the hit frame too
        }
        if (hit || left > 0) drawn_at.push_back(t);
        bool listed = false;  // a piece's entry: model 537..541, flags 4 after (0, 8191)
        const int32_t* area = dl_packet_area(dl_buffer_current());
        for (const int32_t* p = area; p + 11 <= dl_cursor_get(); p++)
            listed |= p[0] >= 537 && p[0] <= 541 && p[8] == 0 && p[9] == 8191 && p[10] == 4;
        if (listed) listed_at.push_back(t);
    }
    std::vector<int32_t> want;
    for (const synth_bad_hit& h : SYNTH_BAD_HITS)
        for (int32_t k = 0; k < DEBRIS_FRAMES; k++) want.push_back(h.frame + k);
    EXPECT_EQ(drawn_at, want);
    // The pieces show from the fifth frame (the furthest, 15 frames on, within 4 of
    // those left) to the last one with a frame left; none once it is spent.
    std::vector<int32_t> pieces;
    for (const synth_bad_hit& h : SYNTH_BAD_HITS)
        for (int32_t k = 4; k < DEBRIS_FRAMES; k++) pieces.push_back(h.frame + k);
    EXPECT_EQ(listed_at, pieces);
}

// The pieces close in on the player: with L frames left (L = 23 on the hit frame) the
// pieces i = 0, 3, .., 15 no further than 4 below L are drawn, model 541 less the
// distance, at the player relative to the camera, turned by the camera's pitch and by the
// hit's debris angle plus i eighths of a turn less the camera's heading, after their own
// 0x8002 header.
TEST(EndingBad, DebrisPiecesCloseInTurnedByTheHitsAngle) {
    ending_enter(2, 9, BAD_FIRST);
    auto camera = [](uint32_t k) { return wram_long(W_CAMERA_X + 4 * k); };
    // The sine-table long at address, a quarter of it as the piece's word.
    auto quarter = [](uint32_t address) { return int32_t(int16_t(uint32_t(bus_read32(address)) >> 2)); };
    const synth_bad_hit* hit = nullptr;
    int32_t drawn = 0;
    for (int32_t t = 0; t < 330; t++) {
        for (const synth_bad_hit& h : SYNTH_BAD_HITS)
            if (h.frame == t) hit = &h;
        const int32_t left = hit && t - hit->frame < DEBRIS_FRAMES ? DEBRIS_FRAMES - (t - hit->frame) : 0;
        ending_dispatch();
        int32_t rel[3];
        for (uint32_t k = 0; k < 3; k++) rel[k] = wram_long(W_PLAYER_X + 4 * k) - camera(k);
        std::vector<int32_t> want, seen;
        for (int32_t i = 0; i <= 15 && left > 0; i += 3)
            if (left - i >= 0 && left - i <= 4) want.push_back(541 - (left - i));
        const int32_t* area = dl_packet_area(dl_buffer_current());
        for (const int32_t* p = area + 2; p + 11 <= dl_cursor_get(); p++) {
            if (!(p[1] == rel[0] && p[2] == rel[1] && p[3] == rel[2] && p[8] == 0 && p[9] == 8191 && p[10] == 4)) continue;
            if (seen.empty()) {
                EXPECT_EQ(p[-2], DL_HEADER_11) << t;
                EXPECT_EQ(p[-1], 3) << t;
            }
            seen.push_back(p[0]);
            const uint32_t a1 = uint32_t(0x8000 - wram_long(W_CAMERA_PITCH)) & 0xFFFC;
            const int32_t i = p[0] - 541 + left;
            const uint32_t a2 = uint32_t(hit->debris_angle + i * 8192 - wram_long(W_CAMERA_HEADING)) & 0xFFFC;
            EXPECT_EQ(p[4], quarter(SINE_TABLE - 2 + a1)) << t << " " << i;
            EXPECT_EQ(p[5], quarter(SINE_TABLE + a1)) << t << " " << i;
            EXPECT_EQ(p[6], quarter(SINE_TABLE - 2 + a2)) << t << " " << i;
            EXPECT_EQ(p[7], quarter(SINE_TABLE + a2)) << t << " " << i;
            p += 10;
        }
        EXPECT_EQ(seen, want) << t;
        drawn += int32_t(seen.size());
    }
    EXPECT_GT(drawn, 0);
}

// The flashes as the player falls off (local frames 180..247) and for 16 frames from each
// hit after the first: 11-word entries under their own 0x8001 header. The burst (local
// frames 160..173, counters 6235..6248) is a linked list of one flash, its model stepping
// with the counter.
TEST(EndingBad, FlashesWhileThrownAndSixteenFramesAfterTheLaterHits) {
    ending_enter(2, 9, BAD_FIRST);
    auto flash_at = []() -> const int32_t* {
        const int32_t* area = dl_packet_area(dl_buffer_current());
        for (const int32_t* p = area; p + 13 <= dl_cursor_get(); p++)
            if (p[0] == DL_HEADER_11_HUD && p[2] >= 558 && p[2] < 574 && p[6] == 0 && p[7] == 0x7FFF && p[12] == 4)
                return p;
        return nullptr;
    };
    auto burst_at = []() -> const int32_t* {
        const int32_t* area = dl_packet_area(dl_buffer_current());
        for (const int32_t* p = area; p + 17 <= dl_cursor_get(); p++)
            if (p[0] == DL_HEADER_11_HUD && p[2] == DL_LINK && p[3] == 3 && p[5] == DL_END && p[16] == 4) return p;
        return nullptr;
    };
    // A flash's turned pair: the sine and cosine of its angle, then 0 and 0x7FFF.
    auto expect_turned = [](const int32_t* pair, int32_t angle, int32_t t) {
        EXPECT_EQ(pair[0], math_sin(angle)) << t;
        EXPECT_EQ(pair[1], math_cos(angle)) << t;
        EXPECT_EQ(pair[2], 0) << t;
        EXPECT_EQ(pair[3], 0x7FFF) << t;
    };
    const int32_t later_hit = SYNTH_BAD_HITS[1].frame;
    for (int32_t t = 0; t < 400; t++) {
        ending_dispatch();
        bool falling = t >= 180 && t <= 247;
        bool want = falling || (t >= later_hit && t < later_hit + 16);
        const int32_t* flash = flash_at();
        ASSERT_EQ(flash != nullptr, want) << t;
        if (want) expect_turned(flash + 8, falling ? 0xA100 : SYNTH_BAD_HITS[1].angle, t);
        const int32_t* burst = burst_at();
        ASSERT_EQ(burst ? burst[6] : 0, t >= 160 && t <= 173 ? 558 + ((BAD_FIRST + t + 5) & 15) : 0) << t;
        if (!burst) continue;
        expect_turned(burst + 12, 0x900, t);
        ASSERT_LE(burst + 19, dl_cursor_get()) << t;
        EXPECT_EQ(burst[17], DL_LINK) << t;  // the bank closed after it
        EXPECT_EQ(burst[18], DL_END) << t;
    }
}

// From local frame 420 the falling rider is drawn in the sky slot (3): model 781 or 782
// (the second wing set, blinking by bit 2 of the frame count); not before.
TEST(EndingBad, FallingRiderInTheSkySlotFromFrame420) {
    ending_enter(2, 9, BAD_FIRST);
    auto rider_drawn = [] {
        const int32_t* area = dl_packet_area(dl_buffer_current());
        for (const int32_t* p = area; p + 3 <= dl_cursor_get(); p++)
            if (p[0] == DL_NODE_MODEL && (p[1] == 781 || p[1] == 782) && p[2] == 3) return true;
        return false;
    };
    for (int32_t t = 0; t < 425; t++) {
        ending_dispatch();
        if (t >= 410) {
            EXPECT_EQ(rider_drawn(), t >= 420) << t;
        }
    }
}

// On frame 420 the fall starts the rider and the model's pose rolled by -0x3000 at height
// 0x30000; from then on both roll by 256 a frame, and the camera looking straight down on
// the rider is level, whatever roll the frame before left it.
TEST(EndingBad, FallStartsRolledAtItsHeightWithALevelCamera) {
    const struct {
        int32_t t, roll;
    } rows[] = {{420, -0x3000}, {421, -0x3000 + 256}, {422, -0x3000 + 512}};
    ending_enter(2, 9, BAD_FIRST);
    ending_rows_walk(rows, [] {
        wram_long_set(W_CAMERA_ROLL, 0x1234);
        return 0;
    }, [](const auto& row, int) {
        EXPECT_EQ(wram_long(W_ENDING_POSE + 20), row.roll) << row.t;
        EXPECT_EQ(wram_long(W_PLAYER_ROLL), row.roll) << row.t;
        EXPECT_EQ(wram_long(W_ENDING_POSE + 4), 0x30000) << row.t;
        EXPECT_EQ(wram_long(W_PLAYER_Y), 0x30000) << row.t;
        EXPECT_EQ(wram_long(W_CAMERA_ROLL), 0) << row.t;
    });
}

// The bad ending's first frame sets the pose level (pitch and heading 0) at the circle's
// height and the zoom to 0x780, whatever the scene before left; thrown off (local frames
// 240..419), each frame the pose turns by the spin in pitch and roll and twice it in
// heading: each hit sets the spin, which then runs down to rest by 33 a frame (31 from
// below). Each hit also throws the rider up by
// its lift: the height climbs by the lift / 256 a frame while the pull takes 4800 from it.
TEST(EndingBad, PoseStartsLevelAndSpinsDownToRestWhenThrown) {
    auto pose_of = [](uint32_t k) { return wram_long(W_ENDING_POSE + 4 * k); };
    ending_enter(2, 9, BAD_FIRST);
    wram_long_set(W_ENDING_POSE + 12, 1234);
    wram_long_set(W_ENDING_POSE + 16, 567);
    wram_long_set(W_ENDING_POSE + 4, 89);
    w_word_set(W_ENDING_ZOOM, 0x123);
    ending_dispatch();
    EXPECT_EQ(pose_of(3), 0);
    EXPECT_EQ(pose_of(4), 0);
    EXPECT_EQ(pose_of(1), bus_read32(SYNTH_BAD_CIRCLE + 4));  // the circle's height
    EXPECT_EQ(w_word(W_ENDING_ZOOM), 0x780);
    int32_t last_spin = 0, spins = 0, lift = 0;
    for (int32_t t = 1; t < 420; t++) {
        const int32_t height = pose_of(1), pitch = pose_of(3), heading = pose_of(4), roll = pose_of(5);
        ending_dispatch();
        if (t < 240) continue;
        for (const synth_bad_hit& h : SYNTH_BAD_HITS)
            if (t == h.frame + 1) lift = h.lift << 8;
        ASSERT_EQ(pose_of(1) - height, lift / 256) << t;
        lift -= 4800;
        const int32_t spin = pose_of(3) - pitch;
        ASSERT_EQ(pose_of(5) - roll, spin) << t;
        ASSERT_EQ(pose_of(4) - heading, 2 * spin) << t;
        int32_t want = last_spin > 0 ? std::max(0, last_spin - 33) : std::min(0, last_spin + 31);
        for (const synth_bad_hit& h : SYNTH_BAD_HITS)
            if (t == h.frame + 1) want = h.spin;  // a hit's spin turns the pose from the frame after it
        ASSERT_EQ(spin, want) << t;
        spins += spin != 0;
        last_spin = spin;
    }
    EXPECT_GT(spins, 0);
    EXPECT_EQ(last_spin, 0);
}

// Thrown off, the model's frames are counted from each hit, the hit frame (240, the first
// thrown one) as the first: from the 32nd the rig's node words take over from the
// animation. Circling, the count stays at its start.
TEST(EndingBad, ThrownFramesAreCountedFromEachHit) {
    const struct {
        int32_t t, count;
    } rows[] = {{239, 0}, {240, 1}, {241, 2}, {299, 60}, {300, 1}, {301, 2}};
    ending_enter(2, 9, BAD_FIRST);
    ending_rows_walk(rows, [] { return 0; }, [](const auto& row, int) {
        EXPECT_EQ(wram_long(W_ENDING_OBJECT + 4), row.count) << row.t;  // the model's count of thrown frames
    });
}

// The throw runs from frame 240 to 419 whatever the hits: with the first hit moved to frame
// 410 the pull alone lowers the rider from frame 241 (by 4800 / 256), and the spin that hit
// leaves at 420 no longer turns the pose once it falls.
TEST(EndingBad, ThrownFrom240To419WhateverTheHits) {
    constexpr int16_t LATE_HIT = 410;
    const struct {
        int32_t t, height_step, pitch_step;  // INT32_MIN: not checked
    } rows[] = {{240, 0, 0}, {241, -4800 / 256, 0}, {242, -9600 / 256, 0}, {420, INT32_MIN, 0}};
    ending_enter(2, 9, BAD_FIRST);
    program_rom[SYNTH_BAD_HIT_LIST] = uint8_t(LATE_HIT >> 8);  // the first hit's frame
    program_rom[SYNTH_BAD_HIT_LIST + 1] = uint8_t(LATE_HIT);
    struct pose {
        int32_t height, pitch;
    };
    auto now = [] { return pose{wram_long(W_ENDING_POSE + 4), wram_long(W_ENDING_POSE + 12)}; };
    ending_rows_walk(rows, now, [&](const auto& row, pose was) {
        const pose is = now();
        if (row.height_step != INT32_MIN) {
            EXPECT_EQ(is.height - was.height, row.height_step) << row.t;
        }
        EXPECT_EQ(is.pitch - was.pitch, row.pitch_step) << row.t;
        if (row.t == 420) {
            EXPECT_NE(wram_long(W_ENDING_OBJECT), 0);  // the hit's spin still running
        }
    });
}

// The race's scene flags left in the word (a level jump sets them all) are cleared on the
// bad ending's first frame: its list is the one drawn from a clean word.
TEST(EndingBad, FirstFrameClearsTheSceneFlagsItFinds) {
    auto first_list = [](int32_t leftover) {
        ending_enter(2, 9, BAD_FIRST);
        w_word_set(W_OBJECT_MODE, leftover);
        ending_dispatch();
        EXPECT_EQ(w_word(W_OBJECT_MODE), 0) << leftover;
        const int32_t* area = dl_packet_area(dl_buffer_current());
        return std::vector<int32_t>(area, static_cast<const int32_t*>(dl_cursor_get()));
    };
    std::vector<int32_t> clean = first_list(0);
    ASSERT_FALSE(clean.empty());
    EXPECT_EQ(first_list(0x4F), clean);
}

// The wind goes through the throttled player each frame up to local frame 159 (each call
// counts the hold level down by one); from the burst at 160 on, no more.
TEST(EndingBad, WindThroughTheThrottleUpToFrame159) {
    const struct {
        int32_t t;
        bool wind;
    } rows[] = {{1, true}, {158, true}, {159, true}, {160, false}, {161, false}};
    ending_enter(2, 9, BAD_FIRST);
    ending_rows_walk(rows, [] { return w_word(W_SOUND_HOLD_LEVEL); }, [](const auto& row, int32_t level) {
        EXPECT_EQ(w_word(W_SOUND_HOLD_LEVEL), level - (row.wind ? 1 : 0)) << row.t;
    });
}

// Circling (frames 1..239) the heading is t x the ROM rate; the first thrown frame (240)
// leaves the pose where the circle left it (no spin yet), and from it on the throw has the
// player mirror the pose, its six longs and not the one after them. Each frame also
// clears bit 1 of the scene flags, whatever set it.
TEST(EndingBad, CirclesUpTo239ThenThePlayerMirrorsThePose) {
    const struct {
        int32_t t, heading, mirrored;  // INT32_MIN, -1: not checked
    } rows[] = {{0, 0, -1}, {1, 0x100, -1}, {239, 239 * 0x100, -1}, {240, 239 * 0x100, 1},
                {241, 239 * 0x100 + 2 * 600, 1}, {419, INT32_MIN, 1}};
    ending_enter(2, 9, BAD_FIRST);
    static constexpr int32_t MARK = 0x5A5A;
    auto flags_marked = [] {
        w_word_set(W_OBJECT_MODE, 0x4F);
        wram_long_set(W_PLAYER_PREV_X, MARK);
        return 0;
    };
    ending_rows_walk(rows, flags_marked, [](const auto& row, int) {
        ASSERT_EQ(bus_read32(SYNTH_BAD_CIRCLE + 16), 0x100);  // the circle's rate
        EXPECT_EQ(w_word(W_OBJECT_MODE), row.t == 0 ? 0 : 0x4D) << row.t;
        if (row.heading != INT32_MIN) {
            EXPECT_EQ(wram_long(W_ENDING_POSE + 16), row.heading) << row.t;
        }
        bool same = true;
        for (uint32_t k = 0; k < 6; k++) same &= wram_long(W_PLAYER_X + 4 * k) == wram_long(W_ENDING_POSE + 4 * k);
        if (row.mirrored >= 0) {
            EXPECT_EQ(same, row.mirrored == 1) << row.t;
        }
        if (row.mirrored == 1) {
            EXPECT_EQ(wram_long(W_PLAYER_PREV_X), MARK) << row.t;
        }
    });
}

// From the first frame and circling (frames 1..179) the camera takes the bad ending's ROM
// record each frame, whatever camera the frame before left; from 180 it follows the model,
// turning to face it at once on frame 180 and by an eighth of the turn a frame after.
TEST(EndingBad, CirclingCameraTakesItsRecordUpToFrame179) {
    constexpr int32_t LEFT = 12345;
    const struct {
        int32_t t;
        bool record;
    } rows[] = {{0, true}, {1, true}, {178, true}, {179, true}, {180, false}, {181, false}};
    ending_enter(2, 9, BAD_FIRST);
    auto camera_left = [] {
        for (uint32_t k = 0; k < 6; k++) wram_long_set(W_CAMERA_X + 4 * k, LEFT);
        return 0;
    };
    ending_rows_walk(rows, camera_left, [&](const auto& row, int) {
        for (uint32_t k = 0; k < 6; k++) {
            const int32_t camera = wram_long(W_CAMERA_X + 4 * k);
            if (row.record) {
                EXPECT_EQ(camera, int32_t(bus_read32(SYNTH_BAD_CAMERA + 4 * k))) << row.t << " " << k;
            }
        }
        if (!row.record) {
            EXPECT_NE(wram_long(W_CAMERA_X), LEFT) << "followed";
            const int32_t facing = w_cell(W_FOLLOWED_MODEL + NODE_HEADING) + 0x4000;
            EXPECT_EQ(((wram_long(W_CAMERA_HEADING) - facing) & 0xFFFF) == 0, row.t == 180) << row.t;
        }
    });
}

// The falling whine: sound 47 starts at frame 420 with 30 as its second parameter, which
// from frame 464 rises as ((225 t - 104400) >> 8) + 30. The parameter slot is marked
// before each frame; KEEP: the frame leaves the mark.
TEST(EndingBad, FallingWhineRisesFromFrame464) {
    constexpr int32_t KEEP = -1;
    const struct {
        int32_t t, param;
    } rows[] = {{421, KEEP}, {463, KEEP}, {464, 30}, {500, 61}, {600, 149}};
    auto param_slot = [] {
        sound_record r;
        return sound_record_read(47, &r) ? r.slot2 : -1;
    };
    ending_enter(2, 9, BAD_FIRST);
    ending_rows_walk(rows, [&] { return slot_param_set(param_slot(), 0xBEEF); }, [&](const auto& row, bool) {
        uint32_t word = 0;
        ASSERT_TRUE(slot_param(param_slot(), &word));
        EXPECT_EQ(word, row.param == KEEP ? 0xBEEFu : uint32_t(row.param)) << row.t;
    });
}

// With SKYVOLTA_BADDUMP the bad ending dumps each listed local frame as it plays it: the
// DSP RAM image and its lines, once.
TEST(EndingBad, DumpSwitchDumpsTheListedFramesAsTheyPlay) {
    const std::string dir = temp_dir_make("baddump");
    const std::string image = dir + "/ours_k2.bin";
    std::string out;
    ASSERT_EQ(test_child_run("SKYVOLTA_BADDUMP='" + dir + ":2'", "EndingBad.ThreeFramesChild", &out), 0) << out;
    EXPECT_EQ(count_of(out, "[BADDUMP] k=2 "), 1) << out;
    EXPECT_EQ(count_of(out, "[BADDUMP] "), 1) << out;
    EXPECT_EQ(file_size(image), 0x20000);
    remove(image.c_str());
    temp_dir_remove(dir);
}

TEST(EndingBad, ThreeFramesChild) {
    if (!test_child()) GTEST_SKIP() << "run by EndingBad.DumpSwitchDumpsTheListedFramesAsTheyPlay";
    ending_enter(2, 9, BAD_FIRST);
    for (int t = 0; t < 3; t++) ending_dispatch();
}

TEST(EndingPictures, PortraitCaption) {
    ending_board(1);
    requested_ending_phase = 8;
    for (int i = 0; i <= 320; i++) ending_frame();
    EXPECT_EQ(ending_phase(), 8);
    EXPECT_EQ(screen_golden_check(screen_picture(), __FILE__, "ending_portrait_caption"), "");
}

TEST(EndingPictures, BadEndingFall) {
    ending_board(2);
    requested_ending_phase = 9;
    for (int i = 0; i <= 500; i++) ending_frame();
    EXPECT_EQ(ending_phase(), 9);
    EXPECT_EQ(screen_golden_check(screen_picture(), __FILE__, "ending_bad_fall"), "");
}

}  // namespace
