// The door for the user's files: what it opens for reading, how a write replaces a file
// (links kept or replaced, planted links never followed, failures leaving the old file
// whole), a save with its backup, writers at once, the bounds on links and the failures
// said or left to the caller. (Temporaries and permissions: user_file_temporaries_test.cpp;
// saves taking turns: user_file_turns_test.cpp.)
#include "base/user_files.h"
#include "tests/support/save_turn.h"
#include "tests/support/test_files.h"

#include <gtest/gtest.h>
#include <cstring>
#include <algorithm>
#include <functional>
#include <fcntl.h>
#include <regex>
#include <string>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using names = std::vector<std::string>;

std::vector<uint8_t> bytes_of(const std::string& text) {
    return std::vector<uint8_t>(text.begin(), text.end());
}

bool is_link(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

class UserFiles : public testing::Test {
protected:
    void SetUp() override { dir = temp_dir_make("user_files"); }
    void TearDown() override {
        user_file_sync = fsync;  // a case that failed half-way leaves no seam to the next
        user_file_rename = rename;
        temp_dir_remove(dir);
    }
    std::string at(const char* name) const { return dir + "/" + name; }
    std::string dir;
};

// A FIFO or a device opens at once and is refused, left closed; a folder too. A missing
// file is no fault of the door's: it says nothing and leaves ENOENT. Without the
// non-blocking open the FIFO case would wait for a writer forever: the alarm ends the
// program instead.
TEST_F(UserFiles, OnlyRegularFilesOpenForReading) {
    ASSERT_EQ(mkfifo(at("fifo").c_str(), 0644), 0);
    ASSERT_EQ(mkdir(at("folder").c_str(), 0755), 0);
    ASSERT_TRUE(file_write(at("plain"), bytes_of("abc")));
    const struct {
        std::string path;
        std::string said;
    } refused[] = {
        {at("fifo"), "[T] " + at("fifo") + " is not a file\n"},
        {at("folder"), "[T] " + at("folder") + " is not a file\n"},
        {"/dev/zero", "[T] /dev/zero is not a file\n"},
        {at("missing"), ""},
        {at("plain/below"), ""},  // a file where a folder of the path should be: missing
    };
    alarm(20);
    for (const auto& c : refused) {
        SCOPED_TRACE(c.path);
        int files_open = open_file_count();
        testing::internal::CaptureStderr();
        errno = 0;
        EXPECT_EQ(user_file_open(c.path.c_str(), "[T]"), -1);
        int error = errno;
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.said);
        if (c.said.empty()) {
            EXPECT_EQ(error, ENOENT);
        } else {
            EXPECT_NE(error, ENOENT);
        }
        EXPECT_EQ(open_file_count(), files_open) << "left open";
    }
    alarm(0);

    FILE* f = user_file_fopen(at("plain").c_str(), "[T]");
    ASSERT_NE(f, nullptr);
    char got[8] = {};
    EXPECT_EQ(fread(got, 1, sizeof got, f), 3u);
    EXPECT_STREQ(got, "abc");
    EXPECT_EQ(fcntl(fileno(f), F_GETFL) & O_NONBLOCK, 0);
    fclose(f);
}

