/*
 * Keeps one player's picture of the server's world: his stores, research, known objects, explored
 * map and trade answers, while terrain and relations are passed through from the server world.
 * Sight is updated in two steps: PrepareDiscoveredMap compares the sight sources with the circles
 * marked earlier and lists the changes, then MarkPart draws them, one map per part. A part may be
 * drawn at once or left owed and drawn later, perhaps on another thread, so methods that walk or
 * replace whole maps settle owed marks first. Newly explored cells go into m_NewCells, and their
 * nodes and road chunks are copied from the server's grid. Serialize and Deserialize must agree
 * field by field, with version tests for older saves.
 */
#include "world/WorldDescPlayerProxy.h"

#include <algorithm>
#include <atomic>

#include "core/ByteMap.h"
#include "core/ByteStream.h"
#include "core/CircleSpans.h"
#include "core/Log.h"
#include "core/ParallelFor.h"
#include "rules/BuildingDescription.h"
#include "rules/GoodNames.h"
#include "rules/ResearchPoints.h"
#include "rules/RulesBuildContext.h"
#include "rules/TechnologyDesc.h"
#include "rules/Unitset.h"
#include "world/FloatToInt.h"
#include "world/MapNodeGrid.h"
#include "world/Player.h"
#include "world/RoadChunk.h"
#include "world/WorldBuildDesc.h"
#include "world/SaveReading.h"
#include "world/WorldDesc.h"

namespace {

// The rules set of the running game.
class CGameResearchRules : public IResearchRules {
public:
    // An unknown technology returns false and leaves cost as the caller set it.
    bool GetCost(const CString& technology, float& cost) const override {
        const CTechnologyDesc* desc = Find(technology);
        if (desc) cost = static_cast<float>(desc->m_iCost);
        return desc != nullptr;
    }
    bool IsAllowedForPlayer(int player, const CString& technology) const override {
        const CTechnologyDesc* desc = Find(technology);
        return desc && desc->IsAllowedForPlayer(player);
    }
    void CollectPrerequisites(const CString& technology, std::vector<CString>& out) const override {
        if (const CTechnologyDesc* desc = Find(technology)) desc->GetAllPrerequisites(out);
    }
    void CollectTechnologies(std::vector<CString>& out) const override {
        if (const CUnitset* unitset = Unitset())
            for (const auto& technology : unitset->GetTechnologies()) out.push_back(technology->GetName());
    }

    bool IsInTree(const CString& technology) const override {
        const CTechnologyDesc* desc = Find(technology);
        // Unitset() needs no null test here: a found description implies that there is a unitset.
        return desc && desc->HasEffects() && Unitset()->FindTechTreeNode(technology);
    }
    bool IsBasicResearch(const CString& technology) const override {
        const CTechnologyDesc* desc = Find(technology);
        return desc && desc->m_bBasicResearch;
    }

private:
    // Null while no rules context is set. Find then returns null as well, so the yes/no questions
    // answer false and the collecting methods add nothing.
    static const CUnitset* Unitset() {
        const IRulesBuildContext* context = qel::GetRulesBuildContext();
        return context ? context->GetCurrentUnitset() : nullptr;
    }
    static const CTechnologyDesc* Find(const CString& name) {
        const CUnitset* unitset = Unitset();
        return unitset ? unitset->FindTechnology(name) : nullptr;
    }
};

bool ProxyContains(const std::vector<CString>& list, const CString& name) {
    return std::find(list.begin(), list.end(), name) != list.end();
}

// The name must not be a reference to an element of the same list, because std::remove moves
// elements while it still compares with it.
void EraseAll(std::vector<CString>& list, const CString& name) {
    list.erase(std::remove(list.begin(), list.end(), name), list.end());
}

using qel::save::Fail;
using qel::save::ReadCount;

}  // namespace

// The object holds no state and asks the current rules context on each call, so one shared
// instance, built on first use, serves every caller.
IResearchRules& GetGameResearchRules() {
    static CGameResearchRules rules;
    return rules;
}

CWorldDescPlayerProxy::CWorldDescPlayerProxy(CWorldDesc& serverWorld, int player, bool computerPlayer,
                                             IProxyServer* server)
    : CWorldDescBase(serverWorld.GetSettings(), computerPlayer), m_Server(serverWorld), m_pServer(server),
      m_iPlayer(player) {
    // A computer player works on the main world's own grids. The methods that copy nodes or road
    // chunks test SharesMainGrids and do nothing for him; other players get grids of their own
    // that fill as cells are discovered.
    if (computerPlayer)
        ShareMainWorldGrids(&serverWorld);
    else
        CreateGrids();
    CreateCellMaps();
}

CWorldDescPlayerProxy::~CWorldDescPlayerProxy() {
    // The cast keeps the low 32 bits of the address, which is what the %x format expects.
    DebugLog(FormatString(L"CWorldDescPlayerProxy::~CWorldDescPlayerProxy() this=%x",
                          static_cast<unsigned>(reinterpret_cast<uintptr_t>(this))));
}

// Builds empty maps in the size of the world and forgets every circle marked so far. Used by the
// constructor and again by Deserialize before the saved maps are read.
void CWorldDescPlayerProxy::CreateCellMaps() {
    // Owed parts still refer to the old maps and records, so they are finished before both are
    // replaced.
    SettleOwedMarks();
    const CWorldBuildDesc* settings = GetSettings();
    const bool wrapX = settings && settings->m_bWrapX;
    const bool wrapY = settings && settings->m_bWrapY;
    m_Discovered.Create(GetCellsX(), GetCellsY(), 0);
    m_Discovered.SetWrap(wrapX, wrapY);
    m_OwnerRange.Create(GetCellsX(), GetCellsY(), 0);
    m_OwnerRange.SetWrap(wrapX, wrapY);
    // The sight map has four units per cell in each direction, in the same units as object
    // positions. Position 13 lies in sight column 13 and in cell column 3.
    m_Sight.Create(GetCellsX() * 4, GetCellsY() * 4);
    m_Sight.SetWrap(wrapX, wrapY);
    // The records and their covers say which cells of the old maps are set. Kept beside the new,
    // empty maps they would make the marking leave out cells that are now clear.
    m_SightMarks.Clear();
    m_MarkedSight.clear();
    m_MarkedSlots.clear();
    m_SourceSlots.clear();
}

// World queries

CByteMap* CWorldDescPlayerProxy::GetTerrainMap() const { return m_Server.GetTerrainMap(); }
CByteMap* CWorldDescPlayerProxy::GetTerrainCodeMap() const { return m_Server.GetTerrainCodeMap(); }
CByteMap* CWorldDescPlayerProxy::GetLandTypeMap() const { return m_Server.GetLandTypeMap(); }
const CBitGrid* CWorldDescPlayerProxy::GetImpassableMask() const { return m_Server.GetImpassableMask(); }
bool CWorldDescPlayerProxy::GetObjectOwner(int id, int& owner) { return m_Server.GetObjectOwner(id, owner); }
int CWorldDescPlayerProxy::GetRelation(int a, int b) const { return m_Server.GetRelation(a, b); }
int CWorldDescPlayerProxy::GetCurrentTurn() const { return m_Server.GetCurrentTurn(); }
IWorldPoi* CWorldDescPlayerProxy::GetPoi(int id) const { return m_Server.GetPoi(id); }

