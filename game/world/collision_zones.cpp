/*
 * Tests collision probes against zone boxes for the player's cell: first the static zone records
 * listed in the course's zone table, then dynamic zones built from animated object slots.
 * zone_link_update copies each slot's position, heading and size into the W_SUBPART cells and sets
 * their count, and zones_all_test later reads those cells through dynamic_zone, so the link update
 * must run first for the dynamic zones to be current. Each zone goes through zone_hit_test: a
 * coarse box check with probe 0, then an exact check per probe, then zone_heights gives the top
 * and bottom handed to probe_column_zone_pair.
 */
#include "game/world/collision_zones.h"

#include "base/env_switch.h"
#include "board/board_memory.h"
#include "board/fixed_math.h"
#include "board/wram.h"
#include "board/wram_cell.h"
#include "game/services/flight_ram.h"
#include "game/services/terrain_ram.h"
#include "game/world/probe_collision.h"
#include "game/world/terrain_cells.h"

#include <cstdio>
#include <cstring>
#include <utility>

namespace {

// Caps the record walk so that a list whose reader never fails stops after this many records.
constexpr int32_t ZONE_RECORDS = 4096;
// Compared unsigned in zones_all_test, so a sum that wraps negative counts as out of reach.
constexpr int32_t DYNAMIC_REACH = 44999;     // |dx| + |dz| to the player
constexpr int32_t DYNAMIC_COARSE_MARGIN = 2992;
constexpr int32_t DYNAMIC_SURFACE = 1;
constexpr int32_t SHEAR_SCALE = 8;           // table word to shear factor (1/4096)
constexpr int32_t SHEAR_SHIFT = 12;
constexpr int32_t SLOPE_SHIFT = 9;
constexpr int32_t FIRST_ZONE_SLOT = 8;
constexpr int32_t ZONE_SLOTS_COURSE0 = 7, ZONE_SLOTS_OTHER = 4;
constexpr int32_t SLOT_Y_LIFT = 1459;
constexpr uint32_t SLOT_X = 0x00, SLOT_Y = 0x04, SLOT_Z = 0x08, SLOT_HEADING = 0x0E, SLOT_KIND = 0x44,
                   SLOT_STATE = 0x48;

int32_t probe_long(int32_t n, uint32_t offset) { return w_cell(probe_field(n, offset)); }

// The slope is in 1/512 units of the absolute offset: a = -1024, slope = 256 gives 1024 * 256 >> 9
// = 512.
int32_t sloped(int32_t a, int32_t slope) { return wrap_mul(wrap_abs(a), slope) >> SLOPE_SHIFT; }

// Shear offsets of a probe and whether it lies in the box of the given halves.
struct box_place {
    // dx is the probe's x offset from the zone and e its z offset; t and u are the shear's shifts
    // of the length and width centres, from the x and z offsets.
    int32_t dx, e, t, u;
};
box_place place_of(const zone_record& z, int32_t n) {
    int32_t dx = wrap_sub(probe_long(n, PROBE_POS), z.x);
    int32_t dz = wrap_sub(z.z, probe_long(n, PROBE_POS + 8));
    // e is the negated z difference, so both dx and e run probe minus zone; with shear 2048 (one
    // half), dx = 1000 gives t = 500.
    return {dx, wrap_neg(dz), wrap_mul(z.shear, dx) >> SHEAR_SHIFT, wrap_mul(z.shear, dz) >> SHEAR_SHIFT};
}
bool in_box(const box_place& p, int32_t half_length, int32_t half_width) {
    // The box is sheared: the length test is centred on t, not 0, and the width test on u. The
    // comparisons are strict, so a probe exactly on an edge is outside. With shear 0 it is just
    // |e| < half_length and |dx| < half_width.
    return wrap_sub(p.t, half_length) < p.e && p.e < wrap_add(p.t, half_length) && wrap_sub(p.u, half_width) < p.dx &&
           p.dx < wrap_add(p.u, half_width);
}

// Top and bottom of the zone above its base height at the probe's place.
void zone_heights(const zone_record& z, const box_place& p, int32_t* top, int32_t* bottom) {
    // Distance from the edge chosen by the selector bits, which types 1, 4, 5 and the default case
    // use as their slope run.
    int32_t a = zone_axis_select(z, p.t, p.u, p.e, p.dx);
    int32_t raised = wrap_add(z.top, sloped(a, z.slope));
    *bottom = 0;
    switch (z.type) {
    case 0:
        *top = z.top;
        break;
    case 2: {
        // Selector values 2 and 3 slope across the width (u - dx), 0 and 1 along the length (t -
        // e), whichever edge bit 0 picks.
        int32_t a2 = (z.selector & 3) >= 2 ? wrap_sub(p.u, p.dx) : wrap_sub(p.t, p.e);
        *top = wrap_add(z.top, sloped(a2, z.slope));
        break;
    }
    case 3: {
        int32_t pp = wrap_sub(p.dx, p.u), q = wrap_sub(p.e, p.t);
        // For selectors 0 and 1 the two slopes change axes, so slope always applies to the
        // selected axis and slope2 to the other.
        if ((z.selector & 3) < 2) std::swap(pp, q);
        int32_t first = wrap_add(z.top, sloped(pp, z.slope)), second = wrap_add(z.top, sloped(q, z.slope2));
        *top = first < second ? first : second;
        break;
    }
    case 4:
        *top = raised;
        *bottom = wrap_add(z.slope2 * 16, sloped(a, z.slope));
        break;
    case 5:
        *top = raised;
        *bottom = wrap_add(sloped(a, z.slope2), z.bottom_base * 16);
        break;
    default:
        *top = raised;
        break;
    }
}

// A dynamic zone as a type-0 record: its heading folded into a quarter turn (the half
// sizes swapped for odd quarters) and the halves widened to the box's reach.
zone_record dynamic_zone(int32_t k) {
    zone_record z{};
    z.surface = DYNAMIC_SURFACE;
    z.x = w_cell(W_SUBPART_X + 4 * uint32_t(k));
    z.y = w_cell(W_SUBPART_Y + 4 * uint32_t(k));
    z.z = w_cell(W_SUBPART_Z + 4 * uint32_t(k));
    z.top = w_cell(W_SUBPART_TOP + 4 * uint32_t(k));
    int32_t heading = w_cell(W_SUBPART_ANGLE + 4 * uint32_t(k)) & 0xFFFF;
    // Only bit 14 of the heading reaches the swap below; bit 15 is masked off by the fold and
    // changes nothing here.
    int32_t folded = heading & 0x3FFF;
    int32_t halves[2] = {w_cell(W_SUBPART_SIZE + 4 * uint32_t(k)), w_cell(W_SUBPART_HALF_B + 4 * uint32_t(k))};
    if ((heading >> 14) & 1) std::swap(halves[0], halves[1]);
    int32_t table = shear_word(folded), sine = wrap_abs(math_sin(folded)), cosine = math_cos(folded);
    z.shear = table * SHEAR_SCALE;
    for (int32_t& h : halves)
        h = wrap_add(wrap_mul(h, cosine) >> 15, wrap_mul(wrap_mul(h, sine) >> 15, wrap_abs(table)) >> SLOPE_SHIFT);
    z.half_length = halves[0];
    z.half_width = halves[1];
    // The coarse halves add a fixed margin for the single probe-0 check in zone_hit_test.
    z.coarse_length = wrap_add(halves[0], DYNAMIC_COARSE_MARGIN);
    z.coarse_width = wrap_add(halves[1], DYNAMIC_COARSE_MARGIN);
    return z;
}

// The dynamic zones and the slots they came from (SKYVOLTA_ZONEDBG, once).
void zones_dump(int32_t count) {
    fprintf(stderr, "[ZONES] n=%d\n", count);
    // First the raw animated slots, then the W_SUBPART cells built from them, so the two can be
    // compared line by line.
    for (int32_t k = 0; k < count; k++) {
        uint32_t slot = animated_slot(FIRST_ZONE_SLOT + k);
        fprintf(stderr, "   rec%d @0x%04X: x=%-12d y=%-12d z=%-12d f0c=%08X f44=%08X f48=%08X\n", k, slot,
                w_cell(slot + SLOT_X), w_cell(slot + SLOT_Y), w_cell(slot + SLOT_Z), uint32_t(w_cell(slot + 0x0C)),
                uint32_t(w_cell(slot + SLOT_KIND)), uint32_t(w_cell(slot + SLOT_STATE)));
    }
    for (int32_t k = 0; k < count; k++) {
        uint32_t at = 4 * uint32_t(k);
        fprintf(stderr, "  %d  xyz=(%d,%d,%d) hdg=%d  ext=(%d,%d,%d)\n", k, w_cell(W_SUBPART_X + at),
                w_cell(W_SUBPART_Y + at), w_cell(W_SUBPART_Z + at), w_cell(W_SUBPART_ANGLE + at),
                w_cell(W_SUBPART_SIZE + at), w_cell(W_SUBPART_HALF_B + at), w_cell(W_SUBPART_TOP + at));
    }
}

}  // namespace

