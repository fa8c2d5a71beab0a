// A city's production: the formulas, what it may build, the per-tic spending
// on its queue, completed units and buildings, rates and estimates.
#include <algorithm>

#include "core/LanguageTable.h"
#include "objects/City.h"
#include "objects/CityEconomy.h"
#include "objects/GameEventKinds.h"
#include "objects/GameEventsCity.h"
#include "objects/Unit.h"
#include "objects/UnitOrder.h"
#include "rules/BuildCompletion.h"
#include "rules/BuildingDescription.h"
#include "rules/BuildOption.h"
#include "rules/GoodNames.h"
#include "rules/NameLists.h"
#include "rules/RulesContext.h"
#include "rules/UnitTemplate.h"
#include "rules/Unitset.h"
#include "world/WorldDesc.h"

namespace {

// What a queue entry of money counts for in the estimates.
constexpr float kMoneyItemTurns = 1000.0f;
// Stands in for a turn count when a queue repeats without end or an item gets no production, so
// callers needn't handle infinity.
constexpr float kNoProductionTurns = 1000.0f;
// Production that is not spent on an item becomes money at this rate.
constexpr float kWealthRate = 0.5f;
// A supply ratio below this counts as a shortage; from 0.99 up the item gets its full production.
constexpr float kCityProductionShortage = 0.99f;
// An item completes when its progress comes this close to the cost.
constexpr float kCityProductionCompletionSlack = 0.001f;
// Damage that leaves less than this of the progress wipes it.
constexpr float kDamageSlack = 0.05f;
// The goods charged for a building. A unit is charged iron alone, so this list isn't used for it.
const wchar_t* const kCityProductionGoods[] = {L"Money", L"Iron", L"Food", L"Oil"};

// The good the tic's production names, made once: a name made from its
// letters costs an allocation, and every city spends every tic.
const CString& IronGood() {
    static const CString name(L"Iron");
    return name;
}

// Picks the building's extra production per head for the unit's class. The classes are tested in
// the order land, water, air, and a template of no such class gets 0.
float UnitBonusPerPopulation(const CBuildingDescription& building, const CUnitTemplate& unitTemplate) {
    if (unitTemplate.IsLandUnit()) return building.m_fGroundUnitProductionBonusXPopulation;
    if (unitTemplate.IsWaterUnit()) return building.m_fSeaUnitProductionBonusXPopulation;
    if (unitTemplate.IsAirUnit()) return building.m_fAirUnitProductionBonusXPopulation;
    return 0.0f;
}

}  // namespace

// Production

float CCity::GetPlayerProductionBonus() const { return m_nOwner > 0 ? GetOwnerPlayerBonus(*this) : 1.0f; }

// Unowned cities skip the lookup and get 1.0, which leaves a product unchanged.
float CCity::GetResourceProductionBonus() const { return m_nOwner > 0 ? GetOwnerResourceBonus(*this) : 1.0f; }

float CCity::GetIronSupplyFactor() const { return m_nOwner > 0 ? GetOwnerIronSupplyFactor(*this) : 1.0f; }

// Adds up population, cargo and building bonuses, then multiplies by the owner's factors. With 10
// people, 2 of them refugees left out, a cargo bonus of 1 and one building giving 0.25 per head
// plus 1, the sum is 8 + 1 + 2 + 1 = 12; a player multiplier of 1.5 makes it 18. The cargo bonus
// doesn't depend on the refugees.
float CCity::GetProduction(bool bLessRefugees, bool bResourceBonus) const {
    const float base = bLessRefugees ? m_fPopulation - m_fRefugees : m_fPopulation;
    float p = base + m_fCargoProductionBonus;
    for (const CBuildingDescription* building : m_listBuildings)
        p += building->m_fProductionBonusTimesPopulation * base + building->m_fProductionBonus;
    if (m_nOwner > 0) p *= GetPlayerProductionBonus();
    if (bResourceBonus) p *= GetResourceProductionBonus();
    return p;
}

// Follows GetProduction with the resource bonus switched on, and adds each building's bonus for
// the unit's class, scaled by the same base. A change to the formula there has to be made here
// too, or units and buildings drift apart.
float CCity::GetProductionForUnitTemplate(bool bLessRefugees, const CUnitTemplate& unitTemplate) const {
    const float base = bLessRefugees ? m_fPopulation - m_fRefugees : m_fPopulation;
    float p = base + m_fCargoProductionBonus;
    for (const CBuildingDescription* building : m_listBuildings)
        p += building->m_fProductionBonusTimesPopulation * base + building->m_fProductionBonus +
             UnitBonusPerPopulation(*building, unitTemplate) * base;
    if (m_nOwner > 0) p *= GetPlayerProductionBonus() * GetResourceProductionBonus();
    // The iron factor touches only templates that cost iron; others are built at full speed.
    if (unitTemplate.m_fIronCost > 0.0f) p *= GetIronSupplyFactor();
    return p;
}

