// The door's temporary files and the permissions of what it writes: a temporary is one of
// no name or one at a random name of the write's own, nothing a user keeps beside a file
// is ever touched, a killed writer leaves nothing, and a written file never takes the
// permissions of a stranger's file that stood at its name.
#include "base/user_files.h"
#include "tests/support/save_turn.h"
#include "tests/support/test_files.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <regex>
#include <string>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using names = std::vector<std::string>;

int (*const unnamed_open_given)(const char*, mode_t) = user_file_unnamed_open;
long (*const name_max_given)(const char*) = user_file_name_max;

// The ways to a temporary file: one of no name, where the file system has them, and a
// file at a random name, where it has none (the seam stands for such a file system), its
// random bytes from the system or, early in a boot, where there are none yet, made of what
// differs between names.
struct temporary_kind {
    const char* name;
    const char* folder;
    bool unnamed;
    bool random_bytes;
};
constexpr temporary_kind TEMPORARY_KINDS[] = {
    {"of no name", "unnamed", true, true},
    {"named at random", "named", false, true},
    {"named without random bytes", "unrandom", false, false},
};

int unnamed_refused(const char*, mode_t) {
    errno = EOPNOTSUPP;
    return -1;
}

ssize_t no_random_bytes(void*, size_t, unsigned) {
    errno = EAGAIN;
    return -1;
}

mode_t mode_of(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : mode_t(-1);
}

class UserFileTemporaries : public testing::Test {
protected:
    void SetUp() override { dir = temp_dir_make("user_temporaries"); }
    void TearDown() override {
        user_file_unnamed_open = unnamed_open_given;
        user_file_sync = fsync;
        user_file_rename = rename;
        user_file_random = getrandom;
        user_file_renameat2 = renameat2;
        user_file_name_max = name_max_given;
        temp_dir_remove(dir);
    }
    // A folder of the kind's own, the seams set for it. False when this file system has no
    // files of no name, which the unnamed kind needs.
    bool kind_use(const temporary_kind& kind, std::string* folder) {
        user_file_unnamed_open = kind.unnamed ? unnamed_open_given : unnamed_refused;
        user_file_random = kind.random_bytes ? getrandom : no_random_bytes;
        *folder = dir + "/" + kind.folder;
        if (mkdir(folder->c_str(), 0755) != 0) return false;
        if (!kind.unnamed) return true;
        int fd = open(folder->c_str(), O_TMPFILE | O_WRONLY, 0600);
        if (fd >= 0) close(fd);
        return fd >= 0;
    }
    std::string dir;
};

// What a user keeps beside a file, under names a temporary once had or might seem to have
// (a killed run's leftover among them, not the program's beyond doubt), is neither removed
// nor followed nor written: by a write, a failed write, a write given up, a write under
// USER_FILE_NO_CLOBBER or a backup copy. The writes leave nothing of their own.
TEST_F(UserFileTemporaries, WhatAUserKeepsBesideAFileIsNeverTouched) {
    for (const auto& kind : TEMPORARY_KINDS) {
        SCOPED_TRACE(kind.name);
        std::string folder;
        ASSERT_TRUE(kind_use(kind, &folder)) << "this file system has no files of no name";
        auto at = [&](const char* name) { return folder + "/" + name; };
        const struct {
            const char* name;
            const char* text;  // null: an empty folder
        } kept[] = {
            {"s.ppm.tmp", "mine"},
            {"s.ppm.tmp.3", "mine too"},
            {"s.ppm.tmp.5", nullptr},
            {"s.ppm.tmp.0123456789abcdef", "not beyond doubt a leftover"},
            {"s.ppm.part", "kept"},
            {"s.ppm.bak.tmp", "kept"},
        };
        for (const auto& k : kept) {
            if (k.text) ASSERT_TRUE(file_write(at(k.name), std::vector<uint8_t>(k.text, k.text + strlen(k.text))));
            else ASSERT_EQ(mkdir(at(k.name).c_str(), 0755), 0);
        }
        ASSERT_TRUE(file_write(dir + "/outside", {'k'}));
        ASSERT_EQ(symlink((dir + "/outside").c_str(), at("s.ppm.tmp.7").c_str()), 0);
        int files_open = open_file_count();

        ASSERT_TRUE(user_file_write(at("s.ppm").c_str(), "P6 one", 6, "[T]"));
        user_file_rename = [](const char*, const char*) {
            errno = EXDEV;
            return -1;
        };
        testing::internal::CaptureStderr();
        EXPECT_FALSE(user_file_write(at("s.ppm").c_str(), "P6 two", 6, "[T]"));
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "[T] cannot write " + at("s.ppm") + ": " + strerror(EXDEV) + "\n");
        user_file_rename = rename;
        user_file_out given_up;
        ASSERT_TRUE(user_file_out_open(&given_up, at("s.ppm").c_str(), "[T]", USER_FILE_KEEP_LINK, ".part"));
        EXPECT_EQ(given_up.named, !kind.unnamed);
        ASSERT_TRUE(user_file_out_write(&given_up, "P6 three", 8));
        user_file_out_abandon(&given_up);
        EXPECT_EQ(given_up.fd, -1) << "still taken for open";
        ASSERT_TRUE(user_file_write(at("s2.ppm").c_str(), "P6 new", 6, "[T]", USER_FILE_NO_CLOBBER));
        save_script keep{"P6 one", 1};
        testing::internal::CaptureStderr();
        ASSERT_TRUE(save_scripted(at("s.ppm"), at("s.ppm.bak"), "[T]", &keep));
        testing::internal::GetCapturedStderr();

        EXPECT_EQ(folder_names(folder), names({"s.ppm", "s.ppm.bak", "s.ppm.bak.tmp", "s.ppm.part", "s.ppm.tmp",
                                               "s.ppm.tmp.0123456789abcdef", "s.ppm.tmp.3", "s.ppm.tmp.5",
                                               "s.ppm.tmp.7", "s2.ppm"}));
        EXPECT_EQ(file_text(at("s.ppm")), "P6 one");
        EXPECT_EQ(file_text(at("s.ppm.bak")), "P6 one");
        EXPECT_EQ(file_text(at("s2.ppm")), "P6 new");
        for (const auto& k : kept) {
            if (k.text) {
                EXPECT_EQ(file_text(at(k.name)), k.text) << k.name;
            } else {
                EXPECT_EQ(folder_names(at(k.name)), names()) << k.name;
            }
        }
        struct stat st;
        ASSERT_EQ(lstat(at("s.ppm.tmp.7").c_str(), &st), 0);
        EXPECT_TRUE(S_ISLNK(st.st_mode));
        EXPECT_EQ(file_text(dir + "/outside"), "k");
        EXPECT_EQ(open_file_count(), files_open) << "nothing left open";
        ASSERT_EQ(unlink((dir + "/outside").c_str()), 0);
    }
}

