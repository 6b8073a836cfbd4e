// Scratch directories and file helpers for tests; with them, the child-process runs of
// tests (child_run.h).
#pragma once
#include "tests/support/child_run.h"

#include <csignal>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <sys/resource.h>
#include <sys/types.h>
#include <vector>

// A fresh empty directory under $TMPDIR (or /tmp), removed by temp_dir_remove.
std::string temp_dir_make(const char* tag);
void temp_dir_remove(const std::string& dir);

// The folder of a test's source file given by __FILE__, absolute also when the compiler
// was handed the source by a path relative to the build folder.
std::string source_folder(const char* file);

// Size of a file, or -1 when it does not exist.
long file_size(const std::string& path);
bool file_write(const std::string& path, const std::vector<uint8_t>& data);
std::vector<uint8_t> file_read(const std::string& path);
// The names in a folder, sorted (none when it cannot be read): what a writer left beside
// its file shows here.
std::vector<std::string> folder_names(const std::string& dir);
// What a folder holds, for a case that must find it exactly as it was: each name (those in
// folders within it as "sub/name") with its kind, permission bits and bytes (up to 64; a
// larger file by its size and a hash of its bytes; a link: where it leads), and under "."
// the folder's own permission bits and file number, so that another folder put in its
// place shows; empty when there is no folder.
std::map<std::string, std::string> folder_state(const std::string& dir);
// The names in a folder that a write's temporary file takes where it cannot have none,
// "<file>.tmp.<16 hex digits>": none is left once the write is done.
std::vector<std::string> temporaries_in(const std::string& dir);
// The whole of a file as text; empty when it cannot be read.
std::string file_text(const std::string& path);
// The lines of a text file without their newlines; none when it cannot be read.
std::vector<std::string> file_lines(const std::string& path);
// How often `what` occurs in text, overlapping occurrences counted.
int count_of(const std::string& text, const std::string& what);
// The file descriptors this process has open: a routine that leaves a file open behind
// it changes the count.
int open_file_count();
// The descriptor on which process `pid` has the file `path` (a path with no link in it)
// open; -1 when it has none.
int descriptor_of(pid_t pid, const std::string& path);
// Whether process `pid` has the file `path` (a path with no link in it) open.
bool file_open_in(pid_t pid, const std::string& path);

// What `run` writes on stderr, caught through a pipe: a file size limit in force meanwhile
// (file_size_limit) does not reach it, as it would reach a file that caught it. Up to the
// pipe's capacity (64 KB), as a few lines are.
std::string stderr_of(const std::function<void()>& run);

// While it lives, writes beyond `bytes` of a file fail with EFBIG, as a nearly full disk
// fails them (SIGXFSZ ignored).
struct file_size_limit {
    explicit file_size_limit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &old);
        old_handler = signal(SIGXFSZ, SIG_IGN);
        rlimit low = old;
        low.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &low);
    }
    ~file_size_limit() {
        setrlimit(RLIMIT_FSIZE, &old);
        signal(SIGXFSZ, old_handler);
    }
    rlimit old;
    sighandler_t old_handler;
};
