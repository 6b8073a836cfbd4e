// The intermission on the synthetic scripts: sound-script entries reach the sound RAM
// on their frames (two on one frame, at most 32 a frame, raw records only inside the
// sound RAM), day 1's fading parameter, the subtitles, the end by the last animation
// set or by Start, day 2's pose, and hostile tables.
#include "game/modes/intermission.h"

#include "board/area_environment.h"
#include "board/board_memory.h"
#include "board/bus.h"
#include "board/display_list.h"
#include "board/dspram.h"
#include "board/palette_mixer.h"
#include "board/wram.h"
#include "board/wram_cell.h"
#include "game/modes/intermission_ram.h"
#include "game/services/rig_ram.h"
#include "game/services/sound_commands.h"
#include "game/services/sound_ram.h"
#include "game/services/sound_tables.h"
#include "tests/game/modes/select_fixture.h"
#include "tests/support/screen_harness.h"
#include "tests/support/synth_rom_tables.h"
#include "tests/support/test_files.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr uint32_t RUNNING = 0x8000, PLAYING = 0x4000;

class Intermission : public testing::Test {
protected:
    // Top state 3, the day word, sub-state 26; the set-up's frame runs frame 0. A scene
    // before may have left both object-list view words at `left_view` (the ending's 3) and
    // its camera, an earlier intermission its end flag, subtitle bank and raw sound.
    static void enter(int day, int32_t left_view = 0) {
        screen_start();
        w_word_set(W_OBJECT_LIST_VIEW, left_view);
        w_word_set(W_OBJECT_LIST_VIEW + 2, left_view);
        for (uint32_t w = W_CAMERA_X; w <= W_CAMERA_ROLL; w += 4) w_cell_set(w, 0x1234);
        w_cell_set(W_INTER_RAW_SOUND, int32_t(SYNTH_INTER_RAW_SOUND_RECORDS + 8));  // record 1, slot 40
        for (uint32_t c = 0; c < 4; c++) w_word_set(W_AREA_FOG_CURRENT + 2 * c, 0x55);  // a fog mid-fade
        w_word_set(W_AREA_FADE_COUNT, 9);
        w_word_set(W_INTER_DONE, 1);  // an earlier intermission's end and subtitle bank
        w_word_set(W_INTER_TEXT_BANK, 1);
        w_word_set(W_INTER_FRAME, 50);  // and its frame count, its rig flag and a white fade
        w_cell_set(W_RIG_FLAG, 0);
        w_cell_set(W_FADE_FLAGS, 0);
        w_cell_set(W_GAME_STATE, 3);
        w_write16(WRAM_BASE + W_COURSE_PAIR + 2, uint32_t(day));
        w_cell_set(W_GAME_SUB_STATE, 26);
        wram_export();
        screen_frame();
    }
    // Frames until the intermission's frame counter reaches fr (the last run was fr - 1).
    static void run_to(int fr) {
        while (w_read16(WRAM_BASE + W_INTER_FRAME) < fr && screen_sub_state() == 27) screen_frame();
    }
    static uint32_t command(int32_t slot) {
        uint32_t w = 0;
        slot_command(slot, &w);
        return w;
    }
    static uint32_t param(int32_t slot) {
        uint32_t w = 0;
        slot_param(slot, &w);
        return w;
    }
    // Big-endian words into the program ROM from `at`, as far as the ROM goes.
    static void rom_words_put(uint32_t at, std::initializer_list<uint16_t> words) {
        for (uint16_t w : words)
            for (int shift : {8, 0}) {
                if (at < PROGRAM_ROM_END) program_rom[at] = uint8_t(w >> shift);
                at++;
            }
    }
    static void rom_long_put(uint32_t at, uint32_t v) { rom_words_put(at, {uint16_t(v >> 16), uint16_t(v)}); }
    // The day record's last word: the frame its fades and sounds end toward.
    static void end_frame_set(int day, uint16_t frame) {
        rom_words_put(SYNTH_INTER_DAY_RECORDS + 8 * uint32_t(day) + 6, {frame});
    }
    // The driver's running bit, as if the sound board had started the slot.
    static void running_set(int32_t slot) { slot_command_set(slot, command(slot) | RUNNING); }
};

// Day 1's frame 0 starts sound 2 and then sets its level (slot 2's parameter) to full,
// even where sound 2's record names that slot as its second parameter with another value.
TEST_F(Intermission, DayOneStartsItsFadingSoundAtFullLevel) {
    enter(1);
    const uint32_t record2 = SOUND_TABLE + 2 * SOUND_RECORD_SIZE;
    const uint8_t second[4] = {0, 2, 0, 0x40};  // slot 2, value 0x40
    memcpy(program_rom + record2 + 8, second, 4);
    w_word_set(W_INTER_FRAME, 0);
    wram_export();
    screen_frame();
    EXPECT_EQ(param(2), 255u);
    EXPECT_NE(command(2) & PLAYING, 0u);
}

