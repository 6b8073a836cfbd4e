// The test pages driven through the harness: the input and I/O value tests, the output
// toggles, the pattern test, the sound test, the DSP test and the ROM check.
#include "tests/game/modes/service_fixture.h"

#include "base/rom_files.h"
#include "board/board_memory.h"
#include "board/bus.h"
#include "board/eeprom_settings.h"
#include "board/game_state_ram.h"
#include "board/inputs.h"
#include "board/scores_file.h"
#include "board/text_print.h"
#include "board/wram.h"
#include "board/wram_cell.h"
#include "game/flow/frame_step.h"
#include "game/modes/service_pages.h"
#include "game/modes/service_ram.h"
#include "game/modes/service_toolkit.h"
#include "game/services/sound_commands.h"
#include "game/services/sound_tables.h"
#include "tests/support/synth_rom.h"
#include "tests/support/synth_rom_tables.h"
#include "tests/support/test_files.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// The I/O value word as the board's input side leaves it, in the byte image.
void io_value_set(uint16_t value) {
    wram_bytes[W_IO_VALUE] = uint8_t(value >> 8);
    wram_bytes[W_IO_VALUE + 1] = uint8_t(value);
}

void open_io_page(int io_item) {
    service_start();
    service_frame();
    service_open(ITEM_IO);
    service_open(io_item);
}

// The turn goes the other way by as much: its line on row 14 reads the same.
TEST(ServiceTestPages, InputTestMarksHandleReadingsBeyond272) {
    struct row {
        int16_t pitch_offset;
        const char* text;
        int colour;
    } rows[] = {{0, "--", 0}, {272, "--", 0}, {273, "OK", 4}, {-272, "--", 0}, {-273, "OK", 4}};
    for (const row& r : rows) {
        open_io_page(0);
        ASSERT_EQ(service_page(), 9);
        screen_input in;
        in.pitch = int16_t(HANDLE_CENTRE + r.pitch_offset);
        in.turn = int16_t(HANDLE_CENTRE - r.pitch_offset);
        service_frame(in);
        EXPECT_EQ(service_text(30, 12, 2), r.text) << "pitch offset " << r.pitch_offset;
        EXPECT_EQ(service_colour(30, 12), r.colour);
        EXPECT_EQ(service_word(W_SCRATCH_28), r.pitch_offset);
        EXPECT_EQ(service_text(30, 14, 2), r.text) << "turn offset " << -r.pitch_offset;
        EXPECT_EQ(service_word(W_SCRATCH_2A), -r.pitch_offset);
    }
}

TEST(ServiceTestPages, InputTestShowsSwitchLampsAndLeavesWithUpAndStart) {
    open_io_page(0);
    screen_input in;
    in.switch0 = SCREEN_COIN;
    service_frame(in);
    EXPECT_EQ(screen_text_cell(17, 6), cell_word(0, 1));  // the DIP switch bits, all off
    EXPECT_EQ(service_text(25, 18, 2), "ON");
    EXPECT_EQ(service_colour(25, 18), 2);
    EXPECT_EQ(service_text(25, 16, 3), "OFF");
    EXPECT_EQ(screen_golden_check(screen_picture(), __FILE__, "service_input_test"), "");
    screen_input leave;
    leave.pitch = HANDLE_CENTRE + 300;
    leave.switch1 = SCREEN_START;
    service_frame(leave);
    EXPECT_EQ(service_page(), 6);
}

// Both handle pages start on a cleared screen with their one footer line: the I/O menu's
// own footer (from columns 4 and 22) is gone; up with start leaves them.
TEST(ServiceTestPages, HandlePagesShowTheUpAndStartExitFooter) {
    for (int io_item : {0, 1}) {
        open_io_page(io_item);
        ASSERT_EQ(service_page(), 9 + 2 * io_item);
        EXPECT_EQ(service_text(1, 27, 16), "EXIT: UP + START") << "item " << io_item;
        EXPECT_EQ(service_text(22, 27, 11), "           ") << "item " << io_item;
        screen_input leave;
        leave.pitch = HANDLE_CENTRE + 300;
        leave.switch1 = SCREEN_START;
        service_frame(leave);
        EXPECT_EQ(service_page(), 6) << "item " << io_item;
    }
}

TEST(ServiceTestPages, IoValueMarksTheDifferenceAt2223) {
    struct row {
        uint16_t first, second;
        int mark;
    } rows[] = {{100, 100 + 2222, -1}, {100, 100 + 2223, 1}, {3000, 10, 1}};
    // Called directly: in this system the frame's own writes cover the word's bytes.
    auto select = [](uint16_t value) {
        io_value_set(value);
        w_cell_set(W_START_EDGE, 1);
        io_value_run();
        w_cell_set(W_START_EDGE, 0);
    };
    for (const row& r : rows) {
        screen_start();
        service_word_set(W_SCRATCH_28, 2);  // the input test leaves its pitch there
        io_value_enter();
        select(r.first);
        select(r.second);
        EXPECT_EQ(service_word(W_SCRATCH_2A), r.mark) << r.first << " then " << r.second;
        EXPECT_EQ(service_word(W_SCRATCH_28), 2);
        select(0);
        EXPECT_EQ(service_word(W_SCRATCH_28), 0);
    }
}

