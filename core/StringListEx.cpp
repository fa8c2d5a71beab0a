/*
 * Edits an ordered list of texts by equality and moves it through a byte stream as a count
 * followed by the texts.
 */
#include "core/StringListEx.h"

#include <algorithm>

#include "core/ByteStream.h"

bool CStringListEx::Contains(const CString& text) const { return std::find(begin(), end(), text) != end(); }

void CStringListEx::AddUnique(const CString& text) {
    if (!Contains(text)) push_back(text);
}

void CStringListEx::RemoveAllEqual(const CString& text) { remove(text); }

void CStringListEx::Toggle(const CString& text) {
    if (Contains(text))
        RemoveAllEqual(text);
    else
        push_back(text);
}

void CStringListEx::Serialize(CByteStream& s) const {
    s.WriteInt32(GetCount());
    for (const CString& text : *this) s.WriteAnsiString(text);
}

bool CStringListEx::Deserialize(CByteStream& s) {
    clear();
    // The count is checked before the loop, so a count of 1000 with 20 bytes left is refused
    // without reading a text.
    int32_t count = s.GetInt32();
    // Every text takes at least its 0 byte.
    if (s.HasOverrun() || count < 0 || count > s.GetRemaining()) {
        s.SetOverrun();
        return false;
    }
    for (int32_t i = 0; i < count; ++i) {
        CString text;
        s.ReadAnsiString(text);
        push_back(text);
    }
    // A text that is cut off shows up only here; the list then keeps what was read.
    return !s.HasOverrun();
}