int32_t zone_axis_select(const zone_record& z, int32_t t, int32_t u, int32_t e, int32_t dx) {
    switch (z.selector & 3) {
    // Selector bits: 0 and 1 measure e from the far and near length edges (t ± half_length), 2 and
    // 3 measure dx from the width edges; selector 0 with t = 0, half_length 100, e = 40 gives 60.
    case 0: return wrap_sub(wrap_add(t, z.half_length), e);
    case 1: return wrap_sub(wrap_sub(t, z.half_length), e);
    case 2: return wrap_sub(wrap_add(u, z.half_width), dx);
    default: return wrap_sub(wrap_sub(u, z.half_width), dx);
    }
}

void zone_hit_test(const zone_record& z) {
    // Only probe 0 is tested against the coarse box; if it is outside, no probe is tested against
    // this zone.
    if (!in_box(place_of(z, 0), z.coarse_length, z.coarse_width)) return;
    for (int32_t n = 0; n < probes_in_use(); n++) {
        box_place p = place_of(z, n);
        if (!in_box(p, z.half_length, z.half_width)) continue;
        int32_t top, bottom;
        zone_heights(z, p, &top, &bottom);
        // Heights from zone_heights are relative to the zone's base y and are moved to world
        // height here.
        probe_column_zone_pair(n, wrap_add(top, z.y), wrap_add(bottom, z.y), z.surface);
    }
}

