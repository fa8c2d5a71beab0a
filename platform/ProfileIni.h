// The profile functions over "Profile.ini": an INI file of [sections] holding
// key=value lines, with the Windows semantics the settings code relies on:
// section and key names match case-insensitively, values are trimmed (and lose
// one pair of enclosing quotes), a missing key gives the caller's default, and
// every write goes straight to the file, which is rewritten whole through a
// temporary file and a rename. Comment lines and unknown lines are kept.
//
// Both programs write the same file: each read-modify-write holds a lock file
// ("<file>.lock") so neither loses the other's keys.
#pragma once

#include <string>
#include <vector>

#include "platform/String.h"

namespace qel {

// The parsed text of one INI file.
class CProfileIni {
public:
    // Reading and writing the text (UTF-8; CR LF or LF line ends, CR LF written).
    void Parse(const std::string& text);
    std::string ToText() const;

    // Lookups; null when the section or key is absent.
    const CString* Find(const CString& section, const CString& key) const;
    CString GetString(const CString& section, const CString& key, const CString& defaultValue) const;
    int GetInt(const CString& section, const CString& key, int defaultValue) const;

    // Editing: sets (adding the section and key when missing), removes a key, removes a section.
    void SetString(const CString& section, const CString& key, const CString& value);
    void RemoveKey(const CString& section, const CString& key);
    void RemoveSection(const CString& section);

private:
    struct Line {
        CString text;   // the line as read (comments, blank lines) or as rebuilt
        CString key;    // empty for lines that are no key
        CString value;  // the value as stored (trimmed, quotes removed)
    };
    struct Section {
        CString name;             // empty for lines before the first section
        std::vector<Line> lines;  // in file order
    };
    Section* FindSection(const CString& name);
    const Section* FindSection(const CString& name) const;

    std::vector<Section> m_sections;  // in file order; the first is the unnamed head
};

// The file-level functions: each call reads the file (and for writes, rewrites it).
CString GetPrivateProfileString(const CString& section, const CString& key, const CString& defaultValue,
                                const CString& path);
int GetPrivateProfileInt(const CString& section, const CString& key, int defaultValue, const CString& path);
// False when the file could not be written.
bool WritePrivateProfileString(const CString& section, const CString& key, const CString& value,
                               const CString& path);
bool DeletePrivateProfileKey(const CString& section, const CString& key, const CString& path);
bool DeletePrivateProfileSection(const CString& section, const CString& path);

// The program's own "Profile.ini": its path is set once at start-up (tests set their own).
void SetProfileIniPath(const CString& path);
CString GetProfileIniPath();
CString GetProfileString(const CString& section, const CString& key, const CString& defaultValue = CString());
int GetProfileInt(const CString& section, const CString& key, int defaultValue);
bool WriteProfileString(const CString& section, const CString& key, const CString& value);
bool WriteProfileInt(const CString& section, const CString& key, int value);

}  // namespace qel
