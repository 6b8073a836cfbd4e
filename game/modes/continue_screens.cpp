/*
 * Runs the end-of-game screens one frame per call: game over, continue and the final total, plus
 * the attract demo flight. Each screen keeps its progress in work-RAM cells and hands over by
 * writing W_GAME_SUB_STATE or W_GAME_STATE. continue_screen_enter seeds the timer, the reveal
 * countdown and the choice, then runs the first frame at once. Each later continue frame checks
 * coins, follows the controls and pays on confirmation; otherwise it draws the screen and counts
 * the timer down. Paying returns to course selection, while a timer below zero adds the time score
 * to the ending total and ends the game.
 */
#include "game/modes/continue_screens.h"

#include "base/env_switch.h"
#include "board/bus.h"
#include "board/display_list.h"
#include "board/fixed_math.h"
#include "board/game_state_ram.h"
#include "board/inputs.h"
#include "board/palette_mixer.h"
#include "board/rankings.h"
#include "board/sprite_records.h"
#include "board/text_print.h"
#include "board/wram.h"
#include "board/wram_cell.h"
#include "game/modes/results_drawing.h"
#include "game/modes/results_ram.h"
#include "game/modes/results_screens.h"
#include "game/modes/service_toolkit.h"
#include "game/modes/title_screen.h"
#include "game/services/coin_ram.h"
#include "game/services/course_timers.h"
#include "game/services/gameplay_ram.h"
#include "game/services/rom_table.h"
#include "game/services/sound_commands.h"
#include "game/services/top_hooks.h"
#include "game/world/camera.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace {

// Sub-state values written to W_GAME_SUB_STATE; the enter functions set SUB_CONTINUE_RUN and
// SUB_TOTAL_RUN before running their screen's first frame.
constexpr int32_t SUB_COURSE_SELECT = 0, SUB_GAME_OVER = 10, SUB_NAME_ENTRY = 16, SUB_CONTINUE_RUN = 29;
constexpr int32_t SUB_TOTAL_RUN = 31;
constexpr int32_t STATE_ATTRACT = 0, STATE_ATTRACT_DEMO = 10;
constexpr int32_t SOUND_CHOICE = 16, SOUND_CONTINUED = 15, SOUND_RESULTS = 67;
constexpr int32_t SOUND_RESULTS_AT = 89;
// FADE_DONE is one past the fullest fade, so a fade that climbs by a step passes it and is then
// pinned at FADE_FULL.
constexpr int32_t FADE_FULL = 255, FADE_DONE = 256;

// Frames by the continue-time setting; the demo table follows at 0x15C508.
constexpr rom_table CONTINUE_TIMES = {0x15C4FC, 4, 3};
// Read by deduction_notice as a signed long; course_select's QUOTA_REDUCTION reads the same
// address.
constexpr uint32_t ROM_QUOTA_DEDUCTION = 0x15C4F8;
constexpr uint32_t ROM_CYCLE_ENTRY = 0x37958;           // the palette entry that cycles
constexpr uint32_t ROM_CYCLE_COLOURS = 0x3795A;         // 8 x (R, G, B, unused)
constexpr uint32_t ROM_HANDLE_LEFT = 0x35190, ROM_HANDLE_RIGHT = 0x35198;
constexpr uint32_t TEXT_FREE_PLAY = 0x3ACB0, TEXT_CREDIT = 0x3ACBA, TEXT_COIN = 0x3ACC4;
constexpr int32_t CREDIT_ROW = 28, CREDITS_SHOWN = 9;

// PRESS_BIT is tested on port 0's SP_PRESSED word, the two choice buttons on its SP_REPEAT word.
constexpr int32_t PRESS_BIT = 0x01, BUTTON_CONTINUE = 0x20, BUTTON_GIVE_UP = 0x10;
constexpr int32_t HANDLE_CONTINUE = 0x2, HANDLE_GIVE_UP = 0x1;
constexpr int32_t DEMO_SKIP_BIT = 0x100;  // port 0, a button no device answers

constexpr int32_t SPIN_MODEL = 39;