// Units take the path with class bonuses, which already includes the iron factor. Everything else,
// a null option included, uses the general production, so the factor is applied here just for
// non-units.
float CCity::GetProductionForBuildItem(const CBuildOption* option, bool bLessRefugees) const {
    if (option && option->GetKind() == CBuildOption::kUnit && option->GetUnitTemplate())
        return GetProductionForUnitTemplate(bLessRefugees, *option->GetUnitTemplate());
    float p = GetProduction(bLessRefugees, true);
    if (option && option->GetIronCost() > 0.0f) p *= GetIronSupplyFactor();
    return p;
}

// Queue and completions

CString CCity::GetBuildQueueItem(int index) const {
    // An index outside the queue gives an empty string, so callers can compare the result without
    // testing the range first.
    const CString* name = GetBuildOrderName(index);
    return name ? *name : CString();
}

void CCity::AddBuildOrder(const CString& name) { m_listBuildOrders.push_back(std::make_unique<CBuildOrder>(name)); }

void CCity::AddBuildOrderForOption(const CBuildOption& option) { AddBuildOrder(option.GetName()); }

// Ignores an index outside the queue. Only the order goes: its progress record stays in
// m_listBuildCompletions, so queueing the item again resumes where it stopped.
void CCity::RemoveBuildOrderAt(int index) {
    if (index < 0 || index >= GetBuildQueueCount()) return;
    m_listBuildOrders.erase(m_listBuildOrders.begin() + index);
}

// Leaves the progress records alone; ClearBuildCompletions drops those.
void CCity::ClearBuildOrders() { m_listBuildOrders.clear(); }

// Hands out a pointer to the order's name rather than a copy, so it must not be kept past the
// removal of that order. Null means the index is outside the queue.
const CString* CCity::GetBuildOrderName(int index) const {
    if (index < 0 || index >= GetBuildQueueCount()) return nullptr;
    return &m_listBuildOrders[static_cast<size_t>(index)]->GetItemName();
}

const CBuildOrder* CCity::FindBuildOrder(const CString& name) const {
    for (const auto& order : m_listBuildOrders)
        if (order->GetItemName() == name) return order.get();
    return nullptr;
}

// Counts duplicates too, since the same item may be queued several times.
int CCity::CountBuildOrders(const CString& name) const {
    return static_cast<int>(std::count_if(m_listBuildOrders.begin(), m_listBuildOrders.end(),
                                          [&](const auto& order) { return order->GetItemName() == name; }));
}

CBuildCompletion* CCity::FindBuildCompletion(const CBuildOption& option) {
    return FindBuildCompletionByName(option.GetName());
}

CBuildCompletion* CCity::FindBuildCompletionByName(const CString& name) {
    for (const auto& completion : m_listBuildCompletions)
        if (completion->m_strName == name) return completion.get();
    return nullptr;
}

// Shares the search of the non-const version; the cast does no harm because that search changes
// nothing.
const CBuildCompletion* CCity::FindBuildCompletionByName(const CString& name) const {
    return const_cast<CCity*>(this)->FindBuildCompletionByName(name);
}

// Keeps one record per name, so all queued copies of an item share the same progress. Records are
// held by pointer, so a returned reference survives the adding of others but not the removal of
// its own record.
CBuildCompletion& CCity::FindOrAddBuildCompletion(const CString& name) {
    if (CBuildCompletion* found = FindBuildCompletionByName(name)) return *found;
    m_listBuildCompletions.push_back(std::make_unique<CBuildCompletion>(name, 0.0f));
    return *m_listBuildCompletions.back();
}

void CCity::RemoveBuildCompletion(const CString& name) {
    std::erase_if(m_listBuildCompletions, [&](const auto& completion) { return completion->m_strName == name; });
}

void CCity::ClearBuildCompletions() { m_listBuildCompletions.clear(); }

