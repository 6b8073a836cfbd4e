// The rider: limbs placed as the renderer composes the node words, the crank's sway of
// the body, and the keyframe grid's hysteresis.
#include "board/fixed_math.h"
#include "board/inputs.h"
#include "game/world/player_rig.h"
#include "game/world/rider_ik.h"
#include "render/rotation_math.h"
#include "tests/game/world/rig_fixture.h"
#include "tests/support/synth_rom_tables.h"
#include "tests/support/test_files.h"

#include <cmath>
#include <cstdio>
#include <map>

namespace {

using V = std::vector<int32_t>;

// One slot as the renderer keeps it: rows v' = v x A + T.
struct slot {
    int32_t a[9] = {0x7FFF, 0, 0, 0, 0x7FFF, 0, 0, 0, 0x7FFF};
    int32_t t[3] = {0, 0, 0};
};

// The renderer's node slots after the words of a list, and the slot each model was
// drawn through.
struct composed {
    std::map<int32_t, slot> slots;
    std::map<int32_t, slot> by_model;
};

composed compose(const V& w) {
    composed c;
    for (size_t i = 0; i < w.size();) {
        if (w[i] == 0x8008 && i + 10 < w.size()) {
            int32_t words[6];
            for (int k = 0; k < 6; k++) words[k] = int16_t(w[i + 3 + k]);
            slot s;
            euler_rotation_compose(words, s.a, 4);
            bool is_short = w[i + 10] == -1;
            if (!is_short)
                for (int k = 0; k < 3; k++) s.t[k] = w[i + 11 + k];
            c.slots[w[i + 1]] = s;
            i += is_short ? 11 : 15;
        } else if (w[i] == 0x8009) {
            const slot k = c.slots[w[i + 1]], p = c.slots[w[i + 2]];
            slot d;
            for (int j = 0; j < 3; j++)
                d.t[j] = p.t[j] + int32_t((int64_t(k.t[0]) * p.a[j] + int64_t(k.t[1]) * p.a[3 + j] +
                                           int64_t(k.t[2]) * p.a[6 + j]) >> 15);
            mat3_mul_fx15(k.a, p.a, d.a);
            c.slots[w[i + 3]] = d;
            i += 4;
        } else if (w[i] == 0x800A) {
            c.by_model[w[i + 1]] = c.slots[w[i + 2]];
            i += 6;
        } else {
            i++;
        }
    }
    return c;
}

void point_through(const slot& s, const double v[3], double out[3]) {
    for (int j = 0; j < 3; j++) out[j] = s.t[j] + (v[0] * s.a[j] + v[1] * s.a[3 + j] + v[2] * s.a[6 + j]) / 32768.0;
}

double distance(const double a[3], const double b[3]) {
    return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2]));
}

class RiderTest : public RigTest {
protected:
    void SetUp() override {
        RigTest::SetUp();
        word_set(W_RIG_FLAG, 1);
    }
    // The rider of one frame at crank frame f, as the renderer would place it.
    composed rider_frame(int32_t f) {
        frame_start();
        w_cell_set(W_CRANK_FRAME, f);
        camera_setup_simple();
        return compose(written());
    }
};