// The I/O value page's prompts by step: the key to press on row 16, the instruction on
// row 18, the second line on row 20, NG for a mark of 0 or below and OK above; the fast
// blink blanks rows 18 (but not the mark) and 20, the slow one the key (the synthetic
// blanks: three cells on rows 18 and 20, five for the key); the value in hex.
TEST(ServiceTestPages, IoValuePromptsFollowTheStep) {
    struct row {
        int step, mark;
        int32_t tick;  // the frame tick: bit 3 the slow blink, bit 4 the fast one
        const char *key, *line18, *line20;
        int mark_colour;  // -1: no mark
    };
    const char* blank16 = "                ";  // nothing printed
    const row rows[] = {
        {0, 0, 0, "<KEY 1>", "PRESS KEY     ", blank16, -1},
        {1, 0, 0, "<KEY 2>", "TURN THE VALUE", " PRESS AGAIN    ", -1},
        {2, -1, 0, "<R>    ", "  NG          ", "PRESS TO RESTART", 2},
        {2, 0, 0, "<R>    ", "  NG          ", "PRESS TO RESTART", 2},
        {2, 1, 0, "<R>    ", "  OK          ", "PRESS TO RESTART", 4},
        {1, 0, 0x10, "<KEY 2>", "   N THE VALUE", "   ESS AGAIN    ", -1},
        {2, 1, 0x18, "       ", "  OK          ", "   SS TO RESTART", 4},
    };
    screen_start();
    io_value_enter();
    for (const row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.step << " " << r.mark << " " << r.tick);
        textram_clear();
        w_cell_set(W_FRAME_TICK, 0);
        io_value_draw(r.step, r.mark, 0x1A2B);  // what the frame before left
        w_cell_set(W_FRAME_TICK, r.tick);
        io_value_draw(r.step, r.mark, 0x1A2B);
        EXPECT_EQ(service_text(15, 16, 7), r.key);
        EXPECT_EQ(service_text(13, 18, 14), r.line18);
        EXPECT_EQ(service_text(13, 20, 16), r.line20);
        if (r.mark_colour >= 0) {
            EXPECT_EQ(service_colour(15, 18), r.mark_colour);
        }
        EXPECT_EQ(service_text(25, 14, 4), "1A2B");
    }
}

// A select clears the prompts the step drew (the synthetic blanks: five cells of the key,
// three of rows 18 and 20) before the next step draws its own; the page's own line is
// under the I/O menu's first four.
TEST(ServiceTestPages, IoValueSelectClearsThePromptsOfTheStepItLeaves) {
    for (int step : {1, 2}) {
        SCOPED_TRACE(step);
        screen_start();
        io_value_enter();
        service_word_set(W_SCRATCH_28, step);
        w_cell_set(W_FRAME_TICK, 0);
        w_cell_set(W_DIP_SWITCH_BITS, 0x01);
        io_value_run();
        ASSERT_NE(service_text(13, 18, 3), "   ");
        EXPECT_EQ(screen_text_cell(17, 6), cell_word(2, 1));
        EXPECT_EQ(service_text(4, 10, 9), "I/O VALUE");
        EXPECT_EQ(service_text(4, 11, 8), "        ");
        EXPECT_EQ(service_text(4, 14, 9), "I/O VALUE");
        w_cell_set(W_START_EDGE, 1);
        io_value_run();
        w_cell_set(W_START_EDGE, 0);
        EXPECT_EQ(service_text(15, 16, 5), "     ");
        EXPECT_EQ(service_text(13, 18, 3), "   ");
        EXPECT_EQ(service_text(13, 20, 3), "   ");
    }
}

TEST(ServiceTestPages, OutputPagesToggleTheirLamps) {
    for (int output : {0, 1}) {
        open_io_page(2 + output);
        // the I/O menu's lines down to the page's own item, under it the page's menu
        EXPECT_EQ(service_text(14, 2, 8), "I/O TEST");
        EXPECT_EQ(service_text(4, 11, 8), "OUTPUT 1");
        EXPECT_EQ(service_text(4, 12, 8), output == 0 ? "        " : "OUTPUT 2");
        EXPECT_EQ(service_text(4, 14, 4), "    ");
        EXPECT_EQ(service_text(4, 16 + 2 * output, 6), output == 0 ? "LAMP 1" : "LAMP 2");
        uint32_t bit = output == 0 ? 2 : 4;
        service_select();
        EXPECT_EQ(sound_ram_word(0x7D2E) & bit, bit) << "output " << output + 1;
        EXPECT_EQ(service_text(output == 0 ? 23 : 21, output == 0 ? 16 : 18, 2), "ON");
        service_select();
        EXPECT_EQ(sound_ram_word(0x7D2E) & bit, 0u);
        service_select();  // on again: leaving puts the lamp back to the game's idle
        service_down();    // EXIT
        service_select();
        EXPECT_EQ(service_page(), 7);
        EXPECT_EQ(sound_ram_word(0x7D2E) & bit, 0u);
    }
}

