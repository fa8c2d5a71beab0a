// Writers of the binary rules records that the build and research tests read
// back, in the layout the unit-set files use.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "core/ByteStream.h"
#include "platform/String.h"

namespace buildtest {

// Layout: a byte 1, the flag, a 32-bit count and the names. The names are ANSI whatever the
// version of the record around them, so a filter must not go through the text helpers of the other
// writers.
inline void WriteFilter(CByteStream& s, bool pos, const std::vector<CString>& names) {
    s.WriteByte(1);
    s.WriteBool(pos);
    s.WriteInt32(static_cast<int32_t>(names.size()));
    for (const CString& n : names) s.WriteAnsiString(n);
}

struct BuildingSetup {
    int version = 8;
    CString name = L"Factory";
    int32_t productionCost = 60;
    // Up to version 4 only the amount of the first entry reaches the record, as an integer and
    // without its name; from version 5 on the whole list is written.
    std::vector<std::pair<CString, float>> costs{{L"Iron", 10.0f}};
    std::vector<std::pair<CString, float>> perTurn{};
    std::vector<std::pair<CString, float>> viewRanges{};
    float viewDefault = 0.0f;
    CString description{};
    std::vector<CString> filter{};
    bool filterPos = false;
    CString externalName{};  // empty: "The " and the name
    CString shortSummary = L"summary";
    CString upgradeSeries = L"Industry";
    int32_t seriesLevel = 2;
    int32_t positionX = 3, positionY = 4;
    float minPop = 5.0f;
    int32_t maxCopies = 2, maxPerNation = 7;
    bool flag = true;
    // Repair rates, production bonuses and the food and oil amounts, in record order.
    std::vector<float> rates{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    float radarRange = 9.0f;
    CString imagePath{}, whiteImagePath = L"white.bmp";
    bool adjacentToWater = true;
};

// A building record of the description's version (text in the form that version uses).
inline void WriteBuilding(CByteStream& s, const BuildingSetup& b) {
    // Version 1 stores its text as ANSI, later versions as Unicode. The text helper makes that
    // choice for the whole record, apart from the filter and the lists of goods.
    bool ansi = b.version <= 1;
    auto text = [&](const CString& t) { ansi ? s.WriteAnsiString(t) : s.WriteUnicodeString(t); };
    s.WriteByte(static_cast<uint8_t>(b.version));
    text(b.name);
    text(b.externalName.IsEmpty() ? L"The " + b.name : b.externalName);
    text(b.shortSummary);
    WriteFilter(s, b.filterPos, b.filter);
    s.WriteInt32(b.productionCost);
    // The cast drops the fraction, so an amount of 10.7 is stored as 10; with no costs at all a 0
    // still fills the place.
    if (b.version <= 4) s.WriteInt32(b.costs.empty() ? 0 : static_cast<int32_t>(b.costs[0].second));
    // The count is a single byte, so a list can hold at most 255 goods. The names are Unicode
    // outright, which agrees with text() because these lists begin at version 3.
    auto amounts = [&](const std::vector<std::pair<CString, float>>& list) {
        s.WriteByte(static_cast<uint8_t>(list.size()));
        for (const auto& [good, amount] : list) {
            s.WriteUnicodeString(good);
            s.WriteFloat(amount);
        }
    };
    if (b.version >= 5) amounts(b.costs);
    if (b.version >= 3) amounts(b.perTurn);
    if (b.version >= 7) s.WriteUnicodeString(b.upgradeSeries);
    if (b.version >= 8) s.WriteInt32(b.seriesLevel);
    s.WriteInt32(b.positionX);
    s.WriteInt32(b.positionY);
    s.WriteFloat(b.minPop);
    s.WriteInt32(b.maxCopies);
    if (b.version >= 6) {
        s.WriteInt32(b.maxPerNation);
        s.WriteByte(b.flag ? 1 : 0);
    }
    // The record has room for exactly twelve rates. A shorter vector is filled up with zeros and a
    // longer one is cut, so the fields that follow keep their places.
    for (size_t i = 0; i < 12; ++i) s.WriteFloat(i < b.rates.size() ? b.rates[i] : 0.0f);
    s.WriteFloat(b.viewDefault);
    s.WriteInt32(static_cast<int32_t>(b.viewRanges.size()));
    for (const auto& [tag, range] : b.viewRanges) {
        text(tag);
        s.WriteFloat(range);
    }
    s.WriteFloat(b.radarRange);
    text(b.imagePath);
    text(b.whiteImagePath);
    text(b.description);
    s.WriteByte(b.adjacentToWater ? 1 : 0);
}

// The defaults describe a version 3 technology that enables nothing and, with an empty negative
// filter, is open to every unitsubset. A test names only the fields it cares about.
struct TechSetup {
    int version = 3;
    CString name{};
    CString displayName{};  // empty: the name
    int32_t cost = 10;
    float landFood = 0.0f;
    float seaFood = 0.0f;
    std::vector<CString> enableUnits{};
    std::vector<CString> enableBuildings{};
    std::vector<CString> disableUnits{};
    std::vector<CString> enableImprovements{};
    std::vector<CString> furtherNames{};
    bool basic = false;
    std::vector<CString> prereqs{};
    std::vector<CString> filter{};
    bool filterPos = false;
};

inline void WriteTechnology(CByteStream& s, const TechSetup& t) {
    bool ansi = t.version <= 1;
    auto text = [&](const CString& v) { ansi ? s.WriteAnsiString(v) : s.WriteUnicodeString(v); };
    auto list = [&](const std::vector<CString>& names) {
        s.WriteInt32(static_cast<int32_t>(names.size()));
        for (const CString& n : names) text(n);
    };
    s.WriteByte(static_cast<uint8_t>(t.version));
    text(t.name);
    // ANSI records have no display name, so nothing may be written in its place for version 1.
    if (!ansi) text(t.displayName.IsEmpty() ? t.name : t.displayName);
    s.WriteInt32(t.cost);
    s.WriteBool(t.basic);
    s.WriteFloat(t.landFood);
    s.WriteFloat(t.seaFood);
    WriteFilter(s, t.filterPos, t.filter);
    list(t.enableUnits);
    list(t.enableBuildings);
    list(t.disableUnits);
    if (t.version >= 3) {
        list(t.enableImprovements);
        list(t.furtherNames);
    }
    // The basic flag stands in the record twice. This second one announces the prerequisites,
    // which follow only when it is true; prereqs set without basic are not written.
    s.WriteBool(t.basic);
    if (t.basic) list(t.prereqs);
}

// An airfield improvement record (version 4: costs and per-turn amounts by good).
struct ImprovementSetup {
    CString name = L"Hangar", externalName = L"Hangar", shortSummary{};
    std::vector<CString> filter{};
    bool filterPos = false;
    float productionCost = 2.0f;
    std::vector<std::pair<CString, float>> costs{}, perTurn{};
    float repair[3] = {0.0f, 0.0f, 0.0f};
    float viewDefault = 0.0f;
    std::vector<std::pair<CString, float>> viewRanges{};
    float radarRange = 0.0f;
    CString imagePath{}, whiteImagePath{}, description{};
};

// Writes version 4 only, so its text is Unicode throughout except for the filter names. Three
// repair rates and the view default form a run of four floats ahead of the view ranges.
inline void WriteImprovement(CByteStream& s, const ImprovementSetup& i) {
    auto amounts = [&](const std::vector<std::pair<CString, float>>& list) {
        s.WriteByte(static_cast<uint8_t>(list.size()));
        for (const auto& [good, amount] : list) {
            s.WriteUnicodeString(good);
            s.WriteFloat(amount);
        }
    };
    s.WriteByte(4);
    s.WriteUnicodeString(i.name);
    s.WriteUnicodeString(i.externalName);
    s.WriteUnicodeString(i.shortSummary);
    WriteFilter(s, i.filterPos, i.filter);
    s.WriteFloat(i.productionCost);
    amounts(i.costs);
    amounts(i.perTurn);
    for (float r : i.repair) s.WriteFloat(r);
    s.WriteFloat(i.viewDefault);
    s.WriteInt32(static_cast<int32_t>(i.viewRanges.size()));
    for (const auto& [tag, range] : i.viewRanges) {
        s.WriteUnicodeString(tag);
        s.WriteFloat(range);
    }
    s.WriteFloat(i.radarRange);
    s.WriteUnicodeString(i.imagePath);
    s.WriteUnicodeString(i.whiteImagePath);
    s.WriteUnicodeString(i.description);
}

// A tree node: name and children given as nested (name, children) records.
struct NodeSetup {
    CString name{};
    // A vector may hold the type that is still being defined here, which the standard permits
    // since C++17.
    std::vector<NodeSetup> children{};
};

// Writes a node before its children, each child with its whole subtree. A root with two leaves
// gives the root with count 2, then the first leaf and the second, each with count 0. The count is
// all that marks where a subtree ends.
inline void WriteNode(CByteStream& s, const NodeSetup& n) {
    s.WriteByte(1);
    s.WriteAnsiString(n.name);
    s.WriteInt32(static_cast<int32_t>(n.children.size()));
    for (const NodeSetup& c : n.children) WriteNode(s, c);
}

}  // namespace buildtest
