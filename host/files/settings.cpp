#include "host/files/settings.h"

#include "base/env_switch.h"
#include "base/number_text.h"
#include "base/run_flags.h"
#include "base/user_files.h"
#include "board/bus.h"
#include "board/eeprom_settings.h"
#include "host/files/device_settings.h"
#include "host/files/display_settings.h"
#include "render/renderer_switches.h"
#include "sound/audio_output.h"

#include <SDL_scancode.h>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>

int key_bindings[CONTROL_COUNT];
host_settings_state host_settings = {
    .freeplay_override = -1, .widescreen = 0, .wide_hud = 1, .aspect = 1, .window_mode = 0,
    .resolution_w = 0, .resolution_h = 0, .frame_rate = 0, .display_settings_changed = 0,
};

namespace {

constexpr size_t SETTING_LINE_MAX = 255;     // characters of a setting line (and of an ENG_SET one)
constexpr size_t ENV_KEY_MAX = 128, ENV_VALUE_MAX = 256;
static_assert(ENV_VALUE_MAX > SETTING_LINE_MAX, "the value of an ENG_SET line that fits fits its buffer");
constexpr size_t SETTINGS_TEXT_MAX = 4096;    // the whole file takes under 2 KB

const char* const control_names[CONTROL_COUNT] = {
    "Insert coin", "Start", "Service", "Test", "Steer left", "Steer right", "Lean up", "Lean down", "Pedal",
};
const int default_scancodes[CONTROL_COUNT] = {34, 40, 38, 59, 80, 79, 82, 81, 44};
const int accepted_rates[] = {0, 24, 30, 50, 60, 75, 90, 120, 144, 165, 240};

// The file the last load left unread (it could not be opened, or not read whole): the
// settings in force do not stand for it, so a save keeps that very file as the .bak
// before it replaces it. Known again by its identity.
struct stat untaken;
bool untaken_known;

bool same_identity(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
           a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

// "WxH": a number, an 'x' right after it, and a number, with blanks around the whole.
bool resolution_parse(const char* value, long long* w, long long* h) {
    const char* end = nullptr;
    return number_read(value, LLONG_MIN, LLONG_MAX, w, &end) && *end == 'x' &&
           number_whole(end + 1, LLONG_MIN, LLONG_MAX, h);
}

bool is_blank_line(const char* s, size_t length) {
    for (size_t i = 0; i < length; i++)
        if (s[i] != ' ' && s[i] != '\t' && s[i] != '\r' && s[i] != '\n') return false;
    return true;
}

// The text between begin and end without the blanks at its ends into out; false, nothing
// cut, when it does not fit.
bool trim_into(char* out, size_t size, const char* begin, const char* end) {
    while (begin < end && (*begin == ' ' || *begin == '\t')) begin++;
    while (end > begin && (end[-1] == ' ' || end[-1] == '\t' || end[-1] == '\r')) end--;
    size_t n = size_t(end - begin);
    if (n >= size) return false;
    memcpy(out, begin, n);
    out[n] = 0;
    return true;
}

// The file's whole text, as a save writes it.
struct settings_text {
    char bytes[SETTINGS_TEXT_MAX];
    size_t size;
};

// The settings as the file stood and as the command line's overrides left them, rendered
// at load: a save writes a line the overrides changed as the file had it, unless the
// line has changed since (the menu's doing).
settings_text file_text, overridden_text;

// The file's text; `freeplay` below 0 leaves its line out.
void settings_write(FILE* f, int freeplay) {
    fprintf(f, "# Sky Volta control bindings (SDL scancodes)\n");
    for (int i = 0; i < CONTROL_COUNT; i++) fprintf(f, "%s=%d\n", control_names[i], key_bindings[i]);
    fprintf(f, "volume=%d\n", int(master_volume_get() * 100.0f + 0.5f));
    if (freeplay >= 0) fprintf(f, "freeplay=%d\n", freeplay);
    const host_settings_state& s = host_settings;
    fprintf(f, "widescreen=%d\nwide_hud=%d\naspect=%d\nwindow_mode=%d\nresolution=%dx%d\nframe_rate=%d\n",
            s.widescreen, s.wide_hud, s.aspect, s.window_mode, s.resolution_w, s.resolution_h, s.frame_rate);
    joy_settings_write(f);
}

// The settings in force rendered as the file's text; false when it does not fit.
bool settings_render(settings_text* out, int freeplay) {
    out->size = 0;
    FILE* f = fmemopen(out->bytes, sizeof out->bytes, "w");
    if (!f) return false;
    setbuf(f, nullptr);
    settings_write(f, freeplay);
    long size = ftell(f);
    bool whole = !ferror(f) && size >= 0 && size_t(size) < sizeof out->bytes;
    fclose(f);
    out->size = whole ? size_t(size) : 0;
    return whole;
}

// The length of the line at `line` (its newline included), within `left` bytes.
size_t line_size(const char* line, size_t left) {
    const char* newline = static_cast<const char*>(memchr(line, '\n', left));
    return newline ? size_t(newline - line) + 1 : left;
}

// The line of `text` that sets the key of `key_size` bytes at `key`, or null.
const char* line_of(const settings_text& text, const char* key, size_t key_size, size_t* size) {
    for (size_t at = 0; at < text.size; at += *size) {
        const char* line = text.bytes + at;
        *size = line_size(line, text.size - at);
        if (*size > key_size && line[key_size] == '=' && memcmp(line, key, key_size) == 0) return line;
    }
    *size = 0;
    return nullptr;
}

bool same_line(const char* a, size_t a_size, const char* b, size_t b_size) {
    return a_size == b_size && (a_size == 0 || memcmp(a, b, a_size) == 0);
}

// The text a save writes: the settings as they are now, except that a line the
// overrides changed at load, and that has not changed since, is written as the file had
// it (or left out when the file had none: a free-play line the file never chose).
bool overrides_unmade(const settings_text& now, settings_text* out) {
    out->size = 0;
    for (size_t at = 0, n = 0; at < now.size; at += n) {
        const char* line = now.bytes + at;
        n = line_size(line, now.size - at);
        const char* eq = static_cast<const char*>(memchr(line, '=', n));
        const char* kept = line;
        size_t kept_size = n;
        if (line[0] != '#' && eq) {
            size_t key_size = size_t(eq - line), file_size = 0, overridden_size = 0;
            const char* in_file = line_of(file_text, line, key_size, &file_size);
            const char* overridden = line_of(overridden_text, line, key_size, &overridden_size);
            if (!same_line(in_file, file_size, overridden, overridden_size) &&
                same_line(line, n, overridden, overridden_size)) {
                kept = in_file;
                kept_size = file_size;
            }
        }
        if (kept_size > sizeof out->bytes - out->size) return false;
        if (kept_size) memcpy(out->bytes + out->size, kept, kept_size);
        out->size += kept_size;
    }
    return true;
}

// The damaged file, byte for byte, into the .bak, before the save replaces it. The copy
// replaces an earlier .bak only when whole; a missing file leaves nothing to keep.
bool backup_write() {
    if (!user_file_copy(SETTINGS_FILE, SETTINGS_BACKUP_FILE, "[SETTINGS]")) return errno == ENOENT;
    fprintf(stderr, "[SETTINGS] the old %s is kept as %s\n", SETTINGS_FILE, SETTINGS_BACKUP_FILE);
    return true;
}

}  // namespace

const char* control_name(int index) {
    return index >= 0 && index < CONTROL_COUNT ? control_names[index] : "";
}

void default_bindings() {
    memcpy(key_bindings, default_scancodes, sizeof key_bindings);
}

bool frame_rate_accepted(int rate) {
    for (int r : accepted_rates)
        if (r == rate) return true;
    return false;
}

setting_verdict setting_number_judge(const char* value, long long lo, long long hi, long long* n, char* why,
                                     const char* form) {
    long long v = 0;
    const char* end = nullptr;
    bool outside = false;  // a number all the same, however far out (one past long long too)
    if (!number_read(value, lo, hi, &v, &end, 10, &outside) || !number_text_done(end)) {
        snprintf(why, SETTING_WHY_MAX, "is not %s", form);
        return SETTING_REFUSED;
    }
    if (outside) {
        snprintf(why, SETTING_WHY_MAX, "is outside %lld..%lld", lo, hi);
        return SETTING_REFUSED;
    }
    *n = v;
    return SETTING_TAKEN;
}

namespace {

// One line for a pair not taken, naming where it came from (file line `line`, else the
// command line): "<where> <key>=<value> <why>; <outcome>".
void refusal_say(int line, const char* key, const char* value, const char* why, const char* outcome) {
    if (line > 0)
        fprintf(stderr, "[SETTINGS] line %d: %s=%s %s; %s\n", line, key, value, why, outcome);
    else
        fprintf(stderr, "[SET] %s=%s %s; %s\n", key, value, why, outcome);
}

// The keys whose value is one number, and the numbers each takes (an on/off key: any int,
// 0 off; frame_rate: the picture rates offered within its range).
const struct {
    const char* key;
    long long lo, hi;
} number_keys[] = {
    {"volume", 0, 100},
    {"freeplay", INT_MIN, INT_MAX},
    {"widescreen", INT_MIN, INT_MAX},
    {"wide_hud", INT_MIN, INT_MAX},
    {"aspect", 0, 4},  // 4: widescreen
    {"frame_rate", 0, 240},
    {"fullscreen", INT_MIN, INT_MAX},
    {"window_mode", 0, 2},
};

setting_verdict rates_refused(char* why) {
    int at = snprintf(why, SETTING_WHY_MAX, "is not one of");
    for (size_t i = 0; i < sizeof accepted_rates / sizeof accepted_rates[0]; i++)
        at += snprintf(why + at, SETTING_WHY_MAX - size_t(at), "%s %d", i ? "," : "", accepted_rates[i]);
    return SETTING_REFUSED;
}

// A number key's value, taken.
void number_setting_apply(const char* key, int n) {
    host_settings_state& s = host_settings;
    if (strcmp(key, "volume") == 0) {
        master_volume_set(float(n) / 100.0f);
    } else if (strcmp(key, "freeplay") == 0) {
        s.freeplay_override = n != 0;
    } else if (strcmp(key, "widescreen") == 0) {
        s.widescreen = n != 0;
        s.display_settings_changed = 1;
    } else if (strcmp(key, "wide_hud") == 0) {
        s.wide_hud = n != 0;
        renderer_switches.hud_centre = n == 0;
        s.display_settings_changed = 1;
    } else if (strcmp(key, "aspect") == 0) {
        // 4 is the older way of asking for widescreen: the aspect row stays.
        if (n == 4) s.widescreen = 1;
        else s.aspect = n;
        s.display_settings_changed = 1;
    } else if (strcmp(key, "frame_rate") == 0) {
        s.frame_rate = n;
    } else if (strcmp(key, "fullscreen") == 0) {
        // The older form of window_mode: an exclusive mode stays.
        if (n == 0) s.window_mode = 0;
        else if (s.window_mode == 0) s.window_mode = 1;
        s.display_settings_changed = 1;
    } else if (strcmp(key, "window_mode") == 0) {
        s.window_mode = n;
        s.display_settings_changed = 1;
    }
}

// "WxH", both at least 320x240 or both 0 (the render target's own size), and no larger
// than a render target can be.
setting_verdict resolution_take(const char* value, bool apply, char* why) {
    long long w = 0, h = 0;
    int most_w = 0, most_h = 0;
    if (!resolution_parse(value, &w, &h)) {
        snprintf(why, SETTING_WHY_MAX, "is not WIDTHxHEIGHT");
        return SETTING_REFUSED;
    }
    if (!((w >= 320 && h >= 240) || (w == 0 && h == 0))) {
        snprintf(why, SETTING_WHY_MAX, "is below 320x240 (0x0: the picture's own size)");
        return SETTING_REFUSED;
    }
    render_size_limit(&most_w, &most_h);
    if (w > most_w || h > most_h) {
        snprintf(why, SETTING_WHY_MAX, "is larger than a render target can be (%dx%d)", most_w, most_h);
        return SETTING_REFUSED;
    }
    if (apply) {
        host_settings.resolution_w = int(w);
        host_settings.resolution_h = int(h);
        host_settings.display_settings_changed = 1;
    }
    return SETTING_TAKEN;
}

// Judges the value of `key` and, when `apply` is set and the value taken, applies it.
setting_verdict setting_take(const char* key, const char* value, bool apply, char* why) {
    long long n = 0;
    for (const auto& k : number_keys) {
        if (strcmp(key, k.key) != 0) continue;
        setting_verdict v = setting_number_judge(value, k.lo, k.hi, &n, why);
        if (v == SETTING_TAKEN && strcmp(key, "frame_rate") == 0 && !frame_rate_accepted(int(n)))
            v = rates_refused(why);
        if (v == SETTING_TAKEN && apply) number_setting_apply(key, int(n));
        return v;
    }
    if (strcmp(key, "resolution") == 0) return resolution_take(value, apply, why);
    // A binding is a scancode SDL can report: any other would leave the control on no key.
    for (int i = 0; i < CONTROL_COUNT; i++) {
        if (strcmp(key, control_names[i]) != 0) continue;
        setting_verdict v = setting_number_judge(value, 0, SDL_NUM_SCANCODES - 1, &n, why);
        if (v == SETTING_TAKEN && apply) key_bindings[i] = int(n);
        return v;
    }
    return joy_setting_apply(key, value, apply, why);
}

// One key=value pair from file line `line` (0: the command line), taken when `apply`
// is set (a key no setting has, or a refused value, said in one line), else only judged.
setting_verdict setting_apply(const char* key, const char* value, int line, bool apply) {
    char why[SETTING_WHY_MAX] = "";
    setting_verdict v = setting_take(key, value, apply, why);
    if (v == SETTING_UNKNOWN && apply) refusal_say(line, key, value, "names no setting", "the line is ignored");
    if (v == SETTING_REFUSED && apply) refusal_say(line, key, value, why, "the setting stays");
    return v;
}

}  // namespace

void apply_setting(const char* key, const char* value) {
    setting_apply(key, value, 0, true);
}

void apply_env_overrides() {
    const char* set = env_text("ENG_SET");
    if (!set || !*set) return;
    for (const char* piece = set; piece;) {
        const char* newline = strchr(piece, '\n');
        const char* end = newline ? newline : piece + strlen(piece);
        const char* line = piece;
        piece = newline ? newline + 1 : nullptr;
        // A line too long to hold, or a key longer than its buffer, is refused whole:
        // never applied cut. (The value of a line that fits always fits its buffer.)
        const int shown = int(size_t(end - line) < 40 ? size_t(end - line) : 40);
        if (size_t(end - line) > SETTING_LINE_MAX) {
            fprintf(stderr, "[SET] ignored \"%.*s...\": longer than %zu characters\n", shown, line, SETTING_LINE_MAX);
            continue;
        }
        const char* eq = static_cast<const char*>(memchr(line, '=', size_t(end - line)));
        if (!eq) continue;
        char key[ENV_KEY_MAX], value[ENV_VALUE_MAX];
        if (!trim_into(key, sizeof key, line, eq)) {
            fprintf(stderr, "[SET] ignored \"%.*s...\": a key longer than %zu characters\n", shown, line,
                    ENV_KEY_MAX - 1);
            continue;
        }
        trim_into(value, sizeof value, eq + 1, end);
        fprintf(stderr, "[SET] %s = %s (command line, this run only)\n", key, value);
        apply_setting(key, value);
    }
}

namespace {

// ENG_SET over the settings as the file left them, both rendered for the saves.
void env_overrides_taken() {
    settings_render(&file_text, host_settings.freeplay_override);
    apply_env_overrides();
    settings_overrides_taken();
}

}  // namespace

void settings_overrides_taken() {
    settings_render(&overridden_text, host_settings.freeplay_override);
}

bool settings_player_chose(const char* key) {
    size_t key_size = strlen(key), file_size = 0, overridden_size = 0;
    const char* in_file = line_of(file_text, key, key_size, &file_size);
    const char* overridden = line_of(overridden_text, key, key_size, &overridden_size);
    if (!overridden || same_line(in_file, file_size, overridden, overridden_size)) return false;
    // Without its line in the overrides' text, the line is written as it stands.
    char* line = overridden_text.bytes + (overridden - overridden_text.bytes);
    size_t after = overridden_text.size - size_t(line - overridden_text.bytes) - overridden_size;
    memmove(line, line + overridden_size, after);
    overridden_text.size -= overridden_size;
    return true;
}

namespace {

// What one line of the file is to the program.
enum line_kind {
    LINE_TAKEN,          // a comment, a blank line, a setting taken
    LINE_NOT_A_SETTING,  // neither a comment nor key=value
    LINE_REFUSED,        // a setting line too long to hold, a key no setting has, or a value refused
};

// Line `number` of the file as the door read it into `line`: with `apply` the load takes
// it (a setting line too long, a key no setting has or a value refused is said in one
// line naming the line); without, it is only judged, and nothing changes or is said. The
// load and a save's look at the file on disk judge each line here alike. The key and the
// value lose the blanks at their ends, as an ENG_SET line's do.
line_kind line_take(const char* line, const user_line& got, int number, bool apply) {
    if (line[0] == '#' || (!got.cut && is_blank_line(line, got.length))) return LINE_TAKEN;
    // Each line whole, however long: a setting line too long to hold is refused whole,
    // never applied in part.
    if (got.cut) {
        if (apply)
            fprintf(stderr, "[SETTINGS] line %d: longer than %zu characters; the line is ignored\n", number,
                    SETTING_LINE_MAX);
        return LINE_REFUSED;
    }
    const char* eq = static_cast<const char*>(memrchr(line, '=', got.length));
    if (!eq || memchr(line, 0, got.length)) return LINE_NOT_A_SETTING;
    // Both fit: the line does. A CR ending the line (a CRLF file) goes with the blanks.
    char key[SETTING_LINE_MAX + 1], value[SETTING_LINE_MAX + 1];
    trim_into(key, sizeof key, line, eq);
    trim_into(value, sizeof value, eq + 1, line + got.length);
    return setting_apply(key, value, number, apply) == SETTING_TAKEN ? LINE_TAKEN : LINE_REFUSED;
}

// What the lines of a file came to.
struct lines_read {
    int not_settings, refused;
    bool unread;  // a read failed, or a quit signal ended it
};

lines_read settings_lines_read(FILE* f, bool apply) {
    char line[SETTING_LINE_MAX + 1];
    user_line got;
    lines_read r{};
    // A byte-order mark, as some editors begin a file with, is read past.
    char head[3];
    if (fread(head, 1, sizeof head, f) != sizeof head || memcmp(head, "\xEF\xBB\xBF", sizeof head) != 0)
        fseek(f, 0, SEEK_SET);
    for (int number = 1; user_file_line_read(f, line, sizeof line, &got); number++) {
        line_kind kind = line_take(line, got, number, apply);
        r.not_settings += kind == LINE_NOT_A_SETTING;
        r.refused += kind == LINE_REFUSED;
    }
    r.unread = ferror(f) != 0 || quit_signal;
    return r;
}

// The file as it stands on disk now is to be kept as the .bak before a save replaces it:
// it holds a line the load would not take, or cannot be read whole, or is the very file
// the last load left unread. 0 when not (a missing file included); -1, said in one line
// by the door, when it cannot be read at all (it is never replaced).
int backup_due() {
    FILE* f = user_file_fopen(SETTINGS_FILE, "[SETTINGS]");
    if (!f) return errno == ENOENT ? 0 : -1;
    struct stat st;
    bool left_unread = untaken_known && fstat(fileno(f), &st) == 0 && same_identity(st, untaken);
    lines_read r = settings_lines_read(f, false);
    fclose(f);
    return left_unread || r.not_settings || r.refused || r.unread ? 1 : 0;
}

// The file replaced by `text`, kept as the .bak first when due. Run in the save's turn, so
// that no other copy's save comes between the look at the file and its replacement.
bool settings_replace(const settings_text& text) {
    int due = backup_due();
    if (due < 0) return false;
    user_file_out out;
    if (!user_file_out_open(&out, SETTINGS_FILE, "[SETTINGS]")) return false;
    user_file_out_write(&out, text.bytes, text.size);
    if (due && !backup_write()) {
        user_file_out_abandon(&out);
        return false;
    }
    if (!user_file_out_commit(&out)) return false;
    untaken_known = false;
    return true;
}

}  // namespace

bool load_settings_file() {
    // A missing file is silent; one that cannot be read, or is no regular file, is said
    // by the door in one line. Either way the defaults stay, and whatever is there is
    // kept from the saves.
    FILE* f = user_file_fopen(SETTINGS_FILE, "[SETTINGS]");
    if (!f) {
        untaken_known = errno != ENOENT && stat(SETTINGS_FILE, &untaken) == 0;
        env_overrides_taken();
        return false;
    }
    lines_read r = settings_lines_read(f, true);
    if (ferror(f)) fprintf(stderr, "[SETTINGS] cannot read %s: %s\n", SETTINGS_FILE, strerror(errno));
    untaken_known = r.unread && fstat(fileno(f), &untaken) == 0;
    fclose(f);
    // A quit signal ends the read at once: start-up is over.
    if (quit_signal) return false;
    if (r.not_settings)
        fprintf(stderr, "[SETTINGS] %s: %d lines that are neither comments nor key=value were ignored\n",
                SETTINGS_FILE, r.not_settings);
    env_overrides_taken();
    return true;
}

bool save_settings_file() {
    static settings_text now, saved;
    int freeplay = (bus_read16(WRAM_BASE + W_FREE_PLAY) & 0xFFFF) != 0 ? 1 : 0;
    if (!settings_render(&now, freeplay) || !overrides_unmade(now, &saved)) {
        fprintf(stderr, "[SETTINGS] cannot write %s: the settings take more than %zu bytes\n", SETTINGS_FILE,
                sizeof saved.bytes);
        return false;
    }
    // One save at a time among copies of the program: the file they share is looked at
    // and replaced in one turn.
    int lock = user_file_lock(SETTINGS_FILE);
    bool replaced = settings_replace(saved);
    user_file_unlock(lock);
    return replaced;
}
