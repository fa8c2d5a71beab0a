#include "platform/Number.h"

#include <charconv>
#include <climits>
#include <cstdint>
#include <cmath>

namespace qel {

namespace {

bool IsBlank(int c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// Copies the ASCII prefix that could belong to a number; wide text stops at the first non-ASCII character.
template <typename CharT>
std::string NumberPrefix(const CharT* s) {
    std::string out;
    if (!s) return out;
    while (*s && IsBlank(static_cast<int>(*s))) ++s;
    for (; *s && static_cast<unsigned long>(*s) < 128 && out.size() < 400; ++s) {
        char c = static_cast<char>(*s);
        if ((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.' || c == 'e' || c == 'E' || c == 'x' ||
            c == 'X' || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F') || c == 'i' || c == 'n' || c == 'I' ||
            c == 'N' || c == 't' || c == 'y' || c == 'T' || c == 'Y')
            out += c;
        else
            break;
    }
    return out;
}

long ParseLong(const std::string& t) {
    size_t i = 0;
    bool neg = false;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) neg = t[i++] == '-';
    long long v = 0;
    bool any = false;
    for (; i < t.size() && t[i] >= '0' && t[i] <= '9'; ++i) {
        any = true;
        if (v < (1LL << 40)) v = v * 10 + (t[i] - '0');
    }
    if (!any) return 0;
    if (neg) v = -v;
    // The game's long is 32 bits (as on Windows): out-of-range text saturates there.
    if (v > INT32_MAX) return INT32_MAX;
    if (v < INT32_MIN) return INT32_MIN;
    return static_cast<long>(v);
}

double ParseDouble(const std::string& t) {
    size_t i = 0;
    bool neg = false;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) neg = t[i++] == '-';
    // from_chars takes a sign of its own; the C library takes only one.
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) return 0.0;
    double v = 0;
    auto r = std::from_chars(t.data() + i, t.data() + t.size(), v, std::chars_format::general);
    if (r.ec == std::errc::result_out_of_range) v = HUGE_VAL;
    else if (r.ec != std::errc()) return 0.0;
    return neg ? -v : v;
}

}  // namespace

long Atol(const char* s) { return ParseLong(NumberPrefix(s)); }
double Atof(const char* s) { return ParseDouble(NumberPrefix(s)); }
long Wtol(const wchar_t* s) { return ParseLong(NumberPrefix(s)); }
double Wtof(const wchar_t* s) { return ParseDouble(NumberPrefix(s)); }

}  // namespace qel
