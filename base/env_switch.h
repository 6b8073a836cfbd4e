// Environment switches: every tunable is a variable read here and nowhere else; unset
// always leaves the normal behaviour. A value a switch does not take (no whole number
// where it wants one, a number outside its range, a list or a path not of its form) is
// refused with one line on stderr,
//     [ENV] NAME="VALUE" is no WHAT -- ignored
// and the switch then stays as if it were unset: nothing the user gives is cut or bent
// to fit. Numbers are decimal: only a word value (env_word) takes C's 0x and 0 forms, and
// its line says so; a time with a fraction is a plain decimal (env_decimal), and a value
// from 0 takes no minus ("-0"). The readers below say the line themselves; a switch with
// a form of its own checks its whole text and says it through env_refused.
#pragma once
#include "base/number_text.h"

#include <climits>
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// The line for a value the switch `name` does not take; `what` (a printf format) says
// what it takes, after "is no".
__attribute__((format(printf, 3, 4))) inline void env_refused(const char* name, const char* value,
                                                              const char* what, ...) {
    char wanted[256];
    va_list args;
    va_start(args, what);
    vsnprintf(wanted, sizeof wanted, what, args);
    va_end(args);
    fprintf(stderr, "[ENV] %s=\"%s\" is no %s -- ignored\n", name, value, wanted);
}

// The switch's value as set, or null when unset: for the switches with a form of their
// own (lists, pairs, paths); the readers below cover the plain ones.
inline const char* env_text(const char* name) {
    return getenv(name);
}

// Presence: any value, the empty one included, counts.
inline bool env_present(const char* name) {
    return getenv(name) != nullptr;
}

// Set and not beginning with '0'; with `empty_is_off` the empty value counts as unset.
inline bool env_on(const char* name, bool empty_is_off = false) {
    const char* v = getenv(name);
    return v && v[0] != '0' && !(empty_is_off && v[0] == '\0');
}

// On unless set to a value beginning with '0' (switches that are on by default).
inline bool env_default_on(const char* name) {
    const char* v = getenv(name);
    return !v || v[0] != '0';
}

// The readers of one whole integer: the switch's value in lo..hi read in `base` (10, or 0
// for C's forms) into *out, or false and, for a value set, the line naming `noun` and
// the range.
template <typename T>
bool env_whole_given(const char* name, std::type_identity_t<T> lo, std::type_identity_t<T> hi, T* out,
                     bool empty_is_unset, int base, const char* noun) {
    const char* v = getenv(name);
    if (!v || (empty_is_unset && v[0] == '\0')) return false;
    if (number_whole(v, lo, hi, out, base)) return true;
    env_refused(name, v, "%s from %lld to %lld", noun, (long long)lo, (long long)hi);
    return false;
}

// A whole decimal integer in lo..hi into *out: true when the switch gives one; false,
// *out untouched, when it is unset (or empty, with `empty_is_unset`), and, with the line,
// when its value is anything else. Every count, frame, size and code is read so: "010" is
// ten and "0x0a" no number.
template <typename T>
bool env_number_given(const char* name, std::type_identity_t<T> lo, std::type_identity_t<T> hi, T* out,
                      bool empty_is_unset = false) {
    return env_whole_given(name, lo, hi, out, empty_is_unset, 10, "whole number");
}

// The same with `fallback` for the switch unset or refused.
template <typename T>
T env_number(const char* name, std::type_identity_t<T> fallback, std::type_identity_t<T> lo,
             std::type_identity_t<T> hi, bool empty_is_unset = false) {
    T n = fallback;
    env_number_given(name, lo, hi, &n, empty_is_unset);
    return n;
}

// A word value in lo..hi as C writes one: decimal, 0x hex or 0 octal ("42", "0x2A",
// "052"), for a switch whose value is a bit pattern or a state word, never a count; the
// refusal line names the forms. `fallback` for the switch unset or refused.
template <typename T>
T env_word(const char* name, std::type_identity_t<T> fallback, std::type_identity_t<T> lo,
           std::type_identity_t<T> hi) {
    T n = fallback;
    env_whole_given(name, lo, hi, &n, false, 0, "word value (decimal, 0x hex or 0 octal)");
    return n;
}

// A whole decimal int.
inline int env_int(const char* name, int fallback, bool empty_is_unset = false) {
    return env_number<int>(name, fallback, INT_MIN, INT_MAX, empty_is_unset);
}

// A whole decimal int in the switch's range lo..hi: for a switch whose value goes into
// sums, sizes or counts. The fallback is given as it is.
inline int env_int_in(const char* name, int fallback, int lo, int hi, bool empty_is_unset = false) {
    return env_number<int>(name, fallback, lo, hi, empty_is_unset);
}