TEST_F(Intermission, SoundScriptEntriesRunOnTheirFrames) {
    enter(2);
    run_to(3);
    EXPECT_EQ(command(10) & PLAYING, 0u);
    run_to(4);  // frame 3: both entries
    EXPECT_EQ(command(10), PLAYING | 0x010A);
    EXPECT_EQ(command(12), PLAYING | 0x010C);
    EXPECT_EQ(param(10), 5u);
    EXPECT_EQ(param(12), 7u);

    run_to(6);  // frame 5: raw record 1
    EXPECT_EQ(command(40), PLAYING | 0x0155);
    EXPECT_EQ(param(40), 0x42u);
    EXPECT_EQ(uint32_t(w_cell(W_INTER_RAW_SOUND)), SYNTH_INTER_RAW_SOUND_RECORDS + 8);
    running_set(40);
    run_to(9);  // frame 8: both negative, the raw sound stopped
    EXPECT_EQ(command(40), 0x0155u);

    std::vector<uint8_t> before(commsram, commsram + sizeof commsram);
    run_to(10);  // frame 9: records naming slots outside the sound RAM start nothing
    EXPECT_EQ(std::vector<uint8_t>(commsram, commsram + sizeof commsram), before);
    EXPECT_EQ(uint32_t(w_cell(W_INTER_RAW_SOUND)), SYNTH_INTER_RAW_SOUND_RECORDS + 8);

    run_to(11);  // frame 10: 33 entries, the last one waits
    EXPECT_EQ(param(13), 32u);
}

// A script entry's kind by its two words: a parameter from 0 on plays the sound with it;
// a negative parameter starts raw record `a` from 0 on, and below 0 stops the raw sound.
// Each row replaces frame 3's first entry.
TEST_F(Intermission, SoundScriptEntryKindAtEachBound) {
    struct row {
        int16_t a, b;
        uint32_t command_10, raw;  // sound 10's command; the raw record started (0: none)
    };
    const row rows[] = {{10, 1, PLAYING | 0x010A, 0}, {10, 0, PLAYING | 0x010A, 0},
                        {1, -1, 0, SYNTH_INTER_RAW_SOUND_RECORDS + 8}, {0, -1, 0, SYNTH_INTER_RAW_SOUND_RECORDS},
                        {-1, -1, 0, 0}};
    for (const row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.a << " " << r.b);
        enter(2);
        rom_words_put(SYNTH_INTER_SOUND_SCRIPTS + 0x200, {3, uint16_t(r.a), uint16_t(r.b)});
        run_to(3);
        slot_command_set(10, 0);
        w_cell_set(W_INTER_RAW_SOUND, 0);
        wram_export();
        run_to(4);
        EXPECT_EQ(command(10), r.command_10);
        if (r.command_10 != 0) {
            EXPECT_EQ(param(10), uint32_t(r.b));
        }
        EXPECT_EQ(uint32_t(w_cell(W_INTER_RAW_SOUND)), r.raw);
    }
}

// A script entry is read while its six bytes lie inside the program ROM: one in the ROM's
// last six bytes plays on its frame, one a byte later is never read. Frame 3's script
// cursor moved to each place.
TEST_F(Intermission, SoundScriptEntryInTheRomsLastBytes) {
    for (uint32_t at : {PROGRAM_ROM_END - 6, PROGRAM_ROM_END - 5}) {
        SCOPED_TRACE(at);
        enter(2);
        run_to(3);
        rom_words_put(at, {3, 10, 1});
        slot_command_set(10, 0);
        w_cell_set(W_INTER_SOUND_CURSOR, int32_t(at));
        wram_export();
        run_to(4);
        const bool fits = at == PROGRAM_ROM_END - 6;
        EXPECT_EQ(command(10), fits ? PLAYING | 0x010A : 0u);
        EXPECT_EQ(uint32_t(w_cell(W_INTER_SOUND_CURSOR)), fits ? PROGRAM_ROM_END : at);
    }
}

// A raw record starts only when its slot and its parameter slot lie inside the sound
// RAM: up to 0x3FFF and 0x3F7F. Frame 9's two records replayed with each row's slots.
TEST_F(Intermission, RawRecordsStartUpToTheSoundRamsLastSlots) {
    struct row {
        uint16_t slot, param_slot;
        bool started;
    };
    const row rows[] = {{0x3FFE, 3, true}, {0x3FFF, 3, true}, {0x4000, 3, false},
                        {21, 0x3F7E, true}, {21, 0x3F7F, true}, {21, 0x3F80, false}};
    enter(2);
    run_to(9);
    for (const row& r : rows) {
        SCOPED_TRACE(testing::Message() << std::hex << r.slot << " " << r.param_slot);
        for (uint32_t record : {2u, 3u}) {
            rom_words_put(SYNTH_INTER_RAW_SOUND_RECORDS + 8 * record, {r.slot, 0x0111, r.param_slot, 0x0055});
        }
        if (r.slot <= 0x3FFF) slot_command_set(r.slot, 0);
        if (r.param_slot <= 0x3F7F) slot_param_set(r.param_slot, 0);
        w_word_set(W_INTER_FRAME, 9);
        w_cell_set(W_INTER_SOUND_CURSOR, int32_t(SYNTH_INTER_SOUND_SCRIPTS + 0x200 + 4 * 6));  // frame 9's entries
        wram_export();
        screen_frame();
        if (r.slot <= 0x3FFF) {
            EXPECT_EQ(command(r.slot), r.started ? PLAYING | 0x0111 : 0u);
        }
        if (r.param_slot <= 0x3F7F) {
            EXPECT_EQ(param(r.param_slot), r.started ? 0x55u : 0u);
        }
    }
}