// Tests an option against the rules, this city and the nation. With countMode 0 queued copies
// count towards the city's limit, as when adding an order; otherwise just standing ones do, so an
// item already in the queue doesn't block itself. The reasons list is appended to, not cleared.
// bChain is only ever set to false, so the caller must start it at true.
bool CCity::CanBuildItem(const CBuildOption& option, int countMode, bool bAllowSuperseded,
                         std::vector<CString>* reasons, bool* bNotAllowed, bool* bChain) const {
    if (bNotAllowed) *bNotAllowed = false;
    if (m_nOwner <= 0) return false;
    const CUnitset* unitset = option.GetUnitset();
    // A refusal by the unit set is reported through bNotAllowed, which separates it from
    // conditions that depend on the city. An option without a unit set skips this test.
    if (unitset && !unitset->CanPlayerBuild(m_nOwner, &option, bAllowSuperseded)) {
        if (bNotAllowed) *bNotAllowed = true;
        return false;
    }
    // Ends the test at once, whereas missing prerequisites, population and the national limit are
    // gathered so that several reasons can be shown together.
    if (option.RequiresCoastalCity() && !m_bCoastal) {
        if (reasons) reasons->push_back(GetLanguageText(427, L"Requires Water"));
        return false;
    }
    bool result = true;
    if (option.GetKind() == CBuildOption::kUnit && option.GetUnitTemplate()) {
        // Prerequisites are building names, and a finished building is needed: one that is merely
        // queued doesn't count.
        for (const CString& needed : option.GetUnitTemplate()->GetPreReqs()) {
            if (CountBuildingsNamed(needed) > 0) continue;
            if (reasons) reasons->push_back(FormatString(GetLanguageText(428, L"Requires %s").GetString(), needed));
            result = false;
        }
    }
    const CBuildingDescription* building =
        option.GetKind() == CBuildOption::kBuilding ? option.GetBuilding() : nullptr;
    if (!building) return result;

    const int level = building->m_iSeriesLevel;
    const CString& group = building->m_strUpgradeSeries;
    // Buildings in an upgrade series must be built one level at a time. A city whose highest level
    // is 2 can go on to level 3, while levels 1 and 4 are refused and level 2 counts as already
    // there.
    if (level > 0 && !group.IsEmpty()) {
        if (level == 1 && CountBuildingsInGroup(group) >= building->m_iMaxCopies) result = false;
        const int highest = GetHighestLevelInGroup(group);
        if (level == highest) {
            if (bChain && unitset) {
                // bChain is cleared when the owner may build the next level, and stays as it was
                // when the city holds the last level open to him.
                const CBuildingDescription* next = unitset->FindBuildingByNameAndNumber(group, level + 1);
                if (next && unitset->CanPlayerBuildBuilding(m_nOwner, next->m_strInternalName)) *bChain = false;
            }
            return false;
        }
        if (level == highest + 1) {
            // The highest level in the group is not enough: the exact building below, as this unit
            // set describes it, must be standing.
            const CBuildingDescription* below = unitset ? unitset->FindBuildingByNameAndNumber(group, level - 1) : nullptr;
            if (below && CountBuildings(*below) == 0) {
                if (bChain) *bChain = false;
                return false;
            }
        } else {
            if (bChain) *bChain = false;
            return false;
        }
    }
    if (m_fPopulation < building->m_fMinPop) {
        if (reasons)
            reasons->push_back(FormatString(GetLanguageText(429, L"Requires %2.1f Population").GetString(),
                                            static_cast<double>(building->m_fMinPop)));
        result = false;
    }
    const CString& name = building->m_strInternalName;
    // With a limit of 1 and one copy queued, mode 0 counts 1 and refuses, while mode 1 counts 0
    // and lets production go ahead.
    const int copies = countMode == 0 ? CountBuildingsAndQueued(name) : CountBuildingsNamed(name);
    if (copies >= building->m_iMaxCopies) result = false;
    // A negative limit means no national cap. Otherwise the owner's cities in this world are
    // searched, this one included, and both built and queued copies count.
    if (building->m_iMaxPerNation >= 0 && m_pWorld) {
        int built = 0;
        int queued = 0;
        for (IWorldPoi* poi : m_pWorld->GetAllObjects()) {
            const auto* city = dynamic_cast<const CCity*>(poi);
            if (!city || city->IsRemoved() || city->GetOwner() != m_nOwner) continue;
            built += city->CountBuildingsNamed(name);
            queued += city->CountBuildOrders(name);
        }
        // The item being produced is itself one of the queued copies. With a cap of 1 and the item
        // at the front here, queued drops from 1 to 0 and the item may proceed; without this it
        // would block itself.
        if (countMode == 1 && GetBuildQueueItem(0) == name) --queued;
        if (built + queued >= building->m_iMaxPerNation) {
            if (reasons)
                reasons->push_back(
                    FormatString(GetLanguageText(2466, L"Only %d per nation").GetString(), building->m_iMaxPerNation));
            result = false;
        }
    }
    return result;
}

// Buildings

void CCity::AddBuilding(const CBuildingDescription& building) { m_listBuildings.push_back(&building); }

// An unknown name, or no unit set, adds nothing. The list holds pointers to the descriptions, not
// copies, so they must outlive the city's use of them.
void CCity::AddBuildingByName(const CString& name) {
    const CUnitset* unitset = GetUnitset();
    if (const CBuildingDescription* building = unitset ? unitset->FindBuilding(name) : nullptr) AddBuilding(*building);
}

// Removes all copies of that name, not just one.
void CCity::RemoveBuilding(const CString& name) {
    std::erase_if(m_listBuildings, [&](const CBuildingDescription* b) { return b->m_strInternalName == name; });
}

void CCity::RemoveOwnerBoundBuildings() {
    std::erase_if(m_listBuildings, [](const CBuildingDescription* b) { return b->m_bFlag; });
}

// Compares addresses, unlike CountBuildingsNamed: a description of the same name from another unit
// set isn't counted.
int CCity::CountBuildings(const CBuildingDescription& building) const {
    return static_cast<int>(std::count(m_listBuildings.begin(), m_listBuildings.end(), &building));
}

int CCity::CountBuildingsNamed(const CString& name) const {
    return static_cast<int>(std::count_if(m_listBuildings.begin(), m_listBuildings.end(),
                                          [&](const CBuildingDescription* b) { return b->m_strInternalName == name; }));
}

int CCity::CountBuildingsInGroup(const CString& group) const {
    return static_cast<int>(std::count_if(m_listBuildings.begin(), m_listBuildings.end(),
                                          [&](const CBuildingDescription* b) { return b->m_strUpgradeSeries == group; }));
}

