/*
 * Turns 8-bit text into wide text in one left-to-right pass, replacing decimal character
 * references and widening each other byte unchanged.
 */
#include "core/HTMLEntities.h"

namespace {
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
}  // namespace

CString DecodeHTMLEntities(const std::string& text) {
    std::wstring out;
    out.reserve(text.size());
    size_t n = text.size();
    for (size_t i = 0; i < n;) {
        if (i + 5 < n && text[i] == '&' && text[i + 1] == '#' && IsDigit(text[i + 2]) && IsDigit(text[i + 3]) &&
            IsDigit(text[i + 4]) && IsDigit(text[i + 5])) {
            unsigned code = 0;
            size_t j = i + 2;
            // Masking at each digit keeps the value within 16 bits however long the run is:
            // "65601" ends as 65.
            for (; j < n && IsDigit(text[j]); ++j) code = (code * 10 + static_cast<unsigned>(text[j] - '0')) & 0xFFFF;
            if (code != 0) out += static_cast<wchar_t>(code);
            i = j + 1;  // the digits and the one character after them
        } else {
            out += static_cast<wchar_t>(static_cast<unsigned char>(text[i]));
            ++i;
        }
    }
    return CString(std::move(out));
}
