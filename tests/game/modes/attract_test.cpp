// The attract sequencer and its scenes on the synthetic ROM set, frame by frame through
// the screen harness: the scene lengths, Start, the phase-0 toggle, the score report,
// the idle phases, the log, the demo's closing text, the course demo's restarts, the
// replay list's place tens and stage marks, hostile tables, and the pictures.
#include "base/byte_order.h"
#include "board/board_memory.h"
#include "board/bus.h"
#include "board/display_list.h"
#include "board/eeprom_settings.h"
#include "board/dspram.h"
#include "board/fixed_math.h"
#include "board/game_state_ram.h"
#include "board/palette_mixer.h"
#include "board/rig_packets.h"
#include "board/ranking_page.h"
#include "board/rankings.h"
#include "board/scores_file.h"
#include "board/text_print.h"
#include "board/wram.h"
#include "board/wram_cell.h"
#include "game/modes/attract_ram.h"
#include "game/modes/attract_scenes.h"
#include "game/modes/attract_sequencer.h"
#include "game/modes/ending_ram.h"
#include "game/modes/test_env.h"
#include "game/services/camera_ram.h"
#include "game/services/coin_ram.h"
#include "game/services/flight_ram.h"
#include "game/services/gameplay_ram.h"
#include "game/services/object_ram.h"
#include "game/services/rig_ram.h"
#include "game/services/run_ram.h"
#include "game/services/sound_ram.h"
#include "game/services/sound_commands.h"
#include "game/world/course_start.h"
#include "game/world/gameplay_state.h"
#include "tests/game/modes/select_fixture.h"
#include "tests/support/screen_harness.h"
#include "tests/support/sprite_calls.h"
#include "tests/support/synth_rom_tables.h"
#include "tests/support/test_files.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr int32_t INDEX_FLYBY = 0, INDEX_DEMO = 1, INDEX_RANKING = 2, INDEX_REPLAY = 3, INDEX_COURSE_DEMO = 4;
constexpr int32_t INDEX_MODEL_A = 5, INDEX_MODEL_B = 6, INDEX_FLYOVER = 7, INDEX_TITLE = 8, INDEX_SPRITES = 14;

// A scene-list entry and a frame count (its length, or the frame a picture is taken at).
struct scene_case {
    const char* name;
    int32_t index;
    int frames;
};

int32_t seq_index() {
    return w_cell(W_ATTRACT_SEQ_INDEX);
}

// A started board in attract (its first frame run, the coin logic disarmed so Start
// starts no game), then scene-list entry `index` about to begin.
void attract_enter(int32_t index) {
    screen_start();
    screen_frame();
    ASSERT_EQ(screen_state(), 1);
    w_cell_set(W_ARMED_FLAG, 0);
    w_cell_set(W_ATTRACT_SEQ_INDEX, index);
    w_cell_set(W_ATTRACT_PHASE, SYNTH_ATTRACT_SCENES[index]);
    wram_export();
}

// Scene-list entry `index` entered and its set-up frame run.
void scene_set_up(int32_t index) {
    attract_enter(index);
    screen_frame();
    ASSERT_EQ(seq_index(), index);
}

// One run of a scene's routine into a fresh packet area.
void scene_run(void (*run)()) {
    dl_cursor_set(dl_packet_area(dl_buffer_current()));
    run();
}

// Frames until the scene index leaves `index`, at most `limit`.
int scene_frames(int32_t index, int limit) {
    int n = 0;
    while (n < limit && seq_index() == index) {
        screen_frame();
        n++;
    }
    return n;
}

// The scene lengths, counting the set-up's frame: the title 300, the fly-by 301, the
// ranking page's 481st frame (its timer starts at 480 and the next scene follows once it
// is below 0), the replay 721, the course demo to 2 frames before its fourth threshold,
// the fly-over 240 frames, the white fade (255 / 4 rounded up, after the fade-in's
// 15-frame delay has long passed) and 90 frames of white.
TEST(AttractScenes, LengthsOfTheTimedScenes) {
    const scene_case cases[] = {
        {"title", INDEX_TITLE, 300},
        {"fly-by", INDEX_FLYBY, 301},
        {"ranking page", INDEX_RANKING, RANKING_PAGE_FRAMES + 1},
        {"replay", INDEX_REPLAY, 721},
        {"course demo", INDEX_COURSE_DEMO, SYNTH_COURSE_DEMO_THRESHOLDS[3] - 2 + 1},
        {"fly-over", INDEX_FLYOVER, 240 + 64 + 90},
    };
    for (const auto& c : cases) {
        attract_enter(c.index);
        EXPECT_EQ(scene_frames(c.index, 3000), c.frames) << c.name;
        EXPECT_EQ(seq_index(), (c.index + 1) % ATTRACT_SCENES) << c.name;
        EXPECT_EQ(w_cell(W_ATTRACT_PHASE), SYNTH_ATTRACT_SCENES[(c.index + 1) % ATTRACT_SCENES]) << c.name;
    }
}

// The demo and the model scenes end when their fade out has reached full: the demo
// fades from 64 frames before its end segment with step 4, and each closing text stands
// for its length while the demo's frame count moves on by one when it ends; scene a
// fades from 32 frames before its end with step 4, scene b from 32 before the end of its
// segment 8 with step 8.
TEST(AttractScenes, DemoScenesEndWithTheirFadeOut) {
    const scene_case cases[] = {
        {"demo", INDEX_DEMO, SYNTH_DEMO_SEGMENTS[3] + (SYNTH_CLOSING_LENGTHS[0] - 1) + (SYNTH_CLOSING_LENGTHS[1] - 1)},
        {"model a", INDEX_MODEL_A, SYNTH_MODEL_A_TEXTS[0] - 32 + 64},
        {"model b", INDEX_MODEL_B, SYNTH_MODEL_B_SEGMENTS[9] - 32 + 32},
    };
    for (const auto& c : cases) {
        attract_enter(c.index);
        EXPECT_EQ(scene_frames(c.index, 3000), c.frames) << c.name;
        EXPECT_EQ(w_cell(W_FADE_AMOUNT), 255) << c.name;
    }
}

// The sprite scene's frame count runs 0..270 and round again, until Start.
TEST(AttractScenes, SpriteSceneEndsOnlyByStart) {
    attract_enter(INDEX_SPRITES);
    int32_t most = 0;
    for (int f = 0; f < 1000 && seq_index() == INDEX_SPRITES; f++) {
        screen_frame();
        most = std::max(most, w_cell(W_SPRITE_SCENE_FRAMES));
    }
    EXPECT_EQ(seq_index(), INDEX_SPRITES);
    EXPECT_EQ(most, 270);
    screen_press(START_HELD);
    EXPECT_EQ(seq_index(), 0);  // index 14 goes to 0
}

// The demo's captions follow their starts (12 longs, counted from scene frame 3): each
// shows from its start, first as the cover while its 16 rows are revealed, then its block;
// after the last the index stays; an index outside -1..11 starts again.
TEST(AttractScenes, DemoCaptionsFollowTheirStartsToTheLast) {
    attract_enter(INDEX_DEMO);
    screen_frame();
    ASSERT_EQ(w_cell(W_ATTRACT_PHASE), 5);
    auto put32 = [](uint32_t at, int32_t v) {
        store_be32(&program_rom[at], uint32_t(v));
    };
    for (uint32_t k = 0; k < 12; k++) {
        put32(0x353A0 + 4 * k, 10 + 40 * int32_t(k));
        put32(0x353E4 + 4 * k, 150);
    }
    struct row {
        int32_t scene_frame, index;
        bool cover;  // the caption's place shows the cover (else block 150)
    };
    const row rows[] = {{12, -1, false}, {13, 0, true},  {28, 0, true},   {29, 0, false}, {52, 0, false},
                        {53, 1, true},   {452, 10, false}, {453, 11, true}, {468, 11, true}, {469, 11, false},
                        {9000, 11, false}};
    w_cell_set(W_DEMO_TEXT_INDEX, -1);
    w_cell_set(W_DEMO_TEXT_NEXT, 10);
    for (const row& r : rows) {
        SCOPED_TRACE(r.scene_frame);
        textram_clear();
        w_cell_set(W_DEMO_SCENE_FRAMES, r.scene_frame);
        w_cell_set(W_ATTRACT_SCENE_FLAG, 0);
        attract_demo_run();
        EXPECT_EQ(w_cell(W_DEMO_TEXT_INDEX), r.index);
        uint16_t want = r.index < 0 ? TEXT_BLANK_CELL : r.cover ? cell_word(1, 288) : cell_word(1, 416);
        EXPECT_EQ(screen_text_cell(1, 25), want);
    }
    EXPECT_EQ(w_cell(W_DEMO_TEXT_NEXT), INT32_MAX);
    for (int32_t outside : {12, -2}) {
        w_cell_set(W_DEMO_TEXT_INDEX, outside);
        w_cell_set(W_DEMO_TEXT_NEXT, 10);
        w_cell_set(W_DEMO_SCENE_FRAMES, 13);
        w_cell_set(W_ATTRACT_SCENE_FLAG, 0);
        attract_demo_run();
        EXPECT_EQ(w_cell(W_DEMO_TEXT_INDEX), 0) << outside;
    }
}

// The sprite scene's figure (model 914, 915 from frame 135) walks in from x 460 by one a
// frame to 400 (frame 60), stands to frame 89, walks on to 370 (frame 120) and stands,
// at the scene's offsets, over the scene's six sprites in two rows of three, 272 apart.
// The offsets rest at (-32, -24) until frame 152, then shake around it by the sine and
// cosine of 64 t squared / 4096, t the frames from 152.
TEST(AttractScenes, SpriteSceneFigureWalksStandsAndTurns) {
    struct row {
        int32_t frame, x, model;
        int32_t x0, y0;  // the scene's offsets
    };
    const row rows[] = {{0, 460, 914, -32, -24},   {59, 401, 914, -32, -24},  {60, 400, 914, -32, -24},
                        {89, 400, 914, -32, -24},  {90, 400, 914, -32, -24},  {91, 399, 914, -32, -24},
                        {119, 371, 914, -32, -24}, {120, 370, 914, -32, -24}, {121, 370, 914, -32, -24},
                        {134, 370, 914, -32, -24}, {135, 370, 915, -32, -24}, {151, 370, 915, -32, -24},
                        {152, 370, 915, -32, -17}, {160, 370, 915, -29, -17}};
    attract_enter(INDEX_SPRITES);
    screen_frame();
    for (const row& r : rows) {
        SCOPED_TRACE(r.frame);
        w_cell_set(W_SPRITE_SCENE_FRAMES, r.frame);
        sprites_clear();
        scene_run(attract_sprite_scene_run);
        std::vector<std::vector<int32_t>> tiles, want;
        for (const sprite_made& m : sprites_made()) tiles.push_back({m.tile, m.x, m.y});
        for (int32_t k = 0; k < 6; k++) want.push_back({442 + k, r.x0 + 272 * (k % 3), r.y0 + 272 * (k / 3)});
        EXPECT_EQ(tiles, want);
        std::vector<dl_packet> figures;
        for (const dl_packet& p : select_packets())
            if (p.model == 914 || p.model == 915) figures.push_back(p);
        ASSERT_EQ(figures.size(), 1u);
        EXPECT_EQ(figures[0].model, r.model);
        EXPECT_EQ(figures[0].x, r.x + r.x0);
        EXPECT_EQ(figures[0].y, r.y0);
        EXPECT_EQ(w_cell(W_SPRITE_SCENE_FRAMES), r.frame + 1);
    }
}

// The sprite scene flashes on its frames 150, 155 and 190: the colours of event record 7
// at full fade, which then clears by one a frame; on the other frames the fade clears by
// the step it had.
TEST(AttractScenes, SpriteSceneFlashesOnItsFlashFramesAndClearsByOne) {
    struct row {
        int32_t frame;
        bool flash;
    };
    const row rows[] = {{149, false}, {150, true}, {151, false}, {155, true}, {190, true}, {191, false}};
    scene_set_up(INDEX_SPRITES);
    for (const row& r : rows) {
        SCOPED_TRACE(r.frame);
        w_cell_set(W_SPRITE_SCENE_FRAMES, r.frame);
        w_cell_set(W_FADE_AMOUNT, 100);
        w_word_set(W_FADE_STEP, 0x40);
        fade_colour_set(0);
        scene_run(attract_sprite_scene_run);
        EXPECT_EQ(w_cell(W_FADE_AMOUNT), r.flash ? 255 : 100 - 0x40);
        for (uint32_t c = 0; c < 3; c++)
            EXPECT_EQ(w_cell(W_FADE_RED + 2 * c), r.flash ? synth_event_colour(7, c) : 0) << c;
        if (!r.flash) continue;
        scene_run(attract_sprite_scene_run);
        EXPECT_EQ(w_cell(W_FADE_AMOUNT), 254);
    }
}

