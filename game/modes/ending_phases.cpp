/*
 * Runs the ending one frame at a time. A single work-RAM long holds the phase in its high half and
 * an absolute frame counter in its low half, and phase boundaries are counter values read from a
 * ROM table. ending_init picks the starting phase, resets display state and dispatches the first
 * frame. Each frame ending_phase_dispatch draws the staff-roll text and models, calls the current
 * phase's handler and advances the counter, stepping the phase when the counter reaches that
 * phase's end. Handlers may rewrite the long to jump, and the dispatcher re-reads it before
 * advancing.
 */
#include "game/modes/ending_phases.h"

#include "base/env_switch.h"
#include "base/host_hooks.h"
#include "base/run_flags.h"
#include "board/display_list.h"
#include "board/dspram.h"
#include "board/fixed_math.h"
#include "board/game_state_ram.h"
#include "board/inputs.h"
#include "board/palette_mixer.h"
#include "board/runtime_services.h"
#include "board/text_print.h"
#include "board/wram.h"
#include "board/wram_cell.h"
#include "game/modes/ending_flights.h"
#include "game/modes/ending_landing.h"
#include "game/modes/ending_portrait.h"
#include "game/modes/ending_ram.h"
#include "game/modes/test_env.h"
#include "game/services/ending_emitters.h"
#include "game/services/flight_ram.h"
#include "game/services/gameplay_ram.h"
#include "game/services/object_ram.h"
#include "game/services/sound_commands.h"
#include "game/services/top_hooks.h"
#include "game/world/course_start.h"
#include "game/world/gameplay_state.h"
#include "game/world/stage_flyin.h"
#include "game/world/world_stand_ins.h"

#include <cstdio>
#include <cstdlib>
#include <initializer_list>

