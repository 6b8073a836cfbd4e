#include "host/files/device_settings.h"

#include "base/number_text.h"

#include <cfloat>
#include <cstring>

joy_mapping joy_map = {
    .steer = {0, false, false}, .lean = {1, false, false}, .pedal = {-1, false, false},
    .coin = -1, .start = -1, .service = -1, .test = -1,
};
encoder_settings encoder_config = {
    .source = ENC_NONE, .joy_a = -1, .joy_b = -1, .joy_axis = -1, .axis_bits = 16, .invert = 0,
    .counts_per_rev = 96, .full_rpm = 100, .serial = "", .serial_baud = 0, .serial_proto = PROTO_PELOTON,
};

namespace {

constexpr const char* source_names[] = {"none", "joy_buttons", "joy_axis", "serial"};
constexpr const char* proto_names[] = {"peloton", "peloton_sniff", "ticks", "rpm"};
constexpr int KEY_MAX = 63, VALUE_MAX = 159;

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

int name_index(const char* const* names, int count, const char* value, int fallback) {
    for (int i = 0; i < count; i++)
        if (strcmp(value, names[i]) == 0) return i;
    return fallback;
}

void trim_spaces(char* out, int max, const char* in) {
    while (*in == ' ' || *in == '\t' || *in == '\r' || *in == '\n') in++;
    int n = 0;
    while (in[n] && n < max) n++;
    while (n > 0 && (in[n - 1] == ' ' || in[n - 1] == '\t' || in[n - 1] == '\r' || in[n - 1] == '\n')) n--;
    memcpy(out, in, size_t(n));
    out[n] = 0;
}

void positive_number(double* field, const char* value) {
    double x = 0;
    if (real_read(value, 0, DBL_MAX, &x) && x > 0) *field = x;
}

}  // namespace

bool joy_setting_apply(const char* key, const char* value) {
    if (strncmp(key, "enc_", 4) == 0) return encoder_key_apply(key, value);
    for (const auto& a : axis_keys) {
        if (strcmp(key, a.key) != 0) continue;
        a.axis->axis = int_saturated(value);
        a.axis->invert = strstr(value, "invert") != nullptr;
        a.axis->half = strstr(value, "half") != nullptr;
        return true;
    }
    for (const auto& b : button_keys) {
        if (strcmp(key, b.key) != 0) continue;
        *b.button = int_saturated(value);
        return true;
    }
    return false;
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
    return strncmp(key, "enc_", 4) == 0 && encoder_setting_apply(key, value);
}

bool encoder_setting_apply(const char* raw_key, const char* raw_value) {
    char key[KEY_MAX + 1], value[VALUE_MAX + 1];
    trim_spaces(key, KEY_MAX, raw_key);
    trim_spaces(value, VALUE_MAX, raw_value);
    encoder_settings& c = encoder_config;
    int n = int_saturated(value);  // numbers past an int saturate, never wrap
    if (strcmp(key, "enc_source") == 0)
        c.source = name_index(source_names, 4, value, ENC_NONE);
    else if (strcmp(key, "enc_joy_a") == 0)
        c.joy_a = n;
    else if (strcmp(key, "enc_joy_b") == 0)
        c.joy_b = n;
    else if (strcmp(key, "enc_joy_axis") == 0)
        c.joy_axis = n;
    else if (strcmp(key, "enc_axis_bits") == 0)
        c.axis_bits = n >= 2 && n <= 16 ? n : 16;
    else if (strcmp(key, "enc_invert") == 0)
        c.invert = n;
    else if (strcmp(key, "enc_counts_per_rev") == 0)
        positive_number(&c.counts_per_rev, value);
    else if (strcmp(key, "enc_full_rpm") == 0)
        positive_number(&c.full_rpm, value);
    else if (strcmp(key, "enc_serial") == 0)
        trim_spaces(c.serial, ENC_SERIAL_PATH_MAX, value);
    else if (strcmp(key, "enc_serial_baud") == 0)
        c.serial_baud = n;
    else if (strcmp(key, "enc_serial_proto") == 0)
        c.serial_proto = name_index(proto_names, 4, value, PROTO_PELOTON);
    else
        return false;
    return true;
}

void encoder_settings_write(FILE* f) {
    const encoder_settings& c = encoder_config;
    fprintf(f, "# external pedal: a rotary encoder / exercise bike (see --enctest)\n"
               "# enc_source: none | joy_buttons (A/B on two buttons) | joy_axis (a wrapping counter axis) | serial\n");
    fprintf(f, "enc_source=%s\n", encoder_source_name(c.source));
    fprintf(f, "enc_joy_a=%d\nenc_joy_b=%d\nenc_joy_axis=%d\nenc_axis_bits=%d\n", c.joy_a, c.joy_b, c.joy_axis,
            c.axis_bits);
    fprintf(f, "enc_invert=%d\n", c.invert);
    fprintf(f, "# decoded counts per crank turn (A/B x4 counts) -- turn the crank once under --enctest and read it "
               "off\n");
    fprintf(f, "enc_counts_per_rev=%g\n", c.counts_per_rev);
    fprintf(f, "# the cadence that counts as flat out\nenc_full_rpm=%g\n", c.full_rpm);
    fprintf(f, "# enc_serial_proto: peloton (we poll the bike, 19200) | peloton_sniff (listen only) | ticks | rpm\n");
    fprintf(f, "enc_serial=%s\nenc_serial_proto=%s\nenc_serial_baud=%d\n", c.serial,
            encoder_protocol_name(c.serial_proto), c.serial_baud);
}

const char* encoder_source_name(int source) {
    return source >= 0 && source < 4 ? source_names[source] : source_names[ENC_NONE];
}

const char* encoder_protocol_name(int proto) {
    return proto >= 0 && proto < 4 ? proto_names[proto] : proto_names[PROTO_PELOTON];
}