// A name of `length` characters, `fill` and an ending.
std::string name_of(size_t length, char fill) {
    return std::string(length - 3, fill) + ".nv";
}

// The names in `folder` of the door's own "skyvolta<ending>.<16 hex digits>".
names own_names_in(const std::string& folder, const char* ending) {
    const std::regex own(std::string("skyvolta\\") + ending + R"(\.[0-9a-f]{16})");
    names found;
    for (const std::string& name : folder_names(folder))
        if (std::regex_match(name, own)) found.push_back(name);
    return found;
}

// A file of any legal name (up to 255 characters here) is written anew, replaced and saved,
// by either kind of temporary: one whose name is too long to take a temporary's ending
// (".tmp." and 16 digits: from 235 characters on) has it at a short name of the door's own
// beside it, "skyvolta.tmp.<16 hex digits>", never left there. A damaged file so named is
// kept as the .bak where "<name>.bak" is a legal name (up to 251 characters), else at a new
// free name of the door's own, "skyvolta.bak.<16 hex digits>", which the save's line names
// and a later backup never replaces. The kept file keeps its read and write bits, and
// nothing else is left beside.
TEST_F(UserFileTemporaries, AFileOfAnyLegalNameIsReplacedAndKept) {
    const struct {
        size_t length;
        bool own_temporary, own_backup;  // the temporary's, the backup's name the door's own
    } rows[] = {{234, false, false}, {235, true, false}, {250, true, false},
                {251, true, false},  {252, true, true},  {255, true, true}};
    for (const auto& kind : TEMPORARY_KINDS) {
        std::string folder;
        ASSERT_TRUE(kind_use(kind, &folder)) << "this file system has no files of no name";
        ASSERT_EQ(pathconf(folder.c_str(), _PC_NAME_MAX), 255) << "the lengths here are NAME_MAX's";
        for (const auto& [length, own_temporary, own_backup] : rows) {
            SCOPED_TRACE(std::string(kind.name) + ", a name of " + std::to_string(length));
            const std::string name = name_of(length, 'n'), target = folder + "/" + name;
            // A picture at a name given on the command line: new (never over a file made
            // meanwhile), then replacing the one there.
            const struct {
                const char* bytes;
                unsigned mode;
            } writes[] = {{"P6 one", USER_FILE_NO_CLOBBER}, {"P6 two", USER_FILE_KEEP_LINK}};
            for (const auto& w : writes) {
                bool written = false;
                std::string said =
                    stderr_of([&] { written = user_file_write(target.c_str(), w.bytes, 6, "[T]", w.mode); });
                EXPECT_TRUE(written);
                EXPECT_EQ(said, "");
                EXPECT_EQ(file_text(target), w.bytes);
            }
            // The temporary's name while it is written.
            user_file_out out;
            ASSERT_TRUE(user_file_out_open(&out, target.c_str(), "[T]"));
            const std::string temporary = std::string(out.temporary).substr(folder.size() + 1);
            const size_t stem = temporary.size() - USER_FILE_RANDOM_DIGITS;
            EXPECT_EQ(temporary.substr(0, stem), (own_temporary ? "skyvolta" : name) + ".tmp.");
            EXPECT_TRUE(std::regex_match(temporary.substr(stem), std::regex("[0-9a-f]{16}"))) << temporary;
            EXPECT_EQ(folder_names(folder), kind.unnamed ? names({name}) : names({name, temporary}));
            user_file_out_abandon(&out);

            // Saves that find nothing, then the file damaged, twice.
            ASSERT_EQ(unlink(target.c_str()), 0);
            save_script first{"first", 1};
            bool saved = false;
            std::string said = stderr_of([&] { saved = save_scripted(target, target + ".bak", "[T]", &first); });
            EXPECT_TRUE(saved);
            EXPECT_EQ(said, "");
            EXPECT_EQ(file_text(target), "first");
            ASSERT_EQ(chmod(target.c_str(), 0640), 0);
            std::map<std::string, std::string> kept;  // each backup's name and what it holds
            for (const char* damaged : {"damaged", "damaged again"}) {
                ASSERT_TRUE(file_write(target, std::vector<uint8_t>(damaged, damaged + strlen(damaged))));
                save_script keep{"saved", 1};
                said = stderr_of([&] { saved = save_scripted(target, target + ".bak", "[T]", &keep); });
                EXPECT_TRUE(saved);
                EXPECT_EQ(file_text(target), "saved");
                EXPECT_EQ(mode_of(target), 0640u);
                std::string kept_as = name + ".bak";
                if (own_backup) {
                    const names own = own_names_in(folder, ".bak");
                    ASSERT_EQ(own.size(), kept.size() + 1) << "no new name of the door's own";
                    for (const std::string& n : own)
                        if (!kept.count(n)) kept_as = n;
                } else {
                    EXPECT_EQ(own_names_in(folder, ".bak"), names());
                }
                kept[kept_as] = damaged;
                EXPECT_EQ(said, "[T] the old " + target + " is kept as " + folder + "/" + kept_as + "\n");
                EXPECT_EQ(mode_of(folder + "/" + kept_as), 0640u);
            }
            names left{name};
            for (const auto& [n, bytes] : kept) {
                left.push_back(n);
                EXPECT_EQ(file_text(folder + "/" + n), bytes) << n;
            }
            std::sort(left.begin(), left.end());
            EXPECT_EQ(folder_names(folder), left) << "something left beside";
            for (const std::string& n : left) unlink((folder + "/" + n).c_str());
        }
    }
}

