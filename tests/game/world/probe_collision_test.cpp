// Probe columns and their classification: terrain layers, the column merge rules,
// zone boxes of every type, markers, special regions and the edge hold.
#include "game/world/collision_driver.h"
#include "game/world/probe_collision.h"

#include "board/board_memory.h"
#include "board/wram.h"
#include "game/world/collision_zones.h"
#include "game/world/terrain_triangles.h"
#include "tests/game/world/terrain_fixture.h"
#include "tests/support/test_files.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>

namespace {

constexpr int32_t FLAT = 10 * 1024;
constexpr int32_t P = KIND_PASS, S = KIND_SOLID;

class ProbeTest : public TerrainTest {
protected:
    void SetUp() override {
        TerrainTest::SetUp();
        probe_layer_steps_reset();
    }
    struct zone_pair {
        int32_t top, bottom, surface;
    };
    // Probe 0 alone at height y over the flat ground through one frame's column steps: its
    // terrain walked, these zone pairs added, then classified, its special region resolved
    // and its edge hold counted.
    static void flat_frame(int32_t y, const std::vector<zone_pair>& pairs) {
        place(SYNTH_CELL_FLAT, 0x8100, y, 0x8100);
        probe_layer_steps_reset();
        probe_positions_update();
        w_cell_set(W_PROBE_COUNT, 1);
        probe_walk(0);
        for (const zone_pair& z : pairs) probe_column_zone_pair(0, z.top, z.bottom, z.surface);
        probe_column_classify();
        probe_surface_shift();
        terrain_collision_zone_resolve();
        probe_edge_flags();
    }
    // Probe 0's column entries written from index 0, its count set to theirs.
    static void column_set(const std::vector<entry>& entries) {
        for (uint32_t i = 0; i < entries.size(); i++) {
            probe_set(0, PROBE_COLUMN + 4 * i, entries[i].height * 16 | entries[i].kind);
            probe_set(0, PROBE_COLUMN_BYTES + i, entries[i].surface);
            probe_set(0, PROBE_ZONE_FLAGS + i, entries[i].zone);
        }
        probe_set(0, PROBE_COLUMN_COUNT, int32_t(entries.size()));
    }
    // The player (probe 0) at (dx, y, dz) of the cell, all probes run.
    static void probes_at(int cell, int32_t dx, int32_t y, int32_t dz) {
        place(cell, dx, y, dz);
        probe_update();
    }
    static void zone_probe(int a, int b, int32_t dx, int32_t y, int32_t e) {
        probes_at(SYNTH_CELL_ZONES, 0x3000 + 0x6000 * a + dx, y, 0x3000 + 0x6000 * b + e);
    }
    static bool has(const std::vector<entry>& c, entry e) {
        for (const entry& x : c)
            if (x == e) return true;
        return false;
    }
};

struct flat_case {
    int32_t y;
    int32_t hit, contact, surface;
};

TEST_F(ProbeTest, FlatCellAboveOnAndBelowTheGround) {
    const flat_case cases[] = {
        {20000, 0, FLAT, 0},
        {FLAT + 1, 0, FLAT, 0},
        {FLAT, 1, FLAT, 5},  // exactly at a SOLID surface: below it
        {5000, 1, 5000, 5},
    };
    for (const flat_case& c : cases) {
        probes_at(SYNTH_CELL_FLAT, 0x8100, c.y, 0x8100);
        SCOPED_TRACE(c.y);
        EXPECT_EQ(column(0), (std::vector<entry>{{COLUMN_TOP, P, 1, 0}, {FLAT, S, 5, 0}, {COLUMN_BOTTOM, S, 1, 0}}));
        EXPECT_EQ(probe(0, PROBE_PARITY), 0);
        EXPECT_EQ(probe(0, PROBE_HIT), c.hit);
        EXPECT_EQ(probe(0, PROBE_CONTACT), c.contact);
        EXPECT_EQ(probe(0, PROBE_SURFACE), c.surface);
    }
}

// The guard against a runaway layer walk (10000 steps) counts one frame's walks: after a
// long race, whose frames together walk far more, the probes still walk a new cell.
TEST_F(ProbeTest, TheWalkGuardCountsOneFramesSteps) {
    for (int f = 0; f < 2000; f++) probes_at(SYNTH_CELL_FLAT, 0x8100, 20000, 0x8100);  // 6 probes a frame
    probes_at(SYNTH_CELL_LAYERS, 0x4100, 4 * 1024, 0x8100);
    EXPECT_EQ(column(0), (std::vector<entry>{{COLUMN_TOP, P, 1, 0},
                                             {50 * 1024, S, 3, 0},
                                             {30 * 1024, P, 2, 0},
                                             {4 * 1024, S, 1, 0},
                                             {COLUMN_BOTTOM, S, 1, 0}}));
    EXPECT_EQ(probe(0, PROBE_CONTACT), 4 * 1024);
}

TEST_F(ProbeTest, ProbesSitAtTheirBodyOffsets) {
    probes_at(SYNTH_CELL_FLAT, 0x8000, 20000, 0x8000);
    EXPECT_EQ(w_cell(W_PROBE_COUNT), 6);
    const int32_t offsets[6][3] = {{0, 0, 0}, {2240, 256, 512}, {-2240, 256, 512}, {0, 0, 688}, {0, 1248, 512},
                                   {0, 0, 688}};
    for (int n = 0; n < 6; n++)
        for (int k = 0; k < 3; k++) {
            EXPECT_NEAR(probe(n, PROBE_OFFSET + 4 * uint32_t(k)), offsets[n][k], 2) << n << "," << k;
            EXPECT_EQ(probe(n, PROBE_POS + 4 * uint32_t(k)),
                      w_cell(W_PLAYER_X + 4 * uint32_t(k)) + probe(n, PROBE_OFFSET + 4 * uint32_t(k)));
        }
    // The look-ahead probe follows the target heading, the others the displayed one.
    w_cell_set(W_TARGET_HEADING, 0x4000);
    probe_positions_update();
    EXPECT_NEAR(probe(5, PROBE_OFFSET), -688, 2);
    EXPECT_NEAR(probe(3, PROBE_OFFSET + 8), 688, 2);
}

TEST_F(ProbeTest, PassSurfaceHeightBelongsToTheSolidAboveIt) {
    // Cell 11 where all three layers lie: SOLID 50 over PASS 30 (a slab), a tunnel down
    // to SOLID 4. The probe at the PASS height counts as above it, inside the slab.
    const flat_case cases[] = {
        {30 * 1024, 1, 30 * 1024, 3},
        {30 * 1024 - 1, 0, 4 * 1024, 0},
        {4 * 1024, 1, 4 * 1024, 1},
        {60 * 1024, 0, 50 * 1024, 0},
    };
    for (const flat_case& c : cases) {
        probes_at(SYNTH_CELL_LAYERS, 0x4100, c.y, 0x8100);
        SCOPED_TRACE(c.y);
        EXPECT_EQ(column(0), (std::vector<entry>{{COLUMN_TOP, P, 1, 0},
                                                 {50 * 1024, S, 3, 0},
                                                 {30 * 1024, P, 2, 0},
                                                 {4 * 1024, S, 1, 0},
                                                 {COLUMN_BOTTOM, S, 1, 0}}));
        EXPECT_EQ(probe(0, PROBE_HIT), c.hit);
        EXPECT_EQ(probe(0, PROBE_CONTACT), c.contact);
        EXPECT_EQ(probe(0, PROBE_SURFACE), c.surface);
    }
}

TEST_F(ProbeTest, TwoSolidFirstSurfacesKeepTheLower) {
    probes_at(SYNTH_CELL_LAYERS, 0x12100, 40 * 1024, 0x8100);  // beyond the PASS layer
    EXPECT_EQ(column(0), (std::vector<entry>{{COLUMN_TOP, P, 1, 0}, {4 * 1024, S, 1, 0}, {COLUMN_BOTTOM, S, 1, 0}}));
    EXPECT_EQ(probe(0, PROBE_HIT), 0);
    EXPECT_EQ(probe(0, PROBE_CONTACT), 4 * 1024);
}

struct sort_case {
    int course, layers;
    std::vector<int32_t> in;   // heights x 16 | kind, in layer order
    std::vector<int32_t> out;
    std::vector<int32_t> flags = {};  // when given: the flags after, each entry's layer from 1
};

TEST_F(ProbeTest, ColumnMergeRules) {
    auto e = [](int32_t h, int32_t k) { return h * 16 | k; };
    const sort_case cases[] = {
        {0, 1, {e(10, S)}, {e(10, S)}},
        {3, 1, {e(10, S)}, {}},                                       // course 3: single surface emptied
        {3, 2, {e(4, S), e(30, S)}, {}},                              // course 3: second above the first
        {3, 2, {e(30, P), e(4, S)}, {e(30, P), e(4, S)}},
        {3, 3, {e(30, S), e(4, S)}, {e(4, S)}},                       // then the two-SOLID rule
        {3, 2, {e(30, S), e(30, S)}, {e(30, S), e(30, S)}},          // course 3: level with the first stays
        {0, 3, {e(30, S), e(4, S)}, {e(4, S)}},
        {0, 3, {e(4, S), e(30, S)}, {e(4, S)}},
        {0, 3, {e(30, S), e(30, S)}, {e(30, S)}, {1}},                // level ones keep the first
        {0, 2, {e(30, S), e(4, S)}, {e(30, S), e(4, S)}},             // only with three layers
        {0, 3, {e(30, S), e(4, P)}, {e(30, S), e(4, P)}},
        {0, 3, {e(4, S), e(50, P), e(30, S)}, {e(4, S)}},             // P, S, S from the top
        {0, 3, {e(4, S), e(30, P), e(50, S)}, {e(50, S), e(30, P), e(4, S)}},
        {0, 3, {e(30, P), e(30, P), e(4, S)}, {e(30, P), e(30, P), e(4, S)}, {1, 2, 3}},  // equal ones keep their order
        {0, 3, {e(4, S), e(30, P), e(30, P)}, {e(30, P), e(30, P), e(4, S)}, {2, 3, 1}},
        {0, 3, {e(-2, S), e(4, P), e(30, S)}, {e(30, S), e(4, P), e(-2, S)}, {3, 2, 1}},  // below 0 stays last
    };
    for (const sort_case& c : cases) {
        w_cell_set(W_COURSE_NUMBER, c.course);
        w_cell_set(W_STAGE_LAYER_COUNT, c.layers);
        w_cell_set(W_WORK_COUNT, int32_t(c.in.size()));
        for (size_t i = 0; i < c.in.size(); i++) {
            w_cell_set(W_WORK_ENTRIES + 4 * uint32_t(i), c.in[i]);
            w_cell_set(W_WORK_FLAGS + 4 * uint32_t(i), int32_t(i) + 1);
        }
        column_entries_sort();
        std::vector<int32_t> out;
        for (int32_t i = 0; i < w_cell(W_WORK_COUNT); i++) out.push_back(w_cell(W_WORK_ENTRIES + 4 * uint32_t(i)));
        EXPECT_EQ(out, c.out) << "course " << c.course << " first " << c.in[0];
        if (c.flags.empty()) continue;
        std::vector<int32_t> flags;
        for (int32_t i = 0; i < w_cell(W_WORK_COUNT); i++) flags.push_back(w_cell(W_WORK_FLAGS + 4 * uint32_t(i)));
        EXPECT_EQ(flags, c.flags) << "course " << c.course << " first " << c.in[0];
    }
}

TEST_F(ProbeTest, ZeroLayerCellIsSolidExceptOnCourse3) {
    probes_at(SYNTH_CELL_WALL, 0x8000, 500000, 0x8000);
    EXPECT_EQ(probe(0, PROBE_PARITY), 1);
    EXPECT_EQ(probe(0, PROBE_HIT), 1);
    course(3);
    probes_at(SYNTH_C3_EMPTY, 0x8000, 100000, 0x8000);
    EXPECT_EQ(probe(0, PROBE_PARITY), 0);
    EXPECT_EQ(probe(0, PROBE_HIT), 0);
    EXPECT_EQ(probe(0, PROBE_CONTACT), COLUMN_BOTTOM);
}

TEST_F(ProbeTest, Course3EmptiesASingleSurface) {
    course(3);
    for (int cell : {SYNTH_C3_SINGLE, SYNTH_C3_RISING}) {
        probes_at(cell, 0x8100, 5000, 0x8100);  // below the surfaces
        EXPECT_EQ(column(0), (std::vector<entry>{{COLUMN_TOP, P, 1, 0}, {COLUMN_BOTTOM, S, 1, 0}})) << cell;
        EXPECT_EQ(probe(0, PROBE_HIT), 0);
        EXPECT_EQ(probe(0, PROBE_CONTACT), COLUMN_BOTTOM);
    }
}

TEST_F(ProbeTest, SlopeHeightFollowsTheTriangleFormula) {
    place(SYNTH_CELL_SLOPE, 0x8000, 200000, 0x8000);
    const int32_t points[][2] = {{0x0100, 0x0100}, {0x3F00, 0x0200}, {0x8123, 0x9456}, {0x17F00, 0x17F00},
                                 {0x0, 0x11111}, {0x12345, 0x6789}, {0x10000, 0x10001}};
    // Vertex (0, 0) sits one lattice step before the cell origin; the plane through it.
    int32_t vx = origin_x(SYNTH_CELL_SLOPE) - 0x2000, vz = origin_z(SYNTH_CELL_SLOPE) - 0x2000;
    for (const auto& p : points) {
        int32_t x = origin_x(SYNTH_CELL_SLOPE) + p[0], z = origin_z(SYNTH_CELL_SLOPE) + p[1];
        w_cell_set(W_WALK_LAYER, 0);
        layer_seed_faces(origin_x(SYNTH_CELL_SLOPE) + 0x8000, origin_z(SYNTH_CELL_SLOPE) + 0x8000);
        int32_t h = terrain_cell_find_triangle(x, z);
        int32_t px = w_cell(W_TRI_CORNERS), pz = w_cell(W_TRI_CORNERS + 4);
        SCOPED_TRACE(testing::Message() << std::hex << p[0] << "," << p[1]);
        EXPECT_EQ(w_cell(W_TRI_SLOPE_X), 32);
        EXPECT_EQ(w_cell(W_TRI_SLOPE_Z), -32);
        EXPECT_EQ(w_cell(W_TRI_EDGE_FLAGS), 9);
        EXPECT_EQ(h, w_cell(W_TRI_HEIGHT) * 1024 + ((x - px) * 32 >> 9) + ((z - pz) * -32 >> 9));
        EXPECT_EQ(h, 40 * 1024 + ((x - vx) * 32 >> 9) + ((z - vz) * -32 >> 9));
        // The same point against the stored triangle.
        EXPECT_EQ(terrain_face_height(x, z), h);
    }
}

// A search walks at most ten moves from its seed vertex and keeps the vertex it stopped at
// as the next seed: from the cell's far corner (vertex 48) the first search stops at vertex
// 22, the next goes on from there to the point's triangle.
TEST_F(ProbeTest, TheTriangleSearchStopsAfterTenMovesAndGoesOnFromThere) {
    place(SYNTH_CELL_SLOPE, 0x8000, 200000, 0x8000);
    const int32_t ox = origin_x(SYNTH_CELL_SLOPE), oz = origin_z(SYNTH_CELL_SLOPE);
    const int32_t x = ox + 0x12100, z = oz + 0x100;
    w_cell_set(W_WALK_LAYER, 0);
    layer_seed_faces(ox + 0x100, oz + 0x17F00);
    ASSERT_EQ(w_cell(W_SEED_VERTEX), 48);
    terrain_cell_find_triangle(x, z);
    EXPECT_EQ(w_cell(W_SEED_VERTEX), 22);
    EXPECT_EQ(w_cell(W_TRI_CORNERS), ox + 0x16000);
    EXPECT_EQ(w_cell(W_TRI_CORNERS + 4), oz + 0x6000);
    terrain_cell_find_triangle(x, z);
    EXPECT_EQ(w_cell(W_SEED_VERTEX), 14);  // (6, 1), a corner of quad (5, 0) that holds the point
    EXPECT_EQ(w_cell(W_TRI_CORNERS), ox + 0x16000);
    EXPECT_EQ(w_cell(W_TRI_CORNERS + 4), oz + 0x2000);
}

TEST_F(ProbeTest, RepeatPointUsesTheHistory) {
    probes_at(SYNTH_CELL_SLOPE, 0x8100, 200000, 0x8100);
    int32_t first = probe(0, PROBE_COLUMN + 4);
    int32_t held = w_cell(W_HISTORY_HELD), next = w_cell(W_HISTORY_NEXT);
    EXPECT_GE(held, 1);
    probe_walk(0);
    EXPECT_EQ(probe(0, PROBE_COLUMN), first);
    EXPECT_EQ(w_cell(W_HISTORY_HELD), held);  // found in the history: nothing stored
    EXPECT_EQ(w_cell(W_HISTORY_NEXT), next);
    // A point in another triangle is searched and stored.
    probe_set(0, PROBE_POS, origin_x(SYNTH_CELL_SLOPE) + 0x14000);
    probe_walk(0);
    EXPECT_EQ(w_cell(W_HISTORY_NEXT), (next + 1) % 2);
}

struct zone_case {
    int a, b;
    int32_t top, bottom;  // absolute heights of the two entries
    int surface;
};

TEST_F(ProbeTest, ZoneTypesGiveTheirTopsAndBottoms) {
    // Probe 0 at (1024, 6000, 512) from each zone's centre: t = u = 0, e = 512, dx = 1024.
    const zone_case cases[] = {
        {0, 0, 8192, 4096, 0x20},   // type 0: the top height
        {1, 0, 11008, 4096, 0x21},  // type 1, selector 0: a = 6144 - 512, slope 256
        {2, 0, 8448, 4096, 0x22},   // type 2, selector 2: a = u - dx, slope 128
        {3, 0, 8320, 4096, 0x23},   // type 3: the lower of the p (256) and q (128) slopes
        {0, 1, 9024, 5440, 0x24},   // type 4, selector 1: bottom 0x20 x 16 + the slope
        {1, 1, 9088, 5752, 0x25},   // type 5, selector 3: bottom |a| 100 >> 9 + 0x10 x 16
        {3, 1, 8320, 4096, 0x27},   // type 3, selector 0: axes swapped, the lower of e x 256 and dx x 64
    };
    for (const zone_case& c : cases) {
        zone_probe(c.a, c.b, 1024, 6000, 512);
        std::vector<entry> col = column(0);
        SCOPED_TRACE(c.surface);
        EXPECT_TRUE(has(col, {c.top, S, c.surface, 1}));
        EXPECT_TRUE(has(col, {c.bottom, P, c.surface, 1}));
        EXPECT_EQ(col.size(), 5u);
        EXPECT_EQ(probe(0, PROBE_HIT), 1);
        EXPECT_EQ(probe(0, PROBE_SURFACE), c.surface);
    }
    // Above the box the zone top is the floor.
    zone_probe(0, 0, 1024, 9000, 512);
    EXPECT_EQ(probe(0, PROBE_HIT), 0);
    EXPECT_EQ(probe(0, PROBE_CONTACT), 8192);
}

// While the look-ahead search runs probe 0 alone, a zone marks probe 0's column only, not
// the wing probe's beside it in the same box.
TEST_F(ProbeTest, ZonesReachOnlyTheProbesInUse) {
    zone_probe(0, 0, 0, 6000, 0);
    ASSERT_TRUE(has(column(1), {8192, S, 0x20, 1}));
    w_cell_set(W_PROBE_COUNT, 1);
    probe_set(0, PROBE_COLUMN_COUNT, 0);
    probe_set(1, PROBE_COLUMN_COUNT, 0);
    zones_all_test();
    EXPECT_TRUE(has(column(0), {8192, S, 0x20, 1}));
    EXPECT_EQ(column(1), std::vector<entry>{});
}

// A zone's pair of entries goes into a column only while two entries stay free after it.
TEST_F(ProbeTest, AZonePairKeepsTwoEntriesOfTheColumnFree) {
    for (int32_t held : {PROBE_COLUMN_MAX - 5, PROBE_COLUMN_MAX - 4, PROBE_COLUMN_MAX - 3}) {
        SCOPED_TRACE(held);
        probe_set(0, PROBE_COLUMN_COUNT, held);
        probe_column_zone_pair(0, 5000, 3000, 0x20);
        const bool fits = held + 2 <= PROBE_COLUMN_MAX - 2;
        ASSERT_EQ(probe(0, PROBE_COLUMN_COUNT), fits ? held + 2 : held);
        if (!fits) continue;
        const std::vector<entry> c = column(0);
        EXPECT_EQ(c[size_t(held)], (entry{5000, S, 0x20, 1}));
        EXPECT_EQ(c[size_t(held) + 1], (entry{3000, P, 0x20, 1}));
    }
}

// A layer's history cursor out of its entries starts again at the first: the triangle goes
// there and the cursor moves on to the second.
TEST_F(ProbeTest, AHistoryCursorOutOfRangeStartsAgainAtTheFirstEntry) {
    w_cell_set(W_WALK_LAYER, 1);
    for (int32_t next : {-1, HISTORY_ENTRIES}) {
        SCOPED_TRACE(next);
        for (uint32_t i = 0; i < TRIANGLE_LONGS; i++) w_cell_set(W_TRI_CORNERS + 4 * i, 1000 + int32_t(i));
        w_cell_set(W_HISTORY_NEXT + 4, next);
        terrain_cell_history_store();
        EXPECT_EQ(w_cell(W_HISTORY_NEXT + 4), 1);
        for (uint32_t i = 0; i < TRIANGLE_LONGS; i++)
            EXPECT_EQ(w_cell(W_HISTORY + HISTORY_LAYER + 4 * i), 1000 + int32_t(i)) << i;
    }
}

// While the look-ahead search runs probe 0 alone, the column walk and the steps after it
// leave the wing probe's results as they were.
TEST_F(ProbeTest, TheWalkReachesOnlyTheProbesInUse) {
    probes_at(SYNTH_CELL_FLAT, 0x8100, 5000, 0x8100);
    w_cell_set(W_PROBE_COUNT, 1);
    probe_set(0, PROBE_COLUMN_COUNT, 0);
    probe_set(1, PROBE_COLUMN_COUNT, 0);
    probe_walk_all();
    EXPECT_GT(probe(0, PROBE_COLUMN_COUNT), 0);
    EXPECT_EQ(probe(1, PROBE_COLUMN_COUNT), 0);
    const struct {
        uint32_t field;
        int32_t value;
    } held[] = {{PROBE_SPECIAL, 7}, {PROBE_SPECIAL_TYPE, 0x33}, {PROBE_LAST_SPECIAL_TYPE, 0}, {PROBE_EDGE_HOLD, 5}};
    for (const auto& h : held) probe_set(1, h.field, h.value);
    probe_column_classify();
    probe_surface_shift();
    terrain_collision_zone_resolve();
    probe_edge_flags();
    EXPECT_EQ(probe(0, PROBE_COLUMN_COUNT), 3);
    EXPECT_EQ(probe(1, PROBE_COLUMN_COUNT), 0);
    for (const auto& h : held) EXPECT_EQ(probe(1, h.field), h.value) << std::hex << h.field;
}

// Probes outside 0..5 have no slot: placing the probes writes nothing past probe 5's, and
// a walk of one leaves the work list as it was.
TEST_F(ProbeTest, NoProbeBeyondTheSixIsPlacedOrWalked) {
    place(SYNTH_CELL_FLAT, 0x8100, 20000, 0x8100);
    const uint32_t past = probe_field(PROBE_COUNT, 0);
    for (uint32_t i = 0; i < PROBE_STRIDE; i += 4) w_cell_set(past + i, 0x5A5A);
    probe_positions_update();
    for (int32_t n : {-1, PROBE_COUNT, PROBE_COUNT - 1}) {
        w_cell_set(W_WORK_COUNT, 7);
        probe_walk(n);
        EXPECT_EQ(w_cell(W_WORK_COUNT), n == PROBE_COUNT - 1 ? 1 : 7) << n;
    }
    for (uint32_t i = 0; i < PROBE_STRIDE; i += 4) EXPECT_EQ(w_cell(past + i), 0x5A5A) << i;
}

// A cell walks only its own layers, however many the last cell held or the layer count
// claims beyond the three the stage keeps (no layer past them is searched: no bail line).
TEST_F(ProbeTest, ACellWalksOnlyItsOwnLayers) {
    probes_at(SYNTH_CELL_LAYERS, 0x4100, 40000, 0x8100);
    probes_at(SYNTH_CELL_FLAT, 0x8100, 20000, 0x8100);
    EXPECT_EQ(column(0), (std::vector<entry>{{COLUMN_TOP, P, 1, 0}, {FLAT, S, 5, 0}, {COLUMN_BOTTOM, S, 1, 0}}));
    probes_at(SYNTH_CELL_LAYERS, 0x4100, 40000, 0x8100);
    w_cell_set(W_STAGE_LAYER_COUNT, STAGE_LAYERS + 1);
    testing::internal::CaptureStderr();
    probe_update();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(column(0), (std::vector<entry>{{COLUMN_TOP, P, 1, 0},
                                             {50 * 1024, S, 3, 0},
                                             {30 * 1024, P, 2, 0},
                                             {4 * 1024, S, 1, 0},
                                             {COLUMN_BOTTOM, S, 1, 0}}));
}

// The runaway guard lets a frame's 10000th layer step through and stops the next.
TEST_F(ProbeTest, TheWalkGuardStopsAfterTenThousandSteps) {
    place(SYNTH_CELL_FLAT, 0x8100, 20000, 0x8100);
    probe_positions_update();
    ASSERT_EQ(w_cell(W_STAGE_LAYER_COUNT), 1);  // one step a walk
    for (int32_t step = 1; step <= 10001; step++) {
        probe_walk(0);
        if (step >= 9999) {
            EXPECT_EQ(probe(0, PROBE_COLUMN_COUNT), step <= 10000 ? 1 : 0) << step;
        }
    }
}

// A layer keeps the last two triangles found: a point in either is not searched for again
// (the store cursor stays), and back from another cell the entries, though they still
// hold the point, are searched afresh.
TEST_F(ProbeTest, TheHistoryHoldsALayersLastTwoTriangles) {
    place(SYNTH_CELL_SLOPE, 0x8100, 200000, 0x8100);
    probe_positions_update();
    const int32_t a = origin_x(SYNTH_CELL_SLOPE) + 0x8100, b = origin_x(SYNTH_CELL_SLOPE) + 0x14000;
    auto walk_at = [](int32_t x) {
        probe_set(0, PROBE_POS, x);
        probe_walk(0);
    };
    ASSERT_EQ(w_cell(W_HISTORY_NEXT), 0);
    walk_at(a);
    walk_at(b);
    ASSERT_EQ(w_cell(W_HISTORY_HELD), 2);
    ASSERT_EQ(w_cell(W_HISTORY_NEXT), 0);  // a in the first entry, b in the second
    for (int32_t x : {a, b, a}) {
        walk_at(x);
        EXPECT_EQ(w_cell(W_HISTORY_NEXT), 0) << x;
    }
    place(SYNTH_CELL_FLAT, 0x8100, 200000, 0x8100);
    place(SYNTH_CELL_SLOPE, 0x8100, 200000, 0x8100);
    ASSERT_EQ(w_cell(W_HISTORY_HELD), 0);
    walk_at(a);
    EXPECT_EQ(w_cell(W_HISTORY_HELD), 1);
    EXPECT_EQ(w_cell(W_HISTORY_NEXT), 1);
}

// A zone box (halves 0x180 x 16 = 6144 each way) holds a probe strictly inside its
// edges: one unit in is in, on the edge is out.
TEST_F(ProbeTest, AZoneBoxEndsAtItsEdges) {
    struct row {
        int32_t dx, e;
        bool inside;
    };
    for (const row& r : {row{6143, 0, true}, row{6144, 0, false}, row{-6143, 0, true}, row{-6144, 0, false},
                         row{0, 6143, true}, row{0, 6144, false}, row{0, -6143, true}, row{0, -6144, false}}) {
        zone_probe(0, 0, r.dx, 6000, r.e);
        EXPECT_EQ(has(column(0), {8192, S, 0x20, 1}), r.inside) << r.dx << " " << r.e;
    }
}

TEST_F(ProbeTest, ShearedBoxMovesWithX) {
    // Shear 1/2: t = dx / 2 and u = -e / 2 shift the box: (2000, 6500) lies inside,
    // (4096, -5000) outside, though an unsheared box would take the second, not the first.
    zone_probe(2, 1, 2000, 6000, 6500);
    EXPECT_TRUE(has(column(0), {8192, S, 0x26, 1}));
    zone_probe(2, 1, 4096, 6000, -5000);
    EXPECT_EQ(column(0).size(), 3u);
}

struct marker_case {
    int a, b;
    int32_t y, hit, contact;
};

TEST_F(ProbeTest, MarkerBoxesCutHoles) {
    const marker_case cases[] = {
        {1, 2, 0, 0, -6000},      // 0xFD: under the ground inside the hole
        {3, 2, 0, 0, -6000},      // 0xFF: the same
        {0, 3, 0, 1, 0},          // no hole: inside the ground
        {2, 2, 11000, 0, 10000},  // 0xFE: a hole in the floating box
        {2, 2, 9000, 1, 9000},    // the box below the hole
        {2, 2, 13000, 1, 13000},  // the box above the hole
    };
    for (const marker_case& c : cases) {
        zone_probe(c.a, c.b, 100, c.y, 100);
        SCOPED_TRACE(testing::Message() << c.a << "," << c.b << " y " << c.y);
        EXPECT_EQ(probe(0, PROBE_HIT), c.hit);
        EXPECT_EQ(probe(0, PROBE_CONTACT), c.contact);
    }
}

TEST_F(ProbeTest, LeavingA0xE0RegionHoldsE5For19Frames) {
    zone_probe(0, 2, 100, 3000, 100);
    EXPECT_EQ(probe(0, PROBE_SPECIAL_COUNT), 2);
    EXPECT_EQ(probe(0, PROBE_SPECIAL), 1);
    EXPECT_EQ(probe(0, PROBE_SPECIAL_TYPE), 0xE0);
    EXPECT_EQ(probe(0, PROBE_HIT), 0);  // special entries do not block
    EXPECT_EQ(probe(0, PROBE_CONTACT), 2048);
    int frames = 0;
    for (int f = 0; f < 30; f++) {
        zone_probe(0, 3, 100, 3000, 100);
        EXPECT_EQ(probe(0, PROBE_SPECIAL), 0);
        if (probe(0, PROBE_SPECIAL_TYPE) == 0xE5) frames++;
        else EXPECT_EQ(probe(0, PROBE_SPECIAL_TYPE), 0);
    }
    EXPECT_EQ(frames, 19);
    EXPECT_EQ(probe(0, PROBE_EDGE_HOLD), 0);  // run out, it stays at 0
}

TEST_F(ProbeTest, DynamicZonesFromAnimatedObjectSlots) {
    uint32_t slot8 = W_ANIMATED_SLOTS + 8 * ANIMATED_SLOT_SIZE, slot9 = slot8 + ANIMATED_SLOT_SIZE;
    int32_t x = origin_x(SYNTH_CELL_ZONES) + 0x3000, z = origin_z(SYNTH_CELL_ZONES) + 0x15000;
    w_cell_set(slot8, x);
    w_cell_set(slot8 + 4, 20000 + 1459);
    w_cell_set(slot8 + 8, z);
    w_write16(WRAM_BASE + slot8 + 0x44, 1);   // size kind 1
    w_write16(WRAM_BASE + slot8 + 0x48, 0);
    w_write16(WRAM_BASE + slot9 + 0x48, 0x8000);  // a free slot ends the list
    zone_link_update();
    EXPECT_EQ(w_cell(W_SUBPART_COUNT), 1);
    EXPECT_EQ(w_cell(W_SUBPART_Y), 20000);
    EXPECT_EQ(w_cell(W_SUBPART_SIZE), SYNTH_DYNAMIC_SIZES[1][0]);
    EXPECT_EQ(w_cell(W_SUBPART_TOP), SYNTH_DYNAMIC_SIZES[1][2]);
    probes_at(SYNTH_CELL_ZONES, 0x3000 + 100, 21000, 0x15000 + 100);
    EXPECT_TRUE(has(column(0), {23000, S, 1, 1}));
    EXPECT_TRUE(has(column(0), {20000, P, 1, 1}));
    EXPECT_EQ(probe(0, PROBE_HIT), 1);
    // Too far from the player: not tested.
    w_cell_set(W_SUBPART_X, x + 45000);
    probe_update();
    EXPECT_EQ(column(0).size(), 3u);
    // The reach is |dx| + |dz| from the player, 44999 at most: a box that wide still
    // holds the probe at 44999, and is not tested one unit further.
    for (int32_t reach : {44999, 45000}) {
        SCOPED_TRACE(reach);
        w_cell_set(W_SUBPART_X, w_cell(W_PLAYER_X) + reach - 1);
        w_cell_set(W_SUBPART_Z, w_cell(W_PLAYER_Z) + 1);
        w_cell_set(W_SUBPART_SIZE, 0xC000);
        w_cell_set(W_SUBPART_HALF_B, 0xC000);
        probe_update();
        EXPECT_EQ(probe(0, PROBE_HIT), reach == 44999 ? 1 : 0);
    }
    w_cell_set(W_SUBPART_Z, z);
    w_cell_set(W_SUBPART_SIZE, SYNTH_DYNAMIC_SIZES[1][0]);
    w_cell_set(W_SUBPART_HALF_B, SYNTH_DYNAMIC_SIZES[1][1]);
    // Turned by 0x1000 the box shears along x (tan 22.5 degrees) and its halves widen to
    // 8867: 3000 across, it reaches 9500 ahead but no longer 8000 behind.
    w_cell_set(W_SUBPART_X, x);
    w_cell_set(W_SUBPART_ANGLE, 0x1000);
    probes_at(SYNTH_CELL_ZONES, 0x3000 + 3000, 21000, 0x15000 + 9500);
    EXPECT_EQ(probe(0, PROBE_HIT), 1);
    probes_at(SYNTH_CELL_ZONES, 0x3000 + 3000, 21000, 0x15000 - 8000);
    EXPECT_EQ(probe(0, PROBE_HIT), 0);
}

// A column closes within its 30 entries: held full, or one short of full, its last
// entries give way to the two end entries.
TEST_F(ProbeTest, TheEndEntriesCloseAFullColumnWithinItsEntries) {
    w_cell_set(W_PROBE_COUNT, 1);
    std::vector<entry> full;
    for (int32_t i = 0; i < PROBE_COLUMN_MAX; i++) full.push_back({1000 + i, S, 0x30, 1});
    for (int32_t held : {PROBE_COLUMN_MAX - 3, PROBE_COLUMN_MAX - 2, PROBE_COLUMN_MAX - 1, PROBE_COLUMN_MAX}) {
        SCOPED_TRACE(held);
        column_set(full);
        probe_set(0, PROBE_COLUMN_COUNT, held);
        probe_set(0, PROBE_PARITY, 0);
        probe_column_classify();
        const int32_t kept = held < PROBE_COLUMN_MAX - 2 ? held : PROBE_COLUMN_MAX - 2;
        ASSERT_EQ(probe(0, PROBE_COLUMN_COUNT), kept + 2);
        const std::vector<entry> c = column(0);
        EXPECT_EQ(c.front(), (entry{COLUMN_TOP, P, 1, 0}));
        EXPECT_EQ(c[1], (entry{1000 + kept - 1, S, 0x30, 1}));
        EXPECT_EQ(c[size_t(kept)], (entry{1000, S, 0x30, 1}));
        EXPECT_EQ(c.back(), (entry{COLUMN_BOTTOM, S, 1, 0}));
    }
}

// Surfaces 0xE0..0xEF mark special regions: the probe collects their entries and passes
// through them; the surfaces beside them block like any zone.
TEST_F(ProbeTest, SpecialRegionsTakeTheSurfacesE0ToEF) {
    for (int32_t surface : {0xDF, 0xE0, 0xEF, 0xF0}) {
        SCOPED_TRACE(surface);
        const bool special = surface >= 0xE0 && surface <= 0xEF;
        probe_set(0, PROBE_SPECIAL_TYPE, 0);  // no edge hold from the row before
        probe_set(0, PROBE_EDGE_HOLD, 0);
        flat_frame(20000, {{25000, 15000, surface}});
        EXPECT_EQ(probe(0, PROBE_SPECIAL_COUNT), special ? 2 : 0);
        EXPECT_EQ(probe(0, PROBE_SPECIAL), special ? 1 : 0);
        EXPECT_EQ(probe(0, PROBE_SPECIAL_TYPE), special ? surface : 0);
        EXPECT_EQ(probe(0, PROBE_HIT), special ? 0 : 1);
        EXPECT_EQ(probe(0, PROBE_CONTACT), special ? FLAT : 20000);
        EXPECT_EQ(probe(0, PROBE_SURFACE), special ? 0 : surface);
    }
}

// Of more than ten special entries the ten highest count: six boxes over the probe, the
// lowest four bottoms dropped, leave it outside all of them.
TEST_F(ProbeTest, TheTenHighestSpecialEntriesPlaceTheProbe) {
    std::vector<zone_pair> boxes;
    for (int32_t i = 0; i < 6; i++) boxes.push_back({30000 + 100 * i, 20000 - 100 * i, 0xE2});
    const struct {
        int32_t y, special;
    } rows[] = {{15000, 0}, {25000, 1}, {40000, 0}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.y);
        flat_frame(r.y, boxes);
        EXPECT_EQ(probe(0, PROBE_SPECIAL_COUNT), PROBE_SPECIAL_MAX);
        EXPECT_EQ(probe(0, PROBE_SPECIAL), r.special);
        EXPECT_EQ(probe(0, PROBE_SPECIAL_TYPE), r.special ? 0xE2 : 0);
    }
}

