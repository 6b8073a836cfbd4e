#include "host/files/rom_set.h"

#include "base/byte_order.h"
#include "base/run_flags.h"
#include "base/user_files.h"
#include "base/user_folders.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

const rom_entry rom_table[ROM_COUNT] = {
    {"kv2ver-a.1", 0x100000, 0, "kv2vera.1"},
    {"kv2ver-a.2", 0x100000, 0, "kv2vera.2"},
    {"kv2ver-a.3", 0x100000, 0, "kv2vera.3"},
    {"kv2ver-a.4", 0x100000, 0, "kv2vera.4"},
    {"kv1ptrl0.18k", 0x80000, 0, nullptr},
    {"kv1ptrl1.16k", 0x80000, 0, nullptr},
    {"kv1ptrl2.15k", 0x80000, 0, nullptr},
    {"kv1ptrm0.18j", 0x80000, 0, nullptr},
    {"kv1ptrm1.16j", 0x80000, 0, nullptr},
    {"kv1ptrm2.15j", 0x80000, 0, nullptr},
    {"kv1ptru0.18f", 0x80000, 0, nullptr},
    {"kv1ptru1.16f", 0x80000, 0, nullptr},
    {"kv1ptru2.15f", 0x80000, 0, nullptr},
    {"kv1cg0.12b", 0x200000, 0, nullptr},
    {"kv1cg1.10d", 0x200000, 0, nullptr},
    {"kv1cg2.12d", 0x200000, 0, nullptr},
    {"kv1cg3.13d", 0x200000, 0, nullptr},
    {"kv1cg4.14d", 0x200000, 0, nullptr},
    {"kv1cg5.16d", 0x200000, 0, nullptr},
    {"kv1cg6.18a", 0x200000, 0, nullptr},
    {"kv1cg7.15a", 0x200000, 0, nullptr},
    {"kv1ccrl.3d", 0x200000, 0, nullptr},
    {"kv1ccrh.1d", 0x80000, 0, nullptr},
    {"kv1scg0.12f", 0x200000, 0, nullptr},
    {"kv1scg1.10f", 0x200000, 0, nullptr},
    {"kv1data.8k", 0x80000, 0, nullptr},
    {"kv1wavea.2l", 0x400000, 0, nullptr},
    {"kv1waveb.1l", 0x400000, 0, nullptr},
};

const uint32_t* rom_test_sizes = nullptr;
void (*rom_unpack_chunk_done)(int entry) = nullptr;
ssize_t (*rom_archive_pread)(int fd, void* buf, size_t n, off_t at) = pread;

