// The door's streamed files (recordings, logs), folders, and text read a line at a time.
#include "base/run_flags.h"
#include "base/user_files.h"
#include "tests/support/permissions_enforced.h"
#include "tests/support/test_files.h"

#include <gtest/gtest.h>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

class UserFileStreams : public testing::Test {
protected:
    void SetUp() override { dir = temp_dir_make("user_streams"); }
    void TearDown() override { temp_dir_remove(dir); }
    std::string at(const char* name) const { return dir + "/" + name; }
    std::string dir;
};

// A stream makes its file afresh and writes as it goes (a header patched in place); a file
// already at a user's name is replaced, one at a name taken under USER_FILE_NO_CLOBBER is
// kept (nothing said, the caller picks another), and a link at a name the program picks is
// replaced, never written through.
TEST_F(UserFileStreams, StreamMakesItsFileAfresh) {
    std::string log = at("flight.log");
    ASSERT_TRUE(file_write(log, {'o', 'l', 'd', '\n', 'o', 'l', 'd', '\n'}));
    user_file_stream s;
    ASSERT_TRUE(user_file_stream_open(&s, log.c_str(), "[T]"));
    fprintf(s.file, "line %d\n", 1);
    ASSERT_TRUE(user_file_stream_flush(&s));
    EXPECT_EQ(file_text(log), "line 1\n") << "written as it goes";
    fprintf(s.file, "line %d\n", 2);
    // A patch lands at its place, what stdio held before it included; writing goes on at
    // the end.
    ASSERT_TRUE(user_file_stream_patch(&s, 5, "9", 1));
    ASSERT_TRUE(user_file_stream_patch(&s, 0, "L", 1));
    fputs("end\n", s.file);
    EXPECT_TRUE(user_file_stream_close(&s));
    EXPECT_EQ(s.file, nullptr);
    EXPECT_EQ(s.fd, -1);
    EXPECT_EQ(file_text(log), "Line 9\nline 2\nend\n");

    std::string rec = at("flight_1.rec");
    ASSERT_TRUE(file_write(rec, {'k', 'e', 'e', 'p'}));
    testing::internal::CaptureStderr();
    errno = 0;
    EXPECT_FALSE(user_file_stream_open(&s, rec.c_str(), "[T]", USER_FILE_NO_CLOBBER));
    EXPECT_EQ(errno, EEXIST);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(file_text(rec), "keep");
    // Any other failure is said, under USER_FILE_NO_CLOBBER too.
    std::string nowhere = at("missing/flight_1.rec");
    testing::internal::CaptureStderr();
    EXPECT_FALSE(user_file_stream_open(&s, nowhere.c_str(), "[T]", USER_FILE_NO_CLOBBER));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "[T] cannot write " + nowhere + ": " + strerror(ENOENT) + "\n");
    EXPECT_EQ(s.fd, -1) << "a stream that failed holds descriptor 0, another's";
    // A file at the name that may not be removed (its folder may not be written) stays, and
    // the stream says why.
    ASSERT_EQ(mkdir(at("kept").c_str(), 0755), 0);
    const std::string kept = at("kept/flight.log");
    ASSERT_TRUE(file_write(kept, {'k', 'e', 'e', 'p'}));
    ASSERT_EQ(chmod(at("kept").c_str(), 0555), 0);
    {
        permissions_enforced checks;
        testing::internal::CaptureStderr();
        EXPECT_FALSE(user_file_stream_open(&s, kept.c_str(), "[T]"));
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "[T] cannot write " + kept + ": " + strerror(EACCES) + "\n");
    }
    ASSERT_EQ(chmod(at("kept").c_str(), 0755), 0);
    EXPECT_EQ(file_text(kept), "keep");

    std::string outside = at("outside");
    ASSERT_TRUE(file_write(outside, {'k', 'e', 'e', 'p'}));
    ASSERT_EQ(symlink(outside.c_str(), at("dump.log").c_str()), 0);
    ASSERT_TRUE(user_file_stream_open(&s, at("dump.log").c_str(), "[T]", USER_FILE_REPLACE_LINK));
    fputs("dump\n", s.file);
    ASSERT_TRUE(user_file_stream_close(&s));
    EXPECT_EQ(file_text(outside), "keep");
    EXPECT_EQ(file_text(at("dump.log")), "dump\n");
    struct stat st;
    ASSERT_EQ(lstat(at("dump.log").c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
}

// A full disk: a stream to which nothing could be written leaves no file; one that got
// some of its lines keeps them. Each says its failure in one line, once.
TEST_F(UserFileStreams, FailedStreamSaysOnceAndLeavesNoEmptyFile) {
    const struct {
        const char* name;
        rlim_t room;
        long kept;  // -1: no file
    } cases[] = {{"none.rec", 0, -1}, {"some.rec", 4096, 4096}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = at(c.name);
        user_file_stream s;
        ASSERT_TRUE(user_file_stream_open(&s, path.c_str(), "[REC]"));
        {
            // More than stdio holds, so the failing writes happen here (the captured
            // stderr below is a file the limit would refuse too).
            file_size_limit limit(c.room);
            std::string line(1000, 'x');
            for (int i = 0; i < 20; i++) fprintf(s.file, "%s\n", line.c_str());
        }
        testing::internal::CaptureStderr();
        EXPECT_FALSE(user_file_stream_flush(&s));
        EXPECT_FALSE(user_file_stream_flush(&s));
        EXPECT_FALSE(user_file_stream_close(&s));
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "[REC] cannot write " + path + ": " + strerror(EFBIG) + "\n");
        EXPECT_EQ(file_size(path), c.kept);
    }
    // A failure the close reports (a network file system's lost write; here the descriptor
    // gone from under the stream) is said as well, the lines written kept.
    const std::string path = at("closed.rec");
    user_file_stream s;
    ASSERT_TRUE(user_file_stream_open(&s, path.c_str(), "[REC]"));
    fputs("line\n", s.file);
    ASSERT_TRUE(user_file_stream_flush(&s));
    testing::internal::CaptureStderr();
    EXPECT_EQ(close(s.fd), 0);
    EXPECT_FALSE(user_file_stream_close(&s));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "[REC] cannot write " + path + ": " + strerror(EBADF) + "\n");
    EXPECT_EQ(file_text(path), "line\n");
}

