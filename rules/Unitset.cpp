/*
 * Keeps the rules records of one game in owning lists and answers questions about them. Loaders
 * hand records over through the Add methods, which append, and the lookups walk a list from the
 * front and return pointers that the set still owns, so they must not be used after a Clear. The
 * passes at the end compare templates with each other or number them, and therefore need the
 * complete template list. View ranges, costs and experience tables are stored beside the records
 * and are reset together with them.
 */
#include "rules/Unitset.h"

#include <algorithm>
#include <limits>

#include "rules/AnalysisUnitTemplateList.h"
#include "rules/AnimationLibrary.h"
#include "rules/BuildingRecords.h"
#include "rules/CombatUnitType.h"
#include "rules/MovementUnitType.h"
#include "rules/UnitCategory.h"
#include "rules/UnitTemplate.h"

namespace {

// Id for a type added with id 0: one more than the largest present id, at
// least 1; 0 when a present id is already the largest int (no id is left).
template <class T>
int NextTypeId(const std::vector<std::unique_ptr<T>>& types) {
    // Starting from 0 keeps negative ids out of the count: an empty list or a lone -5 gives 1, and
    // ids 3 and 7 give 8.
    int largest = 0;
    for (const auto& t : types) largest = std::max(largest, t->GetId());
    // The test comes before the addition, because adding 1 to the largest int would overflow.
    // Callers read the 0 as a failure.
    return largest < std::numeric_limits<int>::max() ? largest + 1 : 0;
}

// The pointer stays valid when more records are appended, since the vector moves only its owning
// pointers and not the records.
template <class T>
T* FindByName(const std::vector<std::unique_ptr<T>>& list, const CString& name) {
    for (const auto& p : list)
        if (p->GetName() == name) return p.get();
    return nullptr;
}

template <class T>
T* FindById(const std::vector<std::unique_ptr<T>>& list, int id) {
    for (const auto& p : list)
        if (p->GetId() == id) return p.get();
    return nullptr;
}

}  // namespace

// The animation library must exist before the body runs, because Clear unloads the images and that
// empties the library.
CUnitset::CUnitset() : m_pAnimationLibrary(std::make_unique<CAnimationLibrary>()) { Clear(); }

// Clearing here fixes the order of destruction. Left to the members alone, it would be the reverse
// of their declaration, with buildings and templates not following the order that Clear needs for
// build options.
CUnitset::~CUnitset() { Clear(); }

void CUnitset::Clear() {
    // This comes first because it releases the buildings' sprites and so needs the buildings still
    // in their list.
    UnloadImages();
    // Build options and templates point at each other and at the types, so
    // the records that point go first.
    m_iNextBuildOptionId = 1;
    m_buildOptions.clear();
    // Ids start at 1 again after a clear, so an old and a new option can share one. The fresh
    // stamp is what shows that a place remembered from before no longer holds.
    m_uBuildOptionsStamp = NextBuildOptionsStamp();
    m_unitTemplates.clear();
    m_combatTypes.clear();
    m_movementTypes.clear();
    m_buildings.clear();
    m_airfieldImprovements.clear();
    m_techTreeNodes.clear();
    m_technologies.clear();
    m_analysisSets.clear();
    m_unitCategories.clear();
    m_unitsubsetNames.clear();
    m_unitImageNames.clear();
    m_unitDefaultViewRanges.clear();
    m_militia.clear();
    m_startingResources.clear();
    m_freeTechnologies.clear();
    m_freeUnits.clear();
    m_freeLandlockedUnits.clear();
    m_initialUnits.clear();
    m_initialBuildings.clear();
    m_initialAirfieldImprovements.clear();

    m_strUnitSummary.Empty();
    m_strTechSummary.Empty();
    m_strBuildingSummary.Empty();
    m_strTerrainSummary.Empty();
    m_bChecksumVerified = false;
    m_strFileUID.Empty();
    m_strTitle.Empty();
    m_strAuthor.Empty();
    m_strHeaderText4.Empty();
    m_strVersion.Empty();
    m_strAppVersion.Empty();
    m_strFullPath.Empty();
    m_strDescription.Empty();
    // The error text goes too, so a load that fails has to set its reason after clearing.
    m_strLoadError.Empty();
    // Back to the member's initial value, not 0. The current-set flag is not reset in this method
    // and so outlives a reload.
    m_fProportionValue = 0.75f;

    m_fCityViewRange = 0.0f;
    m_cityViewRanges.clear();
    m_fCityOilConsumption = 0.0f;
    m_fCityFoodConsumption = 0.0f;
    m_fCityGroundRepairRate = 0.0f;
    m_fCitySeaRepairRate = 0.0f;
    m_fCityAirRepairRate = 0.0f;
    m_fResourceViewRange = 0.0f;
    m_resourceViewRanges.clear();
    m_airfieldCosts.clear();
    m_fAirfieldViewRange = 0.0f;
    m_airfieldViewRanges.clear();
    m_airfieldPerTurn.clear();

    m_fExperiencePerTurn = 0.0f;
    m_fExperienceThresholds.fill(0.0f);
    // Multipliers go back to 1 and not to 0, so a set without experience data leaves a multiplied
    // value unchanged.
    m_fExperienceMultipliers.fill(1.0f);
    m_strExperienceNames.fill(CString());
}