// Answers only for a city this player knows. On false the owner is left untouched, and ids of 0 or
// below are not looked up at all.
bool CWorldDescPlayerProxy::GetCityOwnerForGrid(int cityId, int viewer, int& owner) {
    (void)viewer;
    IWorldPoi* city = cityId > 0 ? m_Server.GetPoi(cityId) : nullptr;
    if (!city || city->GetKind() != enumPoiCity || !IsKnownObject(city)) return false;
    owner = city->GetOwner();
    return true;
}

// The player argument plays no part: the answer is whether this proxy's own player shares the
// sight of the player numbered by the bit.
bool CWorldDescPlayerProxy::TestPlayerBit(int bit, int player) const {
    (void)player;
    return SharesSightOf(bit);
}

// Null when there are no settings or they hold no such player; CompleteResearch relies on testing
// for it.
CPlayer* CWorldDescPlayerProxy::GetPlayer() const {
    return GetSettings() ? GetSettings()->FindPlayer(m_iPlayer) : nullptr;
}

// Known objects

void CWorldDescPlayerProxy::AddPoi(IWorldPoi* poi) {
    // The list holds plain pointers without duplicates. It does not own the objects, so an object
    // must be taken out with RemovePoi before it is destroyed.
    if (poi && !IsKnownObject(poi)) m_KnownObjects.push_back(poi);
}

void CWorldDescPlayerProxy::RemovePoi(int id) {
    // Reads the id through every stored pointer, so all known objects must still exist at the time
    // of the call.
    std::erase_if(m_KnownObjects, [id](IWorldPoi* poi) { return poi->GetId() == id; });
}

bool CWorldDescPlayerProxy::IsKnownObject(const IWorldPoi* poi) const {
    return std::find(m_KnownObjects.begin(), m_KnownObjects.end(), poi) != m_KnownObjects.end();
}

// Stores and figures

void CWorldDescPlayerProxy::AddResource(const CString& name, float amount) {
    // Negative amounts draw from the store, which stops at zero: 30 in store and an amount of -50
    // leave 0, and the missing 20 are not reported. "Gold" and "Money" name the same store, and an
    // unknown name changes nothing.
    float* store = nullptr;
    if (name == L"Oil") store = &m_fOil;
    else if (name == L"Iron") store = &m_fIron;
    else if (name == L"Food") store = &m_fFood;
    else if (name == L"Gold" || name == L"Money") store = &m_fMoney;
    if (!store) return;
    *store = std::max(0.0f, *store + amount);
}

void CWorldDescPlayerProxy::AddMoney(float amount) { m_fMoney = std::max(0.0f, m_fMoney + amount); }

float CWorldDescPlayerProxy::GetStore(const CString& name) const {
    if (name == L"Oil") return m_fOil;
    if (name == L"Iron") return m_fIron;
    if (name == L"Food") return m_fFood;
    if (name == L"Gold" || name == L"Money") return m_fMoney;
    return 0.0f;
}

// Rounds a nearly full supply up to exactly 1 and caps anything above it: 0.995 and 1.2 both
// become 1, while 0.5 stays. The change is written back through the reference, which is why the
// getters below are not const.
static float SnapFactor(float& factor) {
    if (factor > 0.99f) factor = 1.0f;
    return factor;
}

float CWorldDescPlayerProxy::GetFoodSupplyFactor() { return SnapFactor(m_fFoodSupply); }
float CWorldDescPlayerProxy::GetIronSupplyFactor() { return SnapFactor(m_fIronSupply); }
float CWorldDescPlayerProxy::GetOilSupplyFactor() { return SnapFactor(m_fOilSupply); }

void CWorldDescPlayerProxy::SetSupplyFactors(float food, float iron, float oil) {
    m_fFoodSupply = food;
    m_fIronSupply = iron;
    m_fOilSupply = oil;
}

void CWorldDescPlayerProxy::ResetOilSupply() {
    m_fOilSupply = 1.0f;
    m_fOilValue = 0.0f;
}

void CWorldDescPlayerProxy::UpdateNationalResources() {
    // The stores are listed under the goods' names from the rules, and the figures are then
    // recomputed from the server world and these stocks.
    CStringAndFloatList stocks;
    stocks.SetValue(qel::MoneyGood(), m_fMoney);
    stocks.SetValue(qel::IronGood(), m_fIron);
    stocks.SetValue(qel::FoodGood(), m_fFood);
    stocks.SetValue(qel::OilGood(), m_fOil);
    m_National.Recompute(m_Server, m_iPlayer, stocks);
}

double CWorldDescPlayerProxy::AddBuildingLost(const CBuildingDescription& building) {
    // The first slot of m_Doubles sums the production cost of buildings lost, the second that of
    // buildings destroyed. Both calls return the new running total, and the slots are written to
    // the save.
    return m_Doubles[0] += building.m_iProductionCost;
}

double CWorldDescPlayerProxy::AddBuildingDestroyed(const CBuildingDescription& building) {
    return m_Doubles[1] += building.m_iProductionCost;
}

float CWorldDescPlayerProxy::GetHistoryTotal() const {
    float total = 0.0f;
    // The first entry is left out: values 5, 3 and 4 give 7. An empty list or a single entry gives
    // 0.
    for (size_t i = 1; i < m_TurnValues.size(); ++i) total += m_TurnValues[i];
    return total;
}

// Research

float CWorldDescPlayerProxy::GetResearchPointsPerTurn() const { return ComputeResearchPoints(m_iResearchLevel); }

// Names the current rules do not know add nothing to the sum.
float CWorldDescPlayerProxy::GetKnownTechnologyCost() const {
    float total = 0.0f;
    for (const CString& name : m_Known) {
        float cost = 0.0f;
        if (Rules().GetCost(name, cost)) total += cost;
    }
    return total;
}

// Lists technologies of the tree that are not yet held and whose prerequisites are all met. Basic
// research counts as met here even when the player does not hold it; MayResearch makes no such
// exception and also asks whether the player is allowed the technology.
void CWorldDescPlayerProxy::GetResearchableTechnologies(std::vector<CString>& out) const {
    out.clear();
    std::vector<CString> all;
    Rules().CollectTechnologies(all);
    for (const CString& name : all) {
        if (HasTechnology(name) || !Rules().IsInTree(name)) continue;
        std::vector<CString> prerequisites;
        Rules().CollectPrerequisites(name, prerequisites);
        if (std::all_of(prerequisites.begin(), prerequisites.end(), [this](const CString& prerequisite) {
                return HasTechnology(prerequisite) || Rules().IsBasicResearch(prerequisite);
            }))
            out.push_back(name);
    }
}

// A progress record takes precedence over the list of known technologies: while one exists, its
// finished flag alone decides.
bool CWorldDescPlayerProxy::HasTechnology(const CString& name) const {
    for (const auto& progress : m_Progress)
        if (progress->m_strTechnology == name) return progress->m_bFinished;
    return ProxyContains(m_Known, name);
}

