/*
 * Holds an INI file as ordered sections of ordered lines, with the original text of a line beside
 * the key and value read from it, so untouched lines go back out with the text they came in with.
 * A lookup takes the process mutex and parses the whole file anew; no settings are cached between
 * calls. A write reads, edits and rewrites the file under that mutex and a lock file, then passes
 * its result to the failure report once both are released. The shorthands for the program's own
 * file fetch the stored path first and call the functions that take one.
 */
#include "platform/ProfileIni.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <functional>
#include <mutex>
#include <set>
#include <string>

#include "platform/File.h"
#include "platform/FileLock.h"
#include "platform/HostServices.h"
#include "platform/Number.h"
#include "platform/Paths.h"
#include "platform/TextCodec.h"

namespace qel {

namespace {

bool SameName(const CString& a, const CString& b) { return a.CompareNoCase(b) == 0; }

CString Trimmed(CString s) {
    s.Trim(L" \t");
    return s;
}

// One pair of matching quotes around a value is dropped, as the Windows reader does.
CString Unquoted(const CString& value) {
    int n = value.GetLength();
    // The length test keeps a value that is a single quote mark from matching itself as a pair.
    // Mixed marks, as in "a', stay as they are.
    if (n >= 2 && (value[0] == L'"' || value[0] == L'\'') && value[n - 1] == value[0]) return value.Mid(1, n - 2);
    return value;
}

}  // namespace

void CProfileIni::Parse(const std::string& text) {
    m_sections.clear();
    // The unnamed head goes in first, so back() below has a section to return even when the text
    // starts with a key or a comment.
    m_sections.push_back(Section{});
    std::wstring all = Utf8ToWide(text);
    size_t start = 0;
    while (start < all.size()) {
        size_t end = all.find(L'\n', start);
        if (end == std::wstring::npos) end = all.size();
        CString line(all.substr(start, end - start));
        start = end + 1;
        // The line end is not part of the stored text, since ToText adds CR LF itself; a CR left
        // here would be written twice.
        if (!line.IsEmpty() && line[line.GetLength() - 1] == L'\r') line = line.Left(line.GetLength() - 1);
        CString trimmed = Trimmed(line);
        if (!trimmed.IsEmpty() && trimmed[0] == L'[') {
            int close = trimmed.Find(L']');
            // A "[" with no "]" after it falls through and is kept as a line of the current
            // section.
            if (close > 0) {
                m_sections.push_back(Section{Trimmed(trimmed.Mid(1, close - 1)), {}});
                continue;
            }
        }
        Line entry{line, CString(), CString()};
        int eq = trimmed.Find(L'=');
        // A line with nothing before its "=" or with a leading ";" gets no key, so lookups pass
        // over it while its text is kept. For a line reading Name = "Bob", the key is Name and the
        // value is Bob, but the text keeps its spaces and quotes.
        if (eq > 0 && trimmed[0] != L';') {
            entry.key = Trimmed(trimmed.Left(eq));
            entry.value = Unquoted(Trimmed(trimmed.Mid(eq + 1)));
        }
        m_sections.back().lines.push_back(std::move(entry));
    }
}

std::string CProfileIni::ToText() const {
    std::wstring out;
    for (size_t i = 0; i < m_sections.size(); ++i) {
        const Section& s = m_sections[i];
        // The head has no header line of its own, so a bracketed name is written from index 1 on.
        if (i > 0) out += L"[" + s.name.Str() + L"]\r\n";
        for (const Line& l : s.lines) out += l.text.Str() + L"\r\n";
    }
    return WideToUtf8(out);
}

CProfileIni::Section* CProfileIni::FindSection(const CString& name) {
    // Starts after the head, so an empty name does not find the lines before the first header.
    // Where a name occurs twice, the first section wins.
    for (size_t i = 1; i < m_sections.size(); ++i)
        if (SameName(m_sections[i].name, name)) return &m_sections[i];
    return nullptr;
}

const CProfileIni::Section* CProfileIni::FindSection(const CString& name) const {
    return const_cast<CProfileIni*>(this)->FindSection(name);
}

// The first matching key wins. The pointer leads into this object's own lines, so it must not be
// used after an edit or a new Parse.
const CString* CProfileIni::Find(const CString& section, const CString& key) const {
    const Section* s = FindSection(section);
    if (!s) return nullptr;
    for (const Line& l : s->lines)
        if (!l.key.IsEmpty() && SameName(l.key, key)) return &l.value;
    return nullptr;
}

CString CProfileIni::GetString(const CString& section, const CString& key, const CString& defaultValue) const {
    const CString* v = Find(section, key);
    return v ? *v : defaultValue;
}

int CProfileIni::GetInt(const CString& section, const CString& key, int defaultValue) const {
    const CString* v = Find(section, key);
    // The default is for a missing key alone: a key with the value "abc" gives 0, and "12px" gives
    // 12.
    return v ? static_cast<int>(Wtol(v->Str())) : defaultValue;
}

void CProfileIni::SetString(const CString& section, const CString& key, const CString& rawValue) {
    // A line break in a value (a chat name, say) must not start a key of its own.
    CString value = rawValue;
    value.Replace(L'\r', L' ');
    value.Replace(L'\n', L' ');
    // An object that never parsed a text has no head yet. Without one the new section would land
    // at index 0, where FindSection does not look and ToText writes no header.
    if (m_sections.empty()) m_sections.push_back(Section{});
    Section* s = FindSection(section);
    if (!s) {
        m_sections.push_back(Section{section, {}});
        s = &m_sections.back();
    }
    CString text = key + L"=" + value;
    for (Line& l : s->lines) {
        if (!l.key.IsEmpty() && SameName(l.key, key)) {
            // The key keeps the spelling the file already had. The text takes the value as passed,
            // while the stored value is trimmed and unquoted, to match what a fresh Parse would
            // read.
            l = Line{l.key + L"=" + value, l.key, Unquoted(Trimmed(value))};
            return;
        }
    }
    // After the section's last key, so blank lines between sections stay where they were.
    size_t at = s->lines.size();
    while (at > 0 && Trimmed(s->lines[at - 1].text).IsEmpty()) --at;
    // With the lines "A=1", "", "" the index falls from 3 to 1, so the new key goes directly below
    // "A=1".
    s->lines.insert(s->lines.begin() + static_cast<long>(at), Line{text, key, Unquoted(Trimmed(value))});
}

void CProfileIni::RemoveKey(const CString& section, const CString& key) {
    Section* s = FindSection(section);
    if (!s) return;
    std::erase_if(s->lines, [&](const Line& l) { return !l.key.IsEmpty() && SameName(l.key, key); });
}

void CProfileIni::RemoveSection(const CString& section) {
    // Removes all sections of that name. The index stays put after an erase, because the next
    // section has moved into its place.
    for (size_t i = 1; i < m_sections.size();) {
        if (SameName(m_sections[i].name, section)) m_sections.erase(m_sections.begin() + static_cast<long>(i));
        else ++i;
    }
}

namespace {

std::recursive_mutex& ProfileMutex() {
    static std::recursive_mutex m;
    return m;
}

// A file that cannot be read leaves the object empty, so lookups answer with the caller's default.
CProfileIni ReadProfile(const CString& path) {
    CProfileIni ini;
    std::string text;
    if (ReadFileBytes(path, text)) ini.Parse(text);
    return ini;
}

// The file's settings for an edit: false when something stands at the path
// that cannot be read, since rewriting it from nothing would drop its keys.
bool ReadProfileForEdit(const CString& path, CProfileIni& ini) {
    std::string text;
    if (ReadFileBytes(path, text)) {
        ini.Parse(text);
        return true;
    }
    struct stat st {};
    // lstat looks at the link itself, so a symbolic link with a missing target counts as something
    // standing there and the edit is refused.
    return ::lstat(NativePath(path).c_str(), &st) != 0 && errno == ENOENT;  // no file yet: an empty one
}

// One read-modify-write of the file under both the in-process and the file lock.
bool EditProfile(const CString& path, const std::function<void(CProfileIni&)>& edit) {
    if (path.IsEmpty()) return false;
    std::lock_guard<std::recursive_mutex> guard(ProfileMutex());
    CFileLock lock(path + L".lock", 5000);
    CProfileIni ini;
    if (!ReadProfileForEdit(path, ini)) return false;
    edit(ini);
    return WriteFileAtomic(path, ini.ToText());
}

// Paths whose failed write was reported; a write that succeeds again re-arms.
std::set<std::wstring>& ReportedPaths() {
    static std::set<std::wstring> s_paths;
    return s_paths;
}

// A failed write is told once: a log line and the host's box (quiet where no
// person is waiting). Called outside the profile lock: the box is modal.
bool Reported(const CString& path, bool written) {
    if (path.IsEmpty()) return written;  // no settings file set up (headless runs, tests)
    {
        std::lock_guard<std::recursive_mutex> guard(ProfileMutex());
        if (written) {
            ReportedPaths().erase(path.GetString());
            return true;
        }
        // The insert tests and marks the path in one step under the mutex, so of two threads
        // failing on the same path just one goes on to show the box.
        if (!ReportedPaths().insert(path.GetString()).second) return false;
    }
    const CString text = FormatString(L"The settings could not be saved: %s could not be read or written.",
                                      Utf8ToWide(NativePath(path)).c_str());
    std::fprintf(stderr, "Qel: %s\n", WideToUtf8(text).c_str());
    ShowMessageBox(text, L"Settings", MB_OK | MB_ICONWARNING);
    return false;
}

CString& ProfilePath() {
    static CString s_path;
    return s_path;
}

}  // namespace

CString GetPrivateProfileString(const CString& section, const CString& key, const CString& defaultValue,
                                const CString& path) {
    std::lock_guard<std::recursive_mutex> guard(ProfileMutex());
    return ReadProfile(path).GetString(section, key, defaultValue);
}

int GetPrivateProfileInt(const CString& section, const CString& key, int defaultValue, const CString& path) {
    std::lock_guard<std::recursive_mutex> guard(ProfileMutex());
    return ReadProfile(path).GetInt(section, key, defaultValue);
}

bool WritePrivateProfileString(const CString& section, const CString& key, const CString& value,
                               const CString& path) {
    // The edit runs as an argument, so it has finished and let go of its locks before Reported
    // begins.
    return Reported(path, EditProfile(path, [&](CProfileIni& ini) { ini.SetString(section, key, value); }));
}

bool DeletePrivateProfileKey(const CString& section, const CString& key, const CString& path) {
    // Removing a key that is absent still rewrites the file and counts as success if the write
    // works.
    return Reported(path, EditProfile(path, [&](CProfileIni& ini) { ini.RemoveKey(section, key); }));
}

bool DeletePrivateProfileSection(const CString& section, const CString& path) {
    return Reported(path, EditProfile(path, [&](CProfileIni& ini) { ini.RemoveSection(section); }));
}

void SetProfileIniPath(const CString& path) {
    std::lock_guard<std::recursive_mutex> guard(ProfileMutex());
    ProfilePath() = path;
}

CString GetProfileIniPath() {
    std::lock_guard<std::recursive_mutex> guard(ProfileMutex());
    return ProfilePath();
}

CString GetProfileString(const CString& section, const CString& key, const CString& defaultValue) {
    return GetPrivateProfileString(section, key, defaultValue, GetProfileIniPath());
}

int GetProfileInt(const CString& section, const CString& key, int defaultValue) {
    return GetPrivateProfileInt(section, key, defaultValue, GetProfileIniPath());
}

bool WriteProfileString(const CString& section, const CString& key, const CString& value) {
    return WritePrivateProfileString(section, key, value, GetProfileIniPath());
}

bool WriteProfileInt(const CString& section, const CString& key, int value) {
    return WriteProfileString(section, key, FormatString(L"%d", value));
}

}  // namespace qel
