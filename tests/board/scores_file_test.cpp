#include "board/scores_file.h"

#include "base/byte_order.h"
#include "base/run_flags.h"
#include "base/user_files.h"
#include "board/rankings.h"
#include "board/wram_cell.h"
#include "tests/board/board_fixture.h"
#include "tests/support/permissions_enforced.h"
#include "tests/support/test_files.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using bytes = std::vector<uint8_t>;

int lines_of(const std::string& text) {
    return count_of(text, "\n");
}

class ScoresFileTest : public BoardTest {
protected:
    void SetUp() override {
        BoardTest::SetUp();
        dir = temp_dir_make("scores");
        path = dir + "/skyvolta_scores.nv";
        scores_path_set(path.c_str());
    }
    void TearDown() override {
        user_file_rename = rename;
        scores_path_set(nullptr);
        temp_dir_remove(dir);
    }

    // The defaults as the first game initialisation leaves them, then the load.
    std::string init_and_load() {
        ranking_table_reset();
        testing::internal::CaptureStderr();
        scores_load();
        return testing::internal::GetCapturedStderr();
    }
    std::string save() {
        testing::internal::CaptureStderr();
        scores_save();
        return testing::internal::GetCapturedStderr();
    }
    static bytes table_image() {
        uint8_t data[SCORES_DATA_SIZE], image[SCORES_FILE_SIZE];
        scores_data_gather(data);
        scores_image_build(data, image);
        return bytes(image, image + SCORES_FILE_SIZE);
    }
    // A valid image unlike the defaults: every value and initial changed, the list
    // rotated to start at record 4.
    static bytes custom_image() {
        uint8_t data[SCORES_DATA_SIZE] = {};
        for (int i = 0; i < SCORE_RECORDS; i++) {
            uint8_t* r = data + 8 * i;
            r[0] = 0x01;
            r[2] = uint8_t(i);
            r[3] = uint8_t(0x10 * i + 7);
            r[4] = uint8_t(60 + i);
            r[5] = uint8_t(70 + i);
            r[6] = uint8_t(80 + i);
            r[7] = uint8_t((i + 1) % SCORE_RECORDS);
        }
        for (int i = 0; i < 8; i++) data[80 + i] = uint8_t(0xF0 + i);  // the two longs
        for (int i = 0; i < 32; i++) data[88 + i] = uint8_t(0x80 + i);
        data[120] = 4;
        uint8_t image[SCORES_FILE_SIZE];
        scores_image_build(data, image);
        return bytes(image, image + SCORES_FILE_SIZE);
    }
    static bytes with_sum(bytes image) {
        uint32_t sum = 0;
        for (int i = 8; i < 129; i++) sum += image[i];
        store_be32(&image[129], sum);
        return image;
    }

    std::string dir, path;
};

TEST_F(ScoresFileTest, MissingFileIsSilentAndUnchangedDefaultsAreNotWritten) {
    EXPECT_EQ(init_and_load(), "");
    EXPECT_EQ(save(), "");
    EXPECT_EQ(file_size(path), -1);
}

TEST_F(ScoresFileTest, FileRoundTripsByteForByte) {
    const int files_before = open_file_count();
    bytes original = custom_image();
    ASSERT_TRUE(file_write(path, original));
    for (uint32_t x = W_SCORE_HEAD + 1; x < W_SCORE_HEAD + 8; x++) w_cell_set(x, 0x5A5A5A5A);
    EXPECT_EQ(init_and_load(), "[SCORES] loaded " + path + "\n");
    EXPECT_EQ(table_image(), original);
    for (uint32_t x = W_SCORE_HEAD + 1; x < W_SCORE_HEAD + 8; x++)
        EXPECT_EQ(w_cell(x), 0x5A5A5A5A) << "the load ends at the head byte: " << std::hex << x;
    EXPECT_EQ(w_cell(W_SCORE_TABLE + 8), 0x01000117);
    EXPECT_EQ(w_cell(W_SCORE_LONGS), int32_t(0xF0F1F2F3)) << "longs sign-extended";
    EXPECT_EQ(w_cell(W_SCORE_HEAD), 4);
    EXPECT_EQ(save(), "") << "a loaded table equal to the file is not rewritten";

    // A changed table goes out, and a new session reads back exactly those bytes.
    w_cell_set(W_SCORE_TABLE + 4, 99);
    EXPECT_EQ(save(), "[SCORES] saved " + path + "\n");
    bytes written = file_read(path);
    EXPECT_EQ(written, table_image());
    EXPECT_EQ(file_size(path + ".tmp"), -1);

    board_memory_clear();
    std::memcpy(program_rom, synth_rom_shared()->program, sizeof program_rom);
    scores_path_set(path.c_str());
    init_and_load();
    EXPECT_EQ(table_image(), written);
    EXPECT_EQ(open_file_count(), files_before) << "a load or a save left a file open";
}

