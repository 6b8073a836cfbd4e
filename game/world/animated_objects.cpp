/*
 * Runs scripted animated objects held in fixed slots of work RAM, from spawn to drawing. A spawn
 * reads a record from the bus, checks its conditions against the spawner words, and sets the
 * slot's origin, pose and banks. Each script entry is either an opcode, whose operand is the next
 * entry, or a frame count for a move toward the following entry. Each frame
 * animated_objects_step_all advances every live script, and animated_objects_render_all emits
 * display-list words for live objects in near chunks. Rendering sets the marked bit that
 * keep_alive and step_all use to decide which slots stay live.
 */
#include "game/world/animated_objects.h"

#include "board/board_memory.h"
#include "board/bus.h"
#include "board/display_list.h"
#include "board/dspram.h"
#include "board/fixed_math.h"
#include "board/inputs.h"
#include "board/wram.h"
#include "board/wram_cell.h"
#include "game/services/animated_objects_ram.h"
#include "game/services/flight_ram.h"
#include "game/services/gameplay_ram.h"
#include "game/services/sound_commands.h"
#include "game/services/terrain_ram.h"
#include "game/world/collision_zones.h"
#include "game/world/list_room.h"
#include "game/world/object_figures.h"
#include "game/world/object_switches.h"

#include <cstdio>
#include <cstdlib>

// Counts script cursors found outside the script area; only the first one is printed.
uint32_t animated_cursor_reports = 0;
// Counts render passes cut short for lack of display-list room; only the first one is printed.
uint32_t animated_guard_count = 0;

