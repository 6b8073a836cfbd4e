// The race HUD: the score count and its limit, the course arrow's drop, the wrong-way
// sign and side hints on their blink bits, the hint messages' timing and showings, the
// map prompt's time, the map switch and its showings, and the map markers' bounds.
#include "game/world/race_hud.h"

#include "board/board_memory.h"
#include "board/game_state_ram.h"
#include "board/inputs.h"
#include "board/palette_mixer.h"
#include "board/text_print.h"
#include "board/wram_cell.h"
#include "game/services/flight_ram.h"
#include "game/services/terrain_ram.h"
#include "game/world/balloon_ram.h"
#include "game/world/hud_ram.h"
#include "game/world/stage_ram.h"
#include "tests/board/dl_fixture.h"
#include "tests/support/model_puts.h"
#include "tests/support/screen_harness.h"
#include "tests/support/sprite_calls.h"
#include "tests/support/synth_rom_tables.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr int32_t SQUARE = 0xC000;

class RaceHudTest : public DisplayListTest {
protected:
    void SetUp() override {
        DisplayListTest::SetUp();
        w_cell_set(W_GAME_STATE, 3);
        w_cell_set(W_COURSE_NUMBER, 0);
        w_cell_set(W_RACE_TIMER, 3000);
        w_cell_set(W_PLAY_FRAME_COUNTER, 100);
        word_set(W_BALLOONS_LEFT, 20);
        w_cell_set(W_PLAYER_X, 2 * SQUARE);  // a guided square
        hud_messages_setup();
        hud_timer_init();
    }
    static int32_t word(uint32_t w) { return int16_t(w_read16(WRAM_BASE + w)); }
    static void word_set(uint32_t w, int32_t v) { w_write16(WRAM_BASE + w, uint32_t(v) & 0xFFFF); }
    // One HUD frame on a fresh display list, sprite list and block list.
    void frame() {
        cursor_at(PACKETS0);
        sprites_clear();
        tdb_list_clear();
        hud_update();
        w_cell_set(W_FRAME_TICK, w_cell(W_FRAME_TICK) + 1);
    }
    static bool sprite_shown(int32_t tile) {
        std::vector<sprite_made> s = sprites_made();
        return std::any_of(s.begin(), s.end(), [tile](const sprite_made& m) { return m.tile == tile; });
    }
    // The base tile of the block drawn at (column, row) this frame, or -1.
    static int block_base_at(int column, int row) {
        for (int i = 0; i < tdb_list_count(); i++) {
            int c, r, w, h, base, palette;
            tdb_list_get(i, &c, &r, &w, &h, &base, &palette);
            if (c == column && r == row) return base;
        }
        return -1;
    }
    static bool lamp_on() { return (screen_lamp_word() & 4) != 0; }
    // A fresh HUD with the map showing and one target of `value` at screen point (sx, sy)
    // (origin (100, 200), a point per 1024 world units).
    void map_with_one_target(int32_t sx, int32_t sy, int32_t value) {
        constexpr uint32_t RECORDS = 0x9000;
        SetUp();
        w_cell_set(W_PLAY_FRAME_COUNTER, 600);
        w_cell_set(W_MAP_PROMPT, -1);
        w_cell_set(W_MAP_TIMER, 100);
        word_set(W_BALLOONS_LEFT, 5);
        w_cell_set(W_BALLOON_COUNT, 1);
        w_cell_set(W_BALLOON_TABLE, int32_t(WRAM_BASE + RECORDS));
        w_cell_set(RECORDS + 4, (sx - 100) * 1024);
        w_cell_set(RECORDS + 12, (sy - 200) * 1024);
        w_cell_set(RECORDS + 16, value);
    }
    // The models this frame put at screen point (sx, sy).
    std::vector<int32_t> models_at(int32_t sx, int32_t sy) {
        bool ok = false;
        std::vector<int32_t> models;
        for (const model_put& m : model_puts(written(), &ok))
            if (m.x == sx && m.y == sy) models.push_back(m.model);
        return models;
    }
};

TEST_F(RaceHudTest, ScoreCountStopsAtEightTenthsOfTheScoreAndNeverCountsOnCourse3) {
    w_cell_set(W_RUN_SCORE, 25);
    for (int f = 0; f < 40; f++) frame();
    EXPECT_EQ(w_cell(W_RACE_POINTS), 20);
    bool ok = false;
    std::vector<model_put> puts = model_puts(written(), &ok);
    EXPECT_TRUE(ok);
    EXPECT_TRUE(std::any_of(puts.begin(), puts.end(), [](const model_put& m) {
        return m.model == 637 && m.group == 1 && m.x == 314 && m.y == 243 && m.z == 544;
    }));
    EXPECT_TRUE(sprite_shown(-7));  // the lamp by bit 2 of the count (20)

    w_cell_set(W_COURSE_NUMBER, 3);
    w_cell_set(W_RACE_POINTS, 0);
    for (int f = 0; f < 10; f++) frame();
    EXPECT_EQ(w_cell(W_RACE_POINTS), 0);
    EXPECT_FALSE(sprite_shown(-8) || sprite_shown(-7));  // no lamp either
}

TEST_F(RaceHudTest, ArrowDropsOutOfViewInSeventeenFramesAndEasesBackWhenGuided) {
    w_cell_set(W_PLAYER_X, SYNTH_ARROW_UNGUIDED_FROM * SQUARE);
    std::vector<int32_t> drops;
    for (int f = 0; f < 18; f++) {
        frame();
        drops.push_back(w_cell(W_ARROW_DROP));
    }
    EXPECT_EQ(drops[15], 2560);
    EXPECT_EQ(drops[16], 2688);
    EXPECT_EQ(drops[17], 2688);
    EXPECT_EQ(w_cell(W_ARROW) & 0xFFFF, 0);
    std::vector<sprite_made> s = sprites_made();
    auto arrow = std::find_if(s.begin(), s.end(), [](const sprite_made& m) { return m.tile == -12; });
    ASSERT_NE(arrow, s.end());
    EXPECT_EQ(arrow->y, -(2688 >> 4));

    w_cell_set(W_PLAYER_X, 2 * SQUARE);
    frame();
    EXPECT_EQ(w_cell(W_ARROW_DROP), 2688 - 160);
    EXPECT_EQ(uint32_t(w_cell(W_ARROW)), uint32_t(SYNTH_ARROW_DIRECTION >> 4) << 16 | 1);
}