TEST_F(ScoresFileTest, SameTableTwiceSavesOnce) {
    init_and_load();
    w_cell_set(W_SCORE_TABLE, 123456);
    EXPECT_EQ(count_of(save() + save(), "[SCORES] saved"), 1);
}

TEST_F(ScoresFileTest, InvalidFilesLeaveDefaultsWithOneMessageAndStayOnDisk) {
    bytes good = custom_image();
    auto patched = [&](size_t at, uint8_t v) {
        bytes b = good;
        b[at] = v;
        return with_sum(b);
    };
    bytes wrong_sum = good;
    wrong_sum[132] ^= 1;
    bytes wrong_magic = good;
    wrong_magic[7] = '2';
    struct file_case {
        const char* name;
        bytes image;
        bool valid;
    };
    const file_case cases[] = {
        {"empty", {}, false},
        {"truncated", bytes(good.begin(), good.end() - 1), false},
        {"magic only", bytes(good.begin(), good.begin() + 8), false},
        {"wrong magic", wrong_magic, false},
        {"wrong sum", wrong_sum, false},
        {"head 10", patched(128, 10), false},
        {"head 0xFF", patched(128, 0xFF), false},
        {"next index 10", patched(8 + 8 * 2 + 7, 10), false},
        {"next index 0x80", patched(8 + 8 * 9 + 7, 0x80), false},
        {"end mark inside the list", patched(8 + 8 * 6 + 7, 0xFF), false},
        {"list loops back", patched(8 + 8 * 6 + 7, 4), false},
        {"record pointing at itself", patched(8 + 8 * 4 + 7, 4), false},
        {"end mark on the last record", patched(8 + 8 * 3 + 7, 0xFF), true},
        {"last record points into the list", patched(8 + 8 * 3 + 7, 7), true},
        {"last record points one past the table", patched(8 + 8 * 3 + 7, 10), false},
    };
    for (const file_case& c : cases) {
        SCOPED_TRACE(c.name);
        board_memory_clear();
        std::memcpy(program_rom, synth_rom_shared()->program, sizeof program_rom);
        scores_path_set(path.c_str());
        ASSERT_TRUE(file_write(path, c.image));
        ranking_table_reset();
        bytes defaults = table_image();
        std::string said = init_and_load();
        if (c.valid) {
            EXPECT_EQ(said, "[SCORES] loaded " + path + "\n");
            EXPECT_EQ(table_image(), bytes(c.image.begin(), c.image.begin() + SCORES_FILE_SIZE));
            continue;
        }
        EXPECT_EQ(said, "[SCORES] " + path + " is not a valid score file -- ignored\n");
        EXPECT_EQ(table_image(), defaults);
        EXPECT_EQ(save(), "") << "nothing changed since the defaults";
        EXPECT_EQ(file_read(path), c.image) << "the file stays until a real save";
        w_cell_set(W_SCORE_TABLE, 4242);
        EXPECT_EQ(save(), "[SCORES] the old " + path + " is kept as " + path + ".bak\n[SCORES] saved " + path + "\n");
        EXPECT_EQ(file_read(path + ".bak"), c.image) << "the damaged file, byte for byte";
        w_cell_set(W_SCORE_TABLE, 4343);
        EXPECT_EQ(save(), "[SCORES] saved " + path + "\n") << "the copy is made once";
        EXPECT_EQ(file_read(path + ".bak"), c.image) << "and not replaced by the good file";
        std::remove((path + ".bak").c_str());
    }
}