// The readers of one whole real number: the switch's value in lo..hi read by `whole`
// (real_whole, or decimal_whole) into *out, or false and, for a value set, the line
// naming the range.
inline bool env_real_whole_given(const char* name, double lo, double hi, double* out, bool empty_is_unset,
                                 bool (*whole)(const char*, double, double, double*)) {
    const char* v = getenv(name);
    if (!v || (empty_is_unset && v[0] == '\0')) return false;
    if (whole(v, lo, hi, out)) return true;
    env_refused(name, v, "number from %g to %g", lo, hi);
    return false;
}

// A whole real number in lo..hi ("16.7", "2e1"), as env_number_given's.
inline bool env_real_given(const char* name, double lo, double hi, double* out, bool empty_is_unset = false) {
    return env_real_whole_given(name, lo, hi, out, empty_is_unset, real_whole);
}

// The same with `fallback` for the switch unset or refused.
inline double env_real(const char* name, double fallback, double lo, double hi, bool empty_is_unset = false) {
    double x = fallback;
    env_real_given(name, lo, hi, &x, empty_is_unset);
    return x;
}

// A time or an amount in lo..hi written as a plain decimal, as every count and time is:
// "16.7" and ".5", never "2e1", "0x10" nor "0x1p3" (nor "-0" for a range from 0), which
// are refused with the line. `fallback` for the switch unset or refused.
inline double env_decimal(const char* name, double fallback, double lo, double hi) {
    double x = fallback;
    env_real_whole_given(name, lo, hi, &x, false, decimal_whole);
    return x;
}

// A list switch: `min` to `max` numbers, each in lo..hi, separated as numbers_whole's
// `separators` say, and nothing else, into `out`; gives how many. 0 when
// unset, and, with the line, when the value is no such list: `form` says what it takes.
template <typename T>
int env_numbers(const char* name, const char* separators, std::type_identity_t<T> lo, std::type_identity_t<T> hi,
                T* out, int min, int max, const char* form) {
    const char* v = getenv(name);
    if (!v) return 0;
    T values[NUMBERS_WHOLE_MAX];
    int n = numbers_whole(v, separators, lo, hi, values, max);
    if (n < min) {
        env_refused(name, v, "%s", form);
        return 0;
    }
    for (int i = 0; i < n; i++) out[i] = values[i];
    return n;
}

// A level switch: 0 when unset; on at level 1 when its text holds no number at all
// ("yes", "x", the empty text); else a whole number up to hi, any below 1 counting as 1.
// A text that begins as a number but is no whole one up to hi ("5x", "2.5") is refused
// with the line, the switch off.
inline int env_level(const char* name, int hi) {
    const char* v = getenv(name);
    if (!v) return 0;
    int n = 0;
    if (number_whole(v, INT_MIN, hi, &n)) return n > 0 ? n : 1;
    if (!number_read(v, INT_MIN, INT_MAX, &n)) return 1;
    env_refused(name, v, "level up to %d (or a text without digits for 1)", hi);
    return 0;
}

// A switch's text that the program copies into a buffer of its own (a path, a list of
// settings): null when unset, and, with the line, when it is longer than `max`
// characters: cut short it would name another file. `noun` says what it is ("path").
inline const char* env_text_within(const char* name, size_t max, const char* noun) {
    const char* v = getenv(name);
    if (!v || strlen(v) <= max) return v;
    env_refused(name, v, "%s of at most %zu characters", noun, max);
    return nullptr;
}

// A dump switch "DIR:F1,F2,...", split at its last ':': the folder (1 to dir_size - 1
// characters) into `dir` (NUL-ended) and 1 to `max_frames` whole frame numbers into
// `frames`; returns how many. 0 when unset, and, with the line, for a value of any other
// form.
inline int env_dir_frames(const char* name, char* dir, size_t dir_size, int32_t* frames, int max_frames) {
    const char* v = getenv(name);
    if (!v) return 0;
    const char* colon = strrchr(v, ':');
    int count = colon && colon > v && size_t(colon - v) < dir_size
                    ? numbers_whole(colon + 1, ",", INT32_MIN, INT32_MAX, frames, max_frames)
                    : 0;
    if (count == 0) {
        if (max_frames == 1)
            env_refused(name, v, "DIR:FRAME with a folder of 1 to %zu characters", dir_size - 1);
        else
            env_refused(name, v, "DIR:F1,F2,... with a folder of 1 to %zu characters and up to %d frames",
                        dir_size - 1, max_frames);
        return 0;
    }
    memcpy(dir, v, size_t(colon - v));
    dir[colon - v] = '\0';
    return count;
}
