#include "board/scores_file.h"

#include "base/byte_order.h"
#include "base/run_flags.h"
#include "base/user_files.h"
#include "board/rankings.h"
#include "board/wram_cell.h"
#include "tests/board/board_fixture.h"
#include "tests/support/permissions_enforced.h"
#include "tests/support/program_run.h"
#include "tests/support/save_turn.h"
#include "tests/support/test_files.h"

#include <cctype>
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
using names = std::vector<std::string>;

int lines_of(const std::string& text) {
    return count_of(text, "\n");
}

// Score files written out byte by byte from the file's layout: the magic, the ten
// records of W 0x4030.. (the long, then the three initials and the next index), the longs
// of W 0x4080 and 0x4084, the four records of W 0x4088.., the head, and the sum of bytes
// 8..128 as a big-endian long, added up here by hand.

// Every value and initial unlike the defaults: record i holds the long of the bytes 01 00
// 0i i7, the initials 60 + i, 70 + i, 80 + i, and links to i + 1 (the last to 0); the list
// starts at record 4; the longs are negative; the best records' bytes count up from 0x80.
// Sum: the records 219, 240, ... 387 (21 apart) and 398 make 3125, the longs 1948, the
// best records 1052 + 1116 + 1180 + 1244 = 4592, the head 4: 9669 = 0x25C5.
const uint8_t PLAYERS_FILE[SCORES_FILE_SIZE] = {
    'S',  'V',  'H',  'S',  'C',  'R',  '0',  '1',
    0x01, 0x00, 0x00, 0x07, 0x3C, 0x46, 0x50, 0x01,  // record 0
    0x01, 0x00, 0x01, 0x17, 0x3D, 0x47, 0x51, 0x02,
    0x01, 0x00, 0x02, 0x27, 0x3E, 0x48, 0x52, 0x03,
    0x01, 0x00, 0x03, 0x37, 0x3F, 0x49, 0x53, 0x04,
    0x01, 0x00, 0x04, 0x47, 0x40, 0x4A, 0x54, 0x05,
    0x01, 0x00, 0x05, 0x57, 0x41, 0x4B, 0x55, 0x06,
    0x01, 0x00, 0x06, 0x67, 0x42, 0x4C, 0x56, 0x07,
    0x01, 0x00, 0x07, 0x77, 0x43, 0x4D, 0x57, 0x08,
    0x01, 0x00, 0x08, 0x87, 0x44, 0x4E, 0x58, 0x09,
    0x01, 0x00, 0x09, 0x97, 0x45, 0x4F, 0x59, 0x00,  // record 9
    0xF0, 0xF1, 0xF2, 0xF3, 0xF4, 0xF5, 0xF6, 0xF7,  // the two longs
    0x80, 0x81, 0x82, 0x83, 0x84, 0x85, 0x86, 0x87,  // best record 0
    0x88, 0x89, 0x8A, 0x8B, 0x8C, 0x8D, 0x8E, 0x8F,
    0x90, 0x91, 0x92, 0x93, 0x94, 0x95, 0x96, 0x97,
    0x98, 0x99, 0x9A, 0x9B, 0x9C, 0x9D, 0x9E, 0x9F,  // best record 3
    0x04,                                            // the head
    0x00, 0x00, 0x25, 0xC5,                          // the sum
};

// A table of no scores but the overall best, 1 by "SKY", its list from record 7 on to
// the end mark on record 6. Sum: the next indices 1 + 2 + 3 + 4 + 5 + 6 + 255 + 8 + 9 +
// 0 = 293, the best record 1 + 83 + 75 + 89 = 248, the head 7: 548 = 0x224.
const uint8_t SKY_FILE[SCORES_FILE_SIZE] = {
    'S',  'V',  'H',  'S',  'C',  'R',  '0',  '1',
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01,  // record 0
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x02,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x03,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x04,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x05,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x06,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xFF,  // record 6, the last
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x08,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x09,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,  // record 9
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,  // the two longs
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,  // best record 0
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x01, 'S',  'K',  'Y',  0x00,  // best record 3
    0x07,                                            // the head
    0x00, 0x00, 0x02, 0x24,                          // the sum
};

// The same tables as work RAM holds them: (cell, value) for each record's long and its
// four byte cells, the two longs and the head.
struct cell_value {
    uint32_t cell;
    int32_t value;
};
using table_cells = std::vector<cell_value>;

void record_cells(table_cells& cells, uint32_t at, int32_t score, const uint8_t tail[4]) {
    cells.push_back({at, score});
    for (uint32_t b = 0; b < 4; b++) cells.push_back({at + 4 + b, tail[b]});
}

