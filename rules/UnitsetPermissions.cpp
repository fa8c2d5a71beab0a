// The unit set's unitsubset queries and its answers to what a player may build.
#include <algorithm>

#include "core/LanguageTable.h"
#include "rules/AirfieldImprovement.h"
#include "rules/BuildOption.h"
#include "rules/BuildingDescription.h"
#include "rules/RulesContext.h"
#include "rules/TechnologyDesc.h"
#include "rules/UnitTemplateAccess.h"
#include "rules/Unitset.h"

using namespace qel::rules;

namespace {
// Decides which unitsubsets may have a technology, unit, building or airfield improvement, and
// what a given player may build. The filter getters look a record up by name and return null for
// an unknown name, which the yes-or-no queries treat as not allowed. The tests for a unit,
// building or improvement run in one order: player, unitsubset filter, initially buildable list,
// then an enabling technology the player knows. Player facts come from the global rules context,
// the rest from the set's own lists. Only GrantFreeTechnologies changes anything, and it does so
// through that context.
bool HasEntry(const std::vector<CUnitsubsetValue>& list, const CString& unitsubset, const CString& name) {
    for (const CUnitsubsetValue& entry : list)
        if (entry.m_strUnitsubset == unitsubset && entry.m_strName == name) return true;
    return false;
}

}  // namespace

// The pointer leads into the technology record itself, so it must not be kept beyond the life of
// that record.
const CUnitsubsetFilter* CUnitset::GetTechnologyFilter(const CString& name) const {
    const CTechnologyDesc* tech = FindTechnology(name);
    return tech ? &tech->m_AllowUnitsubset : nullptr;
}

const CUnitsubsetFilter* CUnitset::GetUnitTemplateFilter(const CString& internalName) const {
    return GetTemplateFilter(FindUnitTemplate(internalName));
}

const CUnitsubsetFilter* CUnitset::GetBuildingFilter(const CString& internalName) const {
    const CBuildingDescription* building = FindBuilding(internalName);
    return building ? &building->m_AllowUnitsubset : nullptr;
}

bool CUnitset::IsTechnologyAllowedForUnitsubset(const CString& unitsubset, const CString& name) const {
    const CUnitsubsetFilter* filter = GetTechnologyFilter(name);
    return filter && filter->IsAllowed(unitsubset);
}

bool CUnitset::IsUnitTemplateAllowedForUnitsubset(const CString& unitsubset, const CString& internalName) const {
    const CUnitTemplate* t = FindUnitTemplate(internalName);
    return t && IsTemplateAllowed(t, unitsubset);
}

bool CUnitset::IsBuildingAllowedForUnitsubset(const CString& unitsubset, const CString& internalName) const {
    const CUnitsubsetFilter* filter = GetBuildingFilter(internalName);
    return filter && filter->IsAllowed(unitsubset);
}

bool CUnitset::IsAirfieldImprovementAllowedForUnitsubset(const CString& unitsubset,
                                                          const CString& internalName) const {
    const CAirfieldImprovement* improvement = FindAirfieldImprovement(internalName);
    return improvement && improvement->m_AllowUnitsubset.IsAllowed(unitsubset);
}

// An unknown name gives false here and in the all-unitsubsets test, so false from both does not
// prove that the technology exists.
bool CUnitset::IsTechnologyAllowedForNoUnitsubset(const CString& name) const {
    const CUnitsubsetFilter* filter = GetTechnologyFilter(name);
    return filter && filter->CountAllowedUnitsubsets() == 0;
}

bool CUnitset::IsTechnologyAllowedForAllUnitsubsets(const CString& name) const {
    const CUnitsubsetFilter* filter = GetTechnologyFilter(name);
    return filter && filter->IsAllowedForAll();
}

// The all and none cases are settled first, so the list is built only for a mixed filter. It
// follows the order of m_unitsubsetNames. With names A, B and C and a filter listing A and C, the
// result is "A, C" for a positive filter and "All except A, C" for a negative one. An unknown
// technology gives an empty text.
CString CUnitset::GetTechnologyUnitsubsetText(const CString& name) const {
    const CUnitsubsetFilter* filter = GetTechnologyFilter(name);
    if (!filter) return CString();
    if (filter->IsAllowedForAll()) return GetLanguageText(1523, L"( All )");
    if (filter->CountAllowedUnitsubsets() == 0) return GetLanguageText(366, L"( None )");
    CString listed;
    for (const CString& unitsubset : m_unitsubsetNames) {
        if (!filter->Contains(unitsubset)) continue;
        if (!listed.IsEmpty()) listed += L", ";
        listed += unitsubset;
    }
    if (filter->m_bPos) return listed;
    return FormatString(GetLanguageText(1524, L"All except %s"), listed);
}

// Without a context or a known player nothing is restricted, even for a null option; the unit,
// building and improvement tests answer false in that case.
bool CUnitset::CanPlayerBuild(int player, const CBuildOption* option, bool ignoreUpgrades) const {
    const IRulesContext* context = qel::GetRulesContext();
    if (!context || !context->HasPlayer(player)) return true;
    if (!option) return false;
    switch (option->GetKind()) {
        case CBuildOption::kMoney:
            return true;
        case CBuildOption::kBuilding:
            return option->GetBuilding() && CanPlayerBuildBuilding(player, option->GetBuilding()->m_strInternalName);
        case CBuildOption::kUnit: {
            const CUnitTemplate* t = option->GetUnitTemplate();
            if (!t) return false;
            CString name = t->GetInternalName();
            // Only the direct upgrade counts, and it is tested without regard to its own upgrade.
            // If A upgrades to B and B to C, A stays hidden while B passes CanPlayerBuildUnit,
            // even once C has replaced B. With ignoreUpgrades set, A is offered as long as it
            // passes itself.
            CString upgrade = t->GetUpgradeTemplateName(context->GetPlayerUnitsubset(player));
            if (ignoreUpgrades || upgrade.IsEmpty()) return CanPlayerBuildUnit(player, name);
            // Once the upgrade is buildable the older unit leaves the choices.
            return CanPlayerBuildUnit(player, name) && !CanPlayerBuildUnit(player, upgrade);
        }
        default:
            return false;
    }
}