namespace {

constexpr uint32_t SIG_END = 0x06054B50;
constexpr uint32_t SIG_CENTRAL = 0x02014B50;
constexpr uint32_t SIG_LOCAL = 0x04034B50;
constexpr uint64_t END_SIZE = 22;
constexpr uint64_t CENTRAL_SIZE = 46;
constexpr uint64_t LOCAL_SIZE = 30;
constexpr uint64_t MAX_COMMENT = 65535;
constexpr size_t NAME_MAX_LEN = 63;           // longer member names match no table name
constexpr size_t READ_CHUNK = 64 * 1024;      // packed bytes read per step
constexpr uint32_t OUTPUT_CHUNK = 256 * 1024; // member bytes made between quit checks
constexpr const char* TAG = "ROM setup:";      // every line the installer says, the door's too
constexpr const char* PART = ".part";           // a member's temporary: "<name>.part.<16 hex digits>"
constexpr size_t PART_DIGITS = 16;

uint32_t rom_size(int entry) {
    return rom_test_sizes ? rom_test_sizes[entry] : rom_table[entry].size;
}

// Table entry whose name (or alias) equals the member name lower-cased, or -1.
int rom_entry_for_member(const uint8_t* name, size_t len) {
    char lower[NAME_MAX_LEN + 1];
    if (len == 0 || len > NAME_MAX_LEN) return -1;
    for (size_t i = 0; i < len; i++) {
        uint8_t c = name[i];
        lower[i] = char(c >= 'A' && c <= 'Z' ? c + 32 : c);
    }
    for (int e = 0; e < ROM_COUNT; e++) {
        const char* cands[2] = {rom_table[e].name, rom_table[e].alias};
        for (const char* cand : cands)
            if (cand && std::strlen(cand) == len && std::memcmp(cand, lower, len) == 0) return e;
    }
    return -1;
}

// A name in a ROM folder that the installer makes: a table name, or the name the door gives
// a member's temporary where it cannot have none.
bool rom_set_own_name(const char* name) {
    const size_t mark = std::strlen(PART);
    for (const rom_entry& e : rom_table) {
        const size_t n = std::strlen(e.name);
        if (std::strncmp(name, e.name, n) != 0) continue;
        const char* rest = name + n;
        if (*rest == 0) return true;
        if (std::strncmp(rest, PART, mark) != 0 || rest[mark] != '.') continue;
        const char* digits = rest + mark + 1;
        if (std::strlen(digits) == PART_DIGITS && std::strspn(digits, "0123456789abcdef") == PART_DIGITS) return true;
    }
    return false;
}

// One unpack: the archive read through its descriptor, never whole.
struct unpack_run {
    int fd;
    uint64_t size;
    const char* zip_path;
    const char* dir;   // the ROM folder, as the caller named it
    const char* into;  // the fresh folder the members are written into
    char* err;
    size_t errlen;
    bool present[ROM_COUNT];  // written under its table name
    bool said;                // the failure in err was said already, by the door
};

// True when n bytes at offset at lie within the archive.
bool within(const unpack_run& u, uint64_t at, uint64_t n) {
    return at <= u.size && n <= u.size - at;
}

// Reads n bytes at offset at (which the caller checked lie within the file).
bool zip_read(const unpack_run& u, uint64_t at, void* buf, size_t n) {
    uint8_t* p = static_cast<uint8_t*>(buf);
    while (n > 0) {
        ssize_t got = rom_archive_pread(u.fd, p, n, off_t(at));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        p += got;
        at += uint64_t(got);
        n -= size_t(got);
    }
    return true;
}

bool unpack_fail(const unpack_run& u, const char* format) {
    snprintf(u.err, u.errlen, format, u.zip_path);
    return false;
}

// Offset of the end-of-central-directory record, searched backwards over the last
// 65,557 bytes; -1 when there is none, -2 when the read failed.
int64_t zip_end_record_find(const unpack_run& u) {
    static uint8_t tail[END_SIZE + MAX_COMMENT];
    uint64_t len = std::min<uint64_t>(u.size, sizeof tail);
    uint64_t base = u.size - len;
    if (!zip_read(u, base, tail, size_t(len))) return -2;
    for (uint64_t at = len - END_SIZE;; at--) {
        if (load_le32(tail + at) == SIG_END) return int64_t(base + at);
        if (at == 0) return -1;
    }
}

enum class member_data { good, bad, stopped, unreadable };

// After each chunk of member bytes: the test hook, then the quit flag.
bool chunk_done(int entry) {
    if (rom_unpack_chunk_done) rom_unpack_chunk_done(entry);
    return run_flag != 0;
}

// Copies a stored member's size bytes at offset at into out.
member_data stored_read(const unpack_run& u, int entry, uint64_t at, uint8_t* out, uint32_t size) {
    for (uint32_t done = 0; done < size;) {
        uint32_t n = std::min(size - done, OUTPUT_CHUNK);
        if (!zip_read(u, at + done, out + done, n)) return member_data::unreadable;
        done += n;
        if (!chunk_done(entry)) return member_data::stopped;
    }
    return member_data::good;
}

// Inflates packed bytes of raw deflate at offset at, which must end the stream with
// exactly size bytes in out.
member_data inflate_read(const unpack_run& u, int entry, uint64_t at, uint32_t packed, uint8_t* out,
                         uint32_t size) {
    static uint8_t in[READ_CHUNK];
    z_stream zs{};
    if (inflateInit2(&zs, -15) != Z_OK) return member_data::bad;
    uint64_t left = packed;
    member_data result = member_data::bad;
    for (;;) {
        if (zs.avail_in == 0 && left > 0) {
            size_t n = size_t(std::min<uint64_t>(left, READ_CHUNK));
            if (!zip_read(u, at, in, n)) {
                result = member_data::unreadable;
                break;
            }
            at += n;
            left -= n;
            zs.next_in = in;
            zs.avail_in = uInt(n);
        }
        // With the member full, one spare byte shows a stream that runs on past its size.
        uint8_t spill;
        uint32_t room = size - uint32_t(zs.total_out);
        zs.next_out = room ? out + zs.total_out : &spill;
        zs.avail_out = room ? std::min(room, OUTPUT_CHUNK) : 1;
        int rc = inflate(&zs, Z_NO_FLUSH);
        if (zs.total_out > size || (rc != Z_OK && rc != Z_STREAM_END)) break;
        if (!chunk_done(entry)) {
            result = member_data::stopped;
            break;
        }
        if (rc == Z_STREAM_END) {
            if (zs.total_out == size) result = member_data::good;
            break;
        }
    }
    inflateEnd(&zs);
    return result;
}

// Writes a good member whole under its table name in the fresh folder, through a temporary
// file of its own, synced.
bool rom_member_write(unpack_run& u, int entry, const uint8_t* data, uint32_t size) {
    char path[USER_PATH_MAX + 64];
    snprintf(path, sizeof path, "%s/%s", u.into, rom_table[entry].name);
    user_file_out out;
    bool ok = user_file_out_open(&out, path, TAG, USER_FILE_REPLACE_LINK, PART);
    if (ok) {
        user_file_out_write(&out, data, size);
        ok = user_file_out_commit(&out);
    }
    if (!ok) {
        snprintf(u.err, u.errlen, "cannot write %s", path);
        u.said = true;
    }
    return ok;
}

// A central directory entry that names a table file: the table entry and what the
// header says of the member.
struct central_member {
    int entry;
    uint16_t method;
    uint32_t crc, packed, size;
    uint64_t local;
};

// Checks one member whose central header passed; false (one line in err) ends the unpack.
bool member_unpack(unpack_run& u, const central_member& m) {
    const int entry = m.entry;
    const uint32_t packed = m.packed, size = m.size;
    uint8_t h[LOCAL_SIZE];
    if (!within(u, m.local, LOCAL_SIZE)) return true;
    if (!zip_read(u, m.local, h, sizeof h)) return unpack_fail(u, "cannot read %s");
    if (load_le32(h) != SIG_LOCAL) return true;
    uint64_t data_at = m.local + LOCAL_SIZE + load_le16(h + 26) + load_le16(h + 28);
    if (!within(u, data_at, packed)) return true;
    if (m.method != 8 && (m.method != 0 || packed != size)) return true;

    uint8_t* data = static_cast<uint8_t*>(malloc(size));
    if (!data) {
        snprintf(u.err, u.errlen, "out of memory");
        return false;
    }
    member_data got = m.method == 8 ? inflate_read(u, entry, data_at, packed, data, size)
                                    : stored_read(u, entry, data_at, data, size);
    bool ok = true;
    if (got == member_data::stopped) {
        ok = unpack_fail(u, "unpacking %s stopped");
    } else if (got == member_data::unreadable) {
        ok = unpack_fail(u, "cannot read %s");
    } else if (got == member_data::good && crc32(0L, data, size) == m.crc) {
        ok = rom_member_write(u, entry, data, size);
        u.present[entry] = ok;
    }
    free(data);
    return ok;
}

// Walks the central directory from the end record, calling visit with each member whose
// name (lower-cased, outside any folder) is a table name or alias; false (one line in
// err) when the walk or visit ends the unpack.
template <typename Visit>
bool central_walk(unpack_run& u, uint64_t end_record, Visit visit) {
    uint8_t end[END_SIZE];
    if (!zip_read(u, end_record, end, sizeof end)) return unpack_fail(u, "cannot read %s");
    uint32_t count = load_le16(end + 10);
    uint64_t at = load_le32(end + 16);
    for (uint32_t i = 0; i < count; i++) {
        if (!run_flag) return unpack_fail(u, "unpacking %s stopped");
        uint8_t h[CENTRAL_SIZE];
        if (!within(u, at, CENTRAL_SIZE)) break;
        if (!zip_read(u, at, h, sizeof h)) return unpack_fail(u, "cannot read %s");
        if (load_le32(h) != SIG_CENTRAL) break;
        uint64_t name_at = at + CENTRAL_SIZE;
        uint64_t name_len = load_le16(h + 28);
        at = name_at + name_len + load_le16(h + 30) + load_le16(h + 32);
        if (!within(u, name_at, name_len)) break;
        uint8_t name[NAME_MAX_LEN];
        if (name_len > NAME_MAX_LEN) continue;
        if (!zip_read(u, name_at, name, size_t(name_len))) return unpack_fail(u, "cannot read %s");
        if (std::memchr(name, '/', name_len)) continue;
        int entry = rom_entry_for_member(name, name_len);
        if (entry < 0) continue;
        central_member m{entry, load_le16(h + 10), load_le32(h + 16), load_le32(h + 20), load_le32(h + 24),
                         load_le32(h + 42)};
        if (!visit(m)) return false;
    }
    return true;
}

// An archive that gives one table file twice (under its name in another case, or under
// its name and its alias) leaves no telling which copy is meant: it is refused before
// anything is written.
bool names_single(unpack_run& u, uint64_t end_record) {
    bool named[ROM_COUNT] = {};
    return central_walk(u, end_record, [&](const central_member& m) {
        if (named[m.entry]) {
            snprintf(u.err, u.errlen, "%s holds more than one %s", u.zip_path, rom_table[m.entry].name);
            return false;
        }
        named[m.entry] = true;
        return true;
    });
}

// Unpacks the members; false (one line in err) when the unpack must end.
bool members_unpack(unpack_run& u, uint64_t end_record) {
    return central_walk(u, end_record, [&](const central_member& m) {
        // A size other than the table's is refused before anything is inflated.
        if (m.size != rom_size(m.entry)) return true;
        return member_unpack(u, m);
    });
}

// A folder, FIFO or device under a table name in the ROM folder is never replaced, as no
// file the door writes replaces one: the install is refused before anything is unpacked.
bool names_free(unpack_run& u, const char* target) {
    for (const rom_entry& e : rom_table) {
        char path[USER_PATH_MAX + 64];
        snprintf(path, sizeof path, "%s/%s", target, e.name);
        struct stat st;
        if (lstat(path, &st) == 0 && !S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode)) {
            fprintf(stderr, "%s %s/%s is not a file\n", TAG, u.dir, e.name);
            snprintf(u.err, u.errlen, "cannot write %s/%s", u.dir, e.name);
            u.said = true;
            return false;
        }
    }
    return true;
}