// The fly-by's fade climbs 4 a frame from 127 frames before its end to 252 at 64 before
// it, where the colour takes over: the amount stays at 252 while the white colour darkens
// to 4 x the frames left.
TEST(AttractScenes, FlybyFadeClimbsUntilSixtyFourFramesBeforeItsEnd) {
    attract_enter(INDEX_FLYBY);
    const int32_t last = 300 - 64;  // the fly-by's frame 64 before its end
    while (w_cell(W_FLYBY_FRAMES) <= last && seq_index() == INDEX_FLYBY) screen_frame();
    EXPECT_EQ(w_cell(W_FADE_AMOUNT), 4 * last - 692);
    for (uint32_t c = 0; c < 3; c++) EXPECT_EQ(w_cell(W_FADE_RED + 2 * c), 255) << c;
    screen_frames(3);  // 63, 62 and 61 frames left
    EXPECT_EQ(w_cell(W_FADE_AMOUNT), 4 * last - 692);
    for (uint32_t c = 0; c < 3; c++) EXPECT_EQ(w_cell(W_FADE_RED + 2 * c), 4 * 61) << c;
}

// The fly-by's fade by its frame: untouched while more than 127 frames of its 300 are
// left, then 4 x the frame - 692 (0 at 127 left, 252 at 64); below 64 left the amount
// stands and the white colour darkens to 4 x the frames left. The player flies its
// circle (the path angle turning on by 128) while more than 64 frames are left.
TEST(AttractScenes, FlybyFadesAndFliesByTheFramesLeft) {
    struct row {
        int32_t frame, amount, colour;
        bool flies;
    };
    const row rows[] = {{172, 100, 255, true},   {173, 0, 255, true},    {174, 4, 255, true},
                        {235, 248, 255, true},   {236, 252, 255, false}, {237, 100, 4 * 63, false},
                        {299, 100, 4 * 1, false}};
    scene_set_up(INDEX_FLYBY);
    for (const row& r : rows) {
        SCOPED_TRACE(r.frame);
        w_cell_set(W_FLYBY_FRAMES, r.frame);
        w_cell_set(W_FLYBY_ANGLE, 0);
        w_cell_set(W_FADE_AMOUNT, 100);
        for (uint32_t c = 0; c < 3; c++) w_cell_set(W_FADE_RED + 2 * c, 255);
        scene_run(attract_flyby_run);
        EXPECT_EQ(w_cell(W_FADE_AMOUNT), r.amount);
        for (uint32_t c = 0; c < 3; c++) EXPECT_EQ(w_cell(W_FADE_RED + 2 * c), r.colour) << c;
        EXPECT_EQ(w_cell(W_FLYBY_ANGLE), r.flies ? -128 : 0);
        EXPECT_EQ(w_cell(W_FLYBY_FRAMES), r.frame + 1);
        EXPECT_EQ(seq_index(), INDEX_FLYBY);
    }
}

// The fly-by's logo halves (sprites -345 and -346, 256 x 64) fly in from frame 45 to
// 172 along a quarter sine, spread apart by 256 x (1 - sin) from x 128 and 384 and at
// y 192 x sin, each with its reflection at 448 - y; from frame 173 they stand side by
// side at y 192 without it.
TEST(AttractScenes, FlybyLogoFliesInFromFrame45AndStandsFrom173) {
    struct row {
        int32_t frame;
        bool flying, standing;
        int32_t spread, y;  // while flying in
    };
    const row rows[] = {{44, false, false, 0, 0},   {45, true, false, 256, 0},   {109, true, false, 74, 135},
                        {172, true, false, 0, 191}, {173, false, true, 0, 192},  {236, false, true, 0, 192}};
    scene_set_up(INDEX_FLYBY);
    for (const row& r : rows) {
        SCOPED_TRACE(r.frame);
        w_cell_set(W_FLYBY_FRAMES, r.frame);
        sprites_clear();
        scene_run(attract_flyby_run);
        std::vector<std::vector<int32_t>> logo, want;
        for (const sprite_made& m : sprites_made())
            if (m.tile == -345 || m.tile == -346) logo.push_back({m.tile, m.x, m.y, m.width, m.height});
        if (r.flying)
            for (int32_t y : {r.y, 448 - r.y}) {
                want.push_back({-345, 128 - r.spread, y, 256, 64});
                want.push_back({-346, 384 + r.spread, y, 256, 64});
            }
        if (r.standing) want = {{-345, 128, 192, 256, 64}, {-346, 384, 192, 256, 64}};
        EXPECT_EQ(logo, want);
    }
}

// Each fly-by frame puts the player beside the camera on the path's circle (the sine and
// cosine of the path angle / 8, 7680 further in z), turned along it, pedalling with the
// fly-by's crank and rolled into the turn with its inputs still, whatever the words held;
// it draws the logo model at the origin and gives view 0 its 30-degree lens.
TEST(AttractScenes, FlybyFramePutsThePlayerBesideTheCameraAtRest) {
    constexpr int32_t ANGLE = 0x1000;
    scene_set_up(INDEX_FLYBY);
    w_cell_set(W_FLYBY_FRAMES, 10);
    w_cell_set(W_FLYBY_ANGLE, ANGLE);
    w_cell_set(W_FLYBY_CRANK, 20);
    w_cell_set(W_FLYBY_HEADING, 0x2000);
    const uint32_t still[] = {W_PLAYER_PITCH, W_PITCH_INPUT, W_PEDAL_DELTA, W_PITCH_INPUT_SMOOTH, W_TURN_INPUT_SMOOTH,
                              W_TURN_INPUT_SMOOTH_2};
    for (uint32_t w : still) w_cell_set(w, 5000);
    for (uint32_t w : {W_PLAYER_Y, W_PLAYER_ROLL, W_TURN_INPUT, W_PROP_ANGLE, W_CRANK_FRAME}) w_cell_set(w, 5000);
    const uint32_t lens = (DL_BUFFER_BASE + DL_BUFFER_SIZE * dl_buffer_current()) / 4 + DL_VIEW_FOV_WORD;
    dsp_word_set(lens, 2432);
    const int32_t x = w_cell(W_CAMERA_X), y = w_cell(W_CAMERA_Y), z = w_cell(W_CAMERA_Z);
    scene_run(attract_flyby_run);
    for (uint32_t w : still) EXPECT_EQ(w_cell(w), 0) << std::hex << w;
    EXPECT_EQ(w_cell(W_PLAYER_X), x + math_sin(ANGLE) / 8);
    EXPECT_EQ(w_cell(W_PLAYER_Y), y);
    EXPECT_EQ(w_cell(W_PLAYER_Z), z + math_cos(ANGLE) / 8 + 7680);
    EXPECT_EQ(w_cell(W_PLAYER_HEADING), 0x4000 - ANGLE);
    EXPECT_EQ(w_cell(W_PLAYER_ROLL), -6144);
    EXPECT_EQ(w_cell(W_TURN_INPUT), -0x4000);
    EXPECT_EQ(w_cell(W_PROP_ANGLE), 0x2000);  // the fly-by's heading, then turned on by 4096
    EXPECT_EQ(w_cell(W_FLYBY_HEADING), 0x1000);
    EXPECT_EQ(w_cell(W_CRANK_FRAME), 21);
    EXPECT_EQ(dsp_word(lens), 1920);
    int32_t logos = 0;
    for (const dl_packet& p : select_packets()) logos += p.model == 39 && p.x == 0 && p.y == 0 && p.z == 0;
    EXPECT_EQ(logos, 1);
}

// SKYVOLTA_CMDDUMP (presence, read once per process) gives each fly-by frame (counted
// from 0) a line with the number of display-list words the rig wrote: the same node
// words every frame.
TEST(AttractScenes, FlybyCommandDumpCountsTheRigWordsOfEachFrame) {
    for (const char* env : {"SKYVOLTA_CMDDUMP=", ""}) {
        SCOPED_TRACE(env);
        std::string out;
        ASSERT_EQ(test_child_run(env, "AttractScenes.ThreeFlybyFramesChild", &out), 0) << out;
        EXPECT_EQ(count_of(out, "[CMDDUMP]"), *env ? 3 : 0) << out;
        if (!*env) continue;
        for (int frame = 0; frame < 3; frame++)
            EXPECT_EQ(count_of(out, "\n[CMDDUMP] fly-by frame " + std::to_string(frame) +
                                        ": camera_update_main wrote 649 display-list words\n"),
                      1)
                << out;
    }
}

TEST(AttractScenes, ThreeFlybyFramesChild) {
    if (!test_child()) GTEST_SKIP() << "run by AttractScenes.FlybyCommandDumpCountsTheRigWordsOfEachFrame";
    attract_enter(INDEX_FLYBY);
    printf("\n");
    screen_frames(3);
    fflush(stdout);
}

// The title scene's logo is six 256 x 160 sprites in two rows of three and its two
// captions 96 x 32 sprites side by side under it.
TEST(AttractScenes, TitleDrawsSixLogoSpritesAndTwoCaptions) {
    attract_enter(INDEX_TITLE);
    screen_frames(3);
    ASSERT_EQ(seq_index(), INDEX_TITLE);
    std::vector<std::vector<int32_t>> made;
    for (const sprite_made& m : sprites_made()) made.push_back({m.tile, m.x, m.y, m.width, m.height});
    const std::vector<std::vector<int32_t>> expected = {
        {330, 0, 0, 256, 160},   {331, 256, 0, 256, 160},   {332, 512, 0, 256, 160}, {333, 0, 160, 256, 160},
        {334, 256, 160, 256, 160}, {335, 512, 160, 256, 160}, {336, 144, 288, 96, 32}, {337, 400, 288, 96, 32}};
    EXPECT_EQ(made, expected);
    // The logo's model behind them, turning with the tick.
    int32_t logos = 0;
    for (const dl_packet& p : select_packets()) logos += p.model == 39 && p.x == 0x8000 && p.y == -0x88000 && p.z == -0xBF600;
    EXPECT_EQ(logos, 1);
}

// The fly-by starts from rest and unfaded whatever speed, inputs, fade, frame count and
// camera the scene before left (the course's turning objects spin with the player's
// speed): from its frame 0 with the camera at the origin, in the white fade, the rig
// posed (not played from its keyframes) with the second wing set and the rider settled
// on the fly-by's inputs, the sounds still running stopped.
TEST(AttractScenes, FlybySetUpStopsThePlayer) {
    attract_enter(INDEX_FLYBY);
    const uint32_t words[] = {W_PLAYER_SPEED, W_PITCH_INPUT, W_PEDAL_DELTA, W_PLAYER_PITCH,
                              W_PITCH_INPUT_SMOOTH, W_TURN_INPUT_SMOOTH, W_TURN_INPUT_SMOOTH_2};
    for (uint32_t w : words) w_cell_set(w, 5000);
    w_cell_set(W_TURN_INPUT, 5000);
    w_word_set(W_KEYFRAME_COUNTER, 0);
    w_cell_set(W_FADE_AMOUNT, 200);
    w_cell_set(W_FADE_FLAGS, 3);
    w_cell_set(W_FLYBY_FRAMES, 500);
    for (uint32_t k = 0; k < 6; k++) w_cell_set(W_CAMERA_X + 4 * k, 5000);
    w_word_set(W_RIG_FLAG, 0);
    w_cell_set(W_WING_SET, 0);
    wram_export();
    slot_command_set(5, 0x8000 | 0x0123);  // a sound still running
    screen_frame();
    ASSERT_EQ(w_cell(W_FLYBY_FRAMES), 1);
    ASSERT_EQ(seq_index(), INDEX_FLYBY);
    for (uint32_t w : words) EXPECT_EQ(w_cell(w), 0) << std::hex << w;
    EXPECT_EQ(w_cell(W_FADE_AMOUNT), 0);
    EXPECT_EQ(w_cell(W_FADE_FLAGS), 1);
    for (uint32_t k = 0; k < 6; k++) EXPECT_EQ(w_cell(W_CAMERA_X + 4 * k), 0) << k;
    EXPECT_EQ(w_word(W_RIG_FLAG), 1);
    EXPECT_EQ(w_word(W_KEYFRAME_COUNTER), 0);
    EXPECT_EQ(w_cell(W_WING_SET), 1);
    EXPECT_EQ(w_cell(W_RIDER_LEAN), 0);
    EXPECT_EQ(w_cell(W_RIDER_TURN), -0x4000 >> 5);  // the fly-by's turn input, settled
    uint32_t command = 0;
    slot_command(5, &command);
    EXPECT_EQ(command, 0x0123u);  // stopped
}

