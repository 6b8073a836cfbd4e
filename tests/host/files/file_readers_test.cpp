// Every reader of the user's files (ROM files, the archive, replays, frame dumps and their
// side files, the coin sound, DSP program files) refuses a FIFO or a device at once, in
// one line (the reader's own words for a file that cannot be opened, where it has them;
// the archive's reason goes to its caller), and treats the path as missing. A reader that opened a FIFO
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
        const char* said;  // the line said, %s the path ("" for none)
    } cases[] = {
        {"ROM file", [this](const std::string&) { return rom_read_at(dir.c_str(), "pipe", buf, 0, 16); }, nullptr,
         "  Cannot open: %s\n"},
        {"archive", [&err](const std::string& p) { return unpack_rom_zip(p.c_str(), "out", err, sizeof err); },
         nullptr, ""},
        {"replay", [](const std::string& p) { return replay_load(p.c_str()); }, nullptr, "[REPLAY] cannot open %s\n"},
        {"replay of a device", [](const std::string& p) { return replay_load(p.c_str()); }, "/dev/zero",
         "[REPLAY] cannot open %s\n"},
        {"frame dump", [](const std::string& p) { return framedump_open(p.c_str()); }, nullptr,
         "framedump: cannot open %s\n"},
        {"frame dump of a device", [](const std::string& p) { return framedump_open(p.c_str()); }, "/dev/zero",
         "framedump: cannot open %s\n"},
        {"side file", [](const std::string& p) { return side_file_read(p.c_str(), buf, 16); }, nullptr,
         "framedump: %s is not a file\n"},
        {"coin sound", [](const std::string& p) {
             sample_record sample;
             return coin_wav_load(p.c_str(), &sample);
         }, nullptr,
         "[AUDIO_HLE] cannot load %s (a 16-bit mono WAV file there plays on every coin) -- that SFX will be "
         "silent\n"},
        {"DSP program", [](const std::string& p) { return c25_load_program_files(prog, nullptr, p.c_str()); },
         nullptr, "[MASTER] %s is not a file\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reader);
        std::string path = c.path ? c.path : fifo;
        testing::internal::CaptureStderr();
        EXPECT_FALSE(c.read(path));
        std::string said = c.said;
        if (!said.empty()) said.replace(said.find("%s"), 2, path);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), said);
    }
    EXPECT_STREQ(err, ("cannot open " + fifo).c_str()) << "the archive's reason, for its caller";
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