// Looks at the known list alone, not at progress records, and skips technologies this player is
// not allowed. With no rules loaded there is nothing to miss and the answer is true.
bool CWorldDescPlayerProxy::IsAllResearched() const {
    std::vector<CString> all;
    Rules().CollectTechnologies(all);
    for (const CString& name : all)
        if (Rules().IsAllowedForPlayer(m_iPlayer, name) && !ProxyContains(m_Known, name)) return false;
    return true;
}

void CWorldDescPlayerProxy::AddResearchBonus(const CString& name) {
    // Each name is held once, the newest in front. CompleteResearch takes the bonus away again.
    if (!ProxyContains(m_Bonus, name)) m_Bonus.insert(m_Bonus.begin(), name);
}

bool CWorldDescPlayerProxy::HasResearchBonus(const CString& name) const { return ProxyContains(m_Bonus, name); }

// Takes out every entry of that name, since QueueResearch can put the same one in more than once.
void CWorldDescPlayerProxy::RemoveFromResearchQueue(const CString& name) { EraseAll(m_ResearchQueue, name); }

CString CWorldDescPlayerProxy::GetCurrentResearch() const {
    return m_ResearchQueue.empty() ? CString() : m_ResearchQueue.front();
}

// Puts the technology at the end of the queue and its missing prerequisites at the front. Nothing
// is queued if the technology or any prerequisite is barred to the player, so all of them are
// checked before the queue is touched.
void CWorldDescPlayerProxy::QueueResearch(const CString& name) {
    const IResearchRules& rules = Rules();
    if (!rules.IsAllowedForPlayer(m_iPlayer, name)) return;
    std::vector<CString> prerequisites;
    rules.CollectPrerequisites(name, prerequisites);
    for (const CString& prerequisite : prerequisites)
        if (!rules.IsAllowedForPlayer(m_iPlayer, prerequisite)) return;
    // Inserting at the front turns the order round: prerequisites collected as P, Q stand in the
    // queue as Q, P, ahead of whatever was waiting there.
    for (const CString& prerequisite : prerequisites)
        if (!HasTechnology(prerequisite)) m_ResearchQueue.insert(m_ResearchQueue.begin(), prerequisite);
    m_ResearchQueue.push_back(name);
}

// Returns the existing record or starts one with the cost the rules give now; the cost is not
// looked up again later. Null means the rules do not know the name. The record stays owned by
// m_Progress, and the pointer survives growth of the list but not CompleteResearch, which erases
// the record.
CTechnologyResearchLevel* CWorldDescPlayerProxy::GetOrCreateResearchProgress(const CString& name) {
    for (const auto& progress : m_Progress)
        if (progress->m_strTechnology == name) return progress.get();
    float cost = 0.0f;
    if (!Rules().GetCost(name, cost)) return nullptr;
    auto progress = std::make_unique<CTechnologyResearchLevel>();
    progress->m_strTechnology = name;
    progress->m_fCost = cost;
    progress->m_bNew = true;
    m_Progress.push_back(std::move(progress));
    return m_Progress.back().get();
}

// Zero means either finished or not started, so the result alone does not prove that a technology
// is done.
float CWorldDescPlayerProxy::GetResearchPointsRemaining(const CString& name) const {
    for (const auto& progress : m_Progress)
        if (progress->m_strTechnology == name)
            return progress->m_bFinished ? 0.0f : progress->m_fCost - progress->m_fInvestedPoints;
    return 0.0f;
}

bool CWorldDescPlayerProxy::MayResearch(const CString& name) const {
    if (!Rules().IsAllowedForPlayer(m_iPlayer, name)) return false;
    std::vector<CString> prerequisites;
    Rules().CollectPrerequisites(name, prerequisites);
    return std::all_of(prerequisites.begin(), prerequisites.end(),
                       [this](const CString& prerequisite) { return HasTechnology(prerequisite); });
}

// Invests points and hands what is left over to the front of the queue. With cost 100, 70 invested
// and 50 points, the technology finishes and 20 flow on; with a bonus the 50 count as 100 and 70
// flow on. Returns true once the named technology has taken points, whatever happens to later
// ones. The loop ends because each further round follows the removal of a finished name from the
// queue.
bool CWorldDescPlayerProxy::AddResearchPoints(float points, const CString& name) {
    // The surplus flows on iteratively: a long queue cannot deepen the stack.
    CString current = name;
    bool result = false;
    for (bool first = true;; first = false) {
        // A technology that may not be researched now is dropped from the queue, and any surplus
        // meant for it ends here.
        if (!MayResearch(current)) {
            RemoveFromResearchQueue(current);
            return first ? false : result;
        }
        CTechnologyResearchLevel* progress = GetOrCreateResearchProgress(current);
        if (!progress) return first ? false : result;
        if (first) result = true;
        if (HasResearchBonus(current)) points *= 2.0f;
        progress->m_fInvestedPoints += points;
        if (progress->m_fInvestedPoints < progress->m_fCost) return result;
        // The surplus is in the points this technology received.
        const float surplus = progress->m_fInvestedPoints - progress->m_fCost;
        // The surplus had to be taken first: the investment is cut back to the cost here, and
        // CompleteResearch then deletes the record that progress points to.
        progress->m_fInvestedPoints = progress->m_fCost;
        progress->m_bFinished = true;
        CompleteResearch(current);
        RemoveFromResearchQueue(current);
        // With an empty queue the surplus is lost. A surplus of exactly zero still goes on to the
        // next technology, which gives it a progress record with nothing invested.
        if (m_ResearchQueue.empty()) return result;
        current = m_ResearchQueue.front();
        points = surplus;
    }
}

// Moves a technology from in progress to known. The name must not refer into m_Progress or
// m_Bonus, whose matching entries are erased while it is still in use; AddResearchPoints passes
// its own copy. The queue is left to the caller.
void CWorldDescPlayerProxy::CompleteResearch(const CString& name) {
    m_Known.push_back(name);
    m_Completed.push_back(name);
    std::erase_if(m_Progress, [&](const auto& progress) { return progress->m_strTechnology == name; });
    EraseAll(m_Bonus, name);
    // Done last, when the known list already holds the new technology.
    if (CPlayer* player = GetPlayer(); player && player->m_pFoodMultipliers) player->m_pFoodMultipliers->Recalculate();
}

// Gives a technology without points, prerequisites or permission being checked. Entries of that
// name in the research queue stay there.
void CWorldDescPlayerProxy::GrantTechnology(const CString& name) {
    std::erase_if(m_Progress, [&](const auto& progress) { return progress->m_strTechnology == name; });
    CompleteResearch(name);
}

// Knowledge of the map

bool CWorldDescPlayerProxy::Discover(int x, int y) {
    if (m_Discovered.GetCell(x, y)) return false;
    m_Discovered.SetCell(x, y, 1);
    m_NewCells.emplace_back(x, y);
    RefreshCell(x, y);
    return true;
}