// The arrow reads the course's grid of 32 rows by 16 columns of squares; a square off the
// grid on any side is unguided, never a word of the next row or course.
TEST_F(RaceHudTest, TheArrowIsGuidedOnlyInsideTheCoursesGrid) {
    struct {
        int32_t x, z;
        bool guided;
    } const rows[] = {{SQUARE / 2, SQUARE / 2, true},    {11 * SQUARE, 31 * SQUARE, true},
                      {2 * SQUARE, 32 * SQUARE, false},  {2 * SQUARE, -SQUARE, false},
                      {16 * SQUARE, SQUARE / 2, false}, {-SQUARE, SQUARE / 2, false}};
    for (const auto& r : rows) {
        SCOPED_TRACE(testing::Message() << "square " << r.x / SQUARE << "," << r.z / SQUARE);
        w_cell_set(W_PLAYER_X, r.x);
        w_cell_set(W_PLAYER_Z, r.z);
        w_cell_set(W_ARROW, r.guided ? 0 : 1);
        frame();
        EXPECT_EQ(w_cell(W_ARROW) & 1, r.guided ? 1 : 0);
    }
}

TEST_F(RaceHudTest, WrongWaySignAndSideHintsBlinkOnTheirTickBits) {
    w_cell_set(W_ARROW, int32_t(uint32_t(SYNTH_ARROW_DIRECTION) << 16 | 1));
    w_cell_set(W_PLAYER_HEADING, 0x4000);  // e = 0x8000: backward
    const std::pair<int32_t, bool> signs[] = {{0, false}, {0x08, true}, {0x10, false}, {0x20, true}, {0x28, true}};
    for (const auto& [tick, shown] : signs) {
        w_cell_set(W_FRAME_TICK, tick);
        frame();
        EXPECT_EQ(sprite_shown(-353), shown) << "tick " << tick;
    }
    // Backward spans e = 0x5001 through 0xAFFF, both ends included.
    const std::pair<int32_t, bool> bounds[] = {
        {0x5000, false}, {0x5001, true}, {0x5002, true}, {0xAFFE, true}, {0xAFFF, true}, {0xB000, false}};
    for (const auto& [e, shown] : bounds) {
        w_cell_set(W_PLAYER_HEADING, (e - SYNTH_ARROW_DIRECTION) & 0xFFFF);
        w_cell_set(W_FRAME_TICK, 0x08);
        frame();
        EXPECT_EQ(sprite_shown(-353), shown) << "e " << std::hex << e;
        EXPECT_EQ(word(W_HINT_BACKWARD), shown ? 1 : 0) << "e " << std::hex << e;  // the wrong-way hint's flag
    }
    // e = 0x9800: the left hint (block 273) in frames with bit 4 or 5, cleared in others.
    w_cell_set(W_PLAYER_HEADING, 0x5800);
    const std::pair<int32_t, int32_t> sides[] = {{0x10, -1}, {0x11, -1}, {0x00, 0}, {0x20, -1}};
    for (const auto& [tick, state] : sides) {
        w_cell_set(W_FRAME_TICK, tick);
        int32_t before = w_cell(W_SIDE_HINT);
        frame();
        EXPECT_EQ(w_cell(W_SIDE_HINT), state) << "tick " << tick;
        EXPECT_EQ(block_base_at(3, 14), state == -1 && before != -1 ? 544 : -1) << "tick " << tick;
    }
    // e = 0x6000: the right hint.
    w_cell_set(W_PLAYER_HEADING, 0x2000);
    w_cell_set(W_FRAME_TICK, 0x10);
    frame();
    EXPECT_EQ(w_cell(W_SIDE_HINT), 1);
    EXPECT_EQ(block_base_at(31, 14), 576);
    // The right hint spans e = 0x5001 through 0x6FFF, the left one 0x9001 through 0xAFFF.
    const std::pair<int32_t, int32_t> spans[] = {{0x5000, 0},  {0x5001, 1},  {0x5002, 1},  {0x6FFE, 1},
                                                 {0x6FFF, 1},  {0x7000, 0},  {0x9000, 0},  {0x9001, -1},
                                                 {0x9002, -1}, {0xAFFE, -1}, {0xAFFF, -1}, {0xB000, 0}};
    for (const auto& [e, state] : spans) {
        w_cell_set(W_PLAYER_HEADING, (e - SYNTH_ARROW_DIRECTION) & 0xFFFF);
        w_cell_set(W_FRAME_TICK, 0x10);
        frame();
        EXPECT_EQ(w_cell(W_SIDE_HINT), state) << "e " << std::hex << e;
    }
    // The end of the run clears them.
    w_cell_set(W_END_FLAG, 1);
    frame();
    EXPECT_EQ(w_cell(W_SIDE_HINT), 0);
}

// From nine balloons left down to one, the two arrows, the count's frame (its own for the
// last balloon) and the count blink in the frames with tick bit 4.
TEST_F(RaceHudTest, TheLastNineBalloonsBlinkTheArrowsAndTheCount) {
    const struct {
        int32_t left, tick;
        bool shown;
    } rows[] = {{10, 0x10, false}, {9, 0x10, true}, {8, 0x10, true}, {2, 0x10, true},
                {1, 0x10, true},   {0, 0x10, false}, {5, 0x00, false}, {5, 0x2F, false}};
    for (const auto& r : rows) {
        SCOPED_TRACE(testing::Message() << r.left << " left, tick " << r.tick);
        word_set(W_BALLOONS_LEFT, r.left);
        w_cell_set(W_FRAME_TICK, r.tick);
        frame();
        EXPECT_EQ(sprite_shown(-351), r.shown);
        EXPECT_EQ(sprite_shown(-352), r.shown);
        EXPECT_EQ(sprite_shown(r.left == 1 ? -431 : -430), r.shown);
        if (r.left > 0) {
            EXPECT_EQ(sprite_shown(-(432 + r.left)), r.shown);  // the count for one balloon or more
        }
    }
}

TEST_F(RaceHudTest, AHintLasts240FramesWithItsWipeAndUsedUpMessagesNeverReturn) {
    w_cell_set(W_HINT_PEDAL, 1);
    std::vector<int32_t> bases;
    int frames_shown = 0;
    for (int f = 0; f < 600; f++) {
        frame();
        if (f < 40) bases.push_back(block_base_at(7, 20));
        frames_shown += block_base_at(7, 20) >= 0;
    }
    EXPECT_EQ(frames_shown, 480);  // message 0's two showings
    EXPECT_EQ(w_cell(W_HINT_MESSAGE), -1);
    EXPECT_EQ(w_cell(W_HINT_SHOWINGS), 0);
    EXPECT_EQ(bases[0], 288);   // the wipe
    EXPECT_EQ(bases[16], 288);  // timer 16: bit 4
    EXPECT_EQ(bases[32], 368);  // timer 32: neither bit 3 nor 4
    EXPECT_EQ(bases[39], 368);
}

// The run's end takes a message off the panel mid-showing and ends it.
TEST_F(RaceHudTest, TheRunsEndClearsAShowingMessage) {
    w_cell_set(W_HINT_PEDAL, 1);
    for (int f = 0; f < 50; f++) frame();
    ASSERT_NE(screen_text_cell(7, 20), TEXT_BLANK_CELL);
    w_cell_set(W_END_FLAG, 1);
    frame();
    EXPECT_EQ(screen_text_cell(7, 20), TEXT_BLANK_CELL);
    EXPECT_EQ(w_cell(W_HINT_MESSAGE), -1);
    EXPECT_EQ(w_cell(W_HINT_TIMER), 0);
}

