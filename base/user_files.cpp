#include "base/user_files.h"

#include "base/run_flags.h"

#include <cerrno>
#include <cstdarg>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

int (*user_file_sync)(int fd) = fsync;
int (*user_file_rename)(const char* from, const char* to) = rename;

namespace {

constexpr int LINK_HOPS_MAX = 40;     // as the kernel allows when it follows a path
constexpr int TEMPORARY_SLOTS = 8;    // writers of one file at the same time

// One line "<tag> <text>", errno kept for the caller.
void say(const char* tag, const char* format, ...) {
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
    struct stat st;
    if (lstat(target, &st) == 0 && !S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode)) return not_a_file_said(tag, path);
    return true;
}

bool same_file(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Clears what holds a temporary name unless a live writer holds it: a leftover of a killed
// run, or a link, FIFO, device or empty folder planted there (removed, never opened). A
// writer holds its temporary file locked until it is renamed or removed, so an unlocked
// one is nobody's; only the file locked goes, never one made at the name since.
void leftover_clear(const char* name) {
    struct stat st, held;
    if (lstat(name, &st) != 0) return;
    if (!S_ISREG(st.st_mode)) {
        if (S_ISDIR(st.st_mode)) rmdir(name);
        else unlink(name);
        return;
    }
    int fd = open(name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return;
    if (flock(fd, LOCK_EX | LOCK_NB) == 0 && fstat(fd, &held) == 0 && lstat(name, &st) == 0 && same_file(held, st))
        unlink(name);
    close(fd);
}

// The temporary name of slot `slot`: "<target><suffix>", then "<target><suffix>.1" and on.
bool slot_name(const char* target, const char* suffix, int slot, char* name, size_t size) {
    int n = slot ? snprintf(name, size, "%s%s.%d", target, suffix, slot) : snprintf(name, size, "%s%s", target, suffix);
    if (n >= 0 && size_t(n) < size) return true;
    errno = ENAMETOOLONG;
    return false;
}

// Makes this write's own temporary file: once the leftovers at every slot's name are
// cleared, the first name where nothing is, created there, locked, and checked to be still
// at its name (a clearing writer may have taken it before the lock). EBUSY when every name
// is held.
int temporary_create(const char* target, const char* suffix, char* name, size_t size) {
    for (int slot = 0; slot < TEMPORARY_SLOTS; slot++) {
        if (!slot_name(target, suffix, slot, name, size)) return -1;
        leftover_clear(name);
    }
    for (int slot = 0; slot < TEMPORARY_SLOTS; slot++) {
        slot_name(target, suffix, slot, name, size);
        int fd = open(name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (fd < 0 && errno != EEXIST) return -1;
        struct stat mine, at_name;
        if (fd >= 0 && flock(fd, LOCK_EX) == 0 && fstat(fd, &mine) == 0 && lstat(name, &at_name) == 0 &&
            same_file(mine, at_name))
            return fd;
        if (fd >= 0) close(fd);
    }
    errno = EBUSY;
    return -1;
}

// The folder of a file, synced so that a rename in it lasts; failures change nothing the
// caller could act on.
void folder_sync(const char* file) {
    char folder[USER_PATH_MAX];
    const char* slash = strrchr(file, '/');
    size_t n = slash ? size_t(slash - file) : 0;
    if (n == 0) snprintf(folder, sizeof folder, "%s", slash ? "/" : ".");
    else snprintf(folder, sizeof folder, "%.*s", int(n), file);
    int fd = open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    fsync(fd);
    close(fd);
}

// Puts the temporary file in place without replacing an existing file.
int rename_no_clobber(const char* from, const char* to) {
    int rc = renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE);
    if (rc == 0 || (errno != EINVAL && errno != ENOSYS)) return rc;
    // A file system without the flag: a hard link is made only where no name is.
    if (link(from, to) != 0) return -1;
    unlink(from);
    return 0;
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

bool user_file_out_open(user_file_out* out, const char* path, const char* tag, unsigned mode, const char* suffix) {
    *out = user_file_out{};
    out->fd = -1;
    out->mode = mode;
    out->path = path;
    out->tag = tag;
    if (!write_target_find(path, tag, mode, out->target, sizeof out->target)) return false;
    out->fd = temporary_create(out->target, suffix ? suffix : ".tmp", out->temporary, sizeof out->temporary);
    if (out->fd < 0) return write_said(tag, path, errno);
    // The new file keeps the permissions of the one it replaces.
    struct stat st;
    // (A link at a name the program picks lends nothing: it is replaced, not followed.)
    if (lstat(out->target, &st) == 0 && S_ISREG(st.st_mode)) fchmod(out->fd, st.st_mode & 07777);
    return true;
}

bool user_file_out_write(user_file_out* out, const void* bytes, size_t size) {
    write_counted(out->fd, bytes, size, &out->error);
    return out->error == 0;
}

bool user_file_out_commit(user_file_out* out) {
    // The file stays open, and so locked as this writer's, until it is renamed or removed.
    int error = out->error;
    bool synced = !(out->mode & USER_FILE_UNSYNCED);
    if (error == 0 && synced && user_file_sync(out->fd) != 0) error = errno;
    if (error == 0) {
        int rc = (out->mode & USER_FILE_NO_CLOBBER) ? rename_no_clobber(out->temporary, out->target)
                                                    : user_file_rename(out->temporary, out->target);
        if (rc != 0) error = errno;
    }
    if (error != 0) unlink(out->temporary);
    close(out->fd);  // after a good sync a close has nothing left to fail
    out->fd = -1;
    if (error != 0) {
        if ((out->mode & USER_FILE_NO_CLOBBER) && error == EEXIST) {
            errno = error;
            return false;
        }
        return write_said(out->tag, out->path, error);
    }
    if (synced) folder_sync(out->target);
    return true;
}

void user_file_out_abandon(user_file_out* out) {
    unlink(out->temporary);
    if (out->fd >= 0) close(out->fd);
    out->fd = -1;
}

bool user_file_write(const char* path, const void* bytes, size_t size, const char* tag, unsigned mode) {
    user_file_out out;
    if (!user_file_out_open(&out, path, tag, mode)) return false;
    user_file_out_write(&out, bytes, size);
    return user_file_out_commit(&out);
}

bool user_file_copy(const char* from, const char* to, const char* tag) {
    int in = user_file_open(from, tag);
    if (in < 0) return false;
    user_file_out out;
    if (!user_file_out_open(&out, to, tag, USER_FILE_REPLACE_LINK)) {
        close(in);
        return false;
    }
    static uint8_t chunk[65536];
    for (;;) {
        ssize_t n = read(in, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            say(tag, "cannot read %s: %s", from, strerror(errno));
            user_file_out_abandon(&out);
            close(in);
            return false;
        }
        if (n == 0 || !user_file_out_write(&out, chunk, size_t(n))) break;
    }
    close(in);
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
    constexpr int CREATE = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
    int fd = open(s->target, CREATE, 0644);
    // A file (or, where the link is replaced, a link) at the name gives way to a new file.
    if (fd < 0 && errno == EEXIST && !(mode & USER_FILE_NO_CLOBBER) && (unlink(s->target) == 0 || errno == ENOENT))
        fd = open(s->target, CREATE, 0644);
    if (fd < 0) {
        if (errno == EEXIST && (mode & USER_FILE_NO_CLOBBER)) return false;
        return write_said(tag, path, errno);
    }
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
    if (mkdir(path, 0755) == 0) return true;
    int error = errno;
    struct stat st;
    if (error == EEXIST && stat(path, &st) == 0 && S_ISDIR(st.st_mode)) return true;
    errno = error == EEXIST ? ENOTDIR : error;
    if (error == EEXIST) say(tag, "%s is not a folder", path);
    else say(tag, "cannot make %s: %s", path, strerror(error));
    return false;
}

int user_file_lock(const char* path) {
    char target[USER_PATH_MAX], folder[USER_PATH_MAX + 2];
    if (!link_target_resolve(path, target, sizeof target)) return -1;
    const char* slash = strrchr(target, '/');
    snprintf(folder, sizeof folder, "%.*s.", slash ? int(slash - target + 1) : 0, target);
    int fd = open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return -1;
    while (flock(fd, LOCK_EX) != 0) {
        if (errno == EINTR) continue;  // a signal while waiting: the turn is still due
        close(fd);
        return -1;
    }
    return fd;
}

void user_file_unlock(int lock) {
    if (lock >= 0) close(lock);
}
