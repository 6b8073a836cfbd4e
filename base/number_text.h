// Numbers the user writes (settings lines, options, environment switches, recordings):
// every one is read here and nowhere else. A reader tells a text without digits from a
// 0, and a number beyond the range the caller gives saturates at that side's limit
// instead of wrapping, so no number from the user overflows the variable it goes to or
// the sums that variable goes into. Null text reads as no number.
#pragma once
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <type_traits>

// The integer at text as strtoll reads it (leading blanks and a sign allowed; base 10,
// or base 0 for C's 0x1F and 017 too), clamped to lo..hi. False, with *out untouched,
// when no digits are there. `end`, when given, gets the first character after the
// number (text itself when there is none).
inline bool number_text_read(const char* text, long long lo, long long hi, long long* out, const char** end,
                             int base) {
    if (end) *end = text;
    if (!text) return false;
    int error = errno;
    char* stop = nullptr;
    long long n = strtoll(text, &stop, base);  // saturates at the long long limits
    errno = error;
    if (stop == text) return false;
    if (end) *end = stop;
    *out = n < lo ? lo : n > hi ? hi : n;
    return true;
}

// The same into any integer variable whose range lo..hi spans (unsigned ones up to 32
// bits).
template <typename T>
bool number_read(const char* text, std::type_identity_t<T> lo, std::type_identity_t<T> hi, T* out,
                 const char** end = nullptr, int base = 10) {
    static_assert(std::is_integral_v<T> && (std::is_signed_v<T> || sizeof(T) < sizeof(long long)));
    long long n = 0;
    if (!number_text_read(text, (long long)lo, (long long)hi, &n, end, base)) return false;
    *out = T(n);
    return true;
}

// True when text holds one number and nothing else but blanks around it: an option's
// value, where "5x" or "abc" is no number at all. *out untouched when false.
template <typename T>
bool number_whole(const char* text, std::type_identity_t<T> lo, std::type_identity_t<T> hi, T* out, int base = 10) {
    T n{};
    const char* end = nullptr;
    if (!number_read(text, lo, hi, &n, &end, base)) return false;
    end += strspn(end, " \t");
    if (*end) return false;
    *out = n;
    return true;
}

// The real number at text as strtod reads it, clamped to lo..hi; a number too large for
// a double saturates on the side of its sign. False, with *out untouched, when no number
// is there or it is written as an infinity or not-a-number. `end` as number_read's.
inline bool real_read(const char* text, double lo, double hi, double* out, const char** end = nullptr) {
    if (end) *end = text;
    if (!text) return false;
    int error = errno;
    errno = 0;
    char* stop = nullptr;
    double x = strtod(text, &stop);
    bool overflow = errno == ERANGE && std::isinf(x);
    errno = error;
    if (stop == text) return false;
    if (end) *end = stop;
    if (std::isnan(x) || (std::isinf(x) && !overflow)) return false;
    *out = x < lo ? lo : x > hi ? hi : x;
    return true;
}

// The same under the integers' name, so that numbers_read takes lists of reals too.
inline bool number_read(const char* text, double lo, double hi, double* out, const char** end = nullptr) {
    return real_read(text, lo, hi, out, end);
}

// Up to `max` numbers (integers or reals) separated as `separators` says: its i-th character stands between
// number i and number i + 1, the last one repeating (":," reads "frame:x,y,z", "," any
// list with commas). Each is clamped to lo..hi. Gives how many were read; the list ends
// where a separator or a number is missing. `end` as number_read's, after the last.
template <typename T>
int numbers_read(const char* text, const char* separators, std::type_identity_t<T> lo, std::type_identity_t<T> hi,
                 T* out, int max, const char** end = nullptr) {
    size_t kinds = strlen(separators);
    const char* p = text;
    int n = 0;
    while (n < max) {
        const char* at = p;
        if (n > 0) {
            if (kinds == 0 || *p != separators[size_t(n - 1) < kinds ? size_t(n - 1) : kinds - 1]) break;
            at = p + 1;
        }
        const char* stop = nullptr;
        if (!number_read(at, lo, hi, &out[n], &stop)) break;
        p = stop;
        n++;
    }
    if (end) *end = p;
    return n;
}

// The decimal at text (0 when there are no digits) clamped to lo..hi; `end`, when given,
// as strtol's.
inline long long number_clamped(const char* text, long long lo, long long hi, char** end = nullptr) {
    long long n = 0;
    const char* stop = nullptr;
    number_text_read(text, lo, hi, &n, &stop, 10);
    if (end) *end = const_cast<char*>(stop);
    return n < lo ? lo : n > hi ? hi : n;
}

// The same for an int.
inline int int_saturated(const char* text, char** end = nullptr) {
    return int(number_clamped(text, INT_MIN, INT_MAX, end));
}
