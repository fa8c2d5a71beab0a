/*
 * Reads one airfield improvement from a unit set's binary stream and then answers questions about
 * its costs, view ranges and technologies. Deserialize takes the fields in stream order, branching
 * on the record's version, and finishes by loading the picture. The technology queries search the
 * owning unit set by the internal name, so they depend on its technologies being read already.
 */
#include "rules/AirfieldImprovement.h"

#include <algorithm>

#include "core/ByteStream.h"
#include "rules/RecordReading.h"
#include "rules/RulesBuildContext.h"
#include "rules/RulesMapObject.h"
#include "rules/TechnologyDesc.h"
#include "rules/Unitset.h"

using namespace qel::rules;

CAirfieldImprovement::CAirfieldImprovement(CUnitset* unitset) : m_pUnitset(unitset), m_AllowUnitsubset(unitset) {}

CAirfieldImprovement::~CAirfieldImprovement() = default;

bool CAirfieldImprovement::Deserialize(CByteStream& stream) {
    int version = static_cast<int8_t>(stream.GetByte());
    m_strInternalName = ReadText(stream, false);
    m_strExternalName = ReadText(stream, false);
    m_strShortSummary = ReadText(stream, false);
    if (!m_AllowUnitsubset.Deserialize(stream)) return false;
    m_fProductionCost = stream.GetFloat();
    // Up to version 3 the costs are two plain integers, Money then Iron; both entries are added
    // even when they are 0. Later versions carry a named list instead.
    if (version <= 3) {
        float money = static_cast<float>(stream.GetInt32());
        float iron = static_cast<float>(stream.GetInt32());
        m_costs.push_back(CStringAndFloat{L"Money", money});
        m_costs.push_back(CStringAndFloat{L"Iron", iron});
    }
    if (version >= 4 && !ReadResourceAmounts(stream, 1.0f, m_costs)) return false;
    // Version 2 stored what an improvement uses up as a positive amount.
    if (version == 2 && !ReadResourceAmounts(stream, -1.0f, m_perTurn)) return false;
    // A version below 2 has no per-turn amounts in the stream, so m_perTurn gets nothing.
    if (version >= 3 && !ReadResourceAmounts(stream, 1.0f, m_perTurn)) return false;
    m_fRepairGroundUnitRate = stream.GetFloat();
    m_fRepairAircraftRate = stream.GetFloat();
    m_fRepairSeaUnitRate = stream.GetFloat();
    m_fViewDefault = stream.GetFloat();
    int count = ReadCount32(stream, 6);
    if (count < 0) return false;
    for (int i = 0; i < count; ++i) {
        CString tag = ReadText(stream, false);
        float range = stream.GetFloat();
        m_viewRanges.push_back(CViewRange{tag, range});
    }
    m_fRadarRange = stream.GetFloat();
    CString imagePath = ReadText(stream, false);
    m_strWhiteImagePath = ReadText(stream, false);
    m_strDescription = BreaksToLineFeeds(ReadText(stream, false));
    // Short data is noticed only here for most fields, so a false result leaves the object partly
    // filled. The image path waits in a local until now, so a short record never loads a picture.
    if (stream.HasOverrun()) return false;
    SetImagePath(imagePath);
    return true;
}

void CAirfieldImprovement::SetImagePath(const CString& path) {
    m_strImagePath = path;
    LoadImage(path);
}

void CAirfieldImprovement::LoadImage(const CString& path) {
    // The old picture goes first: with an empty path or no build context the improvement ends up
    // with none.
    m_pPicture.reset();
    if (path.IsEmpty()) return;
    if (IRulesBuildContext* context = qel::GetRulesBuildContext())
        m_pPicture = context->LoadPicture(path, path.Find(L".png") >= 0);
}

float CAirfieldImprovement::GetResourceCost(const CString& name) const { return m_costs.GetValue(name); }

float CAirfieldImprovement::GetResourcePerTurn(const CString& name) const {
    return m_perTurn.GetValue(name);
}

float CAirfieldImprovement::GetViewRangeFor(const qel::IRulesMapObject& object) const {
    if (object.GetKind() == qel::kPoiKindUnit) return FindUnitViewRange(m_viewRanges, m_pUnitset, object, m_fViewDefault);
    return m_fViewDefault;
}

float CAirfieldImprovement::GetMaxViewRange() const { return GetLargestViewRange(m_viewRanges, m_pUnitset); }

// Adds to names without clearing it; without a unit set nothing is added.
void CAirfieldImprovement::ListEnablingTechnologies(std::vector<CString>& names) const {
    if (!m_pUnitset) return;
    for (const auto& tech : m_pUnitset->GetTechnologies())
        if (tech->EnablesAirfieldImprovement(m_strInternalName)) names.push_back(tech->GetName());
}

// The enabling technologies go into a list of their own, so they are not mixed with what the
// caller's list already holds.
void CAirfieldImprovement::ListRequiredTechnologies(std::vector<CString>& names) const {
    if (!m_pUnitset) return;
    std::vector<CString> enabling;
    ListEnablingTechnologies(enabling);
    AppendRequiredTechnologies(*m_pUnitset, enabling, names);
}