namespace {

// A control word in this range is an opcode, and the entry after it holds its operand. Read as
// signed 16-bit words, all of them are negative, so a run carries on past them unless an opcode
// stores a count of its own.
constexpr uint32_t OP_BANK_B_TOGGLE = 0x82F3, OP_MODEL_WORD = 0x82F4, OP_NOTHING = 0x82F5, OP_LOOP_MARK = 0x82F6,
                   OP_LOOP = 0x82F7, OP_SOUND = 0x82F8, OP_BANK_B = 0x82F9, OP_BANK_A = 0x82FA, OP_MODEL = 0x82FB,
                   OP_HIDE = 0x82FC, OP_SPAWN = 0x82FD, OP_TELEPORT = 0x82FE, OP_JUMP = 0x82FF, OP_END = 0x8300;
// Record addresses are kept at or below ROM_END - SPAWN_RECORD_BYTES, so reading a whole record
// never passes this bound.
constexpr uint32_t ROM_END = 0x400000;
constexpr int32_t FACING_WINDOW = 0x2FFF;   // ((facing - heading - 2049) & 0x3FFF) at least this
constexpr int32_t FACING_OFFSET = 2049;
constexpr uint32_t DRAW_ROOM = 256;          // bytes an object may need before the buffer end
// Active-slot counts are logged once every LOG_PERIOD render calls.
constexpr int32_t LOG_PERIOD = 120;
constexpr int32_t SPAWN_LOG_LINES = 40, SPAWN_LINES = 24, RECORD_DUMP_CALLS = 3;
constexpr int32_t OBJECT_FLAGS = 4;
// full_rotation_entry builds the camera rotation in node 2 and the object in node 3, then composes
// node 3 with node 2.
constexpr int32_t CAMERA_NODE = 2, OBJECT_NODE = 3;
constexpr int32_t NEAR_CHUNKS = 10;          // chunk slot entries 0..9 draw their objects
constexpr int32_t FIRST_RECORD_SLOT = 8;
constexpr int32_t CLOSE_Z = 8191;            // the z distance and height band of the dump's bank B

// The address of the first of count consecutive spawn records, and the period in play frames from
// which the preroll phase is taken.
struct course_spawn {
    uint32_t first;
    int32_t count, period;
};
// The fixed objects of courses 0 and 2, pre-rolled to the play frames.
constexpr course_spawn COURSE0_SPAWNS[] = {{0xB5D8C, 3, 4271}, {0xB5DE0, 4, 3837}};
constexpr course_spawn COURSE2_SPAWNS[] = {{0xB5E50, 4, 4679}, {0xB3084, 1, 1380}};

// Decoded from byte offsets 0 to 19 of an entry: three position longs, three angle words and the
// control word.
struct script_entry {
    int32_t x, y, z;
    int32_t angle[3];
    uint32_t control;
};

// Both bounds are inclusive. Callers pass 64-bit sums so that an address computed past 32 bits
// cannot wrap back into range.
bool script_address_ok(int64_t address) {
    return address >= SCRIPT_FIRST && address <= SCRIPT_LAST;
}

// The entry at a checked script address.
script_entry entry_at(uint32_t a) {
    // The angles are sign-extended but the control word is not, so callers cast it to int16_t when
    // they need a signed count.
    return {bus_read32(a),
            bus_read32(a + 4),
            bus_read32(a + 8),
            {int16_t(bus_read16(a + 12)), int16_t(bus_read16(a + 14)), int16_t(bus_read16(a + 16))},
            uint32_t(bus_read16(a + 18))};
}

// There are fourteen opcodes, from 0x82F3 to 0x8300 inclusive.
bool is_opcode(uint32_t w) {
    return w >= OP_BANK_B_TOGGLE && w <= OP_END;
}

// s is a slot index and f a byte offset inside the slot. The word forms and long forms share one
// slot layout.
int32_t field(int32_t s, uint32_t f) {
    return w_word(animated_slot(s) + f);
}
void field_put(int32_t s, uint32_t f, int32_t v) {
    w_word_set(animated_slot(s) + f, v);
}
int32_t field_long(int32_t s, uint32_t f) {
    return wram_long(animated_slot(s) + f);
}
void field_long_put(int32_t s, uint32_t f, int32_t v) {
    wram_long_set(animated_slot(s) + f, v);
}
// The state is zero-extended to 16 bits so that flag tests and the AO_FREE comparison never see
// sign bits.
uint32_t state_of(int32_t s) {
    return uint32_t(uint16_t(w_word(animated_slot(s) + AO_STATE)));
}
void state_put(int32_t s, uint32_t v) {
    w_word_set(animated_slot(s) + AO_STATE, v);
}

bool live(int32_t s) {
    return state_of(s) < AO_FREE;
}

// Each caller frees a slot that was live, so W_AO_LIVE keeps pace with the increments made in
// animated_object_spawn.
void slot_free(int32_t s) {
    state_put(s, AO_FREE);
    w_word_set(W_AO_LIVE, w_word(W_AO_LIVE) - 1);
}

// Sine and cosine of a 14-bit angle word.
int32_t sin14(int32_t a) {
    // The mask and the shift of 2 bring a 14-bit angle to math_sin's scale. For example, 0x1000, a
    // quarter of 0x4000, becomes 0x4000.
    return math_sin((a & 0x3FFF) << 2);
}
int32_t cos14(int32_t a) {
    return math_cos((a & 0x3FFF) << 2);
}
int32_t q15(int32_t v, int32_t k) {
    // This scales by a sine or cosine of magnitude 0x8000. For example, q15(1000, 0x4000) = 500.
    return wrap_mul(v, k) >> 15;
}

// The cell word of a position: column + 8 x row, truncating.
int32_t cell_of(int32_t x, int32_t z) {
    // Division truncates toward zero, so coordinates from -CELL_SIZE + 1 to -1 fall in column or
    // row 0 just as small positive ones do.
    return wrap_add(x / CELL_SIZE, wrap_mul(CELL_COLUMNS, z / CELL_SIZE));
}

int32_t player_cell_word() {
    // spawner_take_player copies W_PLAYER_CELL here at the end of every step pass.
    return w_word(W_SPAWNER_TILT2 + 2);
}

// The chunk slot entry of a cell word; a cell off the grid counts as not visible.
int32_t chunk_entry(int32_t cell) {
    // The byte is sign-extended, so entries with the top bit set also count as not visible.
    if (cell < 0 || cell >= CELL_COUNT) return -1;
    return int8_t(w_cell_byte(W_CHUNK_SLOTS + uint32_t(cell)));
}

bool near_chunk(int32_t cell) {
    int32_t e = chunk_entry(cell);
    return e >= 0 && e < NEAR_CHUNKS;
}

// The object's frame: 0 for one frame or none, 3 bits for eight, else a signed
// remainder of the count word.
int32_t animation_frame(int32_t s) {
    // frame_shift keeps the shift within 0 to 31. For example, with frames 5, count 13 and shift
    // 1, n = 6 and the frame is 6 % 5 = 1.
    int32_t frames = field(s, AO_FRAMES), n = field(s, AO_COUNT) >> frame_shift(field(s, AO_SHIFT));
    if (frames == 1 || frames == 0) return 0;
    if (frames == 8) return n & 7;
    // A negative n gives a negative remainder, because C++ division truncates toward zero.
    return int32_t(int64_t(n) % frames);
}

// The 11-word model entry: position relative to the camera (y through W 0x1230), the
// pairs of first tilt, heading (own) or the camera-facing pair, second tilt, 4.
void model_entry(int32_t s, int32_t model) {
    // Only y is offset by the train base instead of being made relative to the camera. Words 6 and
    // 7 carry the shared W_OBJECT_HEADING pair unless the object keeps its own heading.
    int32_t words[11] = {model,
                         dl_relative_x(field_long(s, AO_X)),
                         wrap_add(field_long(s, AO_Y), wram_long(W_TRAIN_BASE_Y)),
                         dl_relative_z(field_long(s, AO_Z)),
                         sin14(field(s, AO_TILT)),
                         cos14(field(s, AO_TILT)),
                         wram_long(W_OBJECT_HEADING),
                         wram_long(W_OBJECT_HEADING + 4),
                         sin14(field(s, AO_TILT2)),
                         cos14(field(s, AO_TILT2)),
                         OBJECT_FLAGS};
    if (state_of(s) & AO_OWN_HEADING) {
        words[6] = sin14(field(s, AO_HEADING));
        words[7] = cos14(field(s, AO_HEADING));
    }
    dl_emit(words, 11);
}

// The camera rotation node (once per frame), then the object's node and its model
// drawn through it at the player.
void full_rotation_entry(int32_t s, int32_t model) {
    // The flag is cleared once the node is emitted, so later full-rotation objects in the same
    // pass reuse node 2 as it stands.
    if (w_word(W_OBJECT_CAMERA_FLAG) != 0) {
        int32_t camera = w_word(W_OBJECT_CAMERA_HEADING);
        const int32_t node[11] = {DL_NODE, CAMERA_NODE, 1, 0, 0x7FFF, math_sin(camera), math_cos(camera),
                                  0, 0x7FFF, OBJECT_FLAGS, DL_END};
        dl_emit(node, 11);
        w_word_set(W_OBJECT_CAMERA_FLAG, 0);
    }
    // Node 3 is given the object's three angle pairs and its absolute position. Node 3 is then
    // composed with node 2 into node 3, and the model is drawn through it at the player's
    // camera-relative position.
    const int32_t words[25] = {DL_NODE,
                               OBJECT_NODE,
                               1,
                               sin14(field(s, AO_TILT)),
                               cos14(field(s, AO_TILT)),
                               sin14(field(s, AO_HEADING)),
                               cos14(field(s, AO_HEADING)),
                               sin14(field(s, AO_TILT2)),
                               cos14(field(s, AO_TILT2)),
                               OBJECT_FLAGS,
                               0,
                               field_long(s, AO_X),
                               field_long(s, AO_Y),
                               field_long(s, AO_Z),
                               DL_END,
                               DL_NODE_COMPOSE,
                               OBJECT_NODE,
                               CAMERA_NODE,
                               OBJECT_NODE,
                               DL_NODE_MODEL,
                               model,
                               OBJECT_NODE,
                               dl_relative_x(wram_long(W_PLAYER_X)),
                               dl_relative_y(wram_long(W_PLAYER_Y)),
                               dl_relative_z(wram_long(W_PLAYER_Z))};
    dl_emit(words, 25);
}

// Target pose from the entry at the cursor: relative to the origin and base heading in
// the placement modes, else as it stands.
void target_set(int32_t s, const script_entry& e) {
    uint32_t state = state_of(s);
    // Entry x and z are turned by the base heading: x' = x cos h + z sin h and z' = z cos h - x
    // sin h, and the origin is added. With h = 0, x' and z' are x and z.
    if (state & AO_PLACEMENT) {
        int32_t h = field(s, AO_BASE_HEADING);
        int32_t x = wrap_add(q15(e.x, cos14(h)), q15(e.z, sin14(h)));
        int32_t z = wrap_sub(q15(e.z, cos14(h)), q15(e.x, sin14(h)));
        field_long_put(s, AO_TARGET_X, wrap_add(field_long(s, AO_ORIGIN_X), x));
        // The relative mode keeps the origin's height and ignores the entry's y.
        field_long_put(s, AO_TARGET_Y, state & AO_RELATIVE ? field_long(s, AO_ORIGIN_Y) : e.y);
        field_long_put(s, AO_TARGET_Z, wrap_add(field_long(s, AO_ORIGIN_Z), z));
        field_put(s, AO_TARGET_TILT, e.angle[0]);
        // Only the heading gains the base heading; the two tilts are taken as they stand.
        field_put(s, AO_TARGET_TILT + 2, wrap_add(e.angle[1], h) & 0x3FFF);
        field_put(s, AO_TARGET_TILT + 4, e.angle[2]);
        return;
    }
    field_long_put(s, AO_TARGET_X, e.x);
    field_long_put(s, AO_TARGET_Y, e.y);
    field_long_put(s, AO_TARGET_Z, e.z);
    for (uint32_t k = 0; k < 3; k++) field_put(s, AO_TARGET_TILT + 2 * k, e.angle[k]);
}

// Each angle word brought within half a turn of its target.
void angles_unwrap(int32_t s) {
    for (uint32_t k = 0; k < 3; k++) {
        // For example, with current 100 and target 16000, d = 15900, which exceeds 0x2000. The
        // current becomes 16484, so the step goes -484 instead of +15900.
        int32_t current = field(s, AO_TILT + 2 * k), d = field(s, AO_TARGET_TILT + 2 * k) - current;
        if (d > 0x2000) field_put(s, AO_TILT + 2 * k, current + 0x4000);
        if (d < -0x2000) field_put(s, AO_TILT + 2 * k, current - 0x4000);
    }
}

// current + (target - current) x num / den for the three longs and the three words.
void pose_step(int32_t s, int64_t num, int64_t den) {
    // The products are 64-bit so that (t - c) x num cannot overflow. Division truncates toward
    // zero. With num 1 and den equal to the remaining count, the pose lands exactly on the target:
    // from 0 toward 100 over counts 4, 3, 2, 1 it goes 25, 50, 75, 100.
    for (uint32_t k = 0; k < 3; k++) {
        int64_t c = field_long(s, AO_X + 4 * k), t = field_long(s, AO_TARGET_X + 4 * k);
        // The uint32_t cast wraps the long back to 32 bits.
        field_long_put(s, AO_X + 4 * k, int32_t(uint32_t(c + (t - c) * num / den)));
        int64_t a = field(s, AO_TILT + 2 * k), b = field(s, AO_TARGET_TILT + 2 * k);
        field_put(s, AO_TILT + 2 * k, int32_t(a + (b - a) * num / den));
    }
}

// Absolute placement: the origin and the base heading are not applied.
void pose_take(int32_t s, const script_entry& e) {
    field_long_put(s, AO_X, e.x);
    field_long_put(s, AO_Y, e.y);
    field_long_put(s, AO_Z, e.z);
    for (uint32_t k = 0; k < 3; k++) field_put(s, AO_TILT + 2 * k, e.angle[k]);
}

void cell_update(int32_t s) {
    // Full-rotation objects follow the player's cell, so they are drawn whenever the player's
    // chunk is near.
    int32_t cell = state_of(s) & AO_FULL_ROTATION ? player_cell_word()
                                                   : cell_of(field_long(s, AO_X), field_long(s, AO_Z));
    field_put(s, AO_CELL, cell);
}

// The keep-alive at a count word: 0x1000 stays only after 0x2000, which then tells
// whether the object is chunk-marked or persistent.
uint32_t keep_alive(uint32_t state) {
    // For example, after a spawn the state holds SEEN and KEEP. At a count word while the object
    // is neither marked nor persistent, KEEP stays and SEEN is cleared. At the next such count
    // word KEEP is cleared too, and animated_objects_step_all then frees the slot.
    uint32_t keep = state & AO_SEEN ? AO_KEEP : 0;
    uint32_t seen = state & (AO_MARKED | AO_PERSISTENT) ? AO_SEEN : 0;
    return (state & ~(AO_SEEN | AO_KEEP)) | keep | seen;
}

// The entry g entries after `from`, or 0 when it lies outside the script area.
uint32_t entry_after(uint32_t from, int32_t g) {
    // g may be negative to step backward. The 64-bit sum keeps a far jump from wrapping into the
    // script area. Callers treat 0 as leaving the area.
    int64_t at = int64_t(from) + int64_t(SCRIPT_ENTRY_BYTES) * g;
    return script_address_ok(at) ? uint32_t(at) : 0;
}

void spawn_children(int32_t s, const script_entry& operand) {
    // The spawned records read these spawner words. The tilt word at W_SPAWNER_ANGLES is left as
    // it was, and spawner_take_player overwrites all of them at the end of the step pass.
    wram_long_set(W_SPAWNER_X, field_long(s, AO_X));
    wram_long_set(W_SPAWNER_Y, field_long(s, AO_Y));
    wram_long_set(W_SPAWNER_Z, field_long(s, AO_Z));
    w_word_set(W_SPAWNER_ANGLES + 2, field(s, AO_HEADING));
    // Only the low bytes of operand x and y are used, as signed values. A count of zero or less
    // spawns nothing.
    int32_t first = int8_t(operand.x), count = int8_t(operand.y);
    for (int32_t i = 0; i < count; i++)
        animated_object_spawn(uint32_t(int64_t(ROM_SPAWN_RECORDS) + int64_t(SPAWN_RECORD_BYTES) * (first + i)));
}

enum run_end { RUN_MOVE, RUN_FREED, RUN_LOST };

// The control words from the cursor until a count that is not negative; the cursor
// then names the move's target entry. A run that leaves the script area or passes the
// word limit keeps the cursor it started from.
run_end script_execute(int32_t s) {
    // begin is the cursor the run started from, and it is what OP_LOOP_MARK saves.
    uint32_t begin = uint32_t(field_long(s, AO_CURSOR)), at = begin;
    // SCRIPT_RUN_LIMIT bounds a run whose jumps or loops never reach a count, for example a jump
    // to itself.
    for (int32_t words = 0; words < SCRIPT_RUN_LIMIT; words++) {
        uint32_t w = entry_at(at).control, operand_at = at + SCRIPT_ENTRY_BYTES, next = operand_at;
        if (!script_address_ok(operand_at)) return RUN_LOST;
        script_entry operand = entry_at(operand_at);
        // Each word first clears HIDDEN, so only an OP_HIDE in this same run leaves the object
        // hidden.
        uint32_t state = state_of(s) & ~AO_HIDDEN;
        state_put(s, state);
        // The control word itself becomes the count, so opcodes that do not store a count leave a
        // negative value and the run continues.
        field_put(s, AO_COUNT, int32_t(w));
        switch (w) {
        case OP_BANK_B_TOGGLE:
            field_long_put(s, AO_BANK_B, operand.x);
            // The toggle flips between the two bank-choice rules of animated_object_record_dump.
            state_put(s, state ^ AO_TOGGLE);
            break;
        case OP_MODEL_WORD: {
            // The slot's model number picks a 4-byte entry, and its second word is written. A
            // negative offset is skipped, and wram_word_write drops a write past the end of WRAM.
            int64_t offset = int64_t(W_AO_MODEL_WORDS) + 4 * int64_t(field(s, AO_MODEL));
            if (offset >= 0) wram_word_write(uint32_t(offset + 2), operand.x);
            break;
        }
        case OP_NOTHING: break;
        // The mark is the cursor this run started at, not the marking entry.
        case OP_LOOP_MARK: field_long_put(s, AO_LOOP, int32_t(begin)); break;
        // The operand's control word becomes the count; when it is not negative, the move starts
        // at the loop entry.
        case OP_LOOP:
            field_put(s, AO_COUNT, int32_t(operand.control));
            next = uint32_t(field_long(s, AO_LOOP));
            break;
        case OP_SOUND: sound_play(operand.x); break;
        case OP_BANK_B: field_long_put(s, AO_BANK_B, operand.x); break;
        case OP_BANK_A: field_long_put(s, AO_BANK_A, operand.x); break;
        case OP_MODEL: field_put(s, AO_MODEL, operand.x); break;
        // A hidden count is spent without moving or drawing. SEEN and KEEP are set so the slot
        // survives its next count words.
        case OP_HIDE:
            field_put(s, AO_COUNT, operand.x);
            state_put(s, state | AO_HIDDEN | AO_SEEN | AO_KEEP);
            break;
        case OP_SPAWN: spawn_children(s, operand); break;
        // operand.x counts entries from the operand. The object jumps to that entry's pose, its
        // control word becomes the count, and the move targets the entry after it.
        case OP_TELEPORT: {
            uint32_t to = entry_after(operand_at, operand.x);
            if (to == 0) return RUN_LOST;
            script_entry e = entry_at(to);
            pose_take(s, e);
            field_put(s, AO_COUNT, int32_t(e.control));
            next = to + SCRIPT_ENTRY_BYTES;
            break;
        }
        case OP_JUMP:
            field_put(s, AO_COUNT, int32_t(operand.control));
            next = entry_after(operand_at, operand.x);
            if (next == 0) return RUN_LOST;
            break;
        // RUN_FREED tells animated_object_script_run to stop touching the slot.
        case OP_END: slot_free(s); return RUN_FREED;
        // A plain count word ages the keep-alive bits.
        default: state_put(s, keep_alive(state)); break;
        }
        // The cursor is checked before it is stored, so a lost run leaves the old cursor and count
        // in place, and the next frame tries again from the same place.
        if (!script_address_ok(next)) return RUN_LOST;
        // A non-negative count ends the run, and the cursor then points at the move's target
        // entry.
        if (field(s, AO_COUNT) >= 0) {
            field_long_put(s, AO_CURSOR, int32_t(next));
            return RUN_MOVE;
        }
        at = next;
    }
    return RUN_LOST;
}

// Spawner words: the player's position, its negated attitude as 14-bit words, its cell.
void spawner_take_player() {
    // The player's attitude is negated and shifted right by 2 to give the 14-bit words that sin14
    // and cos14 expect. The cell goes where player_cell_word reads it.
    wram_long_set(W_SPAWNER_X, wram_long(W_PLAYER_X));
    wram_long_set(W_SPAWNER_Y, wram_long(W_PLAYER_Y));
    wram_long_set(W_SPAWNER_Z, wram_long(W_PLAYER_Z));
    w_word_set(W_SPAWNER_ANGLES, wrap_neg(wram_long(W_PLAYER_PITCH)) >> 2);
    w_word_set(W_SPAWNER_ANGLES + 2, wrap_neg(wram_long(W_PLAYER_HEADING)) >> 2);
    w_word_set(W_SPAWNER_TILT2, wrap_neg(wram_long(W_PLAYER_ROLL)) >> 2);
    w_word_set(W_SPAWNER_TILT2 + 2, wram_long(W_PLAYER_CELL));
}

// The record's conditions on the spawner and the player's heading.
bool spawn_conditions(uint32_t r, uint32_t flags, uint32_t script) {
    // The record holds the match word at offset 14, the limit at 16 and the facing word at 24.
    int32_t match = int16_t(bus_read16(r + 14)), limit = bus_read32(r + 16);
    int32_t spawner_y = wram_long(W_SPAWNER_Y);
    if (flags & AO_AT_SQUARE) {
        // The shifts are unsigned, so negative coordinates give large squares. For example, x =
        // 0x18000 and z = 0x10000 give 3 + 24 x 2 = 51.
        uint32_t square = (uint32_t(wram_long(W_SPAWNER_X)) >> 15) + 24 * (uint32_t(wram_long(W_SPAWNER_Z)) >> 15);
        if (int64_t(match) != int64_t(square)) return false;
    }
    if ((flags & AO_AT_PLAYER_CELL) && match != player_cell_word()) return false;
    if (flags & AO_HEIGHT_TEST) {
        if (flags & (AO_RELATIVE | AO_FULL_ROTATION)) {
            // In these modes the spawner's tilt word must have bit 0x2000 set and the spawner must
            // be at or above the limit. Otherwise the first script entry's y must lie within the
            // limit of the spawner's y.
            if ((w_word(W_SPAWNER_ANGLES) & 0x2000) == 0 || spawner_y < limit) return false;
        } else if (std::llabs(int64_t(bus_read32(script + 4)) - spawner_y) > limit) {
            return false;
        }
    }
    int32_t facing = int16_t(bus_read16(r + 24));
    if (facing >= 0) {
        // d reaches FACING_WINDOW only when facing - heading / 4 lies within 2048 either way,
        // modulo 0x4000. For example, 2048 gives d = 0x3FFF and -2048 gives d = 0x2FFF. A negative
        // facing word turns the test off.
        int32_t d = wrap_sub(wrap_sub(facing, wram_long(W_PLAYER_HEADING) >> 2), FACING_OFFSET) & 0x3FFF;
        if (d < FACING_WINDOW) return false;
    }
    return true;
}

// The initial position by placement mode; false when the height test fails.
bool spawn_place(int32_t s, uint32_t flags, const script_entry& first, int32_t limit) {
    // The W_ROTATE_ANGLES heading word must already hold the spawner heading;
    // animated_object_spawn sets it before calling.
    uint32_t slot = animated_slot(s);
    wram_long_set(W_ROTATE_X, first.x);
    wram_long_set(W_ROTATE_Y, first.y);
    wram_long_set(W_ROTATE_Z, first.z);
    if (flags & AO_RELATIVE) {
        // The yaw-only turn is taken off the origin and the full turn with tilt is added, so the
        // origin moves by the difference between the two.
        spawn_offset_rotate_yaw(slot + AO_X);
        for (uint32_t k = 0; k < 3; k++)
            field_long_put(s, AO_ORIGIN_X + 4 * k,
                           wrap_sub(field_long(s, AO_ORIGIN_X + 4 * k), field_long(s, AO_X + 4 * k)));
        w_word_set(W_ROTATE_ANGLES, w_word(W_SPAWNER_ANGLES));
        spawn_offset_rotate(slot + AO_X);
        for (uint32_t k = 0; k < 3; k++)
            field_long_put(s, AO_ORIGIN_X + 4 * k,
                           wrap_add(field_long(s, AO_ORIGIN_X + 4 * k), field_long(s, AO_X + 4 * k)));
        // spawn_offset_rotate leaves the tilted height of the entry, and the spawner's height is
        // added to it.
        field_long_put(s, AO_Y, wrap_add(field_long(s, AO_Y), wram_long(W_SPAWNER_Y)));
        // A false return leaves the slot free, because animated_object_spawn writes the state only
        // after this succeeds.
        if ((flags & AO_HEIGHT_TEST) && field_long(s, AO_Y) < limit) return false;
    } else if (flags & AO_YAW_RELATIVE) {
        spawn_offset_rotate_yaw(slot + AO_X);
        field_long_put(s, AO_Y, first.y);
    } else {
        field_long_put(s, AO_X, first.x);
        field_long_put(s, AO_Y, first.y);
        field_long_put(s, AO_Z, first.z);
    }
    // Placement modes make x and z relative to the origin and add the base heading, keeping it
    // within 14 bits.
    if (flags & AO_PLACEMENT) {
        field_long_put(s, AO_X, wrap_add(field_long(s, AO_X), field_long(s, AO_ORIGIN_X)));
        field_long_put(s, AO_Z, wrap_add(field_long(s, AO_Z), field_long(s, AO_ORIGIN_Z)));
        field_put(s, AO_HEADING, wrap_add(field(s, AO_HEADING), field(s, AO_BASE_HEADING)) & 0x3FFF);
    }
    return true;
}

// Walks the fresh object's script by phase frames: the three bank opcodes act, the
// other opcodes are stepped over, each count is used up while the phase covers it; the
// object is then placed that far into the move it stopped in.
void preroll(int32_t s, int32_t phase) {
    // phase counts frames into the course period. A count is consumed whole while phase covers it.
    uint32_t at = uint32_t(field_long(s, AO_CURSOR));
    for (int32_t words = 0; words < SCRIPT_RUN_LIMIT && script_address_ok(at + SCRIPT_ENTRY_BYTES); words++) {
        script_entry e = entry_at(at);
        uint32_t next = at + SCRIPT_ENTRY_BYTES;
        int32_t c = int16_t(e.control);
        // A negative count is treated as an opcode here, so only positive counts are consumed.
        if (is_opcode(e.control) || c < 0) {
            int32_t operand = entry_at(next).x;
            if (e.control == OP_BANK_A) field_long_put(s, AO_BANK_A, operand);
            if (e.control == OP_BANK_B) field_long_put(s, AO_BANK_B, operand);
            if (e.control == OP_BANK_B_TOGGLE) {
                field_long_put(s, AO_BANK_B, operand);
                state_put(s, state_of(s) ^ AO_TOGGLE);
            }
        } else if (phase >= c) {
            phase -= c;
        } else {
            // Absolute here: the stopped entry and its target as they stand.
            pose_take(s, e);
            field_long_put(s, AO_CURSOR, int32_t(next));
            script_entry t = entry_at(next);
            field_long_put(s, AO_TARGET_X, t.x);
            field_long_put(s, AO_TARGET_Y, t.y);
            field_long_put(s, AO_TARGET_Z, t.z);
            for (uint32_t k = 0; k < 3; k++) field_put(s, AO_TARGET_TILT + 2 * k, t.angle[k]);
            angles_unwrap(s);
            // For example, with counts 30 and 50 and phase 40, the first count leaves phase 10.
            // The object starts at the second entry, moves 10/50 of the way, and has 40 frames
            // left.
            pose_step(s, phase, c);
            field_put(s, AO_COUNT, c - phase);
            // cell_of is used even for full-rotation objects; their cell follows the player after
            // their first script step.
            field_put(s, AO_CELL, cell_of(field_long(s, AO_X), field_long(s, AO_Z)));
            return;
        }
        at = next;
    }
}

template <size_t N>
void course_spawns(const course_spawn (&list)[N]) {
    for (const course_spawn& c : list) animated_objects_spawn_course(c.first, c.count, c.period);
}

}  // namespace

