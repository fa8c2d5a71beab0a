// The unit set's lookups and building-up of build options, buildings,
// airfield improvements and technologies.
#include <array>
#include <atomic>
#include <functional>

#include "rules/AirfieldImprovement.h"
#include "rules/BuildOption.h"
#include "rules/BuildingDescription.h"
#include "rules/TechTreeNode.h"
#include "rules/TechnologyDesc.h"
#include "rules/Unitset.h"

// Keeps the unit set's build options, buildings, airfield improvements, technologies and tree
// nodes in lists, and finds records in them by linear search in the order they were added. The
// finders return null when nothing matches, and the external-name getters turn that into an empty
// string. The Add methods take ownership and ignore null. Build options alone have a per-thread
// memory of earlier finds, tied to a stamp drawn from one counter shared by all unit sets, so two
// draws never give the same stamp.
uint64_t CUnitset::NextBuildOptionsStamp() {
    static std::atomic<uint64_t> stamps{0};
    return stamps.fetch_add(1, std::memory_order_relaxed) + 1;
}

CBuildOption* CUnitset::FindBuildOption(const CString& name) const {
    // Cities ask for their build items by name several times a tic, on every
    // thread: each thread keeps where it last found a name (the first option
    // of that name), which stands while the options were neither added to
    // nor cleared and the option there still has the name.
    struct SFound {
        const CUnitset* unitset = nullptr;
        uint64_t stamp = 0;
        size_t place = 0;
    };
    constexpr size_t kSlots = 64;
    thread_local std::array<SFound, kSlots> found{};
    // The mask works as a remainder because kSlots is a power of two: hash 130 gives slot 2. Names
    // that land on the same slot simply replace one another.
    SFound& slot = found[std::hash<std::wstring>{}(name.Str()) & (kSlots - 1)];
    // Slots are shared by all unit sets on the thread, so the set and its stamp must both match.
    // The size test has to come before the indexing, and HasName catches a different name with the
    // same slot.
    if (slot.unitset == this && slot.stamp == m_uBuildOptionsStamp && slot.place < m_buildOptions.size() &&
        m_buildOptions[slot.place]->HasName(name))
        return m_buildOptions[slot.place].get();
    for (size_t place = 0; place < m_buildOptions.size(); ++place)
        if (m_buildOptions[place]->HasName(name)) {
            // Only a hit is remembered; an unknown name walks the whole list on each call.
            slot = {this, m_uBuildOptionsStamp, place};
            return m_buildOptions[place].get();
        }
    return nullptr;
}

CBuildingDescription* CUnitset::FindBuilding(const CString& internalName) const {
    for (const auto& building : m_buildings)
        if (building->m_strInternalName == internalName) return building.get();
    return nullptr;
}

// Both the series and the level must match; the first such building wins.
CBuildingDescription* CUnitset::FindBuildingByNameAndNumber(const CString& series, int level) const {
    for (const auto& building : m_buildings)
        if (building->m_strUpgradeSeries == series && building->m_iSeriesLevel == level) return building.get();
    return nullptr;
}

CAirfieldImprovement* CUnitset::FindAirfieldImprovement(const CString& internalName) const {
    for (const auto& improvement : m_airfieldImprovements)
        if (improvement->m_strInternalName == internalName) return improvement.get();
    return nullptr;
}

CTechnologyDesc* CUnitset::FindTechnology(const CString& name) const {
    for (const auto& tech : m_technologies)
        if (tech->m_strName == name) return tech.get();
    return nullptr;
}

CTechTreeNode* CUnitset::FindTechTreeNode(const CString& name) const {
    for (const auto& node : m_techTreeNodes)
        if (node->m_strName == name) return node.get();
    return nullptr;
}

CString CUnitset::GetBuildingExternalName(const CString& internalName) const {
    const CBuildingDescription* building = FindBuilding(internalName);
    return building ? building->m_strExternalName : CString();
}

CString CUnitset::GetAirfieldImprovementExternalName(const CString& internalName) const {
    const CAirfieldImprovement* improvement = FindAirfieldImprovement(internalName);
    return improvement ? improvement->m_strExternalName : CString();
}

void CUnitset::AddBuildOption(std::unique_ptr<CBuildOption> option) {
    // Null leaves before an id is taken, so it uses up no number.
    if (!option) return;
    option->SetId(m_iNextBuildOptionId++);
    m_buildOptions.push_back(MakeUnitsetOwned(std::move(option)));
    // The fresh stamp makes the places that every thread remembered for this set stale.
    m_uBuildOptionsStamp = NextBuildOptionsStamp();
}

void CUnitset::AddBuilding(std::unique_ptr<CBuildingDescription> building) {
    if (building) m_buildings.push_back(MakeUnitsetOwned(std::move(building)));
}

void CUnitset::AddAirfieldImprovement(std::unique_ptr<CAirfieldImprovement> improvement) {
    if (improvement) m_airfieldImprovements.push_back(MakeUnitsetOwned(std::move(improvement)));
}

void CUnitset::AddTechnology(std::unique_ptr<CTechnologyDesc> technology) {
    if (technology) m_technologies.push_back(MakeUnitsetOwned(std::move(technology)));
}

void CUnitset::AddTechTreeNode(std::unique_ptr<CTechTreeNode> node) {
    if (node) m_techTreeNodes.push_back(MakeUnitsetOwned(std::move(node)));
}
