// The ROM-set check and the skyvolta.zip installer.
#include "base/run_flags.h"
#include "host/files/rom_set.h"
#include "base/user_files.h"
#include "base/user_folders.h"
#include "tests/support/permissions_enforced.h"
#include "tests/support/program_run.h"
#include "tests/support/synth_rom.h"
#include "tests/support/test_files.h"
#include "tests/support/zip_writer.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <regex>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

// The member chunks the installer made in one unpack; the quit flag is cleared at the
// first chunk of stop_entry.
int chunks_made;
int stop_entry;

void chunk_count(int entry) {
    chunks_made++;
    if (entry == stop_entry) run_flag = 0;
}

// A path as a regular expression that matches it alone.
std::string path_pattern(const std::string& path) {
    return std::regex_replace(path, std::regex(R"([.^$|()\[\]{}*+?\\])"), R"(\$&)");
}

// The case's folder, for the hooks that cannot capture it.
std::string hook_dir;

// The folders' renames as the program has them, put back after each case.
int (*const folder_rename_kept)(int, const char*, int, const char*, unsigned) = user_folder_rename;
const double turn_wait_kept = user_folder_turn_wait;

class RomSetTest : public testing::Test {
protected:
    void SetUp() override {
        dir = temp_dir_make("romset");
        hook_dir = dir;
        chunks_made = 0;
        stop_entry = -1;
        rom_unpack_chunk_done = chunk_count;
        user_folder_turn_waited = 0;  // each case a start of its own
    }
    void TearDown() override {
        rom_unpack_chunk_done = nullptr;
        rom_test_sizes = nullptr;
        user_folder_rename = folder_rename_kept;
        user_folder_turn_wait = turn_wait_kept;
        user_folder_turn_waited = 0;
        user_file_sync = fsync;
        rom_archive_pread = pread;
        run_flag = 1;
        temp_dir_remove(dir);
    }

    // The whole set as stored zip members, ready for a case to damage.
    static std::vector<zip_member> members(int method = 0) {
        std::vector<zip_member> m;
        for (int e = 0; e < ROM_COUNT; e++) m.push_back({rom_table[e].name, synth_rom_file(synth_rom_shared(), e), method});
        return m;
    }

    // The set at small sizes (entry e: 16 + e bytes), in force until the case ends, each
    // member filled with fill + e.
    static std::vector<zip_member> small_members(uint8_t fill, int method = 0) {
        static uint32_t sizes[ROM_COUNT];
        for (int e = 0; e < ROM_COUNT; e++) sizes[e] = 16 + uint32_t(e);
        rom_test_sizes = sizes;
        std::vector<zip_member> m;
        for (int e = 0; e < ROM_COUNT; e++)
            m.push_back({rom_table[e].name, std::vector<uint8_t>(sizes[e], uint8_t(fill + e)), method});
        return m;
    }

    // The earlier set in `folder`, one file (kv1wavea.2l) short, at the small sizes and
    // filled apart from any archive's, with the user's notes.txt beside it.
    static void earlier_set_write(const std::string& folder) {
        ASSERT_TRUE(std::filesystem::create_directories(folder));
        for (const zip_member& m : small_members(0xE0)) {
            if (m.name == "kv1wavea.2l") continue;
            ASSERT_TRUE(file_write(folder + "/" + m.name, m.data));
        }
        ASSERT_TRUE(file_write(folder + "/notes.txt", {'m', 'i', 'n', 'e'}));
    }

    // find_rom_zip run from the scratch folder into "out" (finding the skyvolta.zip there):
    // its result, its line in *err and what it said on stderr, once each.
    bool find_into_out(std::string* err, std::string* said) {
        const std::string old = std::filesystem::current_path();
        std::filesystem::current_path(dir);
        char buf[512] = "";
        bool ok = false;
        testing::internal::CaptureStdout();
        *said = stderr_of([&] { ok = find_rom_zip("out", nullptr, buf, sizeof buf); });
        testing::internal::GetCapturedStdout();
        std::filesystem::current_path(old);
        *err = buf;
        return ok;
    }

    // The names the installer left beside out/ in the scratch folder: none but its own.
    std::vector<std::string> leftovers() const {
        std::vector<std::string> found;
        for (const std::string& name : folder_names(dir))
            if (name.rfind("out", 0) == 0 && name != "out") found.push_back(name);
        return found;
    }

    bool unpack(const std::vector<uint8_t>& zip, std::string* err) {
        std::string path = dir + "/skyvolta.zip";
        EXPECT_TRUE(file_write(path, zip));
        char buf[512] = "";
        bool ok = unpack_rom_zip(path.c_str(), (dir + "/out").c_str(), buf, sizeof buf);
        *err = buf;
        return ok;
    }

    std::string dir;
};

TEST_F(RomSetTest, CompleteOnlyWithEveryFileAtItsExactSize) {
    std::string roms = dir + "/roms";
    ASSERT_TRUE(synth_rom_write_dir(synth_rom_shared(), roms.c_str()));
    EXPECT_TRUE(rom_set_complete(roms.c_str()));

    // A file one byte short of its size, or one byte over it, is not the ROM.
    std::string last = roms + "/" + rom_table[27].name;
    const std::vector<uint8_t> whole = file_read(last);
    for (long off_by : {-1, 1}) {
        SCOPED_TRACE(off_by);
        std::vector<uint8_t> data = whole;
        data.resize(size_t(long(data.size()) + off_by));
        ASSERT_TRUE(file_write(last, data));
        EXPECT_FALSE(rom_set_complete(roms.c_str()));
    }

    remove(last.c_str());
    EXPECT_FALSE(rom_set_complete(roms.c_str()));

    // A FIFO or a folder under the name is no ROM file; the check never waits on a FIFO
    // (the alarm ends a check that opens one).
    ASSERT_EQ(mkfifo(last.c_str(), 0644), 0);
    alarm(20);
    EXPECT_FALSE(rom_set_complete(roms.c_str()));
    alarm(0);
    remove(last.c_str());
    ASSERT_EQ(mkdir(last.c_str(), 0755), 0);
    EXPECT_FALSE(rom_set_complete(roms.c_str()));
}

// 1 MB of zeros, then noise: deflated, one read of packed bytes makes more than a chunk of
// member bytes, and the noise takes many reads.
std::vector<uint8_t> zeros_then_noise(size_t size) {
    std::vector<uint8_t> data(size, 0);
    uint32_t seed = 77;
    for (size_t i = 1 << 20; i < size; i++) {
        seed = seed * 1103515245u + 12345u;
        data[i] = uint8_t(seed >> 16);
    }
    return data;
}

struct unpack_case {
    const char* what;
    std::function<void(std::vector<zip_member>&)> damage;
    size_t comment_len;
    const char* missing;  // null: the unpack succeeds
};

TEST_F(RomSetTest, UnpackChecksEveryMember) {
    const unpack_case cases[] = {
        {"stored members", [](auto&) {}, 0, nullptr},
        {"deflated members", [](auto& m) { for (auto& x : m) x.method = 8; }, 0, nullptr},
        {"upper-case aliases", [](auto& m) { for (int i = 0; i < 4; i++) m[i].name = "KV2VERA." + std::to_string(i + 1); }, 0, nullptr},
        {"65,535-byte comment", [](auto&) {}, 65535, nullptr},
        {"deflated zeros then noise", [](auto& m) { m[26] = {m[26].name, zeros_then_noise(m[26].data.size()), 8}; }, 0, nullptr},
        {"extra foreign member", [](auto& m) { m.push_back({"readme.txt", {1, 2, 3}, 0}); }, 0, nullptr},
        {"foreign names of 63 and 64 bytes", [](auto& m) { m.push_back({std::string(63, 'a'), {1}, 0}); m.push_back({std::string(64, 'b'), {2}, 0}); }, 0, nullptr},
        {"members in a folder", [](auto& m) { for (auto& x : m) x.name = "skyvolta/" + x.name; }, 0, "kv2ver-a.1"},
        {"bad CRC-32", [](auto& m) { m[25].bad_crc = true; }, 0, "kv1data.8k"},
        {"wrong size", [](auto& m) { m[13].data.pop_back(); }, 0, "kv1cg0.12b"},
        {"one byte over its size", [](auto& m) { m[13].data.push_back(0); }, 0, "kv1cg0.12b"},
        {"stream past its size", [](auto& m) { m[25] = {m[25].name, m[25].data, 8, false, long(m[25].data.size())}; m[25].data.resize(m[25].data.size() + 100, 7); }, 0, "kv1data.8k"},
        {"unknown method", [](auto& m) { m[4].method = 9; }, 0, "kv1ptrl0.18k"},
        {"missing member", [](auto& m) { m.pop_back(); }, 0, "kv1waveb.1l"},
        {"a member named by its name's first letters", [](auto& m) { m[25].name = "kv1data.8"; }, 0, "kv1data.8k"},
        {"a member named by its name and one more letter", [](auto& m) { m[25].name = "kv1data.8kk"; }, 0, "kv1data.8k"},
        {"an alias's first letters", [](auto& m) { m[0].name = "kv2vera."; }, 0, "kv2ver-a.1"},
    };
    for (const unpack_case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<zip_member> m = members();
        c.damage(m);
        std::string err;
        bool ok = unpack(zip_build(m, c.comment_len), &err);
        if (!c.missing) {
            EXPECT_TRUE(ok) << err;
            EXPECT_TRUE(rom_set_complete((dir + "/out").c_str()));
            EXPECT_EQ(file_read(dir + "/out/kv2ver-a.1"), synth_rom_file(synth_rom_shared(), 0));
        } else {
            EXPECT_FALSE(ok);
            EXPECT_EQ(err, dir + "/skyvolta.zip is not the Sky Volta ROM set (missing or bad: " + c.missing + ")");
            EXPECT_FALSE(std::filesystem::exists(dir + "/out"));
        }
        EXPECT_EQ(leftovers(), std::vector<std::string>{});
        temp_dir_remove(dir + "/out");
    }
}

TEST_F(RomSetTest, DamagedArchivesGiveOneLine) {
    std::string err;
    EXPECT_FALSE(unpack(std::vector<uint8_t>(21, 0), &err));
    EXPECT_EQ(err, "cannot read " + dir + "/skyvolta.zip");
    EXPECT_FALSE(unpack(std::vector<uint8_t>(4096, 0x50), &err));
    EXPECT_EQ(err, dir + "/skyvolta.zip is not a zip file");

    // An end record and nothing else: the first table name is missing.
    EXPECT_FALSE(unpack(zip_build({}, 0), &err));
    EXPECT_EQ(err, dir + "/skyvolta.zip is not the Sky Volta ROM set (missing or bad: kv2ver-a.1)");

    // A comment one byte longer than a zip can hold hides the end record.
    std::vector<uint8_t> z = zip_build({}, 0);
    z.insert(z.end(), 65536, '#');
    EXPECT_FALSE(unpack(z, &err));
    EXPECT_EQ(err, dir + "/skyvolta.zip is not a zip file");

    char buf[256];
    EXPECT_FALSE(unpack_rom_zip((dir + "/none.zip").c_str(), dir.c_str(), buf, sizeof buf));
    EXPECT_EQ(std::string(buf), "cannot open " + dir + "/none.zip");
}

// A file system that gives short reads (a network or FUSE one; here at most 5 bytes a read,
// every third read interrupted by a signal first): the set, stored or deflated, is read
// whole all the same. A read that fails for good ends the unpack with one line.
int archive_reads;