namespace {

constexpr int32_t SUB_RESULTS = 6;
constexpr int32_t SUB_RACE = 3;
constexpr int32_t SUB_RESULTS_TALLY = 7;
constexpr int32_t SUB_ENDING_RUN = 15;
constexpr int32_t SUB_NAME_ENTRY = 16;
constexpr int32_t STATE_GAMEPLAY = 3;
constexpr int32_t FADE_FULL = 255;
constexpr int32_t FIRST_UNFADED_PHASE = 5;
constexpr int32_t RE_ENTER_PLAY_FRAMES = -271;
constexpr int32_t LAST_COURSE = 3;
// The two sounds ending_end_card stops on the end card.
constexpr int32_t LOOP_SOUNDS[2] = {64, 45};  // started by phases 0 and 1

// Text layer registers; text RAM's layout is board/text_print.h's.
constexpr uint32_t TEXT_RAM = 0x89E000;
constexpr uint32_t TEXT_SCROLL_X = 0x8A0000;
constexpr uint32_t TEXT_SCROLL_Y = 0x8A0002;
// Written to the horizontal scroll on every frame, whether or not a roll record is live.
constexpr int32_t ROLL_SCROLL_X = 860;

// Roll record fields.
constexpr uint32_t ROLL_FIRST = 0, ROLL_LENGTH = 4, ROLL_COLUMN = 8, ROLL_PALETTE = 10, ROLL_TEXT = 12,
                   ROLL_MODEL = 16, ROLL_KIND = 18;
// A model word with this bit set means the record draws no model; a kind word equal to
// ROLL_ANIMATED makes the model step through six ROM animation offsets.
constexpr int32_t ROLL_NO_MODEL = 0x8000;
constexpr int32_t ROLL_ANIMATED = 1;

// The handler of each phase; the phases' scenes live in their own files.
void (*const PHASE_HANDLERS[ENDING_PHASES])() = {
    ending_fly_in, ending_phase1, ending_phase2, ending_staff_roll, ending_phase4, ending_phase5, ending_phase6,
    ending_landing, ending_portrait, ending_bad_ending, ending_phase10, ending_re_enter, ending_end_card,
};

// The phase is the unsigned high half, so the long -1 written by the end card reads as phase
// 0xFFFF, not -1.
int32_t phase_of_word() {
    return int32_t(uint32_t(wram_long(W_ENDING_MODE)) >> 16);
}

// The debug start phase: the host's request (used once) or SKYVOLTA_ENDING_PHASE; -1
// when neither names a phase 0..12.
int32_t debug_start_phase() {
    int32_t n = -1;
    if (requested_ending_phase >= 0) {
        n = requested_ending_phase < ENDING_PHASES ? int32_t(requested_ending_phase) : -1;
        // The request is cleared even when out of range, so a later ending_init falls back to the
        // environment variable.
        requested_ending_phase = -1;
    } else {
        env_number_given("SKYVOLTA_ENDING_PHASE", 0, ENDING_PHASES - 1, &n, true);
    }
    return n;
}

void text_cell_put(int32_t column, int32_t row, uint32_t cell) {
    // Columns outside the text layer are dropped, which clips text running past the right edge;
    // each row is 128 bytes of 16-bit cells.
    if (column < 0 || column >= TEXT_COLUMNS) return;
    bus_write16(TEXT_RAM + uint32_t(row) * 128 + uint32_t(column) * 2, cell);
}

// The record's text into row (b / 8 + 42) mod 64 from its column, one cell per byte.
void roll_text_put(int32_t record, int32_t b) {
    // For example, b = 100 gives (1600 + 5376) & 0x1F80 = 6912, which is row 54.
    int32_t row = ((b * 16 + 5376) & 0x1F80) / 128;
    int32_t column = rom_table_word(ROM_ROLL_RECORDS, record, ROLL_COLUMN);
    int32_t palette = rom_table_word(ROM_ROLL_RECORDS, record, ROLL_PALETTE) & 0xFFFF;
    uint32_t colour = uint32_t(rom_table_word(ROM_ROLL_PALETTES, palette, 0));
    uint32_t text = uint32_t(rom_table_long(ROM_ROLL_RECORDS, record, ROLL_TEXT));
    for (int32_t k = 0; k < TEXT_COLUMNS; k++) {
        int c = bus_read8(text + uint32_t(k));
        // A zero byte ends the text; each cell is the character plus the palette's colour word,
        // cut to 16 bits.
        if (c <= 0 || c > 0xFF) break;
        text_cell_put(column + k, row, (uint32_t(c) + colour) & 0xFFFF);
    }
}

// The record's model, travelling up with the scrolling text.
void roll_model_put(int32_t record, int32_t b, int32_t l) {
    int32_t model = rom_table_word(ROM_ROLL_RECORDS, record, ROLL_MODEL) & 0xFFFF;
    if (model & ROLL_NO_MODEL) return;
    if (rom_table_word(ROM_ROLL_RECORDS, record, ROLL_KIND) == ROLL_ANIMATED)
        model = wrap_add(model, rom_table_word(ROM_ROLL_ANIMATION, (b / 16) % 6, 0));
    int32_t column = rom_table_word(ROM_ROLL_RECORDS, record, ROLL_COLUMN);
    int32_t rise = wrap_add(wram_long(W_BAND_HEIGHT + 4), 3780);
    // The factor (l - b + 336) is 336 on the record's first counter and drops by one each frame,
    // so y grows by 2·rise/256 per frame.
    int32_t y = wrap_add(wrap_sub(wram_long(W_BAND_HEIGHT + 8), wrap_mul(wrap_mul(l - b + 336, rise), 2) / 256), 3792);
    const int32_t words[11] = {model, wrap_mul(column - 20, wrap_add(wram_long(W_BAND_HEIGHT), 260)), y, 8192, 0,
                               0x5FFF, 0, 0x5FFF, 0, 0x5FFF, 0};
    dl_emit(words, 11);
}

// Sets the last course and a play frame counter of -271, then runs start position, state variables
// and fly-in setup in that order.
void re_enter_setup() {
    wram_long_set(W_COURSE_NUMBER, LAST_COURSE);
    wram_long_set(W_PLAY_FRAME_COUNTER, RE_ENTER_PLAY_FRAMES);
    w_word_set(W_GAME_MODE, 1);
    course_start_position();
    gameplay_init_state_vars();
    game_top.flyin_setup();
}

}  // namespace

int32_t ending_phase_end(int32_t p) {
    // Entry p + 1 holds phase p's end, so entry 0 belongs to p = -1. An end is the first counter
    // value of the next phase, which is why ending_init starts phase n at ending_phase_end(n - 1).
    return rom_table_word(ROM_PHASE_ENDS, p + 1, 0) & 0xFFFF;
}

int32_t ending_counter_now() {
    return wram_long(W_ENDING_MODE) & 0xFFFF;
}

void ending_phase_set(int32_t p, int32_t c) {
    wram_long_set(W_ENDING_MODE, int32_t((uint32_t(p) << 16) | (uint32_t(c) & 0xFFFF)));
}

