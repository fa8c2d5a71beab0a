/*
 * Prepares the map knowledge that computer players share: regions, national summaries, pathways
 * and ownership. Invalidate marks it stale, and RebuildDataIfNeeded then runs the steps in a fixed
 * order, because region ownership works on the objects filed shortly before, and multi-region
 * ownership on the owners just chosen for the AI regions. The regions are kept between rebuilds,
 * while filed objects and pathways are made anew. Player numbers index the result arrays directly,
 * with 0 meaning unowned. CAIGeography answers lookups from this data.
 */
#include "ai/AICommonData.h"

#include <algorithm>

#include "ai/AIGeo.h"
#include "ai/AIQuickCombat.h"
#include "core/Log.h"
#include "core/ParallelFor.h"
#include "core/Stopwatch.h"
#include "objects/PoiObject.h"
#include "rules/BuildCity.h"
#include "rules/PoiRulesView.h"
#include "rules/UnitTemplate.h"
#include "rules/Unitset.h"
#include "world/NationalAccounting.h"
#include "world/Player.h"
#include "world/WorldBuildDesc.h"
#include "world/WorldDesc.h"

namespace {

// Does not own the object. It points to the instance constructed last.
CAICommonData* g_pCommonData = nullptr;

// The summaries and the filing step use this same filter, so both see the same set of objects.
bool IsFiledKind(int kind) {
    return kind == enumPoiCity || kind == enumPoiAirfield || kind == enumPoiResourceSource || kind == enumPoiUnit;
}

// The facts and ranges of a live map object.
CAIRegionObject DescribeObject(IWorldPoi& poi) {
    CAIRegionObject o;
    // Null for a map object that is not a CPoiObject; its ranges, hit points and mobility then
    // keep their defaults.
    o.m_pObject = dynamic_cast<CPoiObject*>(&poi);
    const int kind = poi.GetKind();
    o.m_Facts.m_iKind = kind == enumPoiCity             ? CAIObjectFacts::kCity
                        : kind == enumPoiResourceSource ? CAIObjectFacts::kResource
                        : kind == enumPoiUnit           ? CAIObjectFacts::kUnit
                                                        : CAIObjectFacts::kOther;
    // Airfields have no fact kind of their own and pass as kOther, so this flag is what tells them
    // apart.
    o.m_bAirfield = kind == enumPoiAirfield;
    // Negative owners become 0, so the tests for unowned objects can compare with 0.
    o.m_Facts.m_iOwner = std::max(poi.GetOwner(), 0);
    o.m_Facts.m_bRemoved = poi.IsRemoved();
    poi.GetPosition(o.m_Facts.m_fX, o.m_Facts.m_fY);
    if (const auto* city = dynamic_cast<const qel::IBuildCity*>(&poi); city && kind == enumPoiCity)
        o.m_Facts.m_fProduction = city->GetProduction(false, false);
    if (kind == enumPoiResourceSource) {
        if (const auto* site = dynamic_cast<const IEconomicPoi*>(&poi)) o.m_Facts.m_strResource = site->GetResourceName();
        // A resource site's amount goes into the production field, which lets the totals treat
        // cities and sites alike.
        if (o.m_pObject) o.m_Facts.m_fProduction = o.m_pObject->GetResourceAmount();
    }
    if (const auto* view = dynamic_cast<const IPoiRulesView*>(&poi); view && kind == enumPoiUnit)
        o.m_Facts.m_pType = view->GetRulesUnitTemplate();
    if (CPoiObject* object = o.m_pObject) {
        o.m_fView = object->GetViewRange();
        o.m_fAttackRange = object->GetLongestAttackRange();
        o.m_fHitPoints = static_cast<float>(object->GetHitPoints());
        o.m_bMobile = object->IsMobileKind();
    }
    // The type is set for units alone, so other kinds keep the default movement and combat values.
    if (const CUnitTemplate* type = o.m_Facts.m_pType) {
        o.m_fMovementRate = type->GetMovementRates().GetRateFactor();
        o.m_bMovementLimit = type->m_bHasMovementLimit;
        o.m_fReturnHome = type->GetReturnHomeRange();
        o.m_fCombatValue = type->GetQuickCombatValue();
    }
    return o;
}

// Times a scope: the constructor starts the watch and the destructor writes the seconds. It
// assigns instead of adding, so a slot should be used by one scope per rebuild.
class CWatch {
public:
    CWatch(double& seconds) : m_dSeconds(seconds) { m_Watch.Start(); }
    ~CWatch() {
        m_Watch.Stop();
        m_dSeconds = m_Watch.GetSeconds();
    }

private:
    double& m_dSeconds;
    CStopwatch m_Watch;
};

}  // namespace

