/*
 * Writes display-list words into dspram through a cursor kept in the W_DL_CURSOR work-RAM slot.
 * Each emitter builds a small word array and hands it to dl_emit, which advances the cursor
 * through dl_put_words and dl_put. Every store is checked against the bounds of dspram, so a
 * cursor outside it drops words instead of writing them. Headers are skipped when they repeat the
 * last one, tracked in W_DL_LAST_HEADER, and banks are tracked in W_DL_LAST_BANK, so code that
 * writes headers or links itself must keep those words in step. View-block words are written by
 * index into the buffer that dl_buffer_current selects.
 */
#include "board/display_list.h"

#include "base/env_switch.h"
#include "base/run_flags.h"
#include "board/board_memory.h"
#include "board/dspram.h"
#include "board/fixed_math.h"
#include "board/wram.h"

#include <cstdio>
#include <cstdlib>

// Counts every word that dl_put refused; only the first refusal prints a message.
uint32_t dl_guard_count = 0;
// Counts refused command pointers; the first refusal prints always, later ones only in verbose
// mode.
uint32_t dsp_cmd_guard_count = 0;

namespace {

// Code, prio, model, x, y, z, three sin/cos pairs (six words), then flags: 6 + 6 + 1 = 13.
constexpr int32_t OBJECT_WORDS = 13;
constexpr uint32_t CMD_ROOM_BYTES = 64;  // dsp_cmd_ptr grants 16 words
constexpr int32_t CELL_SIZE = 0x18000;   // terrain cell side in world units
// 1920 / 64 = 30 degrees.
constexpr int32_t VIEW_LENS_30_DEGREES = 1920;  // field of view in 1/64 degree

// True when bytes p .. p + bytes - 1 lie inside dspram. Compared as integers: a stray
// cursor may point anywhere.
bool dspram_fits(const void* p, uintptr_t bytes) {
    // The offset is checked against the size before it is subtracted, so nothing underflows. With
    // 4 bytes, a pointer at start + size - 4 fits (4 >= 4), while start + size - 2 does not.
    uintptr_t at = reinterpret_cast<uintptr_t>(p), start = reinterpret_cast<uintptr_t>(dspram);
    return at >= start && at - start <= sizeof dspram && sizeof dspram - (at - start) >= bytes;
}

bool rig_split() {
    // Read on the first call and kept for the rest of the run.
    static const bool on = env_present("SKYVOLTA_RIG_SPLIT");
    return on;
}

int listwho_sub_state() {
    // The sub-state whose command requests are traced; 0, the default, turns the trace off.
    static const int n = env_int("SKYVOLTA_LISTWHO", 0);
    return n;
}

// dsp_cmd_ptr on behalf of the routine at `routine`, called from `caller`.
int32_t* cmd_ptr(const void* routine, const void* caller) {
    int32_t* cursor = dl_cursor_get();
    int n = listwho_sub_state();
    // The trace prints at most 60 lines in the whole run, and only in game state 3 while the
    // sub-state equals the chosen one.
    static int traced = 0;
    if (n >= 1 && traced < 60 && wram_long(W_GAME_STATE) == 3 && wram_long(W_GAME_SUB_STATE) == n) {
        traced++;
        fprintf(stderr, "[LISTWHO] f%u sub=%ld off=%ld ra=%p ra1=%p\n", host_frame, long(wram_long(W_GAME_SUB_STATE)),
                long(reinterpret_cast<intptr_t>(cursor) - reinterpret_cast<intptr_t>(dspram)), routine, caller);
    }
    // Room for 16 words is required before the cursor is handed out. The cursor is not advanced
    // here; the caller's own emit does that.
    if (dspram_fits(cursor, CMD_ROOM_BYTES)) return cursor;
    if (dsp_cmd_guard_count++ == 0 || verbose_enabled())
        fprintf(stderr, "[GUARD] dsp_cmd_ptr: cursor %p outside dspram [%p,%p) -- command dropped\n",
                static_cast<void*>(cursor), static_cast<void*>(dspram), static_cast<void*>(dspram + sizeof dspram));
    return nullptr;
}

// The three rotation pairs of a node or object.
void node_angles(int32_t* words, int32_t angle_a, int32_t angle_b, int32_t angle_c) {
    // Each pair is written sin first, then cos, as dl_rotation_pair orders them.
    dl_rotation_pair(angle_a, words);
    dl_rotation_pair(angle_b, words + 2);
    dl_rotation_pair(angle_c, words + 4);
}

void object_emit(int32_t code, int32_t prio, int32_t model, int32_t x, int32_t y, int32_t z, int32_t angle_a,
                 int32_t angle_b, int32_t angle_c, int32_t flags) {
    // The words not listed start at zero and are filled in by the next two steps.
    int32_t words[OBJECT_WORDS] = {code, prio, model, x, y, z};
    node_angles(words + 6, angle_a, angle_b, angle_c);
    words[12] = flags;
    dl_emit(words, OBJECT_WORDS);
}

int32_t* object_put(int32_t code, const void* routine, const void* caller, int32_t prio, int32_t model, int32_t x,
                    int32_t y, int32_t z, int32_t angle_a, int32_t angle_b, int32_t angle_c, int32_t flags) {
    // A null pointer means there was no room, and then nothing is emitted. Otherwise the returned
    // pointer marks where the object's 13 words begin, so the caller can reach them afterwards.
    int32_t* out = cmd_ptr(routine, caller);
    if (out) object_emit(code, prio, model, x, y, z, angle_a, angle_b, angle_c, flags);
    return out;
}

void header_on_change(int32_t code) {
    // Consecutive writes under the same header share one header. A change writes the code with the
    // current priority (3 in sub-state 15, 0 otherwise) and records the code.
    if (wram_long(W_DL_LAST_HEADER) == code) return;
    const int32_t words[2] = {code, dl_header_prio()};
    dl_emit(words, 2);
    wram_long_set(W_DL_LAST_HEADER, code);
}

// Word index of view block `view` of the current buffer.
uint32_t view_block_first_word(uint32_t view) {
    // The byte offset is divided by 4 to give a word index. For example, buffer 1 and view 2 give
    // (DL_BUFFER_BASE + DL_BUFFER_SIZE + 2 * DL_VIEW_BLOCK_BYTES) / 4.
    return (DL_BUFFER_BASE + DL_BUFFER_SIZE * dl_buffer_current() + DL_VIEW_BLOCK_BYTES * view) / 4;
}

// A list base given as a pointer into the work-RAM slots reads at its 68020 address.
uint32_t board_address(int64_t base) {
    // A host pointer into the slots becomes WRAM_BASE plus its slot index, and a negative index
    // gives 0. Any other value is already a board address and is cut to 32 bits.
    if (w_is_host_pointer(base)) {
        int32_t index = w_index(base);
        return index >= 0 ? WRAM_BASE + uint32_t(index) : 0;
    }
    return uint32_t(base);
}

}  // namespace