TEST_F(RaceHudTest, TheTimeHintShowsOnceAndTheTowerHintAlways) {
    w_cell_set(W_RACE_TIMER, 800);
    std::vector<int32_t> chosen;
    for (int f = 0; f < 720; f++) {
        frame();
        if (f % 240 == 0) chosen.push_back(w_cell(W_HINT_MESSAGE));
    }
    EXPECT_EQ(chosen, (std::vector<int32_t>{2, -1, -1}));

    w_cell_set(W_COURSE_NUMBER, 1);
    w_cell_set(W_PLAYER_CELL, 91);
    w_cell_set(W_PLAYER_X, 390619);
    w_cell_set(W_PLAYER_Z, 1182793 - 20000);  // the point lies straight ahead...
    w_cell_set(W_PLAYER_HEADING, 0x8000);     // ...and the player flies away from it
    chosen.clear();
    for (int f = 0; f < 720; f++) {
        frame();
        if (f % 240 == 0) chosen.push_back(w_cell(W_HINT_MESSAGE));
    }
    EXPECT_EQ(chosen, (std::vector<int32_t>{6, 6, 6}));
    EXPECT_LT(w_cell(W_HINT_SHOWINGS + 4 * 6), 0);
    // The tower's four cells, and a cell beside them.
    for (int32_t cell : {91, 92, 99, 100, 93}) {
        w_cell_set(W_PLAYER_CELL, cell);
        frame();
        EXPECT_EQ(word(W_HINT_TOWER), cell != 93 ? 1 : 0) << "cell " << cell;
    }
    // Within 39884 of the tower (in quarter units) and with the tower less than an eighth
    // of a turn from straight behind, both at once.
    w_cell_set(W_PLAYER_CELL, 91);
    struct {
        int32_t short_x, short_z, heading, tower;
    } const reach[] = {{0, 20000, 0, 0},        {0, 20000, 0xA000, 0},     {0, 20000, 0x9FFF, 1},
                       {0, 39880, 0x8000, 1},   {0, 39888, 0x8000, 0},
                       {2328, 39816, 0x8000, 1}, {2332, 39816, 0x8000, 0}};  // 582^2 + 9954^2 = 99420840
    for (const auto& r : reach) {
        w_cell_set(W_PLAYER_X, 390619 - r.short_x);
        w_cell_set(W_PLAYER_Z, 1182793 - r.short_z);
        w_cell_set(W_PLAYER_HEADING, r.heading);
        frame();
        EXPECT_EQ(word(W_HINT_TOWER), r.tower) << r.short_x << "," << r.short_z << " short, heading " << r.heading;
    }
}

// A raised hint is chosen only while its message has a showing left: the high contact's
// (5), course 1's cell 17 (3), the wrong way's (4) and the probes' (7); the low time's (2)
// goes by the pedal hint's showings.
TEST_F(RaceHudTest, EachHintIsChosenOnlyWhileAShowingIsLeft) {
    struct {
        int32_t message, showings;
    } const rows[] = {{5, 1}, {5, 0}, {5, -1}, {3, 1}, {3, 0}, {3, -1}, {7, 1}, {7, 0},
                      {7, -1}, {4, 1}, {4, 0}, {4, -1}, {2, 1}, {2, 0}, {2, -1}};
    for (const auto& r : rows) {
        SCOPED_TRACE(testing::Message() << "message " << r.message << ", " << r.showings << " left");
        SetUp();
        if (r.message == 5) w_cell_set(W_HINT_HIGH_CONTACT, 1);
        if (r.message == 3) {
            w_cell_set(W_COURSE_NUMBER, 1);
            w_cell_set(W_PLAYER_CELL, 17);
        }
        if (r.message == 7) w_cell_set(W_PROBES, 1);
        if (r.message == 4) {
            w_cell_set(W_ARROW, int32_t(uint32_t(SYNTH_ARROW_DIRECTION) << 16 | 1));
            w_cell_set(W_PLAYER_HEADING, 0x4000);  // e = 0x8000: backward
        }
        if (r.message == 2) w_cell_set(W_RACE_TIMER, 899);
        w_cell_set(W_HINT_SHOWINGS + 4 * uint32_t(r.message == 2 ? 0 : r.message), r.showings);
        frame();
        EXPECT_EQ(w_cell(W_HINT_MESSAGE), r.showings > 0 ? r.message : -1);
    }
}

// The time is low below 900 frames: the hint comes at 899 and below, not at 900 or above.
TEST_F(RaceHudTest, TheTimeHintComesBelow900Frames) {
    const std::pair<int32_t, bool> rows[] = {{898, true}, {899, true}, {900, false}, {901, false}};
    for (const auto& [timer, low] : rows) {
        SCOPED_TRACE(timer);
        SetUp();
        w_cell_set(W_RACE_TIMER, timer);
        frame();
        EXPECT_EQ(word(W_HINT_TIME_LOW), low ? 1 : 0);
        EXPECT_EQ(w_cell(W_HINT_MESSAGE), low ? 2 : -1);
    }
}

TEST_F(RaceHudTest, TheTimeHintReturnsOnlyAfterTheTimerLeftTheLowRange) {
    // Below 900 frames the time is low; the hint shows once, and again only after a frame
    // with the timer at 900 or more.
    const struct {
        int32_t back_to;
        bool again;
    } cases[] = {{899, false}, {900, true}, {901, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.back_to);
        hud_messages_setup();
        w_cell_set(W_RACE_TIMER, 899);
        frame();
        EXPECT_EQ(w_cell(W_HINT_MESSAGE), 2);
        for (int f = 1; f < 240; f++) frame();
        EXPECT_EQ(w_cell(W_HINT_MESSAGE), -1);
        w_cell_set(W_RACE_TIMER, c.back_to);
        frame();
        EXPECT_EQ(w_cell(W_HINT_MESSAGE), -1);
        w_cell_set(W_RACE_TIMER, 898);
        frame();
        EXPECT_EQ(w_cell(W_HINT_MESSAGE), c.again ? 2 : -1);
    }
}

