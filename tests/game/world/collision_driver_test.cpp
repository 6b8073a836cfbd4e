// The collision driver: the look-ahead avoidance (slowing, stall, turn and sharp turn,
// relocation past a wall), the hold countdowns and the published probe outputs.
#include "game/world/collision_driver.h"

#include "base/byte_order.h"
#include "board/board_memory.h"
#include "board/game_state_ram.h"
#include "game/services/object_ram.h"
#include "game/world/probe_collision.h"
#include "tests/game/world/terrain_fixture.h"
#include "tests/support/test_files.h"

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <sstream>

namespace {

using V3 = std::vector<int32_t>;

constexpr int32_t TUNNEL_TOP = 30 * 1024;  // the PASS layer of cell 11 over its tunnel
constexpr int32_t LEDGE_EDGE = 0xE000;     // the ledge cell's ground starts here in x

class CollisionTest : public TerrainTest {
protected:
    // The player at (dx, y, dz) of the cell, flying level along `heading` with the
    // targets at (pitch, heading, 0).
    static void fly(int cell, int32_t dx, int32_t y, int32_t dz, int32_t heading, int32_t target_pitch,
                    int32_t speed) {
        place(cell, dx, y, dz);
        w_cell_set(W_PLAYER_HEADING, heading);
        w_cell_set(W_TARGET_HEADING, heading);
        w_cell_set(W_EASED_HEADING, heading);
        w_cell_set(W_TARGET_PITCH, target_pitch);
        w_cell_set(W_PLAYER_SPEED, speed);
    }
    static int32_t angle_diff(int32_t a, int32_t b) { return int16_t(a - b); }
};

TEST_F(CollisionTest, CollisionOffChangesNothing) {
    fly(SYNTH_CELL_LEDGE, 0xB000, 20000, 0x8000, 0xC000, 0, 4000);
    w_cell_set(W_PLAYER_CELL, SYNTH_CELL_FLAT);  // a cell change would load
    w_cell_set(W_COLLISION_OFF, 1);
    w_cell_set(W_EASE_CODE, 10);
    std::vector<int64_t> before(wram, wram + WRAM_SIZE);
    collision_update();
    EXPECT_TRUE(std::equal(before.begin(), before.end(), wram));
}

// A contact above 3742 slows the craft by an eighth (rounded down); at 3742 it keeps its
// speed. Turned without relocation, a craft above 2987 (after the slowing) is marked fast.
TEST_F(CollisionTest, FastContactSlowsByAnEighth) {
    const struct {
        int32_t speed, after;
        bool fast;
    } rows[] = {{4000, 3500, true}, {3743, 3276, true}, {3742, 3742, true},
                {3741, 3741, true}, {2988, 2988, true}, {2987, 2987, false}, {2986, 2986, false}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.speed);
        SetUp();
        fly(SYNTH_CELL_LAYERS, 0x4100, TUNNEL_TOP - 300, 0x8100, 0, 0x2000, r.speed);
        collision_update();
        EXPECT_EQ(w_cell(W_PLAYER_SPEED_COPY), r.speed);
        EXPECT_EQ(w_cell(W_PLAYER_SPEED), r.after);
        EXPECT_EQ(w_cell(W_AVOID_STATE), 3);
        EXPECT_EQ(w_cell(W_LOOKAHEAD_FAST_AVOID), r.fast ? 1 : 0);
        EXPECT_LT(int16_t(w_cell(W_TARGET_PITCH)), 0x2000);
        EXPECT_EQ(w_cell(W_PLAYER_Y), TUNNEL_TOP - 300);
    }
}