// The output pages start with their toggle off whatever its word held, under the DIP
// switch bits and over the footer, and leaving puts their cursor back on the toggle for
// the next visit.
TEST(ServiceTestPages, OutputPagesStartOffWithTheirCursorOnTheToggle) {
    for (int output : {0, 1}) {
        SCOPED_TRACE(output);
        int column = output == 0 ? 23 : 21, row = output == 0 ? 16 : 18;
        service_start();
        w_cell_set(W_DIP_SWITCH_BITS, 0x05);
        service_frame();
        service_open(ITEM_IO);
        service_word_set(output == 0 ? W_SCRATCH_28 : W_SCRATCH_2E, 1);  // as the input test leaves it
        service_open(2 + output);
        EXPECT_EQ(service_text(column, row, 3), "OFF");
        EXPECT_EQ(screen_text_cell(17, 6), cell_word(2, 1));  // switch 1 on
        EXPECT_EQ(screen_text_cell(18, 6), cell_word(0, 2));
        EXPECT_EQ(service_text(22, 27, 11), "START:ENTER");
        service_down();  // EXIT
        service_select();
        ASSERT_EQ(service_page(), 7);
        service_select();
        service_frame();
        ASSERT_EQ(service_page(), 13 + 2 * output);
        EXPECT_EQ(testmode_cursor_get(), 0);
    }
}

// The on/off word shows in colour 2 while the cursor is on EXIT; on the toggle it
// blinks with frame_tick bit 3.
TEST(ServiceTestPages, OutputToggleBlinksOnlyUnderTheCursor) {
    struct row {
        int cursor;
        int32_t tick;
        int colour;
    } rows[] = {{0, 0, 0}, {0, 8, 2}, {1, 0, 2}, {1, 8, 2}};
    for (const row& r : rows) {
        screen_start();
        output1_enter();
        testmode_cursor_set(r.cursor);
        w_cell_set(W_FRAME_TICK, r.tick);
        output1_run();
        EXPECT_EQ(service_colour(23, 16), r.colour) << "cursor " << r.cursor << " tick " << r.tick;
    }
}

// EXIT leaves for the main menu with the I/O menu's cursor back on INPUT TEST.
TEST(ServiceTestPages, IoMenuExitPutsItsCursorBackOnTheFirstLine) {
    service_start();
    w_cell_set(W_DIP_SWITCH_BITS, 0x01);
    service_frame();
    service_open(ITEM_IO);
    // the main menu cleared off (its second line was on row 8), the menu down to EXIT
    EXPECT_EQ(service_text(8, 8, 12), "            ");
    EXPECT_EQ(service_text(4, 14, 4), "EXIT");
    EXPECT_EQ(screen_text_cell(17, 6), cell_word(2, 1));
    EXPECT_EQ(service_text(22, 27, 11), "START:ENTER");
    for (int i = 0; i < 4; i++) service_down();
    ASSERT_EQ(testmode_cursor_get(), 4);
    service_select();
    ASSERT_EQ(service_page(), 1);
    ASSERT_EQ(testmode_cursor_get(), ITEM_IO);
    service_select();
    service_frame();
    ASSERT_EQ(service_page(), 7);
    EXPECT_EQ(testmode_cursor_get(), 0);
}

// The menu starts on a cleared screen even when a pattern was showing as the mode was
// left (the main menu's longer first line gone), with its footer.
TEST(ServiceTestPages, PatternSixDrawsItsFiveListsInOrder) {
    service_start();
    service_frame();
    service_word_set(W_PATTERN_SHOWN, 1);
    service_open(ITEM_PATTERN);
    EXPECT_EQ(service_text(8, 11, 9), "PATTERN 6");  // the menu first, in the text group
    EXPECT_EQ(service_text(8, 6, 12), "PATTERN 1   ");
    EXPECT_EQ(service_text(22, 27, 11), "START:ENTER");
    EXPECT_EQ(mixer_registers[0x1B], 127);
    for (int i = 0; i < 6; i++) service_down();
    service_select();
    EXPECT_EQ(service_word(W_PATTERN_SHOWN), 1);
    EXPECT_EQ(service_text(10, 5, 10), "0123444444");
    EXPECT_EQ(screen_text_cell(0, 0), 959);
    EXPECT_EQ(screen_text_cell(39, 29), 959);  // the fill covers the 40 x 30 cells, no more
    EXPECT_EQ(screen_text_cell(40, 0), TEXT_BLANK_CELL);
    EXPECT_EQ(screen_text_cell(0, 30), TEXT_BLANK_CELL);
    EXPECT_EQ(mixer_registers[0x1B], 126);
    EXPECT_EQ(screen_golden_check(screen_picture(), __FILE__, "service_pattern_6"), "");
    service_select();
    EXPECT_EQ(service_word(W_PATTERN_SHOWN), 0);
    EXPECT_EQ(mixer_registers[0x1B], 127);
    EXPECT_EQ(screen_text_cell(0, 0), TEXT_BLANK_CELL);  // the pattern cleared off the menu
}

