/*
 * Turns the bytes of an animation's description file into an SAnimationDesc. The bytes are first
 * decoded to wide text; the parser then walks that text line by line and overwrites the defaults,
 * so a later usable value replaces an earlier one. Numbers are read from the leading part of a
 * value and the rest is ignored, while file names are checked before a folder is put in front of
 * them. No state is kept between calls.
 */
#include "mapview/images/AnimationDesc.h"

#include <cstdlib>
#include <cwctype>

#include "core/DocumentFileName.h"
#include "platform/TextCodec.h"

namespace {

std::wstring TrimSpaces(const std::wstring& s) {
    const size_t first = s.find_first_not_of(L' ');
    // Without this return a string of nothing but spaces would hand npos to substr, which throws.
    if (first == std::wstring::npos) return std::wstring();
    return s.substr(first, s.find_last_not_of(L' ') - first + 1);
}

// The numeric prefix the C library would read: blanks, a sign, digits, and
// for numbers a fraction and an exponent.
std::string NumericPrefix(const CString& text, bool fraction) {
    const std::wstring s = text.GetString();
    size_t i = 0;
    while (i < s.size() && std::iswspace(s[i])) ++i;
    std::string out;
    if (i < s.size() && (s[i] == L'+' || s[i] == L'-')) out += static_cast<char>(s[i++]);
    auto digits = [&] {
        while (i < s.size() && s[i] >= L'0' && s[i] <= L'9') out += static_cast<char>(s[i++]);
    };
    digits();
    if (fraction) {
        if (i < s.size() && s[i] == L'.') {
            out += '.';
            ++i;
            digits();
        }
        if (i < s.size() && (s[i] == L'e' || s[i] == L'E')) {
            // The exponent is held apart until a digit follows it: "12e+" gives "12", while
            // "12E+3" gives "12e+3", with the small 'e' that LeadingNumber looks for.
            std::string exponent = "e";
            size_t j = i + 1;
            if (j < s.size() && (s[j] == L'+' || s[j] == L'-')) exponent += static_cast<char>(s[j++]);
            if (j < s.size() && s[j] >= L'0' && s[j] <= L'9') {
                i = j;
                out += exponent;
                digits();
            }
        }
    }
    return out;
}

// Sound paths from shared rules sets may not climb out of the data folders.
bool StaysInItsFolder(const CString& value) {
    return value.Find(L"..") < 0 && value.Find(L"/") < 0 && value.Find(L":") < 0;
}

}  // namespace

long LeadingInteger(const CString& text) {
    // Text after the digits is dropped, so "12 px" gives 12; a lone sign gives 0, and strtol
    // clamps a number too long for a long.
    const std::string prefix = NumericPrefix(text, false);
    return prefix.empty() ? 0 : std::strtol(prefix.c_str(), nullptr, 10);
}

double LeadingNumber(const CString& text) {
    const std::string prefix = NumericPrefix(text, true);
    if (prefix.empty()) return 0.0;
    // strtod follows the locale's decimal point; the prefix only ever holds '.'.
    double value = 0.0;
    const char* p = prefix.c_str();
    const bool negative = *p == '-';
    if (*p == '-' || *p == '+') ++p;
    // Zero means no point seen yet; after the point it grows tenfold per digit. "-2.50e1" collects
    // 250 with scale 100, becomes 2.5, then 25, and returns -25.
    double scale = 0.0;
    for (; *p && *p != 'e'; ++p) {
        if (*p == '.') {
            scale = 1.0;
            continue;
        }
        value = value * 10 + (*p - '0');
        if (scale != 0.0) scale *= 10;
    }
    if (scale != 0.0) value /= scale;
    if (*p == 'e') {
        const long exponent = std::strtol(p + 1, nullptr, 10);
        // The cap bounds the loop for absurd exponents; 1e400 has reached infinity by then.
        for (long k = 0; k < std::labs(exponent) && k < 400; ++k) value = exponent > 0 ? value * 10 : value / 10;
    }
    return negative ? -value : value;
}

std::wstring DecodeAnimationDescText(const std::string& bytes) {
    if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
        static_cast<unsigned char>(bytes[1]) == 0xFE) {
        // Low byte first: 41 00 becomes 0x0041. The unsigned casts stop bytes from 0x80 up being
        // sign-extended, and an odd last byte is dropped.
        std::wstring text;
        for (size_t i = 2; i + 1 < bytes.size(); i += 2)
            text += static_cast<wchar_t>(static_cast<unsigned char>(bytes[i]) |
                                         (static_cast<unsigned char>(bytes[i + 1]) << 8));
        return text;
    }
    return qel::AnsiToWide(bytes);
}

SAnimationDesc ParseAnimationDesc(const CString& animationName, const std::wstring& text) {
    SAnimationDesc desc;
    const CString folder = CString(L"Data\\Images\\Animations\\") + animationName + L"\\";
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find(L'\n', start);
        // The last line needs no line feed: start then becomes size + 1, which ends the loop.
        if (end == std::wstring::npos) end = text.size();
        std::wstring line = text.substr(start, end - start);
        start = end + 1;
        if (!line.empty() && line.back() == L'\r') line.pop_back();
        if (line.empty()) continue;
        const size_t equals = line.find(L'=');
        const std::wstring key = TrimSpaces(line.substr(0, equals));
        // A line without '=' is all key with an empty value, so a bare "DrawOrder" sets 0.
        const CString value(TrimSpaces(equals == std::wstring::npos ? std::wstring() : line.substr(equals + 1)));
        if (key.rfind(L"//", 0) == 0) continue;
        if (key == L"AnimationSequence") {
            desc.m_strFileBase = IsPlainFileName(value) ? folder + value : CString();
        } else if (key == L"AnimationSequenceImageOffsetX") {
            desc.m_iImageCenterX = static_cast<int>(LeadingInteger(value));
        } else if (key == L"AnimationSequenceImageOffsetY") {
            desc.m_iImageCenterY = static_cast<int>(LeadingInteger(value));
        } else if (key == L"FramesPerSecond") {
            const float rate = static_cast<float>(LeadingNumber(value));
            // 25 frames per second become 0.04 seconds per frame; the test also prevents a
            // division by zero.
            if (rate > 0) desc.m_fFrameTime = 1.0f / rate;
        } else if (key == L"DrawOrder") {
            desc.m_iDrawOrder = static_cast<int>(LeadingInteger(value));
        } else if (key == L"AnimationSequenceCyclesInfinitely") {
            desc.m_bCyclesInfinitely = value == L"true";
        } else if (key == L"AnimationSequenceSound") {
            if (!StaysInItsFolder(value)) {
                desc.m_strSound = CString();
            } else if (value.Find(L"%Sound%") >= 0) {
                CString sound = value;
                // "%Sound%Boom.wav" becomes "Data\Sound\Boom.wav"; the %CommonSounds% marker below
                // is left in the name unexpanded.
                sound.Replace(L"%Sound%", L"Data\\Sound\\");
                desc.m_strSound = sound;
            } else if (value.Find(L"%CommonSounds%") >= 0) {
                desc.m_strSound = value;
            } else {
                // A plain name lies beside the frames, never elsewhere.
                desc.m_strSound = IsPlainFileName(value) ? folder + value : CString();
            }
        }
    }
    return desc;
}