// Returns 0 when the city has nothing of the group, which makes level 1 the next step allowed in
// CanBuildItem.
int CCity::GetHighestLevelInGroup(const CString& group) const {
    int highest = 0;
    for (const CBuildingDescription* b : m_listBuildings)
        if (b->m_strUpgradeSeries == group) highest = std::max(highest, static_cast<int>(b->m_iSeriesLevel));
    return highest;
}

int CCity::CountBuildingsAndQueued(const CString& name) const { return CountBuildingsNamed(name) + CountBuildOrders(name); }

// A started item adds at most 1, however many copies are queued, because they share one progress
// record.
int CCity::CountBuildingsAndStarted(const CString& name) const {
    return CountBuildingsNamed(name) + (FindBuildCompletionByName(name) ? 1 : 0);
}

// Per tic

void CCity::ProductionTic(float time, float& dt) {
    // Cargo goes first and gets dt by reference, so it can change the time left for production.
    // The loop then spends that time: each ProduceItem call either uses it up or finishes the
    // front item and hands back the remainder for the next one.
    UpdateCargoTic(time, dt);
    const CBuildOption* produced = nullptr;
    while (dt > 0.0f) {
        if (m_listBuildOrders.empty() || m_bProduceWealth) {
            ProduceItem(time, nullptr, dt);
            break;
        }
        // The entry outlives every use of its name: ProduceItem drops it last.
        const CString& name = m_listBuildOrders.front()->GetItemName();
        // Set again on each pass, so after the loop it names the last item worked on, which is the
        // one to repeat.
        produced = GetBuildOption(name);
        ProduceItem(time, &name, dt);
    }
    // Repeats only when the queue has run empty. Time left after the last item has already become
    // money in the loop, so the repeated item gets its first production in the next tic.
    if (!m_listBuildOrders.empty() || !m_bRepeatProduction || !produced) return;
    // The two tests differ only in whether superseded items are accepted. Passing the first and
    // failing the second therefore means the item is merely outdated, and its upgrade is tried
    // instead.
    if (!CanBuildItem(*produced, 1, true)) return;
    if (CanBuildItem(*produced, 1, false)) {
        AddBuildOrderForOption(*produced);
        return;
    }
    const CUnitTemplate* unitTemplate = produced->GetUnitTemplate();
    const CUnitset* unitset = produced->GetUnitset();
    const IRulesContext* context = qel::GetRulesContext();
    if (produced->GetKind() != CBuildOption::kUnit || !unitTemplate || !unitset || !context) return;
    // The upgrade is looked up for the owner's own unit subset. Without one, or if the city can't
    // build it, the queue stays empty.
    const CString upgrade = unitTemplate->GetUpgradeTemplateName(context->GetPlayerUnitsubset(m_nOwner));
    const CBuildOption* next = upgrade.IsEmpty() ? nullptr : unitset->FindBuildOption(upgrade);
    if (next && CanBuildItem(*next, 1, false)) AddBuildOrderForOption(*next);
}

// Spends dt on one item, or on money when name is null. On return dt is 0 unless the item was
// completed; then it holds the unused time.
void CCity::ProduceItem(float time, const CString* name, float& dt) {
    const float entryDt = dt;
    const float p = GetProduction(true, true) * dt;
    const CBuildOption* option = name ? GetBuildOption(*name) : nullptr;
    // Money, unknown items and items that can't be built now turn the whole time into money. The
    // order isn't removed, so it keeps its place at the front and those behind it wait.
    if (!option || option->IsMoney() || !CanBuildItem(*option, 1, true)) {
        AddMoneyToOwnerStock(*this, p * kWealthRate);
        dt = 0.0f;
        return;
    }
    float v = GetProductionForBuildItem(option, true) * dt;
    const float ironRatio = GetOwnerSupplyRatio(*this, IronGood());
    // In an iron shortage the part that can't be supplied becomes money. With 20 production and a
    // ratio of 0.6, 8 is withheld and yields 4 money, and 12 goes into the item.
    if (ironRatio < kCityProductionShortage && option->GetIronCost() > 0.0f) {
        AddMoneyToOwnerStock(*this, v * (1.0f - ironRatio) * kWealthRate);
        v *= ironRatio;
    }
    // Written as a negation so that a value that isn't a number also stops here. It also keeps the
    // division by v at the end from dividing by zero.
    if (!(v > 0.0f)) {
        dt = 0.0f;
        return;
    }
    CBuildCompletion& record = FindOrAddBuildCompletion(option->GetName());
    const float cost = option->GetProductionCost();
    const float a = record.m_fAccumulatedProduction;
    // With a cost of 100, 95 already made and 8 to spend, the item completes: applied is 5 and
    // excess is 3. The slack keeps rounding errors from leaving an item a hair short for another
    // tic.
    const bool completed = cost < a + v + kCityProductionCompletionSlack;
    // Progress beyond the cost (a computer player's bonus) is never paid back
    // as goods nor passed on as extra time.
    const float applied = completed ? std::max(0.0f, cost - a) : v;
    const float excess = completed ? std::max(0.0f, a + v - cost) : 0.0f;
    // The share of the total cost made now, 5 / 100 = 0.05 in that case. An item that costs
    // nothing gets 0 and so uses no goods.
    const float fraction = cost > 0.0f ? applied / cost : 0.0f;
    // Goods are paid bit by bit as the work proceeds: an iron cost of 20 and a fraction of 0.05
    // take 1 iron. Nothing is charged in games that don't keep stocks.
    if (AreResourcesOn(*this)) {
        if (option->GetKind() == CBuildOption::kUnit) {
            AddToOwnerStock(*this, IronGood(), -(option->GetIronCost() * fraction));
        } else {
            for (const wchar_t* good : kCityProductionGoods)
                AddToOwnerStock(*this, good, -(option->GetResourceCost(good) * fraction));
        }
    }
    // The level factor scales the progress but not the goods charged above: 10 production adds 13
    // for an Elite computer player and 7 for a Novice, and both pay for 10.
    record.m_fAccumulatedProduction += applied * GetOwnerLevelFactor(*this);
    if (!completed) {
        dt = 0.0f;
        return;
    }
    const CString itemName = option->GetName();
    if (option->GetKind() == CBuildOption::kUnit) {
        CompleteUnit(time, *option);
    } else {
        CompleteBuilding(time, *option);
    }
    // The record must go with the finished item, or the next copy would start with the old
    // progress.
    RemoveBuildCompletion(itemName);
    if (!m_listBuildOrders.empty()) m_listBuildOrders.erase(m_listBuildOrders.begin());
    // Converts the excess back into time: 3 left of 8 in a full turn gives 0.375 turns. Progress
    // already above the cost can make the excess larger than v, so the result is capped at the
    // time that came in.
    dt = std::min(entryDt, excess * entryDt / v);
}

