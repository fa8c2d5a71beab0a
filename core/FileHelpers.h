// Whole-file text reading and writing, numbers as text, and small string,
// float and random helpers used across the program.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "platform/String.h"

// Whole text files
// The file's bytes with CR LF read as LF; empty when it cannot be opened.
CStringA ReadAnsiTextFile(const CString& path);
// The UTF-16LE text after the 2-byte mark (not checked); an odd last byte is
// dropped. Empty when the file cannot be opened.
CString ReadUnicodeTextFile(const CString& path);
// The text in the 8-bit code page with LF written as CR LF, replacing the file
// whole (temporary file + rename). False when it cannot be written; the old
// file is then kept.
bool WriteAnsiTextFile(const CString& path, const CString& text);
// Bytes FF FE then the text's UTF-16LE code units, no terminator; replaces the
// file whole like WriteAnsiTextFile.
bool WriteUnicodeTextFile(const CString& path, const CString& text);

// Numbers and booleans as text ("C" locale)
CString IntAsString(int value);
CStringA IntAsStringA(int value);
// "%f": six decimals.
CString FloatAsString(float value);
// Decimals chosen by size: 5.0, 50, 0.50, 0.050, 0.0050, 0.00050.
CString FloatAsString_SignificantDigits(float value);
CString BoolAsString(bool value);    // "1" or "0"
CStringA BoolAsStringA(bool value);  // "1" or "0"

// Wide strings
// Cuts the text at each separator into pieces[0], pieces[1]...: at most ten
// pieces are stored (text after a tenth separator is dropped); pieces beyond
// the count are left as they were.
void SplitString(const CString& text, wchar_t separator, std::array<CString, 10>& pieces);
// Whether an element equals the text exactly.
bool StringListContains(const CString& text, const std::vector<CString>& list);

// Floats and randomness (qel::Rand, 0..32767)
// The fraction dropped toward zero.
float TruncateFloat(float x);
// b when b <= a (nothing drawn), else a value from a to b.
float RandomFloat(float a, float b);
// A smooth step around the middle of a..b: 0.5 at the middle, 0.25 at a,
// 0.75 at b, tending to 0 below and 1 above.
float SoftStep(float a, float b, float x);
