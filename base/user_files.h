// The one door for the user's files: the settings, the scores, recordings and replays,
// pictures, dumps, traces and logs, the ROM set and its archive. Every reader and writer of
// such a file goes through here, so that the same rules hold for each of them:
//  - Reading: a regular file only, opened without blocking, so that a FIFO or a device
//    where a file should be never stalls the program; anything else is "not a file". Text
//    is read a whole line at a time, however long, and a quit signal ends a long read.
//  - Writing: the file written is a regular file or none yet: a folder, FIFO or device
//    there (or where a link there leads) is "not a file" and stays as it was.
//  - A whole file goes to a temporary file of this write's own in the target's folder: one
//    of no name (O_TMPFILE), which a killed run leaves nowhere, or, where the file system
//    has none, one made afresh at a random name "<target>.tmp.<16 hex digits>" (where the
//    target's own name is too long to take that ending, "skyvolta.tmp.<16 hex digits>" in
//    its folder: a file of any legal name can be replaced). It is written whole, synced
//    (but for a file written every frame), named and renamed over the target. Writers of
//    one file at once each have their own; the last renamed wins. A failure leaves the
//    target as it was and nothing beside it. Only the write that made a temporary name
//    removes it: nothing else beside the target (a user's "<target>.tmp", a folder, a
//    killed run's leftover) is ever removed or written.
//  - A streamed file (a recording, a log) is made afresh at its own name and written as it
//    goes; when nothing could be written to it, it is removed.
//  - Permissions: a file that replaces one of the user's (under USER_FILE_KEEP_LINK: the
//    settings, the scores, a path the user gave), and a backup of one, keeps that file's
//    read and write bits and no others (never set-user-ID, set-group-ID, sticky or
//    execute); any other file (at a name the program picks, or where nothing was) is new:
//    0666 less the umask.
//  - Links: a link the user made at a name the user gave is kept and the file it leads to is
//    replaced; at a name the program picks (dumps, backups) the link itself is replaced.
//  - A save with a backup (the settings, the scores) comes in a turn of its own among the
//    programs saving that file: it judges the file as it finds it in its turn, keeps that
//    very file as the backup with its read and write bits when it is due, and waits for
//    its turn a few seconds at most, never past a quit signal (user_file_save).
// Each failure is said in one line "<tag> ..." naming the path as the caller gave it. A null
// tag says nothing: the call fails all the same, errno telling why, and the caller says it
// in its own words.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <sys/stat.h>
#include <sys/types.h>

constexpr size_t USER_PATH_MAX = 1024;

// Opens path for reading. Gives the descriptor, or -1 with errno set: ENOENT when there is
// no such file (nothing said: whether that matters is the caller's); otherwise one line,
// "<tag> <path> is not a file" for a folder, FIFO or device (errno EINVAL), else
// "<tag> cannot read <path>: <reason>".
int user_file_open(const char* path, const char* tag);
// The same as a stdio stream for reading; null as above.
FILE* user_file_fopen(const char* path, const char* tag);

// One line of a text file as user_file_line_read found it.
struct user_line {
    size_t length;  // characters kept in the buffer (a NUL in the file counts as one)
    bool cut;       // longer than the buffer: the characters past it were read and dropped
    bool ended;     // a newline ended it (false only for a last line without one)
};
// Reads the next line, whatever its length, into `buffer` (at most size - 1 characters,
// NUL-ended, without its newline). False at the end of the file, on a read error, and when
// a quit signal has come (quit_signal set): a long read never holds up a quit.
bool user_file_line_read(FILE* f, char* buffer, size_t size, user_line* line);

// How a write treats what is at its path.
enum user_file_mode : unsigned {
    USER_FILE_KEEP_LINK = 0,     // a link at the path stays; the file it leads to is replaced
    USER_FILE_REPLACE_LINK = 1,  // the path itself is replaced, link or not, by a new file (names
                                 // the program picks)
    USER_FILE_NO_CLOBBER = 2,    // an existing file keeps the name: the write fails with errno
                                 // EEXIST and says nothing (the caller picks another name)
    USER_FILE_UNSYNCED = 4,      // put in place whole but not synced: a file written every frame
                                 // (a trace), where a sync costs more than the frame and what a
                                 // power cut loses is made again by the next run
};

