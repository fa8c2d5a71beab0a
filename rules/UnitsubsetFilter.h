// CUnitsubsetFilter: which unitsubsets (named variants of the rules) may use a
// unit template, building, airfield improvement or technology. With Pos set
// the listed unitsubsets are the only ones allowed; without it they are the
// ones excluded. An empty filter without Pos allows everyone.
#pragma once

#include <vector>

#include "platform/String.h"

class CBCXMLItem;
class CByteStream;
class CUnitset;

class CUnitsubsetFilter {
public:
    explicit CUnitsubsetFilter(CUnitset* unitset = nullptr) : m_pUnitset(unitset) {}

    // Queries
    // Listed: the value of Pos; otherwise its negation.
    bool IsAllowed(const CString& unitsubset) const;
    bool Contains(const CString& unitsubset) const;
    // How many of the owner's unitsubset names are allowed (0 without an owner).
    int CountAllowedUnitsubsets() const;
    // Every one of the owner's unitsubset names is allowed (true when it has none).
    bool IsAllowedForAll() const;

    // Reading
    // The "AllowUnitsubset" element: "Pos" ("1" sets it) and "Unitsubset" names.
    void ReadXML(const CBCXMLItem* element);
    // Version byte, bool Pos, int32 count, count 8-bit names. False on bad or short data.
    bool Deserialize(CByteStream& stream);

    CUnitset* GetUnitset() const { return m_pUnitset; }
    void SetUnitset(CUnitset* unitset) { m_pUnitset = unitset; }

    bool m_bPos = false;              // listed names are the allowed ones
    std::vector<CString> m_names;     // unitsubset names, in file order

private:
    CUnitset* m_pUnitset;             // owner, whose unitsubset names the counts use
};