table_cells players_cells() {
    table_cells cells;
    for (uint32_t i = 0; i < 10; i++) {
        const uint8_t tail[4] = {uint8_t(60 + i), uint8_t(70 + i), uint8_t(80 + i), uint8_t((i + 1) % 10)};
        record_cells(cells, 0x4030 + 8 * i, int32_t(0x01000007 + 0x100 * i + 0x10 * i), tail);
    }
    cells.push_back({0x4080, int32_t(0xF0F1F2F3)});
    cells.push_back({0x4084, int32_t(0xF4F5F6F7)});
    for (uint32_t k = 0; k < 4; k++) {
        const uint8_t tail[4] = {uint8_t(0x84 + 8 * k), uint8_t(0x85 + 8 * k), uint8_t(0x86 + 8 * k),
                                 uint8_t(0x87 + 8 * k)};
        record_cells(cells, 0x4088 + 8 * k, int32_t(0x80818283 + 0x08080808 * k), tail);
    }
    cells.push_back({0x40A8, 4});
    return cells;
}

table_cells sky_cells() {
    table_cells cells;
    for (uint32_t i = 0; i < 10; i++) {
        const uint8_t tail[4] = {0, 0, 0, uint8_t(i == 6 ? 0xFF : (i + 1) % 10)};
        record_cells(cells, 0x4030 + 8 * i, 0, tail);
    }
    cells.push_back({0x4080, 0});
    cells.push_back({0x4084, 0});
    const uint8_t none[4] = {}, sky[4] = {'S', 'K', 'Y', 0};
    for (uint32_t k = 0; k < 3; k++) record_cells(cells, 0x4088 + 8 * k, 0, none);
    record_cells(cells, 0x40A0, 1, sky);
    cells.push_back({0x40A8, 7});
    return cells;
}

// The ten-record list of a file image in the order of its walk from the head: each
// record's 24-bit score, with its initials where they are letters ("1450AAA").
std::string walk_of(const bytes& image) {
    if (image.size() != SCORES_FILE_SIZE) return "(" + std::to_string(image.size()) + " bytes)";
    std::string walk;
    for (int k = 0, e = image[128]; k < 10; k++, e = image[8 + 8 * e + 7] % 10) {
        const uint8_t* r = &image[8 + 8 * e];
        walk += (k ? " " : "") + std::to_string(load_be32(r) & 0xFFFFFF);
        if (std::isupper(r[4]) && std::isupper(r[5]) && std::isupper(r[6])) walk += std::string(r + 4, r + 7);
    }
    return walk;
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
        user_file_sync = fsync;
        quit_signal = 0;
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
    // A new run's memory and session on the same file.
    void new_process() {
        board_memory_clear();
        std::memcpy(program_rom, synth_rom_shared()->program, sizeof program_rom);
        scores_path_set(path.c_str());
    }
    // A valid file unlike the defaults (PLAYERS_FILE).
    static bytes custom_image() {
        return bytes(PLAYERS_FILE, PLAYERS_FILE + SCORES_FILE_SIZE);
    }
    // The multi-stage game, whose scores go into the score table.
    static void multi_stage_game() {
        ranking_tables_reset();
        w_write16(WA_GAME_MODE, 1);
        w_write16(WA_OVERALL_BEST_ON, 1);
    }
    // A score entered as name entry enters it in the multi-stage game; then the save the
    // hook makes, and what it said.
    static std::string enter(int32_t value, const char* initials) {
        ranking_insert_entry(3, value, reinterpret_cast<const uint8_t*>(initials));
        testing::internal::CaptureStderr();
        scores_write_hook(WRAM_BASE + W_SCORE_TABLE, int32_t(SCORES_DATA_SIZE));
        return testing::internal::GetCapturedStderr();
    }
    static std::string run_end() {
        testing::internal::CaptureStderr();
        scores_run_end();
        return testing::internal::GetCapturedStderr();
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
    EXPECT_EQ(folder_names(dir), names({"skyvolta_scores.nv"})) << "nothing left beside it";

    board_memory_clear();
    std::memcpy(program_rom, synth_rom_shared()->program, sizeof program_rom);
    scores_path_set(path.c_str());
    init_and_load();
    EXPECT_EQ(table_image(), written);
    EXPECT_EQ(open_file_count(), files_before) << "a load or a save left a file open";
}

// A save writes exactly the bytes of the layout for the table in work RAM, and a load of
// those bytes puts exactly that table back, cell by cell.
TEST_F(ScoresFileTest, SaveAndLoadFollowTheFileLayoutByteForByte) {
    const struct {
        const char* name;
        const uint8_t* file;
        table_cells cells;
    } cases[] = {{"players", PLAYERS_FILE, players_cells()}, {"sky", SKY_FILE, sky_cells()}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const bytes file(c.file, c.file + SCORES_FILE_SIZE);
        std::remove(path.c_str());
        new_process();
        init_and_load();
        for (const cell_value& v : c.cells) w_cell_set(v.cell, v.value);
        EXPECT_EQ(save(), "[SCORES] saved " + path + "\n");
        EXPECT_EQ(file_read(path), file);

        new_process();
        for (const cell_value& v : c.cells) w_cell_set(v.cell, 0x5A5A5A5A);  // each one must be written
        testing::internal::CaptureStderr();
        scores_load();
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "[SCORES] loaded " + path + "\n");
        for (const cell_value& v : c.cells) EXPECT_EQ(w_cell(v.cell), v.value) << "cell " << std::hex << v.cell;
    }
}

