#include "base/user_files.h"

#include "base/run_flags.h"

#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A file of no name in `folder`, to be given one by linkat through /proc/self/fd: -1 where
// the file system has no such files or /proc is not there to name one through.
int unnamed_open(const char* folder, mode_t permissions) {
    int fd = open(folder, O_TMPFILE | O_WRONLY | O_CLOEXEC, permissions);
    if (fd < 0) return -1;
    char proc[32];
    snprintf(proc, sizeof proc, "/proc/self/fd/%d", fd);
    struct stat st;
    if (stat(proc, &st) != 0) {
        close(fd);
        errno = EOPNOTSUPP;
        return -1;
    }
    return fd;
}

int lock_fcntl(int fd, int command, struct flock* lock) {
    return fcntl(fd, command, lock);
}

long name_max(const char* folder) {
    return pathconf(folder, _PC_NAME_MAX);
}

}  // namespace

int (*user_file_sync)(int fd) = fsync;
int (*user_file_rename)(const char* from, const char* to) = rename;
int (*user_file_unnamed_open)(const char* folder, mode_t permissions) = unnamed_open;
ssize_t (*user_file_random)(void* bytes, size_t size, unsigned flags) = getrandom;
int (*user_file_renameat2)(int from_folder, const char* from, int to_folder, const char* to, unsigned flags) = renameat2;
int (*user_file_lock)(int fd, int command, struct flock* lock) = lock_fcntl;
long (*user_file_name_max)(const char* folder) = name_max;

void user_path_folder(const char* path, char* folder, size_t size) {
    const char* slash = strrchr(path, '/');
    size_t n = slash ? size_t(slash - path) : 0;
    if (n == 0) snprintf(folder, size, "%s", slash ? "/" : ".");
    else snprintf(folder, size, "%.*s", int(n), path);
}

const char* user_path_name(const char* path) {
    const char* slash = strrchr(path, '/');
    return slash ? slash + 1 : path;
}

bool user_path_name_fits(const char* path, size_t extra) {
    char folder[USER_PATH_MAX];
    if (strlen(path) >= sizeof folder) return false;
    user_path_folder(path, folder, sizeof folder);
    long most = user_file_name_max(folder);
    return strlen(user_path_name(path)) + extra <= (most > 0 ? size_t(most) : size_t(NAME_MAX));
}

void user_file_random_tail(char* name) {
    uint64_t r = 0;
    if (user_file_random(&r, sizeof r, GRND_NONBLOCK) != ssize_t(sizeof r)) {
        // No random bytes yet (early in a boot): the process, the time and a count differ.
        static uint64_t count;
        timespec now{};
        clock_gettime(CLOCK_REALTIME, &now);
        r = (uint64_t(getpid()) << 40) ^ uint64_t(now.tv_sec) * 1000000007u ^ uint64_t(now.tv_nsec);
        r ^= ++count * 0x9E3779B97F4A7C15u;
    }
    char digits[USER_FILE_RANDOM_DIGITS + 1];
    snprintf(digits, sizeof digits, "%016llx", (unsigned long long)r);
    memcpy(name + strlen(name) - USER_FILE_RANDOM_DIGITS, digits, USER_FILE_RANDOM_DIGITS);
}

