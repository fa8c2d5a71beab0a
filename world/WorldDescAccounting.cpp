// The world's national accounting: counts, rate sums and rounded figures of
// one nation, summed from the objects it owns.
#include <algorithm>
#include <cmath>

#include "rules/BuildingDescription.h"
#include "rules/GoodNames.h"
#include "world/FloatToInt.h"
#include "world/NationalAccounting.h"
#include "world/Player.h"
#include "world/WorldBuildDesc.h"
#include "world/WorldDesc.h"

namespace {

// Goes through GetEconomy, so the helpers below use the cached cast where there is one. The result
// is null for an object without an economy, and callers must test it.
const IEconomicPoi* Economy(const IWorldPoi* poi) { return poi->GetEconomy(); }

// Builds a fresh vector on each call, holding pointers to descriptions that the caller doesn't
// own. GetRates fills reused buffers directly instead, to avoid one allocation per city.
std::vector<const CBuildingDescription*> Buildings(const IEconomicPoi& city, bool queued) {
    std::vector<const CBuildingDescription*> out;
    if (queued)
        city.CollectQueuedBuildings(out);
    else
        city.CollectBuildings(out);
    return out;
}

// Halves away from zero, then truncates.
int RoundHalfAway(float value) {
    // The test is on value + 0.5, so small negatives still go to zero: -0.3 gives 0.2, which
    // truncates to 0. At -0.5 the sum is exactly 0, the other branch gives -1.0 and the result is
    // -1. 2.5 becomes 3 and -2.5 becomes -3.
    return TruncateToInt(value + 0.5f > 0.0f ? value + 0.5f : value - 0.5f);
}

// Adds the buildings' value, truncating the running sum after each addition.
int AddTruncated(int sum, const std::vector<const CBuildingDescription*>& buildings,
                 float CBuildingDescription::*value) {
    // Fractions are lost at every step and not carried over: two buildings of 1.5 give 1, then 2.5
    // cut to 2, not 3. Adding up in float and truncating once would change the figures.
    for (const CBuildingDescription* building : buildings) sum = TruncateToInt(sum + building->*value);
    return sum;
}

}  // namespace

// A cached null is a valid answer, meaning the object has no economy; that is why m_bCached is
// tested and not the pointer. Before CacheEconomy has run, each call pays for a dynamic_cast.
const IEconomicPoi* IWorldPoi::GetEconomy() const {
    return m_Economy.m_bCached ? m_Economy.m_pEconomy : dynamic_cast<const IEconomicPoi*>(this);
}

// Call this only once the object is fully constructed. During a base constructor, dynamic_cast
// sees only the part built so far, and a null would be cached for good.
void IWorldPoi::CacheEconomy() {
    m_Economy.m_pEconomy = dynamic_cast<const IEconomicPoi*>(this);
    m_Economy.m_bCached = true;
}

// Visits the player's registered objects of a kind (0: every kind) that carry
// an economy; removed ones only when asked.
template <class Visit>
static void ForOwned(const std::vector<IWorldPoi*>& objects, int player, int kind, bool withRemoved, Visit visit) {
    // Player 0 owns nothing for these sums, even if objects carry 0 as their owner.
    if (player == 0) return;
    for (IWorldPoi* poi : objects) {
        // The owner is tested here as well, so the list passed in may hold other players' objects
        // without spoiling a sum.
        if (poi->GetOwner() != player || (kind != 0 && poi->GetKind() != kind)) continue;
        if (!withRemoved && poi->IsRemoved()) continue;
        if (const IEconomicPoi* economy = Economy(poi)) visit(*poi, *economy);
    }
}

// Missing settings count as resources switched off. Iron, oil and food figures are then zero,
// while money is still counted.
static bool ResourcesOn(const CWorldBuildDesc* settings) { return settings && settings->m_bResources; }

// Counts over all objects by kind and owner alone: removed cities are included, no economy is
// needed, and player 0 gets the cities whose owner is 0. The comparison yields 0 or 1, which is
// added to the count.
int CWorldDesc::GetCityCount(int player) const {
    int count = 0;
    for (IWorldPoi* poi : GetAllObjects()) count += poi->GetKind() == enumPoiCity && poi->GetOwner() == player;
    return count;
}