// Inside a 0xE0 or 0xE1 region its type stays; leaving one holds 0xE5, leaving another
// special region does not.
TEST_F(ProbeTest, OnlyTheEdgeRegionsHoldE5WhenLeft) {
    for (int32_t surface : {0xE0, 0xE1, 0xE2}) {
        SCOPED_TRACE(surface);
        const bool edge = surface != 0xE2;
        probe_set(0, PROBE_SPECIAL_TYPE, 0);
        probe_set(0, PROBE_EDGE_HOLD, 0);
        for (int frame = 0; frame < 2; frame++) {
            flat_frame(20000, {{25000, 15000, surface}});
            EXPECT_EQ(probe(0, PROBE_SPECIAL_TYPE), surface) << frame;
        }
        flat_frame(20000, {});
        EXPECT_EQ(probe(0, PROBE_SPECIAL_TYPE), edge ? 0xE5 : 0);
        EXPECT_EQ(probe(0, PROBE_EDGE_HOLD), edge ? 19 : 0);
    }
}

// Entries of equal height keep the order they came in (terrain before zones), so the
// lowest ceiling over the probe, whose surface it reports, is the zone's.
TEST_F(ProbeTest, EqualHeightsKeepTheirColumnOrder) {
    const struct {
        int32_t top, surface;
    } rows[] = {{FLAT + 1, 5}, {FLAT, 0x20}, {FLAT - 1, 0x20}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.top);
        flat_frame(7000, {{r.top, 5000, 0x20}});
        const entry ground{FLAT, S, 5, 0}, zone{r.top, S, 0x20, 1};
        const bool zone_first = r.top > FLAT;
        EXPECT_EQ(column(0), (std::vector<entry>{{COLUMN_TOP, P, 1, 0}, zone_first ? zone : ground,
                                                 zone_first ? ground : zone, {5000, P, 0x20, 1},
                                                 {COLUMN_BOTTOM, S, 1, 0}}));
        EXPECT_EQ(probe(0, PROBE_HIT), 1);
        EXPECT_EQ(probe(0, PROBE_SURFACE), r.surface);
    }
}

