// The course select on the synthetic ROM set: the course list from the remaining-course
// mask, the cursor by handle, Start and the countdown, the end of the screen, the
// final-course card, the course map with the quota after continues, and the pictures of
// the screens with text (the map's models are not in the synthetic point ROM).
#include "board/board_memory.h"
#include "board/display_list.h"
#include "board/game_state_ram.h"
#include "board/inputs.h"
#include "board/palette_mixer.h"
#include "board/text_print.h"
#include "board/wram.h"
#include "board/wram_cell.h"
#include "game/modes/course_select.h"
#include "game/modes/select_ram.h"
#include "game/modes/test_env.h"
#include "game/services/flight_ram.h"
#include "game/services/gameplay_ram.h"
#include "game/services/sound_ram.h"
#include "game/world/balloon_ram.h"
#include "game/world/balloons.h"
#include "tests/game/modes/select_fixture.h"
#include "tests/support/sprite_calls.h"
#include "tests/support/synth_rom_tables.h"

#include <algorithm>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <utility>
#include <vector>

namespace {

int32_t cursor() {
    return w_cell(W_SELECT_CURSOR);
}

int32_t offered() {
    return w_read16(WRAM_BASE + W_SELECT_MAX);
}

// The quota the five digit models show, units first at x = 135.
int32_t quota_shown() {
    int32_t q = 0, place = 1;
    for (int32_t x : {135, 92, 49, 6, -37}) {
        for (const dl_packet& p : select_packets())
            if (p.code == DL_HEADER_4 && p.x == x && p.y == 0 && p.z == 448 && p.model >= 839 && p.model <= 848)
                q += place * (p.model - 839);
        place *= 10;
    }
    return q;
}

// The synthetic quota of a course at stage 0 with the settings' quota index 0.
int32_t synth_quota(int32_t course) {
    return synth_stage_base(course, 0, 0);
}

struct list_case {
    uint32_t mask;
    bool debug;
    uint32_t list;
    int32_t count;
};

TEST(CourseSelectList, FollowsTheRemainingCourses) {
    const list_case cases[] = {
        {0xF, false, 0x00010200, 3}, {0xF, true, 0x00010203, 4}, {0x4, false, 0x02000000, 1},
        {0xA, false, 0x01000000, 1}, {0xA, true, 0x01030000, 2}, {0x5, false, 0x00020000, 2},
        {0x8, false, 0x00000000, 0},
    };
    for (const list_case& c : cases) {
        select_setting s;
        s.courses_left = c.mask;
        s.debug_switch = c.debug;
        select_enter(s);
        screen_frame();
        EXPECT_EQ(uint32_t(w_cell(W_SELECT_COURSES)), c.list) << std::hex << c.mask << " " << c.debug;
        EXPECT_EQ(offered(), c.count) << std::hex << c.mask << " " << c.debug;
        EXPECT_EQ(screen_sub_state(), 1);
    }
}

// The set-up forgets the swings the screen before left: on its frame the chosen course's
// swing starts from 0 (one step up) and the others rest at 0.
TEST(CourseSelectList, SetUpStartsEverySwingFromRest) {
    select_setting s;
    select_enter(s);
    for (uint32_t n = 0; n < SELECT_SWINGS; n++) {
        w_word_set(W_SELECT_SWING_AMP + 2 * n, 30);
        w_cell_set(W_SELECT_SWING_PHASE + 4 * n, 5);
    }
    select_frame_after_edits();
    ASSERT_EQ(screen_sub_state(), 1);
    for (uint32_t n = 0; n < SELECT_SWINGS; n++) {
        EXPECT_EQ(w_word(W_SELECT_SWING_AMP + 2 * n), n == 0 ? 1 : 0) << n;
        EXPECT_EQ(w_cell(W_SELECT_SWING_PHASE + 4 * n), n == 0 ? 1 : 0) << n;
    }
}

// The set-up forgets the words the screen before left (the mode select shares them): the
// cursor, the confirmation, the frame count, the animation, the scroll, the pointer, the
// text and the fog.
TEST(CourseSelectList, SetUpForgetsTheScreenBefore) {
    select_setting s;
    select_enter(s);
    w_cell_set(W_SELECT_CURSOR, 2);
    w_word_set(W_SELECT_HOLD, 1);
    w_word_set(W_POINT_COOLDOWN, 5);
    for (uint32_t w : {W_SELECT_ANIM, W_SELECT_SCROLL, W_SELECT_POINTER_X, W_SELECT_POINTER_Y, W_SELECT_FRAMES, W_SELECT_ZOOM})
        w_cell_set(w, 40);
    text_print_hex(2, 2, 1, 7, 0);
    select_frame_after_edits();
    ASSERT_EQ(screen_sub_state(), 1);
    EXPECT_EQ(cursor(), 0);
    EXPECT_EQ(w_cell(W_COURSE_NUMBER), 0);
    EXPECT_FALSE(select_confirmed());
    EXPECT_EQ(w_cell(W_SELECT_FRAMES), 1);
    EXPECT_EQ(w_word(W_POINT_COOLDOWN), 240);  // the hint voice's first frame
    for (uint32_t w : {W_SELECT_ANIM, W_SELECT_SCROLL, W_SELECT_POINTER_X, W_SELECT_POINTER_Y, W_SELECT_ZOOM})
        EXPECT_EQ(w_cell(w), 0) << w;
    EXPECT_EQ(screen_text_cell(2, 2), TEXT_BLANK_CELL);
}

// Each of the screen's set-ups (the course select, the final card, the map) starts from
// black with the fog off, its text cleared and its frame count and animation from 0,
// whatever the screen before left, and loads its text's tiles and palette: the select hint's block 28 to tile 320 and bank 5, the card's 242 to 288 and
// bank 1 (the map has no text of its own).
TEST(CourseSelectList, EachSetUpStartsFromBlackWithItsText) {
    const struct {
        int32_t game_mode;
        uint32_t courses_left;
        int32_t continues;
        int32_t block, tile, bank;
        bool black_sky;
    } rows[] = {
        {0, 0xF, 0, 28, 320, 5, false}, {1, 0x7, 0, 28, 320, 5, false},
        {1, 0x8, 0, 242, 288, 1, true}, {1, 0x7, 1, -1, 0, 0, true},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(testing::Message() << r.game_mode << " " << r.courses_left << " " << r.continues);
        select_setting s;
        s.game_mode = r.game_mode;
        s.courses_left = r.courses_left;
        s.continues = r.continues;
        select_enter(s);
        w_cell_set(W_FADE_FLAGS, 0);
        w_cell_set(W_FADE_AMOUNT, 200);
        w_word_set(W_FOG_ENABLE, 1);
        w_cell_set(W_SELECT_FRAMES, 40);
        w_cell_set(W_SELECT_ANIM, 40);
        text_print_hex(2, 2, 1, 7, 0);
        mixer_colour_set(0x40, 0x80, 0xC0);
        for (uint32_t k = 0; k < 3; k++) memset(palette_ram + 0x8000 * k + 0x7F00, 0xEE, 0x100);
        memset(CGRAM, 0xEE, sizeof CGRAM);
        select_frame_after_edits();
        ASSERT_EQ(screen_sub_state(), 1);
        EXPECT_EQ(w_cell(W_FADE_FLAGS), 3);
        EXPECT_EQ(w_cell(W_FADE_AMOUNT), 0);
        EXPECT_EQ(w_word(W_FOG_ENABLE), 0);
        EXPECT_EQ(w_cell(W_SELECT_FRAMES), 1);
        EXPECT_EQ(w_cell(W_SELECT_ANIM), 0);
        EXPECT_EQ(screen_text_cell(2, 2), TEXT_BLANK_CELL);
        if (r.black_sky) {
            for (int c = 0; c < 3; c++) EXPECT_EQ(mixer_registers[MIX_BACKGROUND + c], 0) << c;
        }
        if (r.block < 0) continue;
        EXPECT_TRUE(select_block_loaded(r.block, r.tile));
        EXPECT_TRUE(select_palette_bank_holds(uint32_t(r.bank), uint32_t(r.block)));
    }
}

// Course 3, offered with the debug switch, has no swing of its own: its model rests and
// the word after the three swings' phases (the confirmation's frame count) stays put.
TEST(CourseSelectList, CourseThreeOnTheDebugListDoesNotSwing) {
    select_setting s;
    s.courses_left = 0xA;
    s.debug_switch = true;
    select_enter(s);
    screen_frame();
    select_turn(HANDLE_LOW);
    ASSERT_EQ(w_cell(W_COURSE_NUMBER), 3);
    screen_frames(10);
    EXPECT_FALSE(select_confirmed());
    EXPECT_EQ(w_cell(W_SELECT_ANIM), 0);
}

TEST(CourseSelectCursor, HandleMovesWithinTheListAndPicksTheCourse) {
    select_setting s;
    s.courses_left = 0x7;
    select_enter(s);
    screen_frame();
    EXPECT_EQ(w_cell(W_COURSE_NUMBER), 0);
    select_turn(HANDLE_HIGH);  // back: already at the first
    EXPECT_EQ(cursor(), 0);
    select_turn(HANDLE_LOW);
    EXPECT_EQ(cursor(), 1);
    EXPECT_EQ(w_cell(W_COURSE_NUMBER), 1);
    EXPECT_EQ(select_sound_command(16) & 0x7FF, 0x110u);  // the move sound
    int32_t frames = w_cell(W_SELECT_FRAMES);
    EXPECT_EQ(w_word(W_POINT_COOLDOWN), frames - 2 + 120);  // the hint voice 120 frames on
    select_turn(HANDLE_LOW);
    select_turn(HANDLE_LOW);
    EXPECT_EQ(cursor(), 2);  // the last of three
    EXPECT_EQ(w_cell(W_COURSE_NUMBER), 2);
}

// The course name's animation is drawn from the frame its tiles are loaded (frame 3): its
// four blocks 267.. six tiles apart from tile 288, with block 267's palette in bank 1.
TEST(CourseSelectCursor, CourseNameShowsFromTheFrameItsTilesLoad) {
    select_setting s;
    select_enter(s);
    while (w_cell(W_SELECT_FRAMES) < 3) screen_frame();
    EXPECT_EQ(screen_text_cell(33, 9), TEXT_BLANK_CELL);
    for (uint32_t k = 0; k < 3; k++) memset(palette_ram + 0x8000 * k + 0x7F00, 0xEE, 0x100);
    memset(CGRAM, 0xEE, sizeof CGRAM);
    screen_frame();  // frame 3
    EXPECT_NE(screen_text_cell(33, 9), TEXT_BLANK_CELL);
    for (int32_t k = 0; k < 4; k++) EXPECT_TRUE(select_block_loaded(267 + k, 288 + 6 * k)) << k;
    EXPECT_TRUE(select_palette_bank_holds(1, 267));
}

TEST(CourseSelectCursor, OneCourseLeftCannotMove) {
    select_setting s;
    s.courses_left = 0x2;
    select_enter(s);
    screen_frame();
    for (int16_t turn : {HANDLE_LOW, HANDLE_HIGH, HANDLE_LOW}) {
        select_turn(turn);
        EXPECT_EQ(cursor(), 0);
        EXPECT_EQ(w_cell(W_COURSE_NUMBER), 1);
    }
}

TEST(CourseSelectCursor, PortButtonsMoveAndPressConfirms) {
    select_setting s;
    select_enter(s);
    screen_frame();
    w_cell_set(W_SWITCH_PORT0 + SP_REPEAT, 0x10);  // the cursor button on
    course_select_stage_cursor();
    EXPECT_EQ(cursor(), 1);
    w_cell_set(W_SWITCH_PORT0 + SP_REPEAT, 0x20);
    course_select_stage_cursor();
    EXPECT_EQ(cursor(), 0);
    w_cell_set(W_SWITCH_PORT0 + SP_REPEAT, 0);
    EXPECT_EQ(screen_text_cell(19, 28), cell_word(5, 320));  // the hint
    w_cell_set(W_SWITCH_PORT0 + SP_PRESSED, 1);  // the press
    select_sound_clear();
    course_select_stage_cursor();
    EXPECT_TRUE(select_confirmed());
    EXPECT_EQ(select_sound_command(17) & 0x7FF, 0x111u);  // the confirm sound
    EXPECT_EQ(screen_text_cell(19, 28), TEXT_BLANK_CELL);  // the hint is gone
    EXPECT_EQ(w_cell(W_GAME_SUB_STATE), 1);  // the confirming press does not end the screen
    course_select_stage_cursor();
    EXPECT_EQ(w_cell(W_GAME_SUB_STATE), 2);  // a second one does
}

// With the debug switch, port 0's debug buttons (0x80 up, 0x40 down, new presses) step the
// balloon layout round 0..3, and its number from 1 shows at column 5 of row 6; without
// the switch neither.
TEST(CourseSelectCursor, DebugButtonsStepTheLayoutAndShowItsNumber) {
    const struct {
        bool debug;
        int32_t layout, pressed, after;
        uint16_t shown;
    } rows[] = {
        {true, 1, 0x00, 1, cell_word(0, 2)}, {true, 1, 0x80, 2, cell_word(0, 3)},
        {true, 3, 0x80, 0, cell_word(0, 1)}, {true, 0, 0x40, 3, cell_word(0, 4)},
        {true, 2, 0xC0, 2, cell_word(0, 3)}, {false, 1, 0x80, 1, TEXT_BLANK_CELL},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(testing::Message() << r.debug << " " << r.layout << " " << r.pressed);
        select_setting s;
        s.debug_switch = r.debug;
        select_enter(s);
        screen_frame();
        textram_clear();
        w_word_set(W_BALLOON_LAYOUT, r.layout);
        w_cell_set(W_SWITCH_PORT0 + SP_PRESSED, r.pressed);
        course_select_stage_cursor();
        EXPECT_EQ(w_word(W_BALLOON_LAYOUT), r.after);
        EXPECT_EQ(screen_text_cell(5, 6), r.shown);
        EXPECT_FALSE(select_confirmed());
    }
}

// The stage debug switch logs the cursor's course on each of the screen's first six
// frames (0..5), then keeps quiet.
TEST(CourseSelectCursor, StageDebugLogsTheCourseOverTheFirstSixFrames) {
    select_setting s;
    s.courses_left = 0x7;
    select_enter(s);
    ASSERT_EQ(w_cell(W_SELECT_FRAMES), 0);
    test_env.stage_debug = true;
    testing::internal::CaptureStderr();
    while (w_cell(W_SELECT_FRAMES) < 10) screen_frame();
    std::string err = testing::internal::GetCapturedStderr();
    test_env_init();
    const std::string line = "[STAGE] cursor=0 max=3 avail=00000007 table=";
    size_t lines = 0;
    for (size_t at = err.find(line); at != std::string::npos; at = err.find(line, at + 1)) lines++;
    EXPECT_EQ(lines, 6u) << err;
    EXPECT_NE(err.find(" -> course=0\n"), std::string::npos) << err;
}

// While the cursor is free, lamp 2 blinks with the frame tick's bits 0x48; the
// confirmation puts it out, and it stays out.
TEST(CourseSelectCursor, LampTwoBlinksWithTheFrameTickUntilConfirmed) {
    select_setting s;
    select_enter(s);
    screen_frame();
    const struct {
        int32_t tick;
        bool lit;
    } rows[] = {{0x08, true}, {0x40, true}, {0x37, false}, {0x48, true}, {0x00, false}};
    for (const auto& r : rows) {
        w_cell_set(W_FRAME_TICK, r.tick);
        course_select_stage_cursor();
        EXPECT_EQ((commsram[0x7D2F] & 4) != 0, r.lit) << r.tick;
    }
    w_cell_set(W_FRAME_TICK, 0x08);
    w_cell_set(W_SWITCH_PORT0 + SP_PRESSED, 1);
    course_select_stage_cursor();
    ASSERT_TRUE(select_confirmed());
    EXPECT_EQ(commsram[0x7D2F] & 4, 0);
    w_cell_set(W_SWITCH_PORT0 + SP_PRESSED, 0);
    course_select_stage_cursor();
    EXPECT_EQ(commsram[0x7D2F] & 4, 0);
}

// The pointer moves a sixteenth of the way to its course's place (192 per course) plus
// one step a frame, and rests once there.
TEST(CourseSelectCursor, PointerEasesTowardTheChosenCourse) {
    struct row {
        int32_t before, after;
    };
    const row rows[] = {
        {0, 13}, {13, 25}, {191, 192}, {192, 192}, {193, 192}, {400, 386},
    };
    select_setting s;
    select_enter(s);
    screen_frame();
    course_select_stage_cursor();
    EXPECT_EQ(w_cell(W_SELECT_POINTER_X), 0);  // course 0's place: it stays
    w_cell_set(W_SWITCH_PORT0 + SP_REPEAT, 0x10);
    course_select_stage_cursor();
    w_cell_set(W_SWITCH_PORT0 + SP_REPEAT, 0);
    ASSERT_EQ(w_cell(W_COURSE_NUMBER), 1);
    for (const row& r : rows) {
        w_cell_set(W_SELECT_POINTER_X, r.before);
        course_select_stage_cursor();
        EXPECT_EQ(w_cell(W_SELECT_POINTER_X), r.after) << r.before;
    }
}

// The pointer's sprites 343 and 344 (256 below) stand at its place and bob with the frame
// count (its low 5 bits a turn); confirmed, they leave 4 across and 8 down a frame of the
// animation (up to 256), and the handle hint is gone.
TEST(CourseSelectCursor, PointerBobsAndLeavesOnceConfirmed) {
    const struct {
        bool confirmed;
        int32_t frames, anim, x, y;
    } rows[] = {
        {false, 32, 0, 0, 0},      {false, 40, 0, 0, 15},     {false, 56, 0, 0, -16},
        {true, 32, 10, 40, 80},    {true, 40, 256, 1024, 2063}, {true, 32, 300, 1024, 2048},
    };
    select_setting s;
    select_enter(s);
    screen_frame();
    for (const auto& r : rows) {
        SCOPED_TRACE(testing::Message() << r.confirmed << " " << r.frames << " " << r.anim);
        w_word_set(W_SELECT_HOLD, r.confirmed ? 1 : 0);
        w_cell_set(W_SELECT_ANIM, r.confirmed ? r.anim - 1 : 0);
        w_cell_set(W_SELECT_FRAMES, r.frames);
        sprites_clear();
        course_select_stage_cursor();
        std::vector<sprite_made> pointer, hint;
        for (const sprite_made& m : sprites_made()) {
            if (m.tile == 343 || m.tile == 344) pointer.push_back(m);
            if (m.tile == 427) hint.push_back(m);
        }
        ASSERT_EQ(pointer.size(), 2u);
        EXPECT_EQ(pointer[0].tile, 343);
        EXPECT_EQ(pointer[1].tile, 344);
        for (int k = 0; k < 2; k++) {
            EXPECT_EQ(pointer[k].x, r.x) << k;
            EXPECT_EQ(pointer[k].y, r.y + 336 + 256 * k) << k;
        }
        EXPECT_EQ(w_cell(W_SELECT_POINTER_Y), r.confirmed ? 8 * std::min(r.anim, 256) : 0);
        EXPECT_EQ(hint.size(), r.confirmed ? 0u : 1u);
    }
}

// Confirmed by Start at frame k, the screen ends when select_anim passes 256.
// The handle hint: the two handles step through their four tiles every 32 frames (round
// again after 128), beside the hint sprite 427.
TEST(CourseSelectCursor, HandleHintStepsEveryThirtyTwoFrames) {
    select_setting s;
    select_enter(s);
    screen_frame();
    for (int32_t frames : {0, 31, 32, 63, 64, 96, 127, 128, 160}) {
        SCOPED_TRACE(frames);
        sprites_clear();
        select_handle_hint(frames);
        expect_handle_hint(frames, 368);
    }
}

// The voices: the welcome on the screen's frame 10; the hint on the frame the cue word
// names while the choice is open; the chosen course's (0x6E plus the game mode) on the
// frame the animation stands at 128.
TEST(CourseSelectEnd, VoicesOnTheirFrames) {
    const struct {
        int32_t frames, cue;
        bool confirmed;
        int32_t anim, game_mode;
        uint32_t voice;
    } rows[] = {
        {9, 240, false, 0, 0, 0},    {10, 240, false, 0, 0, 0x6A}, {11, 240, false, 0, 0, 0},
        {49, 50, false, 0, 0, 0},    {50, 50, false, 0, 0, 0x6C},  {51, 50, false, 0, 0, 0},
        {50, 50, true, 5, 0, 0},     {60, 240, true, 127, 0, 0},   {60, 240, true, 128, 0, 0x6E},
        {60, 240, true, 128, 1, 0x6F}, {60, 240, true, 129, 0, 0},
    };
    select_setting s;
    select_enter(s);
    screen_frame();
    for (const auto& r : rows) {
        SCOPED_TRACE(testing::Message() << r.frames << " " << r.confirmed << " " << r.anim << " " << r.game_mode);
        w_word_set(W_GAME_MODE, r.game_mode);
        w_word_set(W_SELECT_HOLD, r.confirmed ? 1 : 0);
        w_cell_set(W_SELECT_ANIM, r.anim);
        w_cell_set(W_SELECT_FRAMES, r.frames);
        w_word_set(W_POINT_COOLDOWN, r.cue);
        select_sound_clear();
        course_select_stage_cursor();
        EXPECT_EQ(select_sound_param(38), r.voice);
    }
}

TEST(CourseSelectEnd, StartConfirmsThenTheCoursesDropAway) {
    select_setting s;
    s.courses_left = 0x6;
    select_enter(s);
    screen_frames(5);
    select_turn(HANDLE_LOW);
    select_start_press();
    EXPECT_TRUE(select_confirmed());
    EXPECT_EQ(w_cell(W_SELECT_ANIM), 2);  // the confirming frame and the released one
    int frames = select_frames_while(1, 400);
    EXPECT_EQ(frames, 255);
    EXPECT_EQ(screen_sub_state(), 2);
    EXPECT_EQ(w_cell(W_COURSE_NUMBER), 2);
    EXPECT_EQ(w_cell(W_SELECT_ZOOM), 256);
}

TEST(CourseSelectEnd, SecondStartEndsAtOnce) {
    select_setting s;
    select_enter(s);
    screen_frames(5);
    select_start_press();
    EXPECT_EQ(screen_sub_state(), 1);
    screen_input start;
    start.switch1 = SCREEN_START;
    screen_frame(start);
    EXPECT_EQ(screen_sub_state(), 2);
    EXPECT_EQ(w_cell(W_COURSE_NUMBER), 0);
}

TEST(CourseSelectEnd, CountdownConfirmsAlone) {
    select_setting s;
    s.courses_left = 0x2;
    select_enter(s);
    int frames = 0;
    while (!select_confirmed() && frames < 700) {
        screen_frame();
        frames++;
    }
    EXPECT_EQ(frames, 600);  // 599 down to -1
    EXPECT_EQ(select_frames_while(1, 400), 256);
    EXPECT_EQ(w_cell(W_COURSE_NUMBER), 1);
}

// The other courses drop one after another; a cleared one carries the cleared mark.
TEST(CourseSelectModels, ChosenCourseAndOthersWithClearedMarks) {
    select_setting s;
    s.courses_left = 0x6;  // course 0 cleared
    select_enter(s);
    screen_frames(3);
    std::vector<dl_packet> p = select_packets();
    EXPECT_EQ(select_models(p, 850, 893), (std::vector<int32_t>{893, 870, 882, 853, 856, 851, 856, 855, 856}));
    EXPECT_EQ(select_models(p, 831, 831).size(), 1u);  // on course 0, cleared
}

// Confirmed, each other course c drops f * f and turns by 2 f (x / 4 - 112) from
// f = anim - 10 - 10 c on (x its place: 288 (c - 1)); until then it rests.
TEST(CourseSelectModels, OtherCoursesDropOneAfterAnotherOnceConfirmed) {
    select_setting s;
    select_enter(s);
    screen_frame();
    w_cell_set(W_SWITCH_PORT0 + SP_PRESSED, 1);
    course_select_stage_cursor();
    w_cell_set(W_SWITCH_PORT0 + SP_PRESSED, 0);
    ASSERT_TRUE(select_confirmed());
    ASSERT_EQ(w_cell(W_COURSE_NUMBER), 0);
    for (int32_t anim : {19, 20, 21, 29, 30, 31, 45}) {
        SCOPED_TRACE(anim);
        w_cell_set(W_SELECT_ANIM, anim - 1);
        course_select_stage_cursor();
        std::vector<dl_packet> p = select_packets();
        for (int32_t c : {1, 2}) {  // course 0 is the chosen one
            int32_t f = std::max(anim - 10 - 10 * c, 0), x = 288 * (c - 1);
            const dl_packet* model = nullptr;
            for (const dl_packet& q : p)
                if (q.model == 851 + 2 * c) model = &q;
            ASSERT_NE(model, nullptr) << c;
            EXPECT_EQ(model->x, x) << c;
            EXPECT_EQ(model->y, 124 - f * f) << c;
            int32_t roll[2];
            dl_rotation_pair(2 * f * (x / 4 - 112), roll);
            EXPECT_EQ(model->roll[0], roll[0]) << c;
            EXPECT_EQ(model->roll[1], roll[1]) << c;
        }
    }
}

// Confirmed, the chosen course scrolls left to the first course's place (288 a course) by
// a sixteenth of the way plus one step a frame, and rests there.
TEST(CourseSelectModels, ChosenCourseScrollsToTheFirstPlaceOnceConfirmed) {
    select_setting s;
    select_enter(s);
    screen_frame();
    w_cell_set(W_SWITCH_PORT0 + SP_REPEAT, 0x10);
    course_select_stage_cursor();
    course_select_stage_cursor();
    w_cell_set(W_SWITCH_PORT0 + SP_REPEAT, 0);
    w_cell_set(W_SWITCH_PORT0 + SP_PRESSED, 1);
    course_select_stage_cursor();
    w_cell_set(W_SWITCH_PORT0 + SP_PRESSED, 0);
    ASSERT_TRUE(select_confirmed());
    ASSERT_EQ(w_cell(W_COURSE_NUMBER), 2);
    const int32_t rows[][2] = {{0, -37}, {-500, -505}, {-575, -576}, {-576, -576}, {-577, -577}};
    for (const auto& r : rows) {
        w_cell_set(W_SELECT_SCROLL, r[0]);
        course_select_stage_cursor();
        EXPECT_EQ(w_cell(W_SELECT_SCROLL), r[1]) << r[0];
        std::vector<int32_t> xs;
        for (const dl_packet& q : select_packets())
            if (q.model == 855) xs.push_back(q.x);
        ASSERT_FALSE(xs.empty());
        EXPECT_EQ(xs.back(), 288 + r[1]) << r[0];
    }
}

TEST(CourseSelectModels, MultiStageShowsTheStageQuota) {
    select_setting s;
    s.game_mode = 1;
    s.courses_left = 0x3;
    s.day = 1;
    select_enter(s);
    screen_frames(2);
    std::vector<dl_packet> p = select_packets();
    EXPECT_EQ(select_models(p, 860, 893), (std::vector<int32_t>{893, 868, 879}));
    EXPECT_EQ(quota_shown(), synth_quota(0));
    std::vector<std::pair<int32_t, int32_t>> backs;  // each digit's back plate, 4 right and 5 down
    for (const dl_packet& q : p)
        if (q.model == 849 && q.z == 448) backs.push_back({q.x, q.y});
    EXPECT_EQ(backs, (std::vector<std::pair<int32_t, int32_t>>{{139, -5}, {96, -5}, {53, -5}, {10, -5}, {-33, -5}}));
    select_turn(HANDLE_LOW);
    EXPECT_EQ(quota_shown(), synth_quota(1));
}

TEST(CourseSelectFinal, CardForTwoHundredFiftySixFramesThenTheFade) {
    select_setting s;
    s.game_mode = 1;
    s.courses_left = 0x8;
    select_enter(s);
    w_word_set(W_BALLOON_LAYOUT, 2);  // the course before's layout
    mixer_colour_set(0x40, 0x80, 0xC0);  // and its sky
    select_frame_after_edits();
    for (int c = 0; c < 3; c++) EXPECT_EQ(mixer_registers[MIX_BACKGROUND + c], 0) << c;  // the card is on black
    EXPECT_EQ(w_cell(W_COURSE_NUMBER), 3);
    EXPECT_EQ(w_cell(W_COURSE_PAIR), 3);
    EXPECT_EQ(w_word(W_BALLOON_LAYOUT), -1);  // the final course's is chosen at its start
    EXPECT_EQ(select_models(select_packets(), 860, 893), (std::vector<int32_t>{893, 878 + 3, 865}));  // day 3's, the final mark
    EXPECT_EQ(screen_text_cell(13, 12), cell_word(1, 288));
    EXPECT_EQ(screen_text_cell(26, 13), cell_word(1, 288 + 27));  // 14 x 2 tiles
    screen_input start;
    start.switch1 = SCREEN_START;
    screen_frames(255, start);  // no choice: Start changes nothing
    EXPECT_EQ(w_cell(W_FADE_AMOUNT), 0);
    EXPECT_EQ(screen_sub_state(), 1);
    int frames = select_frames_while(1, 200);
    EXPECT_EQ(frames, 64);  // 4 per frame up to 255
    EXPECT_EQ(w_cell(W_FADE_AMOUNT), 255);
    EXPECT_EQ(w_cell(W_COURSE_NUMBER), 3);
}

// A frame of the final card: the card's two sprites, 487 over 488 at x 48.
TEST(CourseSelectFinal, CardIsTwoSprites) {
    select_setting s;
    s.game_mode = 1;
    s.courses_left = 0x8;
    select_enter(s);
    screen_frame();
    sprites_clear();
    course_select_title();
    std::vector<sprite_made> made = sprites_made();
    ASSERT_EQ(made.size(), 2u);
    for (int k = 0; k < 2; k++) {
        EXPECT_EQ(made[k].tile, 487 + k) << k;
        EXPECT_EQ(made[k].x, 48) << k;
        EXPECT_EQ(made[k].y, k == 0 ? 144 : 364) << k;
    }
}

struct continue_case {
    int32_t continues, reductions;
};

TEST(CourseSelectMap, QuotaLowersOncePerContinueAtMostThree) {
    const continue_case cases[] = {{1, 1}, {2, 2}, {3, 3}, {4, 3}, {9, 3}};
    for (const continue_case& c : cases) {
        select_setting s;
        s.game_mode = 1;
        s.courses_left = 0x7;
        s.course = 2;
        s.continues = c.continues;
        select_enter(s);
        screen_frames(2);
        EXPECT_EQ(quota_shown(), synth_quota(2) - c.reductions * SYNTH_QUOTA_DEDUCTION) << c.continues;
        EXPECT_EQ(w_cell(W_COURSE_NUMBER), 2);
    }
}

TEST(CourseSelectMap, EndsAfterTwoHundredFiftySixFramesOrAtStart) {
    select_setting s;
    s.game_mode = 1;
    s.courses_left = 0x7;
    s.course = 1;
    s.continues = 1;
    select_enter(s);
    EXPECT_EQ(select_frames_while(0, 2) + select_frames_while(1, 400), 256);
    EXPECT_EQ(w_cell(W_COURSE_NUMBER), 1);

    select_enter(s);
    screen_frames(10);
    screen_input start;
    start.switch1 = SCREEN_START;
    screen_frame(start);
    EXPECT_EQ(screen_sub_state(), 2);
}

// Balloons standing or gone more than 64 n frames ago are on the map; those gone within
// them are not; n = 0 shows every one.
TEST(CourseSelectMap, BalloonsByTheirState) {
    select_setting s;
    s.game_mode = 1;
    s.continues = 1;
    select_enter(s);
    screen_frame();
    balloon_system_init();  // course 0's layout
    for (int32_t i = 0; i < MOVING_OBJECTS; i++) w_cell_set(moving_object(i) + MO_STATUS, -1);
    ASSERT_GE(w_cell(W_BALLOON_COUNT), 5);
    const int32_t gone[4] = {-127, -128, -129, -300};  // balloons 1 to 4: gone that many frames ago
    for (uint32_t i = 0; i < 4; i++) w_write16(WRAM_BASE + W_BALLOON_STATES + 2 * (i + 1), uint32_t(gone[i]) & 0xFFFF);
    auto drawn = [](int32_t n) {
        size_t before = select_models(select_packets(), 912, 913).size();
        course_map_packets(n);
        return select_models(select_packets(), 912, 913).size() - before;
    };
    size_t all = drawn(0);
    EXPECT_GE(all, 5u);
    EXPECT_EQ(drawn(1), all);      // all below -64
    EXPECT_EQ(drawn(2), all - 2);  // -127 and -128 are not below -128, -129 is
    EXPECT_EQ(drawn(4), all - 3);  // -300 is below -256
    EXPECT_EQ(drawn(5), all - 4);  // -300 is not below -320
}

// Course 0's map (the map frames the screen reads) with every moving object gone but
// object 0, which lies on the frame's origin.
course_map_frame map_with_object_zero() {
    select_setting s;
    s.game_mode = 1;
    s.continues = 1;
    select_enter(s);
    screen_frame();
    balloon_system_init();
    course_map_frame frame{};
    EXPECT_TRUE(course_map_frame_read(0x3508C, 0, &frame));
    for (int32_t i = 0; i < MOVING_OBJECTS; i++) w_cell_set(moving_object(i) + MO_STATUS, -1);
    for (uint32_t k = 0; k < 3; k++) w_cell_set(moving_object(0) + MO_POSITION + 4 * k, 0);
    return frame;
}

// The models first..last that drawing the map's objects adds, with object 0 at `status`.
size_t map_models_drawn(const course_map_frame& frame, int32_t status, int32_t first, int32_t last) {
    w_cell_set(moving_object(0) + MO_STATUS, status);
    size_t before = select_models(select_packets(), first, last).size();
    course_map_objects(frame, 0);
    return select_models(select_packets(), first, last).size() - before;
}

// A moving object is on the map while standing or popping (status 0 and up), not once
// gone (negative).
TEST(CourseSelectMap, MovingObjectsShowUntilGone) {
    course_map_frame frame = map_with_object_zero();
    size_t balloons = map_models_drawn(frame, -1, 912, 913);
    EXPECT_EQ(map_models_drawn(frame, -2, 912, 913), balloons);
    for (int32_t status : {0, 1, 15}) EXPECT_EQ(map_models_drawn(frame, status, 912, 913), balloons + 1) << status;
}

// A frame of the map: the backdrop, the day's and the mode's marks, the course's map in
// two sprites (481 over 482 for course 0, at x 64) and the course's objects.
TEST(CourseSelectMap, FrameShowsTheDayTheMapAndItsObjects) {
    map_with_object_zero();
    w_word_set(W_COURSE_PAIR + 2, 2);  // day 2
    w_cell_set(moving_object(0) + MO_STATUS, 0);
    sprites_clear();
    size_t before = select_packets().size();
    course_map_draw();
    std::vector<dl_packet> p = select_packets();
    p.erase(p.begin(), p.begin() + std::ptrdiff_t(before));
    EXPECT_EQ(select_models(p, 860, 893), (std::vector<int32_t>{893, 880, 868}));
    EXPECT_FALSE(select_models(p, 912, 913).empty());  // object 0 at least
    std::vector<sprite_made> made = sprites_made();
    ASSERT_EQ(made.size(), 2u);
    for (int k = 0; k < 2; k++) {
        EXPECT_EQ(made[k].tile, 481 + k) << k;
        EXPECT_EQ(made[k].x, 64) << k;
        EXPECT_EQ(made[k].y, k == 0 ? 144 : 368) << k;
    }
}

// The map clears the text layer once more on its frame 3, and on no other.
TEST(CourseSelectMap, TextClearedAgainOnFrameThreeOnly) {
    select_setting s;
    s.game_mode = 1;
    s.continues = 1;
    select_enter(s);
    screen_frame();
    for (int32_t f = 1; f <= 5; f++) {
        ASSERT_EQ(w_cell(W_SELECT_FRAMES), f);
        text_print_hex(2, 2, 1, 7, 0);
        course_map_draw();
        EXPECT_EQ(screen_text_cell(2, 2) == TEXT_BLANK_CELL, f == 3) << f;
    }
}

// The fade after a continue clears what the screen before left in the text layer and
// starts the map's frames, its animation and the fog over.
TEST(CourseSelectMap, TheFadeAfterAContinueClearsTheTextAndStartsTheMapOver) {
    select_setting s;
    s.game_mode = 1;
    s.continues = 1;
    select_enter(s);
    text_print_hex(2, 2, 1, 7, 0);
    w_word_set(W_FOG_ENABLE, 1);
    w_cell_set(W_SELECT_ANIM, 5);
    w_cell_set(W_SELECT_FRAMES, 9);
    course_select_fade();
    EXPECT_EQ(screen_text_cell(2, 2), TEXT_BLANK_CELL);
    EXPECT_EQ(w_word(W_FOG_ENABLE), 0);
    EXPECT_EQ(w_cell(W_SELECT_ANIM), 0);
    EXPECT_EQ(w_cell(W_SELECT_FRAMES), 0);
}

// A moving object is drawn where it will be n frames on along its heading: heading 0
// moves it down the map by n - 1 world units (the sine's 0x7FFF), seen once they carry
// it over a map step (256 units at scale 256).
TEST(CourseSelectMap, MovingObjectsAreDrawnAheadAlongTheirHeading) {
    map_with_object_zero();
    const course_map_frame frame = {0, 0, 900, 256, 1000, -1000, 1000, -1000};
    w_cell_set(W_BALLOON_COUNT, 0);  // the object alone
    w_cell_set(moving_object(0) + MO_STATUS, 0);
    w_cell_set(moving_object(0) + MO_HEADING, 0);
    w_cell_set(moving_object(0) + MO_POSITION + 8, 3 * 256 - 4);
    const int32_t rows[][2] = {{0, 2}, {4, 2}, {5, 3}, {64, 3}};
    for (const auto& r : rows) {
        size_t before = select_models(select_packets(), 912, 913).size();
        course_map_objects(frame, r[0]);
        std::vector<dl_packet> p = select_packets();
        ASSERT_EQ(select_models(p, 912, 913).size() - before, 1u) << r[0];
        EXPECT_EQ(p.back().y, r[1]) << r[0];
        EXPECT_EQ(p.back().x, 0) << r[0];
    }
}

// A map point of value above 0 is the plain balloon; one of value 0 or below blinks: the
// blink model on frames with tick bits 0x18 set.
TEST(CourseSelectMap, PointsOfNoValueBlink) {
    struct row {
        int32_t value;
        uint32_t tick;
        int32_t model;
    };
    const row rows[] = {
        {1, 0x18, 912},  {0, 0x18, 913},  {-1, 0x18, 913}, {0, 0x08, 913}, {0, 0x10, 913},
        {0, 0x00, 912},  {0, 0x27, 912},  {-1, 0x07, 912}, {5, 0x08, 912},
    };
    course_map_frame frame = map_with_object_zero();
    for (const row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.value << " tick " << r.tick);
        w_cell_set(W_FRAME_TICK, int32_t(r.tick));
        w_cell_set(moving_object(0) + MO_VALUE, r.value);
        // The object's models beyond the balloons': the same frame drawn with the object
        // standing and gone.
        for (int32_t model : {912, 913})
            EXPECT_EQ(map_models_drawn(frame, 0, model, model) - map_models_drawn(frame, -1, model, model),
                      model == r.model ? 1u : 0u)
                << model;
    }
}