bool start() {
    // Only bit 0 of the start edge cell counts.
    return w_cell(W_START_EDGE) & 1;
}
bool press() {
    return w_cell(W_SWITCH_PORT0 + SP_PRESSED) & PRESS_BIT;
}
uint32_t tick() {
    return uint32_t(w_cell(W_FRAME_TICK));
}

// The model 39 spinning behind the game-over and continue screens.
void spin_model() {
    // The angle grows by 32 per frame and is masked to 16 bits, so the spin repeats every 2048
    // frames.
    dl_object_put(0, SPIN_MODEL, 0x8000, -0x88000, -0xBF600, 0, int32_t(tick() * 32 & 0xFFFF), 0, 0);
}

// The screens' sound counter (the upper half of W 0x15F5C), + 1; returns its old value.
int32_t sound_counter_step() {
    int32_t was = w_word(W_POINT_COOLDOWN);
    w_word_set(W_POINT_COOLDOWN, was + 1);
    return was;
}

// ---- Continue ----------------------------------------------------------------------
int32_t credits() {
    // Only the low 16 bits of the coin count are used, read as signed, so a count below zero stays
    // negative.
    return int16_t(w_cell(W_COIN_COUNT));
}
bool payable() {
    // W_COIN_VALUE2 is what continue_credits_update takes off the count; with a value of 2, one
    // credit is not payable and two are.
    return free_play_on() || credits() >= w_word(W_COIN_VALUE2);
}
// A setting outside the table takes its first time rather than none at all.
int32_t continue_time() {
    int32_t setting = w_word(W_GAME_VALUE1);
    if (rom_table_record(CONTINUE_TIMES, setting) == 0) {
        // The flag is a function-local static, so the message prints once per run however often
        // the setting is out of range.
        static bool warned;
        if (!warned)
            printf("[GUARD] continue_screen: continue-time setting %d outside its table -- the first time taken\n",
                   int(setting));
        warned = true;
        setting = 0;
    }
    return rom_table_long(CONTINUE_TIMES, setting, 0);
}
void reveal_restart() {
    w_word_set(W_CONTINUE_REVEAL, 15);
}

// The coin counts after this frame's screen: the credits "then" are one more.
void coin_check() {
    if (!(w_cell(W_COIN_EDGE) & COIN_EDGE_BITS)) return;
    // Each coin restarts the countdown from the full time.
    w_cell_set(W_CONTINUE_TIMER, continue_time());
    // With a price of 2 and 1 credit counted, 1 + 1 == 2, so the choice snaps to continue and the
    // reveal restarts at 15.
    if (credits() + 1 == w_word(W_COIN_VALUE2)) {
        w_word_set(W_CONTINUE_CHOICE, 1);
        reveal_restart();
    }
}

// Give-up is tested after continue, so if both are held in one frame the choice ends on give-up;
// the sound plays only when the value changes.
void choice_follow_controls() {
    int32_t handle = w_cell(W_DIRECTION) & 0xFFFF;  // the reported bits, the low half
    int32_t buttons = w_cell(W_SWITCH_PORT0 + SP_REPEAT);
    int32_t was = w_word(W_CONTINUE_CHOICE), now = was;
    if ((handle & HANDLE_CONTINUE) || (buttons & BUTTON_CONTINUE)) now = 1;
    if ((handle & HANDLE_GIVE_UP) || (buttons & BUTTON_GIVE_UP)) now = 0;
    if (now == was) return;
    w_word_set(W_CONTINUE_CHOICE, now);
    sound_play(SOUND_CHOICE);
}