TEST_F(Intermission, DayOneFadesItsSoundOutAndStopsItAtFrame220) {
    enter(1);
    EXPECT_EQ(param(1), 0x2400u);
    EXPECT_EQ(param(5), 0x2000u);
    EXPECT_EQ(param(2), 255u);
    EXPECT_NE(command(2) & PLAYING, 0u);
    struct row {
        int frame;
        uint32_t level;
    };
    const row rows[] = {{1, 253}, {60, 128}, {119, 3}, {120, 0}, {199, 0}};
    for (const row& r : rows) {
        run_to(r.frame + 1);
        EXPECT_EQ(param(2), r.level) << r.frame;
    }
    slot_param_set(2, 77);  // from frame 200 on the fade leaves the parameter alone
    run_to(201);
    EXPECT_EQ(param(2), 77u);
    running_set(2);
    run_to(220);
    EXPECT_NE(command(2) & RUNNING, 0u);
    run_to(221);
    EXPECT_EQ(command(2) & RUNNING, 0u);
}

TEST_F(Intermission, SubtitlesShowAndClearInAlternateBanks) {
    enter(2);
    run_to(30);
    EXPECT_EQ(screen_text_cell(4, 25), 0x0020);
    run_to(31);
    EXPECT_EQ(screen_text_cell(4, 25), 7 << 12 | 272);
    EXPECT_EQ(screen_text_cell(5, 25), 7 << 12 | 273);
    run_to(51);
    EXPECT_EQ(screen_text_cell(4, 25), 0x0020);
    run_to(61);
    EXPECT_EQ(screen_text_cell(6, 25), 9 << 12 | 400);
}

// A subtitle's tiles are loaded over the 16 frames before it, a pixel row a frame; one
// that starts within the first 16 frames has its whole block loaded each frame before it.
// Day 2's first subtitle (block 27, tiles from 272) moved to start at frame `at`, seen
// after frame 1.
TEST_F(Intermission, EarlySubtitleLoadsItsWholeBlockAhead) {
    const struct {
        int at;
        bool whole;
    } rows[] = {{10, true}, {16, true}, {17, false}};
    const uint32_t first_entry = SYNTH_INTER_TEXT_SCRIPTS + 0x40 * 2;
    for (const auto& r : rows) {
        SCOPED_TRACE(r.at);
        enter(2);
        rom_words_put(first_entry, {uint16_t(r.at)});
        memset(CGRAM + 128 * 272, 0xEE, 128 * 64);
        run_to(2);
        EXPECT_EQ(select_block_loaded(SYNTH_INTER_TEXT_2[0].block, 272), r.whole);
        EXPECT_NE(CGRAM[128 * 272], 0xEE);  // row 0 either way
    }
}

// The preload looks at most 32 entries ahead of the cursor: a subtitle (block 27 at
// frame 10) behind 31 entries of no block is loaded, one behind 32 is not. The script is
// laid over sound script 0's room, which day 2 does not read.
TEST_F(Intermission, SubtitlePreloadLooksThirtyTwoEntriesAhead) {
    for (int blanks : {31, 32}) {
        SCOPED_TRACE(blanks);
        enter(2);
        uint32_t at = SYNTH_INTER_SOUND_SCRIPTS;
        w_cell_set(W_INTER_TEXT_CURSOR, int32_t(at));
        auto entry = [&](uint16_t frame, uint16_t block) {
            rom_words_put(at, {frame, block, 4});
            at += 6;
        };
        for (int k = 0; k < blanks; k++) entry(100, 0);
        entry(10, uint16_t(SYNTH_INTER_TEXT_2[0].block));
        entry(0xFFFF, 0);
        memset(CGRAM + 128 * 272, 0xEE, 128 * 64);
        wram_export();
        run_to(2);
        EXPECT_EQ(select_block_loaded(SYNTH_INTER_TEXT_2[0].block, 272), blanks < 32);
    }
}

// The set-up puts the scene in view 0 whatever view the ending before it left, under
// fog record 0 with no fade running, its sound started, and draws the first set's
// objects (the cube) in its own frame.
TEST_F(Intermission, SetUpPutsTheSceneInViewZeroUnderFogZero) {
    enter(1, 3);
    const int32_t cube[2] = {DL_NODE_MODEL, SYNTH_MODEL_CUBE};
    const int32_t* area = dl_packet_area(dl_buffer_current());
    const int32_t* end = area + (DL_BUFFER_SIZE - DL_PACKET_OFFSET) / 4;
    EXPECT_NE(std::search(area, end, cube, cube + 2), end);
    const int32_t first_scene_object[4] = {1092, 0, 0, 0};  // seen from the camera's reset place
    EXPECT_NE(std::search(area, end, first_scene_object, first_scene_object + 4), end);
    EXPECT_EQ(w_word(W_OBJECT_LIST_VIEW), 0);
    EXPECT_EQ(w_word(W_OBJECT_LIST_VIEW + 2), 0);
    for (uint32_t c = 0; c < 4; c++) {
        int16_t v = int16_t(program_rom[ROM_FOG_RECORDS + 2 * c] << 8 | program_rom[ROM_FOG_RECORDS + 2 * c + 1]);
        EXPECT_EQ(w_word(W_AREA_FOG_CURRENT + 2 * c), v) << c;
    }
    EXPECT_EQ(w_word(W_AREA_FADE_COUNT), 0);
    EXPECT_EQ(w_cell(W_FADE_FLAGS), 3);
    EXPECT_EQ(w_read16(WRAM_BASE + W_INTER_FRAME), 1);
    EXPECT_NE(command(synth_sound_record(69).slot) & PLAYING, 0u);  // the scene's sound

    // While the rig builds, each frame sets view 0's lens in the buffer it draws.
    for (uint32_t buffer = 0; buffer < 2; buffer++) dsp_word_set((0x10000 + 0x8000 * buffer) / 4 + DL_VIEW_FOV_WORD, 0);
    w_cell_set(W_RIG_FLAG, 0);
    wram_export();
    screen_frame();
    int lenses = 0;
    for (uint32_t buffer = 0; buffer < 2; buffer++)
        lenses += dsp_word((0x10000 + 0x8000 * buffer) / 4 + DL_VIEW_FOV_WORD) == 1920;
    EXPECT_EQ(lenses, 1);
}