// Folders: made when missing, taken as they are (a link to one included), refused in one
// line when a file holds the name or the folder above is missing, errno telling which.
TEST_F(UserFileStreams, FolderIsMadeOnceAndNeverInPlaceOfAFile) {
    ASSERT_TRUE(user_folder_make(at("recordings").c_str(), "[T]"));
    ASSERT_TRUE(user_folder_make(at("recordings").c_str(), "[T]"));
    ASSERT_EQ(symlink("recordings", at("linked").c_str()), 0);
    EXPECT_TRUE(user_folder_make(at("linked").c_str(), "[T]"));
    ASSERT_TRUE(file_write(at("screenshots"), {1}));
    const struct {
        std::string path, said;
        int error;
    } refused[] = {
        {at("screenshots"), "[T] " + at("screenshots") + " is not a folder\n", ENOTDIR},
        {at("missing/shots"), "[T] cannot make " + at("missing/shots") + ": " + strerror(ENOENT) + "\n", ENOENT},
    };
    for (const auto& c : refused) {
        testing::internal::CaptureStderr();
        EXPECT_FALSE(user_folder_make(c.path.c_str(), "[T]"));
        int error = errno;
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.said);
        EXPECT_EQ(error, c.error);
    }
    // With no stderr to take the line (a program started with it closed), errno still
    // tells why.
    int stderr_kept = dup(STDERR_FILENO);
    ASSERT_GE(stderr_kept, 0);
    close(STDERR_FILENO);
    bool made = user_folder_make(at("screenshots").c_str(), "[T]");
    int error = errno;
    dup2(stderr_kept, STDERR_FILENO);
    close(stderr_kept);
    clearerr(stderr);
    EXPECT_FALSE(made);
    EXPECT_EQ(error, ENOTDIR);
    EXPECT_EQ(file_size(at("screenshots")), 1);
}

