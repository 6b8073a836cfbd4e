/*
 * Runs each frame's collision pass unless W_COLLISION_OFF is set, then updates the world stage,
 * walks the probes and tests zones and columns. A hit on the look-ahead probe slows the craft and
 * sets an avoid state. It also points the target attitude along the first direction that a search
 * finds free using probe 0 alone, and may move the craft there. The probe results are then copied
 * into the ground-point and contact tables in a fixed output order. collision_probe_driver_alt
 * turns the craft in widening steps until a point ahead of the nose tests free.
 */
#include "game/world/collision_driver.h"

#include "base/env_switch.h"
#include "board/board_memory.h"
#include "board/fixed_math.h"
#include "board/game_state_ram.h"
#include "board/wram.h"
#include "board/wram_cell.h"
#include "game/services/flight_ram.h"
#include "game/services/terrain_ram.h"
#include "game/world/collision_zones.h"
#include "game/world/probe_collision.h"
#include "game/world/terrain_cells.h"

#include <cstdio>

namespace {

constexpr int32_t FAST_SPEED = 3742;       // above: a contact slows the craft by 1/8
// A stall needs speed at or below 599 and a signed target pitch above 4096. The target pitch then
// drops by 0x4800.
constexpr int32_t STALL_SPEED = 599;
constexpr int32_t STALL_PITCH = 4096;
constexpr int32_t STALL_PITCH_DROP = 0x4800;
constexpr int32_t SEARCH_REACH = 688;      // the look-ahead point ahead of the craft
constexpr int32_t SEARCH_GROWTH = 6144;    // distance added after each pass of the steps
constexpr int32_t FORWARD = 0x10000;
constexpr int32_t SHARP_TURN = 0x2000;
constexpr int32_t RELOCATED_SPEED = 2304;  // 0x900
// Above this speed, an avoid found at distance 0 sets the fast-avoid flag.
constexpr int32_t IMPACT_SPEED = 2987;
// These are the ease-code floors for a plain turn and for the other avoid states, and the
// bank-damping frames set for a non-plain avoid.
constexpr int32_t HOLD_TURN = 56, HOLD_SHARP = 120, TURN_HOLD_FRAMES = 120;
constexpr int32_t AVOID_TURN = 3, AVOID_SHARP = 4, AVOID_STALL = 5;
// Above this, the ground outputs are held near the probe heights.
constexpr int32_t GROUND_HOLD_LIMIT = 20;
constexpr int32_t GROUND_DROP = 2048;
// Tries k give turns of +1024, -1024, +2048, -2048 and so on.
constexpr int32_t ALT_STEP = 1024, ALT_TRIES = 64;
constexpr int32_t COLL_LOG_PERIOD = 60;

// Output order of the probes: top, nose, right wing, left wing, centre.
constexpr int32_t OUTPUT_ORDER[5] = {4, 3, 1, 2, 0};
constexpr int32_t OUTPUT_PROBES = 5;

// This is a long from probe n's fields at the given byte offset.
int32_t probe_long(int32_t n, uint32_t offset) { return w_cell(probe_field(n, offset)); }

// Clamps at 0, so a timer already at 0 stays there.
void count_down(uint32_t w, int32_t by) {
    int32_t v = w_cell(w) - by;
    w_cell_set(w, v < 0 ? 0 : v);
}

// A candidate direction of the search.
struct direction {
    int32_t pitch, heading;
};

// The forward vector turned by a pitch offset, then by the attitude (pitch, heading
// offset, roll): its pitch, and its heading added to `heading`.
direction turned_forward(int32_t pitch_offset, int32_t pitch, int32_t heading_offset, int32_t heading, int32_t roll) {
    // The heading h is taken from the turned vector and then unturned, leaving the vector in the
    // plane of heading 0. The pitch is read from it there and truncated to a signed 16-bit word.
    int32_t x, y, z, x2, y2, z2;
    vec_rotate_phr(0, 0, FORWARD, pitch_offset, 0, 0, &x, &y, &z);
    vec_rotate_hrp(x, y, z, pitch, heading_offset, roll, &x2, &y2, &z2);
    int32_t h = math_atan2(x2, z2);
    vec_rotate_phr(x2, y2, z2, 0, wrap_neg(h), 0, &x, &y, &z);
    int32_t p = int16_t(math_atan2(z, y) + 0x4000);
    return {p, wrap_add(heading, h)};
}

// The target direction turned by a pitch or heading offset.
direction candidate(int32_t pitch_offset, int32_t heading_offset) {
    return turned_forward(pitch_offset, w_cell(W_TARGET_PITCH), heading_offset, w_cell(W_TARGET_HEADING),
                          w_cell(W_TARGET_ROLL));
}

// Probe 0 alone at `reach` along the direction; true when it is free.
bool point_free(direction d, int32_t reach) {
    // Only probe 0's position is set and tested, but the same walk, zone and column stages run as
    // in probe_update. The tested position stays in probe 0 for lookahead_contact to use.
    int32_t x, y, z;
    vec_rotate_rph(0, 0, reach, d.pitch, d.heading, 0, &x, &y, &z);
    uint32_t p = probe_field(0, 0);
    w_cell_set(p + PROBE_POS, wrap_add(w_cell(W_PLAYER_X), x));
    w_cell_set(p + PROBE_POS + 4, wrap_add(w_cell(W_PLAYER_Y), y));
    w_cell_set(p + PROBE_POS + 8, wrap_add(w_cell(W_PLAYER_Z), z));
    probe_walk(0);
    zones_all_test();
    probe_column_classify();
    return probe_long(0, PROBE_HIT) == 0;
}

bool wrtdbg_on() {
    // The environment is read once, at the first call.
    static const bool on = env_present("SKYVOLTA_WRTDBG");
    return on;
}

struct search_result {
    // tried is false only when the step table gave no step at all. distance is the extra reach of
    // the pass that produced dir.
    bool tried;
    direction dir;
    int32_t distance;
};

// Up to LOOKAHEAD_TRIES tries, pass after pass over the step table, each pass further out.
search_result free_direction_search() {
    // The probe count is set to 1 so that the stages used by point_free consider probe 0 alone.
    search_result r{false, {0, 0}, 0};
    w_cell_set(W_PROBE_COUNT, 1);
    probe_layer_steps_reset();
    int32_t tries = 0;
    for (int32_t d = 0;; d = wrap_add(d, SEARCH_GROWTH)) {
        bool pass_tried = false;
        for (int32_t i = 0; i < LOOKAHEAD_STEPS; i++) {
            int32_t s = lookahead_step(i);
            // The comparison is unsigned, so a negative table value also ends the pass.
            if (uint32_t(s) >= uint32_t(LOOKAHEAD_STEP_END)) break;
            // Each step tries pitch +s, pitch -s, heading +s and heading -s in that order.
            const direction offsets[4] = {{s, 0}, {wrap_neg(s), 0}, {0, s}, {0, wrap_neg(s)}};
            for (int k = 0; k < 4; k++) {
                const direction& o = offsets[k];
                r.dir = candidate(o.pitch, o.heading);
                r.distance = d;
                r.tried = pass_tried = true;
                if (wrtdbg_on())
                    fprintf(stderr,
                            "[WRT]   search it=%d dir=%d ridx=%d radius=%d off190=%d dist=%d vec=(%d,%d,%d) "
                            "rot=(%ld,%ld) tgt=(%ld,%ld)\n",
                            tries, k, i, s, SEARCH_REACH, wrap_add(d, SEARCH_REACH), o.pitch, o.heading, 0,
                            long(r.dir.pitch), long(r.dir.heading), long(w_cell(W_TARGET_PITCH)),
                            long(w_cell(W_TARGET_HEADING)));
                // The reach grows by pass: 688, then 6832, then 12976.
                if (point_free(r.dir, wrap_add(d, SEARCH_REACH))) return r;
                if (++tries == LOOKAHEAD_TRIES) {
                    // When the tries run out, the last candidate is returned even though it was
                    // not free, with probe 0's hit cleared.
                    w_cell_set(probe_field(0, PROBE_HIT), 0);
                    return r;
                }
            }
        }
        if (!pass_tried) return r;  // a table with no step gives no try at all
    }
}

void coll_debug(bool ran) {
    static const bool on = env_present("SKYVOLTA_COLLDBG");
    // These counters accumulate across calls and print on every call while the switch is set.
    static uint32_t runs = 0, skipped = 0, zero = 0, nonzero = 0;
    if (!on) return;
    (ran ? runs : skipped)++;
    (probe_long(0, PROBE_HIT) ? nonzero : zero)++;
    if (host_frame % COLL_LOG_PERIOD == 0)
        printf("[COLL] f%u E38=%ld ran=%u probes=%ld px=%ld py=%ld pz=%ld probe=(%ld,%ld,%ld) hit=%ld\n", host_frame,
               long(w_cell(W_COLLISION_OFF)), runs, long(w_cell(W_PROBE_COUNT)), long(w_cell(W_PLAYER_X)),
               long(w_cell(W_PLAYER_Y)), long(w_cell(W_PLAYER_Z)), long(probe_long(0, PROBE_POS)),
               long(probe_long(0, PROBE_POS + 4)), long(probe_long(0, PROBE_POS + 8)),
               long(probe_long(0, PROBE_HIT)));
    printf("[COLL]   timer W[0x0E44]=%ld  W[0x0E48]=%ld  state=%ld sub=%ld\n", long(w_cell(W_RACE_TIMER)),
           long(w_cell(W_RACE_TIMER_SHOWN)), long(w_cell(W_GAME_STATE)), long(w_cell(W_GAME_SUB_STATE)));
    printf("[COLL]   W[0x1324]: zero=%u nonzero=%u\n", zero, nonzero);
}

}  // namespace