// Start or the button: true when the continue was paid (the screen is over).
bool choice_confirm() {
    // pay is fixed before start or the button is looked at, so it reflects the choice as it stood
    // entering this frame.
    bool pay = payable() && w_word(W_CONTINUE_CHOICE) == 1;
    if (start()) {
        // Start on give-up zeroes the timer, so the decrement later in the same
        // continue_screen_run frame takes it below zero; start on continue without enough credits
        // rounds it down to whole seconds, e.g. 537 frames becomes 480.
        if (w_word(W_CONTINUE_CHOICE) == 0)
            w_cell_set(W_CONTINUE_TIMER, 0);
        else if (!pay)
            w_cell_set(W_CONTINUE_TIMER, w_cell(W_CONTINUE_TIMER) / 60 * 60);
    } else if (press()) {
        // The button alone only acts on give-up; on continue it falls through to the payment
        // below.
        if (w_word(W_CONTINUE_CHOICE) == 0) w_cell_set(W_CONTINUE_TIMER, 0);
    } else {
        return false;
    }
    // Payment needs start or the button this frame, continue chosen and the continue payable.
    if (!pay) return false;
    continue_credits_update();
    return true;
}

// The notice before a continue is payable: the quota deduction of a continue.
void deduction_notice() {
    text_block_draw(212, 2, 24, 416, 1);
    text_block_draw(227, 24, 24, 448, 1);
    // A negative ROM value shows as 000, and digits past the hundreds are dropped; e.g. 150 draws
    // 0 at column 22, 5 at 20 and 1 at 18, each as block 251 + digit with tile 480 + 6 × digit.
    uint32_t deduction = uint32_t(std::max(int32_t(bus_read32(ROM_QUOTA_DEDUCTION)), 0));
    for (int32_t column : {22, 20, 18}) {
        int32_t digit = int32_t(deduction % 10);
        text_block_draw(251 + digit, column, 23, 480 + 6 * digit, 5);
        deduction /= 10;
    }
}

void seconds_left() {
    // Whole seconds from the frame timer, limited to two digits: 725 frames gives 12, drawn as 2
    // at column 19 and 1 at column 17, while a single digit draws nothing at column 17.
    int32_t seconds = std::clamp(w_cell(W_CONTINUE_TIMER) / 60, 0, 99);
    text_block_draw(230 + seconds % 10, 19, 13, 352 + 4 * (seconds % 10), 1);
    if (seconds >= 10) text_block_draw(230 + seconds / 10, 17, 13, 352 + 4 * (seconds / 10), 1);
}

// One side of the choice: block, position, tile and palette for its plain form, and block,
// position and tile for its lit form, which always takes LIT_PALETTE.
struct choice_side {
    int32_t plain, plain_column, plain_row, plain_tile, plain_palette;
    int32_t lit, lit_column, lit_row, lit_tile;
};
constexpr choice_side GIVE_UP_SIDE = {283, 5, 13, 480, 5, 285, 6, 14, 672};
constexpr choice_side CONTINUE_SIDE = {284, 23, 13, 576, 7, 286, 24, 14, 736};
constexpr int32_t LIT_PALETTE = 9;
// During the reveal these five blocks are reloaded at these tiles with the countdown as their
// level; REVEAL_BANKS then pairs blocks with palette banks once it ends.
constexpr int32_t REVEAL_BLOCKS[5] = {283, 284, 285, 286, 28};
constexpr int32_t REVEAL_TILES[5] = {480, 576, 672, 736, 800};
constexpr int32_t REVEAL_BANKS[4][2] = {{283, 5}, {284, 7}, {285, 9}, {28, 11}};

void side_draw(const choice_side& s, bool lit) {
    if (lit)
        text_block_draw(s.lit, s.lit_column, s.lit_row, s.lit_tile, LIT_PALETTE);
    else
        text_block_draw(s.plain, s.plain_column, s.plain_row, s.plain_tile, s.plain_palette);
}