TEST_F(ScoresFileTest, SameTableTwiceSavesOnce) {
    init_and_load();
    w_cell_set(W_SCORE_TABLE, 123456);
    EXPECT_EQ(count_of(save() + save(), "[SCORES] saved"), 1);
}

TEST_F(ScoresFileTest, InvalidFilesLeaveDefaultsWithOneMessageAndStayOnDisk) {
    bytes good = custom_image();
    // One byte changed, and the stored sum by as much, as the sum of bytes 8..128 is.
    auto patched = [&](size_t at, uint8_t v) {
        bytes b = good;
        store_be32(&b[129], load_be32(&b[129]) - b[at] + v);
        b[at] = v;
        return b;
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
    EXPECT_EQ(folder_names(dir), names({"skyvolta_scores.nv", "skyvolta_scores.nv.bak"})) << "nothing left beside";
}

// A full disk while the damaged file is copied aside: the earlier backup and the file stay
// byte for byte, no temporary file is left, and the next save with room makes the copy and
// saves the table after all.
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
    EXPECT_EQ(folder_names(dir), names({"skyvolta_scores.nv", "skyvolta_scores.nv.bak"})) << "nothing left beside";

    bytes next = table_image();
    EXPECT_EQ(save(),
              "[SCORES] the old " + path + " is kept as " + path + ".bak\n[SCORES] saved " + path + " after all\n");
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
    EXPECT_EQ(folder_names(dir + "/dotfiles"), names({"scores.nv"})) << "nothing left beside it";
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
        std::string said, save_said;
    } cases[] = {
        {"FIFO", true, "[SCORES] " + path + " is not a file\n", "[SCORES] " + path + " is not a file\n"},
        {"mode 000", false, "[SCORES] cannot read " + path + ": " + strerror(EACCES) + "\n",
         "[SCORES] cannot read " + path + ": " + strerror(EACCES) + "\n"},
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
            EXPECT_EQ(save(), c.save_said);
        }
        struct stat st;
        ASSERT_EQ(lstat(path.c_str(), &st), 0);
        if (c.fifo) {
            EXPECT_TRUE(S_ISFIFO(st.st_mode));
        } else {
            EXPECT_EQ(st.st_mode & 07777, 0u);
            EXPECT_EQ(file_read(path), players);
        }
        EXPECT_EQ(folder_names(dir), names({"skyvolta_scores.nv"})) << "nothing left beside it, no backup";
    }
}

// A save killed before its file is in place leaves the previous file whole: killed at the
// sync, nothing else either (the new table's temporary file had no name yet); killed at
// the rename, whatever it leaves beside the file is no obstacle to the next save.
TEST_F(ScoresFileTest, AKilledSaveLeavesThePreviousFile) {
    static bool at_rename;
    for (bool rename_point : {false, true}) {
        SCOPED_TRACE(rename_point ? "killed at the rename" : "killed at the sync");
        at_rename = rename_point;
        board_memory_clear();
        std::memcpy(program_rom, synth_rom_shared()->program, sizeof program_rom);
        scores_path_set(path.c_str());
        bytes previous = custom_image();
        ASSERT_TRUE(file_write(path, previous));
        init_and_load();
        w_cell_set(W_SCORE_TABLE, rename_point ? 777777 : 666666);
        bytes next = table_image();
        pid_t child = child_fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            if (at_rename) user_file_rename = [](const char*, const char*) { return raise(SIGKILL); };
            else user_file_sync = [](int) { return raise(SIGKILL); };
            scores_save();
            _exit(0);
        }
        int status = 0;
        ASSERT_TRUE(child_wait(child, CHILD_FORK_LIMIT, &status));
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the save reached the kill";
        EXPECT_EQ(file_read(path), previous);
        if (!rename_point) {
            EXPECT_EQ(folder_names(dir), names({"skyvolta_scores.nv"}));
        }

        // The next save of this process completes.
        EXPECT_EQ(save(), "[SCORES] saved " + path + "\n");
        EXPECT_EQ(file_read(path), next);
    }
}