// Takes a snapshot of position, owner and view range of every object not removed, in the order of
// the world's list. The snapshot does not depend on a player, so the same one can be handed to
// several proxies.
void CWorldDescPlayerProxy::CollectSightSources(const CWorldDesc& world, std::vector<SSightSource>& out) {
    const std::vector<IWorldPoi*> objects = world.GetAllObjects();
    const size_t count = objects.size();
    out.resize(count);
    // Read side by side, each object into its own slot: the objects lie far
    // apart, and a tic's list is thousands long. The removed are taken out after.
    constexpr size_t kGrain = 256;
    // Bytes rather than std::vector<bool>: there several flags share one word, and threads setting
    // neighbouring flags would overwrite each other.
    std::vector<uint8_t> removed(count, 0);
    std::atomic<bool> anyRemoved{false};
    qel::ParallelFor(count, kGrain, [&](size_t begin, size_t end) {
        bool any = false;
        for (size_t i = begin; i < end; ++i) {
            const IWorldPoi* poi = objects[i];
            if (poi->IsRemoved()) {
                removed[i] = 1;
                any = true;
                continue;
            }
            SSightSource& source = out[i];
            source.m_iId = poi->GetId();
            source.m_iOwner = poi->GetOwner();
            poi->GetPosition(source.m_fX, source.m_fY);
            source.m_fRange = poi->GetMaxViewRange();
        }
        // Each block reports once at its end, so the threads do not fight over the flag for every
        // removed object.
        if (any) anyRemoved.store(true, std::memory_order_relaxed);
    });
    if (!anyRemoved.load(std::memory_order_relaxed)) return;
    size_t kept = 0;
    // Closes the gaps in place and keeps the order. With objects 1 and 3 of five removed, 0, 2 and
    // 4 move to places 0, 1 and 2; the target never lies behind the source, so nothing unread is
    // overwritten.
    for (size_t i = 0; i < count; ++i)
        if (!removed[i]) out[kept++] = out[i];
    out.resize(kept);
}

void CWorldDescPlayerProxy::UpdateDiscoveredMap() {
    std::vector<SSightSource> sources;
    CollectSightSources(m_Server, sources);
    UpdateDiscoveredMap(sources);
}

// Does both steps at once on the calling thread, leaving nothing owed.
void CWorldDescPlayerProxy::UpdateDiscoveredMap(const std::vector<SSightSource>& sources) {
    PrepareDiscoveredMap(sources);
    for (int part = 0; part < kDiscoveredMapParts; ++part) MarkDiscoveredMap(part);
}

// Sorts the source indices by owner, each list in ascending order, so a player can visit his own
// sources without walking all of them. Owners outside 0 to kOwners - 1 get no list. The lists are
// valid just for the source list they were built from.
void SSightSourceOwners::Build(const std::vector<SSightSource>& sources) {
    for (std::vector<uint32_t>& list : m_Lists) list.clear();
    for (size_t i = 0; i < sources.size(); ++i) {
        const int owner = sources[i].m_iOwner;
        if (owner >= 0 && owner < kOwners) m_Lists[owner].push_back(static_cast<uint32_t>(i));
    }
    // PrepareDiscoveredMap compares this count with its own list and ignores the lists when the
    // lengths differ.
    m_uSourceCount = sources.size();
}

// Finds which sight circles are new or changed since the last call and lists them in
// m_SightChanges; the maps themselves are left to the marking step. The owner lists are optional
// and merely shorten the walk.
void CWorldDescPlayerProxy::PrepareDiscoveredMap(const std::vector<SSightSource>& sources,
                                                 const SSightSourceOwners* owners) {
    // Parts still owed read the list of changes, so they must be finished before it is cleared and
    // refilled.
    SettleOwedMarks();
    m_SightChanges.clear();
    const CWorldBuildDesc* settings = GetSettings();
    const int mode = settings ? settings->m_iVisibilityMode : 0;
    if (mode == 1 || mode == 2 || (m_pServer && m_pServer->ComputerPlayerSeesEverything(m_iPlayer))) {
        // Everything is revealed right here. The list of changes stays empty, so marking the parts
        // afterwards does nothing.
        RevealAll();
        return;
    }
    // Computer players keep no owner range, so the flag stays false for all their circles and the
    // third part skips them.
    const bool ownerRangeKept = !IsComputerPlayerWorld();
    // The cache is kept by position in the source list, and a slot of -1 means not looked up yet.
    // It only grows here, so a shorter list keeps the later entries for another time.
    if (m_SourceSlots.size() < sources.size()) m_SourceSlots.resize(sources.size(), {0, -1});
    auto visit = [&](size_t i) {
        const SSightSource& source = sources[i];
        const int owner = source.m_iOwner;
        // Besides his own sources, a player sees through those of owners above 0 who share their
        // sight with him.
        if (owner != m_iPlayer && !(owner > 0 && SharesSightOf(owner))) return;
        const float x = source.m_fX;
        const float y = source.m_fY;
        const float range = source.m_fRange;
        const bool ownerRange = ownerRangeKept && owner == m_iPlayer;
        std::pair<int, int>& cached = m_SourceSlots[i];
        // Lists change little from one call to the next, so the same place usually holds the same
        // id and the map lookup is saved. When ids have shifted, the lookup by id finds the right
        // record again.
        if (cached.second < 0 || cached.first != source.m_iId) {
            const auto [slot, added] =
                m_MarkedSlots.try_emplace(source.m_iId, static_cast<int>(m_MarkedSight.size()));
            if (added) m_MarkedSight.emplace_back();
            cached = {source.m_iId, slot->second};
        }
        // Taken after a possible emplace_back, which can move the records. For the same reason the
        // changes hold slot numbers and not pointers.
        CMarkedSight& marked = m_MarkedSight[static_cast<size_t>(cached.second)];
        // Set before the early return below, so that a source standing still also counts as seen
        // and ClearTurnSightArea keeps its covers.
        marked.m_bSeen = true;
        // An unmoved circle is already in the maps and costs no marking. Exact comparison is
        // enough, as the stored values are plain copies of earlier ones.
        if (marked.m_bMarked && marked.m_fX == x && marked.m_fY == y && marked.m_fRange == range &&
            marked.m_bOwnerRange == ownerRange)
            return;
        // The old circle is written down before the record is overwritten: the marking step needs
        // both, to fill just what the new circle adds.
        m_SightChanges.push_back({cached.second, x, y, range, marked.m_fX, marked.m_fY, marked.m_fRange, ownerRange,
                                  marked.m_bOwnerRange, marked.m_bMarked});
        marked.m_fX = x;
        marked.m_fY = y;
        marked.m_fRange = range;
        marked.m_bOwnerRange = ownerRange;
        marked.m_bMarked = true;
    };
    // Without shared sight only the player's own list holds his sources;
    // with it the lists would have to be merged in order, so all are looked at.
    const bool ownList = owners && owners->m_uSourceCount == sources.size() && m_iPlayer >= 0 &&
                         m_iPlayer < SSightSourceOwners::kOwners &&
                         (m_iSharedSightMask & ~(int32_t{1} << m_iPlayer) & ~int32_t{1}) == 0;
    // Bit 0 of the mask is ignored because visit accepts other owners only above 0. For player 3 a
    // mask of 9 (bits 0 and 3) allows the short walk; with bit 5 also set all sources are visited.
    if (ownList) {
        for (const uint32_t i : owners->m_Lists[m_iPlayer]) visit(i);
    } else {
        for (size_t i = 0; i < sources.size(); ++i) visit(i);
    }
}