int CWorldDesc::GetResourceSourceCount(int player) const {
    int count = 0;
    for (IWorldPoi* poi : GetAllObjects())
        count += poi->GetKind() == enumPoiResourceSource && poi->GetOwner() == player;
    return count;
}

int CWorldDesc::GetUnitCount(int player) const {
    int count = 0;
    for (IWorldPoi* poi : GetAllObjects()) count += poi->GetKind() == enumPoiUnit && poi->GetOwner() == player;
    return count;
}

// Counts entries, not cities: a city that lists the building twice adds 2. It has its own loop
// instead of ForOwned, so removed cities count and player 0 has no special case.
static int CountBuildingEntries(const std::vector<IWorldPoi*>& objects, int player, const CString& building,
                                bool queued) {
    int count = 0;
    for (IWorldPoi* poi : objects) {
        if (poi->GetKind() != enumPoiCity || poi->GetOwner() != player) continue;
        if (const IEconomicPoi* city = Economy(poi))
            for (const CBuildingDescription* entry : Buildings(*city, queued))
                count += entry->m_strInternalName == building;
    }
    return count;
}

int CWorldDesc::CountBuildings(int player, const CString& building) const {
    return CountBuildingEntries(OwnedObjects(player), player, building, false);
}

int CWorldDesc::CountQueuedBuildings(int player, const CString& building) const {
    return CountBuildingEntries(OwnedObjects(player), player, building, true);
}

// The active research level is charged as money per unit of span: level 3 over a span of 2 gives
// 6. Without active research the term is 0, and level is not used.
float CWorldDesc::GetResearchMoneyTerm(int player, float span) const {
    int level = 0;
    if (player == 0 || !GetActiveResearchLevel(player, level)) return 0.0f;
    return static_cast<float>(level) * span;
}

// The objects' own rates of one good, not removed (and not unit groups when asked).
static float SumOwnRates(const std::vector<IWorldPoi*>& objects, int player, bool skipGroups,
                         float (IEconomicPoi::*rate)(float) const, float span) {
    // The sum is consumption, positive when goods are used. A unit with a balance of -4 adds 4 and
    // a city that uses 3 adds 3, giving 7; a unit with a positive balance lowers the sum.
    float sum = 0.0f;
    ForOwned(objects, player, 0, false, [&](const IWorldPoi& poi, const IEconomicPoi& e) {
        // A unit's rate is its balance (negative as it uses the good), the
        // others' what they use.
        if (poi.GetKind() == enumPoiUnit)
            sum -= (e.*rate)(span);
        else if (!skipGroups || poi.GetKind() != enumPoiUnitGroup)
            sum += (e.*rate)(span);
    });
    return sum;
}

// Money consumption: the research charge plus the objects' use, with unit groups left out. It
// doesn't depend on the resource setting.
float CWorldDesc::GetMoneyRateOfObjects(int player, float span) {
    if (player == 0) return 0.0f;
    return GetResearchMoneyTerm(player, span) +
           SumOwnRates(OwnedObjects(player), player, true, &IEconomicPoi::GetMoneyRate, span);
}

// Unit groups are included for iron and oil, whereas money and food skip them. GetRates repeats
// this split, so change both together.
float CWorldDesc::GetIronRateOfObjects(int player, float span) {
    if (!ResourcesOn(m_pSettings)) return 0.0f;
    return SumOwnRates(OwnedObjects(player), player, false, &IEconomicPoi::GetIronRate, span);
}

float CWorldDesc::GetOilRateOfObjects(int player, float span) {
    if (!ResourcesOn(m_pSettings)) return 0.0f;
    return SumOwnRates(OwnedObjects(player), player, false, &IEconomicPoi::GetOilRate, span);
}

float CWorldDesc::GetFoodRateOfObjects(int player, float span) {
    if (!ResourcesOn(m_pSettings)) return 0.0f;
    return SumOwnRates(OwnedObjects(player), player, true, &IEconomicPoi::GetFoodRate, span);
}