TEST_F(CollisionTest, StallLowersTheTargetPitchBeforeTheSearch) {
    fly(SYNTH_CELL_LAYERS, 0x4100, TUNNEL_TOP - 300, 0x8100, 0, 0x2000, 500);
    collision_update();
    // 0x2000 - 0x4800, then the first try (+0x400) is free.
    EXPECT_NEAR(int16_t(w_cell(W_TARGET_PITCH)), 0x2000 - 0x4800 + 0x400, 8);
    EXPECT_EQ(w_cell(W_AVOID_STATE), 5);
    EXPECT_EQ(w_cell(W_BANK_DAMPING_TIMER), 120);
    EXPECT_EQ(w_cell(W_EASE_CODE), 120);
    EXPECT_EQ(w_cell(W_THRUST_OFF_TIMER), 0);  // never raised
    EXPECT_EQ(w_cell(W_PLAYER_SPEED), 500);
    EXPECT_EQ(w_cell(W_LOOKAHEAD_FAST_AVOID), 0);
}

// A stall takes a speed of at most 599 and a target pitch above 0x1000: at 600, or at
// 0x1000, the same contact turns without the drop. (Less steep, the look-ahead point
// reaches the roof from nearer it.)
TEST_F(CollisionTest, StallEndsAtSpeed599) {
    const struct {
        int32_t speed, pitch, below_roof;
        bool stall;
    } rows[] = {{598, 0x2000, 300, true}, {599, 0x2000, 300, true},  {600, 0x2000, 300, false},
                {500, 0x1001, 200, true}, {500, 0x1000, 200, false}, {500, 0x0FFF, 200, false}};
    for (const auto& r : rows) {
        SCOPED_TRACE(testing::Message() << r.speed << " " << r.pitch);
        SetUp();
        fly(SYNTH_CELL_LAYERS, 0x4100, TUNNEL_TOP - r.below_roof, 0x8100, 0, r.pitch, r.speed);
        collision_update();
        EXPECT_EQ(w_cell(W_AVOID_STATE), r.stall ? 5 : 3);
        if (r.stall) {
            EXPECT_NEAR(int16_t(w_cell(W_TARGET_PITCH)), r.pitch - 0x4800 + 0x400, 8);
        } else {
            EXPECT_GT(int16_t(w_cell(W_TARGET_PITCH)), r.pitch - 0x4800 + 0x400 + 0x100);  // no drop
        }
    }
}

// The look-ahead's outcome words hold for one frame: a free frame clears the last ones.
TEST_F(CollisionTest, AFreeFrameClearsTheLastImpactAndFastAvoid) {
    fly(SYNTH_CELL_FLAT, 0x8000, 20000, 0x8000, 0, 0, 4000);
    w_cell_set(W_LOOKAHEAD_IMPACT, 1);
    w_cell_set(W_LOOKAHEAD_FAST_AVOID, 1);
    collision_update();
    EXPECT_EQ(w_cell(W_AVOID_STATE), 0);  // nothing ahead
    EXPECT_EQ(w_cell(W_LOOKAHEAD_IMPACT), 0);
    EXPECT_EQ(w_cell(W_LOOKAHEAD_FAST_AVOID), 0);
}

struct turn_case {
    int32_t heading, dx;
    int32_t state, hold, turn_hold;
};

TEST_F(CollisionTest, FreeFirstStepTurnsWithoutRelocation) {
    // Along the ledge's edge, the look-ahead point just over it; the first free try is
    // heading +0x400. Across 0x8000 the signed 16-bit headings differ by almost a turn:
    // a sharp turn.
    const turn_case cases[] = {
        {0x7000, LEDGE_EDGE + 220, 3, 56, 0},
        {0x7E00, LEDGE_EDGE + 20, 4, 120, 120},
    };
    for (const turn_case& c : cases) {
        fly(SYNTH_CELL_LEDGE, c.dx, 10000, 0x8000, c.heading, 0, 3000);
        w_cell_set(W_TARGET_ROLL, 0x123);
        w_cell_set(W_BANK_DAMPING_TIMER, 0);
        w_cell_set(W_EASE_CODE, 0);
        collision_update();
        SCOPED_TRACE(c.heading);
        EXPECT_EQ(w_cell(W_AVOID_STATE), c.state);
        EXPECT_EQ(w_cell(W_EASE_CODE), c.hold);
        EXPECT_EQ(w_cell(W_BANK_DAMPING_TIMER), c.turn_hold);
        // (the old target roll turns the candidate a little)
        EXPECT_NEAR(angle_diff(w_cell(W_TARGET_HEADING), c.heading + 0x400), 0, 40);
        EXPECT_NEAR(int16_t(w_cell(W_TARGET_PITCH)), 0, 40);
        EXPECT_EQ(w_cell(W_TARGET_ROLL), 0);
        EXPECT_EQ(w_cell(W_PLAYER_X), origin_x(SYNTH_CELL_LEDGE) + c.dx);
        EXPECT_EQ(w_cell(W_PLAYER_SPEED), 3000);
        EXPECT_EQ(w_cell(W_LOOKAHEAD_FAST_AVOID), 1);
    }
}