void ending_init() {
    w_word_set(W_ENDING_LOCAL_FRAME, 0);
    w_word_set(W_SWAY_LEFT, 0);
    if (wram_long(W_END_FLAG) == 1)
        ending_phase_set(0, 0);
    else
        ending_phase_set(PHASE_BAD_ENDING, BAD_ENDING_FIRST);
    int32_t n = debug_start_phase();
    if (n >= 0) ending_phase_set(n, n == 0 ? 0 : ending_phase_end(n - 1));
    int32_t total = 0;
    if (env_number_given("SKYVOLTA_ENDING_TOTAL", INT32_MIN, INT32_MAX, &total, true))
        wram_long_set(W_ENDING_TOTAL, total);

    textram_clear();
    sound_stop_upper();
    mixer_colour_set(0, 0, 0);

    w_cell_set(W_FADE_AMOUNT, FADE_FULL);
    w_cell_set(W_FADE_FLAGS, 3);
    wram_long_set(W_COURSE_NUMBER, LAST_COURSE);
    w_word_set(W_FOG_ENABLE, 1);
    wram_long_set(W_LOOKAHEAD_FAST_AVOID, 0);
    wram_long_set(W_LOOKAHEAD_IMPACT, 0);
    for (uint32_t target : {W_ENDING_IK_D, W_ENDING_IK_C, W_ENDING_IK_B, W_ENDING_IK_A}) wram_long_set(target, 0);
    w_word_set(W_FADE_STEP, 0x10);
    w_word_set(W_OBJECT_MODE, 0);

    wram_long_set(W_GAME_SUB_STATE, SUB_ENDING_RUN);
    start_lamp_blink(6);
    if (n >= FIRST_UNFADED_PHASE) {  // a scene entered in the middle starts visible
        w_cell_set(W_FADE_AMOUNT, 0);
        w_word_set(W_VIEW_CENTRE + 2, 161);
        w_word_set(W_VIEW_WIDTH, 0xD7);
        w_word_set(W_OBJECT_MODE, 0xF);
    }
    // The first frame is dispatched from here, so the chosen scene draws on the same frame.
    ending_phase_dispatch();
}

void ending_roll_emit() {
    const int32_t header[5] = {DL_HEADER_11_HUD, 0, DL_LINK, 0, DL_END};
    dl_emit(header, 5);
    wram_long_set(W_DL_LAST_HEADER, DL_HEADER_11_HUD);
    int32_t b = ending_counter_now();
    bool active = false;
    // Records are scanned until one whose first counter is negative. A record is live from l - 1
    // to l + d: the frame before only marks the roll active, the first frame writes its text once,
    // and every frame from l on redraws its model.
    for (int32_t r = 0; r < int32_t(ROM_ROLL_RECORDS.count); r++) {
        int32_t l = rom_table_long(ROM_ROLL_RECORDS, r, ROLL_FIRST);
        if (l < 0) break;
        int32_t d = rom_table_long(ROM_ROLL_RECORDS, r, ROLL_LENGTH);
        if (int64_t(b) < int64_t(l) - 1 || int64_t(b) > int64_t(l) + d) continue;
        active = true;
        if (int64_t(b) == int64_t(l) - 1) continue;
        if (b == l) roll_text_put(r, b);
        roll_model_put(r, b, l);
    }
    dl_bank_end();
    if (active) {
        // Scroll Y is twice the counter's low 9 bits. On even counters row (b - 16)/8 mod 64 is
        // blanked, so b = 100 blanks row 10 while new text goes to row 54.
        bus_write16(TEXT_SCROLL_Y, uint32_t((b & 0x1FF) * 2));
        if ((b & 1) == 0) {
            int32_t row = ((b * 16 - 256) & 0x1F80) / 128;
            for (int32_t c = 0; c < TEXT_COLUMNS; c++) text_cell_put(c, row, TEXT_BLANK_CELL);
        }
    } else {
        // With no record live, the layer scrolls back to 0.
        bus_write16(TEXT_SCROLL_Y, 0);
    }
    bus_write16(TEXT_SCROLL_X, ROLL_SCROLL_X);
}

