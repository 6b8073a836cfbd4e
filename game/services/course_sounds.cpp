/*
 * Plays a course's start sound, sets its sound slots' parameter words to full or raises them one
 * step per call, and resets the sound layer's work-RAM words when a course begins. The course
 * number in work RAM picks the sound id through course_sound_id and the slot list through
 * course_slot, which is walked with k from 0 until it returns false. The reset zeroes the
 * auxiliary volume words and stops all sounds unless the attract sequence is in its silent phase.
 * In some game states it then starts the opening sounds, and it always clears the layer's
 * counters, timers and last-seen values.
 */
#include "game/services/course_sounds.h"

#include "board/bus.h"
#include "board/display_list.h"
#include "board/dspram.h"
#include "board/runtime_services.h"
#include "game/services/area_sounds.h"
#include "game/services/gameplay_ram.h"
#include "game/services/sound_commands.h"
#include "game/services/sound_ram.h"
#include "game/services/sound_tables.h"

#include <algorithm>
#include <initializer_list>

namespace {

constexpr int32_t SILENT_ATTRACT_PHASE = 20;  // keeps whatever plays
constexpr int32_t LAST_COURSE = 3;
constexpr int32_t FADE_FULL = 255;

// The opening parameter words of slots 1, 2, 5, 6, 7, 8.
struct slot_word {
    int32_t slot;
    uint32_t word;
};
constexpr slot_word OPENING_PARAMS[] = {{1, 0x2000}, {2, 0x0020}, {5, 0x2000}, {6, 0x00FF}, {7, 0x2000}, {8, 0x00FF}};
// Course 3's opening command words.
constexpr slot_word LAST_COURSE_COMMANDS[] = {{1, 0x40D1}, {2, 0x40D2}, {4, 0x40D4}};

// True in game states 3 and 10, or in state 1 when the attract phase has a sound word that is
// non-zero and W_ATTRACT_SOUND is non-zero too.
bool opening_sounds_wanted(int32_t state) {
    if (state == 3 || state == 10) return true;
    int32_t word;
    return state == 1 && attract_phase_sound(wram_long(W_ATTRACT_PHASE), &word) && word != 0 &&
           wram_long(W_ATTRACT_SOUND) != 0;
}

}  // namespace

void course_start_sound_play() {
    sound_call_trace("course_start_sound_play", -1, -1);
    int32_t id;
    if (course_sound_id(wram_long(W_COURSE_NUMBER), &id)) sound_play_or_defer(id);
}

void course_sounds_full() {
    sound_call_trace("course_sounds_full", -1, -1);
    int32_t slot;
    for (int32_t k = 0; course_slot(wram_long(W_COURSE_NUMBER), k, &slot); k++) slot_param_set(slot, 0x00FF);
}

void course_sounds_fade_in() {
    sound_call_trace("course_sounds_fade_in", -1, -1);
    // The shared level rises by one per call and stops at 255: 254 becomes 255, and 255 stays 255.
    int32_t level = std::min(w_word(W_COURSE_FADE_LEVEL) + 1, FADE_FULL);
    w_word_set(W_COURSE_FADE_LEVEL, level);
    int32_t slot;
    uint32_t word;
    for (int32_t k = 0; course_slot(wram_long(W_COURSE_NUMBER), k, &slot); k++) {
        // A slot whose parameter word cannot be read is skipped and left unchanged.
        if (!slot_param(slot, &word)) continue;
        int32_t f = int32_t(word) + 1;
        // Each slot rises by one but never below the shared level, so a lagging slot jumps up to
        // it: a word of 10 at level 40 becomes 40. Once word + 1 passes 255 it is pinned at
        // 0x00FF.
        slot_param_set(slot, f > FADE_FULL ? 0x00FF : uint32_t(std::max(f, level)));
    }
}

void sound_course_reset() {
    // Four 16-bit words, 2 bytes apart.
    for (uint32_t i = 0; i < 4; i++) bus_write16(AUX_SOUND_VOLUMES + 2 * i, 0);
    int32_t state = wram_long(W_GAME_STATE);
    // Only state 1 in the silent attract phase skips the stop, so whatever is playing there goes
    // on.
    if (!(state == 1 && wram_long(W_ATTRACT_PHASE) == SILENT_ATTRACT_PHASE)) sound_stop_all();
    if (opening_sounds_wanted(state)) {
        sound_play(SOUND_COURSE_RESET);
        for (const slot_word& p : OPENING_PARAMS) slot_param_set(p.slot, p.word);
        if (state == 3) {
            // On the last course the opening plays SOUND_RACE_MUSIC_LAST and also writes the three
            // command words; other courses play SOUND_RACE_MUSIC with no command words.
            sound_play_or_defer(wram_long(W_COURSE_NUMBER) == LAST_COURSE ? SOUND_RACE_MUSIC_LAST : SOUND_RACE_MUSIC);
            if (wram_long(W_COURSE_NUMBER) == LAST_COURSE)
                for (const slot_word& c : LAST_COURSE_COMMANDS) slot_command_set(c.slot, c.word);
        }
        music_stem_reset(1);
    }
    // The layer's longs, each set as the two words it holds.
    for (uint32_t w : {W_STEM_WAIT, W_STEM_STATE, W_CLIMB_COUNTER, W_STALL_TIMER, W_SOUND_COOLDOWN, W_SOUND_FLAGS})
        w_word_set(w, 0);
    wram_long_set(W_SOUND_LAYER_2C, 0);
    w_word_set(W_LAST_RACE_TIMER, 0x7FFF);
    w_word_set(W_LAST_SECOND_TIMER, 0x7FFF);
    // The idle mark starts at the current frame count.
    wram_long_set(W_IDLE_FRAME_MARK, wram_long(W_FRAME_COUNTER));
    wram_long_set(W_IDLE_FLAG, wram_long(W_GAME_SUB_STATE));  // the race-end step with it
    w_word_set(W_SOUND_ONCE_FLAG, 0);
    w_word_set(W_SOUND_HOLD_LEVEL, 0xFFFF);
    w_word_set(W_AREA_CELL, -1);      // no cell
    w_word_set(W_AREA_SOUND_ID, -1);  // no area sound
    w_word_set(W_COURSE_FADE_LEVEL, 0);
    w_word_set(W_CONTACT_BITS, 0);
    w_word_set(W_POINT_COOLDOWN, 0);
    w_word_set(W_LAST_HEADING, wram_long(W_PLAYER_HEADING));
}
