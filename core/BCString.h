// CBCString: static helpers on text used everywhere: prefix and suffix tests,
// cutting at tokens, file-name parts, random texts and unique ids, the two
// checksums of byte ranges, the fixed check text of saved files, and the
// decoder of the map-preview text the web server sends with each shared map.
// Wide text unless the name or the argument types say 8-bit.
#pragma once

#include <cstdint>
#include <string>

#include "platform/String.h"

class CBCString {
public:
    // Tests and cutting (exact, case-sensitive)
    // True when both are non-empty and the text begins with the prefix.
    static bool StartsWith(const CString& text, const CString& prefix);
    // True when the text ends with the suffix.
    static bool EndsWith(const CString& text, const CString& suffix);
    // Text before the first token; the whole text when it does not occur.
    static CString TextBefore(const CString& text, const CString& token);
    // Text after the first token; empty when it does not occur.
    static CString TextAfter(const CString& text, const CString& token);
    // Text between the first start and the next end after it; empty when either is missing.
    static CString TextBetween(const CString& text, const CString& start, const CString& end);
    // key = text before the separator, value = text after it, both trimmed of spaces.
    static void SplitAt(const CString& text, const CString& separator, CString& key, CString& value);
    static void SplitAtA(const std::string& text, const std::string& separator, std::string& key, std::string& value);
    // 0 for the empty text, else 1 + the number of line feeds.
    static int CountLines(const CString& text);

    // File-name parts ("/" and "\" both separate folders)
    static CString FileNameFromPath(const CString& path);
    // The file name cut before its last ".".
    static CString FileTitleFromPath(const CString& path);

    // Angle brackets
    // "<" -> "&lt;", ">" -> "&gt;".
    static CString EscapeAngleBrackets(const CString& text);
    // Removes every "<" and ">", so header texts cannot break the tag text
    // they are written into; texts without them come back unchanged.
    static CString StripAngleBrackets(const CString& text);
    static std::string StripAngleBrackets(const std::string& text);

    // Finds the first "<" at or after from and, independently, the first ">"
    // at or after from. When both exist: tag = the text between them (empty
    // when ">" comes first), tagStart = the "<", after = one past the ">", and
    // true. Otherwise false and the out-parameters are untouched.
    static bool FindNextTag(const std::string& text, int from, std::string& tag, int& tagStart, int& after);
    static bool FindNextTagW(const CString& text, int from, CString& tag, int& tagStart, int& after);

    // Random texts and ids (random numbers from the game's rand())
    static CString RandomAlphanumeric(int n);
    static CString RandomDigits(int n);
    // "YYYYMMDD-hhmmss.<ms clock>.<rand>" in local time.
    static CString MakeTimeId();
    static CString AppendTimeId(const CString& text);
    // Local date and time, clocks, rand() and a process-wide counter that runs
    // 1 .. 2,000,000,000 and then wraps to 0. Safe from any thread.
    static CString MakeUniqueId();
    // Sets the counter MakeUniqueId adds to; for tests.
    static void SetUniqueIdCounter(uint32_t value);

    // Files
    // A UTF-16LE file (FF FE first) or an 8-bit one in the ANSI code page,
    // read in binary mode up to the first NUL; empty when it cannot be read.
    static CString ReadTextFile(const CString& path);

    // Checksums of data[start .. end - 1]. They prove a file was not damaged,
    // never who made it: the constants are public knowledge.
    static uint32_t GetXorChecksum(const void* data, int start, int end);
    // 80 characters from "0"-"9", "a"-"z", "A"-"Z".
    static std::string GetChecksum(const void* data, int start, int end);
    // The one fixed 80-character check text saved games, maps and scenarios
    // carry; every argument is ignored.
    static std::string GetFixedChecksumText(const void* data, int start, int end);
    static std::string GetFixedChecksumText(const std::string& text);
    static std::string GetFixedChecksumText(const std::string& text1, const std::string& text2);

    // Map previews
    // Decodes a preview text into one cell code ("0"-"9", "a") per cell, row by
    // row, and sets width and height. Version 2 and above, or a damaged size,
    // give the empty text and 0 x 0.
    static std::string DecodeMapPreview(const std::string& text, int& width, int& height);
};

// True when the 8-bit text equals the wide one in the ANSI code page.
bool IsEqualToWide(const std::string& text, const CString& wide);

// Undoes, in place, the keyed scrambling of a block of bytes. Only mode 1
// (kUnscramble) does anything; an empty key or no bytes leave the buffer as it is.
constexpr int kUnscramble = 1;
void UnscrambleBuffer(unsigned char* buffer, size_t length, const std::string& key, int mode);