CAICommonData::CAICommonData(CWorldDesc* world) : m_pWorld(world) { g_pCommonData = this; }

CAICommonData::~CAICommonData() {
    // An instance that has been replaced by a newer one must not clear the newer one's pointer.
    if (g_pCommonData == this) g_pCommonData = nullptr;
}

CAICommonData* CAICommonData::GetGlobal() { return g_pCommonData; }

// Leaves the regions alone, so the next rebuild reuses them.
void CAICommonData::Invalidate() {
    m_bRebuildNeeded = true;
    m_bValid = false;
}

int CAICommonData::GetPlayerCount() const {
    const CWorldBuildDesc* settings = m_pWorld ? m_pWorld->GetSettings() : nullptr;
    // Clamped to 0..10, and 0 without settings, which makes the loops over players do nothing.
    return settings ? std::clamp(settings->m_iPlayerCount, 0, 10) : 0;
}

// Eliminated or resigned computer players do not count, so a game left with humans skips the
// costly steps.
bool CAICommonData::HasComputerPlayerInGame() const {
    const CWorldBuildDesc* settings = m_pWorld ? m_pWorld->GetSettings() : nullptr;
    if (!settings) return false;
    return std::any_of(settings->m_Players.begin(), settings->m_Players.end(), [](const auto& p) {
        return p && !p->IsHuman() && !p->IsEliminatedOrResigned();
    });
}

void CAICommonData::RebuildDataIfNeeded(const std::function<void(int)>& pause) {
    if (!m_bRebuildNeeded) return;
    // The callback runs before the work starts, and not at all when the data is current.
    if (pause) pause(1000);
    RebuildData();
}

void CAICommonData::RebuildData() {
    // Cleared first, so that the early return below also counts as a finished rebuild.
    m_bRebuildNeeded = false;
    m_CachedMaps.ClearCachedMaps();
    if (!m_pWorld || !HasComputerPlayerInGame()) {
        // Nothing to plan for; still valid, so that no one waits for it.
        m_bValid = true;
        return;
    }
    m_bRebuilding = true;
    // Steps skipped in this rebuild, such as region generation, are then logged as 0 instead of
    // with an old time.
    for (double& s : m_dSeconds) s = 0.0;
    {
        CWatch total(m_dSeconds[kTotal]);
        // Done while there are no regions yet. The multi-regions are grouped from the AI regions
        // and so must come second.
        if (!m_AIRegions.HasRegions()) {
            {
                CWatch w(m_dSeconds[kGenerateAIRegions]);
                m_AIRegions.GenerateAIRegions(*m_pWorld);
            }
            CWatch w(m_dSeconds[kGenerateMultiRegions]);
            m_MultiRegions.GenerateMultiRegions(m_AIRegions);
            if (m_AIRegions.HasRegions()) SetPathRegionMap(&m_AIRegions);
            ++m_iGenerations;
        }
        {
            CWatch w(m_dSeconds[kCapabilities]);
            CalculateUnitCombatCapabilities(m_pWorld->GetCurrentTurn());
        }
        {
            CWatch w(m_dSeconds[kSummaries]);
            CalculateNationalSummaries();
        }
        {
            CWatch w(m_dSeconds[kFiling]);
            // Must precede region ownership, which picks its players from m_Objects and starts its
            // searches from their cities and sites.
            AddObjectIdsToAIRegionsAndMultiRegions();
        }
        {
            CWatch w(m_dSeconds[kPathways]);
            CalculateNationwidePathways();
        }
        CWatch w(m_dSeconds[kOwnership]);
        CalculateAIRegionOwnership();
        // Reads the owner and margin that the line above has just set on the AI regions.
        CalculateMultiRegionOwnership(m_MultiRegions);
        // The plans of a turn search the AI regions side by side: their
        // edges' centre distances are measured here, so searches only read them.
        m_AIRegions.GetSearch().MeasureCentreDistances();
    }
    // The order must match the watch indices, because the loop below pairs names and times by
    // position.
    static const wchar_t* const kNames[kWatches] = {
        L"WatchGenerateAIRegions", L"WatchGenerateMultiRegions", L"WatchCalculateUnitCombatCapabilities",
        L"WatchCalculateNationalSummaries", L"WatchAddObjectIdsToAIRegionsAndMultiRegions",
        L"WatchCalculateNationwidePathways", L"WatchCalculateAIRegionOwnership", L"WatchTotal"};
    for (int i = 0; i < kWatches; ++i) DebugLog(FormatString(L"  %ls = %0.2f Seconds", kNames[i], m_dSeconds[i]));
    ++m_iRebuilds;
    m_bRebuilding = false;
    m_bValid = true;
}

