// The program's start-up, run as a child process in scratch folders.
#include "host/files/rom_set.h"
#include "tests/support/synth_rom.h"
#include "tests/support/program_run.h"
#include "tests/support/test_files.h"
#include "tests/support/xvfb_rerun.h"

#include <gtest/gtest.h>
#include <cstdlib>

namespace {

TEST(Startup, EmptyFolderFailsToLoadRoms) {
    std::string dir = temp_dir_make("empty"), out;
    EXPECT_EQ(run_in(dir, headless_env + skyvolta_exe, &out), 1);
    expect_lines_in_order(out, {"Sky Volta - Velmo System Kestrel reimplementation\n", "Loading ROMs from: extracted\n",
                                "  Cannot open: extracted/kv2ver-a.1\n", "FATAL: Program ROM load failed\n",
                                "Failed to load ROMs\n"});
    EXPECT_EQ(count_of(out, "ROM setup: no skyvolta.zip found\n"), 1) << out;
    temp_dir_remove(dir);
}

TEST(Startup, InfoZipArchiveIsUnpackedOnce) {
    std::string dir = temp_dir_make("zip"), out;
    const char* names[ROM_COUNT] = {"KV2VERA.1", "KV2VERA.2", "KV2VERA.3", "KV2VERA.4"};
    ASSERT_TRUE(synth_rom_write_dir(synth_rom_shared(), (dir + "/files").c_str(), names));
    ASSERT_EQ(run_in(dir + "/files", "zip -q -9 ../skyvolta.zip *", &out), 0) << out;
    ASSERT_EQ(run_in(dir, "rm -r files", &out), 0);

    const std::string run = headless_env + skyvolta_exe + " --screenshot";
    ASSERT_EQ(run_in(dir, run, &out), 0) << out;
    expect_lines_in_order(out, {"Unpacking ROMs from skyvolta.zip into extracted ...\n", "ROMs unpacked.\n",
                                "Loading ROMs from: extracted\n",
                                "  Program ROM: SP=0x00E20000 PC=0x0000BC4C OK\n",
                                "  Point ROM: 1572864 entries (6.0 MB)\n", "  Texture ROM: 65536 tiles (16 MB)\n",
                                "  Sprite ROM: 4096 tiles (4 MB)\n", "ROM loading complete\n",
                                "Game init complete, entering main loop\n"});
    for (const rom_entry& e : rom_table) EXPECT_EQ(file_size(dir + "/extracted/" + e.name), long(e.size)) << e.name;

    ASSERT_EQ(run_in(dir, run, &out), 0) << out;
    EXPECT_EQ(out.find("Unpacking"), std::string::npos) << out;
    temp_dir_remove(dir);
}

class StartupRun : public ProgramRunFixture {};

// What the menu's start-up (the --set line) and the environment switches (SKYVOLTA_WATCH)
// print.
const std::string MENU_LINE = "[SET] volume = 5 (command line, this run only)\n";
const std::string SWITCHES_LINE = "[WATCH] armed for codes 395..402";

// A quit signal at the end of each start-up step that can take time ends the program
// there: status 1, the step's line, and nothing of the steps after it. (The program sends
// itself SIGINT at the step SKYVOLTA_TEST_QUIT names.)
TEST_F(StartupRun, QuitSignalEndsStartUpAfterEachStep) {
    const struct {
        const char* step;
        std::string args, done, next;  // the step's last line, and a line of the steps after it
    } steps[] = {
        {"ROM set", "", "Headless mode:", "Loading ROMs from:"},
        {"ROM load", "", "ROM loading complete\n", "OpenGL:"},
        {"window", "", "OpenGL:", "  [GL] "},
        {"audio", "", "  [GL] ", MENU_LINE},
        {"menu", "", MENU_LINE, SWITCHES_LINE},
        {"switches", "", SWITCHES_LINE, "[TEX] atlas pages"},
        {"renderer", "", "  [3D] Palette:", "Running game init...\n"},
        {"frame dump", " --framedump none.bin", "  [3D] Palette:", "Running game init...\n"},
        {"game init", "", "Running game init...\n", "Game init complete"},
        {"master DSP", "", "Running game init...\n", "Game init complete"},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.step);
        std::string out;
        EXPECT_EQ(program_run(dir, std::string("SKYVOLTA_WATCH=395-402 SKYVOLTA_TEST_QUIT='") + s.step + "'",
                              "--set volume=5 --screenshot s.ppm 5" + s.args, &out),
                  1)
            << out;
        expect_lines_in_order(out, {s.done, std::string("[RUN] stopped during start-up (") + s.step + ")\n"});
        EXPECT_EQ(out.find(s.next), std::string::npos) << out;
        EXPECT_EQ(count_of(out, "[RUN]"), 1) << out;
        EXPECT_EQ(file_size(dir + "/s.ppm"), -1);
    }
}

