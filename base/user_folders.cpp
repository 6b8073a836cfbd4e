#include "base/user_folders.h"

#include "base/run_flags.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

int folder_rename(const char* from, const char* to, unsigned flags) {
    return renameat2(AT_FDCWD, from, AT_FDCWD, to, flags);
}

}  // namespace

int (*user_folder_rename)(const char* from, const char* to, unsigned flags) = folder_rename;
double user_folder_turn_wait = 10;

namespace {

constexpr const char* FRESH_MARK = ".new.";
constexpr int FRESH_TRIES = 16;  // random names tried before a clash is taken for a fault
constexpr mode_t FRESH_MODE = 0755;
constexpr useconds_t TURN_POLL = 20000;  // between tries for a turn another copy holds
constexpr int TURN_QUIT = -2;            // a quit signal or the wait's bound ended the wait
constexpr size_t NOTE_PATH_MAX = 2 * USER_PATH_MAX + 64;  // a folder's path, then a fresh folder's name

// One line "<tag> <text>"; nothing under a null tag.
void say(const char* tag, const char* format, ...) {
    if (!tag) return;
    char text[3 * USER_PATH_MAX];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof text, format, args);
    va_end(args);
    fprintf(stderr, "%s %s\n", tag, text);
}

// The folder a path lies in ("." for a bare name) and the path's last name.
void folder_of(const char* path, char* folder, size_t size) {
    const char* slash = strrchr(path, '/');
    if (!slash) snprintf(folder, size, ".");
    else snprintf(folder, size, "%.*s", slash == path ? 1 : int(slash - path), path);
}
const char* last_name(const char* path) {
    const char* slash = strrchr(path, '/');
    return slash ? slash + 1 : path;
}