// A column shorter than last frame's reads none of the entries left past its end: not
// as a special region, nor as the ceiling of a probe below the column's bottom.
TEST_F(ProbeTest, EntriesPastTheColumnAreNotRead) {
    for (int32_t surface : {0xE0, 0x20}) {
        SCOPED_TRACE(surface);
        flat_frame(-9000, {{8000, 6000, surface}});
        ASSERT_EQ(probe(0, PROBE_COLUMN_COUNT), 5);
        flat_frame(-9000, {});
        EXPECT_EQ(column(0), (std::vector<entry>{{COLUMN_TOP, P, 1, 0}, {FLAT, S, 5, 0}, {COLUMN_BOTTOM, S, 1, 0}}));
        EXPECT_EQ(probe(0, PROBE_SPECIAL_COUNT), 0);
        EXPECT_EQ(probe(0, PROBE_HIT), 1);
        EXPECT_EQ(probe(0, PROBE_CONTACT), -9000);
        EXPECT_EQ(probe(0, PROBE_SURFACE), END_SURFACE);
    }
}

// A walk that counts its way past the column's last entry (here a marker box reaching
// below the bottom end, under a PASS surface that left the terrain count at -1) finds
// its floor at height 0; a box ending above the bottom end leaves the probe inside.
TEST_F(ProbeTest, AWalkPastTheLastEntryFindsItsFloorAtHeightZero) {
    const struct {
        int32_t marker_bottom, hit, contact;
    } rows[] = {{COLUMN_BOTTOM - 1, 0, 0}, {COLUMN_BOTTOM + 1, 1, 28000}};
    w_cell_set(W_PROBE_COUNT, 1);
    for (const auto& r : rows) {
        SCOPED_TRACE(r.marker_bottom);
        column_set({{30000, P, 2, 0}, {25000, S, 0xFD, 1}, {r.marker_bottom, P, 0xFD, 1}});
        probe_set(0, PROBE_PARITY, 0);
        probe_set(0, PROBE_POS + 4, 28000);
        probe_column_classify();
        EXPECT_EQ(probe(0, PROBE_HIT), r.hit);
        EXPECT_EQ(probe(0, PROBE_CONTACT), r.contact);
    }
}

