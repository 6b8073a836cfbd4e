// The debug pages by their text cells and packets: the hexadecimal dumps, the course
// menu's letters, its cursor and its two choices.
#include "board/game_state_ram.h"
#include "board/inputs.h"
#include "board/palette_mixer.h"
#include "board/text_print.h"
#include "game/flow/debug_pages.h"
#include "tests/game/services/emitter_fixture.h"
#include "tests/support/test_files.h"

#include <string>
#include <vector>

namespace {

// The packet of a menu letter's model.
words_t letter(int32_t model, int32_t x, int32_t y, int32_t depth) {
    return words_t{0x8002, 0, model, x, y, depth, 0, 0x7FFF, 0, 0x7FFF, 0, 0x7FFF, 0};
}

class DebugPages : public EmitterTest {
protected:
    uint16_t cell(int column, int row) {
        uint32_t at = uint32_t(row * 64 + column) * 2;
        return uint16_t(textram[at] << 8 | textram[at + 1]);
    }
    // Decrease / increase through the handle's repeat word.
    void turn(bool decrease, bool increase) {
        uint32_t handle = (decrease ? DIR_TURN_HIGH : 0) | (increase ? DIR_TURN_LOW : 0);
        w_cell_set(W_DIRECTION_REPEAT, int32_t(handle << 16));
        w_cell_set(W_SWITCH_PORT0 + SP_REPEAT, 0);
    }
    // Start held on the course line: the game starts on the 32nd step, not before.
    void start_held_until_the_game_starts(const char* const* modes, const char* const* courses) {
        turn(false, false);
        w_cell_set(W_START_EDGE, 1);
        for (int i = 0; i < 31; i++) {
            EXPECT_NE(wram_long(W_GAME_STATE), 4) << i;
            test_menu_step(modes, courses);
        }
        EXPECT_EQ(wram_long(W_GAME_STATE), 4);
    }
};

TEST_F(DebugPages, PrintTheirWordsInHex) {
    wram_long_set(W_CAMERA_CELL, 0x3A);
    wram_long_set(W_PLAYER_Z, -2);
    debug_values_print();
    EXPECT_EQ(cell(DEBUG_VALUE_COLUMN + 6, 5), 0x3);
    EXPECT_EQ(cell(DEBUG_VALUE_COLUMN + 7, 5), 0xA);
    EXPECT_EQ(cell(DEBUG_VALUE_COLUMN + 7, 16), 0xE);
    debug_position_print();
    EXPECT_EQ(cell(DEBUG_VALUE_COLUMN + 7, 12), 0x8);  // camera x 1000 = 0x3E8
    w_cell_set(W_SWITCH_PORT0 + SP_PRESSED, 0x5C);
    debug_switches_print();
    EXPECT_EQ(cell(DEBUG_VALUE_COLUMN + 6, 8), 0x5);
}

TEST_F(DebugPages, MenuLettersAreCentredModelsOnTheirLines) {
    const char* const lines[2] = {"AB", "1 z"};
    menu_text_draw(0, 2, lines);
    EXPECT_EQ(written(), letter(1000, -65, 180, 1250) + letter(1001, 65, 180, 1250) +
                             letter(1027, -130, -20, 1450) + letter(1025, 130, -20, 1450));
    // The first and last character of each range.
    cursor_at(PACKETS0);
    const char* const ends[1] = {"a09Z"};
    menu_text_draw(0, 1, ends);
    EXPECT_EQ(written(), letter(1000, -195, 180, 1250) + letter(1026, -65, 180, 1250) +
                             letter(1035, 65, 180, 1250) + letter(1025, 195, 180, 1250));
}

// The character viewer's set-up: block 0 from tile 288 and its colours in bank 0.
TEST_F(DebugPages, CharacterViewerLoadsBlockZeroAndPaletteBankZero) {
    uint8_t* tile = program_rom + BLOCK_TILE_DATA;  // block 0's one tile, marked
    for (uint32_t i = 0; i < 128; i++) tile[i] = uint8_t(i + 1);
    cgram_viewer_setup();
    EXPECT_EQ(std::vector<uint8_t>(CGRAM + 128 * 288, CGRAM + 128 * 289), std::vector<uint8_t>(tile, tile + 128));
    const uint8_t* colours = program_rom + ROM_COLOUR_SETS;
    int lit = 0;
    for (uint32_t j = 0; j < 16; j++) {
        EXPECT_EQ(palette_ram[0x7F00 + j], colours[4 * j + 1]) << j;
        EXPECT_EQ(palette_ram[0x8000 + 0x7F00 + j], colours[4 * j + 2]) << j;
        EXPECT_EQ(palette_ram[0x10000 + 0x7F00 + j], colours[4 * j + 3]) << j;
        lit += colours[4 * j + 1] != 0;
    }
    EXPECT_GT(lit, 0) << "colour set 0 is not blank in the synthetic ROM";
}

// The first five steps print their phase, selection and frame count; the later ones
// print nothing.
TEST_F(DebugPages, CourseMenuTracesItsFirstFiveSteps) {
    const char* const modes[2] = {"A", "B"};
    const char* const courses[4] = {"C", "D", "E", "F"};
    course_menu = {1, 0, 0, 0, 0};
    turn(false, true);
    testing::internal::CaptureStdout();
    for (int i = 0; i < 8; i++) test_menu_step(modes, courses);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "  [MENU] step phase=1 sel=0 frame=0 lock=0\n"
                                                      "  [MENU] step phase=2 sel=0 frame=0 lock=0\n"
                                                      "  [MENU] step phase=2 sel=1 frame=1 lock=0\n"
                                                      "  [MENU] step phase=2 sel=0 frame=2 lock=0\n"
                                                      "  [MENU] step phase=2 sel=1 frame=3 lock=0\n");
}

