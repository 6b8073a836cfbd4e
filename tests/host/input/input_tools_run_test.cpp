// Whole runs of the program for its input side: --enctest on a pseudo-terminal,
// --joytest ended by Ctrl-C, the settings file and --set in a headless run, and the
// window mode applied at start-up under Xvfb.
#include "tests/support/synth_rom.h"
#include "tests/support/program_run.h"
#include "tests/support/test_files.h"
#include "tests/support/xvfb_rerun.h"

#include <gtest/gtest.h>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <pty.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Fixture giving each case its own temporary directory, removed after the case; settings_file
// writes skyvolta_controls.cfg into it, and every run here is started in that directory.
class InputToolsRun : public testing::Test {
protected:
    void SetUp() override { dir = temp_dir_make("inputrun"); }
    void TearDown() override { temp_dir_remove(dir); }
    void settings_file(const std::string& text) {
        // The text is written byte for byte with nothing added, so the last headless case can
        // compare the file after the run with exactly what was written.
        ASSERT_TRUE(file_write(dir + "/skyvolta_controls.cfg", std::vector<uint8_t>(text.begin(), text.end())));
    }
    std::string dir;
};

// --enctest reading "60" lines as a cadence device would send them, until the status
// line shows them or 30 s pass; then Ctrl-C.
TEST_F(InputToolsRun, EnctestShowsTheCadenceOfAPty) {
    int master = -1, slave = -1;
    char path[128];
    // openpty returns both ends and the slave's path; the program is pointed at that path through
    // SKYVOLTA_ENC as its serial device, while the test writes into the master.
    ASSERT_EQ(openpty(&master, &slave, path, nullptr, nullptr), 0);
    std::string out_path = dir + "/out.txt";
    std::string enc = std::string("enc_source=serial,enc_serial=") + path + ",enc_serial_proto=rpm";
    pid_t child = child_fork();
    ASSERT_GE(child, 0);
    // The child sends stdout and stderr to out.txt so the parent can poll it; exit code 126 means
    // the file or directory could not be set up, 127 means exec failed.
    if (child == 0) {
        int fd = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd < 0 || chdir(dir.c_str()) != 0) _exit(126);
        dup2(fd, 1);
        dup2(fd, 2);
        // The child drops its inherited pty descriptors; the program reaches the slave only by
        // opening the path itself.
        close(master);
        close(slave);
        setenv("SKYVOLTA_ENC", enc.c_str(), 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        // With DISPLAY unset and the dummy audio driver, the run does not use the caller's display
        // or sound device.
        unsetenv("DISPLAY");
        execl(skyvolta_exe.c_str(), "skyvolta", "--enctest", static_cast<char*>(nullptr));
        _exit(127);
    }
    // The parent keeps only the master, from which it writes lines.
    close(slave);
    const std::string status = "rpm=  60.0 level= 76/127";
    // At most 600 rounds of 50 ms, about 30 s, each writing one "60" line as a cadence device
    // would; the loop stops as soon as the status line appears in out.txt.
    for (int i = 0; i < 600 && file_text(out_path).find(status) == std::string::npos; i++) {
        EXPECT_EQ(write(master, "60\n", 3), 3);
        usleep(50000);
    }
    // SIGINT plays the part of Ctrl-C; the checks below require a normal exit with status 0.
    kill(child, SIGINT);
    int wstatus = 0;
    const bool ended = child_wait(child, CHILD_RUN_LIMIT, &wstatus);
    // The master is closed before the assertion so it is released even when the wait timed out.
    close(master);
    ASSERT_TRUE(ended);
    std::string out = file_text(out_path);
    ASSERT_TRUE(WIFEXITED(wstatus)) << out;
    EXPECT_EQ(WEXITSTATUS(wstatus), 0) << out;
    expect_lines_in_order(out, {"  [ENC] external pedal: serial / rpm, 96 counts/rev, 100 rpm = full\n",
                                std::string("\nexternal pedal source: serial (rpm on ") + path + ")",
                                "\nserial ports:\n", "\njoysticks: 0\n", "\nCtrl-C to stop.",
                                std::string("  [ENC] serial ") + path + " open, 115200 baud, rpm\n",
                                "\n  [LINE] 60\n", "  [ENC] first RPM line received\n", status});
    EXPECT_EQ(out.find("no source configured"), std::string::npos) << out;
}

