// Conversions between our wide text and the byte forms on disk and on the wire.
#pragma once

#include <string>

#include "platform/String.h"

namespace qel {

// UTF-16 code units <-> wide text. Characters beyond the first plane become
// surrogate pairs; unpaired surrogates are kept as they are.
std::u16string ToUtf16(const std::wstring& s);
std::wstring FromUtf16(const std::u16string& s);
std::wstring FromUtf16(const char16_t* units, size_t n);

// UTF-16LE bytes (no mark, no terminator) of a wide text, and back (an odd last byte is dropped).
std::string ToUtf16LEBytes(const std::wstring& s);
std::wstring FromUtf16LEBytes(const void* data, size_t nBytes);

// "The thread's ANSI code page": Windows-1252. Characters it cannot hold
// become '?'; ok (when given) says whether every character converted.
std::string WideToAnsi(const std::wstring& s, bool* ok = nullptr);
std::wstring AnsiToWide(const std::string& s);
inline std::string WideToAnsi(const CString& s) { return WideToAnsi(s.Str()); }

// UTF-8, for file names and the OS.
std::string WideToUtf8(const std::wstring& s);
std::wstring Utf8ToWide(const std::string& s);
inline std::string WideToUtf8(const CString& s) { return WideToUtf8(s.Str()); }

}  // namespace qel
