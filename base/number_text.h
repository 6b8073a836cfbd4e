// Numbers the user writes (settings lines, options, environment switches): read as strtol
// reads a decimal, and a number beyond the range of the variable it goes to saturates at
// that side's limit instead of wrapping.
#pragma once
#include <cerrno>
#include <climits>
#include <cstdlib>

// The decimal at text (leading blanks and a sign allowed, 0 when there are no digits)
// clamped to lo..hi; `end`, when given, as strtol's.
inline long long number_clamped(const char* text, long long lo, long long hi, char** end = nullptr) {
    int error = errno;
    long long n = strtoll(text, end, 10);  // saturates at the long long limits
    errno = error;
    return n < lo ? lo : n > hi ? hi : n;
}

// The same for an int.
inline int int_saturated(const char* text, char** end = nullptr) {
    return int(number_clamped(text, INT_MIN, INT_MAX, end));
}
