// The rig: the words of one race frame, the hit animations and their streams, the node
// sets, and a long race over filler tables.
#include "base/byte_order.h"
#include "board/game_state_ram.h"
#include "board/inputs.h"
#include "board/rig_packets.h"
#include "game/services/probe_ram.h"
#include "game/services/rig_ram.h"
#include "game/world/node_emitter.h"
#include "render/dl_walker.h"
#include "tests/game/world/rig_fixture.h"
#include "tests/support/synth_rom_tables.h"
#include "tests/support/test_files.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <random>
#include <sstream>

namespace {

using V = std::vector<int32_t>;

V pairs(int32_t a, int32_t b, int32_t c) {
    return rom_pair(a) + rom_pair(b) + rom_pair(c);
}

// The 25 words of a node: transform into slot 3, composition, model at the anchor.
V node_words(const V& angles, int32_t word, int32_t x, int32_t y, int32_t z, int32_t parent, int32_t group,
             int32_t model, const V& anchor) {
    return V{0x8008, 3, 1} + angles + V{word, 0, x, y, z, -1, 0x8009, 3, parent, group, 0x800A, model, group} + anchor;
}

class PlayerRigTest : public RigTest {
protected:
    void race_inputs() {
        w_cell_set(W_PITCH_INPUT, 0x800);
        w_cell_set(W_TURN_INPUT, 0x400);
        w_cell_set(W_PROP_ANGLE, 0x1000);
        w_cell_set(W_PLAYER_PITCH, 0x100);
        w_cell_set(W_PLAYER_HEADING, 0x2000);
        w_cell_set(W_PLAYER_ROLL, 0x40);
        w_cell_set(W_CRANK_FRAME, 17);
        player_model_load_animation(0);  // the smoothed inputs settle on these
        w_cell_set(W_RIG_FLAG, 1);         // the start stream has played
    }
    // The rig mode after one selection with the probes of `mask` touching; the look-ahead
    // probe, no part of the machine, touches too and never counts.
    int32_t select(int32_t mask) {
        for (uint32_t p = 0; p < 5; p++) w_cell_set(probe_field(p, PROBE_HIT), (mask >> p) & 1);
        w_cell_set(probe_field(PROBE_LOOKAHEAD, PROBE_HIT), 1);
        return player_hit_animation_select();
    }
};

TEST_F(PlayerRigTest, RaceFrameWordsMatchTheHandDerivedList) {
    race_inputs();
    const int32_t calls = dl_player_render_calls;
    player_render();
    EXPECT_EQ(dl_player_render_calls, calls + 1);  // the command dump's count of the frame's calls
    const V w = written();
    const V anchor = {10000, 1000, 10000};

    // The machine's frame and parts; their 0x800A packets are left out in a race.
    V parts = V{0x8002, 0} + V{0x8008, 0, 1} + pairs(-0x100, -0x2000, -0x40) + V{4, -1};
    struct part {
        int32_t x, y, z, a, b, c;
    } const part_rows[5] = {{0, 666, -708, 0, 0, 0x1000},        {31, 670, -480, 256 + 128, 1820, 4550},
                            {-31, 670, -480, 256 - 128, -1820, -4550}, {1541, 236, 189, 256 + 30, 1612, -1364},
                            {-1541, 236, 189, -256 - 30, -1612, 1364}};
    for (const part& p : part_rows)
        parts = parts + V{0x8008, 1, 1} + pairs(p.a, p.b, p.c) + V{4, 0, p.x, p.y, p.z, -1, 0x8009, 1, 0, 1};
    ASSERT_GE(w.size(), parts.size());
    EXPECT_EQ(V(w.begin(), w.begin() + long(parts.size())), parts);

    // The 17-word root: node 0 in group 4 at the player.
    size_t at = parts.size();
    const V root = V{0x8008, 4, 1} + pairs(-0x100, -0x2000, -0x40) + V{0, -1, 0x800A, 69, 4} + anchor;
    EXPECT_EQ(V(w.begin() + long(at), w.begin() + long(at + 17)), root);
    at += 17;

    // Nodes 1..8 word for word: parts from their base words, the rider's crank and pedals.
    int32_t crank = 17 * 1024;
    const V expected_nodes[8] = {
        node_words(pairs(0, 0, 0x1000), 0, 0, 666, -708, 4, 5, 70, anchor),
        node_words(pairs(384, 1820, 4550), 0, 31, 670, -480, 4, 6, 71, anchor),
        node_words(pairs(128, -1820, -4550), 0, -31, 670, -480, 4, 7, 72, anchor),
        node_words(pairs(30 - 128, 1612, -1364), 0, 1541, 236, 189, 4, 8, 73, anchor),
        node_words(pairs(-30, -1612, 1364), 0, -1541, 236, 189, 4, 10, 74, anchor),
        node_words(pairs(crank, 0, 0), 0, 0, 160, -100, 4, 11, 95, anchor),
        node_words(pairs(9102 - crank, 0, 0), 0, 70, 0, 100, 11, 12, 96, anchor),
        node_words(pairs(9102 - crank, 0, 0), 0, -70, 0, -100, 11, 13, 97, anchor),
    };
    for (const V& n : expected_nodes) {
        EXPECT_EQ(V(w.begin() + long(at), w.begin() + long(at + 25)), n) << "node at word " << at;
        at += 25;
    }
    // Body: turn T = 32 (x + 2, roll -32), lean L = 128 (z + 4), pedal 0: crank sway sin >> 14.
    int32_t sway = rom_pair(crank)[0] >> 14;
    EXPECT_EQ(V(w.begin() + long(at), w.begin() + long(at + 25)),
              node_words(pairs(0, 0, -32), 0, 2 + sway, 460, 4, 4, 14, 98, anchor));
    at += 25;
    // Torso pitch L + L / 2 - D, roll +T.
    EXPECT_EQ(V(w.begin() + long(at), w.begin() + long(at + 25)),
              node_words(pairs(192, 0, 32), 0, 0, 40, 0, 14, 15, 99, anchor));
    at += 25;
    // Head and spinner as loaded (head 92 without a top hit; spinner 110 + frame bits).
    EXPECT_EQ(V(w.begin() + long(at), w.begin() + long(at + 25)),
              node_words(pairs(0, 0, 0), 0, 0, 300, -40, 15, 16, 92, anchor));
    at += 25;
    EXPECT_EQ(V(w.begin() + long(at), w.begin() + long(at + 25)),
              node_words(pairs(0, 0, 0), 0, 0, 600, -760, 4, 17, 110, anchor));
    at += 25;
    // The limbs (nodes 13..22): whole node packets with their models; their angles are
    // the solver's (the forward-kinematics test checks where they put hands and feet).
    const int32_t models[10] = {100, 101, 102, 103, 104, 105, 106, 107, 108, 109};
    for (int k = 0; k < 10; k++, at += 25) {
        SCOPED_TRACE(k + 13);
        ASSERT_GE(w.size(), at + 25);
        EXPECT_EQ(w[at], 0x8008);
        EXPECT_EQ(w[at + 15], 0x8009);
        EXPECT_EQ(w[at + 18], node(uint32_t(k + 13), NODE_GROUP));
        EXPECT_EQ(w[at + 19], 0x800A);
        EXPECT_EQ(w[at + 20], models[k]);
        EXPECT_EQ(V(w.begin() + long(at + 22), w.begin() + long(at + 25)), anchor);
    }
    // The second list's pennant, hung from the frame.
    EXPECT_EQ(V(w.begin() + long(at), w.begin() + long(at + 25)),
              node_words(pairs(0, 0, 0), 0, 0, 700, 300, 4, 28, 118, anchor));
    at += 25;
    // The wings close the frame.
    const V head(w.begin(), w.begin() + long(at));
    cursor_at(PACKETS0);
    hud_draw_wings();
    EXPECT_EQ(head + written(), w);
}


// The machine's body model hangs from the frame at the player, wherever the player has
// moved: the race leaves the split body (69) to the rig, but a stopped machine's own
// model, and any body outside a race, is a packet of the frame.
// The second wing set (W_WING_SET non-zero) draws the body and parts 25 models lower.
TEST_F(PlayerRigTest, BodyModelFollowsTheFrameWhereTheRigDoesNotDrawIt) {
    const struct {
        int32_t state, stop_model, wing_set;
        bool shown;
        int32_t model;
        int32_t moved;  // the player's x from the camera, the anchor's first word
        int32_t propeller;  // its model at the frame's part slot, 0 where the rig draws it
    } rows[] = {{3, 0, 0, false, 69, 10000, 0}, {3, 50, 0, true, 50, 10000, 0}, {1, 0, 0, true, 69, 10000, 70},
                {1, 0, 0, true, 69, 10500, 70},  {1, 0, 1, true, 44, 10000, 45}};
    for (const auto& r : rows) {
        SCOPED_TRACE(testing::Message() << r.state << " " << r.stop_model << " " << r.wing_set << " " << r.moved);
        race_inputs();
        w_cell_set(W_PLAYER_X, 90000 + r.moved);  // the anchor follows the player each frame
        w_cell_set(W_GAME_STATE, r.state);
        w_cell_set(W_STOP_FLAG, r.stop_model != 0);
        w_cell_set(W_STOP_MODEL, r.stop_model);
        w_cell_set(W_WING_SET, r.wing_set);
        frame_start();
        player_render();
        const V w = written();
        const V body = V{0x800A, r.model, 0, r.moved, 1000, 10000};
        EXPECT_EQ(std::search(w.begin(), w.end(), body.begin(), body.end()) != w.end(), r.shown);
        int32_t propeller = 0;
        for (size_t i = 0; i + 5 < w.size(); i++)
            if (w[i] == 0x800A && w[i + 2] == 1 && V(w.begin() + long(i) + 3, w.begin() + long(i) + 6) == V{r.moved, 1000, 10000})
                propeller = propeller ? propeller : w[i + 1];
        EXPECT_EQ(propeller, r.propeller);
    }
}
TEST_F(PlayerRigTest, ContactMasksStartTheirHitAnimations) {
    w_cell_set(W_RIG_FLAG, 1);
    EXPECT_EQ(select(6), 0);  // both wings
    EXPECT_EQ(select(6), 0);  // and again: the previous mask is not 0
    struct {
        int32_t mask, mode, timer;
    } const rows[] = {{2, 2, 150}, {4, 3, 150}, {16, 1, 360}, {8, 0, -1}, {1, 0, -1}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.mask);
        SetUp();
        w_cell_set(W_RIG_FLAG, 1);
        EXPECT_EQ(select(r.mask), r.mode);
        EXPECT_EQ(word(W_HIT_TIMER), r.timer);
    }
    SetUp();
    w_cell_set(W_RIG_FLAG, 1);
    w_cell_set(W_LOOKAHEAD_FAST_AVOID, 1);
    EXPECT_EQ(select(0), 7);
    EXPECT_EQ(word(W_HIT_TIMER), 180);
    word_set(W_RIG_MODE, 7);
    EXPECT_EQ(select(0), 0);  // running with time left
    w_cell_set(W_LOOKAHEAD_IMPACT, 1);
    EXPECT_EQ(select(0), 4);
    EXPECT_EQ(word(W_HIT_TIMER), 360);
}

