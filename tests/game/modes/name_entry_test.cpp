// The name entry in the screen harness: the set-up's decision, the cursor on its grid,
// the back and end cells, three letters, the skip button, the store into the rankings
// and the scores file, and SKYVOLTA_TEST_NAME's test drive.
#include "game/modes/name_entry.h"

#include "board/board_memory.h"
#include "board/dspram.h"
#include "board/inputs.h"
#include "board/palette_mixer.h"
#include "board/rankings.h"
#include "board/scores_file.h"
#include "board/wram.h"
#include "board/wram_cell.h"
#include "game/modes/name_entry_ram.h"
#include "game/modes/test_env.h"
#include "game/services/sound_commands.h"
#include "game/services/sound_tables.h"
#include "tests/support/screen_harness.h"
#include "tests/support/sprite_calls.h"
#include "tests/support/synth_rom_tables.h"
#include "tests/support/test_files.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr int16_t HANDLE_LOW = 192, HANDLE_HIGH = 830;
const screen_input RIGHT = {0, 0, HANDLE_LOW, 511, 0};
const screen_input LEFT = {0, 0, HANDLE_HIGH, 511, 0};
const screen_input UP = {0, 0, 511, HANDLE_HIGH, 0};
const screen_input DOWN = {0, 0, 511, HANDLE_LOW, 0};

class NameEntry : public testing::Test {
protected:
    void TearDown() override {
        unsetenv("SKYVOLTA_TEST_NAME");
        test_env_init();
    }
    // Top state 3, sub-state 16 in the given mode on course 0, then the set-up's frame.
    static void enter(int mode, int32_t total, int32_t time_score = 0) {
        screen_start();
        screen_handle_centred();
        w_cell_set(W_GAME_STATE, 3);
        w_cell_set(W_GAME_SUB_STATE, 16);
        w_cell_set(W_COURSE_NUMBER, 0);
        w_write16(WRAM_BASE + W_GAME_MODE, uint32_t(mode));
        w_cell_set(W_ENDING_TOTAL, total);
        w_cell_set(W_TIME_SCORE, time_score);
        w_cell_set(W_ARMED_FLAG, 1);  // as the game before may leave them
        w_cell_set(W_FADE_FLAGS, 0);
        w_cell_set(W_FADE_AMOUNT, 99);
        w_cell_set(W_CAMERA_X, 0x12345);
        w_cell_set(W_CAMERA_Y, -0x4567);
        w_word_set(W_NAME_SLOT, 2);
        w_cell_set(W_NAME_SCROLL_X, 300);
        w_cell_set(W_NAME_SCROLL_Y, 300);
        for (uint32_t i = 0; i < 3; i++) w_word_set(W_NAME_LETTER_ANIM + 2 * i, -1024);
        for (uint32_t c = 0; c < 3; c++) mixer_registers[MIX_FOG_COLOUR + c] = 9;
        textram[2 * 64 * 5 + 2 * 7 + 1] = 'A';
        slot_command_set(20, 0x8000);
        w_word_set(W_NAME_ROW, 2);
        w_word_set(W_NAME_COLUMN, 5);
        w_word_set(W_NAME_CELL, 2 * NAME_GRID_COLUMNS + 5);
        fade_colour_set(0x40);
        mixer_colour_set(0x20, 0x30, 0x40);
        for (uint32_t buffer = 0; buffer < 2; buffer++) dsp_word_set(view_word(buffer, 5, 20), 77);
        wram_export();
        screen_frame();
    }
    // Word w of view block `block` of display-list buffer `buffer`, in DSP RAM words.
    static uint32_t view_word(uint32_t buffer, uint32_t block, uint32_t w) {
        return (0x10000 + 0x8000 * buffer + 128 * block) / 4 + w;
    }
    // The cursor put on a cell, as if moved there.
    static void cursor_to(int cell) {
        w_word_set(W_NAME_ROW, cell / NAME_GRID_COLUMNS);
        w_word_set(W_NAME_COLUMN, cell % NAME_GRID_COLUMNS);
        w_word_set(W_NAME_CELL, cell);
        wram_export();
    }
    static void press_on(int cell) {
        cursor_to(cell);
        screen_press(START_HELD);
    }
    static int slot() { return w_word(W_NAME_SLOT); }
    static int timer() { return w_word(W_NAME_TIMER); }
    static std::vector<int> initials() {
        return {w_cell_byte(W_NAME_INITIALS), w_cell_byte(W_NAME_INITIALS + 1), w_cell_byte(W_NAME_INITIALS + 2)};
    }
    // The value and initials of entry k of ranking table t.
    static int32_t ranked_value(int t, int k) { return w_cell(uint32_t(ranking_entry_cell(t, k))); }
    static std::vector<int> ranked_initials(int t, int k) {
        uint32_t at = uint32_t(ranking_entry_cell(t, k));
        return {w_cell_byte(at + 4), w_cell_byte(at + 5), w_cell_byte(at + 6)};
    }
};

