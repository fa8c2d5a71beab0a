// A small unit set for the build tests, made the way the loader makes one:
// the money option first, then one option per template and per building.
#pragma once

#include <memory>
#include <string>

#include "core/BCXMLDocument.h"
#include "rules/BuildOption.h"
#include "rules/BuildingDescription.h"
#include "rules/UnitTemplate.h"
#include "rules/Unitset.h"

namespace buildtest {

// The first element of a tag text.
inline const CBCXMLItem* FirstElement(CBCXMLDocument& doc, const std::string& text) {
    // The returned pointer refers into the tree that doc holds, so the caller has to keep doc
    // alive for as long as it uses the element.
    doc.Parse(text);
    const auto& children = doc.GetRoot().GetChildren();
    return children.empty() ? nullptr : children.front().get();
}

// Call this before the other helpers when a test needs the loader's order, because each of them
// adds its own option as it runs.
inline void AddMoneyOption(CUnitset& unitset) {
    unitset.AddBuildOption(std::make_unique<CBuildOption>(&unitset, CBuildOption::kMoney, CBuildOption::kMoneyName));
}

inline CBuildingDescription* AddBuildingXml(CUnitset& unitset, const std::string& text) {
    CBCXMLDocument doc;
    auto building = std::make_unique<CBuildingDescription>(&unitset);
    building->ReadXML(FirstElement(doc, text));
    // Taken before the move, which leaves the unique_ptr null. The unit set becomes the owner,
    // while the option and the caller only borrow this pointer.
    CBuildingDescription* raw = building.get();
    unitset.AddBuilding(std::move(building));
    auto option = std::make_unique<CBuildOption>(&unitset);
    option->SetBuilding(raw);
    unitset.AddBuildOption(std::move(option));
    return raw;
}

inline CUnitTemplate* AddUnitXml(CUnitset& unitset, const std::string& text) {
    CBCXMLDocument doc;
    auto unit = std::make_unique<CUnitTemplate>(&unitset);
    // The element is dereferenced here, so text must hold at least one tag.
    unit->ReadXML(*FirstElement(doc, text), &unitset);
    CUnitTemplate* raw = unit.get();
    unitset.AddUnitTemplate(std::move(unit));
    auto option = std::make_unique<CBuildOption>(&unitset);
    option->SetUnitTemplate(raw);
    unitset.AddBuildOption(std::move(option));
    return raw;
}

inline CUnitTemplate* AddUnit(CUnitset& unitset, const char* name, int cost, float iron = 0.0f) {
    // AddUnit(set, "Tank", 100, 2.5f) writes the external name "The Tank", cost 100 and iron
    // "2.500000", as std::to_string gives a float six decimals. The name goes in unescaped, so it
    // must not contain markup characters.
    return AddUnitXml(unitset, std::string("<Unit><InternalName>") + name + "</InternalName><ExternalName>The " +
                                   name + "</ExternalName><ProductionCost>" + std::to_string(cost) +
                                   "</ProductionCost><IronCost>" + std::to_string(iron) + "</IronCost></Unit>");
}

inline CBuildingDescription* AddBuilding(CUnitset& unitset, const char* name, int cost, int iron = 0) {
    // Iron is an int here, so 2 is written as "2", without the decimals that AddUnit produces.
    return AddBuildingXml(unitset, std::string("<Building><InternalName>") + name + "</InternalName><ExternalName>The " +
                                       name + "</ExternalName><ProductionCost>" + std::to_string(cost) +
                                       "</ProductionCost><IronCost>" + std::to_string(iron) +
                                       "</IronCost></Building>");
}

}  // namespace buildtest