// The file system's bound on names as a case gives it for one folder (-1: none told).
std::string bounded_folder;
long bound;
long bound_scripted(const char* folder) {
    return folder == bounded_folder ? bound : pathconf(folder, _PC_NAME_MAX);
}

// The names the door derives keep to the bound of the file system they are made in: where a
// folder holds names of 143 characters at most (as in an eCryptfs home), a temporary's
// name gives way to one of the door's own from 123 characters on and a backup's from 140,
// as they do from 235 and 252 where the bound is 255. Where the file system tells none,
// NAME_MAX (255) holds.
TEST_F(UserFileTemporaries, NamesTheDoorDerivesKeepToTheFileSystemsBound) {
    const struct {
        long bound;
        size_t length;
        bool own_temporary, own_backup;  // the temporary's, the backup's name the door's own
    } rows[] = {
        {143, 122, false, false}, {143, 123, true, false}, {143, 139, true, false}, {143, 140, true, true},
        {-1, 234, false, false},  {-1, 235, true, false},  {0, 234, false, false},  {0, 251, true, false},
        {0, 252, true, true},
    };
    std::string folder;
    ASSERT_TRUE(kind_use(TEMPORARY_KINDS[1], &folder));
    bounded_folder = folder;
    user_file_name_max = bound_scripted;
    for (const auto& r : rows) {
        SCOPED_TRACE("a bound of " + std::to_string(r.bound) + ", a name of " + std::to_string(r.length));
        bound = r.bound;
        const std::string name = name_of(r.length, 'n'), target = folder + "/" + name;
        ASSERT_TRUE(file_write(target, {'o', 'l', 'd'}));
        user_file_out out;
        ASSERT_TRUE(user_file_out_open(&out, target.c_str(), "[T]"));
        const std::string temporary = std::string(out.temporary).substr(folder.size() + 1);
        user_file_out_abandon(&out);
        EXPECT_EQ(temporary.substr(0, temporary.size() - USER_FILE_RANDOM_DIGITS),
                  (r.own_temporary ? "skyvolta" : name) + ".tmp.");
        save_script keep{"saved", 1};
        bool saved = false;
        std::string said = stderr_of([&] { saved = save_scripted(target, target + ".bak", "[T]", &keep); });
        EXPECT_TRUE(saved);
        const names own = own_names_in(folder, ".bak");
        ASSERT_EQ(own.size(), r.own_backup ? 1u : 0u);
        const std::string kept_as = r.own_backup ? own[0] : name + ".bak";
        EXPECT_EQ(said, "[T] the old " + target + " is kept as " + folder + "/" + kept_as + "\n");
        EXPECT_EQ(file_text(folder + "/" + kept_as), "old");
        for (const std::string& n : folder_names(folder)) unlink((folder + "/" + n).c_str());
    }
}