// W_ROTATE_X, Y and Z are turned first by the tilt about the x axis, then by the heading about the
// y axis. The result is written as three longs at out.
void spawn_offset_rotate(uint32_t out) {
    int32_t x = wram_long(W_ROTATE_X), y = wram_long(W_ROTATE_Y), z = wram_long(W_ROTATE_Z);
    int32_t t = w_word(W_ROTATE_ANGLES), h = w_word(W_ROTATE_ANGLES + 2);
    int32_t y1 = wrap_sub(q15(y, cos14(t)), q15(sin14(t), z));
    int32_t z1 = wrap_add(q15(sin14(t), y), q15(z, cos14(t)));
    wram_long_set(out + 8, wrap_sub(q15(z1, cos14(h)), q15(x, sin14(h))));
    wram_long_set(out, wrap_add(q15(z1, sin14(h)), q15(x, cos14(h))));
    wram_long_set(out + 4, y1);
}

// The same heading turn as spawn_offset_rotate but with no tilt. The entry's y is ignored and 0 is
// written in its place.
void spawn_offset_rotate_yaw(uint32_t out) {
    int32_t x = wram_long(W_ROTATE_X), z = wram_long(W_ROTATE_Z), h = w_word(W_ROTATE_ANGLES + 2);
    wram_long_set(out + 8, wrap_sub(q15(z, cos14(h)), q15(x, sin14(h))));
    wram_long_set(out, wrap_add(q15(z, sin14(h)), q15(x, cos14(h))));
    wram_long_set(out + 4, 0);
}