TEST_F(DebugPages, CourseMenuStartsTheChosenCourse) {
    const char* const modes[2] = {"A", "B"};
    const char* const courses[4] = {"C", "D", "E", "F"};
    course_menu = {1, 0, 0, 0, 0};
    testing::internal::CaptureStdout();
    test_menu_step(modes, courses);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "  [MENU] step phase=1 sel=0 frame=0 lock=0\n");
    EXPECT_EQ(course_menu.phase, 2);

    // The lines are drawn before the turn moves the cursor: the chosen line nearer.
    turn(false, true);  // the second mode line
    test_menu_step(modes, courses);
    EXPECT_EQ(written(), letter(1000, 0, 180, 1250) + letter(1001, 0, -20, 1450));
    turn(false, false);
    w_cell_set(W_START_EDGE, 1);
    testing::internal::CaptureStdout();
    for (int i = 0; i < 31; i++) test_menu_step(modes, courses);
    testing::internal::GetCapturedStdout();
    w_cell_set(W_START_EDGE, 0);
    EXPECT_EQ(course_menu.phase, 3);
    test_menu_step(modes, courses);
    EXPECT_EQ(course_menu.phase, 4);

    turn(true, false);  // from course 0 back round to course 3
    cursor_at(PACKETS0);
    test_menu_step(modes, courses);
    EXPECT_EQ(written(), letter(1002, 0, 380, 1250) + letter(1003, 0, 180, 1450) + letter(1004, 0, -20, 1450) +
                             letter(1005, 0, -220, 1450));
    start_held_until_the_game_starts(modes, courses);
    EXPECT_EQ(wram_long(W_COURSE_NUMBER), 3);
}

// The first mode line starts course 0 whatever course was set.
TEST_F(DebugPages, CourseMenuFirstModeStartsCourseZero) {
    const char* const modes[2] = {"A", "B"};
    const char* const courses[4] = {"C", "D", "E", "F"};
    wram_long_set(W_COURSE_NUMBER, 2);
    course_menu = {2, 0, 0, 0, 5};  // the five traced calls done: nothing printed
    start_held_until_the_game_starts(modes, courses);
    EXPECT_EQ(wram_long(W_COURSE_NUMBER), 0);
    EXPECT_EQ(course_menu.phase, 2);
}

// Phase 3 preselects the course SKYVOLTA_TEST_MENU_PICK names when it is 0..3 and the
// first course otherwise; it is read once per process, so each value runs in a child.
TEST_F(DebugPages, CoursePickPreselectsOnlyTheFourCourses) {
    const struct {
        const char* env;
        int selection;
    } rows[] = {
        {"", 0}, {"SKYVOLTA_TEST_MENU_PICK=0", 0}, {"SKYVOLTA_TEST_MENU_PICK=1", 1}, {"SKYVOLTA_TEST_MENU_PICK=3", 3},
        {"SKYVOLTA_TEST_MENU_PICK=4", 0}, {"SKYVOLTA_TEST_MENU_PICK=-1", 0}, {"SKYVOLTA_TEST_MENU_PICK=x", 0},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.env);
        std::string out;
        ASSERT_EQ(test_child_run(r.env, "DebugPages.CoursePickChild", &out), 0) << out;
        EXPECT_EQ(count_of(out, "phase=4 selection=" + std::to_string(r.selection) + "\n"), 1) << out;
    }
}

TEST_F(DebugPages, CoursePickChild) {
    if (!test_child()) GTEST_SKIP() << "run by DebugPages.CoursePickPreselectsOnlyTheFourCourses";
    const char* const modes[2] = {"A", "B"};
    const char* const courses[4] = {"C", "D", "E", "F"};
    course_menu = {3, 2, 0, 0, 5};
    test_menu_step(modes, courses);
    printf("phase=%d selection=%d\n", course_menu.phase, course_menu.selection);
    fflush(stdout);
}

TEST_F(DebugPages, MenuCursorWrapsBothWays) {
    struct row {
        int count, from;
        bool decrease, increase;
        int to;
    };
    const row rows[] = {
        {4, 0, true, false, 3}, {4, 1, true, false, 0}, {4, 3, false, true, 0}, {4, 2, false, true, 3},
        {4, 2, false, false, 2}, {1, 0, false, true, 0}, {0, 2, false, true, 2}, {0, 2, true, false, 2},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.count << " from " << r.from << (r.decrease ? " down" : " up"));
        course_menu.selection = r.from;
        turn(r.decrease, r.increase);
        menu_cursor_step(r.count);
        EXPECT_EQ(course_menu.selection, r.to);
    }
}

}  // namespace