// ---- Lookups ---------------------------------------------------------------

CUnitTemplate* CUnitset::FindUnitTemplate(const CString& internalName) const {
    for (const auto& t : m_unitTemplates)
        if (t->GetInternalName() == internalName) return t.get();
    return nullptr;
}

CCombatUnitType* CUnitset::FindCombatUnitType(const CString& name) const {
    return FindByName(m_combatTypes, name);
}

CMovementUnitType* CUnitset::FindMovementUnitType(const CString& name) const {
    return FindByName(m_movementTypes, name);
}

CCombatUnitType* CUnitset::FindCombatUnitTypeById(int id) const { return FindById(m_combatTypes, id); }

CMovementUnitType* CUnitset::FindMovementUnitTypeById(int id) const { return FindById(m_movementTypes, id); }

int CUnitset::GetUnitsubsetIndex(const CString& name) const {
    for (size_t i = 0; i < m_unitsubsetNames.size(); ++i)
        if (m_unitsubsetNames[i] == name) return static_cast<int>(i) + 1;
    return 0;
}

CString CUnitset::GetUnitTemplateExternalName(const CString& internalName) const {
    const CUnitTemplate* t = FindUnitTemplate(internalName);
    return t ? t->GetExternalName() : CString();
}

void CUnitset::FindTemplatesWithTag(const CString& tag, std::vector<CUnitTemplate*>& out) const {
    for (const auto& t : m_unitTemplates)
        if (t->HasTag(tag)) out.push_back(t.get());
}

int32_t CUnitset::GetStartingResource(const CString& unitsubset, const CString& good) const {
    for (const CUnitsubsetStringLongValue& v : m_startingResources)
        if (v.m_strUnitsubset == unitsubset && v.m_strName == good) return v.m_iValue;
    // A stored 0 is a real answer, so callers must test for -1 to learn that no entry exists.
    return -1;
}

float CUnitset::GetAirfieldCost(const CString& good) const { return m_airfieldCosts.GetValue(good); }

float CUnitset::GetAirfieldAmountPerTurn(const CString& good) const { return m_airfieldPerTurn.GetValue(good); }

CUnitCategory* CUnitset::FindUnitCategory(const CString& name) const {
    for (const auto& c : m_unitCategories)
        if (c->m_strName == name) return c.get();
    return nullptr;
}

CAnalysisUnitTemplateList* CUnitset::FindAnalysisSet(const CString& name) const {
    for (const auto& a : m_analysisSets)
        if (a->m_strName == name) return a.get();
    return nullptr;
}

// ---- Experience levels -------------------------------------------------------

