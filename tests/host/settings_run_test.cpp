// The settings file in whole headless runs: what stands at its name never stalls the
// start-up, nor is replaced when it is no file.
#include "host/settings.h"
#include "tests/support/program_run.h"

#include <gtest/gtest.h>
#include <cstring>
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
    EXPECT_EQ(count_of(out, "[SETTINGS] skyvolta_controls.cfg is not a file\n"), 2) << "the load and the save:\n" << out;
    EXPECT_EQ(count_of(out, "[SETTINGS]"), 2) << out;
    struct stat st;
    ASSERT_EQ(lstat(file.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    ASSERT_EQ(lstat(device.c_str(), &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode));
    EXPECT_EQ(file_size(file + ".tmp"), -1);
}

}  // namespace