// Takes the turn of the copies replacing `target`: a lock on the folder it lies in (a folder
// outlives every rename in it, and the lock leaves no file). Waits while another copy holds
// it, saying so once, but not past a quit signal (TURN_QUIT, errno EINTR) nor past
// user_folder_turn_wait (TURN_QUIT, errno EAGAIN, said): anything that may read the folder
// can hold the lock, and none may hold up a start for good. The lock's descriptor, or -1
// where none can be had (the work then goes on without a turn).
int turn_take(const char* target, const char* path, const char* tag) {
    char parent[USER_PATH_MAX];
    folder_of(target, parent, sizeof parent);
    int fd = open(parent, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return -1;
    timespec start;
    clock_gettime(CLOCK_MONOTONIC, &start);
    for (bool said = false; flock(fd, LOCK_EX | LOCK_NB) != 0; said = true) {
        if (errno != EWOULDBLOCK) {  // a file system that keeps no locks: no turn to take
            close(fd);
            return -1;
        }
        if (!run_flag) {
            close(fd);
            errno = EINTR;
            return TURN_QUIT;
        }
        timespec now;
        clock_gettime(CLOCK_MONOTONIC, &now);
        if (double(now.tv_sec - start.tv_sec) + 1e-9 * double(now.tv_nsec - start.tv_nsec) >= user_folder_turn_wait) {
            close(fd);
            say(tag, "gave up waiting for %s after %g s", path, user_folder_turn_wait);
            errno = EAGAIN;
            return TURN_QUIT;
        }
        if (!said) say(tag, "waiting for another program to finish with %s", path);
        usleep(TURN_POLL);
    }
    return fd;
}

void turn_end(int lock) {
    if (lock >= 0) close(lock);
}

// Syncs a folder so that the names in it last; a failure changes nothing the caller could act on.
void folder_sync(const char* path) {
    int fd = open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    user_file_sync(fd);
    close(fd);
}

// Calls visit with each name in a folder but "." and "..".
template <typename Visit>
void names_walk(const char* folder, Visit visit) {
    DIR* d = opendir(folder);
    if (!d) return;
    while (const dirent* e = readdir(d))
        if (strcmp(e->d_name, ".") != 0 && strcmp(e->d_name, "..") != 0) visit(e->d_name);
    closedir(d);
}

// "<target name>.new.<16 hex digits>": a fresh folder's name beside the target.
bool fresh_name(const char* name, const char* target_name) {
    size_t n = strlen(target_name), mark = strlen(FRESH_MARK);
    if (strncmp(name, target_name, n) != 0 || strncmp(name + n, FRESH_MARK, mark) != 0) return false;
    const char* digits = name + n + mark;
    return strlen(digits) == USER_FILE_RANDOM_DIGITS && strspn(digits, "0123456789abcdef") == USER_FILE_RANDOM_DIGITS;
}

// The path, less the slashes that end it, in out; the folder there resolved (links followed,
// absolute) when there is one. 0, or the errno of why the path cannot be the target:
// ENOTDIR when something other than a folder holds the name (a link leading nowhere too).
int target_resolve(const char* path, char* out, size_t size, bool* existed, mode_t* mode) {
    size_t n = strlen(path);
    while (n > 1 && path[n - 1] == '/') n--;
    if (n >= size) return ENAMETOOLONG;
    snprintf(out, size, "%.*s", int(n), path);
    struct stat st;
    *existed = stat(out, &st) == 0;
    if (!*existed) {
        int error = errno;
        return error != ENOENT ? error : lstat(out, &st) == 0 ? ENOTDIR : 0;
    }
    if (!S_ISDIR(st.st_mode)) return ENOTDIR;
    *mode = st.st_mode & 07777;
    char* real = realpath(out, nullptr);
    if (!real) return errno;
    int error = strlen(real) < size ? 0 : ENAMETOOLONG;
    if (!error) snprintf(out, size, "%s", real);
    free(real);
    return error;
}

// True when the working folder is the folder `real` (a resolved path) or lies in it.
bool holds_working_folder(const char* real) {
    char* cwd = getcwd(nullptr, 0);
    if (!cwd) return false;
    size_t n = strlen(real);
    bool holds = strncmp(cwd, real, n) == 0 && (cwd[n] == 0 || cwd[n] == '/' || real[n - 1] == '/');
    free(cwd);
    return holds;
}

// The note ".<fresh folder's name>" in `folder`.
void note_path(const char* folder, const char* fresh, char* note, size_t size) {
    snprintf(note, size, "%s/.%s", folder, last_name(fresh));
}

// Makes the fresh folder at a random name beside the target, never one that was there, with
// its note in it at once: the mark by which a later start knows a killed run's folder for
// the program's own.
bool fresh_folder_make(user_folder_swap* s) {
    for (int tries = 0; tries < FRESH_TRIES; tries++) {
        snprintf(s->fresh, sizeof s->fresh, "%s%s%016x", s->target, FRESH_MARK, 0);
        user_file_random_tail(s->fresh);
        if (mkdir(s->fresh, FRESH_MODE) == 0) {
            char note[NOTE_PATH_MAX];
            note_path(s->fresh, s->fresh, note, sizeof note);
            if (user_file_write(note, "", 0, nullptr, USER_FILE_REPLACE_LINK | USER_FILE_NO_CLOBBER)) return true;
            int error = errno;
            rmdir(s->fresh);
            errno = error;
            return false;
        }
        if (errno != EEXIST) return false;
    }
    return false;
}

// Removes a folder made beside the target when it holds its own note and nothing else but
// the set's files and links; anything else keeps it whole.
void own_folder_remove(const char* folder, user_folder_own own) {
    char note[NOTE_PATH_MAX];
    note_path(folder, folder, note, sizeof note);
    const char* note_name = last_name(note);
    bool only_own = true, noted = false;
    names_walk(folder, [&](const char* name) {
        char at[USER_PATH_MAX + 320];
        snprintf(at, sizeof at, "%s/%s", folder, name);
        struct stat st;
        bool file = lstat(at, &st) == 0 && S_ISREG(st.st_mode);
        bool is_note = file && strcmp(name, note_name) == 0;
        noted = noted || is_note;
        only_own = only_own && (is_note || (own(name) && (file || S_ISLNK(st.st_mode))));
    });
    if (!only_own || !noted) return;
    names_walk(folder, [&](const char* name) {
        char at[USER_PATH_MAX + 320];
        snprintf(at, sizeof at, "%s/%s", folder, name);
        unlink(at);
    });
    rmdir(folder);
}

// The earlier folder after an exchange: the set's files and links go, every other name
// moves into the target (the user's path in the messages), and the folder goes when empty.
void earlier_clear(const char* earlier, const char* target, const char* path, user_folder_own own, const char* tag) {
    names_walk(earlier, [&](const char* name) {
        char from[USER_PATH_MAX + 320], to[USER_PATH_MAX + 320];
        snprintf(from, sizeof from, "%s/%s", earlier, name);
        snprintf(to, sizeof to, "%s/%s", target, name);
        struct stat st;
        if (lstat(from, &st) != 0) return;
        if (own(name) && (S_ISREG(st.st_mode) || S_ISLNK(st.st_mode))) {
            if (unlink(from) != 0) say(tag, "cannot remove %s: %s", from, strerror(errno));
        } else if (user_folder_rename(from, to, RENAME_NOREPLACE) != 0) {
            say(tag, "cannot move %s into %s: %s", from, path, strerror(errno));
        }
    });
    folder_sync(target);
    // The note goes with the folder; while a name stays, each start tries again.
    if (rmdir(earlier) == 0 || errno == ENOENT) {
        char note[NOTE_PATH_MAX];
        note_path(target, earlier, note, sizeof note);
        unlink(note);
    }
}

}  // namespace

