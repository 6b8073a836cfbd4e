// The settings file in whole headless runs: what stands at its name never stalls the
// start-up, nor is replaced when it is no file, and a quit signal is never held up by a
// long read of it (nor of a replay, read at start-up as well).
#include "base/run_flags.h"
#include "host/files/settings.h"
#include "tests/support/program_run.h"
#include "tests/support/save_turn.h"

#include <gtest/gtest.h>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <vector>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace {

class SettingsRun : public ProgramRunFixture {};

// A FIFO at the file's name is no settings file: one line, the defaults and the --set
// overrides in force, and the run goes on to its picture. An open that waited for a
// writer would stall for good, deaf to SIGINT and SIGTERM: the time limit kills it.
TEST_F(SettingsRun, AFifoAtTheFileNameDoesNotStallTheStart) {
    ASSERT_EQ(mkfifo((dir + "/" + SETTINGS_FILE).c_str(), 0644), 0);
    std::string out;
    ASSERT_EQ(program_run(dir, "SKYVOLTA_NO_AUTOSTART=1 timeout -s KILL 120", "--set volume=30 --screenshot s.ppm 3",
                          &out),
              0)
        << out;
    EXPECT_EQ(count_of(out, "[SETTINGS]"), 1) << out;
    EXPECT_NE(out.find("[SETTINGS] skyvolta_controls.cfg is not a file\n"), std::string::npos) << out;
    EXPECT_NE(out.find("[SET] volume = 30 (command line, this run only)\n"), std::string::npos) << out;
    EXPECT_GT(file_size(dir + "/s.ppm"), 0);
}

// --set values hold for the run only: Controls > Save clicked in a headless run writes the
// file's own Pedal and volume, not the overrides in force.
TEST_F(SettingsRun, MenuSaveKeepsTheFilesValuesOverTheSetOverrides) {
    ASSERT_TRUE(file_write(dir + "/" + SETTINGS_FILE, {'P', 'e', 'd', 'a', 'l', '=', '5', '7', '\n', 'v', 'o', 'l',
                                                        'u', 'm', 'e', '=', '8', '0', '\n'}));
    std::string out;
    // Controls pressed at frame 2, its Save at frame 5.
    ASSERT_EQ(program_run(dir, "SKYVOLTA_NO_AUTOSTART=1 SKYVOLTA_MENU_OPEN=1 SKYVOLTA_MENU_CLICK='2:302,10;5:290,266'",
                          "--set Pedal=45 --set volume=5 --screenshot s.ppm 8", &out),
              0)
        << out;
    EXPECT_NE(out.find("[SET] Pedal = 45 (command line, this run only)\n"), std::string::npos) << out;
    std::vector<uint8_t> bytes = file_read(dir + "/" + SETTINGS_FILE);
    const std::string saved(bytes.begin(), bytes.end());
    EXPECT_EQ(saved.rfind("# Sky Volta control bindings (SDL scancodes)\n", 0), 0u) << "saved whole: " << saved;
    EXPECT_NE(saved.find("\nPedal=57\n"), std::string::npos) << saved;
    EXPECT_NE(saved.find("\nvolume=80\n"), std::string::npos) << saved;
}

// Three copies of the game on a damaged settings file (a comment, a binding, a line
// without '=', the volume), each having read it at its start, save at once from the menu
// (Controls > Save): the first save keeps the player's file as the .bak, and the later
// ones, finding the first one's clean file, keep nothing. So the .bak holds the player's
// lines, the file their settings, and "kept as" is said once, by the copy that kept it.
// Each copy is stopped once it has said what it read, until all three have, and then all
// go on together. Each has a time limit: the case fails, never hangs, when one overruns.
TEST_F(SettingsRun, CopiesSavingAtOnceNeverLoseTheDamagedFile) {
    const std::string players = "# my keys\nPedal=57\nthis line has no equals sign\nvolume=80\n";
    const std::string file = dir + "/" + SETTINGS_FILE;
    const std::string loaded = "[SETTINGS] skyvolta_controls.cfg: 1 lines that are neither comments nor key=value "
                               "were ignored\n";
    ASSERT_TRUE(file_write(file, std::vector<uint8_t>(players.begin(), players.end())));
    constexpr int COPIES = 3;
    pid_t copies[COPIES];
    for (int i = 0; i < COPIES; i++) {
        // Controls pressed at frame 2, its Save at frame 5.
        copies[i] = program_start(dir, "SKYVOLTA_NO_AUTOSTART=1 SKYVOLTA_MENU_OPEN=1 SKYVOLTA_MENU_CLICK='2:302,10;5:290,266'",
                                  "--screenshot s" + std::to_string(i) + ".ppm 8", "run" + std::to_string(i) + ".log");
        ASSERT_GT(copies[i], 0);
    }
    bool held[COPIES] = {};
    for (const double until = monotonic_seconds() + 120; monotonic_seconds() < until; usleep(1000)) {
        int waiting = 0;
        for (int i = 0; i < COPIES; i++) {
            if (!held[i] && file_text(dir + "/run" + std::to_string(i) + ".log").find(loaded) != std::string::npos)
                held[i] = kill(copies[i], SIGSTOP) == 0;
            waiting += !held[i];
        }
        if (waiting == 0) break;
    }
    for (pid_t pid : copies) kill(pid, SIGCONT);
    int kept = 0;
    for (int i = 0; i < COPIES; i++) {
        const int status = program_end_wait(copies[i], 120);
        const std::string out = file_text(dir + "/run" + std::to_string(i) + ".log");
        EXPECT_TRUE(held[i]) << "copy " << i << " never said what it read:\n" << out;
        EXPECT_EQ(status, 0) << "copy " << i << " (-2: not ended in time):\n" << out;
        EXPECT_EQ(count_of(out, loaded), 1) << out;
        kept += count_of(out, "[SETTINGS] the old skyvolta_controls.cfg is kept as skyvolta_controls.cfg.bak\n");
    }
    EXPECT_EQ(kept, 1) << "copies that said they kept the file";
    EXPECT_EQ(file_text(file + ".bak"), players);
    const std::string saved = file_text(file);
    EXPECT_EQ(saved.rfind("# Sky Volta control bindings (SDL scancodes)\n", 0), 0u) << saved;
    EXPECT_NE(saved.find("\nPedal=57\n"), std::string::npos) << saved;
    EXPECT_NE(saved.find("\nvolume=80\n"), std::string::npos) << saved;
    EXPECT_EQ(temporaries_in(dir), std::vector<std::string>{});
}