// Steps

void CAICommonData::CalculateUnitCombatCapabilities(int turn) {
    // Runs once per turn, however many rebuilds there are. A type that first appears later in the
    // same turn is rated on the next one.
    if (turn == m_iLastCapabilityTurn) return;
    m_iLastCapabilityTurn = turn;
    std::vector<const CUnitTemplate*> types;
    auto add = [&](const CUnitTemplate* t) {
        if (t && std::find(types.begin(), types.end(), t) == types.end()) types.push_back(t);
    };
    CUnitset* unitset = nullptr;
    for (IWorldPoi* poi : m_pWorld->GetAllObjects())
        if (const auto* view = dynamic_cast<const IPoiRulesView*>(poi); view && poi->GetKind() == enumPoiUnit) {
            const CUnitTemplate* t = view->GetRulesUnitTemplate();
            add(t);
            // The first unit that has a unitset supplies the rules. With no such unit, buildable
            // types are not added.
            if (t && !unitset) unitset = t->GetUnitset();
        }
    if (unitset)
        for (const auto& t : unitset->GetUnitTemplates())
            for (int p = 1; p <= GetPlayerCount(); ++p)
                if (unitset->CanPlayerBuildUnit(p, t->GetInternalName())) {
                    add(t.get());
                    // One player able to build the type is enough.
                    break;
                }
    // Each type is rated against the whole list, so the list has to be complete before this loop.
    for (const CUnitTemplate* t : types)
        if (CAIQuickCombatData* data = CAIQuickCombatData::Of(t)) {
            data->CalculateAverageViewRangeAgainst(types);
            data->CalculateQuality(types);
        }
}

void CAICommonData::CalculateNationalSummaries() {
    // These are running sums and must start from zero at each rebuild. An unowned city of 10 and
    // an owned site of 5 give an asset value of 15, of which 10 is unowned.
    m_fWorldCityProduction = m_fWorldAssetValue = m_fUnownedAssetValue = m_fWorldResourceProduction = 0.0f;
    std::vector<CAIObjectFacts> facts;
    for (IWorldPoi* poi : m_pWorld->GetAllObjects()) {
        if (!IsFiledKind(poi->GetKind()) || poi->IsRemoved()) continue;
        CAIRegionObject o = DescribeObject(*poi);
        const float production = o.m_Facts.m_fProduction;
        if (o.IsCity()) {
            m_fWorldCityProduction += production;
            m_fWorldAssetValue += production;
            if (o.GetOwner() == 0) m_fUnownedAssetValue += production;
        } else if (o.IsResource()) {
            m_fWorldResourceProduction += production;
            m_fWorldAssetValue += production;
            if (o.GetOwner() == 0) m_fUnownedAssetValue += production;
        }
        facts.push_back(o.m_Facts);
    }
    const int n = GetPlayerCount();
    // One slot more than there are players, so that player p sits at index p. Slot 0 stays null.
    if (m_Summaries.size() != static_cast<size_t>(n) + 1) m_Summaries.resize(static_cast<size_t>(n) + 1);
    const CWorldBuildDesc* settings = m_pWorld->GetSettings();
    for (int p = 1; p <= n; ++p) {
        if (!m_Summaries[p]) m_Summaries[p] = std::make_unique<CAINationalSummary>();
        m_Summaries[p]->Calculate(p, facts);
        // The callback uses settings without a null test. That holds because the player count is 0
        // without settings, and the loop is then not entered.
        m_Summaries[p]->CalculateAccessibility(p, n, facts, [settings](float x1, float y1, float x2, float y2) {
            return settings->GetDistance(x1, y1, x2, y2);
        });
    }
}

