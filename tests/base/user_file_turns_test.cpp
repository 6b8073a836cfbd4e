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
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using names = std::vector<std::string>;

int (*const lock_given)(int, int, struct flock*) = user_file_lock;

class UserFileTurns : public testing::Test {
protected:
    void SetUp() override {
        dir = std::filesystem::canonical(temp_dir_make("turns")).string();
        file = dir + "/cfg";
        ASSERT_TRUE(file_write(file, {'o', 'l', 'd'}));
    }
    void TearDown() override {
        if (holder > 0) save_turn_release(holder);
        user_file_lock = lock_given;
        temp_dir_remove(dir);
    }
    // A save in a child of its own (writing `writes`, no backup), its stderr and what its
    // compose found in the files "<name>.said" and "<name>.found". The child exits 0 when
    // the save was made, else with the errno the failed save left (EAGAIN, EINTR); 254
    // when it could not start, 255 when the save left a file open (each turn it took or
    // gave up holds the file open until it ends).
    pid_t saver_start(const std::string& name, const std::string& writes, int quit_on = 0) {
        const pid_t pid = child_fork();
        if (pid != 0) return pid;
        if (quit_on) signal(quit_on, on_quit_signal);
        int said = open((dir + "/" + name + ".said").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (said < 0 || dup2(said, 2) < 0) _exit(254);
        save_script script{writes, 0};
        const int files_open = open_file_count();
        errno = EACCES;  // what an earlier failure left: the save's own calls tell it apart
        bool saved = save_scripted(file, file + ".bak", "[T]", &script);
        const int error = errno;
        std::string found;
        for (const std::string& f : script.found) found += f + "|";
        if (!file_write(dir + "/" + name + ".found", std::vector<uint8_t>(found.begin(), found.end()))) _exit(254);
        if (open_file_count() != files_open) _exit(255);
        _exit(saved ? 0 : error);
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
// was replaced meanwhile (nor is that one kept open, with the turn on it).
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
// it gives up with one line (errno EAGAIN), nothing composed, changed or left, and a later
// save, once the turn is free, goes through. The wait looks again now and then, never
// keeping a processor busy. (The saver runs in a child with a limit of 20 s: a wait
// without a bound fails the case.)
TEST_F(UserFileTurns, ASaveGivesUpAfterABoundedWait) {
    holder = save_turn_hold(file);
    ASSERT_GT(holder, 0);
    const double started = monotonic_seconds();
    struct rusage before, after;
    getrusage(RUSAGE_CHILDREN, &before);
    const pid_t saver = saver_start("bounded", "new");
    ASSERT_GT(saver, 0);
    EXPECT_EQ(saver_end(saver, 20), EAGAIN);
    getrusage(RUSAGE_CHILDREN, &after);
    EXPECT_GE(monotonic_seconds() - started, 2.5) << "gave up before its bound";
    auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    EXPECT_LT(seconds(after.ru_utime) + seconds(after.ru_stime) - seconds(before.ru_utime) - seconds(before.ru_stime),
              1.0)
        << "the wait kept a processor busy";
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
        EXPECT_EQ(saver_end(saver), EINTR);
        ASSERT_TRUE(waiting) << "the saver never opened the file";
        EXPECT_EQ(file_text(dir + "/quitting.said"), "[T] " + file + " was not saved: the program is quitting\n");
        EXPECT_FALSE(child_ended(holder)) << "the holder let go first";
        EXPECT_EQ(file_text(file), "old");
    }
    // Under a null tag nothing is said and errno tells why.
    save_script script{"new", 0};
    quit_signal = 1;
    errno = 0;
    bool saved = true;
    int error = 0;
    std::string said = stderr_of([&] {
        saved = save_scripted(file, file + ".bak", nullptr, &script);
        error = errno;
    });
    quit_signal = 0;
    EXPECT_FALSE(saved);
    EXPECT_EQ(error, EINTR);
    EXPECT_EQ(said, "");
    EXPECT_EQ(file_text(file), "old");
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

// A file this user may not even read is not saved over: the save says so in one line,
// composes nothing and leaves the file as it was.
TEST_F(UserFileTurns, AFileThatMayNotBeReadIsNotSavedOver) {
    ASSERT_EQ(chmod(file.c_str(), 0), 0);
    save_script replace{"new", 1};
    bool saved = true;
    std::string said;
    {
        permissions_enforced checks;
        said = stderr_of([&] { saved = save_scripted(file, file + ".bak", "[T]", &replace); });
    }
    EXPECT_FALSE(saved);
    EXPECT_EQ(said, "[T] cannot read " + file + ": " + strerror(EACCES) + "\n");
    EXPECT_EQ(replace.found, names{});
    ASSERT_EQ(chmod(file.c_str(), 0600), 0);
    EXPECT_EQ(file_text(file), "old");
    EXPECT_EQ(folder_names(dir), names({"cfg"}));
}

// A path through a loop of folder links leads to no file: refused at once, as any path
// that cannot be read, where a link put at the file's own name meanwhile is looked up anew.
TEST_F(UserFileTurns, APathThroughALoopOfFolderLinksIsRefusedAtOnce) {
    ASSERT_EQ(symlink("loop", (dir + "/loop").c_str()), 0);
    const std::string looped = dir + "/loop/cfg";
    save_script replace{"new", 1};
    bool saved = true;
    std::string said = stderr_of([&] { saved = save_scripted(looped, looped + ".bak", "[T]", &replace); });
    EXPECT_FALSE(saved);
    EXPECT_EQ(errno, ELOOP);
    EXPECT_EQ(said, "[T] cannot read " + looped + ": " + strerror(ELOOP) + "\n");
    EXPECT_EQ(replace.found, names{});
    EXPECT_EQ(file_text(file), "old");
    EXPECT_EQ(folder_names(dir), names({"cfg", "loop"}));
}

// The lock calls as a case gives them: each refused with `lock_refused` (a file system
// that keeps no locks), or the first refused as a writer's lock would, that writer gone
// by the next look.
int lock_refused, lock_calls;
int lock_scripted(int fd, int command, struct flock* lock) {
    if (lock_refused || lock_calls++ == 0) {
        errno = lock_refused ? lock_refused : EAGAIN;
        return -1;
    }
    return fcntl(fd, command, lock);
}

// A file system that keeps no locks holds no save up: it goes on at once without a turn.
// A writer that lets go between the save's looks leaves it the turn: the file is locked
// while the save composes.
TEST_F(UserFileTurns, ASaveGoesOnWhereNoLockHoldsItUp) {
    const struct {
        const char* what;
        int refused;
        bool held;  // the save holds the turn while it composes
    } cases[] = {
        {"no locks kept (ENOLCK)", ENOLCK, false},
        {"no locks kept (EINVAL)", EINVAL, false},
        {"the writer let go between looks", 0, true},
    };
    user_file_lock = lock_scripted;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        lock_refused = c.refused;
        lock_calls = 0;
        save_script replace{c.what, 0};
        bool held = !c.held;
        replace.meanwhile = [&] { held = save_turn_held(file); };
        bool saved = false;
        std::string said = stderr_of([&] { saved = save_scripted(file, file + ".bak", "[T]", &replace); });
        EXPECT_TRUE(saved);
        EXPECT_EQ(said, "");
        EXPECT_EQ(held, c.held);
        EXPECT_EQ(replace.found.size(), 1u);
        EXPECT_EQ(file_text(file), c.what);
    }
}

// The turn is a lock of the save's own open file: a compose that opens the file again and
// closes it (to read it once more, say), as anything else of the program may, keeps the
// turn, and another program finds it still held after that close; so it is where the turn
// came once a writer let go between the save's looks.
TEST_F(UserFileTurns, ATurnOutlastsAnotherOpenAndCloseOfTheFile) {
    for (bool let_go : {false, true}) {
        SCOPED_TRACE(let_go ? "a writer let go between looks" : "the turn taken at once");
        user_file_lock = let_go ? lock_scripted : lock_given;
        lock_refused = 0;
        lock_calls = 0;
        save_script replace{"new", 0};
        int seen = -1;  // how the other program found the turn: 0 held, 1 free
        replace.meanwhile = [&] {
            const int fd = user_file_open(file.c_str(), "[T]");
            if (fd >= 0) close(fd);
            const pid_t looker = child_fork();
            if (looker == 0) _exit(save_turn_held(file) ? 0 : 1);
            int status = 0;
            if (looker > 0 && child_wait(looker, CHILD_FORK_LIMIT, &status) && WIFEXITED(status))
                seen = WEXITSTATUS(status);
        };
        bool saved = false;
        std::string said = stderr_of([&] { saved = save_scripted(file, file + ".bak", "[T]", &replace); });
        EXPECT_TRUE(saved);
        EXPECT_EQ(said, "");
        EXPECT_EQ(seen, 0) << "the turn was let go at the close";
        EXPECT_EQ(replace.found.size(), 1u);
        EXPECT_EQ(file_text(file), "new");
    }
}

// Where there was no file, the new one takes the name only while it is free: when another
// save made the file meanwhile, the save takes its turn again, on that file, and composes
// anew from it (keeping it as the backup, or not). Nothing made meanwhile is lost. Each new
// turn is bounded as the wait is: a file made once the bound has passed ends the save with
// one line (errno EAGAIN), that file kept.
TEST_F(UserFileTurns, AFileMadeMeanwhileIsFoundByATurnOnIt) {
    const struct {
        const char* name;
        int verdict;
        bool late;  // the file is made once the bound has passed
    } cases[] = {{"fresh1", 1, false}, {"fresh0", 0, false}, {"late", 0, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string fresh = dir + "/" + c.name;
        save_script script{"mine", c.verdict};
        script.meanwhile = [&] {
            if (script.found.size() == 1) {
                if (c.late) usleep(3100 * 1000);
                ASSERT_TRUE(file_write(fresh, {'t', 'h', 'e', 'i', 'r', 's'}));
            }
        };
        std::string said;
        bool saved = false;
        errno = 0;
        int error = 0;
        said = stderr_of([&] {
            saved = save_scripted(fresh, fresh + ".bak", "[T]", &script);
            error = errno;
        });
        EXPECT_EQ(saved, !c.late);
        EXPECT_EQ(said, c.late      ? "[T] " + fresh + " was not saved: other programs kept replacing it for 3 s\n"
                        : c.verdict ? "[T] the old " + fresh + " is kept as " + fresh + ".bak\n"
                                    : "");
        EXPECT_EQ(script.found, c.late ? names({"(none)"}) : names({"(none)", "theirs"}));
        EXPECT_EQ(file_text(fresh), c.late ? "theirs" : "mine");
        EXPECT_EQ(file_text(fresh + ".bak"), c.verdict ? "theirs" : "");
        if (c.late) {
            EXPECT_EQ(error, EAGAIN);
        }
    }
    EXPECT_EQ(folder_names(dir), names({"cfg", "fresh0", "fresh1", "fresh1.bak", "late"}));
}

}  // namespace