namespace {

constexpr int LINK_HOPS_MAX = 40;      // as the kernel allows when it follows a path
constexpr int TEMPORARY_TRIES = 16;    // random names tried before a clash is taken for a fault
constexpr mode_t FRESH = 0666;         // a new file's permissions, less the umask
constexpr mode_t KEPT_BITS = 0666;     // what a replaced file of the user's lends its successor
constexpr mode_t FOLDER = 0755;        // a new folder's permissions, less the umask
// The ending of a backup at a name of the door's own.
constexpr const char* OWN_BACKUP = ".bak";
// Beside user_file_mode's bits, the door's own: the target is a random name of the door's
// own, which gives way to another where a file holds it at the commit (USER_FILE_NO_CLOBBER).
constexpr unsigned OWN_NAME = 8;
static_assert((OWN_NAME & (USER_FILE_REPLACE_LINK | USER_FILE_NO_CLOBBER | USER_FILE_UNSYNCED)) == 0);

// One line "<tag> <text>", errno kept for the caller; nothing under a null tag, whose
// caller says the failure in its own words.
void say(const char* tag, const char* format, ...) {
    if (!tag) return;
    int error = errno;
    va_list args;
    va_start(args, format);
    fprintf(stderr, "%s ", tag);
    vfprintf(stderr, format, args);
    fputc('\n', stderr);
    va_end(args);
    errno = error;
}

bool write_said(const char* tag, const char* path, int error) {
    errno = error;
    say(tag, "cannot write %s: %s", path, strerror(error));
    return false;
}

bool not_a_file_said(const char* tag, const char* path) {
    errno = EINVAL;  // never ENOENT nor EEXIST, which callers take for "missing" and "name taken"
    say(tag, "%s is not a file", path);
    return false;
}

bool text_copy(char* out, size_t size, const char* text) {
    size_t n = strlen(text);
    if (n >= size) {
        errno = ENAMETOOLONG;
        return false;
    }
    memcpy(out, text, n + 1);
    return true;
}

// The file a write at `path` replaces: the path itself, or where the links at it lead (a
// link to a file not yet made leads to that file). False (errno set) for a loop of links
// or a name too long.
bool link_target_resolve(const char* path, char* out, size_t size) {
    if (!text_copy(out, size, path)) return false;
    for (int hops = 0;; hops++) {
        struct stat st;
        if (lstat(out, &st) != 0 || !S_ISLNK(st.st_mode)) return true;
        if (hops == LINK_HOPS_MAX) {
            errno = ELOOP;
            return false;
        }
        char link[USER_PATH_MAX];
        ssize_t n = readlink(out, link, sizeof link);
        if (n < 0) return false;
        if (size_t(n) >= sizeof link) {
            errno = ENAMETOOLONG;
            return false;
        }
        link[n] = 0;
        // A relative link is read from the folder the link lies in.
        const char* slash = strrchr(out, '/');
        if (link[0] == '/' || !slash) {
            if (!text_copy(out, size, link)) return false;
            continue;
        }
        size_t folder = size_t(slash - out) + 1;
        if (folder + size_t(n) >= size) {
            errno = ENAMETOOLONG;
            return false;
        }
        memcpy(out + folder, link, size_t(n) + 1);
    }
}

// Where a write at `path` lands under `mode` into `target`; false with one line when that
// cannot be named, or when something other than a file stands there (a link stands for
// itself only where it is replaced).
bool write_target_find(const char* path, const char* tag, unsigned mode, char* target, size_t size) {
    bool named = (mode & USER_FILE_REPLACE_LINK) ? text_copy(target, size, path)
                                                 : link_target_resolve(path, target, size);
    if (!named) return write_said(tag, path, errno);
    // At a name of the door's own whatever is there gives way to another name.
    struct stat st;
    if (lstat(target, &st) == 0 && !S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode) && !(mode & OWN_NAME))
        return not_a_file_said(tag, path);
    return true;
}