TEST_F(RomSetTest, AnArchiveGivenInShortReadsIsReadWhole) {
    rom_archive_pread = [](int fd, void* buf, size_t n, off_t at) -> ssize_t {
        if (++archive_reads % 3 == 0) {
            errno = EINTR;
            return -1;
        }
        return pread(fd, buf, std::min<size_t>(n, 5), at);
    };
    for (int method : {0, 8}) {
        SCOPED_TRACE(method);
        const std::vector<zip_member> m = small_members(0x30, method);
        std::string err;
        EXPECT_TRUE(unpack(zip_build(m, 0), &err)) << err;
        for (const zip_member& x : m) EXPECT_EQ(file_read(dir + "/out/" + x.name), x.data) << x.name;
        temp_dir_remove(dir + "/out");
    }

    rom_archive_pread = [](int, void*, size_t, off_t) -> ssize_t {
        errno = EIO;
        return -1;
    };
    std::string err;
    EXPECT_FALSE(unpack(zip_build(small_members(0x30), 0), &err));
    EXPECT_EQ(err, "cannot read " + dir + "/skyvolta.zip");
}

// An archive cut short while it is read (another program truncating it) ends the unpack
// with one line: a read that finds the file's end is a failed read, not one to repeat.
// So does one whose errno still says an earlier call was interrupted (only a read that
// failed with EINTR is tried again), and one cut inside a deflated member.
bool cut_leaves_eintr;

TEST_F(RomSetTest, AnArchiveCutShortWhileReadSaysSo) {
    rom_unpack_chunk_done = [](int) {
        ASSERT_EQ(truncate((hook_dir + "/skyvolta.zip").c_str(), 100), 0);
        if (cut_leaves_eintr) errno = EINTR;
    };
    const zip_member wave{"kv1wavea.2l", zeros_then_noise(rom_table[26].size), 8};
    const struct {
        const char* what;
        std::vector<zip_member> members;
        bool eintr;
    } cases[] = {
        {"stored members", members(), false},
        {"stored members, errno left at EINTR", members(), true},
        {"inside a deflated member", {wave}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        cut_leaves_eintr = c.eintr;
        std::string err;
        EXPECT_FALSE(unpack(zip_build(c.members, 0), &err));
        EXPECT_EQ(err, "cannot read " + dir + "/skyvolta.zip");
        temp_dir_remove(dir + "/out");
    }
}

TEST_F(RomSetTest, HeadersPointingOutsideTheFileAreSkipped) {
    // The set with kv1data.8k last; every offset and length of its headers in turn made to
    // run past the end. A member passed over leaves the set short of it; a walk that reads
    // no header, short of all.
    std::vector<zip_member> set = small_members(0x40);
    std::rotate(set.begin() + 25, set.begin() + 26, set.end());
    const std::vector<uint8_t> good = zip_build(set, 0);
    const size_t central = good.size() - 22 - 46 - strlen("kv1data.8k");
    const size_t local = size_t(good[central + 42]) | size_t(good[central + 43]) << 8 | size_t(good[central + 44]) << 16;
    const struct { size_t at; uint32_t value; const char* missing; } pokes[] = {
        {central + 20, 0xFFFFFFF0, "kv1data.8k"},        // compressed size
        {central + 28, 0xFFFF, "kv1data.8k"},            // name length
        {central + 42, 0xFFFFFFF0, "kv1data.8k"},        // local header offset
        {local + 26, 0xFFFF, "kv1data.8k"},              // local name length
        {good.size() - 22 + 16, 0xFFFFFFF0, "kv2ver-a.1"}, // central directory offset
        {good.size() - 22 + 10, 0xFFFF, nullptr},        // entry count: the walk stops at the end record
        {good.size() - 22 + 10, 0, "kv2ver-a.1"},        // entry count 0: no header is read
    };
    for (const auto& p : pokes) {
        SCOPED_TRACE(p.at);
        std::vector<uint8_t> z = good;
        for (int b = 0; b < 4 && p.at + size_t(b) < z.size(); b++) z[p.at + size_t(b)] = uint8_t(p.value >> (8 * b));
        std::string err;
        EXPECT_EQ(unpack(z, &err), !p.missing) << err;
        if (p.missing) {
            EXPECT_EQ(err, dir + "/skyvolta.zip is not the Sky Volta ROM set (missing or bad: " + p.missing + ")");
        }
        EXPECT_EQ(file_size(dir + "/out/kv1data.8k"), p.missing ? -1 : 16 + 25);
        temp_dir_remove(dir + "/out");
    }
}

// A member whose bytes end at the archive's last byte lies within it and is taken; one
// that would run a byte past the end is passed over; an empty member whose header ends
// the file is taken too. The archive's comment holds the member's local header and
// bytes, at the end of the file; the rest of the set comes before (all of one size).
TEST_F(RomSetTest, AMemberEndingAtTheArchivesLastByteIsTaken) {
    const struct {
        const char* what;
        size_t bytes;  // the member's (and its table entry's) size
        size_t after;  // comment bytes after the member's last byte
        size_t cut;    // member bytes missing at the file's end
        bool kept;
    } cases[] = {
        {"its last byte the file's last", 16, 0, 0, true},
        {"a byte after it", 16, 1, 0, true},
        {"its last byte one past the file's end", 16, 0, 1, false},
        {"empty, its header the file's last bytes", 0, 0, 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        static uint32_t sizes[ROM_COUNT];
        std::fill(sizes, sizes + ROM_COUNT, uint32_t(c.bytes));
        rom_test_sizes = sizes;
        std::vector<zip_member> set;
        for (int e = 0; e < ROM_COUNT; e++)
            if (e != 25) set.push_back({rom_table[e].name, std::vector<uint8_t>(c.bytes, uint8_t(e)), 0});
        const zip_member one{"kv1data.8k", std::vector<uint8_t>(c.bytes, 0x5A), 0};
        set.push_back(one);
        const std::vector<uint8_t> plain = zip_build(set, 0);
        const size_t local_size = 30 + one.name.size() + one.data.size();
        const size_t comment = local_size + c.after - c.cut;
        std::vector<uint8_t> z = zip_build(set, comment);
        const size_t local_at = z.size() - comment;
        const size_t central = local_at - 22 - 46 - one.name.size();
        const size_t from = size_t(z[central + 42]) | size_t(z[central + 43]) << 8 | size_t(z[central + 44]) << 16;
        std::copy(plain.begin() + long(from), plain.begin() + long(from + local_size - c.cut), z.begin() + long(local_at));
        for (int b = 0; b < 4; b++) z[central + 42 + size_t(b)] = uint8_t(local_at >> (8 * b));
        std::string err;
        EXPECT_EQ(unpack(z, &err), c.kept) << err;
        if (!c.kept) {
            EXPECT_EQ(err, dir + "/skyvolta.zip is not the Sky Volta ROM set (missing or bad: kv1data.8k)");
        }
        EXPECT_EQ(file_size(dir + "/out/kv1data.8k"), c.kept ? long(c.bytes) : -1);
        temp_dir_remove(dir + "/out");
    }
}

TEST_F(RomSetTest, UnwritableDirectoryFailsTheUnpack) {
    ASSERT_TRUE(file_write(dir + "/out", {1}));  // a file where the directory should be
    std::string err;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(unpack(zip_build(members(), 0), &err));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "ROM setup: " + dir + "/out is not a folder\n");
    EXPECT_EQ(err, dir + "/out is not a folder");

    // A folder that cannot be made (no folder holds it) is named with the reason.
    const std::string unmade = dir + "/missing/out";
    const std::string why = "cannot make " + unmade + ": " + strerror(ENOENT);
    char unmade_err[512] = "";
    testing::internal::CaptureStderr();
    EXPECT_FALSE(unpack_rom_zip((dir + "/skyvolta.zip").c_str(), unmade.c_str(), unmade_err, sizeof unmade_err));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "ROM setup: " + why + "\n");
    EXPECT_EQ(unmade_err, why);

    // A path of USER_PATH_MAX characters is too long to be the folder, as a path one longer.
    std::string too_long = dir;
    while (too_long.size() < USER_PATH_MAX)
        too_long += "/" + std::string(std::min<size_t>(200, USER_PATH_MAX - too_long.size() - 1), 'd');
    ASSERT_EQ(too_long.size(), USER_PATH_MAX);
    char long_err[USER_PATH_MAX + 128] = "";
    testing::internal::CaptureStderr();
    EXPECT_FALSE(unpack_rom_zip((dir + "/skyvolta.zip").c_str(), too_long.c_str(), long_err, sizeof long_err));
    const std::string long_why = "cannot make " + too_long + ": " + strerror(ENAMETOOLONG);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "ROM setup: " + long_why + "\n");
    EXPECT_EQ(long_err, long_why);

    // Found by the search, the failure is said once: the door has said it.
    ASSERT_TRUE(zip_write((dir + "/skyvolta.zip").c_str(), members(), 0));
    std::string old = std::filesystem::current_path();
    std::filesystem::current_path(dir);
    char find_err[256] = "";
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    EXPECT_FALSE(find_rom_zip("out", nullptr, find_err, sizeof find_err));
    const std::string said = testing::internal::GetCapturedStderr();
    testing::internal::GetCapturedStdout();
    std::filesystem::current_path(old);
    EXPECT_EQ(said, "ROM setup: out is not a folder\n");
    EXPECT_STREQ(find_err, "out is not a folder");
}