// A new file, a file replaced (keeping its permissions), and nothing left beside it.
TEST_F(UserFiles, WriteReplacesTheFileWhole) {
    std::string target = at("settings.cfg");
    ASSERT_TRUE(user_file_write(target.c_str(), "one\n", 4, "[T]"));
    EXPECT_EQ(file_text(target), "one\n");
    ASSERT_EQ(chmod(target.c_str(), 0600), 0);
    ASSERT_TRUE(user_file_write(target.c_str(), "two\n", 4, "[T]"));
    EXPECT_EQ(file_text(target), "two\n");
    struct stat st;
    ASSERT_EQ(stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(folder_names(dir), names({"settings.cfg"}));
}

// A link at the target is kept and the file it leads to replaced, along a chain of links,
// relative ones read from their own folder, and a link to a file not yet made makes it.
TEST_F(UserFiles, LinkAtTheTargetIsKept) {
    ASSERT_EQ(mkdir(at("dotfiles").c_str(), 0755), 0);
    ASSERT_TRUE(file_write(at("dotfiles/real.cfg"), bytes_of("old\n")));
    ASSERT_EQ(symlink("real.cfg", at("dotfiles/mid.cfg").c_str()), 0);
    ASSERT_EQ(symlink("dotfiles/mid.cfg", at("game.cfg").c_str()), 0);
    ASSERT_TRUE(user_file_write(at("game.cfg").c_str(), "new\n", 4, "[T]"));
    EXPECT_TRUE(is_link(at("game.cfg")));
    EXPECT_TRUE(is_link(at("dotfiles/mid.cfg")));
    EXPECT_EQ(file_text(at("dotfiles/real.cfg")), "new\n");
    EXPECT_EQ(folder_names(at("dotfiles")), names({"mid.cfg", "real.cfg"}));
    EXPECT_EQ(folder_names(dir), names({"dotfiles", "game.cfg"}));

    ASSERT_EQ(symlink(at("dotfiles/later.cfg").c_str(), at("dangling.cfg").c_str()), 0);
    ASSERT_TRUE(user_file_write(at("dangling.cfg").c_str(), "made\n", 5, "[T]"));
    EXPECT_TRUE(is_link(at("dangling.cfg")));
    EXPECT_EQ(file_text(at("dotfiles/later.cfg")), "made\n");

    // A loop of links is said, and nothing is written.
    ASSERT_EQ(symlink("loop_b", at("loop_a").c_str()), 0);
    ASSERT_EQ(symlink("loop_a", at("loop_b").c_str()), 0);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(user_file_write(at("loop_a").c_str(), "x", 1, "[T]"));
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "[T] cannot write " + at("loop_a") + ": " + strerror(ELOOP) + "\n");
}

// A link planted where a temporary file once went is neither written through nor removed;
// under USER_FILE_REPLACE_LINK a link at the target itself is replaced by the file.
TEST_F(UserFiles, PlantedLinksAreNeverFollowed) {
    std::string outside = at("outside");
    ASSERT_TRUE(file_write(outside, bytes_of("keep me")));
    ASSERT_EQ(symlink(outside.c_str(), at("rom.bin.part").c_str()), 0);
    ASSERT_EQ(symlink(outside.c_str(), at("rom.bin").c_str()), 0);
    user_file_out out;
    ASSERT_TRUE(user_file_out_open(&out, at("rom.bin").c_str(), "[T]", USER_FILE_REPLACE_LINK, ".part"));
    ASSERT_TRUE(user_file_out_write(&out, "ROM", 3));
    ASSERT_TRUE(user_file_out_commit(&out));
    EXPECT_EQ(file_text(outside), "keep me");
    EXPECT_FALSE(is_link(at("rom.bin")));
    EXPECT_EQ(file_text(at("rom.bin")), "ROM");
    EXPECT_TRUE(is_link(at("rom.bin.part")));

    // Without the mode, a link at the old temporary name is not followed either.
    ASSERT_EQ(symlink(outside.c_str(), at("kept.cfg.tmp").c_str()), 0);
    ASSERT_TRUE(user_file_write(at("kept.cfg").c_str(), "cfg", 3, "[T]"));
    EXPECT_EQ(file_text(outside), "keep me");
    EXPECT_EQ(file_text(at("kept.cfg")), "cfg");
    EXPECT_TRUE(is_link(at("kept.cfg.tmp")));
}

// Under USER_FILE_NO_CLOBBER an existing name is kept and the refusal said by no line.
TEST_F(UserFiles, NoClobberKeepsAnExistingFile) {
    std::string shot = at("shot.png");
    ASSERT_TRUE(user_file_write(shot.c_str(), "first", 5, "[T]", USER_FILE_NO_CLOBBER));
    testing::internal::CaptureStderr();
    EXPECT_FALSE(user_file_write(shot.c_str(), "second", 6, "[T]", USER_FILE_NO_CLOBBER));
    int error = errno;
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(error, EEXIST);
    EXPECT_EQ(file_text(shot), "first");
    EXPECT_EQ(folder_names(dir), names({"shot.png"}));
}