// The sites of the good (rate x span) plus the cities' rate of the city good.
static float SitesAndCities(const std::vector<IWorldPoi*>& objects, int player, const wchar_t* site,
                            const CString& cityGood, float span) {
    // Removed objects still count towards production here, unlike in SumOwnRates. A site's rate is
    // per unit of span and is multiplied here, while GetRateOfGood takes the span itself and must
    // not be multiplied again.
    float sum = 0.0f;
    ForOwned(objects, player, 0, true, [&](const IWorldPoi& poi, const IEconomicPoi& e) {
        if (poi.GetKind() == enumPoiResourceSource && e.GetResourceName() == site)
            sum += e.GetSiteRate() * span;
        else if (poi.GetKind() == enumPoiCity)
            sum += e.GetRateOfGood(cityGood, span);
    });
    return sum;
}

// Has no resource check, so gold sites and the cities' money count even when the other goods are
// switched off.
float CWorldDesc::GetMoneyProduction(int player, float span) {
    return SitesAndCities(OwnedObjects(player), player, L"Gold", qel::MoneyGood(), span);
}

float CWorldDesc::GetIronRate(int player, float span) {
    if (!ResourcesOn(m_pSettings)) return 0.0f;
    return SitesAndCities(OwnedObjects(player), player, L"Iron", qel::IronGood(), span);
}

// Adds the sites' integer rates, so this figure is separate from the float sums in GetOilRate. The
// cities' own oil is not part of it.
int CWorldDesc::GetOilProduction(int player) const {
    int sum = 0;
    if (ResourcesOn(m_pSettings))
        ForOwned(OwnedObjects(player), player, enumPoiResourceSource, true, [&](const IWorldPoi&, const IEconomicPoi& e) {
            if (e.GetResourceName() == L"Oil") sum += e.GetIntegerRate();
        });
    return sum;
}

// The cities' oil building capacity (queued buildings too when asked), each
// addition truncated.
static int OilBuildingSum(const std::vector<IWorldPoi*>& objects, int player, bool includeQueued) {
    // The truncated total runs on from city to city and from built to queued buildings. One
    // building of 1.5 in each of two cities therefore gives 2, and the order of the additions can
    // matter.
    int sum = 0;
    ForOwned(objects, player, enumPoiCity, false, [&](const IWorldPoi&, const IEconomicPoi& city) {
        sum = AddTruncated(sum, Buildings(city, false), &CBuildingDescription::m_fOilProductionUptoDouble);
        if (includeQueued)
            sum = AddTruncated(sum, Buildings(city, true), &CBuildingDescription::m_fOilProductionUptoDouble);
    });
    return sum;
}

// The buildings can add no more than the sites produce: with 10 from sites and a capacity of 14,
// the bonus is 10.
int CWorldDesc::GetOilProductionBonus(int player) const {
    if (!ResourcesOn(m_pSettings)) return 0;
    return std::min(GetOilProduction(player), OilBuildingSum(OwnedObjects(player), player, false));
}

// Shows how much more oil building capacity would still take effect. It goes negative once
// capacity exceeds the sites' oil: 10 from sites against a capacity of 14 gives -4.
int CWorldDesc::GetOilBonusHeadroom(int player, bool includeQueued) const {
    if (!ResourcesOn(m_pSettings)) return 0;
    return GetOilProduction(player) - OilBuildingSum(OwnedObjects(player), player, includeQueued);
}

// The oil the cities' buildings add: at most the sites' own oil.
static float OilBuildingBonus(const std::vector<IWorldPoi*>& objects, int player, float span) {
    // The float counterpart of OilBuildingSum: nothing is truncated, so two buildings of 1.5 over
    // a span of 1 add 3.
    float sites = 0.0f;
    float buildings = 0.0f;
    ForOwned(objects, player, 0, true, [&](const IWorldPoi& poi, const IEconomicPoi& e) {
        if (poi.GetKind() == enumPoiResourceSource && e.GetResourceName() == L"Oil") sites += e.GetSiteRate() * span;
        if (poi.GetKind() == enumPoiCity)
            for (const CBuildingDescription* building : Buildings(e, false))
                buildings += building->m_fOilProductionUptoDouble * span;
    });
    return std::min(buildings, sites);
}

// The cities' own oil counts in the total but doesn't raise the cap on the bonus. Sites 6, cities
// 2 and building capacity 9 give 6 + 2 + 6 = 14.
float CWorldDesc::GetOilRate(int player, float span) {
    if (!ResourcesOn(m_pSettings)) return 0.0f;
    return SitesAndCities(OwnedObjects(player), player, L"Oil", qel::OilGood(), span) +
           OilBuildingBonus(OwnedObjects(player), player, span);
}