TEST_F(RaceHudTest, TheMapPromptCounts1200FramesWithTheLampOnItsBlink) {
    w_cell_set(W_PLAY_FRAME_COUNTER, 600);
    word_set(W_BALLOONS_LEFT, 5);
    for (int f = 0; f < 1200; f++) {
        bool lit = (w_cell(W_FRAME_TICK) & 0x20) != 0;
        frame();
        ASSERT_EQ(block_base_at(5, 10), 512) << f;
        ASSERT_EQ(block_base_at(3, 9), lit ? 528 : -1) << f;
        ASSERT_EQ(block_base_at(3, 10), lit ? -1 : 536) << f;  // unlit: the off block below
        ASSERT_EQ(screen_text_cell(3, 9) == TEXT_BLANK_CELL, !lit) << f;
        ASSERT_EQ(lamp_on(), lit) << f;
    }
    EXPECT_EQ(w_cell(W_MAP_PROMPT), 0);
    frame();
    EXPECT_EQ(w_cell(W_MAP_PROMPT), -1);
    EXPECT_FALSE(lamp_on());
    frame();
    EXPECT_EQ(block_base_at(5, 10), -1);
    EXPECT_EQ(w_cell(W_MAP_TIMER), -1);
}

TEST_F(RaceHudTest, TheSwitchShowsTheMapWhileShowingsRemainAndJudgesOnTheTimerBeforeThePress) {
    w_cell_set(W_PLAY_FRAME_COUNTER, 600);
    w_cell_set(W_MAP_PROMPT, -1);
    auto press = [this] {
        w_cell_set(W_START_EDGE, 1);
        frame();
        w_cell_set(W_START_EDGE, 0);
    };
    // On the map's last frame (timer 0) a press closes it; no showing is used.
    w_cell_set(W_MAP_TIMER, 0);
    press();
    EXPECT_EQ(w_cell(W_MAP_TIMER), -1);
    EXPECT_EQ(w_cell(W_MAP_SHOWINGS), 255);
    for (int n = 0; n < 255; n++) {
        w_cell_set(W_MAP_TIMER, -1);
        press();
        ASSERT_EQ(w_cell(W_MAP_TIMER), 239) << n;
    }
    EXPECT_EQ(w_cell(W_MAP_SHOWINGS), 0);
    w_cell_set(W_MAP_TIMER, -1);
    press();
    EXPECT_EQ(w_cell(W_MAP_TIMER), -1);
    EXPECT_FALSE(sprite_shown(481));

    w_cell_set(W_MAP_TIMER, 225);  // too soon after the map came up: ignored
    press();
    EXPECT_EQ(w_cell(W_MAP_TIMER), 224);
    press();  // 0..224 closes the map
    EXPECT_EQ(w_cell(W_MAP_TIMER), -1);
    EXPECT_TRUE(sprite_shown(481));  // its last frame
}

TEST_F(RaceHudTest, MapMarkersAreDrawnOnlyInsideTheMapBounds) {
    w_cell_set(W_PLAY_FRAME_COUNTER, 600);
    w_cell_set(W_MAP_PROMPT, -1);
    w_cell_set(W_MAP_TIMER, 100);
    word_set(W_BALLOONS_LEFT, 5);
    w_cell_set(W_PLAYER_X, 512000);
    w_cell_set(W_PLAYER_HEADING, 0x4000);  // the marker's lead: 383 to the left
    constexpr uint32_t RECORDS = 0x9000;
    w_cell_set(W_BALLOON_COUNT, 3);
    w_cell_set(W_BALLOON_TABLE, int32_t(WRAM_BASE + RECORDS));
    const int32_t balloons[3][3] = {{0x10000, 0x10000, 5}, {0x100000, 0, 5}, {0x10000, -0x20000, 0}};
    const uint32_t fields[3] = {4, 12, 16};  // x, z, value
    for (uint32_t i = 0; i < 3; i++)
        for (uint32_t k = 0; k < 3; k++) w_cell_set(RECORDS + 32 * i + fields[k], balloons[i][k]);
    frame();
    std::vector<model_put> markers;
    bool ok = false;
    for (const model_put& m : model_puts(written(), &ok))
        if (m.model >= 909) markers.push_back(m);
    ASSERT_EQ(markers.size(), 2u);
    EXPECT_EQ(markers[0].model, 909);
    EXPECT_EQ(markers[0].x, 100 + 2000 / 4 - 383);
    EXPECT_EQ(markers[0].y, 200);
    EXPECT_EQ(markers[1].model, 912);  // balloon 0; balloon 1 lies right of x max, 2 above y min
    EXPECT_EQ(markers[1].x, 164);
    EXPECT_EQ(markers[1].y, 264);

    word_set(W_BALLOONS_LEFT, 10);  // too many left: only the player
    frame();
    int count = 0;
    for (const model_put& m : model_puts(written(), &ok)) count += m.model >= 909;
    EXPECT_EQ(count, 1);
}

// A target's marker on each edge of the map's bounds is drawn; one point beyond is not
// (origin (100, 200), scale 64: a screen point per 1024 world units; x 60..300, y 150..400).
TEST_F(RaceHudTest, ATargetMarkerOnTheMapsEdgeIsDrawnAndOnePointBeyondIsNot) {
    const struct {
        int32_t sx, sy;
        bool drawn;
    } rows[] = {{300, 250, true},  {301, 250, false}, {60, 250, true},  {59, 250, false},
                {200, 400, true},  {200, 401, false}, {200, 150, true}, {200, 149, false}};
    for (const auto& r : rows) {
        map_with_one_target(r.sx, r.sy, 5);
        frame();
        EXPECT_EQ(models_at(r.sx, r.sy), r.drawn ? std::vector<int32_t>{912} : std::vector<int32_t>{})
            << r.sx << ", " << r.sy;
    }
}

// The targets' markers join the player's from nine balloons left, in game mode 0 only.
TEST_F(RaceHudTest, TargetMarkersShowFromNineBalloonsLeftInGameModeZero) {
    const struct {
        int32_t left, mode;
        bool drawn;
    } rows[] = {{8, 0, true}, {9, 0, true}, {10, 0, false}, {9, 1, false}};
    for (const auto& r : rows) {
        SCOPED_TRACE(testing::Message() << r.left << " left, mode " << r.mode);
        map_with_one_target(200, 250, 5);
        word_set(W_BALLOONS_LEFT, r.left);
        word_set(W_GAME_MODE, r.mode);
        frame();
        EXPECT_EQ(models_at(200, 250), r.drawn ? std::vector<int32_t>{912} : std::vector<int32_t>{});
    }
}

// A target's marker is steady (912) while its value is positive; at 0 or below it takes
// the blink model (913) in the frames with tick bit 4.
TEST_F(RaceHudTest, ATargetsMarkerBlinksOnlyWhileItsValueIsNotPositive) {
    const struct {
        int32_t value, tick, model;
    } rows[] = {{5, 0x00, 912}, {5, 0x10, 912}, {1, 0x10, 912}, {0, 0x00, 912}, {0, 0x10, 913}, {-1, 0x10, 913}};
    for (const auto& r : rows) {
        map_with_one_target(200, 250, r.value);
        w_cell_set(W_FRAME_TICK, r.tick);
        frame();
        EXPECT_EQ(models_at(200, 250), std::vector<int32_t>{r.model}) << r.value << " " << r.tick;
    }
}