// Links planted in the ROM folder at a table name and at that name with ".part" (a name
// like a member's temporary), both leading out of the folder: the files outside keep their
// bytes, the member ends up a regular file of its own under its name, and the link at the
// other name, not the installer's, stays as it was.
TEST_F(RomSetTest, PlantedLinksAreReplacedNeverWrittenThrough) {
    std::string out = dir + "/out", part_target = dir + "/outside_part", final_target = dir + "/outside_final";
    ASSERT_EQ(mkdir(out.c_str(), 0755), 0);
    ASSERT_TRUE(file_write(part_target, {'p', 'a', 'r', 't'}));
    ASSERT_TRUE(file_write(final_target, {'f', 'i', 'n', 'a', 'l'}));
    ASSERT_EQ(symlink(part_target.c_str(), (out + "/kv2ver-a.1.part").c_str()), 0);
    ASSERT_EQ(symlink(final_target.c_str(), (out + "/kv2ver-a.1").c_str()), 0);
    std::string err;
    EXPECT_TRUE(unpack(zip_build(members(), 0), &err)) << err;
    EXPECT_EQ(file_read(part_target), std::vector<uint8_t>({'p', 'a', 'r', 't'}));
    EXPECT_EQ(file_read(final_target), std::vector<uint8_t>({'f', 'i', 'n', 'a', 'l'}));
    struct stat st;
    ASSERT_EQ(lstat((out + "/kv2ver-a.1").c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(file_read(out + "/kv2ver-a.1"), synth_rom_file(synth_rom_shared(), 0));
    ASSERT_EQ(lstat((out + "/kv2ver-a.1.part").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_TRUE(rom_set_complete(out.c_str()));
}

// The small archive whose 65,535 central entries all name one 4 MB member is refused
// before anything is inflated. With one entry the member is inflated once, good or not,
// unless its size is not the table's: that is refused before anything is inflated.
TEST_F(RomSetTest, RepeatedEntriesAreRefusedUninflated) {
    const struct { const char* what; bool bad_crc; bool short_size; } cases[] = {
        {"good member", false, false},
        {"bad CRC-32", true, false},
        {"size not the table's", false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        zip_member wave{"kv1wavea.2l", synth_rom_file(synth_rom_shared(), 26), 8, c.bad_crc};
        if (c.short_size) wave.data.pop_back();
        std::string err;
        chunks_made = 0;
        EXPECT_FALSE(unpack(zip_build_repeated(wave, 1), &err));
        EXPECT_EQ(chunks_made == 0, c.short_size);
        EXPECT_EQ(err, dir + "/skyvolta.zip is not the Sky Volta ROM set (missing or bad: kv2ver-a.1)");
        EXPECT_FALSE(std::filesystem::exists(dir + "/out"));

        chunks_made = 0;
        EXPECT_FALSE(unpack(zip_build_repeated(wave, 65535), &err));
        EXPECT_EQ(chunks_made, 0);
        EXPECT_EQ(err, dir + "/skyvolta.zip holds more than one kv1wavea.2l");
        EXPECT_FALSE(std::filesystem::exists(dir + "/out"));
        temp_dir_remove(dir + "/out");
    }
}

// A table file given twice (first a zero-filled copy, then the real one: each good on its
// own) leaves no telling which is meant, however the names differ where the installer
// matches them alike (case, alias): the archive is refused with one line, before anything
// is written, and the folder keeps what it held. A copy in a folder is no table file: it
// is passed over, and the set installed keeps the folder's other file. (The whole set
// around the two copies where the install must succeed or the set is wanted once; the
// copies alone otherwise.)
TEST_F(RomSetTest, AnArchiveGivingAFileTwiceIsRefused) {
    const struct {
        const char* first;  // the zero-filled copy's name
        int entry;
        bool whole_set, refused;
    } rows[] = {
        {"kv1data.8k", 25, true, true},
        {"KV1DATA.8K", 25, false, true},
        {"kv2vera.1", 0, false, true},
        {"KV2VER-A.1", 0, false, true},
        {"old/kv1data.8k", 25, true, false},
    };
    const std::string out = dir + "/out", kept = out + "/readme.txt";
    auto archive = [](const char* first, int entry, bool whole_set) {
        std::vector<zip_member> m;
        if (whole_set) m = members();
        else m.push_back({rom_table[entry].name, synth_rom_file(synth_rom_shared(), entry), 0});
        m.insert(m.begin(), {first, std::vector<uint8_t>(rom_table[entry].size, 0), 0});
        return zip_build(m, 0);
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.first);
        ASSERT_TRUE(std::filesystem::create_directory(out));
        ASSERT_TRUE(file_write(kept, {1, 2, 3}));
        std::string err;
        bool ok = unpack(archive(r.first, r.entry, r.whole_set), &err);
        EXPECT_FALSE(ok && r.refused);
        const std::string name = rom_table[r.entry].name;
        if (r.refused) {
            EXPECT_EQ(err, dir + "/skyvolta.zip holds more than one " + name);
            EXPECT_EQ(chunks_made, 0);
            EXPECT_EQ(std::distance(std::filesystem::directory_iterator(out), {}), 1);
        } else {
            EXPECT_EQ(file_read(out + "/" + name), synth_rom_file(synth_rom_shared(), r.entry));
        }
        EXPECT_EQ(file_read(kept), std::vector<uint8_t>({1, 2, 3}));
        temp_dir_remove(out);
        chunks_made = 0;
    }

    // Found by the search, the archive is named in the installer's one line, and nothing
    // says the ROMs were unpacked.
    const std::string work = dir + "/work";
    ASSERT_TRUE(std::filesystem::create_directory(work));
    ASSERT_TRUE(file_write(work + "/skyvolta.zip", archive("kv1data.8k", 25, false)));
    const std::string old = std::filesystem::current_path();
    std::filesystem::current_path(work);
    char err[256];
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    EXPECT_FALSE(find_rom_zip("extracted", nullptr, err, sizeof err));
    const std::string said = testing::internal::GetCapturedStderr(), printed = testing::internal::GetCapturedStdout();
    std::filesystem::current_path(old);
    EXPECT_EQ(said, "ROM setup: skyvolta.zip holds more than one kv1data.8k\n");
    EXPECT_EQ(printed, "Unpacking ROMs from skyvolta.zip into extracted ...\n");
    EXPECT_FALSE(std::filesystem::exists(work + "/extracted"));
}

// A quit signal clears run_flag: the unpack stops between members or inside one, says so,
// and leaves nothing: no file, no folder. Inside the last member no later member is left
// to notice the flag: the member itself must report the stop.
TEST_F(RomSetTest, QuitFlagStopsTheUnpack) {
    const struct { const char* what; int method; int stop_at; } cases[] = {
        {"before the first member", 8, -1},
        {"inside a deflated member", 8, 26},
        {"inside a stored member", 0, 26},
        {"inside the last member, deflated", 8, ROM_COUNT - 1},
        {"inside the last member, stored", 0, ROM_COUNT - 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        stop_entry = c.stop_at;
        chunks_made = 0;
        run_flag = c.stop_at < 0 ? 0 : 1;
        std::string err;
        EXPECT_FALSE(unpack(zip_build(members(c.method), 0), &err));
        run_flag = 1;
        EXPECT_EQ(err, "unpacking " + dir + "/skyvolta.zip stopped");
        EXPECT_FALSE(std::filesystem::exists(dir + "/out"));
        EXPECT_EQ(leftovers(), std::vector<std::string>{});
        if (c.stop_at < 0) {
            EXPECT_EQ(chunks_made, 0);
        }
        temp_dir_remove(dir + "/out");
    }
}

// A wrong archive leaves no folder of its own making, also when some of its members were
// good; an empty folder that was there stays.
TEST_F(RomSetTest, WrongArchiveLeavesNoNewFolder) {
    std::string err;
    const int files_before = open_file_count();
    EXPECT_FALSE(unpack(zip_build({}, 0), &err));
    EXPECT_EQ(open_file_count(), files_before);
    EXPECT_FALSE(std::filesystem::exists(dir + "/out"));

    EXPECT_FALSE(unpack(zip_build({{"kv1data.8k", synth_rom_file(synth_rom_shared(), 25), 8}}, 0), &err));
    EXPECT_FALSE(std::filesystem::exists(dir + "/out"));
    EXPECT_EQ(leftovers(), std::vector<std::string>{});

    ASSERT_TRUE(std::filesystem::create_directory(dir + "/out"));
    const auto before = folder_state(dir + "/out");
    EXPECT_FALSE(unpack(zip_build({}, 0), &err));
    EXPECT_EQ(folder_state(dir + "/out"), before);
    EXPECT_EQ(leftovers(), std::vector<std::string>{});
}

// An install that is refused or stopped leaves the earlier set exactly as it was, the
// user's file with it, and nothing beside it: none of the archive's good members is put
// in, however many there were. The search says why in one line.
TEST_F(RomSetTest, ARefusedInstallLeavesTheFolderAsItWas) {
    const std::string out = dir + "/out";
    const std::string short_of = "skyvolta.zip is not the Sky Volta ROM set (missing or bad: ";
    const struct {
        const char* what;
        std::function<void(std::vector<zip_member>&)> damage;
        std::function<void()> prepare;  // on the folder, or none
        std::string err, said;
    } rows[] = {
        {"a member missing", [](auto& m) { m.erase(m.begin() + 26); }, nullptr, short_of + "kv1wavea.2l)", ""},
        {"a bad CRC-32", [](auto& m) { m[26].bad_crc = true; }, nullptr, short_of + "kv1wavea.2l)", ""},
        {"a member named by its name's first letters", [](auto& m) { m[25].name = "kv1data.8"; }, nullptr,
         short_of + "kv1data.8k)", ""},
        {"a quit signal in the last member", [](auto&) {}, [] { stop_entry = ROM_COUNT - 1; },
         "unpacking skyvolta.zip stopped", ""},
        {"a folder under a table name", [](auto&) {},
         [&] { ASSERT_TRUE(std::filesystem::create_directory(out + "/kv1wavea.2l")); }, "cannot write out/kv1wavea.2l",
         "ROM setup: out/kv1wavea.2l is not a file\n"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        earlier_set_write(out);
        if (r.prepare) r.prepare();
        const auto before = folder_state(out);
        std::vector<zip_member> m = small_members(0x10);
        r.damage(m);
        ASSERT_TRUE(file_write(dir + "/skyvolta.zip", zip_build(m, 0)));
        std::string err, said;
        EXPECT_FALSE(find_into_out(&err, &said));
        run_flag = 1;
        stop_entry = -1;
        EXPECT_EQ(err, r.err);
        EXPECT_EQ(said, r.said.empty() ? "ROM setup: " + r.err + "\n" : r.said);
        EXPECT_EQ(folder_state(out), before);
        EXPECT_EQ(leftovers(), std::vector<std::string>{});
        temp_dir_remove(out);
    }
}

// A disk that fills while the set is unpacked (here a file size limit: members over 20
// bytes fail) ends the install found by the search with the door's one line naming the
// member in the fresh folder; the earlier set stays exactly as it was, and the fresh folder
// goes.
TEST_F(RomSetTest, AFullDiskLeavesTheFolderAsItWas) {
    const std::string out = dir + "/out";
    earlier_set_write(out);
    const auto before = folder_state(out);
    ASSERT_TRUE(file_write(dir + "/skyvolta.zip", zip_build(small_members(0x10), 0)));
    std::string err, said;
    {
        file_size_limit limit(20);
        EXPECT_FALSE(find_into_out(&err, &said));
    }
    const std::string fresh_member =
        path_pattern(std::filesystem::canonical(out)) + R"(\.new\.[0-9a-f]{16}/kv1ptrl1\.16k)";
    EXPECT_TRUE(std::regex_match(err, std::regex("cannot write " + fresh_member))) << err;
    EXPECT_TRUE(std::regex_match(said, std::regex("ROM setup: cannot write " + fresh_member + ": " + strerror(EFBIG) + "\n")))
        << said;
    EXPECT_EQ(folder_state(out), before);
    EXPECT_EQ(leftovers(), std::vector<std::string>{});
}

// A file system that takes no flags to a rename, so cannot exchange two folders (FAT, NFS):
// the install is refused with one line, out/ as it was and the fresh folder gone. Where no
// folder was there, the plain rename such a file system has puts the set in place.
TEST_F(RomSetTest, AFolderThatCannotBeExchangedStaysAsItWas) {
    const std::string out = dir + "/out";
    earlier_set_write(out);
    const auto before = folder_state(out);
    user_folder_rename = [](int from_folder, const char* from, int to_folder, const char* to, unsigned flags) {
        if (flags != 0) {
            errno = EINVAL;
            return -1;
        }
        return folder_rename_kept(from_folder, from, to_folder, to, flags);
    };
    const std::vector<uint8_t> zip = zip_build(small_members(0x10), 0);
    ASSERT_TRUE(file_write(dir + "/skyvolta.zip", zip));
    std::string err, said;
    const int files_before = open_file_count();
    EXPECT_FALSE(find_into_out(&err, &said));
    EXPECT_EQ(open_file_count(), files_before);
    const std::string why = std::string("cannot replace out: ") + strerror(EINVAL);
    EXPECT_EQ(said, "ROM setup: " + why + "\n");
    EXPECT_EQ(err, why);
    EXPECT_EQ(folder_state(out), before);
    EXPECT_EQ(leftovers(), std::vector<std::string>{});

    temp_dir_remove(out);
    EXPECT_TRUE(unpack(zip, &err)) << err;
    EXPECT_TRUE(rom_set_complete(out.c_str()));
    EXPECT_EQ(leftovers(), std::vector<std::string>{});
}

// A name of the earlier folder that cannot move across into the new one (here the move
// refused) is said in a line and kept there, with the folder and the new folder's note; the
// next start moves it and clears both.
TEST_F(RomSetTest, ANameThatCouldNotMoveIsMovedAtTheNextStart) {
    const std::string out = dir + "/out";
    earlier_set_write(out);
    user_folder_rename = [](int from_folder, const char* from, int to_folder, const char* to, unsigned flags) {
        if (std::string(from) == "notes.txt") {
            errno = EACCES;
            return -1;
        }
        return folder_rename_kept(from_folder, from, to_folder, to, flags);
    };
    const std::vector<uint8_t> zip = zip_build(small_members(0x10), 0);
    std::string err;
    const std::string said = stderr_of([&] { EXPECT_TRUE(unpack(zip, &err)) << err; });
    user_folder_rename = folder_rename_kept;
    const std::string earlier_pattern = path_pattern(out) + R"(\.new\.[0-9a-f]{16})";
    EXPECT_TRUE(std::regex_match(said, std::regex("ROM setup: cannot move " + earlier_pattern + "/notes\\.txt into " +
                                                  path_pattern(out) + ": " + strerror(EACCES) + "\n")))
        << said;
    ASSERT_EQ(leftovers().size(), 1u);
    const std::string earlier = leftovers()[0];
    EXPECT_EQ(folder_names(dir + "/" + earlier), std::vector<std::string>{"notes.txt"});
    std::vector<std::string> names = {"." + earlier};
    for (const rom_entry& e : rom_table) names.push_back(e.name);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(folder_names(out), names);

    EXPECT_EQ(stderr_of([&] { rom_install_leftovers_clear(out.c_str()); }), "");
    names.erase(names.begin());
    names.push_back("notes.txt");
    std::sort(names.begin(), names.end());
    EXPECT_EQ(folder_names(out), names);
    EXPECT_EQ(file_read(out + "/notes.txt"), std::vector<uint8_t>({'m', 'i', 'n', 'e'}));
    EXPECT_EQ(leftovers(), std::vector<std::string>{});
}

// Sets or clears a file's immutable flag, which no one may remove it past; false where the
// file system keeps no such flag or the process may not set it.
bool immutable_set(const std::string& path, bool on) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    int flags = 0;
    bool done = fd >= 0 && ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    flags = on ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
    done = done && ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    if (fd >= 0) close(fd);
    return done;
}

// A ROM file of the earlier folder that cannot be removed (here an immutable one) is said in
// a line and kept there, with the folder and the new folder's note, the user's file moved
// across all the same; the next start, the file free again, clears both.
TEST_F(RomSetTest, AFileThatCouldNotBeRemovedIsRemovedAtTheNextStart) {
    const std::string out = dir + "/out", earlier = dir + "/out.new.0123456789abcdef";
    const std::string stuck = earlier + "/kv1data.8k";
    earlier_set_write(earlier);
    ASSERT_TRUE(std::filesystem::create_directory(out));
    ASSERT_TRUE(file_write(out + "/.out.new.0123456789abcdef", {}));
    if (!immutable_set(stuck, true)) GTEST_SKIP() << "no immutable files here (root on a file system that keeps them)";
    const std::string said = stderr_of([&] { rom_install_leftovers_clear(out.c_str()); });
    const std::vector<std::string> stayed = folder_names(earlier);
    EXPECT_TRUE(immutable_set(stuck, false));
    EXPECT_EQ(said, "ROM setup: cannot remove " + std::string(std::filesystem::canonical(dir)) +
                        "/out.new.0123456789abcdef/kv1data.8k: " + strerror(EPERM) + "\n");
    EXPECT_EQ(stayed, std::vector<std::string>{"kv1data.8k"});
    EXPECT_EQ(folder_names(out), std::vector<std::string>({".out.new.0123456789abcdef", "notes.txt"}));

    EXPECT_EQ(stderr_of([&] { rom_install_leftovers_clear(out.c_str()); }), "");
    EXPECT_EQ(folder_names(out), std::vector<std::string>{"notes.txt"});
    EXPECT_EQ(leftovers(), std::vector<std::string>{});
}

// What `run` says on stderr while the case holds the turn of the copies replacing out/ (the
// lock on its folder): once it says it waits, `on_wait` is done (by default a quit signal
// comes: run_flag cleared), and the turn is given up when it answers true.
std::string said_waiting_for_the_turn(const std::string& folder, const std::function<void()>& run,
                                      const std::function<bool()>& on_wait = [] {
                                          run_flag = 0;
                                          return false;
                                      }) {
    int held = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    EXPECT_EQ(flock(held, LOCK_EX), 0);
    int ends[2];
    EXPECT_EQ(pipe(ends), 0);
    fflush(stderr);
    const int saved = dup(STDERR_FILENO);
    dup2(ends[1], STDERR_FILENO);
    close(ends[1]);
    std::string said;
    std::thread reader([&] {
        char c;
        bool waited = false;
        while (read(ends[0], &c, 1) == 1) {
            said += c;
            if (c != '\n' || waited || said.find(" waiting for ") == std::string::npos) continue;
            waited = true;
            if (on_wait()) flock(held, LOCK_UN);
        }
    });
    run();
    fflush(stderr);
    dup2(saved, STDERR_FILENO);
    close(saved);
    reader.join();
    close(ends[0]);
    close(held);
    run_flag = 1;
    return said;
}

// While another program has its turn, a copy waits, saying so once, and a quit signal ends
// the wait, as does the wait's bound where the turn is held for good (anything that may
// read the folder can hold it): the install stops with its line, having touched nothing,
// and the clearing of leftovers leaves a killed run's fresh folder for a later start.
TEST_F(RomSetTest, AQuitOrTheBoundEndsTheWaitWhileAnotherProgramHasItsTurn) {
    const std::string out = dir + "/out", fresh = dir + "/out.new.0123456789abcdef";
    earlier_set_write(out);
    ASSERT_TRUE(std::filesystem::create_directory(fresh));
    ASSERT_TRUE(file_write(fresh + "/.out.new.0123456789abcdef", {}));
    ASSERT_TRUE(file_write(dir + "/skyvolta.zip", zip_build(small_members(0x10), 0)));
    const auto before = folder_state(out);
    const std::string waiting = "ROM setup: waiting for another program to finish with ";
    const int files_before = open_file_count();

    for (bool quit : {true, false}) {
        SCOPED_TRACE(quit ? "a quit signal" : "the turn held for good");
        user_folder_turn_wait = quit ? turn_wait_kept : 0.2;
        const std::function<bool()> on_wait = [quit] {
            if (quit) run_flag = 0;
            return false;
        };
        const auto gave_up = [quit](const std::string& path) {
            return quit ? std::string() : "ROM setup: gave up waiting for " + path + " after 0.2 s\n";
        };
        std::string err;
        user_folder_turn_waited = 0;  // a start afresh
        EXPECT_EQ(said_waiting_for_the_turn(
                      dir,
                      [&] {
                          const std::string old = std::filesystem::current_path();
                          std::filesystem::current_path(dir);
                          char buf[512] = "";
                          testing::internal::CaptureStdout();
                          EXPECT_FALSE(find_rom_zip("out", nullptr, buf, sizeof buf));
                          testing::internal::GetCapturedStdout();
                          std::filesystem::current_path(old);
                          err = buf;
                      },
                      on_wait),
                  waiting + "out\n" + gave_up("out") + "ROM setup: unpacking skyvolta.zip stopped\n");
        EXPECT_EQ(err, "unpacking skyvolta.zip stopped");

        user_folder_turn_waited = 0;
        EXPECT_EQ(said_waiting_for_the_turn(dir, [&] { rom_install_leftovers_clear(out.c_str()); }, on_wait),
                  waiting + out + "\n" + gave_up(out));

        // The folders' door tells the two ends of the wait apart by errno.
        user_folder_turn_waited = 0;
        int error = 0;
        const std::string door_said = said_waiting_for_the_turn(
            dir,
            [&] {
                user_folder_swap swap;
                EXPECT_FALSE(user_folder_fresh_make(&swap, out.c_str(), [](const char*) { return false; }, "[T]"));
                error = errno;
            },
            on_wait);
        EXPECT_EQ(door_said.rfind("[T] waiting for another program to finish with ", 0), 0u) << door_said;
        EXPECT_EQ(error, quit ? EINTR : EAGAIN);
        EXPECT_EQ(open_file_count(), files_before);
        EXPECT_EQ(folder_state(out), before);
        EXPECT_EQ(leftovers(), std::vector<std::string>{"out.new.0123456789abcdef"});
    }
}

// A start waits for its turns once: where another program holds the turn for good, the
// clearing of leftovers waits to the bound and says so, and the install that follows in the
// same start gives up at once, unsaid but for its own line, touching nothing, as does a
// start that has waited exactly its bound. A wait that ends in the turn counts towards the
// start's bound too.
TEST_F(RomSetTest, AStartWaitsForItsTurnsOnceInAll) {
    const std::string out = dir + "/out";
    earlier_set_write(out);
    ASSERT_TRUE(file_write(dir + "/skyvolta.zip", zip_build(small_members(0x10), 0)));
    const auto before = folder_state(out);
    user_folder_turn_wait = 0.3;
    char err[512] = "";
    const std::string said = said_waiting_for_the_turn(
        dir,
        [&] {
            const std::string old = std::filesystem::current_path();
            std::filesystem::current_path(dir);
            rom_install_leftovers_clear("out");
            testing::internal::CaptureStdout();
            EXPECT_FALSE(find_rom_zip("out", nullptr, err, sizeof err));
            testing::internal::GetCapturedStdout();
            std::filesystem::current_path(old);
        },
        [] { return false; });
    EXPECT_EQ(said, "ROM setup: waiting for another program to finish with out\n"
                    "ROM setup: gave up waiting for out after 0.3 s\n"
                    "ROM setup: unpacking skyvolta.zip stopped\n");
    EXPECT_STREQ(err, "unpacking skyvolta.zip stopped");
    EXPECT_EQ(folder_state(out), before);
    EXPECT_EQ(leftovers(), std::vector<std::string>{});

    // A start that has waited its bound to the last, exactly, has no wait left to say.
    user_folder_turn_waited = user_folder_turn_wait;
    EXPECT_EQ(said_waiting_for_the_turn(dir, [&] { rom_install_leftovers_clear(out.c_str()); }, [] { return false; }),
              "");
    EXPECT_EQ(folder_state(out), before);

    user_folder_turn_waited = 0;  // the next start, whose turn comes
    user_folder_turn_wait = turn_wait_kept;
    EXPECT_EQ(said_waiting_for_the_turn(dir, [&] { rom_install_leftovers_clear(out.c_str()); }, [] { return true; }),
              "ROM setup: waiting for another program to finish with " + out + "\n");
    EXPECT_GT(user_folder_turn_waited, 0);
}

// A copy that waited for its turn judges out/ as it finds it then: another copy that made
// out/ meanwhile (here with a file of the user's in it) is followed, and the new set takes
// that folder's place, the file with it. The folder named bare, from the folder holding it.
TEST_F(RomSetTest, AFolderMadeWhileACopyWaitsIsReplacedWhole) {
    const std::string out = dir + "/out";
    ASSERT_TRUE(file_write(dir + "/skyvolta.zip", zip_build(small_members(0x10), 0)));
    const std::string old = std::filesystem::current_path();
    std::filesystem::current_path(dir);
    char err[512] = "";
    const std::string said = said_waiting_for_the_turn(
        dir, [&] { EXPECT_TRUE(unpack_rom_zip("skyvolta.zip", "out", err, sizeof err)) << err; },
        [&] {
            earlier_set_write(out);
            return true;
        });
    std::filesystem::current_path(old);
    EXPECT_EQ(said, "ROM setup: waiting for another program to finish with out\n");
    EXPECT_TRUE(rom_set_complete(out.c_str()));
    EXPECT_EQ(file_read(out + "/notes.txt"), std::vector<uint8_t>({'m', 'i', 'n', 'e'}));
    EXPECT_EQ(leftovers(), std::vector<std::string>{});
}

// A good install puts the whole new set in the folder's place, every earlier ROM file gone,
// and keeps what the user put there that is no ROM file (a file, a folder, names only like
// a member's temporary "<name>.part.<16 hex digits>"), with the folder's permissions. What the installer may have
// left there itself (a member's temporary) goes, and a link under a table name goes without
// touching what it leads to. A folder reached through a link is replaced where the link
// leads, and the link stays.
TEST_F(RomSetTest, AGoodInstallReplacesTheWholeSetAndKeepsTheUsersFiles) {
    const std::string out = dir + "/out", outside = dir + "/outside";
    const std::vector<std::string> users_names = {
        "kv2ver-a.1.part", "kv1cg1.10d.tail.0123456789abcdef", "kv1cg1.10d.part-0123456789abcdef",
        "kv1cg1.10d.part.0123456789abcdeF", "kv1cg1.10d.part.0123456789abcde", "kv1cg1.10d.part.0123456789abcdef0",
        "kv1cg1.10.part.0123456789abcdef"};
    for (bool linked : {false, true}) {
        SCOPED_TRACE(linked ? "out/ a link to a folder" : "out/ a folder");
        const std::string folder = linked ? dir + "/elsewhere" : out;
        earlier_set_write(folder);
        if (linked) {
            ASSERT_EQ(symlink("elsewhere", out.c_str()), 0);
        }
        ASSERT_TRUE(std::filesystem::create_directory(folder + "/saves"));
        ASSERT_TRUE(file_write(folder + "/saves/slot1", {1}));
        for (const std::string& name : users_names) ASSERT_TRUE(file_write(folder + "/" + name, {2}));
        ASSERT_TRUE(file_write(folder + "/kv1cg0.12b.part.0123456789abcdef", {3}));
        ASSERT_TRUE(file_write(outside, {4}));
        ASSERT_EQ(remove((folder + "/kv1data.8k").c_str()), 0);
        ASSERT_EQ(symlink(outside.c_str(), (folder + "/kv1data.8k").c_str()), 0);
        ASSERT_EQ(chmod(folder.c_str(), 0750), 0);

        const std::vector<zip_member> m = small_members(0x10);
        std::string err;
        const int files_before = open_file_count();
        ASSERT_TRUE(unpack(zip_build(m, 0), &err)) << err;
        EXPECT_EQ(open_file_count(), files_before);
        for (const zip_member& x : m) EXPECT_EQ(file_read(folder + "/" + x.name), x.data) << x.name;
        std::vector<std::string> expected = {"notes.txt", "saves"};
        expected.insert(expected.end(), users_names.begin(), users_names.end());
        for (const rom_entry& e : rom_table) expected.push_back(e.name);
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(folder_names(folder), expected);
        EXPECT_EQ(file_read(folder + "/notes.txt"), std::vector<uint8_t>({'m', 'i', 'n', 'e'}));
        EXPECT_EQ(file_read(folder + "/saves/slot1"), std::vector<uint8_t>({1}));
        for (const std::string& name : users_names) EXPECT_EQ(file_read(folder + "/" + name), std::vector<uint8_t>({2}));
        EXPECT_EQ(file_read(outside), std::vector<uint8_t>({4}));
        struct stat st;
        ASSERT_EQ(lstat(folder.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0750u);
        ASSERT_EQ(lstat(out.c_str(), &st), 0);
        EXPECT_EQ(S_ISLNK(st.st_mode), linked);
        std::vector<std::string> scratch = {"out", "outside", "skyvolta.zip"};
        if (linked) scratch.insert(scratch.begin(), "elsewhere");
        EXPECT_EQ(folder_names(dir), scratch);
        temp_dir_remove(folder);
        remove(out.c_str());
    }
}

// What a killed install leaves, cleared at the next start: a fresh folder that holds its
// own note and nothing else but ROM files and a member's temporary goes; an earlier folder
// whose note the new set's folder holds has its user's names moved across and goes, with
// the note; a note whose folder is gone goes. A folder the program cannot prove its own (no
// note of its own, a file of the user's or a folder in it) stays as it was, and the start
// says so in a line; a name that is not a leftover's (another name) stays unsaid.
TEST_F(RomSetTest, WhatAKilledInstallLeftIsClearedAtTheNextStart) {
    const std::string out = dir + "/out", fresh = dir + "/out.new.0123456789abcdef";
    const std::string note = out + "/.out.new.0123456789abcdef";
    small_members(0);
    auto roms_write = [](const std::string& folder, std::initializer_list<int> entries) {
        ASSERT_TRUE(std::filesystem::create_directories(folder));
        for (int e : entries) ASSERT_TRUE(file_write(folder + "/" + rom_table[e].name, std::vector<uint8_t>(16 + size_t(e), 9)));
    };
    // ROM files in a folder beside out/ with the folder's own note, as the program makes it.
    auto marked_write = [&](const std::string& name, std::initializer_list<int> entries) {
        roms_write(dir + "/" + name, entries);
        ASSERT_TRUE(file_write(dir + "/" + name + "/." + name, {}));
    };
    const std::vector<std::string> out_alone = {"kv1data.8k", "notes.txt"};
    const std::string real_fresh = std::string(std::filesystem::canonical(dir)) + "/out.new.0123456789abcdef";
    const char* const no_note = "it holds no note of this program's";
    const char* const not_roms = "it holds files that are not ROM files";
    const struct {
        const char* what;
        std::function<void()> prepare;
        bool fresh_stays;                     // the folder beside out/ stays as it was
        std::vector<std::string> out_names;   // out/ afterwards, sorted
        const char* left = nullptr;           // why the folder was left alone, said in a line
    } rows[] = {
        {"a fresh folder of ROM files, a temporary and its note",
         [&] {
             marked_write("out.new.0123456789abcdef", {0, 1, 2});
             ASSERT_TRUE(file_write(fresh + "/kv2ver-a.3.part.00000000000000ff", {1}));
             ASSERT_EQ(symlink("../notes.txt", (fresh + "/kv2ver-a.4").c_str()), 0);
         },
         false, out_alone},
        {"a fresh folder of nothing but its note", [&] { marked_write("out.new.0123456789abcdef", {}); }, false,
         out_alone},
        {"a fresh folder of ROM files without its note", [&] { roms_write(fresh, {0, 1, 2}); }, true, out_alone,
         no_note},
        {"an empty fresh folder", [&] { roms_write(fresh, {}); }, true, out_alone, no_note},
        {"a fresh folder whose note is a folder", [&] {
             roms_write(fresh, {0});
             ASSERT_TRUE(std::filesystem::create_directory(fresh + "/.out.new.0123456789abcdef"));
         }, true, out_alone, no_note},
        {"a fresh folder with a file of the user's", [&] {
             marked_write("out.new.0123456789abcdef", {0});
             ASSERT_TRUE(file_write(fresh + "/mine.txt", {1}));
         }, true, out_alone, not_roms},
        {"a fresh folder with a folder under a ROM name", [&] {
             marked_write("out.new.0123456789abcdef", {0});
             ASSERT_TRUE(std::filesystem::create_directory(fresh + "/kv2ver-a.2"));
         }, true, out_alone, not_roms},
        {"another folder's note beside its own", [&] {
             marked_write("out.new.0123456789abcdef", {0});
             ASSERT_TRUE(file_write(fresh + "/.out.new.00000000000000ff", {}));
         }, true, out_alone, not_roms},
        {"upper-case digits", [&] { marked_write("out.new.0123456789ABCDEF", {0}); }, true, out_alone},
        {"fifteen digits", [&] { marked_write("out.new.0123456789abcde", {0}); }, true, out_alone},
        {"another folder's leftover", [&] { marked_write("other.new.0123456789abcdef", {0}); }, true, out_alone},
        {"an earlier folder with its note in out/",
         [&] {
             roms_write(fresh, {0, 25});
             ASSERT_TRUE(file_write(fresh + "/diary.txt", {1}));
             ASSERT_TRUE(std::filesystem::create_directory(fresh + "/saves"));
             ASSERT_TRUE(file_write(note, {}));
         },
         false, {"diary.txt", "kv1data.8k", "notes.txt", "saves"}},
        {"a note whose folder is gone", [&] { ASSERT_TRUE(file_write(note, {})); }, false, out_alone},
        {"a name like a note's, not the program's", [&] {
             marked_write("out.old.0123456789abcdef", {0});
             ASSERT_TRUE(file_write(out + "/.out.old.0123456789abcdef", {}));
         }, true, {".out.old.0123456789abcdef", "kv1data.8k", "notes.txt"}},
        {"a file of the user's named with a dot after a folder beside", [&] {
             roms_write(dir + "/saves", {0});
             ASSERT_TRUE(file_write(out + "/.saves", {}));
         }, true, {".saves", "kv1data.8k", "notes.txt"}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        roms_write(out, {25});
        ASSERT_TRUE(file_write(out + "/notes.txt", {7}));
        const auto out_kv1data = file_read(out + "/kv1data.8k");
        r.prepare();
        std::vector<std::string> beside;
        std::map<std::string, std::map<std::string, std::string>> states;
        for (const std::string& name : folder_names(dir)) {
            if (name == "out") continue;
            beside.push_back(name);
            states[name] = folder_state(dir + "/" + name);
        }
        const int files_before = open_file_count();
        testing::internal::CaptureStderr();
        rom_install_leftovers_clear(out.c_str());
        EXPECT_EQ(testing::internal::GetCapturedStderr(),
                  r.left ? "ROM setup: left " + real_fresh + " alone: " + r.left + "\n" : std::string());
        EXPECT_EQ(open_file_count(), files_before);
        EXPECT_EQ(folder_names(out), r.out_names);
        EXPECT_EQ(file_read(out + "/kv1data.8k"), out_kv1data);
        EXPECT_EQ(file_read(out + "/notes.txt"), std::vector<uint8_t>({7}));
        for (const std::string& name : beside) {
            SCOPED_TRACE(name);
            const std::map<std::string, std::string> gone;
            EXPECT_EQ(folder_state(dir + "/" + name), r.fresh_stays ? states[name] : gone);
            temp_dir_remove(dir + "/" + name);
        }
        temp_dir_remove(out);
    }
}

// A start's clearing of out/'s leftovers leaves everything in `dir` as it was, no file
// open, and says in one line that it left `left` (a name in dir) alone and why; then dir is
// emptied for the next row.
void expect_left_alone(const std::string& dir, const std::string& out, const std::string& left, const char* why) {
    const std::string real = std::filesystem::canonical(dir);
    const auto before = folder_state(dir);
    const int files_before = open_file_count();
    EXPECT_EQ(stderr_of([&] { rom_install_leftovers_clear(out.c_str()); }),
              "ROM setup: left " + real + "/" + left + " alone: " + why + "\n");
    EXPECT_EQ(open_file_count(), files_before);
    EXPECT_EQ(folder_state(dir), before);
    for (const std::string& n : folder_names(dir)) temp_dir_remove(dir + "/" + n);
}

// Nothing a killed install left is reached through a link, nor cleared where it is not
// surely the program's: a link named like the install's fresh folder, leading to a folder of
// the user's (ROM files, the user's notes.txt), stays with what it leads to, whether out/
// holds a note of its name or the folder it leads to does; so do a note in out/ that is a
// link and a file at a fresh folder's name. The start says in one line what it left alone.
TEST_F(RomSetTest, NothingAKilledInstallLeftIsReachedThroughALink) {
    const std::string out = dir + "/out", name = "out.new.0123456789abcdef", mine = dir + "/mine";
    const struct {
        const char* what;
        std::function<void()> prepare;
        std::string left;  // what was left alone, in the scratch folder
        const char* why;
    } rows[] = {
        {"a link to the user's folder, its note in out/",
         [&] {
             ASSERT_EQ(symlink(mine.c_str(), (dir + "/" + name).c_str()), 0);
             ASSERT_TRUE(file_write(out + "/." + name, {}));
         },
         name, "it is a link"},
        {"a link to the user's folder holding the note",
         [&] {
             ASSERT_EQ(symlink("mine", (dir + "/" + name).c_str()), 0);
             ASSERT_TRUE(file_write(mine + "/." + name, {}));
         },
         name, "it is a link"},
        {"a note in out/ that is a link, the folder it names the user's",
         [&] {
             ASSERT_EQ(rename(mine.c_str(), (dir + "/" + name).c_str()), 0);
             ASSERT_TRUE(file_write(dir + "/note", {}));
             ASSERT_EQ(symlink("../note", (out + "/." + name).c_str()), 0);
         },
         "out/." + name, "it is a link"},
        {"a file at the fresh folder's name, its note in out/",
         [&] {
             ASSERT_TRUE(file_write(dir + "/" + name, {1}));
             ASSERT_TRUE(file_write(out + "/." + name, {}));
         },
         name, "it is not a folder"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        earlier_set_write(out);
        earlier_set_write(mine);
        r.prepare();
        expect_left_alone(dir, out, r.left, r.why);
    }
}

// The names in the case's folder while a chunk of the set is written: the fresh folder's.
std::vector<std::string> names_while_filled;

// A ROM folder of any legal name takes the new set: where its name is too long to take a
// fresh folder's ending (".new." and 16 digits) with the note's dot (from 234 characters
// on), the fresh folder has a short name of the program's own, "skyvolta.new.<16 hex
// digits>", which the install clears as it clears the long one. A start clears a killed
// install's fresh folder of the folder's own form only: one of the other form, which no
// install of that folder makes, stays, unsaid.
TEST_F(RomSetTest, AFolderOfAnyLegalNameTakesTheNewSet) {
    rom_unpack_chunk_done = [](int) {
        for (const std::string& name : folder_names(hook_dir))
            if (name.find(".new.") != std::string::npos) names_while_filled.push_back(name);
    };
    const std::vector<zip_member> m = small_members(0x10);
    const std::vector<uint8_t> zip = zip_build(m, 0);
    const std::string digits = "0123456789abcdef";
    const struct {
        size_t length;
        bool own;  // the fresh folder's name the program's own
    } rows[] = {{233, false}, {234, true}, {255, true}};
    for (const auto& r : rows) {
        const std::string name(r.length, 'o'), target = dir + "/" + name;
        SCOPED_TRACE(r.length);
        earlier_set_write(target);
        names_while_filled.clear();
        char err[512] = "";
        ASSERT_TRUE(file_write(dir + "/skyvolta.zip", zip));
        ASSERT_TRUE(unpack_rom_zip((dir + "/skyvolta.zip").c_str(), target.c_str(), err, sizeof err)) << err;
        ASSERT_FALSE(names_while_filled.empty());
        const std::regex fresh((r.own ? std::string("skyvolta") : name) + R"(\.new\.[0-9a-f]{16})");
        for (const std::string& n : names_while_filled) EXPECT_TRUE(std::regex_match(n, fresh)) << n;
        for (const zip_member& x : m) EXPECT_EQ(file_read(target + "/" + x.name), x.data) << x.name;
        EXPECT_EQ(file_read(target + "/notes.txt"), std::vector<uint8_t>({'m', 'i', 'n', 'e'}));
        EXPECT_EQ(folder_names(target).size(), size_t(ROM_COUNT) + 1);
        EXPECT_EQ(folder_names(dir), std::vector<std::string>({name, "skyvolta.zip"}));

        // A killed install's fresh folders of both forms, where the name is a legal one.
        const std::string own = "skyvolta.new." + digits, long_form = name + ".new." + digits;
        const std::string cleared = r.own ? own : long_form, other = r.own ? long_form : own;
        for (const std::string& f : {cleared, other}) {
            if (f.size() > 255) continue;
            ASSERT_TRUE(std::filesystem::create_directory(dir + "/" + f));
            ASSERT_TRUE(file_write(dir + "/" + f + "/kv1data.8k", m[25].data));
            if (f.size() < 255) {
                ASSERT_TRUE(file_write(dir + "/" + f + "/." + f, {}));
            }
        }
        EXPECT_EQ(stderr_of([&] { rom_install_leftovers_clear(target.c_str()); }), "");
        std::vector<std::string> left = {name, "skyvolta.zip"};
        if (other.size() <= 255) left.push_back(other);
        std::sort(left.begin(), left.end());
        EXPECT_EQ(folder_names(dir), left);
        for (const std::string& n : folder_names(dir)) temp_dir_remove(dir + "/" + n);
    }
}

// A folder beside out/ that is another user's is not the program's to clear, however it
// looks: a fresh folder with its note and ROM files, an earlier folder whose note out/
// holds; nor is a fresh folder whose note is another user's, nor the folder a note in out/
// names when the note is another user's. Each stays, said in a line.
TEST_F(RomSetTest, AnotherUsersLeftoverIsLeftAlone) {
    if (geteuid() != 0) GTEST_SKIP() << "giving a folder to another user needs root";
    constexpr uid_t OTHER = 65534;
    const std::string out = dir + "/out", name = "out.new.0123456789abcdef", fresh = dir + "/" + name;
    auto fresh_write = [&](bool noted) {
        small_members(0);
        ASSERT_TRUE(std::filesystem::create_directory(fresh));
        ASSERT_TRUE(file_write(fresh + "/kv1data.8k", std::vector<uint8_t>(16 + 25, 9)));
        if (noted) {
            ASSERT_TRUE(file_write(fresh + "/." + name, {}));
        }
    };
    const struct {
        const char* what;
        std::function<void()> prepare;
        std::string left;
        const char* why;
    } rows[] = {
        {"a fresh folder of another user's",
         [&] {
             fresh_write(true);
             ASSERT_EQ(chown(fresh.c_str(), OTHER, OTHER), 0);
         },
         name, "it belongs to another user"},
        {"an earlier folder of another user's, its note in out/",
         [&] {
             fresh_write(false);
             ASSERT_TRUE(file_write(fresh + "/diary.txt", {1}));
             ASSERT_EQ(chown(fresh.c_str(), OTHER, OTHER), 0);
             ASSERT_TRUE(file_write(out + "/." + name, {}));
         },
         name, "it belongs to another user"},
        {"a fresh folder whose note is another user's",
         [&] {
             fresh_write(true);
             ASSERT_EQ(chown((fresh + "/." + name).c_str(), OTHER, OTHER), 0);
         },
         name, "it holds no note of this program's"},
        {"a note in out/ of another user's",
         [&] {
             fresh_write(false);
             ASSERT_TRUE(file_write(out + "/." + name, {}));
             ASSERT_EQ(chown((out + "/." + name).c_str(), OTHER, OTHER), 0);
         },
         "out/." + name, "it belongs to another user"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        earlier_set_write(out);
        r.prepare();
        expect_left_alone(dir, out, r.left, r.why);
    }
}

// Where out/ bars its owner from writing (mode 555, as for a user who is not root), the new
// set goes in all the same: the fresh folder stays open to its owner while it is filled,
// and takes out/'s mode, every bit of it (set-group-ID, sticky), once whole, the user's
// file moved in. A refused install leaves out/ as it was and nothing beside it. What a
// killed install left in such a folder is cleared at the next start: an earlier folder
// that kept the mode (its note in the new folder) has its names moved across, the new
// folder then taking its mode, and a fresh folder that took the mode (as an earlier version
// gave it at once) goes. Where no folder was there, the new one is 0755 less the umask, with
// the set-group-ID bit a folder made there takes from the folder holding it.
mode_t fill_mode;  // the fresh folder's while it was filled

TEST_F(RomSetTest, AFolderItsOwnerCannotWriteTakesTheNewSetWithEveryModeBit) {
    rom_unpack_chunk_done = [](int) {
        for (const std::string& name : folder_names(hook_dir)) {
            struct stat st;
            if (name.rfind("out.new.", 0) == 0 && lstat((hook_dir + "/" + name).c_str(), &st) == 0)
                fill_mode = st.st_mode & 07777;
        }
    };
    const std::string out = dir + "/out", name = "out.new.0123456789abcdef", beside = dir + "/" + name;
    const std::vector<zip_member> m = small_members(0x10);
    const std::vector<uint8_t> zip = zip_build(m, 0);
    auto mode_of = [](const std::string& path) {
        struct stat st;
        return lstat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0u;
    };
    auto new_set_expect = [&](mode_t mode) {
        for (const zip_member& x : m) EXPECT_EQ(file_read(out + "/" + x.name), x.data) << x.name;
        EXPECT_EQ(file_read(out + "/notes.txt"), std::vector<uint8_t>({'m', 'i', 'n', 'e'}));
        EXPECT_EQ(folder_names(out).size(), size_t(ROM_COUNT) + 1);
        EXPECT_EQ(mode_of(out), mode);
        EXPECT_EQ(leftovers(), std::vector<std::string>{});
    };
    for (const mode_t mode : {0555u, 02555u, 01755u, 03750u}) {
        SCOPED_TRACE(mode);
        earlier_set_write(out);
        ASSERT_EQ(chmod(out.c_str(), mode), 0);
        const auto before = folder_state(out);
        std::string err;
        {
            permissions_enforced checks;
            EXPECT_FALSE(unpack(zip_build({}, 0), &err));
        }
        EXPECT_EQ(folder_state(out), before);
        EXPECT_EQ(leftovers(), std::vector<std::string>{});
        fill_mode = 0;
        {
            permissions_enforced checks;
            EXPECT_TRUE(unpack(zip, &err)) << err;
        }
        EXPECT_EQ(fill_mode, mode | S_IRWXU);
        new_set_expect(mode);
        temp_dir_remove(out);

        // Killed after the exchange: out/ the new set, open to its owner, with the note.
        earlier_set_write(beside);
        ASSERT_EQ(chmod(beside.c_str(), mode), 0);
        ASSERT_TRUE(std::filesystem::create_directory(out));
        for (const zip_member& x : m) ASSERT_TRUE(file_write(out + "/" + x.name, x.data));
        ASSERT_TRUE(file_write(out + "/." + name, {}));
        {
            permissions_enforced checks;
            EXPECT_EQ(stderr_of([&] { rom_install_leftovers_clear(out.c_str()); }), "");
        }
        new_set_expect(mode);

        // Killed with a fresh folder that took the mode.
        ASSERT_TRUE(std::filesystem::create_directory(beside));
        ASSERT_TRUE(file_write(beside + "/kv1data.8k", m[25].data));
        ASSERT_TRUE(file_write(beside + "/." + name, {}));
        ASSERT_EQ(chmod(beside.c_str(), mode), 0);
        {
            permissions_enforced checks;
            EXPECT_EQ(stderr_of([&] { rom_install_leftovers_clear(out.c_str()); }), "");
        }
        EXPECT_EQ(leftovers(), std::vector<std::string>{});
        temp_dir_remove(out);
    }

    // In a folder whose set-group-ID bit new folders take, with a umask of 027.
    ASSERT_EQ(chmod(dir.c_str(), 02700), 0);
    const mode_t umask_kept = umask(027);
    std::string err;
    fill_mode = 0;
    EXPECT_TRUE(unpack(zip, &err)) << err;
    umask(umask_kept);
    EXPECT_EQ(fill_mode, 02750u);
    EXPECT_EQ(mode_of(out), 02750u);
}

// The folder the program runs in, or one holding it, is never put aside for a new set: the
// program would go on in a folder no longer where it was.
TEST_F(RomSetTest, TheWorkingFolderIsNeverReplaced) {
    const std::string out = dir + "/out";
    earlier_set_write(out);
    ASSERT_TRUE(file_write(dir + "/skyvolta.zip", zip_build(small_members(0x10), 0)));
    const auto before = folder_state(dir);
    const std::string old = std::filesystem::current_path();
    std::filesystem::current_path(out);
    for (const std::string& target : {std::string("."), std::string("./"), out, dir, std::string("/")}) {
        SCOPED_TRACE(target);
        char err[512] = "";
        testing::internal::CaptureStderr();
        EXPECT_FALSE(unpack_rom_zip((dir + "/skyvolta.zip").c_str(), target.c_str(), err, sizeof err));
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "ROM setup: " + target + " holds the working folder\n");
        EXPECT_EQ(std::string(err), target + " holds the working folder");
    }
    std::filesystem::current_path(old);
    EXPECT_EQ(folder_state(dir), before);
}

// The files of the set are synced in the fresh folder, the fresh folder before it is put in
// place, the folder holding it after, and the new folder once the user's files have moved
// in: a power cut at any moment finds the earlier set or the whole new one.
std::vector<std::string> synced_paths;

TEST_F(RomSetTest, TheSetAndItsFoldersAreSyncedInTurn) {
    const std::string out = dir + "/out";
    earlier_set_write(out);
    synced_paths.clear();
    user_file_sync = [](int fd) {
        char link[64], path[4096];
        snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
        ssize_t n = readlink(link, path, sizeof path - 1);
        synced_paths.push_back(n > 0 ? std::string(path, size_t(n)) : "?");
        return fsync(fd);
    };
    std::string err;
    ASSERT_TRUE(unpack(zip_build(small_members(0x10), 0), &err)) << err;
    const std::string real = std::filesystem::canonical(dir);
    ASSERT_GE(synced_paths.size(), 3u);
    const size_t n = synced_paths.size();
    const std::regex fresh_folder(path_pattern(real) + R"(/out\.new\.[0-9a-f]{16})");
    EXPECT_TRUE(std::regex_match(synced_paths[n - 3], fresh_folder)) << synced_paths[n - 3];
    EXPECT_EQ(synced_paths[n - 2], real);
    EXPECT_EQ(synced_paths[n - 1], real + "/out");
    int members_in_fresh = 0;
    for (size_t i = 0; i + 3 < n; i++) members_in_fresh += synced_paths[i].rfind(synced_paths[n - 3] + "/", 0) == 0;
    EXPECT_GE(members_in_fresh, ROM_COUNT);
}

// A skyvolta.zip that is there but is no readable file (a folder, a FIFO) is named with
// the reason, at once, and passed over for the next place; with none left, the caller gets
// the first reason.
TEST_F(RomSetTest, AnArchiveThatIsNotAFileIsNamedAndPassedOver) {
    char err[256];
    std::string work = dir + "/work", base = dir + "/base";
    ASSERT_TRUE(std::filesystem::create_directories(work + "/roms"));
    ASSERT_TRUE(std::filesystem::create_directories(base + "/roms"));
    ASSERT_EQ(mkdir((work + "/skyvolta.zip").c_str(), 0755), 0);
    ASSERT_EQ(mkfifo((work + "/roms/skyvolta.zip").c_str(), 0644), 0);
    std::string old = std::filesystem::current_path();
    std::filesystem::current_path(work);
    // The alarm ends a search that waits on the FIFO. It also spans the unpack of the set,
    // which took over 20 s under the sanitizers on a loaded machine.
    alarm(120);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(find_rom_zip("extracted", base.c_str(), err, sizeof err));
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "ROM setup: skyvolta.zip is not a file\nROM setup: roms/skyvolta.zip is not a file\n");
    EXPECT_STREQ(err, "skyvolta.zip is not a file");

    ASSERT_TRUE(zip_write((base + "/roms/skyvolta.zip").c_str(), members(), 0));
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    EXPECT_TRUE(find_rom_zip("extracted", base.c_str(), err, sizeof err));
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Unpacking ROMs from " + base + "/roms/skyvolta.zip into extracted ...\nROMs unpacked.\n");
    alarm(0);
    EXPECT_TRUE(rom_set_complete("extracted"));
    std::filesystem::current_path(old);
}

// With standard input closed the archive's descriptor is 0, a descriptor like any other; so
// is the folder's whose lock a start takes to clear what a killed install left.
TEST_F(RomSetTest, AnArchiveOpensWithStandardInputClosed) {
    std::string zip = dir + "/skyvolta.zip";
    ASSERT_TRUE(zip_write(zip.c_str(), members(), 0));
    const std::string fresh = dir + "/a.new.0123456789abcdef";
    ASSERT_TRUE(std::filesystem::create_directory(fresh));
    ASSERT_TRUE(file_write(fresh + "/.a.new.0123456789abcdef", {}));
    ASSERT_TRUE(file_write(fresh + "/kv1data.8k", {1}));
    std::string old = std::filesystem::current_path();
    std::filesystem::current_path(dir);
    char unpack_err[256] = "", find_err[256] = "";
    int saved = dup(0);
    ASSERT_GE(saved, 0);
    testing::internal::CaptureStdout();  // their own descriptors taken first
    testing::internal::CaptureStderr();
    close(0);
    bool unpacked = unpack_rom_zip(zip.c_str(), (dir + "/a").c_str(), unpack_err, sizeof unpack_err);
    bool found = find_rom_zip((dir + "/b").c_str(), nullptr, find_err, sizeof find_err);
    rom_install_leftovers_clear((dir + "/a").c_str());
    dup2(saved, 0);
    close(saved);
    std::string said = testing::internal::GetCapturedStderr();
    testing::internal::GetCapturedStdout();
    std::filesystem::current_path(old);
    EXPECT_TRUE(unpacked) << unpack_err << " " << said;
    EXPECT_TRUE(found) << find_err << " " << said;
    EXPECT_TRUE(rom_set_complete((dir + "/b").c_str()));
    EXPECT_FALSE(std::filesystem::exists(fresh));
}

// Beside the program means in its folder or in its roms folder; an empty skyvolta.zip
// on the way is passed over, and no search leaves a file open.
TEST_F(RomSetTest, FindLooksBesideTheProgramToo) {
    char err[256];
    std::string work = dir + "/work", base = dir + "/base";
    ASSERT_TRUE(std::filesystem::create_directories(work));
    ASSERT_TRUE(std::filesystem::create_directories(base + "/roms"));
    std::string old = std::filesystem::current_path();
    std::filesystem::current_path(work);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    EXPECT_FALSE(find_rom_zip("extracted", base.c_str(), err, sizeof err));
    const std::string said = testing::internal::GetCapturedStderr(), printed = testing::internal::GetCapturedStdout();
    EXPECT_EQ(said, "ROM setup: no skyvolta.zip found\n");
    EXPECT_EQ(printed, "");
    EXPECT_STREQ(err, "no skyvolta.zip found");
    ASSERT_TRUE(file_write(work + "/skyvolta.zip", {}));
    for (const std::string& place : {base + "/skyvolta.zip", base + "/roms/skyvolta.zip"}) {
        SCOPED_TRACE(place);
        ASSERT_TRUE(zip_write(place.c_str(), members(), 0));
        const int files_before = open_file_count();
        EXPECT_TRUE(find_rom_zip("extracted", base.c_str(), err, sizeof err)) << err;
        EXPECT_EQ(open_file_count(), files_before);
        EXPECT_TRUE(rom_set_complete("extracted"));
        remove(place.c_str());
        temp_dir_remove(work + "/extracted");
    }
    std::filesystem::current_path(old);
}

// A skyvolta.zip that cannot be opened for a reason of the system's (here a link to
// itself) is named with that reason.
TEST_F(RomSetTest, AnArchiveThatCannotBeOpenedIsNamedWithTheReason) {
    char err[256];
    std::string work = dir + "/work";
    ASSERT_EQ(mkdir(work.c_str(), 0755), 0);
    ASSERT_EQ(symlink("skyvolta.zip", (work + "/skyvolta.zip").c_str()), 0);
    std::string old = std::filesystem::current_path();
    std::filesystem::current_path(work);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(find_rom_zip("extracted", nullptr, err, sizeof err));
    testing::internal::GetCapturedStderr();
    std::filesystem::current_path(old);
    EXPECT_EQ(std::string(err), std::string("cannot read skyvolta.zip: ") + strerror(ELOOP));
}

// Whole runs of the program in a scratch folder: extracted/ holds an earlier set, one file
// (kv1wavea.2l) short and every other file's last byte changed, with the user's notes.txt;
// skyvolta.zip beside it is the whole synthetic set.
class RomSetRun : public testing::Test {
protected:
    void SetUp() override {
        dir = temp_dir_make("rominstall");
        extracted = dir + "/extracted";
        ASSERT_TRUE(synth_rom_write_zip(synth_rom_shared(), (dir + "/skyvolta.zip").c_str()));
        earlier_set_make();
    }
    void TearDown() override { temp_dir_remove(dir); }

    // The scratch folder as a case starts it: skyvolta.zip and extracted/ with the earlier
    // set, nothing else.
    void earlier_set_make() {
        for (const std::string& name : folder_names(dir))
            if (name != "skyvolta.zip") temp_dir_remove(dir + "/" + name);
        ASSERT_TRUE(synth_rom_write_dir(synth_rom_shared(), extracted.c_str()));
        ASSERT_EQ(remove((extracted + "/kv1wavea.2l").c_str()), 0);
        for (int e = 0; e < ROM_COUNT; e++) {
            if (e == 26) continue;
            FILE* f = fopen((extracted + "/" + rom_table[e].name).c_str(), "r+b");
            ASSERT_TRUE(f);
            fseek(f, -1, SEEK_END);
            int last = fgetc(f);
            fseek(f, -1, SEEK_END);
            fputc(last ^ 0xFF, f);
            fclose(f);
        }
        ASSERT_TRUE(file_write(extracted + "/notes.txt", {'m', 'i', 'n', 'e'}));
        earlier = folder_state(extracted);
    }

    // The names in a folder with the file each names: a file written afresh under a name
    // shows here.
    static std::string names_and_files(const std::string& folder) {
        std::string seen;
        struct stat st;
        for (const std::string& name : folder_names(folder))
            if (lstat((folder + "/" + name).c_str(), &st) == 0) seen += name + ":" + std::to_string(st.st_ino) + " ";
        return seen;
    }

    // Starts the program and waits until its unpack is under way: its fresh folder beside
    // extracted/ holds `members` ROM files or more, or (an installer writing in place) a file
    // in extracted/ was replaced. The fresh folder's name ("-" for none), or "" when neither
    // showed before the program ended or within the limit.
    std::string start_and_see_unpack(pid_t* pid, const std::string& switches, const std::string& log, int members) {
        static const std::regex fresh_name(R"(extracted\.new\.[0-9a-f]{16})");
        const std::string files = names_and_files(extracted);
        *pid = program_start(dir, switches, "--screenshot", log);
        const double deadline = monotonic_seconds() + CHILD_RUN_LIMIT / 2;
        while (*pid > 0 && monotonic_seconds() < deadline) {
            std::string fresh;
            // Marked already: a kill before the note leaves an empty folder that is not
            // provably the program's, and stays.
            for (const std::string& name : folder_names(dir))
                if (std::regex_match(name, fresh_name) && file_size(dir + "/" + name + "/." + name) >= 0 &&
                    rom_files_in(dir + "/" + name) >= members)
                    fresh = name;
            if (fresh.empty() && names_and_files(extracted) != files) fresh = "-";
            if (!fresh.empty() || child_ended(*pid)) return fresh;
            usleep(500);
        }
        return "";
    }

    // The same, stopping the program (SIGSTOP) once its fresh folder holds a member.
    std::string start_and_stop_mid_unpack(pid_t* pid, const std::string& switches, const std::string& log) {
        const std::string fresh = start_and_see_unpack(pid, switches, log, 1);
        if (fresh.empty()) return "";
        kill(*pid, SIGSTOP);
        int status = 0;
        if (!child_wait(*pid, CHILD_FORK_LIMIT, &status, WUNTRACED) || !WIFSTOPPED(status)) return "";
        return fresh;
    }

    // The table files in a folder.
    static int rom_files_in(const std::string& folder) {
        int n = 0;
        for (const rom_entry& e : rom_table) n += file_size(folder + "/" + e.name) >= 0;
        return n;
    }

    // extracted/ holds the whole new set and the user's file, and nothing else; nothing of
    // the install is left beside it.
    void expect_new_set(const std::vector<std::string>& scratch) {
        std::vector<std::string> names = {"notes.txt"};
        for (const rom_entry& e : rom_table) {
            names.push_back(e.name);
            EXPECT_TRUE(file_read(extracted + "/" + e.name) == synth_rom_file(synth_rom_shared(), int(&e - rom_table)))
                << e.name;
        }
        std::sort(names.begin(), names.end());
        EXPECT_EQ(folder_names(extracted), names);
        EXPECT_EQ(file_read(extracted + "/notes.txt"), std::vector<uint8_t>({'m', 'i', 'n', 'e'}));
        EXPECT_EQ(folder_names(dir), scratch);
    }

    // The next start (ended after its ROM set) installs the whole set.
    void expect_next_start_installs() {
        std::string out;
        EXPECT_EQ(program_run(dir, "SKYVOLTA_TEST_QUIT='ROM set'", "--screenshot", &out), 1) << out;
        EXPECT_NE(out.find("ROMs unpacked.\n"), std::string::npos) << out;
        expect_new_set({"extracted", "run.log", "skyvolta.zip"});
    }

    std::string dir, extracted;
    std::map<std::string, std::string> earlier;
};

// SIGINT in the middle of the unpack: the run ends saying so, extracted/ is exactly as it
// was (the earlier set with the file short and the user's file), and no folder of the
// install is left. The next run installs the whole set.
TEST_F(RomSetRun, AQuitSignalMidUnpackLeavesTheEarlierSet) {
    pid_t pid;
    const std::string fresh = start_and_stop_mid_unpack(&pid, "", "run.log");
    ASSERT_NE(fresh, "") << file_text(dir + "/run.log");
    // Stopped with members written and others to come; extracted/ not yet touched.
    const int written = rom_files_in(dir + "/" + fresh);
    EXPECT_GT(written, 0);
    EXPECT_LT(written, ROM_COUNT);
    EXPECT_EQ(folder_state(extracted), earlier);
    kill(pid, SIGINT);
    kill(pid, SIGCONT);
    EXPECT_EQ(program_end_wait(pid, CHILD_RUN_LIMIT), 1);
    const std::string log = file_text(dir + "/run.log");
    expect_lines_in_order(log, {"Unpacking ROMs from skyvolta.zip into extracted ...\n",
                                "ROM setup: unpacking skyvolta.zip stopped\n",
                                "[RUN] stopped during start-up (ROM set)\n"});
    EXPECT_EQ(folder_state(extracted), earlier);
    EXPECT_EQ(folder_names(dir), std::vector<std::string>({"extracted", "run.log", "skyvolta.zip"}));

    expect_next_start_installs();
}

// SIGKILL in the middle of the unpack: extracted/ is exactly as it was. The fresh folder the
// killed run left is removed by the next start, also when that start finds no archive (and
// leaves extracted/ as it was again); the start after that installs the whole set.
TEST_F(RomSetRun, AKillMidUnpackLeavesTheEarlierSetAndTheNextStartClears) {
    pid_t pid;
    const std::string fresh = start_and_stop_mid_unpack(&pid, "", "run.log");
    ASSERT_NE(fresh, "") << file_text(dir + "/run.log");
    EXPECT_LT(rom_files_in(dir + "/" + fresh), ROM_COUNT);
    kill(pid, SIGKILL);
    EXPECT_EQ(program_end_wait(pid, CHILD_RUN_LIMIT), -1);
    EXPECT_EQ(folder_state(extracted), earlier);
    EXPECT_EQ(folder_names(dir), std::vector<std::string>({"extracted", fresh, "run.log", "skyvolta.zip"}));

    ASSERT_EQ(rename((dir + "/skyvolta.zip").c_str(), (dir + "/kept.zip").c_str()), 0);
    std::string out;
    EXPECT_EQ(program_run(dir, "SKYVOLTA_TEST_QUIT='ROM set'", "--screenshot", &out), 1) << out;
    EXPECT_NE(out.find("ROM setup: no skyvolta.zip found\n"), std::string::npos) << out;
    EXPECT_EQ(folder_state(extracted), earlier);
    EXPECT_EQ(folder_names(dir), std::vector<std::string>({"extracted", "kept.zip", "run.log"}));

    ASSERT_EQ(rename((dir + "/kept.zip").c_str(), (dir + "/skyvolta.zip").c_str()), 0);
    expect_next_start_installs();
}

// A kill or a quit signal at any moment of an install, spread over the time one takes from
// its fresh folder's making to the program's end: extracted/ then holds either the earlier
// set exactly as it was or the whole new one, never a mix. After a quit the user's file is
// in extracted/ and nothing of the install is left beside it; after a kill the next start
// finishes or clears what was left. Either way the next start ends with the whole set.
TEST_F(RomSetRun, AKillOrAQuitAtAnyMomentLeavesOneWholeSet) {
    pid_t pid;
    ASSERT_NE(start_and_see_unpack(&pid, "SKYVOLTA_TEST_QUIT='ROM set'", "run.log", 0), "");
    const double start = monotonic_seconds();
    EXPECT_EQ(program_end_wait(pid, CHILD_RUN_LIMIT), 1);
    const double install = monotonic_seconds() - start;
    constexpr int MOMENTS = 4;
    for (int k = 0; k < MOMENTS; k++) {
        const int signal = k % 2 ? SIGINT : SIGKILL;
        SCOPED_TRACE(std::string(signal == SIGKILL ? "SIGKILL" : "SIGINT") + " after " + std::to_string(k) + "/" +
                     std::to_string(MOMENTS) + " of an install");
        earlier_set_make();
        ASSERT_NE(start_and_see_unpack(&pid, "SKYVOLTA_TEST_QUIT='ROM set'", "run.log", 0), "");
        usleep(useconds_t(install * k / MOMENTS * 1e6));
        kill(pid, signal);
        EXPECT_NE(program_end_wait(pid, CHILD_RUN_LIMIT), -2);
        int new_files = 0;
        for (int e = 0; e < ROM_COUNT; e++)
            new_files += file_read(extracted + "/" + rom_table[e].name) == synth_rom_file(synth_rom_shared(), e);
        if (new_files == 0) {
            EXPECT_EQ(folder_state(extracted), earlier);
        } else {
            EXPECT_EQ(new_files, ROM_COUNT);
        }
        if (signal == SIGINT) {
            if (new_files) expect_new_set({"extracted", "run.log", "skyvolta.zip"});
            EXPECT_EQ(folder_names(dir), std::vector<std::string>({"extracted", "run.log", "skyvolta.zip"}));
        }
        std::string out;
        EXPECT_EQ(program_run(dir, "SKYVOLTA_TEST_QUIT='ROM set'", "--screenshot", &out), 1) << out;
        expect_new_set({"extracted", "run.log", "skyvolta.zip"});
    }
}

// Another program holding the lock of the folder that holds extracted/ for good (whoever may
// read the folder can): a start waits for its turn once, for the 10 s it is bounded by, says
// so once, and goes on without the new set, extracted/ as it was and nothing beside it.
TEST_F(RomSetRun, AStartWaitsTenSecondsOnceForATurnHeldForGood) {
    const int held = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_EQ(flock(held, LOCK_EX), 0);
    const double start = monotonic_seconds();
    std::string out;
    EXPECT_EQ(program_run(dir, "SKYVOLTA_TEST_QUIT='ROM set'", "--screenshot", &out), 1) << out;
    const double waited = monotonic_seconds() - start;
    close(held);
    const std::string waiting = "ROM setup: waiting for another program to finish with extracted\n";
    const std::string gave_up = "ROM setup: gave up waiting for extracted after 10 s\n";
    EXPECT_EQ(count_of(out, waiting), 1) << out;
    EXPECT_EQ(count_of(out, "gave up"), 1) << out;
    expect_lines_in_order(out, {waiting, gave_up, "ROM setup: unpacking skyvolta.zip stopped\n",
                                "[RUN] stopped during start-up (ROM set)\n"});
    EXPECT_GE(waited, 10);
    EXPECT_LT(waited, 20);
    EXPECT_EQ(folder_state(extracted), earlier);
    EXPECT_EQ(folder_names(dir), std::vector<std::string>({"extracted", "skyvolta.zip"}));
}

// Two copies started at once take turns: the second waits, saying so, while the first fills
// its fresh folder, instead of clearing that folder as a killed run's leftover; it then finds
// the whole set and unpacks nothing.
TEST_F(RomSetRun, TwoCopiesAtOnceTakeTurns) {
    pid_t first;
    const std::string fresh = start_and_stop_mid_unpack(&first, "SKYVOLTA_TEST_QUIT='ROM set'", "first.log");
    ASSERT_NE(fresh, "") << file_text(dir + "/first.log");
    const pid_t second = program_start(dir, "SKYVOLTA_TEST_QUIT='ROM set'", "--screenshot", "second.log");
    const std::string waiting = "ROM setup: waiting for another program to finish with extracted\n";
    bool waited = false;
    const double deadline = monotonic_seconds() + CHILD_RUN_LIMIT / 2;
    while (!waited && !child_ended(second) && monotonic_seconds() < deadline) {
        waited = file_text(dir + "/second.log").find(waiting) != std::string::npos;
        usleep(2000);
    }
    EXPECT_TRUE(waited) << file_text(dir + "/second.log");
    EXPECT_GT(rom_files_in(dir + "/" + fresh), 0);
    kill(first, SIGCONT);
    EXPECT_EQ(program_end_wait(first, CHILD_RUN_LIMIT), 1);
    EXPECT_EQ(program_end_wait(second, CHILD_RUN_LIMIT), 1);
    const std::string first_log = file_text(dir + "/first.log"), second_log = file_text(dir + "/second.log");
    EXPECT_NE(first_log.find("ROMs unpacked.\n"), std::string::npos) << first_log;
    EXPECT_EQ(second_log.find("Unpacking"), std::string::npos) << second_log;
    EXPECT_EQ(count_of(second_log, waiting), 1) << second_log;
    expect_new_set({"extracted", "first.log", "second.log", "skyvolta.zip"});
}

}  // namespace