void CWorldDescPlayerProxy::MarkDiscoveredMap(int part) {
    SettleOwedMarks();
    MarkPart(part);
}

// Postpones a part. Must come after PrepareDiscoveredMap: the release store makes the list of
// changes visible to the thread that later takes the part over.
void CWorldDescPlayerProxy::OweDiscoveredMap(int part) {
    m_OwedParts[part].store(kOwed, std::memory_order_release);
}

// Draws a part if it is still owed, or waits until the thread that draws it is done. When nothing
// is owed it returns at once. Several threads may call it for the same part.
void CWorldDescPlayerProxy::MarkOwedDiscoveredMap(int part) {
    std::atomic<uint32_t>& owed = m_OwedParts[part];
    uint32_t state = kOwed;
    // One thread alone wins the change from owed to marking, so the part is drawn once. For the
    // others the failed exchange loads the current state into state, which the loop below tests.
    if (owed.compare_exchange_strong(state, kMarking, std::memory_order_acquire)) {
        // Let go even if the marking throws: nobody waits forever.
        struct SDone {
            std::atomic<uint32_t>& owed;
            ~SDone() {
                if (owed.exchange(kNothingOwed, std::memory_order_release) == kMarkingAwaited) owed.notify_all();
            }
        } done{owed};
        MarkPart(part);
        return;
    }
    // Another thread marks it: wait for the end (told only when asked for).
    while (state == kMarking || state == kMarkingAwaited) {
        // A waiter must first leave word that it waits, since the marking thread notifies only
        // then. If the exchange fails, state holds the fresh value and is looked at again: the
        // work may be done, or another waiter may have left word already.
        if (state == kMarking && !owed.compare_exchange_weak(state, kMarkingAwaited, std::memory_order_acquire))
            continue;
        owed.wait(kMarkingAwaited, std::memory_order_acquire);
        state = owed.load(std::memory_order_acquire);
    }
}

void CWorldDescPlayerProxy::MarkEveryOwedPart() {
    for (int part = 0; part < kDiscoveredMapParts; ++part) MarkOwedDiscoveredMap(part);
}

// Draws all listed changes into one map: part 0 the sight map, part 1 the explored map, the
// remaining part the owner range. Each part writes its own map and its own covers and merely reads
// the list of changes, so the parts do not disturb one another. Part 1 also fills m_NewCells and
// refreshes nodes.
void CWorldDescPlayerProxy::MarkPart(int part) {
    const int cellsX = m_Discovered.GetWidth();
    const int cellsY = m_Discovered.GetHeight();
    // Used by part 1 alone, so one member is enough for all parts; keeping it saves allocating for
    // each circle.
    std::vector<std::pair<int32_t, int32_t>>& fresh = m_FreshCells;
    // The circles' records and covers lie scattered: each is asked for some
    // circles ahead, the record first and its cover once the record is in.
    constexpr size_t kRecordAhead = 8;
    constexpr size_t kCoverAhead = 4;
    const size_t changes = m_SightChanges.size();
    auto recordOf = [this](size_t k) -> CMarkedSight& {
        return m_MarkedSight[static_cast<size_t>(m_SightChanges[k].m_iSlot)];
    };
    auto coverOf = [part](const CMarkedSight& marked) -> const qel::CCircleCover& {
        return part == 0 ? marked.m_SightCover : part == 1 ? marked.m_CellCover : marked.m_OwnerCover;
    };
    // The cells the explored map gained, whose nodes are still to be refreshed.
    thread_local std::vector<std::pair<int32_t, int32_t>> toRefresh;
    // The list keeps its memory between calls, and each thread has its own because parts may run
    // on different threads. It must therefore be emptied first.
    toRefresh.clear();
    // The first few circles have no predecessor to ask for them, so they are asked for before the
    // loop.
    for (size_t k = 0; k < std::min(changes, kRecordAhead); ++k) __builtin_prefetch(&recordOf(k));
    for (size_t k = 0; k < std::min(changes, kCoverAhead); ++k) coverOf(recordOf(k)).Prefetch();
    for (size_t k = 0; k < changes; ++k) {
        if (k + kRecordAhead < changes) __builtin_prefetch(&recordOf(k + kRecordAhead));
        if (k + kCoverAhead < changes) coverOf(recordOf(k + kCoverAhead)).Prefetch();
        const SSightChange& change = m_SightChanges[k];
        CMarkedSight& marked = m_MarkedSight[static_cast<size_t>(change.m_iSlot)];
        const float x = change.m_fX;
        const float y = change.m_fY;
        const float range = change.m_fRange;
        // Each map takes the cover where the circle fits it, else the last circle;
        // both leave out only cells known set, and keep the cells' order.
        if (part == 0) {
            // The sight map's cells are set as plain bits and merged when it is read.
            const qel::SCircle unitCircle{x, y, range};
            if (qel::CCircleCover::Fits(unitCircle, m_Sight.GetWidth(), m_Sight.GetHeight()))
                m_SightMarks.FillCircleBeyond(m_Sight, unitCircle, marked.m_SightCover);
            else if (change.m_bOldMarked)
                m_SightMarks.FillCircleBeyond(m_Sight, unitCircle,
                                              qel::SCircle{change.m_fOldX, change.m_fOldY, change.m_fOldRange});
            else
                m_SightMarks.FillCircle(m_Sight, x, y, range);
        } else if (part == 1) {
            // From position units to cells, four to one: a circle at 40, 20 with range 30 becomes
            // one at 10, 5 with radius 7.5.
            const qel::SCircle cells{x / 4.0f, y / 4.0f, range / 4.0f};
            fresh.clear();
            if (qel::CCircleCover::Fits(cells, cellsX, cellsY))
                m_Discovered.CollectClearInCircleBeyond(cells, marked.m_CellCover, fresh);
            else if (change.m_bOldMarked)
                m_Discovered.CollectClearInCircleBeyond(
                    cells, qel::SCircle{change.m_fOldX / 4.0f, change.m_fOldY / 4.0f, change.m_fOldRange / 4.0f},
                    fresh);
            else
                m_Discovered.CollectClearInCircle(cells.x, cells.y, cells.radius, fresh);
            // Discovered at once, so that the next circles find them set;
            // their nodes are refreshed after the last circle, in the same order.
            for (const auto& [cx, cy] : fresh) {
                // A cell that turns up a second time in the list is noted once, which keeps
                // m_NewCells and the refresh list free of repeats.
                if (m_Discovered.GetCell(cx, cy)) continue;
                m_Discovered.SetCell(cx, cy, 1);
                m_NewCells.emplace_back(cx, cy);
                toRefresh.emplace_back(cx, cy);
            }
        } else {
            if (!change.m_bOwnerRange) continue;
            // The owner range reaches 50 units beyond sight: a view range of 30 gives a radius of
            // 20 cells, against 7.5 on the explored map. Old circles below must add the same 50,
            // or they would not match what was drawn.
            const qel::SCircle owned{x / 4.0f, y / 4.0f, (range + 50.0f) / 4.0f};
            // Cleared since the last marking: what the cover knew is gone.
            if (!change.m_bOldOwnerRange) marked.m_OwnerCover.Clear();
            if (qel::CCircleCover::Fits(owned, cellsX, cellsY))
                m_OwnerRange.SetCircleBeyond(owned, marked.m_OwnerCover);
            else if (change.m_bOldMarked && change.m_bOldOwnerRange)
                m_OwnerRange.SetCircleBeyond(owned, qel::SCircle{change.m_fOldX / 4.0f, change.m_fOldY / 4.0f,
                                                                 (change.m_fOldRange + 50.0f) / 4.0f});
            else
                m_OwnerRange.FillCircle(owned.x, owned.y, owned.radius, 1);
        }
    }
    if (toRefresh.empty()) return;
    // With shared grids RefreshCell returns at once, so there is no node of our own to fetch.
    const CMapNodeGrid* own = SharesMainGrids() ? nullptr : GetMapNodeGrid();
    const CMapNodeGrid* theirs = m_Server.GetMapNodeGrid();
    // Each cell's node here and on the server lie far apart: they are asked
    // for some cells ahead.
    constexpr size_t kCellAhead = 8;
    const std::vector<std::pair<int32_t, int32_t>>& cells = toRefresh;
    auto ask = [&](size_t k) {
        const auto [x, y] = cells[k];
        if (own)
            if (const CTerrainNode* node = own->GetNode(x, y)) __builtin_prefetch(node, 1);
        if (theirs)
            if (const CTerrainNode* node = theirs->GetNode(x, y)) __builtin_prefetch(node);
    };
    for (size_t k = 0; k < std::min(cells.size(), kCellAhead); ++k) ask(k);
    for (size_t k = 0; k < cells.size(); ++k) {
        if (k + kCellAhead < cells.size()) ask(k + kCellAhead);
        RefreshCell(cells[k].first, cells[k].second);
    }
}

