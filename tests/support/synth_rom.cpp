/*
 * Builds the synthetic ROM set in memory from seeded filler plus the tables of
 * synth_rom_tables_write, keeps one shared copy per process, and slices any set into the board's
 * per-file images. The shared copy comes from set_cached_or_built, which first tries to map a
 * cache file named after the running program, keyed by that program file's inode, size and change
 * time, and otherwise builds the set and writes the file for later processes. synth_rom_file maps
 * each entry index onto a slice of the set, and the directory and zip writers call it for every
 * table entry in order.
 */
#include "tests/support/synth_rom.h"

#include "base/user_files.h"
#include "host/files/rom_set.h"
#include "tests/support/synth_rom_tables.h"
#include "tests/support/zip_writer.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// xorshift32: the same filler on every run and machine.
void filler(uint8_t* p, size_t n, uint32_t seed) {
    // The low bit is forced on because an xorshift state of zero would stay zero and give all-zero
    // filler.
    uint32_t x = seed * 2654435761u | 1;
    for (size_t i = 0; i < n; i++) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        // Each output byte is the top byte of the state after one step.
        p[i] = uint8_t(x >> 24);
    }
}

// The cache file is one 4096-byte head page (key, then zeros) followed by the raw set, so the set
// starts page-aligned in the mapping; SET_CACHE_BYTES is the exact size synth_rom_cache_map
// accepts.
constexpr size_t SET_CACHE_OFFSET = 4096;  // the set starts on a page of its own
constexpr size_t SET_CACHE_BYTES = SET_CACHE_OFFSET + sizeof(synth_rom_set);

// This program file's key and the cache file beside it.
bool set_cache_place(std::string* path, synth_rom_cache_key* key) {
    char exe[4096];
    // readlink does not add a terminator, so one byte is kept free for the one written below.
    ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    struct stat st;
    if (n <= 0) return false;
    exe[n] = 0;
    if (stat(exe, &st) != 0) return false;
    *key = {};
    memcpy(key->magic, "SYNROM01", 8);
    key->exe_inode = st.st_ino;
    key->exe_size = uint64_t(st.st_size);
    // For example, 5 s and 7 ns give 5000000007.
    key->exe_mtime_ns = uint64_t(st.st_mtim.tv_sec) * 1000000000u + uint64_t(st.st_mtim.tv_nsec);
    *path = std::string(exe) + ".synth_rom";
    return true;
}

// The shared set is kept in a file beside the program that built it, and the program's later
// processes map that file instead of building the set again: under the sanitizers, building
// it (the filler, the fresh pages, LeakSanitizer's scan of the heap copy at exit) was about
// half of a short test.
const synth_rom_set* set_cached_or_built() {
    std::string path;
    synth_rom_cache_key key;
    bool placed = set_cache_place(&path, &key);
    // Without a known place the set is built and nothing is written; a write failure still returns
    // the built set.
    if (placed)
        if (const synth_rom_set* mapped = synth_rom_cache_map(path.c_str(), key)) return mapped;
    synth_rom_set* set = synth_rom_new();
    if (set && placed) synth_rom_cache_write(path.c_str(), key, set);
    return set;
}

}  // namespace

synth_rom_set* synth_rom_new_blank() {
    // Value-initialising new zeroes every array; nothrow gives null instead of throwing on a
    // failed allocation.
    synth_rom_set* set = new (std::nothrow) synth_rom_set();
    if (set) synth_reset_vector(set);
    return set;
}

synth_rom_set* synth_rom_new() {
    synth_rom_set* set = new (std::nothrow) synth_rom_set();
    if (!set) return nullptr;
    filler(set->program, sizeof set->program, 1);
    filler(reinterpret_cast<uint8_t*>(set->point), sizeof set->point, 2);
    // Point words are 24-bit, so the top byte left by the byte-wise filler is cleared.
    for (uint32_t& w : set->point) w &= 0xFFFFFF;
    filler(set->texture, sizeof set->texture, 3);
    filler(set->tilemap, sizeof set->tilemap, 4);
    filler(set->sprite, sizeof set->sprite, 5);
    filler(set->sound_driver, sizeof set->sound_driver, 6);
    filler(set->wave_a, sizeof set->wave_a, 7);
    filler(set->wave_b, sizeof set->wave_b, 8);
    // Runs after all filler, so its tables replace filler at their addresses.
    synth_rom_tables_write(set);
    return set;
}

void synth_rom_free(synth_rom_set* set) {
    // Only for sets from synth_rom_new or synth_rom_new_blank; the shared set may be a file
    // mapping and is never freed.
    delete set;
}