// A wing still touching on the next selection starts nothing: the mask is kept for it.
TEST_F(PlayerRigTest, AContactStillTouchingStartsNoAnimation) {
    w_cell_set(W_RIG_FLAG, 1);
    EXPECT_EQ(select(2), 2);
    EXPECT_EQ(word(W_CONTACT_MASK), 2);
    EXPECT_EQ(select(2), 0);
    EXPECT_EQ(select(0), 0);
    EXPECT_EQ(word(W_CONTACT_MASK), 0);
    EXPECT_EQ(select(2), 2);
}

// While a set plays, an impact cuts the avoiding set (7) short and nothing else starts.
TEST_F(PlayerRigTest, WhileASetPlaysOnlyAnImpactCutsTheAvoidingSet) {
    struct {
        int32_t rig_mode, impact, mode;
    } const rows[] = {{7, 1, 4}, {7, 0, 0}, {2, 1, 0}, {4, 1, 0}};
    for (const auto& r : rows) {
        SCOPED_TRACE(testing::Message() << r.rig_mode << " " << r.impact);
        SetUp();
        w_cell_set(W_RIG_FLAG, 0);
        word_set(W_RIG_MODE, r.rig_mode);
        word_set(W_HIT_TIMER, -1);
        w_cell_set(W_LOOKAHEAD_IMPACT, r.impact);
        EXPECT_EQ(select(16), r.mode);
        EXPECT_EQ(word(W_HIT_TIMER), r.mode ? 360 : -1);
    }
}

// The sky shows for 120 frames after a top hit and 100 after an impact; the other hits
// leave it off. The first of them is counted off in the frame of the hit.
TEST_F(PlayerRigTest, EachHitShowsTheSkyForItsFrames) {
    struct {
        int32_t probes, impact, fast_avoid, mode, counter;
    } const rows[] = {{16, 0, 0, 1, 119}, {0, 1, 0, 4, 99}, {2, 0, 0, 2, 0}, {0, 0, 1, 7, 0}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.mode);
        SetUp();
        w_cell_set(W_RIG_FLAG, 1);
        for (uint32_t p = 0; p < 5; p++) w_cell_set(probe_field(p, PROBE_HIT), (r.probes >> p) & 1);
        w_cell_set(W_LOOKAHEAD_IMPACT, r.impact);
        w_cell_set(W_LOOKAHEAD_FAST_AVOID, r.fast_avoid);
        frame_start();
        camera_update_main();
        EXPECT_EQ(word(W_RIG_MODE), r.mode);
        EXPECT_EQ(word(W_HIT_COUNTER), r.counter);
    }
}