TEST_F(NameEntry, SetUpShowsTheGridWithNothingChosen) {
    enter(1, 2345);
    EXPECT_EQ(screen_sub_state(), 17);
    EXPECT_EQ(initials(), (std::vector<int>{49, 49, 49}));
    EXPECT_EQ(timer(), 1799);  // the first frame ran in the set-up's
    EXPECT_EQ(w_cell(W_ARMED_FLAG), 0);
    EXPECT_EQ(w_word(W_NAME_ROW), 0);  // the cursor starts on the first cell
    EXPECT_EQ(w_word(W_NAME_COLUMN), 0);
    EXPECT_EQ(w_word(W_NAME_CELL), 0);
    EXPECT_EQ(slot(), 0);
    EXPECT_EQ(w_cell(W_NAME_SCROLL_X), -250);  // on the first cell's place
    EXPECT_EQ(w_cell(W_NAME_SCROLL_Y), -43);
    for (uint32_t i = 0; i < 3; i++) EXPECT_EQ(w_word(W_NAME_LETTER_ANIM + 2 * i), 0x4000) << "letter " << i;
    EXPECT_EQ(w_cell(W_FADE_FLAGS), 3);
    EXPECT_EQ(w_cell(W_FADE_AMOUNT), 0);
    EXPECT_EQ(w_cell(W_CAMERA_X), 0);
    EXPECT_EQ(w_cell(W_CAMERA_Y), 0);
    for (uint32_t c = 0; c < 3; c++) {
        EXPECT_EQ(w_cell(W_FADE_RED + 2 * c), 0) << "fade colour " << c;
        EXPECT_EQ(mixer_registers[MIX_BACKGROUND + c], 0) << "background " << c;
        EXPECT_EQ(mixer_registers[MIX_FOG_COLOUR + c], 0) << "fog colour " << c;
    }
    EXPECT_EQ(screen_text_row(5), std::string(64, ' '));
    uint32_t command = 0;
    ASSERT_TRUE(slot_command(20, &command));
    EXPECT_EQ(command & 0x8000, 0u);  // the upper slots stopped
    sound_record music;
    ASSERT_TRUE(sound_record_read(65, &music));
    ASSERT_TRUE(slot_command(music.slot, &command));
    EXPECT_NE(command & 0x4000, 0u);  // the entry's music
    // Both buffers' view blocks are written afresh: block 5's number word is 7 - 5 again.
    for (uint32_t buffer = 0; buffer < 2; buffer++) EXPECT_EQ(dsp_word(view_word(buffer, 5, 20)), 2) << buffer;
    const int digits[5] = {5, 4, 3, 2, 10};
    for (uint32_t k = 0; k < 5; k++) EXPECT_EQ(w_word(W_SCORE_DIGITS + 2 * k), digits[k]) << k;
}

// Game mode 0 enters only for places 1 to 3 or no place; otherwise the score goes in
// without initials and the game over follows in the same frame.
TEST_F(NameEntry, SingleCourseEntersOnlyForTheTopThree) {
    struct row {
        int32_t total;
        int sub_state;
    };
    // Course table 0: 1700, 1650, ... 750.
    const row rows[] = {{1800, 17}, {1660, 17}, {1620, 17}, {1580, 11}, {1000, 11}, {700, 17}};
    for (const row& r : rows) {
        enter(0, r.total);
        EXPECT_EQ(screen_sub_state(), r.sub_state) << r.total;
        if (r.sub_state == 11) {
            int place = 0;
            for (int k = 0; k < 20; k++)
                if (ranked_value(0, k) == r.total) place = k + 1;
            ASSERT_GT(place, 3) << r.total;
            EXPECT_EQ(ranked_initials(0, place - 1), (std::vector<int>{0, 0, 0})) << r.total;
            for (uint32_t buffer = 0; buffer < 2; buffer++)
                EXPECT_EQ(dsp_word(view_word(buffer, 5, 20)), 2) << r.total << " buffer " << buffer;
        }
    }
}

struct move_case {
    int from;
    screen_input direction;
    int to;
};

// The shared ROM set's move sound (88) has no slot: slot 24 and no hold here, so that
// its plays show in the slot's command word.
void move_sound_slot_give() {
    const uint32_t record = SOUND_TABLE + 12 * 88;
    const uint8_t fields[8] = {0, 24, 0x01, 0x58, 0xFF, 0x7F, 0, 0};  // slot, command, parameter slot, hold
    for (uint32_t b = 0; b < 8; b++) program_rom[record + b] = fields[b];
}