// The entry loads the 256 colours of palette entries 0x7E00-0x7EFF and the four text
// registers from 0x8A0000, and nothing past either.
TEST(ServiceTestPages, PatternEntryLoadsItsColoursAndRegistersOnly) {
    screen_start();
    for (uint32_t plane = 0; plane < 3; plane++) palette_ram[plane * 0x8000 + 0x7F00] = uint8_t(0xA0 + plane);
    bus_write16(0x8A0008, 0x5A5A);
    pattern_test_enter();
    for (uint32_t plane = 0; plane < 3; plane++) {
        EXPECT_EQ(palette_ram[plane * 0x8000 + 0x7E00], program_rom[0x20994 + 0x100 * plane]) << plane;
        EXPECT_EQ(palette_ram[plane * 0x8000 + 0x7EFF], program_rom[0x20994 + 0x100 * plane + 0xFF]) << plane;
        EXPECT_EQ(palette_ram[plane * 0x8000 + 0x7F00], 0xA0 + plane) << plane;
    }
    const uint16_t registers[4] = {860, 0, 110, 0};
    for (uint32_t k = 0; k < 4; k++) EXPECT_EQ(bus_read16(0x8A0000 + 2 * k), registers[k]) << k;
    EXPECT_EQ(bus_read16(0x8A0008), 0x5A5A);
}

// The first and the last pattern are shown like the others.
TEST(ServiceTestPages, PatternsZeroAndNineAreShown) {
    for (int item : {0, 9}) {
        screen_start();
        pattern_test_enter();
        testmode_cursor_set(item);
        w_cell_set(W_START_EDGE, 1);
        pattern_test_run();
        w_cell_set(W_START_EDGE, 0);
        EXPECT_EQ(service_word(W_PATTERN_SHOWN), 1) << "pattern " << item;
        EXPECT_EQ(mixer_registers[0x1B], 126) << "pattern " << item;
    }
}

// EXIT leaves for the main menu with the pattern menu's cursor back on its first line:
// the next visit starts there, not on EXIT.
TEST(ServiceTestPages, PatternExitPutsItsCursorBackOnTheFirstLine) {
    service_start();
    service_frame();
    service_open(ITEM_PATTERN);
    for (int i = 0; i < 10; i++) service_down();
    ASSERT_EQ(testmode_cursor_get(), 10);
    service_select();
    ASSERT_EQ(service_page(), 1);
    ASSERT_EQ(testmode_cursor_get(), ITEM_PATTERN);
    service_select();  // the main menu's cursor still on PATTERN TEST
    service_frame();
    ASSERT_EQ(service_page(), 17);
    EXPECT_EQ(testmode_cursor_get(), 0);
}

// The sound test opened from the main menu, with the highlights an earlier page left.
void open_sound_test(bool hex) {
    service_start();
    w_cell_set(W_DIP_SWITCH_BITS, hex ? 0x10 : 0);
    service_frame();
    for (uint32_t i = 0; i < 3; i++) service_mark_set(i, SERVICE_MARK_CHANGED);
    service_open(ITEM_SOUND);
    ASSERT_EQ(service_page(), 19);
    for (uint32_t i = 0; i < 3; i++) EXPECT_EQ(service_mark(i), 0) << i;  // cleared on entry
}

screen_input start_pressed() {
    screen_input in;
    in.switch1 = SCREEN_START;
    return in;
}

void to_item(int item) {
    while (testmode_cursor_get() < item) service_down();
}

TEST(ServiceTestPages, SoundCodeDigitsCarryInTheirRadix) {
    struct row {
        bool hex;
        int units, tens, hundreds, item;
        bool up;
        int32_t code;
    } rows[] = {
        {false, 9, 9, 0, 4, true, 100},   // units past 9 carry through the tens
        {false, 9, 3, 0, 4, true, 40},
        {false, 0, 0, 1, 4, false, 99},  // a borrow
        {false, 1, 5, 0, 4, false, 50},  // down to 0: no borrow
        {false, 0, 1, 2, 3, false, 200},
        {false, 8, 5, 0, 4, true, 59},   // up to 9: no carry
        {false, 0, 1, 2, 4, false, 209},  // the borrow takes the tens to 0, not the hundreds
        {false, 0, 9, 9, 3, true, 0},    // tens past 9 into hundreds, which wrap 9 -> 0
        {true, 15, 15, 0, 4, true, 0x100},
        {true, 0, 0, 0, 2, false, 0xF00},
    };
    for (const row& r : rows) {
        open_sound_test(r.hex);
        service_word_set(W_SOUND_DIGITS, r.units);
        service_word_set(W_SOUND_DIGITS + 2, r.tens);
        service_word_set(W_SOUND_DIGITS + 4, r.hundreds);
        to_item(r.item);
        if (r.up) service_increase();
        else service_decrease();
        EXPECT_EQ(service_long(W_SOUND_CODE), r.code) << "hex " << r.hex << " item " << r.item;
        EXPECT_EQ(service_mark(2), SERVICE_MARK_CHANGED);
        EXPECT_EQ(service_mark(4), SERVICE_MARK_CHANGED);
    }
}