// A press while the prompt shows ends it and shows the map, with no showing of the
// switch's left.
// The sweep's two titles (the course's, less the game mode, and the second) come nearer
// as the sweep grows to 0x10000; in game mode 1 the stage quota's digits follow them
// while the sweep is below 13107.
TEST_F(RaceHudTest, SweepTitlesComeNearerWithTheQuotaEarlyInModeOne) {
    struct row {
        int32_t mode, course, sweep, title, depth;
        bool digits;
    } const rows[] = {
        {0, 2, 0, 855, 2048, false},          {0, 0, -5, 851, 2048, false},
        {0, 0, 0x20000, 851, 1024, false},     {0, 1, 6400, 853, 1948, false},
        {1, 1, 13106, 852, 2048 - 204, true}, {1, 1, 13107, 852, 2048 - 204, false},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(testing::Message() << "mode " << r.mode << " sweep " << r.sweep);
        cursor_at(PACKETS0);
        word_set(W_GAME_MODE, r.mode);
        w_cell_set(W_COURSE_NUMBER, r.course);
        w_cell_set(W_FIGURE_TURN, r.sweep);
        hud_sweep_title_models();
        bool ok = false;
        const std::vector<model_put> m = model_puts(written(), &ok);
        ASSERT_TRUE(ok);
        ASSERT_GE(m.size(), 2u);
        EXPECT_EQ(m[0].model, r.title);
        EXPECT_EQ(m[1].model, 856);
        EXPECT_EQ(std::vector<int32_t>({m[0].y, m[0].z, m[1].y, m[1].z}), std::vector<int32_t>({64, r.depth, -64, r.depth}));
        EXPECT_EQ(m.size(), r.digits ? 2u + 5u : 2u);  // five digits, units first
    }
}

// The panel's 16 tiles at tile 448: block 147, or 148 in game mode 1.
TEST_F(RaceHudTest, ThePanelLoadsTheBlockOfItsGameMode) {
    for (int32_t mode : {0, 1}) {
        SCOPED_TRACE(mode);
        word_set(W_GAME_MODE, mode);
        memset(CGRAM + 128 * 448, 0, 128 * 16);
        hud_panel_setup();
        const uint32_t source = mode == 1 ? 516 : 500;
        for (uint32_t t = 0; t < 16; t++)
            for (uint32_t i = 0; i < 128; i++)
                ASSERT_EQ(CGRAM[128 * (448 + t) + i], synth_block_tile_byte(source + t, i)) << "tile " << t;
    }
}

// In game mode 0 the prompt's and the side hints' tiles follow the panel's, each block at
// its own base; the right hint shares the left hint's colours but not its tiles. In game
// mode 1 the day's block takes tile 464.
TEST_F(RaceHudTest, ThePromptAndHintBlocksLoadTheirTiles) {
    const struct {
        int32_t mode, block;
        uint32_t base, tiles;  // the tiles no later block loads over
    } rows[] = {{0, 266, 512, 16}, {0, 271, 528, 6}, {0, 272, 536, 6},
                {0, 273, 544, 6},  {0, 274, 576, 6}, {1, 217, 464, 8}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.block);
        word_set(W_GAME_MODE, r.mode);
        memset(CGRAM + 128 * 464, 0, 128 * 144);  // tiles 464..607
        hud_panel_setup();
        const synth_block* b = std::find_if(std::begin(SYNTH_HUD_BLOCKS), std::end(SYNTH_HUD_BLOCKS),
                                            [&](const synth_block& k) { return k.number == r.block; });
        ASSERT_NE(b, std::end(SYNTH_HUD_BLOCKS));
        ASSERT_LE(r.tiles, uint32_t(b->width * b->height));
        for (uint32_t t = 0; t < r.tiles; t++)
            for (uint32_t i = 0; i < 128; i++)
                ASSERT_EQ(CGRAM[128 * (r.base + t) + i], synth_block_tile_byte(uint32_t(b->source) + t, i))
                    << "tile " << t;
    }
}

// The HUD's blocks bring their colours: the panel's record into palette bank 1, the
// lamp's (245) into bank 13, the messages' (165) into bank 7.
TEST_F(RaceHudTest, TheHudBlocksLoadTheirColourBanks) {
    auto bank_colours = [](uint32_t bank) {
        std::vector<uint8_t> v;
        for (uint32_t k = 0; k < 3; k++)
            for (uint32_t j = 0; j < 16; j++) v.push_back(palette_ram[0x8000 * k + 0x7F00 + 16 * bank + j]);
        return v;
    };
    auto clear_banks = [] {
        for (uint32_t k = 0; k < 3; k++) memset(palette_ram + 0x8000 * k + 0x7F00, 0xEE, 0x100);
    };
    struct {
        int32_t mode, record;
        uint32_t bank;
        bool messages;
    } const rows[] = {{0, 147, 1, false}, {1, 148, 1, false}, {0, 245, 13, false}, {0, 165, 7, true}};
    for (const auto& r : rows) {
        SCOPED_TRACE(testing::Message() << "record " << r.record << " mode " << r.mode);
        word_set(W_GAME_MODE, r.mode);
        clear_banks();
        if (r.messages)
            hud_messages_setup();
        else
            hud_panel_setup();
        const std::vector<uint8_t> loaded = bank_colours(r.bank);
        clear_banks();
        palette_bank_load(r.record, int(r.bank));
        EXPECT_EQ(loaded, bank_colours(r.bank));
        EXPECT_NE(loaded, std::vector<uint8_t>(48, 0xEE));
    }
}

// In game mode 1 the day's block sits beside the panel while racing; the run's end clears
// both from text RAM.
TEST_F(RaceHudTest, TheDayBlockShowsInGameModeOneUntilTheRunsEnd) {
    word_set(W_GAME_MODE, 1);
    frame();
    EXPECT_EQ(block_base_at(11, 26), 464);
    EXPECT_EQ(block_base_at(2, 26), 448);
    for (int column : {2, 11}) textram[2 * (26 * TEXT_COLUMNS + column) + 1] = 0x41;
    w_cell_set(W_END_FLAG, 1);
    frame();
    EXPECT_EQ(block_base_at(11, 26), -1);
    EXPECT_EQ(screen_text_cell(2, 26), TEXT_BLANK_CELL);
    EXPECT_EQ(screen_text_cell(11, 26), TEXT_BLANK_CELL);
}

// A press closing the map just as the prompt falls due (nine left) shows the map again
// for its full time and ends the prompt.
TEST_F(RaceHudTest, APressClosingTheMapAsThePromptFallsDueShowsItAgain) {
    w_cell_set(W_PLAY_FRAME_COUNTER, 600);
    word_set(W_BALLOONS_LEFT, 9);
    w_cell_set(W_MAP_TIMER, 100);
    w_cell_set(W_START_EDGE, 1);
    frame();
    EXPECT_EQ(w_cell(W_MAP_PROMPT), -1);
    EXPECT_EQ(w_cell(W_MAP_TIMER), 239);
}