void CAICommonData::AddObjectIdsToAIRegionsAndMultiRegions() {
    // Both maps are emptied before m_Objects is, so that no region still lists objects which are
    // about to be destroyed.
    for (CGenericRegion* r : m_AIRegions.GetRegions()) r->Clear();
    for (CGenericRegion* r : m_MultiRegions.GetRegions()) r->Clear();
    m_Objects.clear();
    for (IWorldPoi* poi : m_pWorld->GetAllObjects())
        if (IsFiledKind(poi->GetKind()) && !poi->IsRemoved()) m_Objects.push_back(DescribeObject(*poi));
    std::vector<const CAIRegionObject*> filed;
    filed.reserve(m_Objects.size());
    // m_Objects must not grow from here on: filed holds the addresses of its elements, and a
    // reallocation would leave them dangling.
    for (const CAIRegionObject& o : m_Objects) {
        filed.push_back(&o);
        // An object outside the regions is filed in none of them but remains in the full list.
        if (CGenericRegion* r = m_AIRegions.GetRegionAt(o.m_Facts.m_fX, o.m_Facts.m_fY)) r->AddObject(o);
        if (CGenericRegion* m = m_MultiRegions.GetRegionAt(o.m_Facts.m_fX, o.m_Facts.m_fY)) m->AddObject(o);
    }
    // Gets a copy; the list is moved away in the next call, so the two cannot be swapped as they
    // stand.
    m_AIRegions.SetFiledObjects(filed);
    m_MultiRegions.SetFiledObjects(std::move(filed));
}

void CAICommonData::CalculateNationwidePathways() {
    m_MultiRegions.ClearTurnCaches();
    const int n = GetPlayerCount();
    m_Pathways.clear();
    m_Pathways.resize(static_cast<size_t>(n) + 1);
    const CWorldBuildDesc* settings = m_pWorld->GetSettings();
    std::vector<int> live;
    for (int p = 1; p <= n; ++p) {
        // Created for players out of the game too. Their pathways are not calculated, so readers
        // have to check for content as well as for null.
        m_Pathways[p] = std::make_unique<CMultiRegionNationwidePathways>(p, &m_MultiRegions);
        const CPlayer* player = settings ? settings->FindPlayer(p) : nullptr;
        if (player && !player->IsEliminatedOrResigned() && CountObjectsOf(p) >= 1 && CountCitiesOf(p) >= 1)
            live.push_back(p);
    }
    if (live.empty()) return;
    // Each player's searches only read the multi-regions and write his own
    // sets, so the players are worked out side by side, each piece with a
    // search of its own; the sets are the same on any number of threads.
    m_MultiRegions.GetSearch().MeasureCentreDistances();
    qel::ParallelFor(live.size(), 1, [&](size_t first, size_t end) {
        CRegionPathwaySearch search(&m_MultiRegions);
        for (size_t i = first; i < end; ++i) m_Pathways[static_cast<size_t>(live[i])]->Calculate(search);
    });
}

// Falls evenly from 1 at cost 0 to 0 at 350: cost 175 gives 0.5, or 0.25 for player 0, whose
// influence is halved. The negated test also sends a cost that is not a number to 0.
float CAICommonData::InfluenceOfCost(float cost, int player) {
    if (!(cost < 350.0f)) return 0.0f;
    const float v = (350.0f - cost) / 350.0f;
    return player == 0 ? v / 2.0f : v;
}

void CAICommonData::ChooseRegionOwner(CGenericRegion& region) {
    const std::vector<float>& influence = region.m_OwnershipInfluence;
    int owner = 0;
    // The strict comparison gives ties to the lower player number, and a region nobody reaches to
    // player 0.
    for (size_t i = 1; i < influence.size(); ++i)
        if (influence[i] > influence[owner]) owner = static_cast<int>(i);
    float second = 0.0f;
    for (size_t i = 0; i < influence.size(); ++i)
        if (static_cast<int>(i) != owner) second = std::max(second, influence[i]);
    const float highest = influence.empty() ? 0.0f : influence[owner];
    region.m_iOwnerPlayer = owner;
    // The mean of the highest influence and its lead over the runner-up. Influences of 0.8 and 0.4
    // give (0.8 + 0.4) / 2 = 0.6; without a rival the margin equals the highest, and in a tie it
    // is half of it.
    region.m_fOwnerMargin = (highest + (highest - second)) / 2.0f;
}

