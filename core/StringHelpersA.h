// Small helpers on 8-bit strings, and the byte escaping that lets any bytes
// travel inside tag text (no 0 byte, no "<", no ">" in the escaped form).
#pragma once

#include <cstddef>
#include <string>

// Cutting and testing (case-sensitive)
// The text before the first occurrence of the token; the whole text when it does not occur.
std::string TextBeforeA(const std::string& text, const std::string& token);
// The text after the first occurrence of the token; empty when it does not occur.
std::string TextAfterA(const std::string& text, const std::string& token);
// The text after the first start and before the next end after it; empty when either is missing.
std::string TextBetweenA(const std::string& text, const std::string& start, const std::string& end);
// True when both are non-empty and the text begins with the prefix.
bool StartsWithA(const std::string& text, const std::string& prefix);
// True when the text ends with the suffix (an empty suffix is true).
bool EndsWithA(const std::string& text, const std::string& suffix);

// Random texts drawn from the game's rand()
// n characters from "0"-"9" and "a"-"z".
std::string RandomAlphanumericA(int n);
// n decimal digits.
std::string RandomDigitsA(int n);

// Tag-text escaping
// 00 -> 1F, 1E -> 1E 1E, 1F -> 1E 1F, "<" -> 1E "=", ">" -> 1E "?", other bytes as they are.
std::string EscapeTagText(const void* data, size_t n);
inline std::string EscapeTagText(const std::string& bytes) { return EscapeTagText(bytes.data(), bytes.size()); }
// The bytes an escaped text stands for. After 0x1E an unknown byte is taken
// as it is and a final lone 0x1E is dropped.
std::string UnescapeTagText(const std::string& text);
