// The trace directory written by the frame step.
#include "base/user_files.h"
#include "board/board_memory.h"
#include "board/scores_file.h"
#include "game/flow/frame_step.h"
#include "game/flow/game_init.h"
#include "host/diagnostics/trace.h"
#include "tests/support/synth_rom.h"
#include "tests/support/test_files.h"

#include <gtest/gtest.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

void game_frames(int n) {
    for (int i = 0; i < n; i++) {
        frame_due = 1;
        game_frame();
        host_frame++;
    }
}

class TraceTest : public testing::Test {
protected:
    void SetUp() override {
        game_start();
        dir = temp_dir_make("trace") + "/T";
    }
    // The game from its first frame: the frame numbers count from 1 again.
    static void game_start() {
        board_memory_clear();
        memcpy(program_rom, synth_rom_shared()->program, sizeof program_rom);
        scores_path_set(nullptr);
        game_init();
    }
    void TearDown() override {
        user_file_sync = fsync;
        user_file_rename = rename;
        trace_close();
        temp_dir_remove(dir.substr(0, dir.size() - 2));
    }
    std::string dir;
};

TEST_F(TraceTest, WritesImagesIndexAndMetaUpToTheMaximum) {
    const int files_before = open_file_count();
    testing::internal::CaptureStdout();
    ASSERT_TRUE(trace_open(dir.c_str(), 5));
    EXPECT_TRUE(trace_active());
    // A frame's image is put in place whole but never synced: a sync would cost more than
    // the frame.
    static int syncs;
    syncs = 0;
    user_file_sync = [](int fd) {
        syncs++;
        return fsync(fd);
    };
    game_frames(8);
    trace_write_frame(5);  // a frame already written is not written again
    trace_close();
    user_file_sync = fsync;
    EXPECT_EQ(syncs, 0);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(open_file_count(), files_before) << "every file the trace opened is closed";
    EXPECT_NE(out.find("[TRACE] L3 trace -> " + dir + " (max fc 5)\n"), std::string::npos) << out;
    EXPECT_NE(out.find("[TRACE] 5 frames dumped to " + dir + "\n"), std::string::npos) << out;
    EXPECT_EQ(file_text(dir + "/meta.json"),
              "{\"side\": \"reimpl\", \"wram_size\": 262144, \"dsp_size\": 131072, \"dsp_word_order\": \"le\", "
              "\"anchor\": \"wram_0x0C98_increment\"}\n");
    std::string index;
    for (int fc = 1; fc <= 5; fc++) {
        char name[32];
        snprintf(name, sizeof name, "/f%06d.bin", fc);
        EXPECT_EQ(file_size(dir + name), 393216) << name;
        index += "{\"fc\": " + std::to_string(fc) + ", \"host\": " + std::to_string(fc - 1) +
                 ", \"state\": " + (fc == 1 ? "0" : "1") + ", \"sub\": 0, \"file\": \"" + std::string(name + 1) + "\"}\n";
    }
    EXPECT_EQ(file_size(dir + "/f000006.bin"), -1);
    EXPECT_EQ(file_text(dir + "/frames.jsonl"), index);
    // The image is the byte image as the bus sees it, then DSP RAM.
    std::vector<uint8_t> f5 = file_read(dir + "/f000005.bin");
    ASSERT_EQ(f5.size(), 393216u);
    EXPECT_EQ(f5[0x0C98 + 3], 5);
    EXPECT_FALSE(trace_active());
}

TEST_F(TraceTest, ExistingDirectoryIsReused) {
    ASSERT_TRUE(trace_open(dir.c_str(), 0));
    game_frames(2);
    trace_close();
    testing::internal::CaptureStdout();
    ASSERT_TRUE(trace_open(dir.c_str(), 0));  // reused: the index starts again
    game_frames(1);
    trace_close();
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("[TRACE] 1 frames dumped to " + dir + "\n"), std::string::npos) << "counted afresh: " << out;
    EXPECT_EQ(file_size(dir + "/f000002.bin"), 393216);  // a stale image stays
    EXPECT_EQ(file_text(dir + "/frames.jsonl").find("\"fc\": 1,"), std::string::npos);
}

