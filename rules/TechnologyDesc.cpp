/*
 * Loads a technology from its binary record and answers questions about it: what it needs, what it
 * costs with its prerequisites, what it unlocks, and whether a player may research it or knows it.
 * Links to other records are kept as names and looked up in the owning unit set when needed. Cost
 * and knowledge questions both go through GetAllPrerequisites. Player questions go to the
 * installed rules context and answer false without one. Total costs must be computed before
 * prerequisites are sorted by them.
 */
#include "rules/TechnologyDesc.h"

#include <algorithm>

#include "core/ByteStream.h"
#include "rules/AirfieldImprovement.h"
#include "rules/BuildingDescription.h"
#include "rules/RecordReading.h"
#include "rules/RulesBuildContext.h"
#include "rules/TechTreeNode.h"
#include "rules/UnitTemplate.h"
#include "rules/UnitTemplateAccess.h"
#include "rules/Unitset.h"

using namespace qel::rules;

namespace {
bool TechnologyHolds(const std::vector<CString>& names, const CString& name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}
}  // namespace

CTechnologyDesc::CTechnologyDesc(CUnitset* unitset) : m_pUnitset(unitset), m_AllowUnitsubset(unitset) {}


// Version 1 and below store 8-bit text and one name; version 2 has a separate display name;
// version 3 adds two more lists. The version byte is taken as signed, so 0xFF counts as -1 and
// follows the oldest layout.
bool CTechnologyDesc::Deserialize(CByteStream& stream) {
    int version = static_cast<int8_t>(stream.GetByte());
    bool ansi = version <= 1;
    if (ansi) {
        m_strName = ReadText(stream, true);
        m_strDisplayName = m_strName;
    } else {
        m_strName = ReadText(stream, false);
        m_strDisplayName = ReadText(stream, false);
    }
    m_iCost = stream.GetInt32();
    m_bBasicResearch = stream.GetBool();
    m_fNationalLandFoodMultiplier = std::max(0.0f, stream.GetFloat());
    m_fNationalSeaFoodMultiplier = std::max(0.0f, stream.GetFloat());
    // A false return leaves the fields read so far in place.
    if (!m_AllowUnitsubset.Deserialize(stream)) return false;
    if (!ReadNameList(stream, ansi, m_EnableUnits) || !ReadNameList(stream, ansi, m_EnableBuildings) ||
        !ReadNameList(stream, ansi, m_DisableUnits))
        return false;
    if (version >= 3) {
        if (!ReadNameList(stream, ansi, m_EnableAirfieldImprovements) || !ReadNameList(stream, ansi, m_FurtherNames))
            return false;
    }
    // The flag comes a second time in the record; this later value replaces the first and decides
    // whether a prerequisite list follows.
    m_bBasicResearch = stream.GetBool();
    if (m_bBasicResearch && !ReadNameList(stream, ansi, m_PrereqTech)) return false;
    return !stream.HasOverrun();
}

// For a tree technology this walks the parent links up to the root, so it lists all ancestors and
// not just the parent: with root A over B over C, C yields B, A. A name with no tree node yields
// an empty list.
std::vector<CString> CTechnologyDesc::GetDirectPrerequisites() const {
    if (m_bBasicResearch) return m_PrereqTech;
    std::vector<CString> ancestors;
    const CTechTreeNode* node = m_pUnitset ? m_pUnitset->FindTechTreeNode(m_strName) : nullptr;
    for (const CTechTreeNode* up = node ? node->m_pParent : nullptr; up; up = up->m_pParent)
        ancestors.push_back(up->m_strName);
    return ancestors;
}