// Model scene a's model drops over its first 64 frames and rests from frame 64 on at its
// full drop: y 1024 - 704, drawn at x -448, z 1280.
TEST(AttractScenes, ModelRestsAtItsFullDropFromFrameSixtyFour) {
    attract_enter(INDEX_MODEL_A);
    while (w_cell(W_MODEL_SCENE_FRAMES) < 64 && seq_index() == INDEX_MODEL_A) screen_frame();
    ASSERT_EQ(w_cell(W_MODEL_SCENE_FRAMES), 64);
    int32_t* start = dl_packet_area(dl_buffer_current());
    dl_cursor_set(start);
    attract_model_scene_a_run();
    std::vector<int32_t> w(start, dl_cursor_get());
    std::vector<int32_t> heights;
    for (size_t i = 0; i + 13 <= w.size(); i++)
        if (w[i] == 0x8002 && w[i + 3] == -448 && w[i + 5] == 1280) heights.push_back(w[i + 4]);
    EXPECT_EQ(heights, (std::vector<int32_t>{1024 - 704}));
}

// Start skips every scene at once, on any of its frames; the new phase runs from the next
// frame, and the game stays in attract.
TEST(AttractSequencer, StartSkipsAnyScene) {
    for (int32_t index = 0; index < ATTRACT_SCENES; index++) {
        attract_enter(index);
        screen_frames(5 + index);
        ASSERT_EQ(seq_index(), index);
        screen_frame(START_HELD);
        EXPECT_EQ(seq_index(), (index + 1) % ATTRACT_SCENES) << index;
        EXPECT_EQ(w_cell(W_ATTRACT_PHASE), SYNTH_ATTRACT_SCENES[(index + 1) % ATTRACT_SCENES]) << index;
        EXPECT_EQ(screen_state(), 1) << index;
    }
}

// Start clears the scene flag a demo's closing text left set, so the demo after the
// skipped scene runs its own set-up and flight rather than a closing text.
TEST(AttractSequencer, StartClearsTheSceneFlag) {
    attract_enter(INDEX_FLYBY);
    screen_frames(3);
    w_cell_set(W_ATTRACT_SCENE_FLAG, 1);
    wram_export();
    screen_frame(START_HELD);
    ASSERT_EQ(seq_index(), INDEX_DEMO);
    EXPECT_EQ(w_cell(W_ATTRACT_SCENE_FLAG), 0);
    screen_frame();
    EXPECT_EQ(w_cell(W_ATTRACT_SCENE_FLAG), 0);
    EXPECT_EQ(w_cell(W_DEMO_TEXT_TIMER), -1);  // set by the set-up, no closing text counted
    EXPECT_EQ(w_cell(W_DEMO_SCENE_FRAMES), 1);
}

// The next scene of an index outside the list is still a scene of the list: the index
// after it, taken round the list's 15 scenes, never negative.
TEST(AttractSequencer, NextSceneOfAnIndexOutsideTheListIsInTheList) {
    attract_enter(INDEX_FLYBY);
    const struct {
        int32_t from, to;
    } cases[] = {{-5, 11}, {-1, 0}, {INT32_MIN, 8}, {ATTRACT_SCENES - 1, 0}, {1003, 14}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.from);
        w_cell_set(W_ATTRACT_SEQ_INDEX, c.from);
        EXPECT_EQ(attract_next_scene(), SYNTH_ATTRACT_SCENES[c.to]);
        EXPECT_EQ(seq_index(), c.to);
        EXPECT_EQ(w_cell(W_ATTRACT_PHASE), SYNTH_ATTRACT_SCENES[c.to]);
    }
}

// Each run of phase 0 toggles the credit line's word between 22 and 23, and switches off
// the fog a scene before it left on, so the title is mixed without it.
TEST(AttractSequencer, PhaseZeroTogglesTheCreditPaletteAndResetsFogAndFadeMode) {
    attract_enter(INDEX_TITLE);
    int32_t before = w_cell(W_CREDIT_ROW);
    ASSERT_TRUE(before == 22 || before == 23);
    screen_frame();
    EXPECT_EQ(w_cell(W_CREDIT_ROW), 45 - before);
    w_cell_set(W_ATTRACT_PHASE, 0);
    w_word_set(W_FOG_ENABLE, 1);
    w_cell_set(W_FADE_FLAGS, 1);
    wram_export();
    textram[128 * 40 + 2 * 60] = 0x12;  // a cell the scenes before left, off the sprite scene's text
    slot_command_set(5, 0x8000 | 0x0123);  // a sound still running
    screen_frame();
    EXPECT_EQ(w_cell(W_CREDIT_ROW), before);
    EXPECT_EQ(w_word(W_FOG_ENABLE), 0);
    EXPECT_EQ(w_cell(W_FADE_FLAGS), 3);  // the black fade
    EXPECT_EQ(screen_text_cell(60, 40), TEXT_BLANK_CELL);
    uint32_t command = 0;
    slot_command(5, &command);
    EXPECT_EQ(command, 0x0123u);  // stopped
}

// A phase above 21 runs nothing until Start.
TEST(AttractSequencer, PhaseAboveTwentyOneIdlesUntilStart) {
    attract_enter(INDEX_FLYBY);
    w_cell_set(W_ATTRACT_PHASE, 22);
    wram_export();
    screen_frames(400);
    EXPECT_EQ(w_cell(W_ATTRACT_PHASE), 22);
    EXPECT_EQ(seq_index(), INDEX_FLYBY);
    screen_frame(START_HELD);
    EXPECT_EQ(seq_index(), INDEX_FLYBY + 1);
}

// The report fires once frame_counter reaches the mark, then 36,000 frames later; the
// scores file takes no write from it.
TEST(AttractSequencer, ScoreReportEvery36000FramesWritesNoFile) {
    attract_enter(INDEX_TITLE);
    std::string path = getenv("SKYVOLTA_SCOREFILE");
    remove(path.c_str());
    int32_t mark = w_cell(W_SCORE_REPORT_MARK);
    wram_long_set(W_FRAME_COUNTER, mark - 2);
    wram_export();
    screen_frame();
    EXPECT_EQ(w_cell(W_SCORE_REPORT_MARK), mark);
    screen_frames(2);
    int32_t counter = wram_long(W_FRAME_COUNTER);
    EXPECT_EQ(w_cell(W_SCORE_REPORT_MARK), counter - 1 + 36000);
    screen_frames(10);
    EXPECT_EQ(w_cell(W_SCORE_REPORT_MARK), counter - 1 + 36000);
    EXPECT_EQ(file_size(path), -1);
}

// Two lines per phase change, not per frame; a set-up that hands over in its frame (the
// restart 0, the fly-by's 2) logs only its run phase.
TEST(AttractSequencer, LogPrintsTwoLinesPerSceneNamingItsRunPhase) {
    attract_enter(INDEX_TITLE);
    setenv("SKYVOLTA_ATTRACT_LOG", "1", 1);
    test_env_init();
    testing::internal::CaptureStdout();
    std::string phases;
    int32_t last = -1;
    for (int n = 0; n < 320; n++) {
        int32_t phase = w_cell(W_ATTRACT_PHASE);
        if (phase != last) phases += std::to_string(phase) + " ";
        last = phase;
        screen_frame();
    }
    std::string out = testing::internal::GetCapturedStdout();
    unsetenv("SKYVOLTA_ATTRACT_LOG");
    test_env_init();
    size_t att = 0, second = 0;
    for (size_t at = 0; (at = out.find("[ATT] f", at)) != std::string::npos; at++) att++;
    for (size_t at = 0; (at = out.find("      replay ptr W[0x16D7C]=", at)) != std::string::npos; at++) second++;
    EXPECT_EQ(phases, "0 1 2 3 ");
    EXPECT_EQ(att, 2u) << out;
    EXPECT_EQ(second, 2u) << out;
    size_t title = out.find("phase W[0x0CC4]=1    seq W[0x15ED0]="), flyby = out.find("phase W[0x0CC4]=3    seq W[0x15ED0]=");
    EXPECT_NE(title, std::string::npos) << out;
    EXPECT_NE(flyby, std::string::npos) << out;
    EXPECT_LT(title, flyby) << out;
    EXPECT_EQ(out.find("phase W[0x0CC4]=0 "), std::string::npos) << out;
    EXPECT_EQ(out.find("phase W[0x0CC4]=2 "), std::string::npos) << out;
}

// While a closing text counts down the flight stands: no frame counted, the player and
// the camera still; afterwards the flight goes on.
TEST(AttractScenes, DemoFreezesDuringItsClosingText) {
    attract_enter(INDEX_DEMO);
    while (w_cell(W_ATTRACT_SCENE_FLAG) == 0 && w_cell(W_DEMO_SCENE_FRAMES) < 1000) screen_frame();
    ASSERT_EQ(w_cell(W_DEMO_SCENE_FRAMES), SYNTH_CLOSING_FRAMES[0] + 1);
    EXPECT_EQ(w_cell(W_DEMO_TEXT_KIND), 0);
    const int32_t x = w_cell(W_PLAYER_X), z = w_cell(W_PLAYER_Z), camera = w_cell(W_CAMERA_X);
    int frozen = 0;
    while (w_cell(W_ATTRACT_SCENE_FLAG) != 0 && frozen < 100) {
        EXPECT_EQ(w_cell(W_DEMO_SCENE_FRAMES), SYNTH_CLOSING_FRAMES[0] + 1);
        EXPECT_EQ(w_cell(W_PLAYER_X), x);
        EXPECT_EQ(w_cell(W_PLAYER_Z), z);
        EXPECT_EQ(w_cell(W_CAMERA_X), camera);
        screen_frame();
        frozen++;
    }
    EXPECT_EQ(frozen, SYNTH_CLOSING_LENGTHS[0]);
    EXPECT_EQ(screen_text_row(20).substr(5, 10), SYNTH_DEMO_CLOSING_TEXT);
    screen_frames(10);
    EXPECT_EQ(w_cell(W_DEMO_SCENE_FRAMES), SYNTH_CLOSING_FRAMES[0] + 12);
    EXPECT_EQ(seq_index(), INDEX_DEMO);
}

// Over the demo path's last 128 frames the fade is taken from what is left of the path
// (254 - 2 left, turned black) rather than from the fade amount; before them the fade
// out steps on from the amount it had. The fade out here runs at step 4 from 100.
TEST(AttractScenes, DemoFadesOutOverItsPathsLast128Frames) {
    const struct {
        int32_t left, fade, flags;
    } rows[] = {{129, 104, 0}, {128, 104, 0}, {127, 4, 3}, {100, 58, 3}, {2, 254, 3}};
    scene_set_up(INDEX_DEMO);
    for (const auto& r : rows) {
        SCOPED_TRACE(r.left);
        w_cell_set(W_DEMO_SCENE_FRAMES, 50);
        w_cell_set(W_DEMO_PATH_PROGRESS, 10);
        w_cell_set(W_DEMO_PATH_LENGTH, 10 + 1 + r.left);  // the frame moves the path on by one
        w_cell_set(W_SCENE_FADE_DIR, 1);
        w_cell_set(W_SCENE_FADE_STEP, 4);
        w_cell_set(W_FADE_AMOUNT, 100);
        w_cell_set(W_FADE_FLAGS, 0);
        scene_run(attract_demo_run);
        EXPECT_EQ(w_cell(W_FADE_AMOUNT), r.fade);
        EXPECT_EQ(w_cell(W_FADE_FLAGS), r.flags);
        EXPECT_EQ(seq_index(), INDEX_DEMO);
    }
}