// Whether sound `id` starts in the frame run with `input`: its slot's command word is
// cleared before the frame, so only a play of this frame sets the play bit.
bool sound_starts_in_frame(int32_t id, const screen_input& input = {}) {
    sound_record sound;
    if (!sound_record_read(id, &sound)) {
        ADD_FAILURE() << "sound " << id << " has no record";
        return false;
    }
    slot_command_set(sound.slot, 0);
    screen_frame(input);
    uint32_t command = 0;
    EXPECT_TRUE(slot_command(sound.slot, &command));
    return (command & 0x4000) != 0;
}

// A move plays the move sound in its frame; a push against the edge does not.
TEST_F(NameEntry, TheGridDoesNotWrap) {
    const move_case cases[] = {
        {0, UP, 0},   {0, LEFT, 0},   {12, RIGHT, 12}, {39, DOWN, 39}, {51, RIGHT, 51},
        {0, DOWN, 13}, {0, RIGHT, 1}, {14, UP, 1},     {14, LEFT, 13}, {38, DOWN, 51},
    };
    for (const move_case& c : cases) {
        enter(1, 1000);
        cursor_to(c.from);
        move_sound_slot_give();
        EXPECT_EQ(sound_starts_in_frame(88, c.direction), c.to != c.from) << c.from;
        screen_frame();
        EXPECT_EQ(w_word(W_NAME_CELL), c.to) << c.from;
        EXPECT_EQ(slot(), 0);
    }
}

TEST_F(NameEntry, BackOnTheFirstSlotStaysThere) {
    enter(1, 1000);
    press_on(NAME_CELL_BACK);
    EXPECT_EQ(slot(), 0);
    press_on(5);
    press_on(NAME_CELL_BACK);
    EXPECT_EQ(slot(), 0);
    EXPECT_EQ(initials()[0], 5);  // going back leaves the letter until it is replaced
    press_on(7);
    EXPECT_EQ(initials()[0], 7);
    EXPECT_EQ(slot(), 1);
}

// A press on a letter, back or end plays the press sound (41) in its frame; a frame
// without Start does not.
TEST_F(NameEntry, PressesPlayThePressSound) {
    struct row {
        const char* name;
        int from;
        screen_input input;
        bool played;
    };
    const row rows[] = {
        {"letter", 5, START_HELD, true},          {"back", NAME_CELL_BACK, START_HELD, true},
        {"end", NAME_CELL_END, START_HELD, true}, {"handle right", 0, RIGHT, false},
        {"nothing", 7, screen_input{}, false},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        enter(1, 1000);
        cursor_to(r.from);
        EXPECT_EQ(sound_starts_in_frame(41, r.input), r.played);
    }
}

// Three letters: input stops at once, the entry ends 150 frames later with the letters
// in the multi-stage table, the score table and the scores file.
TEST_F(NameEntry, ThreeLettersAreStoredAndSaved) {
    enter(1, 1750);
    press_on(3);
    press_on(14);
    press_on(25);
    EXPECT_EQ(slot(), 3);
    EXPECT_EQ(timer(), 148);  // 150 set by the press; its frame and the release counted
    press_on(7);
    EXPECT_EQ(initials(), (std::vector<int>{3, 14, 25}));
    screen_frames(146);
    EXPECT_EQ(screen_sub_state(), 17);
    screen_frame();
    EXPECT_EQ(screen_sub_state(), 10);
    EXPECT_EQ(uint32_t(w_cell(W_NAME_SCORE)), 0x7F000000u + 1750);
    EXPECT_EQ(ranked_value(3, 0) & 0xFFFFFF, 1750);
    EXPECT_EQ(ranked_initials(3, 0), (std::vector<int>{3, 14, 25}));
    int head = w_cell_byte(W_SCORE_HEAD);
    ASSERT_LT(head, 10);
    EXPECT_EQ(w_cell(W_SCORE_TABLE + 8 * uint32_t(head)) & 0xFFFFFF, 1750);

    std::vector<uint8_t> file = file_read(scores_path());
    ASSERT_EQ(file.size(), SCORES_FILE_SIZE);
    const uint8_t* record = &file[8 + 8 * size_t(head)];
    EXPECT_EQ(record[3] | record[2] << 8, 1750);
    EXPECT_EQ(record[4], 3);
    EXPECT_EQ(record[5], 14);
    EXPECT_EQ(record[6], 25);
}

// A typed letter drops 512 a frame from 0xC000; the frame that brings it to 0 plays the
// landing sound, and no other frame does.
TEST_F(NameEntry, TypedLetterLandsWithItsSoundOnce) {
    enter(1, 1000);
    press_on(5);
    std::vector<int32_t> landed;  // the letter's word before each frame that played the sound
    for (int f = 0; f < 60; f++) {
        int32_t u = w_word(W_NAME_LETTER_ANIM);
        if (sound_starts_in_frame(40)) landed.push_back(u);
    }
    EXPECT_EQ(landed, std::vector<int32_t>{-512});
    EXPECT_EQ(w_word(W_NAME_LETTER_ANIM), 0);
}