// The archive opened: finds the end record, unpacks into a fresh folder beside dir, runs
// the final check there, and only then puts the whole set in dir's place.
bool archive_unpack(unpack_run& u) {
    struct stat st;
    if (fstat(u.fd, &st) != 0 || st.st_size <= off_t(END_SIZE - 1)) return unpack_fail(u, "cannot read %s");
    u.size = uint64_t(st.st_size);
    int64_t end = zip_end_record_find(u);
    if (end == -2) return unpack_fail(u, "cannot read %s");
    if (end < 0) return unpack_fail(u, "%s is not a zip file");
    if (!names_single(u, uint64_t(end))) return false;

    // A folder that cannot be had ends the unpack, said by the folders' door.
    user_folder_swap swap;
    if (!user_folder_fresh_make(&swap, u.dir, rom_set_own_name, TAG)) {
        // While another program had its turn: a quit signal, or the wait's bound.
        if (errno == EINTR || errno == EAGAIN) return unpack_fail(u, "unpacking %s stopped");
        if (errno == ENOTDIR) snprintf(u.err, u.errlen, "%s is not a folder", u.dir);
        else if (errno == EBUSY) snprintf(u.err, u.errlen, "%s holds the working folder", u.dir);
        else snprintf(u.err, u.errlen, "cannot make %s: %s", u.dir, strerror(errno));
        u.said = true;
        return false;
    }
    u.into = swap.fresh;
    bool ok = names_free(u, swap.target) && members_unpack(u, uint64_t(end));
    for (int e = 0; ok && e < ROM_COUNT; e++) {
        if (!rom_table[e].optional && !u.present[e]) {
            snprintf(u.err, u.errlen, "%s is not the Sky Volta ROM set (missing or bad: %s)", u.zip_path,
                     rom_table[e].name);
            ok = false;
        }
    }
    if (!ok) {
        user_folder_swap_abandon(&swap);
        return false;
    }
    if (!user_folder_swap_commit(&swap)) {
        snprintf(u.err, u.errlen, "cannot replace %s: %s", u.dir, strerror(errno));
        u.said = true;
        return false;
    }
    return true;
}

