#include "base/user_folders.h"

#include "base/run_flags.h"

#include <cerrno>
#include <climits>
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

int folder_rename(int from_folder, const char* from, int to_folder, const char* to, unsigned flags) {
    return renameat2(from_folder, from, to_folder, to, flags);
}

}  // namespace

int (*user_folder_rename)(int from_folder, const char* from, int to_folder, const char* to, unsigned flags) =
    folder_rename;
double user_folder_turn_wait = 10;
double user_folder_turn_waited = 0;

namespace {

constexpr const char* FRESH_MARK = ".new.";
constexpr int FRESH_TRIES = 16;  // random names tried before a clash is taken for a fault
constexpr mode_t FRESH_MODE = 0755;
constexpr useconds_t TURN_POLL = 20000;  // between tries for a turn another copy holds
constexpr int TURN_QUIT = -2;            // a quit signal or the wait's bound ended the wait
constexpr size_t SHOWN_MAX = USER_PATH_MAX + NAME_MAX + 2;  // a path beside the target, or in it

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

// The path of `name` in the folder the target lies in, for the messages: the target's path
// with its last name replaced.
void beside(const char* target, const char* name, char* shown, size_t size) {
    snprintf(shown, size, "%.*s%s", int(user_path_name(target) - target), target, name);
}

// The line that names what a start left alone (a path beside the target, or in it), and why.
void left_alone_say(const char* tag, const char* shown, const char* why) {
    say(tag, "left %s alone: %s", shown, why);
}

double seconds_since(const timespec& start) {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return double(now.tv_sec - start.tv_sec) + 1e-9 * double(now.tv_nsec - start.tv_nsec);
}

// A folder opened for the calls that act on the names in it: for reading where it may be
// read, else for those calls alone (a folder its user may search but not list).
int folder_open(const char* path) {
    int fd = open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    return fd >= 0 ? fd : open(path, O_PATH | O_DIRECTORY | O_CLOEXEC);
}

// Takes the turn of the copies replacing `target`: a lock on the folder it lies in (a folder
// outlives every rename in it, and the lock leaves no file). Waits while another copy holds
// it, saying so once, but not past a quit signal (TURN_QUIT, errno EINTR) nor past the
// start's bound on its waits, user_folder_turn_wait seconds in all (TURN_QUIT, errno
// EAGAIN, said by the wait that reached it): anything that may read the folder can hold the
// lock, and none may hold up a start for good. The lock's descriptor, or -1 where none can
// be had (the work then goes on without a turn; a folder that cannot be read has none).
int turn_take(const char* target, const char* path, const char* tag) {
    char parent[USER_PATH_MAX];
    user_path_folder(target, parent, sizeof parent);
    int fd = folder_open(parent);
    if (fd < 0) return -1;
    timespec start;
    clock_gettime(CLOCK_MONOTONIC, &start);
    const bool spent = user_folder_turn_waited >= user_folder_turn_wait;
    double waited = user_folder_turn_waited;
    for (bool said = false; flock(fd, LOCK_EX | LOCK_NB) != 0; said = true) {
        if (errno != EWOULDBLOCK) {  // a file system that keeps no locks, a folder not read: no turn
            close(fd);
            return -1;
        }
        waited = user_folder_turn_waited + seconds_since(start);
        if (!run_flag || waited >= user_folder_turn_wait) {
            close(fd);
            if (run_flag && !spent) say(tag, "gave up waiting for %s after %g s", path, user_folder_turn_wait);
            user_folder_turn_waited = waited;
            errno = run_flag ? EAGAIN : EINTR;
            return TURN_QUIT;
        }
        if (!said) say(tag, "waiting for another program to finish with %s", path);
        usleep(TURN_POLL);
    }
    user_folder_turn_waited = waited;
    return fd;
}

void turn_end(int lock) {
    if (lock >= 0) close(lock);
}

// Syncs the folder `name` in an open folder ("." for that folder) so that the names in it
// last; a failure changes nothing the caller could act on.
void folder_sync(int folder, const char* name) {
    int fd = openat(folder, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return;
    user_file_sync(fd);
    close(fd);
}

// Calls visit with each name in an open folder but "." and "..".
template <typename Visit>
void names_walk(int folder, Visit visit) {
    int fd = openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);  // a reading of its own
    DIR* d = fd >= 0 ? fdopendir(fd) : nullptr;
    if (!d) {
        if (fd >= 0) close(fd);
        return;
    }
    while (const dirent* e = readdir(d))
        if (strcmp(e->d_name, ".") != 0 && strcmp(e->d_name, "..") != 0) visit(e->d_name);
    closedir(d);
}

// The stem of the target's fresh folders: its own name, or where that name is too long to
// take ".new.<16 hex digits>" and, for the note, a dot, the program's own stem.
const char* fresh_stem(const char* target) {
    const size_t longer = strlen(FRESH_MARK) + USER_FILE_RANDOM_DIGITS + 1;
    return user_path_name_fits(target, longer) ? user_path_name(target) : USER_OWN_STEM;
}

// "<stem>.new.<16 hex digits>": the name of a fresh folder of the target's stem.
bool fresh_name(const char* name, const char* stem) {
    size_t n = strlen(stem), mark = strlen(FRESH_MARK);
    if (strncmp(name, stem, n) != 0 || strncmp(name + n, FRESH_MARK, mark) != 0) return false;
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

// The note of the fresh folder `name`: ".<name>".
void note_name(const char* name, char* note, size_t size) {
    snprintf(note, size, ".%s", name);
}

// Why the name in an open folder is not surely a folder of the program's to act on: a link
// (never followed), not a folder, another user's; null when it is one, opened in *fd, or
// when nothing is there (*fd -1).
const char* own_folder_open(int folder, const char* name, int* fd) {
    *fd = openat(folder, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    struct stat st;
    if (*fd < 0) {
        const int error = errno;
        if (error == ENOENT) return nullptr;
        if (fstatat(folder, name, &st, AT_SYMLINK_NOFOLLOW) != 0) return strerror(error);
        return S_ISLNK(st.st_mode) ? "it is a link" : S_ISDIR(st.st_mode) ? strerror(error) : "it is not a folder";
    }
    if (fstat(*fd, &st) == 0 && st.st_uid == geteuid()) return nullptr;
    close(*fd);
    *fd = -1;
    return "it belongs to another user";
}

// Why the name in an open folder is not a note of the program's (a file of this user's,
// not a link); null when it is one.
const char* note_why_not(int folder, const char* name) {
    struct stat st;
    if (fstatat(folder, name, &st, AT_SYMLINK_NOFOLLOW) != 0) return strerror(errno);
    if (S_ISLNK(st.st_mode)) return "it is a link";
    if (!S_ISREG(st.st_mode)) return "it is not a file";
    return st.st_uid == geteuid() ? nullptr : "it belongs to another user";
}

// True when the name in an open folder is one of the set's files or links.
bool set_name(int folder, const char* name, user_folder_own own) {
    struct stat st;
    return own(name) && fstatat(folder, name, &st, AT_SYMLINK_NOFOLLOW) == 0 &&
           (S_ISREG(st.st_mode) || S_ISLNK(st.st_mode));
}

// Opens a folder of the program's own to its owner (read, write, search) where its mode
// bars the owner, so that it can be cleared; its mode as it was.
mode_t owner_open(int fd) {
    struct stat st;
    if (fstat(fd, &st) != 0) return FRESH_MODE;
    if ((st.st_mode & S_IRWXU) != S_IRWXU) fchmod(fd, (st.st_mode & 07777) | S_IRWXU);
    return st.st_mode & 07777;
}

// Makes the fresh folder at a random name beside the target, never one that was there, with
// its note in it at once: the mark by which a later start knows a killed run's folder for
// the program's own. It keeps its owner's bits while it is filled.
bool fresh_folder_make(user_folder_swap* s) {
    const int folder = int(user_path_name(s->target) - s->target);
    const char* stem = fresh_stem(s->target);
    for (int tries = 0; tries < FRESH_TRIES; tries++) {
        snprintf(s->fresh, sizeof s->fresh, "%.*s%s%s%016x", folder, s->target, stem, FRESH_MARK, 0);
        user_file_random_tail(s->fresh);
        if (mkdir(s->fresh, FRESH_MODE) == 0) {
            // The folder just made, never a link put at its name since: its mode is set
            // through it. Where no folder was there, the new one keeps the mode it was made
            // with.
            const int fd = open(s->fresh, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            struct stat st;
            bool made = fd >= 0 && fstat(fd, &st) == 0;
            if (made && !s->existed) s->mode = st.st_mode & 07777;
            char note[2 * sizeof s->fresh + 2];
            snprintf(note, sizeof note, "%s/.%s", s->fresh, user_path_name(s->fresh));
            made = made && fchmod(fd, s->mode | S_IRWXU) == 0 &&
                   user_file_write(note, "", 0, nullptr, USER_FILE_REPLACE_LINK | USER_FILE_NO_CLOBBER);
            int error = errno;
            if (fd >= 0) close(fd);
            if (made) return true;
            rmdir(s->fresh);
            errno = error;
            return false;
        }
        if (errno != EEXIST) return false;
    }
    return false;
}

// Removes the folder `name` in the open folder beside the target (the target's path given
// for the messages) when it is surely a fresh folder of the program's: a folder of this
// user's, never reached through a link, holding its own note and nothing else but the
// set's files and links. The note goes last. Anything else stays, said in a line.
void own_folder_remove(int folder, const char* target, const char* name, user_folder_own own, const char* tag) {
    char note[NAME_MAX + 2];
    note_name(name, note, sizeof note);
    int fd;
    const char* why = own_folder_open(folder, name, &fd);
    if (fd >= 0) {
        bool only_set = true;
        names_walk(fd, [&](const char* n) { only_set = only_set && (strcmp(n, note) == 0 || set_name(fd, n, own)); });
        if (note_why_not(fd, note)) why = "it holds no note of this program's";
        else if (!only_set) why = "it holds files that are not ROM files";
        if (!why) {
            owner_open(fd);
            names_walk(fd, [&](const char* n) {
                if (set_name(fd, n, own)) unlinkat(fd, n, 0);
            });
            unlinkat(fd, note, 0);
            unlinkat(folder, name, AT_REMOVEDIR);
        }
        close(fd);
    }
    if (!why) return;
    char shown[SHOWN_MAX];
    beside(target, name, shown, sizeof shown);
    left_alone_say(tag, shown, why);
}

// The earlier folder `name` in the open folder beside the target after an exchange, its
// note `note` in the open target (the user's path in the messages): the set's files and
// links go, every other name moves into the target, and the folder goes when empty; then
// the note, and the target takes the earlier folder's mode (`gone_mode`, or none where
// negative, when the folder is gone already). An earlier folder that is not surely the
// program's to clear stays, said in a line.
void earlier_clear(int folder, int target, const char* target_path, const char* name, const char* note,
                   const char* path, user_folder_own own, const char* tag, int gone_mode) {
    char shown[SHOWN_MAX];
    beside(target_path, name, shown, sizeof shown);
    int fd;
    if (const char* why = own_folder_open(folder, name, &fd)) {
        say(tag, "left %s alone: %s", shown, why);
        return;
    }
    int mode = gone_mode;
    if (fd >= 0) {
        mode = int(owner_open(fd));
        names_walk(fd, [&](const char* n) {
            if (set_name(fd, n, own)) {
                if (unlinkat(fd, n, 0) != 0) say(tag, "cannot remove %s/%s: %s", shown, n, strerror(errno));
            } else if (user_folder_rename(fd, n, target, n, RENAME_NOREPLACE) != 0) {
                say(tag, "cannot move %s/%s into %s: %s", shown, n, path, strerror(errno));
            }
        });
        close(fd);
        folder_sync(target, ".");
    }
    // While a name stays, each start tries again.
    if (unlinkat(folder, name, AT_REMOVEDIR) != 0 && errno != ENOENT) return;
    unlinkat(target, note, 0);
    if (mode >= 0) fchmod(target, mode_t(mode));
}

}  // namespace

bool user_folder_fresh_make(user_folder_swap* s, const char* path, user_folder_own own, const char* tag) {
    *s = {};
    s->path = path;
    s->tag = tag;
    s->own = own;
    int error = target_resolve(path, s->target, sizeof s->target, &s->existed, &s->mode);
    s->lock = error ? -1 : turn_take(s->target, path, tag);
    if (s->lock == TURN_QUIT) {
        s->lock = -1;
        return false;
    }
    // Another copy may have put a folder in place while this one waited for its turn.
    if (!error) error = target_resolve(path, s->target, sizeof s->target, &s->existed, &s->mode);
    if (!error && s->existed && holds_working_folder(s->target)) error = EBUSY;
    if (!error && !fresh_folder_make(s)) error = errno;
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
    char parent[USER_PATH_MAX];
    user_path_folder(s->target, parent, sizeof parent);
    const int folder = folder_open(parent);
    const char* fresh = user_path_name(s->fresh);
    const char* name = user_path_name(s->target);
    int moved = -1;
    if (folder >= 0) {
        folder_sync(folder, fresh);
        unsigned flags = s->existed ? RENAME_EXCHANGE : RENAME_NOREPLACE;
        moved = user_folder_rename(folder, fresh, folder, name, flags);
        // A file system that takes no flags (FAT, NFS): with no folder there, a plain
        // rename, in this copy's turn, puts the set in place all the same.
        if (moved != 0 && errno == EINVAL && !s->existed) moved = user_folder_rename(folder, fresh, folder, name, 0);
    }
    if (moved != 0) {
        int error = errno;
        say(s->tag, "cannot replace %s: %s", s->path, strerror(error));
        if (folder >= 0) close(folder);
        user_folder_swap_abandon(s);
        errno = error;
        return false;
    }
    folder_sync(folder, ".");
    // The note, now in the target, names the earlier folder, which lies at the fresh
    // folder's name; where there was none it names nothing, and goes with the clearing.
    const int target = openat(folder, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    char note[sizeof s->fresh + 1];
    note_name(fresh, note, sizeof note);
    earlier_clear(folder, target, s->target, fresh, note, s->path, s->own, s->tag, int(s->mode));
    if (target >= 0) close(target);
    close(folder);
    turn_end(s->lock);
    s->lock = -1;
    return true;
}

void user_folder_swap_abandon(user_folder_swap* s) {
    char parent[USER_PATH_MAX];
    user_path_folder(s->target, parent, sizeof parent);
    const int folder = folder_open(parent);
    if (folder >= 0) {
        own_folder_remove(folder, s->target, user_path_name(s->fresh), s->own, s->tag);
        close(folder);
    }
    turn_end(s->lock);
    s->lock = -1;
}

void user_folder_leftovers_clear(const char* path, user_folder_own own, const char* tag) {
    char target[USER_PATH_MAX];
    bool existed = false;
    mode_t mode;
    if (target_resolve(path, target, sizeof target, &existed, &mode) != 0) return;
    // The lock is taken on the folder the target lies in: the folder to act in.
    const int folder = turn_take(target, path, tag);
    if (folder < 0) return;
    const char* stem = fresh_stem(target);
    // The target itself is followed: a link there is the user's way to keep the set elsewhere.
    const int inside = existed ? folder_open(target) : -1;
    // A note in the target: the earlier folder it names has names still to move across.
    if (inside >= 0) names_walk(inside, [&](const char* note) {
        if (note[0] != '.' || !fresh_name(note + 1, stem)) return;
        if (const char* why = note_why_not(inside, note)) {
            char shown[SHOWN_MAX];
            snprintf(shown, sizeof shown, "%s/%s", target, note);
            left_alone_say(tag, shown, why);
            return;
        }
        earlier_clear(folder, inside, target, note + 1, note, path, own, tag, -1);
    });
    // A fresh folder a killed run left; an earlier folder, named by a note in the target,
    // was judged above.
    names_walk(folder, [&](const char* fresh) {
        if (!fresh_name(fresh, stem)) return;
        char note[NAME_MAX + 2];
        note_name(fresh, note, sizeof note);
        struct stat st;
        if (inside < 0 || fstatat(inside, note, &st, AT_SYMLINK_NOFOLLOW) != 0)
            own_folder_remove(folder, target, fresh, own, tag);
    });
    if (inside >= 0) close(inside);
    turn_end(folder);
}