std::vector<std::string> probe_log_lines(const std::string& text, const char* tag) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (line.rfind(tag, 0) == 0) lines.push_back(line);
    return lines;
}

class ProbeLogChild : public ProbeTest {};

// Frames 4, 5 and 6 between the tunnel's roof and the top layer of the layered cell (the
// first one loads the cell: its walk finds each layer's triangle), then 58 more zone
// resolutions in frame 7.
TEST_F(ProbeLogChild, FourFrames) {
    if (!test_child()) GTEST_SKIP() << "run by ProbeTest.TuningAndResolveSwitchesLogTheirFrames";
    for (uint32_t f = 4; f <= 6; f++) {
        host_frame = f;
        probes_at(SYNTH_CELL_LAYERS, 0x4100, 40000, 0x8100);
    }
    host_frame = 7;
    for (int k = 0; k < 58; k++) terrain_collision_zone_resolve();
}

// SKYVOLTA_TUNLOG = N logs probe 0's walk on every N-th host frame (below 1 or not a
// number: never); SKYVOLTA_CONTACTLOG logs the first zone resolution and every 60th.
TEST_F(ProbeTest, TuningAndResolveSwitchesLogTheirFrames) {
    auto tun = [](uint32_t f) {
        return "[TUN] f" + std::to_string(f) + " cell=11 layers=3 mask=0x02 faces=3: SOLID@51200 PASS@30720 SOLID@4096  "
               "parity=open-air";
    };
    const struct {
        const char* env;
        std::vector<uint32_t> tun_frames;
        bool zres;
    } rows[] = {{"", {}, false},
                {"SKYVOLTA_TUNLOG=0", {}, false},
                {"SKYVOLTA_TUNLOG=-2", {}, false},
                {"SKYVOLTA_TUNLOG=x", {}, false},
                {"SKYVOLTA_TUNLOG=1", {4, 5, 6}, false},
                {"SKYVOLTA_TUNLOG=2", {4, 6}, false},
                {"SKYVOLTA_TUNLOG=5", {5}, false},
                {"SKYVOLTA_CONTACTLOG=", {}, true}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.env);
        std::string out;
        ASSERT_EQ(test_child_run(r.env, "ProbeLogChild.FourFrames", &out),
                  0)
            << out;
        std::vector<std::string> expect;
        for (uint32_t f : r.tun_frames) expect.push_back(tun(f));
        EXPECT_EQ(probe_log_lines(out, "[TUN]"), expect);
        std::vector<std::string> walk;
        for (uint32_t f : r.tun_frames) {
            const int32_t heights[3] = {4096, 30720, 51200}, kinds[3] = {12, 4, 12}, seeds[3] = {17, 9, 17};
            for (int layer = 0; layer < 3; layer++) {
                char line[160];
                if (f == 4)
                    snprintf(line, sizeof line,
                             "[TUNWALK]   layer %d kind %d: hist=0 point_test miss -> find_triangle = %d  (seed "
                             "W[0x0914+L*4]=%d, cachedTris=0)",
                             layer, kinds[layer], heights[layer], seeds[layer]);
                else
                    snprintf(line, sizeof line, "[TUNWALK]   layer %d kind %d: point_test[hist 0] = %d", layer,
                             kinds[layer], heights[layer]);
                walk.push_back(line);
            }
        }
        EXPECT_EQ(probe_log_lines(out, "[TUNWALK]"), walk);
        const std::vector<std::string> zres = {"[ZRES] terrain_collision_zone_resolve call 1 (f4)",
                                               "[ZRES] terrain_collision_zone_resolve call 61 (f7)"};
        EXPECT_EQ(probe_log_lines(out, "[ZRES]"), r.zres ? zres : std::vector<std::string>{});
    }
}