bool CUnitset::CanPlayerBuildUnit(int player, const CString& internalName) const {
    const IRulesContext* context = qel::GetRulesContext();
    if (!context || !context->HasPlayer(player)) return false;
    CString unitsubset = context->GetPlayerUnitsubset(player);
    // The filter comes before the initial list, so an entry there cannot offer a unit that the
    // player's unitsubset is refused.
    if (!IsUnitTemplateAllowedForUnitsubset(unitsubset, internalName)) return false;
    if (HasEntry(m_initialUnits, unitsubset, internalName)) return true;
    // Without a server world or a player world nothing records a technology,
    // so only the initially buildable units are offered.
    for (const auto& tech : m_technologies) {
        if (!tech->EnablesUnit(internalName)) continue;
        // When a server world exists its answer is final for each technology; the first player
        // world is asked only when there is none.
        if (context->HasServerWorld()) {
            if (context->ServerKnowsTechnology(player, tech->m_strName)) return true;
        } else if (context->FirstPlayerWorldKnowsTechnology(player, tech->m_strName)) {
            return true;
        }
    }
    return false;
}

namespace {
// Steps 4 and 5 of the building and improvement tests: an enabling technology
// known in the player's own world (human players) or to the server's proxy.
template <class Enables>
bool KnowsEnablingTechnology(const IRulesContext& context, int player,
                             const std::vector<CUnitsetOwned<CTechnologyDesc>>& technologies, Enables enables) {
    // The two sources add up: a human player whose own world knows no enabling technology still
    // falls through to the proxy test below. A player that is not human can pass only through the
    // proxy.
    if (context.IsHumanPlayer(player) && context.HasPlayerWorld(player)) {
        for (const auto& tech : technologies)
            if (enables(*tech) && context.PlayerWorldKnowsTechnology(player, tech->m_strName)) return true;
    }
    if (context.HasServerWorld() && context.HasPlayerProxy(player)) {
        for (const auto& tech : technologies)
            if (enables(*tech) && context.ProxyKnowsTechnology(player, tech->m_strName)) return true;
    }
    return false;
}
}  // namespace

bool CUnitset::CanPlayerBuildBuilding(int player, const CString& internalName) const {
    const IRulesContext* context = qel::GetRulesContext();
    if (!context || !context->HasPlayer(player)) return false;
    CString unitsubset = context->GetPlayerUnitsubset(player);
    if (!IsBuildingAllowedForUnitsubset(unitsubset, internalName)) return false;
    if (HasEntry(m_initialBuildings, unitsubset, internalName)) return true;
    // The lambda holds internalName by reference, which is sound because it is called only before
    // this return completes.
    return KnowsEnablingTechnology(*context, player, m_technologies,
                                   [&](const CTechnologyDesc& tech) { return tech.EnablesBuilding(internalName); });
}

bool CUnitset::CanPlayerBuildAirfieldImprovement(int player, const CAirfieldImprovement* improvement) const {
    if (!improvement) return false;
    const IRulesContext* context = qel::GetRulesContext();
    if (!context || !context->HasPlayer(player)) return false;
    CString unitsubset = context->GetPlayerUnitsubset(player);
    const CString& name = improvement->m_strInternalName;
    // The improvement is looked up again by its internal name, so the filter applied is that of
    // the record found under this name, not necessarily that of the object passed in.
    if (!IsAirfieldImprovementAllowedForUnitsubset(unitsubset, name)) return false;
    if (HasEntry(m_initialAirfieldImprovements, unitsubset, name)) return true;
    return KnowsEnablingTechnology(*context, player, m_technologies,
                                   [&](const CTechnologyDesc& tech) { return tech.EnablesAirfieldImprovement(name); });
}

// Unlike HasEntry, this lets an entry with an empty name stand for every template of its
// unitsubset. Neither the template's filter nor any technology is consulted.
bool CUnitset::IsInitiallyBuildableUnit(const CString& unitsubset, const CUnitTemplate* unitTemplate) const {
    if (!unitTemplate) return false;
    for (const CUnitsubsetValue& entry : m_initialUnits)
        if (entry.m_strUnitsubset == unitsubset &&
            (entry.m_strName == unitTemplate->GetInternalName() || entry.m_strName.IsEmpty()))
            return true;
    return false;
}

void CUnitset::GrantFreeTechnologies() const {
    IRulesContext* context = qel::GetRulesContext();
    if (!context) return;
    std::vector<int> players = context->GetPlayerNumbers();
    for (const CUnitsubsetValue& entry : m_freeTechnologies) {
        // Entries naming a technology the set does not hold are skipped, so the context is never
        // handed an unknown name. The player list is fetched once, and each remaining entry goes
        // to every player whose unitsubset equals the entry's.
        if (!FindTechnology(entry.m_strName)) continue;
        for (int player : players)
            if (context->GetPlayerUnitsubset(player) == entry.m_strUnitsubset) context->GiveTechnology(player, entry.m_strName);
    }
}