// A running animation keeps going while its timer, counted down by each selection, has
// not gone below 0; the selection after that starts it again.
TEST_F(PlayerRigTest, ARunningAnimationRestartsOnceItsTimerHasRunOut) {
    struct {
        int32_t timer_before, mode, timer_after;
    } const rows[] = {{2, 0, 1}, {1, 0, 0}, {0, 7, 180}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.timer_before);
        SetUp();
        w_cell_set(W_RIG_FLAG, 1);
        word_set(W_RIG_MODE, 7);
        word_set(W_HIT_TIMER, r.timer_before);
        w_cell_set(W_LOOKAHEAD_FAST_AVOID, 1);
        EXPECT_EQ(select(0), r.mode);
        EXPECT_EQ(word(W_HIT_TIMER), r.timer_after);
    }
}

TEST_F(PlayerRigTest, TopHitPlaysItsSetThenShowsTheSkyAndPlaysThePresetOnce) {
    w_cell_set(W_RIG_FLAG, 1);
    w_cell_set(W_CRANK_ANGLE, 300);
    w_cell_set(W_KEYFRAME_COUNTER, SYNTH_SET_LENGTH_BASE + 1);  // left by an earlier animation
    // The preset's slot runs its command with bit 15 until the preset plays.
    const synth_sound_entry preset = synth_sound_record(47);
    ASSERT_TRUE(slot_command_set(preset.slot, preset.command | 0x8000u));
    int32_t length = SYNTH_SET_LENGTH_BASE + 1;
    int sky_frames = 0;
    for (int f = 0; f < 130; f++) {
        SCOPED_TRACE(f);
        frame_start();
        w_cell_set(probe_field(PROBE_TOP, PROBE_HIT), f == 0 ? 1 : 0);
        camera_update_main();
        const V w = written();
        for (size_t i = 0; i + 1 < w.size(); i++)
            if (w[i] == 0x800A && (w[i + 1] == 779 || w[i + 1] == 780)) sky_frames++;
        if (f == 0) {
            EXPECT_EQ(word(W_RIG_MODE), 1);
        }
        // The body's pitch stream: 1000, then +100 a frame while it plays.
        if (f < length) {
            EXPECT_EQ(node(NODE_BODY, NODE_PITCH) & 0xFFFF, 1000 + SYNTH_SET_PITCH_STEP * (f + 1));
        }
        bool played = f >= length - 1;
        EXPECT_EQ(w_cell(W_RIG_FLAG), played ? 1 : 0);
        EXPECT_EQ(w_cell(W_CRANK_ANGLE), f < length - 1 ? 300 : 0);  // the crank stops as the set ends
        uint32_t command = 0;
        ASSERT_TRUE(slot_command(preset.slot, &command));
        EXPECT_EQ(command, f >= 119 ? preset.command : preset.command | 0x8000u);
    }
    EXPECT_EQ(sky_frames, 120);
}

// An animated field whose stream pointer is 0 or names no long inside the program ROM
// has no stream: it loads as 0 and stays there while the set plays, whatever the long at
// the pointer (or the reset vectors at the ROM's start) hold.
TEST_F(PlayerRigTest, AnAnimatedFieldWithoutAStreamInTheRomHoldsZero) {
    constexpr uint32_t BODY_RECORD_INDEX = NODE_BODY - RIG_SET_FIRST_NODE;
    constexpr uint32_t PITCH_POINTER = 12 + 4 * 3;  // record: model, link, flags, then the six fields
    const uint32_t list = uint32_t(bus_read32(ROM_RIG_LISTS + 4));  // set 1: the body's pitch animated
    const uint32_t record = uint32_t(bus_read32(list + 4 * BODY_RECORD_INDEX));
    const uint32_t pointers[] = {0, WRAM_BASE + W_PLAYER_X, PROGRAM_ROM_END - 2};
    for (uint32_t pointer : pointers) {
        SCOPED_TRACE(testing::Message() << std::hex << pointer);
        SetUp();
        store_be32(&program_rom[record + PITCH_POINTER], pointer);
        scene_node_array_animate(1);
        EXPECT_EQ(node(NODE_BODY, NODE_STREAMS + 4 * 3), 0);
        EXPECT_EQ(node(NODE_BODY, NODE_PITCH), 0);
        for (int f = 0; f < 2; f++) {
            frame_start();
            player_animation_state_update();
        }
        EXPECT_EQ(node(NODE_BODY, NODE_PITCH), 0);
        EXPECT_EQ(node(NODE_BODY, NODE_BASE_PITCH), 0);
    }
}

// A field's first long and its stream's steps are read up to the ROM's last byte: from 6
// bytes before the end the long and then one step by the last word, from 4 bytes before
// it the last long and no step, from 3 bytes before it nothing.
TEST_F(PlayerRigTest, AnAnimatedFieldReadsUpToTheRomsLastByte) {
    constexpr uint32_t BODY_RECORD_INDEX = NODE_BODY - RIG_SET_FIRST_NODE;
    constexpr uint32_t PITCH_POINTER = 12 + 4 * 3;
    const uint8_t rom_end[6] = {0x00, 0x00, 0x12, 0x34, 0x00, 0x64};
    struct {
        uint32_t back;  // the pointer's bytes before the ROM's end
        int32_t loaded, played;
    } const rows[] = {{6, 0x1234, 0x1234 + 0x64}, {4, 0x12340064, 0x12340064}, {3, 0, 0}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.back);
        SetUp();
        for (uint32_t b = 0; b < 6; b++) program_rom[PROGRAM_ROM_END - 6 + b] = rom_end[b];
        const uint32_t list = uint32_t(bus_read32(ROM_RIG_LISTS + 4));
        const uint32_t record = uint32_t(bus_read32(list + 4 * BODY_RECORD_INDEX));
        const uint32_t pointer = PROGRAM_ROM_END - r.back;
        store_be32(&program_rom[record + PITCH_POINTER], pointer);
        scene_node_array_animate(1);
        EXPECT_EQ(node(NODE_BODY, NODE_PITCH), r.loaded);
        for (int f = 0; f < 2; f++) {
            frame_start();
            player_animation_state_update();
        }
        EXPECT_EQ(node(NODE_BODY, NODE_PITCH), r.played);
    }
}

// The pose gives the root the wing set's body (25 lower in the second set) each frame and
// puts the parts' own models back, whatever a set left there.
TEST_F(PlayerRigTest, ThePoseSetsTheRootAndPartModels) {
    for (int32_t wing_set : {1, 0}) {
        SCOPED_TRACE(wing_set);
        w_cell_set(W_WING_SET, wing_set);
        for (uint32_t k = 1; k <= 5; k++) w_cell_set(rig_node(k) + NODE_MODEL, 200 + int32_t(k));
        frame_start();
        player_model_set_pose();
        const int32_t body = wing_set ? 44 : 69;
        EXPECT_EQ(node(0, NODE_MODEL), body);
        const V w = written();
        ASSERT_GE(w.size(), 13u);
        EXPECT_EQ(V(w.begin() + 11, w.begin() + 13), (V{0x800A, body}));
        for (uint32_t k = 1; k <= 5; k++) EXPECT_EQ(node(k, NODE_MODEL), 69 + int32_t(k)) << k;
    }
}