// A turn of more than 0x2000 either way is sharp; one of 0x2000 is not. A one-step table
// makes the first free heading try the turn: beside the ledge's edge, heading 0x5000
// turns +step and heading 0xF000 (on the ledge's other side) turns -step, the candidate
// heading rounded a few units by the target roll and the arc tangent.
TEST_F(CollisionTest, TurnsBeyond0x2000EitherWayAreSharp) {
    const struct {
        int32_t heading, dx, step, roll, turn, state;
    } rows[] = {
        {0x5000, LEDGE_EDGE + 20, 0x1FFF, 0, -8187, 3},  {0x5000, LEDGE_EDGE + 20, 0x2000, 128, -8192, 3},
        {0x5000, LEDGE_EDGE + 20, 0x2000, 0, -8197, 4},  {0xF000, LEDGE_EDGE - 300, 0x1FFF, 128, 8187, 3},
        {0xF000, LEDGE_EDGE - 300, 0x2000, 0, 8192, 3},  {0xF000, LEDGE_EDGE - 300, 0x2008, 0, 8202, 4},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(testing::Message() << std::hex << r.heading << " " << r.step << " " << r.roll);
        SetUp();
        store_be32(&program_rom[SYNTH_LOOKAHEAD_STEPS_AT], uint32_t(r.step));
        store_be32(&program_rom[SYNTH_LOOKAHEAD_STEPS_AT + 4], uint32_t(LOOKAHEAD_STEP_END));
        fly(SYNTH_CELL_LEDGE, r.dx, 10000, 0x8000, r.heading, 0, 3000);
        w_cell_set(W_TARGET_ROLL, r.roll);
        w_cell_set(W_BANK_DAMPING_TIMER, 0);
        w_cell_set(W_EASE_CODE, 0);
        collision_update();
        EXPECT_EQ(int16_t(r.heading) - int16_t(w_cell(W_TARGET_HEADING)), r.turn);
        EXPECT_EQ(w_cell(W_AVOID_STATE), r.state);
        EXPECT_EQ(w_cell(W_EASE_CODE), r.state == 4 ? 120 : 56);
        EXPECT_EQ(w_cell(W_BANK_DAMPING_TIMER), r.state == 4 ? 120 : 0);
    }
}

TEST_F(CollisionTest, AlternativeDriverTurnsTheNoseOffTheWall) {
    // The nose at the ledge's wall; +1024 of heading frees it, as the look-ahead finds.
    fly(SYNTH_CELL_LEDGE, LEDGE_EDGE + 220, 10000, 0x8000, 0x7000, 0, 3000);
    w_cell_set(W_PLAYER_ROLL, 0x200);
    probe_update();
    ASSERT_EQ(probe(PROBE_NOSE, PROBE_HIT), 1);
    collision_probe_driver_alt();
    EXPECT_EQ(probe(PROBE_NOSE, PROBE_HIT), 0);
    EXPECT_NEAR(angle_diff(w_cell(W_PLAYER_HEADING), 0x7000 + 1024), 0, 40);
    // The pitch is the freed direction's: turned 1024 at a roll of 0x200, it rises a little
    // (about sin 1024 x sin 0x200 of a radian) off the level start.
    EXPECT_NEAR(int16_t(w_cell(W_PLAYER_PITCH)), 41, 12);
    EXPECT_EQ(w_cell(W_PLAYER_ROLL), 0);
    EXPECT_EQ(w_cell(W_PROBE_COUNT), 6);
    // Free already: nothing turns.
    collision_probe_driver_alt();
    EXPECT_NEAR(angle_diff(w_cell(W_PLAYER_HEADING), 0x7000 + 1024), 0, 40);
}