// Food sites that are (or are not) connected to land, plus, for the connected
// sum, the cities' food.
static float FoodSites(const std::vector<IWorldPoi*>& objects, int player, bool connected, float span) {
    // The cities' food goes only into the connected sum, so adding the connected and unconnected
    // results counts each source once.
    float sum = 0.0f;
    ForOwned(objects, player, 0, true, [&](const IWorldPoi& poi, const IEconomicPoi& e) {
        if (poi.GetKind() == enumPoiResourceSource && e.GetResourceName() == L"Food" && e.IsCoastal() == connected)
            sum += e.GetSiteRate() * span;
        else if (connected && poi.GetKind() == enumPoiCity)
            sum += e.GetRateOfGood(qel::FoodGood(), span);
    });
    return sum;
}

float CWorldDesc::GetConnectedFood(int player, float span) const {
    return ResourcesOn(m_pSettings) ? FoodSites(OwnedObjects(player), player, true, span) : 0.0f;
}

float CWorldDesc::GetUnconnectedFood(int player, float span) const {
    return ResourcesOn(m_pSettings) ? FoodSites(OwnedObjects(player), player, false, span) : 0.0f;
}

// Food that buildings supply to what is inside their city. The cap applies per city, because one
// city's surplus can't feed another: providing 5 against 3 eaten, and 2 against 6, gives 3 + 2 =
// 5, while capping the totals would give 7.
float CWorldDesc::GetFoodProvidedToUnits(int player, float span) const {
    float sum = 0.0f;
    if (!ResourcesOn(m_pSettings)) return sum;
    ForOwned(OwnedObjects(player), player, enumPoiCity, true, [&](const IWorldPoi&, const IEconomicPoi& city) {
        float provided = 0.0f;
        for (const CBuildingDescription* building : Buildings(city, false))
            provided += building->m_fFoodProvidedToUnitsInCity * span;
        float eaten = 0.0f;
        std::vector<IWorldPoi*> contents;
        city.CollectContents(contents);
        // Removed contents eat nothing, though the city itself is counted even when it is removed.
        for (IWorldPoi* inside : contents)
            if (const IEconomicPoi* e = Economy(inside); e && !inside->IsRemoved()) eaten += e->GetGrossFoodRate(span);
        sum += std::min(provided, eaten);
    });
    return sum;
}

// This is the raw capacity, not yet limited by the food there is to improve; LandFoodBonus applies
// that limit.
float CWorldDesc::GetLandFoodBonusCapacity(int player, float span) const {
    float sum = 0.0f;
    if (!ResourcesOn(m_pSettings)) return sum;
    ForOwned(OwnedObjects(player), player, enumPoiCity, true, [&](const IWorldPoi&, const IEconomicPoi& city) {
        for (const CBuildingDescription* building : Buildings(city, false))
            if (building->m_fLandFoodProductionUptoDouble != 0.0f)
                sum += building->m_fLandFoodProductionUptoDouble * span;
    });
    return sum;
}

// The player's land and sea food multipliers (1.0 without a record).
static void FoodMultipliers(const CWorldBuildDesc* settings, int player, float& land, float& sea) {
    // Both outputs are set first, so missing settings, a missing player record or a record without
    // multipliers each leave the neutral 1.0.
    land = sea = 1.0f;
    const CPlayer* record = settings ? settings->FindPlayer(player) : nullptr;
    if (record && record->m_pFoodMultipliers) {
        land = record->m_pFoodMultipliers->m_fLandFood;
        sea = record->m_pFoodMultipliers->m_fSeaFood;
    }
}

// What the cities' land-food buildings add: at most the connected food, and
// nothing while the cities eat more than it (the cities' own food is in it,
// and is charged on its own).
static float LandFoodBonus(const CWorldDesc& world, int player, float span, float connected) {
    // With a capacity of 4 and connected food of 10 the bonus is 4; with connected food of 3 it is
    // 3. At -2 the inner max gives 0, so the bonus can't turn negative through the cities'
    // deficit.
    return std::min(world.GetLandFoodBonusCapacity(player, span), std::max(0.0f, connected));
}

