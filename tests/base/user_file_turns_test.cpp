// Saves of one file by programs at once (copies of the game) taking turns: a save waits
// while another holds the turn, then judges the file that other save left; the wait has a
// bound and ends on a quit signal; and nothing that may only read the file or its folder
// can hold a save up. Holders and savers are real processes: children of the test program.
#include "base/run_flags.h"
#include "base/user_files.h"
#include "tests/support/child_run.h"
#include "tests/support/permissions_enforced.h"
#include "tests/support/save_turn.h"
#include "tests/support/test_files.h"

#include <gtest/gtest.h>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using names = std::vector<std::string>;

class UserFileTurns : public testing::Test {
protected:
    void SetUp() override {
        dir = std::filesystem::canonical(temp_dir_make("turns")).string();
        file = dir + "/cfg";
        ASSERT_TRUE(file_write(file, {'o', 'l', 'd'}));
    }
    void TearDown() override {
        if (holder > 0) save_turn_release(holder);
        temp_dir_remove(dir);
    }
    // A save in a child of its own (writing `writes`, no backup), its stderr and what its
    // compose found in the files "<name>.said" and "<name>.found". The child exits 0 when
    // the save was made, 1 when not.
    pid_t saver_start(const std::string& name, const std::string& writes, int quit_on = 0) {
        const pid_t pid = child_fork();
        if (pid != 0) return pid;
        if (quit_on) signal(quit_on, on_quit_signal);
        int said = open((dir + "/" + name + ".said").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (said < 0 || dup2(said, 2) < 0) _exit(2);
        save_script script{writes, 0};
        bool saved = save_scripted(file, file + ".bak", "[T]", &script);
        std::string found;
        for (const std::string& f : script.found) found += f + "|";
        if (!file_write(dir + "/" + name + ".found", std::vector<uint8_t>(found.begin(), found.end()))) _exit(2);
        _exit(saved ? 0 : 1);
    }
    // The exit status of a saver, -1 when it did not exit within the limit.
    static int saver_end(pid_t pid, double seconds = CHILD_FORK_LIMIT) {
        int status = 0;
        return child_wait(pid, seconds, &status) && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    std::string dir, file;
    pid_t holder = -1;
};

// A save waits while another save holds the turn and is stopped there, replacing nothing;
// once that save has put its file in place, the waiting one takes its turn on that new
// file and composes from it: the other save's file is what it finds, never the one that
// was replaced meanwhile.
TEST_F(UserFileTurns, ASaveWaitsItsTurnAndFindsTheFileTheSaveBeforeItLeft) {
    holder = save_turn_hold(file, "first");
    ASSERT_GT(holder, 0);
    const pid_t saver = saver_start("second", "second");
    ASSERT_GT(saver, 0);
    usleep(300 * 1000);
    EXPECT_FALSE(child_ended(saver)) << "did not wait for the turn";
    EXPECT_EQ(file_text(file), "old") << "replaced out of turn";
    ASSERT_TRUE(save_turn_release(holder));
    holder = -1;
    EXPECT_EQ(saver_end(saver), 0) << file_text(dir + "/second.said");
    EXPECT_EQ(file_text(dir + "/second.found"), "first|");
    EXPECT_EQ(file_text(dir + "/second.said"), "");
    EXPECT_EQ(file_text(file), "second");
    EXPECT_EQ(folder_names(dir), names({"cfg", "second.found", "second.said"})) << "taking turns leaves nothing";
}

// A turn held for good (a copy stopped mid-save) holds a save up a few seconds at most:
// it gives up with one line, nothing composed, changed or left, and a later save, once
// the turn is free, goes through. (The saver runs in a child with a limit of 20 s: a wait
// without a bound fails the case.)
TEST_F(UserFileTurns, ASaveGivesUpAfterABoundedWait) {
    holder = save_turn_hold(file);
    ASSERT_GT(holder, 0);
    const double started = monotonic_seconds();
    const pid_t saver = saver_start("bounded", "new");
    ASSERT_GT(saver, 0);
    EXPECT_EQ(saver_end(saver, 20), 1);
    EXPECT_GE(monotonic_seconds() - started, 2.5) << "gave up before its bound";
    EXPECT_EQ(file_text(dir + "/bounded.said"),
              "[T] " + file + " was not saved: another program has kept it locked for 3 s\n");
    EXPECT_EQ(file_text(dir + "/bounded.found"), "") << "composed without the turn";
    EXPECT_EQ(file_text(file), "old");
    EXPECT_EQ(folder_names(dir), names({"bounded.found", "bounded.said", "cfg"}));

    ASSERT_TRUE(save_turn_release(holder));
    holder = -1;
    save_script keep{"new", 1};
    testing::internal::CaptureStderr();
    EXPECT_TRUE(save_scripted(file, file + ".bak", "[T]", &keep));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "[T] the old " + file + " is kept as " + file + ".bak\n");
    EXPECT_EQ(file_text(file), "new");
    EXPECT_EQ(file_text(file + ".bak"), "old");
}

// A quit signal (SIGINT, SIGTERM: the program's handler) ends a save's wait for its turn
// at once, with one line saying so, long before the bound, while the holder still holds
// it; nothing is saved.
TEST_F(UserFileTurns, AQuitSignalEndsTheWaitForTheTurn) {
    holder = save_turn_hold(file);
    ASSERT_GT(holder, 0);
    for (int signal_sent : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(strsignal(signal_sent));
        const pid_t saver = saver_start("quitting", "new", signal_sent);
        ASSERT_GT(saver, 0);
        bool waiting = false;
        for (double until = monotonic_seconds() + 60; !waiting && !child_ended(saver) && monotonic_seconds() < until;) {
            waiting = file_open_in(saver, file);
            if (!waiting) usleep(1000);
        }
        kill(saver, signal_sent);
        EXPECT_EQ(saver_end(saver), 1);
        ASSERT_TRUE(waiting) << "the saver never opened the file";
        EXPECT_EQ(file_text(dir + "/quitting.said"), "[T] " + file + " was not saved: the program is quitting\n");
        EXPECT_FALSE(child_ended(holder)) << "the holder let go first";
        EXPECT_EQ(file_text(file), "old");
    }
}

// Nothing that may only read the file or its folder holds up a save: a lock on the folder
// (shared or not, which anyone who can read the folder can take), a read lock on the file
// (which anyone who can read the file can take, of either kind) or a flock on it. The
// holder, stopped while holding its lock, cannot take the save's own write lock with what
// it opened; the save goes through at once.
TEST_F(UserFileTurns, NothingThatMayOnlyReadTheFileHoldsUpASave) {
    const struct {
        const char* what;
        bool folder;
        int (*take)(int fd);
    } locks[] = {
        {"a shared flock on the folder", true, [](int fd) { return flock(fd, LOCK_SH); }},
        {"a flock on the folder", true, [](int fd) { return flock(fd, LOCK_EX); }},
        {"a flock on the file", false, [](int fd) { return flock(fd, LOCK_EX); }},
        {"an open file's read lock on the file", false,
         [](int fd) {
             struct flock lock{};
             lock.l_type = F_RDLCK;
             return fcntl(fd, F_OFD_SETLK, &lock);
         }},
        {"a process's read lock on the file", false,
         [](int fd) {
             struct flock lock{};
             lock.l_type = F_RDLCK;
             return fcntl(fd, F_SETLK, &lock);
         }},
    };
    for (const auto& l : locks) {
        SCOPED_TRACE(l.what);
        const pid_t reader = child_fork();
        ASSERT_GE(reader, 0);
        if (reader == 0) {
            int fd = open(l.folder ? dir.c_str() : file.c_str(), O_RDONLY | O_CLOEXEC);
            struct flock write_lock{};
            write_lock.l_type = F_WRLCK;
            if (fd < 0 || l.take(fd) != 0) _exit(2);
            if (!l.folder && (fcntl(fd, F_OFD_SETLK, &write_lock) == 0 || errno != EBADF)) _exit(3);
            raise(SIGSTOP);
            _exit(0);
        }
        int status = 0;
        ASSERT_TRUE(child_wait(reader, CHILD_FORK_LIMIT, &status, WUNTRACED));
        ASSERT_TRUE(WIFSTOPPED(status)) << "the reader could not take its lock, or took a write lock: " << status;
        // The save in a child with a limit of its own: one that waited for good fails the case.
        const pid_t saver = saver_start("saver", l.what);
        ASSERT_GT(saver, 0);
        EXPECT_EQ(saver_end(saver, 20), 0) << file_text(dir + "/saver.said");
        EXPECT_EQ(file_text(dir + "/saver.said"), "");
        EXPECT_EQ(file_text(file), l.what);
        kill(reader, SIGKILL);
        child_wait(reader, CHILD_FORK_LIMIT, &status);
    }
}

// A file this user may only read (a read-only file in a folder of the user's) takes no
// turn, as nothing that may not write it takes one: the save goes on at once, composes
// from it and replaces it, keeping its bits. Not even a held turn holds it up.
TEST_F(UserFileTurns, AFileThatMayOnlyBeReadIsSavedWithoutATurn) {
    ASSERT_EQ(chmod(file.c_str(), 0444), 0);
    holder = save_turn_hold(file);
    ASSERT_GT(holder, 0);
    save_script replace{"new", 0};
    {
        permissions_enforced checks;
        testing::internal::CaptureStderr();
        EXPECT_TRUE(save_scripted(file, file + ".bak", "[T]", &replace));
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    }
    EXPECT_EQ(replace.found, names{"old"});
    EXPECT_EQ(file_text(file), "new");
    struct stat st;
    ASSERT_EQ(stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0444u);
}

// Where there was no file, the new one takes the name only while it is free: when another
// save made the file meanwhile, the save takes its turn again, on that file, and composes
// anew from it (here keeping it as the backup). Nothing made meanwhile is lost.
TEST_F(UserFileTurns, AFileMadeMeanwhileIsFoundByATurnOnIt) {
    const std::string fresh = dir + "/fresh";
    save_script keep{"mine", 1};
    keep.meanwhile = [&] {
        if (keep.found.size() == 1) {
            ASSERT_TRUE(file_write(fresh, {'t', 'h', 'e', 'i', 'r', 's'}));
        }
    };
    testing::internal::CaptureStderr();
    EXPECT_TRUE(save_scripted(fresh, fresh + ".bak", "[T]", &keep));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "[T] the old " + fresh + " is kept as " + fresh + ".bak\n");
    EXPECT_EQ(keep.found, (names{"(none)", "theirs"}));
    EXPECT_EQ(file_text(fresh), "mine");
    EXPECT_EQ(file_text(fresh + ".bak"), "theirs");
    EXPECT_EQ(folder_names(dir), names({"cfg", "fresh", "fresh.bak"}));
}

}  // namespace