// The root is posed in gameplay, the attract fly-by and the stage start's flight only.
TEST_F(PlayerRigTest, TheRootIsPosedInTheFlyingStatesOnly) {
    struct row {
        int32_t state, phase, sub, posed;
    } const rows[] = {{3, 0, 0, 1},    {1, 3, 0, 1},    {1, 2, 0, 0},   {0, 3, 0, 0},
                      {5, 0, 0x21, 1}, {5, 0, 0x20, 0}, {2, 0, 0x21, 0}};
    for (const row& r : rows) {
        SCOPED_TRACE(testing::Message() << "state " << r.state << " phase " << r.phase << " sub " << r.sub);
        SetUp();
        w_cell_set(W_GAME_STATE, r.state);
        w_cell_set(W_ATTRACT_PHASE, r.phase);
        w_cell_set(W_STAGE_START_SUB_STATE, r.sub);
        word_set(W_POSE_FLAG, 1 - r.posed);
        frame_start();
        camera_update_main();
        EXPECT_EQ(word(W_POSE_FLAG), r.posed);
    }
}

// A node list with no end mark is walked to the end of the node area; the word past it
// is no length, and the animation ends there.
TEST_F(PlayerRigTest, AnAnimationFillingTheNodeAreaEndsThere) {
    for (uint32_t k = 0; rig_node(k) < W_RIG_NODES_END; k++) {
        w_cell_set(rig_node(k) + NODE_MODEL, 1);
        w_cell_set(rig_node(k) + NODE_FLAGS, 0);
    }
    word_set(W_RIG_NODES_END + NODE_LINK, 0x7000);
    w_cell_set(W_KEYFRAME_COUNTER, 0);
    w_cell_set(W_RIG_FLAG, 0);
    word_set(W_POSE_FLAG, 0);
    frame_start();
    player_animation_state_update();
    EXPECT_EQ(w_cell(W_KEYFRAME_COUNTER), 1);
    EXPECT_EQ(w_cell(W_RIG_FLAG), 1);
}

// Records load while the record and the end record after it fit in the node area: the
// last whole node (68) holds the end, whether the selector's list runs up to node 66 (the
// second list's pennant then lands on 67), to 67 or past it.
TEST_F(PlayerRigTest, ALongNodeListEndsOnTheLastWholeNode) {
    const uint32_t last = (W_RIG_NODES_END - rig_node(0)) / RIG_NODE_BYTES - 1;
    ASSERT_EQ(rig_node(last + 1), W_RIG_NODES_END);
    constexpr uint32_t LIST = SYNTH_RIG_DATA + 0x4000;
    const uint32_t machine_part = uint32_t(bus_read32(uint32_t(bus_read32(ROM_RIG_LISTS))));  // model 74
    struct {
        uint32_t records;
        int32_t before_end;  // the model of the node before the end
    } const rows[] = {{last - 1 - RIG_SET_FIRST_NODE, 118}, {last - RIG_SET_FIRST_NODE, 74}, {last + 1 - RIG_SET_FIRST_NODE, 74}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.records);
        SetUp();
        for (uint32_t i = 0; i <= r.records; i++) {
            const uint32_t v = i < r.records ? machine_part : 0;
            store_be32(&program_rom[LIST + 4 * i], v);
        }
        program_rom[LIST + 4 * r.records + 4] = 0;
        program_rom[LIST + 4 * r.records + 5] = 9;
        store_be32(&program_rom[ROM_RIG_LISTS + 4], LIST);
        player_model_load_animation(1);
        EXPECT_EQ(node(last - 1, NODE_MODEL), r.before_end);
        EXPECT_EQ(node(last, NODE_MODEL), -1);
        EXPECT_EQ(word(rig_node(last) + NODE_LINK), 9);
    }
}

// The stream length is looked for after at most 256 pointers: a list whose zero comes
// later has none.
TEST_F(PlayerRigTest, AStreamLengthFollowsAtMost256Pointers) {
    constexpr uint32_t LIST = SYNTH_RIG_DATA + 0x4000;
    for (uint32_t pointers : {255u, 256u}) {
        SCOPED_TRACE(pointers);
        SetUp();
        for (uint32_t i = 0; i <= pointers; i++) {
            const uint32_t v = i < pointers ? 0xFFFFFFFFu : 0;  // no record: nothing loads
            store_be32(&program_rom[LIST + 4 * i], v);
        }
        program_rom[LIST + 4 * pointers + 4] = 0;
        program_rom[LIST + 4 * pointers + 5] = 0x42;
        store_be32(&program_rom[ROM_RIG_LISTS + 4], LIST);
        scene_node_array_animate(1);
        EXPECT_EQ(node(RIG_SET_FIRST_NODE, NODE_MODEL), -1);
        EXPECT_EQ(word(rig_node(RIG_SET_FIRST_NODE) + NODE_LINK), pointers < 256 ? 0x42 : 0);
    }
}

// Model 0 is a model like any other: only a negative one ends the node walks, which
// otherwise run to the last node whole inside the area.
TEST_F(PlayerRigTest, NodeWalksRunPastModelZeroToTheEndOfTheArea) {
    for (uint32_t k = 0; rig_node(k) < W_RIG_NODES_END; k++) {
        w_cell_set(rig_node(k) + NODE_MODEL, 0);
        w_cell_set(rig_node(k) + NODE_FLAGS, 0);
    }
    const size_t nodes = (W_RIG_NODES_END - rig_node(1)) / RIG_NODE_BYTES;  // from node 1 on
    word_set(W_POSE_FLAG, 1);
    frame_start();
    player_rig_node_words();
    EXPECT_EQ(written().size(), 25 * nodes);
    frame_start();
    player_animation_state_update();
    EXPECT_EQ(written().size(), 25 * nodes);
}

// Sets 0..7 load and emit their nodes; a set outside them emits nothing and leaves the
// running mode.
TEST_F(PlayerRigTest, NodeSetAboveSevenEmitsNothing) {
    for (int32_t set : {-1, 0, 7, 8}) {
        SCOPED_TRACE(set);
        SetUp();
        word_set(W_RIG_MODE, 2);
        frame_start();
        scene_node_array_animate(set);
        const bool loads = set >= 0 && set <= 7;
        EXPECT_EQ(written().size(), loads ? 25u * 18 : 0u);  // nodes 5..22
        EXPECT_EQ(word(W_RIG_MODE), loads ? set : 2);
    }
}

// The keyframe pose (the race pose without the solver) emits the rider's nodes as the
// node-word pass does.
TEST_F(PlayerRigTest, KeyframeUpdateEmitsTheRidersNodes) {
    race_inputs();
    frame_start();
    player_animation_keyframe_update(17);
    const V keyframe = written();
    frame_start();
    player_rig_node_words();
    EXPECT_EQ(keyframe, written());
    ASSERT_GE(keyframe.size(), 25u);
    EXPECT_EQ(keyframe[0], 0x8008);
    EXPECT_EQ(keyframe[19], 0x800A);
}

