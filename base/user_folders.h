// A folder of files that belong together (the ROM set) replaced whole, beside the door for
// single files (base/user_files.h):
//  - The new files are written into a folder of their own made beside the folder they
//    replace (the target), "<target>.new.<16 random hex digits>" ("skyvolta.new.<16 random
//    hex digits>" beside a target whose name is too long to take that ending and, for the
//    note, a dot), made afresh (never one that was there), and checked there by the caller.
//    It holds from its making a note, the empty file "." and its own name: the mark of the
//    program's own.
//    While it is filled it keeps its owner's read, write and search bits; the earlier
//    folder's mode, every bit of it, it takes once it is whole (below).
//  - That folder is then put in the target's place in one step: renamed to its name where
//    nothing is there, else exchanged with the folder there. A stop, a kill or a power cut
//    at any moment leaves either the earlier folder as it was or the new one whole.
//  - After an exchange the earlier folder lies at the new folder's old name. Its files that
//    the caller's `own` test calls the set's (files and links: what a link leads to is never
//    touched) are removed, every other name in it (a user's file, a folder) moves into the
//    new folder, the earlier folder goes, the note goes, and the new folder takes the
//    earlier one's mode. Meanwhile the note, in the new folder, names the earlier folder, so
//    that the next start (user_folder_leftovers_clear) finishes a move a kill cut short. (A
//    mode that bars its owner is given after the note has gone: a kill just then leaves the
//    new folder open to its owner.)
//  - Nothing is cleared or finished through a link. What a killed run left is acted on only
//    where it is surely the program's own: a folder, never reached through a link, of this
//    user's, its note a file of this user's (in the folder itself for a fresh folder, in
//    the target for an earlier one). Anything else at such a name stays, said once in a
//    line "<tag> left <path> alone: <why>". A folder of the program's own that bars its
//    owner is opened to the owner before it is cleared.
//  - A target that is a link to a folder stays a link: the folder it leads to is replaced.
//    A folder the program runs in (the working folder or one holding it) is never replaced.
//  - Copies of the program take turns, from the fresh folder's making to its end and for the
//    clearing of leftovers: a lock on the folder the target lies in. A copy waiting for its
//    turn says so once ("<tag> waiting for another program to finish with <path>") and
//    waits until the turn comes, a quit signal (run_flag cleared) or the start has waited
//    user_folder_turn_wait seconds in all ("<tag> gave up waiting for <path> after <n> s"):
//    whoever may read the folder can take its lock, so a holder delays a start at most that
//    long. Past the bound a turn another holds is given up at once, unsaid.
// Each failure is said in one line "<tag> ..." naming the target as the caller gave it.
#pragma once
#include "base/user_files.h"

// Tells whether a name in the folder is one of the set's, which the program may remove.
using user_folder_own = bool (*)(const char* name);

// One replacement in progress.
struct user_folder_swap {
    const char* path;  // the target as the caller named it, for the messages
    const char* tag;
    user_folder_own own;
    int lock;        // the turn taken, -1 where none could be had
    bool existed;    // a folder was at the target: the new one is exchanged with it
    mode_t mode;     // the mode the new folder takes once whole
    char target[USER_PATH_MAX];      // the folder replaced: the path, or where its links lead
    char fresh[USER_PATH_MAX + 24];  // "<target>.new.<16 hex digits>", or its short form
};

// Makes the fresh folder beside the target; the mode it takes once whole is the earlier
// folder's (0755 less the umask where there is none). False with one line when the target
// is no folder ("<tag> <path> is not a folder", errno ENOTDIR), holds the working folder
// ("<tag> <path> holds the working folder", errno EBUSY) or the fresh folder cannot be made
// ("<tag> cannot make <path>: <reason>"); false with errno EINTR and nothing said when a
// quit signal came while it waited for its turn, and with errno EAGAIN when the wait
// reached its bound.
bool user_folder_fresh_make(user_folder_swap* s, const char* path, user_folder_own own, const char* tag);
// Syncs the fresh folder and puts it in the target's place, then clears the earlier folder
// as above. False with one line ("<tag> cannot replace <path>: <reason>", e.g. where the file
// system cannot exchange two folders; where none was there, a file system that takes no
// flags to a rename gets a plain one) when the new folder could not be put in place: the
// target is then as it was, and the fresh folder is gone. A name of the earlier folder that
// cannot be moved or removed is said in a line and left there, the folder with it.
bool user_folder_swap_commit(user_folder_swap* s);
// Drops an unfinished replacement: the set's files in the fresh folder, and the folder, go.
void user_folder_swap_abandon(user_folder_swap* s);

// Test seams: the rename that puts a folder in place and moves a name across (renameat2,
// each name in a folder given open, with RENAME_EXCHANGE, RENAME_NOREPLACE or no flag);
// the bound on a start's waits for its turns, in seconds, in all (10; a test shortens it);
// the seconds this start has waited so far (a test that starts afresh puts 0 back).
extern int (*user_folder_rename)(int from_folder, const char* from, int to_folder, const char* to, unsigned flags);
extern double user_folder_turn_wait;
extern double user_folder_turn_waited;

// At start: finishes what a killed replacement of the target left. An earlier folder whose
// note the target holds is cleared as after an exchange; a fresh folder beside the target
// that holds its own note and nothing else but the set's files is removed; anything else at
// such a name, not surely the program's (no note: a kill between the folder's making and
// its note's leaves it empty), stays, said. Nothing is done without a turn (where no lock
// can be had, or a quit signal came while waiting).
void user_folder_leftovers_clear(const char* path, user_folder_own own, const char* tag);
