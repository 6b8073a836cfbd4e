// The rider: limbs placed as the renderer composes the node words, the crank's sway of
// the body, and the keyframe grid's hysteresis.
#include "base/byte_order.h"
#include "board/fixed_math.h"
#include "board/inputs.h"
#include "game/world/player_rig.h"
#include "game/world/rider_ik.h"
#include "game/services/probe_ram.h"
#include "game/services/sound_ram.h"
#include "board/rig_packets.h"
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
        w_cell_set(W_RIG_FLAG, 1);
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
    } const rows[] = {{0, 14}, {3, 11}, {5, 10}, {9, 10}, {-17, 31}, {-18, 32}, {-1000, 1014}};
    for (const auto& r : rows)
        for (int32_t f : {0, 8, 16, 40}) {
            SCOPED_TRACE(testing::Message() << "pedal " << r.pedal << " frame " << f);
            w_cell_set(W_PEDAL_DELTA, r.pedal);
            w_cell_set(W_TURN_INPUT, 0);
            w_cell_set(W_RIDER_TURN, 0);
            rider_frame(f);
            // A shift of 31 or more leaves the sine's sign.
            const int32_t s = rom_pair(f * 1024)[0];
            EXPECT_EQ(node(NODE_BODY, NODE_X), SYNTH_BODY_OFFSET[0] + (r.shift >= 31 ? (s < 0 ? -1 : 0) : s >> r.shift));
        }
}