void choice_draw() {
    int32_t reveal = w_word(W_CONTINUE_REVEAL);
    // After the reveal the chosen side is lit steadily, and the other lights only while bits 3 and
    // 4 of the screen's frame count are both set, 8 of every 32 frames.
    if (reveal < 0) {
        text_block_clear(GIVE_UP_SIDE.plain, GIVE_UP_SIDE.plain_column, GIVE_UP_SIDE.plain_row);
        text_block_clear(CONTINUE_SIDE.plain, CONTINUE_SIDE.plain_column, CONTINUE_SIDE.plain_row);
        bool flash = (w_word(W_CONTINUE_REVEAL + 2) & 0x18) == 0x18;
        bool on_continue = w_word(W_CONTINUE_CHOICE) == 1;
        side_draw(on_continue ? CONTINUE_SIDE : GIVE_UP_SIDE, true);
        side_draw(on_continue ? GIVE_UP_SIDE : CONTINUE_SIDE, flash);
        text_block_draw(28, 19, 26, 800, 11);
    } else {
        textram_clear();
        for (int i = 0; i < 5; i++) cgram_load_block_at(REVEAL_BLOCKS[i], REVEAL_TILES[i], reveal);
        w_word_set(W_CONTINUE_REVEAL, --reveal);
        if (reveal < 0)
            for (const auto& bank : REVEAL_BANKS) palette_bank_load(bank[0], bank[1]);
    }
    // Four handle frames, each held 32 ticks, picked as word offsets 0, 2, 4 or 6 into the left
    // and right ROM lists of sprite numbers.
    int32_t entry = int32_t(2 * ((tick() >> 5) & 3));
    sprite_call(2, int16_t(bus_read16(ROM_HANDLE_LEFT + uint32_t(entry))), 192, 336, 0, 32, 32, 0, 1);
    sprite_call(2, int16_t(bus_read16(ROM_HANDLE_RIGHT + uint32_t(entry))), 336, 352, 0, 32, 32, 0, 1);
    sprite_call(2, 427, 152, 412, 0, 32, 32, 0, 1);
}

void missing_credits_draw() {
    // Blinks on a 64-tick period, hidden while tick bit 5 is set.
    if (tick() & 0x20) {
        text_block_clear(26, 8, 18);
        text_block_clear(251, 16, 17);
        return;
    }
    // Credits still needed, kept to one digit; a price of 2 with 0 credits draws tile 480 + 12.
    int32_t missing = std::clamp(w_word(W_COIN_VALUE2) - credits(), 0, 9);
    text_block_draw(26, 8, 18, 816, 3);
    text_block_draw(251, 16, 17, 480 + 6 * missing, 5);
}

void cycle_colour() {
    // The colour steps every 64 ticks through 8 four-byte entries, using only the first three
    // bytes of each.
    uint32_t entry = uint32_t(bus_read16(ROM_CYCLE_ENTRY)) & 0xFFFF;
    uint32_t colour = ROM_CYCLE_COLOURS + 4 * ((tick() >> 6) & 7);
    service_palette_set(entry, bus_read8(colour) & 0xFF, bus_read8(colour + 1) & 0xFF, bus_read8(colour + 2) & 0xFF);
}

void credit_line() {
    if (free_play_on()) {
        text_print(28, CREDIT_ROW, TEXT_FREE_PLAY, 0);
        return;
    }
    // The credit count is capped at 9 and the price printed as a single hex digit.
    text_print_signed(32, CREDIT_ROW, 4, std::min(credits(), CREDITS_SHOWN), 0);
    text_print_hex(37, CREDIT_ROW, 1, uint32_t(w_word(W_COIN_VALUE2)), 0);
    text_print(25, CREDIT_ROW, TEXT_CREDIT, 0);
    text_print(36, CREDIT_ROW, TEXT_COIN, 0);
}

}  // namespace