// Inside solid ground no turn frees the nose: after 64 tries, a step further round each
// way in turn up to half a turn, the attitude stays and probe 0 is left alone at the last
// try's point, 688 straight behind.
TEST_F(CollisionTest, AlternativeDriverGivesUpAfterHalfATurnEachWay) {
    fly(SYNTH_CELL_ENCLOSED, 0xC000, 20000, 0xC000, 0, 0, 3000);
    w_cell_set(W_PLAYER_PITCH, 0x100);
    w_cell_set(W_PLAYER_ROLL, 0x200);
    probe_update();
    ASSERT_EQ(probe(PROBE_NOSE, PROBE_HIT), 1);
    ASSERT_EQ(w_cell(W_PROBE_COUNT), 6);
    collision_probe_driver_alt();
    EXPECT_EQ(probe(PROBE_NOSE, PROBE_HIT), 1);
    EXPECT_EQ(V3({w_cell(W_PLAYER_PITCH), w_cell(W_PLAYER_HEADING), w_cell(W_PLAYER_ROLL)}), V3({0x100, 0, 0x200}));
    EXPECT_EQ(w_cell(W_PROBE_COUNT), 1);
    EXPECT_EQ(probe(0, PROBE_HIT), 1);
    EXPECT_NEAR(probe(0, PROBE_POS) - w_cell(W_PLAYER_X), 0, 4);
    EXPECT_NEAR(probe(0, PROBE_POS + 8) - w_cell(W_PLAYER_Z), -688, 4);
}

TEST_F(CollisionTest, WallMovesThePlayerToTheFirstFreePointFurtherOut) {
    // Inside the ledge cell's solid part, facing the ground 0x3000 away: nothing is free
    // at 688 or 6832 units; at 12976 the first try (pitch +0x400) reaches the ground side.
    fly(SYNTH_CELL_LEDGE, 0xB000, 20000, 0x8000, 0xC000, 0, 3000);
    collision_update();
    int32_t x = w_cell(W_PLAYER_X) - origin_x(SYNTH_CELL_LEDGE);
    EXPECT_GE(x, LEDGE_EDGE);
    EXPECT_NEAR(x, 0xB000 + 12914, 16);
    EXPECT_NEAR(w_cell(W_PLAYER_Y), 20000 + 1271, 16);
    EXPECT_EQ(w_cell(W_PLAYER_Z), origin_z(SYNTH_CELL_LEDGE) + 0x8000);
    EXPECT_EQ(w_cell(W_PLAYER_SPEED), 2304);
    EXPECT_EQ(w_cell(W_LOOKAHEAD_FAST_AVOID), 0);
    EXPECT_EQ(w_cell(W_AVOID_STATE), 3);
    EXPECT_EQ(w_cell(W_PROBE_COUNT), 1);  // left as the search used it
    EXPECT_EQ(probe(0, PROBE_HIT), 0);
    // The next frame's probes see the player on the ground side.
    w_cell_set(W_TARGET_PITCH, 0);
    player_cell_update();
    collision_update();
    EXPECT_EQ(w_cell(W_PROBE_COUNT), 6);
    EXPECT_EQ(probe(0, PROBE_HIT), 0);
    EXPECT_EQ(probe(0, PROBE_CONTACT), 2048);
}