// A letter taken back while it still drops in climbs 64 a frame, through the top of
// its swing, to rest at 0x4000; a typed one drops 512 a frame.
TEST_F(NameEntry, LetterTakenBackWhileDroppingClimbsToRest) {
    auto letter = [] { return w_word(W_NAME_LETTER_ANIM); };
    enter(1, 1000);
    press_on(5);
    int32_t typed = letter();
    screen_frame();
    EXPECT_EQ(letter(), typed + 512);
    press_on(NAME_CELL_BACK);
    ASSERT_EQ(slot(), 0);
    ASSERT_LT(letter(), -64);
    std::vector<int32_t> steps;
    for (int32_t u = letter(), frame = 0; frame < 600; frame++) {
        screen_frame();
        steps.push_back(letter() - u);
        u = letter();
    }
    EXPECT_EQ(letter(), 0x4000);
    size_t climbing = size_t(std::find(steps.begin(), steps.end(), 0) - steps.begin());
    EXPECT_GT(climbing, 256u);  // through 0 to the top
    EXPECT_EQ(std::vector<int32_t>(steps.begin(), steps.begin() + climbing), std::vector<int32_t>(climbing, 64));
    EXPECT_EQ(std::vector<int32_t>(steps.begin() + climbing, steps.end()),
              std::vector<int32_t>(steps.size() - climbing, 0));
}

// The end cell ends the input; the timer display then slides out 8 a frame up to 256,
// and not before (the set-up starts it home whatever an earlier entry left).
TEST_F(NameEntry, EndCellWithNoLettersStoresNotChosen) {
    enter(1, 1750);
    w_cell_set(W_NAME_SLIDE, 40);
    w_cell_set(W_GAME_SUB_STATE, 16);
    wram_export();
    screen_frame();
    EXPECT_EQ(w_cell(W_NAME_SLIDE), 0);
    screen_frame();
    EXPECT_EQ(w_cell(W_NAME_SLIDE), 0);
    press_on(NAME_CELL_END);
    EXPECT_EQ(slot(), 3);
    EXPECT_EQ(timer(), 118);
    EXPECT_EQ(w_cell(W_NAME_SLIDE), 16);  // the press's frame and the release's
    screen_frames(29);
    EXPECT_EQ(w_cell(W_NAME_SLIDE), 248);
    screen_frame();
    EXPECT_EQ(w_cell(W_NAME_SLIDE), 256);
    screen_frame();
    EXPECT_EQ(w_cell(W_NAME_SLIDE), 256);
    screen_frames(119 - 31);
    EXPECT_EQ(screen_sub_state(), 10);
    EXPECT_EQ(ranked_initials(3, 0), (std::vector<int>{49, 49, 49}));
}

// The test drive's default handle hook writes the board's handle words: a turn toward
// the target's column first, then a pitch toward its row.
TEST_F(NameEntry, TestDriveWritesTheHandleWords) {
    const struct {
        const char* name;
        int from_cell;
        int32_t turn, pitch;
    } rows[] = {{"3", 0, HANDLE_LOW, 511}, {"16", 3, 511, HANDLE_LOW}, {"3", 16, 511, HANDLE_HIGH}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        setenv("SKYVOLTA_TEST_NAME", r.name, 1);
        test_env_init();
        enter(1, 1750);
        bool seen = false;
        for (int f = 0; f < 60 && !seen; f++) {
            cursor_to(r.from_cell);
            screen_frame();
            seen = w_cell(W_HANDLE_TURN) == r.turn && w_cell(W_HANDLE_PITCH) == r.pitch;
        }
        EXPECT_TRUE(seen);
    }
}

// Past its first 40 frames the test drive steers on three frames of every ten (the
// cursor held off its target here, so it never presses).
TEST_F(NameEntry, TestDriveSteersOnThreeFramesOfEveryTen) {
    setenv("SKYVOLTA_TEST_NAME", "3", 1);
    test_env_init();
    enter(1, 1750);
    int steered = 0;
    for (int f = 0; f < 100; f++) {
        cursor_to(0);
        screen_frame();
        if (f >= 50 && w_cell(W_HANDLE_TURN) == HANDLE_LOW) steered++;
    }
    EXPECT_EQ(steered, 15);
    EXPECT_EQ(w_word(W_NAME_SLOT), 0);
}