void probe_update() {
    // The stages run in this order because each one reads what the previous one left in the probe
    // fields.
    probe_layer_steps_reset();
    probe_positions_update();
    for (int32_t n = 0; n < PROBE_COUNT; n++) probe_walk(n);
    zones_all_test();
    probe_column_classify();
    probe_surface_shift();
    terrain_collision_zone_resolve();
    probe_edge_flags();
}

void collision_update() {
    if (w_cell(W_COLLISION_OFF) != 0) {
        coll_debug(false);
        return;
    }
    world_stage_update();
    // The probes must be updated before lookahead_contact reads the look-ahead hit, and before the
    // two copies read the probe fields.
    probe_update();
    lookahead_contact();
    probe_ground_outputs();
    probe_contact_copy();
    coll_debug(true);
}

void lookahead_contact() {
    // The flags are cleared and the timers counted down every frame, even when there is no
    // contact.
    w_cell_set(W_PLAYER_SPEED_COPY, w_cell(W_PLAYER_SPEED));
    w_cell_set(W_LOOKAHEAD_IMPACT, 0);
    w_cell_set(W_LOOKAHEAD_FAST_AVOID, 0);
    int32_t ease_step = 1;
    if (w_cell(W_AVOID_STATE) != 0) {
        // While avoiding, the ease code counts down faster as the heading lag grows. For example,
        // a lag of 0x4000 gives a step of 2; any lag below 0x4000 gives 1.
        int32_t lag = wrap_abs(int16_t(wrap_sub(w_cell(W_TARGET_HEADING), w_cell(W_EASED_HEADING)))) >> 13;
        ease_step = lag > 1 ? lag : 1;
    }
    count_down(W_EASE_CODE, ease_step);
    count_down(W_THRUST_OFF_TIMER, 1);
    count_down(W_BANK_DAMPING_TIMER, 1);
    count_down(W_LOOKAHEAD_GROUND_HOLD, 1);
    if (probe_long(PROBE_LOOKAHEAD, PROBE_HIT) == 0) return;

    if (wrtdbg_on())
        fprintf(stderr, "[WRT] f%u look-ahead contact: player=(%ld,%ld,%ld) spd=%ld pitch=%ld hdg=%ld tgtpitch=%ld "
                "tgthdg=%ld\n", host_frame, long(w_cell(W_PLAYER_X)), long(w_cell(W_PLAYER_Y)),
                long(w_cell(W_PLAYER_Z)), long(w_cell(W_PLAYER_SPEED)), long(w_cell(W_PLAYER_PITCH)),
                long(w_cell(W_PLAYER_HEADING)), long(w_cell(W_TARGET_PITCH)), long(w_cell(W_TARGET_HEADING)));
    int32_t speed = w_cell(W_PLAYER_SPEED);
    // For example, a speed of 4000 becomes 3500; speeds at or below 3742 stay as they are.
    if (speed > FAST_SPEED) speed -= speed >> 3;
    w_cell_set(W_PLAYER_SPEED, speed);
    bool stall = speed <= STALL_SPEED && int16_t(w_cell(W_TARGET_PITCH)) > STALL_PITCH;
    if (stall) w_cell_set(W_TARGET_PITCH, wrap_sub(w_cell(W_TARGET_PITCH), STALL_PITCH_DROP));

    int32_t old_heading = w_cell(W_TARGET_HEADING);
    search_result found = free_direction_search();
    // When the table gives no step, the speed cut and the stall drop stay, but the avoid state is
    // not set.
    if (!found.tried) return;

    int32_t hold = HOLD_SHARP, state;
    // Both headings are cast to signed 16-bit words before they are subtracted. A difference
    // beyond 0x2000 either way counts as a sharp turn.
    int32_t turn = int32_t(int16_t(old_heading)) - int32_t(int16_t(found.dir.heading));
    if (stall) {
        state = AVOID_STALL;
    } else if (turn < -SHARP_TURN || turn > SHARP_TURN) {
        state = AVOID_SHARP;
    } else {
        state = AVOID_TURN;
        hold = HOLD_TURN;
    }
    if (state != AVOID_TURN) w_cell_set(W_BANK_DAMPING_TIMER, TURN_HOLD_FRAMES);
    w_cell_set(W_AVOID_STATE, state);
    w_cell_set(W_TARGET_ROLL, 0);
    w_cell_set(W_TARGET_PITCH, found.dir.pitch);
    w_cell_set(W_TARGET_HEADING, found.dir.heading);
    // A direction found beyond the first pass moves the craft to the last point tested by probe 0
    // and sets a fixed speed.
    if (found.distance > 0) {
        w_cell_set(W_PLAYER_SPEED, RELOCATED_SPEED);
        uint32_t p = probe_field(0, 0);
        w_cell_set(W_PLAYER_X, w_cell(p + PROBE_POS));
        w_cell_set(W_PLAYER_Y, w_cell(p + PROBE_POS + 4));
        w_cell_set(W_PLAYER_Z, w_cell(p + PROBE_POS + 8));
    } else if (speed > IMPACT_SPEED) {
        w_cell_set(W_LOOKAHEAD_FAST_AVOID, 1);
    }
    // The ease code is only raised to the hold value, never lowered.
    if (w_cell(W_EASE_CODE) < hold) w_cell_set(W_EASE_CODE, hold);
}