int32_t frame_shift(int32_t s) {
    // Any shift outside 0 to 31 becomes 31, so a shift of an int32_t stays defined.
    return s < 0 || s > 31 ? 31 : s;
}

void wram_word_write(uint32_t offset, int32_t value) {
    // The 64-bit sum keeps an offset near the top of 32 bits from wrapping past the check.
    if (uint64_t(offset) + 2 <= WRAM_SIZE) w_word_set(offset, value);
}

void animated_objects_reset_all() {
    // All slots are freed without slot_free, so the live counter is set to zero directly.
    for (int32_t s = 0; s < ANIMATED_SLOTS; s++) state_put(s, AO_FREE);
    w_word_set(W_AO_LIVE, 0);
    int32_t course = wram_long(W_COURSE_NUMBER);
    if (object_switches.ao_log)
        fprintf(stderr, "[AO] reset_all: course %ld, animobj gate %d\n", long(course), int(object_switches.animated));
    // Course spawns happen only with the animated switch on, and the course 0 and course 2 lists
    // are prerolled to the current play frame.
    if (object_switches.animated) {
        if (course == 0) course_spawns(COURSE0_SPAWNS);
        if (course == 2) course_spawns(COURSE2_SPAWNS);
    }
    for (uint32_t k = 0; k < AO_MODEL_WORDS_CLEARED; k++) w_word_set(W_AO_MODEL_WORDS + 2 * k, 0);
    // Bit 0 comes from the pitch handle, bit 1 from the I/O word and bit 2 from the turn handle,
    // each from its lowest bit.
    int32_t bits =
        (w_cell(W_HANDLE_PITCH) & 1) | (bus_read16(WRAM_BASE + W_IO_VALUE) & 1) << 1 | (w_cell(W_HANDLE_TURN) & 1) << 2;
    w_word_set(W_OBJECT_MODE + 2, bits);
}