// The grid scrolls a quarter of the way (toward zero) to the cursor's cell each frame,
// 1 once a quarter is less than 1, and stays once there. Cell c's place: x is
// (c % 13) * 42 - 250, y is -(c / 13) * 42 - 43. The scroll goes out in words 24 to 30
// of the current buffer's view block 1, and the block's last word is left alone; the
// cursor sprite (tile 460) sits at (x + 271, 200 - y).
TEST_F(NameEntry, GridScrollEasesTowardTheCursorsCell) {
    struct row {
        int cell;
        int32_t x, y, next_x, next_y;
    };
    const row rows[] = {
        {0, -250, -43, -250, -43}, {1, -250, -43, -240, -43}, {0, -200, -43, -212, -43},
        {14, -209, -84, -208, -85}, {14, -207, -90, -208, -89},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.cell << " " << r.x << " " << r.y);
        enter(1, 1000);
        w_cell_set(W_NAME_SCROLL_X, r.x);
        w_cell_set(W_NAME_SCROLL_Y, r.y);
        cursor_to(r.cell);
        const uint32_t buffer = dl_buffer_current();
        dsp_word_set(view_word(buffer, 1, 31), 77);
        sprites_clear();
        name_entry_run();
        bool cursor = false;
        for (const sprite_made& m : sprites_made()) cursor |= m.tile == 460 && m.x == r.next_x + 271 && m.y == 200 - r.next_y;
        EXPECT_TRUE(cursor);
        EXPECT_EQ(w_cell(W_NAME_SCROLL_X), r.next_x);
        EXPECT_EQ(w_cell(W_NAME_SCROLL_Y), r.next_y);
        const int32_t x = r.next_x, y = r.next_y;
        const int32_t words[8] = {25, 25, -x, 0, -y, x & 0xFFFF, y & 0xFFFF, 77};
        for (uint32_t k = 0; k < 8; k++) EXPECT_EQ(int32_t(dsp_word(view_word(buffer, 1, 24 + k))), words[k]) << k;
    }
}

// The time left stands each frame as the clock's two sprites (layer 5, priorities 720 and
// 721), the second 160 further in x and 16 in y than the first; the slide moves both back
// by its own amount on each axis.
TEST_F(NameEntry, TheTimeLeftShowsEachFrameAsTheClocksSprites) {
    int32_t x0 = 0, y0 = 0;
    for (int32_t slide : {0, 8}) {
        SCOPED_TRACE(slide);
        enter(1, 1000);
        w_cell_set(W_NAME_SLIDE, slide);
        sprites_clear();
        name_entry_run();
        std::vector<sprite_made> clock;
        for (const sprite_made& m : sprites_made())
            if (m.key == (5 << 21) + 720 || m.key == (5 << 21) + 721) clock.push_back(m);
        ASSERT_EQ(clock.size(), 2u);
        EXPECT_EQ(clock[1].x - clock[0].x, 160);
        EXPECT_EQ(clock[1].y - clock[0].y, 16);
        if (slide == 0) {
            x0 = clock[0].x;
            y0 = clock[0].y;
        }
        EXPECT_EQ(clock[0].x, x0 - slide);
        EXPECT_EQ(clock[0].y, y0 - slide);
    }
}

// The end cell unchooses the letters from the slot on and keeps those before it.
TEST_F(NameEntry, EndCellUnchoosesTheLettersFromTheSlotOn) {
    struct row {
        std::vector<int> typed;
        int backs;
        std::vector<int> stored;
    };
    const row rows[] = {
        {{5, 6}, 0, {5, 6, 49}}, {{5, 6}, 1, {5, 49, 49}}, {{5}, 1, {49, 49, 49}},
    };
    for (const row& r : rows) {
        enter(1, 1000);
        for (int cell : r.typed) press_on(cell);
        for (int k = 0; k < r.backs; k++) press_on(NAME_CELL_BACK);
        press_on(NAME_CELL_END);
        EXPECT_EQ(initials(), r.stored) << r.typed.size() << " " << r.backs;
    }
}

// The first initial's letter record (0x8002) among the words one run of the entry
// wrote: its priority and height; -1, 0 when none is found.
struct letter_put {
    int32_t prio, y;
    bool operator==(const letter_put&) const = default;
};
letter_put first_letter_put(const int32_t* from, const int32_t* to, int32_t model) {
    for (const int32_t* p = from; p + 13 <= to; p++)
        if (p[0] == 0x8002 && p[2] == model && p[3] == -83) return {p[1], p[4]};
    return {-1, 0};
}