TEST_F(RaceHudTest, APressOverThePromptShowsTheMap) {
    w_cell_set(W_PLAY_FRAME_COUNTER, 600);
    word_set(W_BALLOONS_LEFT, 5);
    w_cell_set(W_MAP_SHOWINGS, 0);
    frame();
    ASSERT_GT(w_cell(W_MAP_PROMPT), 0);
    w_cell_set(W_START_EDGE, 1);
    frame();
    EXPECT_EQ(w_cell(W_MAP_PROMPT), -1);
    EXPECT_EQ(w_cell(W_MAP_TIMER), 239);
    EXPECT_EQ(w_cell(W_MAP_SHOWINGS), 0);
}

// The map showing (from its last frame, 0, on) when the prompt falls due ends the prompt
// and shows the map for its full time.
TEST_F(RaceHudTest, ThePromptGivesWayToAMapCalledUpBeforeIt) {
    for (int32_t timer : {100, 0}) {
        SCOPED_TRACE(timer);
        SetUp();
        w_cell_set(W_PLAY_FRAME_COUNTER, 600);
        word_set(W_BALLOONS_LEFT, 9);
        w_cell_set(W_FRAME_TICK, 0x20);  // a frame of the prompt, lit
        frame();
        ASSERT_NE(screen_text_cell(3, 9), TEXT_BLANK_CELL);
        ASSERT_NE(screen_text_cell(5, 10), TEXT_BLANK_CELL);
        w_cell_set(W_MAP_TIMER, timer);  // called up while more than nine were left
        frame();
        EXPECT_EQ(w_cell(W_MAP_PROMPT), -1);
        EXPECT_EQ(screen_text_cell(3, 9), TEXT_BLANK_CELL);  // both prompt blocks cleared
        EXPECT_EQ(screen_text_cell(5, 10), TEXT_BLANK_CELL);
        EXPECT_EQ(w_cell(W_MAP_TIMER), 239);
        int frames = 1;
        while (w_cell(W_MAP_TIMER) >= 0 && frames < 1000) frame(), frames++;
        EXPECT_EQ(frames, 241);  // shown once, then gone
    }
}

// The set-up fills the eight messages' showings and nothing after them.
TEST_F(RaceHudTest, TheMessageSetUpFillsOnlyTheEightShowings) {
    for (uint32_t i = 0; i <= 8; i++) w_cell_set(W_HINT_SHOWINGS + 4 * i, 0x5A5A);
    w_cell_set(W_HINT_TIMER, 100);  // a message cut off in the last course
    hud_messages_setup();
    EXPECT_EQ(w_cell(W_HINT_SHOWINGS), 2);  // message 0's
    EXPECT_EQ(w_cell(W_HINT_SHOWINGS + 4 * 8), 0x5A5A);
    EXPECT_EQ(w_cell(W_HINT_TIMER), 0);
}

// A side hint leaves the screen when the other side's takes its place or the arrow turns
// ahead again; the run's end takes it off, and the next run draws it afresh.
TEST_F(RaceHudTest, ASideHintLeavesTheScreenWhenItGivesWayAndAtTheRunsEnd) {
    constexpr int32_t LEFT = 0x9800, RIGHT = 0x6000, AHEAD = 0;
    auto turn_to = [this](int32_t e) {
        w_cell_set(W_PLAYER_HEADING, (e - SYNTH_ARROW_DIRECTION) & 0xFFFF);
        w_cell_set(W_FRAME_TICK, 0x10);
        frame();
    };
    auto fresh = [this] {
        SetUp();
        textram_clear();
        w_cell_set(W_ARROW, int32_t(uint32_t(SYNTH_ARROW_DIRECTION) << 16 | 1));
    };
    const struct {
        int32_t from, to;
        bool left, right;
    } rows[] = {{LEFT, RIGHT, false, true},
                {RIGHT, LEFT, true, false},
                {LEFT, AHEAD, false, false},
                {RIGHT, AHEAD, false, false}};
    for (const auto& r : rows) {
        SCOPED_TRACE(testing::Message() << std::hex << "e " << r.from << " then " << r.to);
        fresh();
        turn_to(r.from);
        ASSERT_NE(screen_text_cell(r.from == LEFT ? 3 : 31, 14), TEXT_BLANK_CELL);
        turn_to(r.to);
        EXPECT_EQ(screen_text_cell(3, 14) != TEXT_BLANK_CELL, r.left);
        EXPECT_EQ(screen_text_cell(31, 14) != TEXT_BLANK_CELL, r.right);
    }
    fresh();
    turn_to(LEFT);
    w_cell_set(W_END_FLAG, 1);
    turn_to(LEFT);
    EXPECT_EQ(screen_text_cell(3, 14), TEXT_BLANK_CELL);
    w_cell_set(W_END_FLAG, 0);  // the next run
    turn_to(LEFT);
    EXPECT_NE(screen_text_cell(3, 14), TEXT_BLANK_CELL);
}

// In game mode 1 on a scored course the stage quota's five digits (units at x 413) and
// their frame join the HUD; not in game mode 0, nor on course 3.
TEST_F(RaceHudTest, TheQuotaCounterShowsInGameModeOneOnScoredCourses) {
    const struct {
        int32_t mode, course;
        bool shown;
    } rows[] = {{1, 0, true}, {1, 2, true}, {0, 0, false}, {1, 3, false}};
    for (const auto& r : rows) {
        SCOPED_TRACE(testing::Message() << "mode " << r.mode << " course " << r.course);
        SetUp();
        word_set(W_GAME_MODE, r.mode);
        w_cell_set(W_COURSE_NUMBER, r.course);
        w_cell_set(W_STAGE_QUOTA, 12345);
        frame();
        bool ok = false;
        std::vector<model_put> digits, frames;
        for (const model_put& m : model_puts(written(), &ok)) {
            if (m.group == 3 && m.y == 240 && m.z == 956) digits.push_back(m);
            if (m.model == 648) frames.push_back(m);
        }
        EXPECT_TRUE(ok);
        if (!r.shown) {
            EXPECT_TRUE(digits.empty());
            EXPECT_TRUE(frames.empty());
            continue;
        }
        const int32_t xs[5] = {413, 372, 331, 290, 249};
        ASSERT_EQ(digits.size(), 5u);
        for (size_t i = 0; i < 5; i++) {
            EXPECT_EQ(digits[i].model, 839 + 5 - int32_t(i));
            EXPECT_EQ(digits[i].x, xs[i]);
        }
        ASSERT_EQ(frames.size(), 1u);
        EXPECT_EQ(std::vector<int32_t>({frames[0].group, frames[0].x, frames[0].y, frames[0].z}),
                  std::vector<int32_t>({1, 242, 160, 544}));
    }
}