const synth_rom_set* synth_rom_cache_map(const char* path, const synth_rom_cache_key& key) {
    int fd = user_file_open(path, "[SYNTH]");
    if (fd < 0) return nullptr;
    struct stat st;
    void* map = MAP_FAILED;
    // The size must match exactly, so a truncated file is rejected before mapping.
    if (fstat(fd, &st) == 0 && uint64_t(st.st_size) == SET_CACHE_BYTES)
        map = mmap(nullptr, SET_CACHE_BYTES, PROT_READ, MAP_PRIVATE, fd, 0);
    // The mapping stays valid after the descriptor is closed.
    close(fd);
    if (map == MAP_FAILED) return nullptr;
    if (memcmp(map, &key, sizeof key) != 0) {
        munmap(map, SET_CACHE_BYTES);
        return nullptr;
    }
    return reinterpret_cast<const synth_rom_set*>(static_cast<const uint8_t*>(map) + SET_CACHE_OFFSET);
}

bool synth_rom_cache_write(const char* path, const synth_rom_cache_key& key, const synth_rom_set* set) {
    // Static storage starts zeroed and only the first sizeof key bytes are overwritten, so the
    // rest of the head page stays zero.
    static uint8_t head[SET_CACHE_OFFSET];
    memcpy(head, &key, sizeof key);
    // A temporary name of this process's own: the program's first processes may all write.
    char suffix[32];
    // For example, process 4321 writes through ".4321.tmp".
    snprintf(suffix, sizeof suffix, ".%d.tmp", int(getpid()));
    user_file_out out;
    if (!user_file_out_open(&out, path, "[SYNTH]", USER_FILE_REPLACE_LINK, suffix)) return false;
    user_file_out_write(&out, head, sizeof head);
    user_file_out_write(&out, set, sizeof *set);
    return user_file_out_commit(&out);
}

const synth_rom_set* synth_rom_shared() {
    // Initialised once per process on first call; the language serialises concurrent first calls,
    // and a failed build stays null.
    static const synth_rom_set* shared = set_cached_or_built();
    return shared;
}

std::vector<uint8_t> synth_rom_file(const synth_rom_set* set, int entry) {
    std::vector<uint8_t> f(rom_table[entry].size);
    size_t n = f.size();
    if (entry < 4) {
        // kv2ver-a.1 .. .4 hold bytes 3, 2, 1, 0 of each big-endian long
        for (size_t i = 0; i < n; i++) f[i] = set->program[4 * i + size_t(3 - entry)];
    } else if (entry < 13) {
        // Entry 9 gives plane 1 and range 2, so f[i] is the middle byte of point[2n+i].
        int plane = (entry - 4) / 3, range = (entry - 4) % 3;  // low, middle, high bytes
        for (size_t i = 0; i < n; i++) f[i] = uint8_t(set->point[range * n + i] >> (8 * plane));
    } else if (entry < 21) {
        memcpy(f.data(), set->texture + size_t(entry - 13) * n, n);
    } else if (entry == 21) {
        memcpy(f.data(), set->tilemap, n);
    } else if (entry == 22) {
        // The second tilemap file starts after the 2 MB of tile numbers.
        memcpy(f.data(), set->tilemap + 0x200000, n);
    } else if (entry < 25) {
        memcpy(f.data(), set->sprite + size_t(entry - 23) * n, n);
    } else if (entry == 25) {
        memcpy(f.data(), set->sound_driver, n);
    } else {
        // Entry 26 is wave_a; any later entry reads wave_b.
        memcpy(f.data(), entry == 26 ? set->wave_a : set->wave_b, n);
    }
    return f;
}

bool synth_rom_write_dir(const synth_rom_set* set, const char* dir, const char* const* names) {
    // The result is ignored: an existing directory is fine, and a real failure shows as the first
    // fopen failing.
    mkdir(dir, 0755);
    for (int e = 0; e < ROM_COUNT; e++) {
        std::vector<uint8_t> data = synth_rom_file(set, e);
        std::string path = std::string(dir) + "/" + (names && names[e] ? names[e] : rom_table[e].name);
        FILE* f = fopen(path.c_str(), "wb");
        bool ok = f && fwrite(data.data(), 1, data.size(), f) == data.size();
        if (f) fclose(f);
        // Stops at the first failed file; files already written stay.
        if (!ok) return false;
    }
    return true;
}

bool synth_rom_write_zip(const synth_rom_set* set, const char* path) {
    std::vector<zip_member> members;
    for (int e = 0; e < ROM_COUNT; e++) members.push_back({rom_table[e].name, synth_rom_file(set, e)});
    return zip_write(path, members, 0);
}
