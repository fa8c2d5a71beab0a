/*
 * Implements a wide string's searching, slicing, trimming and editing over a standard string, and
 * a printf-style formatter for wide and 8-bit text. Searches turn the library's "not found" into
 * -1, slices clamp their positions, and a null character set counts as an empty one. The public
 * format functions reach one template through a va_list: it parses a conversion, takes the
 * matching argument, converts and pads strings and characters itself, and rebuilds a specification
 * for snprintf when the argument is a number or pointer.
 */
#include "platform/String.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cwctype>

#include "platform/TextCodec.h"

// Null gives an empty string; constructing std::wstring or calling the converter with null is thus
// avoided.
CString::CString(const char* s) : m_str(s ? qel::AnsiToWide(s) : std::wstring()) {}
CString::CString(const std::string& s) : m_str(qel::AnsiToWide(s)) {}

int CString::CompareNoCase(const wchar_t* s) const {
    std::wstring a = m_str, b = s ? s : L"";
    // Lowers one character at a time, so spellings of different length never match. The order is
    // that of the lowered codes: "_" sorts before "A", because "A" is compared as "a".
    for (auto& c : a) c = static_cast<wchar_t>(std::towlower(c));
    for (auto& c : b) c = static_cast<wchar_t>(std::towlower(c));
    return a.compare(b);
}

CString CString::Left(int n) const {
    if (n <= 0) return CString();
    // substr cuts the count at the end of the text, so Left(9) of "abc" is "abc".
    return CString(m_str.substr(0, static_cast<size_t>(n)));
}

CString CString::Right(int n) const {
    if (n <= 0) return CString();
    if (n >= GetLength()) return *this;
    return CString(m_str.substr(m_str.size() - static_cast<size_t>(n)));
}

// The full length as count is at least what remains after first, and the surplus is cut off.
CString CString::Mid(int first) const { return Mid(first, GetLength()); }

CString CString::Mid(int first, int n) const {
    // A negative start moves to 0 without shortening the count: Mid(-2, 3) of "abcdef" is "abc".
    if (first < 0) first = 0;
    if (first >= GetLength() || n <= 0) return CString();
    return CString(m_str.substr(static_cast<size_t>(first), static_cast<size_t>(n)));
}

CString CString::SpanIncluding(const wchar_t* set) const {
    // When all characters belong to the set the result is npos, and substr then takes the whole
    // text. An empty set gives empty text here, but the whole text in SpanExcluding.
    size_t n = m_str.find_first_not_of(set ? set : L"");
    return CString(m_str.substr(0, n));
}

CString CString::SpanExcluding(const wchar_t* set) const {
    size_t n = m_str.find_first_of(set ? set : L"");
    return CString(m_str.substr(0, n));
}

// Runs of delimiters are skipped, so an empty token is not returned. On "a,,b" with "," and pos 0
// the first call gives "a" and sets pos to 2, the second gives "b" and sets pos to 4, and the
// third gives empty text and sets pos to -1. Callers start with pos 0 and stop when it turns
// negative.
CString CString::Tokenize(const wchar_t* delims, int& pos) const {
    if (pos < 0 || pos >= GetLength()) {
        pos = -1;
        return CString();
    }
    const wchar_t* d = delims ? delims : L"";
    size_t start = m_str.find_first_not_of(d, static_cast<size_t>(pos));
    if (start == std::wstring::npos) {
        pos = -1;
        return CString();
    }
    size_t end = m_str.find_first_of(d, start);
    if (end == std::wstring::npos) end = m_str.size();
    // Steps over the delimiter that ended the token, but not past the end of the text.
    pos = static_cast<int>(end < m_str.size() ? end + 1 : end);
    return CString(m_str.substr(start, end - start));
}

int CString::Find(wchar_t c, int start) const {
    if (start < 0 || start > GetLength()) return -1;
    size_t p = m_str.find(c, static_cast<size_t>(start));
    return p == std::wstring::npos ? -1 : static_cast<int>(p);
}

int CString::Find(const wchar_t* s, int start) const {
    // A start equal to the length is allowed: an empty search text is found there, other text
    // gives -1.
    if (!s || start < 0 || start > GetLength()) return -1;
    size_t p = m_str.find(s, static_cast<size_t>(start));
    return p == std::wstring::npos ? -1 : static_cast<int>(p);
}