// Step 0 fades in by 4 × timer as the timer counts down, then copies the ending total to the time
// score and waits in step 2 for 180 frames; start, a coin or the wait's end leads to the fade-out,
// which steps 3 and 4 both take.
void game_over_screen() {
    int32_t step = w_word(W_RESULTS_STEP_WORD), timer = w_cell(W_RESULTS_TIMER);
    bool coin = w_cell(W_COIN_EDGE) & COIN_EDGE_FIRST;
    if (step == 0) {
        w_cell_set(W_FADE_AMOUNT, (4 * timer) & 0xFFFF);
        if (--timer < 0) {
            w_cell_set(W_TIME_SCORE, w_cell(W_ENDING_TOTAL));
            step = 2;
            timer = 180;
        }
    } else if (step == 2) {
        if (w_cell(W_START_SWITCH) & 1) {
            // Start with a coin gives step 4, start or a coin alone step 3; both begin the fade at
            // timer 62, one step further in than the timeout's 63.
            step = coin ? 4 : 3;
            timer = 62;
        } else if (coin) {
            step = 3;
            timer = 62;
        } else if (--timer < 0) {
            step = 3;
            timer = 63;
        }
    } else {
        fade_colour_set(0);
        // The fade rises as the timer falls: 0 at 63, 4 at 62, 252 at 0.
        w_cell_set(W_FADE_AMOUNT, 4 * (63 - timer));
        if (--timer < 0) {
            w_cell_set(W_FADE_AMOUNT, FADE_FULL);
            course_timer_update();
            // End flag 1 sends the game to the attract demo with the armed flag set; any other
            // value gives the plain attract state.
            if (w_cell(W_END_FLAG) == 1) {
                w_cell_set(W_GAME_STATE, STATE_ATTRACT_DEMO);
                w_cell_set(W_ARMED_FLAG, 1);
            } else {
                w_cell_set(W_GAME_STATE, STATE_ATTRACT);
            }
        }
    }
    // Step and timer are written back every frame, as the next call reads them from work RAM.
    w_word_set(W_RESULTS_STEP_WORD, step);
    w_cell_set(W_RESULTS_TIMER, timer);
    sprite_call(7, 349, 64, 128, 0, 32, 32, 0, 1);
    sprite_call(7, 350, 320, 128, 0, 32, 32, 0, 1);
    spin_model();
    // Frames are counted only after the fade-in.
    if (step > 0) w_cell_set(W_GAME_OVER_FRAMES, w_cell(W_GAME_OVER_FRAMES) + 1);
}

void continue_screen_enter() {
    // Every word the screen reads is set before its first frame runs in this same call, so it
    // draws on the frame it is entered.
    textram_clear();
    title_cgram_load();
    w_cell_set(W_CONTINUE_TIMER, continue_time());
    w_word_set(W_CONTINUE_REVEAL, 15);  // the countdown of the reveal
    w_word_set(W_CONTINUE_REVEAL + 2, 0);  // its frames
    w_word_set(W_CONTINUE_ENABLED, 1);  // the last choice: continue
    w_word_set(W_CONTINUE_ENABLED + 2, 0);  // not payable yet
    w_word_set(W_CONTINUE_CHOICE, 1);
    sound_play_once();
    w_cell_set(W_GAME_SUB_STATE, SUB_CONTINUE_RUN);
    continue_screen_run();
}

void continue_screen_run() {
    // The coin check comes first, so a coin this frame restarts the timer and can make the
    // continue payable before the controls are read.
    coin_check();
    if (payable()) {
        // Once set this stays 1 until the next enter, keeping the deduction notice hidden.
        w_word_set(W_CONTINUE_ENABLED + 2, 1);
        choice_follow_controls();
    }
    // On payment nothing else is drawn and the timer is not counted down this frame.
    if (choice_confirm()) return;
    spin_model();
    text_block_draw(183, 11, 8, 288, 1);
    // The notice shows only while nothing has been payable on this screen, without free play and
    // with the course-left word at 2 or less.
    if (w_word(W_CONTINUE_ENABLED + 2) == 0 && !free_play_on() && w_word(W_COURSE_LEFT) <= 2)
        deduction_notice();
    seconds_left();
    if (payable())
        choice_draw();
    else
        missing_credits_draw();
    cycle_colour();
    credit_line();
    w_cell_set(W_CONTINUE_TIMER, w_cell(W_CONTINUE_TIMER) - 1);
    // Below zero the time score is added to the ending total with wrapping and the multi-game end
    // runs.
    if (w_cell(W_CONTINUE_TIMER) < 0) {
        w_cell_set(W_ENDING_TOTAL, wrap_add(w_cell(W_ENDING_TOTAL), w_cell(W_TIME_SCORE)));
        sound_once_flag_clear();
        results_multi_game_end();
    }
    // The choice is kept as the last one; the reveal's second word counts frames for the flash in
    // choice_draw.
    w_word_set(W_CONTINUE_ENABLED, w_word(W_CONTINUE_CHOICE));
    w_word_set(W_CONTINUE_REVEAL + 2, w_word(W_CONTINUE_REVEAL + 2) + 1);
    // The results sound plays on the frame whose old counter value is 89.
    if (sound_counter_step() == SOUND_RESULTS_AT) sound_play(SOUND_RESULTS);
    continue_debug_print();
}