// A folder the door makes (screenshots/, recordings/) is 0755 less the umask: others may
// read it, never write in it, even under a umask of 0. The umask is the process's: each
// folder is made in a child of its own.
TEST_F(UserFileStreams, AFolderIsMadeThatOnlyItsOwnerMayWriteIn) {
    const struct {
        mode_t mask, made;
    } cases[] = {{0, 0755}, {002, 0755}, {022, 0755}, {027, 0750}, {077, 0700}};
    for (const auto& c : cases) {
        const std::string path = at(("shots" + std::to_string(c.mask)).c_str());
        SCOPED_TRACE(path);
        const pid_t child = child_fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            umask(c.mask);
            _exit(user_folder_make(path.c_str(), "[T]") ? 0 : 1);
        }
        int status = 0;
        ASSERT_TRUE(child_wait(child, CHILD_FORK_LIMIT, &status));
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        struct stat st;
        ASSERT_EQ(stat(path.c_str(), &st), 0);
        EXPECT_TRUE(S_ISDIR(st.st_mode));
        EXPECT_EQ(st.st_mode & 07777, c.made);
    }
}

// A line is a line whatever its length: the part that fits is kept and marked cut, the
// rest read past, and the next line starts where the newline was. A NUL counts as a
// character; a last line may lack its newline.
TEST_F(UserFileStreams, LinesAreReadWholeWhateverTheirLength) {
    std::string text = "# " + std::string(300, 'c') + "volume=0\nvolume=5\n" + std::string(9, 'x') + "\n" +
                       std::string("a\0b\nlast", 8);
    std::string path = at("lines.cfg");
    ASSERT_TRUE(file_write(path, std::vector<uint8_t>(text.begin(), text.end())));
    FILE* f = fopen(path.c_str(), "r");
    ASSERT_NE(f, nullptr);
    const struct {
        std::string kept;
        bool cut, ended;
    } want[] = {
        {"# " + std::string(7, 'c'), true, true},
        {"volume=5", false, true},
        {std::string(9, 'x'), false, true},
        {std::string("a\0b", 3), false, true},
        {"last", false, false},
    };
    char buffer[10];
    user_line line;
    for (const auto& w : want) {
        SCOPED_TRACE(w.kept);
        ASSERT_TRUE(user_file_line_read(f, buffer, sizeof buffer, &line));
        EXPECT_EQ(std::string(buffer, line.length), w.kept);
        EXPECT_EQ(buffer[line.length], '\0');
        EXPECT_EQ(line.cut, w.cut);
        EXPECT_EQ(line.ended, w.ended);
    }
    EXPECT_FALSE(user_file_line_read(f, buffer, sizeof buffer, &line));
    fclose(f);
}

// A quit signal ends a read at once: a line of many megabytes (here a stream that raises
// the signal once 1 MB is read, and ends at 8 MB) stops being read within a few kilobytes.
TEST_F(UserFileStreams, QuitSignalEndsALongRead) {
    static size_t given;
    given = 0;
    auto endless_line = [](void*, char* bytes, size_t size) -> ssize_t {
        if (given >= (8u << 20)) return 0;
        memset(bytes, 'F', size);
        given += size;
        if (given >= (1u << 20)) quit_signal = SIGINT;
        return ssize_t(size);
    };
    FILE* f = fopencookie(nullptr, "r", cookie_io_functions_t{endless_line, nullptr, nullptr, nullptr});
    ASSERT_NE(f, nullptr);
    char buffer[256];
    user_line line;
    bool read = user_file_line_read(f, buffer, sizeof buffer, &line);
    size_t at_stop = given;
    quit_signal = 0;
    fclose(f);
    EXPECT_FALSE(read);
    EXPECT_LT(at_stop, (1u << 20) + 65536u);
}

}  // namespace