bool same_file(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// The permissions of the file a write at `target` under `mode` makes: where it replaces a
// file of the user's (any mode but USER_FILE_REPLACE_LINK), that file's read and write bits
// and no others; elsewhere a new file's, FRESH less the umask, whatever a stranger left at
// the name. Gives whether a file's bits were kept.
bool permissions_for(const char* target, unsigned mode, mode_t* permissions) {
    struct stat st;
    bool kept = !(mode & USER_FILE_REPLACE_LINK) && lstat(target, &st) == 0 && S_ISREG(st.st_mode);
    *permissions = kept ? st.st_mode & KEPT_BITS : FRESH;
    return kept;
}

// The name snprintf made in `name` (`n` characters, or fewer than 0 for its failure) with
// its last 16 digits made random; false (ENAMETOOLONG) when it did not fit.
bool random_name(char* name, size_t size, int n) {
    if (n < 0 || size_t(n) >= size) {
        errno = ENAMETOOLONG;
        return false;
    }
    user_file_random_tail(name);
    return true;
}

constexpr int DIGITS = int(USER_FILE_RANDOM_DIGITS);

// A name of the door's own beside `file`, in its folder, short whatever the file's own
// name: "<folder>/skyvolta<ending>.<16 random hex digits>".
bool own_name(const char* file, const char* ending, char* name, size_t size) {
    int folder = int(user_path_name(file) - file);
    return random_name(name, size,
                       snprintf(name, size, "%.*s%s%s.%0*d", folder, file, USER_OWN_STEM, ending, DIGITS, 0));
}

// A temporary name beside the target that no user's file has: "<target><suffix>.<16 random
// hex digits>", or where that name would be too long, a name of the door's own.
bool temporary_name(const char* target, const char* suffix, char* name, size_t size) {
    if (user_path_name_fits(target, strlen(suffix) + 1 + USER_FILE_RANDOM_DIGITS) &&
        random_name(name, size, snprintf(name, size, "%s%s.%0*d", target, suffix, DIGITS, 0)))
        return true;
    return own_name(target, suffix, name, size);
}

// Removes `name` when it is still the file open as fd: a name is removed only by the run
// that made it, and only while it holds that run's file.
void own_name_remove(const char* name, int fd) {
    struct stat mine, at_name;
    if (fstat(fd, &mine) == 0 && lstat(name, &at_name) == 0 && same_file(mine, at_name)) unlink(name);
}

// Makes this write's temporary file: a file of no name in the target's folder, which a
// killed run leaves nowhere; where the file system has none, a file made afresh at a
// random name (never one that was there). Its name, when it has one, in out->temporary.
int temporary_create(user_file_out* out, const char* suffix, mode_t permissions) {
    char folder[USER_PATH_MAX];
    user_path_folder(out->target, folder, sizeof folder);
    if (!temporary_name(out->target, suffix, out->temporary, sizeof out->temporary)) return -1;
    int fd = user_file_unnamed_open(folder, permissions);
    if (fd >= 0) return fd;
    for (int tries = 0; tries < TEMPORARY_TRIES; tries++) {
        if (tries) user_file_random_tail(out->temporary);
        fd = open(out->temporary, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, permissions);
        if (fd >= 0) {
            out->named = true;
            return fd;
        }
        if (errno != EEXIST) return -1;
    }
    return -1;
}

// Gives the file of no name open as fd the name `to`, which must be free.
int unnamed_link(int fd, const char* to) {
    char proc[32];
    snprintf(proc, sizeof proc, "/proc/self/fd/%d", fd);
    return linkat(AT_FDCWD, proc, AT_FDCWD, to, AT_SYMLINK_FOLLOW);
}

// Gives the file of no name a fresh name beside the target (out->temporary, or another
// random one while something holds that).
int unnamed_name(user_file_out* out) {
    for (int tries = 0; tries < TEMPORARY_TRIES; tries++) {
        if (tries) user_file_random_tail(out->temporary);
        if (unnamed_link(out->fd, out->temporary) == 0) {
            out->named = true;
            return 0;
        }
        if (errno != EEXIST) return -1;
    }
    return -1;
}

// The folder of a file, synced so that a rename in it lasts; failures change nothing the
// caller could act on.
void folder_sync(const char* file) {
    char folder[USER_PATH_MAX];
    user_path_folder(file, folder, sizeof folder);
    int fd = open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    user_file_sync(fd);
    close(fd);
}

// Puts the temporary file in place without replacing an existing file.
int rename_no_clobber(const char* from, const char* to) {
    int rc = user_file_renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE);
    if (rc == 0 || (errno != EINVAL && errno != ENOSYS)) return rc;
    // A file system without the flag: a hard link is made only where no name is.
    if (link(from, to) != 0) return -1;
    unlink(from);
    return 0;
}