void continue_credits_update() {
    // The price comes off the coin count only without free play; the stage and course-left words
    // each grow by one and the sub-state returns to course selection.
    if (!free_play_on()) w_cell_set(W_COIN_COUNT, credits() - w_word(W_COIN_VALUE2));
    course_timer_step();
    w_word_set(W_STAGE_WORD, w_word(W_STAGE_WORD) + 1);
    w_word_set(W_COURSE_LEFT, w_word(W_COURSE_LEFT) + 1);
    textram_clear();
    w_cell_set(W_GAME_SUB_STATE, SUB_COURSE_SELECT);
    sound_once_flag_clear();
    sound_play(SOUND_CONTINUED);
}

void continue_debug_print() {
    // Read once: on when the variable is set and its first character is not '0'.
    static const bool on = [] {
        const char* v = env_text("SKYVOLTA_CONTDBG");
        return v && v[0] != '0';
    }();
    if (!on) return;
    printf(
        "C f=%u sub=%ld coins=%d t=%ld sel=%d cnt=%d blk=%d prev=%d en=%d ba6=%04X b3a=%04X b82=%04X s5c=%ld "
        "e6a=%d e14=%d fp=%d need=%d eb16=%ld f3c=%ld c8=%ld tot=%ld sc=%ld quota=%ld\n",
        host_frame, long(w_cell(W_GAME_SUB_STATE)), int(credits()), long(w_cell(W_CONTINUE_TIMER)),
        int(w_word(W_CONTINUE_CHOICE)), int(w_word(W_CONTINUE_REVEAL)), int(w_word(W_CONTINUE_REVEAL + 2)),
        int(w_word(W_CONTINUE_ENABLED)), int(w_word(W_CONTINUE_ENABLED + 2)), unsigned(w_cell(W_START_EDGE) & 0xFFFF),
        unsigned(w_cell(W_SWITCH_PORT0 + SP_PRESSED) & 0xFFFF), unsigned(w_cell(W_COIN_EDGE) & 0xFFFF),
        long(w_word(W_POINT_COOLDOWN)), int(w_word(W_COURSE_LEFT)), int(w_word(W_STAGE_WORD)), int(w_word(W_FREE_PLAY)),
        int(w_word(W_COIN_VALUE2)), long(w_cell(W_FADE_AMOUNT)), long(w_cell(W_SCENE_FADE_DIR)),
        long(w_cell(W_TOTAL_FRAMES)), long(w_cell(W_ENDING_TOTAL)), long(w_cell(W_TIME_SCORE)),
        long(w_cell(W_STAGE_QUOTA)));
}

void total_screen_enter() {
    start_lamp_idle();
    camera_reset();
    // Starts fully faded with fade direction 0 and a step of 8, loads the ending total into the
    // results digits, then runs the first frame at once.
    w_cell_set(W_FADE_AMOUNT, FADE_FULL);
    w_cell_set(W_FADE_FLAGS, 3);
    w_cell_set(W_SCENE_FADE_DIR, 0);
    w_cell_set(W_SCENE_FADE_STEP, 8);
    w_cell_set(W_TOTAL_FRAMES, 0);
    results_digits_set(w_cell(W_ENDING_TOTAL));
    w_cell_set(W_GAME_SUB_STATE, SUB_TOTAL_RUN);
    total_screen_run();
}

