/*
 * Implements the set, text and stream operations as plain walks along the list. The sorted inserts
 * take it for granted that the list is ascending and do not check, so values put in by AddTail,
 * AddHead or ParseText must already be in order before they are used.
 */
#include "core/IntList.h"

#include <algorithm>

#include "core/ByteStream.h"
#include "platform/Number.h"

bool CIntList::Contains(int32_t v) const { return std::find(begin(), end(), v) != end(); }

void CIntList::Remove(int32_t v) {
    auto it = std::find(begin(), end(), v);
    if (it != end()) erase(it);
}

void CIntList::Copy(const CIntList& other) {
    if (&other == this) return;
    assign(other.begin(), other.end());
}

void CIntList::InsertSorted(int32_t v) {
    // Growing at the end needs no walk. The empty test must come first, as back() needs an
    // element.
    if (empty() || v > back()) {
        push_back(v);
        return;
    }
    // Goes before the first larger element: 4 put into 1,3,7 gives 1,3,4,7.
    insert(std::find_if(begin(), end(), [v](int32_t e) { return e > v; }), v);
}

void CIntList::AddSorted(int32_t v) {
    if (!Contains(v)) InsertSorted(v);
}

void CIntList::AddSortedFromBack(int32_t v) {
    if (std::find(rbegin(), rend(), v) == rend()) InsertSorted(v);
}

void CIntList::AddRangeSorted(int32_t first, int32_t last) {
    // The difference is taken in 64 bits because two distant int32 values would overflow. 0 to 100
    // adds 101 values, 0 to 101 adds none. The wide loop counter also lets a range ending at the
    // largest int32 stop.
    if (int64_t{last} - first > 100) return;
    for (int64_t v = first; v <= last; ++v) AddSortedFromBack(static_cast<int32_t>(v));
}

void CIntList::MergeSorted(const CIntList& other) {
    if (&other == this) return;
    for (int32_t v : other) AddSorted(v);
}

bool CIntList::SharesAny(const CIntList& other) const {
    return std::any_of(begin(), end(), [&](int32_t v) { return other.Contains(v); });
}

int CIntList::CountCommon(const CIntList& other) const {
    int n = 0;
    for (int32_t v : *this) n += static_cast<int>(std::count(other.begin(), other.end(), v));
    return n;
}

CString CIntList::ToText() const {
    CString text;
    for (int32_t v : *this) {
        if (!text.IsEmpty()) text += L",";
        text += CString(std::to_wstring(v));
    }
    return text;
}

void CIntList::ParseText(const CString& text) {
    clear();
    if (text.IsEmpty()) return;
    // Each number is read from the text's start (0 when no digits), then the text continues after the next ",".
    size_t pos = 0;
    const std::wstring& s = text.Str();
    for (;;) {
        // Empty places count as numbers: "7,,9" gives 7,0,9 and "5," gives 5,0.
        push_back(static_cast<int32_t>(qel::Wtol(s.c_str() + pos)));
        size_t comma = s.find(L',', pos);
        if (comma == std::wstring::npos) break;
        pos = comma + 1;
    }
}

void CIntList::Serialize(CByteStream& s) const {
    s.WriteInt32(GetCount());
    for (int32_t v : *this) s.WriteInt32(v);
}

bool CIntList::Deserialize(CByteStream& s) {
    clear();
    int32_t count = s.GetInt32();
    // Dividing the remaining bytes avoids the overflow that count * 4 could have. With 12 bytes
    // left, a count of 3 passes and 4 is refused before anything is added.
    if (s.HasOverrun() || count < 0 || count > s.GetRemaining() / 4) {
        s.SetOverrun();
        return false;
    }
    for (int32_t i = 0; i < count; ++i) push_back(s.GetInt32());
    return true;
}