// A closing text starts on its frame of the demo (kind 0 on its frame 100, kind 1 on 150):
// the scene flag set, its kind, and its length less one to count down; the frames around
// start none. One due on the frame the fade out reaches full is dropped with the scene.
TEST(AttractScenes, DemoClosingTextsStartOnTheirFrames) {
    struct row {
        int32_t frame;
        bool starts;
        int32_t kind;
    };
    const row rows[] = {{SYNTH_CLOSING_FRAMES[0] - 1, false, 0}, {SYNTH_CLOSING_FRAMES[0], true, 0},
                        {SYNTH_CLOSING_FRAMES[1], true, 1},      {SYNTH_CLOSING_FRAMES[1] + 1, false, 0}};
    scene_set_up(INDEX_DEMO);
    for (const row& r : rows) {
        SCOPED_TRACE(r.frame);
        w_cell_set(W_DEMO_SCENE_FRAMES, r.frame);
        w_cell_set(W_ATTRACT_SCENE_FLAG, 0);
        w_cell_set(W_DEMO_TEXT_KIND, 7);
        w_cell_set(W_DEMO_TEXT_TIMER, -1);
        w_cell_set(W_DEMO_PATH_PROGRESS, 10);
        w_cell_set(W_DEMO_PATH_LENGTH, 2560);
        w_cell_set(W_SCENE_FADE_DIR, 0);
        scene_run(attract_demo_run);
        EXPECT_EQ(w_cell(W_ATTRACT_SCENE_FLAG), r.starts ? 1 : 0);
        EXPECT_EQ(w_cell(W_DEMO_TEXT_KIND), r.starts ? r.kind : 7);
        EXPECT_EQ(w_cell(W_DEMO_TEXT_TIMER), r.starts ? SYNTH_CLOSING_LENGTHS[r.kind] - 1 : -1);
    }
    // A closing text due on the frame the fade out reaches full goes with the scene.
    w_cell_set(W_DEMO_SCENE_FRAMES, SYNTH_CLOSING_FRAMES[0]);
    w_cell_set(W_ATTRACT_SCENE_FLAG, 0);
    w_cell_set(W_SCENE_FADE_DIR, 1);
    w_cell_set(W_SCENE_FADE_STEP, 4);
    w_cell_set(W_FADE_AMOUNT, 251);
    scene_run(attract_demo_run);
    ASSERT_EQ(seq_index(), INDEX_DEMO + 1);
    EXPECT_EQ(w_cell(W_ATTRACT_SCENE_FLAG), 0);
}

// While a closing text stands the area sounds are silenced (the area sound stopped);
// with the debug switch on they are left alone and the countdown is printed in hex at
// (5, 22) instead.
TEST(AttractScenes, DemoClosingTextSilencesTheAreaSoundOrShowsItsCountdown) {
    for (bool debug : {false, true}) {
        SCOPED_TRACE(debug);
        scene_set_up(INDEX_DEMO);
        w_cell_set(W_DIP_SWITCH_BITS, debug ? 0x10 : 0);
        w_cell_set(W_ATTRACT_SOUND, 1);  // the sounds on in attract
        w_word_set(W_AREA_SOUND_ID, 14);
        w_cell_set(W_ATTRACT_SCENE_FLAG, 1);
        w_cell_set(W_DEMO_TEXT_TIMER, 0x1A);
        textram_clear();
        attract_demo_run();
        EXPECT_EQ(w_cell(W_DEMO_TEXT_TIMER), 0x19);
        EXPECT_EQ(screen_text_row(22).substr(5, 4), debug ? "001A" : "    ");
        EXPECT_EQ(w_word(W_AREA_SOUND_ID), debug ? 14 : -1);
    }
}

// A demo frame keeps the camera's grid cell, shows the race clock (its sprite at
// (-16, 0)) and the frame count as the trail count; the demo list's end (frame 600)
// starts no segment: the path goes on, where a segment's start (frame 400) begins its
// path again.
TEST(AttractScenes, DemoFrameKeepsTheCellClockAndPathAndTheEndStartsNoSegment) {
    constexpr uint32_t CELL = 0x18000;
    struct row {
        int32_t frame, progress;  // the path's progress after the frame
    };
    const row rows[] = {{SYNTH_DEMO_SEGMENTS[2] - 1, 501}, {SYNTH_DEMO_SEGMENTS[2], 1}, {SYNTH_DEMO_SEGMENTS[3], 501}};
    scene_set_up(INDEX_DEMO);
    for (const row& r : rows) {
        SCOPED_TRACE(r.frame);
        w_cell_set(W_DEMO_SCENE_FRAMES, r.frame);
        w_cell_set(W_DEMO_PATH_PROGRESS, 500);
        w_cell_set(W_DEMO_PATH_LENGTH, 2560);
        w_cell_set(W_SCENE_FADE_DIR, 0);
        w_cell_set(W_ATTRACT_SCENE_FLAG, 0);
        w_cell_set(W_TRAIL_COUNT_SHOWN, -5);
        w_cell_set(W_CAMERA_CELL, 12345);
        sprites_clear();
        scene_run(attract_demo_run);
        EXPECT_EQ(w_cell(W_DEMO_PATH_PROGRESS), r.progress);
        const uint32_t x = uint32_t(w_cell(W_CAMERA_X)), z = uint32_t(w_cell(W_CAMERA_Z));  // unsigned, as kept
        EXPECT_EQ(w_cell(W_CAMERA_CELL), int32_t(x / CELL + 8 * (z / CELL)));
        EXPECT_EQ(w_cell(W_TRAIL_COUNT_SHOWN), w_cell(W_PLAY_FRAME_COUNTER));
        int32_t clocks = 0;
        for (const sprite_made& m : sprites_made()) clocks += (m.tile == -2 || m.tile == -3) && m.x == -16 && m.y == 0;
        EXPECT_EQ(clocks, 1);
    }
}

// Model scene a ends once its fade out has reached full in its last segment: on that frame
// the run's sounds stop (a sound in slot 31 loses its running bit) and scene b follows; a
// fade short of full, and one at 0 on the way, go on.
TEST(AttractScenes, ModelSceneEndsOnceItsFadeIsFullAndStopsTheRunsSounds) {
    struct row {
        int32_t amount;  // before the frame; the step is 4
        int32_t after;
        bool ends;
    };
    const row rows[] = {{250, 254, false}, {251, 255, true}, {-4, 0, false}};
    for (const row& r : rows) {
        SCOPED_TRACE(r.amount);
        scene_set_up(INDEX_MODEL_A);
        w_cell_set(W_MODEL_SCENE_FRAMES, SYNTH_MODEL_A_TEXTS[0] - 20);  // the last segment, fading out
        w_cell_set(W_FADE_AMOUNT, r.amount);
        slot_command_set(31, 0x8000 | 0x0123);
        scene_run(attract_model_scene_a_run);
        EXPECT_EQ(w_cell(W_FADE_AMOUNT), r.after);
        EXPECT_EQ(seq_index(), r.ends ? INDEX_MODEL_B : INDEX_MODEL_A);
        uint32_t command = 0;
        slot_command(31, &command);
        EXPECT_EQ(command, r.ends ? 0x0123u : 0x8123u);
    }
}

// Under the debug switch a model scene prints its frame count, fade amount and fade step
// in hex at (2, 15) to (2, 17), and nothing below; without it none of them.
TEST(AttractScenes, ModelSceneShowsItsFrameAndFadeUnderTheDebugSwitch) {
    for (bool debug : {false, true}) {
        SCOPED_TRACE(debug);
        scene_set_up(INDEX_MODEL_A);
        w_cell_set(W_DIP_SWITCH_BITS, debug ? 0x10 : 0);
        w_cell_set(W_MODEL_SCENE_FRAMES, 0x123);
        w_cell_set(W_FADE_AMOUNT, 0x45);
        w_cell_set(W_SCENE_FADE_DIR, 0);
        w_cell_set(W_SCENE_FADE_STEP, 0x10);
        textram_clear();
        scene_run(attract_model_scene_a_run);
        const char* rows[4] = {"0123", "0045", "0010", "    "};
        for (int k = 0; k < 4; k++) EXPECT_EQ(screen_text_row(15 + k).substr(2, 4), debug ? rows[k] : "    ") << k;
    }
}

// The demo's set-up starts its own flight whatever the demo before left, even before its
// first segment (moved here to frame 5): its recorded inputs from the start with their
// frame count, a whole path, no caption until the first one's start, a clear screen,
// game mode 0, a minute on the clock, the list flip free and the player at the course's start.
TEST(AttractScenes, DemoSetUpStartsItsFlightBeforeItsFirstSegment) {
    attract_enter(INDEX_DEMO);
    store_be32(&program_rom[SYNTH_DEMO_SEGMENTS_AT], 5);
    w_cell_set(W_DEMO_CURSOR, 0x190B00);
    w_cell_set(W_DEMO_PATH_LENGTH, 10);
    w_cell_set(W_DEMO_PATH_PROGRESS, 9);
    w_cell_set(W_DEMO_TEXT_NEXT, 0);
    w_cell_set(W_PLAY_FRAME_COUNTER, 77);
    w_word_set(W_GAME_MODE, 1);
    w_cell_set(W_HALT_FLAG, 1);  // the list flip held
    w_cell_set(W_RACE_TIMER, 0);
    for (uint32_t k = 0; k < 3; k++) w_cell_set(W_PLAYER_X + 4 * k, 12345);
    wram_export();
    textram[128 * 40 + 2 * 60] = 0x12;
    screen_frame();
    ASSERT_EQ(seq_index(), INDEX_DEMO);
    ASSERT_EQ(w_cell(W_DEMO_SCENE_FRAMES), 1);
    EXPECT_EQ(w_cell(W_DEMO_CURSOR), int32_t(SYNTH_DEMO_LONG_INPUT));
    EXPECT_EQ(w_cell(W_DEMO_PATH_LENGTH), 2560);
    EXPECT_EQ(w_cell(W_DEMO_PATH_PROGRESS), 0);
    EXPECT_EQ(w_cell(W_DEMO_TEXT_NEXT), rom_table_long(DEMO_TEXT_STARTS, 0, 0));
    EXPECT_EQ(w_cell(W_DEMO_TEXT_INDEX), -1);
    EXPECT_EQ(w_cell(W_PLAY_FRAME_COUNTER), int32_t(bus_read32(SYNTH_DEMO_LONG_INPUT)));
    EXPECT_EQ(w_word(W_GAME_MODE), 0);
    EXPECT_EQ(w_cell(W_HALT_FLAG), 0);
    EXPECT_EQ(w_cell(W_RACE_TIMER), 3600 - 1);  // a minute, run down by the frame
    EXPECT_EQ(screen_text_cell(60, 40), TEXT_BLANK_CELL);
    const synth_course_start& s = SYNTH_COURSE_STARTS[w_cell(W_COURSE_NUMBER)];
    const int32_t start[3] = {s.x, s.y, s.z};
    for (uint32_t k = 0; k < 3; k++) EXPECT_EQ(w_cell(W_PLAYER_X + 4 * k), start[k]) << k;
}

// Model scene a shows its captions from their starts (the first, block 248, from scene
// frame 3 + 500, as the cover while it is revealed); scene b starts a demo on the first
// frame of each of its segments (the path begins again; those of segments 5 to 8 are not
// demos of the synthetic set), not on other frames nor on its last, fades out over the last 32 frames of segment 8 and ends on a full fade from
// segment 6 on.
TEST(AttractScenes, ModelScenesShowTheirCaptionsAndStartTheirDemos) {
    scene_set_up(INDEX_MODEL_A);
    for (int32_t f : {2, 3}) {
        textram_clear();
        w_cell_set(W_MODEL_SCENE_FRAMES, f + SYNTH_MODEL_A_TEXTS[0]);
        scene_run(attract_model_scene_a_run);
        EXPECT_EQ(screen_text_cell(1, 25), f == 3 ? cell_word(1, 288) : TEXT_BLANK_CELL) << f;
    }
    struct row {
        int32_t frame, progress;  // the path's progress after the frame
    };
    const row rows[] = {{SYNTH_MODEL_B_SEGMENTS[0], 1},     {SYNTH_MODEL_B_SEGMENTS[0] + 1, 501},
                        {SYNTH_MODEL_B_SEGMENTS[1], 1},     {SYNTH_MODEL_B_SEGMENTS[9], 501}};
    scene_set_up(INDEX_MODEL_B);
    // The demo long after the nine segments' is a real demo here, yet the scene's end starts none.
    store_be32(&program_rom[SYNTH_MODEL_B_DEMOS_AT + 4 * 9], 2);
    for (const row& r : rows) {
        SCOPED_TRACE(r.frame);
        w_cell_set(W_MODEL_SCENE_FRAMES, r.frame);
        w_cell_set(W_DEMO_PATH_PROGRESS, 500);
        w_cell_set(W_SCENE_FADE_DIR, 0);
        scene_run(attract_model_scene_b_run);
        EXPECT_EQ(w_cell(W_DEMO_PATH_PROGRESS), r.progress);
        EXPECT_EQ(seq_index(), INDEX_MODEL_B);
    }
    // Scene b fades out over the last 32 frames of its segment 8, at step 8, with its
    // camera pitched to the sine of 0x1000.
    for (int32_t left : {33, 32}) {
        SCOPED_TRACE(left);
        w_cell_set(W_MODEL_SCENE_FRAMES, SYNTH_MODEL_B_SEGMENTS[9] - left);
        w_cell_set(W_SCENE_FADE_DIR, 0);
        w_cell_set(W_SCENE_FADE_STEP, 1);
        w_cell_set(W_FADE_AMOUNT, 0);
        scene_run(attract_model_scene_b_run);
        EXPECT_EQ(w_cell(W_SCENE_FADE_DIR), left <= 32 ? 1 : 0);
        EXPECT_EQ(w_cell(W_SCENE_FADE_STEP), left <= 32 ? 8 : 1);
        if (left <= 32) {
            EXPECT_EQ(w_cell(W_CAMERA_PITCH), math_sin(0x1000));
        }
    }
    // A full fade ends scene b from its segment 6 on, not in segment 5.
    for (int32_t segment : {5, 6}) {
        SCOPED_TRACE(segment);
        w_cell_set(W_MODEL_SCENE_FRAMES, SYNTH_MODEL_B_SEGMENTS[segment] + 1);
        w_cell_set(W_SCENE_FADE_DIR, 1);
        w_cell_set(W_SCENE_FADE_STEP, 4);
        w_cell_set(W_FADE_AMOUNT, 251);
        scene_run(attract_model_scene_b_run);
        EXPECT_EQ(seq_index(), segment == 6 ? INDEX_FLYOVER : INDEX_MODEL_B);
    }
}

