// Hostile terrain tables: pointers and records past the ROM's end, oversized layers,
// bad neighbours and lattice points, cut and overflowing zone lists, out-of-range
// counts and an empty step table. The collision keeps to the stage area, the probes
// and the flight words it owns, and says each fault once at most.
#include "game/world/collision_driver.h"

#include "board/bus.h"
#include "game/world/terrain_triangles.h"
#include "tests/game/world/terrain_fixture.h"

#include <gtest/gtest.h>
#include <functional>
#include <set>
#include <sstream>

namespace {

// Bases of the per-cell tables the cases corrupt: geometry, slope and zone lists hold one long per
// cell (base + 4 * cell), while the layer counts hold one byte per cell (base + cell).
constexpr uint32_t GEOMETRY0 = 0x0CB410, SLOPES0 = 0x101CDC, COUNTS0 = 0x0B971C, ZONES0 = 0x118550;
constexpr uint32_t SPARE = 0x3F0000;  // filler the hostile records go into

// Work-RAM ranges the collision may write: the stage, the player and flight words, the
// look-ahead words, the probes, the triangle history, the published outputs.
constexpr uint32_t WRITABLE[][2] = {{0x0010, 0x09A4}, {0x0D00, 0x0DB4}, {0x12CC, 0x12E8},
                                    {0x1300, 0x1A80}, {0x1F90, 0x2908}, {0x2A70, 0x2B24}};

// Reads the flat cell's geometry pointer, which points at its layer list; flat_layer_record then
// follows that list's first long to layer 0's record.
uint32_t flat_layer_list() { return uint32_t(bus_read32(GEOMETRY0 + 4 * SYNTH_CELL_FLAT)); }
uint32_t flat_layer_record() { return uint32_t(bus_read32(flat_layer_list())); }

// Calls f(address, length) for every vertex record of the flat cell's layer.
void each_flat_vertex(const std::function<void(uint32_t, int)>& f) {
    // Layer record layout as walked here: byte 0 is the vertex count and vertices start at +2.
    // Each vertex's byte 2 is its length, and the vertex spans length + 2 bytes, so a length of 2
    // steps 4 bytes.
    uint32_t at = flat_layer_record() + 2;
    int count = bus_read8(flat_layer_record());
    for (int k = 0; k < count; k++) {
        int length = bus_read8(at + 2);
        // The length is read before f runs, so a callback that rewrites the length byte does not
        // change how this walk steps.
        f(at, length);
        at += uint32_t(length) + 2;
    }
}

// Builds one 26-byte zone record: a word with surface in the high byte and type in the low, longs
// x, y, z, a zero word, four 0x200 words at 16 to 22 and 0x100 at 24. For example, surface 0x20
// and type 5 pack to 0x2005.
void zone_put(uint32_t at, int type, int surface, int32_t x, int32_t y, int32_t z) {
    bus_write16(at, uint32_t(surface << 8 | type));
    bus_write32(at + 2, uint32_t(x));
    bus_write32(at + 6, uint32_t(y));
    bus_write32(at + 10, uint32_t(z));
    bus_write16(at + 14, 0);
    for (uint32_t k = 16; k < 24; k += 2) bus_write16(at + k, 0x200);
    bus_write16(at + 24, 0x100);
}

// cell is where the player is placed, spoil corrupts the tables before the run, and says holds
// substrings that stderr must contain.
struct hostile_case {
    const char* name;
    int cell;
    std::function<void()> spoil;
    std::vector<const char*> says = {};  // guard lines it must print (the first time)
};

// Later tests pick cases by index (3, 4 and 7), so inserting or reordering entries changes what
// they test.
const hostile_case CASES[] = {
    {"geometry pointer past the ROM", SYNTH_CELL_FLAT, [] { bus_write32(GEOMETRY0 + 4 * SYNTH_CELL_FLAT, 0x3FFFFE); }},
    {"layer record past the ROM", SYNTH_CELL_FLAT, [] { bus_write32(flat_layer_list(), 0x3FFFFF); }},
    {"layer record at the ROM end", SYNTH_CELL_FLAT,
     [] {
         // Count 200 with zeroed vertices: each zero-length vertex advances only 2 bytes, so the
         // walk reaches the ROM's end long before 200.
         bus_write32(flat_layer_list(), 0x3FFFF0);
         bus_write8(0x3FFFF0, 200);
         for (uint32_t a = 0x3FFFF1; a < PROGRAM_ROM_END; a++) bus_write8(a, 0);
     }},
    {"more than 128 vertices", SYNTH_CELL_FLAT,
     [] {
         // The layer list now points at the spare area, filled with 510 well-formed four-byte
         // vertices (length 2). The over-count is then the only fault, and vertex 127 lands at
         // SPARE + 2 + 4 * 127.
         bus_write32(flat_layer_list(), SPARE);
         bus_write8(SPARE, 255);
         bus_write8(SPARE + 1, 255);
         for (uint32_t i = 0; i < 510; i++) {
             uint32_t at = SPARE + 2 + 4 * i;
             bus_write8(at, i % 16);
             bus_write8(at + 1, (i / 16) % 16);
             bus_write8(at + 2, 2);
             bus_write8(at + 3, 10);
         }
     },
     {"world_stage_geometry_load: layer 0 holds more than 128"}},
    {"neighbours beyond the pointer table", SYNTH_CELL_FLAT,
     [] {
         each_flat_vertex([](uint32_t at, int length) {
             // Fills every byte from offset 4 to the record's end, two bytes apart, with 200.
             for (int k = 4; k < length + 2; k += 2) bus_write8(at + uint32_t(k), 200);
         });
     },
     {"NULL face ptr"}},
    {"lattice beyond the grid", SYNTH_CELL_FLAT, [] { each_flat_vertex([](uint32_t at, int) { bus_write8(at, 200); }); }},
    {"rings running past their records", SYNTH_CELL_FLAT,
     [] { each_flat_vertex([](uint32_t at, int) { bus_write8(at + 2, 255); }); }},
    {"slope list past the ROM", SYNTH_CELL_FLAT, [] { bus_write32(SLOPES0 + 4 * SYNTH_CELL_FLAT, 0x3FFFFE); }},
    {"layer count -128", SYNTH_CELL_FLAT, [] { bus_write8(COUNTS0 + SYNTH_CELL_FLAT, 0x80); }},
    {"layer count 100", SYNTH_CELL_LAYERS, [] { bus_write8(COUNTS0 + SYNTH_CELL_LAYERS, 100); },
     {"layer count 100 (cell 11)"}},
    {"zone list cut by the ROM end", SYNTH_CELL_ZONES,
     [] {
         // The list starts 16 bytes before the ROM's end, so its 26-byte first record (surface
         // 0x20, type 5) is cut.
         bus_write32(ZONES0 + 4 * SYNTH_CELL_ZONES, 0x3FFFF0);
         bus_write16(0x3FFFF0, 0x2005);
     }},
    {"zone type 9", SYNTH_CELL_ZONES,
     [] { bus_write16(uint32_t(bus_read32(ZONES0 + 4 * SYNTH_CELL_ZONES)), 0x2009); }},
    {"zones overflowing the column and the specials", SYNTH_CELL_ZONES,
     [] {
         bus_write32(ZONES0 + 4 * SYNTH_CELL_ZONES, SPARE);
         int32_t x = 0x18000 + 0x8000, z = 0x30000 + 0x8000;
         // Twenty zones share one x, z and step y by 1000. The first 12 use surface 0xE0, the rest
         // 0x20, and 0xFFFF ends the list.
         for (uint32_t i = 0; i < 20; i++) zone_put(SPARE + 26 * i, 0, i < 12 ? 0xE0 : 0x20, x, 1000 * int32_t(i), z);
         bus_write16(SPARE + 26 * 20, 0xFFFF);
     },
     {"column full", "more than 10 special entries"}},
    {"dynamic zone count 1000", SYNTH_CELL_ZONES, [] { w_cell_set(W_SUBPART_COUNT, 1000); }},
};

// The parameter is an index into CASES.
class HostileTest : public TerrainTest, public testing::WithParamInterface<int> {};

// Each range is half-open: start included, end excluded.
bool writable(uint32_t x) {
    for (const auto& r : WRITABLE)
        if (x >= r[0] && x < r[1]) return true;
    return false;
}

TEST_P(HostileTest, StaysInItsAreaAndSaysEachFaultOnce) {
    const hostile_case& c = CASES[GetParam()];
    SCOPED_TRACE(c.name);
    // Stderr is captured only after the corruption, so the guard lines come from place and the
    // updates.
    c.spoil();
    testing::internal::CaptureStderr();
    // Flying at the ground, nose down: the look-ahead search runs too.
    place(c.cell, 0x8000, 12000, 0x8000);
    w_cell_set(W_TARGET_PITCH, -0x3000);
    w_cell_set(W_PLAYER_SPEED, 3000);
    // The snapshot is taken after place, so only the three frames' writes are held to the allowed
    // ranges.
    std::vector<int64_t> before(wram, wram + WRAM_SIZE);
    for (int f = 0; f < 3; f++) {
        w_cell_set(W_PLAYER_X, w_cell(W_PLAYER_X) + 0x900);
        player_cell_update();
        collision_update();
    }
    std::string err = testing::internal::GetCapturedStderr();
    for (uint32_t x = 0; x < WRAM_SIZE; x++)
        if (!writable(x)) {
            ASSERT_EQ(wram[x], before[x]) << "work RAM 0x" << std::hex << x;
        }
    for (const char* text : c.says) EXPECT_NE(err.find(text), std::string::npos) << text << "\n" << err;
    std::set<std::string> said;
    std::istringstream lines(err);
    for (std::string line; std::getline(lines, line);) {
        // Only guard lines count, keyed by the text before the first colon. The same guard
        // printing twice with different details still fails.
        if (line.rfind("[GUARD]", 0) != 0) continue;
        std::string who = line.substr(0, line.find(':'));
        EXPECT_TRUE(said.insert(who).second) << "said twice: " << line;
    }
    // Whatever the corrupt count, the stage keeps between 0 and 3 layers.
    EXPECT_LE(w_cell(W_STAGE_LAYER_COUNT), 3);
    EXPECT_GE(w_cell(W_STAGE_LAYER_COUNT), 0);
}

INSTANTIATE_TEST_SUITE_P(Tables, HostileTest, testing::Range(0, int(std::size(CASES))));

TEST_F(TerrainTest, OversizedLayerKeeps128VerticesAndOneGuardLine) {
    // This is case 3, the 510-vertex layer. Loading alone must clamp it to 128 vertices and report
    // it on one line.
    CASES[3].spoil();
    testing::internal::CaptureStderr();
    place(SYNTH_CELL_FLAT, 0x8000, 12000, 0x8000);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(guard_lines(err), 1) << err;
    EXPECT_EQ(uint32_t(w_cell(W_VERTEX_POINTERS + 4 * 127)), SPARE + 2 + 4 * 127);
    // Layer 1's pointer slot stays 0, so the extra vertices do not spill into it.
    EXPECT_EQ(w_cell(W_VERTEX_POINTERS + VERTEX_POINTER_LAYER), 0);  // layer 1 untouched
}

// No surface also clears the plane words a previous triangle left.
TEST_F(TerrainTest, MissingNeighbourOrSlopeRecordIsNoSurface) {
    for (int spoiled : {4, 7}) {
        SCOPED_TRACE(CASES[spoiled].name);
        // SetUp runs again so each spoiled case starts from fresh tables.
        SetUp();
        CASES[spoiled].spoil();
        place(SYNTH_CELL_FLAT, 0x8100, 12000, 0x8100);
        w_cell_set(W_WALK_LAYER, 0);
        // Nonzero plane words stand for a previous triangle's values. The no-surface result (-2)
        // must zero them.
        w_cell_set(W_TRI_SLOPE_X, 32);
        w_cell_set(W_TRI_SLOPE_Z, -32);
        w_cell_set(W_TRI_EDGE_FLAGS, 9);
        EXPECT_EQ(terrain_cell_find_triangle(w_cell(W_PLAYER_X), w_cell(W_PLAYER_Z)), -2);
        EXPECT_EQ(w_cell(W_TRI_HEIGHT), NO_SURFACE_HEIGHT);
        EXPECT_EQ(w_cell(W_TRI_SLOPE_X), 0);
        EXPECT_EQ(w_cell(W_TRI_SLOPE_Z), 0);
        EXPECT_EQ(w_cell(W_TRI_EDGE_FLAGS), 0);
    }
}

TEST_F(TerrainTest, StepTableWithoutStepsLeavesTargetsAndPosition) {
    // Leaves the step table with no steps. The nose-down flight at 10400 then runs the look-ahead
    // with nothing to follow, and targets, position and the avoid and ease state must stay as set.
    bus_write32(0x039FA0, 0x8000);
    place(SYNTH_CELL_FLAT, 0x8000, 10400, 0x8000);
    w_cell_set(W_TARGET_PITCH, -0x3000);
    w_cell_set(W_TARGET_HEADING, 0x1234);
    w_cell_set(W_PLAYER_SPEED, 3000);
    collision_update();
    EXPECT_EQ(w_cell(W_TARGET_PITCH), -0x3000);
    EXPECT_EQ(w_cell(W_TARGET_HEADING), 0x1234);
    EXPECT_EQ(w_cell(W_PLAYER_X), origin_x(SYNTH_CELL_FLAT) + 0x8000);
    EXPECT_EQ(w_cell(W_AVOID_STATE), 0);
    EXPECT_EQ(w_cell(W_EASE_CODE), 0);
}

}  // namespace
