// The board's ROM set: the 28 files of exact sizes, the check of a ROM directory,
// and the installer that unpacks skyvolta.zip into it.
#pragma once
#include <cstddef>
#include <cstdint>
#include <sys/types.h>

struct rom_entry {
    const char* name;
    uint32_t size;
    uint8_t optional;   // 0 for every entry: all are required
    const char* alias;  // another member name the archive may use, or null
};

constexpr int ROM_COUNT = 28;
extern const rom_entry rom_table[ROM_COUNT];

// True when every required file is a regular file in dir (a link to one counts) with
// exactly its table size. The files are looked at, never opened.
bool rom_set_complete(const char* dir);

// Looks for skyvolta.zip (working directory, roms/, then base_path and base_path/roms)
// and unpacks it into dir. The files are opened through the door (base/user_files): a
// candidate that is there but is not a readable file (a folder, a FIFO, no permission)
// is named with the reason in a "ROM setup: " line and passed over. On failure leaves one
// line in err (the first such reason when no archive was found) and says it once.
bool find_rom_zip(const char* dir, const char* base_path, char* err, size_t errlen);

// Unpacks and checks the archive at zip_path into dir, reading the central directory and
// each member through the file. An archive that names a table file more than once (in
// another case, or by its name and its alias) is refused before anything is written. The
// install is all or nothing (base/user_folders.h): the members are written into a fresh
// folder beside dir, the whole set is checked there, and only then is it put in dir's
// place in one step; files in dir that are not ROM files stay, beside the new set. A
// refused install, or one a quit signal stopped (run_flag cleared: looked at between
// members and between inflate chunks), leaves dir exactly as it was and no folder of its
// own. A folder, FIFO or device under a table name in dir is not replaced: the install is
// refused. On failure leaves one line in err.
bool unpack_rom_zip(const char* zip_path, const char* dir, char* err, size_t errlen);

// At start, before dir is looked at: finishes or clears what an install into dir that was
// killed left (base/user_folders.h: user_folder_leftovers_clear).
void rom_install_leftovers_clear(const char* dir);

// Test hooks. When rom_test_sizes is set, the set check and the installer expect these
// sizes in place of the table's (small sets for the fuzz targets). When
// rom_unpack_chunk_done is set, it is called after each chunk of a member's bytes
// (inflated or copied), before the quit flag is looked at.
// rom_archive_pread reads the archive (pread): a test gives short reads through it, as a
// network or FUSE file system may.
extern const uint32_t* rom_test_sizes;
extern void (*rom_unpack_chunk_done)(int entry);
extern ssize_t (*rom_archive_pread)(int fd, void* buf, size_t n, off_t at);