// Empties the owner range while sight and explored map stay as they are. Resetting the flag makes
// PrepareDiscoveredMap see a difference for each of the player's own sources, so even those that
// did not move are drawn again.
void CWorldDescPlayerProxy::ClearTurnSightArea() {
    SettleOwedMarks();
    m_OwnerRange.Fill(0);
    // Every owner-range circle must be marked again.
    for (CMarkedSight& marked : m_MarkedSight) {
        marked.m_bOwnerRange = false;
        // A source not met since the last call has probably gone, so the memory of its covers is
        // released. Should it return and move, its empty covers just mean that more cells are
        // filled again.
        if (!marked.m_bSeen) {
            marked.m_SightCover = {};
            marked.m_CellCover = {};
            marked.m_OwnerCover = {};
        }
        marked.m_bSeen = false;
    }
}

// Goes through Discover cell by cell first, so that cells not yet explored reach m_NewCells and
// get their nodes; a plain fill would skip both.
void CWorldDescPlayerProxy::RevealAll() {
    SettleOwedMarks();
    for (int y = 0; y < m_Discovered.GetHeight(); ++y)
        for (int x = 0; x < m_Discovered.GetWidth(); ++x) Discover(x, y);
    m_Discovered.Fill(1);
    m_OwnerRange.Fill(1);
    // With the whole sight map set, marks still waiting to be merged have nothing to add.
    m_SightMarks.Clear();
    m_Sight.Fill(true);
}

// Adds a given sight area to all three maps and records the immobile objects in view as seen. The
// area is in sight units, and a cell counts as soon as one of its sixteen units is set: unit 13, 6
// opens cell 3, 1.
void CWorldDescPlayerProxy::RevealMapArea(const CBoolMap& sight) {
    SettleOwedMarks();
    const int cellsX = m_Discovered.GetWidth();
    const int cellsY = m_Discovered.GetHeight();
    CBitGrid cells;
    cells.Create(cellsX, cellsY, 0);
    // The limits keep x / 4 and y / 4 inside the cell map when the given area is larger than the
    // world.
    for (int y = 0; y < std::min(sight.GetHeight(), cellsY * 4); ++y)
        for (int x = 0; x < std::min(sight.GetWidth(), cellsX * 4); ++x)
            if (sight.IsSet(x, y)) cells.SetCell(x / 4, y / 4, 1);
    for (int y = 0; y < cellsY; ++y)
        for (int x = 0; x < cellsX; ++x)
            if (cells.GetCell(x, y)) {
                // Every cell of the area is reported here, including those explored earlier.
                m_NewCells.emplace_back(x, y);
                RefreshCell(x, y);
            }
    // The test for objects below reads m_Sight directly, so waiting marks must be in it by then.
    // An area of another size is not added to the sight map, though its cells still count as
    // explored.
    MergeSightMarks();
    if (sight.GetWidth() == m_Sight.GetWidth() && sight.GetHeight() == m_Sight.GetHeight()) m_Sight.OrWith(sight);
    m_Discovered.OrWith(cells);
    m_OwnerRange.OrWith(cells);

    const int width = m_Sight.GetWidth();
    const int height = m_Sight.GetHeight();
    // Wraps a coordinate back into the map where that axis wraps, and otherwise treats it as
    // unseen. With a width of 400, x = -5 is looked up at 395.
    auto seen = [&](float fx, float fy) {
        int x = TruncateToInt(fx);
        int y = TruncateToInt(fy);
        if (x < 0 || x >= width) {
            if (!m_Sight.GetWrapX() || width == 0) return false;
            x = ((x % width) + width) % width;
        }
        if (y < 0 || y >= height) {
            if (!m_Sight.GetWrapY() || height == 0) return false;
            y = ((y % height) + height) % height;
        }
        return m_Sight.IsSet(x, y);
    };
    for (IWorldPoi* poi : m_Server.GetAllObjects()) {
        if (poi->IsMobile()) continue;
        float x = 0.0f;
        float y = 0.0f;
        poi->GetPosition(x, y);
        // An object counts as seen if its centre or one of four points around it is in sight: 20
        // units to either side, 10 above or below. Mobile objects were left out above.
        if (seen(x, y) || seen(x - 20, y) || seen(x + 20, y) || seen(x, y - 10) || seen(x, y + 10))
            poi->RecordVisibleTo(m_iPlayer, m_Server.GetCurrentTime());
    }
}

// Takes over what another player has explored and seen; the owner range is not shared. Maps of
// different size change nothing.
void CWorldDescPlayerProxy::ShareDiscoveredMap(const CWorldDescPlayerProxy& other) {
    SettleOwedMarks();
    // The other proxy may have owed parts too, and without them its explored map would be
    // incomplete.
    other.SettleOwedMarks();
    const CBitGrid& theirs = other.m_Discovered;
    if (theirs.GetWidth() != m_Discovered.GetWidth() || theirs.GetHeight() != m_Discovered.GetHeight()) return;
    for (int y = 0; y < theirs.GetHeight(); ++y)
        for (int x = 0; x < theirs.GetWidth(); ++x)
            if (theirs.GetCell(x, y)) Discover(x, y);
    // Read through the getter and not the field, because sight marks wait outside the map until it
    // is read.
    const CBoolMap& theirSight = other.GetSightMap();
    if (theirSight.GetWidth() == m_Sight.GetWidth() && theirSight.GetHeight() == m_Sight.GetHeight())
        m_Sight.OrWith(theirSight);
}

