// Small ordered lists keyed by wide name (exact, case-sensitive; the first
// entry with a name is the one found): named floats, named integers, named
// string lists and named texts with a count.
#pragma once

#include <cstdint>
#include <list>

#include "core/StringListEx.h"
#include "platform/String.h"

struct CStringAndFloat {
    CString m_strName;
    float m_fValue = 0.0f;
};

class CStringAndFloatList : public std::list<CStringAndFloat> {
public:
    int GetCount() const { return static_cast<int>(size()); }
    // 0 when missing.
    float GetValue(const CString& name) const;
    // Sets the entry's value or appends a new entry.
    void SetValue(const CString& name, float value);
    // Adds to the entry's value or appends a new entry with the amount.
    void AddValue(const CString& name, float amount);
    // AddValue of every entry of other, in its order.
    void MergeAdd(const CStringAndFloatList& other);
    // All values added in list order.
    float Sum() const;
    // Removes every entry with that name.
    void RemoveNamed(const CString& name);
    void CopyFrom(const CStringAndFloatList& other);
    void RemoveAndDeleteAll() { clear(); }

private:
    CStringAndFloat* Find(const CString& name);
};

struct CStringAndLong {
    CString m_strName;
    int32_t m_iValue = 0;
};

class CStringAndLongList : public std::list<CStringAndLong> {
public:
    int GetCount() const { return static_cast<int>(size()); }
    // 0 when missing.
    int32_t GetValue(const CString& name) const;
    // Sets the entry's value or appends a new entry.
    void SetValue(const CString& name, int32_t value);
    // Adds to the entry's value, removing the entry when it reaches 0; a
    // missing name is appended with the amount (even 0).
    void AddValue(const CString& name, int32_t amount);
};

// Texts filed under keys; each key's texts are unique.
class CStringListMap {
public:
    struct Entry {
        CString m_strKey;
        CStringListEx m_texts;
    };

    // Adds text under key unless already there; a new key is appended.
    void Add(const CString& key, const CString& text);
    // Removes every copy of text under key.
    void Remove(const CString& key, const CString& text);
    bool Contains(const CString& key, const CString& text) const;
    const std::list<Entry>& GetEntries() const { return m_entries; }

private:
    std::list<Entry> m_entries;  // in the order keys were first added
};

// (name, text, count) entries, as the lobby client keeps them.
class CNamedTextList {
public:
    struct Entry {
        CString m_strName;
        CString m_strText;
        int32_t m_iCount = 1;
    };

    // The entry of that name gets the text, and the count when above 0; a new
    // name is appended (count 1 unless a count above 0 is given).
    void Set(const CString& name, const CString& text, int32_t count);
    // The first entry with that name, or null.
    const Entry* Find(const CString& name) const;
    const std::list<Entry>& GetEntries() const { return m_entries; }
    void Clear() { m_entries.clear(); }

private:
    std::list<Entry> m_entries;  // in insertion order
};