// The sounds a race left running above the coin's slot stop as the scene starts; the
// coin's own slot plays on.
TEST_F(Intermission, SetUpStopsTheSoundsAboveTheCoinsSlot) {
    enter(1);
    sound_record coin;
    ASSERT_TRUE(sound_record_read(SOUND_COIN, &coin));
    for (int32_t s = 0; s < int32_t(SOUND_STOPPABLE_SLOTS); s++) slot_command_set(s, RUNNING | uint32_t(s));
    intermission_enter();
    for (int32_t s = coin.slot; s < int32_t(SOUND_STOPPABLE_SLOTS); s++) {
        if (s == synth_sound_record(69).slot) continue;  // the scene's own sound
        EXPECT_EQ(command(s) & RUNNING, s == coin.slot ? RUNNING : 0u) << "slot " << s;
    }
}

// A bank a race left open is closed once, by the scene's first packets, not every frame;
// the scene's and the camp's packets each open with the scene header after another one.
TEST_F(Intermission, PacketsCloseTheBankARaceLeftOnce) {
    for (void (*packets)() : {intermission_packets, intermission_camera_packet}) {
        enter(1);
        w_cell_set(W_DL_LAST_BANK, 5);
        for (int ends : {1, 0}) {
            w_cell_set(W_DL_LAST_HEADER, DL_HEADER_11);
            const int32_t* from = dl_cursor_get();
            packets();
            ASSERT_GE(dl_cursor_get() - from, 2);
            EXPECT_EQ(from[0], DL_HEADER_4);
            EXPECT_EQ(from[1], 0);
            const int32_t end[2] = {DL_LINK, DL_END};
            int found = 0;
            for (const int32_t* p = from; p + 1 < dl_cursor_get(); p++) found += std::equal(end, end + 2, p);
            EXPECT_EQ(found, ends);
        }
    }
}

// Day 3 plays set 3 (20 frames) and ends; the fade toward its end frame 40 begins at 7.
TEST_F(Intermission, LastAnimationSetEndsTheSceneIntoTheDayCard) {
    enter(3);
    run_to(8);
    EXPECT_EQ(w_cell(W_FADE_AMOUNT), 0);
    run_to(11);
    EXPECT_EQ(w_cell(W_FADE_AMOUNT), 24);
    const int32_t after = synth_sound_record(15).slot;  // the sound after the scene (top state 3)
    EXPECT_EQ(command(after) & PLAYING, 0u);
    int frames = 0;
    while (screen_sub_state() == 27 && frames < 100) {
        screen_frame();
        frames++;
    }
    EXPECT_EQ(screen_sub_state(), 22);
    EXPECT_NE(command(after) & PLAYING, 0u);
    // The frame that lists the set, then one per keyframe: it ends as the last is passed.
    EXPECT_EQ(w_read16(WRAM_BASE + W_INTER_FRAME), SYNTH_INTER_SET_LENGTHS[3] + 1);
}

// The white fade colour holds through frame 33 and turns black from frame 34; the fade
// amount falls 8 a frame from 255 to 0 meanwhile.
TEST_F(Intermission, WhiteFadeColourHoldsThroughFrameThirtyThree) {
    enter(1);
    const struct {
        int next;  // the frame after the one run
        int32_t amount;
    } rows[] = {{2, 247}, {31, 15}, {32, 7}, {33, 0}};
    for (const auto& r : rows) {
        run_to(r.next);
        EXPECT_EQ(w_cell(W_FADE_AMOUNT), r.amount) << r.next - 1;
    }
    run_to(34);  // frame 33 run
    EXPECT_EQ(w_cell(W_FADE_RED), 255);
    EXPECT_EQ(w_cell(W_FADE_RED + 4), 255);
    EXPECT_EQ(w_cell(W_FADE_AMOUNT), 0);
    run_to(35);
    EXPECT_EQ(w_cell(W_FADE_RED), 0);
    EXPECT_EQ(w_cell(W_FADE_RED + 4), 0);
}

TEST_F(Intermission, StartEndsItOnTheNextFrameWithItsSoundsStopped) {
    enter(2);
    run_to(6);  // the raw sound started
    for (int32_t slot : {40, 69 % 32, 2}) running_set(slot);
    screen_frame(START_HELD);
    EXPECT_EQ(screen_sub_state(), 27);
    EXPECT_EQ(command(69 % 32) & RUNNING, 0u);  // sound 69 stops with the press
    screen_frame();
    EXPECT_EQ(screen_sub_state(), 22);
    EXPECT_EQ(command(2) & RUNNING, 0u);
    EXPECT_EQ(command(40) & (RUNNING | PLAYING), 0u);
}