// The node words hang from the player where it is now, not where the last frame left it.
TEST_F(PlayerRigTest, NodeWordsHangFromThePlayersPlace) {
    race_inputs();
    frame_start();
    player_render();
    w_cell_set(W_PLAYER_X, 100500);
    frame_start();
    player_rig_node_words();
    const V w = written();
    ASSERT_GE(w.size(), 25u);
    EXPECT_EQ(V(w.begin() + 22, w.begin() + 25), (V{10500, 1000, 10000}));
}

// A set's list that starts in the ROM's last two bytes has no whole pointer: the set
// loads and emits as an empty list does, even where the word read across the ROM's end
// would name a record.
TEST_F(PlayerRigTest, ANodeListAtTheRomsLastWordLoadsNothing) {
    auto set_list = [](uint32_t list) {
        store_be32(&program_rom[ROM_RIG_LISTS + 4], list);
    };
    set_list(0);
    // A zero pointer is no list, not one at address 0 (whose second long ends a "list").
    const uint8_t vectors[10] = {0x00, 0x12, 0x34, 0x56, 0, 0, 0, 0, 0x00, 0x05};
    for (uint32_t b = 0; b < 10; b++) program_rom[b] = vectors[b];
    frame_start();
    scene_node_array_animate(1);
    const V empty = written();
    const int32_t empty_model = node(RIG_SET_FIRST_NODE, NODE_MODEL);
    EXPECT_EQ(word(rig_node(RIG_SET_FIRST_NODE) + NODE_LINK), 0);  // no list, no stream length
    SetUp();
    program_rom[PROGRAM_ROM_END - 2] = uint8_t(SYNTH_RIG_DATA >> 24);
    program_rom[PROGRAM_ROM_END - 1] = uint8_t(SYNTH_RIG_DATA >> 16);
    set_list(PROGRAM_ROM_END - 2);
    frame_start();
    scene_node_array_animate(1);
    EXPECT_EQ(written(), empty);
    EXPECT_EQ(node(RIG_SET_FIRST_NODE, NODE_MODEL), empty_model);
}

// A load starts the smoothed inputs where they settle and clears the drive, the hit
// state and the end flag; the arm target after them is the pose's, left alone.
TEST_F(PlayerRigTest, LoadingAnAnimationSettlesTheRidersInputs) {
    w_cell_set(W_PITCH_INPUT, 0x1000);
    w_cell_set(W_TURN_INPUT, -0x2000);
    for (uint32_t w = W_RIDER_DRIVE; w <= W_ARM_B_TARGET; w += 4) w_cell_set(w, 77);
    word_set(W_HIT_TIMER, 5);
    word_set(W_CONTACT_MASK, 3);
    w_cell_set(W_RIG_FLAG, 1);
    player_model_load_animation(0);
    EXPECT_EQ(w_cell(W_RIDER_LEAN), 0x100);
    EXPECT_EQ(w_cell(W_RIDER_TURN), -0x100);
    for (uint32_t w = W_RIDER_DRIVE; w < W_ARM_B_TARGET; w += 4) EXPECT_EQ(w_cell(w), 0) << std::hex << w;
    EXPECT_EQ(w_cell(W_ARM_B_TARGET), 77);
    EXPECT_EQ(word(W_HIT_TIMER), 0);
    EXPECT_EQ(word(W_CONTACT_MASK), 0);
    EXPECT_EQ(w_cell(W_RIG_FLAG), 0);
}

// The table's 63 entries name the selectors' lists; an empty entry, one past the table
// (where the second list begins) or a negative selector loads nothing and says so.
TEST_F(PlayerRigTest, BadSelectorLoadsNothing) {
    const struct {
        int32_t selector;
        bool loads;
    } rows[] = {{62, true}, {63, false}, {9, false}, {-1, false}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.selector);
        SetUp();
        const uint32_t list = uint32_t(bus_read32(ROM_RIG_LISTS + 4));
        store_be32(&program_rom[ROM_RIG_LISTS + 4 * 62], list);
        w_cell_set(W_RIG_FLAG, 1);
        int32_t before = node(6, NODE_MODEL);
        testing::internal::CaptureStdout();
        player_model_load_animation(r.selector);
        const std::string warning = "bad table entry for selector " + std::to_string(r.selector) + "\n";
        EXPECT_EQ(testing::internal::GetCapturedStdout().find(warning) != std::string::npos, !r.loads);
        EXPECT_EQ(w_cell(W_RIG_FLAG), r.loads ? 0 : 1);
        if (!r.loads) {
            EXPECT_EQ(node(6, NODE_MODEL), before);
        }
    }
}

TEST_F(PlayerRigTest, NodeRecordEmitterWritesItsSixForms) {
    constexpr uint32_t R = 0x20000;  // a record of our own in work RAM
    auto record = [](int32_t first, int32_t link, int32_t flags) {
        for (uint32_t f = 0; f < RIG_NODE_BYTES; f += 4) w_cell_set(R + f, 0);
        w_cell_set(R, first);
        w_write16(WRAM_BASE + R + NODE_LINK, uint32_t(link) & 0xFFFF);
        w_cell_set(R + NODE_FLAGS, flags);
        w_cell_set(R + NODE_X, 90100);
        w_cell_set(R + NODE_Y, 49200);
        w_cell_set(R + NODE_Z, 190300);
        w_cell_set(R + NODE_PITCH, 0x4000);
        w_cell_set(R + NODE_GROUP, 21);
        w_cell_set(R - RIG_NODE_BYTES + NODE_GROUP, 20);
    };
    const V angles = pairs(0x4000, 0, 0);
    struct row {
        int32_t first, link;
        V want;
    } const rows[] = {
        {0x7FFD, 0, V{0x8010, 3, 90100, -1}},
        {600, 0, V{0x8008, 21, 1} + angles + V{5, -1, 0x800A, 600, 21, 100, 200, 300}},
        {601, -1, node_words(angles, 5, 90100, 49200, 190300, 20, 21, 601, V{100, 200, 300})},
        {602, 2, V{602, 100, 200, 300} + angles + V{5}},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.first);
        frame_start();
        record(r.first, r.link, 5);
        int32_t calls = dl_scene_node_render_calls;
        camera_zoom_rewrite_w(WRAM_BASE + R);
        EXPECT_EQ(written(), r.want);
        EXPECT_EQ(dl_scene_node_render_calls, calls + 1);  // the rig log's count of the frame's calls
    }
    frame_start();
    record(0x7FFD, 0, 0);
    w_cell_set(R + NODE_X, 0);
    camera_zoom_rewrite(WRAM_BASE + R);
    EXPECT_EQ(written(), (V{0x8010, -1}));

    // View words: 0x7FFE sets word 14 of the current view, 0x7FFF its camera.
    frame_start();
    word_set(W_VIEW_NUMBER, 3);
    wram_long_set(W_CAMERA_HEADING, 0x2000);
    record(0x7FFE, 0, 0x00070000);
    w_cell_set(R + NODE_X, 2432);
    camera_zoom_rewrite(WRAM_BASE + R);
    record(0x7FFF, 0, 0x00070000);
    camera_zoom_rewrite(WRAM_BASE + R);
    const uint32_t block = (DL_BUFFER_BASE + 3 * DL_VIEW_BLOCK_BYTES) / 4;
    EXPECT_EQ(dsp_word(block + 14), 1920);  // the camera words then set the 30-degree lens
    EXPECT_EQ(V({dsp_word(block + 3), dsp_word(block + 4)}), rom_pair(0x2000));
    EXPECT_EQ(dsp_word(block + 7), 7);
    EXPECT_EQ(written(), V{});
    // Views 0 and 7 are the first and last of the eight; view 8 names none, and nothing past
    // view 7 is written.
    for (int32_t view : {0, 7, 8}) {
        SCOPED_TRACE(view);
        frame_start();
        word_set(W_VIEW_NUMBER, view);
        record(0x7FFE, 0, 0x00070000);
        w_cell_set(R + NODE_X, 2432);
        const uint32_t word = (DL_BUFFER_BASE + uint32_t(view) * DL_VIEW_BLOCK_BYTES) / 4 + 14;
        int32_t before = dsp_word(word);
        camera_zoom_rewrite(WRAM_BASE + R);
        EXPECT_EQ(dsp_word(word), view < 8 ? 2432 : before);
    }
    // A record that does not lie wholly in work RAM writes nothing.
    camera_zoom_rewrite(WRAM_BASE + WRAM_SIZE - 64);
    EXPECT_EQ(written(), V{});
}

