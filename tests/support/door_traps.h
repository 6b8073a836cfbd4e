// What a test puts where a writer is about to write, to see that the user-file door's
// rules hold for that writer: a link at a name the program picks, which the write must
// replace without touching the file it leads to, or a folder (a FIFO or device alike)
// where a file should be, which the write must refuse with one line and leave as it was.
#pragma once
#include <string>

enum class door_trap { link, folder };

// Sets the trap at `path` (whose folder exists): a link to the file `path`.victim, which
// holds a few bytes of its own, or an empty folder. False when it cannot be set.
bool door_trap_set(door_trap trap, const std::string& path);

// "" when the writer kept the door's rule at `path`, else what went wrong. `out` is what
// the writer said, `tag` its messages' tag.
//  - link: `path` is now a regular file of `size` bytes (any size when negative), the
//    file the link led to holds its bytes as they were, and no failure was said;
//  - folder: `path` is still an empty folder, and `out` holds the line `refused` (by
//    default the door's "<tag> <path> is not a file") once and no other failure.
std::string door_trap_check(door_trap trap, const std::string& path, const std::string& tag, const std::string& out,
                            long size = -1, const std::string& refused = "");

const char* door_trap_name(door_trap trap);