// Food beyond the objects' own rates; offset 1 leaves the multiplied part out.
static float FoodTerms(const CWorldDesc& world, const CWorldBuildDesc* settings, int player, float span,
                       float offset) {
    // Fetched once and used twice below: for the land multiplier and as the cap on the building
    // bonus.
    const float connected = world.GetConnectedFood(player, span);
    float land = 1.0f;
    float sea = 1.0f;
    FoodMultipliers(settings, player, land, sea);
    // Offset 0 gives the full amount, offset 1 only what the multiplier adds. With a land
    // multiplier of 1.2 and connected food of 10, that is 12 or 2; in the second case the caller
    // adds the other 10 from the objects' own rates.
    return (sea - offset) * world.GetUnconnectedFood(player, span) + (land - offset) * connected +
           world.GetFoodProvidedToUnits(player, span) + LandFoodBonus(world, player, span, connected);
}

float CWorldDesc::GetFoodRate(int player, float span) {
    if (!ResourcesOn(m_pSettings) || player == 0) return 0.0f;
    return FoodTerms(*this, m_pSettings, player, span, 0.0f);
}

// The nation's net balance of one good: the objects' own signed rates plus the national extras for
// food or oil. Research and trade are not in it; ForecastTurn lists them separately.
float CWorldDesc::GetResourceRate(int player, const CString& good, float span) const {
    if (player == 0 || (good != L"Money" && !ResourcesOn(m_pSettings))) return 0.0f;
    float result = 0.0f;
    // Offset 1 is needed because the loop below adds each site's and city's own food rate; with
    // offset 0 that food would be counted twice.
    if (good == L"Food") result = FoodTerms(*this, m_pSettings, player, span, 1.0f);
    if (good == L"Oil") result += OilBuildingBonus(OwnedObjects(player), player, span);
    ForOwned(OwnedObjects(player), player, 0, true, [&](const IWorldPoi& poi, const IEconomicPoi& e) {
        // Kinds outside this list, unit groups among them, add nothing. AddsOwnRate must name the
        // same kinds.
        switch (poi.GetKind()) {
            case enumPoiResourceSource:
            case enumPoiAirfield:
            case enumPoiCity:
            case enumPoiUnit: result += e.GetRateOfGood(good, span); break;
            default: break;
        }
    });
    return result;
}