void zones_all_test() {
    // Read once on the first call; later changes to the environment have no effect.
    static const bool off = env_present("SKYVOLTA_NO_ZONES");
    if (off) return;
    uint32_t list = cell_zone_list(course_table(TABLE_ZONES), w_cell(W_PLAYER_CELL));
    // A zero list means the player's cell has no static zones, and the dynamic zones are skipped
    // too.
    if (list == 0) return;
    zone_record z;
    for (int32_t i = 0; i < ZONE_RECORDS && zone_record_read(list, &z); i++) {
        zone_hit_test(z);
        // Records have their own lengths, read by zone_record_read; the walk stops at the first
        // failed read or the cap.
        list += z.length;
    }
    int32_t count = w_cell(W_SUBPART_COUNT);
    // The stored count is held to 0..SUBPART_SLOTS so a bad value cannot index past the cell
    // arrays.
    count = count < 0 ? 0 : count > SUBPART_SLOTS ? SUBPART_SLOTS : count;
    int32_t px = w_cell(W_PLAYER_X), pz = w_cell(W_PLAYER_Z);
    for (int32_t k = 0; k < count; k++) {
        // Manhattan distance from the player; a zone at dx = 30000, dz = -20000 gives 50000 and is
        // skipped.
        int32_t reach = wrap_add(wrap_abs(wrap_sub(w_cell(W_SUBPART_X + 4 * uint32_t(k)), px)),
                                 wrap_abs(wrap_sub(w_cell(W_SUBPART_Z + 4 * uint32_t(k)), pz)));
        if (uint32_t(reach) > uint32_t(DYNAMIC_REACH)) continue;
        zone_hit_test(dynamic_zone(k));
    }
}

void zone_link_update() {
    // A level switch: set to "0" it is off, set to anything else (empty included) on.
    static const char* level = env_text("SKYVOLTA_ZONEDBG");
    static const bool log = level && strcmp(level, "0") != 0;
    // Counts every call so the first four log lines and the one dump at call 31 happen once per
    // run.
    static int calls = 0;
    calls++;
    if (log && calls <= 4) fprintf(stderr, "[CGU] f=%d course=%d\n", int(host_frame), int(w_cell(W_COURSE_NUMBER)));
    // Course 0 links seven slots, other courses four.
    int32_t slots = w_cell(W_COURSE_NUMBER) == 0 ? ZONE_SLOTS_COURSE0 : ZONE_SLOTS_OTHER;
    int32_t k = 0;
    for (; k < slots; k++) {
        uint32_t slot = animated_slot(FIRST_ZONE_SLOT + k);
        // The first slot with a negative state word ends the list; any linked slots after it are
        // not copied that frame.
        if (w_word(slot + SLOT_STATE) < 0) break;
        uint32_t at = 4 * uint32_t(k);
        w_cell_set(W_SUBPART_X + at, w_cell(slot + SLOT_X));
        w_cell_set(W_SUBPART_Y + at, wrap_sub(w_cell(slot + SLOT_Y), SLOT_Y_LIFT));
        w_cell_set(W_SUBPART_Z + at, w_cell(slot + SLOT_Z));
        // The slot heading is negated and scaled by 4 into the angle units that dynamic_zone
        // folds.
        w_cell_set(W_SUBPART_ANGLE + at, -int32_t(w_word(slot + SLOT_HEADING)) * 4);
        int32_t size[3];
        // When no size is known for the slot's kind, the size cells keep whatever they held
        // before.
        if (dynamic_zone_size(w_word(slot + SLOT_KIND), size)) {
            w_cell_set(W_SUBPART_SIZE + at, size[0]);
            w_cell_set(W_SUBPART_HALF_B + at, size[1]);
            w_cell_set(W_SUBPART_TOP + at, size[2]);
        }
    }
    w_cell_set(W_SUBPART_COUNT, k);
    if (log && calls == 31) zones_dump(k);
}