// The arrow's model rides at its drop above the view's centre line.
TEST_F(RaceHudTest, TheArrowModelSitsAtItsDrop) {
    for (int32_t drop : {0, 1000}) {
        SCOPED_TRACE(drop);
        SetUp();
        w_cell_set(W_PLAYER_X, SYNTH_ARROW_UNGUIDED_FROM * SQUARE);
        w_cell_set(W_ARROW_DROP, drop - 160);
        frame();
        bool ok = false;
        std::vector<model_put> arrows;
        for (const model_put& m : model_puts(written(), &ok))
            if (m.model == SYNTH_ARROW_MODEL) arrows.push_back(m);
        ASSERT_EQ(arrows.size(), 1u);
        EXPECT_EQ(std::vector<int32_t>({arrows[0].group, arrows[0].x, arrows[0].y, arrows[0].z}),
                  std::vector<int32_t>({1, 0, drop + 2240, 6400}));
    }
}

// The race time shows every frame: its tenths sprite at the top left.
TEST_F(RaceHudTest, TheRaceTimeShowsEveryFrame) {
    w_cell_set(W_RACE_TIMER_SHOWN, 3000);
    frame();
    std::vector<sprite_made> s = sprites_made();
    EXPECT_TRUE(std::any_of(s.begin(), s.end(), [](const sprite_made& m) {
        return (m.tile == -2 || m.tile == -3) && m.x == -16 && m.y == 0;
    }));
}

// Course 1's cell 17 hint is raised there only: not in the cells beside it, nor in cell
// 17 of another course.
TEST_F(RaceHudTest, TheCell17HintIsRaisedOnlyInCourseOnesCell17) {
    const struct {
        int32_t course, cell, raised;
    } rows[] = {{1, 17, 1}, {1, 16, 0}, {1, 18, 0}, {0, 17, 0}, {2, 17, 0}};
    for (const auto& r : rows) {
        w_cell_set(W_COURSE_NUMBER, r.course);
        w_cell_set(W_PLAYER_CELL, r.cell);
        frame();
        EXPECT_EQ(word(W_HINT_CELL_17), r.raised) << "course " << r.course << " cell " << r.cell;
    }
}

// The hints run only in a race (game state 3) of game mode 0.
TEST_F(RaceHudTest, HintsRunOnlyWhileRacingInGameModeZero) {
    const struct {
        int32_t state, mode;
        bool shown;
    } rows[] = {{3, 0, true}, {2, 0, false}, {4, 0, false}, {3, 1, false}};
    for (const auto& r : rows) {
        SCOPED_TRACE(testing::Message() << "state " << r.state << " mode " << r.mode);
        SetUp();
        w_cell_set(W_GAME_STATE, r.state);
        word_set(W_GAME_MODE, r.mode);
        w_cell_set(W_HINT_PEDAL, 1);
        frame();
        EXPECT_EQ(w_cell(W_HINT_MESSAGE), r.shown ? 0 : -1);
    }
}

// A message showing keeps the panel for its 240 frames, message 0 as any other: a hint
// raised meanwhile waits for its end.
TEST_F(RaceHudTest, AHintRaisedWhileAMessageShowsWaitsForIt) {
    for (int32_t first : {0, 5}) {
        SCOPED_TRACE(first);
        SetUp();
        w_cell_set(W_HINT_SHOWINGS + 4 * 5, 1);
        w_cell_set(W_HINT_SHOWINGS + 4 * 7, 1);
        w_cell_set(first == 0 ? W_HINT_PEDAL : W_HINT_HIGH_CONTACT, 1);
        frame();
        ASSERT_EQ(w_cell(W_HINT_MESSAGE), first);
        w_cell_set(W_HINT_PEDAL, 0);
        w_cell_set(W_HINT_HIGH_CONTACT, 0);
        w_cell_set(W_PROBES, 1);
        for (int f = 2; f < 240; f++) {
            frame();
            ASSERT_EQ(w_cell(W_HINT_MESSAGE), first) << "frame " << f;
        }
        frame();  // the 240th: the showing ends
        EXPECT_EQ(w_cell(W_HINT_MESSAGE), -1);
        frame();
        EXPECT_EQ(w_cell(W_HINT_MESSAGE), 7);
    }
}

// The wipe copies one pixel row of the message block's tiles a frame into the wipe tiles,
// all sixteen by its end; after its 240th frame the message leaves the panel.
TEST_F(RaceHudTest, TheWipeFillsItsTilesARowAFrameAndTheMessageLeavesAtItsEnd) {
    constexpr uint32_t WIPE = 288, SOURCE = 2, TILES = 6;  // message 0's block 1: 3 x 2 tiles
    memset(CGRAM + 128 * WIPE, 0xEE, 128 * TILES);
    auto rows_copied = [] {
        int rows = 0;
        for (uint32_t row = 0; row < 16; row++) {
            bool copied = true;
            for (uint32_t t = 0; t < TILES; t++)
                for (uint32_t i = 8 * row; i < 8 * row + 8; i++)
                    copied = copied && CGRAM[128 * (WIPE + t) + i] == synth_block_tile_byte(SOURCE + t, i);
            rows += copied;
        }
        return rows;
    };
    w_cell_set(W_HINT_PEDAL, 1);
    std::vector<int> rows;
    for (int f = 1; f <= 17; f++) {
        frame();
        rows.push_back(rows_copied());
    }
    EXPECT_EQ(rows, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 16}));
    for (int f = 18; f < 240; f++) frame();
    EXPECT_NE(screen_text_cell(7, 20), TEXT_BLANK_CELL);
    frame();  // the 240th
    EXPECT_EQ(screen_text_cell(7, 20), TEXT_BLANK_CELL);
    frame();  // the message's second showing
    EXPECT_NE(screen_text_cell(7, 20), TEXT_BLANK_CELL);
}

// The map prompt, and with it the switch, starts after frame 599 of a race on a scored
// course.
TEST_F(RaceHudTest, TheMapPromptStartsAfterFrame599OfARaceOnAScoredCourse) {
    const struct {
        int32_t play_frame, course, state;
        bool counts;
    } rows[] = {{598, 0, 3, false}, {599, 0, 3, false}, {600, 0, 3, true},
                {601, 0, 3, true},  {600, 3, 3, false}, {600, 0, 2, false}};
    for (const auto& r : rows) {
        SCOPED_TRACE(testing::Message() << "frame " << r.play_frame << " course " << r.course << " state " << r.state);
        SetUp();
        word_set(W_BALLOONS_LEFT, 5);
        w_cell_set(W_PLAY_FRAME_COUNTER, r.play_frame);
        w_cell_set(W_COURSE_NUMBER, r.course);
        w_cell_set(W_GAME_STATE, r.state);
        frame();
        EXPECT_EQ(w_cell(W_MAP_PROMPT), r.counts ? 1199 : 1200);
    }
}