// Works out in one walk over the objects the same production and consumption figures as the
// separate getters, such as GetMoneyProduction, GetIronRateOfObjects and GetFoodRate. A change to
// a rule in one of those must be made here too.
INationalRates::SRates CWorldDesc::GetRates(int player, float span) {
    SRates r;
    if (player == 0) return r;
    const bool resources = ResourcesOn(m_pSettings);
    // oilBonusSites holds the sites' oil alone, because oilSites also takes in the cities' oil,
    // which must not raise the cap on the building bonus.
    float gold = 0.0f, ironSites = 0.0f, oilSites = 0.0f, oilBonusSites = 0.0f, oilBuildings = 0.0f;
    float connected = 0.0f, unconnected = 0.0f, provided = 0.0f, landCapacity = 0.0f;
    float moneyUse = 0.0f, ironUse = 0.0f, foodUse = 0.0f, oilUse = 0.0f;
    // Declared outside the lambda so that their storage is reused from city to city. They must be
    // cleared before each fill, or the previous city's entries would count again.
    std::vector<const CBuildingDescription*> buildings;
    std::vector<IWorldPoi*> contents;
    ForOwned(OwnedObjects(player), player, 0, true, [&](const IWorldPoi& poi, const IEconomicPoi& e) {
        const int kind = poi.GetKind();
        if (kind == enumPoiResourceSource) {
            const CString& site = e.GetResourceName();
            if (site == L"Gold") {
                gold += e.GetSiteRate() * span;
            } else if (resources) {
                if (site == L"Iron") {
                    ironSites += e.GetSiteRate() * span;
                } else if (site == L"Oil") {
                    oilSites += e.GetSiteRate() * span;
                    oilBonusSites += e.GetSiteRate() * span;
                } else if (site == L"Food") {
                    (e.IsCoastal() ? connected : unconnected) += e.GetSiteRate() * span;
                }
            }
        } else if (kind == enumPoiCity) {
            gold += e.GetRateOfGood(qel::MoneyGood(), span);
            if (resources) {
                ironSites += e.GetRateOfGood(qel::IronGood(), span);
                oilSites += e.GetRateOfGood(qel::OilGood(), span);
                connected += e.GetRateOfGood(qel::FoodGood(), span);
                buildings.clear();
                e.CollectBuildings(buildings);
                float cityProvided = 0.0f;
                for (const CBuildingDescription* building : buildings) {
                    oilBuildings += building->m_fOilProductionUptoDouble * span;
                    cityProvided += building->m_fFoodProvidedToUnitsInCity * span;
                    if (building->m_fLandFoodProductionUptoDouble != 0.0f)
                        landCapacity += building->m_fLandFoodProductionUptoDouble * span;
                }
                float eaten = 0.0f;
                contents.clear();
                e.CollectContents(contents);
                for (IWorldPoi* inside : contents)
                    if (const IEconomicPoi* food = Economy(inside); food && !inside->IsRemoved())
                        eaten += food->GetGrossFoodRate(span);
                // Capped inside the loop, city by city, as in GetFoodProvidedToUnits; a single cap
                // after the walk would let surpluses cover other cities.
                provided += std::min(cityProvided, eaten);
            }
        }
        // Removed objects have added their production by now but take no part in consumption, so
        // this test has to stay between the two halves. The return leaves only the lambda, and the
        // walk goes on.
        if (poi.IsRemoved()) return;
        // As SumOwnRates: a unit's rate is its balance, the others' what they use.
        const bool unit = kind == enumPoiUnit;
        const bool group = kind == enumPoiUnitGroup;
        if (unit)
            moneyUse -= e.GetMoneyRate(span);
        else if (!group)
            moneyUse += e.GetMoneyRate(span);
        // Money use is already added at this point, so with resources switched off only the other
        // goods are skipped.
        if (!resources) return;
        if (unit) {
            ironUse -= e.GetIronRate(span);
            oilUse -= e.GetOilRate(span);
            foodUse -= e.GetFoodRate(span);
        } else {
            ironUse += e.GetIronRate(span);
            oilUse += e.GetOilRate(span);
            if (!group) foodUse += e.GetFoodRate(span);
        }
    });
    r.moneyProduction = gold;
    r.moneyConsumption = GetResearchMoneyTerm(player, span) + moneyUse;
    // The iron, food and oil fields keep the defaults of SRates when resources are off.
    if (!resources) return r;
    r.ironProduction = ironSites;
    r.ironConsumption = ironUse;
    float land = 1.0f;
    float sea = 1.0f;
    FoodMultipliers(m_pSettings, player, land, sea);
    // The same sum as FoodTerms with offset 0, including the cap that keeps the land bonus between
    // nothing and the connected food.
    r.foodProduction = sea * unconnected + land * connected + provided +
                       std::min(landCapacity, std::max(0.0f, connected));
    r.foodConsumption = foodUse;
    r.oilProduction = oilSites + std::min(oilBuildings, oilBonusSites);
    r.oilConsumption = oilUse;
    return r;
}

// Connected food for a span of 1, before the multipliers and the building bonus, so it can differ
// from the production in GetRates.
int CWorldDesc::GetFoodIncome(int player) const {
    return player == 0 ? 0 : RoundHalfAway(GetConnectedFood(player, 1.0f));
}

int CWorldDesc::GetUnconnectedFoodIncome(int player) const {
    return player == 0 ? 0 : RoundHalfAway(GetUnconnectedFood(player, 1.0f));
}

int CWorldDesc::GetLandFoodBonus(int player) const {
    return player == 0 ? 0 : RoundHalfAway(GetLandFoodBonusCapacity(player, 1.0f));
}

// Built capacity is summed as float and rounded once, then queued buildings are added with
// truncation. With 2.5 built and two queued at 1.5, the bonus goes 3, 4, 5; an income of 8 leaves
// 3. The result is negative when capacity exceeds income.
int CWorldDesc::GetFoodBonusHeadroom(int player, bool includeQueued) const {
    if (player == 0 || !ResourcesOn(m_pSettings)) return 0;
    int bonus = GetLandFoodBonus(player);
    if (includeQueued)
        ForOwned(OwnedObjects(player), player, enumPoiCity, true, [&](const IWorldPoi&, const IEconomicPoi& city) {
            bonus = AddTruncated(bonus, Buildings(city, true), &CBuildingDescription::m_fLandFoodProductionUptoDouble);
        });
    return GetFoodIncome(player) - bonus;
}

