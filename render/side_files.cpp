/*
 * Builds bounded paths and reads the renderer's side files through user_file_fopen with the
 * "framedump:" tag. It can read a file of an exact size, or a whole file as big-endian 32-bit
 * words. It can also load a file that is replaced by an existing buffer when the bytes are
 * identical. Data from side_file_load_shared must be handed back to side_file_release along with
 * its owned flag, which frees only private copies.
 */
#include "render/side_files.h"

#include "base/user_files.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

bool side_path(char (&out)[SIDE_PATH_MAX], const char* format, ...) {
    va_list args;
    va_start(args, format);
    int n = vsnprintf(out, sizeof out, format, args);
    va_end(args);
    // vsnprintf returns the length it wanted to write. A result of exactly SIDE_PATH_MAX
    // characters gives n = 4096, which is not below sizeof out, so a truncated path reports false.
    return n >= 0 && size_t(n) < sizeof out;
}

namespace {

// Every side file is part of a frame dump or of a capture of the board's palette.
constexpr const char* SIDE_TAG = "framedump:";

}  // namespace

bool side_file_read(const char* path, void* buf, size_t n) {
    FILE* f = user_file_fopen(path, SIDE_TAG);
    if (!f) return false;
    size_t got = fread(buf, 1, n, f);
    // After n bytes, one more fgetc must hit end of file, so a file of n + 1 bytes is rejected as
    // well as a short one.
    bool exact = got == n && fgetc(f) == EOF;
    fclose(f);
    return exact;
}

bool side_file_read_words(const char* path, uint32_t** words, uint32_t* count, bool open_quiet) {
    *words = nullptr;
    *count = 0;
    // With open_quiet, a null tag goes to user_file_fopen so it reports nothing.
    FILE* f = user_file_fopen(path, open_quiet ? nullptr : SIDE_TAG);
    if (!f) return false;
    uint8_t* bytes = nullptr;
    size_t size = 0, cap = 0;
    bool ok = true;
    for (;;) {
        if (size == cap) {
            // The buffer starts at 0x10000 bytes and doubles whenever it fills; a realloc failure
            // keeps the old buffer, which is freed below.
            cap = cap ? cap * 2 : 0x10000;
            uint8_t* grown = static_cast<uint8_t*>(realloc(bytes, cap));
            if (!grown) {
                ok = false;
                break;
            }
            bytes = grown;
        }
        size_t got = fread(bytes + size, 1, cap - size, f);
        size += got;
        // The first read that returns nothing ends the loop, at end of file or on a read error.
        if (got == 0) break;
    }
    fclose(f);
    // Trailing bytes that do not make a whole word are dropped; a 10-byte file gives 2 words.
    size_t n = size / 4;
    // The count is stored as uint32_t, so a larger word count is treated as a failure rather than
    // truncated.
    if (ok && n > UINT32_MAX) ok = false;
    if (ok && n) {
        uint32_t* w = static_cast<uint32_t*>(malloc(n * sizeof(uint32_t)));
        if (w) {
            for (size_t i = 0; i < n; i++) w[i] = load_be32(bytes + 4 * i);
            *words = w;
            *count = uint32_t(n);
        } else {
            ok = false;
        }
    }
    free(bytes);
    if (!ok) {
        // Every failure that reaches here is a memory failure, so it is reported as ENOMEM.
        fprintf(stderr, "%s cannot read %s: %s\n", SIDE_TAG, path, strerror(ENOMEM));
        errno = ENOMEM;
    }
    return ok;
}

bool side_file_load_shared(const char* path, size_t n, const uint8_t* shared, const uint8_t** data, int* owned) {
    *data = nullptr;
    *owned = 0;
    uint8_t* copy = static_cast<uint8_t*>(malloc(n));
    if (!copy) return false;
    if (!side_file_read(path, copy, n)) {
        free(copy);
        return false;
    }
    // On a byte-for-byte match, the copy is freed and the caller gets the shared buffer with
    // *owned left at 0.
    if (shared && memcmp(copy, shared, n) == 0) {
        free(copy);
        *data = shared;
        return true;
    }
    *data = copy;
    *owned = 1;
    return true;
}

void side_file_release(const uint8_t* data, int owned) {
    // Only owned data came from malloc, so only it is cast back and freed; shared buffers are left
    // alone.
    if (owned) free(const_cast<uint8_t*>(data));
}