class ProbeVoteChild : public ProbeTest {};

// The marker boxes of the zone cell, then one marker box of each kind alone over the flat
// ground (25000 down to 15000) with probe 0 inside it.
TEST_F(ProbeVoteChild, Markers) {
    if (!test_child()) GTEST_SKIP() << "run by ProbeTest.NoVoteFixCountsTheMarkersOnTerrainAndZones";
    const marker_case cases[] = {{1, 2, 0, 0, 0},     {1, 2, 4000, 0, 0}, {3, 2, 0, 0, 0},
                                 {0, 3, 0, 0, 0},     {2, 2, 11000, 0, 0}, {2, 2, 9000, 0, 0},
                                 {2, 2, 13000, 0, 0}};
    for (const marker_case& c : cases) {
        zone_probe(c.a, c.b, 100, c.y, 100);
        printf("[T] %d,%d y %d: hit %d contact %d\n", c.a, c.b, int(c.y), int(probe(0, PROBE_HIT)),
               int(probe(0, PROBE_CONTACT)));
    }
    for (int32_t surface : {0xFD, 0xFE, 0xFF}) {
        flat_frame(20000, {{25000, 15000, surface}});
        printf("[T] %X alone: hit %d contact %d\n", unsigned(surface), int(probe(0, PROBE_HIT)),
               int(probe(0, PROBE_CONTACT)));
    }
}