// No cell around the enclosed one has layers: every point the search reaches is solid.
// After its 401st try (the first of the eleventh pass, 61440 further out) it gives up
// there: probe 0 reads as free and the player moves to that last point.
TEST_F(CollisionTest, SearchGivesUpAtItsLastTryInsideSolidGround) {
    fly(SYNTH_CELL_ENCLOSED, 0xC000, 20000, 0xC000, 0, 0, 3000);
    collision_update();
    EXPECT_EQ(probe(0, PROBE_HIT), 0);
    EXPECT_EQ(w_cell(W_PROBE_COUNT), 1);
    EXPECT_EQ(w_cell(W_PLAYER_SPEED), 2304);
    EXPECT_EQ(w_cell(W_AVOID_STATE), 3);
    EXPECT_EQ(w_cell(W_PLAYER_X), origin_x(SYNTH_CELL_ENCLOSED) + 0xC000);
    EXPECT_NEAR(w_cell(W_PLAYER_Z) - (origin_z(SYNTH_CELL_ENCLOSED) + 0xC000), 61834, 16);
    EXPECT_NEAR(w_cell(W_PLAYER_Y), 20000 + 6017, 16);
}

// An object's zone 0x2000 each way around the player (in a cell with zones, clear of
// them there): every try at the look-ahead's reach is blocked, and the search moves the
// player to a free point further out.
TEST_F(CollisionTest, TheSearchTestsTheObjectZonesToo) {
    fly(SYNTH_CELL_ZONES, 0x3000, 21000, 0x15000, 0, 0, 3000);
    w_cell_set(W_SUBPART_COUNT, 1);
    w_cell_set(W_SUBPART_X, w_cell(W_PLAYER_X));
    w_cell_set(W_SUBPART_Y, 20000);
    w_cell_set(W_SUBPART_Z, w_cell(W_PLAYER_Z));
    w_cell_set(W_SUBPART_ANGLE, 0);
    w_cell_set(W_SUBPART_SIZE, 0x2000);
    w_cell_set(W_SUBPART_HALF_B, 0x2000);
    w_cell_set(W_SUBPART_TOP, 3000);
    collision_update();
    EXPECT_EQ(w_cell(W_PLAYER_SPEED), 2304);
    EXPECT_EQ(w_cell(W_LOOKAHEAD_FAST_AVOID), 0);
    int32_t dx = w_cell(W_PLAYER_X) - origin_x(SYNTH_CELL_ZONES) - 0x3000;
    int32_t dz = w_cell(W_PLAYER_Z) - origin_z(SYNTH_CELL_ZONES) - 0x15000;
    EXPECT_GT(std::abs(dx) + std::abs(dz), 0);
}

TEST_F(CollisionTest, HoldsCountDownWithoutContact) {
    fly(SYNTH_CELL_FLAT, 0x8000, 20000, 0x8000, 0x6000, 0, 3000);
    w_cell_set(W_EASED_HEADING, 0);
    w_cell_set(W_AVOID_STATE, 3);
    w_cell_set(W_EASE_CODE, 100);
    w_cell_set(W_THRUST_OFF_TIMER, 1);
    w_cell_set(W_BANK_DAMPING_TIMER, 5);
    w_cell_set(W_LOOKAHEAD_GROUND_HOLD, 0);
    w_cell_set(W_LOOKAHEAD_IMPACT, 7);
    collision_update();
    EXPECT_EQ(w_cell(W_EASE_CODE), 97);  // by |0x6000 - 0| >> 13
    EXPECT_EQ(w_cell(W_THRUST_OFF_TIMER), 0);
    EXPECT_EQ(w_cell(W_BANK_DAMPING_TIMER), 4);
    EXPECT_EQ(w_cell(W_LOOKAHEAD_GROUND_HOLD), 0);
    EXPECT_EQ(w_cell(W_LOOKAHEAD_IMPACT), 0);
    EXPECT_EQ(w_cell(W_AVOID_STATE), 3);
    w_cell_set(W_AVOID_STATE, 0);
    collision_update();
    EXPECT_EQ(w_cell(W_EASE_CODE), 96);
}