int CString::ReverseFind(wchar_t c) const {
    size_t p = m_str.rfind(c);
    return p == std::wstring::npos ? -1 : static_cast<int>(p);
}

int CString::FindOneOf(const wchar_t* set) const {
    size_t p = m_str.find_first_of(set ? set : L"");
    return p == std::wstring::npos ? -1 : static_cast<int>(p);
}

int CString::Replace(const wchar_t* from, const wchar_t* to) {
    std::wstring f = from ? from : L"", t = to ? to : L"";
    // Empty text matches at every position, so the loop below would not end.
    if (f.empty()) return 0;
    int count = 0;
    size_t p = 0;
    while ((p = m_str.find(f, p)) != std::wstring::npos) {
        m_str.replace(p, f.size(), t);
        // Continues behind the inserted text, so a replacement that contains the search text is
        // not replaced again: "a" to "aa" turns "aba" into "aabaa" and returns 2.
        p += t.size();
        ++count;
    }
    return count;
}

int CString::Replace(wchar_t from, wchar_t to) {
    int count = 0;
    for (auto& c : m_str)
        if (c == from) {
            c = to;
            ++count;
        }
    return count;
}

int CString::Remove(wchar_t c) {
    size_t before = m_str.size();
    std::erase(m_str, c);
    return static_cast<int>(before - m_str.size());
}

int CString::Insert(int index, const wchar_t* s) {
    // The index is clamped because std::wstring throws for a position beyond the end.
    if (index < 0) index = 0;
    if (index > GetLength()) index = GetLength();
    m_str.insert(static_cast<size_t>(index), s ? s : L"");
    return GetLength();
}

int CString::Delete(int index, int count) {
    if (index < 0) index = 0;
    // erase cuts a count that reaches past the end, so a large count deletes the rest of the text.
    if (count > 0 && index < GetLength()) m_str.erase(static_cast<size_t>(index), static_cast<size_t>(count));
    return GetLength();
}

static const wchar_t kWhite[] = L" \t\r\n\v\f";

CString& CString::Trim() { return TrimRight().TrimLeft(); }
CString& CString::Trim(wchar_t c) { return TrimRight(c).TrimLeft(c); }
CString& CString::Trim(const wchar_t* set) { return TrimRight(set).TrimLeft(set); }
CString& CString::TrimLeft() { return TrimLeft(kWhite); }
CString& CString::TrimRight() { return TrimRight(kWhite); }

CString& CString::TrimLeft(wchar_t c) {
    // The terminating zero makes the single character a set the general overload can take.
    const wchar_t set[2] = {c, 0};
    return TrimLeft(set);
}

CString& CString::TrimRight(wchar_t c) {
    const wchar_t set[2] = {c, 0};
    return TrimRight(set);
}

CString& CString::TrimLeft(const wchar_t* set) {
    size_t p = m_str.find_first_not_of(set ? set : L"");
    // npos means that the text holds nothing but characters of the set, so all of it goes.
    m_str.erase(0, p == std::wstring::npos ? m_str.size() : p);
    return *this;
}

CString& CString::TrimRight(const wchar_t* set) {
    size_t p = m_str.find_last_not_of(set ? set : L"");
    m_str.erase(p == std::wstring::npos ? 0 : p + 1);
    return *this;
}

CString& CString::MakeUpper() {
    for (auto& c : m_str) c = static_cast<wchar_t>(std::towupper(c));
    return *this;
}

CString& CString::MakeLower() {
    for (auto& c : m_str) c = static_cast<wchar_t>(std::towlower(c));
    return *this;
}

CString& CString::MakeReverse() {
    std::reverse(m_str.begin(), m_str.end());
    return *this;
}

// ---------------------------------------------------------------------------
// printf with Windows width rules for strings. Numbers go through the C
// library's snprintf (the program never changes the "C" locale); strings are
// converted here so non-ASCII text never depends on the C library's locale.