void CWorldDescPlayerProxy::PrepareFullUpdate() {
    SettleOwedMarks();
    // Replaces the list with every explored cell, row by row. Emptying it first keeps cells that
    // were already waiting from appearing twice.
    m_NewCells.clear();
    for (int y = 0; y < m_Discovered.GetHeight(); ++y)
        for (int x = 0; x < m_Discovered.GetWidth(); ++x)
            if (m_Discovered.GetCell(x, y)) m_NewCells.emplace_back(x, y);
}

// The server's code of a cell: 0 without terrain, 100 where it is impassable.
static int ServerCode(const CWorldDesc& server, int x, int y, bool withImpassable) {
    // The impassable mask is asked before the terrain code and wins over it. Mask and code map are
    // tested against their upper bounds alone, so x and y must not be negative.
    if (server.GetTerrainAtCell(x, y) == 0) return 0;
    if (withImpassable) {
        const CBitGrid* mask = server.GetImpassableMask();
        if (mask && x < mask->GetWidth() && y < mask->GetHeight() && mask->GetCell(x, y))
            return kTerrainCodeImpassable;
    }
    const CByteMap* codes = server.GetTerrainCodeMap();
    return codes && x < codes->GetWidth() && y < codes->GetHeight() ? codes->GetCell(x, y) : 0;
}

// The node takes the server's code, class and city of the cell.
static void CopyNode(CTerrainNode& node, const CWorldDesc& server, int x, int y, int code) {
    // Without a server node at this place the city becomes 0, while code and class are still set
    // from the given code.
    node.m_uTerrainCode = static_cast<uint8_t>(code);
    node.m_iNodeClass = NodeClassOfTerrainCode(code);
    const CMapNodeGrid* grid = server.GetMapNodeGrid();
    const CTerrainNode* theirs = grid ? grid->GetNode(x, y) : nullptr;
    node.m_uCityId = theirs ? theirs->m_uCityId : 0;
}

void CWorldDescPlayerProxy::AddRoadChunksAt(int x, int y) {
    const CMapNodeGrid* grid = m_Server.GetMapNodeGrid();
    const CTerrainNode* theirs = grid ? grid->GetNode(x, y) : nullptr;
    if (!theirs) return;
    // A road node may belong to a chunk already fetched through another cell, so each chunk id is
    // copied once. The copy is this world's own; an existing one is not renewed here.
    for (const auto& road : theirs->m_RoadNodes)
        if (road->m_pChunk && !GetRoadChunk(road->m_pChunk->m_iId))
            StoreRoadChunk(std::make_unique<CRoadChunk>(*road->m_pChunk));
}

// Brings one explored cell up to date with the server. Worlds on shared grids have nothing to
// copy.
void CWorldDescPlayerProxy::RefreshCell(int x, int y) {
    if (SharesMainGrids() || !GetMapNodeGrid()) return;
    CTerrainNode* node = GetMapNodeGrid()->GetNode(x, y);
    if (!node) return;
    const int code = ServerCode(m_Server, x, y, true);
    // A node that already has the server's code and a known class is left alone, with no change
    // reported. City and road chunks are not compared here; RefreshNodeClasses and
    // UpdateRoadChunks go over them without this test.
    if (node->m_uTerrainCode == code && node->m_iNodeClass != enumNodeUnknown) return;
    CopyNode(*node, m_Server, x, y, code);
    GetMapNodeGrid()->MarkChanged();
    AddRoadChunksAt(x, y);
}

// Adds road chunks missing here for all explored cells, for instance after loading, when
// RefreshCell would find the nodes unchanged.
void CWorldDescPlayerProxy::UpdateRoadChunks() {
    SettleOwedMarks();
    if (SharesMainGrids()) return;
    for (int y = 0; y < m_Discovered.GetHeight(); ++y)
        for (int x = 0; x < m_Discovered.GetWidth(); ++x)
            if (m_Discovered.GetCell(x, y)) AddRoadChunksAt(x, y);
}

void CWorldDescPlayerProxy::RefreshNodeClasses() {
    SettleOwedMarks();
    CMapNodeGrid* grid = GetMapNodeGrid();
    if (!grid || SharesMainGrids()) return;
    // Reported once for the whole pass, where RefreshCell reports each cell it changes.
    grid->MarkChanged();
    for (int y = 0; y < m_Discovered.GetHeight(); ++y)
        for (int x = 0; x < m_Discovered.GetWidth(); ++x)
            if (m_Discovered.GetCell(x, y))
                if (CTerrainNode* node = grid->GetNode(x, y))
                    CopyNode(*node, m_Server, x, y, ServerCode(m_Server, x, y, true));
}

void CWorldDescPlayerProxy::RefreshAllCells() {
    RefreshNodeClasses();
    UpdateRoadChunks();
}

// Orders and trade

CCustomFieldOrder* CWorldDescPlayerProxy::FindCustomFieldOrder(const CString& name) const {
    // The result stays owned by the list and is valid until ReplaceCustomFieldOrders swaps the
    // orders.
    for (const auto& order : m_CustomFieldOrders)
        if (order->m_strName == name) return order.get();
    return nullptr;
}

// Takes over ownership of the given orders, leaves out null entries and empties the caller's list.
// That list must not be this object's own, which is cleared first.
void CWorldDescPlayerProxy::ReplaceCustomFieldOrders(std::vector<std::unique_ptr<CCustomFieldOrder>>& orders) {
    m_CustomFieldOrders.clear();
    for (auto& order : orders)
        if (order) m_CustomFieldOrders.push_back(std::move(order));
    orders.clear();
}

void CWorldDescPlayerProxy::RemovePendingTradeResponse(const CString& name) {
    std::erase_if(m_PendingTrade, [&](const SPendingTradeResponse& r) { return r.m_strName == name; });
}

void CWorldDescPlayerProxy::SendPendingTradeResponses() {
    std::vector<SPendingTradeResponse> kept;
    // Flagged responses stay waiting in their order; the others are sent and leave the list. With
    // no server they leave it unsent. The server must not alter the list during the call, since it
    // is being walked.
    for (const SPendingTradeResponse& response : m_PendingTrade) {
        if (response.m_bFlag)
            kept.push_back(response);
        else if (m_pServer)
            m_pServer->SendTradeResponse(m_iPlayer, response.m_strName);
    }
    m_PendingTrade = std::move(kept);
}

// Splits the list by the same flag as SendPendingTradeResponses, but hands the unflagged names to
// the caller instead of sending them.
std::vector<CString> CWorldDescPlayerProxy::PrunePendingTradeAgreements() {
    std::vector<CString> dropped;
    std::vector<SPendingTradeResponse> kept;
    for (const SPendingTradeResponse& response : m_PendingTrade) {
        if (response.m_bFlag) kept.push_back(response);
        else dropped.push_back(response.m_strName);
    }
    m_PendingTrade = std::move(kept);
    return dropped;
}

