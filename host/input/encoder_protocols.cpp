/*
 * Parses the pedal encoder's serial bytes one at a time. Text lines are collected up to CR or LF
 * and accepted only when they hold a single bounded number. Bike replies are assembled from their
 * F1 start byte, checked by length, checksum and end byte, and turned into a value from digits
 * sent least significant first. Each parser keeps its partial frame in its own struct between
 * calls, so one parser must see only one byte stream.
 */
#include "host/input/encoder_protocols.h"

#include "base/number_text.h"

#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

// Above 2^53 a double no longer holds every whole number, so a running count there could skip or
// repeat units.
constexpr double EXACT_LIMIT = 9007199254740992.0;  // 2^53: beyond it counts lose units

// One number and nothing but blanks or tabs after it.
bool line_number(const char* text, double* value) {
    const char* end = nullptr;
    double x = 0;
    if (!real_read(text, -DBL_MAX, DBL_MAX, &x, &end)) return false;
    while (*end == ' ' || *end == '\t') end++;
    // Anything but blanks after the number, or a magnitude over 2^53, fails the line; *value is
    // written only on success.
    if (*end || std::fabs(x) > EXACT_LIMIT) return false;
    *value = x;
    return true;
}

}  // namespace

void serial_line_reset(serial_line_parser* p) {
    memset(p, 0, sizeof *p);
}

bool serial_line_parse(serial_line_parser* p, uint8_t byte, double* value) {
    if (byte != '\r' && byte != '\n') {
        if (p->length < SERIAL_LINE_MAX)
            p->text[p->length++] = char(byte);
        else
            p->overflow = true;
        return false;
    }
    // An empty line (CR LF yields one after the real line) and an overlong one both fail.
    bool whole = !p->overflow && p->length > 0;
    p->text[p->length] = 0;
    // A NUL byte inside the kept text would cut the number short, so such a line fails too.
    bool ok = whole && memchr(p->text, 0, size_t(p->length)) == nullptr && line_number(p->text, value);
    p->length = 0;
    p->overflow = false;
    return ok;
}

void bike_request_build(uint8_t type, uint8_t out[4]) {
    out[0] = BIKE_POLL_START;
    out[1] = type;
    // For type 0x41: 0xF5 + 0x41 = 0x136, low byte 0x36.
    out[2] = uint8_t(BIKE_POLL_START + type);
    out[3] = BIKE_END;
}

void bike_reply_reset(bike_reply_parser* p) {
    p->length = 0;
}

bool bike_reply_parse(bike_reply_parser* p, uint8_t byte, bike_reply* out) {
    if (p->length == 0 && byte != BIKE_REPLY_START) return false;
    if (p->length >= BIKE_FRAME_MAX) {
        p->length = 0;
        return false;
    }
    p->frame[p->length++] = byte;
    // Byte 2 is the digit count; nothing can be judged before it arrives.
    if (p->length < 3) return false;
    int n = p->frame[2];
    if (n < 1 || n > 16) {
        p->length = 0;
        return false;
    }
    // A reply is n + 5 bytes: F1, type, n, n digits, checksum, end; n = 2 waits for 7.
    if (p->length < n + 5) return false;
    p->length = 0;
    const uint8_t* f = p->frame;
    uint8_t sum = 0;
    for (int i = 0; i < n + 3; i++) sum = uint8_t(sum + f[i]);
    if (f[n + 4] != BIKE_END || f[n + 3] != sum) return false;
    int64_t value = 0;
    // Walking from the last digit builds the value most significant first: frame bytes '5','2'
    // give 25.
    for (int i = n - 1; i >= 0; i--) {
        uint8_t digit = f[3 + i];
        if (digit < '0' || digit > '9') return false;
        value = value * 10 + (digit - '0');
    }
    out->type = f[1];
    out->value = value;
    return true;
}