// Day 2 from frame 322 to 479: the rig's pose, its model 781 or 782 by bit 2 of the
// frame, in its own node; before and after, and on the other days, the scene alone.
// Each frame is entered with no header sent.
TEST_F(Intermission, DayTwoShowsThePoseFromFrame322To479) {
    struct row {
        int day, fr;
        int32_t model;  // 0: no pose
    };
    const row rows[] = {{2, 321, 0}, {2, 322, 781}, {2, 323, 781}, {2, 324, 782}, {2, 479, 782},
                        {2, 480, 0}, {1, 322, 0},   {3, 400, 0}};
    int day = -1;
    for (const row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.day << " " << r.fr);
        if (r.day != day) enter(day = r.day);
        w_word_set(W_INTER_FRAME, uint32_t(r.fr));
        w_cell_set(W_DL_LAST_HEADER, 0);
        wram_export();
        screen_frame();
        ASSERT_EQ(screen_sub_state(), 27);
        // The last header sent, which the next frame's packets compare theirs with: day 1's
        // camera packet ends on objects (0x8002), the other days on the scene's (0x8000).
        EXPECT_EQ(w_cell(W_DL_LAST_HEADER), r.day == 1 ? 0x8002 : 0x8000);
        const int32_t* w = dl_packet_area(dl_buffer_current());
        int32_t pose = 0;
        for (int i = 0; i + 3 <= int(DL_BUFFER_SIZE - DL_PACKET_OFFSET) / 4; i++)
            if (w[i] == DL_NODE_MODEL && (w[i + 1] == 781 || w[i + 1] == 782) && w[i + 2] == 3) pose = w[i + 1];
        EXPECT_EQ(pose, r.model);
    }
}

// Day 1's camp each frame: the backdrop pair, its scenery tiles up to the end mark, the
// flag stepping through its sixteen models every two frames and the camp's object; not on
// the other days.
TEST_F(Intermission, DayOneDrawsItsCampEachFrame) {
    struct row {
        int day, fr;
    };
    const row rows[] = {{1, 0}, {1, 1}, {1, 2}, {1, 3}, {1, 30}, {1, 31}, {1, 32}, {1, 33}, {2, 4}, {3, 4}};
    int day = -1;
    for (const row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.day << " " << r.fr);
        if (r.day != day) enter(day = r.day);
        w_word_set(W_INTER_FRAME, uint32_t(r.fr));
        wram_export();
        screen_frame();
        const int32_t cx = w_cell(W_CAMERA_X), cy = w_cell(W_CAMERA_Y), cz = w_cell(W_CAMERA_Z);
        const int32_t w = SYNTH_INTER_TILE;
        const std::vector<int32_t> camp = {
            40, -0x20000, 39, -0x20000,
            1173 + w, (w & 7) * 0x18000 - cx - 313600, -cy - 43744, (w / 8) * 0x18000 - cz - 0x7EB00,
            326 + ((r.fr >> 1) & 15), -cx - 0x58900, -cy - 43744, -cz - 0x8AB00,
            DL_HEADER_11, 0, 378, -cx - 9663, -cy - 18904, -cz - 149458};  // the camp's object in view 0
        const int32_t* area = dl_packet_area(dl_buffer_current());
        const int32_t* end = area + (DL_BUFFER_SIZE - DL_PACKET_OFFSET) / 4;
        EXPECT_EQ(std::search(area, end, camp.begin(), camp.end()) != end, r.day == 1);
    }
}

// Each frame the scene's objects go out as 4-word packets with the camera's negated
// place: codes 1092 to 1119 but 1096 and 1105 to 1110.
TEST_F(Intermission, ScenePacketsLeaveOutTheirGaps) {
    enter(2);
    run_to(5);
    std::vector<int32_t> scene;
    for (int32_t code = 1092; code <= 1119; code++) {
        if (code == 1096 || (code >= 1105 && code <= 1110)) continue;
        scene.insert(scene.end(), {code, -w_cell(W_CAMERA_X), -w_cell(W_CAMERA_Y), -w_cell(W_CAMERA_Z)});
    }
    ASSERT_EQ(scene.size(), 21u * 4);
    const int32_t* area = dl_packet_area(dl_buffer_current());
    const int32_t* end = area + (DL_BUFFER_SIZE - DL_PACKET_OFFSET) / 4;
    EXPECT_NE(std::search(area, end, scene.begin(), scene.end()), end);
}

// Day 2 at frame 40: the scene's cube (the set's record) and the first subtitle.
TEST_F(Intermission, GoldenPicture) {
    enter(2);
    run_to(41);
    EXPECT_EQ(screen_golden_check(screen_picture(), __FILE__, "intermission_day2"), "");
}

// Random bytes in every table the intermission reads, on each day: the sanitizers see
// no stray access and the scene still ends or runs on.
TEST_F(Intermission, RandomTablesStayInsideTheImages) {
    std::mt19937 random(32);
    for (int day = 0; day < 4; day++) {
        screen_start();
        for (uint32_t a = 0x399A4; a < 0x39C70; a++) program_rom[a] = uint8_t(random());
        for (uint32_t a = 0x1532F8; a < 0x15332C; a++) program_rom[a] = uint8_t(random());
        w_cell_set(W_GAME_STATE, 3);
        w_write16(WRAM_BASE + W_COURSE_PAIR + 2, uint32_t(day));
        w_cell_set(W_GAME_SUB_STATE, 26);
        wram_export();
        screen_frames(300);
        int sub = screen_sub_state();
        EXPECT_TRUE(sub == 27 || sub == 22 || sub == 23 || sub == 0 || sub == 1) << day << " " << sub;
    }
}

