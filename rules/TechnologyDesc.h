// CTechnologyDesc: one technology of a unit set: its research cost, what it
// enables, and its prerequisites, which come from its own list for basic
// research and from the technology tree otherwise.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/String.h"
#include "rules/UnitsubsetFilter.h"

class CBCXMLItem;
class CByteStream;
class CUnitset;
namespace qel {
class CRulesPicture;
}

class CTechnologyDesc {
public:
    explicit CTechnologyDesc(CUnitset* unitset);

    // Reading
    // One "TechDesc" element.
    void ReadXML(const CBCXMLItem* element);
    // One binary technology record; false on bad or short data.
    bool Deserialize(CByteStream& stream);

    // Names
    CString GetName() const { return m_strName; }
    CString GetDisplayName() const { return m_strDisplayName; }

    // Prerequisites and costs
    // Appends every prerequisite not yet in the list, nearest first.
    void GetAllPrerequisites(std::vector<CString>& names) const;
    // Own cost plus the cost of every prerequisite.
    int32_t GetTotalCostWithPrerequisites() const;
    void ComputeTotalCost() { m_iTotalCost = GetTotalCostWithPrerequisites(); }
    int32_t GetTotalCost() const { return m_iTotalCost; }
    // Prerequisite technologies in ascending total cost (ties keep their order).
    void GetPrerequisitesSortedByCost(std::vector<CTechnologyDesc*>& sorted) const;

    // Effects
    bool EnablesUnit(const CString& name) const;
    bool EnablesBuilding(const CString& name) const;
    bool EnablesAirfieldImprovement(const CString& name) const;
    bool EnablesAnything() const;
    bool HasEffects() const;
    // Some enabled record that the unit set holds is not allowed for every unitsubset.
    bool IsRestrictedForSomeUnitsubset() const;
    // Picture of the first enabled building, unit or improvement; else the default when asked.
    const qel::CRulesPicture* GetIconImage(bool useDefault) const;
    // External names of the templates that the enabled units make obsolete.
    void GetObsoletedUnitNames(std::vector<CString>& names) const;

    // Players
    bool IsAllowedForPlayer(int player) const;
    // Known in the player's world on this machine.
    bool IsKnownByPlayer(int player) const;
    // Known to the player's proxy in the server world.
    bool IsKnownByPlayerOnServer(int player) const;
    // Allowed for the player and every prerequisite known, as the server's proxy
    // records it, or else as the shown world of that player records it.
    bool ArePrerequisitesKnown(int player) const;

private:
    // The explicit list for basic research, else the tree ancestors nearest first.
    std::vector<CString> GetDirectPrerequisites() const;

public:
    int32_t m_iTotalCost = 0;                      // Cost plus the prerequisites' (after loading)
    CUnitset* m_pUnitset;                          // owner
    CUnitsubsetFilter m_AllowUnitsubset;           // who may research it
    CString m_strName;                             // Name
    CString m_strDisplayName;                      // shown name (a copy of Name)
    int32_t m_iCost = 10;                          // research points
    bool m_bBasicResearch = false;                 // prerequisites from PrereqTech, not the tree
    float m_fNationalLandFoodMultiplier = 0.0f;    // never negative
    float m_fNationalSeaFoodMultiplier = 0.0f;     // never negative
    std::vector<CString> m_EnableUnits;            // unit template internal names
    std::vector<CString> m_EnableBuildings;        // building internal names
    std::vector<CString> m_DisableUnits;           // unit template internal names
    std::vector<CString> m_EnableAirfieldImprovements;
    std::vector<CString> m_FurtherNames;           // kept from binary records; unused
    std::vector<CString> m_PrereqTech;             // explicit prerequisites (basic research)
    int32_t m_iReserved1 = 0;                      // unused
    int32_t m_iReserved2 = 0;                      // unused
};
