// The good ending's flight phases 0-4 on the synthetic ROM set: the fly-in's sounds,
// flashes and cameras, the passes' lights, the object's sinking, the staff roll's
// zoom-in, the ring of eight objects, and the pictures of the flash and the ring.
#include "tests/game/modes/ending_fixture.h"

#include "base/byte_order.h"
#include "board/board_memory.h"
#include "board/bus.h"
#include "board/display_list.h"
#include "board/dspram.h"
#include "board/fixed_math.h"
#include "board/game_state_ram.h"
#include "board/palette_mixer.h"
#include "board/rig_packets.h"
#include "board/wram.h"
#include "board/wram_cell.h"
#include "game/modes/ending_landing.h"
#include "game/modes/ending_phases.h"
#include "game/modes/ending_ram.h"
#include "game/services/camera_ram.h"
#include "game/services/emitter_tables.h"
#include "game/services/object_ram.h"
#include "game/services/sound_commands.h"
#include "game/services/sound_tables.h"
#include "tests/support/synth_rom_tables.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>
#include <functional>
#include <set>
#include <vector>

namespace {

constexpr int32_t FLASH_MODEL = 558;

// The ending on a started board, one phase-machine frame at a time (no picture): the
// list written from the start of the current buffer's packet area each frame.
struct flight_run {
    int32_t* area = nullptr;
    int32_t* end = nullptr;