// Puts the temporary file at a free target name: a file of no name at once, a named one by
// a rename that never replaces. A target name of the door's own that a file holds gives way
// to another random one.
int temporary_place_free(user_file_out* out) {
    for (int tries = 0; tries < TEMPORARY_TRIES; tries++) {
        if (tries) user_file_random_tail(out->target);
        int rc = out->named ? rename_no_clobber(out->temporary, out->target) : unnamed_link(out->fd, out->target);
        if (rc == 0 || errno != EEXIST || !(out->mode & OWN_NAME)) return rc;
    }
    return -1;
}

// Puts the whole temporary file at the target's name; -1 (errno set) when it cannot. Under
// USER_FILE_NO_CLOBBER it takes a free name only; otherwise a file of no name is given a
// fresh name of its own first, and that name replaces the target.
int temporary_place(user_file_out* out) {
    if (out->mode & USER_FILE_NO_CLOBBER) return temporary_place_free(out);
    if (!out->named && unnamed_name(out) != 0) return -1;
    return user_file_rename(out->temporary, out->target);
}

// Writes `size` bytes, at the file's offset `at` or, when it is negative, where the file
// stands, going on after a partial write, until all are written or one fails (*error then
// gets its errno). Gives the bytes written.
size_t write_counted(int fd, const void* bytes, size_t size, int* error, off_t at = -1) {
    const uint8_t* p = static_cast<const uint8_t*>(bytes);
    size_t done = 0;
    while (*error == 0 && done < size) {
        ssize_t n = at < 0 ? write(fd, p + done, size - done) : pwrite(fd, p + done, size - done, at + off_t(done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) *error = n < 0 ? errno : ENOSPC;
        else done += size_t(n);
    }
    return done;
}

}  // namespace

int user_file_open(const char* path, const char* tag) {
    int fd = open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOTDIR) errno = ENOENT;  // a file where a folder of the path should be
        if (errno != ENOENT) say(tag, "cannot read %s: %s", path, strerror(errno));
        return -1;
    }
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        not_a_file_said(tag, path);
        return -1;
    }
    // A regular file: reads go on as usual, without the flag that kept the open from waiting.
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

FILE* user_file_fopen(const char* path, const char* tag) {
    int fd = user_file_open(path, tag);
    if (fd < 0) return nullptr;
    FILE* f = fdopen(fd, "r");
    if (!f) {
        say(tag, "cannot read %s: %s", path, strerror(errno));
        close(fd);
    }
    return f;
}

bool user_file_line_read(FILE* f, char* buffer, size_t size, user_line* line) {
    *line = user_line{};
    int c = EOF;
    bool any = false;
    while (!quit_signal && (c = getc_unlocked(f)) != EOF) {
        any = true;
        if (c == '\n') {
            line->ended = true;
            break;
        }
        if (line->length + 1 < size) buffer[line->length++] = char(c);
        else line->cut = true;
    }
    if (size) buffer[line->length] = 0;
    return any && !quit_signal;
}

namespace {

// user_file_out_open, the new file's permissions given: `kept` when they are the bits of a
// file of the user's (set whatever the umask), else asked of the umask.
bool out_begin(user_file_out* out, const char* path, const char* tag, unsigned mode, const char* suffix,
               mode_t permissions, bool kept) {
    *out = user_file_out{};
    out->fd = -1;
    out->mode = mode;
    out->path = path;
    out->tag = tag;
    if (!write_target_find(path, tag, mode, out->target, sizeof out->target)) return false;
    if (!kept) kept = permissions_for(out->target, mode, &permissions);
    out->fd = temporary_create(out, suffix ? suffix : ".tmp", permissions);
    if (out->fd < 0) return write_said(tag, path, errno);
    // The umask narrowed what was asked; a kept file's bits are its user's choice.
    if (kept) fchmod(out->fd, permissions);
    return true;
}

}  // namespace

bool user_file_out_open(user_file_out* out, const char* path, const char* tag, unsigned mode, const char* suffix) {
    return out_begin(out, path, tag, mode, suffix, FRESH, false);
}

bool user_file_out_write(user_file_out* out, const void* bytes, size_t size) {
    write_counted(out->fd, bytes, size, &out->error);
    return out->error == 0;
}