// The random numbers of temporary names as a case gives them: from random_next on, each
// `random_step` past the one before (0: the same number each time).
uint64_t random_next, random_step;
ssize_t random_scripted(void* bytes, size_t size, unsigned) {
    memcpy(bytes, &random_next, std::min(size, sizeof random_next));
    random_next += random_step;
    return ssize_t(size);
}

// Writers of one file at once, more of them than there ever were temporary names, each
// have a temporary of their own: at a name of its own, random, where it has one, none at
// all while it has no name. Each save is whole and the last put in place wins.
TEST_F(UserFileTemporaries, WritersAtOnceEachHaveATemporaryOfTheirOwn) {
    for (const auto& kind : TEMPORARY_KINDS) {
        SCOPED_TRACE(kind.name);
        std::string folder;
        ASSERT_TRUE(kind_use(kind, &folder)) << "this file system has no files of no name";
        std::string target = folder + "/skyvolta_scores.nv";
        const std::regex random_name(std::regex_replace(target, std::regex(R"([.])"), R"(\.)") + R"(\.tmp\.[0-9a-f]{16})");
        constexpr int WRITERS = 12;
        user_file_out out[WRITERS];
        for (int i = 0; i < WRITERS; i++) {
            ASSERT_TRUE(user_file_out_open(&out[i], target.c_str(), "[T]"));
            EXPECT_TRUE(std::regex_match(std::string(out[i].temporary), random_name)) << out[i].temporary;
            for (int j = 0; j < i; j++) EXPECT_STRNE(out[i].temporary, out[j].temporary);
            std::string bytes = "writer " + std::to_string(i);
            ASSERT_TRUE(user_file_out_write(&out[i], bytes.data(), bytes.size()));
        }
        EXPECT_EQ(folder_names(folder).size(), kind.unnamed ? 0u : size_t(WRITERS));
        for (int i = WRITERS - 1; i >= 0; i--) {
            ASSERT_TRUE(user_file_out_commit(&out[i]));
            EXPECT_EQ(file_text(target), "writer " + std::to_string(i));
        }
        EXPECT_EQ(folder_names(folder), names({"skyvolta_scores.nv"}));
    }
}

// A name a temporary would take that another file holds already (another writer's, or a
// stranger's planted there) is passed over for another random name, by either kind of
// temporary, and the file there stays as it was. Only where every name tried (16 of them)
// is taken is the clash taken for a fault: said, and nothing written, by a write or a save.
TEST_F(UserFileTemporaries, ATemporaryNameAnotherFileHoldsIsPassedOver) {
    const struct {
        const char* what;
        uint64_t step;
        int taken;  // the names ".tmp.<n>" taken, n from 1 on
        bool written;
    } cases[] = {{"the first name taken", 1, 1, true},
                 {"every name taken", 0, 1, false},
                 {"the 16 names tried taken", 1, 16, false},
                 {"all but the 16th name tried taken", 1, 15, true}};
    for (const auto& kind : TEMPORARY_KINDS) {
        if (!kind.random_bytes) continue;  // the names here are the case's, random bytes or not
        std::string folder;
        ASSERT_TRUE(kind_use(kind, &folder)) << "this file system has no files of no name";
        user_file_random = random_scripted;
        const std::string target = folder + "/scores.nv";
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(kind.name) + ": " + c.what);
            names there{"scores.nv"};
            for (int n = 1; n <= c.taken; n++) {
                char name[32];
                snprintf(name, sizeof name, "scores.nv.tmp.%016x", n);
                there.push_back(name);
                ASSERT_TRUE(file_write(folder + "/" + name, {'t', 'h', 'e', 'i', 'r', 's'}));
            }
            const std::string taken = folder + "/" + there.back();
            ASSERT_TRUE(file_write(target, {'o', 'l', 'd'}));
            random_next = 1;
            random_step = c.step;
            bool written = false;
            std::string said = stderr_of([&] { written = user_file_write(target.c_str(), "mine", 4, "[T]"); });
            EXPECT_EQ(written, c.written);
            EXPECT_EQ(said, c.written ? "" : "[T] cannot write " + target + ": " + strerror(EEXIST) + "\n");
            EXPECT_EQ(file_text(target), c.written ? "mine" : "old");
            EXPECT_EQ(file_text(taken), "theirs");
            EXPECT_EQ(folder_names(folder), there);
            // A save the same way, in one turn: a clash of temporary names is no other save's
            // file to take a turn on again.
            random_next = 1;
            save_script replace{"saved", 0};
            said = stderr_of([&] { written = save_scripted(target, target + ".bak", "[T]", &replace); });
            EXPECT_EQ(written, c.written);
            EXPECT_EQ(said, c.written ? "" : "[T] cannot write " + target + ": " + strerror(EEXIST) + "\n");
            EXPECT_LE(replace.found.size(), 1u);
            EXPECT_EQ(file_text(target), c.written ? "saved" : "old");
            EXPECT_EQ(file_text(taken), "theirs");
            EXPECT_EQ(folder_names(folder), there);
            for (size_t i = 1; i < there.size(); i++) unlink((folder + "/" + there[i]).c_str());
        }
    }
}