TEST_F(CollisionTest, PublishesGroundPointsAndContacts) {
    fly(SYNTH_CELL_FLAT, 0x8000, 20000, 0x8000, 0, 0, 3000);
    // The longs after each table belong to none of the five output probes.
    const uint32_t after_tables[] = {W_CONTACT_HITS + 20, W_CONTACT_SURFACES + 20};
    for (uint32_t w : after_tables) w_cell_set(w, 0x5A5A);
    // The ground points step alone leaves the contact copy after them as it was.
    w_cell_set(W_CONTACT_COPY, 0x5A5A);
    probe_ground_outputs();
    EXPECT_EQ(w_cell(W_CONTACT_COPY), 0x5A5A);
    collision_update();
    for (uint32_t w : after_tables) EXPECT_EQ(w_cell(w), 0x5A5A) << std::hex << w;
    const int order[5] = {4, 3, 1, 2, 0};
    for (int i = 0; i < 5; i++) {
        int n = order[i];
        uint32_t g = W_GROUND_POINTS + 12 * uint32_t(i), c = W_CONTACT_COPY + 12 * uint32_t(i);
        EXPECT_EQ(w_cell(g), probe(n, PROBE_OFFSET));
        EXPECT_EQ(w_cell(g + 4), probe(n, PROBE_OFFSET + 8));
        EXPECT_EQ(w_cell(g + 8), 10 * 1024);
        EXPECT_EQ(V3({w_cell(c), w_cell(c + 4), w_cell(c + 8)}),
                  V3({probe(n, PROBE_OFFSET), probe(n, PROBE_OFFSET + 8), probe(n, PROBE_OFFSET + 4)}));
        EXPECT_EQ(w_cell(W_CONTACT_HITS + 4 * uint32_t(n)), 0);
    }
    // While the ground hold runs (above 20 after this frame's count down), the nose's
    // point follows the probe and the others stay within 2048 of it.
    for (int32_t hold : {30, 22, 21}) {
        SCOPED_TRACE(hold);
        w_cell_set(W_LOOKAHEAD_GROUND_HOLD, hold);
        collision_update();
        const bool held = hold > 21;
        EXPECT_EQ(w_cell(W_GROUND_POINTS + 12 + 8), held ? probe(3, PROBE_POS + 4) : 10 * 1024);
        // The wings' and the centre's points (outputs 2, 3, 4: probes 1, 2, 0).
        for (int i = 2; i < 5; i++) {
            const int n = order[i];
            EXPECT_EQ(w_cell(W_GROUND_POINTS + 12 * uint32_t(i) + 8),
                      held ? probe(n, PROBE_POS + 4) - 2048 : 10 * 1024) << n;
        }
        EXPECT_EQ(w_cell(W_GROUND_POINTS + 48 + 8), held ? 20000 - 2048 : 10 * 1024);
        EXPECT_EQ(w_cell(W_GROUND_POINTS + 8), 10 * 1024);  // the top probe keeps its floor
    }
    // Under the tunnel roof only the top probe reaches into the slab above.
    fly(SYNTH_CELL_LAYERS, 0x4100, TUNNEL_TOP - 600, 0x8100, 0, 0, 3000);
    collision_update();
    EXPECT_EQ(w_cell(W_CONTACT_HITS), 0);
    EXPECT_EQ(w_cell(W_CONTACT_HITS + 16), 1);
    EXPECT_EQ(w_cell(W_CONTACT_SURFACES + 16), 3);
    EXPECT_EQ(w_cell(W_CONTACT_SURFACES), 0);
    // Flown there from the flat cell, the step loads the new cell's layers itself.
    fly(SYNTH_CELL_FLAT, 0x8000, 20000, 0x8000, 0, 0, 3000);
    collision_update();
    ASSERT_EQ(w_cell(W_CONTACT_HITS + 16), 0);
    w_cell_set(W_PLAYER_X, origin_x(SYNTH_CELL_LAYERS) + 0x4100);
    w_cell_set(W_PLAYER_Y, TUNNEL_TOP - 600);
    w_cell_set(W_PLAYER_Z, origin_z(SYNTH_CELL_LAYERS) + 0x8100);
    player_cell_update();
    collision_update();
    EXPECT_EQ(w_cell(W_CONTACT_HITS + 16), 1);
    EXPECT_EQ(w_cell(W_CONTACT_SURFACES + 16), 3);
}

