// Whole headless runs on the synthetic ROM set (the sub-state jump of frame 20 starts the
// race): SKYVOLTA_WARPSEQ's points, each written for its frames of racing, then the list
// ends; SKYVOLTA_TEST_PAUSECAM's offsets turning the paused race's camera; the test menu
// of SKYVOLTA_TEST_MENU at frames 10 and 12.
#include "base/run_flags.h"
#include "board/board_memory.h"
#include "board/bus.h"
#include "board/game_state_ram.h"
#include "board/wram.h"
#include "board/wram_cell.h"
#include "game/flow/debug_pages.h"
#include "game/modes/service_ram.h"
#include "game/modes/service_toolkit.h"
#include "game/services/flight_ram.h"
#include "host/loop_hooks.h"
#include "tests/support/program_run.h"
#include "tests/support/test_files.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

class LoopHooksRun : public ProgramRunFixture {};

TEST_F(LoopHooksRun, WarpSequenceHoldsEachPointForItsFrames) {
    const struct {
        const char* sequence;
        std::vector<std::string> lines;
    } rows[] = {
        {"2@100000,9000,100000;120000,9100,110000;140000,9200,120000",
         {"[WARPSEQ] point (100000,9000,100000) held 2 frames from f20\n",
          "[WARPSEQ] point (120000,9100,110000) held 2 frames from f22\n",
          "[WARPSEQ] point (140000,9200,120000) held 2 frames from f24\n"}},
        {"0@100000,9000,100000;120000,9100,110000",  // a hold under one frame is one
         {"[WARPSEQ] point (100000,9000,100000) held 1 frames from f20\n",
          "[WARPSEQ] point (120000,9100,110000) held 1 frames from f21\n"}},
        // a point is three 32-bit words, as written into work RAM: its limits are taken...
        {"1@2147483647,9000,-2147483648",
         {"[WARPSEQ] point (2147483647,9000,-2147483648) held 1 frames from f20\n"}},
        // ...and a list with a number past them, or anything not of its form, is refused
        {"1@4294967296,9000,-4294967296",
         {"[ENV] SKYVOLTA_WARPSEQ=\"1@4294967296,9000,-4294967296\" is no [HOLD@]X,Y,Z;X,Y,Z;... of whole numbers, "
          "up to 64 points -- ignored\n"}},
        {"100000,9000,100000;", {"[ENV] SKYVOLTA_WARPSEQ=\"100000,9000,100000;\" is no "}},
        {"2x@100000,9000,100000", {"[ENV] SKYVOLTA_WARPSEQ=\"2x@100000,9000,100000\" is no "}},
    };
    for (const auto& r : rows) {
        std::string out;
        ASSERT_EQ(program_run(dir, std::string("SKYVOLTA_TEST_GOTO=3@20 SKYVOLTA_WARPSEQ='") + r.sequence + "'",
                              "--screenshot s.ppm 30", &out),
                  0)
            << out;
        expect_lines_in_order(out, r.lines);
        EXPECT_EQ(count_of(out, "[WARPSEQ]"), count_of(r.lines[0], "[ENV]") ? 0 : int(r.lines.size())) << out;
    }
}

// SKYVOLTA_WARP's point (three numbers at least) is written once, on the first racing
// frame from its frame (a fourth number) on; two numbers are no point, and a value not
// of its form is refused with its line.
TEST_F(LoopHooksRun, WarpTakesAPointOfThreeNumbersOnItsFrame) {
    const struct {
        const char* warp;
        const char* line;  // null: no warp
    } rows[] = {
        {"100000,9000,100000", "[WARPDBG] WARPED at f=20\n"},
        {"100000,9000,100000,25", "[WARPDBG] WARPED at f=25\n"},
        {"100000,9000", nullptr},
        {"100000,9000,100000,25x", nullptr},
    };
    for (const auto& r : rows) {
        std::string out;
        ASSERT_EQ(program_run(dir, std::string("SKYVOLTA_TEST_GOTO=3@20 SKYVOLTA_WARP=") + r.warp, "--screenshot s.ppm 30", &out),
                  0)
            << out;
        EXPECT_EQ(count_of(out, "[WARPDBG]"), r.line ? 1 : 0) << r.warp << "\n" << out;
        if (r.line) expect_lines_in_order(out, {r.line});
        EXPECT_EQ(count_of(out, std::string("[ENV] SKYVOLTA_WARP=\"") + r.warp + "\" is no "), r.line ? 0 : 1) << out;
    }
}