TEST_F(RiderTest, HandsHoldTheGripsAndFeetThePedalsOverACrankTurn) {
    const double leg_reach = LEG_UPPER + LEG_LOWER, arm_reach = ARM_UPPER + ARM_LOWER;
    for (int32_t pedal : {0, 5})
        for (int32_t lean : {-32640, 32640})
            for (int32_t turn : {-32640, 32640}) {
                SCOPED_TRACE(testing::Message() << "pedal " << pedal << " lean " << lean << " turn " << turn);
                w_cell_set(W_PEDAL_DELTA, pedal);
                w_cell_set(W_PITCH_INPUT, lean);
                w_cell_set(W_TURN_INPUT, turn);
                for (int i = 0; i < 40; i++) rider_frame(0);  // the smoothed inputs settle
                double worst_foot = 0, worst_hand = 0;
                for (int32_t f = 0; f < 64; f++) {
                    composed c = rider_frame(f);
                    const slot& root = c.slots[4];
                    // Feet: the shin's end against the pedal's contact point.
                    for (int side = 0; side < 2; side++) {
                        const double ankle_local[3] = {0, -double(LEG_LOWER), 0}, zero[3] = {0, 0, 0};
                        double ankle[3], pedal_at[3], contact[3];
                        point_through(c.by_model[side ? 108 : 105], ankle_local, ankle);
                        point_through(c.by_model[side ? 97 : 96], zero, pedal_at);
                        const double offset[3] = {side ? -double(SYNTH_LEG_CONSTANTS[3]) : SYNTH_LEG_CONSTANTS[3],
                                                  double(SYNTH_LEG_CONSTANTS[4]),
                                                  double(SYNTH_LEG_CONSTANTS[side ? 6 : 5])};
                        slot turn_only = root;
                        point_through(turn_only, offset, contact);
                        for (int j = 0; j < 3; j++) contact[j] += pedal_at[j];
                        worst_foot = std::max(worst_foot, distance(ankle, contact));
                    }
                    // Hands: the forearm's end against the grip, which bobs with the crank.
                    int32_t s = rom_pair(f * 1024)[0], co = rom_pair(f * 1024)[1];
                    int32_t cs = int8_t(uint8_t(s >> 8)) - (s >> 12), cc = int8_t(uint8_t(co >> 8)) - (co >> 12);
                    const double grips[2][3] = {{152, 406.0 - cs, -154.0 + cc}, {-152, 405.0 + cs, -155.0 - cc}};
                    for (int side = 0; side < 2; side++) {
                        const double wrist_local[3] = {0, -double(ARM_LOWER), 0};
                        double wrist[3], grip[3];
                        point_through(c.by_model[side ? 103 : 101], wrist_local, wrist);
                        point_through(root, grips[side], grip);
                        worst_hand = std::max(worst_hand, distance(wrist, grip));
                        // The arm's target words: its shoulder (the upper arm's place) less its grip.
                        const uint32_t upper = side ? 15 : 13, target = side ? W_ARM_B_TARGET : W_ARM_A_TARGET;
                        for (uint32_t i = 0; i < 3; i++)
                            EXPECT_EQ(w_cell(target + 4 * i), node(upper, NODE_X + 4 * i) - int32_t(grips[side][i]))
                                << "crank frame " << f << " side " << side << " axis " << i;
                    }
                    // The hands reach the grips with the upper arms (nodes 13 and 15) half
                    // a turn round at every crank frame, as the rider's arm models are drawn for.
                    for (uint32_t arm : {13u, 15u}) {
                        EXPECT_EQ(node(arm, NODE_HEADING), 0x8000) << "crank frame " << f;
                        EXPECT_EQ(node(arm + 1, NODE_HEADING), 0) << "crank frame " << f;
                        EXPECT_EQ(node(arm + 1, NODE_ROLL), 0) << "crank frame " << f;
                    }
                }
                EXPECT_LT(worst_foot, 0.02 * leg_reach);
                EXPECT_LT(worst_hand, 0.02 * arm_reach);
            }
}

// A point of a node: turned by the node's pitch, then its roll, then its heading (a
// quarter turn each here), then moved to the node.
TEST_F(RiderTest, NodePointsTurnByPitchRollAndHeading) {
    struct row {
        int32_t pitch, roll, heading;
        int32_t v[3], out[3];
    } const rows[] = {
        {0x4000, 0, 0, {0, 1000, 0}, {10, 20, 1030}},
        {0, 0x4000, 0, {1000, 0, 0}, {10, 1020, 30}},
        {0, 0, 0x4000, {1000, 0, 0}, {10, 20, -970}},
        {0, 0x4000, 0x4000, {0, 1000, 0}, {10, 20, 1030}},
    };
    constexpr uint32_t K = 20;
    for (const row& r : rows) {
        SCOPED_TRACE(testing::Message() << "pitch " << r.pitch << " roll " << r.roll << " heading " << r.heading);
        const int32_t fields[6] = {10, 20, 30, r.pitch, r.heading, r.roll};
        for (uint32_t f = 0; f < 6; f++) w_cell_set(rig_node(K) + NODE_FIELDS + 4 * f, fields[f]);
        int32_t out[3];
        rig_node_point(K, r.v, out);
        for (int a = 0; a < 3; a++) EXPECT_NEAR(out[a], r.out[a], 2) << a;
    }
}

// The fly-in's solve from a crank angle: half a turn round, each shin is drawn elsewhere.
TEST_F(RiderTest, SolvedTargetsFollowTheCrankAngle) {
    auto shins = [this](int32_t crank) {
        frame_start();
        player_rig_solve_targets(crank, -256, 0, 0, 0);
        composed c = compose(written());
        const slot &right = c.by_model[105], &left = c.by_model[108];
        return V{right.t[0], right.t[1], right.t[2], left.t[0], left.t[1], left.t[2]};
    };
    const V down = shins(0), up = shins(0x8000);
    EXPECT_EQ(down.size(), up.size());
    for (size_t k = 1; k < 3; k++) EXPECT_NE(down[k], up[k]) << k;
    // The solve takes its lean and turn as the rider's smoothed words.
    w_cell_set(W_RIDER_LEAN, 77);
    w_cell_set(W_RIDER_TURN, 55);
    frame_start();
    player_rig_solve_targets(0, -256, 300, 0, 0);
    EXPECT_EQ(w_cell(W_RIDER_LEAN), -256);
    EXPECT_EQ(w_cell(W_RIDER_TURN), 300);
}