void animated_objects_spawn_course(uint32_t first, int32_t count, int32_t period) {
    // A period of zero or less would make the remainder undefined, so nothing is spawned.
    if (period <= 0) return;
    int32_t n = wram_long(W_PLAY_FRAME_COUNTER) % period;
    // The phase is made non-negative. For example, a counter of -5 with period 4271 gives phase
    // 4266.
    int32_t phase = n < 0 ? n + period : n;
    for (int32_t i = 0; i < count; i++) {
        uint32_t r = first + SPAWN_RECORD_BYTES * uint32_t(i);
        if (r > ROM_END - SPAWN_RECORD_BYTES) return;
        int32_t s = int16_t(bus_read16(r + 26));
        // Only a slot that was free and became live is prerolled, so an already-live object is not
        // reset.
        bool was_free = s >= 0 && s < ANIMATED_SLOTS && !live(s);
        animated_object_spawn(r);
        if (was_free && live(s)) preroll(s, phase);
    }
}

void animated_object_spawn(uint32_t r) {
    // These counters limit the log lines; attempts advances only while ao_log is set.
    static int32_t attempts = 0, spawns = 0;
    if (r > ROM_END - SPAWN_RECORD_BYTES) return;
    int32_t s = int16_t(bus_read16(r + 26));
    uint32_t flags = uint32_t(bus_read16(r + 8));
    if (object_switches.ao_log && attempts++ < SPAWN_LOG_LINES)
        fprintf(stderr, "[AO] spawn #%d from ROM 0x%X -> slot %d\n", attempts, r, s);
    uint32_t script = uint32_t(bus_read32(r));
    // A slot out of range or already live, or a script outside the area, refuses the spawn before
    // anything is written.
    if (s < 0 || s >= ANIMATED_SLOTS || live(s) || !script_address_ok(script)) return;
    if (!spawn_conditions(r, flags, script)) return;
    if (object_switches.animated && spawns++ < SPAWN_LINES)
        fprintf(stderr, "[SPAWN] f=%d rec=0x%X slot=%d nb=0x%X script=0x%X flag=%04X\n", int(host_frame), r, s,
                animated_slot(s), script, flags);

    script_entry first = entry_at(script);
    // The loop mark starts at the first entry. Count 0 makes the first animated_object_script_run
    // execute the script at once.
    field_long_put(s, AO_CURSOR, int32_t(script));
    field_long_put(s, AO_LOOP, int32_t(script));
    for (uint32_t k = 0; k < 3; k++) field_put(s, AO_TILT + 2 * k, first.angle[k]);
    field_put(s, AO_COUNT, 0);

    // The origin: lead x speed / 16 ahead of the spawner along its angles.
    wram_long_set(W_ROTATE_X, 0);
    wram_long_set(W_ROTATE_Y, 0);
    // The record word at offset 6 times the player speed, divided by 16, sets how far ahead the
    // origin lies.
    wram_long_set(W_ROTATE_Z, wrap_mul(int16_t(bus_read16(r + 6)), wram_long(W_PLAYER_SPEED)) >> 4);
    w_word_set(W_ROTATE_ANGLES, w_word(W_SPAWNER_ANGLES));          // the tilt
    w_word_set(W_ROTATE_ANGLES + 2, w_word(W_SPAWNER_ANGLES + 2));  // the heading
    spawn_offset_rotate(animated_slot(s) + AO_ORIGIN_X);
    for (uint32_t k = 0; k < 3; k++)
        field_long_put(s, AO_ORIGIN_X + 4 * k,
                       wrap_add(field_long(s, AO_ORIGIN_X + 4 * k), wram_long(W_SPAWNER_X + 4 * k)));
    field_put(s, AO_FIGURE_USED, 0);
    field_put(s, AO_BASE_HEADING, w_word(W_SPAWNER_ANGLES + 2));
    field_put(s, AO_FIGURE_GROUPS, 0);
    // Record offset 16 serves both as the height limit and, with AO_BANK_B_SPAWN, as the initial
    // bank B.
    if (!spawn_place(s, flags, first, bus_read32(r + 16))) return;

    field_put(s, AO_MODEL, int16_t(bus_read16(r + 4)));
    field_put(s, AO_FRAMES, int16_t(bus_read16(r + 10)));
    field_put(s, AO_SHIFT, int16_t(bus_read16(r + 12)));
    field_long_put(s, AO_BANK_A, bus_read32(r + 20));
    field_long_put(s, AO_BANK_B, flags & AO_BANK_B_SPAWN ? bus_read32(r + 16) : 0);
    // The state is written last, so the slot becomes live only when every step above has
    // succeeded. SEEN and KEEP give it two count words before it must be marked.
    state_put(s, flags | AO_SEEN | AO_KEEP);
    cell_update(s);
    w_word_set(W_AO_LIVE, w_word(W_AO_LIVE) + 1);
}