// What a logged frame of the driver showed: the words its log lines print.
struct driver_frame {
    uint32_t frame;
    int32_t off, probes, px, py, pz, probe[3], hit;
    int32_t target_pitch, target_heading;
};

// Three frames of the driver: one with collision off (probe 0 left touching), the wall
// case whose search moves the player out (81 tries), and a free frame after it.
std::vector<driver_frame> driver_log_script() {
    std::vector<driver_frame> seen;
    auto frame = [&](uint32_t f) {
        host_frame = f;
        collision_update();
        driver_frame d{f, w_cell(W_COLLISION_OFF), w_cell(W_PROBE_COUNT), w_cell(W_PLAYER_X), w_cell(W_PLAYER_Y),
                       w_cell(W_PLAYER_Z), {}, w_cell(probe_field(0, PROBE_HIT)), w_cell(W_TARGET_PITCH),
                       w_cell(W_TARGET_HEADING)};
        for (uint32_t i = 0; i < 3; i++) d.probe[i] = w_cell(probe_field(0, PROBE_POS + 4 * i));
        seen.push_back(d);
    };
    w_cell_set(W_RACE_TIMER, 1234);
    w_cell_set(W_RACE_TIMER_SHOWN, -5);
    w_cell_set(W_GAME_STATE, -2);  // the two longs, printed whole
    w_cell_set(W_GAME_SUB_STATE, 0x10009);
    w_cell_set(W_COLLISION_OFF, 7);
    w_cell_set(probe_field(0, PROBE_HIT), 1);
    w_cell_set(W_PROBE_COUNT, 4);
    frame(60);
    w_cell_set(W_COLLISION_OFF, 0);
    w_cell_set(W_PLAYER_X, (SYNTH_CELL_LEDGE % 8) * CELL_SIZE + 0xB000);
    w_cell_set(W_PLAYER_Y, 20000);
    w_cell_set(W_PLAYER_Z, (SYNTH_CELL_LEDGE / 8) * CELL_SIZE + 0x8000);
    w_cell_set(W_PLAYER_PITCH, 0x30);
    w_cell_set(W_PLAYER_HEADING, 0xC000);
    w_cell_set(W_TARGET_HEADING, 0xC000);
    w_cell_set(W_EASED_HEADING, 0xC000);
    w_cell_set(W_TARGET_PITCH, 0);
    w_cell_set(W_PLAYER_SPEED, 3000);
    player_cell_update();
    frame(61);
    w_cell_set(W_TARGET_PITCH, 0);
    player_cell_update();
    frame(120);
    return seen;
}

std::vector<std::string> driver_lines(const std::string& text, const char* tag) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (line.rfind(tag, 0) == 0) lines.push_back(line);
    return lines;
}

std::string driver_line(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string driver_line(const char* format, ...) {
    char text[512];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof text, format, args);
    va_end(args);
    return text;
}