// A folder name of exactly n characters below base (n well past base's length), its
// parents made.
std::string folder_name_of_length(const std::string& base, size_t n) {
    std::string name = base;
    while (n - name.size() > 202) {
        name += "/" + std::string(200, 'p');
        mkdir(name.c_str(), 0755);
    }
    return name + "/" + std::string(n - name.size() - 1, 'q');
}

// A folder name is taken whole up to 511 characters; one more is refused with its line.
TEST_F(TraceTest, AFolderNameOf511CharactersIsTakenWhole) {
    const std::string longest = folder_name_of_length(dir.substr(0, dir.size() - 2), TRACE_DIR_MAX);
    ASSERT_EQ(longest.size(), 511u);
    testing::internal::CaptureStdout();
    const bool opened = trace_open(longest.c_str(), 1);
    game_frames(1);
    trace_close();
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "[TRACE] L3 trace -> " + longest + " (max fc 1)\n[TRACE] 1 frames dumped to " + longest + "\n");
    EXPECT_TRUE(opened);
    EXPECT_EQ(file_size(longest + "/f000001.bin"), 393216);

    testing::internal::CaptureStderr();
    EXPECT_FALSE(trace_open((longest + "q").c_str(), 0));
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "[TRACE] the folder name is longer than 511 characters -- no trace\n");
}

// Each way the open fails is said in one line of the trace's own: a folder that cannot be
// made with the reason; a file where the folder should be, or a folder where meta.json or
// frames.jsonl should be, by the file that cannot be written.
TEST_F(TraceTest, AnOpenThatFailsSaysWhichFileInOneLine) {
    const std::string beside = dir.substr(0, dir.size() - 2);
    ASSERT_TRUE(file_write(beside + "/plain", {'x'}));
    const struct {
        std::string path;
        const char* folder_inside;  // made in the trace folder first, when not null
        std::string said;
    } failures[] = {
        {dir + "/missing/deeper", nullptr,
         "[TRACE] cannot create " + dir + "/missing/deeper: " + strerror(ENOENT) + "\n"},
        {beside + "/plain/T", nullptr, "[TRACE] cannot create " + beside + "/plain/T: " + strerror(ENOTDIR) + "\n"},
        {beside + "/plain", nullptr, "[TRACE] cannot write " + beside + "/plain/meta.json\n"},
        {dir, "meta.json", "[TRACE] cannot write " + dir + "/meta.json\n"},
        {dir, "frames.jsonl", "[TRACE] cannot write " + dir + "/frames.jsonl\n"},
    };
    for (const auto& f : failures) {
        SCOPED_TRACE(f.said);
        if (f.folder_inside) {
            mkdir(dir.c_str(), 0755);
            ASSERT_EQ(mkdir((dir + "/" + f.folder_inside).c_str(), 0755), 0);
        }
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        EXPECT_FALSE(trace_open(f.path.c_str(), 0));
        EXPECT_EQ(testing::internal::GetCapturedStderr(), f.said);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
        EXPECT_FALSE(trace_active());
        if (f.folder_inside) rmdir((dir + "/" + f.folder_inside).c_str());
    }
}

// An open that fails ends the trace open before it: its index is closed, and the frames
// after write nothing more.
TEST_F(TraceTest, AnOpenThatFailsEndsTheEarlierTrace) {
    testing::internal::CaptureStdout();
    const int files_before = open_file_count();
    ASSERT_TRUE(trace_open(dir.c_str(), 0));
    game_frames(1);
    const std::string missing = dir + "/missing/deeper";
    testing::internal::CaptureStderr();
    EXPECT_FALSE(trace_open(missing.c_str(), 0));
    testing::internal::GetCapturedStderr();
    EXPECT_FALSE(trace_active());
    EXPECT_EQ(open_file_count(), files_before) << "the earlier index is closed";
    game_frames(2);
    trace_close();
    EXPECT_EQ(testing::internal::GetCapturedStdout().find("frames dumped"), std::string::npos);
    EXPECT_EQ(file_size(dir + "/f000001.bin"), 393216);
    EXPECT_EQ(file_size(dir + "/f000002.bin"), -1);
    EXPECT_EQ(file_text(dir + "/frames.jsonl").find("\"fc\": 2,"), std::string::npos);
}