    flight_run() {
        ending_board(1);
        ending_init();
    }
    void at(int32_t phase, int32_t counter) { ending_phase_set(phase, counter); }
    // One frame with the given sounds' slots cleared first; returns those played.
    std::set<int32_t> frame(std::initializer_list<int32_t> sounds = {}) {
        for (int32_t id : sounds) screen_sound_clear(id);
        wram_long_set(W_GAME_SUB_STATE, 15);
        area = dl_packet_area(dl_buffer_current());
        dl_cursor_set(area);
        ending_phase_dispatch();
        end = dl_cursor_get();
        std::set<int32_t> played;
        for (int32_t id : sounds)
            if (screen_sound_started(id)) played.insert(id);
        return played;
    }
    // Index of each list word for which match(words at it) holds.
    std::vector<int32_t*> find(const std::function<bool(const int32_t*)>& match) const {
        std::vector<int32_t*> hits;
        for (int32_t* p = area; p + 11 <= end; p++)
            if (match(p)) hits.push_back(p);
        return hits;
    }
};

// The first word of the sway view's block (its angles' sines and cosines from word 1)
// in display-list buffer `buffer`.
uint32_t sway_view(uint32_t buffer) {
    return (DL_BUFFER_BASE + buffer * DL_BUFFER_SIZE + 3 * DL_VIEW_BLOCK_BYTES) / 4;
}

bool flash_entry(const int32_t* p) {
    return p[0] >= FLASH_MODEL && p[0] < FLASH_MODEL + 16 && p[4] == 0x1090 && p[5] == 0x3DD1;
}

TEST(EndingFlyIn, SoundsSixtyFourFirstAndEightyTwoAtTheSwaysTenthFrame) {
    flight_run run;
    run.at(0, 0);
    std::vector<int32_t> loop, throw_sound;
    for (int32_t t = 0; t < 540; t++) {
        std::set<int32_t> played = run.frame({64, 82});
        if (played.count(64)) loop.push_back(t);
        if (played.count(82)) throw_sound.push_back(t);
    }
    EXPECT_EQ(loop, std::vector<int32_t>{0});
    EXPECT_EQ(throw_sound, std::vector<int32_t>{346});
    EXPECT_EQ(ending_phase(), 1);
}

// The second step (frames 360..379) opens with the flash sound and scene flag 0x20 on
// its first frame only; no flash of the list falls near it. Flag 0x01 (the debris) is on
// from the third step (380).
TEST(EndingFlyIn, FlashSoundOnTheSecondStepsFirstFrameOnly) {
    flight_run run;
    run.at(0, 350);
    std::vector<int32_t> flash, blast, debris;
    for (int32_t t = 350; t < 390; t++) {
        if (run.frame({46}).count(46)) flash.push_back(t);
        const uint32_t flags = w_read16(WRAM_BASE + W_OBJECT_MODE);
        if (flags & 0x20) blast.push_back(t);
        if (flags & 0x01) debris.push_back(t);
    }
    EXPECT_EQ(flash, std::vector<int32_t>{SYNTH_FLY_IN_STEPS[1]});
    EXPECT_EQ(blast, std::vector<int32_t>{SYNTH_FLY_IN_STEPS[1]});
    ASSERT_FALSE(debris.empty());
    EXPECT_EQ(debris.front(), SYNTH_FLY_IN_STEPS[2]);
    EXPECT_EQ(debris.size(), size_t(390 - SYNTH_FLY_IN_STEPS[2]));
}

// A third step before frame 344 sounds the flash at frames 336 and 344 of it: the step
// list's third word moved to 330.
TEST(EndingFlyIn, EarlyThirdStepFlashesAtFrames336And344) {
    flight_run run;
    constexpr uint32_t THIRD_STEP = SYNTH_FLY_IN_STEP_LIST + 4;
    program_rom[THIRD_STEP] = 330 >> 8;
    program_rom[THIRD_STEP + 1] = 330 & 0xFF;
    run.at(0, 329);
    std::vector<int32_t> flash;
    for (int32_t t = 329; t < 350; t++)
        if (run.frame({46}).count(46)) flash.push_back(t);
    EXPECT_EQ(flash, (std::vector<int32_t>{336, 344}));
}

// From the third step on (frame 380) the ring's pieces rise from 0 at 0x18000 (1/256
// units) and the big piece at 0x100000, each slowed by its own pull every frame: 653 and
// 41841. The fly-in's scratch longs: the ring's speed and height at 8 and 12, the big
// piece's at 16 and 20, whatever they held before the second step.
TEST(EndingFlyIn, DebrisRisesUnderItsOwnPull) {
    flight_run run;
    for (uint32_t field : {8u, 12u, 16u, 20u}) ending_scratch_set(field, 0x123456);
    run.at(0, 358);
    for (int32_t t = 358; t < 380; t++) run.frame();
    for (int32_t k = 1; k <= 4; k++) {
        run.frame();
        SCOPED_TRACE(k);
        EXPECT_EQ(ending_scratch(12), k * 0x18000 - 653 * k * (k - 1) / 2);
        EXPECT_EQ(ending_scratch(20), k * 0x100000 - 41841 * k * (k - 1) / 2);
        std::vector<int32_t*> pieces = run.find([](const int32_t* p) { return p[0] == 503 && p[10] == 4; });
        ASSERT_EQ(pieces.size(), 6u);  // the ring's six, right after an 11-word header
        ASSERT_GE(pieces[0] - run.area, 2);
        EXPECT_EQ(pieces[0][-2], 0x8002);
        // Piece i stands a sixth of a turn after piece i - 1 and spins 0x600 a frame.
        for (int32_t i = 0; i < 6; i++) {
            const int32_t* p = pieces[size_t(i)];
            const int32_t place = -60781 + i * 0x10000 / 6;
            int32_t spun[2], placed[2];
            dl_rotation_pair(place + (k - 1) * 0x600, spun);
            dl_rotation_pair(place, placed);
            EXPECT_EQ(std::vector<int32_t>(p + 4, p + 10),
                      (std::vector<int32_t>{spun[0], spun[1], placed[0], placed[1], 0, 0x7FFF}))
                << i;
        }
    }
}

TEST(EndingFlyIn, EachFlashShowsForItsCountFromItsSecondFrame) {
    for (const synth_flash& f : SYNTH_FLY_IN_FLASHES) {
        SCOPED_TRACE(testing::Message() << "flash at " << f.frame);
        flight_run run;
        int32_t first = f.frame & ~1;
        run.at(0, first - 4);
        std::vector<int32_t> shown;
        for (int32_t t = first - 4; t < first + f.count + 8; t++) {
            std::set<int32_t> played = run.frame({46});
            if (t == first || t == first + 1) {
                EXPECT_EQ(played.count(46), 1u) << t;
                EXPECT_EQ(w_cell(W_FADE_AMOUNT), 255) << t;  // event record 7's flash
                EXPECT_EQ(w_cell(W_FADE_RED), synth_event_colour(7, 0)) << t;
            }
            if (t == first + 2) {
                EXPECT_EQ(w_cell(W_FADE_AMOUNT), 254) << t;  // the flash fades by 1 a frame
            }
            std::vector<int32_t*> hits = run.find(flash_entry);
            if (hits.empty()) continue;
            ASSERT_EQ(hits.size(), 1u) << t;
            EXPECT_EQ(hits[0][0], FLASH_MODEL + (t & 15)) << t;
            // A flash turned round the spot stands 4096 lower than one at the spot.
            const int32_t height = hits[0][2] + wram_long(W_CAMERA_Y) - SYNTH_SCENE_RECORD[1];
            EXPECT_EQ(height, f.angle ? 118824 : 122920) << t;
            shown.push_back(t);
        }
        ASSERT_FALSE(shown.empty());
        EXPECT_EQ(shown.front(), first);
        EXPECT_EQ(shown.back() - (first + 1) + 1, f.count);  // counted from the second frame
        EXPECT_EQ(int32_t(shown.size()), f.count + 1);
    }
}

// A flash of a non-zero angle stands 7680 out from the spot along the angle (and 4096
// lower): the second flash of the list at four angles.
TEST(EndingFlyIn, TurnedFlashStandsOutFromTheSpotAlongItsAngle) {
    constexpr uint32_t ANGLE_WORD = SYNTH_FLY_IN_FLASH_LIST + 6 + 2;  // the flash list's second record
    for (int32_t angle : {0x4000, 0x2000, 0x6000, -0x3000}) {
        SCOPED_TRACE(angle);
        flight_run run;
        program_rom[ANGLE_WORD] = uint8_t(angle >> 8);
        program_rom[ANGLE_WORD + 1] = uint8_t(angle);
        run.at(0, SYNTH_FLY_IN_FLASHES[1].frame & ~1);
        run.frame();
        std::vector<int32_t*> hits = run.find(flash_entry);
        ASSERT_EQ(hits.size(), 1u);
        const double turn = angle * M_PI / 0x8000;
        EXPECT_NEAR(hits[0][1] + wram_long(W_CAMERA_X) - SYNTH_SCENE_RECORD[0] - 258252, 7680 * std::sin(turn), 2);
        EXPECT_NEAR(hits[0][3] + wram_long(W_CAMERA_Z) - SYNTH_SCENE_RECORD[2] - 1165579, 7680 * std::cos(turn), 2);
    }
}

// Until 10 frames before the first step, scene flag 0x40 turns on where the player's x
// (as the frame before left it) has none of bits 0xCA and off where it has none of 0x1A.
TEST(EndingFlyIn, FlagSixFlickersWithThePlayersXUntilTenFramesBeforeTheFirstStep) {
    const int32_t last = SYNTH_FLY_IN_STEPS[0] - 11;
    const struct {
        int32_t t, x;
        bool on, after;
    } rows[] = {
        {100, 0x100, false, true},   {100, 0x002, false, false}, {100, 0x020, false, true},
        {100, 0x040, true, false},   {100, 0x002, true, true},   {100, 0x010, true, true},
        {last, 0x100, false, true},  {last + 1, 0x100, false, false}, {last + 2, 0x100, false, false},
        {last + 1, 0x002, true, false},
    };
    flight_run run;
    for (const auto& r : rows) {
        SCOPED_TRACE(testing::Message() << "t " << r.t << " x " << r.x << " on " << r.on);
        run.at(0, r.t);
        wram_long_set(W_PLAYER_X, r.x);
        w_write16(WRAM_BASE + W_OBJECT_MODE, r.on ? 0x40 : 0);
        run.frame();
        EXPECT_EQ((w_read16(WRAM_BASE + W_OBJECT_MODE) & 0x40) != 0, r.after);
    }
}

// The fly-in loads one tile block a frame from block 41 on, whatever its step long (shared
// with the landing's ease) held, so that block 93's frame, 52, fills the character RAM's
// upper part.
TEST(EndingFlyIn, CharacterRamFilledOnFrame52WhateverTheStepLongHeld) {
    for (int32_t leftover : {0, 92, 2048}) {
        SCOPED_TRACE(leftover);
        ending_board(1);
        ending_scratch_set(32, leftover);
        ending_init();  // frame 0
        bus_write16(0x88F000, 0x1234);
        for (int32_t t = 1; t < 60; t++) {
            ending_dispatch();
            ASSERT_EQ(bus_read16(0x889000) == 0xFFFF && bus_read16(0x88EFFE) == 0xFFFF, t >= 52) << t;
            if (t <= 52) {
                ASSERT_EQ(bus_read16(0x88F000), 0x1234u) << t;  // the word after the upper part
            }
        }
    }
}

// The first step's blast: for 50 frames from the step, one of five models in turn every
// two frames, turned by another 0x2000 every ten, right after an 11-word header. The
// first model's two frames play the blast sound, and the first two models' four frames
// flash (event record 7, faded out by 0x100 a frame) except in the second ten.
TEST(EndingFlyIn, BlastForFiftyFramesTurningEveryTen) {
    flight_run run;
    const int32_t first = SYNTH_FLY_IN_STEPS[0];
    run.at(0, first - 5);
    for (int32_t t = first - 5; t < first + 55; t++) {
        const bool sound = run.frame({44}).count(44) == 1;
        std::vector<int32_t*> blasts = run.find([](const int32_t* p) {
            return p[0] >= 537 && p[0] <= 541 && p[4] == 0 && p[5] == 0x7FFF && p[8] == 0 && p[9] == 0x7FFF &&
                   p[10] == 4;
        });
        int32_t d = t - first;
        SCOPED_TRACE(t);
        const bool blasting = d >= 0 && d < 50;
        EXPECT_EQ(sound, blasting && d % 10 < 2);
        EXPECT_EQ((w_read16(WRAM_BASE + W_OBJECT_MODE) & 0x20) != 0, blasting && d % 10 >= 8);  // the last model's
        if (d >= 0) {
            EXPECT_EQ(w_cell(W_FADE_AMOUNT), blasting && d / 10 != 1 && d % 10 < 4 ? 255 : 0);
        }
        if (!blasting) {
            EXPECT_TRUE(blasts.empty());
            continue;
        }
        ASSERT_EQ(blasts.size(), 1u);
        ASSERT_GE(blasts[0] - run.area, 2);
        EXPECT_EQ(blasts[0][-2], 0x8002);
        int32_t turn[2];
        dl_rotation_pair(d / 10 * 0x2000, turn);
        EXPECT_EQ(blasts[0][0], 537 + (d / 2) % 5);
        EXPECT_EQ(blasts[0][6], turn[0]);
        EXPECT_EQ(blasts[0][7], turn[1]);
    }
}

// The wind loops from the fly-in's first frame until its second step; the step list's
// end mark (frame 0) is no step of frame 0.
TEST(EndingFlyIn, WindUntilTheSecondStep) {
    flight_run run;  // frame 0
    const int32_t second = SYNTH_FLY_IN_STEPS[1];
    for (int32_t t = 1; t < second + 10; t++) EXPECT_EQ(run.frame({45}).count(45), t < second ? 1u : 0u) << t;
}

// From frame 336 the camera sways on the ROM record's pairs, pitch on the pair at +8 and
// heading on the pair at +0, each divisor growing by a 32nd a frame so that it dies out.
TEST(EndingFlyIn, SwayDiesOutAsItsDivisorsGrowAThirtySecondAFrame) {
    flight_run run;
    run.at(0, 330);
    int32_t pitch_divisor = 96, heading_divisor = 64;  // the synthetic record's
    for (int32_t t = 330; t < 400; t++) {
        run.frame();
        if (t < 336) continue;
        pitch_divisor += pitch_divisor >> 5;
        heading_divisor += heading_divisor >> 5;
        int32_t elapsed = t - 335;
        SCOPED_TRACE(t);
        EXPECT_EQ(wram_long(W_CAMERA_PITCH), math_cos((0x300 * elapsed) & 0xFFFC) / pitch_divisor);
        EXPECT_EQ(wram_long(W_CAMERA_HEADING), math_cos((0x400 * elapsed) & 0xFFFC) / heading_divisor);
    }
}

// The event list's record 0 at frame 4 starts the fade-in proper: from then on it fades
// by 64 a frame instead of 16.
TEST(EndingFlyIn, EventAtFrame4FadesInBySixtyFour) {
    flight_run run;  // frame 0
    const int32_t event = SYNTH_FLY_IN_EVENTS[0][0];
    for (int32_t t = 1; t < 8; t++) {
        int32_t before = w_cell(W_FADE_AMOUNT);
        run.frame();
        EXPECT_EQ(int16_t(w_read16(WRAM_BASE + W_FADE_STEP)), t < event ? 16 : 64) << t;
        if (t != event) {
            EXPECT_EQ(w_cell(W_FADE_AMOUNT), std::max(0, before - (t < event ? 16 : 64))) << t;
        } else {
            EXPECT_EQ(w_cell(W_FADE_AMOUNT), 255);  // the record's load starts the fade over
            EXPECT_EQ(w_cell(W_FADE_RED), synth_event_colour(SYNTH_FLY_IN_EVENTS[0][1], 0));
        }
    }
}

// The fly-in's first frame sets the full view whatever the race left in its words.
TEST(EndingFlyIn, FirstFrameSetsTheFullView) {
    ending_board(1);
    w_write16(WRAM_BASE + W_VIEW_WIDTH, 0xD7);
    wram_long_set(W_VIEW_CENTRE, 161);
    w_write16(WRAM_BASE + W_ENDING_ZOOM, 0x123);
    ending_init();  // frame 0
    EXPECT_EQ(w_read16(WRAM_BASE + W_VIEW_WIDTH), 0x140u);
    EXPECT_EQ(wram_long(W_VIEW_CENTRE), 240);
    EXPECT_EQ(w_read16(WRAM_BASE + W_ENDING_ZOOM), 0x780u);  // the first camera record's zoom is not read
}

TEST(EndingFlyIn, CameraReachesTheSecondRecordAtFrame264AndStays) {
    constexpr uint32_t FIRST = 0x37CFC, SECOND = 0x37D18;
    flight_run run;
    run.at(0, 0);
    for (int32_t t = 0; t < 336; t++) {
        run.frame();
        bool second = true, first = true;
        for (uint32_t k = 0; k < 6; k++) {
            second &= wram_long(W_CAMERA_X + 4 * k) == bus_read32(SECOND + 4 * k);
            first &= wram_long(W_CAMERA_X + 4 * k) == bus_read32(FIRST + 4 * k);
        }
        EXPECT_EQ(second, t >= 264) << t;
        EXPECT_EQ(first, t == 0) << t;
        if (t >= 264) {
            EXPECT_EQ(w_read16(WRAM_BASE + W_ENDING_ZOOM), uint32_t(bus_read32(SECOND + 24)) & 0xFFFF);
        }
    }
}

// Each flight phase draws the machine in the cinematic set (44 for 69), also when the
// scene before left the chase set.
TEST(EndingFlights, MachineInTheCinematicSetWhateverTheSceneBeforeLeft) {
    flight_run run;
    // Each phase's first frame that draws the machine.
    const int32_t frames[5][2] = {{0, 0}, {1, 540 + 540}, {2, 1560 + 105}, {3, 2145}, {4, 2775}};
    for (const auto& f : frames) {
        SCOPED_TRACE(f[0]);
        run.at(f[0], f[1]);
        wram_long_set(W_WING_SET, 0);
        run.frame();
        EXPECT_EQ(run.find([](const int32_t* p) { return p[0] == 0x800A && p[1] == 44; }).size(), 1u);
        EXPECT_TRUE(run.find([](const int32_t* p) { return p[0] == 0x800A && p[1] == 69; }).empty());
    }
}

// The passes start with the three legs' lights off (the other mode bits kept) and the wind
// loop at full level; the loop sounds again at each leg's first frame (0, 180, 360) and
// when a light goes off, on no other frame.
// The passes, the sinking, the staff roll and the ring draw the sky and ground backdrops,
// the scene's rotating object (511 and its top 510) and its plain object (499) on each
// frame, the objects' sub-parts counted afresh.
TEST(EndingFlights, ScenesDrawTheBackdropsAndThePlainObjectEachFrame) {
    const std::vector<int32_t> backdrops = {41, 0, -0x61000, 0, 39, 0, -0x61000, 0, 43, 0, -0x4E000, 0};
    for (const auto& f : {std::pair{1, 540}, std::pair{1, 541}, std::pair{2, 1560}, std::pair{2, 1561},
                          std::pair{3, 2145}, std::pair{3, 2146}, std::pair{4, 2775}, std::pair{4, 2776}}) {
        SCOPED_TRACE(f.second);
        flight_run run;
        run.at(f.first, f.second);
        wram_long_set(W_SUBPART_COUNT, 7);
        run.frame();
        EXPECT_NE(std::search(run.area, run.end, backdrops.begin(), backdrops.end()), run.end);
        for (int32_t model : {511, 510, 499}) EXPECT_EQ(std::count(run.area, run.end, model), 1) << model;
        // The compound's eight and the rotating object's four; the ring draws its compound
        // body itself, without sub-parts.
        EXPECT_EQ(wram_long(W_SUBPART_COUNT), f.first == 4 ? 4 : 8 + 4);
    }
}

TEST(EndingPasses, EachListWordTogglesItsLegsLightOnce) {
    struct toggle {
        int32_t t, bit, on;
    };
    // Leg k ends at 180 (k + 1); a list word d toggles its bit at t = end - d.
    const toggle expected[] = {{10, 2, 1}, {60, 2, 0}, {210, 4, 1}, {260, 4, 0}, {300, 4, 1}, {450, 8, 1}};
    flight_run run;
    run.at(1, 540);
    sound_record wind;
    ASSERT_TRUE(sound_record_read(45, &wind));
    ASSERT_TRUE(slot_param_set(wind.param_slot, 0x0012));
    w_write16(WRAM_BASE + W_OBJECT_MODE, 0xE | 0x10);  // the lights the scene before left on
    std::vector<toggle> seen;
    int32_t flags = 0;
    for (int32_t t = 0; t < 540; t++) {
        std::set<int32_t> played = run.frame({43, 45});
        int32_t now = w_read16(WRAM_BASE + W_OBJECT_MODE) & 0xE;
        bool off = false;
        if (t == 0) {
            EXPECT_EQ(now, 0);  // the lights start off
            EXPECT_EQ(w_read16(WRAM_BASE + W_OBJECT_MODE) & 0x10, 0x10u);
            uint32_t level = 0;
            ASSERT_TRUE(slot_param(wind.param_slot, &level));
            EXPECT_EQ(level, 0x00FFu);
        } else if (now != flags) {
            int32_t bit = now ^ flags;
            int32_t on = (now & bit) ? 1 : 0;
            off = on == 0;
            seen.push_back({t, bit, on});
            EXPECT_EQ(played.count(on ? 43 : 45), 1u) << t;
        }
        EXPECT_EQ(played.count(45), t == 0 || t == 180 || t == 360 || off ? 1u : 0u) << t;
        flags = now;
    }
    ASSERT_EQ(seen.size(), std::size(expected));
    for (size_t i = 0; i < seen.size(); i++) {
        EXPECT_EQ(seen[i].t, expected[i].t);
        EXPECT_EQ(seen[i].bit, expected[i].bit);
        EXPECT_EQ(seen[i].on, expected[i].on);
    }
    EXPECT_EQ(flags, 0x4 | 0x8);  // the first leg's even count leaves its light off
}

// Each leg of the passes shows its own camera record from its first frame to its last
// (the first leg's zoom with it), its angles in the sway view's words, and sets the
// objects' heading pair from the turn the lists face, whatever the frame before left.
TEST(EndingPasses, CameraTakesEachLegsRecord) {
    const struct {
        int32_t t;
        uint32_t record;
    } rows[] = {{0, 0x37E30}, {179, 0x37E30}, {180, 0x37E4C}, {359, 0x37E4C}, {360, 0x37E68}, {539, 0x37E68}};
    flight_run run;
    run.at(1, 540);
    size_t next = 0;
    for (int32_t t = 0; t < 540; t++) {
        const bool row = rows[next].t == t;
        if (row) {
            for (uint32_t buffer = 0; buffer < 2; buffer++)
                for (uint32_t w = 1; w <= 6; w++) dsp_word_set(sway_view(buffer) + w, 0);
            for (uint32_t w : {W_OBJECT_HEADING, W_OBJECT_HEADING + 4}) wram_long_set(w, 0x5A5A);
        }
        run.frame();
        if (!row) continue;
        SCOPED_TRACE(t);
        for (uint32_t k = 0; k < 6; k++) EXPECT_EQ(wram_long(W_CAMERA_X + 4 * k), bus_read32(rows[next].record + 4 * k)) << k;
        for (uint32_t k = 0; k < 3; k++) {
            const int32_t angle = wram_long(W_CAMERA_X + 12 + 4 * k);
            EXPECT_EQ(dsp_word(sway_view(dl_buffer_current()) + 1 + 2 * k), math_sin(angle)) << k;
            EXPECT_EQ(dsp_word(sway_view(dl_buffer_current()) + 2 + 2 * k), math_cos(angle)) << k;
        }
        EXPECT_EQ(wram_long(W_OBJECT_HEADING), math_sin(wram_long(W_OBJECT_TURN_LIMIT)));
        EXPECT_EQ(wram_long(W_OBJECT_HEADING + 4), math_cos(wram_long(W_OBJECT_TURN_LIMIT)));
        if (rows[next].record == 0x37E30) {
            EXPECT_EQ(w_read16(WRAM_BASE + W_ENDING_ZOOM), uint32_t(bus_read32(0x37E30 + 24)) & 0xFFFF);
        }
        next++;
        if (next == std::size(rows)) break;
    }
    EXPECT_EQ(next, std::size(rows));
}

// The object hangs until frame 600, drops in a wave until 619 and from 620 falls ever
// faster: the speed gains 5 a frame up to 1248 and the object drops by a 16th of twice it.
TEST(EndingPasses, ObjectHangsWavesThenFallsEverFaster) {
    flight_run run;
    run.at(1, 540);
    ending_scratch_set(0, 640);  // the descent's speed as the scene before left its long
    constexpr uint32_t Y = W_ENDING_OBJECT + 4;
    int32_t y = 0, speed = 0;
    for (int32_t t = 0; t < 1000; t++) {
        run.frame();
        SCOPED_TRACE(t);
        if (t < 600) {
            ASSERT_EQ(wram_long(Y), SYNTH_SCENE_RECORD[1]);
        } else if (t < 620) {
            speed = -math_sin(linear_map(0, 0x18000, 600, 620, t)) / (wram_long(W_BAND_HEIGHT) + 128);
            ASSERT_EQ(wram_long(Y), wrap_sub(y, int32_t(uint32_t(speed) >> 4)));
        } else {
            speed = std::min(speed + 5, 1248);
            ASSERT_EQ(wram_long(Y), wrap_sub(y, (speed * 2) >> 4));
        }
        y = wram_long(Y);
    }
    EXPECT_EQ(speed, 1248);
}

TEST(EndingSink, ObjectGoesFrom8192ToMinus0x11000AboveItsRomHeight) {
    struct row {
        int32_t t, above;
    };
    // 8192 - 77824 t / 585, truncated: one frame short of -0x11000 on the last frame.
    const row rows[] = {{0, 8192}, {195, -17749}, {390, -43690}, {584, -69498}};
    flight_run run;
    run.at(2, 1560);
    size_t next = 0;
    for (int32_t t = 0; t < 585; t++) {
        run.frame();
        if (next < std::size(rows) && rows[next].t == t) {
            EXPECT_EQ(wram_long(W_ENDING_OBJECT + 4) - SYNTH_SCENE_RECORD[1], rows[next].above) << t;
            next++;
        }
    }
    EXPECT_EQ(next, std::size(rows));
    EXPECT_EQ(ending_phase(), 3);
}

// The sinking scene's first frame turns the three lights on (the other mode bits kept) and
// takes the object from the scene record; later frames leave both as they find them. Each
// frame takes the scene's camera record, zoom and all, into the camera and the sway view,
// and opens the model's bank.
TEST(EndingSink, FirstFrameTurnsTheLightsOnAndTakesTheSceneRecord) {
    constexpr int32_t LEFT = 12345;
    for (int32_t t : {0, 1, 2}) {
        SCOPED_TRACE(t);
        flight_run run;
        run.at(2, 1560 + t);
        w_write16(WRAM_BASE + W_OBJECT_MODE, 0x10);
        for (uint32_t k = 0; k < 7; k++) wram_long_set(W_ENDING_OBJECT + 4 * k, LEFT);
        for (uint32_t k = 0; k < 6; k++) wram_long_set(W_CAMERA_X + 4 * k, LEFT);
        w_word_set(W_ENDING_ZOOM, 77);
        for (uint32_t buffer = 0; buffer < 2; buffer++)
            for (uint32_t w = 1; w <= 6; w++) dsp_word_set(sway_view(buffer) + w, 0);
        run.frame();
        EXPECT_EQ(w_read16(WRAM_BASE + W_OBJECT_MODE), t == 0 ? 0x1Eu : 0x10u);
        for (uint32_t k : {0u, 2u, 3u, 6u})
            EXPECT_EQ(wram_long(W_ENDING_OBJECT + 4 * k), t == 0 ? SYNTH_SCENE_RECORD[k] : LEFT) << k;
        for (uint32_t k = 0; k < 6; k++) EXPECT_EQ(wram_long(W_CAMERA_X + 4 * k), int32_t(bus_read32(SYNTH_SINK_CAMERA + 4 * k))) << k;
        EXPECT_EQ(uint16_t(w_word(W_ENDING_ZOOM)), uint16_t(bus_read32(SYNTH_SINK_CAMERA + 24)));
        const std::vector<int32_t> bank = {DL_LINK, 3, 0x10000, DL_END};  // the sinking model's bank
        EXPECT_NE(std::search(run.area, run.end, bank.begin(), bank.end()), run.end);
        for (uint32_t k = 0; k < 3; k++) {
            const int32_t angle = wram_long(W_CAMERA_X + 12 + 4 * k);
            EXPECT_EQ(dsp_word(sway_view(dl_buffer_current()) + 1 + 2 * k), math_sin(angle)) << k;
            EXPECT_EQ(dsp_word(sway_view(dl_buffer_current()) + 2 + 2 * k), math_cos(angle)) << k;
        }
    }
}

// The model's pose as node list `list` of the staff roll holds it.
std::vector<int32_t> roll_list_pose(int list) {
    const uint32_t node = bus_read32(SYNTH_ROLL_MODEL_LISTS[list]);  // the list's one record: model, link, word, pose
    std::vector<int32_t> pose;
    for (uint32_t k = 0; k < 6; k++) pose.push_back(int32_t(bus_read32(node + 12 + 4 * k)));
    return pose;
}

std::vector<int32_t> ending_pose_now() {
    std::vector<int32_t> pose;
    for (uint32_t k = 0; k < 6; k++) pose.push_back(wram_long(W_ENDING_POSE + 4 * k));
    return pose;
}

// The staff roll's first frame takes the object record's four longs from the ROM (the
// height then sinks by 64 a frame), the model from its first node list, puts the first
// two of the five ground contacts 0x10000 up and the others at 0, none past them, and
// starts the player's speed and drive afresh.
TEST(EndingStaffRoll, FirstFrameSetsTheObjectTheModelAndTheContacts) {
    constexpr uint32_t PAST = W_GROUND_POINTS + 5 * 12 + 8;  // the word a sixth contact would take
    flight_run run;
    run.at(3, 2145);
    for (uint32_t k = 0; k < 4; k++) wram_long_set(W_ENDING_OBJECT + 4 * k, 12345);
    for (uint32_t p = 0; p <= 5; p++) wram_long_set(W_GROUND_POINTS + 12 * p + 8, 0x5A5A);
    wram_long_set(W_PLAYER_SPEED, 77);
    wram_long_set(W_DRIVE, 77);
    for (uint32_t buffer = 0; buffer < 2; buffer++)
        for (uint32_t w = 1; w <= 6; w++) dsp_word_set(sway_view(buffer) + w, 0);
    run.frame();
    for (uint32_t k = 0; k < 3; k++) {  // the camera's angles in the sway view
        const int32_t angle = wram_long(W_CAMERA_X + 12 + 4 * k);
        EXPECT_EQ(dsp_word(sway_view(dl_buffer_current()) + 1 + 2 * k), math_sin(angle)) << k;
        EXPECT_EQ(dsp_word(sway_view(dl_buffer_current()) + 2 + 2 * k), math_cos(angle)) << k;
    }
    EXPECT_EQ(wram_long(W_PLAYER_SPEED), 5120);
    EXPECT_EQ(wram_long(W_DRIVE), 1280);
    for (uint32_t k = 0; k < 4; k++)
        EXPECT_EQ(wram_long(W_ENDING_OBJECT + 4 * k), int32_t(bus_read32(SYNTH_ROLL_OBJECT + 4 * k)) - (k == 1 ? 64 : 0)) << k;
    for (uint32_t p = 0; p < 5; p++) EXPECT_EQ(wram_long(W_GROUND_POINTS + 12 * p + 8), p < 2 ? 0x10000 : 0) << p;
    EXPECT_EQ(wram_long(PAST), 0x5A5A);
    EXPECT_EQ(ending_pose_now(), roll_list_pose(0));
}

// The staff roll's model takes its second node list at frame 210 and keeps it.
TEST(EndingStaffRoll, ModelTakesItsSecondListAtFrame210) {
    flight_run run;
    run.at(3, 2145);
    for (int32_t t = 0; t <= 211; t++) {
        run.frame();
        if (t < 209) continue;
        SCOPED_TRACE(t);
        EXPECT_EQ(ending_pose_now(), roll_list_pose(t < 210 ? 0 : 1));
    }
}

// The staff roll hides the banks in fog (bias -128) on its frame 628, and only then.
TEST(EndingStaffRoll, FogHidesTheBanksOnFrame628) {
    for (int32_t t : {627, 628, 629}) {
        SCOPED_TRACE(t);
        flight_run run;
        run.at(3, 2145 + t);
        for (uint32_t k = 0; k < 4; k++) bus_write16(CZ_BIAS_0 + 2 * k, 0x1234);
        run.frame();
        for (uint32_t k = 0; k < 4; k++) EXPECT_EQ(bus_read16(CZ_BIAS_0 + 2 * k), t == 628 ? 0xFF80u : 0x1234u) << k;
    }
}

TEST(EndingStaffRoll, ZoomInEndsOnTheViewOfAnUnfadedStart) {
    flight_run run;
    run.at(3, 2145);
    // Entered by a jump: the view words are what the last scene left.
    w_write16(WRAM_BASE + W_VIEW_CENTRE + 2, 161);
    w_write16(WRAM_BASE + W_VIEW_WIDTH, 0xD7);
    for (int32_t t = 0; t < 220; t++) {
        run.frame();
        if (t < 120) {
            EXPECT_EQ(w_read16(WRAM_BASE + W_VIEW_CENTRE + 2), 240u) << t;
            EXPECT_EQ(w_read16(WRAM_BASE + W_VIEW_WIDTH), 0x140u) << t;
        }
        if (t >= 209) {  // the zoom's last frame, and the view kept after it
            EXPECT_EQ(w_read16(WRAM_BASE + W_VIEW_CENTRE + 2), 161u) << t;
            EXPECT_EQ(w_read16(WRAM_BASE + W_VIEW_WIDTH), 0xD7u) << t;
        }
    }
}

// The staff roll's first frame puts the camera at the eye whatever camera the last scene
// left; the model standing still, the next frame keeps it there.
TEST(EndingStaffRoll, FirstFrameCameraAtTheEye) {
    flight_run run;
    run.at(3, 2145);
    for (uint32_t k = 0; k < 6; k++) wram_long_set(W_CAMERA_X + 4 * k, 0x40000);
    run.frame();
    std::vector<int32_t> first, second;
    for (uint32_t k = 0; k < 6; k++) first.push_back(wram_long(W_CAMERA_X + 4 * k));
    run.frame();
    for (uint32_t k = 0; k < 6; k++) second.push_back(wram_long(W_CAMERA_X + 4 * k));
    EXPECT_EQ(first, second);
}

// From frame 450 the camera's eye offsets (x, y, z and the angle, kept at the scene
// record's +16) ease each frame toward the line from the first eye record to the second
// over frames 450..630: the offsets by an 8th of the way left, the angle by a 16th. The
// camera follows the eased eye, the model standing still.
TEST(EndingStaffRoll, EyeEasesTowardTheSecondRecordFromFrame450) {
    constexpr uint32_t EYE = SYNTH_ROLL_EYES, EASED = W_ENDING_OBJECT + 16;
    flight_run run;
    run.at(3, 2145);
    int32_t eased[4];
    for (uint32_t k = 0; k < 4; k++) eased[k] = bus_read32(EYE + 4 * k);
    std::vector<int32_t> held;
    for (int32_t t = 0; t < 630; t++) {
        run.frame();
        if (t == 449 || t == 629) {
            std::vector<int32_t> camera;
            for (uint32_t k = 0; k < 3; k++) camera.push_back(wram_long(W_CAMERA_X + 4 * k));
            if (t == 629) {
                EXPECT_NE(camera, held);
            }
            held = camera;
        }
        if (t < 450) continue;
        SCOPED_TRACE(t);
        for (uint32_t k = 0; k < 4; k++) {
            const int32_t target = linear_map(bus_read32(EYE + 4 * k), bus_read32(EYE + 16 + 4 * k), 450, 630, t);
            eased[k] += (target - eased[k]) >> (k < 3 ? 3 : 4);
            EXPECT_EQ(wram_long(EASED + 4 * k), eased[k]) << k;
        }
    }
}

TEST(EndingRing, EightObjectsStayAnEighthTurnApartAndClimbOneAfterAnother) {
    flight_run run;
    for (int32_t t : {100, 350, 500, 599}) {
        SCOPED_TRACE(testing::Message() << "t " << t);
        run.at(4, 2775 + t);
        run.frame();
        // The ring follows the header 0x8002, 3: eight entries of the segment models.
        std::vector<int32_t*> rings = run.find([](const int32_t* p) {
            for (int32_t i = 0; i < 8; i++)
                if (p[2 + 11 * i] != SYNTH_SEGMENT_MODELS[i] || p[12 + 11 * i] != 4) return false;
            return p[0] == 0x8002 && p[1] == 3;
        });
        ASSERT_EQ(rings.size(), 1u);
        const int32_t* entry = rings[0] + 2;
        int32_t cx = 0, cz = 0;
        for (int32_t i = 0; i < 8; i++) {
            cx += entry[11 * i + 1] / 8;
            cz += entry[11 * i + 3] / 8;
        }
        int32_t first = 0, radius = 0, last_climb = 0;
        for (int32_t i = 0; i < 8; i++) {
            const int32_t* e = entry + 11 * i;
            int32_t dx = e[1] - cx, dz = e[3] - cz;
            int32_t angle = math_atan2(dx, dz), r = int32_t(std::lround(std::hypot(dx, dz)));
            if (i == 0) {
                first = angle;
                radius = r;
            }
            int32_t apart = int16_t(uint16_t(first - angle - 0x2000 * i));  // atan2 turns the other way
            EXPECT_LE(std::abs(apart), 16) << i;  // the table's rounding
            EXPECT_NEAR(r, radius, 8) << i;
            if (i == 0) continue;
            // One lift per object (none before 300); from 420 each adds its own, larger
            // one by one here, so the steps grow.
            int32_t climb = e[2] - e[2 - 11];
            if (t < 300) {
                EXPECT_EQ(climb, 0) << i;
            }
            if (t >= 300 && t < 420 && i > 1) {
                EXPECT_EQ(climb, last_climb) << i;
            }
            if (t >= 300) {
                EXPECT_GT(climb, 0) << i;
            }
            if (t >= 420 && i > 1) {
                EXPECT_GT(climb, last_climb) << i;
            }
            last_climb = climb;
        }
    }
}
// The ring's camera record (W_ENDING_OBJECT, seven longs): its first frame takes the
// whole record from the ROM, whatever was left in it; each frame then sets the
// position and heading afresh and keeps the roll and zoom the first frame set, the
// camera's angles going into the sway view. The long after the record is not the ring's.
TEST(EndingRing, CameraRecordFromTheRomOnItsFirstFrame) {
    constexpr int32_t LEFT = 12345;
    flight_run run;
    for (int32_t t : {0, 1, 300}) {
        SCOPED_TRACE(t);
        run.at(4, 2775 + t);
        for (uint32_t k = 0; k < 8; k++) wram_long_set(W_ENDING_OBJECT + 4 * k, LEFT);
        for (uint32_t buffer = 0; buffer < 2; buffer++)
            for (uint32_t w = 1; w <= 6; w++) dsp_word_set(sway_view(buffer) + w, 0);
        run.frame();
        for (uint32_t k = 0; k < 3; k++) {
            const int32_t angle = wram_long(W_CAMERA_X + 12 + 4 * k);
            EXPECT_EQ(dsp_word(sway_view(dl_buffer_current()) + 1 + 2 * k), math_sin(angle)) << k;
            EXPECT_EQ(dsp_word(sway_view(dl_buffer_current()) + 2 + 2 * k), math_cos(angle)) << k;
        }
        auto rom = [](uint32_t k) { return int32_t(bus_read32(SYNTH_RING_CAMERA + 4 * k)); };
        EXPECT_EQ(wram_long(W_ENDING_OBJECT), rom(0));
        const int32_t climb =
            linear_map(int32_t(bus_read32(SYNTH_RING_CLIMB)), int32_t(bus_read32(SYNTH_RING_CLIMB + 4)), 0, 600, t);
        EXPECT_EQ(wram_long(W_ENDING_OBJECT + 4), rom(1) + climb);
        EXPECT_EQ(wram_long(W_ENDING_OBJECT + 8), rom(2));
        EXPECT_EQ(wram_long(W_ENDING_OBJECT + 16), rom(4));
        for (uint32_t k : {5u, 6u}) EXPECT_EQ(wram_long(W_ENDING_OBJECT + 4 * k), t == 0 ? rom(k) : LEFT) << k;
        EXPECT_EQ(wram_long(W_ENDING_OBJECT + 28), LEFT);
    }
}

// The ring's bank (-0x7000) opens while its anchor stands no lower than 102911 below the
// camera: its first frame's anchor height (a ROM long) set round the bound.
TEST(EndingRing, BankOpensWhileTheAnchorIsNoLowerThan102911BelowTheCamera) {
    constexpr uint32_t ROM_ANCHOR_Y = SYNTH_RING_ANCHOR_CLIMB + 4;
    for (int32_t below : {102912, 102911, 102910, 50000}) {
        SCOPED_TRACE(below);
        flight_run run;
        // frame 0's camera height
        const int32_t camera_y = int32_t(bus_read32(SYNTH_RING_CAMERA + 4)) + int32_t(bus_read32(SYNTH_RING_CLIMB));
        const int32_t y = camera_y - below;
        store_be32(&program_rom[ROM_ANCHOR_Y], uint32_t(y));
        run.at(4, 2775);
        run.frame();
        ASSERT_EQ(wram_long(W_CAMERA_Y), camera_y);
        const std::vector<int32_t> link = {DL_LINK, 3, -0x7000, DL_END};
        EXPECT_EQ(std::search(run.area, run.end, link.begin(), link.end()) != run.end, below <= 102911);
        if (below == 50000) {
            // The ring closes its bank once and says so: nothing after it closes the bank
            // a second time, in this frame or at the next one's start.
            auto closes_after_link = [&run, &link] {
                int n = 0;
                for (int32_t* p = std::search(run.area, run.end, link.begin(), link.end()); p + 1 < run.end; p++)
                    n += p[0] == DL_LINK && p[1] == DL_END;
                return n;
            };
            EXPECT_EQ(closes_after_link(), 1);
            run.frame();
            EXPECT_EQ(closes_after_link(), 1) << "the next frame";
        }
    }
}

// From the ring's frame 300 the banks' fog bias rises from -128 to 0 at frame 600;
// before, the ring leaves the biases alone.
TEST(EndingRing, FogLiftsFromFrame300) {
    for (int32_t t : {299, 300, 301, 450, 599}) {
        SCOPED_TRACE(t);
        flight_run run;
        run.at(4, 2775 + t);
        for (uint32_t k = 0; k < 4; k++) bus_write16(CZ_BIAS_0 + 2 * k, 0x1234);
        run.frame();
        const uint32_t want = t >= 300 ? uint16_t(linear_map(-128, 0, 300, 600, t)) : 0x1234u;
        for (uint32_t k = 0; k < 4; k++) EXPECT_EQ(bus_read16(CZ_BIAS_0 + 2 * k), want) << k;
    }
}

// Each ring frame sets its anchor afresh, whatever the frame before left: x and z at 0,
// the height up its climb (ROM longs from and to over 600 frames) and the scene lists'
// model base 1557; the three objects point at it and the frame leaves it camera relative.
// The first frame starts the player's speed afresh.
TEST(EndingRing, AnchorSetAfreshEachFrame) {
    constexpr uint32_t FROM = SYNTH_RING_ANCHOR_CLIMB + 4, TO = SYNTH_RING_ANCHOR_CLIMB + 8;
    flight_run run;
    for (int32_t t : {0, 1, 300}) {
        SCOPED_TRACE(t);
        run.at(4, 2775 + t);
        for (uint32_t k = 0; k < 4; k++) wram_long_set(W_RING_ANCHOR + 4 * k, 12345);
        for (uint32_t w : {W_OBJECT_PLAIN, W_OBJECT_ROTATING, W_OBJECT_COMPOUND}) wram_long_set(w, int32_t(WRAM_BASE + W_CAMERA_X));
        wram_long_set(W_PLAYER_SPEED, 77);
        run.frame();
        if (t == 0) {
            EXPECT_EQ(wram_long(W_PLAYER_SPEED), 5120);
        }
        for (uint32_t w : {W_OBJECT_PLAIN, W_OBJECT_ROTATING, W_OBJECT_COMPOUND})
            EXPECT_EQ(uint32_t(wram_long(w)), WRAM_BASE + W_RING_ANCHOR) << w;
        const int32_t from = int32_t(bus_read32(FROM)), to = int32_t(bus_read32(TO));
        EXPECT_EQ(wram_long(W_RING_ANCHOR), -wram_long(W_CAMERA_X));
        EXPECT_EQ(wram_long(W_RING_ANCHOR + 4), from + linear_map(0, to - from, 0, 600, t) - wram_long(W_CAMERA_Y));
        EXPECT_EQ(wram_long(W_RING_ANCHOR + 8), -wram_long(W_CAMERA_Z));
        EXPECT_EQ(wram_long(W_RING_ANCHOR + 12), 1557);
    }
}

// The companion object's models stand off the ring's anchor, whatever object the frame
// before pointed at. They are 0x8002 objects: with the plain object drawn as a bare
// 0x8000 entry (its record's mask bit in the object mode) they open their own header.
TEST(EndingRing, CompanionObjectAtTheRingsAnchor) {
    flight_run run;
    for (int32_t t : {0, 300}) {
        SCOPED_TRACE(t);
        run.at(4, 2775 + t);
        wram_long_set(W_OBJECT_COMPOUND, int32_t(WRAM_BASE + W_CAMERA_X));
        w_word_set(W_OBJECT_MODE, SYNTH_OBJECT_RECORDS[OBJECT_RECORD_PLAIN].mask);
        run.frame();
        // The anchor is left camera relative: the models at it plus their offset.
        const int32_t x = wram_long(W_RING_ANCHOR) + 258252, y = wram_long(W_RING_ANCHOR + 4) + 102440,
                      z = wram_long(W_RING_ANCHOR + 8) + 1165579;
        std::vector<int32_t*> hits = run.find([&](const int32_t* p) {
            return (p[0] == 507 || p[0] == 508) && p[1] == x && p[2] == y && p[3] == z;
        });
        ASSERT_EQ(hits.size(), 1u);
        ASSERT_GE(hits[0] - 2, run.area);
        EXPECT_EQ(hits[0][-2], DL_HEADER_11);
    }
}

// The model circles above the ring's aimed point, a 192nd turn a frame from 0x3800, nose
// down and banked, and the player follows it.
TEST(EndingRing, ModelCirclesAboveTheRing) {
    flight_run run;
    for (int32_t t : {0, 1, 250, 599}) {
        SCOPED_TRACE(t);
        run.at(4, 2775 + t);
        run.frame();
        int32_t h = 192 * t + 0x3800;
        const int32_t want[6] = {bus_read32(SYNTH_RING_AIM) + 2 * math_cos(h) + 0x1A000,
                                 bus_read32(SYNTH_RING_AIM + 4),
                                 bus_read32(SYNTH_RING_AIM + 8) + 2 * math_sin(h) - 88064, -512, h,
                                 math_atan2(0x1000000, 42394512) - 0x10000};
        for (uint32_t k = 0; k < 6; k++) EXPECT_EQ(wram_long(W_ENDING_POSE + 4 * k), want[k]) << k;
        EXPECT_EQ(wram_long(W_PLAYER_X + 16), h);
    }
}
}  // namespace

namespace {

// Full frames (the picture needs the frame step's list) from phase p's counter c to
// counter `until`.
void frames_from(int32_t p, int32_t c, int32_t until) {
    ending_start(1);
    ending_jump(p, c);
    while (ending_counter() < until) ending_frame();
}

TEST(EndingPictures, FlyInFlash) {
    frames_from(0, 0, 203);
    EXPECT_EQ(screen_golden_check(screen_picture(), __FILE__, "ending_fly_in_flash"), "");
}

TEST(EndingPictures, RingOfEightObjects) {
    frames_from(4, 2775, 2775 + 590);
    EXPECT_EQ(screen_golden_check(screen_picture(), __FILE__, "ending_ring"), "");
}

}  // namespace
