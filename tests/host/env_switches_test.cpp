// How the start-up block and the loop's logs read their switches: the forms of the
// values that the documented table gives.
#include "host/env_switches.h"
#include "base/run_flags.h"
#include "board/board_memory.h"
#include "board/game_state_ram.h"
#include "board/wram_cell.h"
#include "game/modes/name_entry.h"
#include "game/services/flight_ram.h"
#include "host/diagnostics/void_log.h"
#include "host/game_access/host_ram.h"
#include "host/input/input_update.h"
#include "host/main_loop.h"
#include "render/renderer_switches.h"
#include "render/texture_cache.h"
#include "tests/support/child_run.h"
#include "tests/support/gl_test_window.h"
#include "tests/support/test_files.h"

#include <gtest/gtest.h>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Sets the variable, or unsets it for a null value.
void env_put(const char* name, const char* value) {
    if (value)
        setenv(name, value, 1);
    else
        unsetenv(name);
}

class EnvSwitches : public testing::Test {
protected:
    void SetUp() override { saved = renderer_switches; }
    void TearDown() override {
        for (const char* name : names) unsetenv(name);
        renderer_switches = saved;
        void_log = void_log_switches{};
    }
    renderer_switch_set saved;
    std::vector<const char*> names = {"SKYVOLTA_NO_NMAT",  "SKYVOLTA_TEXBUDGET", "SKYVOLTA_TEXATLAS",
                                      "SKYVOLTA_VOIDEVERY", "SKYVOLTA_VOIDPCT",  "SKYVOLTA_VOIDLOG"};
};

TEST_F(EnvSwitches, ZeroTestOfTheNormalMatrixSwitch) {
    struct row {
        const char* value;
        int on;
    } rows[] = {{"0", 0}, {"1", 1}, {"yes", 1}, {"", 1}, {"00", 0}, {nullptr, 0}};
    for (const row& r : rows) {
        env_put("SKYVOLTA_NO_NMAT", r.value);
        host_env_switches_read();
        EXPECT_EQ(renderer_switches.no_nmat, r.on) << (r.value ? r.value : "unset");
    }
}

// The name entry's test drive steers the host's own handle readings, which the host
// writes into the board each frame; the board words alone would be overwritten.
TEST_F(EnvSwitches, NameTestDriveSteersTheHostHandle) {
    host_env_switches_read();
    name_entry_analog_hook(192, 830);
    EXPECT_EQ(input.steer, 192);
    EXPECT_EQ(input.lean, 830);
    name_entry_analog_hook(ADC_CENTRE, ADC_CENTRE);
}

// A budget from 1 MB to a terabyte; any other value keeps 448 MB, said in the switches'
// line (a budget past a terabyte is refused, never wrapped to 0 nor cut to fit).
TEST_F(EnvSwitches, TextureBudgetKeeps448MegabytesUnlessAWholeOneInItsRange) {
    setenv("SKYVOLTA_TEXATLAS", "0", 1);  // no atlas pages: the reset stays off the GL
    struct row {
        const char* value;
        uint64_t megabytes;
        bool refused;
    } rows[] = {{"0", 448, true}, {"-5", 448, true}, {"", 448, false}, {"64", 64, false}, {nullptr, 448, false},
                {"64MB", 448, true}, {"1048576", 1 << 20, false}, {"1048577", 448, true},
                {"17592186044416", 448, true}, {"99999999999999999999", 448, true}};
    for (const row& r : rows) {
        SCOPED_TRACE(r.value ? r.value : "unset");
        env_put("SKYVOLTA_TEXBUDGET", r.value);
        testing::internal::CaptureStderr();
        tex_cache_reset();
        EXPECT_EQ(testing::internal::GetCapturedStderr(),
                  r.refused ? std::string("[ENV] SKYVOLTA_TEXBUDGET=\"") + r.value +
                                  "\" is no whole number from 1 to 1048576 -- ignored\n"
                            : "");
        EXPECT_EQ(tex_switches.cap_bytes, r.megabytes << 20);
    }
}