// The names inside the trace folder are the trace's own: a link planted at one, leading
// out of the folder, is replaced by the trace's file and what it led to keeps its bytes.
TEST_F(TraceTest, LinksAtTheTracesNamesAreReplacedNeverFollowed) {
    ASSERT_EQ(mkdir(dir.c_str(), 0755), 0);
    const std::string beside = dir.substr(0, dir.size() - 2);
    const char* names[] = {"meta.json", "frames.jsonl", "f000001.bin"};
    for (const char* name : names) {
        const std::string outside = beside + "/outside_" + name;
        ASSERT_TRUE(file_write(outside, {'k', 'e', 'p', 't'}));
        ASSERT_EQ(symlink(outside.c_str(), (dir + "/" + name).c_str()), 0);
    }
    testing::internal::CaptureStdout();
    ASSERT_TRUE(trace_open(dir.c_str(), 1));
    game_frames(1);
    trace_close();
    testing::internal::GetCapturedStdout();
    for (const char* name : names) {
        SCOPED_TRACE(name);
        EXPECT_EQ(file_read(beside + "/outside_" + name), std::vector<uint8_t>({'k', 'e', 'p', 't'}));
        struct stat st;
        ASSERT_EQ(lstat((dir + "/" + name).c_str(), &st), 0);
        EXPECT_TRUE(S_ISREG(st.st_mode));
        EXPECT_GT(st.st_size, 4);
    }
}

// A frame image that cannot be written stops the trace, whether it cannot be made or
// cannot be put in place (no room left, say): one line, no more tries, and no count of
// frames at the close; the index keeps what it had.
TEST_F(TraceTest, AnImageThatCannotBeWrittenStopsTheTraceWithOneMessage) {
    const struct {
        const char* how;
        bool folder_taken;  // else the image cannot be put in place
    } rows[] = {{"a file where the folder was", true}, {"no room to put it in place", false}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.how);
        game_start();
        ASSERT_TRUE(trace_open(dir.c_str(), 0));
        game_frames(1);
        if (r.folder_taken) {
            ASSERT_EQ(rename(dir.c_str(), (dir + ".moved").c_str()), 0);
            ASSERT_TRUE(file_write(dir, std::vector<uint8_t>{'x'}));
        } else {
            user_file_rename = [](const char*, const char*) {
                errno = ENOSPC;
                return -1;
            };
        }
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        game_frames(3);
        user_file_rename = rename;
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(err, "[TRACE] cannot write " + dir + "/f000002.bin — disabling trace\n");
        EXPECT_FALSE(trace_active());
        trace_close();
        std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(out.find("[TRACE] "), std::string::npos) << out;
        const std::string kept = r.folder_taken ? dir + ".moved" : dir;
        EXPECT_EQ(file_text(kept + "/frames.jsonl").find("\"fc\": 2,"), std::string::npos);
        EXPECT_NE(file_text(kept + "/frames.jsonl").find("\"fc\": 1,"), std::string::npos);
        EXPECT_EQ(file_size(kept + "/f000002.bin"), -1);
        remove(dir.c_str());
        temp_dir_remove(dir + ".moved");
    }
}

// An index line that cannot be written (no room left) stops the trace as an image does:
// one line naming frames.jsonl, no more frames, and no count of frames at the close.
TEST_F(TraceTest, AnIndexThatCannotBeWrittenStopsTheTraceWithOneMessage) {
    int full = open("/dev/full", O_WRONLY | O_CLOEXEC);
    ASSERT_GE(full, 0) << "cannot open /dev/full: " << strerror(errno);
    testing::internal::CaptureStdout();
    bool opened = trace_open(dir.c_str(), 0);
    game_frames(1);
    testing::internal::GetCapturedStdout();
    ASSERT_TRUE(opened);
    int index = descriptor_of(getpid(), dir + "/frames.jsonl");
    ASSERT_GE(index, 0);
    ASSERT_EQ(dup2(full, index), index);  // every write to the index now finds the disk full
    close(full);
    testing::internal::CaptureStderr();
    game_frames(3);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "[TRACE] cannot write " + dir + "/frames.jsonl: " + strerror(ENOSPC) + "\n");
    EXPECT_FALSE(trace_active());
    testing::internal::CaptureStdout();
    trace_close();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");  // no count of frames
    EXPECT_EQ(file_size(dir + "/f000003.bin"), -1);
    EXPECT_NE(file_text(dir + "/frames.jsonl").find("\"fc\": 1,"), std::string::npos);
}

}  // namespace