// The raw sound's stop reaches a slot up to the sound RAM's last, 0x3FFF (0x4000 never
// starts): raw record 1 moved to each row's slot, started on frame 5, stopped on frame 8.
TEST_F(Intermission, RawSoundStopReachesTheSoundRamsLastSlot) {
    for (uint16_t slot : {uint16_t(0x3FFE), uint16_t(0x3FFF)}) {
        SCOPED_TRACE(slot);
        enter(2);
        const uint32_t record1 = SYNTH_INTER_RAW_SOUND_RECORDS + 8;
        rom_words_put(record1, {slot});
        slot_command_set(slot, 0);
        run_to(6);
        EXPECT_EQ(command(slot), PLAYING | 0x0155);
        running_set(slot);
        run_to(9);
        EXPECT_EQ(command(slot), 0x0155u);
    }
}

// With no raw sound started the scene's end stops no raw slot: not the one an earlier
// intermission started (record 1's slot 40, left by the fixture), nor the one the ROM's
// first word would name were record 0 read as a record.
TEST_F(Intermission, EndWithNoRawSoundLeavesTheSlotsAlone) {
    enter(3);
    rom_words_put(0, {40});
    running_set(40);
    screen_frame(START_HELD);
    screen_frame();
    ASSERT_EQ(screen_sub_state(), 22);
    EXPECT_NE(command(40) & RUNNING, 0u);
}

// A refused raw record is reported once per process: frame 9's two records, run twice,
// give one line.
TEST_F(Intermission, RefusedRawRecordsAreReportedOnce) {
    std::string out;
    ASSERT_EQ(test_child_run("", "Intermission.RefusedRawRecordsChild", &out), 0) << out;
    EXPECT_EQ(count_of(out, "[GUARD] intermission: raw sound"), 1) << out;
}

TEST_F(Intermission, RefusedRawRecordsChild) {
    if (!test_child()) GTEST_SKIP() << "run by Intermission.RefusedRawRecordsAreReportedOnce";
    enter(2);
    for (int pass = 0; pass < 2; pass++) {
        run_to(9);
        w_word_set(W_INTER_FRAME, 9);
        w_cell_set(W_INTER_SOUND_CURSOR, int32_t(SYNTH_INTER_SOUND_SCRIPTS + 0x200 + 4 * 6));  // frame 9's entries
        wram_export();
        screen_frame();
    }
}

// Day 1 fades toward its end frame over the last 257 frames, over the white fade where
// the two meet: its end frame moved to 267, the fade from frame 10 on.
TEST_F(Intermission, DayOneEndFadeStartsTwoHundredFiftySevenFramesAhead) {
    enter(1);
    end_frame_set(1, 267);
    const struct {
        int next;  // the frame after the one run
        int32_t amount;
    } rows[] = {{10, 255 - 8 * 9}, {11, 0}, {12, 1}};
    for (const auto& r : rows) {
        run_to(r.next);
        EXPECT_EQ(w_cell(W_FADE_AMOUNT), r.amount) << r.next - 1;
    }
}

// A subtitle's colours are loaded on the frame before it and not earlier: day 2's first
// (block 27 at frame 30, palette bank 7).
TEST_F(Intermission, SubtitleColoursLoadOneFrameAhead) {
    enter(2);
    run_to(29);
    EXPECT_FALSE(select_palette_bank_holds(7, uint32_t(SYNTH_INTER_TEXT_2[0].block)));
    run_to(30);
    EXPECT_TRUE(select_palette_bank_holds(7, uint32_t(SYNTH_INTER_TEXT_2[0].block)));
}

// The preload readies the next two subtitles only: a third on the same frame loads
// nothing into the other palette's tiles (from 528) nor a bank beyond the two.
TEST_F(Intermission, SubtitlePreloadReadiesTwoSubtitles) {
    enter(2);
    w_cell_set(W_INTER_TEXT_CURSOR, int32_t(SYNTH_INTER_SOUND_SCRIPTS));
    const uint16_t block = uint16_t(SYNTH_INTER_TEXT_2[0].block);
    rom_words_put(SYNTH_INTER_SOUND_SCRIPTS, {10, block, 2, 10, block, 12, 10, block, 22, 0xFFFF, 0, 0});
    memset(CGRAM + 128 * 528, 0xEE, 128 * 64);
    wram_export();
    run_to(10);  // frame 9: the colours and tiles of frame 10's subtitles
    EXPECT_TRUE(select_block_loaded(block, 272));
    EXPECT_TRUE(select_palette_bank_holds(7, block));
    EXPECT_TRUE(select_palette_bank_holds(9, block));
    EXPECT_EQ(CGRAM[128 * 528], 0xEE);
    EXPECT_FALSE(select_palette_bank_holds(11, block));
}

// While the rig builds, each frame's objects open with view 0's header.
TEST_F(Intermission, RigFramesOpenWithTheViewHeader) {
    enter(2);
    w_cell_set(W_RIG_FLAG, 0);
    wram_export();
    screen_frame();
    const int32_t header[2] = {DL_HEADER_11, 0};
    const int32_t* area = dl_packet_area(dl_buffer_current());
    const int32_t* end = dl_cursor_get();
    ASSERT_GT(end, area);
    EXPECT_NE(std::search(area, end, header, header + 2), end);
}