void animated_objects_step_all() {
    // Run order matters: the script can free the slot, and a slot that is neither kept nor
    // persistent is freed after its run.
    for (int32_t s = 0; s < ANIMATED_SLOTS; s++) {
        if (!live(s)) continue;
        animated_object_script_run(s);
        if (!live(s)) continue;
        uint32_t state = state_of(s);
        if ((state & (AO_KEEP | AO_PERSISTENT)) == 0) {
            slot_free(s);
            continue;
        }
        // MARKED is cleared so that only a render during the coming frame can mark the object
        // again.
        state_put(s, state & ~AO_MARKED);
    }
    // The spawner words are refreshed last, so spawns made outside the step pass use the player's
    // pose, while OP_SPAWN inside it uses the object's pose.
    spawner_take_player();
}

int32_t animated_object_script_run(int32_t s) {
    uint32_t cursor = uint32_t(field_long(s, AO_CURSOR));
    // A bad cursor leaves the slot unchanged; the slot is not freed.
    if (!script_address_ok(cursor)) {
        if (animated_cursor_reports++ == 0)
            fprintf(stderr, "[AO] record 0x%X: script cursor 0x%X is not in ROM, skipping\n", animated_slot(s), cursor);
        return field(s, AO_CELL);
    }
    // A move runs until its count reaches 0. For example, a count of 4 steps 1/4, 1/3, 1/2 and
    // 1/1, landing on the target, and the fifth frame executes the script again.
    if (field(s, AO_COUNT) <= 0) {
        run_end end = script_execute(s);
        if (end != RUN_MOVE) return field(s, AO_CELL);
    }
    // The target is set again every frame from the cursor entry, so the origin and base heading
    // apply as they stand.
    target_set(s, entry_at(uint32_t(field_long(s, AO_CURSOR))));
    angles_unwrap(s);
    int32_t count = field(s, AO_COUNT);
    if (state_of(s) & AO_HIDDEN) {
        field_put(s, AO_COUNT, count - 1);
        return field(s, AO_CELL);
    }
    if (count > 0) pose_step(s, 1, count);
    // Objects without their own heading copy the camera heading each frame.
    if ((state_of(s) & AO_OWN_HEADING) == 0) field_put(s, AO_HEADING, w_word(W_OBJECT_CAMERA_HEADING));
    field_put(s, AO_COUNT, count - 1);
    cell_update(s);
    return field(s, AO_CELL);
}

