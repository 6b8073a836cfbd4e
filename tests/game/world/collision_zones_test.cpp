// The zone switches: SKYVOLTA_NO_ZONES leaves every zone out of the probe columns, and
// SKYVOLTA_ZONEDBG logs the dynamic zones the animated objects give.
#include "game/world/collision_zones.h"

#include "board/board_memory.h"
#include "board/wram.h"
#include "game/services/animated_objects_ram.h"
#include "game/services/object_ram.h"
#include "game/world/collision_driver.h"
#include "tests/game/world/terrain_fixture.h"
#include "tests/support/test_files.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>

namespace {

constexpr uint32_t ZONE_SLOT8 = W_ANIMATED_SLOTS + 8 * ANIMATED_SLOT_SIZE;

std::vector<std::string> zone_log_lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (line.rfind("[CGU]", 0) == 0 || line.rfind("[ZONES]", 0) == 0 || line.rfind("   rec", 0) == 0 ||
            line.find("  xyz=(") != std::string::npos || line.rfind("[T]", 0) == 0)
            lines.push_back(line);
    return lines;
}

class ZoneSwitchChild : public TerrainTest {};

// Every object slot in use: course 0 links seven of them, the other courses four.
TEST_F(TerrainTest, ZoneLinksStopAtTheCoursesSlotCount) {
    for (int32_t course : {0, 1, 3}) {
        SCOPED_TRACE(course);
        w_cell_set(W_COURSE_NUMBER, course);
        for (uint32_t k = 0; k < 12; k++) w_cell_set(ZONE_SLOT8 + k * ANIMATED_SLOT_SIZE + 0x48, 0);
        zone_link_update();
        EXPECT_EQ(w_cell(W_SUBPART_COUNT), course == 0 ? 7 : 4);
    }
}

// Object slot k's dynamic zone: a box at (x, 1000, z), 3000 high.
void subpart_box(int32_t k, int32_t x, int32_t z, int32_t heading, int32_t half_a, int32_t half_b) {
    const uint32_t at = 4 * uint32_t(k);
    w_cell_set(W_SUBPART_X + at, x);
    w_cell_set(W_SUBPART_Y + at, 1000);
    w_cell_set(W_SUBPART_Z + at, z);
    w_cell_set(W_SUBPART_ANGLE + at, heading);
    w_cell_set(W_SUBPART_SIZE + at, half_a);
    w_cell_set(W_SUBPART_HALF_B + at, half_b);
    w_cell_set(W_SUBPART_TOP + at, 3000);
}

// Probe 0 inside static zone (0, 0) of the zone cell gives two zone entries, and two more
// when an object slot's box holds it. Only the slots below the count are read, the count
// stops at the twelve slots (a thirteenth would be the first words of the rows after each
// row), and an odd quarter turn swaps the box's halves.
TEST_F(TerrainTest, DynamicZonesComeFromTheSlotsBelowTheCount) {
    const struct {
        const char* name;
        int32_t count, slot;             // the box near the player is slot's
        int32_t heading, half_a, half_b;
        int32_t dz;                      // the box's centre beside the player
        int entries;
    } rows[] = {
        {"slot 0 of 1", 1, 0, 0, 0x2000, 0x2000, 0, 4},
        {"slot 1 of 1", 1, 1, 0, 0x2000, 0x2000, 0, 2},
        {"slot 11 of 12", 12, 11, 0, 0x2000, 0x2000, 0, 4},
        {"slot 12 of 13", 13, 12, 0, 0x2000, 0x2000, 0, 2},
        {"slot 0 of 0", 0, 0, 0, 0x2000, 0x2000, 0, 2},
        {"slot 0 of -1", -1, 0, 0, 0x2000, 0x2000, 0, 2},
        {"no turn: the long half reaches across dz", 1, 0, 0, 0x2000, 0x100, 0x1000, 4},
        {"a quarter turn: the halves swapped", 1, 0, 0x4000, 0x2000, 0x100, 0x1000, 2},
        {"a half turn: not swapped", 1, 0, 0x8000, 0x2000, 0x100, 0x1000, 4},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        place(SYNTH_CELL_ZONES, 0x3000 + 1024, 6000, 0x3000 + 512);
        const int32_t px = w_cell(W_PLAYER_X), pz = w_cell(W_PLAYER_Z);
        for (int32_t k = 0; k < SUBPART_SLOTS; k++) subpart_box(k, px + 0x100000, pz, 0, 0x2000, 0x2000);
        subpart_box(r.slot, px, pz + r.dz, r.heading, r.half_a, r.half_b);
        w_cell_set(W_SUBPART_COUNT, r.count);
        probe_update();
        int entries = 0;
        for (int32_t i = 0; i < w_cell(probe_field(0, PROBE_COLUMN_COUNT)); i++)
            entries += w_cell(probe_field(0, PROBE_ZONE_FLAGS + uint32_t(i))) & 0xFF;
        EXPECT_EQ(entries, r.entries);
    }
}