// Pseudo-random bytes over every rig table and its data, as if the ROM held no rig.
void rig_tables_to_filler() {
    std::mt19937 rng(7);
    const struct {
        uint32_t at, bytes;
    } regions[] = {{0x12ABB0, 0x100}, {0x375C0, 0x18}, {0x3765C, 4}, {0x37664, 0x18},
                   {0x144A5C, 0x90},  {0x3AC8C, 0x24}, {0x123C4C, 4}, {SYNTH_RIG_DATA, 0x9000}};
    for (const auto& r : regions)
        for (uint32_t i = 0; i < r.bytes; i++) program_rom[r.at + i] = uint8_t(rng());
}

TEST_F(PlayerRigTest, FillerTablesRaceWithoutWritingPastTheNodeArea) {
    rig_tables_to_filler();
    std::mt19937 rng(11);
    for (int32_t selector : {0, 1, 40}) player_model_load_animation(selector);
    std::vector<int64_t> wram_after_nodes(wram + W_RIG_NODES_END, wram + 0xEB04);
    std::vector<uint8_t> other_buffer(dspram + DL_BUFFER_BASE + DL_BUFFER_SIZE, dspram + sizeof dspram);
    for (int f = 0; f < 3600; f++) {
        frame_start();
        for (uint32_t p = 0; p < 5; p++) w_cell_set(probe_field(p, PROBE_HIT), (rng() & 15) == 0);
        w_cell_set(W_LOOKAHEAD_IMPACT, (rng() & 63) == 0);
        w_cell_set(W_PITCH_INPUT, int32_t(rng() % 65281) - 32640);
        w_cell_set(W_TURN_INPUT, int32_t(rng() % 65281) - 32640);
        w_cell_set(W_CRANK_FRAME, int32_t(rng() & 63));
        w_cell_set(W_PEDAL_DELTA, f % 97 == 0 ? INT32_MIN : int32_t(rng() % 12));  // a demo record's pedal too
        if (f % 900 == 0) player_model_load_animation(int32_t(rng() % 70));
        player_render();
        ASSERT_LE(reinterpret_cast<uint8_t*>(dl_cursor_get()), dspram + DL_BUFFER_BASE + DL_BUFFER_SIZE);
    }
    EXPECT_EQ(std::vector<int64_t>(wram + W_RIG_NODES_END, wram + 0xEB04), wram_after_nodes);
    EXPECT_EQ(std::vector<uint8_t>(dspram + DL_BUFFER_BASE + DL_BUFFER_SIZE, dspram + sizeof dspram), other_buffer);
}

// ---- The rig's switches -----------------------------------------------------------------
// Each is read once per process: every row runs the child case below in a process of its
// own and reads what it printed.

class PlayerRigSwitchesChild : public PlayerRigTest {};

// A race of 461 frames, each opened by a "[TEST] frame" line: a top hit on frame 0 plays
// set 1 (4 frames) and the sky for 120 frames; the last frame renders twice. Then one
// frame of the attract fly-by, nine more node sets and 200 steps of the last one's streams.
TEST_F(PlayerRigSwitchesChild, RaceWithATopHit) {
    if (!test_child()) GTEST_SKIP() << "run by the PlayerRigSwitches cases";
    race_inputs();
    for (uint32_t f = 0; f <= 460; f++) {
        printf("[TEST] frame %u\n", f);
        host_frame = f;
        frame_start();
        w_cell_set(probe_field(PROBE_TOP, PROBE_HIT), f == 0 ? 1 : 0);
        player_render();
        if (f == 460) player_render();
    }
    printf("[TEST] race key row %d\n", int(w_cell(W_KEY_ROW)));
    w_cell_set(W_GAME_STATE, 1);
    w_cell_set(W_ATTRACT_PHASE, 3);
    w_cell_set(W_KEY_ROW, -1);
    frame_start();
    camera_update_main();
    printf("[TEST] fly-by key row %d\n", int(w_cell(W_KEY_ROW)));
    for (int i = 0; i < 9; i++) scene_node_array_animate(2);
    for (int i = 0; i < 200; i++) {
        frame_start();
        player_animation_state_update();
    }
}

// The root's model word as the pose writes it, in a race and in the attract fly-by.
TEST_F(PlayerRigSwitchesChild, RootModelsOfARaceAndTheFlyBy) {
    if (!test_child()) GTEST_SKIP() << "run by the PlayerRigSwitches cases";
    for (int32_t state : {3, 1}) {
        race_inputs();
        w_cell_set(W_GAME_STATE, state);
        w_cell_set(W_ATTRACT_PHASE, 3);
        frame_start();
        player_model_set_pose();
        printf("[TEST] state %d root model %d\n", int(state), int(written().at(12)));
    }
}

