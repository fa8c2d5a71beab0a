/*
 * Implements the named lists by linear search, where the first entry with an equal name wins.
 * Setting or adding changes that entry in place or appends a new one, so existing entries keep
 * their position. The integer list differs from the float list in dropping an entry whose sum
 * reaches 0.
 */
#include "core/ValueLists.h"

#include <algorithm>

// ---------------------------------------------------------------------------
// CStringAndFloatList

CStringAndFloat* CStringAndFloatList::Find(const CString& name) {
    // The pointer stays good while other entries come and go, because std::list does not move its
    // nodes.
    auto it = std::find_if(begin(), end(), [&](const CStringAndFloat& e) { return e.m_strName == name; });
    return it == end() ? nullptr : &*it;
}

float CStringAndFloatList::GetValue(const CString& name) const {
    // Repeats the search of Find, which is not const and so cannot be called here.
    auto it = std::find_if(begin(), end(), [&](const CStringAndFloat& e) { return e.m_strName == name; });
    return it == end() ? 0.0f : it->m_fValue;
}

void CStringAndFloatList::SetValue(const CString& name, float value) {
    if (CStringAndFloat* e = Find(name))
        e->m_fValue = value;
    else
        push_back({name, value});
}

void CStringAndFloatList::AddValue(const CString& name, float amount) {
    if (CStringAndFloat* e = Find(name))
        e->m_fValue += amount;
    else
        push_back({name, amount});
}

void CStringAndFloatList::MergeAdd(const CStringAndFloatList& other) {
    // Merging a list into itself goes through a copy, so the amounts added are those from before
    // the merge: a single entry of 3 becomes 6.
    if (&other == this) {
        CStringAndFloatList copy;
        copy.CopyFrom(other);
        MergeAdd(copy);
        return;
    }
    for (const CStringAndFloat& e : other) AddValue(e.m_strName, e.m_fValue);
}

float CStringAndFloatList::Sum() const {
    float sum = 0.0f;
    for (const CStringAndFloat& e : *this) sum += e.m_fValue;
    return sum;
}

void CStringAndFloatList::RemoveNamed(const CString& name) {
    remove_if([&](const CStringAndFloat& e) { return e.m_strName == name; });
}

void CStringAndFloatList::CopyFrom(const CStringAndFloatList& other) {
    // assign() must not be given iterators into the list it is replacing.
    if (&other == this) return;
    assign(other.begin(), other.end());
}

// ---------------------------------------------------------------------------
// CStringAndLongList

int32_t CStringAndLongList::GetValue(const CString& name) const {
    auto it = std::find_if(begin(), end(), [&](const CStringAndLong& e) { return e.m_strName == name; });
    return it == end() ? 0 : it->m_iValue;
}

void CStringAndLongList::SetValue(const CString& name, int32_t value) {
    // Unlike AddValue, setting 0 keeps the entry in the list.
    auto it = std::find_if(begin(), end(), [&](const CStringAndLong& e) { return e.m_strName == name; });
    if (it != end())
        it->m_iValue = value;
    else
        push_back({name, value});
}

void CStringAndLongList::AddValue(const CString& name, int32_t amount) {
    auto it = std::find_if(begin(), end(), [&](const CStringAndLong& e) { return e.m_strName == name; });
    if (it == end()) {
        push_back({name, amount});
        return;
    }
    it->m_iValue += amount;
    // Adding -5 to an entry of 5 removes it, and GetValue then gives 0 as for a missing name. The
    // iterator is dead after the erase, so this has to stay the last step.
    if (it->m_iValue == 0) erase(it);
}

// ---------------------------------------------------------------------------
// CStringListMap

void CStringListMap::Add(const CString& key, const CString& text) {
    auto it = std::find_if(m_entries.begin(), m_entries.end(), [&](const Entry& e) { return e.m_strKey == key; });
    if (it != m_entries.end()) {
        it->m_texts.AddUnique(text);
        return;
    }
    Entry entry{key, {}};
    // A new key starts with an empty list, so no check for a duplicate is needed.
    entry.m_texts.push_back(text);
    m_entries.push_back(std::move(entry));
}

void CStringListMap::Remove(const CString& key, const CString& text) {
    auto it = std::find_if(m_entries.begin(), m_entries.end(), [&](const Entry& e) { return e.m_strKey == key; });
    // The key stays even when its last text goes, so GetEntries can show a key without texts, and
    // a later Add reuses its old place.
    if (it != m_entries.end()) it->m_texts.RemoveAllEqual(text);
}

bool CStringListMap::Contains(const CString& key, const CString& text) const {
    return std::any_of(m_entries.begin(), m_entries.end(),
                       [&](const Entry& e) { return e.m_strKey == key && e.m_texts.Contains(text); });
}

// ---------------------------------------------------------------------------
// CNamedTextList

void CNamedTextList::Set(const CString& name, const CString& text, int32_t count) {
    auto it = std::find_if(m_entries.begin(), m_entries.end(), [&](const Entry& e) { return e.m_strName == name; });
    if (it == m_entries.end()) {
        // A count of 0 or less means "not given": a new entry starts at 1, an existing one keeps
        // its count. Setting "a" with count 3 and then with 0 replaces the text and leaves 3.
        m_entries.push_back({name, text, count > 0 ? count : 1});
        return;
    }
    it->m_strText = text;
    if (count > 0) it->m_iCount = count;
}

const CNamedTextList::Entry* CNamedTextList::Find(const CString& name) const {
    auto it = std::find_if(m_entries.begin(), m_entries.end(), [&](const Entry& e) { return e.m_strName == name; });
    // The entry belongs to the list: a later Set can change it through this pointer, and Clear
    // ends its life.
    return it == m_entries.end() ? nullptr : &*it;
}