// A frame count the user did not mean ends the program before anything starts: status 1,
// one line, no picture and no dump.
TEST_F(StartupRun, AFrameCountThatIsNoCountEndsTheRun) {
    for (const char* count : {"abc", "-5"}) {
        std::string out;
        EXPECT_EQ(program_run(dir, "", std::string("--screenshot s.ppm ") + count, &out), 1) << count << "\n" << out;
        EXPECT_EQ(out, std::string("[SHOT] \"") + count +
                           "\" is no frame count: use --screenshot PATH FRAMES with FRAMES from 0 to 2147483647\n");
        EXPECT_EQ(file_size(dir + "/s.ppm"), -1);
        EXPECT_EQ(file_size(dir + "/dspram_dump.bin"), -1);
    }
}

// A windowed run opens the audio device unless --noaudio or SKYVOLTA_NOAUDIO (any value)
// says not to. (Under a virtual X display with SDL's dummy audio driver.)
TEST_F(StartupRun, WindowedRunOpensAudioUnlessSwitchedOff) {
    if (!xvfb_installed()) GTEST_SKIP() << "Xvfb is not installed";
    const struct {
        const char* env;
        const char* args;
        bool device;
    } rows[] = {
        {"env -u SKYVOLTA_NOAUDIO ", "", true},
        {"SKYVOLTA_NOAUDIO= ", "", false},
        {"SKYVOLTA_NOAUDIO=0 ", "", false},
        {"env -u SKYVOLTA_NOAUDIO ", " --noaudio", false},
    };
    for (const auto& r : rows) {
        std::string out;
        ASSERT_EQ(run_in(dir,
                         xvfb_command("1024x768x24", std::string("env SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=dummy "
                                                                 "SKYVOLTA_VSYNC=0 SKYVOLTA_EXIT_AT=3 SKYVOLTA_NO_3D=1 ") +
                                                         r.env + skyvolta_exe + r.args),
                         &out),
                  0)
            << r.env << r.args << "\n" << out;
        EXPECT_EQ(out.find("[AUDIO] 44100 Hz, 2 channels, ") != std::string::npos, r.device)
            << r.env << r.args << "\n" << out;
    }
}

// A window is 0.9 of the screen's usable area at 4:3 (a 1280x1024 screen: 1152x864)
// unless SKYVOLTA_WINDOW gives its size; the menu opened at frame 2 says which it got.
TEST_F(StartupRun, WindowFitsTheScreenUnlessItsSizeIsGiven) {
    if (!xvfb_installed()) GTEST_SKIP() << "Xvfb is not installed";
    const struct {
        const char* env;
        const char* size;
    } rows[] = {
        {"env -u SKYVOLTA_WINDOW ", "1152x864"},
        {"SKYVOLTA_WINDOW=800x600 ", "800x600"},
    };
    for (const auto& r : rows) {
        std::string out;
        ASSERT_EQ(run_in(dir,
                         xvfb_command("1280x1024x24", std::string("env SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=dummy "
                                                                  "SKYVOLTA_VSYNC=0 SKYVOLTA_EXIT_AT=3 SKYVOLTA_NO_3D=1 "
                                                                  "SKYVOLTA_TEST_MENU_OPEN_AT=2 ") +
                                                          r.env + skyvolta_exe + " --noaudio"),
                         &out),
                  0)
            << r.env << "\n" << out;
        EXPECT_NE(out.find(std::string(" window now ") + r.size + "\n"), std::string::npos) << r.env << "\n" << out;
    }
}