// Operator switch 1 makes 43 the factory value of both volumes.
TEST(ServiceTestPages, OperatorSwitchMakes43TheVolumesFactoryValue) {
    for (bool operator_on : {false, true}) {
        SCOPED_TRACE(operator_on);
        screen_start();
        w_cell_set(W_START_SWITCH, operator_on ? 2 : 0);
        sound_test_enter();
        for (uint32_t i = 0; i < 2; i++) {
            service_value r;
            ASSERT_TRUE(service_value_at(SERVICE_WORK_LIST, i, &r));
            EXPECT_EQ(r.factory, operator_on ? 43 : SYNTH_VOLUME_FACTORY) << "volume " << i;
        }
    }
}

// The page edits the volumes it finds: opening it leaves them as they were.
TEST(ServiceTestPages, SoundTestKeepsTheVolumesItFinds) {
    service_start();
    service_frame();
    w_cell_set(W_SOUND_VOLUMES, 20);
    w_cell_set(W_SOUND_VOLUME_B, 30);
    service_open(ITEM_SOUND);
    ASSERT_EQ(service_page(), 19);
    service_frame();
    EXPECT_EQ(w_cell(W_SOUND_VOLUMES), 20);
    EXPECT_EQ(w_cell(W_SOUND_VOLUME_B), 30);
    EXPECT_EQ(service_text(24, 8, 2), "30");
}

// The page starts on parameter slot 0 and parameter 137, whatever an earlier page left
// in their words; in hex mode a play first writes the parameter into its slot, the
// decimal page (which shows neither) writes none.
TEST(ServiceTestPages, HexSoundPlayWritesTheParameterIntoItsSlot) {
    for (bool hex : {false, true}) {
        SCOPED_TRACE(hex);
        service_start();
        w_cell_set(W_DIP_SWITCH_BITS, hex ? 0x10 : 0);
        service_frame();
        service_word_set(W_SCRATCH_2C, 9);  // the game options page's words
        service_word_set(W_SCRATCH_2A, 9);
        service_word_set(W_SOUND_DIGITS + 6, 0x55);  // past the three digits: kept
        service_open(ITEM_SOUND);
        ASSERT_EQ(service_page(), 19);
        EXPECT_EQ(service_word(W_SCRATCH_2C), 0);
        EXPECT_EQ(service_word(W_SCRATCH_2A), 137);
        EXPECT_EQ(service_word(W_SOUND_DIGITS + 6), 0x55);
        slot_param_set(5, 0);
        service_word_set(W_SCRATCH_2C, 5);
        service_word_set(W_SCRATCH_2A, 0xAB);
        service_word_set(W_SOUND_DIGITS, 1);
        service_frame();
        service_frame(start_pressed());
        uint32_t param = 0;
        ASSERT_TRUE(slot_param(5, &param));
        EXPECT_EQ(param, hex ? 0xABu : 0u);
    }
}

// A volume edit reaches both cells of its channel at once and the sound board's words;
// the other channel keeps its value.
TEST(ServiceTestPages, VolumeEditsReachTheSettingsAndTheSoundBoard) {
    open_sound_test(false);
    ASSERT_EQ(w_cell(W_SOUND_VOLUMES), 0);
    ASSERT_EQ(w_cell(W_SOUND_VOLUME_B), 0);
    service_increase();  // VOLUME A: 0 -> 1, alone
    EXPECT_EQ(w_cell(W_SOUND_VOLUMES + 4), 1);
    EXPECT_EQ(bus_read16(AUX_SOUND_VOLUMES), 1);
    EXPECT_EQ(service_mark(0), SERVICE_MARK_CHANGED);  // its own line, not the code's
    EXPECT_EQ(service_mark(2), 0);
    service_down();
    service_decrease();  // VOLUME B: 0 wraps to 63
    const int32_t expected[4] = {1, 63, 1, 63};
    for (uint32_t k = 0; k < 4; k++) {
        EXPECT_EQ(w_cell(W_SOUND_VOLUMES + 2 * k), expected[k]) << "cell " << k;
        EXPECT_EQ(bus_read16(AUX_SOUND_VOLUMES + 2 * k), expected[k]) << "word " << k;
    }
}