// The totals are not cleared here, so the caller decides what they start from. Agreements without
// trade flows are skipped.
void CWorldDesc::AddTradeFlows(int player, CStringAndFloatList& totals) {
    for (const auto& agreement : m_TradeAgreements)
        if (const ITradeFlows* flows = agreement->AsTradeFlows()) flows->AddPlayerFlows(player, totals);
}

// The kinds whose own rate of a good GetResourceRate adds.
static bool AddsOwnRate(int kind) {
    // Has to match the switch in GetResourceRate. Otherwise ForecastTurn would subtract rates that
    // were never added, or leave an object's own rate in the national part and count it twice.
    return kind == enumPoiResourceSource || kind == enumPoiAirfield || kind == enumPoiCity || kind == enumPoiUnit;
}

// Splits the signed rate for a span of 1 into two non-negative amounts, at most one of them
// non-zero: 5 gives gain 5 and cost 0, -5 gives gain 0 and cost 5. Both are zeroed first, so the
// early return leaves no old values.
void IWorldPoi::GetTurnStockFlows(const CString& good, float& gain, float& cost) const {
    gain = cost = 0.0f;
    const IEconomicPoi* economy = GetEconomy();
    if (!economy || !AddsOwnRate(GetKind())) return;
    const float rate = economy->GetRateOfGood(good, 1.0f);
    (rate > 0.0f ? gain : cost) = std::fabs(rate);
}

// The national part counts as a gain only when positive; Costs takes it when negative, so it never
// appears in both. Trade is in neither sum.
float STurnForecast::Gains() const {
    float sum = std::max(0.0f, m_fNational);
    for (const SObjectFlow& flow : m_Objects) sum += flow.m_fGain;
    return sum;
}

// A national part of -2, research of 3 and object costs of 4 add up to 9.
float STurnForecast::Costs() const {
    float sum = std::max(0.0f, -m_fNational) + m_fResearch;
    for (const SObjectFlow& flow : m_Objects) sum += flow.m_fCost;
    return sum;
}

// Breaks the turn's change in one good into a national part, a flow per object, research and
// trade, so that each amount appears in one place only.
void CWorldDesc::ForecastTurn(int player, const CString& good, STurnForecast& forecast) const {
    // Resets a forecast that is being reused, so the early return below hands back an empty one.
    forecast = STurnForecast{};
    if (player == 0 || (good != L"Money" && !ResourcesOn(m_pSettings))) return;
    // What the nation's rate holds beyond its objects' own rates.
    float ownRates = 0.0f;
    // Removed objects are included because GetResourceRate includes them; the subtraction below
    // works only if both walks cover the same objects.
    ForOwned(OwnedObjects(player), player, 0, true, [&](const IWorldPoi& poi, const IEconomicPoi& e) {
        if (AddsOwnRate(poi.GetKind())) ownRates += e.GetRateOfGood(good, 1.0f);
    });
    // What remains is the oil building bonus, or for food the multipliers' extra, the food
    // provided to units and the land bonus. With own oil rates of 8 and a bonus of 6, it is 14 - 8
    // = 6.
    forecast.m_fNational = GetResourceRate(player, good, 1.0f) - ownRates;
    for (IWorldPoi* poi : m_RegisteredObjects) {
        if (poi->GetOwner() != player) continue;
        float gain = 0.0f, cost = 0.0f;
        poi->GetTurnStockFlows(good, gain, cost);
        // Objects that neither gain nor use the good get no entry.
        if (gain != 0.0f || cost != 0.0f) forecast.m_Objects.push_back({poi, gain, cost});
    }
    if (good == L"Money") forecast.m_fResearch = GetResearchMoneyTerm(player, 1.0f);
    CStringAndFloatList trade;
    for (const auto& agreement : m_TradeAgreements)
        if (const ITradeFlows* flows = agreement->AsTradeFlows()) flows->AddPlayerFlows(player, trade);
    // The agreements are netted before the split, so only one side is set: a net of -3 puts 3 into
    // m_fTradeOut and leaves m_fTradeIn as it was after the reset.
    const float flow = trade.GetValue(good);
    (flow > 0.0f ? forecast.m_fTradeIn : forecast.m_fTradeOut) = std::fabs(flow);
}

