// Node lists brought to a time by their stream kinds and keyframe models, and the
// second model's set-up beside the player.
#include "board/block_list.h"
#include "game/services/gameplay_ram.h"
#include "game/world/node_lists.h"
#include "game/world/stage_ram.h"
#include "tests/game/world/rig_fixture.h"
#include "tests/support/synth_rom_tables.h"

namespace {

using V = std::vector<int32_t>;
constexpr uint32_t LIST = 0x20000;
constexpr uint32_t NODE_KEYFRAMES = 0x7C;  // a node's keyframe list (ROM address)

class NodeListTest : public RigTest {};

TEST_F(NodeListTest, FieldsFollowTheirStreamKindsAndTheModelItsKeyframes) {
    w_list_walk(int32_t(LIST), SYNTH_NODE_LIST);
    struct {
        int32_t time, model, x, y, z;
    } const rows[] = {{0, 300, 10, 1001, 99}, {1, 300, 20, 1001, 98}, {5, 301, 30, 1001, 107}, {12, 302, 30, 1001, 107}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.time);
        frame_start();
        node_list_walk(int32_t(LIST), r.time);
        EXPECT_EQ(V({w_cell(LIST + NODE_MODEL), w_cell(LIST + NODE_X), w_cell(LIST + NODE_Y), w_cell(LIST + NODE_Z),
                     w_cell(LIST + NODE_PITCH)}),
                  (V{r.model, r.x, r.y, r.z, 0}));
        // A root record: the 17-word packet at its offset from the camera.
        const V w = written();
        ASSERT_EQ(w.size(), 17u);
        EXPECT_EQ(w[11], 0x800A);
        EXPECT_EQ(w[12], r.model);
        EXPECT_EQ(V(w.begin() + 14, w.end()), (V{r.x - 90000, r.y - 49000, r.z - 190000}));
    }
    // The curve fields advance through their accumulators.
    node_list_update(int32_t(LIST), 0);
    node_list_update(int32_t(LIST), 0);
    EXPECT_EQ(w_cell(LIST + NODE_Y), 1002);
    // A keyframe list without an end mark is read for its first 64 pairs only.
    const uint32_t models = uint32_t(w_cell(LIST + NODE_KEYFRAMES));
    program_rom[models] = 0;
    program_rom[models + 1] = 0;
    for (uint32_t k = 0; k <= 64; k++) {
        const uint8_t pair[4] = {0, uint8_t(k), 0x01, uint8_t(k)};
        for (uint32_t b = 0; b < 4; b++) program_rom[models + 2 + 4 * k + b] = pair[b];
    }
    frame_start();
    node_list_walk(int32_t(LIST), 100);
    EXPECT_EQ(w_cell(LIST + NODE_MODEL), 0x100 + 63);
    // A list at the end of work RAM stops there.
    frame_start();
    node_list_walk(int32_t(WRAM_SIZE - 64), 0);
    node_list_walk_at(0x500000, 0);
    EXPECT_EQ(written(), V{});
}

// A list without an end mark is walked for its first 64 nodes only: with 66 in a row,
// the walk writes 64 times one node's packets.
TEST_F(NodeListTest, AWalkStopsAfterSixtyFourNodes) {
    const auto nodes_in_a_row = [this](uint32_t count) {
        for (uint32_t k = 0; k <= count; k++) {
            const uint32_t n = LIST + RIG_NODE_BYTES * k;
            for (uint32_t b = 0; b < RIG_NODE_BYTES; b += 4) w_cell_set(n + b, 0);
            w_cell_set(n + NODE_MODEL, k < count ? 300 : -1);
        }
        frame_start();
        node_list_walk(int32_t(LIST), 0);
        return written().size();
    };
    const size_t one = nodes_in_a_row(1);
    ASSERT_GT(one, 0u);
    EXPECT_EQ(nodes_in_a_row(63), 63 * one);
    EXPECT_EQ(nodes_in_a_row(64), 64 * one);
    EXPECT_EQ(nodes_in_a_row(66), 64 * one);
}

// A keyframe list whose last pair ends on the program ROM's last byte is read to that pair.
TEST_F(NodeListTest, AKeyframeListEndingAtTheRomsEndReadsItsLastPair) {
    w_list_walk(int32_t(LIST), SYNTH_NODE_LIST);
    const uint32_t at = PROGRAM_ROM_END - 6;
    const uint8_t list[6] = {0x01, 0x00, 0x00, 0x00, 0x01, 0x55};  // model 0x100; from time 0, 0x155
    for (uint32_t b = 0; b < 6; b++) program_rom[at + b] = list[b];
    w_cell_set(LIST + NODE_KEYFRAMES, int32_t(at));
    node_state_init(LIST, 3);
    EXPECT_EQ(w_cell(LIST + NODE_MODEL), 0x155);
}