// A valid table with bytes after it loads; the bytes are reported once and the whole
// file is kept as the .bak before the first save replaces it.
TEST_F(ScoresFileTest, TrailingBytesAreReportedAndTheFileKept) {
    bytes oversized = custom_image();
    oversized.resize(SCORES_FILE_SIZE + 267, 0xAB);
    ASSERT_TRUE(file_write(path, oversized));
    EXPECT_EQ(init_and_load(), "[SCORES] loaded " + path + "\n[SCORES] " + path +
                                   " has 267 bytes after the score table -- ignored\n");
    EXPECT_EQ(table_image(), custom_image());
    w_cell_set(W_SCORE_TABLE, 99);
    bytes next = table_image();
    EXPECT_EQ(save(), "[SCORES] the old " + path + " is kept as " + path + ".bak\n[SCORES] saved " + path + "\n");
    EXPECT_EQ(file_read(path + ".bak"), oversized);
    EXPECT_EQ(file_read(path), next);
}

// A file that cannot be copied aside is not replaced.
TEST_F(ScoresFileTest, ADamagedFileThatCannotBeKeptIsNotOverwritten) {
    bytes junk(50, 0x5A);
    ASSERT_TRUE(file_write(path, junk));
    init_and_load();
    ASSERT_EQ(mkdir((path + ".bak").c_str(), 0755), 0);  // the copy cannot be made
    w_cell_set(W_SCORE_TABLE, 7);
    EXPECT_EQ(save(), "[SCORES] " + path + ".bak is not a file\n");
    EXPECT_EQ(file_read(path), junk);
    EXPECT_EQ(file_size(path + ".tmp"), -1) << "temporary removed";
}

// A full disk while the damaged file is copied aside: the earlier backup and the file stay
// byte for byte, no temporary file is left, and the next save with room makes the copy.
TEST_F(ScoresFileTest, AFailedBackupCopyKeepsTheOldBackupAndTheFile) {
    bytes damaged(30000, 0x5A), earlier(12288, 0xEE);
    ASSERT_TRUE(file_write(path, damaged));
    ASSERT_TRUE(file_write(path + ".bak", earlier));
    EXPECT_EQ(init_and_load(), "[SCORES] " + path + " is not a valid score file -- ignored\n");
    w_cell_set(W_SCORE_TABLE, 31);
    std::string said;
    {
        file_size_limit limit(16384);
        said = save();
    }
    EXPECT_EQ(said, "[SCORES] cannot write " + path + ".bak: " + strerror(EFBIG) + "\n");
    EXPECT_EQ(file_read(path + ".bak"), earlier);
    EXPECT_EQ(file_read(path), damaged);
    EXPECT_EQ(file_size(path + ".tmp"), -1);
    EXPECT_EQ(file_size(path + ".bak.tmp"), -1);

    bytes next = table_image();
    EXPECT_EQ(save(), "[SCORES] the old " + path + " is kept as " + path + ".bak\n[SCORES] saved " + path + "\n");
    EXPECT_EQ(file_read(path + ".bak"), damaged);
    EXPECT_EQ(file_read(path), next);
}

// A scores file kept elsewhere through a link: the save replaces the file the link leads
// to, and the link stays.
TEST_F(ScoresFileTest, ALinkAtTheScoresFileIsKept) {
    std::string kept = dir + "/dotfiles/scores.nv";
    ASSERT_EQ(mkdir((dir + "/dotfiles").c_str(), 0755), 0);
    ASSERT_TRUE(file_write(kept, custom_image()));
    ASSERT_EQ(symlink("dotfiles/scores.nv", path.c_str()), 0);
    EXPECT_EQ(init_and_load(), "[SCORES] loaded " + path + "\n");
    w_cell_set(W_SCORE_TABLE + 4, 77);
    EXPECT_EQ(save(), "[SCORES] saved " + path + "\n");
    struct stat st;
    ASSERT_EQ(lstat(path.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode)) << "the link is kept";
    EXPECT_EQ(file_read(kept), table_image());
    EXPECT_EQ(file_size(kept + ".tmp"), -1);
}