bool user_file_out_commit(user_file_out* out) {
    int error = out->error;
    bool synced = !(out->mode & USER_FILE_UNSYNCED);
    if (error == 0 && synced && user_file_sync(out->fd) != 0) error = errno;
    if (error == 0 && temporary_place(out) != 0) error = errno;
    if (error == 0) {
        close(out->fd);  // after a good sync a close has nothing left to fail
        out->fd = -1;
        if (synced) folder_sync(out->target);
        return true;
    }
    user_file_out_abandon(out);
    errno = error;
    // A name the caller picked is the caller's to pass over; every name of the door's own
    // tried was taken.
    if ((out->mode & USER_FILE_NO_CLOBBER) && !(out->mode & OWN_NAME) && error == EEXIST) return false;
    return write_said(out->tag, out->path, error);
}

void user_file_out_abandon(user_file_out* out) {
    if (out->fd < 0) return;
    if (out->named) own_name_remove(out->temporary, out->fd);
    close(out->fd);
    out->fd = -1;
}

bool user_file_write(const char* path, const void* bytes, size_t size, const char* tag, unsigned mode) {
    user_file_out out;
    if (!user_file_out_open(&out, path, tag, mode)) return false;
    user_file_out_write(&out, bytes, size);
    return user_file_out_commit(&out);
}

namespace {

// The stdio stream of a streamed file writes through here, so that the first failure and
// the bytes that reached the file are known exactly. (A cookie write gives 0 for a failure.)
ssize_t stream_write(void* cookie, const char* bytes, size_t size) {
    auto* s = static_cast<user_file_stream*>(cookie);
    size_t done = write_counted(s->fd, bytes, size, &s->error);
    s->written += done;
    return ssize_t(done);
}

int stream_close(void* cookie) {
    auto* s = static_cast<user_file_stream*>(cookie);
    int rc = close(s->fd);
    if (rc != 0 && s->error == 0) s->error = errno;
    s->fd = -1;
    return rc;
}

// The first failure of a stream, said once.
bool stream_failed(user_file_stream* s) {
    if (s->error == 0) return true;
    if (!s->said) write_said(s->tag, s->path, s->error);
    s->said = true;
    return false;
}

}  // namespace

bool user_file_stream_open(user_file_stream* s, const char* path, const char* tag, unsigned mode) {
    *s = user_file_stream{};
    s->fd = -1;
    s->tag = tag;
    if (!text_copy(s->path, sizeof s->path, path)) return write_said(tag, path, errno);
    if (!write_target_find(path, tag, mode, s->target, sizeof s->target)) return false;
    mode_t permissions;
    bool kept = permissions_for(s->target, mode, &permissions);
    constexpr int CREATE = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
    int fd = open(s->target, CREATE, permissions);
    // A file (or, where the link is replaced, a link) at the name gives way to a new file.
    if (fd < 0 && errno == EEXIST && !(mode & USER_FILE_NO_CLOBBER) && (unlink(s->target) == 0 || errno == ENOENT))
        fd = open(s->target, CREATE, permissions);
    if (fd < 0) {
        if (errno == EEXIST && (mode & USER_FILE_NO_CLOBBER)) return false;
        return write_said(tag, path, errno);
    }
    if (kept) fchmod(fd, permissions);
    s->fd = fd;
    s->file = fopencookie(s, "w", cookie_io_functions_t{nullptr, stream_write, nullptr, stream_close});
    if (!s->file) {
        int error = errno;
        close(fd);
        unlink(s->target);
        return write_said(tag, path, error);
    }
    return true;
}

bool user_file_stream_flush(user_file_stream* s) {
    if (s->file) fflush(s->file);
    return stream_failed(s);
}

bool user_file_stream_patch(user_file_stream* s, long offset, const void* bytes, size_t size) {
    if (!user_file_stream_flush(s)) return false;
    write_counted(s->fd, bytes, size, &s->error, off_t(offset));
    return stream_failed(s);
}