// One write in progress: the temporary file in the target's folder.
struct user_file_out {
    int fd;                     // -1 when none is open
    int error;                  // errno of the first failed write, 0 while all went well
    unsigned mode;
    const char* path;           // as the caller named it, for the messages
    const char* tag;
    bool named;                 // the temporary file has its name: at once where it could have
                                // none, else from the commit on
    char target[USER_PATH_MAX];         // the file replaced: the path, or where its links lead
    char temporary[USER_PATH_MAX + 48]; // the temporary file's name, "<target><suffix>.<random>"
                                        // or "<folder>/skyvolta<suffix>.<random>"
};

// Creates a temporary file of this write's own in the target's folder: of no name where the
// file system allows, else at a random name "<target><suffix>.<16 hex digits>" made afresh
// (suffix ".tmp" when null; "skyvolta<suffix>.<16 hex digits>" where the target's own name
// is too long for its folder, or the door, to take the ending; a file of no name is named so
// at the commit). False with one line when the target is no file ("<tag> <path>
// is not a file", errno EINVAL) or the temporary cannot be made ("<tag> cannot write
// <path>: <reason>").
bool user_file_out_open(user_file_out* out, const char* path, const char* tag, unsigned mode = USER_FILE_KEEP_LINK,
                        const char* suffix = nullptr);
// Appends bytes; a failure is kept and reported by the commit. False once anything failed.
bool user_file_out_write(user_file_out* out, const void* bytes, size_t size);
// Syncs (unless USER_FILE_UNSYNCED) and puts the temporary file over the target: one of no
// name is linked at its random name and renamed (under USER_FILE_NO_CLOBBER linked at the
// target's name itself). False with one line (or, under USER_FILE_NO_CLOBBER with the name
// taken, none), nothing left of the temporary file.
bool user_file_out_commit(user_file_out* out);
// Drops an unfinished write: the temporary file goes, the target stays as it was.
void user_file_out_abandon(user_file_out* out);

// Test seams: the sync that makes a temporary file's bytes, and then its rename in the
// folder, last (fsync, of the file and then of the folder), the rename that puts it over
// its target (rename), the open of a file of no name in a folder (O_TMPFILE; -1 where
// there are none, and the temporary file then gets a name of its own at once), and the
// random bytes of a temporary name (getrandom; where it gives none, the process, the time
// and a count stand in), the rename that puts a file at a free name only (renameat2 with
// RENAME_NOREPLACE; where the file system refuses the flag, a link and an unlink), the
// lock calls of a save's turn (fcntl, F_OFD_SETLK and F_OFD_GETLK), and the longest name a
// file may have in a folder, which names the door derives must keep to (pathconf's
// _PC_NAME_MAX; NAME_MAX where it tells none).
extern int (*user_file_sync)(int fd);
extern int (*user_file_rename)(const char* from, const char* to);
extern int (*user_file_unnamed_open)(const char* folder, mode_t permissions);
extern ssize_t (*user_file_random)(void* bytes, size_t size, unsigned flags);

// Puts 16 new random hex digits (user_file_random's, never waiting for them) in place of
// the last USER_FILE_RANDOM_DIGITS characters of `name`: the door's names of its own.
constexpr size_t USER_FILE_RANDOM_DIGITS = 16;
void user_file_random_tail(char* name);
extern int (*user_file_renameat2)(int from_folder, const char* from, int to_folder, const char* to, unsigned flags);
extern int (*user_file_lock)(int fd, int command, struct flock* lock);
extern long (*user_file_name_max)(const char* folder);

// The folder a path lies in ("." for a bare name, "/" for a name in the root), cut to
// `size` (a caller's buffer holds any path the door takes), and the path's last name.
void user_path_folder(const char* path, char* folder, size_t size);
const char* user_path_name(const char* path);
// Whether a name `extra` characters longer than the path's last name is one its folder may
// hold (user_file_name_max's bound); false for a path longer than the door holds.
bool user_path_name_fits(const char* path, size_t extra);
// The stem of the names of the program's own that the doors give what they make beside a
// file or folder whose name is too long to take their ending ("skyvolta.tmp.<16 hex
// digits>" for "<name>.tmp.<16 hex digits>").
constexpr const char* USER_OWN_STEM = "skyvolta";