// Probe 0 inside static zone (0, 0) of the zone cell and inside a dynamic zone around the
// player: the zone entries of its column and its hit flag.
TEST_F(ZoneSwitchChild, ZonesInTheColumn) {
    if (!test_child()) GTEST_SKIP() << "run by ZoneSwitches.NoZonesLeavesEveryZoneOut";
    place(SYNTH_CELL_ZONES, 0x3000 + 1024, 6000, 0x3000 + 512);
    w_cell_set(W_SUBPART_COUNT, 1);
    w_cell_set(W_SUBPART_X, w_cell(W_PLAYER_X));
    w_cell_set(W_SUBPART_Y, 1000);
    w_cell_set(W_SUBPART_Z, w_cell(W_PLAYER_Z));
    w_cell_set(W_SUBPART_ANGLE, 0);
    w_cell_set(W_SUBPART_SIZE, 0x2000);
    w_cell_set(W_SUBPART_HALF_B, 0x2000);
    w_cell_set(W_SUBPART_TOP, 3000);
    probe_update();
    int zone_entries = 0;
    for (int32_t i = 0; i < w_cell(probe_field(0, PROBE_COLUMN_COUNT)); i++)
        zone_entries += w_cell(probe_field(0, PROBE_ZONE_FLAGS + uint32_t(i))) & 0xFF;
    printf("[T] zone entries %d hit %d\n", zone_entries, int(w_cell(probe_field(0, PROBE_HIT))));
}

// Set with any value, "0" and the empty one included, the switch leaves both the static
// zone and the dynamic one out: the probe is free above the ground.
TEST(ZoneSwitches, NoZonesLeavesEveryZoneOut) {
    const struct {
        const char* env;
        const char* line;
    } rows[] = {{"", "[T] zone entries 4 hit 1"},
                {"SKYVOLTA_NO_ZONES=1", "[T] zone entries 0 hit 0"},
                {"SKYVOLTA_NO_ZONES=0", "[T] zone entries 0 hit 0"},
                {"SKYVOLTA_NO_ZONES=", "[T] zone entries 0 hit 0"}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.env);
        std::string out;
        ASSERT_EQ(test_child_run(r.env,
                                 "ZoneSwitchChild.ZonesInTheColumn", &out),
                  0)
            << out;
        EXPECT_EQ(zone_log_lines(out), std::vector<std::string>{r.line});
    }
}

// Two object slots (the third one free ends the list) linked 31 times over frames 500 to
// 530 of course 0.
TEST_F(ZoneSwitchChild, ThirtyOneLinks) {
    if (!test_child()) GTEST_SKIP() << "run by ZoneSwitches.ZoneDebugLogsTheFirstLinksAndThe31st";
    const int32_t longs[2][6] = {{100, 2000, -300, 0x00010100, 0x00010005, 0x00000007},
                                 {-70000, 1459, 64, 0x0000FFC0, 0x00000000, 0x00003FFF}};
    for (uint32_t k = 0; k < 2; k++) {
        uint32_t slot = ZONE_SLOT8 + k * ANIMATED_SLOT_SIZE;
        const uint32_t at[6] = {0x00, 0x04, 0x08, 0x0C, 0x44, 0x48};
        for (int i = 0; i < 6; i++) w_cell_set(slot + at[i], longs[k][i]);
    }
    w_write16(WRAM_BASE + ZONE_SLOT8 + 2 * ANIMATED_SLOT_SIZE + 0x48, 0x8000);
    for (uint32_t f = 500; f <= 530; f++) {
        host_frame = f;
        zone_link_update();
    }
}

// The level switch is off unset and at "0", on at any other value ("00", a word, empty):
// the first four links print their frame and course, the 31st the slots and zones.
TEST(ZoneSwitches, ZoneDebugLogsTheFirstLinksAndThe31st) {
    const std::vector<std::string> logged = {
        "[CGU] f=500 course=0",
        "[CGU] f=501 course=0",
        "[CGU] f=502 course=0",
        "[CGU] f=503 course=0",
        "[ZONES] n=2",
        "   rec0 @0x4438: x=100          y=2000         z=-300         f0c=00010100 f44=00010005 f48=00000007",
        "   rec1 @0x4490: x=-70000       y=1459         z=64           f0c=0000FFC0 f44=00000000 f48=00003FFF",
        "  0  xyz=(100,541,-300) hdg=-1024  ext=(8192,8192,3000)",
        "  1  xyz=(-70000,0,64) hdg=256  ext=(4096,2048,6000)",
    };
    const struct {
        const char* env;
        bool on;
    } rows[] = {{"", false},
                {"SKYVOLTA_ZONEDBG=0", false},
                {"SKYVOLTA_ZONEDBG=1", true},
                {"SKYVOLTA_ZONEDBG=00", true},
                {"SKYVOLTA_ZONEDBG=x", true},
                {"SKYVOLTA_ZONEDBG=", true}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.env);
        std::string out;
        ASSERT_EQ(test_child_run(r.env,
                                 "ZoneSwitchChild.ThirtyOneLinks", &out),
                  0)
            << out;
        EXPECT_EQ(zone_log_lines(out), r.on ? logged : std::vector<std::string>{});
    }
}

}  // namespace