// A backup name of the door's own that something holds already (a file, a folder, a link:
// a stranger's planted there) is passed over for another random name, as a temporary's is,
// and what is there stays as it was. Only where every name tried (16 of them) is taken can
// no backup name be made: the save says so, and the damaged file stays unreplaced.
TEST_F(UserFileTemporaries, ABackupNameOfTheDoorsOwnAnotherFileHoldsIsPassedOver) {
    // A save draws the numbers 1 (its temporary), 2 (the backup's first name), 3 (the
    // backup's temporary), then from 4 on the backup's further names.
    const struct {
        const char* what;
        uint64_t step;
        uint64_t taken;  // the names "skyvolta.bak.<n>" held, n from 1 on
        bool saved;
    } cases[] = {{"the first names taken", 1, 4, true},
                 {"every name taken", 0, 1, false},
                 {"the 16 names tried taken", 1, 18, false},
                 {"all but the 16th name tried taken", 1, 17, true}};
    for (const auto& kind : TEMPORARY_KINDS) {
        if (!kind.random_bytes) continue;  // the names here are the case's, random bytes or not
        std::string folder;
        ASSERT_TRUE(kind_use(kind, &folder)) << "this file system has no files of no name";
        user_file_random = random_scripted;
        const std::string name = name_of(255, 'b'), target = folder + "/" + name;
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(kind.name) + ": " + c.what);
            names planted;
            for (uint64_t n = 1; n <= c.taken; n++) {
                char own[32];
                snprintf(own, sizeof own, "skyvolta.bak.%016llx", (unsigned long long)n);
                planted.push_back(own);
                const std::string at = folder + "/" + own;
                if (n % 3 == 2) ASSERT_EQ(mkdir(at.c_str(), 0700), 0);
                else if (n % 3 == 1) ASSERT_TRUE(file_write(at, {'t', 'h', 'e', 'i', 'r', 's'}));
                else ASSERT_EQ(symlink((folder + "/" + planted[0]).c_str(), at.c_str()), 0);
            }
            const std::map<std::string, std::string> before = folder_state(folder);
            ASSERT_TRUE(file_write(target, {'o', 'l', 'd'}));
            random_next = 1;
            random_step = c.step;
            save_script keep{"saved", 1};
            bool saved = false;
            std::string said = stderr_of([&] { saved = save_scripted(target, target + ".bak", "[T]", &keep); });
            EXPECT_EQ(saved, c.saved);
            EXPECT_EQ(file_text(target), c.saved ? "saved" : "old");
            ASSERT_EQ(unlink(target.c_str()), 0);
            const names own = own_names_in(folder, ".bak");
            if (c.saved) {
                ASSERT_EQ(own.size(), planted.size() + 1);
                std::string kept_as;
                for (const std::string& n : own)
                    if (std::find(planted.begin(), planted.end(), n) == planted.end()) kept_as = n;
                EXPECT_EQ(said, "[T] the old " + target + " is kept as " + folder + "/" + kept_as + "\n");
                EXPECT_EQ(file_text(folder + "/" + kept_as), "old");
                ASSERT_EQ(unlink((folder + "/" + kept_as).c_str()), 0);
            } else {
                const std::string first = planted[c.step ? 1 : 0];  // the first name tried
                EXPECT_EQ(said, "[T] cannot write " + folder + "/" + first + ": " + strerror(EEXIST) + "\n");
            }
            EXPECT_EQ(folder_state(folder), before) << "what was there was touched, or something left beside";
            for (const std::string& n : planted) {
                const std::string at = folder + "/" + n;
                if (unlink(at.c_str()) != 0) rmdir(at.c_str());
            }
        }
    }
}

// A named temporary takes a free name under USER_FILE_NO_CLOBBER by a rename that never
// replaces; where the file system or the kernel refuses that rename, by a link made only
// where no name is, and its own name then goes. Either way a file at the name keeps it
// (EEXIST, nothing said), a fault of the rename is said and leaves nothing, and a rename
// that went through is done whatever it left in errno.
int renameat2_refused, renameat2_error_after;
int renameat2_scripted(int from_folder, const char* from, int to_folder, const char* to, unsigned flags) {
    if (renameat2_refused) {
        errno = renameat2_refused;
        return -1;
    }
    int rc = renameat2(from_folder, from, to_folder, to, flags);
    if (rc == 0) errno = renameat2_error_after;
    return rc;
}