TEST_F(RiderTest, CrankSwaysTheBodyMoreAtHigherPedal) {
    struct {
        int32_t pedal, shift;
    } const rows[] = {{0, 14}, {3, 11}, {5, 10}, {9, 10}};
    for (const auto& r : rows)
        for (int32_t f : {8, 16, 40}) {
            SCOPED_TRACE(testing::Message() << "pedal " << r.pedal << " frame " << f);
            w_cell_set(W_PEDAL_DELTA, r.pedal);
            w_cell_set(W_TURN_INPUT, 0);
            w_cell_set(W_RIDER_TURN, 0);
            rider_frame(f);
            EXPECT_EQ(node(NODE_BODY, NODE_X), SYNTH_BODY_OFFSET[0] + (rom_pair(f * 1024)[0] >> r.shift));
        }
}

TEST_F(RiderTest, KeyframeRowsAndColumnsChangeOnlyPastTheirHysteresis) {
    // Lean L stays where it is when the input's target equals it: target = m + (m >> 1)
    // - 256 pedal for pitch input 16 m. Rows change at L = -3072 (+-128 once moved).
    struct lean_step {
        int32_t l, pedal, m, row;
    } const rows[] = {{-3200, 12, -85, 0}, {-3072, 12, 0, 1}, {-3200, 12, -85, 1},
                      {-3201, 12, -86, 0}, {-2945, 11, -86, 0}, {-2944, 11, -85, 1}};
    w_cell_set(W_TURN_INPUT, 0);
    for (const auto& r : rows) {
        SCOPED_TRACE(r.l);
        w_cell_set(W_RIDER_LEAN, r.l);
        w_cell_set(W_PEDAL_DELTA, r.pedal);
        w_cell_set(W_PITCH_INPUT, 16 * r.m);
        frame_start();
        player_animation_keyframe_update(5);
        ASSERT_EQ(w_cell(W_RIDER_LEAN), r.l);
        EXPECT_EQ(w_cell(W_KEY_ROW), r.row);
        EXPECT_EQ(node(NODE_BODY, NODE_Z), synth_keyframe_z(uint32_t(w_cell(W_KEY_COLUMN) + 9 * r.row), 5));
    }
    // Turn T stays for turn input 32 T; columns change at T = 128 (+-16 once moved).
    struct turn_step {
        int32_t t, column;
    } const columns[] = {{100, 4}, {128, 5}, {112, 5}, {111, 4}, {143, 4}, {144, 5}};
    for (const auto& c : columns) {
        SCOPED_TRACE(c.t);
        w_cell_set(W_RIDER_TURN, c.t);
        w_cell_set(W_TURN_INPUT, 32 * c.t);
        frame_start();
        player_animation_keyframe_update(9);
        EXPECT_EQ(w_cell(W_KEY_COLUMN), c.column);
        EXPECT_EQ(node(NODE_BODY, NODE_Z), synth_keyframe_z(uint32_t(c.column + 9 * w_cell(W_KEY_ROW)), 9));
        EXPECT_EQ(node(NODE_CRANK, NODE_PITCH), 9 * 1024);
    }
    // Away from their targets the lean moves an eighth of the way (0 toward 800 + 400 for
    // m = 800, no pedal) and the turn a quarter (0 toward 100).
    w_cell_set(W_RIDER_LEAN, 0);
    w_cell_set(W_PEDAL_DELTA, 0);
    w_cell_set(W_PITCH_INPUT, 16 * 800);
    w_cell_set(W_RIDER_TURN, 0);
    w_cell_set(W_TURN_INPUT, 32 * 100);
    frame_start();
    player_animation_keyframe_update(0);
    EXPECT_EQ(w_cell(W_RIDER_LEAN), 1200 / 8);
    EXPECT_EQ(w_cell(W_RIDER_TURN), 100 / 4);
    // Record 0's store into the player's x is refused.
    w_cell_set(W_PLAYER_X, 77);
    w_cell_set(W_RIDER_TURN, -2000);
    w_cell_set(W_TURN_INPUT, -64000);
    w_cell_set(W_RIDER_LEAN, -8000);
    w_cell_set(W_PITCH_INPUT, 0);
    w_cell_set(W_PEDAL_DELTA, 40);
    player_animation_keyframe_update(3);
    EXPECT_EQ(w_cell(W_KEY_ROW) + w_cell(W_KEY_COLUMN), 0);
    EXPECT_EQ(node(NODE_BODY, NODE_Z), synth_keyframe_z(0, 3));
    EXPECT_EQ(w_cell(W_PLAYER_X), 77);
}

