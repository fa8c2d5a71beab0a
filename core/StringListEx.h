// CStringListEx: an ordered list of wide texts with exact, case-sensitive
// membership operations and an 8-bit saved form.
#pragma once

#include <list>

#include "platform/String.h"

class CByteStream;

class CStringListEx : public std::list<CString> {
public:
    // MFC-style access
    int GetCount() const { return static_cast<int>(size()); }
    bool IsEmpty() const { return empty(); }
    void AddTail(const CString& text) { push_back(text); }

    bool Contains(const CString& text) const;
    // Appends unless present.
    void AddUnique(const CString& text);
    // Removes every copy.
    void RemoveAllEqual(const CString& text);
    // Removes every copy when present, else appends.
    void Toggle(const CString& text);
    void Clear() { clear(); }

    // Saved form: int32 count, then each text in the 8-bit code page with a 0
    // byte. Deserialize is false, with the stream marked overrun, when the
    // count does not fit the stream or a text is cut off.
    void Serialize(CByteStream& s) const;
    bool Deserialize(CByteStream& s);
};