// A map point is drawn only inside its frame's bounds, the bounds themselves included;
// the point is the origin plus the scaled world position.
TEST(CourseSelectMap, PointsOnTheFramesBoundsAreDrawnAndBeyondThemNot) {
    struct row {
        int32_t px, pz;
        bool drawn;
    };
    const row rows[] = {
        {-101, 0, false}, {-100, 0, true}, {-99, 0, true}, {99, 0, true},  {100, 0, true},  {101, 0, false},
        {0, -51, false},  {0, -50, true},  {0, -49, true}, {0, 49, true},  {0, 50, true},   {0, 51, false},
        {0, 0, true},     {-101, 51, false},
    };
    select_setting s;
    s.game_mode = 1;
    select_enter(s);
    screen_frame();
    // Origin (20, -10) at scale 256, one to one: the point (px, pz) falls on (20 + px, pz - 10).
    const course_map_frame frame = {20, -10, 900, 256, 120, -80, 40, -60};
    for (const row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.px << " " << r.pz);
        size_t before = select_models(select_packets(), 912, 912).size();
        course_map_plot(frame, r.px, r.pz, 912);
        std::vector<dl_packet> after = select_packets();
        ASSERT_EQ(select_models(after, 912, 912).size() - before, r.drawn ? 1u : 0u);
        if (r.drawn) {
            EXPECT_EQ(after.back().x, 20 + r.px);
            EXPECT_EQ(after.back().y, -10 + r.pz);
            EXPECT_EQ(after.back().z, 900);
        }
    }
}

TEST(CourseSelectPicture, CursorScreen) {
    select_setting s;
    select_enter(s);
    screen_frames(20);
    select_turn(HANDLE_LOW);
    EXPECT_EQ(screen_text_cell(19, 28), cell_word(5, 320));  // the hint
    EXPECT_NE(screen_text_cell(33, 9), TEXT_BLANK_CELL);  // the course name animation
    EXPECT_EQ(select_golden_check(__FILE__, "course_select_cursor"), "");
}

TEST(CourseSelectPicture, FinalCourseCard) {
    select_setting s;
    s.game_mode = 1;
    s.courses_left = 0x8;
    select_enter(s);
    screen_frames(30);
    EXPECT_EQ(select_golden_check(__FILE__, "course_select_final"), "");
}

}  // namespace
