// The ROM-set check and the skyvolta.zip installer.
#include "base/run_flags.h"
#include "host/files/rom_set.h"
#include "tests/support/synth_rom.h"
#include "tests/support/test_files.h"
#include "tests/support/zip_writer.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <sys/stat.h>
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

class RomSetTest : public testing::Test {
protected:
    void SetUp() override {
        dir = temp_dir_make("romset");
        chunks_made = 0;
        stop_entry = -1;
        rom_unpack_chunk_done = chunk_count;
    }
    void TearDown() override {
        rom_unpack_chunk_done = nullptr;
        rom_test_sizes = nullptr;
        run_flag = 1;
        temp_dir_remove(dir);
    }

    // The whole set as stored zip members, ready for a case to damage.
    static std::vector<zip_member> members(int method = 0) {
        std::vector<zip_member> m;
        for (int e = 0; e < ROM_COUNT; e++) m.push_back({rom_table[e].name, synth_rom_file(synth_rom_shared(), e), method});
        return m;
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
            EXPECT_EQ(file_size(dir + "/out/" + c.missing), -1);
        }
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

// An archive cut short while it is read (another program truncating it) ends the unpack
// with one line: a read that finds the file's end is a failed read, not one to repeat.
// So does one whose errno still says an earlier call was interrupted (only a read that
// failed with EINTR is tried again), and one cut inside a deflated member.
std::string archive_to_cut;
bool cut_leaves_eintr;

TEST_F(RomSetTest, AnArchiveCutShortWhileReadSaysSo) {
    archive_to_cut = dir + "/skyvolta.zip";
    rom_unpack_chunk_done = [](int) {
        ASSERT_EQ(truncate(archive_to_cut.c_str(), 100), 0);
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
    // One good member; every offset and length of its headers in turn made to run past the end.
    std::vector<zip_member> one = {{"kv1data.8k", synth_rom_file(synth_rom_shared(), 25), 0}};
    std::vector<uint8_t> good = zip_build(one, 0);
    size_t central = good.size() - 22 - 46 - strlen("kv1data.8k");
    const struct { size_t at; uint32_t value; bool kept; } pokes[] = {
        {central + 20, 0xFFFFFFF0, false},          // compressed size
        {central + 28, 0xFFFF, false},              // name length
        {central + 42, 0xFFFFFFF0, false},          // local header offset
        {26, 0xFFFF, false},                        // local name length
        {good.size() - 22 + 16, 0xFFFFFFF0, false}, // central directory offset
        {good.size() - 22 + 10, 0xFFFF, true},      // entry count: the walk stops at the end record
        {good.size() - 22 + 10, 0, false},          // entry count 0: no header is read
    };
    for (const auto& p : pokes) {
        SCOPED_TRACE(p.at);
        std::vector<uint8_t> z = good;
        for (int b = 0; b < 4 && p.at + size_t(b) < z.size(); b++) z[p.at + size_t(b)] = uint8_t(p.value >> (8 * b));
        std::string err;
        EXPECT_FALSE(unpack(z, &err));
        EXPECT_EQ(err, dir + "/skyvolta.zip is not the Sky Volta ROM set (missing or bad: kv2ver-a.1)");
        EXPECT_EQ(file_size(dir + "/out/kv1data.8k"), p.kept ? long(rom_table[25].size) : -1);
        temp_dir_remove(dir + "/out");
    }
}

// A member whose bytes end at the archive's last byte lies within it and is taken; one
// that would run a byte past the end is passed over; an empty member whose header ends
// the file is taken too. The archive's comment holds the member's local header and
// bytes, at the end of the file.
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
        const zip_member one{"kv1data.8k", std::vector<uint8_t>(c.bytes, 0x5A), 0};
        const std::vector<uint8_t> plain = zip_build({one}, 0);
        const size_t local_size = 30 + one.name.size() + one.data.size();
        const size_t comment = local_size + c.after - c.cut;
        std::vector<uint8_t> z = zip_build({one}, comment);
        const size_t local_at = z.size() - comment;
        std::copy(plain.begin(), plain.begin() + long(local_size - c.cut), z.begin() + long(local_at));
        const size_t central = local_at - 22 - 46 - one.name.size();
        for (int b = 0; b < 4; b++) z[central + 42 + size_t(b)] = uint8_t(local_at >> (8 * b));
        std::string err;
        EXPECT_FALSE(unpack(z, &err));
        EXPECT_EQ(err, dir + "/skyvolta.zip is not the Sky Volta ROM set (missing or bad: kv2ver-a.1)");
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

// Links planted in the ROM folder at a member's old temporary name and at its final name,
// both leading out of the folder: the files outside keep their bytes, the member ends up a
// regular file of its own under its name, and the link at the other name, not the
// installer's, stays as it was.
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
        bool kept = !c.bad_crc && !c.short_size;
        EXPECT_EQ(file_size(dir + "/out/kv1wavea.2l"), kept ? long(rom_table[26].size) : -1);
        temp_dir_remove(dir + "/out");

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
// is passed over. (The whole set around the two copies once; the copies alone otherwise.)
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
        {"old/kv1data.8k", 25, false, false},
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
// and leaves no file of the member it was making. Inside the last member no later member
// is left to notice the flag: the member itself must report the stop.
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
        int stopped = c.stop_at < 0 ? 26 : c.stop_at;
        std::string name = dir + "/out/" + rom_table[stopped].name;
        EXPECT_EQ(file_size(name), -1);
        EXPECT_EQ(file_size(name + ".part"), -1);
        EXPECT_EQ(file_size(dir + "/out/" + rom_table[stopped - 1].name),
                  c.stop_at < 0 ? -1 : long(rom_table[stopped - 1].size));
        EXPECT_EQ(std::filesystem::exists(dir + "/out"), c.stop_at >= 0);
        if (c.stop_at < 0) {
            EXPECT_EQ(chunks_made, 0);
        }
        temp_dir_remove(dir + "/out");
    }
}

// A wrong archive leaves no empty folder of its own making; a folder that was there stays.
TEST_F(RomSetTest, WrongArchiveLeavesNoNewFolder) {
    std::string err;
    EXPECT_FALSE(unpack(zip_build({}, 0), &err));
    EXPECT_FALSE(std::filesystem::exists(dir + "/out"));

    ASSERT_TRUE(std::filesystem::create_directory(dir + "/out"));
    EXPECT_FALSE(unpack(zip_build({}, 0), &err));
    EXPECT_TRUE(std::filesystem::exists(dir + "/out"));
    temp_dir_remove(dir + "/out");

    // One good member written: the folder holds it.
    EXPECT_FALSE(unpack(zip_build({{"kv1data.8k", synth_rom_file(synth_rom_shared(), 25), 8}}, 0), &err));
    EXPECT_EQ(file_size(dir + "/out/kv1data.8k"), long(rom_table[25].size));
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

// With standard input closed the archive's descriptor is 0, a descriptor like any other.
TEST_F(RomSetTest, AnArchiveOpensWithStandardInputClosed) {
    std::string zip = dir + "/skyvolta.zip";
    ASSERT_TRUE(zip_write(zip.c_str(), members(), 0));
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
    dup2(saved, 0);
    close(saved);
    std::string said = testing::internal::GetCapturedStderr();
    testing::internal::GetCapturedStdout();
    std::filesystem::current_path(old);
    EXPECT_TRUE(unpacked) << unpack_err << " " << said;
    EXPECT_TRUE(found) << find_err << " " << said;
    EXPECT_TRUE(rom_set_complete((dir + "/b").c_str()));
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

}  // namespace