// Without its ROM set a windowed start shows a message box that waits for the user; a quit
// signal ends the program while it is up. (Under a virtual X display; the run has a time
// limit, so a box deaf to the signal fails the test instead of hanging it.)
TEST(Startup, QuitSignalClosesTheMissingRomsBox) {
    if (!xvfb_installed()) GTEST_SKIP() << "Xvfb is not installed";
    std::string dir = temp_dir_make("nobox"), out;
    std::string inner = "timeout -s KILL 60 env SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=dummy " + skyvolta_exe +
                        " > run.log 2>&1 & run=$!; i=0; "
                        "shown() { xwininfo -root -tree | grep -q \"Sky Volta\"; }; "
                        "while [ $i -lt 300 ] && ! shown; do sleep 0.1; i=$((i + 1)); done; "
                        "shown && echo box shown; kill -INT $run; wait $run; status=$?; cat run.log; exit $status";
    EXPECT_EQ(run_in(dir, xvfb_command("1280x1024x24", "sh -c '" + inner + "'"), &out), 1) << out;
    EXPECT_NE(out.find("box shown\n"), std::string::npos) << out;
    EXPECT_NE(out.find("[RUN] stopped during start-up (ROM set)\n"), std::string::npos) << out;
    temp_dir_remove(dir);
}

// roms/ stands in for the default extracted/ when that holds no whole set, never for a
// complete extracted/ nor for a folder the command line names.
TEST(Startup, RomsFolderIsTheFallback) {
    const struct {
        bool extracted;    // a whole set in extracted/ too
        const char* args;  // before --screenshot
        const char* from;
        int status;
    } rows[] = {
        {false, "", "roms", 0},
        {true, "", "extracted", 0},
        {false, " mine", "mine", 1},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(testing::Message() << (r.extracted ? "extracted too" : "roms only") << r.args);
        std::string dir = temp_dir_make("roms"), out;
        ASSERT_TRUE(synth_rom_write_dir(synth_rom_shared(), (dir + "/roms").c_str()));
        if (r.extracted) {
            ASSERT_TRUE(synth_rom_write_dir(synth_rom_shared(), (dir + "/extracted").c_str()));
        }
        EXPECT_EQ(run_in(dir, headless_env + skyvolta_exe + r.args + " --screenshot", &out), r.status) << out;
        EXPECT_NE(out.find(std::string("Loading ROMs from: ") + r.from + "\n"), std::string::npos) << out;
        temp_dir_remove(dir);
    }
}

// A headless run without its ROM set ends at once with its one line, also on a desktop:
// the message box is a windowed start's. (Under a virtual X display; the run has a time
// limit, so a box that waits fails the test instead of hanging it.)
TEST(Startup, HeadlessRunWithoutRomsShowsNoBox) {
    if (!xvfb_installed()) GTEST_SKIP() << "Xvfb is not installed";
    std::string dir = temp_dir_make("headlessbox"), out;
    EXPECT_EQ(run_in(dir, xvfb_command("1280x1024x24", "timeout -s KILL 60 env SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=dummy " +
                                                           skyvolta_exe + " --screenshot"),
                     &out),
              1)
        << out;
    EXPECT_NE(out.find("Failed to load ROMs\n"), std::string::npos) << out;
    temp_dir_remove(dir);
}

}  // namespace