// A save that fails says so in one line naming the file and why: a folder at its name, no
// folder for it, no room to put it in place.
TEST_F(ScoresFileTest, FailedSavesSayWhyInOneLineAndKeepTheOldFile) {
    init_and_load();
    w_cell_set(W_SCORE_TABLE, 5);
    // The path is a directory with something in it: no file, never replaced.
    ASSERT_EQ(mkdir(path.c_str(), 0755), 0);
    ASSERT_TRUE(file_write(path + "/keep", {1, 2, 3}));
    std::string said = save();
    EXPECT_EQ(said, "[SCORES] " + path + " is not a file\n");
    EXPECT_EQ(file_read(path + "/keep"), bytes({1, 2, 3}));

    // No directory for the temporary file.
    std::string nowhere = dir + "/missing/scores.nv";
    scores_path_set(nowhere.c_str());
    init_and_load();
    w_cell_set(W_SCORE_TABLE, 6);
    EXPECT_EQ(save(), "[SCORES] cannot write " + nowhere + ": " + strerror(ENOENT) + "\n");
    EXPECT_EQ(lines_of(save()), 1) << "a later attempt says so again, once";

    // Written whole, but it cannot be put in place.
    scores_path_set(path.c_str());
    ASSERT_EQ(remove((path + "/keep").c_str()), 0);
    ASSERT_EQ(rmdir(path.c_str()), 0);
    ASSERT_TRUE(file_write(path, custom_image()));
    init_and_load();
    w_cell_set(W_SCORE_TABLE, 7);
    user_file_rename = [](const char*, const char*) {
        errno = ENOSPC;
        return -1;
    };
    said = save();
    user_file_rename = rename;
    EXPECT_EQ(said, "[SCORES] cannot write " + path + ": " + strerror(ENOSPC) + "\n");
    EXPECT_EQ(file_read(path), custom_image());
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

// A new entry goes into the ten-record list of the data bytes as the game inserts a score:
// before the first record of the walk whose 24-bit score is below it (a tie ranks after
// the stored record; the top byte, a stage mark, is no part of the score), reusing the
// record the walk ends on. Each list here is worked by hand: the records that change and
// how.
TEST_F(ScoresFileTest, AnEntryGoesIntoTheListAsTheGameInsertsAScore) {
    // Table A: records 0..9 hold 1000, 900, ... 100, linked 0 -> 1 -> ... -> 9, 9 the end.
    // Table B: as after insertions: the walk 4 5 6 7 8 9 0 1 2 3 holds 1000 (with the
    // stage mark 0x7F), 900, ... 100, and the last record links back to the head.
    struct table {
        uint32_t values[10];
        uint8_t next[10];
        uint8_t head;
    };
    const table a = {{1000, 900, 800, 700, 600, 500, 400, 300, 200, 100}, {1, 2, 3, 4, 5, 6, 7, 8, 9, 0xFF}, 0};
    const table b = {{400, 300, 200, 100, 0x7F0003E8, 900, 800, 700, 600, 500}, {1, 2, 3, 4, 5, 6, 7, 8, 9, 0}, 4};
    const struct {
        const char* what;
        const table& t;
        uint32_t value;
        int reused;  // the record that takes the entry, -1 none
        std::vector<std::pair<int, uint8_t>> links;  // (record, its new next); -1: the head
    } cases[] = {
        {"950: after the head", a, 950, 9, {{9, 1}, {0, 9}}},
        {"1200: a new head", a, 1200, 9, {{9, 0}, {-1, 9}}},
        {"1000: a tie ranks after the head", a, 1000, 9, {{9, 1}, {0, 9}}},
        {"100: a tie with the last, nowhere", a, 100, -1, {}},
        {"50: below them all, nowhere", a, 50, -1, {}},
        {"150: the last place, the last record reused in place", a, 150, 9, {{9, 9}, {8, 9}}},
        {"0x0100012C: 300 whatever its mark", a, 0x0100012C, 9, {{9, 8}, {7, 9}}},
        {"450 into a rotated list", b, 450, 3, {{3, 0}, {9, 3}}},
        {"1001 above a head of 1000 marked 0x7F", b, 1001, 3, {{3, 4}, {-1, 3}}},
        {"0x7F000065: 101, the last place", b, 0x7F000065, 3, {{3, 3}, {2, 3}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        uint8_t data[SCORES_DATA_SIZE] = {};
        for (int r = 0; r < 10; r++) {
            store_be32(data + 8 * r, c.t.values[r]);
            data[8 * r + 4] = uint8_t('a' + r);
            data[8 * r + 7] = c.t.next[r];
        }
        data[120] = c.t.head;
        std::vector<uint8_t> expected(data, data + SCORES_DATA_SIZE);
        if (c.reused >= 0) {
            store_be32(&expected[8 * size_t(c.reused)], c.value);
            expected[8 * size_t(c.reused) + 4] = 'X';
            expected[8 * size_t(c.reused) + 5] = 'Y';
            expected[8 * size_t(c.reused) + 6] = 'Z';
        }
        for (const auto& [record, next] : c.links) expected[record < 0 ? 120 : 8 * size_t(record) + 7] = next;
        uint8_t entry[SCORE_ENTRY_SIZE] = {0, 0, 0, 0, 'X', 'Y', 'Z'};
        store_be32(entry, c.value);
        scores_entry_insert(data, entry);
        EXPECT_EQ(std::vector<uint8_t>(data, data + SCORES_DATA_SIZE), expected);
    }
}

// Two copies of the game on one file, each having loaded it. The game puts each copy's
// scores into its own table (name entry in the multi-stage game); each save puts the
// copy's new scores into the table the other copy saved, by the table's rules, so that
// none is lost but to a better score: a course's best or the overall best is a copy's
// only while it is the higher; a long the copy changed is its own. A reset of the table
// (the service mode's) clears the file whole, the other copy's scores too. The other
// copy is a child process, sharing nothing with this one but the file.
TEST_F(ScoresFileTest, CopiesSavingOneFileKeepEachOthersScores) {
    init_and_load();  // no file: the defaults, 1700 ... 800
    testing::internal::CaptureStderr();
    ranking_table_reset();  // a deliberate reset: the file is the defaults
    testing::internal::GetCapturedStderr();
    const std::string defaults_walk = "1700 1600 1500 1400 1300 1200 1100 1000 900 800";
    ASSERT_EQ(walk_of(file_read(path)), defaults_walk);
    multi_stage_game();
    // The other copy, forked from this one as it stands, enters its scores and ends.
    auto other_copy = [&](const std::function<void()>& play) {
        pid_t child = child_fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            play();
            _exit(testing::Test::HasFailure() ? 1 : 0);
        }
        int status = 0;
        ASSERT_TRUE(child_wait(child, CHILD_FORK_LIMIT, &status));
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    };
    other_copy([&] {
        EXPECT_EQ(enter(1250, "BBB"), "[SCORES] saved " + path + "\n");
        EXPECT_EQ(enter(2500, "BBB"), "[SCORES] saved " + path + "\n");  // the overall best
        w_cell_set(W_SCORE_LONGS + 4, 44);
        scores_save();
    });
    EXPECT_EQ(walk_of(file_read(path)), "2500BBB 1700 1600 1500 1400 1300 1250BBB 1200 1100 1000");

    EXPECT_EQ(enter(1450, "AAA"), "[SCORES] saved " + path + "\n");
    EXPECT_EQ(walk_of(table_image()), "1700 1600 1500 1450AAA 1400 1300 1200 1100 1000 900")
        << "work RAM keeps this copy's own table";
    EXPECT_EQ(walk_of(file_read(path)), "2500BBB 1700 1600 1500 1450AAA 1400 1300 1250BBB 1200 1100");
    EXPECT_EQ(enter(2200, "AAA"), "[SCORES] saved " + path + "\n");  // the overall best here, not there
    w_cell_set(W_SCORE_LONGS, 33);
    testing::internal::CaptureStderr();
    scores_save();
    testing::internal::GetCapturedStderr();
    bytes saved = file_read(path);
    EXPECT_EQ(walk_of(saved), "2500BBB 2200AAA 1700 1600 1500 1450AAA 1400 1300 1250BBB 1200");
    EXPECT_EQ(load_be32(&saved[96 + 24]) & 0xFFFFFF, 2500u) << "the other copy's better overall best";
    EXPECT_EQ(std::string(saved.begin() + 124, saved.begin() + 127), "BBB");
    EXPECT_EQ(load_be32(&saved[88]), 33u) << "this copy's long";
    EXPECT_EQ(load_be32(&saved[92]), 44u) << "the other copy's long";

    // A better overall best of this copy's takes the record.
    EXPECT_EQ(enter(2600, "AAA"), "[SCORES] saved " + path + "\n");
    saved = file_read(path);
    EXPECT_EQ(walk_of(saved), "2600AAA 2500BBB 2200AAA 1700 1600 1500 1450AAA 1400 1300 1250BBB");
    EXPECT_EQ(load_be32(&saved[96 + 24]) & 0xFFFFFF, 2600u);
    EXPECT_EQ(std::string(saved.begin() + 124, saved.begin() + 127), "AAA");

    // The other copy saves once more; then this copy's table is reset on purpose: the file
    // is this copy's table whole, the defaults (the longs are no part of a reset),
    // whatever the other copy had put there.
    other_copy([&] { EXPECT_EQ(enter(1800, "CCC"), "[SCORES] saved " + path + "\n"); });
    EXPECT_NE(walk_of(file_read(path)).find("1800CCC"), std::string::npos);
    testing::internal::CaptureStderr();
    ranking_table_reset();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "[SCORES] saved " + path + "\n");
    EXPECT_EQ(walk_of(file_read(path)), defaults_walk);
    EXPECT_EQ(file_read(path), table_image());
    // And once more with nothing changed here since this copy's last save: the reset
    // still clears what the other copy saved.
    other_copy([&] { EXPECT_EQ(enter(1800, "CCC"), "[SCORES] saved " + path + "\n"); });
    testing::internal::CaptureStderr();
    ranking_table_reset();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "[SCORES] saved " + path + "\n");
    EXPECT_EQ(file_read(path), table_image());
    w_write16(WA_GAME_MODE, 0);
    w_write16(WA_OVERALL_BEST_ON, 0);
}

