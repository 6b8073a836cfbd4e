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
#include <cstdlib>
#include <cstring>

int key_bindings[CONTROL_COUNT];
host_settings_state host_settings = {
    .freeplay_override = -1, .widescreen = 0, .wide_hud = 1, .aspect = 1, .window_mode = 0,
    .resolution_w = 0, .resolution_h = 0, .frame_rate = 0, .display_settings_changed = 0,
};

namespace {

constexpr size_t SETTING_LINE_MAX = 255;     // characters of a setting line (and of an ENG_SET one)
constexpr size_t ENV_KEY_MAX = 128, ENV_VALUE_MAX = 256;
constexpr size_t SETTINGS_TEXT_MAX = 4096;    // the whole file takes under 2 KB

const char* const control_names[CONTROL_COUNT] = {
    "Insert coin", "Start", "Service", "Test", "Steer left", "Steer right", "Lean up", "Lean down", "Pedal",
};
const int default_scancodes[CONTROL_COUNT] = {34, 40, 38, 59, 80, 79, 82, 81, 44};
const int accepted_rates[] = {0, 24, 30, 50, 60, 75, 90, 120, 144, 165, 240};

// The file as the last load found it is kept as the .bak before a save replaces it: it
// held lines that were not taken (neither comments nor key=value, or too long), or it is
// there but could not be read whole. The copy of a file that cannot be read fails, and so
// such a file is never replaced.
bool backup_due;

// "WxH" as printf's "%dx%d" reads it, numbers beyond an int saturating.
bool resolution_parse(const char* value, int* w, int* h) {
    char* end = nullptr;
    *w = int_saturated(value, &end);
    if (end == value || *end != 'x') return false;
    const char* second = end + 1;
    *h = int_saturated(second, &end);
    return end != second;
}

bool is_blank_line(const char* s, size_t length) {
    for (size_t i = 0; i < length; i++)
        if (s[i] != ' ' && s[i] != '\t' && s[i] != '\r' && s[i] != '\n') return false;
    return true;
}

// A binding's value as a scancode SDL can report, or -1 for a value that names none: no
// digits at all, or a number outside them (an overflowing one included): such a binding
// would leave the control on no key.
int scancode_parse(const char* value) {
    int v = -1;
    number_read(value, -1, int(SDL_NUM_SCANCODES), &v);
    return v < SDL_NUM_SCANCODES ? v : -1;
}

void trim_into(char* out, size_t size, const char* begin, const char* end) {
    while (begin < end && (*begin == ' ' || *begin == '\t')) begin++;
    while (end > begin && (end[-1] == ' ' || end[-1] == '\t' || end[-1] == '\r')) end--;
    size_t n = size_t(end - begin) < size - 1 ? size_t(end - begin) : size - 1;
    memcpy(out, begin, n);
    out[n] = 0;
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

namespace {

// One line for a refused value, naming where it came from (file line `line`, else the
// command line or the menu): "<where> <key>=<value> <why>".
void refusal_say(int line, const char* key, const char* value, const char* why) {
    int shown = int(strcspn(value, "\r\n"));
    if (line > 0)
        fprintf(stderr, "[SETTINGS] line %d: %s=%.*s %s\n", line, key, shown, value, why);
    else
        fprintf(stderr, "[SET] %s=%.*s %s\n", key, shown, value, why);
}

// A binding that names no key keeps the control's default, with one line.
void binding_apply(int control, const char* key, const char* value, int line) {
    int scancode = scancode_parse(value);
    if (scancode >= 0) {
        key_bindings[control] = scancode;
        return;
    }
    key_bindings[control] = default_scancodes[control];
    refusal_say(line, key, value, "is not a key; the default stays");
}

// A size below 320x240 (other than 0x0, the target's own size) is refused without a word;
// one larger than a render target can be, with one line.
void resolution_apply(const char* value, int line) {
    host_settings_state& s = host_settings;
    int w = 0, h = 0, most_w = 0, most_h = 0;
    if (!resolution_parse(value, &w, &h) || !((w >= 320 && h >= 240) || (w == 0 && h == 0))) return;
    render_size_limit(&most_w, &most_h);
    if (w <= most_w && h <= most_h) {
        s.resolution_w = w;
        s.resolution_h = h;
        return;
    }
    char why[128];
    snprintf(why, sizeof why, "is larger than a render target can be (%dx%d); the resolution stays %dx%d", most_w,
             most_h, s.resolution_w, s.resolution_h);
    refusal_say(line, "resolution", value, why);
}

// The keys whose value is one number.
const char* const NUMBER_KEYS[] = {"volume", "freeplay",   "widescreen", "wide_hud",
                                   "aspect", "frame_rate", "fullscreen", "window_mode"};

bool number_key(const char* key) {
    for (const char* k : NUMBER_KEYS)
        if (strcmp(key, k) == 0) return true;
    return false;
}

// One key=value pair from file line `line` (0: not from the file).
void setting_apply(const char* key, const char* value, int line) {
    host_settings_state& s = host_settings;
    int n = 0;
    // A value with no digits names no number: refused, where it would have read as 0.
    if (number_key(key) && !number_read(value, INT_MIN, INT_MAX, &n)) {
        refusal_say(line, key, value, "is not a number; the setting stays");
        return;
    }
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
        if (n >= 0 && n <= 3) s.aspect = n;
        if (n == 4) s.widescreen = 1;
        s.display_settings_changed = 1;
    } else if (strcmp(key, "frame_rate") == 0) {
        s.frame_rate = frame_rate_accepted(n) ? n : 0;
    } else if (strcmp(key, "fullscreen") == 0) {
        // The older form of window_mode: an exclusive mode stays.
        if (n == 0) s.window_mode = 0;
        else if (s.window_mode == 0) s.window_mode = 1;
        s.display_settings_changed = 1;
    } else if (strcmp(key, "window_mode") == 0) {
        if (unsigned(n) <= 2) s.window_mode = n;
        s.display_settings_changed = 1;
    } else if (strcmp(key, "resolution") == 0) {
        resolution_apply(value, line);
        s.display_settings_changed = 1;
    } else if (!joy_setting_apply(key, value)) {
        for (int i = 0; i < CONTROL_COUNT; i++)
            if (strcmp(key, control_names[i]) == 0) binding_apply(i, key, value, line);
    }
}

}  // namespace

void apply_setting(const char* key, const char* value) {
    setting_apply(key, value, 0);
}

void apply_env_overrides() {
    const char* set = env_text("ENG_SET");
    if (!set || !*set) return;
    for (const char* piece = set; piece;) {
        const char* newline = strchr(piece, '\n');
        const char* end = newline ? newline : piece + strlen(piece);
        if (size_t(end - piece) > SETTING_LINE_MAX) end = piece + SETTING_LINE_MAX;
        const char* eq = static_cast<const char*>(memchr(piece, '=', size_t(end - piece)));
        if (eq) {
            char key[ENV_KEY_MAX], value[ENV_VALUE_MAX];
            trim_into(key, sizeof key, piece, eq);
            trim_into(value, sizeof value, eq + 1, end);
            if (key[0]) {
                fprintf(stderr, "[SET] %s = %s (command line, this run only)\n", key, value);
                apply_setting(key, value);
            }
        }
        piece = newline ? newline + 1 : nullptr;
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

bool load_settings_file() {
    // A missing file is silent; one that cannot be read, or is no regular file, is said
    // by the door in one line. Either way the defaults stay, and whatever is there is
    // kept from the saves.
    FILE* f = user_file_fopen(SETTINGS_FILE, "[SETTINGS]");
    if (!f) {
        backup_due = errno != ENOENT;
        env_overrides_taken();
        return false;
    }
    // Each line whole, however long: a comment stays one, and a setting line too long
    // to hold is refused whole, never applied in part.
    char line[SETTING_LINE_MAX + 1];
    user_line got;
    int damaged = 0, line_number = 0;
    bool too_long = false;  // said line by line, not in the count of damaged lines
    while (user_file_line_read(f, line, sizeof line, &got)) {
        line_number++;
        if (line[0] == '#' || (!got.cut && is_blank_line(line, got.length))) continue;
        if (got.cut) {
            fprintf(stderr, "[SETTINGS] line %d: longer than %zu characters; the line is ignored\n", line_number,
                    SETTING_LINE_MAX);
            too_long = true;
            continue;
        }
        char* eq = static_cast<char*>(memrchr(line, '=', got.length));
        if (!eq || memchr(line, 0, got.length)) {
            damaged++;
            continue;
        }
        *eq = 0;
        setting_apply(line, eq + 1, line_number);
    }
    bool unread = ferror(f) != 0;
    if (unread) fprintf(stderr, "[SETTINGS] cannot read %s: %s\n", SETTINGS_FILE, strerror(errno));
    fclose(f);
    backup_due = damaged > 0 || too_long || unread || quit_signal;
    // A quit signal ends the read at once: start-up is over.
    if (quit_signal) return false;
    if (damaged)
        fprintf(stderr, "[SETTINGS] %s: %d lines that are neither comments nor key=value were ignored\n",
                SETTINGS_FILE, damaged);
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
    user_file_out out;
    if (!user_file_out_open(&out, SETTINGS_FILE, "[SETTINGS]")) return false;
    user_file_out_write(&out, saved.bytes, saved.size);
    if (backup_due && !backup_write()) {
        user_file_out_abandon(&out);
        return false;
    }
    if (!user_file_out_commit(&out)) return false;
    backup_due = false;
    return true;
}