void CAICommonData::CalculateAIRegionOwnership() {
    // Regions that a search does not reach are skipped later, so their zero has to be set here.
    for (CGenericRegion* r : m_AIRegions.GetRegions())
        std::fill(r->m_OwnershipInfluence.begin(), r->m_OwnershipInfluence.end(), 0.0f);
    const int n = GetPlayerCount();
    std::vector<int> players;
    // Starts at 0 so that unowned cities and sites exert influence too. Players with neither a
    // city nor a site need no search.
    for (int i = 0; i <= n; ++i)
        if (std::any_of(m_Objects.begin(), m_Objects.end(), [i](const CAIRegionObject& o) {
                return o.GetOwner() == i && (o.IsCity() || o.IsResource());
            }))
            players.push_back(i);
    // Each player's search only reads the regions and writes his own entry
    // of their influences: the players are searched side by side, each piece
    // with a search of its own, and the regions' costs read off the search.
    m_AIRegions.GetSearch().MeasureCentreDistances();
    qel::ParallelFor(players.size(), 1, [&](size_t first, size_t end) {
        CRegionPathwaySearch search(&m_AIRegions);
        for (size_t k = first; k < end; ++k) {
            const int i = players[k];
            // The search is reused for the players of one piece, so it has to be reset before the
            // next player's settings and starts go in.
            search.Reset();
            search.SetTransitionPenalty(60.0f);
            search.ApplyNoThreatPreset(i);
            search.AddStartsWithCitiesAndSitesOf(i);
            search.SearchRegions(i, true);
            for (CGenericRegion* r : m_AIRegions.GetRegions()) {
                const float cost = search.GetReachedCost(*r);
                // Skips unreached regions and those whose influence list has no entry for this
                // player.
                if (cost == CRegionPathwaySearch::kNone || static_cast<size_t>(i) >= r->m_OwnershipInfluence.size())
                    continue;
                r->m_OwnershipInfluence[i] = InfluenceOfCost(cost, i);
            }
        }
    });
    // Waits for the parallel part to finish, because choosing an owner compares the entries of all
    // players.
    for (CGenericRegion* r : m_AIRegions.GetRegions()) ChooseRegionOwner(*r);
}

// Averages the owner margins of the member regions, together with those of multi-regions nearby at
// a reduced weight. Indices start at 1.
void CAICommonData::CalculateMultiRegionOwnership(CMultiRegionManager& manager) {
    const int count = manager.GetCount();
    for (int i = 1; i <= count; ++i) {
        CMultiRegion* m = manager.GetMultiRegion(i);
        if (!m) continue;
        float v[CMultiRegion::kOwnershipSlots] = {};
        float w = 0.0f;
        auto addOwner = [&](const CAIRegion* r, float f) {
            if (r->m_iOwnerPlayer >= 0 && r->m_iOwnerPlayer < CMultiRegion::kOwnershipSlots)
                v[r->m_iOwnerPlayer] += f * r->m_fOwnerMargin;
            // The weight counts even when the owner has no slot, so such regions dilute the shares
            // of the others.
            w += f;
        };
        for (const CAIRegion* r : m->m_Members) addOwner(r, 1.0f);
        for (int j = 1; j <= count; ++j) {
            const CMultiRegion* other = manager.GetMultiRegion(j);
            if (!other || j == i) continue;
            const float d = manager.GetDistance(m->m_fX, m->m_fY, other->m_fX, other->m_fY);
            if (!(d < 400.0f)) continue;
            // A neighbour at distance 100 counts with 0.8. The weight nears 0.2 towards 400 and
            // drops to nothing from there on.
            const float f = (500.0f - d) / 500.0f;
            for (const CAIRegion* r : other->m_Members) addOwner(r, f);
        }
        if (w > 0.0f) {
            // Must be divided before the loop, which subtracts half of the averaged value. With
            // 0.4 unowned, a player at 0.5 ends at 0.5 - 0.2 = 0.3; results below 0 become 0.
            v[0] /= w;
            for (int p = 1; p < CMultiRegion::kOwnershipSlots; ++p) v[p] = std::max(0.0f, v[p] / w - v[0] / 2.0f);
        }
        std::copy(std::begin(v), std::end(v), m->m_fOwnership);
    }
}

