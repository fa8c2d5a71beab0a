// Decimal character references ("&#1040;") in 8-bit texts from the web server,
// which carry characters the 8-bit code page cannot hold.
#pragma once

#include <string>

#include "platform/String.h"

// Each "&#" followed by at least four digits becomes the character with that
// code (taken as 16 bits; a code of 0 gives nothing) and the one character
// after the digits (the ";") is dropped; every other byte becomes the
// character of the same value (0-255). "&#" with fewer than four digits stays.
CString DecodeHTMLEntities(const std::string& text);
// The lobby client's name for the same decoder.
inline CString DecodeCharacterReferences(const std::string& text) { return DecodeHTMLEntities(text); }
