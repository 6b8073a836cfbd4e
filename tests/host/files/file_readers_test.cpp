// Every reader of the user's files (ROM files, the archive, replays, frame dumps and their
// side files, the coin sound, DSP program files) refuses a FIFO or a device at once, in
// one line of its own tag, and treats the path as missing. A reader that opened a FIFO
// would wait for a writer for ever, and one that read /dev/zero would never end: the
// alarm ends the test program then, so such a fault fails rather than hangs.
#include "base/rom_files.h"
#include "dsp/c25.h"
#include "host/diagnostics/framedump.h"
#include "host/files/replay.h"
#include "host/files/rom_set.h"
#include "render/framedump_draw.h"
#include "render/side_files.h"
#include "sound/coin_wav.h"
#include "tests/support/synth_framedump.h"
#include "tests/support/test_files.h"

#include <gtest/gtest.h>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

class FileReaders : public testing::Test {
protected:
    void SetUp() override {
        dir = temp_dir_make("readers");
        fifo = dir + "/pipe";
        ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
        alarm(60);
    }
    void TearDown() override {
        alarm(0);
        framedump_close();
        replay_unload();
        temp_dir_remove(dir);
    }
    std::string dir, fifo;
};

TEST_F(FileReaders, AFifoOrADeviceIsRefusedAtOnceInOneLine) {
    static uint8_t buf[64];
    static uint16_t prog[0x10000];
    char err[256];
    const struct {
        const char* reader;
        std::function<bool(const std::string&)> read;
        const char* path;  // null: the FIFO
        const char* tag;
    } cases[] = {
        {"ROM file", [this](const std::string&) { return rom_read_at(dir.c_str(), "pipe", buf, 0, 16); }, nullptr,
         "[ROM]"},
        {"archive", [&err](const std::string& p) { return unpack_rom_zip(p.c_str(), "out", err, sizeof err); },
         nullptr, "ROM setup:"},
        {"replay", [](const std::string& p) { return replay_load(p.c_str()); }, nullptr, "[REPLAY]"},
        {"replay of a device", [](const std::string& p) { return replay_load(p.c_str()); }, "/dev/zero", "[REPLAY]"},
        {"frame dump", [](const std::string& p) { return framedump_open(p.c_str()); }, nullptr, "framedump:"},
        {"frame dump of a device", [](const std::string& p) { return framedump_open(p.c_str()); }, "/dev/zero",
         "framedump:"},
        {"side file", [](const std::string& p) { return side_file_read(p.c_str(), buf, 16); }, nullptr, "framedump:"},
        {"coin sound", [](const std::string& p) {
             sample_record sample;
             return coin_wav_load(p.c_str(), &sample);
         }, nullptr, "[AUDIO_HLE]"},
        {"DSP program", [](const std::string& p) { return c25_load_program_files(prog, nullptr, p.c_str()); },
         nullptr, "[MASTER]"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reader);
        std::string path = c.path ? c.path : fifo;
        testing::internal::CaptureStderr();
        EXPECT_FALSE(c.read(path));
        EXPECT_EQ(testing::internal::GetCapturedStderr(), std::string(c.tag) + " " + path + " is not a file\n");
    }
}

// The side files of a dump that are FIFOs are each refused and the dump shows without
// them.
TEST_F(FileReaders, SideFilesThatAreFifosLeaveTheDumpWithoutThem) {
    ASSERT_TRUE(synth_framedump_poly_write(dir + "/poly_f5.bin", {5, 0xABCDEF}));
    for (const char* side : {"czattr", "sprite", "vicsd", "pal", "cgram", "tattr", "mix"})
        ASSERT_EQ(mkfifo((dir + "/" + side + "_f5.bin").c_str(), 0644), 0);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    EXPECT_TRUE(framedump_open((dir + "/poly_f5.bin").c_str()));
    testing::internal::GetCapturedStdout();
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("framedump: " + dir + "/czattr_f5.bin is not a file\n"), std::string::npos) << err;
    EXPECT_NE(err.find("framedump: " + dir + "/sprite_f5.bin is not a file\n"), std::string::npos) << err;
    EXPECT_NE(err.find("framedump: no fog data beside"), std::string::npos) << err;
    EXPECT_EQ(framedump_sprite_state(), nullptr);
    EXPECT_EQ(framedump_text_state(), nullptr);
    EXPECT_EQ(framedump_word(0), 5u);
}

}  // namespace