// Makes the unit, puts it into the world and this city, announces it and sends it to the rally
// point. The order matters: the id that the event and the rally order use is read after the world
// has taken the unit.
void CCity::CompleteUnit(float time, const CBuildOption& option) {
    const CUnitTemplate* unitTemplate = option.GetUnitTemplate();
    if (!m_pWorld || !unitTemplate) return;
    auto made = std::make_unique<CUnit>();
    CUnit* unit = made.get();
    unit->SetTemplateByName(unitTemplate->GetInternalName());
    // If the name alone finds no template, the unit set that the option came from is tried.
    if (!unit->GetTemplate() && option.GetUnitset()) unit->SetTemplateByName(*option.GetUnitset(), unitTemplate->GetInternalName());
    unit->SetHitPointsToMax();
    unit->SetOwner(m_nOwner);
    unit->SetPosition(m_ptPosition.x, m_ptPosition.y);
    unit->SetLastBase(GetObjectId());
    // Ownership passes to the world here, and the plain pointer is used afterwards only if the
    // world returned an id. A result of 0 means the unit wasn't taken, so nothing more is done
    // with it.
    if (m_pWorld->AttachObject(std::move(made), 0) == 0) return;
    unit->SetContainer(GetObjectId(), false);
    unit->SetLastOrderTime(m_pWorld->GetCurrentTime());
    unit->SetTicStartPosition(m_ptPosition.x, m_ptPosition.y);
    unit->SetName(GenerateUnitName(*m_pWorld, m_nOwner, unitTemplate->GetUnitCategory()));

    // The same event class reports units and buildings: here m_nId is the new unit, in
    // CompleteBuilding it is the city. The fields are filled before the event is recorded and
    // applied.
    auto* event = new CGameEventBuildComplete2;
    event->m_fTime = time;
    event->m_strName = unitTemplate->GetInternalName();
    event->m_nId = unit->GetObjectId();
    CGameEventRef ref(event);
    AddEvent(ref);
    ApplyGameEvent(true, *ref);
    GiveRallyOrder(*unit);
}

// Ground, sea and air units each have their own rally setting. A target object leads to an enter
// order, a bare point to a move order, and with neither the unit stays where it is.
void CCity::GiveRallyOrder(CPoiObject& object) {
    auto* unit = dynamic_cast<CUnit*>(&object);
    if (!unit) return;
    int targetId = 0;
    SMapPoint point;
    if (unit->IsGroundUnit()) {
        targetId = m_nGroundRallyTargetId;
        point = m_ptGroundRally;
    } else if (unit->IsSeaUnit()) {
        targetId = m_nSeaRallyTargetId;
        point = m_ptSeaRally;
    } else if (unit->IsAirUnit() && unit->CanLandAfterLaunch()) {
        // Aircraft rally only to an existing city or airfield of their own side that lies closer
        // than their movement limit. They have no rally point on the map.
        const CPoiObject* target = m_nAirRallyTargetId != 0 ? FindWorldObject(*this, m_nAirRallyTargetId) : nullptr;
        const bool base = target && (target->GetKind() == enumPoiCity || target->GetKind() == enumPoiAirfield);
        if (!base || target->GetOwner() != unit->GetOwner() || target->IsRemoved() ||
            !(m_pWorld->GetDistanceBetween(*target, *unit) < unit->GetMovementLimit()))
            return;
        targetId = m_nAirRallyTargetId;
    } else {
        return;
    }
    // A target takes precedence over a point. A point counts as set only if both coordinates are
    // non-zero.
    const bool moveTo = targetId == 0 && point.x != 0.0f && point.y != 0.0f;
    if (targetId == 0 && !moveTo) return;
    auto* order = new CUnitOrder;
    order->AttachToWorld(m_pWorld);
    order->SetPoiMobile(unit->GetObjectId());
    if (moveTo) {
        order->SetTypeMoveTo(point.x, point.y);
    } else {
        order->SetTypeEnter(targetId);
    }
    if (!unit->AddOrder(order)) return;
    // The path is computed after the unit has accepted the order. If there is no way to the goal
    // the order is withdrawn, so the unit isn't left with one it can't follow.
    if (!order->RecomputePath()) unit->RemoveOrder(*order);
}

