// The synthrom tool as a new user meets it: a folder or a zip is written; a mistyped or
// unknown option, or a folder or zip name that looks like one, gets the one-line usage,
// exit status 2 and nothing written.
#include "tests/support/synth_rom.h"
#include "tests/support/test_files.h"

#include <gtest/gtest.h>
#include <filesystem>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const std::string synthrom_exe = SYNTHROM_EXE;
const std::string usage = "usage: synthrom DIR | synthrom --zip PATH\n";

int entries_in(const std::string& dir) {
    int n = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir)) n++;
    return n;
}

TEST(Synthrom, AnOptionItDoesNotKnowGetsTheUsageAndWritesNothing) {
    const char* const cases[] = {"--help", "-x", "-", "--zip", "--zip -x", "--zip --help", "", "a b", "--zip a b"};
    for (const char* args : cases) {
        std::string dir = temp_dir_make("synthrom");
        std::string out;
        EXPECT_EQ(run_in(dir, synthrom_exe + " " + args, &out), 2) << args;
        EXPECT_EQ(out, usage) << args;
        EXPECT_EQ(entries_in(dir), 0) << args;
        temp_dir_remove(dir);
    }
}

TEST(Synthrom, WritesTheRomFilesIntoAFolderOrTheZip) {
    std::string dir = temp_dir_make("synthrom");
    std::string out;
    ASSERT_EQ(run_in(dir, synthrom_exe + " roms", &out), 0) << out;
    EXPECT_EQ(out, "");
    EXPECT_EQ(entries_in(dir + "/roms"), 28);
    ASSERT_EQ(run_in(dir, synthrom_exe + " --zip skyvolta.zip", &out), 0) << out;
    EXPECT_GT(file_size(dir + "/skyvolta.zip"), 0);
    temp_dir_remove(dir);
}

// The file the test programs keep the shared set in: read back whole under its own key
// only, written with no temporary file left over, and never waited on when it is a FIFO.
TEST(SynthRomCache, MapsBackOnlyAWholeFileOfItsOwnKey) {
    std::string dir = temp_dir_make("synthcache");
    std::string path = dir + "/set.synth_rom";
    synth_rom_cache_key key{};
    memcpy(key.magic, "SYNROM01", 8);
    key.exe_inode = 7, key.exe_size = 1000, key.exe_mtime_ns = 123456789;
    synth_rom_cache_key relinked = key;
    relinked.exe_mtime_ns++;
    const synth_rom_set* set = synth_rom_shared();
    ASSERT_NE(set, nullptr);

    EXPECT_EQ(synth_rom_cache_map(path.c_str(), key), nullptr) << "no file yet";
    ASSERT_TRUE(synth_rom_cache_write(path.c_str(), key, set));
    EXPECT_EQ(entries_in(dir), 1) << "no temporary file left";
    const synth_rom_set* mapped = synth_rom_cache_map(path.c_str(), key);
    ASSERT_NE(mapped, nullptr);
    EXPECT_EQ(memcmp(mapped, set, sizeof *set), 0);
    EXPECT_EQ(synth_rom_cache_map(path.c_str(), relinked), nullptr) << "another program file's";

    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    ASSERT_EQ(truncate(path.c_str(), st.st_size + 1), 0);
    EXPECT_EQ(synth_rom_cache_map(path.c_str(), key), nullptr) << "one byte over";
    ASSERT_EQ(truncate(path.c_str(), st.st_size - 1), 0);
    EXPECT_EQ(synth_rom_cache_map(path.c_str(), key), nullptr) << "one byte short";

    ASSERT_EQ(remove(path.c_str()), 0);
    ASSERT_EQ(mkfifo(path.c_str(), 0644), 0);
    testing::internal::CaptureStderr();
    EXPECT_EQ(synth_rom_cache_map(path.c_str(), key), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "[SYNTH] " + path + " is not a file\n");
    temp_dir_remove(dir);
}

}  // namespace