void total_screen_run() {
    constexpr int32_t SHOW_FRAMES = 240, FADE_OUT_STEP = 8, DEPTH = 848, SCORE_DEPTH = 304;
    for (int32_t model : {869, 883, 893}) dl_marker(0, model, 0, 0, DEPTH);
    screen_banner_setup();
    int32_t total = w_cell(W_ENDING_TOTAL);
    results_score_draw(wrap_mul(8, total), total, -118, -16, -16, SCORE_DEPTH);
    sprite_call(7, 495, 480, 282, 0x6B00, 48, 48, 0, 1);
    int32_t frames = w_cell(W_TOTAL_FRAMES) + 1;
    w_cell_set(W_TOTAL_FRAMES, frames);
    // For 240 frames the fade falls by 8 per frame, from 255 to 0 in 32 frames; then it rises by
    // 8, and from 0 passes 255 after 32 more, when it is pinned at 255, the results sound stops
    // and the game-over sub-state follows.
    if (frames > SHOW_FRAMES) {
        w_cell_set(W_SCENE_FADE_DIR, 1);
        w_cell_set(W_FADE_AMOUNT, w_cell(W_FADE_AMOUNT) + FADE_OUT_STEP);
        if (w_cell(W_FADE_AMOUNT) >= FADE_DONE) {
            w_cell_set(W_FADE_AMOUNT, FADE_FULL);
            sound_stop_unless_held(SOUND_RESULTS);
            w_cell_set(W_GAME_SUB_STATE, SUB_GAME_OVER);
        }
    } else {
        w_cell_set(W_FADE_AMOUNT, std::max(w_cell(W_FADE_AMOUNT) - w_cell(W_SCENE_FADE_STEP), 0));
    }
    // The counter's new value: 1 stops the results sound and 3 starts it again; other values do
    // nothing.
    int32_t counter = sound_counter_step() + 1;
    if (counter == 1) sound_stop_unless_held(SOUND_RESULTS);
    if (counter == 3) sound_play(SOUND_RESULTS);
    continue_debug_print();
}

void demo_flight_screen_run() {
    constexpr int32_t CAPTION = 246, CAPTION_TILE = 624, CAPTION_PALETTE = 5, FADE_IN_FRAMES = 128;
    int32_t frames = w_cell(W_DEMO_SCREEN_FRAMES);
    // From frame 3 the caption blinks by bits 3 and 5 of (frames − 3): drawn while either is set,
    // cleared otherwise.
    if (frames >= 3) {
        if ((frames - 3) & 0x28)
            text_block_draw(CAPTION, 30, 2, CAPTION_TILE, CAPTION_PALETTE);
        else
            text_block_clear(CAPTION, 30, 2);
    }
    game_top.attract_demo_flight();
    bool skip = w_cell(W_SWITCH_PORT0 + SP_PRESSED) & DEMO_SKIP_BIT;
    // The skip bit, start, or the last 128 frames before DEMO_FRAMES_MAX turn the fade on; it then
    // rises 2 per frame, so from 0 it passes 255 in 128 frames.
    if (skip || start() || frames >= DEMO_FRAMES_MAX - FADE_IN_FRAMES) w_cell_set(W_SCENE_FADE_DIR, 1);
    w_cell_set(W_DEMO_SCREEN_FRAMES, frames + 1);
    // Until the fade is turned on, the fade amount is forced to 0 every frame.
    if (w_cell(W_SCENE_FADE_DIR) == 0) {
        w_cell_set(W_FADE_AMOUNT, 0);
        return;
    }
    w_cell_set(W_FADE_AMOUNT, w_cell(W_FADE_AMOUNT) + 2);
    if (w_cell(W_FADE_AMOUNT) < FADE_DONE) return;
    w_cell_set(W_FADE_AMOUNT, FADE_FULL);
    // After the fade, a ranking place together with course grade 5 leads to name entry; anything
    // else leads to game over, each with its own attract sequence index and phase.
    bool placed = ranking_position_find(w_cell(W_COURSE_NUMBER), w_cell(W_ENDING_TOTAL)) != 0;
    if (placed && w_word(W_COURSE_GRADE) == 5) {
        w_cell_set(W_GAME_SUB_STATE, SUB_NAME_ENTRY);
        w_cell_set(W_ATTRACT_SEQ_INDEX, 6);
        w_cell_set(W_ATTRACT_PHASE, 6);
    } else {
        w_cell_set(W_GAME_SUB_STATE, SUB_GAME_OVER);
        w_cell_set(W_ATTRACT_SEQ_INDEX, 15);
        w_cell_set(W_ATTRACT_PHASE, 2);
    }
}
