// The one door for the user's files: the settings, the scores, recordings and replays,
// pictures and dumps, the ROM set and its archive. Every reader and writer of such a file
// goes through here, so that the same rules hold for each of them:
//  - Reading: a regular file only, opened without blocking, so that a FIFO or a device
//    where a file should be never stalls the program; anything else is "not a file".
//  - Writing: a temporary file beside the target, created afresh (a file or link of that
//    name is removed first and never followed), written whole, synced, then renamed over
//    the target. A link at the target is kept and the file it leads to is replaced;
//    a failure leaves the target as it was and the temporary file gone.
// Each failure is said in one line "<tag> ..." naming the path as the caller gave it.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>

constexpr size_t USER_PATH_MAX = 1024;

// Opens path for reading. Gives the descriptor, or -1 with errno set: ENOENT when there is
// no such file (nothing said: whether that matters is the caller's); otherwise one line,
// "<tag> <path> is not a file" for a folder, FIFO or device, else
// "<tag> cannot read <path>: <reason>".
int user_file_open(const char* path, const char* tag);
// The same as a stdio stream for reading; null as above.
FILE* user_file_fopen(const char* path, const char* tag);

// How a write treats what is at its path.
enum user_file_mode : unsigned {
    USER_FILE_KEEP_LINK = 0,     // a link at the path stays; the file it leads to is replaced
    USER_FILE_REPLACE_LINK = 1,  // the path itself is replaced, link or not
    USER_FILE_NO_CLOBBER = 2,    // an existing file keeps the name: the commit fails with
                                 // errno EEXIST and says nothing (the caller picks another)
};

// One write in progress: the temporary file beside the target.
struct user_file_out {
    int fd;                     // -1 when none is open
    int error;                  // errno of the first failed write, 0 while all went well
    unsigned mode;
    const char* path;           // as the caller named it, for the messages
    const char* tag;
    char target[USER_PATH_MAX];         // the file replaced: the path, or where its links lead
    char temporary[USER_PATH_MAX + 16]; // the target with the temporary suffix
};

// Creates "<target><suffix>" (suffix ".tmp" when null). False with one line
// "<tag> cannot write <path>: <reason>" when it cannot be made.
bool user_file_out_open(user_file_out* out, const char* path, const char* tag, unsigned mode = USER_FILE_KEEP_LINK,
                        const char* suffix = nullptr);
// Appends bytes; a failure is kept and reported by the commit. False once anything failed.
bool user_file_out_write(user_file_out* out, const void* bytes, size_t size);
// Syncs, closes and renames the temporary file over the target. False with one line (or,
// under USER_FILE_NO_CLOBBER with the name taken, none) and the temporary file removed.
bool user_file_out_commit(user_file_out* out);
// Drops an unfinished write: the temporary file goes, the target stays as it was.
void user_file_out_abandon(user_file_out* out);

// Test seam: the rename that puts a temporary file over its target (rename).
extern int (*user_file_rename)(const char* from, const char* to);

// The whole of a file in one write; false as user_file_out_commit.
bool user_file_write(const char* path, const void* bytes, size_t size, const char* tag,
                     unsigned mode = USER_FILE_KEEP_LINK);

// Copies the regular file `from` to `to` byte for byte through a temporary file, so that
// an earlier `to` is replaced only by a whole copy. False with errno ENOENT and nothing
// said when `from` does not exist; otherwise false with one line naming the file that failed.
bool user_file_copy(const char* from, const char* to, const char* tag);
