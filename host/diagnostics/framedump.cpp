/*
 * Loads frame dumps and publishes them through framedump_shown for the renderer. A file path reads
 * one poly file, then fog, sprite and text side files found beside it by the frame number in its
 * name. A directory is scanned for poly_f<N>.bin names, sorted by frame, and either preloaded
 * whole within framedump_preload_limit or read again each time an entry is shown. framedump_open
 * installs sequence_advance as framedump_advance_hook, which keeps each entry for viewer.hold
 * calls and then moves to the next, wrapping to the first. All state lives in the file-scope
 * viewer and in framedump_shown; framedump_close frees it and is called first by framedump_open.
 */
#include "host/diagnostics/framedump.h"

#include "base/env_switch.h"
#include "base/host_hooks.h"
#include "base/run_flags.h"
#include "render/cz_fog.h"
#include "render/framedump_draw.h"
#include "render/palette_source.h"
#include "render/side_files.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <sys/stat.h>

// 512 << 20 is 536870912 bytes, the 512 MB the header names.
size_t framedump_preload_limit = size_t(512) << 20;

namespace {

// viewer.dir has one byte more than this for the terminator; sequence_open refuses a longer name
// rather than cutting it.
constexpr size_t DIR_PATH_MAX = 1023;
constexpr double MB = 1024.0 * 1024.0;

// One poly file of a sequence; path is a strdup copy kept until entries_free, while words, fog and
// the 2D inputs are filled only by entry_preload and dropped by entry_free.
struct dump_entry {
    char* path;
    int frame;
    // Preloaded data (words null until loaded).
    uint32_t* words;
    uint32_t count;
    fog_state* fog;  // null: no fog files
    sprite_input sprites;
    text_input text;
};

// hold is how many advance calls an entry stays on screen and shown counts them; index is -1 while
// nothing is shown.
struct viewer_state {
    // The current words: the loaded poly file, or a preloaded entry's.
    uint32_t* words;
    // True only for words from framedump_read's own buffer; preloaded words belong to their entry
    // and empty_word to this file, so neither is freed here.
    bool words_owned;
    // A single dump's side inputs.
    sprite_input sprites;
    text_input text;
    // The sequence.
    dump_entry* entries;  // FRAMEDUMP_SEQUENCE_MAX
    int entry_count;
    char dir[DIR_PATH_MAX + 1];
    int index;
    int hold, shown;
    bool preloaded;
};
viewer_state viewer = {nullptr, false, {}, {}, nullptr, 0, {}, -1, 1, 0, false};
// Gives the shown words a real address with count 0 when a file held no words.
uint32_t empty_word = 0;  // an empty poly file reads as one zero word

// Resetting the pointer and flag makes a second call do nothing.
void words_release() {
    if (viewer.words_owned) free(viewer.words);
    viewer.words = nullptr;
    viewer.words_owned = false;
}

// The previous words are released before the new ones are taken, so an owned buffer is freed
// exactly when it stops being shown.
void shown_words_set(uint32_t* words, uint32_t count, bool owned) {
    words_release();
    viewer.words = words;
    viewer.words_owned = owned;
    framedump_shown.loaded = true;
    framedump_shown.words = words;
    framedump_shown.count = count;
}

// Reads one poly file; false with one line when it cannot be had (the reader's own when
// memory ran out).
bool words_read(const char* path, uint32_t** words, uint32_t* count) {
    if (!side_file_read_words(path, words, count, /*open_quiet=*/true)) {
        if (errno != ENOMEM) fprintf(stderr, "framedump: cannot open %s\n", path);
        return false;
    }
    // Only the low 24 bits of each word are kept: 0xAB123456 becomes 0x123456.
    for (uint32_t i = 0; i < *count; i++) (*words)[i] &= 0xFFFFFF;
    return true;
}

// Splits a path at its last '/' into directory ("." when none) and name; false, with one
// line, when the directory's name does not fit (cut short it would be another's).
bool path_split(const char* path, char (&dir)[SIDE_PATH_MAX], const char** name) {
    // "dumps/poly_f12.bin" gives dir "dumps" and name "poly_f12.bin"; "poly_f12.bin" gives dir
    // ".".
    const char* slash = strrchr(path, '/');
    if (!slash) {
        snprintf(dir, sizeof dir, ".");
        *name = path;
        return true;
    }
    size_t n = size_t(slash - path);
    // The name needs n bytes plus a terminator, so n equal to the buffer size already does not
    // fit.
    if (n >= sizeof dir) {
        fprintf(stderr, "framedump: the folder name of %s is longer than %zu characters\n", path, sizeof dir - 1);
        return false;
    }
    memcpy(dir, path, n);
    dir[n] = 0;
    // A path such as "/poly_f3.bin" has its slash at 0, leaving an empty dir that is read as the
    // root.
    if (n == 0) snprintf(dir, sizeof dir, "/");
    *name = slash + 1;
    return true;
}

// A name that does not match poly_f<N>.bin has no frame, so the words are shown without side files
// and the open still succeeds. Sprites load before text so the text can take the sprite palette.
bool single_open(const char* path) {
    char dir[SIDE_PATH_MAX];
    const char* name;
    if (!path_split(path, dir, &name) || !framedump_read(path, false)) return false;
    int frame = framedump_name_match(name);
    if (frame < 0) return true;
    if (!fog_state_load_dump(dir, frame))
        fprintf(stderr, "framedump: no fog data beside %s -- CZ fog / fades disabled\n", path);
    sprite_dump_load(&viewer.sprites, dir, frame, nullptr);
    text_dump_load(&viewer.text, dir, frame, viewer.sprites.valid ? viewer.sprites.palette : nullptr, nullptr);
    framedump_shown.sprites = viewer.sprites.valid ? &viewer.sprites : nullptr;
    framedump_shown.text = viewer.text.enabled ? &viewer.text : nullptr;
    return true;
}

// The path is kept so the entry stays listed; words and fog are set to null so that entries_free,
// which follows preloaded_free_all in framedump_close, frees them only once.
void entry_free(dump_entry& e) {
    free(e.words);
    free(e.fog);
    e.words = nullptr;
    e.count = 0;
    e.fog = nullptr;
    sprite_input_free(&e.sprites);
    text_input_free(&e.text);
}

void entries_free() {
    for (int i = 0; i < viewer.entry_count; i++) {
        entry_free(viewer.entries[i]);
        free(viewer.entries[i].path);
    }
    free(viewer.entries);
    viewer.entries = nullptr;
    viewer.entry_count = 0;
}

// The bytes an entry holds of its own (shared palettes and character RAM not counted).
size_t entry_bytes(const dump_entry& e) {
    // For example 1000 words and a fog file count 4000 bytes plus sizeof(fog_state), before the 2D
    // inputs.
    size_t n = size_t(e.count) * 4 + (e.fog ? sizeof(fog_state) : 0);
    n += size_t(e.sprites.word_count + e.sprites.attr_count) * 4;
    if (e.sprites.palette_owned) n += PALETTE_BYTES;
    if (e.text.palette_owned) n += PALETTE_BYTES;
    if (e.text.chars_owned) n += TEXT_CHARS_BYTES;
    return n;
}

// Loads entry i whole. False only when its words cannot be read.
bool entry_preload(int i) {
    dump_entry& e = viewer.entries[i];
    // The previous entry's palette and character RAM are handed to the loaders, which is why
    // entry_bytes counts only copies an entry owns.
    const dump_entry* prev = i > 0 ? &viewer.entries[i - 1] : nullptr;
    if (!words_read(e.path, &e.words, &e.count)) return false;
    // A failed allocation leaves fog null, the same as having no fog files.
    e.fog = static_cast<fog_state*>(malloc(sizeof(fog_state)));
    if (e.fog && !fog_dump_read(e.fog, viewer.dir, e.frame)) {
        free(e.fog);
        e.fog = nullptr;
    }
    const uint8_t* prev_palette = prev && prev->sprites.valid ? prev->sprites.palette : nullptr;
    sprite_dump_load(&e.sprites, viewer.dir, e.frame, prev_palette);
    const uint8_t* palette = e.sprites.valid ? e.sprites.palette : nullptr;
    const uint8_t* prev_chars = prev && prev->text.enabled ? prev->text.chars : nullptr;
    text_dump_load(&e.text, viewer.dir, e.frame, palette, prev_chars);
    return true;
}

void preloaded_free_all() {
    for (int i = 0; i < viewer.entry_count; i++) entry_free(viewer.entries[i]);
    viewer.preloaded = false;
}

// Preloads every entry while the loaded bytes stay within the limit.
void sequence_preload() {
    size_t total = 0;
    for (int i = 0; i < viewer.entry_count; i++) {
        if (!entry_preload(i)) {
            preloaded_free_all();
            fprintf(stderr, "framedump: preload failed, falling back to per-frame reads\n");
            return;
        }
        total += entry_bytes(viewer.entries[i]);
        if (total > framedump_preload_limit) {
            preloaded_free_all();
            fprintf(stderr, "framedump: sequence too large to preload (%.0f MB) -- reading per frame\n",
                    double(total) / MB);
            return;
        }
    }
    viewer.preloaded = true;
    printf("framedump: preloaded %d dumps (%.0f MB) -- no file I/O during playback\n", viewer.entry_count,
           double(total) / MB);
}

// Makes entry i current: its words, fog state and 2D inputs.
bool entry_show(int i) {
    // A preloaded entry lends its words (not owned) and copies its fog into fog_current; otherwise
    // the poly file is read quietly and the fog is loaded from disk.
    dump_entry& e = viewer.entries[i];
    viewer.index = i;
    framedump_shown.index = i;
    if (viewer.preloaded) {
        shown_words_set(e.words, e.count, false);
        if (e.fog) fog_current = *e.fog;
        fog_current_valid = e.fog != nullptr;
        framedump_shown.sprites = e.sprites.valid ? &e.sprites : nullptr;
        framedump_shown.text = e.text.enabled ? &e.text : nullptr;
        return true;
    }
    if (!framedump_read(e.path, true)) return false;
    fog_state_load_dump(viewer.dir, e.frame);
    return true;
}

// With hold 3, shown counts 1, 2, 3 while the entry stays; the fourth call resets it to 1 and
// shows the next. A single dump has no entries and returns at once.
bool sequence_advance() {
    if (viewer.entry_count == 0) return true;
    if (++viewer.shown <= viewer.hold) return true;
    viewer.shown = 1;
    // After the last entry the sequence starts again at the first.
    int next = viewer.index + 1 < viewer.entry_count ? viewer.index + 1 : 0;
    bool ok = entry_show(next);
    const dump_entry& e = viewer.entries[next];
    if (verbose_enabled())
        printf("  [FD] dump %d/%d  frame %d  (%s)\n", next + 1, viewer.entry_count, e.frame, e.path);
    return ok;
}

// readdir gives names in no set order, so entries are sorted by frame after the scan; names beyond
// FRAMEDUMP_SEQUENCE_MAX, names side_path cannot build and failed strdup copies are skipped.
bool sequence_open(const char* dir_path) {
    if (strlen(dir_path) > DIR_PATH_MAX) {
        fprintf(stderr, "framedump: the folder name %s is longer than %zu characters\n", dir_path, DIR_PATH_MAX);
        return false;
    }
    DIR* d = opendir(dir_path);
    if (!d) {
        fprintf(stderr, "framedump: cannot open dir %s\n", dir_path);
        return false;
    }
    snprintf(viewer.dir, sizeof viewer.dir, "%s", dir_path);
    viewer.entries = static_cast<dump_entry*>(calloc(FRAMEDUMP_SEQUENCE_MAX, sizeof(dump_entry)));
    if (!viewer.entries) {
        closedir(d);
        fprintf(stderr, "framedump: out of memory for the sequence of %s\n", dir_path);
        return false;
    }
    while (const dirent* de = readdir(d)) {
        if (viewer.entry_count >= FRAMEDUMP_SEQUENCE_MAX) break;
        int frame = framedump_name_match(de->d_name);
        if (frame < 0) continue;
        char path[SIDE_PATH_MAX];
        if (!side_path(path, "%s/%s", viewer.dir, de->d_name)) continue;
        dump_entry& e = viewer.entries[viewer.entry_count];
        e.path = strdup(path);
        if (!e.path) continue;
        e.frame = frame;
        viewer.entry_count++;
    }
    closedir(d);
    if (viewer.entry_count == 0) {
        fprintf(stderr, "framedump: no poly_f*.bin in %s\n", dir_path);
        entries_free();
        return false;
    }
    std::sort(viewer.entries, viewer.entries + viewer.entry_count,
              [](const dump_entry& a, const dump_entry& b) { return a.frame < b.frame; });
    int n = viewer.entry_count, first = viewer.entries[0].frame, last = viewer.entries[n - 1].frame;
    printf("framedump: sequence of %d dumps from %s (frames %d..%d), hold=%d frame%s each\n", n, dir_path, first, last,
           viewer.hold, viewer.hold == 1 ? "" : "s");
    // Frames 100..499 from 50 dumps span 400 frames; 4 * 50 = 200 is less, so the note is printed.
    long span = long(last) - first + 1;
    if (4L * n < span)
        fprintf(stderr,
                "framedump: NOTE sparse capture -- %d dumps spanning %ld frames is a slideshow, not motion. Capture a "
                "contiguous range with tools/dump_attract_range.sh\n",
                n, span);
    // Starting at 0 makes the first advance call count toward the first entry's hold.
    viewer.shown = 0;
    framedump_shown.entries = n;
    sequence_preload();
    // Without a preload the first entry must be readable, else everything is closed and the open
    // fails.
    if (!viewer.preloaded) {
        if (!entry_show(0)) {
            framedump_close();
            return false;
        }
        if (!fog_current_valid)
            fprintf(stderr,
                    "framedump: no fog data in %s -- CZ fog / fades disabled (recapture with "
                    "tools/dump_attract_range.sh to get them)\n",
                    dir_path);
        return true;
    }
    // A preloaded entry is shown from memory, so the result needs no check here.
    entry_show(0);
    const dump_entry& e = viewer.entries[0];
    printf("framedump: 2D layer %s / text %s\n", e.sprites.valid ? "sprites+VICS" : "absent",
           e.text.enabled ? "loaded" : "absent");
    return true;
}

}  // namespace