// The first initial by its word u: dropping in (u < 0, at its place, priority 0) and
// swinging up (u > 0, priority 3, lower by u * u / 16384) toward rest at 0x4000. A typed
// letter drops 512 a frame and lands with the landing sound (40); one taken back climbs
// 64 a frame and stops that sound in its last 64 before 0; a typed one swinging snaps
// to 0. Three letters only are drawn.
TEST_F(NameEntry, FirstLetterByItsWord) {
    struct row {
        bool typed;
        int32_t u, next;
        letter_put put;
        bool landed, stopped;
    };
    const row rows[] = {
        {false, -128, -64, {0, 164}, false, false},      {false, -64, 0, {0, 164}, false, true},
        {false, 0, 64, {0, 164}, false, false},          {false, 64, 128, {3, 164}, false, false},
        {false, 0x3FC0, 0x4000, {3, -16092}, false, false}, {false, 0x4000, 0x4000, {3, -16220}, false, false},
        {true, -1024, -512, {0, 164}, false, false},     {true, -512, 0, {0, 164}, true, false},
        {true, 0x4000, 0, {3, -16220}, false, false},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.typed << " " << r.u);
        enter(1, 1000);
        cursor_to(NAME_CELL_BACK - 1);  // off the letters the rows use
        w_cell_set(W_NAME_INITIALS, 5);
        w_word_set(W_NAME_SLOT, r.typed ? 1 : 0);
        w_word_set(W_NAME_LETTER_ANIM, r.u);
        sound_record land;
        ASSERT_TRUE(sound_record_read(40, &land));
        slot_command_set(land.slot, 0x8000);
        wram_export();
        const int32_t* from = dl_cursor_get();
        name_entry_run();
        EXPECT_EQ(first_letter_put(from, dl_cursor_get(), int32_t(bus_read32(ROM_LETTER_MODELS + 4 * 5))), r.put);
        EXPECT_EQ(w_word(W_NAME_LETTER_ANIM), r.next);
        for (const int32_t* p = from; p + 13 <= dl_cursor_get(); p++)
            EXPECT_FALSE(p[0] == 0x8002 && p[3] == 3 * 83 - 83) << "a fourth letter";
        uint32_t command = 0;
        ASSERT_TRUE(slot_command(land.slot, &command));
        EXPECT_EQ((command & 0x4000) != 0, r.landed);
        if (!r.landed) {
            EXPECT_EQ((command & 0x8000) == 0, r.stopped);  // a play writes the whole word
        }
    }
}

// The end cell pulls every letter from the slot on back up (0xFC00); the press's frame
// then drops each, as typed, by its first 512.
TEST_F(NameEntry, EndCellPullsBackEveryLetterFromTheSlotOn) {
    enter(1, 1000);
    cursor_to(NAME_CELL_END);
    screen_frame(START_HELD);
    ASSERT_EQ(slot(), 3);
    for (uint32_t i = 0; i < 3; i++) EXPECT_EQ(w_word(W_NAME_LETTER_ANIM + 2 * i), -1024 + 512) << i;
}

// SKYVOLTA_STAGEDBG prints the score tables on the first entry of the run only, and
// nothing is printed without it; the entry's "already printed" mark lives for the whole
// process, so the case runs in a child of its own.
TEST_F(NameEntry, StageDebugPrintsTheTablesOnTheFirstEntryOnly) {
    std::string out;
    EXPECT_EQ(test_child_run("", "NameEntry.StageDebugChild", &out), 0) << out;
}

TEST_F(NameEntry, StageDebugChild) {
    if (!test_child()) GTEST_SKIP() << "run by NameEntry.StageDebugPrintsTheTablesOnTheFirstEntryOnly";
    const struct {
        bool debug, printed;
    } entries[] = {{false, false}, {true, true}, {true, false}};
    for (const auto& e : entries) {
        test_env.stage_debug = e.debug;
        testing::internal::CaptureStdout();
        enter(1, 1750);
        std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(out.find("TBL enter") != std::string::npos, e.printed) << out;
    }
}

// With the stage debug switch on, the stored entry is logged on a "[NAME]" line of its
// own: the score with its mark, then the score list from its head.
TEST_F(NameEntry, StageDebugLogsTheStoredEntryOnALineOfItsOwn) {
    enter(0, 1800, 1720);
    test_env.stage_debug = true;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    screen_frames(1800);
    std::string err = testing::internal::GetCapturedStderr();
    std::string out = testing::internal::GetCapturedStdout();
    ASSERT_EQ(screen_sub_state(), 10);
    EXPECT_NE(out.find("TBL leave"), std::string::npos) << out;  // the tables as stored
    size_t at = err.find("[NAME] ");
    ASSERT_NE(at, std::string::npos) << err;
    size_t end = err.find('\n', at);
    ASSERT_NE(end, std::string::npos) << err;
    const std::string line = err.substr(at, end - at);
    EXPECT_NE(line.find(" score=7F0006B8 "), std::string::npos) << err;
    // The list from its head names each of the ten records once.
    size_t list = line.find(':', line.find("story head "));
    ASSERT_NE(list, std::string::npos) << line;
    std::vector<int> seen(10, 0);
    for (size_t p = line.find(' ', list); p != std::string::npos; p = line.find(' ', p + 1)) {
        int index = atoi(line.c_str() + p + 1);
        if (index >= 0 && index < 10) seen[size_t(index)]++;
    }
    EXPECT_EQ(seen, std::vector<int>(10, 1)) << line;
}