TEST_F(UserFileTemporaries, ANamedTemporaryTakesOnlyAFreeName) {
    const struct {
        const char* what;
        int refused;      // errno of the refused rename, 0: the rename is made
        int error_after;  // errno a rename made leaves
        bool taken;       // a file holds the name
        int error;        // of the write, 0: written
    } cases[] = {
        {"a rename made", 0, 0, false, 0},
        {"a rename made, EINVAL left in errno", 0, EINVAL, false, 0},
        {"the name taken", 0, 0, true, EEXIST},
        {"no such rename in the file system", EINVAL, 0, false, 0},
        {"no such rename in the file system, the name taken", EINVAL, 0, true, EEXIST},
        {"no such rename in the kernel", ENOSYS, 0, false, 0},
        {"no such rename in the kernel, the name taken", ENOSYS, 0, true, EEXIST},
        {"a fault of the rename", EIO, 0, false, EIO},
    };
    std::string folder;
    ASSERT_TRUE(kind_use(TEMPORARY_KINDS[1], &folder));
    user_file_renameat2 = renameat2_scripted;
    const std::string target = folder + "/shot.ppm";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.taken) {
            ASSERT_TRUE(file_write(target, {'o', 'l', 'd'}));
        }
        renameat2_refused = c.refused;
        renameat2_error_after = c.error_after;
        bool written = false;
        int error = 0;
        std::string said = stderr_of([&] {
            written = user_file_write(target.c_str(), "new", 3, "[T]", USER_FILE_NO_CLOBBER);
            error = errno;
        });
        EXPECT_EQ(written, c.error == 0);
        if (!written) {
            EXPECT_EQ(error, c.error);
        }
        EXPECT_EQ(said, c.error == EIO ? "[T] cannot write " + target + ": " + strerror(EIO) + "\n" : "");
        EXPECT_EQ(file_text(target), c.taken ? "old" : written ? "new" : "");
        EXPECT_EQ(folder_names(folder), c.taken || written ? names({"shot.ppm"}) : names());
        unlink(target.c_str());
    }
}

// Without random bytes (early in a boot) two programs at the same point of their run, as
// two copies started together are, still pick temporary names of their own: the process
// and the time tell them apart where their counts of names agree. Here a copy forked with
// this program's count names a temporary for another file in the same folder.
TEST_F(UserFileTemporaries, NamesWithoutRandomBytesDifferBetweenPrograms) {
    std::string folder;
    ASSERT_TRUE(kind_use(TEMPORARY_KINDS[2], &folder));
    const std::string mine = folder + "/a.cfg", theirs = folder + "/b.cfg";
    pid_t child = child_fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        user_file_out out;
        _exit(user_file_out_open(&out, theirs.c_str(), "[T]") ? 0 : 1);  // its temporary stays: the child ends here
    }
    user_file_out out;
    ASSERT_TRUE(user_file_out_open(&out, mine.c_str(), "[T]"));
    const std::string my_tail = std::string(out.temporary).substr(mine.size());
    user_file_out_abandon(&out);
    int status = 0;
    ASSERT_TRUE(child_wait(child, CHILD_FORK_LIMIT, &status));
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    const names left = folder_names(folder);
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].substr(0, 5), "b.cfg");
    EXPECT_NE(left[0].substr(5), my_tail) << "the same name but for the file's";
}

// A file another program puts at a temporary's name (in place of the temporary) before the
// write that made the temporary gives up is that program's, and stays: a write removes its
// temporary's name only while it holds its own file. Here a stranger's file takes the name
// at the rename, which then fails.
TEST_F(UserFileTemporaries, AFilePutAtATemporarysNameMeanwhileStays) {
    static std::string stranger, temporary;
    for (const auto& kind : TEMPORARY_KINDS) {
        SCOPED_TRACE(kind.name);
        std::string folder;
        ASSERT_TRUE(kind_use(kind, &folder)) << "this file system has no files of no name";
        const std::string target = folder + "/skyvolta_controls.cfg";
        stranger = folder + "/stranger";
        ASSERT_TRUE(file_write(target, {'o', 'l', 'd'}));
        ASSERT_TRUE(file_write(stranger, {'t', 'h', 'e', 'i', 'r', 's'}));
        user_file_rename = [](const char* from, const char*) {
            temporary = from;
            if (rename(stranger.c_str(), from) == 0) errno = EXDEV;
            return -1;
        };
        bool written = true;
        std::string said = stderr_of([&] { written = user_file_write(target.c_str(), "mine", 4, "[T]"); });
        user_file_rename = rename;
        EXPECT_FALSE(written);
        EXPECT_EQ(said, "[T] cannot write " + target + ": " + strerror(EXDEV) + "\n");
        EXPECT_EQ(file_text(target), "old");
        EXPECT_EQ(file_text(temporary), "theirs");
        EXPECT_EQ(folder_names(folder), names({"skyvolta_controls.cfg", temporary.substr(folder.size() + 1)}));
    }
}

// A save its compose refuses (having said why) leaves the compose's errno to the caller,
// whatever the giving up of its temporary met: here the temporary's name was removed
// meanwhile (a user tidying the folder), and the temporary goes all the same.
TEST_F(UserFileTemporaries, ARefusedSaveKeepsItsComposesErrno) {
    std::string folder;
    ASSERT_TRUE(kind_use(TEMPORARY_KINDS[1], &folder));
    const std::string target = folder + "/skyvolta.cfg";
    ASSERT_TRUE(file_write(target, {'o', 'l', 'd'}));
    save_script refuse{"never", -1};
    refuse.meanwhile = [&] {
        for (const std::string& name : folder_names(folder))
            if (name != "skyvolta.cfg") unlink((folder + "/" + name).c_str());
        errno = EBADMSG;
    };
    const int files_open = open_file_count();
    errno = 0;
    EXPECT_FALSE(save_scripted(target, target + ".bak", nullptr, &refuse));
    EXPECT_EQ(errno, EBADMSG);
    EXPECT_EQ(open_file_count(), files_open);
    EXPECT_EQ(refuse.found, names{"old"});
    EXPECT_EQ(file_text(target), "old");
    EXPECT_EQ(folder_names(folder), names({"skyvolta.cfg"}));
}