// The whole of a file in one write; false as user_file_out_commit.
bool user_file_write(const char* path, const void* bytes, size_t size, const char* tag,
                     unsigned mode = USER_FILE_KEEP_LINK);

// A streamed file: a recording or a log, written line by line while the program runs.
struct user_file_stream {
    FILE* file;          // null when none is open; write to it with stdio
    int fd;
    const char* tag;     // says the stream's failures; a caller that says the open's failure
                         // in its own words opens with a null tag and may set one once open
    int error;           // errno of the first failed write, 0 while all went well
    size_t written;      // bytes that reached the file
    bool said;           // the failure has been said
    char path[USER_PATH_MAX];    // as the caller named it, for the messages
    char target[USER_PATH_MAX];  // the file made
};

// Makes the file afresh at `path` for writing as it goes: a regular file already there is
// replaced by a new one, with the permissions the rules above give (under
// USER_FILE_NO_CLOBBER it keeps the name: false, errno EEXIST, nothing said). False with one
// line as user_file_out_open.
bool user_file_stream_open(user_file_stream* s, const char* path, const char* tag,
                           unsigned mode = USER_FILE_KEEP_LINK);
// Pushes what stdio holds to the file. False, with one line the first time, once a write
// has failed.
bool user_file_stream_flush(user_file_stream* s);
// Writes `size` bytes at `offset` of the file (a header's sizes, filled in as the file
// grows), after pushing out what stdio holds; stdio's place stays at the end. False, with
// one line the first time, once a write has failed.
bool user_file_stream_patch(user_file_stream* s, long offset, const void* bytes, size_t size);
// Flushes and closes the file; a file to which nothing could be written is removed. False,
// with one line unless said already, when a write failed.
bool user_file_stream_close(user_file_stream* s);

// Makes the folder `path` (one level, 0755 less the umask: others may read it, never write
// in it) unless it is there. False with one line when it cannot be made ("<tag> cannot make
// <path>: <reason>", errno the reason) or something other than a folder holds the name
// ("<tag> <path> is not a folder", errno ENOTDIR).
bool user_folder_make(const char* path, const char* tag);

// A save of a file of the user's (the settings, the scores) with its backup, in a turn of
// its own among the programs saving that file at once (copies of the game): what it finds
// at the path, and what it puts there, come in one turn. The turn is a write lock on the
// file itself (where the links at the path lead), which only a program that may write the
// file can take; a save waits for it at most a few seconds and gives up at once on a quit
// signal, saying in one line "<tag> <path> was not saved: <why>", nothing changed. Where
// the file may only be read, or the file system keeps no locks, or only a reader's lock
// is in the way, the save goes on without a turn.
// In the turn, `compose` gets the file found there, open for reading at its start (`found`
// null and `found_stat` zeroed when nothing is there), and `out`, the new file to write. It
// answers 1 to keep the found file as the backup first, 0 for no backup, -1 to save
// nothing (having said why). The backup is the found file itself, byte for byte, made a
// new file at `backup` (a link there is replaced) with the found file's read and write
// bits, replacing an earlier backup only when whole, and said in one line "<tag> the old
// <path> is kept as <backup>". Where `backup` is too long a name (for its folder, or the
// door), the backup takes a free random name "skyvolta.bak.<16 hex digits>" in its folder
// instead, a new one each time, never replacing a file, and the line names it; where no such
// name can be made either, nothing is saved and the file stays as it was. Then the new file
// replaces the found one (USER_FILE_KEEP_LINK); where nothing was found it takes the name
// only while it is free, and when another save made the file meanwhile the turn is taken
// again, on that file, and `compose` asked again.
// False, said in one line, when any step fails: the file and the earlier backup then stay
// as they were.
using user_file_compose = int (*)(FILE* found, const struct stat* found_stat, user_file_out* out, void* context);
bool user_file_save(const char* path, const char* backup, const char* tag, user_file_compose compose, void* context);
