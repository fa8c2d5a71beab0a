/*
 * Reads one building type from its versioned binary record and answers questions about its costs,
 * view ranges and technologies. Deserialize fills the fields in stream order and loads the picture
 * last, once the data has proved long enough. The listings of technologies and unit templates
 * search the owning unit set by internal name, and add nothing when there is no unit set. Pictures
 * come from the rules build context; without one, picture and sprite stay empty.
 */
#include "rules/BuildingDescription.h"

#include <algorithm>

#include "core/ByteStream.h"
#include "rules/RecordReading.h"
#include "rules/RulesBuildContext.h"
#include "rules/RulesMapObject.h"
#include "rules/TechnologyDesc.h"
#include "rules/UnitTemplate.h"
#include "rules/Unitset.h"

using namespace qel::rules;

namespace {
bool Holds(const std::vector<CString>& names, const CString& name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}
}  // namespace

CBuildingDescription::CBuildingDescription(CUnitset* unitset) : m_pUnitset(unitset), m_AllowUnitsubset(unitset) {}

CBuildingDescription::~CBuildingDescription() = default;


// The record carries no field names, so the order of the reads is the format. Costs, per-turn
// amounts and view ranges are appended without clearing, so this expects a newly made object.
// After false, the fields read so far keep their values.
bool CBuildingDescription::Deserialize(CByteStream& stream) {
    // The byte is taken as signed, so 0xFF becomes -1 and is read with the oldest layout.
    int version = static_cast<int8_t>(stream.GetByte());
    bool ansi = version <= 1;
    m_strInternalName = ReadText(stream, ansi);
    m_strExternalName = ReadText(stream, ansi);
    m_strShortSummary = ReadText(stream, ansi);
    if (!m_AllowUnitsubset.Deserialize(stream)) return false;
    m_iProductionCost = stream.GetInt32();
    // Up to version 4 iron is the one stored cost, as a whole number; from version 5 a counted
    // list takes its place. Both end in m_costs, so GetResourceCost(L"Iron") works for either.
    if (version <= 4) m_costs.push_back(CStringAndFloat{L"Iron", static_cast<float>(stream.GetInt32())});
    if (version >= 5 && !ReadResourceAmounts(stream, 1.0f, m_costs)) return false;
    // Version 3 stored what a building uses up as a positive amount.
    if (version == 3 && !ReadResourceAmounts(stream, -1.0f, m_perTurn)) return false;
    // From version 4 the sign is in the data: using up 2 a turn is stored as -2, where version 3
    // holds 2. Versions below 3 have no per-turn amounts.
    if (version >= 4 && !ReadResourceAmounts(stream, 1.0f, m_perTurn)) return false;
    if (version >= 7) m_strUpgradeSeries = ReadText(stream, false);
    if (version >= 8) m_iSeriesLevel = stream.GetInt32();
    m_iPositionX = stream.GetInt32();
    m_iPositionY = stream.GetInt32();
    m_fMinPop = stream.GetFloat();
    m_iMaxCopies = stream.GetInt32();
    // Older records keep the defaults, so they have no limit per nation.
    if (version >= 6) {
        m_iMaxPerNation = stream.GetInt32();
        m_bFlag = stream.GetByte() != 0;
    }
    m_fRepairGroundUnitRate = stream.GetFloat();
    m_fRepairAircraftRate = stream.GetFloat();
    m_fRepairSeaUnitRate = stream.GetFloat();
    m_fProductionBonus = stream.GetFloat();
    m_fProductionBonusTimesPopulation = stream.GetFloat();
    m_fGroundUnitProductionBonusXPopulation = stream.GetFloat();
    m_fSeaUnitProductionBonusXPopulation = stream.GetFloat();
    m_fAirUnitProductionBonusXPopulation = stream.GetFloat();
    m_fLandFoodProductionUptoDouble = stream.GetFloat();
    m_fFoodProvidedToUnitsInCity = stream.GetFloat();
    m_fOilProductionUptoDouble = stream.GetFloat();
    m_fCityOilConsumptionReduction = stream.GetFloat();
    m_fViewDefault = stream.GetFloat();
    // The second argument matches the least an entry can take: a 4-byte float plus one byte of
    // 8-bit text or two of UTF-16. A negative count means failure.
    int count = ReadCount32(stream, ansi ? 5 : 6);
    if (count < 0) return false;
    for (int i = 0; i < count; ++i) {
        CString tag = ReadText(stream, ansi);
        float range = stream.GetFloat();
        m_viewRanges.push_back(CViewRange{tag, range});
    }
    m_fRadarRange = stream.GetFloat();
    // Kept in a local until the overrun test below, so a short record never starts loading a
    // picture.
    CString imagePath = ReadText(stream, ansi);
    m_strWhiteImagePath = ReadText(stream, ansi);
    m_strDescription = BreaksToLineFeeds(ReadText(stream, ansi));
    m_bMustBeAdjacentToWater = stream.GetByte() != 0;
    if (stream.HasOverrun()) return false;
    SetImagePath(imagePath);
    return true;
}