// Scene b gives the demo camera its segment's type on every frame (on the first frame 10
// above it, which the camera takes as its start and steps back). From 240 to 120 frames
// before its end it eases the camera's pitch a sixteenth of the way toward the sine of
// 0x1000; outside that band the pitch is the flight's own. Its last segment is made 300
// frames long here so that the band lies inside it.
TEST(AttractScenes, SceneBSetsItsCameraTypeAndEasesItsPitchBeforeItsEnd) {
    for (int32_t f : {SYNTH_MODEL_B_SEGMENTS[1], SYNTH_MODEL_B_SEGMENTS[1] + 1}) {
        SCOPED_TRACE(f);
        scene_set_up(INDEX_MODEL_B);
        store_be32(&program_rom[SYNTH_MODEL_B_TYPES_AT + 4], 2);  // segment 1 rides the path
        w_cell_set(W_MODEL_SCENE_FRAMES, f);
        w_cell_set(W_DEMO_CAMERA_TYPE, 77);
        scene_run(attract_model_scene_b_run);
        EXPECT_EQ(w_cell(W_DEMO_CAMERA_TYPE), 2);
    }
    constexpr int32_t END = SYNTH_MODEL_B_SEGMENTS[8] + 300;
    auto pitch_after = [](int32_t left) {
        scene_set_up(INDEX_MODEL_B);
        store_be32(&program_rom[SYNTH_MODEL_B_SEGMENTS_AT + 4 * 9], uint32_t(END));
        w_cell_set(W_MODEL_SCENE_FRAMES, END - left);
        w_cell_set(W_CAMERA_PITCH, 0x300);
        scene_run(attract_model_scene_b_run);
        return w_cell(W_CAMERA_PITCH);
    };
    const int32_t own = pitch_after(241);
    const int32_t eased = own + (math_sin(0x1000) - own) / 16;
    ASSERT_NE(eased, own);
    for (int32_t left : {240, 180, 120, 119}) {
        SCOPED_TRACE(left);
        EXPECT_EQ(pitch_after(left), left >= 120 ? eased : own);
    }
}

// Each of the demo's three segments starts its flight with the camera set at once behind
// the player (its angles, 1024 above and 9344 behind, turned with them); the frames after
// chase it from there.
TEST(AttractScenes, DemoSegmentsStartWithTheCameraBehindThePlayer) {
    constexpr int32_t EYE[3] = {0, 1024, -9344};
    attract_enter(INDEX_DEMO);
    for (int32_t segment = 0; segment < 3; segment++) {
        SCOPED_TRACE(segment);
        while (w_cell(W_DEMO_SCENE_FRAMES) <= SYNTH_DEMO_SEGMENTS[segment]) screen_frame();
        ASSERT_EQ(seq_index(), INDEX_DEMO);
        ASSERT_EQ(w_cell(W_DEMO_SCENE_FRAMES), SYNTH_DEMO_SEGMENTS[segment] + 1);
        int32_t angles[3], d[3];
        for (uint32_t k = 0; k < 3; k++) angles[k] = w_cell(W_PLAYER_PITCH + 4 * k);
        vec_rotate_rph(EYE[0], EYE[1], EYE[2], angles[0], angles[1], angles[2], &d[0], &d[1], &d[2]);
        for (uint32_t k = 0; k < 3; k++) {
            EXPECT_EQ(w_cell(W_CAMERA_PITCH + 4 * k), angles[k]) << k;
            EXPECT_EQ(w_cell(W_CAMERA_X + 4 * k), w_cell(W_PLAYER_X + 4 * k) + d[k]) << k;
        }
        EXPECT_EQ(w_cell(W_DEMO_CAMERA_TYPE), 4);  // the chase
    }
}

// At each threshold the course demo starts the next course from that course's camera
// record, in fade mode 3: the text and sprites fade with the scene (the race's set-up it
// calls leaves mode 1, the scene alone); the best score's digits are revealed into their
// tiles.
TEST(AttractScenes, CourseDemoRestartsAtEachThreshold) {
    attract_enter(INDEX_COURSE_DEMO);
    for (int32_t course = 0; course < 3; course++) {
        while (w_cell(W_PAGE_TIMER) <= SYNTH_COURSE_DEMO_THRESHOLDS[course]) screen_frame();
        EXPECT_EQ(w_cell(W_COURSE_NUMBER), course) << course;
        EXPECT_EQ(w_cell(W_FADE_FLAGS), 3) << course;
        const int32_t* camera = SYNTH_COURSE_DEMO_CAMERAS[course];
        EXPECT_EQ(w_cell(W_CAMERA_X), camera[0]) << course;
        EXPECT_EQ(w_cell(W_CAMERA_Z), camera[2]) << course;
        EXPECT_EQ(w_cell(W_CAMERA_HEADING), camera[4]) << course;
    }
}

// The course demo's fade (entered at 100 each frame): from black over a course's first 32
// frames (248 down by 8), to black over the 64 before the next threshold (4 (c - next) +
// 252 within 0..255), else left alone; the course's name (model 850 + 2 n, courses 0..2)
// slides in from x 768 by 16 a frame to -256.
TEST(AttractScenes, CourseDemoFadesAndSlidesItsNameByTheThresholds) {
    struct row {
        int32_t c, fade, name_x;  // name_x: -1000 no name
        int32_t course;
    };
    const row rows[] = {
        {135, 100, -256, 0}, {136, 0, -256, 0},  {137, 0, -256, 0},     {138, 4, -256, 0},   {199, 248, -256, 0},
        {200, 248, 768, 1},  {201, 240, 752, 1}, {231, 0, 272, 1},      {232, 100, 256, 1},  {263, 100, -240, 1},
        {264, 100, -256, 1}, {265, 100, -256, 1}, {600, 248, -1000, 3}, {599, 248, -256, 2},
        {800, 252, -1000, 3},  // past the last threshold: still course 3
    };
    attract_enter(INDEX_COURSE_DEMO);
    screen_frame();
    ASSERT_EQ(w_cell(W_ATTRACT_PHASE), 13);
    for (const row& r : rows) {
        SCOPED_TRACE(r.c);
        w_cell_set(W_PAGE_TIMER, r.c);
        w_cell_set(W_FADE_AMOUNT, 100);
        scene_run(attract_course_demo_run);
        EXPECT_EQ(w_cell(W_COURSE_NUMBER), r.course);
        EXPECT_EQ(w_cell(W_FADE_AMOUNT), r.fade);
        std::vector<int32_t> xs;
        for (const dl_packet& p : select_packets())
            if (p.model >= 850 && p.model <= 856 && p.y == 160) {
                EXPECT_EQ(p.model, 850 + 2 * r.course);
                xs.push_back(p.x);
            }
        EXPECT_EQ(xs, r.name_x == -1000 ? std::vector<int32_t>{} : std::vector<int32_t>{r.name_x});
    }
}

// Hostile tables: random bytes in every attract table (the scene list cycling through
// every phase, then random too), and an all-zero program ROM; 3,600 frames each with a
// Start every 200 frames. The sanitizers watch the reads; the display-list cursor stays
// inside DSP RAM.
// The fly-over's set-up puts the player at course 3's start under its black sky on
// stage 0, whatever the scene before left (the course demo's blue sky of course 0).
TEST(AttractScenes, FlyoverStartsAtCourseThreesStartUnderItsSky) {
    attract_enter(INDEX_FLYOVER);
    mixer_colour_set(64, 64, 127);
    for (uint32_t k = 0; k < 6; k++) w_cell_set(W_PLAYER_X + 4 * k, 12345);
    w_word_set(W_COURSE_PAIR, 3);  // stage 3, day 2
    w_word_set(W_COURSE_PAIR + 2, 2);
    for (uint32_t c = 0; c < 3; c++) w_cell_set(W_FADE_RED + 2 * c, 255);  // a white fade left over
    w_cell_set(W_SCENE_FADE_DIR, 1);
    w_cell_set(W_FADE_FLAGS, 0);
    w_cell_set(W_FLYOVER_FRAMES, 200);
    w_cell_set(W_FLYOVER_WHITE, 80);
    w_cell_set(W_FLYOVER_DELAY, 0);
    wram_export();
    auto lens = [](uint32_t buffer, uint32_t view) {
        return (DL_BUFFER_BASE + DL_BUFFER_SIZE * buffer + DL_VIEW_BLOCK_BYTES * view) / 4 + DL_VIEW_FOV_WORD;
    };
    for (uint32_t b = 0; b < 2; b++)  // a lens the scene before left in every view
        for (uint32_t view = 0; view < DL_VIEW_BLOCKS; view++) dsp_word_set(lens(b, view), 1000);
    screen_frame();
    ASSERT_EQ(seq_index(), INDEX_FLYOVER);
    for (uint32_t b = 0; b < 2; b++)  // the views start again: 30 degrees, view 1 38
        for (uint32_t view = 0; view < DL_VIEW_BLOCKS; view++)
            EXPECT_EQ(dsp_word(lens(b, view)), view == 1 ? 2432 : 1920) << b << " " << view;
    EXPECT_EQ(w_cell(W_CAMERA_CELL), 73);  // the fly-over's own cell, which the area sounds and effects read
    int32_t props = 0;  // course 3's prop: the logo model far below the origin
    for (const dl_packet& p : select_packets()) props += p.code == DL_HEADER_4 && p.model == 39 && p.y == -0x57000;
    EXPECT_EQ(props, 1);
    for (uint32_t k = 0; k < 3; k++) EXPECT_EQ(mixer_registers[MIX_BACKGROUND + k], 0) << k;
    for (uint32_t c = 0; c < 3; c++) EXPECT_EQ(w_cell(W_FADE_RED + 2 * c), 0) << c;
    EXPECT_EQ(w_cell(W_SCENE_FADE_DIR), 0);
    EXPECT_EQ(w_cell(W_FADE_FLAGS), 3);
    EXPECT_EQ(w_cell(W_FADE_AMOUNT), 255);  // black, held through the delay
    EXPECT_EQ(w_cell(W_SCENE_FADE_STEP), 2);
    EXPECT_EQ(w_cell(W_FLYOVER_FRAMES), 1);
    EXPECT_EQ(w_cell(W_FLYOVER_WHITE), 0);
    EXPECT_EQ(w_cell(W_FLYOVER_DELAY), 14);
    const synth_course_start& s = SYNTH_COURSE_STARTS[3];
    const int32_t start[6] = {s.x, s.y, s.z, s.pitch, s.heading, s.roll};
    for (uint32_t k = 0; k < 6; k++) EXPECT_EQ(w_cell(W_PLAYER_X + 4 * k), start[k]) << k;
    EXPECT_EQ(w_word(W_COURSE_PAIR), 0);  // the stage; the day stays
    EXPECT_EQ(w_word(W_COURSE_PAIR + 2), 2);
}

// Once white, the fly-over holds the white colour for its first 26 white frames and then
// darkens it to 4 x the white frames left of 90.
TEST(AttractScenes, FlyoverWhiteDarkensOverItsLast63Frames) {
    scene_set_up(INDEX_FLYOVER);
    const int32_t rows[][2] = {{25, 255}, {26, 4 * 63}, {88, 4 * 1}};
    for (const auto& r : rows) {
        w_cell_set(W_FLYOVER_FRAMES, 300);
        w_cell_set(W_FLYOVER_DELAY, 0);
        w_cell_set(W_SCENE_FADE_DIR, 1);
        w_cell_set(W_FADE_AMOUNT, 255);
        w_cell_set(W_FLYOVER_WHITE, r[0]);
        for (uint32_t c = 0; c < 3; c++) w_cell_set(W_FADE_RED + 2 * c, 255);
        scene_run(attract_flyover_run);
        EXPECT_EQ(w_cell(W_FLYOVER_WHITE), r[0] + 1);
        for (uint32_t c = 0; c < 3; c++) EXPECT_EQ(w_cell(W_FADE_RED + 2 * c), r[1]) << r[0] << " " << c;
        EXPECT_EQ(seq_index(), INDEX_FLYOVER);
    }
}