// A write that fails half-way (a full disk) or at its rename leaves the old file byte for
// byte, removes the temporary file and names the path and the reason.
TEST_F(UserFiles, FailedWriteKeepsTheOldFile) {
    std::string target = at("scores.nv");
    std::string old(5000, 'o');
    ASSERT_TRUE(file_write(target, bytes_of(old)));
    std::string big(20000, 'n');
    testing::internal::CaptureStderr();
    {
        file_size_limit limit(4096);
        EXPECT_FALSE(user_file_write(target.c_str(), big.data(), big.size(), "[T]"));
    }
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "[T] cannot write " + target + ": " + strerror(EFBIG) + "\n");
    EXPECT_EQ(file_text(target), old);
    EXPECT_EQ(folder_names(dir), names({"scores.nv"}));

    user_file_rename = [](const char*, const char*) {
        errno = EXDEV;
        return -1;
    };
    testing::internal::CaptureStderr();
    bool written = user_file_write(target.c_str(), "x", 1, "[T]");
    user_file_rename = rename;
    EXPECT_FALSE(written);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "[T] cannot write " + target + ": " + strerror(EXDEV) + "\n");
    EXPECT_EQ(file_text(target), old);
    EXPECT_EQ(folder_names(dir), names({"scores.nv"}));

    // No folder for the file, and a temporary name too long to make: the reason is said.
    std::string deep = at("deep");
    ASSERT_EQ(mkdir(deep.c_str(), 0755), 0);
    for (int i = 0; i < 4; i++) {
        deep += "/" + std::string(200, char('a' + i));
        ASSERT_EQ(mkdir(deep.c_str(), 0755), 0);
    }
    // Each name within what a folder entry may hold; the whole, at its bound, past what
    // the door holds: a path given one character longer than fits, and a temporary's name
    // that does not fit, which gives way to a name of the door's own ("<folder>/skyvolta
    // <suffix>.<16 digits>") unless that one does not fit either.
    auto path_of = [&](size_t length) { return deep + "/" + std::string(length - deep.size() - 1, 'f'); };
    std::string long_target = path_of(960);
    const size_t room = sizeof(user_file_out{}.temporary) - 1 - 17;
    const size_t temporary_room = room - long_target.size(), own_room = room - deep.size() - 1 - strlen("skyvolta");
    std::string fitting_suffix = "." + std::string(temporary_room - 1, 's'), long_suffix = fitting_suffix + "s";
    std::string own_suffix = "." + std::string(own_room - 1, 's'), too_long_suffix = own_suffix + "s";
    const struct {
        std::string path;
        const char* suffix;
        int error;
        bool own;  // the temporary has a name of the door's own
    } refused[] = {
        {at("missing/scores.nv"), nullptr, ENOENT, false},
        {long_target, fitting_suffix.c_str(), 0, false},
        {long_target, long_suffix.c_str(), 0, true},
        {long_target, own_suffix.c_str(), 0, true},
        {long_target, too_long_suffix.c_str(), ENAMETOOLONG, true},
        {path_of(USER_PATH_MAX - 1), nullptr, 0, false},
        {path_of(USER_PATH_MAX), nullptr, ENAMETOOLONG, false},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(std::to_string(c.path.size()) + ", a suffix of " + std::to_string(c.suffix ? strlen(c.suffix) : 4));
        user_file_out out;
        testing::internal::CaptureStderr();
        errno = 0;  // what it held before tells nothing
        bool opened = user_file_out_open(&out, c.path.c_str(), "[T]", USER_FILE_KEEP_LINK, c.suffix);
        std::string said = testing::internal::GetCapturedStderr();
        EXPECT_EQ(opened, c.error == 0);
        if (opened) {
            std::string temporary = out.temporary;
            std::string stem = c.own ? deep + "/skyvolta" : c.path;
            EXPECT_EQ(temporary.substr(0, temporary.size() - 17), stem + (c.suffix ? c.suffix : ".tmp"));
            user_file_out_abandon(&out);
        } else {
            EXPECT_EQ(said, "[T] cannot write " + c.path + ": " + strerror(c.error) + "\n");
            EXPECT_EQ(out.fd, -1) << "a descriptor to drop";
        }
    }
}