// The file a link to a device: the start names it once, and a menu save (Controls >
// Save) changes nothing there, refused in one line; the device and the link stay.
TEST_F(SettingsRun, AMenuSaveNeverReplacesADeviceTheFileLeadsTo) {
    // A device of our own where one can be made (as root), else the system's null device,
    // which no other user can replace.
    std::string device = dir + "/null";
    if (mknod(device.c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0) {
        ASSERT_NE(geteuid(), 0u) << "root cannot make a device to try: " << strerror(errno);
        device = "/dev/null";
    }
    const std::string file = dir + "/" + SETTINGS_FILE;
    ASSERT_EQ(symlink(device.c_str(), file.c_str()), 0);
    std::string out;
    // Controls pressed at frame 2, its Save at frame 5.
    ASSERT_EQ(program_run(dir, "SKYVOLTA_NO_AUTOSTART=1 SKYVOLTA_MENU_OPEN=1 SKYVOLTA_MENU_CLICK='2:302,10;5:290,266'",
                          "--screenshot s.ppm 8", &out),
              0)
        << out;
    EXPECT_EQ(count_of(out, "[SETTINGS] skyvolta_controls.cfg is not a file\n"), 2)
        << "the load and the save:\n" << out;
    EXPECT_EQ(count_of(out, "[SETTINGS]"), 2) << out;
    struct stat st;
    ASSERT_EQ(lstat(file.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    ASSERT_EQ(lstat(device.c_str(), &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode));
    EXPECT_EQ(temporaries_in(dir), std::vector<std::string>{});
}

// A quit signal while a huge one-line file is read (the settings file, a replay) ends the
// start-up within a second, with its line and status 1. The signal goes once the program
// has the file open; a run that has not ended in time is killed, and the case fails
// instead of hanging.
TEST_F(SettingsRun, AQuitSignalEndsTheReadOfAHugeFileAtOnce) {
    const struct {
        const char* name;
        const char* switches;
        const char* step;  // the start-up step that reads it
    } files[] = {
        {SETTINGS_FILE, "", "menu"},
        {"huge.rec", "SKYVOLTA_REPLAY=huge.rec", "switches"},
    };
    for (const auto& c : files) {
        SCOPED_TRACE(c.name);
        // One line of 800 MB: sparse, so made at once and read without the disk.
        const std::string file = std::filesystem::canonical(dir).string() + "/" + c.name;
        int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(write(fd, "#", 1), 1);
        ASSERT_EQ(ftruncate(fd, off_t(800) << 20), 0);
        close(fd);

        pid_t pid = program_start(dir, c.switches, "--screenshot s.ppm 5", "run.log");
        ASSERT_GT(pid, 0);
        bool reading = false;
        for (double until = monotonic_seconds() + 120; !reading && !child_ended(pid) && monotonic_seconds() < until;) {
            reading = file_open_in(pid, file);
            if (!reading) usleep(1000);
        }
        // The stop line within a second of the signal; the end, after the checks the
        // sanitizers make at exit, within a few more.
        const std::string stopped = std::string("[RUN] stopped during start-up (") + c.step + ")\n";
        const double sent = monotonic_seconds();
        kill(pid, reading ? SIGINT : SIGKILL);
        bool said = false;
        while (reading && !said && monotonic_seconds() < sent + 1.0) {
            said = file_text(dir + "/run.log").find(stopped) != std::string::npos;
            if (!said) usleep(2000);
        }
        const double said_after = monotonic_seconds() - sent;
        const int status = program_end_wait(pid, 5.0);
        const std::string out = file_text(dir + "/run.log");
        unlink(file.c_str());
        ASSERT_TRUE(reading) << "the program never had the file open:\n" << out;
        EXPECT_TRUE(said) << "no stop line " << said_after << " s after the signal:\n" << out;
        EXPECT_EQ(status, 1) << "-2: not ended " << monotonic_seconds() - sent << " s after the signal:\n" << out;
        EXPECT_NE(out.find(stopped), std::string::npos) << out;
        EXPECT_EQ(count_of(out, "[RUN]"), 1) << out;
    }
}

// A copy of the game stopped (Ctrl-Z) in the middle of its settings save holds the turn
// for good. A menu save (Controls > Save) in another run waits for it a few seconds at
// most, then says in one line that the file was not saved and why; the file stays, and the
// run goes on to its picture.
TEST_F(SettingsRun, AMenuSaveGivesUpOnATurnHeldForGood) {
    const std::string file = std::filesystem::canonical(dir).string() + "/" + SETTINGS_FILE;
    const std::string players = "Pedal=57\n";
    ASSERT_TRUE(file_write(file, std::vector<uint8_t>(players.begin(), players.end())));
    const pid_t holder = save_turn_hold(file);
    ASSERT_GT(holder, 0);
    std::string out;
    // Controls pressed at frame 2, its Save at frame 5.
    const int status = program_run(dir, "SKYVOLTA_NO_AUTOSTART=1 SKYVOLTA_MENU_OPEN=1 SKYVOLTA_MENU_CLICK='2:302,10;5:290,266'",
                                   "--screenshot s.ppm 8", &out);
    EXPECT_TRUE(save_turn_release(holder));
    EXPECT_EQ(status, 0) << out;
    EXPECT_EQ(count_of(out, "[SETTINGS]"), 1) << out;
    EXPECT_NE(out.find("[SETTINGS] skyvolta_controls.cfg was not saved: another program has kept it locked for 3 s\n"),
              std::string::npos)
        << out;
    EXPECT_EQ(file_text(file), players);
    EXPECT_GT(file_size(dir + "/s.ppm"), 0);
    EXPECT_EQ(temporaries_in(dir), std::vector<std::string>{});
}

// A quit signal (SIGINT, SIGTERM) to a run whose menu save waits for its turn, held for
// good by a stopped copy, ends the wait and the run at once: one line that the file was
// not saved because the program is quitting, the run's stop line, and the end, while the
// holder still holds the turn. The signal goes once the main loop runs and the save has
// the file open; a run that has not ended in time is killed and fails the case.
TEST_F(SettingsRun, AQuitSignalEndsAMenuSaveWaitingForItsTurn) {
    const std::string file = std::filesystem::canonical(dir).string() + "/" + SETTINGS_FILE;
    const std::string players = "Pedal=57\n";
    for (int signal_sent : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(strsignal(signal_sent));
        ASSERT_TRUE(file_write(file, std::vector<uint8_t>(players.begin(), players.end())));
        const pid_t holder = save_turn_hold(file);
        ASSERT_GT(holder, 0);
        // Controls pressed at frame 2, its Save at frame 5.
        const pid_t pid = program_start(
            dir, "SKYVOLTA_NO_AUTOSTART=1 SKYVOLTA_MENU_OPEN=1 SKYVOLTA_MENU_CLICK='2:302,10;5:290,266'",
            "--screenshot s.ppm 8", "run.log");
        ASSERT_GT(pid, 0);
        bool waiting = false;
        for (double until = monotonic_seconds() + 120; !waiting && !child_ended(pid) && monotonic_seconds() < until;) {
            waiting = file_text(dir + "/run.log").find("entering main loop") != std::string::npos &&
                      file_open_in(pid, file);
            if (!waiting) usleep(1000);
        }
        kill(pid, waiting ? signal_sent : SIGKILL);
        const int status = program_end_wait(pid, 60);
        const bool held_still = kill(holder, 0) == 0;
        EXPECT_TRUE(save_turn_release(holder));
        const std::string out = file_text(dir + "/run.log");
        ASSERT_TRUE(waiting) << "the save never waited for its turn:\n" << out;
        EXPECT_TRUE(held_still);
        EXPECT_EQ(status, 1) << "-2: not ended in time:\n" << out;
        expect_lines_in_order(out, {"[SETTINGS] skyvolta_controls.cfg was not saved: the program is quitting\n",
                                    "[RUN] stopped at frame "});
        EXPECT_EQ(count_of(out, "[SETTINGS]"), 1) << out;
        EXPECT_EQ(file_text(file), players);
    }
}

}  // namespace