// A program started without a standard input has descriptor 0 free, and the door's files
// take it like any other: a file read, a temporary of either kind, a write given up (closed),
// a stream, a save's turn on the file it found (held: the file is locked while the save
// composes) and a folder synced after a rename.
TEST_F(UserFileTemporaries, DescriptorZeroServesAsAnyOther) {
    static int folder_syncs;
    user_file_sync = [](int fd) {
        struct stat st;
        if (fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) folder_syncs++;
        return fsync(fd);
    };
    for (const auto& kind : TEMPORARY_KINDS) {
        SCOPED_TRACE(kind.name);
        std::string folder;
        ASSERT_TRUE(kind_use(kind, &folder)) << "this file system has no files of no name";
        const std::string target = folder + "/skyvolta.cfg", log = folder + "/skyvolta.log";
        ASSERT_TRUE(file_write(target, {'o', 'l', 'd'}));
        const int input_kept = dup(STDIN_FILENO);
        ASSERT_GE(input_kept, 0);
        close(STDIN_FILENO);
        folder_syncs = 0;
        // Each step leaves descriptor 0 free for the next (nothing here is said).
        FILE* f = user_file_fopen(target.c_str(), "[T]");
        char got[4] = {};
        const bool was_read = f && fread(got, 1, 3, f) == 3 && fclose(f) == 0;
        const bool written = user_file_write(target.c_str(), "one", 3, "[T]");
        user_file_out given_up;
        const bool opened = user_file_out_open(&given_up, target.c_str(), "[T]");
        const bool named = given_up.named;
        if (opened) user_file_out_abandon(&given_up);
        const bool zero_free = fcntl(STDIN_FILENO, F_GETFD) == -1;
        user_file_stream s;
        const bool streamed = user_file_stream_open(&s, log.c_str(), "[T]") && fputs("line\n", s.file) >= 0 &&
                              user_file_stream_close(&s);
        save_script replace{"two", 0};
        bool turn_held = false;
        replace.meanwhile = [&] { turn_held = save_turn_held(target); };
        const bool saved = save_scripted(target, target + ".bak", "[T]", &replace);
        dup2(input_kept, STDIN_FILENO);
        close(input_kept);
        EXPECT_TRUE(was_read);
        EXPECT_STREQ(got, "old");
        EXPECT_TRUE(written);
        EXPECT_TRUE(opened);
        EXPECT_EQ(named, !kind.unnamed);
        EXPECT_TRUE(zero_free) << "the write given up left its temporary open";
        EXPECT_TRUE(streamed);
        EXPECT_TRUE(saved);
        EXPECT_TRUE(turn_held);
        EXPECT_EQ(folder_syncs, 2) << "the write's folder and the save's";
        EXPECT_EQ(replace.found, names{"one"});
        EXPECT_EQ(file_text(target), "two");
        EXPECT_EQ(file_text(log), "line\n");
        EXPECT_EQ(folder_names(folder), names({"skyvolta.cfg", "skyvolta.log"}));
    }
}

// A bare name is a file in the current folder: its temporary has no name there, where the
// file system has them, and that folder is synced after the rename.
TEST_F(UserFileTemporaries, ABareNameIsWrittenInTheCurrentFolder) {
    std::string folder;
    ASSERT_TRUE(kind_use(TEMPORARY_KINDS[0], &folder)) << "this file system has no files of no name";
    static struct stat current;
    ASSERT_EQ(stat(folder.c_str(), &current), 0);
    static int folder_syncs;
    folder_syncs = 0;
    user_file_sync = [](int fd) {
        struct stat st;
        if (fstat(fd, &st) == 0 && st.st_dev == current.st_dev && st.st_ino == current.st_ino) folder_syncs++;
        return 0;
    };
    char* was = getcwd(nullptr, 0);
    ASSERT_NE(was, nullptr);
    ASSERT_EQ(chdir(folder.c_str()), 0);
    user_file_out out;
    const bool opened = user_file_out_open(&out, "skyvolta.cfg", "[T]");
    const bool named = out.named;
    const bool written = opened && user_file_out_write(&out, "new", 3) && user_file_out_commit(&out);
    EXPECT_EQ(chdir(was), 0);
    free(was);
    EXPECT_TRUE(written);
    EXPECT_FALSE(named);
    EXPECT_EQ(folder_syncs, 1);
    EXPECT_EQ(file_text(folder + "/skyvolta.cfg"), "new");
}

