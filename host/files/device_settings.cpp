/*
 * Judges, applies and writes the controls file's joystick and encoder keys. Each key sits in a
 * small table with the field it sets, and the tables are grouped by the kind of value they take.
 * joy_setting_apply sends enc_ keys on to encoder_setting_apply. Both judge a value into a local
 * first and store it only when it is taken and apply is set, so a refused or trial value leaves
 * the live settings as they were. The writers put out every key the tables hold, each in the form
 * its judge reads.
 */
#include "host/files/device_settings.h"

#include "base/number_text.h"

#include <cfloat>
#include <charconv>
#include <climits>
#include <cstdarg>
#include <cstring>

// Defaults: steering on axis 0, lean on axis 1, with the pedal and all four buttons off (-1).
joy_mapping joy_map = {
    .steer = {0, false, false}, .lean = {1, false, false}, .pedal = {-1, false, false},
    .coin = -1, .start = -1, .service = -1, .test = -1,
};
// Defaults: no encoder source, 96 counts per crank turn, 100 rpm as flat out, and baud 0, which
// leaves the protocol's own rate.
encoder_settings encoder_config = {
    .source = ENC_NONE, .joy_a = -1, .joy_b = -1, .joy_axis = -1, .axis_bits = 16, .invert = 0,
    .counts_per_rev = 96, .full_rpm = 100, .serial = "", .serial_baud = 0, .serial_proto = PROTO_PELOTON,
};

