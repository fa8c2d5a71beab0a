// The "Profile.data" store: small per-user values that do not belong in
// Profile.ini (last games opened, default player name, bug-report sender).
// File: int16 0xFEFF, int16 version 1, then UTF-16 key and value strings to the
// end. Nothing is cached: every call reads the file afresh.
#pragma once

#include <vector>

#include "core/StringAndString.h"

class CByteStream;

// The per-user data folder followed by "Profile.data".
CString GetProfileDataPath();

// Reading
// Fills an empty list with the file's pairs in file order (a list that already
// holds pairs is left alone). A missing file gives no pairs and true; a file
// that exists but cannot be read gives false. A pair cut off by the end of the
// file is dropped.
bool LoadProfileData(const CString& path, std::vector<CStringAndString>& pairs);
// The value of the first pair with exactly this key; empty when there is none.
CString GetProfileDataValue(const CString& path, const CString& key);

// The "Profile.data" value of the key, or when that is empty the "Profile.ini"
// value of the section and key (the older home of a few values).
CString GetProfileDataValueOrIni(const CString& key, const CString& iniSection, const CString& iniKey);

// Writing
// Replaces the value of the key in place, or appends the pair, and rewrites the
// file through a temporary file. False (file untouched) when the old file
// cannot be read or the new one cannot be written.
bool SetProfileDataValue(const CString& path, const CString& key, const CString& value);

// The byte form (mark, version, pairs), and reading it back from a stream.
CByteStream WriteProfileDataPairs(const std::vector<CStringAndString>& pairs);
void ReadProfileDataPairs(CByteStream& stream, std::vector<CStringAndString>& pairs);
