#include "host/diagnostics/trace.h"

#include "base/host_hooks.h"
#include "base/user_files.h"
#include "board/board_memory.h"
#include "board/bus.h"
#include "board/game_state_ram.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>

namespace {

constexpr const char* TRACE_TAG = "[TRACE]";

struct trace_state {
    bool enabled;
    char dir[TRACE_DIR_MAX + 1];
    uint32_t max_frame;
    user_file_stream index;  // frames.jsonl
    uint32_t written;
    uint32_t last;
};
trace_state trace;

// The names inside the trace folder are the program's: a link at one is replaced, never
// followed.
constexpr unsigned NAMED_HERE = USER_FILE_REPLACE_LINK;

}  // namespace

bool trace_open(const char* dir, uint32_t max_frame) {
    // An earlier trace ends here, whether or not this one opens.
    user_file_stream_close(&trace.index);
    trace.enabled = false;
    // Cut short, the name would be another folder's.
    if (strlen(dir) > TRACE_DIR_MAX) {
        fprintf(stderr, "[TRACE] the folder name is longer than %u characters -- no trace\n", TRACE_DIR_MAX);
        return false;
    }
    snprintf(trace.dir, sizeof trace.dir, "%s", dir);
    // The door is called without a tag: each failure here is said in the trace's own words.
    // Something other than a folder already at the name is no failure to make one: the
    // files inside it cannot be written, and that is said.
    struct stat st;
    if (!user_folder_make(trace.dir, nullptr) && !(errno == ENOTDIR && lstat(trace.dir, &st) == 0)) {
        fprintf(stderr, "[TRACE] cannot create %s: %s\n", trace.dir, strerror(errno));
        return false;
    }
    char meta[256];
    int n = snprintf(meta, sizeof meta,
                     "{\"side\": \"reimpl\", \"wram_size\": %u, \"dsp_size\": %u, \"dsp_word_order\": \"le\", "
                     "\"anchor\": \"wram_0x0C98_increment\"}\n",
                     unsigned(sizeof wram_bytes), unsigned(sizeof dspram));
    char path[TRACE_DIR_MAX + 32];
    snprintf(path, sizeof path, "%s/meta.json", trace.dir);
    bool written = user_file_write(path, meta, size_t(n), nullptr, NAMED_HERE);
    if (written) {
        snprintf(path, sizeof path, "%s/frames.jsonl", trace.dir);
        written = user_file_stream_open(&trace.index, path, nullptr, NAMED_HERE);
    }
    if (!written) {
        fprintf(stderr, "[TRACE] cannot write %s\n", path);
        return false;
    }
    trace.index.tag = TRACE_TAG;  // a later failed write of the index is said by the door
    trace.enabled = true;
    trace.max_frame = max_frame;
    trace.written = 0;
    frame_trace_hook = trace_write_frame;
    printf("[TRACE] L3 trace -> %s (max fc %u)\n", trace.dir, max_frame);
    return true;
}

void trace_write_frame(uint32_t fc) {
    if (!trace.enabled || (trace.max_frame && fc > trace.max_frame)) return;
    if (trace.written && fc == trace.last) return;
    trace.last = fc;
    char path[TRACE_DIR_MAX + 32];
    snprintf(path, sizeof path, "%s/f%06u.bin", trace.dir, fc);
    // An image that cannot be written, whatever the reason, ends the trace for the run.
    user_file_out image;
    bool ok = user_file_out_open(&image, path, nullptr, NAMED_HERE | USER_FILE_UNSYNCED);
    if (ok) {
        user_file_out_write(&image, wram_bytes, sizeof wram_bytes);
        user_file_out_write(&image, dspram, sizeof dspram);
        ok = user_file_out_commit(&image);
    }
    if (!ok) {
        fprintf(stderr, "[TRACE] cannot write %s — disabling trace\n", path);
        trace.enabled = false;
        return;
    }
    fprintf(trace.index.file, "{\"fc\": %u, \"host\": %u, \"state\": %u, \"sub\": %u, \"file\": \"f%06u.bin\"}\n", fc,
            host_frame, uint32_t(bus_read32(WRAM_BASE + W_GAME_STATE)),
            uint32_t(bus_read32(WRAM_BASE + W_GAME_SUB_STATE)), fc);
    if (!user_file_stream_flush(&trace.index)) {  // said by the door
        trace.enabled = false;
        return;
    }
    trace.written++;
}

void trace_close() {
    user_file_stream_close(&trace.index);
    if (!trace.enabled) return;
    printf("[TRACE] %u frames dumped to %s\n", trace.written, trace.dir);
    trace.enabled = false;
}

bool trace_active() {
    return trace.enabled;
}