// Saving

void CWorldDescPlayerProxy::Serialize(CByteStream& stream) const {
    SettleOwedMarks();
    stream.WriteInt32(kVersion);
    stream.WriteBool(m_bDefeated);
    stream.WriteInt32(m_iPlayer);
    stream.WriteInt32(m_iLastSubmittedTurn);
    stream.WriteInt32(m_iSecondInt);
    stream.WriteInt32(m_iFreeProduction);
    stream.WriteInt32(m_iFreeResearch);
    stream.WriteInt32(m_iResearchLevel);
    stream.WriteBool(m_bSettingsSent);
    qel::save::WriteNames(stream, m_ResearchQueue);
    qel::save::WriteNames(stream, m_Bonus);
    qel::save::WriteRecords(stream, m_Progress);
    qel::save::WriteNames(stream, m_Known);
    qel::save::WriteRecords(stream, m_CustomFieldOrders);
    for (float store : {m_fOil, m_fFood, m_fIron, m_fMoney}) stream.WriteFloat(store);
    // These nine values and the zero after them carry nothing, but hold their place: Deserialize
    // skips the nine and refuses a save whose next number is not 0.
    for (int i = 0; i < 9; ++i) stream.WriteFloat(0.0f);
    stream.WriteInt32(0);
    m_pBorders->Serialize(stream);
    // A zero stands for an absent list; on loading SkipAbsentRecord tells the two cases apart.
    if (m_pReplayList)
        m_pReplayList->Serialize(stream);
    else
        stream.WriteInt32(0);
    stream.WriteInt32(static_cast<int32_t>(m_TurnValues.size()));
    for (float value : m_TurnValues) stream.WriteFloat(value);
    stream.WriteInt32(static_cast<int32_t>(m_KnownObjects.size()));
    // Objects are saved as ids and looked up in the server world on loading, so that world must
    // have its objects before this proxy is read.
    for (const IWorldPoi* poi : m_KnownObjects) stream.WriteInt32(poi->GetId());
    stream.WriteInt32(m_iSharedSightMask);
    m_Discovered.Serialize(stream);
    m_OwnerRange.Serialize(stream);
    // The getter is used so that marks still waiting to be merged are not missing from the save.
    GetSightMap().Serialize(stream);
    for (double value : m_Doubles) stream.WriteDouble(value);
}

// Reads any version from 1 to kVersion. Fields are overwritten as they are read, so after false
// the object holds a mixture of old and loaded values and cannot be used further.
bool CWorldDescPlayerProxy::Deserialize(CByteStream& stream) {
    const int32_t version = stream.GetInt32();
    if (stream.HasOverrun() || version < 1 || version > kVersion) return Fail(stream);
    m_bDefeated = stream.GetBool();
    const int32_t player = stream.GetInt32();
    if (player < 1 || player > 10) return Fail(stream);
    m_iPlayer = player;
    m_iLastSubmittedTurn = stream.GetInt32();
    // Fields a save is too old to contain keep the value they had before loading; the bonus list
    // is the exception and is emptied.
    if (version >= 4) m_iSecondInt = stream.GetInt32();
    if (version >= 7) {
        m_iFreeProduction = stream.GetInt32();
        m_iFreeResearch = stream.GetInt32();
    }
    m_iResearchLevel = stream.GetInt32();
    if (version >= 6) m_bSettingsSent = stream.GetBool();
    if (!qel::save::ReadNames(stream, m_ResearchQueue)) return false;
    m_Bonus.clear();
    if (version >= 3 && !qel::save::ReadNames(stream, m_Bonus)) return false;

    if (!qel::save::ReadRecords(stream, 9, m_Progress)) return false;
    if (!qel::save::ReadNames(stream, m_Known)) return false;
    if (!qel::save::ReadRecords(stream, 4, m_CustomFieldOrders)) return false;
    int32_t count = 0;
    m_fOil = stream.GetFloat();
    m_fFood = stream.GetFloat();
    m_fIron = stream.GetFloat();
    m_fMoney = stream.GetFloat();
    for (int i = 0; i < 9; ++i) (void)stream.GetFloat();
    // Objects were never written here; a save naming any is not ours.
    if (stream.GetInt32() != 0) return Fail(stream);
    if (version >= 8) {
        // Read into a new object first, so that failed reading does not damage the present
        // borders. Saves before version 8 keep those as well.
        auto borders = std::make_unique<CTurnBasedNationalBorders>();
        if (!borders->Deserialize(stream)) return Fail(stream);
        m_pBorders = std::move(borders);
    }
    if (qel::save::SkipAbsentRecord(stream)) {
        m_pReplayList.reset();
    } else if (IWorldFactory* factory = GetWorldFactory()) {
        m_pReplayList = factory->ReadReplayList(stream);
        if (!m_pReplayList) return Fail(stream);
    } else {
        return Fail(stream);
    }
    if (!ReadCount(stream, 4, count)) return false;
    m_TurnValues.clear();
    for (int32_t i = 0; i < count; ++i) m_TurnValues.push_back(stream.GetFloat());
    if (!ReadCount(stream, 4, count)) return false;
    m_KnownObjects.clear();
    for (int32_t i = 0; i < count; ++i)
        if (IWorldPoi* poi = m_Server.GetPoi(stream.GetInt32())) AddPoi(poi);
    m_iSharedSightMask = stream.GetInt32();

    // Gives the maps this world's size and clears the records of marked circles before the saved
    // contents come in. The sizes and wrap flags are noted right after, to check the loaded maps
    // and to restore the flags.
    CreateCellMaps();
    const int cellsX = m_Discovered.GetWidth();
    const int cellsY = m_Discovered.GetHeight();
    const bool wrapX = m_Discovered.GetWrapX();
    const bool wrapY = m_Discovered.GetWrapY();
    if (!m_Discovered.Deserialize(stream) || m_Discovered.GetWidth() != cellsX || m_Discovered.GetHeight() != cellsY)
        return Fail(stream);
    // For saves before version 5 the owner range stays empty, as CreateCellMaps left it.
    if (version >= 5 && (!m_OwnerRange.Deserialize(stream) || m_OwnerRange.GetWidth() != cellsX ||
                         m_OwnerRange.GetHeight() != cellsY))
        return Fail(stream);
    if (!m_Sight.Deserialize(stream) || m_Sight.GetWidth() != cellsX * 4 || m_Sight.GetHeight() != cellsY * 4)
        return Fail(stream);
    m_Discovered.SetWrap(wrapX, wrapY);
    m_OwnerRange.SetWrap(wrapX, wrapY);
    m_Sight.SetWrap(wrapX, wrapY);
    for (double& value : m_Doubles) value = stream.GetDouble();
    if (stream.HasOverrun()) return false;
    m_NewCells.clear();
    // Nodes and road chunks are not in the save: they are copied anew from the server for each
    // explored cell, so this must follow the loading of the explored map. The cells are not
    // reported as new.
    RefreshAllCells();
    return true;
}
