// CAirfieldImprovement: the building-like record that airfields build. Only
// the binary form of a unit set carries improvements.
#pragma once

#include <memory>
#include <vector>

#include "platform/String.h"
#include "rules/BuildingRecords.h"
#include "rules/UnitsetRecords.h"
#include "rules/UnitsubsetFilter.h"

class CByteStream;
class CUnitset;
namespace qel {
class CRulesPicture;
class IRulesMapObject;
}  // namespace qel

class CAirfieldImprovement {
public:
    explicit CAirfieldImprovement(CUnitset* unitset);
    ~CAirfieldImprovement();

    // One binary improvement record; false on bad or short data.
    bool Deserialize(CByteStream& stream);

    // Pictures: as for buildings (".png" keyed on white).
    void SetImagePath(const CString& path);
    void LoadImage(const CString& path);
    const qel::CRulesPicture* GetPicture() const { return m_pPicture.get(); }

    float GetResourceCost(const CString& name) const;
    float GetResourcePerTurn(const CString& name) const;
    // Units look up their tags; every other object gets the view default.
    float GetViewRangeFor(const qel::IRulesMapObject& object) const;
    float GetMaxViewRange() const;
    // Technologies whose enabled improvements hold this one, in list order.
    void ListEnablingTechnologies(std::vector<CString>& names) const;
    void ListRequiredTechnologies(std::vector<CString>& names) const;

    CUnitset* m_pUnitset;                     // owner
    CUnitsubsetFilter m_AllowUnitsubset;      // who may build it
    CString m_strInternalName;                // key of lookups
    CString m_strExternalName;
    CString m_strShortSummary;
    float m_fProductionCost = 0.0f;
    CStringAndFloatList m_costs;              // one-time costs
    CStringAndFloatList m_perTurn;            // produced (+) or used (-) each turn
    float m_fRepairGroundUnitRate = 0.0f;
    float m_fRepairAircraftRate = 0.0f;
    float m_fRepairSeaUnitRate = 0.0f;
    float m_fViewDefault = 0.0f;
    std::vector<CViewRange> m_viewRanges;
    float m_fRadarRange = 0.0f;
    CString m_strImagePath;
    CString m_strWhiteImagePath;
    CString m_strDescription;

private:
    std::shared_ptr<qel::CRulesPicture> m_pPicture;  // from the image path
};
