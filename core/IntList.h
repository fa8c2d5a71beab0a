// CIntList: a list of int32, mostly used as a set kept ascending by the
// sorted-insert operations.
#pragma once

#include <cstdint>
#include <list>

#include "platform/String.h"

class CByteStream;

class CIntList : public std::list<int32_t> {
public:
    // MFC-style access
    int GetCount() const { return static_cast<int>(size()); }
    bool IsEmpty() const { return empty(); }
    void AddTail(int32_t v) { push_back(v); }
    void AddHead(int32_t v) { push_front(v); }
    void RemoveAll() { clear(); }

    // Set operations
    bool Contains(int32_t v) const;
    // Removes the first element equal to v.
    void Remove(int32_t v);
    // Empties the list, then appends other's elements in order.
    void Copy(const CIntList& other);
    // Insert v into an ascending list unless present (duplicate search from the
    // head / from the tail).
    void AddSorted(int32_t v);
    void AddSortedFromBack(int32_t v);
    // AddSortedFromBack of first..last, only when last - first is at most 100.
    void AddRangeSorted(int32_t first, int32_t last);
    // AddSorted of every element of other.
    void MergeSorted(const CIntList& other);
    // True when some element is also in other.
    bool SharesAny(const CIntList& other) const;
    // Number of equal (element of this, element of other) pairs.
    int CountCommon(const CIntList& other) const;

    // Text: "1,2,3"
    CString ToText() const;
    void ParseText(const CString& text);

    // Saved form: int32 count, then the elements. Deserialize is false, with
    // the stream marked overrun, when the count does not fit the stream.
    void Serialize(CByteStream& s) const;
    bool Deserialize(CByteStream& s);

private:
    void InsertSorted(int32_t v);
};