// The stage switch logs the camera and the rig's six nodes every 30 frames, a line each.
TEST_F(Intermission, StageSwitchLogsTheCameraEveryThirtyFrames) {
    std::string out;
    ASSERT_EQ(test_child_run("SKYVOLTA_STAGEDBG=1", "Intermission.CameraLogChild", &out), 0) << out;
    int lines = 0;
    for (size_t from = 0; (from = out.find("[CAM] k=", from)) != std::string::npos; from++) {
        size_t eol = out.find('\n', from);
        ASSERT_NE(eol, std::string::npos);
        const std::string line = out.substr(from, eol - from);
        EXPECT_TRUE(from == 0 || out[from - 1] == '\n') << line;
        EXPECT_EQ(line.back(), ']') << line;
        EXPECT_NE(line.find(" [5 m="), std::string::npos) << line;
        EXPECT_EQ(line.find(" [6 m="), std::string::npos) << line;
        lines++;
    }
    EXPECT_EQ(lines, 2) << out;  // frames 0 and 30
}

TEST_F(Intermission, CameraLogChild) {
    if (!test_child()) GTEST_SKIP() << "run by Intermission.StageSwitchLogsTheCameraEveryThirtyFrames";
    enter(2);
    run_to(31);
}

// A subtitle whose frame has passed is never preloaded again: a script that stalls on an
// entry behind its frame (block 26 for frame 3, after block 27 at frame 5) leaves bank
// 1's tiles (from 400) alone once frame 3 is past.
TEST_F(Intermission, PassedSubtitleIsNotPreloaded) {
    enter(2);
    w_cell_set(W_INTER_TEXT_CURSOR, int32_t(SYNTH_INTER_SOUND_SCRIPTS));
    const uint16_t later = uint16_t(SYNTH_INTER_TEXT_2[0].block), passed = uint16_t(SYNTH_INTER_TEXT_2[2].block);
    rom_words_put(SYNTH_INTER_SOUND_SCRIPTS, {5, later, 4, 3, passed, 6, 0xFFFF, 0, 0});
    wram_export();
    run_to(6);
    memset(CGRAM + 128 * 400, 0xEE, 128 * 64);
    run_to(8);
    EXPECT_EQ(CGRAM[128 * 400], 0xEE);
}

// The scene's sound stops two frames before the day's end frame (day 3's moved to 12):
// running again before each frame, it is stopped by frame 10 alone.
TEST_F(Intermission, SceneSoundStopsTwoFramesBeforeTheEndFrame) {
    enter(3);
    end_frame_set(3, 12);
    const int32_t slot = synth_sound_record(69).slot;
    for (int fr : {9, 10, 11}) {
        running_set(slot);
        run_to(fr + 1);
        EXPECT_EQ(command(slot) & RUNNING, fr == 10 ? 0u : RUNNING) << fr;
    }
}

// A frame runs at most 32 subtitle entries: a subtitle behind 31 entries of no block on
// its frame is drawn, one behind 32 waits (and, its frame passed, never shows). The script
// is laid over sound script 0's room, which day 2 does not read.
TEST_F(Intermission, SubtitleEntriesRunThirtyTwoAFrame) {
    for (int blanks : {31, 32}) {
        SCOPED_TRACE(blanks);
        enter(2);
        const uint32_t first = SYNTH_INTER_SOUND_SCRIPTS;
        uint32_t at = first;
        for (int k = 0; k < blanks; k++, at += 6) rom_words_put(at, {3, 0, 0});
        rom_words_put(at, {3, uint16_t(SYNTH_INTER_TEXT_2[0].block), 4, 0xFFFF, 0, 0});
        w_cell_set(W_INTER_TEXT_CURSOR, int32_t(first));
        wram_export();
        run_to(4);  // frame 3 run
        const bool drawn = blanks < 32;
        EXPECT_EQ(screen_text_cell(4, 25), drawn ? 7 << 12 | 272 : 0x0020);
        EXPECT_EQ(uint32_t(w_cell(W_INTER_TEXT_CURSOR)), first + 6 * uint32_t(drawn ? blanks + 1 : 32));
    }
}

// An entry of no block clears the subtitle the entry before it showed (at that entry's
// column), and nothing where that entry showed none or where there is no entry before it:
// the ROM's first entry. The clearing entry (frame 4) at `at`, the one before (frame 3,
// column 4) at at - 6; a tile put at (4, 25) before frame 4 shows what was cleared.
TEST_F(Intermission, ClearingEntryClearsTheSubtitleBeforeIt) {
    struct row {
        uint32_t at;
        int16_t before;  // the block of the entry before
        bool cleared;
    };
    const int16_t start = int16_t(SYNTH_INTER_TEXT_2[0].block);
    const uint32_t room = SYNTH_INTER_SOUND_SCRIPTS + 6;  // sound script 0's room, unread on day 2
    const row rows[] = {{0, start, false}, {6, start, true},   {12, start, true},
                        {room, 1, true},   {room, 0, false},   {room, -1, false}};
    for (const row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.at << " " << r.before);
        enter(2);
        if (r.at >= 6) rom_words_put(r.at - 6, {3, uint16_t(r.before), 4});
        rom_words_put(r.at, {4, 0, 0, 0xFFFF, 0, 0});
        w_cell_set(W_INTER_TEXT_CURSOR, int32_t(r.at >= 6 ? r.at - 6 : r.at));
        wram_export();
        run_to(4);
        const uint32_t cell = 2 * (25 * 64 + 4);
        textram[cell] = 0x71;
        textram[cell + 1] = 0x23;
        run_to(5);  // frame 4 run
        EXPECT_EQ(screen_text_cell(4, 25), r.cleared ? 0x0020 : 0x7123);
    }
}

