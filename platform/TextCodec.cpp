/*
 * Converts wide text, one code point per element, to and from UTF-16, Windows-1252 and UTF-8. The
 * UTF-16LE byte functions go through the code-unit ones, so surrogate pairs are handled in one
 * place, while the single-byte pair shares one table for 0x80-0x9F. The functions keep no state
 * between calls, and input they cannot represent or decode gets a substitute character instead of
 * raising an error.
 */
#include "platform/TextCodec.h"

namespace qel {

namespace {

// Windows-1252 bytes 0x80-0x9F; the five unassigned bytes map to the C1 controls, as Windows does.
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Gives the byte value, or a negative number when the code page has no such character. Outside
// 0x80-0x9F byte and code point are equal; the rest is a reverse search of the table, so U+20AC,
// found at index 0, gives 0x80.
int WideToCp1252(wchar_t c) {
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return static_cast<int>(c);
    for (int i = 0; i < 32; ++i)
        if (kCp1252High[i] == c) return 0x80 + i;
    return -1;
}

}  // namespace

std::u16string ToUtf16(const std::wstring& s) {
    std::u16string out;
    out.reserve(s.size());
    for (wchar_t wc : s) {
        auto c = static_cast<uint32_t>(wc);
        if (c >= 0x10000 && c <= 0x10FFFF) {
            // The offset leaves 20 bits, split ten and ten: U+1F600 becomes 0xF600, giving 0xD83D
            // and then 0xDE00.
            c -= 0x10000;
            out += static_cast<char16_t>(0xD800 + (c >> 10));
            out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
        } else if (c > 0x10FFFF) {
            out += u'\xFFFD';
        } else {
            out += static_cast<char16_t>(c);
        }
    }
    return out;
}

std::wstring FromUtf16(const char16_t* units, size_t n) {
    std::wstring out;
    out.reserve(n);
    for (size_t i = 0; i < n; ++i) {
        char16_t u = units[i];
        // The bound is tested before the next unit is read, so a high surrogate in last place
        // falls to the else branch and is copied.
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < n && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
            uint32_t c = 0x10000 + ((static_cast<uint32_t>(u) - 0xD800) << 10) + (units[i + 1] - 0xDC00);
            out += static_cast<wchar_t>(c);
            ++i;
        } else {
            out += static_cast<wchar_t>(u);
        }
    }
    return out;
}

std::wstring FromUtf16(const std::u16string& s) { return FromUtf16(s.data(), s.size()); }

std::string ToUtf16LEBytes(const std::wstring& s) {
    std::u16string u = ToUtf16(s);
    std::string out;
    out.reserve(u.size() * 2);
    for (char16_t c : u) {
        out += static_cast<char>(c & 0xFF);
        out += static_cast<char>(c >> 8);
    }
    return out;
}

std::wstring FromUtf16LEBytes(const void* data, size_t nBytes) {
    const auto* b = static_cast<const unsigned char*>(data);
    std::u16string u;
    u.reserve(nBytes / 2);
    // Building each unit from single bytes makes the result independent of host byte order and of
    // the alignment of data.
    for (size_t i = 0; i + 1 < nBytes; i += 2) u += static_cast<char16_t>(b[i] | (b[i + 1] << 8));
    return FromUtf16(u);
}

std::string WideToAnsi(const std::wstring& s, bool* ok) {
    std::string out;
    out.reserve(s.size());
    bool all = true;
    for (wchar_t c : s) {
        int b = WideToCp1252(c);
        if (b < 0) {
            // Recorded here because a '?' already in the text looks the same in the output.
            all = false;
            b = '?';
        }
        out += static_cast<char>(b);
    }
    if (ok) *ok = all;
    return out;
}

std::wstring AnsiToWide(const std::string& s) {
    std::wstring out;
    out.reserve(s.size());
    for (char ch : s) {
        // Plain char may be signed; without this cast, bytes from 0x80 up could be negative and
        // miss the table.
        auto b = static_cast<unsigned char>(ch);
        out += (b >= 0x80 && b < 0xA0) ? static_cast<wchar_t>(kCp1252High[b - 0x80]) : static_cast<wchar_t>(b);
    }
    return out;
}

std::string WideToUtf8(const std::wstring& s) {
    std::string out;
    out.reserve(s.size());
    for (wchar_t wc : s) {
        auto c = static_cast<uint32_t>(wc);
        // UTF-8 has no form for surrogates, so a lone one that ToUtf16 would keep is lost here.
        if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = 0xFFFD;
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            // Four, six and six bits: U+20AC becomes E2 82 AC.
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

std::wstring Utf8ToWide(const std::string& s) {
    std::wstring out;
    out.reserve(s.size());
    size_t i = 0;
    while (i < s.size()) {
        auto b = static_cast<unsigned char>(s[i]);
        uint32_t c;
        int extra;
        // The lead byte's high bits tell how many continuation bytes follow; a byte that cannot
        // lead yields one U+FFFD and is skipped alone.
        if (b < 0x80) { c = b; extra = 0; }
        else if ((b & 0xE0) == 0xC0) { c = b & 0x1F; extra = 1; }
        else if ((b & 0xF0) == 0xE0) { c = b & 0x0F; extra = 2; }
        else if ((b & 0xF8) == 0xF0) { c = b & 0x07; extra = 3; }
        else { out += L'\xFFFD'; ++i; continue; }
        // The last continuation byte sits at i + extra, so this keeps the loop below inside the
        // string.
        if (i + static_cast<size_t>(extra) >= s.size()) {
            out += L'\xFFFD';
            break;
        }
        bool bad = false;
        for (int k = 1; k <= extra; ++k) {
            auto cb = static_cast<unsigned char>(s[i + k]);
            if ((cb & 0xC0) != 0x80) { bad = true; break; }
            c = (c << 6) | (cb & 0x3F);
        }
        // Only the lead byte is skipped, so the byte that broke the sequence is decoded afresh: E2
        // 41 42 gives U+FFFD, A, B.
        if (bad) { out += L'\xFFFD'; ++i; continue; }
        out += static_cast<wchar_t>(c);
        i += static_cast<size_t>(extra) + 1;
    }
    return out;
}

}  // namespace qel