// A line for each device found (devices 0 to n - 1), none after them.
TEST_F(InputToolsRun, JoytestEndsOnCtrlC) {
    std::string out;
    // timeout sends SIGINT after 2 s, and --preserve-status returns the program's own status, so 0
    // means it ended cleanly on the interrupt.
    EXPECT_EQ(run_in(dir, headless_env + "timeout --preserve-status -s INT 2 " + skyvolta_exe + " --joytest", &out), 0)
        << out;
    const size_t at = out.find(" device(s). Move every axis and press every button; Ctrl-C to stop.\n");
    ASSERT_NE(at, std::string::npos) << out;
    // The device count is the number opening the banner's line: for "3 device(s)..." atoi gives 3,
    // and no line "  3: " may follow, since devices run 0 to 2.
    const size_t line = out.rfind('\n', at);
    const int devices = atoi(out.c_str() + (line == std::string::npos ? 0 : line + 1));
    EXPECT_EQ(out.find("\n  " + std::to_string(devices) + ": "), std::string::npos) << out;
}

TEST_F(InputToolsRun, HeadlessRunTakesTheFileAndSetAndLogsTheInputs) {
    ASSERT_TRUE(synth_rom_write_dir(synth_rom_shared(), (dir + "/extracted").c_str()));
    // Three lines: two settings and one that is neither a comment nor key=value, which the
    // SETTINGS message must count as 1 ignored.
    settings_file("Pedal=57\nfreeplay=1\nthis is not a setting\n");
    std::string out;
    ASSERT_EQ(run_in(dir,
                     headless_env + "SKYVOLTA_NO_AUTOSTART=1 SKYVOLTA_SNDCMDLOG=inputs.log " + skyvolta_exe +
                         " --screenshot s.ppm 6 --set 'Steer left = 4'",
                     &out),
              0)
        << out;
    expect_lines_in_order(out, {"[SETTINGS] skyvolta_controls.cfg: 1 lines that are neither comments nor key=value "
                                "were ignored\n",
                                "[SET] Steer left = 4 (command line, this run only)\n",
                                "Game init complete, entering main loop\n"});
    EXPECT_EQ(out.find("free play (skyvolta_controls.cfg)"), std::string::npos) << "headless runs keep coins";
    std::string log = file_text(dir + "/inputs.log");
    std::string expected;
    // Each of the six frames 0 to 5 logs the same values, for example "0 0000 0000 01FF 01FF 01FF
    // 01FF 0000" for frame 0.
    for (int f = 0; f < 6; f++) expected += std::to_string(f) + " 0000 0000 01FF 01FF 01FF 01FF 0000\n";
    EXPECT_EQ(log, expected);
    // --set holds for this run only; the file must be left exactly as written.
    EXPECT_EQ(file_text(dir + "/skyvolta_controls.cfg"), "Pedal=57\nfreeplay=1\nthis is not a setting\n");
}

TEST_F(InputToolsRun, WindowModeIsAppliedAtStartUnderXvfb) {
    if (!xvfb_installed()) GTEST_SKIP() << "Xvfb is not installed";
    ASSERT_TRUE(synth_rom_write_dir(synth_rom_shared(), (dir + "/extracted").c_str()));
    // The file's fullscreen modes are asked of the window at the start; with no window
    // manager here to carry them out the window keeps its size, and the run goes on
    // windowed, the file's resolution kept (not the exclusive mode's 1024x768). ENG_FPS
    // fixes the picture rate for the run, over the file's.
    const struct {
        const char* file;
        const char* env;
        const char* line;
        const char* absent;
    } cases[] = {
        {"window_mode=1\n", "", "[DISPLAY] fullscreen did not take: the window stayed 921x691 -- windowed\n",
         "[DISPLAY] mode 1 "},
        {"window_mode=2\nresolution=800x600\n", "", "[DISPLAY] mode 0 want 800x600 -> window 921x691\n",
         "[DISPLAY] mode 2 "},
        {"frame_rate=30\n", "", "[HOST] pictures: locked at 30 pictures/s (game 59.906 Hz)\n", nullptr},
        {"frame_rate=30\n", "ENG_FPS=24 ", "[HOST] display 60 Hz, locked at 24 pictures/s (game 59.906 Hz)\n",
         "30 pictures/s"},
    };
    for (const auto& c : cases) {
        // The trace names the env prefix and file text, so a failing case shows which one.
        SCOPED_TRACE(std::string(c.env) + c.file);
        settings_file(c.file);
        std::string out;
        ASSERT_EQ(run_in(dir,
                         xvfb_command("1024x768x24",
                                      "env SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=dummy ENG_DISPLAY_HZ=60 SKYVOLTA_VSYNC=0 "
                                      "SKYVOLTA_EXIT_AT=3 SKYVOLTA_NO_3D=1 " +
                                          std::string(c.env) + skyvolta_exe + " --noaudio"),
                         &out),
                  0)
            << out;
        EXPECT_NE(out.find(c.line), std::string::npos) << out;
        // absent is null when no text has to be missing from the output.
        if (c.absent) {
            EXPECT_EQ(out.find(c.absent), std::string::npos) << out;
        }
    }
}

}  // namespace