TEST_F(NameEntry, UntouchedEntryEndsAfter1800FramesWithTheTimeScore) {
    enter(0, 1800, 1720);
    screen_frames(1799);
    EXPECT_EQ(screen_sub_state(), 17);
    EXPECT_EQ(slot(), 3);  // the last 150 frames take no input
    screen_frame();
    EXPECT_EQ(screen_sub_state(), 10);
    EXPECT_EQ(uint32_t(w_cell(W_NAME_SCORE)), 0x7F000000u + 1720);
    EXPECT_EQ(ranked_value(0, 0) & 0xFFFFFF, 1720);
}

// The stored score's top byte: the stage reached, 9 at most, in the multi-stage game with
// stage marks on; 0x7F otherwise (the single-course game stores its time score).
TEST_F(NameEntry, StoredScoreCarriesTheStageMarkUpToNine) {
    struct row {
        int mode;
        bool marks;
        int32_t stage;
        uint32_t score;
    };
    const row rows[] = {
        {1, true, 0, 0x00000000u + 1750}, {1, true, 8, 0x08000000u + 1750},  {1, true, 9, 0x09000000u + 1750},
        {1, true, 10, 0x09000000u + 1750}, {1, true, 0xFFFF, 0x09000000u + 1750}, {1, false, 5, 0x7F000000u + 1750},
        {0, true, 5, 0x7F000000u + 1720},
    };
    enter(1, 1750, 1720);
    for (const row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.mode << " " << r.marks << " " << r.stage);
        w_write16(WRAM_BASE + W_GAME_MODE, uint32_t(r.mode));
        w_write16(WA_OVERALL_BEST_ON, r.marks ? 1 : 0);
        w_word_set(W_STAGE_WORD, r.stage);
        w_cell_set(W_GAME_SUB_STATE, 17);
        w_word_set(W_NAME_TIMER, 0);
        wram_export();
        screen_frame();
        EXPECT_EQ(screen_sub_state(), 10);
        EXPECT_EQ(uint32_t(w_cell(W_NAME_SCORE)), r.score);
    }
}

// The store sets the start lamp's idle blink (pattern 0: lit on even ticks) and starts
// both display-list buffers afresh.
TEST_F(NameEntry, StoreSetsTheIdleLampAndFreshDisplayLists) {
    for (int32_t tick : {0, 1}) {
        SCOPED_TRACE(tick);
        enter(1, 1750);
        w_word_set(W_NAME_TIMER, 0);
        w_cell_set(W_FRAME_TICK, tick);
        commsram[0x7D2F] = uint8_t(SYNTH_LAMP_PATTERNS[0][tick] ? 0 : 2);
        for (uint32_t buffer = 0; buffer < 2; buffer++) dsp_word_set(view_word(buffer, 5, 20), 77);
        wram_export();
        name_entry_run();
        ASSERT_EQ(screen_sub_state(), 10);
        EXPECT_EQ((commsram[0x7D2F] & 2) != 0, SYNTH_LAMP_PATTERNS[0][tick] != 0);
        for (uint32_t buffer = 0; buffer < 2; buffer++) EXPECT_EQ(dsp_word(view_word(buffer, 5, 20)), 2) << buffer;
    }
}

// Input ends when the timer falls to 149, 150 frames before the store; the fade to black
// runs over the last 128 frames.
TEST_F(NameEntry, InputEndsAtTheLast150FramesAndTheFadeAtTheLast128) {
    enter(1, 1750);
    w_word_set(W_NAME_TIMER, 151);
    wram_export();
    screen_frame();
    EXPECT_EQ(timer(), 150);
    EXPECT_EQ(slot(), 0);
    screen_frame();
    EXPECT_EQ(timer(), 149);
    EXPECT_EQ(slot(), 3);
    struct row {
        int32_t before, fade;  // the timer the frame starts with, the fade it leaves
    };
    const row rows[] = {{129, 0}, {128, 0}, {127, 0}, {126, 2}, {1, 252}, {0, 254}};
    for (const row& r : rows) {
        w_word_set(W_NAME_TIMER, r.before);
        wram_export();
        screen_frame();
        EXPECT_EQ(w_cell(W_FADE_AMOUNT), r.fade) << r.before;
    }
    EXPECT_EQ(screen_sub_state(), 10);  // the frame with the timer at 0 stored the entry
}