// A writer killed before its file is in place (while writing, or at the sync before the
// rename) leaves the earlier file as it was and nothing else: its temporary had no name.
TEST_F(UserFileTemporaries, AKilledWriterLeavesNothingBehind) {
    std::string folder;
    ASSERT_TRUE(kind_use(TEMPORARY_KINDS[0], &folder)) << "this file system has no files of no name";
    std::string target = folder + "/skyvolta_controls.cfg";
    ASSERT_TRUE(file_write(target, {'o', 'l', 'd'}));
    static bool at_sync;
    for (bool sync : {false, true}) {
        SCOPED_TRACE(sync ? "killed at the sync" : "killed while writing");
        at_sync = sync;
        pid_t child = child_fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            user_file_sync = [](int) { return raise(SIGKILL); };
            user_file_out out;
            if (!user_file_out_open(&out, target.c_str(), "[T]") || !user_file_out_write(&out, "new", 3)) _exit(1);
            if (!at_sync) raise(SIGKILL);
            user_file_out_commit(&out);
            _exit(2);
        }
        int status = 0;
        ASSERT_TRUE(child_wait(child, CHILD_FORK_LIMIT, &status));
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
        EXPECT_EQ(file_text(target), "old");
        EXPECT_EQ(folder_names(folder), names({"skyvolta_controls.cfg"}));
    }
}

// The permissions of what the door writes, whole or as a stream, by either kind of
// temporary. A file of the user's that it replaces lends its read and write bits and no
// others, unmasked (they are the user's choice), to the file that replaces it and to its
// backup alike (a private file's backup is as private); a file at a name the program
// picks and a file where none was are new: 0666 less the umask, whatever stood there.
TEST_F(UserFileTemporaries, AWrittenFileNeverTakesMoreThanItsUsersReadAndWriteBits) {
    enum writer { whole, stream, backup };
    const struct {
        const char* what;
        writer by;
        unsigned mode;
        mode_t there;  // the mode of the file at the name (of a backup: of the file kept); 0: none there
        mode_t mask;
        mode_t written;  // (of a backup: its mode, over a 4777 file that stood at its name)
    } cases[] = {
        {"a new file", whole, USER_FILE_KEEP_LINK, 0, 027, 0640},
        {"the user's 0600 file", whole, USER_FILE_KEEP_LINK, 0600, 022, 0600},
        {"the user's 0664 file, the umask 022", whole, USER_FILE_KEEP_LINK, 0664, 022, 0664},
        {"a 4777 file at the user's name", whole, USER_FILE_KEEP_LINK, 04777, 022, 0666},
        {"a 6755 file at the user's name", whole, USER_FILE_KEEP_LINK, 06755, 0, 0644},
        {"a 4777 file at the program's name", whole, USER_FILE_REPLACE_LINK, 04777, 022, 0644},
        {"a 0600 file at the program's name", whole, USER_FILE_REPLACE_LINK, 0600, 002, 0664},
        {"a new file under no clobber", whole, USER_FILE_NO_CLOBBER | USER_FILE_REPLACE_LINK, 0, 077, 0600},
        {"the backup of the user's 0600 file, the umask 000", backup, USER_FILE_KEEP_LINK, 0600, 0, 0600},
        {"the backup of the user's 0600 file, the umask 022", backup, USER_FILE_KEEP_LINK, 0600, 022, 0600},
        {"the backup of the user's 4764 file, the umask 077", backup, USER_FILE_KEEP_LINK, 04764, 077, 0664},
        {"the user's 0600 stream", stream, USER_FILE_KEEP_LINK, 0600, 022, 0600},
        {"a 1777 file at the user's stream", stream, USER_FILE_KEEP_LINK, 01777, 022, 0666},
        {"a 4777 file at the program's stream", stream, USER_FILE_REPLACE_LINK, 04777, 022, 0644},
        {"a new stream", stream, USER_FILE_KEEP_LINK, 0, 027, 0640},
    };
    for (const auto& kind : TEMPORARY_KINDS) {
        std::string folder;
        ASSERT_TRUE(kind_use(kind, &folder)) << "this file system has no files of no name";
        int n = 0;
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(kind.name) + ": " + c.what);
            std::string path = folder + "/file" + std::to_string(n++);
            if (c.there) {
                ASSERT_TRUE(file_write(path, {'x'}));
                ASSERT_EQ(chmod(path.c_str(), c.there), 0);
            }
            mode_t was = umask(c.mask);
            bool written = false;
            if (c.by == whole) {
                written = user_file_write(path.c_str(), "new", 3, "[T]", c.mode);
            } else if (c.by == backup) {
                ASSERT_TRUE(file_write(path + ".bak", {'s'}));
                ASSERT_EQ(chmod((path + ".bak").c_str(), 04777), 0);
                save_script keep{"new", 1};
                testing::internal::CaptureStderr();
                written = save_scripted(path, path + ".bak", "[T]", &keep);
                testing::internal::GetCapturedStderr();
                EXPECT_EQ(mode_of(path), c.there & 0666) << "the file saved";
                path += ".bak";
            } else {
                user_file_stream s;
                written = user_file_stream_open(&s, path.c_str(), "[T]", c.mode);
                if (written) written = fputs("new", s.file) >= 0 && user_file_stream_close(&s);
            }
            umask(was);
            ASSERT_TRUE(written);
            EXPECT_EQ(mode_of(path), c.written);
        }
    }
}

}  // namespace