// Depth first, each name appended before its own prerequisites. Kept off the
// call stack: a long chain in a shared unit set must not exhaust it.
void CTechnologyDesc::GetAllPrerequisites(std::vector<CString>& names) const {
    if (!m_pUnitset) return;
    struct Frame {
        std::vector<CString> direct;
        size_t next;
    };
    std::vector<Frame> stack;
    stack.push_back({GetDirectPrerequisites(), 0});
    while (!stack.empty()) {
        Frame& frame = stack.back();
        if (frame.next >= frame.direct.size()) {
            stack.pop_back();
            continue;
        }
        CString name = frame.direct[frame.next++];
        // Names already collected are skipped along with what they need, which keeps out
        // duplicates and also ends the walk when prerequisites form a loop. If a technology needs
        // A and B, and both need C, the result is A, C, B.
        if (TechnologyHolds(names, name)) continue;
        const CTechnologyDesc* tech = m_pUnitset->FindTechnology(name);
        if (!tech) continue;
        names.push_back(name);
        // The push can move the stack's storage, so the frame reference must not be used after
        // this line.
        stack.push_back({tech->GetDirectPrerequisites(), 0});
    }
}

int32_t CTechnologyDesc::GetTotalCostWithPrerequisites() const {
    // Summed in 64 bits so that costs near the 32-bit limits don't wrap before the clamp.
    int64_t total = m_iCost;
    std::vector<CString> names;
    GetAllPrerequisites(names);
    // Without a unit set the name list stays empty, so m_pUnitset is not dereferenced here.
    for (const CString& name : names)
        if (const CTechnologyDesc* tech = m_pUnitset->FindTechnology(name)) total += tech->m_iCost;
    // Costs come from outside files; keep the sum inside the stored width.
    return static_cast<int32_t>(std::clamp<int64_t>(total, INT32_MIN, INT32_MAX));
}

// Relies on m_iTotalCost being already computed for the technologies involved, and on the caller's
// list being empty or already sorted.
void CTechnologyDesc::GetPrerequisitesSortedByCost(std::vector<CTechnologyDesc*>& sorted) const {
    if (!m_pUnitset) return;
    std::vector<CString> names;
    GetAllPrerequisites(names);
    for (const CString& name : names) {
        CTechnologyDesc* tech = m_pUnitset->FindTechnology(name);
        if (!tech) continue;
        // upper_bound places a new entry after equal costs: 30, 10, 30 come out as 10, the first
        // 30, then the second.
        auto at = std::upper_bound(sorted.begin(), sorted.end(), tech,
                                   [](const CTechnologyDesc* a, const CTechnologyDesc* b) {
                                       return a->m_iTotalCost < b->m_iTotalCost;
                                   });
        sorted.insert(at, tech);
    }
}

bool CTechnologyDesc::EnablesUnit(const CString& name) const { return TechnologyHolds(m_EnableUnits, name); }
bool CTechnologyDesc::EnablesBuilding(const CString& name) const { return TechnologyHolds(m_EnableBuildings, name); }
bool CTechnologyDesc::EnablesAirfieldImprovement(const CString& name) const {
    return TechnologyHolds(m_EnableAirfieldImprovements, name);
}

bool CTechnologyDesc::EnablesAnything() const {
    return !m_EnableUnits.empty() || !m_EnableBuildings.empty() || !m_EnableAirfieldImprovements.empty();
}

bool CTechnologyDesc::HasEffects() const {
    return EnablesAnything() || m_fNationalLandFoodMultiplier > 0.0f || m_fNationalSeaFoodMultiplier > 0.0f;
}

bool CTechnologyDesc::IsRestrictedForSomeUnitsubset() const {
    if (!m_pUnitset) return false;
    for (const CString& name : m_EnableBuildings)
        if (const CBuildingDescription* b = m_pUnitset->FindBuilding(name))
            if (!b->m_AllowUnitsubset.IsAllowedForAll()) return true;
    for (const CString& name : m_EnableAirfieldImprovements)
        if (const CAirfieldImprovement* a = m_pUnitset->FindAirfieldImprovement(name))
            if (!a->m_AllowUnitsubset.IsAllowedForAll()) return true;
    for (const CString& name : m_EnableUnits)
        if (const CUnitTemplate* t = m_pUnitset->FindUnitTemplate(name))
            if (!IsTemplateAllowedForAll(t)) return true;
    return false;
}