bool CUnitset::HasExperienceLevels() const {
    // The first threshold is left out because GetExperienceLevel does not look at it either; level
    // 0 is simply what lies below the second.
    return m_fExperienceThresholds[1] > 0.0f || m_fExperienceThresholds[2] > 0.0f ||
           m_fExperienceThresholds[3] > 0.0f;
}

int CUnitset::GetExperienceLevel(float experience) const {
    // The tests expect thresholds in ascending order. With 10, 20 and 40 for levels 1 to 3, an
    // experience of 25 gives 2 and exactly 40 gives 3. When all are 0, an experience of 0 already
    // gives 3, so HasExperienceLevels is the way to learn whether levels are in use.
    if (experience < m_fExperienceThresholds[1]) return 0;
    if (experience < m_fExperienceThresholds[2]) return 1;
    if (experience < m_fExperienceThresholds[3]) return 2;
    return 3;
}

float CUnitset::GetExperienceMultiplier(float experience) const {
    return m_fExperienceMultipliers[static_cast<size_t>(std::clamp(GetExperienceLevel(experience), 0, 3))];
}

// Callers pass 0..3; anything else answers the neutral values rather than
// reading outside the table.
float CUnitset::GetExperienceMultiplierByLevel(int level) const {
    return level >= 0 && level < 4 ? m_fExperienceMultipliers[static_cast<size_t>(level)] : 1.0f;
}

CString CUnitset::GetExperienceLevelName(int level) const {
    return level >= 0 && level < 4 ? m_strExperienceNames[static_cast<size_t>(level)] : CString();
}

float CUnitset::GetExperienceThreshold(int level) const {
    return level >= 0 && level < 4 ? m_fExperienceThresholds[static_cast<size_t>(level)] : 0.0f;
}

// ---- Markup ------------------------------------------------------------------

CString CUnitset::ToMarkup(const CString& text) {
    CString out = text;
    // Angle brackets are escaped before any tag is inserted; in the other order the new tags would
    // be escaped as well. "[b]a<c[/b]" becomes "<b>a&lt;c</b>".
    out.Replace(L"<", L"&lt;");
    out.Replace(L">", L"&gt;");
    out.Replace(L"\n", L"<br>");
    out.Replace(L"[b]", L"<b>");
    out.Replace(L"[/b]", L"</b>");
    out.Replace(L"[u]", L"<u>");
    out.Replace(L"[/u]", L"</u>");
    return out;
}

// ---- Building up -------------------------------------------------------------

bool CUnitset::AddCombatUnitType(std::unique_ptr<CCombatUnitType> type) {
    if (!type) return false;
    // An id other than 0 is kept without comparing it to those present. If two types share one,
    // the lookup by id returns the one added first.
    if (type->GetId() == 0) {
        const int id = NextTypeId(m_combatTypes);
        if (id == 0) return false;
        type->SetId(id);
    }
    m_combatTypes.push_back(std::move(type));
    return true;
}

bool CUnitset::AddMovementUnitType(std::unique_ptr<CMovementUnitType> type) {
    if (!type) return false;
    if (type->GetId() == 0) {
        // Movement types are numbered on their own, so a movement type and a combat type can have
        // the same id.
        const int id = NextTypeId(m_movementTypes);
        if (id == 0) return false;
        type->SetId(id);
    }
    m_movementTypes.push_back(std::move(type));
    return true;
}

void CUnitset::AddUnitTemplate(std::unique_ptr<CUnitTemplate> unitTemplate) {
    // A null pointer is ignored without a report, as in the two methods below.
    if (unitTemplate) m_unitTemplates.push_back(std::move(unitTemplate));
}

void CUnitset::AddUnitCategory(std::unique_ptr<CUnitCategory> category) {
    if (category) m_unitCategories.push_back(std::move(category));
}

void CUnitset::AddAnalysisSet(std::unique_ptr<CAnalysisUnitTemplateList> set) {
    if (set) m_analysisSets.push_back(std::move(set));
}