std::vector<std::string> rig_child_lines(const char* env) {
    std::string out;
    EXPECT_EQ(test_child_run(env,
                             "PlayerRigSwitchesChild.RaceWithATopHit", &out),
              0)
        << out;
    std::vector<std::string> lines;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

int rig_lines_starting(const std::vector<std::string>& lines, const std::string& start) {
    int n = 0;
    for (const std::string& l : lines) n += l.rfind(start, 0) == 0;
    return n;
}

bool rig_has_line(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// The frame of the "[TEST] frame" line before each line that starts with `start`.
std::vector<int> rig_frames_of(const std::vector<std::string>& lines, const std::string& start) {
    std::vector<int> frames;
    int frame = -1;
    for (const std::string& l : lines) {
        if (l.rfind("[TEST] frame ", 0) == 0) frame = std::stoi(l.substr(13));
        if (l.rfind(start, 0) == 0) frames.push_back(frame);
    }
    return frames;
}

// SKYVOLTA_RIGDUMP: every 60th main update its state line and the words each step wrote
// (summing to what the whole update wrote), the first 8 node sets their size.
TEST(PlayerRigSwitches, RigDumpLogsEverySixtiethUpdateAndItsSteps) {
    struct row {
        const char* env;
        int updates, keyframe_steps, solver_steps, set_lines;
    } const rows[] = {
        {"", 0, 0, 0, 0},
        {"SKYVOLTA_RIGDUMP=", 8, 0, 7, 8},
        {"SKYVOLTA_RIGDUMP=0 SKYVOLTA_CMDDUMP=1", 8, 0, 7, 8},
        {"SKYVOLTA_RIGDUMP=1 SKYVOLTA_RIG_IK_GAMEPLAY=0", 8, 7, 0, 8},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.env);
        const std::vector<std::string> lines = rig_child_lines(r.env);
        EXPECT_EQ(rig_frames_of(lines, "[RIG] f="), r.updates ? (std::vector<int>{0, 60, 120, 180, 240, 300, 360, 420})
                                                               : std::vector<int>{});
        const int on = r.updates ? 1 : 0;
        EXPECT_EQ(rig_lines_starting(lines, "[RIG]   player_model_set_pose wrote 17 words"), r.updates);
        EXPECT_EQ(rig_lines_starting(lines, "[RIG]   scene_node_array_animate wrote "), on);
        EXPECT_EQ(rig_lines_starting(lines, "[RIG]   player_animation_state_update wrote "), on);
        EXPECT_EQ(rig_lines_starting(lines, "[RIG]   player_animation_keyframe_update wrote "), r.keyframe_steps);
        EXPECT_EQ(rig_lines_starting(lines, "[RIG]   camera_setup_simple wrote "), r.solver_steps);
        EXPECT_EQ(rig_frames_of(lines, "[RIG]   camera_dsp_sky_render wrote "), r.updates ? (std::vector<int>{0, 60})
                                                                                       : std::vector<int>{});
        EXPECT_EQ(rig_lines_starting(lines, "[RIG]   hud_draw_wings wrote "), r.updates);
        EXPECT_EQ(rig_lines_starting(lines, "[SNA] set="), r.set_lines);
        if (!r.updates) continue;
        EXPECT_TRUE(rig_has_line(lines, "[RIG] f=0 state=3 sub=0 12BC=0 EB06=1 mode=0 AB04=69"));
        EXPECT_TRUE(rig_has_line(lines, "[RIG] f=60 state=3 sub=0 12BC=0 EB06=1 mode=1 AB04=69"));
        EXPECT_EQ(rig_lines_starting(lines, "[SNA] set=1 nodes=18 words=450"), 1);
        EXPECT_EQ(rig_lines_starting(lines, "[SNA] set=2 nodes="), 7);
        // The steps' words add up to the update's, which the render step's line gives.
        int64_t steps = -1;
        int checked = 0;
        for (const std::string& l : lines) {
            long words = 0;
            char step[64];
            if (l.rfind("[RIG] f=", 0) == 0) steps = 0;
            if (steps >= 0 && sscanf(l.c_str(), "[RIG]   %63s wrote %ld words", step, &words) == 2) steps += words;
            if (steps >= 0 && sscanf(l.c_str(), "[CMD]   camera_update_main (from player_render) wrote %ld", &words) == 1) {
                EXPECT_EQ(steps, words) << l;
                steps = -1;
                checked++;
            }
        }
        EXPECT_EQ(checked, strstr(r.env, "CMDDUMP") ? 8 : 0);
    }
}

// SKYVOLTA_NODES=f prints the node table on frame f; SKYVOLTA_NODES_FULL=n every word
// of the first 26 nodes for the first n frames. A value that is no whole number (the
// empty one included) is refused, as unset.
TEST(PlayerRigSwitches, NodeTablesOnTheirFrames) {
    struct row {
        const char* env;
        int table_frame, full_frames;
    } const rows[] = {
        {"", -1, 0},
        {"SKYVOLTA_NODES=", -1, 0},
        {"SKYVOLTA_NODES=0x", -1, 0},
        {"SKYVOLTA_NODES=0", 0, 0},
        {"SKYVOLTA_NODES=5 SKYVOLTA_NODES_FULL=", 5, 0},
        {"SKYVOLTA_NODES=-1 SKYVOLTA_NODES_FULL=0", -1, 0},
        {"SKYVOLTA_NODES=9999 SKYVOLTA_NODES_FULL=-3", -1, 0},
        {"SKYVOLTA_NODES_FULL=2", -1, 2},
    };
    const std::string header =
        "    [NODE] idx  base     model  pos(x,y,z)                 ang(x,y,z)            hi4";
    for (const row& r : rows) {
        SCOPED_TRACE(r.env);
        const std::vector<std::string> lines = rig_child_lines(r.env);
        EXPECT_EQ(rig_frames_of(lines, header), r.table_frame < 0 ? std::vector<int>{} : std::vector<int>{r.table_frame});
        EXPECT_EQ(rig_lines_starting(lines, "    [NODE] "), r.table_frame < 0 ? 0 : 1 + 26);
        if (r.table_frame == 0) {
            EXPECT_TRUE(rig_has_line(lines, "    [NODE]   0     69     69 (0,0,0) (0,0,0) 0"));
            EXPECT_TRUE(rig_has_line(lines, "    [NODE]   4     73     73 (1541,236,189) (30,1612,-1364) 0"));
        }
        if (r.table_frame == 5) {  // posed by the frames before; the body's pitch stream has played
            EXPECT_TRUE(rig_has_line(lines, "    [NODE]   0     69     69 (100000,50000,200000) (-256,-8192,-64) 0"));
            EXPECT_TRUE(rig_has_line(lines, "    [NODE]   9      0     98 (3,460,4) (1400,0,-32) 8"));
        }
        std::vector<int> full = rig_frames_of(lines, "[NODEF] ");
        EXPECT_EQ(full.size(), size_t(r.full_frames) * 26 * 32);
        for (int f = 0; f < r.full_frames; f++) {
            EXPECT_EQ(std::count(full.begin(), full.end(), f), 26 * 32) << f;
            EXPECT_TRUE(rig_has_line(lines, "[NODEF] " + std::to_string(f) + " 0 0 69"));
            EXPECT_TRUE(rig_has_line(lines, "[NODEF] " + std::to_string(f) + " 25 31 0"));
            // Word 15, a part's base x: the offset the load reset it to.
            EXPECT_TRUE(rig_has_line(lines, "[NODEF] " + std::to_string(f) + " 2 15 31"));
            EXPECT_TRUE(rig_has_line(lines, "[NODEF] " + std::to_string(f) + " 4 15 1541"));
        }
    }
}

// SKYVOLTA_CAMPATH: the hit mode and rig words every 120th frame; SKYVOLTA_NODEW: the
// first 400 node-word passes, from node 1 after the root was posed (node 6 in a race with
// SKYVOLTA_RIG_SPLIT and the solver); SKYVOLTA_CMDDUMP: the render step's calls, counted
// in each frame, and the words the main update wrote.
TEST(PlayerRigSwitches, CamPathNodeWordAndRenderLines) {
    struct row {
        const char* env;
        int campath, nodew;
        uint32_t first_node;
        int render_calls;
    } const rows[] = {
        {"", 0, 0, 0, 0},
        {"SKYVOLTA_CAMPATH=0", 4, 0, 0, 0},
        {"SKYVOLTA_NODEW=", 0, 400, 1, 0},
        {"SKYVOLTA_NODEW=1 SKYVOLTA_RIG_SPLIT=1", 0, 400, RIG_RIDER_FIRST_NODE, 0},
        {"SKYVOLTA_NODEW=1 SKYVOLTA_RIG_SPLIT=1 SKYVOLTA_RIG_IK_GAMEPLAY=0", 0, 400, 1, 0},
        {"SKYVOLTA_CMDDUMP=", 0, 0, 0, 462},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.env);
        const std::vector<std::string> lines = rig_child_lines(r.env);
        EXPECT_EQ(rig_frames_of(lines, "    [CAMPATH] "), r.campath ? (std::vector<int>{0, 120, 240, 360})
                                                                   : std::vector<int>{});
        if (r.campath) {
            EXPECT_TRUE(rig_has_line(lines, "    [CAMPATH] f=0 mode=1 EB06=1 16A08=0 16A0A=0 169EC=1"));
            EXPECT_TRUE(rig_has_line(lines, "    [CAMPATH] f=120 mode=0 EB06=1 16A08=0 16A0A=0 169EC=1"));
        }
        const std::vector<int> nodew = rig_frames_of(lines, "    [NODEW] ");
        EXPECT_EQ(nodew.size(), size_t(r.nodew));
        if (r.nodew) {
            EXPECT_EQ(nodew.front(), 4);  // the set has played by then
            char first[64];
            snprintf(first, sizeof first, "    [NODEW] f=4 start=0x%lX flag=1",
                     static_cast<unsigned long>(WRAM_BASE + rig_node(r.first_node)));
            EXPECT_TRUE(rig_has_line(lines, first)) << first;
        }
        EXPECT_EQ(rig_lines_starting(lines, "[CMD] player_render() call #1 this frame"), r.render_calls ? 461 : 0);
        EXPECT_EQ(rig_frames_of(lines, "[CMD] player_render() call #2 this frame"),
                  r.render_calls ? std::vector<int>{460} : std::vector<int>{});
        EXPECT_EQ(rig_lines_starting(lines, "[CMD]   camera_update_main (from player_render) wrote "), r.render_calls);
    }
}