// SKYVOLTA_COLLDBG prints, on stdout, the frame line on every 60th host frame and the
// timer and hit-count lines on every call, collision off or not; SKYVOLTA_WRTDBG prints
// on stderr the look-ahead contact and each try of its search. Both count as set with
// any value, the empty one included.
TEST_F(CollisionTest, DebugSwitchesLogTheFramesAndTheSearch) {
    const std::vector<driver_frame> f = driver_log_script();
    ASSERT_EQ(f.size(), 3u);
    ASSERT_EQ(f[1].probes, 1);  // the search ran
    const std::string timer = "[COLL]   timer W[0x0E44]=1234  W[0x0E48]=-5  state=-2 sub=65545";
    auto frame_line = [](const driver_frame& d, uint32_t runs) {
        return driver_line("[COLL] f%u E38=%d ran=%u probes=%d px=%d py=%d pz=%d probe=(%d,%d,%d) hit=%d", d.frame,
                           d.off, runs, d.probes, d.px, d.py, d.pz, d.probe[0], d.probe[1], d.probe[2], d.hit);
    };
    const std::vector<std::string> coll = {
        frame_line(f[0], 0), timer, "[COLL]   W[0x1324]: zero=0 nonzero=1",
        timer, "[COLL]   W[0x1324]: zero=1 nonzero=1",
        frame_line(f[2], 2), timer, "[COLL]   W[0x1324]: zero=2 nonzero=1"};
    const struct {
        const char* env;
        bool coll, wrt;
    } rows[] = {{"SKYVOLTA_COLLDBG=1", true, false},
                {"SKYVOLTA_COLLDBG=", true, false},
                {"SKYVOLTA_WRTDBG=0", false, true},
                {"", false, false}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.env);
        std::string out;
        ASSERT_EQ(test_child_run(r.env,
                                 "CollisionLogChild.ThreeFrames", &out),
                  0)
            << out;
        EXPECT_EQ(driver_lines(out, "[COLL]"), r.coll ? coll : std::vector<std::string>{});
        std::vector<std::string> wrt = driver_lines(out, "[WRT]");
        if (!r.wrt) {
            EXPECT_TRUE(wrt.empty()) << out;
            continue;
        }
        ASSERT_EQ(wrt.size(), 82u) << out;
        const int32_t x0 = origin_x(SYNTH_CELL_LEDGE) + 0xB000, z0 = origin_z(SYNTH_CELL_LEDGE) + 0x8000;
        EXPECT_EQ(wrt[0], driver_line("[WRT] f61 look-ahead contact: player=(%d,20000,%d) spd=3000 pitch=48 "
                                      "hdg=49152 tgtpitch=0 tgthdg=49152",
                                      x0, z0));
        // Ten steps a pass, four directions a step; the second pass and the third reach
        // 6144 further each; the third pass's first try is free.
        for (int i = 0; i < 81; i++) {
            SCOPED_TRACE(i);
            int dir = i % 4, ridx = i / 4 % 10, s = SYNTH_LOOKAHEAD_STEPS[ridx];
            long pitch = 0, heading = 0;
            char tail[64] = "";
            std::string head =
                driver_line("[WRT]   search it=%d dir=%d ridx=%d radius=%d off190=688 dist=%d vec=(%d,%d,0) rot=(",
                            i, dir, ridx, s, 688 + 6144 * (i / 40), dir == 0 ? s : dir == 1 ? -s : 0,
                            dir == 2 ? s : dir == 3 ? -s : 0);
            ASSERT_EQ(wrt[size_t(i) + 1].rfind(head, 0), 0u) << wrt[size_t(i) + 1];
            ASSERT_EQ(sscanf(wrt[size_t(i) + 1].c_str() + head.size(), "%ld,%ld) %63[^\n]", &pitch, &heading, tail),
                      3);
            EXPECT_EQ(std::string(tail), "tgt=(0,49152)");
            // The candidate: the offset turned by the target attitude (level, heading 0xC000).
            EXPECT_NEAR(int16_t(pitch), dir == 0 ? s : dir == 1 ? -s : 0, 40);
            EXPECT_NEAR(int16_t(heading - 0xC000), dir == 2 ? s : dir == 3 ? -s : 0, 40);
            if (i == 80) {
                EXPECT_EQ(pitch, f[1].target_pitch);
                EXPECT_EQ(heading, f[1].target_heading);
            }
        }
    }
}

class CollisionLogChild : public CollisionTest {};

TEST_F(CollisionLogChild, ThreeFrames) {
    if (!test_child()) GTEST_SKIP() << "run by CollisionTest.DebugSwitchesLogTheFramesAndTheSearch";
    driver_log_script();
}

}  // namespace