TEST_F(EnvSwitches, VoidLogSamplingAndItsOutput) {
    struct row {
        const char* every;
        int period;
    } rows[] = {{"0", 1}, {"2", 2}, {nullptr, 4}, {"-3", 4}, {"2x", 4}};  // the last two refused
    for (const row& r : rows) {
        env_put("SKYVOLTA_VOIDEVERY", r.every);
        testing::internal::CaptureStderr();
        void_log_open();
        std::string said = testing::internal::GetCapturedStderr();
        EXPECT_EQ(void_log.every, r.period) << (r.every ? r.every : "unset");
        EXPECT_EQ(void_log.percent, 8);
        EXPECT_EQ(said.find("[ENV] SKYVOLTA_VOIDEVERY=") != std::string::npos, r.every && r.period == 4) << said;
    }
    const char* off[] = {"0", ""};
    for (const char* v : off) {
        setenv("SKYVOLTA_VOIDLOG", v, 1);
        void_log_open();
        EXPECT_FALSE(void_log.on) << v;
    }
    setenv("SKYVOLTA_VOIDLOG", "1", 1);
    setenv("SKYVOLTA_VOIDPCT", "30", 1);
    unsetenv("SKYVOLTA_VOIDEVERY");
    testing::internal::CaptureStderr();
    void_log_open();
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "# void log: report frames >= 30% near-black, sampled every 4 frames\n");
    EXPECT_TRUE(void_log.on);
}

// The log goes to its file; each open closes the one before once, but never stderr, and a
// file that cannot be made is named with the reason and sends the log to stderr.
TEST_F(EnvSwitches, VoidLogFileIsClosedOnceAndAMissingFolderFallsBackToStderr) {
    const std::string dir = temp_dir_make("voidlog"), path = dir + "/void.txt";
    const std::string header = "# void log: report frames >= 8% near-black, sampled every 4 frames\n";
    setenv("SKYVOLTA_VOIDLOG", "1", 1);
    testing::internal::CaptureStderr();
    void_log_open();
    testing::internal::GetCapturedStderr();
    const int files = open_file_count();
    setenv("SKYVOLTA_VOIDLOG", path.c_str(), 1);
    void_log_open();
    EXPECT_TRUE(void_log.on);
    EXPECT_EQ(open_file_count(), files + 1);
    setenv("SKYVOLTA_VOIDLOG", "0", 1);
    void_log_open();
    void_log_open();
    EXPECT_FALSE(void_log.on);
    EXPECT_EQ(open_file_count(), files);
    EXPECT_EQ(file_text(path), header);

    setenv("SKYVOLTA_VOIDLOG", (dir + "/missing/void.txt").c_str(), 1);
    testing::internal::CaptureStderr();
    void_log_open();
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "[VOIDLOG] cannot write " + dir + "/missing/void.txt: " + strerror(ENOENT) + "\n" + header);
    EXPECT_TRUE(void_log.on);
    temp_dir_remove(dir);
}

// SKYVOLTA_PERFFRAME, read once in a process (a child per value): milliseconds as a plain
// decimal; C's hex forms, an exponent and a minus on 0 are refused with the switches'
// line and leave the [SLOW] lines off.
TEST(SlowFrameLimit, APlainDecimalOfMillisecondsOrNoneWithTheLine) {
    const struct {
        const char* value;
        const char* limit;  // as the child prints it
        bool refused;
    } rows[] = {{"16.7", "16.7", false}, {"0x10", "0", true}, {"0x1p3", "0", true},
                {"2e1", "0", true},      {"-0", "0", true}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.value);
        std::string out;
        EXPECT_EQ(test_child_run(std::string("SKYVOLTA_PERFFRAME=") + r.value, "SlowFrameLimitChild.Prints", &out), 0)
            << out;
        EXPECT_EQ(count_of(out, std::string("slow frame limit ") + r.limit + " ms\n"), 1) << out;
        EXPECT_EQ(count_of(out, std::string("[ENV] SKYVOLTA_PERFFRAME=\"") + r.value +
                                    "\" is no number from 0 to 60000 -- ignored\n"),
                  r.refused ? 1 : 0)
            << out;
    }
}

