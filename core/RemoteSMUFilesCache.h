// CRemoteSMUFilesCache: what the user last sent the server per file thread
// (the content browser keeps the user's vote here), kept in "ServerCache.txt"
// in the per-user folder as one line per entry:
//   <Data><u>user</u><t>thread</t><s>0</s><v>5</v></Data>
// Values are written through the tag-text byte escaping, so a "<" or ">" in a
// user name or thread id cannot break the file; plain texts are unchanged by it.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/String.h"

class CRemoteSMUFilesCacheItem {
public:
    CString m_strU;   // signed-in user
    CString m_strT;   // the file's thread id
    bool m_bS = false;
    int m_iV = 0;     // the value (the user's vote)
};

class CRemoteSMUFilesCache {
public:
    // Reads the file at the first call only; a missing file gives no entries.
    void Load();
    // Replaces the file (temporary file + rename); false when it cannot be
    // written, the entries staying in memory.
    bool Save() const;
    // Nothing for an empty u or t; else stores v for (u, t) and saves.
    void SetValue(const CString& u, const CString& t, int v);
    // 0 for an empty u or t (the file is not read) or an unknown pair.
    int GetValue(const CString& u, const CString& t);

    // The file's bytes for the entries, and the entries of such bytes.
    static std::string MakeFileText(const std::vector<CRemoteSMUFilesCacheItem>& items);
    static std::vector<CRemoteSMUFilesCacheItem> ParseFileText(const std::string& text);
    static CString GetFilePath();

    const std::vector<CRemoteSMUFilesCacheItem>& GetItems() const { return m_items; }
    bool IsLoaded() const { return m_bLoaded; }

private:
    bool m_bLoaded = false;                         // Load has run
    std::vector<CRemoteSMUFilesCacheItem> m_items;  // in file order
};

// The process's cache.
CRemoteSMUFilesCache& GetRemoteSMUFilesCache();