bool user_file_stream_close(user_file_stream* s) {
    if (!s->file) return stream_failed(s);
    fclose(s->file);
    s->file = nullptr;
    if (s->error != 0 && s->written == 0) unlink(s->target);
    return stream_failed(s);
}

bool user_folder_make(const char* path, const char* tag) {
    if (mkdir(path, FOLDER) == 0) return true;
    int error = errno;
    struct stat st;
    if (error == EEXIST && stat(path, &st) == 0 && S_ISDIR(st.st_mode)) return true;
    errno = error == EEXIST ? ENOTDIR : error;
    if (error == EEXIST) say(tag, "%s is not a folder", path);
    else say(tag, "cannot make %s: %s", path, strerror(error));
    return false;
}

namespace {

constexpr double TURN_WAIT = 3;           // seconds a save waits for its turn before it gives up
constexpr useconds_t TURN_POLL = 10000;   // how often it looks again (and at a quit signal)

// The file a save found at its path in its turn.
struct turn {
    FILE* file;      // open for reading at its start, null when nothing was there; the turn
                     // lasts while it is open
    struct stat st;  // the file as found, once the turn was taken
};

// A whole-file lock of type `type` of this open file's own (one that lasts until the
// descriptor closes, whatever else of the process has the file open).
struct flock whole_file(short type) {
    struct flock lock{};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    return lock;
}

// Waits for the turn: a write lock on the file, which only a descriptor open for writing
// can take. True once it is held, and where none can be had: a file system that keeps no
// locks, or only a reader's lock in the way (anyone who can read the file can take a read
// lock; a reader is not saving and must not hold up a save). False with one line when a
// quit signal came or the bound passed while another program held it.
bool turn_wait(int fd, const char* path, const char* tag, double until) {
    for (;;) {
        struct flock lock = whole_file(F_WRLCK);
        if (user_file_lock(fd, F_OFD_SETLK, &lock) == 0 || (errno != EAGAIN && errno != EACCES)) return true;
        // A read lock is refused only by a writer's lock.
        struct flock writer = whole_file(F_RDLCK);
        if (user_file_lock(fd, F_OFD_GETLK, &writer) == 0 && writer.l_type == F_UNLCK) {
            lock = whole_file(F_WRLCK);
            user_file_lock(fd, F_OFD_SETLK, &lock);  // the writer may have let go since; a reader's lock stays
            return true;
        }
        if (quit_signal) {
            errno = EINTR;
            say(tag, "%s was not saved: the program is quitting", path);
            return false;
        }
        if (monotonic_seconds() >= until) {
            errno = EAGAIN;
            say(tag, "%s was not saved: another program has kept it locked for %g s", path, TURN_WAIT);
            return false;
        }
        usleep(TURN_POLL);
    }
}

enum turn_taken { TURN_HELD, TURN_AGAIN, TURN_REFUSED };

// Takes the turn on the file at `target` (the path's file, links followed): opened for
// writing where it may be (else for reading, without a turn, as nothing that may not
// write it takes one) and locked, then known to be still the file at the name, for every
// save puts a new file there; TURN_AGAIN when another save replaced it meanwhile.
// Nothing there is found as nothing (t->file null). TURN_REFUSED with one line when the
// file cannot be read, is no file, or the turn did not come.
turn_taken turn_take(const char* path, const char* target, const char* tag, double until, turn* t) {
    *t = turn{nullptr, {}};
    constexpr int HOW = O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC;
    int fd = open(target, O_RDWR | HOW);
    bool writable = fd >= 0;
    if (fd < 0 && (errno == EACCES || errno == EPERM || errno == EROFS)) fd = open(target, O_RDONLY | HOW);
    if (fd < 0) {
        if (errno == ENOENT) return TURN_HELD;
        // A link put at the name meanwhile is found again; a loop of folder links is no file.
        struct stat at_name;
        if (errno == ELOOP && lstat(target, &at_name) == 0 && S_ISLNK(at_name.st_mode)) return TURN_AGAIN;
        say(tag, "cannot read %s: %s", path, strerror(errno));
        return TURN_REFUSED;
    }
    if (fstat(fd, &t->st) != 0 || !S_ISREG(t->st.st_mode)) {
        close(fd);
        not_a_file_said(tag, path);
        return TURN_REFUSED;
    }
    if (writable && !turn_wait(fd, path, tag, until)) {
        close(fd);
        return TURN_REFUSED;
    }
    // The file as it is in the turn, still the one at the name.
    struct stat at_name;
    if (fstat(fd, &t->st) != 0 || lstat(target, &at_name) != 0 || !same_file(at_name, t->st)) {
        close(fd);
        return TURN_AGAIN;
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    t->file = fdopen(fd, "r");
    if (!t->file) {
        say(tag, "cannot read %s: %s", path, strerror(errno));
        close(fd);
        return TURN_REFUSED;
    }
    return TURN_HELD;
}

// The found file, byte for byte from its start, made the backup: a new file at `backup`
// (a link there is replaced, not followed) with the found file's read and write bits,
// replacing an earlier backup only when whole. Where `backup` is too long a name, the
// backup takes a free name of the door's own beside it instead, never replacing a file.
// The name it took in `kept_as`; false with one line.
bool backup_make(const turn& t, const char* path, const char* backup, const char* tag, char* kept_as, size_t size) {
    unsigned mode = USER_FILE_REPLACE_LINK;
    if (!user_path_name_fits(backup, 0)) {
        if (!own_name(backup, OWN_BACKUP, kept_as, size)) return write_said(tag, backup, errno);
        backup = kept_as;
        mode |= USER_FILE_NO_CLOBBER | OWN_NAME;
    }
    user_file_out out;
    if (!out_begin(&out, backup, tag, mode, nullptr, t.st.st_mode & KEPT_BITS, true)) return false;
    static uint8_t chunk[65536];
    for (off_t at = 0;;) {
        ssize_t n = pread(fileno(t.file), chunk, sizeof chunk, at);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            say(tag, "cannot read %s: %s", path, strerror(errno));
            user_file_out_abandon(&out);
            return false;
        }
        if (n == 0 || !user_file_out_write(&out, chunk, size_t(n))) break;
        at += n;
    }
    return user_file_out_commit(&out) && text_copy(kept_as, size, out.target);
}

}  // namespace