// The player's marker leads the point by 3 x the heading's (sine, cosine) / 256 and is in
// group 3, or 2 in the frames with tick bit 3; the map's two halves show under it.
TEST_F(RaceHudTest, ThePlayersMarkerLeadsAlongTheHeadingAndBlinksByItsGroup) {
    const struct {
        int32_t x, z, heading, tick, sx, sy, group;
    } rows[] = {{512000, 0, 0x4000, 0x00, 217, 200, 3}, {0, -204800, 0, 0x00, 100, 383, 3},
                {0, -204800, 0, 0x08, 100, 383, 2},     {0, -204800, 0, 0x07, 100, 383, 3},
                {0, -204800, 0, 0x0F, 100, 383, 2}};
    for (const auto& r : rows) {
        SCOPED_TRACE(testing::Message() << "heading " << r.heading << " tick " << r.tick);
        map_with_one_target(200, 250, 5);
        w_cell_set(W_PLAYER_X, r.x);
        w_cell_set(W_PLAYER_Z, r.z);
        w_cell_set(W_PLAYER_HEADING, r.heading);
        w_cell_set(W_FRAME_TICK, r.tick);
        frame();
        bool ok = false;
        std::vector<model_put> markers;
        for (const model_put& m : model_puts(written(), &ok))
            if (m.model == 909) markers.push_back(m);
        ASSERT_EQ(markers.size(), 1u);
        EXPECT_EQ(std::vector<int32_t>({markers[0].x, markers[0].y, markers[0].group}),
                  std::vector<int32_t>({r.sx, r.sy, r.group}));
        EXPECT_TRUE(sprite_shown(481));
        EXPECT_TRUE(sprite_shown(482));
    }
}

// The map marks the first 64 balloons of the table at most, and the balloons riding the
// first W_MOVING_BALLOONS moving objects while they stand (status 0).
TEST_F(RaceHudTest, TheMapMarksAtMost64BalloonsAndTheStandingMovingOnes) {
    constexpr uint32_t RECORDS = 0x9000;
    const struct {
        int32_t count, record;
        bool drawn;
    } table[] = {{64, 63, true}, {65, 63, true}, {65, 64, false}, {66, 64, false}};
    for (const auto& r : table) {
        SCOPED_TRACE(testing::Message() << r.count << " balloons, record " << r.record);
        map_with_one_target(100, 200, 5);
        w_cell_set(W_BALLOON_COUNT, r.count);
        for (uint32_t i = 0; i <= 64; i++) w_word_set(W_BALLOON_STATES + 2 * i, 0);
        for (uint32_t i = 0; i <= 65; i++)
            for (uint32_t k : {4u, 12u, 16u}) w_cell_set(RECORDS + 32 * i + k, 0);  // at (100, 200)
        w_cell_set(RECORDS + 32 * uint32_t(r.record) + 4, 150 * 1024);
        w_cell_set(RECORDS + 32 * uint32_t(r.record) + 12, 100 * 1024);
        w_cell_set(RECORDS + 32 * uint32_t(r.record) + 16, 5);
        frame();
        EXPECT_EQ(models_at(250, 300), r.drawn ? std::vector<int32_t>{912} : std::vector<int32_t>{});
    }
    const struct {
        int32_t moving, object, status;
        bool drawn;
    } moving[] = {{2, 1, 0, true}, {1, 1, 0, false}, {2, 1, 1, false}, {2, 1, -1, false}, {1, 0, 0, true}};
    for (const auto& r : moving) {
        SCOPED_TRACE(testing::Message() << r.moving << " moving, object " << r.object << " status " << r.status);
        map_with_one_target(100, 200, 5);
        w_cell_set(W_MOVING_BALLOONS, r.moving);
        for (int32_t i = 0; i < 2; i++) {
            const uint32_t m = moving_object(i);
            const bool it = i == r.object;
            w_cell_set(m + MO_STATUS, it ? r.status : 0);
            w_cell_set(m + MO_POSITION, it ? 150 * 1024 : 0);
            w_cell_set(m + MO_POSITION + 8, it ? 100 * 1024 : 0);
            w_cell_set(m + 0x14, 5);
        }
        frame();
        EXPECT_EQ(models_at(250, 300), r.drawn ? std::vector<int32_t>{912} : std::vector<int32_t>{});
    }
}

// The sweep's map digits: the map's two halves, the stage quota's five digits and its
// three marks, the day's by the course block.
TEST_F(RaceHudTest, TheSweepsMapDigitsEndWithItsThreeMarks) {
    for (int32_t block : {0, 2}) {
        SCOPED_TRACE(block);
        cursor_at(PACKETS0);
        sprites_clear();
        word_set(W_COURSE_BLOCK, block);
        hud_sweep_map_digits();
        EXPECT_TRUE(sprite_shown(481));
        EXPECT_TRUE(sprite_shown(482));
        bool ok = false;
        const std::vector<model_put> m = model_puts(written(), &ok);
        ASSERT_TRUE(ok);
        ASSERT_EQ(m.size(), 5u + 3u);  // the quota's five digits first
        for (size_t i = 0; i < 5; i++)
            EXPECT_EQ(std::vector<int32_t>({m[i].group, m[i].y, m[i].z}), std::vector<int32_t>({1, 0, 448})) << i;
        const std::vector<model_put> marks(m.end() - 3, m.end());
        for (size_t i = 0; i < 3; i++) EXPECT_EQ(marks[i].z, 1024) << i;
        EXPECT_EQ(std::vector<int32_t>({marks[0].model, marks[1].model, marks[2].model}),
                  std::vector<int32_t>({893, 878 + block, 868}));
    }
}

// The sweep's header links the display list on (by -8192 with a flag, else -0x3000) and
// puts the three marks after the link.
TEST_F(RaceHudTest, TheSweepHeaderLinksByItsFlagThenPutsTheMarks) {
    const std::pair<int32_t, int32_t> rows[] = {{0, -0x3000}, {1, -8192}, {-1, -8192}};
    for (const auto& [flag, link] : rows) {
        SCOPED_TRACE(flag);
        cursor_at(PACKETS0);
        hud_sweep_header(flag);
        const std::vector<int32_t> w = written();
        ASSERT_GE(w.size(), 4u);
        EXPECT_EQ(std::vector<int32_t>(w.begin(), w.begin() + 4), std::vector<int32_t>({0x8010, 3, link, -1}));
        bool ok = false;
        const std::vector<model_put> m = model_puts(std::vector<int32_t>(w.begin() + 4, w.end()), &ok);
        EXPECT_TRUE(ok);
        ASSERT_EQ(m.size(), 3u);
        EXPECT_EQ(std::vector<int32_t>({m[0].model, m[1].model, m[2].model}), std::vector<int32_t>({893, 878, 868}));
    }
}

}  // namespace