bool user_folder_fresh_make(user_folder_swap* s, const char* path, user_folder_own own, const char* tag) {
    *s = {};
    s->path = path;
    s->tag = tag;
    s->own = own;
    mode_t mode = FRESH_MODE;
    int error = target_resolve(path, s->target, sizeof s->target, &s->existed, &mode);
    s->lock = error ? -1 : turn_take(s->target, path, tag);
    if (s->lock == TURN_QUIT) {
        s->lock = -1;
        return false;
    }
    // Another copy may have put a folder in place while this one waited for its turn.
    if (!error) error = target_resolve(path, s->target, sizeof s->target, &s->existed, &mode);
    if (!error && s->existed && holds_working_folder(s->target)) error = EBUSY;
    if (!error && !fresh_folder_make(s)) error = errno;
    if (!error && s->existed && chmod(s->fresh, mode) != 0) {
        error = errno;
        own_folder_remove(s->fresh, own);
    }
    if (!error) return true;
    turn_end(s->lock);
    s->lock = -1;
    if (error == ENOTDIR) say(tag, "%s is not a folder", path);
    else if (error == EBUSY) say(tag, "%s holds the working folder", path);
    else say(tag, "cannot make %s: %s", path, strerror(error));
    errno = error;
    return false;
}

bool user_folder_swap_commit(user_folder_swap* s) {
    folder_sync(s->fresh);
    unsigned flags = s->existed ? RENAME_EXCHANGE : RENAME_NOREPLACE;
    int moved = user_folder_rename(s->fresh, s->target, flags);
    // A file system that takes no flags (FAT, NFS): with no folder there, a plain rename, in
    // this copy's turn, puts the set in place all the same.
    if (moved != 0 && errno == EINVAL && !s->existed) moved = user_folder_rename(s->fresh, s->target, 0);
    if (moved != 0) {
        int error = errno;
        say(s->tag, "cannot replace %s: %s", s->path, strerror(error));
        user_folder_swap_abandon(s);
        errno = error;
        return false;
    }
    char parent[USER_PATH_MAX];
    folder_of(s->target, parent, sizeof parent);
    folder_sync(parent);
    // The note, now in the target, names the earlier folder, which lies at the fresh
    // folder's name; where there was none it names nothing, and goes with the clearing.
    earlier_clear(s->fresh, s->target, s->path, s->own, s->tag);
    turn_end(s->lock);
    s->lock = -1;
    return true;
}

void user_folder_swap_abandon(user_folder_swap* s) {
    own_folder_remove(s->fresh, s->own);
    turn_end(s->lock);
    s->lock = -1;
}

void user_folder_leftovers_clear(const char* path, user_folder_own own, const char* tag) {
    char target[USER_PATH_MAX], parent[USER_PATH_MAX];
    bool existed = false;
    mode_t mode;
    if (target_resolve(path, target, sizeof target, &existed, &mode) != 0) return;
    int lock = turn_take(target, path, tag);
    if (lock < 0) return;
    folder_of(target, parent, sizeof parent);
    const char* name = last_name(target);
    // A note in the target: the earlier folder it names has names still to move across.
    if (existed) names_walk(target, [&](const char* note) {
        if (note[0] != '.' || !fresh_name(note + 1, name)) return;
        char earlier[USER_PATH_MAX + 320];
        snprintf(earlier, sizeof earlier, "%s/%s", parent, note + 1);
        earlier_clear(earlier, target, path, own, tag);
    });
    // A fresh folder a killed run left.
    names_walk(parent, [&](const char* fresh) {
        char at[USER_PATH_MAX + 320];
        snprintf(at, sizeof at, "%s/%s", parent, fresh);
        struct stat st;
        if (fresh_name(fresh, name) && lstat(at, &st) == 0 && S_ISDIR(st.st_mode)) own_folder_remove(at, own);
    });
    turn_end(lock);
}