void CCity::CompleteBuilding(float time, const CBuildOption& option) {
    const CBuildingDescription* building = option.GetBuilding();
    if (!building) return;
    const CUnitset* unitset = option.GetUnitset();
    // An upgrade replaces the level below it: finishing level 3 takes level 2 out of the city
    // before level 3 is added. Buildings outside a series have level 0 and replace nothing.
    if (building->m_iSeriesLevel > 0 && unitset) {
        const CBuildingDescription* below =
            unitset->FindBuildingByNameAndNumber(building->m_strUpgradeSeries, building->m_iSeriesLevel - 1);
        if (below) RemoveBuilding(below->m_strInternalName);
    }
    AddBuilding(*building);
    auto* event = new CGameEventBuildComplete2;
    event->m_fTime = time;
    event->m_strName = option.GetName();
    event->m_nId = GetObjectId();
    CGameEventRef ref(event);
    AddEvent(ref);
    ApplyGameEvent(true, *ref);
}

// Spreads damage over all items in proportion to their progress. With 30 and 10 accumulated,
// damage of 10 keeps 0.75 of each, leaving 22.5 and 7.5. Damage of 39.97 would leave less than the
// slack, so all records are dropped; the same branch handles a total of 0, which would otherwise
// be divided by.
void CCity::DamageBuildCompletions(float amount) {
    const float total = GetTotalAccumulatedProduction();
    if (amount + kDamageSlack <= total) {
        const float keep = 1.0f - amount / total;
        for (auto& completion : m_listBuildCompletions) completion->m_fAccumulatedProduction *= keep;
    } else {
        m_listBuildCompletions.clear();
    }
}

// Estimates

float CCity::GetRemainingBuildQueueCost() const {
    float sum = 0.0f;
    std::vector<CString> counted;
    for (const auto& order : m_listBuildOrders) {
        const CString& name = order->GetItemName();
        const CBuildOption* option = GetBuildOption(name);
        if (!option || option->IsMoney()) {
            sum += kMoneyItemTurns;
            continue;
        }
        sum += option->GetProductionCost();
        if (std::find(counted.begin(), counted.end(), name) != counted.end()) continue;
        counted.push_back(name);
        if (const CBuildCompletion* completion = FindBuildCompletionByName(name))
            sum -= completion->m_fAccumulatedProduction;
    }
    return sum;
}

// Estimates with the city's general production, so unit class bonuses and the iron factor don't
// show here as they do in GetBuildOrderTurns. At 10 production, two copies at 50 with 20 made take
// 8 turns.
float CCity::GetTurnsToCompleteBuildQueue() const {
    if (m_listBuildOrders.empty()) return 0.0f;
    if (m_bRepeatProduction) return kNoProductionTurns;
    const float p = GetProduction(true, true);
    float sum = 0.0f;
    std::vector<CString> counted;
    for (const auto& order : m_listBuildOrders) {
        const CString& name = order->GetItemName();
        const CBuildOption* option = GetBuildOption(name);
        if (!option || option->IsMoney()) {
            sum += kMoneyItemTurns;
            continue;
        }
        sum += option->GetProductionCost() / p;
        if (std::find(counted.begin(), counted.end(), name) != counted.end()) continue;
        counted.push_back(name);
        if (const CBuildCompletion* completion = FindBuildCompletionByName(name))
            sum -= completion->m_fAccumulatedProduction / p;
    }
    return sum;
}

bool CCity::NeedsBuildOrders() const {
    if (m_listBuildOrders.empty()) return true;
    if (m_bRepeatProduction) return false;
    // A queue that will run out within about a turn already counts as needing orders. A money
    // order adds 1000 turns and so keeps the city from asking.
    return GetTurnsToCompleteBuildQueue() < 0.99f;
}

// Uses the production for this very unit, refugees left out. With bLessPaid the progress already
// made on the template is taken off the cost.
float CCity::GetTurnsToBuildUnitTemplate(const CUnitTemplate& unitTemplate, bool bLessPaid) const {
    float cost = static_cast<float>(unitTemplate.m_iProductionCost);
    if (bLessPaid)
        if (const CBuildCompletion* completion = FindBuildCompletionByName(unitTemplate.GetInternalName()))
            cost -= completion->m_fAccumulatedProduction;
    return cost / GetProductionForUnitTemplate(true, unitTemplate);
}

// Covers every progress record, including those of items no longer queued.
float CCity::GetTotalAccumulatedProduction() const {
    float sum = 0.0f;
    for (const auto& completion : m_listBuildCompletions) sum += completion->m_fAccumulatedProduction;
    return sum;
}

float CCity::GetBestFractionComplete() const {
    float best = 0.0f;
    for (const auto& completion : m_listBuildCompletions) best = std::max(best, completion->GetFractionComplete());
    return best;
}