// Accessors

const CAINationalSummary* CAICommonData::GetNationalSummary(int player) const {
    // Null for player 0 and for numbers past the end.
    return player >= 1 && static_cast<size_t>(player) < m_Summaries.size() ? m_Summaries[player].get() : nullptr;
}

const CMultiRegionNationwidePathways* CAICommonData::GetNationalData(int player) const {
    return player >= 1 && static_cast<size_t>(player) < m_Pathways.size() ? m_Pathways[player].get() : nullptr;
}

// Includes the null entry of slot 0, so that positions still equal player numbers. Users must
// expect null entries.
std::vector<const CMultiRegionNationwidePathways*> CAICommonData::GetAllNationalData() const {
    std::vector<const CMultiRegionNationwidePathways*> all;
    for (const auto& p : m_Pathways) all.push_back(p.get());
    return all;
}

// Counts objects of every kind, unlike the filed list, which holds four kinds.
int CAICommonData::CountObjectsOf(int player) const {
    if (!m_pWorld) return 0;
    int n = 0;
    for (IWorldPoi* poi : m_pWorld->GetAllObjects())
        if (poi->GetOwner() == player && !poi->IsRemoved()) ++n;
    return n;
}

int CAICommonData::CountCitiesOf(int player) const {
    if (!m_pWorld) return 0;
    int n = 0;
    for (IWorldPoi* poi : m_pWorld->GetAllObjects())
        if (poi->GetKind() == enumPoiCity && poi->GetOwner() == player && !poi->IsRemoved()) ++n;
    return n;
}

// A brain's geography

CAIGeography::CAIGeography(CAICommonData& data, int player)
    : m_Data(data), m_iPlayer(player) {}

// The pointers belong to the world and are valid no longer than its geo list.
std::vector<const CGeo*> CAIGeography::GetGeos() const {
    std::vector<const CGeo*> geos;
    if (const CWorldDesc* world = m_Data.GetWorld())
        for (const auto& g : world->GetGeoList()) geos.push_back(g.get());
    return geos;
}

int CAIGeography::GetMultiRegionCount() const { return m_Data.GetMultiRegionManager().GetCount(); }

// A multi-region takes the geo of its centre region; 0 means that the index or the centre is
// missing.
int CAIGeography::GetMultiRegionGeoId(int index) const {
    const CMultiRegion* m = m_Data.GetMultiRegionManager().GetMultiRegion(index);
    return m && m->GetCentreRegion() ? m->GetCentreRegion()->m_iGeoId : 0;
}

void CAIGeography::AddMultiRegionToGeo(CAIGeo& geo, int index) {
    // The leading :: is needed to reach the free function, since the member of the same name hides
    // it.
    if (const CMultiRegion* m = m_Data.GetMultiRegionManager().GetMultiRegion(index))
        ::AddMultiRegionToGeo(geo, *m, m_Data.GetAllNationalData());
}

// Returns false and leaves out untouched when the player has no pathways or no reach to that
// multi-region.
bool CAIGeography::GetReach(int player, int index, CAIReach& out) const {
    const CMultiRegionNationwidePathways* pathways = m_Data.GetNationalData(player);
    const CMultiRegionReach* reach = pathways ? pathways->GetReach(index) : nullptr;
    if (!reach) return false;
    // Negative weights are raised to 0, so callers can rely on a weight of at least 0.
    out.m_fDistanceWeight = std::max(reach->m_fDistanceWeight, 0.0f);
    out.m_fAirCover = reach->m_fAirCover;
    // The main distance comes from set 2 and the second from set 1, which is also the set the city
    // build planner measures closeness with.
    out.m_fDistance = pathways->GetSet(2).GetDistance(index);
    out.m_fSecondDistance = pathways->GetSet(1).GetDistance(index);
    return true;
}