// The sprite does not follow the new path until LoadSprite is called.
void CBuildingDescription::SetImagePath(const CString& path) {
    m_strImagePath = path;
    LoadImage(path);
}

// The old picture is dropped first, so an empty path or an absent context leaves none instead of
// an outdated one.
void CBuildingDescription::LoadImage(const CString& path) {
    m_pPicture.reset();
    if (path.IsEmpty()) return;
    if (IRulesBuildContext* context = qel::GetRulesBuildContext())
        m_pPicture = context->LoadPicture(path, path.Find(L".png") >= 0);
}

// Works from the stored path, so SetImagePath or Deserialize has to come first.
void CBuildingDescription::LoadSprite() {
    m_pSprite.reset();
    if (m_strImagePath.IsEmpty()) return;
    if (IRulesBuildContext* context = qel::GetRulesBuildContext()) m_pSprite = context->LoadSprite(m_strImagePath, 24);
}

void CBuildingDescription::ReleaseSprite() { m_pSprite.reset(); }

float CBuildingDescription::GetResourceCost(const CString& name) const { return m_costs.GetValue(name); }

float CBuildingDescription::GetResourcePerTurn(const CString& name) const {
    return m_perTurn.GetValue(name);
}

// The fraction is dropped after the sum: 100 production and 12.7 iron give 112.
int CBuildingDescription::GetTotalCost() const {
    return TruncateToInt(static_cast<float>(m_iProductionCost) + GetResourceCost(L"Iron"));
}

void CBuildingDescription::SetViewRange(const CString& tag, float range) { SetViewRangeIn(m_viewRanges, tag, range); }

float CBuildingDescription::GetViewRangeFor(const qel::IRulesMapObject& object) const {
    int kind = object.GetKind();
    if (kind == qel::kPoiKindUnit || kind == qel::kPoiKindUnitGroup) {
        // A unit inside another gets 0 before its tags are looked at, so no tag range can override
        // this.
        if (object.IsInsideUnit()) return 0.0f;
        return FindUnitViewRange(m_viewRanges, m_pUnitset, object, m_fViewDefault);
    }
    return m_fViewDefault;
}

// m_fViewDefault takes no part: with a default of 5 and tag ranges of 2 and 3 as the only entries,
// the result is 3.
float CBuildingDescription::GetMaxViewRange() const { return GetLargestViewRange(m_viewRanges, m_pUnitset); }

void CBuildingDescription::ListEnablingTechnologies(std::vector<CString>& names) const {
    if (!m_pUnitset) return;
    for (const auto& tech : m_pUnitset->GetTechnologies())
        if (tech->EnablesBuilding(m_strInternalName)) names.push_back(tech->GetName());
}

void CBuildingDescription::ListRequiredTechnologies(std::vector<CString>& names) const {
    if (!m_pUnitset) return;
    // The enabling names need a list of their own: AppendRequiredTechnologies skips names already
    // in its output, so collecting them straight into names would lose their prerequisites.
    std::vector<CString> enabling;
    ListEnablingTechnologies(enabling);
    AppendRequiredTechnologies(*m_pUnitset, enabling, names);
}

void CBuildingDescription::ListUnitTemplatesRequiring(std::vector<CUnitTemplate*>& templates) const {
    templates.clear();
    if (!m_pUnitset) return;
    for (const auto& t : m_pUnitset->GetUnitTemplates())
        if (Holds(t->GetPreReqs(), m_strInternalName)) templates.push_back(t.get());
}