int32_t* dl_put(int32_t* out, int32_t value) {
    // Returns the advanced pointer only when the word was stored. On a refusal the pointer comes
    // back unchanged, which is how dl_copy_packets detects a full list. A null pointer never fits.
    if (dspram_fits(out, sizeof(int32_t))) {
        *out = value;
        return out + 1;
    }
    if (dl_guard_count++ == 0)
        fprintf(stderr, "[GUARD] dl_put: cursor %p outside dspram -- word dropped\n", static_cast<void*>(out));
    return out;
}

void dl_put(int32_t value) {
    // Writes at the shared cursor and stores the moved cursor back, so consecutive calls append.
    dl_cursor_set(dl_put(dl_cursor_get(), value));
}

int32_t* dl_put_words(int32_t* out, const int32_t* words, uint32_t count) {
    // Keeps trying every word after a refusal, so each dropped word adds to dl_guard_count.
    for (uint32_t i = 0; i < count; i++) out = dl_put(out, words[i]);
    return out;
}

void dl_emit(const int32_t* words, uint32_t count) {
    dl_cursor_set(dl_put_words(dl_cursor_get(), words, count));
}

__attribute__((noinline)) int32_t* dsp_cmd_ptr() {
    // noinline makes the return address that of the routine calling dsp_cmd_ptr; it appears only
    // in the trace line.
    return cmd_ptr(__builtin_return_address(0), nullptr);
}

void dl_terminate() {
    int32_t* cursor = dl_cursor_get();
    // The end mark is written without moving the cursor, so the next emit overwrites it and the
    // list stays terminated after each call.
    if (dspram_fits(cursor, sizeof(int32_t))) *cursor = DL_END;
}

int32_t dl_header_prio() {
    return wram_long(W_GAME_SUB_STATE) == 15 ? 3 : 0;
}

void dl_header_8000() {
    header_on_change(DL_HEADER_4);
}

