// Whole headless runs with a FIFO, a folder or a device where the program reads or writes
// a file: the archive, a ROM file, the replay and the scores file, the logs. Each is
// refused at once in one line and left as it was; a file read is treated as missing, and
// the run goes on or ends as it does without the file. Every run has a time limit: a
// program that blocks on the FIFO or reads the device for ever is killed, and the case
// fails instead of hanging.
#include "tests/support/program_run.h"
#include "tests/support/test_files.h"

#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

// Killed after this long: a few frames take a few seconds, even under the sanitizers.
const std::string TIME_LIMIT = "timeout -s KILL 120 ";

enum class made { fifo, folder };

bool make(const std::string& path, made what) {
    remove(path.c_str());
    return what == made::fifo ? mkfifo(path.c_str(), 0644) == 0 : mkdir(path.c_str(), 0755) == 0;
}

// Whether path is still the node `make` made there.
bool still(const std::string& path, made what) {
    struct stat st;
    if (lstat(path.c_str(), &st) != 0) return false;
    return what == made::fifo ? S_ISFIFO(st.st_mode) : S_ISDIR(st.st_mode);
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

// A FIFO under a ROM name is unreadable, as a missing file is: the program ROM ends the
// run, the wave ROM turns sound off and the run goes on.
TEST_F(NotAFileRun, AFifoAsARomFileFailsItsLoad) {
    const struct {
        const char* name;
        int status;
        std::vector<std::string> lines;
    } cases[] = {
        {"kv2ver-a.1", 1, {"[ROM] extracted/kv2ver-a.1 is not a file\n", "FATAL: Program ROM load failed\n",
                           "Failed to load ROMs\n"}},
        {"kv1wavea.2l", 0, {"[ROM] extracted/kv1wavea.2l is not a file\n",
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
        EXPECT_EQ(out.find("Cannot open: extracted/" + std::string(c.name)), std::string::npos) << "said once";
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
        {"SKYVOLTA_REPLAY=pipe", "[REPLAY] pipe is not a file\n"},
        {"SKYVOLTA_REPLAY=/dev/zero", "[REPLAY] /dev/zero is not a file\n"},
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

}  // namespace