// A path that is there but cannot be read is never replaced: it is due to be kept aside
// first, and the copy cannot read it either. A FIFO is refused at once (the alarm ends a
// load that waits for a writer); a file of mode 000 (the permissions hold for root too
// while the checks are on) is named with the reason. The save says once, by the door, why
// it did not happen.
TEST_F(ScoresFileTest, APathThatCannotBeReadIsNeverReplaced) {
    const bytes players = custom_image();
    const struct {
        const char* what;
        bool fifo;  // else a file of mode 000
        std::string said;
    } cases[] = {
        {"FIFO", true, "[SCORES] " + path + " is not a file\n"},
        {"mode 000", false, "[SCORES] cannot read " + path + ": " + strerror(EACCES) + "\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::remove(path.c_str());
        if (c.fifo) {
            ASSERT_EQ(mkfifo(path.c_str(), 0644), 0);
        } else {
            ASSERT_TRUE(file_write(path, players));
            ASSERT_EQ(chmod(path.c_str(), 0), 0);
        }
        board_memory_clear();
        std::memcpy(program_rom, synth_rom_shared()->program, sizeof program_rom);
        scores_path_set(path.c_str());
        {
            permissions_enforced checks;
            alarm(20);
            EXPECT_EQ(init_and_load(), c.said);
            alarm(0);
            w_cell_set(W_SCORE_TABLE, 8);
            EXPECT_EQ(save(), c.said);
        }
        struct stat st;
        ASSERT_EQ(lstat(path.c_str(), &st), 0);
        if (c.fifo) {
            EXPECT_TRUE(S_ISFIFO(st.st_mode));
        } else {
            EXPECT_EQ(st.st_mode & 07777, 0u);
            EXPECT_EQ(file_read(path), players);
        }
        EXPECT_EQ(file_size(path + ".tmp"), -1);
        EXPECT_EQ(file_size(path + ".bak"), -1);
    }
}

TEST_F(ScoresFileTest, KilledBetweenWriteAndRenameLeavesThePreviousFile) {
    bytes previous = custom_image();
    ASSERT_TRUE(file_write(path, previous));
    init_and_load();
    w_cell_set(W_SCORE_TABLE, 777777);
    bytes next = table_image();
    pid_t child = child_fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        user_file_rename = [](const char*, const char*) { return raise(SIGKILL); };
        scores_save();
        _exit(0);
    }
    int status = 0;
    ASSERT_TRUE(child_wait(child, CHILD_FORK_LIMIT, &status));
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the save reached the rename point";
    EXPECT_EQ(file_read(path), previous);
    EXPECT_EQ(file_read(path + ".tmp"), next) << "the stale temporary holds the new table";

    // The next save of this process completes, and the stale temporary file is gone.
    EXPECT_EQ(save(), "[SCORES] saved " + path + "\n");
    EXPECT_EQ(file_read(path), next);
    EXPECT_EQ(file_size(path + ".tmp"), -1);
}

TEST_F(ScoresFileTest, FailedSavesSayWhyInOneLineAndKeepTheOldFile) {
    init_and_load();
    w_cell_set(W_SCORE_TABLE, 5);
    // The path is a directory with something in it: no file, never replaced.
    ASSERT_EQ(mkdir(path.c_str(), 0755), 0);
    ASSERT_TRUE(file_write(path + "/keep", {1, 2, 3}));
    std::string said = save();
    EXPECT_EQ(said, "[SCORES] " + path + " is not a file\n");
    EXPECT_EQ(file_read(path + "/keep"), bytes({1, 2, 3}));
    EXPECT_EQ(file_size(path + ".tmp"), -1) << "temporary removed";

    // No directory for the temporary file.
    std::string nowhere = dir + "/missing/scores.nv";
    scores_path_set(nowhere.c_str());
    init_and_load();
    w_cell_set(W_SCORE_TABLE, 6);
    EXPECT_EQ(save(), "[SCORES] cannot write " + nowhere + ": No such file or directory\n");
    EXPECT_EQ(lines_of(save()), 1) << "a later attempt says so again, once";
}