// Unpacks the archive opened as fd (closed here) into dir. *said, when given, tells
// whether the failure in err was said already (by the door, for a member it could not
// write).
bool opened_unpack(int fd, const char* zip_path, const char* dir, char* err, size_t errlen, bool* said) {
    unpack_run u{};
    u.fd = fd;
    u.zip_path = zip_path;
    u.dir = dir;
    u.err = err;
    u.errlen = errlen;
    bool ok = archive_unpack(u);
    close(fd);
    if (said) *said = u.said;
    return ok;
}

}  // namespace

bool rom_set_complete(const char* dir) {
    for (int e = 0; e < ROM_COUNT; e++) {
        if (rom_table[e].optional) continue;
        char path[1024];
        snprintf(path, sizeof path, "%s/%s", dir, rom_table[e].name);
        // Looked at, never opened: a FIFO under a ROM name cannot stall the check.
        struct stat st;
        if (stat(path, &st) != 0 || !S_ISREG(st.st_mode) || uint64_t(st.st_size) != rom_size(e)) return false;
    }
    return true;
}

void rom_install_leftovers_clear(const char* dir) {
    user_folder_leftovers_clear(dir, rom_set_own_name, TAG);
}

bool unpack_rom_zip(const char* zip_path, const char* dir, char* err, size_t errlen) {
    int fd = user_file_open(zip_path, nullptr);  // the caller says the failure in err
    if (fd < 0) {
        snprintf(err, errlen, "cannot open %s", zip_path);
        return false;
    }
    return opened_unpack(fd, zip_path, dir, err, errlen, nullptr);
}