// The name the sound program leaves in sound RAM (two characters a word, low byte
// first, ended by a 0) shows on the page, padded with spaces.
TEST(ServiceTestPages, SoundTestShowsTheSoundProgramsName) {
    open_sound_test(false);
    sound_ram_word_set(0x300, 'B' << 8 | 'A');
    sound_ram_word_set(0x302, 'C');
    service_frames(2);  // copied after the menu is drawn: shown on the next frame
    EXPECT_EQ(service_text(4, 20, 6), "ABC   ");
}

// The name an earlier visit left is dropped on entry: the page's first frame shows none.
TEST(ServiceTestPages, SoundTestDropsTheNameAnEarlierVisitLeft) {
    service_start();
    service_frame();
    const char old[] = "OLD";
    for (uint32_t k = 0; k < sizeof old; k++) testmode_write8(WRAM_BASE + W_SOUND_NAME + k, old[k]);
    service_open(ITEM_SOUND);
    ASSERT_EQ(service_page(), 19);
    EXPECT_EQ(service_text(4, 20, 3), "   ");
}

TEST(ServiceTestPages, SoundTestPlaysRepeatsAndStops) {
    open_sound_test(false);
    EXPECT_EQ(screen_golden_check(screen_picture(), __FILE__, "service_sound_test"), "");
    service_word_set(W_SOUND_DIGITS, 1);  // code 1
    service_frame();
    service_frame(start_pressed());
    uint32_t command = 0;
    ASSERT_TRUE(slot_command(0, &command));
    EXPECT_EQ(command & 0x4000, 0x4000u);
    EXPECT_EQ(command & 0xFF, 1u);
    EXPECT_EQ(service_word(W_SOUND_TIMER), 600);
    // While slot 0 keeps bit 15 (the driver's running bit) the timer runs.
    slot_command_set(0, 0x8001);
    service_frame();
    EXPECT_EQ(service_word(W_SOUND_TIMER), 599);
    service_frame(start_pressed());  // select while it runs: stop
    EXPECT_EQ(service_word(W_SOUND_TIMER), 0);
    ASSERT_TRUE(slot_command(0, &command));
    EXPECT_EQ(command & 0x8000, 0u);
    service_frame();
    service_frame(start_pressed());
    EXPECT_EQ(service_word(W_SOUND_TIMER), 600);
    slot_command_set(0, 0x8001);
    // Bit 15 gone: everything stops and the timer is cleared.
    slot_command_set(0, 0x0001);
    service_frame();
    EXPECT_EQ(service_word(W_SOUND_TIMER), 0);
    // Leaving on EXIT stops a sound still running.
    service_frame();
    service_frame(start_pressed());
    slot_command_set(0, 0x8001);
    to_item(5);
    ASSERT_GT(service_word(W_SOUND_TIMER), 0);
    slot_command_set(0, 0x8001);
    // EXIT saves the scores file: a first score changed behind the game's back reaches it.
    w_cell_set(W_SCORE_TABLE, int32_t((uint32_t(w_cell(W_SCORE_TABLE)) & 0xFF000000u) | 4321));
    service_select();
    EXPECT_EQ(service_page(), 1);
    ASSERT_TRUE(slot_command(0, &command));
    EXPECT_EQ(command & 0x8000, 0u);
    std::vector<uint8_t> file = file_read(scores_path());
    ASSERT_EQ(file.size(), SCORES_FILE_SIZE);
    EXPECT_EQ(file[9] << 16 | file[10] << 8 | file[11], 4321);
    service_select();  // the main menu's cursor still on SOUND TEST: back on VOLUME A
    service_frame();
    ASSERT_EQ(service_page(), 19);
    EXPECT_EQ(testmode_cursor_get(), 0);
}

// A sound still running stops on the frame its timer reaches 0, not before.
TEST(ServiceTestPages, SoundStopsWhenItsTimerRunsOut) {
    struct row {
        int32_t timer;
        bool stopped;
    } rows[] = {{2, false}, {1, true}, {0, true}};
    for (const row& r : rows) {
        open_sound_test(false);
        service_word_set(W_SOUND_TIMER, r.timer);
        slot_command_set(0, 0x8001);
        service_frame();
        uint32_t command = 0;
        ASSERT_TRUE(slot_command(0, &command));
        EXPECT_EQ((command & 0x8000) == 0, r.stopped) << "timer " << r.timer;
        EXPECT_EQ(service_word(W_SOUND_TIMER), r.stopped ? 0 : r.timer - 1) << "timer " << r.timer;
    }
}