TEST(SlowFrameLimitChild, Prints) {
    if (!test_child()) GTEST_SKIP() << "run by SlowFrameLimit.APlainDecimalOfMillisecondsOrNoneWithTheLine";
    printf("slow frame limit %g ms\n", slow_frame_limit_ms());
}

TEST(VoidLog, NearBlackShare) {
    // Four pixels: black, a level of 24 on every channel, one channel at 25, white.
    const uint8_t rgb[] = {0, 0, 0, 24, 24, 24, 24, 25, 24, 255, 255, 255};
    EXPECT_EQ(near_black_percent(rgb, 2, 2), 50);
    EXPECT_EQ(near_black_percent(rgb, 1, 1), 100);
    EXPECT_EQ(near_black_percent(rgb, 0, 2), 0);
}

// Every other frame sampled, over the racing screen and beside it, with the left half of
// the 640 x 480 corner a headless run reads black: a child per threshold, the first check
// opening the log. Frame 6 reads the whole 1920 x 1080 drawable as a window does, 7% of
// it black.
TEST(VoidLog, DarkSampledRacingFramesAreReportedWithThePlayersPlace) {
    const std::string f0 = "VOID f0         50% black  player (70000,-1200,150000) heading=9029  cell=8 (gx=0 gz=1) chunk=-1\n";
    const std::string f6 = "VOID f6          7% black  player (70000,-1200,150000) heading=9029  cell=8 (gx=0 gz=1) chunk=-1\n";
    const struct {
        const char* percent;
        std::string reports;
    } rows[] = {{"49", f0}, {"50", f0}, {"51", ""}, {"7", f0 + f6}, {"8", f0}};
    for (const auto& r : rows) {
        std::string out;
        const std::string env = std::string("SKYVOLTA_VOIDLOG=1 SKYVOLTA_VOIDEVERY=2 SKYVOLTA_VOIDPCT=") + r.percent;
        EXPECT_EQ(test_child_run(env, "VoidLogChild.SevenFrames", &out), 0) << r.percent << "\n" << out;
        std::string reports;
        for (size_t at = 0; (at = out.find("VOID f", at)) != std::string::npos; at = out.find('\n', at) + 1)
            reports += out.substr(at, out.find('\n', at) + 1 - at);
        EXPECT_EQ(reports, r.reports) << r.percent << "\n" << out;
        const std::string header =
            std::string("# void log: report frames >= ") + r.percent + "% near-black, sampled every 2 frames\n";
        EXPECT_EQ(count_of(out, header), 1) << out;  // opened once
    }
}

TEST(VoidLogChild, SevenFrames) {
    if (!test_child()) GTEST_SKIP() << "run by VoidLog.DarkSampledRacingFramesAreReportedWithThePlayersPlace";
    ASSERT_TRUE(gl_test_window());
    SDL_GL_MakeCurrent(gl_engine_window, gl_engine_context);
    glClearColor(1, 1, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glEnable(GL_SCISSOR_TEST);
    glScissor(0, 0, 320, 480);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glDisable(GL_SCISSOR_TEST);
    board_memory_clear();
    w_cell_set(W_PLAYER_X, 70000);
    w_cell_set(W_PLAYER_Y, -1200);
    w_cell_set(W_PLAYER_Z, 150000);
    w_cell_set(W_EASED_HEADING, 0x12345);
    w_cell_set(W_COURSE_NUMBER, 7);  // no course: no chunk
    const struct {
        int32_t state, sub;
    } frames[] = {{3, 3}, {3, 3}, {2, 3}, {3, 3}, {3, 4}, {3, 3}, {3, 3}};
    for (host_frame = 0; host_frame < 7; host_frame++) {
        w_cell_set(W_GAME_STATE, frames[host_frame].state);
        w_cell_set(W_GAME_SUB_STATE, frames[host_frame].sub);
        headless = host_frame < 6;
        void_log_check(gl_engine_window);
    }
    headless = 0;
}

}  // namespace