void CUnitset::SetUnitDefaultViewRange(const CString& tag, float range) {
    SetViewRangeIn(m_unitDefaultViewRanges, tag, range);
}

void CUnitset::SetCityViewRange(const CString& tag, float range) { SetViewRangeIn(m_cityViewRanges, tag, range); }

void CUnitset::SetResourceViewRange(const CString& tag, float range) {
    SetViewRangeIn(m_resourceViewRanges, tag, range);
}

void CUnitset::SetAirfieldViewRange(const CString& tag, float range) {
    SetViewRangeIn(m_airfieldViewRanges, tag, range);
}

void CUnitset::SetAirfieldCost(const CString& good, float amount) {
    m_airfieldCosts.SetValue(good, amount < 0.0f ? 0.0f : amount);
}

void CUnitset::SetProportionValue(float value) { m_fProportionValue = std::clamp(value, 0.0f, 1.0f); }

// ---- After-load passes -------------------------------------------------------

void CUnitset::NumberUnitTemplates() {
    // The numbers reflect the list at this moment, so a template added later has none from here
    // until the pass runs again.
    for (size_t i = 0; i < m_unitTemplates.size(); ++i)
        m_unitTemplates[i]->m_iListNumber = static_cast<int32_t>(i) + 1;
}

// Works in two passes, because the overall mean is known only after each water template has its
// own. With two templates, both water, and range sums of 20 and 4, their means are 10 and 2, the
// overall mean is 24 / 4 = 6 and the limit is 3, so only the second is marked.
void CUnitset::MarkHardToSeeWaterUnits() {
    double total = 0.0;
    long long pairs = 0;
    for (const auto& target : m_unitTemplates) {
        if (!target->IsWaterUnit()) continue;
        double sum = 0.0;
        // Every template counts as a spotter, including the target itself and those that see it at
        // range 0, which pull the mean down.
        for (const auto& spotter : m_unitTemplates) sum += spotter->GetViewRangeFor(target.get());
        target->m_fMeanSpotRange = static_cast<float>(sum / static_cast<double>(m_unitTemplates.size()));
        total += sum;
        pairs += static_cast<long long>(m_unitTemplates.size());
    }
    // No water template means no pairs, and leaving here avoids a division by zero.
    if (pairs == 0) return;
    // The comparison below is strict, so a template exactly at half the mean is not marked. The
    // pass only ever sets the flag and does not clear an earlier mark.
    const double halfMean = total / static_cast<double>(pairs) / 2.0;
    for (const auto& target : m_unitTemplates)
        if (target->IsWaterUnit() && target->m_fMeanSpotRange < halfMean) target->m_bHardToSpot = true;
}

// Has to run once all templates are in the list, since a link to a template not yet added would be
// taken for a broken one and cleared.
void CUnitset::ValidateUpgradeLinks() {
    for (const auto& t : m_unitTemplates) {
        const CString& linked = t->GetLinkedTemplateName();
        // The name may refer to text inside the template, so it is checked before the setter runs
        // and not used afterwards.
        if (linked == t->GetInternalName() || !FindUnitTemplate(linked)) t->SetLinkedTemplateName(CString());
        // Removing one unitsubset's entries drops all of them at once, so the
        // walk decides on a copy and skips unitsubsets already condemned.
        std::vector<CString> condemned;
        // One bad link is enough to condemn a unitsubset. If it has one upgrade to a known
        // template and one to an unknown name, both go, whichever comes first.
        for (const CUnitsubsetUpgradeTo& up : t->GetUnitsubsetUpgrades()) {
            if (std::find(condemned.begin(), condemned.end(), up.m_strUnitsubset) != condemned.end()) continue;
            if (up.m_strTo == t->GetInternalName() || !FindUnitTemplate(up.m_strTo))
                condemned.push_back(up.m_strUnitsubset);
        }
        // Removal waits until the walk is over, because changing the list during the loop would
        // invalidate its iterators.
        for (const CString& unitsubset : condemned) t->RemoveUnitsubsetUpgrade(unitsubset);
    }
}