// Gives 0 for an index outside the queue, an unknown item and money alike; GetBuildOrderTurns
// relies on that.
float CCity::GetBuildOrderCost(int index) const {
    const CString* name = GetBuildOrderName(index);
    const CBuildOption* option = name ? GetBuildOption(*name) : nullptr;
    return option && !option->IsMoney() ? option->GetProductionCost() : 0.0f;
}

// Turns for the full cost, ignoring progress already made. A non-zero cost proves that the index
// is valid, so the name used below can't be null.
float CCity::GetBuildOrderTurns(int index) const {
    const float cost = GetBuildOrderCost(index);
    if (cost == 0.0f) return 0.0f;
    const float production = GetProductionForBuildItem(GetBuildOption(*GetBuildOrderName(index)), true);
    return production > 0.0f ? cost / production : kNoProductionTurns;
}

float CCity::GetBuildOrderTurnsRemaining(int index) const { return GetTurnsToBuildInCity(index, *this); }

// Rates

float CCity::GetBuildingValueSum(const CString& good, bool positive) const {
    // Adds up either the gains or the losses of the buildings, never both. Values of 3, -2 and -1
    // give 3 when positive is true and -3 when it is false; callers that want upkeep as a positive
    // number negate the second.
    float sum = 0.0f;
    for (const CBuildingDescription* building : m_listBuildings) {
        const float value = building->GetResourcePerTurn(good);
        if (positive ? value > 0.0f : value < 0.0f) sum += value;
    }
    return sum;
}

float CCity::GetOilReductionSum() const {
    float sum = 0.0f;
    for (const CBuildingDescription* building : m_listBuildings) sum += building->m_fCityOilConsumptionReduction;
    return sum;
}

// Estimates how much of a good the front item uses in dt. With 20 production, a cost of 100 and 30
// iron, one turn uses 20 / 100 * 30 = 6. Progress already made isn't considered, so the last part
// of an item isn't cut short.
float CCity::GetItemShare(const CString& good, float dt) const {
    if (m_listBuildOrders.empty() || m_bProduceWealth) return 0.0f;
    const CBuildOption* option = GetBuildOption(m_listBuildOrders.front()->GetItemName());
    if (!option || option->IsMoney()) return 0.0f;
    const float cost = option->GetProductionCost();
    if (!(cost > 0.0f)) return 0.0f;
    const float amount = good == L"Iron" && option->GetKind() == CBuildOption::kUnit ? option->GetIronCost()
                                                                                       : option->GetResourceCost(good);
    return GetProduction(true, true) * dt / cost * amount;
}

// What the city uses whatever it builds: food and oil by population, plus building upkeep. Oil
// reductions stop at zero, so a demand of 5 with reductions of 6 gives 0 and not a gain. The
// upkeep sum is negative, hence the subtraction.
float CCity::GetBaseConsumption(const CString& good, float dt) const {
    const CUnitset* unitset = GetUnitset();
    float sum = 0.0f;
    if (good == L"Food" && unitset) sum += m_fPopulation * dt * unitset->GetCityFoodConsumption();
    if (good == L"Oil" && unitset)
        sum += std::max(0.0f, unitset->GetCityOilConsumption() * m_fPopulation - GetOilReductionSum()) * dt;
    return sum - GetBuildingValueSum(good, false) * dt;
}

float CCity::GetConsumptionRate(const CString& good, float dt) const {
    return GetItemShare(good, dt) + GetBaseConsumption(good, dt);
}

float CCity::GetProductionRate(const CString& good, float dt) const {
    float sum = 0.0f;
    if (good == L"Money") {
        // Money comes from production just when the front of the queue isn't a real item; then
        // half of it counts, as in ProduceItem.
        const CBuildOption* first =
            m_listBuildOrders.empty() ? nullptr : GetBuildOption(m_listBuildOrders.front()->GetItemName());
        if (m_listBuildOrders.empty() || m_bProduceWealth || !first || first->IsMoney())
            sum += GetProduction(true, true) * dt * kWealthRate;
    }
    return sum + GetBuildingProduction(good, dt);
}

float CCity::GetBuildingProduction(const CString& good, float dt) const { return GetBuildingValueSum(good, true) * dt; }

// Leaves out both the goods used by the front item and the money made from idle production.
float CCity::GetNetResourceRate(const CString& good, float dt) const {
    return GetBuildingProduction(good, dt) - GetBaseConsumption(good, dt);
}

