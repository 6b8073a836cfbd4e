// Numbers the user writes (options, environment switches, settings lines, recordings):
// every one is read here and nowhere else. Two kinds of reader:
// - whole readers (number_whole, real_whole, decimal_whole, numbers_whole), for a value
//   the user gives: the text is the number, or the list, and nothing else but blanks
//   around it, and a number outside the caller's range is no value of it ("5x", "1e1"
//   for an integer, "-1" and "-0" for a count and "99999999999" for an int are all
//   refused). They answer false (or 0) and leave *out as it was; the caller refuses the
//   value with its one line.
// - readers from the middle of a text (number_read, real_read), for the files the
//   program takes apart field by field: they give where the number ended and
//   clamp at the caller's range instead of wrapping, so no number overflows the
//   variable it goes to or the sums that variable goes into.
// Every reader tells a text without digits from a 0. Null text reads as no number.
#pragma once
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <type_traits>

// The text past the blanks (isspace's) that strtoll and strtod skip before a number.
inline const char* number_text_start(const char* text) {
    return text + strspn(text, " \t\n\v\f\r");
}

// The integer at text as strtoll reads it (leading blanks and a sign allowed; base 10,
// or base 0 for C's 0x1F and 017 too, which only a word value takes: a count, a frame,
// a size or a code is decimal, "010" ten), clamped to lo..hi. False, with *out untouched,
// when no digits are there. `end`, when given, gets the first character after the
// number (text itself when there is none); `outside`, when given, whether the number
// as written lies outside lo..hi: a minus sign is below 0, "-0" too.
inline bool number_text_read(const char* text, long long lo, long long hi, long long* out, const char** end,
                             int base, bool* outside = nullptr) {
    if (end) *end = text;
    if (!text) return false;
    int error = errno;
    errno = 0;
    char* stop = nullptr;
    long long n = strtoll(text, &stop, base);  // saturates at the long long limits
    bool overflow = errno == ERANGE;
    errno = error;
    if (stop == text) return false;
    if (end) *end = stop;
    const bool minus = *number_text_start(text) == '-';
    if (outside) *outside = overflow || n < lo || n > hi || (minus && lo >= 0);
    *out = n < lo ? lo : n > hi ? hi : n;
    return true;
}

// The same into any integer variable whose range lo..hi spans (unsigned ones up to 32
// bits).
template <typename T>
bool number_read(const char* text, std::type_identity_t<T> lo, std::type_identity_t<T> hi, T* out,
                 const char** end = nullptr, int base = 10, bool* outside = nullptr) {
    static_assert(std::is_integral_v<T> && (std::is_signed_v<T> || sizeof(T) < sizeof(long long)));
    long long n = 0;
    if (!number_text_read(text, (long long)lo, (long long)hi, &n, end, base, outside)) return false;
    *out = T(n);
    return true;
}

// The real number at text as strtod reads it, clamped to lo..hi; a number too large for
// a double saturates on the side of its sign. False, with *out untouched, when no number
// is there or it is written as an infinity or not-a-number. `end` and `outside` as
// number_read's ("-0" and "-0.0" lie below 0).
inline bool real_read(const char* text, double lo, double hi, double* out, const char** end = nullptr,
                      bool* outside = nullptr) {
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
    if (outside) *outside = overflow || x < lo || x > hi || (std::signbit(x) && lo >= 0);
    *out = x < lo ? lo : x > hi ? hi : x;
    return true;
}

// True when nothing but blanks is left at text.
inline bool number_text_done(const char* text) {
    return text[strspn(text, " \t")] == '\0';
}

// True when text holds one integer in lo..hi and nothing else but blanks around it: a
// value the user gives, where "5x", "abc", "1e1" and a number past the range are no
// number of the range at all. *out untouched when false.
template <typename T>
bool number_whole(const char* text, std::type_identity_t<T> lo, std::type_identity_t<T> hi, T* out, int base = 10) {
    T n{};
    const char* end = nullptr;
    bool outside = false;
    if (!number_read(text, lo, hi, &n, &end, base, &outside) || outside || !number_text_done(end)) return false;
    *out = n;
    return true;
}

// The same for one finite real number in lo..hi written in decimal, with an exponent or
// without ("16.7", "2e1", " 0.5 "): C's hex forms ("0x10", "0x1p3") are none.
inline bool real_whole(const char* text, double lo, double hi, double* out) {
    double x = 0;
    const char* end = nullptr;
    bool outside = false;
    if (!real_read(text, lo, hi, &x, &end, &outside) || outside || !number_text_done(end)) return false;
    const char* digits = number_text_start(text);
    digits += *digits == '+' || *digits == '-';
    if (digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) return false;
    *out = x;
    return true;
}

// The same for one real number written as a plain decimal: an optional sign, then digits
// with at most one point among or after them ("16.7", "-3", ".5", "2."), blanks around
// it allowed; an exponent ("1e3"), a hex number ("0x10"), an infinity or a not-a-number
// is no decimal. A decimal too large for a double is none of lo..hi, nor is "-0" of a
// range from 0.
inline bool decimal_whole(const char* text, double lo, double hi, double* out) {
    if (!text) return false;
    const char* start = text + strspn(text, " \t");
    const char* p = start + (*start == '+' || *start == '-');
    size_t digits = strspn(p, "0123456789");
    p += digits;
    if (*p == '.') {
        size_t after = strspn(p + 1, "0123456789");
        digits += after;
        p += 1 + after;
    }
    // Nothing but blanks after the form: strtod reads it whole, and no further.
    return digits > 0 && number_text_done(p) && real_whole(start, lo, hi, out);
}

// A list the user gives, whole: 1 to `max` numbers (integers in base 10, or reals) each
// in lo..hi, and nothing else but blanks around the numbers. `separators`' i-th character
// stands between number i and number i + 1, the last one repeating (":," reads
// "frame:x,y,z", "," any list with commas). Gives how many; 0, with *out untouched, for
// any other text: one more number than max, a number past the range, a missing or stray
// separator. `max` is at most NUMBERS_WHOLE_MAX.
constexpr int NUMBERS_WHOLE_MAX = 64;
template <typename T>
int numbers_whole(const char* text, const char* separators, std::type_identity_t<T> lo, std::type_identity_t<T> hi,
                  T* out, int max) {
    if (!text || max < 1 || max > NUMBERS_WHOLE_MAX) return 0;
    size_t kinds = strlen(separators);
    T values[NUMBERS_WHOLE_MAX];
    const char* p = text;
    int n = 0;
    for (;; n++) {
        if (n > 0) {
            p += strspn(p, " \t");
            if (!*p) break;
            if (n == max || kinds == 0 || *p != separators[size_t(n - 1) < kinds ? size_t(n - 1) : kinds - 1])
                return 0;
            p++;
        }
        bool outside = false;
        const char* stop = nullptr;
        bool read;
        if constexpr (std::is_floating_point_v<T>)
            read = real_read(p, lo, hi, &values[n], &stop, &outside);
        else
            read = number_read(p, lo, hi, &values[n], &stop, 10, &outside);
        if (!read || outside) return 0;
        p = stop;
    }
    for (int i = 0; i < n; i++) out[i] = values[i];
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