// The fly-over turns to white on its frame 240, with its sound (14) started that frame.
TEST(AttractScenes, FlyoverTurnsWhiteWithItsSoundOnFrame240) {
    scene_set_up(INDEX_FLYOVER);
    int n = 0;
    while ((select_sound_command(14) & 0x4000) == 0 && n++ < 400) screen_frame();
    EXPECT_EQ(w_cell(W_FLYOVER_FRAMES), 241);
    EXPECT_EQ(w_cell(W_SCENE_FADE_DIR), 1);
    for (uint32_t c = 0; c < 3; c++) EXPECT_EQ(w_cell(W_FADE_RED + 2 * c), 255) << c;  // white, not the black of its start
}

// The set-ups of the model scenes and of the demo load palette record 0 into bank 1 and
// their own record into bank 5, and the caption cover's tiles, over whatever colours and
// tiles the scene before left, and start their fade in (scene b's from white) and their
// frame count; the demo goes back to the first wing set (the model scenes' flights set it
// again within their first frame). The model scenes put a minute back on the race clocks,
// which the sound gate reads. The first segments of the demo and of scene b (whose
// flights' panel takes banks 1 and 5) are moved to frame 5 so that the set-up's colours show.
TEST(AttractScenes, ModelSceneAndDemoLoadTheirPaletteBanksAndCover) {
    const struct {
        int32_t index;
        uint32_t bank5;
        int32_t fade_step, wing_set, fade_flags, phase;
    } rows[] = {{INDEX_MODEL_A, 11, 256, 1, 3, 17}, {INDEX_MODEL_B, 11, 256, 1, 1, 19}, {INDEX_DEMO, 248, 255, 0, 3, 5}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.index);
        attract_enter(r.index);
        program_rom[SYNTH_DEMO_SEGMENTS_AT + 3] = 5;  // the demo's first segment start
        program_rom[SYNTH_MODEL_B_SEGMENTS_AT + 3] = 5;  // scene b's
        w_cell_set(W_MODEL_SCENE_FRAMES, 500);  // where the scene before left its count
        w_cell_set(W_FADE_AMOUNT, 255);         // the scene before ended at full fade
        w_cell_set(W_DEMO_PATH_PROGRESS, 500);  // and its flight's path
        for (uint32_t k = 0; k < 3; k++) memset(palette_ram + 0x8000 * k + 0x7F00, 0xEE, 0x100);
        memset(CGRAM, 0xEE, sizeof CGRAM);
        w_cell_set(W_SCENE_FADE_DIR, 1);  // the scene before faded out
        w_cell_set(W_SCENE_FADE_STEP, 7);
        w_cell_set(W_FADE_FLAGS, 0);
        for (uint32_t c = 0; c < 3; c++) w_cell_set(W_FADE_RED + 2 * c, 255);  // a white fade
        w_cell_set(W_WING_SET, 1);
        w_cell_set(W_RACE_TIMER, 0);  // the race before ran out: the sound gate is shut
        w_cell_set(W_RACE_TIMER_SHOWN, 0);
        wram_export();
        screen_frame();
        ASSERT_EQ(seq_index(), r.index);
        EXPECT_EQ(w_cell(W_WING_SET), r.wing_set);
        EXPECT_EQ(w_cell(W_SCENE_FADE_DIR), 0);
        EXPECT_EQ(w_cell(W_SCENE_FADE_STEP), r.fade_step);
        EXPECT_EQ(w_cell(W_FADE_FLAGS), r.fade_flags);  // 3 black, 1 white
        EXPECT_EQ(w_cell(W_ATTRACT_PHASE), r.phase);
        if (r.index != INDEX_DEMO) {
            EXPECT_EQ(w_cell(W_MODEL_SCENE_FRAMES), 1);
            EXPECT_EQ(w_cell(W_RACE_TIMER), 3600);  // a minute on the clock again
            EXPECT_EQ(w_cell(W_RACE_TIMER_SHOWN), 3600);
        }
        for (uint32_t c = 0; c < 3; c++) EXPECT_EQ(w_cell(W_FADE_RED + 2 * c), 0) << c;
        EXPECT_EQ(w_cell(W_FADE_AMOUNT), 0);  // faded in at once
        if (r.index == INDEX_MODEL_A) {
            EXPECT_EQ(w_cell(W_DEMO_PATH_PROGRESS), 1);  // its own demo started
        }
        EXPECT_TRUE(select_palette_bank_holds(1, 0));
        EXPECT_TRUE(select_palette_bank_holds(5, r.bank5));
        EXPECT_TRUE(select_block_loaded(0, 288));  // the cover block
    }
}

// A caption's block is revealed into its tiles from 416 on, a pixel row a frame, then
// shown at (1, 25): model scene b's caption 1 (block 150, from frame 70 after the 3
// frames' lag) has all 16 rows in character RAM once its reveal is over. A caption of
// block 0 loads nothing and blanks the caption area. The first caption (from frame 10)
// shows the cover block there while it is revealed.
TEST(AttractScenes, CaptionBlockIsRevealedIntoItsTiles) {
    for (int32_t block : {SYNTH_MODEL_B_BLOCKS[0], 0}) {
        SCOPED_TRACE(block);
        attract_enter(INDEX_MODEL_B);
        while (w_cell(W_MODEL_SCENE_FRAMES) < 3 + SYNTH_MODEL_B_TEXTS[0]) screen_frame();
        EXPECT_EQ(screen_text_cell(1, 25), TEXT_BLANK_CELL);
        screen_frame();
        EXPECT_EQ(screen_text_cell(1, 25), cell_word(1, 288));
        store_be32(&program_rom[SYNTH_MODEL_B_BLOCKS_AT], block);
        while (w_cell(W_MODEL_SCENE_FRAMES) < 3 + SYNTH_MODEL_B_TEXTS[1]) screen_frame();
        memset(CGRAM + 128 * 416, 0xEE, 128 * 64);  // caption 0's tiles
        screen_frames(15);
        EXPECT_FALSE(select_block_loaded(SYNTH_MODEL_B_BLOCKS[0], 416));
        screen_frame();
        if (block > 0) {
            EXPECT_TRUE(select_block_loaded(block, 416));
        }
        screen_frame();
        ASSERT_EQ(seq_index(), INDEX_MODEL_B);
        if (block > 0) {
            EXPECT_EQ(screen_text_cell(1, 25), 5 << 12 | 416);
        } else {
            EXPECT_TRUE(std::all_of(CGRAM + 128 * 416, CGRAM + 128 * 480, [](uint8_t b) { return b == 0xEE; }));
            EXPECT_EQ(screen_text_cell(1, 25), TEXT_BLANK_CELL);
        }
    }
}

// Attract's entry loads the title's tiles (its blocks and the coin digits 32 to 40) over
// whatever the game left in character RAM.
TEST(AttractSequencer, EntryLoadsTheTitleTiles) {
    attract_enter(INDEX_FLYBY);
    memset(CGRAM, 0xEE, sizeof CGRAM);
    w_cell_set(W_GAME_STATE, 0);
    wram_export();
    screen_frame();
    ASSERT_EQ(screen_state(), 1);
    const int32_t loads[][2] = {{25, 864}, {26, 816}, {27, 752}, {32, 912}, {40, 944}};
    for (const auto& l : loads) EXPECT_TRUE(select_block_loaded(l[0], l[1])) << l[0];
}

// The ranking page's set-up loads its tiles over whatever character RAM held: the
// digits 0-9 from 544 and the four points blocks from 554, and nothing past the last.
// Its tile load on its own puts the three initials of each course table's first three
// entries from 416 (36 tiles a table, 12 an entry) and nothing between the last table's
// and the digits (the set-up's panel has its own tiles there).
TEST(AttractScenes, RankingPageLoadsItsDigitAndPointsTiles) {
    attract_enter(INDEX_RANKING);
    memset(CGRAM, 0xEE, sizeof CGRAM);
    screen_frame();
    ASSERT_EQ(seq_index(), INDEX_RANKING);
    for (int32_t d = 0; d < 10; d++) EXPECT_TRUE(select_block_loaded(67 + d, 544 + d)) << "digit " << d;
    const int32_t points[4] = {56, 60, 59, 81};
    for (int32_t k = 0; k < 4; k++) EXPECT_TRUE(select_block_loaded(points[k], 554 + k)) << "points " << k;
    EXPECT_TRUE(std::all_of(CGRAM + 128 * 558, CGRAM + 128 * 559, [](uint8_t b) { return b == 0xEE; }));

    memset(CGRAM, 0xEE, sizeof CGRAM);
    ranking_page_tiles_load();
    for (int t = 0; t < RANK_COURSE_TABLES; t++)
        for (int r = 0; r < 3; r++)
            for (uint32_t i = 0; i < 3; i++) {
                const int32_t initial = w_cell_byte(uint32_t(ranking_entry_cell(t, r)) + 4 + i);
                EXPECT_TRUE(select_block_loaded(initial + 93, 416 + 36 * t + 12 * r + 4 * int32_t(i)))
                    << "table " << t << " entry " << r << " initial " << i;
            }
    EXPECT_TRUE(std::all_of(CGRAM + 128 * (416 + 36 * RANK_COURSE_TABLES), CGRAM + 128 * 544,
                            [](uint8_t b) { return b == 0xEE; }));
}

// The course demo reveals course 0's best score into its tiles: the five digits, the
// four label blocks and the three initials, each block whole once the 64 frames are over.
TEST(AttractScenes, CourseDemoRevealsTheBestScoreIntoItsTiles) {
    attract_enter(INDEX_COURSE_DEMO);
    w_cell_set(W_BEST_RECORDS, 12345);
    for (uint32_t i = 0; i < 3; i++) w_cell_set(W_BEST_RECORDS + 4 + i, int32_t(i) + 1);  // initials 1, 2, 3
    wram_export();
    while (w_cell(W_PAGE_TIMER) <= SYNTH_COURSE_DEMO_THRESHOLDS[0] + 67 + 64) screen_frame();
    ASSERT_EQ(w_cell(W_COURSE_NUMBER), 0);
    const int32_t loads[][2] = {{119 + 1, 288}, {119 + 2, 292}, {119 + 3, 296}, {119 + 4, 300}, {119 + 5, 304},
                                {108, 308},     {112, 312},     {111, 316},     {133, 320},     {94, 336},
                                {95, 340},      {96, 344}};
    for (const auto& l : loads) EXPECT_TRUE(select_block_loaded(l[0], l[1])) << l[0] << " at " << l[1];
    // The nine cells of the digits and labels on row 16 and the three initials' on row 13.
    EXPECT_EQ(screen_text_cell(10 + 2 * 8, 16), 1 << 12 | (288 + 4 * 8));
    EXPECT_EQ(screen_text_cell(10 + 2 * 9, 16), TEXT_BLANK_CELL);
    EXPECT_EQ(screen_text_cell(14 + 2 * 2, 13), 1 << 12 | (336 + 4 * 2));
    EXPECT_EQ(screen_text_cell(14 + 2 * 3, 13), TEXT_BLANK_CELL);
}

// The demo's set-up forgets the frame and caption the demo before reached; its clock
// runs down a frame at a time and the clock shown climbs 4 a frame toward it.
TEST(AttractScenes, DemoStartsWithoutACaptionAndItsClockRunning) {
    attract_enter(INDEX_DEMO);
    w_cell_set(W_DEMO_TEXT_INDEX, 2);
    w_cell_set(W_DEMO_SCENE_FRAMES, 500);
    wram_export();
    screen_frame();
    ASSERT_EQ(seq_index(), INDEX_DEMO);
    EXPECT_EQ(w_cell(W_DEMO_TEXT_INDEX), -1);
    EXPECT_EQ(w_cell(W_DEMO_SCENE_FRAMES), 1);
    int32_t left = w_cell(W_RACE_TIMER), shown = w_cell(W_RACE_TIMER_SHOWN);
    ASSERT_LT(shown, left - 50);
    screen_frames(10);
    EXPECT_EQ(w_cell(W_RACE_TIMER), left - 10);
    EXPECT_EQ(w_cell(W_RACE_TIMER_SHOWN), shown + 40);
}