// A read that succeeds with no buffer, as an empty file does, shows empty_word with count 0.
bool framedump_read(const char* path, bool quiet) {
    uint32_t* words = nullptr;
    uint32_t count = 0;
    if (!words_read(path, &words, &count)) return false;
    if (words)
        shown_words_set(words, count, true);
    else
        shown_words_set(&empty_word, 0, false);
    if (!quiet) printf("framedump: %s, %d words\n", path, int(count));
    return true;
}

// "poly_f0042.bin" gives 42; "poly_f-1.bin" and "poly_f12.bin.bak" give -1. The number read is
// bounded one past INT_MAX and accepted only at INT_MAX or below, followed by exactly ".bin".
int framedump_name_match(const char* name) {
    static const char prefix[] = "poly_f";
    if (strncmp(name, prefix, sizeof prefix - 1) != 0) return -1;
    const char* p = name + sizeof prefix - 1;
    if (!isdigit(static_cast<unsigned char>(*p))) return -1;  // no blank, no sign
    long long frame = 0;
    const char* end = p;
    number_read(p, 0, INT_MAX + 1LL, &frame, &end);
    return frame <= INT_MAX && strcmp(end, ".bin") == 0 ? int(frame) : -1;
}

// A hold of zero or less, such as SKYVOLTA_FRAMEDUMP_HOLD=0, becomes 1. A path that stat cannot
// read or that is not a directory is opened as a single dump, which reports its own failure.
bool framedump_open(const char* path) {
    framedump_close();
    int hold = env_int("SKYVOLTA_FRAMEDUMP_HOLD", 1);
    viewer.hold = hold > 0 ? hold : 1;
    framedump_advance_hook = sequence_advance;
    fog_current_valid = false;  // only the dump's own fog files give fog
    struct stat st;
    if (stat(path, &st) == 0 && S_ISDIR(st.st_mode)) return sequence_open(path);
    if (!single_open(path)) {
        framedump_close();
        return false;
    }
    return true;
}

// Preloaded data is freed before the entries, and words_release frees only owned words, so
// borrowed entry words are never freed twice; framedump_shown returns to its empty view with index
// -1.
void framedump_close() {
    preloaded_free_all();
    words_release();
    entries_free();
    sprite_input_free(&viewer.sprites);
    text_input_free(&viewer.text);
    viewer.index = -1;
    viewer.shown = 0;
    framedump_shown = framedump_view{false, nullptr, 0, nullptr, 0, -1, -2, nullptr, nullptr};
}