// A node has six fields and the mask table six longs: the long after the table is no
// seventh mask, whatever bits it holds. The record past the fields (the first field's
// curve accumulator) is left alone, even where the x field, not animated, holds a
// value that reads as a stream's address.
TEST_F(NodeListTest, OnlyTheSixFieldsOfANodeAreBroughtToTheTime) {
    w_list_walk(int32_t(LIST), SYNTH_NODE_LIST);
    const uint32_t after_masks = ROM_STREAM_FIELD_MASKS + 4 * NODE_FIELD_COUNT;
    for (uint32_t b = 0; b < 4; b++) program_rom[after_masks + b] = 0xFF;
    const int32_t x_stream = w_cell(LIST + NODE_STREAMS);  // field 0's stream of longs
    ASSERT_NE(x_stream, 0);
    w_cell_set(LIST + NODE_FLAGS, w_cell(LIST + NODE_FLAGS) & ~(1 << 16));  // x not animated
    w_cell_set(LIST + NODE_X, x_stream);
    w_cell_set(LIST + NODE_BASE_X, 0x5A5A);
    node_state_init(LIST, 1);
    EXPECT_EQ(w_cell(LIST + NODE_X), x_stream);
    EXPECT_EQ(w_cell(LIST + NODE_BASE_X), 0x5A5A);
    EXPECT_EQ(w_cell(LIST + NODE_Y), 1001);  // the animated fields still follow their streams
}

TEST_F(NodeListTest, SecondModelStandsBesideThePlayer) {
    w_cell_set(W_PLAYER_HEADING, 0);
    w_write16(WRAM_BASE + W_COURSE_LEFT, 7);  // at most 3 sixteenths count
    player_model_setup_course();
    // The offset (7168, 0, -3584) turned a quarter the game's way, (x, z) -> (-z, x), the
    // 1.15 steps losing a unit or two of each: (3583, 7166).
    EXPECT_EQ(w_cell(W_SECOND_MODEL_NODES + NODE_X), 100000 + 3583);
    EXPECT_EQ(w_cell(W_SECOND_MODEL_NODES + NODE_Z), 200000 + 7166);
    EXPECT_EQ(w_cell(W_SECOND_MODEL_NODES + NODE_Y), 50000 + 988);
    EXPECT_EQ(w_cell(W_SECOND_MODEL_NODES + NODE_HEADING), 3 * 0x1000 + 0x4000);
    EXPECT_EQ(w_cell(W_SECOND_MODEL_NODES + 128 * 7 + NODE_PITCH), 2048);
    EXPECT_EQ(w_cell(W_SECOND_MODEL_NODES + NODE_MODEL), 200);
    EXPECT_EQ(w_cell(W_SECOND_MODEL_NODES + 128 * 3 + NODE_MODEL), -1);
    // The root leans against the player's pitch and roll.
    w_cell_set(W_PLAYER_PITCH, 0x0800);
    w_cell_set(W_PLAYER_ROLL, 0x1234);
    player_model_setup_course();
    EXPECT_EQ(w_cell(W_SECOND_MODEL_NODES + NODE_PITCH), -0x0800);
    EXPECT_EQ(w_cell(W_SECOND_MODEL_NODES + NODE_ROLL), -0x1234);
}

// On the select screen the same model stands with the crank at 1024: the torso and arm
// lean back by it, the leg forward by it and 50 further out.
TEST_F(NodeListTest, SelectScreenModelTurnsTheCrankAndLimbsBy1024) {
    auto node = [](uint32_t k, uint32_t f) { return w_cell(W_SECOND_MODEL_NODES + 128 * k + f); };
    player_model_setup_course();  // the loaded pose, stretched the same way
    const int32_t torso = node(10, NODE_PITCH), arm = node(13, NODE_PITCH), leg = node(17, NODE_PITCH),
                  leg_z = node(17, NODE_Z);
    w_cell_set(W_SELECT_PITCH, 0x300);
    player_model_setup_select();
    EXPECT_EQ(node(0, NODE_PITCH), 0x300);
    EXPECT_EQ(node(7, NODE_PITCH), 1024);
    EXPECT_EQ(node(10, NODE_PITCH), torso - 1024);
    EXPECT_EQ(node(13, NODE_PITCH), arm - 1024);
    EXPECT_EQ(node(17, NODE_PITCH), leg + 1024);
    EXPECT_EQ(node(17, NODE_Z), leg_z + 50);
}

}  // namespace