// Each offset alone (yaw, pitch, distance) moves the camera of a race paused at frame 22
// away from where no offset leaves it.
TEST_F(LoopHooksRun, PauseCameraTakesEachOffset) {
    auto picture = [&](const char* offsets) {
        std::string out;
        EXPECT_EQ(program_run(dir,
                              std::string("SKYVOLTA_TEST_GOTO=3@20 SKYVOLTA_TEST_PAUSE=22 SKYVOLTA_TEST_PAUSECAM=") +
                                  offsets,
                              "--screenshot p.ppm 25", &out),
                  0)
            << out;
        return file_read(dir + "/p.ppm");
    };
    const std::vector<uint8_t> unturned = picture("0,0,0");
    ASSERT_FALSE(unturned.empty());
    for (const char* offsets : {"30,0,0", "0,30,0", "0,0,3000"})
        EXPECT_NE(picture(offsets), unturned) << offsets;
}

// SKYVOLTA_TEST_MENU in a headless run: at frame 10 the service mode's entry (game state
// 6, which the game steps into state 7 at once) in place of the stage start; at frame 12
// the title sub-state, the service mode's page, from SKYVOLTA_TEST_TITLE_SUB (a word
// value: C's forms) and the menu phase from SKYVOLTA_TEST_MENU_PHASE, each said in its
// line. The page is read back from the work-RAM dump of the frame after.
TEST_F(LoopHooksRun, TestMenuKicksTheServiceModeAndSetsItsWords) {
    const struct {
        const char* env;
        const char* line;
        uint16_t page;
    } rows[] = {
        {"env -u SKYVOLTA_TEST_TITLE_SUB -u SKYVOLTA_TEST_MENU_PHASE", "  [SIM] frame 12: sub_title=0x1, menu_phase=0\n", 1},
        {"SKYVOLTA_TEST_TITLE_SUB=0x2A SKYVOLTA_TEST_MENU_PHASE=3", "  [SIM] frame 12: sub_title=0x2A, menu_phase=3\n", 42},
        {"SKYVOLTA_TEST_TITLE_SUB=010", "  [SIM] frame 12: sub_title=0x8, menu_phase=0\n", 8},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.env);
        std::string out;
        ASSERT_EQ(program_run(dir, std::string(r.env) + " SKYVOLTA_TEST_MENU= SKYVOLTA_STAGEDBG=1 SKYVOLTA_WRAMDUMP=1",
                              "--screenshot s.ppm 13", &out),
                  0)
            << out;
        expect_lines_in_order(out, {"  [SIM] Kicking arcade mode-select menu at frame 10\n",
                                    "[COURSE] f11 state=7 ", r.line});
        EXPECT_EQ(count_of(out, "[SIM]"), 2) << out;
        const std::vector<uint8_t> wram = file_read(dir + "/wram_dump.bin");
        ASSERT_EQ(wram.size(), size_t(WRAM_SIZE));
        EXPECT_EQ(wram[W_TEST_STATE] << 8 | wram[W_TEST_STATE + 1], r.page);
    }
}

// The hook over frames 10 to 12: the page set in both images (the whole word in the
// service mode's old form), the menu phase, and nothing at all without SKYVOLTA_TEST_MENU
// (the stage start then takes frame 10).
TEST(LoopHooksTestMenu, FramesTenToTwelve) {
    const struct {
        const char* env;
        const char* state;  // after frame 10
        const char* words;  // after frame 12
        const char* refused = "";  // the line of a value the switch does not take
    } rows[] = {
        {"SKYVOLTA_TEST_MENU=1 SKYVOLTA_TEST_TITLE_SUB=0x2A SKYVOLTA_TEST_MENU_PHASE=-2", "f10 state 6\n",
         "f12 bytes 002A0000 slot 002A0000 phase -2\n"},
        {"SKYVOLTA_TEST_MENU=1 SKYVOLTA_TEST_TITLE_SUB=0x2A SKYVOLTA_OLD_TESTMODE=", "f10 state 6\n",
         "f12 bytes 0000002A slot 0000002A phase 0\n"},
        {"SKYVOLTA_TEST_MENU=1 SKYVOLTA_TEST_TITLE_SUB=none", "f10 state 6\n",
         "f12 bytes 00010000 slot 00010000 phase 0\n",
         "[ENV] SKYVOLTA_TEST_TITLE_SUB=\"none\" is no word value (decimal, 0x hex or 0 octal) from -2147483648 to "
         "2147483647 -- ignored\n"},
        {"env -u SKYVOLTA_TEST_MENU SKYVOLTA_TEST_TITLE_SUB=0x2A SKYVOLTA_TEST_MENU_PHASE=5", "f10 state 4\n",
         "f12 bytes 00000000 slot 00000000 phase 7\n"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.env);
        std::string out;
        EXPECT_EQ(test_child_run(r.env, "LoopHooksTestMenuChild.FramesTenToTwelve", &out), 0) << out;
        expect_lines_in_order(out, {r.state, r.words});
        EXPECT_EQ(count_of(out, "[ENV]"), *r.refused ? 1 : 0) << out;
        if (*r.refused) {
            EXPECT_NE(out.find(r.refused), std::string::npos) << out;
        }
    }
}