// SKYVOLTA_IKDUMP (read once per process, on when present): each solve prints the arms'
// grips and shoulders ("[IKA]") and the legs' crank, body angles, foot targets and hips
// ("[IKL]"), as the nodes and arm targets then hold them.
class RiderIkDumpChild : public RiderTest {};

TEST_F(RiderIkDumpChild, OneSolve) {
    if (!test_child()) GTEST_SKIP() << "run by RiderTest.IkDumpPrintsEachSolve";
    host_frame = 7;
    w_cell_set(W_CRANK_FRAME, 5);
    rider_ik_pose();
}

TEST_F(RiderTest, IkDumpPrintsEachSolve) {
    host_frame = 7;
    w_cell_set(W_CRANK_FRAME, 5);
    rider_ik_pose();
    auto field = [this](uint32_t k, uint32_t f) { return long(node(k, f)); };
    auto target = [](uint32_t w, uint32_t i) { return long(w_cell(w + 4 * i)); };
    const long sa[3] = {field(NODE_ARM_A, NODE_X), field(NODE_ARM_A, NODE_Y), field(NODE_ARM_A, NODE_Z)};
    const long sb[3] = {field(NODE_ARM_B, NODE_X), field(NODE_ARM_B, NODE_Y), field(NODE_ARM_B, NODE_Z)};
    char arms[256], legs[320];
    snprintf(arms, sizeof arms, "[IKA] f=7 in1=%ld,%ld,%ld in2=%ld,%ld,%ld shA=%ld,%ld,%ld shB=%ld,%ld,%ld",
             sa[0] - target(W_ARM_A_TARGET, 0), sa[1] - target(W_ARM_A_TARGET, 1), sa[2] - target(W_ARM_A_TARGET, 2),
             sb[0] - target(W_ARM_B_TARGET, 0), sb[1] - target(W_ARM_B_TARGET, 1), sb[2] - target(W_ARM_B_TARGET, 2),
             sa[0], sa[1], sa[2], sb[0], sb[1], sb[2]);
    snprintf(legs, sizeof legs,
             "[IKL] f=7 crank=5120 n9ang=%ld,%ld,%ld tgtL=%ld,%ld,%ld tgtR=%ld,%ld,%ld hipL=%ld,%ld,%ld "
             "hipR=%ld,%ld,%ld br=0",
             field(NODE_BODY, NODE_PITCH), field(NODE_BODY, NODE_HEADING), field(NODE_BODY, NODE_ROLL),
             field(NODE_LEG_L + 2, NODE_X), field(NODE_LEG_L + 2, NODE_Y), field(NODE_LEG_L + 2, NODE_Z),
             field(NODE_LEG_R + 2, NODE_X), field(NODE_LEG_R + 2, NODE_Y), field(NODE_LEG_R + 2, NODE_Z),
             field(NODE_LEG_L, NODE_X), field(NODE_LEG_L, NODE_Y), field(NODE_LEG_L, NODE_Z), field(NODE_LEG_R, NODE_X),
             field(NODE_LEG_R, NODE_Y), field(NODE_LEG_R, NODE_Z));
    // The grips at crank angle 5120 as the arms' fixed points give them.
    const int32_t s = math_sin(5120), c = math_cos(5120);
    const int32_t cs = int8_t(uint8_t(s >> 8)) - (s >> 12), cc = int8_t(uint8_t(c >> 8)) - (c >> 12);
    EXPECT_NE(std::string(arms).find(" in1=152," + std::to_string(406 - cs) + "," + std::to_string(-154 + cc) +
                                     " in2=-152," + std::to_string(405 + cs) + "," + std::to_string(-155 - cc) + " "),
              std::string::npos)
        << arms;
    for (const char* env : {"", "SKYVOLTA_IKDUMP=", "SKYVOLTA_IKDUMP=0"}) {
        SCOPED_TRACE(env);
        std::string out;
        ASSERT_EQ(test_child_run(env, "RiderIkDumpChild.OneSolve", &out), 0)
            << out;
        const int lines = *env ? 1 : 0;
        EXPECT_EQ(count_of(out, "[IKA] "), lines) << out;
        EXPECT_EQ(count_of(out, "[IKL] "), lines) << out;
        EXPECT_EQ(count_of(out, std::string(arms) + "\n"), lines) << out;
        EXPECT_EQ(count_of(out, std::string(legs) + "\n"), lines) << out;
    }
}

}  // namespace