namespace {

template <typename CharT>
std::basic_string<CharT> Widen(const std::string& ascii) {
    // Copies one element per character, which is right for the ASCII that number formatting
    // produces but not for multi-byte text.
    return std::basic_string<CharT>(ascii.begin(), ascii.end());
}

template <typename CharT>
void AppendPadded(std::basic_string<CharT>& out, std::basic_string<CharT> s, int width, int precision,
                  bool leftAlign) {
    // Precision and width count characters of the output type, after any conversion, and a
    // negative precision means no limit. For "%-5.2s" and "abcd" the text is cut to "ab" and
    // followed by three blanks.
    if (precision >= 0 && static_cast<size_t>(precision) < s.size()) s.resize(static_cast<size_t>(precision));
    size_t pad = width > 0 && static_cast<size_t>(width) > s.size() ? static_cast<size_t>(width) - s.size() : 0;
    if (!leftAlign) out.append(pad, CharT(' '));
    out += s;
    if (leftAlign) out.append(pad, CharT(' '));
}

template <typename CharT>
std::basic_string<CharT> FormatImpl(const CharT* fmt, va_list* ap) {
    constexpr bool kWide = std::is_same_v<CharT, wchar_t>;
    std::basic_string<CharT> out;
    if (!fmt) return out;
    for (const CharT* p = fmt; *p;) {
        if (*p != CharT('%')) {
            out += *p++;
            continue;
        }
        ++p;
        if (*p == CharT('%')) {
            out += *p++;
            continue;
        }
        std::string flags;
        while (*p == '-' || *p == '+' || *p == ' ' || *p == '#' || *p == '0') flags += static_cast<char>(*p++);
        int width = -1, precision = -1;
        if (*p == '*') {
            width = va_arg(*ap, int);
            // As in C, a negative width argument means left alignment: -5 acts like "%-5".
            if (width < 0) {
                flags += '-';
                width = -width;
            }
            ++p;
        } else if (*p >= '0' && *p <= '9') {
            width = 0;
            while (*p >= '0' && *p <= '9') width = width * 10 + (*p++ - '0');
        }
        if (*p == '.') {
            ++p;
            precision = 0;
            if (*p == '*') {
                // A negative precision taken from an argument counts as none, which the tests for
                // >= 0 below rely on.
                precision = va_arg(*ap, int);
                ++p;
            } else {
                while (*p >= '0' && *p <= '9') precision = precision * 10 + (*p++ - '0');
            }
        }
        // Length modifiers, with MSVC's I64/I32/w.
        std::string len;
        for (;;) {
            if (*p == 'h' || *p == 'l' || *p == 'L' || *p == 'z' || *p == 'j' || *p == 't' || *p == 'w') {
                len += static_cast<char>(*p++);
            } else if (p[0] == 'I' && p[1] == '6' && p[2] == '4') {
                // I64 becomes the C library's "ll". I32 adds nothing, since a plain int already
                // has that size.
                len += "ll";
                p += 3;
            } else if (p[0] == 'I' && p[1] == '3' && p[2] == '2') {
                p += 3;
            } else {
                break;
            }
        }
        const CharT conv = *p;
        // The format ended inside a conversion, which then writes nothing: "50%" gives "50".
        if (!conv) break;
        ++p;
        const bool left = flags.find('-') != std::string::npos;

        if (conv == 's' || conv == 'S') {
            // Which width is the argument? In a wide format "%s" is wide, in an 8-bit one narrow; "%S" swaps.
            bool argWide;
            if (len == "h") argWide = false;
            else if (len == "l" || len == "w") argWide = true;
            else argWide = (conv == 's') == kWide;
            std::basic_string<CharT> s;
            if (argWide) {
                const wchar_t* w = va_arg(*ap, const wchar_t*);
                // A null string argument prints as "(null)" and is still subject to precision and
                // width.
                std::wstring ws = w ? w : L"(null)";
                if constexpr (kWide) s = ws;
                else s = qel::WideToAnsi(ws);
            } else {
                const char* a = va_arg(*ap, const char*);
                std::string as = a ? a : "(null)";
                if constexpr (kWide) s = qel::AnsiToWide(as);
                else s = as;
            }
            AppendPadded(out, std::move(s), width, precision, left);
            continue;
        }
        if (conv == 'c' || conv == 'C') {
            // Small character types arrive promoted to int, so int is read first and narrowed or
            // widened afterwards.
            int c = va_arg(*ap, int);
            std::basic_string<CharT> s;
            if constexpr (kWide) {
                bool argWide = len == "h" ? false : (len == "l" || len == "w") ? true : (conv == 'c');
                s = argWide ? std::wstring(1, static_cast<wchar_t>(c))
                            : qel::AnsiToWide(std::string(1, static_cast<char>(c)));
            } else {
                bool argWide = len == "h" ? false : (len == "l" || len == "w") ? true : (conv == 'C');
                s = argWide ? qel::WideToAnsi(std::wstring(1, static_cast<wchar_t>(c)))
                            : std::string(1, static_cast<char>(c));
            }
            // Passes -1 because precision does not apply to a single character; width and
            // alignment do.
            AppendPadded(out, std::move(s), width, -1, left);
            continue;
        }

        std::string conversion(1, '%');
        conversion += flags;
        // Width and precision go in as digits because a "*" has already used up its argument:
        // "%*d" with 5 and 42 becomes "%5d", leaving the 42 for snprintf.
        if (width >= 0) conversion += std::to_string(width);
        if (precision >= 0) {
            conversion += '.';
            conversion += std::to_string(precision);
        }
        char buf[512];
        int n = -1;
        switch (conv) {
            case 'd': case 'i': case 'u': case 'x': case 'X': case 'o': {
                // long is 32 bits in the formats' origin, and callers pass int to "%ld";
                // reading a 64-bit long there would take in undefined upper bits.
                std::string lm = (len == "w" || len == "l") ? std::string() : len;
                std::string full = conversion + lm + static_cast<char>(conv);
                // The type read has to agree with the modifier sent to snprintf. "h" and "hh" stay
                // in the specification but read an int, as those arguments are promoted.
                if (lm == "ll") n = std::snprintf(buf, sizeof buf, full.c_str(), va_arg(*ap, long long));
                else if (lm == "l") n = std::snprintf(buf, sizeof buf, full.c_str(), va_arg(*ap, long));
                else if (lm == "z") n = std::snprintf(buf, sizeof buf, full.c_str(), va_arg(*ap, size_t));
                else if (lm == "j") n = std::snprintf(buf, sizeof buf, full.c_str(), va_arg(*ap, intmax_t));
                else if (lm == "t") n = std::snprintf(buf, sizeof buf, full.c_str(), va_arg(*ap, ptrdiff_t));
                else n = std::snprintf(buf, sizeof buf, full.c_str(), va_arg(*ap, int));
                break;
            }
            case 'f': case 'F': case 'e': case 'E': case 'g': case 'G': case 'a': case 'A': {
                if (len == "L") {
                    std::string full = conversion + "L" + static_cast<char>(conv);
                    n = std::snprintf(buf, sizeof buf, full.c_str(), va_arg(*ap, long double));
                } else {
                    // A float argument arrives as double, and "l" changes nothing for these
                    // conversions, so it is left out.
                    std::string full = conversion + static_cast<char>(conv);
                    n = std::snprintf(buf, sizeof buf, full.c_str(), va_arg(*ap, double));
                }
                break;
            }
            case 'p': {
                std::string full = conversion + "p";
                n = std::snprintf(buf, sizeof buf, full.c_str(), va_arg(*ap, void*));
                break;
            }
            default:
                // Unknown conversion (or %n, which is never honoured): written as it stands.
                out += CharT('%');
                // No argument is taken here, so the next conversion reads the one this would have
                // had.
                out += conv;
                continue;
        }
        // snprintf returns the length the whole text needs, even if it did not fit, so the copy is
        // capped at the 511 characters buf can hold. A negative result adds nothing.
        if (n > 0) out += Widen<CharT>(std::string(buf, std::min<size_t>(static_cast<size_t>(n), sizeof buf - 1)));
    }
    return out;
}

}  // namespace

void CString::FormatV(const wchar_t* fmt, va_list args) {
    va_list ap;
    // A va_list parameter may be an array turned into a pointer, whose address has the wrong type
    // for FormatImpl. The local copy has the right one and leaves the caller's list where it was.
    va_copy(ap, args);
    m_str = FormatImpl<wchar_t>(fmt, &ap);
    va_end(ap);
}

void CString::FormatRaw(const wchar_t* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    // Variable arguments cannot be passed on directly, so they travel as a va_list.
    FormatV(fmt, ap);
    va_end(ap);
}

std::string FormatStringAV(const char* fmt, va_list args) {
    va_list ap;
    va_copy(ap, args);
    std::string s = FormatImpl<char>(fmt, &ap);
    va_end(ap);
    return s;
}

std::string FormatStringA(const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    std::string s = FormatStringAV(fmt, ap);
    va_end(ap);
    return s;
}