// A save that gives up its turn (another copy stopped inside its own save) leaves this
// run's new score to a later save: the table's next change saves it with the new one,
// saying it is saved after all, and the run's end has nothing left to do. The other copy,
// let go, saved a table that holds this run's score saved before and one of its own: the
// saved score stays once, and each of this run's other scores goes in once.
TEST_F(ScoresFileTest, AScoreAGivenUpSaveLeftIsSavedOnceWithTheNextChange) {
    init_and_load();  // no file: the defaults, 1700 ... 800
    ASSERT_TRUE(file_write(path, table_image()));
    multi_stage_game();
    const std::string saved = "[SCORES] saved " + path + "\n";
    ASSERT_EQ(enter(1450, "AAA"), saved);
    const bytes before = file_read(path);
    ASSERT_EQ(walk_of(before), "1700 1600 1500 1450AAA 1400 1300 1200 1100 1000 900");

    uint8_t data[SCORES_DATA_SIZE], theirs_image[SCORES_FILE_SIZE];
    std::memcpy(data, &before[8], SCORES_DATA_SIZE);
    const uint8_t bbb[SCORE_ENTRY_SIZE] = {0, 0, 0x04, 0xE2, 'B', 'B', 'B'};  // 1250
    scores_entry_insert(data, bbb);
    scores_image_build(data, theirs_image);
    const bytes theirs(theirs_image, theirs_image + SCORES_FILE_SIZE);
    const pid_t holder = save_turn_hold(path, std::string(theirs.begin(), theirs.end()));
    ASSERT_GT(holder, 0);
    const std::string gave_up = enter(1350, "CCC");
    const bool released = save_turn_release(holder);
    EXPECT_EQ(gave_up, "[SCORES] " + path + " was not saved: another program has kept it locked for 3 s\n");
    ASSERT_TRUE(released);
    ASSERT_EQ(file_read(path), theirs);

    EXPECT_EQ(enter(1150, "DDD"), "[SCORES] saved " + path + " after all\n");
    EXPECT_EQ(walk_of(file_read(path)), "1700 1600 1500 1450AAA 1400 1350CCC 1300 1250BBB 1200 1150DDD");
    const bytes after = file_read(path);
    EXPECT_EQ(run_end(), "");
    EXPECT_EQ(file_read(path), after);
    EXPECT_EQ(enter(1125, "EEE"), saved) << "the next save is an ordinary one again";
}