// A save with its backup (user_file_save): its compose gets the file found at the path,
// from its start, and says whether it is kept. The backup is that file byte for byte, made
// whole or not at all: a failed one leaves the earlier backup and the file as they were
// and saves nothing. Only a backup made is said. Where nothing is found, the compose is
// told so and there is nothing to keep; a compose that refuses changes nothing.
TEST_F(UserFiles, ASaveKeepsTheFileItFindsAsTheBackupOnlyWhenWhole) {
    std::string from = at("cfg"), to = at("cfg.bak");
    std::string damaged(30000, 'd'), earlier(12288, 'e');
    ASSERT_TRUE(file_write(from, bytes_of(damaged)));
    ASSERT_TRUE(file_write(to, bytes_of(earlier)));
    save_script keep{"new", 1};
    testing::internal::CaptureStderr();
    {
        file_size_limit limit(16384);
        EXPECT_FALSE(save_scripted(from, to, "[T]", &keep));
    }
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "[T] cannot write " + to + ": " + strerror(EFBIG) + "\n");
    EXPECT_EQ(file_text(to), earlier);
    EXPECT_EQ(file_text(from), damaged);
    EXPECT_EQ(folder_names(dir), names({"cfg", "cfg.bak"}));

    testing::internal::CaptureStderr();
    ASSERT_TRUE(save_scripted(from, to, "[T]", &keep));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "[T] the old " + from + " is kept as " + to + "\n");
    EXPECT_EQ(keep.found, (names{damaged, damaged}));
    EXPECT_EQ(file_text(to), damaged);
    EXPECT_EQ(file_text(from), "new");

    save_script replace{"newer", 0}, refuse{"never", -1};
    testing::internal::CaptureStderr();
    ASSERT_TRUE(save_scripted(from, to, "[T]", &replace));
    const int files_open = open_file_count();
    EXPECT_FALSE(save_scripted(from, to, "[T]", &refuse));
    EXPECT_EQ(open_file_count(), files_open) << "the refused save's new file left open";
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << "a refusal is said by the compose";
    EXPECT_EQ(replace.found, names{"new"});
    EXPECT_EQ(replace.found_flags & O_NONBLOCK, 0) << "the file found reads as any other";
    EXPECT_EQ(file_text(from), "newer");
    EXPECT_EQ(file_text(to), damaged);

    // Nothing at the path: nothing to keep, whatever the compose says.
    save_script first{"first", 1};
    testing::internal::CaptureStderr();
    ASSERT_TRUE(save_scripted(at("none"), at("none.bak"), "[T]", &first));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(first.found, names{"(none)"});
    EXPECT_EQ(file_text(at("none")), "first");
    EXPECT_EQ(file_size(at("none.bak")), -1);
    EXPECT_EQ(folder_names(dir), names({"cfg", "cfg.bak", "none"}));

    // A backup's name is the program's: a link planted there is replaced, and the file it
    // led to (out of the folder, say) is never written; nor does it lend the copy its
    // permissions, which are the found file's read and write bits.
    ASSERT_TRUE(file_write(at("elsewhere"), bytes_of("keep me")));
    ASSERT_EQ(chmod(at("elsewhere").c_str(), 0777), 0);
    ASSERT_EQ(chmod(from.c_str(), 0700), 0);
    ASSERT_EQ(unlink(to.c_str()), 0);
    ASSERT_EQ(symlink(at("elsewhere").c_str(), to.c_str()), 0);
    testing::internal::CaptureStderr();
    ASSERT_TRUE(save_scripted(from, to, "[T]", &keep));
    testing::internal::GetCapturedStderr();
    EXPECT_FALSE(is_link(to));
    EXPECT_EQ(file_text(to), "newer");
    EXPECT_EQ(file_text(at("elsewhere")), "keep me");
    struct stat st;
    ASSERT_EQ(stat(to.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u) << "the backup took the mode of the file the link led to";
}

