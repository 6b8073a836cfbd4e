#include "base/user_files.h"

#include <cerrno>
#include <cstdarg>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

int (*user_file_rename)(const char* from, const char* to) = rename;

namespace {

constexpr int LINK_HOPS_MAX = 40;  // as the kernel allows when it follows a path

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

bool write_said(const user_file_out* out, int error) {
    errno = error;
    say(out->tag, "cannot write %s: %s", out->path, strerror(error));
    errno = error;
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
        errno = EINVAL;
        say(tag, "%s is not a file", path);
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

bool user_file_out_open(user_file_out* out, const char* path, const char* tag, unsigned mode, const char* suffix) {
    *out = user_file_out{};
    out->fd = -1;
    out->mode = mode;
    out->path = path;
    out->tag = tag;
    bool named = (mode & USER_FILE_REPLACE_LINK) ? text_copy(out->target, sizeof out->target, path)
                                                 : link_target_resolve(path, out->target, sizeof out->target);
    if (!named) return write_said(out, errno);
    snprintf(out->temporary, sizeof out->temporary, "%s%s", out->target, suffix ? suffix : ".tmp");
    // Whatever holds the temporary name (a leftover, or a planted link) goes; the new file
    // is made where nothing is, never through a link.
    if (unlink(out->temporary) != 0 && errno != ENOENT) return write_said(out, errno);
    out->fd = open(out->temporary, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (out->fd < 0) return write_said(out, errno);
    // The new file keeps the permissions of the one it replaces.
    struct stat st;
    if (stat(out->target, &st) == 0 && S_ISREG(st.st_mode)) fchmod(out->fd, st.st_mode & 07777);
    return true;
}

bool user_file_out_write(user_file_out* out, const void* bytes, size_t size) {
    const uint8_t* p = static_cast<const uint8_t*>(bytes);
    while (out->error == 0 && size > 0) {
        ssize_t n = write(out->fd, p, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) out->error = n < 0 ? errno : ENOSPC;
        else {
            p += n;
            size -= size_t(n);
        }
    }
    return out->error == 0;
}

bool user_file_out_commit(user_file_out* out) {
    int error = out->error;
    if (error == 0 && fsync(out->fd) != 0) error = errno;
    if (close(out->fd) != 0 && error == 0) error = errno;
    out->fd = -1;
    if (error == 0) {
        int rc = (out->mode & USER_FILE_NO_CLOBBER) ? rename_no_clobber(out->temporary, out->target)
                                                    : user_file_rename(out->temporary, out->target);
        if (rc != 0) error = errno;
    }
    if (error != 0) {
        unlink(out->temporary);
        if ((out->mode & USER_FILE_NO_CLOBBER) && error == EEXIST) {
            errno = error;
            return false;
        }
        return write_said(out, error);
    }
    folder_sync(out->target);
    return true;
}

void user_file_out_abandon(user_file_out* out) {
    if (out->fd >= 0) close(out->fd);
    out->fd = -1;
    unlink(out->temporary);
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
    if (!user_file_out_open(&out, to, tag)) {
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