TEST(LoopHooksTestMenuChild, FramesTenToTwelve) {
    if (!test_child()) GTEST_SKIP() << "run by LoopHooksTestMenu.FramesTenToTwelve";
    board_memory_clear();
    bus_write32(WRAM_BASE + W_TEST_STATE, 0);
    headless = 1;
    service_old_form = getenv("SKYVOLTA_OLD_TESTMODE") != nullptr;  // as the mode's entry finds it
    course_menu.phase = 7;
    auto no_pause = [](const char*) {};
    for (uint32_t f = 10; f <= 12; f++) {
        host_frame = f;
        loop_hooks_before_step(nullptr, no_pause);
        if (f == 10) printf("f10 state %d\n", int(w_cell(W_GAME_STATE)));
    }
    // The word in the bytes the next step imports and in the slot the service mode reads.
    printf("f12 bytes %08X slot %08X phase %d\n", unsigned(bus_read32(WRAM_BASE + W_TEST_STATE)),
           unsigned(wram_long(W_TEST_STATE)), course_menu.phase);
    headless = 0;
}

// A headless run's stage start at frame 10 is story mode when SKYVOLTA_STORY is present
// (any value), unless SKYVOLTA_NO_AUTOSTART; the switches are read once per process.
TEST(LoopHooksStory, StoryModeWithTheStageStart) {
    const struct {
        const char* env;
        const char* shown;
    } rows[] = {
        {"env -u SKYVOLTA_STORY", "f10 state 4 course 2 mode 0 words 0\n"},
        {"SKYVOLTA_STORY=", "f10 state 4 course 2 mode 1 words 1\n"},
        {"SKYVOLTA_STORY=0", "f10 state 4 course 2 mode 1 words 1\n"},
        {"SKYVOLTA_STORY=1", "f10 state 4 course 2 mode 1 words 1\n"},
        {"SKYVOLTA_STORY=1 SKYVOLTA_NO_AUTOSTART=1", "f10 state 0 course 0 mode 0 words 0\n"},
    };
    for (const auto& r : rows) {
        std::string out;
        EXPECT_EQ(test_child_run(std::string(r.env) + " SKYVOLTA_COURSE=2", "LoopHooksStoryChild.FramesNineAndTen", &out), 0)
            << r.env << "\n" << out;
        EXPECT_NE(out.find("f9 state 0 mode 0\n"), std::string::npos) << r.env << "\n" << out;
        EXPECT_NE(out.find(r.shown), std::string::npos) << r.env << "\n" << out;
    }
}

TEST(LoopHooksStoryChild, FramesNineAndTen) {
    if (!test_child()) GTEST_SKIP() << "run by LoopHooksStory.StoryModeWithTheStageStart";
    board_memory_clear();
    headless = 1;
    auto no_pause = [](const char*) {};
    host_frame = 9;
    loop_hooks_before_step(nullptr, no_pause);
    printf("f9 state %d mode %d\n", int(w_cell(W_GAME_STATE)), int(w_word(W_GAME_MODE)));
    host_frame = 10;
    loop_hooks_before_step(nullptr, no_pause);
    // The word in the slot the game reads and in the bytes the next step imports.
    printf("f10 state %d course %d mode %d words %d\n", int(w_cell(W_GAME_STATE)), int(w_cell(W_COURSE_NUMBER)),
           int(w_word(W_GAME_MODE)), int(bus_read16(WRAM_BASE + W_GAME_MODE)));
    headless = 0;
}

}  // namespace