TEST(ServiceTestPages, SoundCodesAboveTheTableAreNotPlayed) {
    open_sound_test(false);
    int32_t largest = sound_table_max_cmd();
    for (int32_t code : {largest, largest + 1}) {
        service_long_set(W_SOUND_CODE, code);
        service_word_set(W_SOUND_DIGITS, code % 10);
        service_word_set(W_SOUND_DIGITS + 2, code / 10 % 10);
        service_word_set(W_SOUND_DIGITS + 4, code / 100 % 10);
        service_word_set(W_SOUND_TIMER, 0);
        slot_command_set(0, 0);
        service_frame();
        ASSERT_EQ(service_long(W_SOUND_CODE), code) << "the three digits make the code";
        service_frame(start_pressed());
        uint32_t command = 0;
        slot_command(0, &command);
        EXPECT_EQ(command != 0, code == largest) << "code " << code;
        EXPECT_EQ(service_word(W_SOUND_TIMER), 600);  // the timer starts either way
        service_frame();
    }
}

TEST(ServiceTestPages, BoardMenuShowsItsLinesAndExitsToTheMainMenu) {
    service_start();
    service_frame();
    service_open(ITEM_BOARD);
    ASSERT_EQ(service_page(), 23);
    EXPECT_EQ(service_text(14, 3, 10), "BOARD TEST");
    EXPECT_EQ(service_text(8, 6, 13), "FACTORY RESET");
    EXPECT_EQ(service_text(8, 14, 4), "EXIT");
    EXPECT_EQ(service_text(8, 16, 11), "           ");  // the main menu's lines below it gone
    EXPECT_EQ(service_text(22, 27, 11), "START:ENTER");
    // EXIT: the main menu, and the board menu's cursor back on its first line next time
    for (int i = 0; i < 4; i++) service_down();
    service_select();
    ASSERT_EQ(service_page(), 1);
    ASSERT_EQ(testmode_cursor_get(), ITEM_BOARD);
    service_select();
    service_frame();
    ASSERT_EQ(service_page(), 23);
    EXPECT_EQ(testmode_cursor_get(), 0);
}

// A test's line shows OK (colour 0) for a result of 0, NG (colour 2) for 1, and nothing
// while it has not run (0xFFFF).
TEST(ServiceTestPages, DspTestShowsEachResult) {
    struct row {
        int32_t result;
        const char* text;
        int colour;
    } rows[] = {{0xFFFF, "  ", 0}, {0, "OK", 0}, {1, "NG", 2}};
    for (const row& r : rows) {
        screen_start();
        dsp_test_enter();
        service_word_set(W_BOARD_TESTS_LEFT, 0);
        service_word_set(W_DSP_RESULTS + 2 * 3, r.result);
        dsp_test_run();
        EXPECT_EQ(service_text(29, 10, 2), r.text) << "result " << r.result;
        EXPECT_EQ(service_colour(29, 10), r.colour) << "result " << r.result;
    }
}

TEST(ServiceTestPages, DspTestReportsTwelveNgAndItsLineOnce) {
    service_start();
    service_frame();
    service_open(ITEM_BOARD);
    service_down();
    service_down();  // DSP PCB TEST
    for (uint32_t k = 0; k < 13; k++) service_word_set(W_RIG_NODES + 2 * k, 0);
    service_long_set(W_BOARD_TEST_CURRENT, 12);  // as the ROM check leaves it
    testing::internal::CaptureStderr();
    service_select();
    service_frames(14);
    std::string err = testing::internal::GetCapturedStderr();
    // each test run leaves 1 in its word of the node array, tests 0 to 11
    for (uint32_t k = 0; k < 13; k++) EXPECT_EQ(service_word(W_RIG_NODES + 2 * k), k < 12 ? 1 : 0) << "word " << k;
    EXPECT_EQ(service_text(8, 6, 13), "             ");  // the board menu's first line is gone
    EXPECT_EQ(service_text(4, 27, 5), "START");
    EXPECT_EQ(service_text(4, 7, 6), "TEST 0");
    for (int t = 0; t < 12; t++) {
        EXPECT_EQ(service_text(29, 7 + t, 7), "NG     ") << "test " << t;  // over the blanked TESTING
        EXPECT_EQ(service_colour(29, 7 + t), 2);
    }
    EXPECT_EQ(service_text(29, 19, 2), "  ");  // no result line under the twelfth
    size_t first = err.find("[TEST] DSP PCB TEST: tests 0-11 run the DSPs' own test programs");
    EXPECT_NE(first, std::string::npos);
    EXPECT_EQ(err.find("[TEST] DSP PCB TEST", first + 1), std::string::npos);
    EXPECT_EQ(service_long(W_BOARD_TEST_CURRENT), -1);
    testing::internal::CaptureStderr();
    service_select();  // ends with the reset (the held test switch then enters again)
    EXPECT_NE(testing::internal::GetCapturedStderr().find("[RESET] the program restarted"), std::string::npos);
    EXPECT_EQ(service_page(), 22);  // re-entered on the board test menu
}