void animated_objects_render_all() {
    static int32_t calls = 0;
    if (!object_switches.animated) return;
    if (object_switches.ao_log && calls++ % LOG_PERIOD == 0) {
        int active = 0;
        for (int32_t s = 0; s < ANIMATED_SLOTS; s++) active += live(s);
        fprintf(stderr, "[AO] render_all f%u: %d of 16 records ACTIVE\n", host_frame, active);
    }
    for (int32_t s = 0; s < ANIMATED_SLOTS; s++) {
        // Room is checked before each slot, so once the buffer is nearly full all later slots are
        // dropped for this frame.
        if (!dl_cursor_room(DRAW_ROOM)) {
            if (animated_guard_count++ == 0)
                fprintf(stderr,
                        "[GUARD] animated_objects_render_all: DSP cursor full -- remaining objects dropped\n");
            return;
        }
        if (!live(s) || !near_chunk(field(s, AO_CELL))) continue;
        // Live objects in near chunks are marked even when hidden, which keeps them alive through
        // keep_alive.
        uint32_t state = state_of(s) | AO_MARKED;
        state_put(s, state);
        if (state & AO_HIDDEN) continue;
        if (state & AO_RIG) {
            // Rig objects write their own packets and move the cursor past them.
            dl_cursor_set(object_figure_packets(s, dl_cursor_get()));
            continue;
        }
        // Frames count down from the last model. For example, model 100 with 4 frames draws 102 at
        // frame 1.
        int32_t model = wrap_sub(wrap_add(field(s, AO_MODEL), field(s, AO_FRAMES)), 1 + animation_frame(s));
        if (state & AO_FULL_ROTATION) {
            full_rotation_entry(s, model);
        } else {
            dl_bank_link(field_long(s, AO_BANK_A));
            model_entry(s, model);
        }
    }
}

