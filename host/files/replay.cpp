#include "host/files/replay.h"

#include "base/env_switch.h"
#include "base/host_hooks.h"
#include "base/number_text.h"
#include "base/run_flags.h"
#include "base/user_files.h"
#include "board/game_state_ram.h"
#include "board/wram.h"
#include "board/wram_cell.h"
#include "game/services/probe_ram.h"
#include "game/services/terrain_ram.h"
#include "host/files/flight_recorder.h"
#include "host/game_access/host_ram.h"
#include "host/game_access/terrain_cell.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

void* (*replay_allocate)(size_t bytes) = malloc;
int replay_frames_max = REPLAY_FRAMES_MAX;

namespace {

constexpr size_t LINE_CHARS_MAX = 1023;

struct replay_state {
    replay_record* records;
    int count, cursor, disagreed;
    bool stepped;          // the flight step of this frame has run
    flight_sample flight;  // as it ended, the record put back
};
replay_state rp;

bool racing() {
    return w_cell(W_GAME_STATE) == STATE_GAMEPLAY && w_cell(W_GAME_SUB_STATE) == SUB_RACING;
}

// The record at the cursor while the game races, else null.
const replay_record* current() {
    return rp.cursor < rp.count && racing() ? &rp.records[rp.cursor] : nullptr;
}

// A number of a line ends at a blank, a comma or the line's end: "0x10" is no 0.
bool number_ends(const char* end) {
    return *end == '\0' || *end == ' ' || *end == ',';
}

// One decimal integer (leading blanks allowed) clamped to lo..hi; null when there is
// none, or garbage follows it.
template <typename T>
const char* int_at(const char* p, T lo, T hi, T* out) {
    const char* end = nullptr;
    return number_read(p, lo, hi, out, &end) && number_ends(end) ? end : nullptr;
}

// How a field of a line reads: not there (its key or one of its separators missing),
// read whole, or there with a number that is none.
enum class field_read { absent, read, unreadable };

// Integers after `key` separated by the given texts: "%d<sep0>%d<sep1>%d...".
field_read ints_after(const char* line, const char* key, int32_t* out, const char* const* separators, int n) {
    const char* p = strstr(line, key);
    if (!p) return field_read::absent;
    p += strlen(key);
    for (int i = 0; i < n; i++) {
        if (i) {
            size_t len = strlen(separators[i - 1]);
            if (strncmp(p, separators[i - 1], len) != 0) return field_read::absent;
            p += len;
        }
        p = int_at(p, INT32_MIN, INT32_MAX, &out[i]);
        if (!p) return field_read::unreadable;
    }
    return field_read::read;
}

const char* const COMMAS[] = {",", ","};
const char* const ATTITUDE[] = {" pit=", " rol=", " spd="};

// What a line of a recording is: another line (a comment, the END line), a record, or an
// F line that cannot be read (no frame, a negative one, no position, or a field whose
// number is none).
enum class line_kind { other, record, unreadable };

line_kind record_parse(const char* line, replay_record* r) {
    if (line[0] != 'F') return line_kind::other;
    *r = replay_record{};
    long long frame = -1;
    if (!int_at(line + 1, -1LL, (long long)UINT32_MAX, &frame) || frame < 0) return line_kind::unreadable;
    r->frame = uint32_t(frame);
    if (ints_after(line, " p=", &r->x, COMMAS, 3) != field_read::read) return line_kind::unreadable;
    int32_t att[4];
    field_read fields[5] = {
        ints_after(line, " hdg=", att, ATTITUDE, 4),       ints_after(line, " contact=", &r->contact, nullptr, 1),
        ints_after(line, " floor=", &r->floor, nullptr, 1), ints_after(line, " col=", &r->col, nullptr, 1),
        ints_after(line, " eul=", r->euler, COMMAS, 3),
    };
    for (field_read f : fields)
        if (f == field_read::unreadable) return line_kind::unreadable;
    if (fields[0] == field_read::read) {
        r->hdg = att[0], r->pit = att[1], r->rol = att[2], r->spd = att[3];
        r->has_attitude = 1;
    }
    r->has_euler = fields[4] == field_read::read;
    return line_kind::record;
}

// Parses the F lines from the file's current position, at most `limit` of them, into
// `out` (null: only counts). Gives the records found; the F lines passed over (too long,
// cut short or unreadable) are counted into *passed_over when it is given.
int records_read(FILE* f, replay_record* out, int limit, int* passed_over) {
    static char line[LINE_CHARS_MAX + 1];
    user_line read;
    int n = 0;
    while (n < limit && user_file_line_read(f, line, sizeof line, &read)) {
        replay_record r;
        bool whole = read.ended && !read.cut;
        line_kind kind = whole ? record_parse(line, &r) : line[0] == 'F' ? line_kind::unreadable : line_kind::other;
        if (kind == line_kind::unreadable && passed_over) (*passed_over)++;
        if (kind != line_kind::record) continue;
        if (out) out[n] = r;
        n++;
    }
    return n;
}

void both_images_position(const replay_record& r) {
    both_images_long(W_PLAYER_X, r.x);
    both_images_long(W_PLAYER_Y, r.y);
    both_images_long(W_PLAYER_Z, r.z);
    if (!r.has_euler) return;
    both_images_long(W_PLAYER_PITCH, r.euler[0]);
    both_images_long(W_PLAYER_HEADING, r.euler[1]);
    both_images_long(W_PLAYER_ROLL, r.euler[2]);
}

}  // namespace

