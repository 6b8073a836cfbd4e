// The node packets' angle words under SKYVOLTA_SNR_SINFIRST, and the emitter's first
// record and view.
#include "game/services/rig_ram.h"
#include "board/dspram.h"
#include "board/rig_packets.h"
#include "game/world/node_emitter.h"
#include "tests/game/world/rig_fixture.h"
#include "tests/support/test_files.h"

#include <cstdio>

namespace {

constexpr int32_t EMITTER_ANGLES[3] = {0x4000, 0x1235, -0x2000};

class NodeEmitterSwitchChild : public RigTest {};

// One node packet of a node turned by EMITTER_ANGLES: its six angle words.
TEST_F(NodeEmitterSwitchChild, OneNodePacket) {
    if (!test_child()) GTEST_SKIP() << "run by NodeEmitterSwitch.SinFirstOffReadsTwoBytesEarlier";
    const uint32_t n = rig_node(RIG_RIDER_FIRST_NODE);
    for (uint32_t i = 0; i < 3; i++) w_cell_set(n + NODE_PITCH + 4 * i, EMITTER_ANGLES[i]);
    frame_start();
    rig_node_packet(n);
    const std::vector<int32_t> w = written();
    ASSERT_EQ(w.size(), 25u);
    printf("[TEST] angle words %d %d %d %d %d %d\n", w[3], w[4], w[5], w[6], w[7], w[8]);
}

// SKYVOLTA_SNR_SINFIRST, a whole decimal number (1 when unset or refused): at 0 both
// words of each angle come from two bytes earlier in the sine table, the cosine of the
// angle 4 below, then the sine.
TEST(NodeEmitterSwitch, SinFirstOffReadsTwoBytesEarlier) {
    std::vector<int32_t> sin_first, earlier;
    for (int32_t a : EMITTER_ANGLES) {
        sin_first = sin_first + rom_pair(a);
        earlier = earlier + std::vector<int32_t>{rom_pair(a - 4)[1], rom_pair(a)[0]};
    }
    ASSERT_NE(sin_first, earlier);
    struct row {
        const char* env;
        bool sin_first;
    } const rows[] = {
        {"", true},
        {"SKYVOLTA_SNR_SINFIRST=1", true},
        {"SKYVOLTA_SNR_SINFIRST=-1", true},
        {"SKYVOLTA_SNR_SINFIRST=0", false},
        {"SKYVOLTA_SNR_SINFIRST=", true},     // no whole number: refused, as unset
        {"SKYVOLTA_SNR_SINFIRST=cos", true},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.env);
        std::string out;
        ASSERT_EQ(test_child_run(r.env,
                                 "NodeEmitterSwitchChild.OneNodePacket", &out),
                  0)
            << out;
        const std::vector<int32_t>& want = r.sin_first ? sin_first : earlier;
        char line[128];
        snprintf(line, sizeof line, "[TEST] angle words %d %d %d %d %d %d\n", want[0], want[1], want[2], want[3],
                 want[4], want[5]);
        EXPECT_EQ(count_of(out, line), 1) << out;
    }
}

class NodeEmitterTest : public RigTest {};

// The first record of work RAM, its last and the first view slot are served like the others.
TEST_F(NodeEmitterTest, TheFirstRecordAndTheFirstViewAreServed) {
    w_cell_set(NODE_MODEL, 600);
    w_write16(WRAM_BASE + NODE_LINK, 1);  // an object entry
    frame_start();
    camera_zoom_rewrite(WRAM_BASE);
    EXPECT_EQ(written().size(), 11u);
    EXPECT_EQ(written()[0], 600);
    // So is the last one whole inside work RAM.
    constexpr uint32_t LAST = WRAM_SIZE - RIG_NODE_BYTES;
    w_cell_set(LAST + NODE_MODEL, 601);
    w_write16(WRAM_BASE + LAST + NODE_LINK, 1);
    frame_start();
    camera_zoom_rewrite(WRAM_BASE + LAST);
    EXPECT_EQ(written().size(), 11u);

    constexpr uint32_t R = 0x20000;
    w_cell_set(R + NODE_MODEL, NODE_RECORD_VIEW);
    w_cell_set(R + NODE_FLAGS, 0x00070000);
    w_write16(WRAM_BASE + W_VIEW_NUMBER, 0);
    const uint32_t block = DL_BUFFER_BASE / 4;
    dsp_word_set(block + 7, 0);
    frame_start();
    camera_zoom_rewrite(WRAM_BASE + R);
    EXPECT_EQ(dsp_word(block + 7), 7);
}

// Room for node packets: from the current buffer's packet area up to its end, whole
// words only; a cursor outside the area has none.
TEST_F(NodeEmitterTest, PacketRoomIsCountedInsideTheBuffersPacketArea) {
    const uint32_t end = DL_BUFFER_BASE + DL_BUFFER_SIZE;
    struct row {
        uint32_t cursor, words;
        bool room;
    } const rows[] = {
        {PACKETS0, 25, true},   {end - 100, 25, true}, {end - 96, 25, false}, {end, 0, true},
        {PACKETS0 - 4, 0, false}, {end + 4, 0, false},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(testing::Message() << std::hex << r.cursor << " " << std::dec << r.words);
        cursor_at(r.cursor);
        EXPECT_EQ(rig_packet_room(r.words), r.room);
    }
}

// With the view flag the machine's models 69..74 are drawn from the set 25 lower; the
// models beside them are not.
TEST_F(NodeEmitterTest, TheViewFlagShiftsOnlyTheMachinesModels) {
    struct row {
        int32_t model, drawn;
    } const rows[] = {{68, 68}, {69, 44}, {74, 49}, {75, 75}};
    const uint32_t n = rig_node(RIG_RIDER_FIRST_NODE);
    w_cell_set(W_WING_SET, 1);
    for (const row& r : rows) {
        SCOPED_TRACE(r.model);
        w_cell_set(n + NODE_MODEL, r.model);
        frame_start();
        rig_node_packet(n);
        const std::vector<int32_t> w = written();
        ASSERT_EQ(w.size(), 25u);
        EXPECT_EQ(w[19], 0x800A);
        EXPECT_EQ(w[20], r.drawn);
    }
}

}  // namespace