// Random letter models: every initial's model is read inside the ROM whatever it holds.
TEST_F(NameEntry, RandomLetterModelsStayInsideTheImages) {
    enter(1, 1750);
    for (uint32_t a = ROM_LETTER_MODELS; a < ROM_LETTER_MODELS + 4 * 52; a++) program_rom[a] = uint8_t(a * 73 + 11);
    for (int cell : {0, 25, 48}) press_on(cell);
    screen_frames(160);
    EXPECT_EQ(screen_sub_state(), 11);
}

// The skip bit sits on a port no device answers: the cell is written here. The skip
// writes both buffers' view blocks afresh, the one the frame did not draw in too.
TEST_F(NameEntry, SkipButtonStoresNothing) {
    enter(1, 1750);
    press_on(4);
    std::vector<int32_t> before;
    for (int k = 0; k < 10; k++) before.push_back(ranked_value(3, k));
    const uint32_t other = dl_buffer_current() ^ 1;
    dsp_word_set(view_word(other, 0, 0), 0x7777);
    w_cell_set(W_SWITCH_PORT0 + SP_PRESSED, 0x100);
    name_entry_run();
    EXPECT_EQ(screen_sub_state(), 10);
    for (int k = 0; k < 10; k++) EXPECT_EQ(ranked_value(3, k), before[size_t(k)]) << k;
    EXPECT_NE(dsp_word(view_word(other, 0, 0)), 0x7777u);
}

// The handle readings the test drive asks for reach the next frame's inputs, then the
// handle springs back to the centre, as the host's input update lets it.
screen_input driven = {};
void drive_handle(int turn, int pitch) {
    driven.turn = int16_t(turn);
    driven.pitch = int16_t(pitch);
}

// The test drive's frame and step counts run from the start of the process, so their
// timing is checked in a child of its own: the first steer on the 41st entry frame
// (the set-up's is the first) and the next on step 2, a press only on step 0, and
// nothing once the given cells are typed.
TEST_F(NameEntry, TestDriveTimingFromTheStartOfTheRun) {
    std::string out;
    EXPECT_EQ(test_child_run("SKYVOLTA_TEST_NAME=3", "NameEntry.TestDriveTimingChild", &out), 0) << out;
}

int drive_hook_calls = 0;
void drive_hook_count(int, int) {
    drive_hook_calls++;
}

TEST_F(NameEntry, TestDriveTimingChild) {
    if (!test_child()) GTEST_SKIP() << "run by NameEntry.TestDriveTimingFromTheStartOfTheRun";
    test_env_init();
    void (*const host_hook)(int, int) = name_entry_analog_hook;
    name_entry_analog_hook = drive_hook_count;
    enter(1, 1750);  // entry frame 1
    std::vector<int> steered;
    for (int frame = 2; frame <= 46; frame++) {
        cursor_to(0);
        drive_hook_calls = 0;
        screen_frame();
        if (drive_hook_calls) steered.push_back(frame);
    }
    EXPECT_EQ(steered, (std::vector<int>{41, 42}));
    // On its cell from frame 47: the press waits for step 0, at frame 50.
    steered.clear();
    int pressed_at = 0;
    for (int frame = 47; frame <= 100; frame++) {
        if (slot() == 0) cursor_to(3);
        drive_hook_calls = 0;
        screen_frame();
        if (drive_hook_calls) steered.push_back(frame);
        if (!pressed_at && slot() == 1) pressed_at = frame;
    }
    name_entry_analog_hook = host_hook;
    EXPECT_EQ(pressed_at, 50);
    EXPECT_EQ(steered, std::vector<int>{});
    EXPECT_EQ(initials(), (std::vector<int>{3, 49, 49}));
}

// SKYVOLTA_TEST_NAME=3,14,51: after 40 frames the handle walks to each cell in turn and
// presses on it; the end cell as the third ends the input with two letters.
TEST_F(NameEntry, TestNameDrivesTheEntry) {
    setenv("SKYVOLTA_TEST_NAME", "3,14,51", 1);
    test_env_init();
    void (*const host_hook)(int, int) = name_entry_analog_hook;
    name_entry_analog_hook = drive_handle;
    enter(1, 1750);
    int frames = 0;
    while (slot() < 3 && frames < 1500) {
        screen_input in = driven;
        driven = {};
        screen_frame(in);
        frames++;
    }
    name_entry_analog_hook = host_hook;
    EXPECT_EQ(slot(), 3);
    EXPECT_GT(frames, 40);
    EXPECT_EQ(initials(), (std::vector<int>{3, 14, 49}));
    screen_frames(timer() + 1);
    EXPECT_EQ(screen_sub_state(), 10);
    EXPECT_EQ(ranked_initials(3, 0), (std::vector<int>{3, 14, 49}));
}

}  // namespace