// A save that gave up its turn and no later change: the run's end tries once more, with
// the same bound, and says the outcome. With the turn let go, the score is saved after
// all; with it still held, the file was not saved, once more; with it still held at a
// quit signal, the quit ends the wait at once. A save that gave up for a quit signal (the
// run is ending) is not tried again, even with the turn let go.
TEST_F(ScoresFileTest, TheRunsEndTriesOnceMoreASaveThatGaveUp) {
    struct end_case {
        const char* name;
        bool quit_before_save, let_go_before_end, quit_before_end;
        const char* said, *end_said;  // %s: the path
        bool kept;
    };
    const end_case cases[] = {
        {"let go", false, true, false, "%s was not saved: another program has kept it locked for 3 s",
         "saved %s after all", true},
        {"still held", false, false, false, "%s was not saved: another program has kept it locked for 3 s",
         "%s was not saved: another program has kept it locked for 3 s", false},
        {"still held at a quit", false, false, true,
         "%s was not saved: another program has kept it locked for 3 s", "%s was not saved: the program is quitting",
         false},
        {"given up for a quit", true, true, true, "%s was not saved: the program is quitting", nullptr, false},
    };
    auto line = [this](const char* format) {
        if (!format) return std::string();
        char text[1024];
        snprintf(text, sizeof text, format, path.c_str());
        return "[SCORES] " + std::string(text) + "\n";
    };
    for (const end_case& c : cases) {
        SCOPED_TRACE(c.name);
        new_process();
        quit_signal = 0;
        init_and_load();
        ASSERT_TRUE(file_write(path, table_image()));
        const bytes before = file_read(path);
        multi_stage_game();
        const pid_t holder = save_turn_hold(path);
        ASSERT_GT(holder, 0);
        if (c.quit_before_save) quit_signal = SIGINT;
        const std::string said = enter(1450, "AAA");
        bool released = !c.let_go_before_end || save_turn_release(holder);
        if (c.quit_before_end) quit_signal = SIGINT;
        const std::string end_said = run_end();
        released = released && (c.let_go_before_end || save_turn_release(holder));
        EXPECT_TRUE(released);
        EXPECT_EQ(said, line(c.said));
        EXPECT_EQ(end_said, line(c.end_said));
        EXPECT_EQ(walk_of(file_read(path)), c.kept ? "1700 1600 1500 1450AAA 1400 1300 1200 1100 1000 900"
                                                   : walk_of(before));
    }
}