bool find_rom_zip(const char* dir, const char* base_path, char* err, size_t errlen) {
    snprintf(err, errlen, "no skyvolta.zip found");
    char cands[4][1024];
    int n = 0;
    snprintf(cands[n++], sizeof cands[0], "skyvolta.zip");
    snprintf(cands[n++], sizeof cands[0], "roms/skyvolta.zip");
    if (base_path && *base_path) {
        snprintf(cands[n++], sizeof cands[0], "%s/skyvolta.zip", base_path);
        snprintf(cands[n++], sizeof cands[0], "%s/roms/skyvolta.zip", base_path);
    }
    int fd = -1;
    const char* found = nullptr;
    bool refused = false;
    for (int i = 0; i < n && !found; i++) {
        fd = user_file_open(cands[i], TAG);
        if (fd < 0) {
            // A folder, FIFO or unreadable file of that name: the door has named it and
            // why, the search goes on, and the first such reason stays for the caller.
            if (errno != ENOENT && !refused) {
                refused = true;
                if (errno == EINVAL) snprintf(err, errlen, "%s is not a file", cands[i]);
                else snprintf(err, errlen, "cannot read %s: %s", cands[i], strerror(errno));
            }
            continue;
        }
        struct stat st;
        if (fstat(fd, &st) == 0 && st.st_size > 0) found = cands[i];
        else close(fd);
    }
    if (!found) {
        // A place passed over for a reason of its own was named by the door already.
        if (!refused) fprintf(stderr, "%s %s\n", TAG, err);
        return false;
    }
    printf("Unpacking ROMs from %s into %s ...\n", found, dir);
    bool said = false;
    if (!opened_unpack(fd, found, dir, err, errlen, &said)) {
        if (!said) fprintf(stderr, "%s %s\n", TAG, err);
        return false;
    }
    printf("ROMs unpacked.\n");
    return true;
}
