/*
 * Cuts and tests 8-bit strings, draws random texts, and turns raw bytes into a form that can sit
 * between tags and back again. The helpers keep no state of their own and compare byte by byte.
 * EscapeTagText and UnescapeTagText are a pair built on the same two marker bytes, so a change to
 * the mapping in one needs the matching change in the other.
 */
#include "core/StringHelpersA.h"

#include "platform/Random.h"

std::string TextBeforeA(const std::string& text, const std::string& token) {
    size_t at = text.find(token);
    return at == std::string::npos ? text : text.substr(0, at);
}

std::string TextAfterA(const std::string& text, const std::string& token) {
    size_t at = text.find(token);
    return at == std::string::npos ? std::string() : text.substr(at + token.size());
}

std::string TextBetweenA(const std::string& text, const std::string& start, const std::string& end) {
    size_t from = text.find(start);
    if (from == std::string::npos) return std::string();
    // The end is searched from behind the start token, so both tokens may be the same text:
    // "a|b|c" with "|" twice gives "b".
    from += start.size();
    size_t to = text.find(end, from);
    if (to == std::string::npos) return std::string();
    return text.substr(from, to - from);
}

bool StartsWithA(const std::string& text, const std::string& prefix) {
    // compare() stops at the end of the text, so a text shorter than the prefix is simply unequal.
    return !text.empty() && !prefix.empty() && text.compare(0, prefix.size(), prefix) == 0;
}

bool EndsWithA(const std::string& text, const std::string& suffix) {
    // The size test must come first: the subtraction is unsigned and would wrap for a suffix
    // longer than the text.
    return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

std::string RandomAlphanumericA(int n) {
    static const char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    std::string out;
    // 36 leaves out the literal's closing 0 byte.
    for (int i = 0; i < n; ++i) out += kDigits[qel::Rand() % 36];
    return out;
}

std::string RandomDigitsA(int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += static_cast<char>('0' + qel::Rand() % 10);
    return out;
}

namespace {
constexpr unsigned char kEscape = 0x1E;     // starts a two-byte pair
constexpr unsigned char kZeroByte = 0x1F;   // stands for 0x00
}  // namespace

std::string EscapeTagText(const void* data, size_t n) {
    const unsigned char* bytes = static_cast<const unsigned char*>(data);
    std::string out;
    if (!bytes) return out;
    out.reserve(n + n / 8);
    for (size_t i = 0; i < n; ++i) {
        unsigned char b = bytes[i];
        switch (b) {
            // A zero becomes a single byte, which is why a real 0x1F needs a pair of its own. The
            // bytes 00 1F "<" become 1F, 1E 1F, 1E "=".
            case 0x00: out += static_cast<char>(kZeroByte); break;
            case kEscape: out += static_cast<char>(kEscape); out += static_cast<char>(kEscape); break;
            case kZeroByte: out += static_cast<char>(kEscape); out += static_cast<char>(kZeroByte); break;
            case '<': out += static_cast<char>(kEscape); out += '='; break;
            case '>': out += static_cast<char>(kEscape); out += '?'; break;
            default: out += static_cast<char>(b); break;
        }
    }
    return out;
}

std::string UnescapeTagText(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        unsigned char b = static_cast<unsigned char>(text[i]);
        if (b == kZeroByte) {
            out += '\0';
        } else if (b == kEscape) {
            // Steps onto the second byte of the pair; the loop's own increment then passes it. The
            // pairs 1E 1E and 1E 1F end in the last branch below, which keeps the second byte.
            if (++i >= text.size()) break;
            unsigned char next = static_cast<unsigned char>(text[i]);
            if (next == '=') out += '<';
            else if (next == '?') out += '>';
            else out += static_cast<char>(next);
        } else {
            out += static_cast<char>(b);
        }
    }
    return out;
}