void animated_object_record_dump() {
    static int32_t calls = 0;
    // Only slots from FIRST_RECORD_SLOT up are logged, and only during the first three calls.
    if (object_switches.ao_records && calls++ < RECORD_DUMP_CALLS)
        for (int32_t s = FIRST_RECORD_SLOT; s < ANIMATED_SLOTS; s++)
            fprintf(stderr, "[AOREC] slot%2u model=%-5d flags=%04X chunk=%-6d x=%-12d y=%-12d z=%-12d\n",
                    unsigned(s), field(s, AO_MODEL), state_of(s), chunk_entry(field(s, AO_CELL)),
                    field_long(s, AO_X), field_long(s, AO_Y), field_long(s, AO_Z));
    int32_t course = wram_long(W_COURSE_NUMBER);
    for (int32_t s = FIRST_RECORD_SLOT; s < ANIMATED_SLOTS && dl_cursor_room(DRAW_ROOM); s++) {
        if (!live(s) || !near_chunk(field(s, AO_CELL))) continue;
        uint32_t state = state_of(s) | AO_MARKED;
        state_put(s, state);
        // c is the height against the train base, the same y that model_entry draws at.
        int32_t c = wrap_add(field_long(s, AO_Y), wram_long(W_TRAIN_BASE_Y));
        int32_t a = field_long(s, AO_BANK_A), b = field_long(s, AO_BANK_B), bank = a;
        if ((state & AO_TOGGLE) == 0) {
            // Untoggled objects use bank A, with bank B added above height 0.
            if (c > 0) bank = wrap_add(bank, b);
            int32_t grid = wram_long(W_CAMERA_CELL);
            // The extra 4096 applies only on course 2, in camera cells 53 or 61, when the low 16
            // bits of the camera pitch exceed 4096.
            if (c > 0 && course == 2 && (grid == 53 || grid == 61) && uint16_t(wram_long(W_CAMERA_PITCH)) > 4096)
                bank = wrap_add(bank, 4096);
        } else if (c >= 0 || c < -CLOSE_Z) {
            bank = b;
        } else {
            // Toggled objects between heights -8191 and -1 use bank A when close in z or inside a
            // heading window, and bank B otherwise.
            bool close = std::llabs(int64_t(field_long(s, AO_Z)) - wram_long(W_CAMERA_Z)) <= CLOSE_Z;
            int32_t camera = (w_word(W_OBJECT_CAMERA_HEADING) >> 2) & 0x3FFF;
            // The heading is turned half a turn and compared with the camera heading. For example,
            // heading 0 against camera 0x2000 gives rel 0, which is inside the window.
            int32_t rel = std::abs(((field(s, AO_HEADING) + 0x2000) & 0x3FFF) - camera);
            bool other = course != 0;
            bool window = rel < (other ? 768 : 1024) || rel > (other ? 0x3D00 : 15360) ||
                          (rel > (other ? 7424 : 7168) && rel < (other ? 8960 : 9216));
            bank = close || window ? a : b;
        }
        dl_bank_link(bank);
        model_entry(s, field(s, AO_MODEL));
    }
    // The zone links are updated even when the loop above stopped for lack of room.
    zone_link_update();
}