void dl_header_8002() {
    header_on_change(DL_HEADER_11);
}

void dl_header_8002_put(int32_t prio) {
    const int32_t words[2] = {DL_HEADER_11, prio};
    dl_emit(words, 2);
}

void dl_model_header_put(int32_t view) {
    // The view number is used as the header's priority. The view block then receives the camera
    // rotation with 2 in word 7 and the 30-degree lens.
    dl_header_8002_put(view);
    camera_zoom_words_emit(view, 2);
}

void camera_zoom_words_emit(int32_t view, int32_t word) {
    if (view < 0 || uint32_t(view) >= DL_VIEW_BLOCKS) return;  // the packets lie beyond block 7
    view_rotation_words_put(uint32_t(view), word);
    dsp_word_set(view_block_first_word(uint32_t(view)) + DL_VIEW_FOV_WORD, VIEW_LENS_30_DEGREES);
}

void view_rotation_words_put(uint32_t view, int32_t word) {
    uint32_t first = view_block_first_word(view);
    const uint32_t angles[3] = {W_CAMERA_PITCH, W_CAMERA_HEADING, W_CAMERA_ROLL};
    for (uint32_t i = 0; i < 3; i++) {
        int32_t pair[2];
        // Camera pitch, heading and roll become sin/cos pairs in words 1..6 of the block; word 7
        // takes `word`.
        dl_rotation_pair(wram_long(angles[i]), pair);
        dsp_word_set(first + 1 + 2 * i, pair[0]);
        dsp_word_set(first + 2 + 2 * i, pair[1]);
    }
    dsp_word_set(first + 7, word);
}

void dl_marker(int32_t prio, int32_t model, int32_t x, int32_t y, int32_t z) {
    const int32_t words[6] = {DL_HEADER_4, prio, model, x, y, z};
    dl_emit(words, 6);
}

void dl_marker_at(int32_t prio, int32_t model, int32_t x, int32_t y, int32_t z) {
    // The world position is turned into camera-relative coordinates before it is written.
    dl_marker(prio, model, dl_relative_x(x), dl_relative_y(y), dl_relative_z(z));
}

void dl_object_at(int32_t prio, int32_t model, int32_t x, int32_t y, int32_t z, int32_t angle_a, int32_t angle_b,
                  int32_t angle_c, int32_t flags) {
    object_emit(DL_HEADER_11, prio, model, dl_relative_x(x), dl_relative_y(y), dl_relative_z(z), angle_a, angle_b,
                angle_c, flags);
}

void dl_packet_8009(int32_t child, int32_t parent, int32_t destination) {
    const int32_t words[4] = {DL_NODE_COMPOSE, child, parent, destination};
    dl_emit(words, 4);
}

void dl_packet_800a(int32_t model, int32_t slot, int32_t dx, int32_t dy, int32_t dz) {
    // The rig's split arm and leg models are drawn by the rig itself during flight.
    bool split_model = (model >= 44 && model <= 49) || (model >= 69 && model <= 74);
    // Models 44..49 and 69..74 are skipped only in game state 3 and only while the rig-split
    // switch is absent.
    if (split_model && wram_long(W_GAME_STATE) == 3 && !rig_split()) return;
    const int32_t words[6] = {DL_NODE_MODEL, model, slot, dx, dy, dz};
    dl_emit(words, 6);
}

void dl_model_rotated(int32_t slot, int32_t x, int32_t y, int32_t z, int32_t angle_a, int32_t angle_b,
                      int32_t angle_c, int32_t scale) {
    // Layout: DL_NODE, slot, 1, six angle words (3..8), scale, 0, x, y, z, and DL_END in word 14.
    int32_t words[15] = {DL_NODE, slot, 1};
    node_angles(words + 3, angle_a, angle_b, angle_c);
    const int32_t tail[6] = {scale, 0, x, y, z, DL_END};
    for (int i = 0; i < 6; i++) words[9 + i] = tail[i];
    dl_emit(words, 15);
}

void dl_node_rotated(int32_t slot, int32_t angle_a, int32_t angle_b, int32_t angle_c, int32_t scale) {
    int32_t words[11] = {DL_NODE, slot, 1};
    node_angles(words + 3, angle_a, angle_b, angle_c);
    words[9] = scale;
    words[10] = DL_END;
    dl_emit(words, 11);
}

void dl_bank_select(int32_t objshift) {
    // Unlike dl_begin_object, this leaves W_DL_LAST_BANK as it is.
    const int32_t words[4] = {DL_LINK, 3, objshift, DL_END};
    dl_emit(words, 4);
}