void probe_ground_outputs() {
    // While held, probe 3's contact is its own height, and probes 0 to 2 are kept no more than
    // 2048 below their heights.
    bool held = w_cell(W_LOOKAHEAD_GROUND_HOLD) > GROUND_HOLD_LIMIT;
    for (int32_t i = 0; i < OUTPUT_PROBES; i++) {
        int32_t n = OUTPUT_ORDER[i], y = probe_long(n, PROBE_POS + 4), contact = probe_long(n, PROBE_CONTACT);
        if (held && n == 3) contact = y;
        if (held && n <= 2 && contact < wrap_sub(y, GROUND_DROP)) contact = wrap_sub(y, GROUND_DROP);
        // Each output takes 12 bytes, in OUTPUT_ORDER: the x offset, the z offset and the contact
        // height.
        uint32_t at = W_GROUND_POINTS + 12 * uint32_t(i);
        w_cell_set(at, probe_long(n, PROBE_OFFSET));
        w_cell_set(at + 4, probe_long(n, PROBE_OFFSET + 8));
        w_cell_set(at + 8, contact);
    }
}

void probe_contact_copy() {
    // Here the third long is the y offset, where probe_ground_outputs writes the contact height.
    for (int32_t i = 0; i < OUTPUT_PROBES; i++) {
        int32_t n = OUTPUT_ORDER[i];
        uint32_t at = W_CONTACT_COPY + 12 * uint32_t(i);
        w_cell_set(at, probe_long(n, PROBE_OFFSET));
        w_cell_set(at + 4, probe_long(n, PROBE_OFFSET + 8));
        w_cell_set(at + 8, probe_long(n, PROBE_OFFSET + 4));
    }
    // Hits and surfaces are stored in probe-number order, not in output order.
    for (int32_t n = 0; n < OUTPUT_PROBES; n++) {
        w_cell_set(W_CONTACT_HITS + 4 * uint32_t(n), probe_long(n, PROBE_HIT));
        w_cell_set(W_CONTACT_SURFACES + 4 * uint32_t(n), probe_long(n, PROBE_SURFACE));
    }
}

// The board turns until a try is free; ALT_TRIES (half a turn each way) bounds it.
void collision_probe_driver_alt() {
    // The attitude is read once, so every try turns from the attitude the craft had at the start.
    int32_t pitch = w_cell(W_PLAYER_PITCH), heading = w_cell(W_PLAYER_HEADING), roll = w_cell(W_PLAYER_ROLL);
    for (int32_t k = 0; k < ALT_TRIES && probe_long(PROBE_NOSE, PROBE_HIT) != 0; k++) {
        int32_t turn = (k / 2 + 1) * ALT_STEP * (k % 2 ? -1 : 1);
        // Each try sets the probe count to 1 again before probe 0 is tested alone.
        w_cell_set(W_PROBE_COUNT, 1);
        direction d = turned_forward(0, pitch, turn, heading, roll);
        if (!point_free(d, SEARCH_REACH)) continue;
        w_cell_set(W_PLAYER_PITCH, d.pitch);
        w_cell_set(W_PLAYER_HEADING, d.heading);
        // The roll is cleared and all probes are updated again for the new attitude.
        w_cell_set(W_PLAYER_ROLL, 0);
        probe_update();
        return;
    }
}
