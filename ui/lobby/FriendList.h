// The friends of each lobby account: names kept per account name in
// "Friends.txt" in the per-user data folder, one "account<TAB>friend" line each.
#pragma once

#include <vector>

#include "platform/String.h"

class CFriendList {
public:
    // file: the store (a full path); empty: "Friends.txt" in the per-user folder.
    explicit CFriendList(const CString& file = CString());

    // The account's friends in the order they were added; none when the store
    // is missing or unreadable.
    std::vector<CString> Read(const CString& account) const;
    bool Contains(const CString& account, const CString& name) const;
    // Adds or removes one friend and stores the whole file again; false when
    // a name cannot be kept (empty, a tab or a line break) or the file cannot
    // be written, the old file then left as it was.
    bool Add(const CString& account, const CString& name);
    bool Remove(const CString& account, const CString& name);

private:
    struct Entry {
        CString account, name;
    };
    std::vector<Entry> Load() const;
    bool Save(const std::vector<Entry>& entries) const;

    CString m_strFile;
};
