// CBuildingDescription: a building type that cities build, read from the tag
// text or the binary form of a unit set.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/String.h"
#include "rules/BuildingRecords.h"
#include "rules/UnitsetRecords.h"
#include "rules/UnitsubsetFilter.h"

class CBCXMLItem;
class CByteStream;
class CUnitTemplate;
class CUnitset;
namespace qel {
class CRulesPicture;
class IRulesMapObject;
}  // namespace qel

class CBuildingDescription {
public:
    explicit CBuildingDescription(CUnitset* unitset);
    ~CBuildingDescription();

    // Reading
    // One "Building" element.
    void ReadXML(const CBCXMLItem* element);
    // One binary building record; false on bad or short data.
    bool Deserialize(CByteStream& stream);

    // Pictures
    // Stores the path and loads the picture from it.
    void SetImagePath(const CString& path);
    const CString& GetImagePath() const { return m_strImagePath; }
    // ".png" pictures are keyed on white; others load without a key colour.
    void LoadImage(const CString& path);
    // The 24 x 24 sprite for lists and the map, and its release.
    void LoadSprite();
    void ReleaseSprite();
    const qel::CRulesPicture* GetPicture() const { return m_pPicture.get(); }
    const qel::CRulesPicture* GetSprite() const { return m_pSprite.get(); }

    // Costs and amounts
    float GetResourceCost(const CString& name) const;
    float GetResourcePerTurn(const CString& name) const;
    // ProductionCost plus the iron cost, truncated.
    int GetTotalCost() const;

    // View
    void SetViewRange(const CString& tag, float range);
    float GetViewRangeFor(const qel::IRulesMapObject& object) const;
    // Largest tag range of its own or of the unit set's defaults, at least 0.
    float GetMaxViewRange() const;

    // Relations to other records
    // Technologies whose enabled buildings hold this one, in list order.
    void ListEnablingTechnologies(std::vector<CString>& names) const;
    // The enabling technologies, each followed by its prerequisites, once each.
    void ListRequiredTechnologies(std::vector<CString>& names) const;
    // Empties the list, then every template that requires this building.
    void ListUnitTemplatesRequiring(std::vector<CUnitTemplate*>& templates) const;

    CUnitset* m_pUnitset;                               // owner
    CUnitsubsetFilter m_AllowUnitsubset;                // who may build it
    CString m_strInternalName;                          // key of build options and lookups
    CString m_strExternalName;                          // shown name
    CString m_strShortSummary;
    int32_t m_iProductionCost = 0;
    CStringAndFloatList m_costs;                        // one-time costs
    CStringAndFloatList m_perTurn;                      // produced (+) or used (-) each turn
    CString m_strUpgradeSeries;                         // series of buildings it belongs to
    int32_t m_iSeriesLevel = 0;                         // level in the series (0: none)
    int32_t m_iPositionX = 0;                           // where the city picture draws it
    int32_t m_iPositionY = 0;
    float m_fMinPop = 0.0f;                             // population a city needs
    int32_t m_iMaxCopies = 1;                           // per city
    float m_fRepairGroundUnitRate = 0.0f;
    float m_fRepairAircraftRate = 0.0f;
    float m_fRepairSeaUnitRate = 0.0f;
    int32_t m_iMaxPerNation = -1;                       // -1: no limit
    bool m_bFlag = false;                               // stored by binary records; unused
    float m_fProductionBonus = 0.0f;
    float m_fProductionBonusTimesPopulation = 0.0f;
    float m_fGroundUnitProductionBonusXPopulation = 0.0f;
    float m_fSeaUnitProductionBonusXPopulation = 0.0f;
    float m_fAirUnitProductionBonusXPopulation = 0.0f;
    float m_fLandFoodProductionUptoDouble = 0.0f;
    float m_fFoodProvidedToUnitsInCity = 0.0f;
    float m_fOilProductionUptoDouble = 0.0f;
    float m_fCityOilConsumptionReduction = 0.0f;
    float m_fViewDefault = 0.0f;                        // against units without a matching tag
    std::vector<CViewRange> m_viewRanges;               // against units with a tag
    float m_fRadarRange = 0.0f;
    CString m_strImagePath;
    CString m_strWhiteImagePath;                        // kept as text only
    CString m_strDescription;
    bool m_bMustBeAdjacentToWater = false;              // coastal cities only

private:
    std::shared_ptr<qel::CRulesPicture> m_pPicture;     // from ImagePath
    std::shared_ptr<qel::CRulesPicture> m_pSprite;      // 24 x 24
};