// The DSP test steps a test only while tests are left and the current one is 0..11:
// otherwise a frame runs none and the words stay as they were.
TEST(ServiceTestPages, DspTestRunsNoTestWithoutOneLeftOrOutsideZeroToEleven) {
    struct row {
        int32_t left, test;
    } rows[] = {{0, 0}, {0, 5}, {1, 12}, {1, -1}, {12, 12}};
    for (const row& r : rows) {
        screen_start();
        dsp_test_enter();
        service_word_set(W_BOARD_TESTS_LEFT, r.left);
        service_long_set(W_BOARD_TEST_CURRENT, r.test);
        dsp_test_run();
        EXPECT_EQ(service_word(W_BOARD_TESTS_LEFT), r.left) << r.left << " left, test " << r.test;
        EXPECT_EQ(service_long(W_BOARD_TEST_CURRENT), r.test) << r.left << " left, test " << r.test;
    }
}

TEST(ServiceTestPages, VideoBoardTestSetsItsSpriteRecordsAndRestarts) {
    service_start();
    service_frame();
    service_open(ITEM_BOARD);
    service_down();  // VIDEO PCB TEST
    // Sprite RAM dirty: the test's own records are rewritten, the long past its 16 is kept.
    for (uint32_t a = 0x980000; a < 0x980260; a += 4) bus_write32(a, 0x12345678);
    testing::internal::CaptureStderr();
    screen_input start;
    start.switch1 = SCREEN_START;
    service_frame(start);  // read before the next frame's reset rewrites sprite RAM
    EXPECT_NE(testing::internal::GetCapturedStderr().find(
                  "[TEST] VIDEO PCB TEST: the board test at 0x03DD3C is not ported"),
              std::string::npos);
    static const uint16_t words[13] = {0, 0, 0, 0x2FF, 0, 0, 0x7FF, 0x20, 0x20, 0, 0x2FF, 0, 0x7FF};
    EXPECT_EQ(bus_read16(0x980000), 0);
    for (uint32_t k = 0; k < 13; k++) EXPECT_EQ(uint16_t(bus_read16(0x980002 + 2 * k)), words[k]) << "word " << k;
    EXPECT_EQ(uint16_t(bus_read16(0x98001C)), 0x1234);  // the word past them kept
    for (uint32_t k = 0; k < 16; k++) EXPECT_EQ(bus_read32(0x980200 + 4 * k), 0x7FF) << "long " << k;
    EXPECT_EQ(bus_read32(0x980240), 0x12345678);
    EXPECT_EQ(service_word(W_SERVICE_EXIT_MARK), 1);
}

TEST(ServiceTestPages, RomCheckMatchesEverySumAndFlagsAnAlteredByte) {
    service_start();
    service_frame();
    service_open(ITEM_BOARD);
    for (int i = 0; i < 3; i++) service_down();
    service_word_set(W_BOARD_TEST_SUMS + 2 * 9, 0x5A5A);  // past the nine sums: kept
    service_select();  // ROM CHECK
    service_frame();
    ASSERT_EQ(service_page(), 31);
    EXPECT_EQ(service_word(W_BOARD_TEST_SUMS + 2 * 9), 0x5A5A);
    for (int k = 0; k < 9; k++) {
        EXPECT_EQ(service_text(30, 8 + 2 * k, 2), "OK") << "sum " << k;
        EXPECT_EQ(service_colour(24, 8 + 2 * k), 4);
        EXPECT_EQ(service_text(17, 8 + 2 * k, 4), service_text(24, 8 + 2 * k, 4));
    }
    EXPECT_EQ(screen_golden_check(screen_picture(), __FILE__, "service_rom_check"), "");

    // One byte of block 1's middle plane altered: line 4 alone turns to colour 2.
    std::vector<uint32_t> altered(synth_rom_shared()->point, synth_rom_shared()->point + POINT_ROM_WORDS);
    altered[0x80000 + 5] ^= 0x000100;
    point_rom = altered.data();
    testmode_set_page(30);
    service_frames(2);
    for (int k = 0; k < 9; k++) EXPECT_EQ(service_colour(30, 8 + 2 * k), k == 4 ? 2 : 4) << "sum " << k;
    EXPECT_EQ(service_text(30, 16, 3), "BAD");
    point_rom = synth_rom_shared()->point;

    // A point ROM that ends 5 words into block 2: the words past its end count as 0.
    uint32_t count = point_rom_count;
    point_rom_count = 2 * 0x80000 + 5;
    testmode_set_page(30);
    service_frames(2);
    point_rom_count = count;
    for (uint32_t b = 0; b < 3; b++) {
        uint16_t sum = 0;
        for (uint32_t i = 0; i < 5; i++) sum = uint16_t(sum + ((point_rom[2 * 0x80000 + i] >> (8 * b)) & 0xFF));
        EXPECT_EQ(uint16_t(service_word(W_BOARD_TEST_SUMS + 2 * (6 + b))), sum) << "plane " << b;
    }
    testing::internal::CaptureStderr();
    service_select();  // ends with the reset, back on the board test menu
    EXPECT_NE(testing::internal::GetCapturedStderr().find("[RESET] the program restarted"), std::string::npos);
    EXPECT_EQ(service_page(), 22);
}

}  // namespace