// SKYVOLTA_CONTACTLOG: every 60th hit selection the five probes' flags and the mask they
// make, each probe's gate, and the sky counter.
TEST(PlayerRigSwitches, ContactLogEverySixtiethSelection) {
    for (const char* env : {"", "SKYVOLTA_CONTACTLOG="}) {
        SCOPED_TRACE(env);
        const std::vector<std::string> lines = rig_child_lines(env);
        const bool on = *env != 0;
        const std::vector<int> frames = on ? std::vector<int>{0, 60, 120, 180, 240, 300, 360, 420} : std::vector<int>{};
        EXPECT_EQ(rig_frames_of(lines, "[CONTACT] f"), frames);
        EXPECT_EQ(rig_frames_of(lines, "[PGATE] f"), frames);
        EXPECT_EQ(rig_frames_of(lines, "[CONTACT]   hit-anim counter "), frames);
        if (!on) continue;
        EXPECT_TRUE(rig_has_line(lines, "[CONTACT] f0 flags 0 0 0 0 1 -> mask 0x10  EB06=1 12D4=0 12DC=0 prev=0"));
        EXPECT_TRUE(rig_has_line(lines, "[PGATE] f0  L0:0/0 nf0  L1:0/0 nf0  L2:0/0 nf0  L3:0/0 nf0  L4:1/0 nf0"));
        // The top hit's sky, counted from 120, before the selection of frame 60.
        EXPECT_TRUE(rig_has_line(lines, "[CONTACT]   hit-anim counter W_LO16(0x169EC) = 60  (raw slot 0x0001003C)"));
    }
}

// SKYVOLTA_RIG_SPLIT: the rig draws the race's body itself, so the root hides its model
// (-2) in a race; the fly-by keeps it.
TEST(PlayerRigSwitches, TheSplitRigHidesTheRootInARace) {
    for (const char* env : {"", "SKYVOLTA_RIG_SPLIT=1"}) {
        SCOPED_TRACE(env);
        std::string out;
        EXPECT_EQ(test_child_run(env, "PlayerRigSwitchesChild.RootModelsOfARaceAndTheFlyBy", &out), 0) << out;
        const std::string race = std::string("[TEST] state 3 root model ") + (*env ? "-2" : "69") + "\n";
        EXPECT_NE(out.find(race), std::string::npos) << out;
        EXPECT_NE(out.find("[TEST] state 1 root model 69\n"), std::string::npos) << out;
    }
}

// SKYVOLTA_ANIM: every 200th stream step (the set's first of four, then the 200th) its
// entry and each node it emits.
TEST(PlayerRigSwitches, AnimLogsEvery200thStreamStep) {
    for (const char* env : {"", "SKYVOLTA_ANIM="}) {
        SCOPED_TRACE(env);
        const std::vector<std::string> lines = rig_child_lines(env);
        const int on = *env ? 1 : 0;
        EXPECT_EQ(rig_lines_starting(lines, "    [ANIM] f=0 enter nb=0x"), on);
        EXPECT_EQ(rig_lines_starting(lines, "    [ANIM] f=460 enter nb=0x"), on);
        EXPECT_EQ(rig_lines_starting(lines, "    [ANIM] "), 2 * on);
        EXPECT_EQ(rig_lines_starting(lines, "      [ANIM] emit model=98 (code 167)"), 2 * on);
    }
}

// SKYVOLTA_RIG_IK_GAMEPLAY, a whole decimal number (1 when unset or refused): 0 poses the
// rider from the keyframe tables in a race; the fly-by keeps the solver whatever its value.
TEST(PlayerRigSwitches, KeyframesReplaceTheSolverInARaceAtZero) {
    struct row {
        const char* env;
        int race_row;
    } const rows[] = {
        {"", 0}, {"SKYVOLTA_RIG_IK_GAMEPLAY=1", 0}, {"SKYVOLTA_RIG_IK_GAMEPLAY=-1", 0},
        {"SKYVOLTA_RIG_IK_GAMEPLAY=0", 2}, {"SKYVOLTA_RIG_IK_GAMEPLAY=", 0}, {"SKYVOLTA_RIG_IK_GAMEPLAY=off", 0},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.env);
        const std::vector<std::string> lines = rig_child_lines(r.env);
        EXPECT_TRUE(rig_has_line(lines, "[TEST] race key row " + std::to_string(r.race_row)));
        EXPECT_TRUE(rig_has_line(lines, "[TEST] fly-by key row -1"));
    }
}

}  // namespace