bool replay_load(const char* path) {
    replay_unload();
    // Only a regular file is read: a FIFO or a device (/dev/zero) would never end. Whatever
    // keeps the file from opening is said in one line of the replay's own.
    FILE* f = user_file_fopen(path, nullptr);
    if (!f) {
        fprintf(stderr, "[REPLAY] cannot open %s\n", path);
        return false;
    }
    // Two passes: the records are counted first, so that the array holds exactly one
    // record per F line and a file longer than any race is refused before it costs memory.
    int passed_over = 0;
    int count = records_read(f, nullptr, replay_frames_max + 1, &passed_over);
    bool ok = false;
    if (quit_signal) {  // the read was ended by a quit: nothing replays, start-up says it stopped
        fclose(f);
        return false;
    }
    if (count > replay_frames_max) {
        fprintf(stderr, "[REPLAY] %s has more than %d frames -- not replayed\n", path, replay_frames_max);
    } else if (fseek(f, 0, SEEK_SET) != 0) {
        fprintf(stderr, "[REPLAY] cannot read %s again: %s -- not replayed\n", path, strerror(errno));
    } else if (count > 0 && !(rp.records = static_cast<replay_record*>(replay_allocate(size_t(count) * sizeof(replay_record))))) {
        fprintf(stderr, "[REPLAY] out of memory for the %d frames of %s -- not replayed\n", count, path);
    } else {
        rp.count = records_read(f, rp.records, count, nullptr);
        ok = !quit_signal;  // as above
    }
    fclose(f);
    if (!ok) {
        replay_unload();
        return false;
    }
    replay_apply_attitude_hook = flight_step_end;
    if (passed_over)
        fprintf(stderr, "[REPLAY] %d F line%s of %s could not be read -- passed over\n", passed_over,
                passed_over == 1 ? "" : "s", path);
    fprintf(stderr, "[REPLAY] %d frames from %s\n", rp.count, path);
    return true;
}

void replay_unload() {
    free(rp.records);
    rp = replay_state{};
}

void replay_apply() {
    if (const replay_record* r = current()) both_images_position(*r);
}