TEST(AttractHostile, RandomTablesAndZeroRom) {
    const struct {
        uint32_t from, to;
    } tables[] = {{0x3510C, 0x3512C}, {0x35354, 0x35494}, {0x39858, 0x398F4}, {0x39D38, 0x39D80},
                  {0x39DE8, 0x39E28}, {0x3A214, 0x3A230}};
    for (int variant = 0; variant < 3; variant++) {
        attract_enter(0);
        std::mt19937 random(1234 + variant);
        if (variant < 2) {
            for (const auto& t : tables)
                for (uint32_t a = t.from; a < t.to; a++) program_rom[a] = uint8_t(random());
            if (variant == 0)
                for (uint32_t k = 0; k < 16; k++) {
                    program_rom[0x3510C + 2 * k] = 0;
                    program_rom[0x3510D + 2 * k] = uint8_t(2 * k % 22 + 1 - k % 2);
                }
        } else {
            memset(program_rom, 0, sizeof program_rom);
        }
        w_cell_set(W_GAME_STATE, 0);  // attract begins again over the changed ROM
        wram_export();
        screen_frame();
        w_cell_set(W_ARMED_FLAG, 0);
        wram_export();
        for (int frame = 0; frame < 3600; frame++) {
            screen_frame(frame % 200 == 199 ? START_HELD : screen_input{});
            uint8_t* cursor = static_cast<uint8_t*>(w_host(wram[W_DL_CURSOR]));
            ASSERT_TRUE(cursor >= dspram && cursor <= dspram + sizeof dspram) << variant << " " << frame;
        }
        EXPECT_EQ(screen_state(), 1) << variant;
    }
}

// The replay starts clear whatever fade the scene before left, and fades out from its
// frame 593 (2 d - 1186), the amount untouched before.
TEST(AttractScenes, ReplayStartsClearAndFadesOutFromFrame593) {
    attract_enter(INDEX_REPLAY);
    w_cell_set(W_FADE_AMOUNT, 255);
    wram_export();
    screen_frame();
    ASSERT_EQ(seq_index(), INDEX_REPLAY);
    EXPECT_EQ(w_cell(W_FADE_AMOUNT), 0);
    const int32_t rows[][2] = {{592, 100}, {593, 0}, {594, 2}};
    for (const auto& r : rows) {
        w_cell_set(W_PAGE_TIMER, r[0]);
        w_cell_set(W_FADE_AMOUNT, 100);
        scene_run(attract_replay_run);
        EXPECT_EQ(w_cell(W_FADE_AMOUNT), r[1]) << r[0];
    }
}

// The score scenes' world draws course 3's props while the props' cell is in view, as it
// is in the replay's opening frames: after the three initials, five figures, the marked
// one while the overall best carries stage mark 127.
TEST(AttractScenes, ReplayDrawsTheCourseThreePropsInView) {
    attract_enter(INDEX_REPLAY);
    screen_frame();
    ASSERT_EQ(seq_index(), INDEX_REPLAY);
    w_cell_set(W_PAGE_TIMER, 100);
    w_cell_set(W_OVERALL_BEST, 0x7F000000 | 2500);  // stage mark 127: the marked figure
    scene_run(attract_replay_run);
    ASSERT_GE(int8_t(w_cell_byte(W_CHUNK_SLOTS + 90)), 0);
    const int32_t* w = dl_packet_area(dl_buffer_current());
    const int words = int(DL_BUFFER_SIZE - DL_PACKET_OFFSET) / 4;
    std::vector<int32_t> figures;
    for (int i = 0; i + 4 + 11 * 8 <= words; i++)
        if (w[i] == DL_LINK && w[i + 1] == 3 && w[i + 2] == -6656) {  // the props' bank
            for (int k = 3; k < 8; k++) figures.push_back(w[i + 4 + 11 * k]);
            break;
        }
    EXPECT_EQ(figures, std::vector<int32_t>(5, 1170));
}

// The replay's list of places 6 to 10: place 10 with its tens digit, the places below
// without; a stage mark for the stages 0 to 9 (0 in palette 5), none for 10 or 0x7F.
TEST(AttractScenes, ReplayListShowsPlaceTensFromTenAndStageMarksBelowTen) {
    attract_enter(INDEX_REPLAY);
    int32_t e = w_cell_byte(W_SCORE_HEAD);
    for (int k = 0; k < 5; k++) e = w_cell_byte(W_SCORE_TABLE + 8 * uint32_t(e) + 7);
    const int32_t stages[5] = {0, 9, 10, 0x7F, 8};
    const uint16_t marks[5] = {0x5000 | 592, 0x7000 | (592 + 4 * 9), TEXT_BLANK_CELL, TEXT_BLANK_CELL, 0x7000 | (592 + 4 * 8)};
    for (int r = 0; r < 5; r++) {
        uint32_t entry = W_SCORE_TABLE + 8 * uint32_t(e);
        w_cell_set(entry, stages[r] << 24 | (w_cell(entry) & 0xFFFFFF));
        e = w_cell_byte(entry + 7);
    }
    wram_export();
    screen_frames(10);
    ASSERT_EQ(seq_index(), INDEX_REPLAY);
    for (int r = 0; r < 5; r++) {
        SCOPED_TRACE(6 + r);
        int row = 8 + 3 * r;
        EXPECT_EQ(screen_text_cell(32, row), marks[r]);
        EXPECT_EQ(screen_text_cell(15, row), 0x1000 | (352 + 4 * ((6 + r) % 10)));
        EXPECT_EQ(screen_text_cell(13, row), r == 4 ? 0x1000 | (352 + 4) : TEXT_BLANK_CELL);
    }
}

// The scenes' pictures at a frame of each, with their text cells: the title logo, the
// fly-by, the replay with places 6-10 (default scores 1200 .. 800, units at column 27,
// tile 352 + 4 x digit), the ranking page (the board's digit cells 0x20 + d under
// attribute 0x12, last digit at column 8), the course demo with its best score, the
// sprite scene, the fly-over with the logo halves.
TEST(AttractPictures, EachScene) {
    const scene_case cases[] = {
        {"attract_title", INDEX_TITLE, 150},   {"attract_flyby", INDEX_FLYBY, 120},
        {"attract_replay", INDEX_REPLAY, 100}, {"attract_ranking", INDEX_RANKING, 60},
        {"attract_course_demo", INDEX_COURSE_DEMO, 150}, {"attract_sprites", INDEX_SPRITES, 100},
        {"attract_flyover", INDEX_FLYOVER, 100},
    };
    for (const auto& c : cases) {
        attract_enter(c.index);
        screen_frames(c.frames);
        ASSERT_EQ(seq_index(), c.index) << c.name;
        std::string name = c.name;
        if (name == "attract_replay") {
            const int32_t scores[5] = {1200, 1100, 1000, 900, 800};
            for (int r = 0; r < 5; r++)
                for (int k = 0; k < 5; k++) {
                    int digit = scores[r] / int(std::pow(10, k)) % 10;
                    EXPECT_EQ(screen_text_cell(27 - 2 * k, 8 + 3 * r), 0x1000 | (352 + 4 * digit)) << r << " " << k;
                }
        } else if (name == "attract_ranking") {
            const uint16_t cells[4] = {0x1221, 0x1227, 0x1220, 0x1220};  // 1700
            for (int k = 0; k < 4; k++) EXPECT_EQ(screen_text_cell(5 + k, 12), cells[k]) << k;
        } else if (name == "attract_course_demo") {
            EXPECT_EQ(screen_text_cell(3, 3), 0x1000 | 512);
            for (int k = 0; k < 9; k++) EXPECT_EQ(screen_text_cell(10 + 2 * k, 16), 0x1000 | (288 + 4 * k)) << k;
        } else {
            EXPECT_EQ(screen_text_row(2), std::string(64, ' ')) << c.name;  // the boot title is gone
        }
        EXPECT_EQ(screen_golden_check(screen_picture(), __FILE__, c.name), "") << c.name;
    }
}

// The replay's lists follow the score table's links from its head; a head or a link past
// the ten entries (a damaged table) reads as entry 0. A row shows its entry's initials
// from tile 640 + 12 x the entry.
TEST(AttractScenes, ReplayListReadsAnIndexPastTheTableAsEntryZero) {
    struct row {
        int32_t head, link;     // the head, and the link of the entry shown first
        int32_t first, second;  // the entries of places 1 and 2
    };
    const row rows[] = {{9, 10, 9, 0}, {10, 11, 0, 0}, {11, 9, 0, 9}, {255, 3, 0, 3}};
    scene_set_up(INDEX_REPLAY);
    for (const row& r : rows) {
        SCOPED_TRACE(r.head);
        w_cell_set(W_SCORE_HEAD, r.head);
        w_cell_set(W_SCORE_TABLE + 8 * uint32_t(r.first) + 7, r.link);
        w_cell_set(W_PAGE_TIMER, 300);  // places 1 to 5
        textram_clear();
        scene_run(attract_replay_run);
        EXPECT_EQ(screen_text_cell(3, 8), cell_word(1, 640 + 12 * r.first));
        EXPECT_EQ(screen_text_cell(3, 11), cell_word(1, 640 + 12 * r.second));
    }
}

// The replay's set-up loads each score entry's three initials into the entry's own tiles
// (640 + 12 x the entry) whatever the list's order, the ten stage marks from 592 and
// nothing between them and the initials, and the marks' colours: palette record 288 in
// bank 5 and 289 in bank 7. The orbit's four words leave the word after them alone.
TEST(AttractScenes, ReplayLoadsEachEntrysInitialsTheStageMarksAndTheirColours) {
    attract_enter(INDEX_REPLAY);
    w_cell_set(W_SCORE_HEAD, 9);  // the list backwards, each entry with initials of its own
    for (int32_t e = 0; e < 10; e++) {
        uint32_t entry = W_SCORE_TABLE + 8 * uint32_t(e);
        for (uint32_t i = 0; i < 3; i++) w_cell_set(entry + 4 + i, 3 * e + int32_t(i) + 1);
        w_cell_set(entry + 7, e > 0 ? e - 1 : SCORE_LIST_END);
    }
    w_cell_set(W_REPLAY_RADIUS + 16, 0x12345);
    wram_export();
    memset(CGRAM, 0xEE, sizeof CGRAM);
    for (uint32_t k = 0; k < 3; k++) memset(palette_ram + 0x8000 * k + 0x7F00, 0xEE, 0x100);
    screen_frame();
    ASSERT_EQ(seq_index(), INDEX_REPLAY);
    for (int32_t e = 0; e < 10; e++)
        for (int32_t i = 0; i < 3; i++)
            EXPECT_TRUE(select_block_loaded(3 * e + i + 1 + 93, 640 + 12 * e + 4 * i)) << "entry " << e << " initial " << i;
    for (int32_t s = 0; s < 10; s++) EXPECT_TRUE(select_block_loaded(288 + s, 592 + 4 * s)) << "mark " << s;
    EXPECT_TRUE(std::all_of(CGRAM + 128 * 632, CGRAM + 128 * 640, [](uint8_t b) { return b == 0xEE; }));
    EXPECT_TRUE(select_palette_bank_holds(5, 288));
    EXPECT_TRUE(select_palette_bank_holds(7, 289));
    EXPECT_EQ(w_cell(W_REPLAY_RADIUS + 16), 0x12345);
}

// A replay frame draws course 0's ground around the camera: the nine tile models of bank
// -733 (1638 + 8 x row + column) at the corners of the camera's cell and its eight
// neighbours, the replay's model 500 at the origin, then the marker packet (models 39 and
// 40 under the origin, and the marker, 326 + the byte of tick / 2 & 15, at height 40960
// over the camera); the camera's grid cell follows the orbit and the scenery turns with
// the camera's heading.
TEST(AttractScenes, ReplayFrameDrawsTheGroundGridItsModelAndTheMarker) {
    constexpr int32_t CELL = 0x18000;
    scene_set_up(INDEX_REPLAY);
    const int32_t rows[][2] = {{0, 326}, {2, 327}, {31, 329}};  // tick, marker model
    for (const auto& r : rows) {
        SCOPED_TRACE(r[0]);
        w_cell_set(W_PAGE_TIMER, 300);
        w_cell_set(W_FRAME_TICK, r[0]);
        w_cell_set(W_CAMERA_CELL, -1);
        w_word_set(W_OBJECT_TURN_LIMIT, 0x7777);
        int32_t* start = dl_packet_area(dl_buffer_current());
        dl_cursor_set(start);
        attract_replay_run();
        const std::vector<int32_t> w(start, dl_cursor_get());
        const int32_t x = w_cell(W_CAMERA_X), y = w_cell(W_CAMERA_Y), z = w_cell(W_CAMERA_Z);
        const int32_t cx = x / CELL * CELL, cz = z / CELL * CELL;
        std::vector<int32_t> ground = {DL_LINK, 3, -733, DL_END};
        for (int32_t row = 0; row < 3; row++)
            for (int32_t column = 0; column < 3; column++)
                ground.insert(ground.end(), {DL_HEADER_4, 0, 1638 + 8 * row + column,
                                             dl_relative_x(cx + (column - 1) * CELL), dl_relative_y(0),
                                             dl_relative_z(cz + (row - 1) * CELL)});
        ground.insert(ground.end(), {DL_LINK, DL_END, DL_HEADER_4, 0, 500, 0, 0, 0});
        EXPECT_NE(std::search(w.begin(), w.end(), ground.begin(), ground.end()), w.end());
        const std::vector<int32_t> marker = {DL_HEADER_4, 0, 39, 0, -0x16000, 0, 40, 0, -0x16000, 0, r[1], -x, 40960 - y, -z};
        EXPECT_NE(std::search(w.begin(), w.end(), marker.begin(), marker.end()), w.end());
        EXPECT_EQ(w_cell(W_CAMERA_CELL), x / CELL + 8 * (z / CELL));
        EXPECT_EQ(w_word(W_OBJECT_TURN_LIMIT), -w_cell(W_CAMERA_HEADING) & 0xFFFF);
    }
}