TEST_F(RiderTest, KeyframeRowsAndColumnsChangeOnlyPastTheirHysteresis) {
    // Lean L stays where it is when the input's target equals it: target = m + (m >> 1)
    // - 256 pedal for pitch input 16 m. Rows change at L = -3072 (+-128 once moved).
    struct lean_step {
        int32_t l, pedal, m, row;
    } const rows[] = {{-3200, 12, -85, 0}, {-3072, 12, 0, 1}, {-3200, 12, -85, 1},  {-3201, 12, -86, 0},
                      // Staying in row 0 keeps the bias of the move down.
                      {-3100, 11, -189, 0}, {-3100, 11, -189, 0}, {-2945, 11, -86, 0}, {-2944, 11, -85, 1}};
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

// The body and torso from lean l, turn t, height b and depth c with the drive smoothed an
// eighth of the way to 256 pedal; the eight inputs copied out for a look, the ninth word
// after them untouched.
TEST_F(RiderTest, TheBodyAndTorsoFollowLeanTurnHeightAndDepth) {
    player_rig_set_crank(0);  // no sway
    w_cell_set(W_PEDAL_DELTA, 4);
    w_cell_set(W_RIDER_DRIVE, 8000);
    w_cell_set(W_PITCH_INPUT, 111);
    w_cell_set(W_TURN_INPUT, 222);
    w_cell_set(W_SOUND_BYTE_COPIES + 32, 77);
    const int32_t base[6] = {node(NODE_BODY, NODE_BASE_X), node(NODE_BODY, NODE_BASE_Y), node(NODE_BODY, NODE_BASE_Z),
                             node(NODE_BODY, NODE_BASE_ROLL), node(NODE_TORSO, NODE_BASE_PITCH),
                             node(NODE_TORSO, NODE_BASE_ROLL)};
    player_rig_targets_set(640, 320, 5, 7);
    const int32_t d = 8000 + ((1024 - 8000) >> 3);  // 7128
    EXPECT_EQ(w_cell(W_RIDER_DRIVE), d);
    EXPECT_EQ(node(NODE_BODY, NODE_X), base[0] + 320 / 16);
    EXPECT_EQ(node(NODE_BODY, NODE_Y), base[1] + 5 + d / 1024);
    EXPECT_EQ(node(NODE_BODY, NODE_Z), base[2] + 7 + 640 / 32);
    EXPECT_EQ(node(NODE_BODY, NODE_ROLL), base[3] - 320);
    const int32_t torso_pitch = base[4] + 640 + 320 - d;
    EXPECT_EQ(node(NODE_TORSO, NODE_PITCH), torso_pitch);
    EXPECT_EQ(node(NODE_TORSO, NODE_ROLL), base[5] + 320);
    const int32_t inputs[8] = {111, 640, 222, 320, 4, d, base[4], torso_pitch};
    for (uint32_t i = 0; i < 8; i++) EXPECT_EQ(w_cell(W_SOUND_BYTE_COPIES + 4 * i), inputs[i]) << i;
    EXPECT_EQ(w_cell(W_SOUND_BYTE_COPIES + 32), 77);
}

// The head shows its hit model while the top probe is in solid matter; the spinning
// model steps every 2^q frames, q = 3 less speed / 2048 (0 from 8192 on, at most 31), from
// the second wing set's models while it is on.
TEST_F(RiderTest, HeadAndSpinModelsFollowTheHitTheSpeedAndTheWingSet) {
    const struct {
        int32_t hit, speed, wing, frame;
        int32_t head, spin;
    } rows[] = {{0, 0, 0, 56, 92, 110 + 7},          {1, 0, 0, 56, 93, 110 + 7},
                {0, 2048, 0, 56, 92, 110 + 6},       {0, 8191, 0, 57, 92, 110 + 1},
                {0, 8192, 0, 57, 92, 110 + 1},       {0, 0, 1, 56, 92, 119 + 7},
                {0, -65536, 0, 56, 92, 110}};  // a stray negative speed: q 31
    for (const auto& r : rows) {
        SCOPED_TRACE(testing::Message() << r.hit << " " << r.speed << " " << r.wing << " " << r.frame);
        w_cell_set(probe_field(PROBE_TOP, PROBE_HIT), r.hit);
        w_cell_set(W_PLAYER_SPEED, r.speed);
        w_cell_set(W_WING_SET, r.wing);
        w_cell_set(W_PLAY_FRAME_COUNTER, r.frame);
        w_cell_set(rig_node(NODE_HEAD) + NODE_MODEL, 0);
        w_cell_set(rig_node(NODE_SPIN) + NODE_MODEL, 0);
        player_rig_targets_set(0, 0, 0, 0);
        EXPECT_EQ(node(NODE_HEAD, NODE_MODEL), r.head);
        EXPECT_EQ(node(NODE_SPIN, NODE_MODEL), r.spin);
    }
}

// Each solve links the limbs' upper segments and the feet to the machine's frame, whatever
// their link words held, and turns the feet by leg longs 7 and 8 (mirrored on the right).
TEST_F(RiderTest, EachSolveLinksTheLimbsAndTurnsTheFeet) {
    const uint32_t limbs[] = {NODE_ARM_A, NODE_ARM_B, NODE_LEG_L, NODE_LEG_L + 2, NODE_LEG_R, NODE_LEG_R + 2};
    for (uint32_t k : limbs) word_set(rig_node(k) + NODE_LINK, 3);
    rider_ik_pose();
    for (uint32_t k : limbs) EXPECT_EQ(word(rig_node(k) + NODE_LINK), -int32_t(k)) << k;
    const int32_t c = SYNTH_LEG_CONSTANTS[7], d = SYNTH_LEG_CONSTANTS[8];
    EXPECT_EQ(V({node(NODE_LEG_L + 2, NODE_PITCH), node(NODE_LEG_L + 2, NODE_HEADING), node(NODE_LEG_L + 2, NODE_ROLL)}),
              V({-c, d, 0}));
    EXPECT_EQ(V({node(NODE_LEG_R + 2, NODE_PITCH), node(NODE_LEG_R + 2, NODE_HEADING), node(NODE_LEG_R + 2, NODE_ROLL)}),
              V({c, -d, 0}));
}

// Keyframe records at row 0, column 0 (the lean and turn far down): stores are taken into
// the rider's nodes (6 to 22) and the arm targets up to the rig's mode word only, at most
// 32 pairs, and only from pairs and table entries wholly inside the ROM.
class RiderKeyframeTest : public RiderTest {
protected:
    void SetUp() override {
        RiderTest::SetUp();
        w_cell_set(W_RIDER_TURN, -2000);
        w_cell_set(W_TURN_INPUT, -64000);
        w_cell_set(W_RIDER_LEAN, -8000);
        w_cell_set(W_PITCH_INPUT, 0);
        w_cell_set(W_PEDAL_DELTA, 40);
    }
    // Record 0 at `at`: (target, table) pairs, then 0 unless it would pass the ROM's end.
    static void record_put(uint32_t at, const std::vector<std::pair<uint32_t, uint32_t>>& pairs) {
        store_be32(&program_rom[SYNTH_KEYFRAMES], at);
        for (const auto& [target, table] : pairs) {
            store_be32(&program_rom[at], target);
            store_be32(&program_rom[at + 4], table);
            at += 8;
        }
        if (at + 4 <= PROGRAM_ROM_END) store_be32(&program_rom[at], 0);
    }
    // The table of record 0 as the synthetic ROM has it: entry f holds f.
    static uint32_t table0() {
        uint32_t record = load_be32(&program_rom[SYNTH_KEYFRAMES]);
        return load_be32(&program_rom[record + 4]);
    }
};

TEST_F(RiderKeyframeTest, StoresReachTheRidersNodesAndArmTargetsOnly) {
    const struct {
        uint32_t target;
        bool taken;
    } rows[] = {{rig_node(RIG_RIDER_FIRST_NODE) - 4, false}, {rig_node(RIG_RIDER_FIRST_NODE), true},
                {rig_node(NODE_LEG_R + 3) - 4, true},       {rig_node(NODE_LEG_R + 3), false},
                {W_ARM_B_TARGET, true},                     {W_RIG_MODE - 4, true},
                {W_RIG_MODE, false}};
    for (const auto& r : rows) {
        SCOPED_TRACE(testing::Message() << std::hex << r.target);
        SetUp();
        const uint32_t table = table0(), record = load_be32(&program_rom[SYNTH_KEYFRAMES]);
        record_put(record, {{r.target, table}});
        w_cell_set(r.target, 77);
        rider_keyframe_pose(5);
        EXPECT_EQ(w_cell(r.target), r.taken ? 5 : 77);
    }
}

TEST_F(RiderKeyframeTest, ARecordStopsAfter32Pairs) {
    const uint32_t table = table0(), record = load_be32(&program_rom[SYNTH_KEYFRAMES]);
    std::vector<std::pair<uint32_t, uint32_t>> pairs;
    for (uint32_t i = 0; i < 33; i++) pairs.push_back({rig_node(NODE_ARM_A) + 4 * i, table});
    record_put(record, pairs);
    for (uint32_t i = 0; i < 33; i++) w_cell_set(rig_node(NODE_ARM_A) + 4 * i, 77);
    rider_keyframe_pose(6);
    for (uint32_t i = 0; i < 33; i++) EXPECT_EQ(w_cell(rig_node(NODE_ARM_A) + 4 * i), i < 32 ? 6 : 77) << i;
}

TEST_F(RiderKeyframeTest, PairsAndEntriesMustLieInsideTheRom) {
    const uint32_t target = rig_node(NODE_ARM_A) + NODE_X;
    // The last pair's entry 5 is the pair's own table word, the ROM's last long.
    const struct {
        uint32_t record, table;
        bool taken;
    } rows[] = {{PROGRAM_ROM_END - 8, PROGRAM_ROM_END - 4 - 4 * 5, true},
                {PROGRAM_ROM_END - 8, PROGRAM_ROM_END - 3 - 4 * 5, false},  // the entry a byte past
                {PROGRAM_ROM_END - 7, 0, false}};                           // the pair a byte past
    for (const auto& r : rows) {
        SCOPED_TRACE(testing::Message() << std::hex << r.record << " " << r.table);
        SetUp();
        store_be32(&program_rom[SYNTH_KEYFRAMES], r.record);
        store_be32(&program_rom[r.record], target);
        if (r.table) store_be32(&program_rom[r.record + 4], r.table);
        w_cell_set(target, 77);
        rider_keyframe_pose(5);
        EXPECT_EQ(w_cell(target), r.taken ? int32_t(r.table) : 77);
    }
}

// A record pointer of 0 stores nothing, though the ROM's first pairs name a node.
TEST_F(RiderKeyframeTest, ARecordPointerOfZeroStoresNothing) {
    const uint32_t target = rig_node(NODE_ARM_A) + NODE_X, table = table0();
    record_put(0, {{target, table}, {target, table}});
    w_cell_set(target, 77);
    rider_keyframe_pose(5);
    EXPECT_EQ(w_cell(target), 77);
}

// The pedals turn back the other way from 9102 as the crank turns.
TEST_F(RiderTest, ThePedalsTurnAgainstTheCrank) {
    for (int32_t a : {0, 0x1000, 0x9000}) {
        player_rig_set_crank(a);
        EXPECT_EQ(node(NODE_CRANK, NODE_PITCH), a);
        EXPECT_EQ(node(NODE_PEDAL_L, NODE_PITCH), 9102 - a) << a;
        EXPECT_EQ(node(NODE_PEDAL_R, NODE_PITCH), 9102 - a) << a;
    }
}

// From the inputs the lean moves a quarter of the way to the pitch input / 16, the turn
// half the way to the turn input / 32.
TEST_F(RiderTest, InputsMoveTheLeanAQuarterAndTheTurnHalfWay) {
    w_cell_set(W_RIDER_LEAN, 40);
    w_cell_set(W_PITCH_INPUT, 16 * 840);
    w_cell_set(W_RIDER_TURN, -20);
    w_cell_set(W_TURN_INPUT, 32 * 180);
    player_rig_targets_from_input();
    EXPECT_EQ(w_cell(W_RIDER_LEAN), 40 + 800 / 4);
    EXPECT_EQ(w_cell(W_RIDER_TURN), -20 + 200 / 2);
}

// The left leg solved for a foot target a given step from its hip: the foot's offsets
// (leg longs 3-5) are moved so that the target lands there.
class RiderLegTest : public RiderTest {
protected:
    static std::vector<int32_t> point(uint32_t k, uint32_t f) {
        return {node(k, f), node(k, f + 4), node(k, f + 8)};
    }
    // The shin's end, carried from the shin's frame through the thigh's to the machine's.
    static std::vector<int32_t> ankle() {
        const int32_t end[3] = {0, -LEG_LOWER, 0};
        int32_t knee_frame[3], out[3];
        rig_node_point(NODE_LEG_L + 1, end, knee_frame);
        rig_node_point(NODE_LEG_L, knee_frame, out);
        return {out[0], out[1], out[2]};
    }
    void step_solve(const int32_t step[3]) {
        rider_ik_pose();
        const std::vector<int32_t> hip = point(NODE_LEG_L, NODE_X), foot = point(NODE_LEG_L + 2, NODE_X);
        for (uint32_t i = 0; i < 3; i++) {
            uint32_t at = SYNTH_LEG_LONGS + 4 * (3 + i);
            store_be32(&program_rom[at], uint32_t(int32_t(load_be32(&program_rom[at])) + step[i] - (foot[i] - hip[i])));
        }
        player_ik_legs();
    }
};

// Targets straight along each axis and off them are reached; one past the leg's reach
// gets it straight towards it, and a target beyond 0x10000 on an axis is taken at 0x10000
// on it.
TEST_F(RiderLegTest, TheFootReachesItsTargetAlongEveryAxis) {
    const double reach = LEG_UPPER + LEG_LOWER;
    const struct {
        int32_t step[3];
        double aim[3];  // where the ankle goes: the step, or a straight leg's end
    } rows[] = {{{400, 0, 0}, {400, 0, 0}},
                {{-400, 0, 0}, {-400, 0, 0}},
                {{0, 400, 0}, {0, 400, 0}},
                {{0, -400, 0}, {0, -400, 0}},
                {{0, 0, 400}, {0, 0, 400}},
                {{0, 0, -400}, {0, 0, -400}},
                {{300, -200, 150}, {300, -200, 150}},
                {{0, -800, 0}, {0, -reach, 0}},
                {{0x30000, -0x8000, 0}, {reach * 2 / std::sqrt(5.0), -reach / std::sqrt(5.0), 0}},
                {{0x8000, -0x30000, 0}, {reach / std::sqrt(5.0), -reach * 2 / std::sqrt(5.0), 0}},
                {{0, -0x8000, 0x30000}, {0, -reach / std::sqrt(5.0), reach * 2 / std::sqrt(5.0)}}};
    for (const auto& r : rows) {
        SCOPED_TRACE(testing::Message() << r.step[0] << " " << r.step[1] << " " << r.step[2]);
        SetUp();
        step_solve(r.step);
        const std::vector<int32_t> hip = point(NODE_LEG_L, NODE_X), foot = point(NODE_LEG_L + 2, NODE_X);
        for (uint32_t i = 0; i < 3; i++) ASSERT_EQ(foot[i] - hip[i], r.step[i]) << i;
        const std::vector<int32_t> a = ankle();
        for (uint32_t i = 0; i < 3; i++) EXPECT_NEAR(a[i] - hip[i], r.aim[i], 0.02 * reach) << i;
    }
}

// Below the hip or above it, the knee bends to the same side: for a foot above, the
// thigh's plane turns half way round, not its aim.
TEST_F(RiderLegTest, TheKneeBendsTheSameWayForAFootAboveOrBelow) {
    std::vector<int64_t> side;
    for (int32_t y : {-400, 400}) {
        SetUp();
        const int32_t step[3] = {0, y, 0};
        step_solve(step);
        const int32_t thigh_end[3] = {0, -LEG_UPPER, 0};
        int32_t knee[3];
        rig_node_point(NODE_LEG_L, thigh_end, knee);
        side.push_back(knee[2] - node(NODE_LEG_L, NODE_Z));
    }
    EXPECT_GT(side[0] * side[1], 0) << side[0] << " " << side[1];
}

// The hips are carried from the body's frame through its parents while the links lead
// down towards node 0, eight nodes at most; node 0 itself, a link of 0 or more and one
// past node 0 end the walk.
TEST_F(RiderTest, HipsAreCarriedThroughAtMostEightParents) {
    struct row {
        std::vector<std::pair<uint32_t, int32_t>> links;
        std::vector<uint32_t> through;
    };
    const row rows[] = {{{{NODE_BODY, 0}}, {NODE_BODY}},
                        {{{NODE_BODY, 1}}, {NODE_BODY}},
                        {{{NODE_BODY, -int32_t(NODE_BODY) - 1}}, {NODE_BODY}},
                        {{{NODE_BODY, -int32_t(NODE_BODY)}}, {NODE_BODY}},
                        {{{NODE_BODY, -3}, {NODE_CRANK, -int32_t(NODE_CRANK)}}, {NODE_BODY, NODE_CRANK}},
                        {{{9, -1}, {8, -1}, {7, -1}, {6, -1}, {5, -1}, {4, -1}, {3, -1}, {2, -1}, {1, -1}},
                         {9, 8, 7, 6, 5, 4, 3, 2}}};
    for (const row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.links.front().second << " links, " << r.through.size() << " nodes");
        SetUp();
        for (uint32_t k = 0; k <= NODE_BODY; k++) w_cell_set(rig_node(k) + NODE_X, 1000 + 100 * int32_t(k));
        for (const auto& [k, link] : r.links) word_set(rig_node(k) + NODE_LINK, link);
        player_ik_legs();
        int32_t hip[3] = {SYNTH_LEG_CONSTANTS[0], SYNTH_LEG_CONSTANTS[1], SYNTH_LEG_CONSTANTS[2]};
        for (uint32_t k : r.through) rig_node_point(k, hip, hip);
        for (uint32_t i = 0; i < 3; i++) EXPECT_EQ(node(NODE_LEG_L, NODE_X + 4 * i), hip[i]) << i;
    }
}

// The keyframed pose sets the head and spinning models as the solved one does.
TEST_F(RiderKeyframeTest, TheKeyframedPoseSetsTheModels) {
    w_cell_set(probe_field(PROBE_TOP, PROBE_HIT), 1);
    w_cell_set(rig_node(NODE_HEAD) + NODE_MODEL, 0);
    rider_keyframe_pose(5);
    EXPECT_EQ(node(NODE_HEAD, NODE_MODEL), 93);
}

// A solve from given targets places the arms too: their target words are the shoulders
// less the grips (crank 0: arm A's at (152, 406, -154 + 120)).
TEST_F(RiderTest, ASolveFromTargetsPlacesTheArms) {
    for (uint32_t i = 0; i < 3; i++) w_cell_set(W_ARM_A_TARGET + 4 * i, 77);
    rider_ik_pose_targets(0, -256, 0, 0, 0);
    const int32_t grip[3] = {152, 406, -154 + 120};
    for (uint32_t i = 0; i < 3; i++)
        EXPECT_EQ(w_cell(W_ARM_A_TARGET + 4 * i), node(NODE_ARM_A, NODE_X + 4 * i) - grip[i]) << i;
}

}  // namespace