// A backup's path too long for the door (USER_PATH_MAX or more: a file's path near the
// bound and ".bak") is made at a name of the door's own in its folder, "skyvolta.bak.<16
// hex digits>", where that path fits; where even that does not, no backup name can be made:
// the save says why and the damaged file stays unreplaced, nothing left beside it.
TEST_F(UserFiles, ABackupPathTooLongForTheDoorTakesAShortNameOrNone) {
    enum kept { as_bak, as_own, not_kept };
    const struct {
        size_t folder;  // the length of the folder's path: its own name's path is 30 longer
        size_t file;    // the length of the file's path; its backup's is 4 longer
        kept how;
    } cases[] = {
        {USER_PATH_MAX - 31, USER_PATH_MAX - 5, as_bak},
        {USER_PATH_MAX - 31, USER_PATH_MAX - 4, as_own},
        {USER_PATH_MAX - 31, USER_PATH_MAX - 1, as_own},
        {USER_PATH_MAX - 30, USER_PATH_MAX - 1, not_kept},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.folder) + ", " + std::to_string(c.file));
        // Folders of up to 200 characters each, down to the length.
        std::string folder = at("deep");
        temp_dir_remove(folder);
        ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
        while (folder.size() < c.folder) {
            const size_t rest = c.folder - folder.size() - 1;  // never a last folder of no name
            folder += "/" + std::string(rest <= 200 ? rest : rest == 201 ? 199 : 200, 'd');
            ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
        }
        ASSERT_EQ(folder.size(), c.folder);
        const std::string name = std::string(c.file - c.folder - 1, 'f'), file = folder + "/" + name;
        ASSERT_TRUE(file_write(file, bytes_of("damaged")));
        save_script keep{"saved", 1};
        bool saved = c.how == not_kept;
        std::string said = stderr_of([&] { saved = save_scripted(file, file + ".bak", "[T]", &keep); });
        EXPECT_EQ(saved, c.how != not_kept);
        EXPECT_EQ(file_text(file), c.how != not_kept ? "saved" : "damaged");
        const names left = folder_names(folder);
        if (c.how == not_kept) {
            EXPECT_EQ(left, names{name});
            EXPECT_EQ(said, "[T] cannot write " + file + ".bak: " + strerror(ENAMETOOLONG) + "\n");
            continue;
        }
        ASSERT_EQ(left.size(), 2u);
        const std::string kept_as = left[0] == name ? left[1] : left[0];
        if (c.how == as_bak) {
            EXPECT_EQ(kept_as, name + ".bak");
        } else {
            EXPECT_TRUE(std::regex_match(kept_as, std::regex(R"(skyvolta\.bak\.[0-9a-f]{16})"))) << kept_as;
        }
        EXPECT_EQ(file_text(folder + "/" + kept_as), "damaged");
        EXPECT_EQ(said, "[T] the old " + file + " is kept as " + folder + "/" + kept_as + "\n");
    }
}