void ending_phase_dispatch() {
    static int32_t logged_phase = -1;
    // Both display-list trackers are zeroed before anything is emitted; a bank a handler leaves
    // open (W_DL_LAST_BANK non-zero) is closed after it.
    wram_long_set(W_DL_LAST_BANK, 0);
    wram_long_set(W_DL_LAST_HEADER, 0);
    ending_roll_emit();

    int32_t phase = phase_of_word();
    // Phases 13 through 0xFFFF run no handler.
    if (phase < ENDING_PHASES && PHASE_HANDLERS[phase]) PHASE_HANDLERS[phase]();

    if (wram_long(W_DL_LAST_BANK) != 0) {
        dl_bank_end();
        wram_long_set(W_DL_LAST_BANK, 0);
    }
    camera_viewport_write();

    // Advance: the handler may have moved the phase word.
    phase = phase_of_word();
    int32_t counter = ending_counter_now();
    int32_t end;
    // Bit 0 of the start-edge cell forces phase 11 with the counter at END_CARD_FIRST, which is
    // then compared with phase 11's end without the usual increment.
    if (w_cell(W_START_EDGE) & 1) {
        phase = PHASE_RE_ENTER;
        counter = END_CARD_FIRST;
        end = ending_phase_end(PHASE_RE_ENTER);
    } else {
        counter = (counter + 1) & 0xFFFF;
        // Phase 12 never ends by the counter; only the word -1 (phase 0xFFFF) reads the
        // word before the table. Phases 13 .. 0xFFFE read nothing.
        end = phase < PHASE_END_CARD ? ending_phase_end(phase) : phase == 0xFFFF ? ending_phase_end(-1) : -1;
    }
    // Reaching the end steps the phase by one in 16 bits, so phase 0xFFFF wraps to 0; every step
    // also resets the game sub-state to SUB_ENDING_RUN.
    if (counter == end) {
        wram_long_set(W_GAME_SUB_STATE, SUB_ENDING_RUN);
        phase = (phase + 1) & 0xFFFF;
    }
    ending_phase_set(phase, counter);

    // Logs once per phase change, tracked in a function-static.
    if (verbose_enabled() && phase != logged_phase) {
        fprintf(stderr, "[ENDPH] f%u phase=%d ctr=%d sub=%d fade=%d\n", host_frame, phase, counter,
                wram_long(W_GAME_SUB_STATE), int(int16_t(w_cell(W_FADE_AMOUNT))));
        logged_phase = phase;
    }
    nop_hook_select();
}

void ending_re_enter() {
    if (ending_counter_now() == RE_ENTER_FIRST)
        re_enter_setup();
    else
        stage_flyin_run();
    // While the sub-state reads 0, the counter goes back to RE_ENTER_FIRST - 1. The dispatcher's
    // increment then returns it to RE_ENTER_FIRST, so the next frame runs re_enter_setup again
    // instead of the fly-in.
    if (wram_long(W_GAME_SUB_STATE) == 0) ending_phase_set(phase_of_word(), RE_ENTER_FIRST - 1);
}

void ending_end_card() {
    // Outside gameplay the long becomes -1 (phase 0xFFFF, counter 0xFFFF). On the next advance the
    // counter wraps to 0 and is compared with ROM entry 0.
    if (wram_long(W_GAME_STATE) != STATE_GAMEPLAY) {
        wram_long_set(W_ENDING_MODE, -1);
        return;
    }
    // In gameplay these writes repeat on every frame, because phase 12 has no counter end.
    wram_long_set(W_COURSE_NUMBER, LAST_COURSE);
    w_cell_set(W_FADE_AMOUNT, FADE_FULL);
    int32_t colour = wram_long(W_END_FLAG) == 1 ? FADE_FULL : 0;  // white after a good ending
    fade_colour_set(colour);
    wram_long_set(W_GAME_SUB_STATE, SUB_RESULTS);
    start_lamp_idle();
    for (int32_t id : LOOP_SOUNDS) sound_stop(id);
}

void story_end_test_hook() {
    static bool fired;
    int32_t sub = wram_long(W_GAME_SUB_STATE);
    // During the tally the time score is overwritten on every frame while the test value is
    // non-negative.
    if (test_env.hiscore >= 0 && sub == SUB_RESULTS_TALLY) wram_long_set(W_TIME_SCORE, int32_t(test_env.hiscore));
    // Fires at most once per run, through a function-static flag, and only during a race with a
    // non-zero game mode word and a non-negative story_end.
    if (test_env.story_end < 0 || fired || sub != SUB_RACE || w_word(W_GAME_MODE) == 0) return;
    fired = true;
    w_word_set(W_GAME_MODE + 2, 1);
    w_word_set(W_STAGE_WORD, 0);
    wram_long_set(W_ENDING_TOTAL, test_env.story_end);
    if (test_env.story_end_flag >= 0) wram_long_set(W_END_FLAG, test_env.story_end_flag);
    wram_long_set(W_GAME_SUB_STATE, SUB_NAME_ENTRY);
    printf("[TEST] f%u: story end -> name entry (sub 16), total %ld\n", host_frame, long(test_env.story_end));
}