const qel::CRulesPicture* CTechnologyDesc::GetIconImage(bool useDefault) const {
    if (m_pUnitset) {
        // A record without a picture does not end the search; the next name is tried, through
        // buildings, then units, then improvements.
        for (const CString& name : m_EnableBuildings)
            if (const CBuildingDescription* b = m_pUnitset->FindBuilding(name))
                if (const qel::CRulesPicture* picture = b->GetPicture()) return picture;
        for (const CString& name : m_EnableUnits)
            if (const CUnitTemplate* t = m_pUnitset->FindUnitTemplate(name))
                if (const qel::CRulesPicture* picture = GetTemplatePicture(t)) return picture;
        for (const CString& name : m_EnableAirfieldImprovements)
            if (const CAirfieldImprovement* a = m_pUnitset->FindAirfieldImprovement(name))
                if (const qel::CRulesPicture* picture = a->GetPicture()) return picture;
    }
    if (!useDefault) return nullptr;
    const IRulesBuildContext* context = qel::GetRulesBuildContext();
    return context ? context->GetDefaultTechnologyPicture() : nullptr;
}

void CTechnologyDesc::GetObsoletedUnitNames(std::vector<CString>& names) const {
    if (!m_pUnitset) return;
    for (const CString& enabled : m_EnableUnits) {
        for (const auto& t : m_pUnitset->GetUnitTemplates()) {
            // A template counts as obsoleted when its linked template is the enabled unit, or when
            // one of its unitsubset upgrades leads to it. It is added at most once per enabled
            // unit, though two enabled units can each add it.
            bool obsoleted = t->GetLinkedTemplateName() == enabled;
            for (size_t i = 0; !obsoleted && i < t->GetUnitsubsetUpgrades().size(); ++i)
                obsoleted = t->GetUnitsubsetUpgrades()[i].m_strTo == enabled;
            if (obsoleted) names.push_back(t->GetExternalName());
        }
    }
}

bool CTechnologyDesc::IsAllowedForPlayer(int player) const {
    const IRulesContext* context = qel::GetRulesContext();
    if (!context || !context->HasPlayer(player)) return false;
    return m_AllowUnitsubset.IsAllowed(context->GetPlayerUnitsubset(player));
}

// False can also mean that the player has no world on this machine.
bool CTechnologyDesc::IsKnownByPlayer(int player) const {
    const IRulesContext* context = qel::GetRulesContext();
    return context && context->HasPlayerWorld(player) && context->PlayerWorldKnowsTechnology(player, m_strName);
}

bool CTechnologyDesc::IsKnownByPlayerOnServer(int player) const {
    const IRulesContext* context = qel::GetRulesContext();
    return context && context->HasServerWorld() && context->HasPlayerProxy(player) &&
           context->ProxyKnowsTechnology(player, m_strName);
}

bool CTechnologyDesc::ArePrerequisitesKnown(int player) const {
    if (!IsAllowedForPlayer(player) || !m_pUnitset) return false;
    // No null check is needed: IsAllowedForPlayer returned true, which it does only with a context
    // installed.
    const IRulesContext* context = qel::GetRulesContext();
    const IRulesBuildContext* build = qel::GetRulesBuildContext();
    bool onServer = context->HasServerWorld() && context->HasPlayerProxy(player);
    // Player 0 is ruled out because GetShownWorldPlayer gives 0 when no world is shown, and the
    // two would otherwise match.
    bool shown = !onServer && build && player != 0 && build->GetShownWorldPlayer() == player;
    // With neither record at hand the answer is false, even for a technology that has no
    // prerequisites.
    if (!onServer && !shown) return false;
    std::vector<CString> names;
    GetAllPrerequisites(names);
    for (const CString& name : names) {
        if (!m_pUnitset->FindTechnology(name)) continue;
        bool known = onServer ? context->ProxyKnowsTechnology(player, name) : build->ShownWorldKnowsTechnology(name);
        if (!known) return false;
    }
    return true;
}