// A write whose target is no file (a FIFO, a folder, a device, or any of them where a link
// at the path leads) changes nothing there and says so once; the same for a backup copy's
// target. Where the program picks the name, a link there is replaced and what it led to
// stays untouched.
TEST_F(UserFiles, WriteNeverReplacesWhatIsNoFile) {
    ASSERT_EQ(mkfifo(at("fifo").c_str(), 0644), 0);
    ASSERT_EQ(mkdir(at("folder").c_str(), 0755), 0);
    ASSERT_EQ(symlink(at("fifo").c_str(), at("to_fifo").c_str()), 0);
    ASSERT_TRUE(file_write(at("plain"), bytes_of("abc")));
    std::vector<std::string> refused = {at("fifo"), at("folder"), at("to_fifo")};
    // A device node of our own, where this user may make one (root may; others skip it).
    if (mknod(at("null").c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0) refused.push_back(at("null"));
    for (const std::string& path : refused) {
        SCOPED_TRACE(path);
        const std::string said = "[T] " + path + " is not a file\n";
        testing::internal::CaptureStderr();
        errno = EEXIST;
        EXPECT_FALSE(user_file_write(path.c_str(), "x", 1, "[T]", USER_FILE_NO_CLOBBER));
        EXPECT_EQ(errno, EINVAL) << "not taken for a name in use";
        EXPECT_EQ(testing::internal::GetCapturedStderr(), said);
        save_script keep{"new", 1};
        testing::internal::CaptureStderr();
        EXPECT_FALSE(save_scripted(path, at("plain.bak"), "[T]", &keep));
        EXPECT_EQ(testing::internal::GetCapturedStderr(), said);
        EXPECT_EQ(keep.found, names{}) << "nothing composed for what is no file";
        if (path != at("to_fifo")) {  // a backup's name is the program's: a link there is replaced (below)
            testing::internal::CaptureStderr();
            EXPECT_FALSE(save_scripted(at("plain"), path, "[T]", &keep));
            EXPECT_EQ(testing::internal::GetCapturedStderr(), said);
            EXPECT_EQ(file_text(at("plain")), "abc");
        }
        user_file_stream s;
        testing::internal::CaptureStderr();
        EXPECT_FALSE(user_file_stream_open(&s, path.c_str(), "[T]"));
        EXPECT_EQ(testing::internal::GetCapturedStderr(), said);
        EXPECT_EQ(s.file, nullptr);
    }
    struct stat st;
    ASSERT_EQ(stat(at("fifo").c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    ASSERT_EQ(stat(at("folder").c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    if (lstat(at("null").c_str(), &st) == 0) {
        EXPECT_TRUE(S_ISCHR(st.st_mode));
    }

    // A name the program picks: the link there becomes the file, the FIFO it led to stays.
    ASSERT_TRUE(user_file_write(at("to_fifo").c_str(), "dump", 4, "[T]", USER_FILE_REPLACE_LINK));
    EXPECT_EQ(file_text(at("to_fifo")), "dump");
    ASSERT_EQ(stat(at("fifo").c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    names left = {"fifo", "folder", "plain", "to_fifo"};
    if (refused.size() == 4) left.insert(left.begin() + 2, "null");
    EXPECT_EQ(folder_names(dir), left);
}

// Under a null tag the door says nothing of a failure: the call fails all the same and
// errno tells the caller why, for it to say in its own words (EINVAL: no file there,
// ENOTDIR: no folder). A stream's later failures are kept in its `error`, and errno tells
// the first call that finds one.
TEST_F(UserFiles, ANullTagLeavesTheFailureToTheCaller) {
    std::string fifo = at("fifo"), plain = at("plain"), nowhere = at("missing/file");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    ASSERT_TRUE(file_write(plain, bytes_of("abc")));
    const struct {
        const char* what;
        std::function<bool()> fails;
        int error;
    } cases[] = {
        {"reading a FIFO", [&] { return user_file_open(fifo.c_str(), nullptr) < 0; }, EINVAL},
        {"reading a folder", [&] { return !user_file_fopen(dir.c_str(), nullptr); }, EINVAL},
        {"reading a missing file", [&] { return user_file_open(nowhere.c_str(), nullptr) < 0; }, ENOENT},
        {"writing a FIFO", [&] { return !user_file_write(fifo.c_str(), "x", 1, nullptr); }, EINVAL},
        {"writing in a missing folder", [&] { return !user_file_write(nowhere.c_str(), "x", 1, nullptr); }, ENOENT},
        {"a full disk",
         [&] {
             file_size_limit limit(2);
             return !user_file_write(plain.c_str(), "xyz", 3, nullptr);
         },
         EFBIG},
        {"a failed rename",
         [&] {
             user_file_rename = [](const char*, const char*) {
                 errno = EXDEV;
                 return -1;
             };
             bool failed = !user_file_write(plain.c_str(), "x", 1, nullptr);
             user_file_rename = rename;
             return failed;
         },
         EXDEV},
        {"saving a FIFO",
         [&] {
             save_script keep{"x", 1};
             return !save_scripted(fifo, at("copy"), nullptr, &keep);
         },
         EINVAL},
        {"a backup to a FIFO",
         [&] {
             save_script keep{"x", 1};
             return !save_scripted(plain, fifo, nullptr, &keep);
         },
         EINVAL},
        {"a stream in a missing folder",
         [&] {
             user_file_stream s;
             return !user_file_stream_open(&s, nowhere.c_str(), nullptr);
         },
         ENOENT},
        {"a stream that cannot be written",
         [&] {
             user_file_stream s;
             if (!user_file_stream_open(&s, at("log").c_str(), nullptr)) return false;
             {
                 // More than stdio holds: the write fails here, unsaid.
                 file_size_limit limit(0);
                 fputs(std::string(10000, 'x').c_str(), s.file);
             }
             errno = 0;  // the program went on meanwhile
             bool failed = !user_file_stream_flush(&s);
             int error = errno;
             if (user_file_stream_close(&s) || s.error != EFBIG) return false;
             errno = error;
             return failed;
         },
         EFBIG},
        {"a folder where a file is", [&] { return !user_folder_make(plain.c_str(), nullptr); }, ENOTDIR},
        {"a folder under a file", [&] { return !user_folder_make((plain + "/trace").c_str(), nullptr); }, ENOTDIR},
        {"a folder in a missing folder", [&] { return !user_folder_make(nowhere.c_str(), nullptr); }, ENOENT},
    };
    alarm(20);  // a FIFO opened for reading by mistake would wait for a writer
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        bool failed = false;
        int error = 0;
        std::string said = stderr_of([&] {
            errno = 0;
            failed = c.fails();
            error = errno;
        });
        EXPECT_TRUE(failed);
        EXPECT_EQ(error, c.error) << strerror(error);
        EXPECT_EQ(said, "");
    }
    alarm(0);
    EXPECT_EQ(file_text(plain), "abc");
    EXPECT_EQ(folder_names(dir), names({"fifo", "plain"}));
}

// Two writers of one file at the same time (two copies of the program saving the scores)
// each write a temporary file of their own: neither touches the other's, both saves are
// whole, and the last renamed wins. The second writer here is a child process held
// between its write and its rename while this one writes, renames and writes again.
TEST_F(UserFiles, EachWriterHasATemporaryOfItsOwn) {
    std::string target = at("scores.nv");
    int hold[2], ready[2];
    ASSERT_EQ(pipe(hold), 0);
    ASSERT_EQ(pipe(ready), 0);
    pid_t child = child_fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        static int hold_fd, ready_fd;
        hold_fd = hold[0], ready_fd = ready[1];
        user_file_rename = [](const char* from, const char* to) {
            char c = 1;
            if (write(ready_fd, &c, 1) != 1 || read(hold_fd, &c, 1) != 1) _exit(3);
            return rename(from, to);
        };
        _exit(user_file_write(target.c_str(), "child", 5, "[T]") ? 0 : 1);
    }
    close(ready[1]);  // the child's is then the only writing end: its end ends the read
    char c;
    ASSERT_EQ(read(ready[0], &c, 1), 1) << "the child reached its rename";
    std::vector<std::string> held = folder_names(dir);
    ASSERT_EQ(held.size(), 1u) << "the waiting writer's temporary, named for its rename";
    std::string child_temporary = at(held[0].c_str());
    EXPECT_EQ(file_text(child_temporary), "child");
    ASSERT_TRUE(user_file_write(target.c_str(), "first", 5, "[T]"));
    EXPECT_EQ(file_text(target), "first");
    EXPECT_EQ(file_text(child_temporary), "child") << "the waiting writer's temporary is untouched";
    // Two writes of this process at once, the later committed first.
    user_file_out a, b;
    ASSERT_TRUE(user_file_out_open(&a, target.c_str(), "[T]"));
    ASSERT_TRUE(user_file_out_open(&b, target.c_str(), "[T]"));
    EXPECT_STRNE(a.temporary, b.temporary);
    ASSERT_TRUE(user_file_out_write(&a, "a", 1));
    ASSERT_TRUE(user_file_out_write(&b, "b", 1));
    ASSERT_TRUE(user_file_out_commit(&b));
    ASSERT_TRUE(user_file_out_commit(&a));
    EXPECT_EQ(file_text(target), "a");

    ASSERT_EQ(write(hold[1], &c, 1), 1);
    int status = 0;
    ASSERT_TRUE(child_wait(child, CHILD_FORK_LIMIT, &status));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the held writer's save is whole";
    EXPECT_EQ(file_text(target), "child") << "the last renamed wins";
    for (int fd : {hold[0], hold[1], ready[0]}) close(fd);
    EXPECT_EQ(folder_names(dir), names({"scores.nv"})) << "nothing left beside it";
}

// The bounds of following links: 40 links in a chain are followed and a 41st is a loop;
// a link whose text does not fit a path is refused, not read past its buffer.
TEST_F(UserFiles, LinkChainsAndLongLinksAreBounded) {
    auto link_name = [&](int i) { return at(("l" + std::to_string(i)).c_str()); };
    for (int i = 0; i < 41; i++) ASSERT_EQ(symlink(("l" + std::to_string(i + 1)).c_str(), link_name(i).c_str()), 0);
    ASSERT_TRUE(user_file_write(link_name(1).c_str(), "end", 3, "[T]")) << "40 links";
    EXPECT_EQ(file_text(link_name(41)), "end");
    testing::internal::CaptureStderr();
    EXPECT_FALSE(user_file_write(link_name(0).c_str(), "x", 1, "[T]")) << "41 links";
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "[T] cannot write " + link_name(0) + ": " + strerror(ELOOP) + "\n");
    EXPECT_EQ(file_text(link_name(41)), "end");

    for (size_t length : {size_t(USER_PATH_MAX), size_t(USER_PATH_MAX) + 200}) {
        std::string long_target = "/" + std::string(length - 1, 'a');
        ASSERT_EQ(unlink(at("long").c_str()) == 0 || errno == ENOENT, true);
        ASSERT_EQ(symlink(long_target.c_str(), at("long").c_str()), 0);
        testing::internal::CaptureStderr();
        EXPECT_FALSE(user_file_write(at("long").c_str(), "x", 1, "[T]")) << length;
        EXPECT_EQ(testing::internal::GetCapturedStderr(),
                  "[T] cannot write " + at("long") + ": " + strerror(ENAMETOOLONG) + "\n");
    }
    // A relative link is read from its own folder: the joined path is bounded the same
    // way. One character short of the bound it is followed (to folders that are not
    // there); at the bound it is refused.
    const std::string rel = at("rel");
    const size_t folder = dir.size() + 1;
    const struct {
        size_t joined;
        int error;
    } relative[] = {{USER_PATH_MAX - 1, ENOENT}, {USER_PATH_MAX, ENAMETOOLONG}};
    for (const auto& c : relative) {
        std::string text;
        while (folder + text.size() + 2 < c.joined) text += "d/";
        text.resize(c.joined - folder, 'f');
        ASSERT_EQ(unlink(rel.c_str()) == 0 || errno == ENOENT, true);
        ASSERT_EQ(symlink(text.c_str(), rel.c_str()), 0);
        testing::internal::CaptureStderr();
        EXPECT_FALSE(user_file_write(rel.c_str(), "x", 1, "[T]")) << c.joined;
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "[T] cannot write " + rel + ": " + strerror(c.error) + "\n");
    }
}

// The temporary file is closed across an exec (a restart from the menu never hands it
// on), and its bytes are synced before the rename puts it in place, and the folder the
// file lies in (where a link at the path leads) after it, so that the rename lasts too
// (unless the writer asks for no sync): a failed sync leaves the old file and says why.
TEST_F(UserFiles, TemporaryIsClosedOnExecAndSyncedBeforeItsRename) {
    ASSERT_EQ(mkdir(at("dotfiles").c_str(), 0755), 0);
    ASSERT_EQ(symlink("dotfiles/scores.nv", at("scores.nv").c_str()), 0);
    std::string target = at("dotfiles/scores.nv");
    ASSERT_TRUE(file_write(target, bytes_of("old")));
    user_file_out out;
    ASSERT_TRUE(user_file_out_open(&out, at("scores.nv").c_str(), "[T]"));
    EXPECT_NE(fcntl(out.fd, F_GETFD) & FD_CLOEXEC, 0);
    // Each sync noted as the temporary's, the file's folder's or another's.
    static std::string steps;
    static struct stat temporary, folder;
    ASSERT_EQ(fstat(out.fd, &temporary), 0);
    ASSERT_EQ(stat(at("dotfiles").c_str(), &folder), 0);
    steps.clear();
    user_file_sync = [](int fd) {
        struct stat st;
        bool known = fstat(fd, &st) == 0;
        bool file = known && st.st_dev == temporary.st_dev && st.st_ino == temporary.st_ino;
        bool in = known && st.st_dev == folder.st_dev && st.st_ino == folder.st_ino;
        steps += file ? "sync " : in ? "folder-sync " : "other-sync ";
        return 0;
    };
    user_file_rename = [](const char* from, const char* to) {
        steps += "rename ";
        return rename(from, to);
    };
    ASSERT_TRUE(user_file_out_write(&out, "new", 3));
    bool committed = user_file_out_commit(&out);
    EXPECT_TRUE(committed);
    EXPECT_EQ(out.fd, -1) << "still taken for open";
    EXPECT_EQ(steps, "sync rename folder-sync ");
    EXPECT_EQ(file_text(target), "new");
    // A file written every frame is put in place whole without the sync.
    steps.clear();
    committed = user_file_write(at("f000001.bin").c_str(), "frame", 5, "[T]", USER_FILE_UNSYNCED);
    user_file_rename = rename;
    EXPECT_TRUE(committed);
    EXPECT_EQ(steps, "rename ");
    EXPECT_EQ(file_text(at("f000001.bin")), "frame");

    user_file_sync = [](int) {
        errno = EIO;
        return -1;
    };
    testing::internal::CaptureStderr();
    bool written = user_file_write(target.c_str(), "lost", 4, "[T]");
    user_file_sync = fsync;
    EXPECT_FALSE(written);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "[T] cannot write " + target + ": " + strerror(EIO) + "\n");
    EXPECT_EQ(file_text(target), "new");
    EXPECT_EQ(folder_names(dir), names({"dotfiles", "f000001.bin", "scores.nv"}));
    EXPECT_EQ(folder_names(at("dotfiles")), names({"scores.nv"}));
}

}  // namespace