namespace {

// A name's index is the enum value stored by name_judge, so this order must stay that of
// encoder_source_kind (and of encoder_protocol for the next table).
constexpr const char* source_names[] = {"none", "joy_buttons", "joy_axis", "serial"};
constexpr const char* proto_names[] = {"peloton", "peloton_sniff", "ticks", "rpm"};
// A key longer than this is none of the encoder's; a value is one line of the file.
constexpr size_t KEY_MAX = 63, VALUE_MAX = 255;

// The joy_* axis keys with the mapping each sets; joy_settings_write writes them in this order.
const struct {
    const char* key;
    joy_axis_mapping* axis;
} axis_keys[] = {{"joy_steer", &joy_map.steer}, {"joy_lean", &joy_map.lean}, {"joy_pedal", &joy_map.pedal}};

const struct {
    const char* key;
    int* button;
} button_keys[] = {{"joy_coin", &joy_map.coin},
                   {"joy_start", &joy_map.start},
                   {"joy_service", &joy_map.service},
                   {"joy_test", &joy_map.test}};

// The enc_* keys by the kind of value they take: an int within lo..hi, a real above 0, a
// name of a table of four, and enc_serial's path.
const struct {
    // The lo and hi bounds go to setting_number_judge; only enc_axis_bits is narrowed, to 2..16.
    const char* key;
    int* field;
    int lo, hi;
} encoder_int_keys[] = {
    {"enc_joy_a", &encoder_config.joy_a, INT_MIN, INT_MAX},
    {"enc_joy_b", &encoder_config.joy_b, INT_MIN, INT_MAX},
    {"enc_joy_axis", &encoder_config.joy_axis, INT_MIN, INT_MAX},
    {"enc_axis_bits", &encoder_config.axis_bits, 2, 16},
    {"enc_invert", &encoder_config.invert, INT_MIN, INT_MAX},
    {"enc_serial_baud", &encoder_config.serial_baud, INT_MIN, INT_MAX},
};
const struct {
    const char* key;
    double* field;
} encoder_real_keys[] = {{"enc_counts_per_rev", &encoder_config.counts_per_rev},
                         {"enc_full_rpm", &encoder_config.full_rpm}};
// Each names table must hold exactly four entries, since name_judge and the name functions index
// 0..3.
const struct {
    const char* key;
    int* field;
    const char* const* names;
} encoder_name_keys[] = {{"enc_source", &encoder_config.source, source_names},
                         {"enc_serial_proto", &encoder_config.serial_proto, proto_names}};
constexpr const char* ENC_SERIAL_KEY = "enc_serial";

// Only these four count as blanks; any other character, a form feed for one, stays part of the
// value.
bool is_space(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// `in` without the blanks and line ends at its two ends into `out` (at most max
// characters); false, nothing cut, when it holds more.
bool trimmed(char* out, size_t max, const char* in) {
    while (is_space(*in)) in++;
    // For "  12 invert\r\n" the start skips two blanks and n ends at 9, giving "12 invert".
    size_t n = strlen(in);
    while (n > 0 && is_space(in[n - 1])) n--;
    // When the text is too long, out is left untouched and the caller reports the length.
    if (n > max) return false;
    memcpy(out, in, n);
    out[n] = 0;
    return true;
}

// Formats the reason into why, cut at SETTING_WHY_MAX bytes, and returns SETTING_REFUSED so a
// judge can return the call directly.
setting_verdict refused(char* why, const char* format, ...) {
    va_list args;
    va_start(args, format);
    vsnprintf(why, SETTING_WHY_MAX, format, args);
    va_end(args);
    return SETTING_REFUSED;
}

// An axis value: its number, then any of the words invert and half, each after a blank.
setting_verdict axis_judge(const char* value, joy_axis_mapping* axis, char* why) {
    char text[VALUE_MAX + 1];
    if (!trimmed(text, VALUE_MAX, value)) return refused(why, "is longer than %zu characters", VALUE_MAX);
    joy_axis_mapping m = {0, false, false};
    const struct {
        const char* word;
        bool* flag;
    } words[] = {{"invert", &m.invert}, {"half", &m.half}};
    // The words come off the end one by one, whatever their order.
    for (bool cut = true; cut;) {
        cut = false;
        size_t n = strlen(text);
        for (const auto& w : words) {
            size_t k = strlen(w.word);
            // A word counts only when a blank stands before it and something stands before that.
            // So "invert" alone or "3invert" is left for the number check to refuse.
            if (n > k && strcmp(text + n - k, w.word) == 0 && (text[n - k - 1] == ' ' || text[n - k - 1] == '\t')) {
                *w.flag = cut = true;
                // The blanks before the word go too, so the next pass sees the text end at the
                // previous word. For "2 half invert", the first pass leaves "2 half" and the
                // second leaves "2".
                for (n -= k; n > 0 && (text[n - 1] == ' ' || text[n - 1] == '\t');) n--;
                text[n] = 0;
                break;
            }
        }
    }
    long long n = 0;
    // Whatever remains must be a whole int; "half invert" leaves "half", which is refused.
    setting_verdict v = setting_number_judge(text, INT_MIN, INT_MAX, &n, why, "an axis number, then invert or half");
    if (v != SETTING_TAKEN) return v;
    m.axis = int(n);
    *axis = m;
    return v;
}

// One of the four names into *index.
setting_verdict name_judge(const char* const* names, const char* value, int* index, char* why) {
    // The match is exact and case-sensitive; the caller has already trimmed the value.
    for (int i = 0; i < 4; i++) {
        if (strcmp(value, names[i]) == 0) {
            *index = i;
            return SETTING_TAKEN;
        }
    }
    return refused(why, "is not one of %s, %s, %s, %s", names[0], names[1], names[2], names[3]);
}

// A count or a cadence: a plain decimal above 0. (A value fits a line, so no decimal of
// it is too large for a double.)
setting_verdict positive_judge(const char* value, double* x, char* why) {
    if (!decimal_whole(value, -DBL_MAX, DBL_MAX, x)) return refused(why, "is not a decimal number");
    // Written as !(x > 0), so zero and negatives are refused, along with any value that does not
    // compare above 0.
    if (!(*x > 0)) return refused(why, "is not above 0");
    return SETTING_TAKEN;
}

// "<key>=<x>\n", x as the shortest plain decimal that reads back as x itself.
void real_line_write(FILE* f, const char* key, double x) {
    char text[400];  // a double's longest, the least one's negative "-0.<323 zeros>5", takes 327
    // With no precision given, to_chars writes the shortest fixed-notation text that reads back as
    // x.
    std::to_chars_result r = std::to_chars(text, text + sizeof text, x, std::chars_format::fixed);
    // A failed conversion writes the key with an empty value.
    fprintf(f, "%s=%.*s\n", key, int(r.ec == std::errc() ? r.ptr - text : 0), text);
}

// An enc_ key absent from every table is unknown rather than refused.
bool encoder_key_known(const char* key) {
    for (const auto& k : encoder_int_keys)
        if (strcmp(key, k.key) == 0) return true;
    for (const auto& k : encoder_real_keys)
        if (strcmp(key, k.key) == 0) return true;
    for (const auto& k : encoder_name_keys)
        if (strcmp(key, k.key) == 0) return true;
    return strcmp(key, ENC_SERIAL_KEY) == 0;
}

}  // namespace

setting_verdict joy_setting_apply(const char* key, const char* value, bool apply, char* why) {
    // The scratch buffer lets the judges always write a reason, even when the caller gave none.
    char unused[SETTING_WHY_MAX];
    if (!why) why = unused;
    // enc_ keys are routed before the joy tables are searched.
    if (strncmp(key, "enc_", 4) == 0) return encoder_setting_apply(key, value, apply, why);
    for (const auto& a : axis_keys) {
        if (strcmp(key, a.key) != 0) continue;
        // Judged into a local, so apply=false only validates and a refusal leaves joy_map alone.
        joy_axis_mapping m{};
        setting_verdict v = axis_judge(value, &m, why);
        if (v == SETTING_TAKEN && apply) *a.axis = m;
        return v;
    }
    for (const auto& b : button_keys) {
        if (strcmp(key, b.key) != 0) continue;
        long long n = 0;
        // A button is any int; below 0 means off.
        setting_verdict v = setting_number_judge(value, INT_MIN, INT_MAX, &n, why);
        if (v == SETTING_TAKEN && apply) *b.button = int(n);
        return v;
    }
    return SETTING_UNKNOWN;
}

void joy_settings_write(FILE* f) {
    fprintf(f, "# raw joysticks (wheels/sticks SDL does not know as a gamepad): axis[ invert][ half], -1 = off; see "
               "--joytest\n");
    for (const auto& a : axis_keys)
        fprintf(f, "%s=%d%s%s\n", a.key, a.axis->axis, a.axis->invert ? " invert" : "", a.axis->half ? " half" : "");
    for (const auto& b : button_keys) fprintf(f, "%s=%d\n", b.key, *b.button);
    encoder_settings_write(f);
}

bool encoder_key_apply(const char* key, const char* value) {
    if (strncmp(key, "enc_", 4) != 0) return false;
    char why[SETTING_WHY_MAX];
    // SKYVOLTA_ENC items are always applied.
    setting_verdict v = encoder_setting_apply(key, value, true, why);
    if (v == SETTING_REFUSED) fprintf(stderr, "  [ENC] SKYVOLTA_ENC: %s=%s %s; the setting stays\n", key, value, why);
    // A refused value still returns true: the key was the encoder's, its line was printed, and the
    // old setting stays. Only an unknown key gives false.
    return v != SETTING_UNKNOWN;
}

setting_verdict encoder_setting_apply(const char* raw_key, const char* raw_value, bool apply, char* why) {
    char unused[SETTING_WHY_MAX];
    if (!why) why = unused;
    char key[KEY_MAX + 1], value[VALUE_MAX + 1];
    // A key too long or not in the tables is unknown before its value is looked at, so an
    // over-long value under such a key is never reported.
    if (!trimmed(key, KEY_MAX, raw_key) || !encoder_key_known(key)) return SETTING_UNKNOWN;
    if (!trimmed(value, VALUE_MAX, raw_value)) return refused(why, "is longer than %zu characters", VALUE_MAX);
    for (const auto& k : encoder_int_keys) {
        if (strcmp(key, k.key) != 0) continue;
        long long n = 0;
        setting_verdict v = setting_number_judge(value, k.lo, k.hi, &n, why);
        if (v == SETTING_TAKEN && apply) *k.field = int(n);
        return v;
    }
    for (const auto& k : encoder_real_keys) {
        if (strcmp(key, k.key) != 0) continue;
        double x = 0;
        setting_verdict v = positive_judge(value, &x, why);
        if (v == SETTING_TAKEN && apply) *k.field = x;
        return v;
    }
    for (const auto& k : encoder_name_keys) {
        if (strcmp(key, k.key) != 0) continue;
        int index = 0;
        setting_verdict v = name_judge(k.names, value, &index, why);
        if (v == SETTING_TAKEN && apply) *k.field = index;
        return v;
    }
    // enc_serial: a device path, whole or not at all.
    size_t n = strlen(value);
    if (n > size_t(ENC_SERIAL_PATH_MAX)) return refused(why, "is longer than %d characters", ENC_SERIAL_PATH_MAX);
    // n + 1 copies the terminator; n is at most 127, so this fits the 128-byte field.
    if (apply) memcpy(encoder_config.serial, value, n + 1);
    return SETTING_TAKEN;
}

void encoder_settings_write(FILE* f) {
    const encoder_settings& c = encoder_config;
    fprintf(f, "# external pedal: a rotary encoder / exercise bike (see --enctest)\n"
               "# enc_source: none | joy_buttons (A/B on two buttons) | joy_axis (a wrapping counter axis) | serial\n");
    // A source outside 0..3 is written as "none", so the file always holds a name that name_judge
    // accepts.
    fprintf(f, "enc_source=%s\n", encoder_source_name(c.source));
    fprintf(f, "enc_joy_a=%d\nenc_joy_b=%d\nenc_joy_axis=%d\nenc_axis_bits=%d\n", c.joy_a, c.joy_b, c.joy_axis,
            c.axis_bits);
    fprintf(f, "enc_invert=%d\n", c.invert);
    fprintf(f, "# decoded counts per crank turn (A/B x4 counts) -- turn the crank once under --enctest and read it "
               "off\n");
    real_line_write(f, "enc_counts_per_rev", c.counts_per_rev);
    fprintf(f, "# the cadence that counts as flat out\n");
    real_line_write(f, "enc_full_rpm", c.full_rpm);
    fprintf(f, "# enc_serial_proto: peloton (we poll the bike, 19200) | peloton_sniff (listen only) | ticks | rpm\n");
    fprintf(f, "enc_serial=%s\nenc_serial_proto=%s\nenc_serial_baud=%d\n", c.serial,
            encoder_protocol_name(c.serial_proto), c.serial_baud);
}

const char* encoder_source_name(int source) {
    // Any index outside 0..3 falls back to the first name rather than reading past the table.
    return source >= 0 && source < 4 ? source_names[source] : source_names[ENC_NONE];
}

const char* encoder_protocol_name(int proto) {
    return proto >= 0 && proto < 4 ? proto_names[proto] : proto_names[PROTO_PELOTON];
}