// Counted on the terrain and zone counters, a marker no longer opens a hole: inside a
// marker box, or under the ground in one, a probe reads as inside.
TEST_F(ProbeTest, NoVoteFixCountsTheMarkersOnTerrainAndZones) {
    const std::vector<std::string> inside = {
        "[T] 1,2 y 0: hit 1 contact 0",       "[T] 1,2 y 4000: hit 1 contact 4000",
        "[T] 3,2 y 0: hit 1 contact 0",       "[T] 0,3 y 0: hit 1 contact 0",
        "[T] 2,2 y 11000: hit 1 contact 11000", "[T] 2,2 y 9000: hit 1 contact 9000",
        "[T] 2,2 y 13000: hit 1 contact 13000", "[T] FD alone: hit 1 contact 20000",
        "[T] FE alone: hit 1 contact 20000",  "[T] FF alone: hit 1 contact 20000"};
    const struct {
        const char* env;
        std::vector<std::string> lines;
    } rows[] = {{"", {"[T] 1,2 y 0: hit 0 contact -6000", "[T] 1,2 y 4000: hit 0 contact -6000",
                      "[T] 3,2 y 0: hit 0 contact -6000", "[T] 0,3 y 0: hit 1 contact 0",
                      "[T] 2,2 y 11000: hit 0 contact 10000", "[T] 2,2 y 9000: hit 1 contact 9000",
                      "[T] 2,2 y 13000: hit 1 contact 13000", "[T] FD alone: hit 0 contact 10240",
                      "[T] FE alone: hit 0 contact 10240", "[T] FF alone: hit 0 contact 10240"}},
                {"SKYVOLTA_NO_VOTEFIX=", inside},
                {"SKYVOLTA_NO_VOTEFIX=0", inside}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.env);
        std::string out;
        ASSERT_EQ(test_child_run(r.env, "ProbeVoteChild.Markers", &out),
                  0)
            << out;
        EXPECT_EQ(probe_log_lines(out, "[T]"), r.lines);
    }
}

}  // namespace