// A damaged scores file's .bak keeps the file's read and write bits, whatever the umask:
// a private file's backup is as private.
TEST_F(ScoresFileTest, TheBackupOfADamagedFileKeepsItsMode) {
    for (mode_t mask : {mode_t(0), mode_t(022)}) {
        SCOPED_TRACE(mask);
        new_process();
        std::remove((path + ".bak").c_str());
        ASSERT_TRUE(file_write(path, bytes(40, 0x5A)));
        ASSERT_EQ(chmod(path.c_str(), 0600), 0);
        init_and_load();
        w_cell_set(W_SCORE_TABLE, 12);
        mode_t was = umask(mask);
        std::string said = save();
        umask(was);
        EXPECT_EQ(said, "[SCORES] the old " + path + " is kept as " + path + ".bak\n[SCORES] saved " + path + "\n");
        struct stat st;
        ASSERT_EQ(stat((path + ".bak").c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0600u);
        ASSERT_EQ(stat(path.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0600u);
    }
}

// Two copies of the game on one damaged scores file, as a player might run them: each
// reads the file at its start (and finds it damaged), and each enters a name (0 1 2, and
// 3 4 5, at the story's end with 99999), the second about 150 frames after the first. The
// first save keeps the player's damaged file as the .bak; the second finds that save's
// table, keeps nothing and puts its own entry into it. So the .bak holds the player's
// bytes, "kept" is said once, and the file holds both entries, the second after the first
// (a tie ranks after the stored entry). The second copy is stopped once it has read the
// file, until the first has saved, so that the saves come in this order whatever the load
// of the machine. Each copy has a time limit: the case fails, never hangs.
class ScoresRun : public ProgramRunFixture {};

TEST_F(ScoresRun, TwoCopiesSavingOneDamagedFileKeepTheOriginalAndBothScores) {
    const std::string file = dir + "/sc.nv";
    bytes damaged(50);
    for (size_t i = 0; i < damaged.size(); i++) damaged[i] = uint8_t(i * 37 + 11);
    ASSERT_TRUE(file_write(file, damaged));
    const std::string story = "SKYVOLTA_SCOREFILE=sc.nv SKYVOLTA_STORY=1 SKYVOLTA_TEST_STORYEND=99999,1 ";
    const std::string loaded = "[SCORES] sc.nv is not a valid score file -- ignored\n";
    const std::string kept = "[SCORES] the old sc.nv is kept as sc.nv.bak\n", saved = "[SCORES] saved sc.nv\n";
    const pid_t first = program_start(dir, story + "SKYVOLTA_TEST_GOTO=3@100 SKYVOLTA_TEST_NAME=0,1,2",
                                      "--screenshot s1.ppm 560", "first.log");
    ASSERT_GT(first, 0);
    const pid_t second = program_start(dir, story + "SKYVOLTA_TEST_GOTO=3@250 SKYVOLTA_TEST_NAME=3,4,5",
                                       "--screenshot s2.ppm 560", "second.log");
    ASSERT_GT(second, 0);
    bool held = false, first_saved = false;
    for (const double until = monotonic_seconds() + 240; monotonic_seconds() < until && !first_saved; usleep(1000)) {
        if (!held && file_text(dir + "/second.log").find(loaded) != std::string::npos)
            held = kill(second, SIGSTOP) == 0;
        first_saved = held && file_text(dir + "/first.log").find(saved) != std::string::npos;
    }
    kill(second, SIGCONT);
    const int first_status = program_end_wait(first, 240), second_status = program_end_wait(second, 240);
    const std::string first_out = file_text(dir + "/first.log"), second_out = file_text(dir + "/second.log");
    EXPECT_TRUE(held) << "the second copy never said what it read:\n" << second_out;
    EXPECT_TRUE(first_saved) << "the first copy never saved:\n" << first_out;
    EXPECT_EQ(first_status, 0) << first_out;
    EXPECT_EQ(second_status, 0) << second_out;
    EXPECT_EQ(count_of(first_out, loaded) + count_of(second_out, loaded), 2);
    EXPECT_EQ(count_of(first_out, kept), 1) << first_out;
    EXPECT_EQ(count_of(second_out, kept), 0) << second_out;
    EXPECT_EQ(count_of(first_out, saved), 1) << first_out;
    EXPECT_EQ(count_of(second_out, saved), 1) << second_out;
    EXPECT_EQ(file_read(file + ".bak"), damaged) << "the player's own file";

    const bytes table = file_read(file);
    ASSERT_EQ(table.size(), SCORES_FILE_SIZE);
    std::string entries;  // the walk's first two, as score and initials
    for (int k = 0, e = table[128]; k < 2; k++, e = table[8 + 8 * e + 7] % 10) {
        const uint8_t* r = &table[8 + 8 * e];
        entries += std::to_string(load_be32(r) & 0xFFFFFF) + ":" + std::to_string(r[4]) + std::to_string(r[5]) +
                   std::to_string(r[6]) + " ";
    }
    EXPECT_EQ(entries, "99999:012 99999:345 ");
    EXPECT_EQ(temporaries_in(dir), std::vector<std::string>{});
}

// A run whose name entry (0 1 2, at the story's end with 99999) comes while another copy is
// stopped inside its save of the scores file: the save gives up after 3 s and the run goes
// on. Let go before the run ends, the copy saved nothing, and the run's end saves the score
// after all. Still holding the turn when a quit signal ends the run, it costs the quit no
// wait: the run's end says at once that the file was not saved. The run is stopped from
// the moment its save has given up until the copy has been let go (or the signal sent),
// whatever the load of the machine; each process has a time limit.
TEST_F(ScoresRun, ARunsEndSavesTheScoreASaveGaveUpOn) {
    struct end_case {
        const char* name;
        bool let_go;  // else SIGINT, the copy still holding the turn
        int status;
        std::vector<std::string> lines;
    };
    const std::string loaded = "[SCORES] loaded sc.nv\n";
    const std::string gave_up = "[SCORES] sc.nv was not saved: another program has kept it locked for 3 s\n";
    const end_case cases[] = {
        {"let go", true, 0, {loaded, gave_up, "[SCORES] saved sc.nv after all\n"}},
        {"quit", false, 1,
         {loaded, gave_up, "[RUN] stopped at frame ", "[SCORES] sc.nv was not saved: the program is quitting\n"}},
    };
    const std::string file = dir + "/sc.nv";
    const bytes sky(SKY_FILE, SKY_FILE + SCORES_FILE_SIZE);
    for (const end_case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string log = std::string(c.name) + ".log";
        ASSERT_TRUE(file_write(file, sky));
        const pid_t holder = save_turn_hold(file);
        ASSERT_GT(holder, 0);
        const pid_t pid = program_start(dir,
                                        "SKYVOLTA_SCOREFILE=sc.nv SKYVOLTA_STORY=1 SKYVOLTA_TEST_STORYEND=99999,1 "
                                        "SKYVOLTA_TEST_GOTO=3@100 SKYVOLTA_TEST_NAME=0,1,2",
                                        "--screenshot s.ppm 560", log);
        ASSERT_GT(pid, 0);
        bool given_up = false;
        for (const double until = monotonic_seconds() + 240;
             !given_up && !child_ended(pid) && monotonic_seconds() < until; usleep(1000))
            given_up = file_text(dir + "/" + log).find(gave_up) != std::string::npos && kill(pid, SIGSTOP) == 0;
        const bool released = !c.let_go || save_turn_release(holder);
        kill(pid, c.let_go ? SIGCONT : SIGINT);
        if (!c.let_go) kill(pid, SIGCONT);
        const int status = program_end_wait(pid, 240);
        const bool released_after = c.let_go || save_turn_release(holder);
        const std::string out = file_text(dir + "/" + log);
        EXPECT_TRUE(given_up) << out;
        EXPECT_TRUE(released && released_after);
        EXPECT_EQ(status, c.status) << out;
        expect_lines_in_order(out, c.lines);
        EXPECT_EQ(count_of(out, "[SCORES]"), 3) << out;
        const bytes table = file_read(file);
        if (c.let_go) {
            ASSERT_EQ(table.size(), SCORES_FILE_SIZE);
            const uint8_t* best = &table[8 + 8 * table[128]];
            EXPECT_EQ(load_be32(best) & 0xFFFFFF, 99999u);
            EXPECT_EQ(bytes(best + 4, best + 7), bytes({0, 1, 2}));
        } else {
            EXPECT_EQ(table, sky);
        }
        EXPECT_EQ(temporaries_in(dir), std::vector<std::string>{});
    }
}

}  // namespace