// The course demo reveals each block of the best score a pixel row at a time: on reveal
// frame n (from the course's frame 67) row y of the block's tile column k takes reveal
// mask n - y - k (0 hidden, 0xFF shown from 8 on), the rest of the row keeping what the
// tile held. Only the score's five low digits are drawn, and the tiles around the blocks
// keep their bytes.
TEST(AttractScenes, CourseDemoRevealsTheBestScoreRowByRow) {
    attract_enter(INDEX_COURSE_DEMO);
    w_cell_set(W_BEST_RECORDS, 123456);
    for (uint32_t i = 0; i < 3; i++) w_cell_set(W_BEST_RECORDS + 4 + i, int32_t(i) + 1);
    wram_export();
    screen_frame();
    ASSERT_EQ(w_cell(W_ATTRACT_PHASE), 13);
    uint8_t* area = CGRAM + 128 * 284;  // from the tile before the digits' 288 to the area's end
    constexpr size_t AREA = 128 * (352 - 284);
    auto reveal = [](int32_t n) {
        w_cell_set(W_PAGE_TIMER, SYNTH_COURSE_DEMO_THRESHOLDS[0] + 67 + n);
        scene_run(attract_course_demo_run);
    };
    reveal(63);
    const std::vector<uint8_t> shown(area, area + AREA);
    struct row {
        int32_t n, tile, y;  // tile: of the first digit's 2 x 2 block, column tile % 2
        uint8_t mask;
    };
    const row rows[] = {{10, 0, 2, 0xFF}, {10, 0, 3, 0xFE}, {10, 1, 2, 0xFE}, {10, 2, 9, 0x80},
                        {10, 0, 10, 0},   {10, 3, 9, 0},    {0, 0, 0, 0},     {63, 3, 15, 0xFF}};
    const int32_t around[][2] = {{284, 288}, {324, 336}, {348, 352}};  // tiles outside the blocks
    for (const row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.n << " " << r.tile << " " << r.y);
        for (size_t i = 0; i < AREA; i++) area[i] = uint8_t(~shown[i]);
        reveal(r.n);
        for (uint32_t b = 0; b < 8; b++) {
            size_t at = 128 * size_t(4 + r.tile) + 8 * size_t(r.y) + b;
            EXPECT_EQ(uint8_t(area[at] ^ shown[at]), uint8_t(~r.mask)) << b;
        }
        for (const auto& t : around)
            for (size_t i = 128 * size_t(t[0] - 284); i < 128 * size_t(t[1] - 284); i++)
                ASSERT_EQ(area[i], uint8_t(~shown[i])) << "tile " << 284 + i / 128;
    }
}

// A digit block bigger than the score area (2 x 40 tiles from the digit's tile 304) is
// revealed over the area's 64 tiles at most: at row 0 the reveal hides those, the block's
// tiles past them show as loaded, and nothing past the reveal's own buffer is touched.
TEST(AttractScenes, CourseDemoRevealStopsAtTheScoreAreasSixtyFourTiles) {
    attract_enter(INDEX_COURSE_DEMO);
    w_cell_set(W_BEST_RECORDS, 6);  // one digit, drawn at tile 304
    wram_export();
    screen_frame();
    ASSERT_EQ(w_cell(W_ATTRACT_PHASE), 13);
    constexpr int32_t SIX = SYNTH_LETTER_BLOCKS_FIRST + 26 + 6;  // the digits follow the letters A..Z
    constexpr uint32_t PAST = 128 * (304 + 64), PAST_END = 128 * (304 + 80);
    store_be32(&program_rom[BLOCK_TABLE + 16 * SIX + 4], 2);
    store_be32(&program_rom[BLOCK_TABLE + 16 * SIX + 8], 40);
    const std::vector<uint8_t> before(CGRAM + PAST, CGRAM + PAST_END);
    w_cell_set(W_PAGE_TIMER, SYNTH_COURSE_DEMO_THRESHOLDS[0] + 67);  // row 0: every mask 0
    scene_run(attract_course_demo_run);
    const std::vector<uint8_t> got(CGRAM + PAST, CGRAM + PAST_END);
    cgram_load_tile_block(SIX, 304);
    const std::vector<uint8_t> loaded(CGRAM + PAST, CGRAM + PAST_END);
    ASSERT_NE(loaded, before) << "the block's far tiles differ from what lay there";
    EXPECT_EQ(got, loaded);
}

// The replay's set-up starts from course 0 whatever the scene before left (another
// course set up in game mode 1, its frame count, text on the screen, a white fade): the
// same display list, text and black fade as from the attract's own state.
TEST(AttractScenes, ReplaySetUpForgetsTheSceneBefore) {
    attract_enter(INDEX_REPLAY);
    auto setup = [] {
        w_cell_set(W_FRAME_TICK, 0);
        int32_t* start = dl_packet_area(dl_buffer_current());
        dl_cursor_set(start);
        attract_replay_setup();
        return std::vector<int32_t>(start, dl_cursor_get());
    };
    const std::vector<int32_t> words = setup();
    const std::vector<uint8_t> text(textram, textram + sizeof textram);
    w_cell_set(W_COURSE_NUMBER, 2);
    course_start_position();
    gameplay_init_state_vars();
    w_word_set(W_GAME_MODE, 1);
    w_cell_set(W_PAGE_TIMER, 500);
    w_cell_set(W_FADE_FLAGS, 1);
    textram[128 * 40 + 2 * 60] = 0x12;
    for (uint32_t c = 0; c < 3; c++) w_cell_set(W_FADE_RED + 2 * c, 255);
    EXPECT_EQ(setup(), words);
    EXPECT_TRUE(std::equal(text.begin(), text.end(), textram));
    EXPECT_EQ(w_cell(W_COURSE_NUMBER), 0);
    EXPECT_EQ(w_word(W_GAME_MODE), 0);
    EXPECT_EQ(w_cell(W_PAGE_TIMER), 1);
    EXPECT_EQ(w_cell(W_FADE_FLAGS), 3);
    for (uint32_t c = 0; c < 3; c++) EXPECT_EQ(w_cell(W_FADE_RED + 2 * c), 0) << c;
}

// The replay's text by its frame d: the title and heading from frame 3, places 6 to 10
// below frame 240, places 1 to 5 from 271 below 483, and the screen cleared on 243 and
// 483 after that frame's drawing.
TEST(AttractScenes, ReplayShowsItsTitleAndBothListsByTheFrame) {
    struct row {
        int32_t d;
        bool title;
        int32_t place;  // the place shown in the list's first row, 0 none
    };
    const row rows[] = {{2, false, 0},  {3, true, 6},   {239, true, 6},  {240, true, 0},  {242, true, 0},
                        {243, false, 0}, {244, true, 0}, {270, true, 0}, {271, true, 1}, {482, true, 1},
                        {483, false, 0}, {484, true, 0}};
    scene_set_up(INDEX_REPLAY);
    for (const row& r : rows) {
        SCOPED_TRACE(r.d);
        textram_clear();
        w_cell_set(W_PAGE_TIMER, r.d);
        scene_run(attract_replay_run);
        EXPECT_EQ(screen_text_cell(13, 2), r.title ? cell_word(1, 528) : TEXT_BLANK_CELL);
        EXPECT_EQ(screen_text_cell(15, 8), r.place ? cell_word(1, 352 + 4 * r.place) : TEXT_BLANK_CELL);
    }
}

// The course demo's set-up starts its frame count from 0 whatever the scene before left,
// stops the sounds still running and blanks the best score's tiles (288 to 351) over
// what character RAM held; its heading shows from its frame 3, and each frame steps
// the models' animation on.
TEST(AttractScenes, CourseDemoSetUpStartsItsCountStopsTheSoundsAndBlanksTheScore) {
    attract_enter(INDEX_COURSE_DEMO);
    w_cell_set(W_PAGE_TIMER, 721);  // where the replay left it
    wram_export();
    slot_command_set(5, 0x8000 | 0x0123);  // a sound still running
    memset(CGRAM, 0xEE, sizeof CGRAM);
    screen_frame();
    ASSERT_EQ(w_cell(W_ATTRACT_PHASE), 13);
    EXPECT_EQ(w_cell(W_PAGE_TIMER), 1);
    uint32_t command = 0;
    slot_command(5, &command);
    EXPECT_EQ(command, 0x0123u);  // stopped
    EXPECT_TRUE(std::all_of(CGRAM + 128 * 288, CGRAM + 128 * 352, [](uint8_t b) { return b == 0xFF; }));
    // Its heading at (3, 3) from frame 3.
    for (int32_t c : {2, 3}) {
        textram_clear();
        w_cell_set(W_PAGE_TIMER, c);
        const int32_t played = w_cell(W_PLAY_FRAME_COUNTER);
        scene_run(attract_course_demo_run);
        EXPECT_EQ(screen_text_cell(3, 3), c >= 3 ? cell_word(1, 512) : TEXT_BLANK_CELL) << c;
        EXPECT_EQ(w_cell(W_PLAY_FRAME_COUNTER), played + 1) << c;  // the models' animation steps on
    }
}

// The demo's captions 3, 5 and 6 add a block (248, 247, 247) in tile 544: revealed a
// pixel row a frame with the caption over its first 16 frames, then at its place in
// palette 5 while frame bit 4 of the caption is set and cleared while it is not; caption
// 4 clears caption 3's block and caption 7 caption 6's. Text stays between the rows, as
// between frames.
TEST(AttractScenes, DemoCaptionExtrasBlinkUntilTheNextCaptionClearsThem) {
    struct row {
        int32_t text, f;      // the caption, frames after its start
        int32_t column, row;  // the block's place
        bool shown;
    };
    const row rows[] = {{3, 15, 24, 5, false}, {3, 16, 24, 5, true}, {3, 31, 24, 5, true}, {3, 32, 24, 5, false},
                        {3, 48, 24, 5, true},  {4, 15, 24, 5, true}, {4, 16, 24, 5, false}, {5, 16, 9, 6, true},
                        {6, 16, 20, 7, true},  {7, 15, 20, 7, true}, {7, 16, 20, 7, false}, {2, 16, 9, 6, true}};
    auto caption_frame = [](int32_t text, int32_t f) {
        w_cell_set(W_DEMO_TEXT_INDEX, text);
        w_cell_set(W_DEMO_TEXT_NEXT, INT32_MAX);
        w_cell_set(W_DEMO_SCENE_FRAMES, 3 + rom_table_long(DEMO_TEXT_STARTS, text, 0) + f);
        w_cell_set(W_ATTRACT_SCENE_FLAG, 0);
        scene_run(attract_demo_run);
    };
    attract_enter(INDEX_DEMO);
    screen_frame();
    ASSERT_EQ(w_cell(W_ATTRACT_PHASE), 5);
    memset(CGRAM + 128 * 544, 0xEE, 128 * 8);
    for (int32_t f = 0; f < 16; f++) caption_frame(3, f);
    EXPECT_TRUE(select_block_loaded(248, 544));
    textram_clear();
    for (const row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.text << " " << r.f);
        caption_frame(r.text, r.f);
        ASSERT_EQ(w_cell(W_DEMO_TEXT_INDEX), r.text);
        EXPECT_EQ(screen_text_cell(r.column, r.row), r.shown ? cell_word(5, 544) : TEXT_BLANK_CELL);
    }
}

}  // namespace