// Day 2's pose record 65 goes out under the scene header in its own bank, 1792, selected
// unless it is the last one selected: the turning node (1024 a frame about the vertical,
// 320 below), the record's model composed into it, and model 781 or 782 by bit 2 of the
// frame at the rig's anchor.
TEST_F(Intermission, PoseGoesOutInItsOwnBank) {
    struct row {
        int32_t last_bank;
        int fr;
        bool selects;
    };
    const row rows[] = {{0, 325, true}, {5, 322, true}, {1792, 389, false}};
    for (const row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.last_bank << " " << r.fr);
        enter(2);
        w_cell_set(rig_node(65) + NODE_MODEL, 321);
        for (uint32_t k = 0; k < 3; k++) w_cell_set(W_NODE_ANCHOR + 4 * k, int32_t(11 * (k + 1)));
        w_word_set(W_INTER_FRAME, uint32_t(r.fr));
        w_cell_set(W_DL_LAST_BANK, r.last_bank);
        w_cell_set(W_DL_LAST_HEADER, DL_HEADER_11);
        const int32_t* from = dl_cursor_get();
        intermission_packet_header(65);
        std::vector<int32_t> want = {DL_HEADER_4, 0};
        if (r.selects) want.insert(want.end(), {DL_LINK, 3, 1792, DL_END});
        int32_t angles[6];
        dl_rotation_pair(0, angles);
        dl_rotation_pair(1024 * (r.fr & 63), angles + 2);
        dl_rotation_pair(0, angles + 4);
        want.insert(want.end(), {DL_NODE, 3, 1});
        want.insert(want.end(), angles, angles + 6);
        want.insert(want.end(), {0, 0, 0, -320, 0, DL_END, DL_NODE_COMPOSE, 3, 321, 3,
                                 DL_NODE_MODEL, r.fr & 4 ? 782 : 781, 3, 11, 22, 33});
        const int32_t* to = dl_cursor_get();
        EXPECT_EQ(std::vector<int32_t>(from, to), want);
        EXPECT_EQ(w_cell(W_DL_LAST_BANK), 1792);
    }
}

// An animation set's list walks at most 32 node lists, and the last one may lie in the
// program ROM's last long. Each row's list (of set 3's one-record node list, `lists`
// times, then 0 where the ROM has room) at `at`; the pose records filled show the walk,
// the end mark after the last.
TEST_F(Intermission, AnimationSetWalksThirtyTwoNodeListsInsideTheRom) {
    struct row {
        uint32_t at;
        int lists, walked;
    };
    const row rows[] = {{SYNTH_INTER_SOUND_SCRIPTS, 31, 31},
                        {SYNTH_INTER_SOUND_SCRIPTS, 32, 32},
                        {SYNTH_INTER_SOUND_SCRIPTS, 33, 32},
                        {PROGRAM_ROM_END - 8, 2, 2},
                        {PROGRAM_ROM_END - 4, 1, 1}};
    for (const row& r : rows) {
        SCOPED_TRACE(testing::Message() << std::hex << r.at << std::dec << " " << r.lists);
        enter(2);
        uint32_t at = r.at;
        for (int k = 0; k < r.lists; k++, at += 4) rom_long_put(at, SYNTH_INTER_NODE_LISTS + 8 * 3);
        if (at < PROGRAM_ROM_END) rom_long_put(at, 0);
        rom_long_put(SYNTH_INTER_SET_TABLE + 4 * 3, r.at);
        for (uint32_t k = 0; k <= 33; k++) w_cell_set(rig_node(k) + NODE_MODEL, 0);  // frame 0's set gone
        intermission_script_step(3);
        for (int k = 0; k < r.walked; k++) EXPECT_EQ(w_cell(rig_node(uint32_t(k)) + NODE_MODEL), SYNTH_MODEL_CUBE) << k;
        EXPECT_EQ(w_cell(rig_node(uint32_t(r.walked)) + NODE_MODEL), -1);
    }
}

// Day 1's camp draws at most 128 scenery tiles: a table with its end mark after 127 or
// 128 tiles draws them all, one with none in its first 129 words draws 128.
TEST_F(Intermission, CampDrawsAtMost128Tiles) {
    struct row {
        int end_at, tiles;  // the end mark's word (-1: none)
    };
    const row rows[] = {{127, 127}, {128, 128}, {-1, 128}};
    for (const row& r : rows) {
        SCOPED_TRACE(r.end_at);
        enter(1);
        for (int k = 0; k <= 128; k++) rom_words_put(SYNTH_INTER_TILES + 2 * uint32_t(k), {uint16_t(k == r.end_at ? 0xFFFF : 0)});
        w_cell_set(W_DL_LAST_HEADER, DL_HEADER_4);
        const int32_t* from = dl_cursor_get();
        intermission_camera_packet();
        const int32_t* p = from + 4;  // after the backdrop pair
        int tiles = 0;
        for (; p + 4 <= dl_cursor_get() && p[0] == 1173; p += 4) tiles++;
        EXPECT_EQ(tiles, r.tiles);
    }
}

}  // namespace