int32_t* dl_bank_end() {
    // The cursor is captured before the emit, so the returned pointer is the start of the link
    // words.
    int32_t* packet = dl_cursor_get();
    const int32_t words[2] = {DL_LINK, DL_END};
    dl_emit(words, 2);
    return packet;
}

__attribute__((noinline)) int32_t* dl_object_put(int32_t prio, int32_t model, int32_t x, int32_t y, int32_t z,
                                                 int32_t angle_a, int32_t angle_b, int32_t angle_c, int32_t flags) {
    // Passes its own address and its caller's return address to the command trace. noinline keeps
    // the caller's return address distinct.
    return object_put(DL_HEADER_11, reinterpret_cast<const void*>(&dl_object_put), __builtin_return_address(0), prio,
                      model, x, y, z, angle_a, angle_b, angle_c, flags);
}

__attribute__((noinline)) int32_t* dl_object_put_8001(int32_t prio, int32_t model, int32_t x, int32_t y, int32_t z,
                                                      int32_t angle_a, int32_t angle_b, int32_t angle_c,
                                                      int32_t flags) {
    return object_put(DL_HEADER_11_HUD, reinterpret_cast<const void*>(&dl_object_put_8001),
                      __builtin_return_address(0), prio, model, x, y, z, angle_a, angle_b, angle_c, flags);
}

int32_t* dl_begin_object(int32_t objshift) {
    // Always writes the header, even when it repeats, and records it in W_DL_LAST_HEADER. Writes
    // go through a local pointer without storing the cursor, so the caller must continue from the
    // returned pointer and set the cursor itself.
    const int32_t header[2] = {DL_HEADER_11, dl_header_prio()};
    int32_t* out = dl_put_words(dl_cursor_get(), header, 2);
    wram_long_set(W_DL_LAST_HEADER, DL_HEADER_11);
    // A bank link is added only when the bank differs from the last one recorded.
    if (objshift != wram_long(W_DL_LAST_BANK)) {
        const int32_t link[4] = {DL_LINK, 3, objshift, DL_END};
        out = dl_put_words(out, link, 4);
        wram_long_set(W_DL_LAST_BANK, objshift);
    }
    return out;
}

void dl_copy_packets(uint32_t list, int64_t base) {
    // The base block holds four longs: x, y, z and the chunk model base. Each 16-bit cell in the
    // list is a column (cell & 7) and a row (cell >> 3). Cell 19, for example, is column 3, row 2,
    // giving x = 3 * 0x18000 + relative x + 0xC000, where 0xC000 is half a cell.
    header_on_change(DL_HEADER_4);
    uint32_t at = board_address(base);
    int32_t bx = w_read32(at), by = w_read32(at + 4), bz = w_read32(at + 8), model_base = w_read32(at + 12);
    int32_t* out = dl_cursor_get();
    for (uint32_t address = list;; address += 2) {
        int cell = w_read16(address);
        if (cell < 0 || cell >= 0xFFFF) break;  // the end mark, or nothing decoded there
        const int32_t entry[4] = {
            wrap_add(cell, model_base),
            wrap_add(wrap_mul(cell & 7, CELL_SIZE), wrap_add(dl_relative_x(bx), 0xC000)),
            dl_relative_y(by),
            wrap_add(wrap_mul(cell >> 3, CELL_SIZE), wrap_add(dl_relative_z(bz), 0xC000)),
        };
        int32_t* next = dl_put_words(out, entry, 4);
        bool full = next - out != 4;  // out may be null (no cursor): no pointer is made past it
        out = next;
        if (full) break;  // everything after would be dropped too
    }
    dl_cursor_set(out);
}

void dl_rotation_pair(int32_t angle, int32_t* pair) {
    // Fills the pair with the fixed-point sine and cosine of the angle.
    pair[0] = math_sin(angle);
    pair[1] = math_cos(angle);
}

int32_t dl_relative_x(int32_t x) {
    // The subtraction wraps, so positions on either side of the 32-bit range stay close to the
    // camera.
    return wrap_sub(x, wram_long(W_CAMERA_X));
}

int32_t dl_relative_y(int32_t y) {
    return wrap_sub(y, wram_long(W_CAMERA_Y));
}

int32_t dl_relative_z(int32_t z) {
    return wrap_sub(z, wram_long(W_CAMERA_Z));
}
