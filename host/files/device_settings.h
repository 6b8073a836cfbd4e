// The input devices' set-up as the controls file gives it: the raw-joystick mapping
// (joy_* keys) and the pedal encoder's source (enc_* keys, which SKYVOLTA_ENC may give
// too). The devices read these; the settings file applies and writes them here.
#pragma once
#include "host/files/settings.h"

#include <cstdio>

// A raw-joystick axis: its number (below 0: off), inverted, half range (pedals).
struct joy_axis_mapping {
    int axis;
    bool invert, half;
};
// The raw-joystick mapping of the controls file (buttons below 0: off).
struct joy_mapping {
    joy_axis_mapping steer, lean, pedal;
    int coin, start, service, test;
};
extern joy_mapping joy_map;

enum encoder_source_kind { ENC_NONE, ENC_JOY_BUTTONS, ENC_JOY_AXIS, ENC_SERIAL };
enum encoder_protocol { PROTO_PELOTON, PROTO_PELOTON_SNIFF, PROTO_TICKS, PROTO_RPM };

constexpr int ENC_SERIAL_PATH_MAX = 127;

// The enc_* keys of the controls file and SKYVOLTA_ENC.
struct encoder_settings {
    int source;
    int joy_a, joy_b, joy_axis;
    int axis_bits;  // 2..16
    int invert;
    double counts_per_rev, full_rpm;
    char serial[ENC_SERIAL_PATH_MAX + 1];
    int serial_baud;  // 0 or below: the protocol's default
    int serial_proto;
};
extern encoder_settings encoder_config;

// The controls file's device keys, judged and, when `apply` is set and the value is
// taken, applied: joy_* keys here, enc_* keys to the encoder's. SETTING_UNKNOWN (false)
// for any other key. An axis or button is an int (below 0: off), an axis value may go on
// with the words invert and half; a refused value changes nothing and puts what is wrong
// with it into `why` (SETTING_WHY_MAX bytes) when given.
setting_verdict joy_setting_apply(const char* key, const char* value, bool apply = true, char* why = nullptr);
// The raw-joystick block of the controls file, then the encoder's.
void joy_settings_write(FILE* f);

// An item of SKYVOLTA_ENC: enc_* keys go to encoder_setting_apply, which says a refused
// value in one "[ENC]" line; false for other keys and unknown ones.
bool encoder_key_apply(const char* key, const char* value);
// An enc_* key and its value, both trimmed of blanks and line ends, as joy_setting_apply
// takes them; the table of values is the encoder's (a name it knows, an int, enc_axis_bits
// 2..16, counts and cadence a plain decimal above 0, a path of at most ENC_SERIAL_PATH_MAX
// characters).
setting_verdict encoder_setting_apply(const char* key, const char* value, bool apply = true, char* why = nullptr);
// The enc_* block of the controls file; a real number as the shortest plain decimal that
// reads back as itself.
void encoder_settings_write(FILE* f);

// "none", "joy_buttons", "joy_axis", "serial"; "peloton", "peloton_sniff", "ticks", "rpm".
const char* encoder_source_name(int source);
const char* encoder_protocol_name(int proto);