void CCity::GetTurnStockFlows(const CString& good, float& gain, float& cost) const {
    // Both outputs are set before any return, so a removed or unowned city still reports its
    // buildings and upkeep.
    gain = GetBuildingProduction(good, 1.0f);
    cost = GetBaseConsumption(good, 1.0f);
    if (IsRemoved() || m_nOwner <= 0) return;
    // One turn of ProductionTic at today's production, the queue walked
    // without changing it.
    const bool money = good == L"Money";
    const bool resources = AreResourcesOn(*this);
    std::vector<CString> done;  // items this turn completes: their next copy starts from nothing
    float dt = 1.0f;
    // The index moves along the queue where ProductionTic would erase the front order. Past the
    // end the option is null, and the rest of the turn counts as money.
    for (size_t i = 0; dt > 0.0f; ++i) {
        const CBuildOption* option = i < m_listBuildOrders.size() && !m_bProduceWealth
                                         ? GetBuildOption(m_listBuildOrders[i]->GetItemName())
                                         : nullptr;
        if (!option || option->IsMoney() || !CanBuildItem(*option, 1, true)) {
            if (money) gain += GetProduction(true, true) * dt * kWealthRate;
            return;
        }
        // These steps mirror ProduceItem and have to change with it, or the forecast no longer
        // matches what the tic does.
        float v = GetProductionForBuildItem(option, true) * dt;
        const float ironRatio = GetOwnerSupplyRatio(*this, IronGood());
        if (ironRatio < kCityProductionShortage && option->GetIronCost() > 0.0f) {
            if (money) gain += v * (1.0f - ironRatio) * kWealthRate;
            v *= ironRatio;
        }
        if (!(v > 0.0f)) return;
        const CString& name = option->GetName();
        const CBuildCompletion* record = FindBuildCompletionByName(name);
        // A second copy can't use the progress that completed the first. With 20 already made, the
        // first copy starts at 20 and the next at 0.
        const bool fresh = !record || std::find(done.begin(), done.end(), name) != done.end();
        const float itemCost = option->GetProductionCost();
        const float a = fresh ? 0.0f : record->m_fAccumulatedProduction;
        const bool completed = itemCost < a + v + kCityProductionCompletionSlack;
        const float applied = completed ? std::max(0.0f, itemCost - a) : v;
        const float fraction = itemCost > 0.0f ? applied / itemCost : 0.0f;
        // Unlike ProduceItem this follows a single good, so a unit adds to the cost only when iron
        // is asked for.
        if (resources) {
            if (option->GetKind() == CBuildOption::kUnit) {
                if (good == IronGood()) cost += option->GetIronCost() * fraction;
            } else {
                cost += option->GetResourceCost(good) * fraction;
            }
        }
        if (!completed) return;
        done.push_back(name);
        // Time left for the next item, which is also how long the finished unit must be supplied:
        // done with 0.375 of the turn left, it adds 0.375 of its consumption per turn. Money
        // upkeep counts even when the game keeps no stocks.
        dt = std::min(dt, std::max(0.0f, a + v - itemCost) * dt / v);
        // The new unit's upkeep for the rest of the turn.
        if (const CUnitTemplate* made = option->GetKind() == CBuildOption::kUnit ? option->GetUnitTemplate() : nullptr;
            made && (resources || money))
            cost += made->GetConsumption(good) * dt;
    }
}

// Negated so that upkeep comes out as a positive amount.
float CCity::GetBuildingMoneyUpkeep(float dt) const { return -GetBuildingValueSum(qel::MoneyGood(), false) * dt; }

float CCity::GetBuildingIronUpkeep(float dt) const { return -GetBuildingValueSum(qel::IronGood(), false) * dt; }

float CCity::GetCityOilDemand(float dt) const { return GetBaseConsumption(qel::OilGood(), dt); }

float CCity::GetCityFoodDemand(float dt) const { return GetBaseConsumption(qel::FoodGood(), dt); }

// Spending only: the front item's share plus upkeep. Income from buildings or idle production
// isn't set against it.
float CCity::GetMoneyRate(float dt) const { return GetItemShare(qel::MoneyGood(), dt) + GetBuildingMoneyUpkeep(dt); }

float CCity::GetIronRate(float dt) const { return GetItemShare(qel::IronGood(), dt) + GetBuildingIronUpkeep(dt); }

float CCity::GetOilRate(float dt) const { return GetItemShare(qel::OilGood(), dt) + GetCityOilDemand(dt); }

float CCity::GetFoodRate(float dt) const { return GetItemShare(qel::FoodGood(), dt) + GetCityFoodDemand(dt); }

// The population's food and building upkeep without the front item's share, which GetFoodRate
// includes.
float CCity::GetFoodDemandRate(float dt) const { return GetCityFoodDemand(dt); }

float CCity::GetGroundRepairRate() const {
    const CUnitset* unitset = GetUnitset();
    float best = unitset ? unitset->GetCityGroundRepairRate() : 0.0f;
    for (const CBuildingDescription* b : m_listBuildings) best = std::max(best, b->m_fRepairGroundUnitRate);
    return best;
}

// Same rule as for ground units, with the aircraft rates: more buildings help only if one of them
// is better.
float CCity::GetAirRepairRate() const {
    const CUnitset* unitset = GetUnitset();
    float best = unitset ? unitset->GetCityAirRepairRate() : 0.0f;
    for (const CBuildingDescription* b : m_listBuildings) best = std::max(best, b->m_fRepairAircraftRate);
    return best;
}

// Takes the highest sea rate in the same way, so a weaker building never lowers the city's base
// rate.
float CCity::GetSeaRepairRate() const {
    const CUnitset* unitset = GetUnitset();
    float best = unitset ? unitset->GetCitySeaRepairRate() : 0.0f;
    for (const CBuildingDescription* b : m_listBuildings) best = std::max(best, b->m_fRepairSeaUnitRate);
    return best;
}