void replay_apply_attitude() {
    static const bool position_only = env_int("SKYVOLTA_REPLAY_POSONLY", 0) != 0;
    const replay_record* r = current();
    if (position_only || !r) return;
    w_cell_set(W_PLAYER_X, r->x);
    w_cell_set(W_PLAYER_Y, r->y);
    w_cell_set(W_PLAYER_Z, r->z);
    if (r->has_euler) {
        w_cell_set(W_PLAYER_PITCH, r->euler[0]);
        w_cell_set(W_PLAYER_HEADING, r->euler[1]);
        w_cell_set(W_PLAYER_ROLL, r->euler[2]);
        w_cell_set(W_EASED_PITCH, r->euler[0]);
    }
    if (!r->has_attitude) return;
    // The 16-bit heading put beside the unbounded Euler heading.
    int32_t heading = r->has_euler ? int32_t(uint32_t(r->euler[1]) +
                                             uint32_t(int16_t(uint16_t(uint32_t(r->hdg) - uint32_t(r->euler[1])))))
                                   : r->hdg;
    w_cell_set(W_EASED_HEADING, heading);
    w_cell_set(W_TARGET_HEADING, heading);
    w_cell_set(W_TARGET_PITCH, r->pit);
    w_cell_set(W_EASED_ROLL, r->rol);
    w_cell_set(W_TARGET_ROLL, r->rol);
    w_cell_set(W_PLAYER_SPEED, r->spd);
}

void flight_step_end() {
    replay_apply_attitude();
    rp.stepped = true;
    rp.flight = flight_sample_read();
    recording_flight_sample();
}

void replay_compare() {
    // The attitude compared is the one the recording holds: the flight step's, before the
    // collision's avoidance rewrote it.
    const flight_sample f = rp.stepped ? rp.flight : flight_sample_read();
    rp.stepped = false;
    const replay_record* r = current();
    if (!r) return;
    auto w = [](uint32_t x) { return long(w_cell(x)); };
    fprintf(stderr, "[REPATT] rec_f%u hdg %d/%ld pit %d/%ld rol %d/%ld spd %d/%ld cam %ld,%ld,%ld eul %ld,%ld,%ld\n",
            r->frame, r->hdg, long(uint32_t(f.heading) & 0xFFFF), r->pit, long(f.pitch), r->rol, long(f.roll), r->spd,
            long(f.speed), w(W_CAMERA_PITCH), w(W_CAMERA_HEADING), w(W_CAMERA_ROLL), w(W_PLAYER_PITCH),
            w(W_PLAYER_HEADING), w(W_PLAYER_ROLL));
    char faces[512];
    int col = probe_faces_text(faces, sizeof faces);
    int32_t contact = w_cell(probe_field(PROBE_CENTRE, PROBE_HIT));
    terrain_cell cell = terrain_cell_of(w_cell(W_COURSE_NUMBER), w_cell(W_PLAYER_X), w_cell(W_PLAYER_Z));
    fprintf(stderr,
            "[REPLAY] rec_f%u p=%d,%d,%d cell=%d layers=%ld mask=%02lX ours: contact=%d floor=%d col=%d%s  "
            "(recorded: contact=%d floor=%d col=%d)\n",
            r->frame, r->x, r->y, r->z, cell.cell, w(W_STAGE_LAYER_COUNT), w(W_STAGE_LAYER_MASK) & 0xFF, contact,
            w_cell(probe_field(PROBE_CENTRE, PROBE_CONTACT)), col, faces, r->contact, r->floor, r->col);
    if (contact != r->contact || col != r->col) {
        rp.disagreed++;
        fprintf(stderr, "[REPLAY-DIFF] rec_f%u at (%d,%d,%d) cell %d: contact %d->%d, faces %d->%d\n", r->frame, r->x,
                r->y, r->z, cell.cell, r->contact, contact, r->col, col);
    }
    fflush(stderr);
    if (++rp.cursor == rp.count)
        fprintf(stderr, "[REPLAY] done: %d frames, %d disagreed with the recording\n", rp.count, rp.disagreed);
}

void replay_end_report() {
    if (rp.cursor < rp.count)
        fprintf(stderr, "[REPLAY] stopped after %d of %d frames, %d disagreed with the recording\n", rp.cursor,
                rp.count, rp.disagreed);
}

bool replay_active() {
    return rp.cursor < rp.count;
}
int replay_count() {
    return rp.count;
}
int replay_disagreed() {
    return rp.disagreed;
}
