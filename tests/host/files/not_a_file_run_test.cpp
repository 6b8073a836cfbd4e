// Whole headless runs with a FIFO, a folder or a device where the program reads or writes
// a file: the archive, a ROM file, the replay and the scores file, the logs, the picture
// and its dumps. Each is refused at once in one line and left as it was; a file read is
// treated as missing, and the run goes on or ends as it does without the file. Every run
// has a time limit: a program that blocks on the FIFO or reads the device for ever is
// killed, and the case fails instead of hanging.
#include "tests/support/program_run.h"
#include "tests/support/test_files.h"

#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#include <vector>

namespace {

// Killed after this long: a few frames take a few seconds, even under the sanitizers.
const std::string TIME_LIMIT = "timeout -s KILL 120 ";

enum class made { fifo, folder, device };

// The character device 1,3 (what /dev/null is), made only where the test runs as root.
const dev_t DEVICE = makedev(1, 3);

bool make(const std::string& path, made what) {
    remove(path.c_str());
    switch (what) {
    case made::fifo: return mkfifo(path.c_str(), 0644) == 0;
    case made::folder: return mkdir(path.c_str(), 0755) == 0;
    case made::device: return mknod(path.c_str(), S_IFCHR | 0666, DEVICE) == 0;
    }
    return false;
}

// Whether path is still the node `make` made there.
bool still(const std::string& path, made what) {
    struct stat st;
    if (lstat(path.c_str(), &st) != 0) return false;
    switch (what) {
    case made::fifo: return S_ISFIFO(st.st_mode);
    case made::folder: return S_ISDIR(st.st_mode);
    case made::device: return S_ISCHR(st.st_mode) && st.st_rdev == DEVICE;
    }
    return false;
}

std::vector<uint8_t> bytes_of(const std::string& text) {
    return std::vector<uint8_t>(text.begin(), text.end());
}

class NotAFileRun : public ProgramRunFixture {
protected:
    int run(const std::string& switches, std::string* out) {
        return program_run(dir, switches + " " + TIME_LIMIT, "--screenshot s.ppm 2", out);
    }
};

// No ROM folder and skyvolta.zip a FIFO or a folder: the archive is named with the reason
// once, and the run ends as it does without ROMs.
TEST_F(NotAFileRun, AnArchiveThatIsNotAFileIsNamed) {
    temp_dir_remove(dir + "/extracted");
    for (made what : {made::fifo, made::folder}) {
        SCOPED_TRACE(what == made::fifo ? "FIFO" : "folder");
        ASSERT_TRUE(make(dir + "/skyvolta.zip", what));
        std::string out;
        EXPECT_EQ(run("", &out), 1) << out;
        expect_lines_in_order(out, {"ROM setup: skyvolta.zip is not a file\n", "  Cannot open: extracted/kv2ver-a.1\n",
                                    "Failed to load ROMs\n"});
        EXPECT_EQ(count_of(out, "ROM setup:"), 1) << out;
        rmdir((dir + "/skyvolta.zip").c_str());
    }
}

// A FIFO under a ROM name is unreadable, as a missing file is, and said as one: the
// program ROM ends the run, the wave ROM turns sound off and the run goes on.
TEST_F(NotAFileRun, AFifoAsARomFileFailsItsLoad) {
    const struct {
        const char* name;
        int status;
        std::vector<std::string> lines;
    } cases[] = {
        {"kv2ver-a.1", 1, {"  Cannot open: extracted/kv2ver-a.1\n", "FATAL: Program ROM load failed\n",
                           "Failed to load ROMs\n"}},
        {"kv1wavea.2l", 0, {"  Cannot open: extracted/kv1wavea.2l\n",
                            "[AUDIO_HLE] no extracted/kv1wavea.2l -- the chip path stays off, gameplay will be silent\n",
                            "Game init complete, entering main loop\n"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string rom = dir + "/extracted/" + c.name;
        std::vector<uint8_t> kept = file_read(rom);
        ASSERT_TRUE(make(rom, made::fifo));
        std::string out;
        EXPECT_EQ(run("", &out), c.status) << out;
        expect_lines_in_order(out, c.lines);
        EXPECT_EQ(count_of(out, "Cannot open: extracted/" + std::string(c.name)), 1) << "said once: " << out;
        EXPECT_EQ(out.find("is not a file"), std::string::npos) << out;
        remove(rom.c_str());
        ASSERT_TRUE(file_write(rom, kept));
    }
}

// The replay, the scores file and the logs: a FIFO, or /dev/zero, is refused in one line
// and the run makes its picture without it.
TEST_F(NotAFileRun, ReplayScoresAndLogsThatAreNotFilesAreRefused) {
    ASSERT_TRUE(make(dir + "/pipe", made::fifo));
    const struct {
        std::string switches;
        std::string said;
    } cases[] = {
        {"SKYVOLTA_REPLAY=pipe", "[REPLAY] cannot open pipe\n"},
        {"SKYVOLTA_REPLAY=/dev/zero", "[REPLAY] cannot open /dev/zero\n"},
        {"SKYVOLTA_SCOREFILE=pipe", "[SCORES] pipe is not a file\n"},
        {"SKYVOLTA_FLIGHTLOG=pipe", "[FLIGHTLOG] pipe is not a file\n"},
        {"SKYVOLTA_SNDCMDLOG=pipe", "[INPUT] pipe is not a file\n"},
        {"SKYVOLTA_VOIDLOG=pipe", "[VOIDLOG] pipe is not a file\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.switches);
        remove((dir + "/s.ppm").c_str());
        std::string out;
        EXPECT_EQ(run(c.switches, &out), 0) << out;
        EXPECT_EQ(count_of(out, c.said), 1) << out;
        EXPECT_GT(file_size(dir + "/s.ppm"), 0) << out;
        EXPECT_TRUE(still(dir + "/pipe", made::fifo));
    }
}

// A device or a FIFO at the picture's path, or a folder or a FIFO at a dump's name: it
// stays as it was, "Can't open <picture>" or "[SHOT] <dump> is not a file" is said once
// and the run fails. The
// picture and its dumps are one run's or none: the earlier ones all stay byte for byte.
TEST_F(NotAFileRun, APictureOrDumpThatIsNotAFileIsRefusedWithTheOthers) {
    ASSERT_EQ(mkdir((dir + "/out").c_str(), 0755), 0);
    const struct {
        const char* picture;
        const char* node;  // the name that is no file
        made what;
        const char* said;
    } rows[] = {
        {"out/null", "out/null", made::device, "Can't open out/null\n"},
        {"out/pipe", "out/pipe", made::fifo, "Can't open out/pipe\n"},
        {"s.ppm", "dspram_dump.bin", made::folder, "[SHOT] dspram_dump.bin is not a file\n"},
        {"s.ppm", "wram_dump.bin", made::fifo, "[SHOT] wram_dump.bin is not a file\n"},
    };
    const char* earlier[] = {"s.ppm", "dspram_dump.bin", "wram_dump.bin"};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.node);
        for (const char* name : earlier) ASSERT_TRUE(file_write(dir + "/" + name, bytes_of(name)));
        if (!make(dir + "/" + r.node, r.what)) {
            ASSERT_EQ(r.what, made::device) << r.node;
            ASSERT_NE(geteuid(), 0u);
            continue;  // no device can be made without root
        }
        std::string out;
        EXPECT_EQ(program_run(dir, "SKYVOLTA_WRAMDUMP=1 " + TIME_LIMIT, std::string("--screenshot ") + r.picture + " 2",
                              &out),
                  1)
            << out;
        EXPECT_EQ(count_of(out, r.said), 1) << out;
        EXPECT_EQ(count_of(out, "[SHOT]") + count_of(out, "Can't open"), 1) << out;
        EXPECT_EQ(out.find("Screenshot saved"), std::string::npos) << out;
        EXPECT_EQ(out.find(" dumped to "), std::string::npos) << out;
        EXPECT_TRUE(still(dir + "/" + r.node, r.what));
        for (const char* name : earlier) {
            if (std::string(name) == r.node) continue;
            EXPECT_EQ(file_read(dir + "/" + name), bytes_of(name)) << name;
        }
        temp_dir_remove(dir + "/" + r.node);
    }
}

// The dumps' names are the program's: a link planted at one (palette_dump.bin, written in
// every run, dspram_dump.bin, wram_dump.bin) is replaced by the dump, never followed out of
// the working folder. A file it led to keeps its bytes; a FIFO or a device stays as it was.
TEST_F(NotAFileRun, LinksAtTheDumpsNamesAreReplacedNeverFollowed) {
    const std::string outside = temp_dir_make("outside");
    ASSERT_FALSE(outside.empty());
    const struct {
        const char* name;
        long size;
    } dumps[] = {{"palette_dump.bin", 8192 * 3}, {"dspram_dump.bin", 0x20000}, {"wram_dump.bin", 0x40000}};
    enum class target { file, fifo, device };
    for (target t : {target::file, target::fifo, target::device}) {
        SCOPED_TRACE(int(t));
        bool made_all = true;
        for (const auto& d : dumps) {
            const std::string to = outside + "/" + d.name;
            remove(to.c_str());
            if (t == target::file) {
                ASSERT_TRUE(file_write(to, bytes_of("kept")));
            } else {
                made_all = made_all && make(to, t == target::fifo ? made::fifo : made::device);
            }
            remove((dir + "/" + d.name).c_str());
            ASSERT_EQ(symlink(to.c_str(), (dir + "/" + d.name).c_str()), 0);
        }
        if (!made_all) {
            ASSERT_EQ(t, target::device);
            ASSERT_NE(geteuid(), 0u);
            continue;  // no device can be made without root
        }
        std::string out;
        EXPECT_EQ(program_run(dir, "SKYVOLTA_WRAMDUMP=1 " + TIME_LIMIT, "--screenshot s.ppm 6", &out), 0) << out;
        EXPECT_EQ(out.find("[SHOT]"), std::string::npos) << out;
        for (const auto& d : dumps) {
            SCOPED_TRACE(d.name);
            const std::string to = outside + "/" + d.name;
            struct stat st;
            ASSERT_EQ(lstat((dir + "/" + d.name).c_str(), &st), 0);
            EXPECT_TRUE(S_ISREG(st.st_mode));
            EXPECT_EQ(long(st.st_size), d.size);
            if (t == target::file) {
                EXPECT_EQ(file_read(to), bytes_of("kept"));
            } else {
                EXPECT_TRUE(still(to, t == target::fifo ? made::fifo : made::device));
            }
        }
    }
    temp_dir_remove(outside);
}

}  // namespace