TEST_F(ScoresFileTest, ResetInitialisationDoesNotSaveItsDefaultsOverTheFile) {
    bytes players = custom_image();
    ASSERT_TRUE(file_write(path, players));
    init_and_load();
    bytes kept = table_image();
    // A reset: initialisation holds the saves, writes the defaults in passing, loads
    // (no second read), and the frame step puts the kept block back.
    std::vector<int64_t> slots(wram + W_SCORE_TABLE, wram + W_SCORE_HEAD + 1);
    scores_saves_hold();
    ranking_table_reset();
    bytes defaults = table_image();
    EXPECT_EQ(file_read(path), players);
    testing::internal::CaptureStderr();
    scores_load();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << "loaded once per session";
    EXPECT_EQ(table_image(), defaults);
    std::copy(slots.begin(), slots.end(), wram + W_SCORE_TABLE);
    EXPECT_EQ(table_image(), kept);
    EXPECT_EQ(save(), "");
    EXPECT_EQ(file_read(path), players);
    // Later changes are saved again.
    ranking_table_reset();
    EXPECT_EQ(count_of(save(), "[SCORES] saved"), 0) << "the reset's own hook already saved";
    EXPECT_NE(file_read(path), players);
}

TEST_F(ScoresFileTest, NoSaveBeforeTheLoadOrWithoutAPath) {
    ranking_table_reset();
    w_cell_set(W_SCORE_TABLE, 9);
    EXPECT_EQ(save(), "");
    EXPECT_EQ(file_size(path), -1);

    scores_path_set("");
    init_and_load();
    w_cell_set(W_SCORE_TABLE, 10);
    EXPECT_EQ(save(), "");

    std::string longest(SCORES_PATH_MAX, 'x');
    testing::internal::CaptureStderr();
    scores_path_set(longest.c_str());
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(scores_path(), longest);
    std::string long_path(SCORES_PATH_MAX + 1, 'x');
    testing::internal::CaptureStderr();
    scores_path_set(long_path.c_str());
    EXPECT_EQ(lines_of(testing::internal::GetCapturedStderr()), 1);
    EXPECT_STREQ(scores_path(), "");
}

TEST_F(ScoresFileTest, PathFromTheEnvironment) {
    uint8_t was_headless = headless;
    unsetenv("SKYVOLTA_SCOREFILE");
    headless = 0;
    scores_path_from_environment();
    EXPECT_STREQ(scores_path(), "skyvolta_scores.nv");
    headless = 1;
    scores_path_from_environment();
    EXPECT_STREQ(scores_path(), "");
    setenv("SKYVOLTA_SCOREFILE", path.c_str(), 1);
    scores_path_from_environment();
    EXPECT_EQ(scores_path(), path);
    unsetenv("SKYVOLTA_SCOREFILE");
    headless = was_headless;
}

TEST_F(ScoresFileTest, WriteHookSavesOnlyForWritesThatMeetTheTable) {
    struct write_case {
        int64_t address;
        int32_t count;
        bool saves;
    };
    const write_case cases[] = {
        {WRAM_BASE + 0x402F, 1, false}, {WRAM_BASE + 0x402F, 2, true}, {WRAM_BASE + 0x4030, 1, true},
        {WRAM_BASE + 0x40A8, 1, true},  {WRAM_BASE + 0x40A9, 4, false}, {WRAM_BASE + 0x4030, 0, false},
        {WRAM_BASE + 0x3FE0, 2, false}, {0x4050, 1, true},               {0x3FF0, 1, false},
        {0x4030, -5, false},            {0x00004030 | 0x1000000, 1, false},
        {WRAM_BASE + 0x4031, 0, false},  // nothing written, though inside the table
        {WRAM_BASE, 0x4031, true},      {WRAM_BASE, 0x4030, false},     // from work RAM's first byte
        {0, 0x5000, false},             // not a work-RAM address
    };
    init_and_load();
    int32_t value = 1;
    for (const write_case& c : cases) {
        w_cell_set(W_SCORE_TABLE, value++);
        testing::internal::CaptureStderr();
        scores_write_hook(c.address, c.count);
        EXPECT_EQ(count_of(testing::internal::GetCapturedStderr(), "[SCORES] saved"), c.saves ? 1 : 0)
            << std::hex << c.address << " " << std::dec << c.count;
    }
}

}  // namespace