bool user_file_save(const char* path, const char* backup, const char* tag, user_file_compose compose, void* context) {
    const double until = monotonic_seconds() + TURN_WAIT;
    for (bool again = false;; again = true) {
        // Each new try follows another save's file put at the name: bounded as the wait is.
        if (again && monotonic_seconds() >= until) {
            errno = EAGAIN;
            say(tag, "%s was not saved: other programs kept replacing it for %g s", path, TURN_WAIT);
            return false;
        }
        char target[USER_PATH_MAX];
        if (!write_target_find(path, tag, USER_FILE_KEEP_LINK, target, sizeof target)) return false;
        turn t;
        turn_taken taken = turn_take(path, target, tag, until, &t);
        if (taken == TURN_REFUSED) return false;
        if (taken == TURN_AGAIN) continue;
        // Where nothing was found, the new file takes the name only while it is free.
        user_file_out out;
        bool done = user_file_out_open(&out, path, tag, t.file ? USER_FILE_KEEP_LINK : USER_FILE_NO_CLOBBER);
        int verdict = done ? compose(t.file, &t.st, &out, context) : -1;
        if (verdict > 0 && t.file) {
            char kept_as[USER_PATH_MAX];
            done = backup_make(t, path, backup, tag, kept_as, sizeof kept_as);
            if (done) say(tag, "the old %s is kept as %s", path, kept_as);
        }
        if (done && verdict >= 0) {
            done = user_file_out_commit(&out);
        } else {
            int error = errno;
            user_file_out_abandon(&out);
            errno = error;
            done = false;
        }
        int error = errno;
        if (t.file) fclose(t.file);  // the turn ends with it
        errno = error;
        // Another save made the file meanwhile: this one's turn is on that file.
        if (!done && !t.file && verdict >= 0 && errno == EEXIST) continue;
        return done;
    }
}
