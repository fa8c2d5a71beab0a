/*
 * Chooses what a computer player's cities build next and pushes nearly finished items to
 * completion. PlanProduction runs one CProductionRun, which tallies own and hostile strength, adds
 * project demand and queued orders, ranks the cities and then scores the build options city by
 * city. The steps share the tallies m_Own and m_Threat: a unit ordered for one city enters m_Own
 * and so shifts the scores of the next. Both tallies must be filled, and the threat scaled, before
 * the first option is scored. ResetBuildNeeds works apart from that run and leaves its results on
 * the city objects.
 */
#include "ai/AICityBuildPlanner.h"

#include <algorithm>

#include "ai/AIBrain.h"
#include "ai/AICommonData.h"
#include "ai/AICurve.h"
#include "ai/AIDesires.h"
#include "ai/AIEvaluation.h"
#include "ai/AIObjects.h"
#include "ai/AIPlayer.h"
#include "ai/AIQuickCombat.h"
#include "ai/AIThoughtDatabase.h"
#include "ai/AIUnitCombatObject.h"
#include "ai/AIUnitTypeMaxima.h"
#include "ai/MultiRegion.h"
#include "ai/NationwidePathways.h"
#include "ai/StrategicAIPlanner.h"
#include "core/IntList.h"
#include "core/ListSort.h"
#include "objects/City.h"
#include "objects/Unit.h"
#include "platform/Random.h"
#include "rules/BuildCompletion.h"
#include "rules/BuildOption.h"
#include "rules/RulesBuildContext.h"
#include "rules/UnitTemplate.h"
#include "rules/Unitset.h"
#include "server/WorldDescServer.h"
#include "world/Geo.h"
#include "world/Player.h"
#include "world/WorldBuildDesc.h"

namespace {

// Distance assumed for a city without a multi-region; it lies far beyond the 600 at which
// closeness reaches 0.
constexpr float kPlannerNone = 1000000.0f;
constexpr int kMostProjects = 9;
// In map cells. Below this a city gets no sea need, and water units score 0 there.
constexpr int kSmallSea = 6000;

// The city's partly built item with the largest fraction complete (the first on ties).
const CBuildCompletion* BestCompletion(const CCity& city) {
    const CBuildCompletion* best = nullptr;
    for (const auto& c : city.GetBuildCompletions())
        if (c && (!best || c->GetFractionComplete() > best->GetFractionComplete())) best = c.get();
    return best;
}

// Matches by item name, so an option that was never started gives 0.
float FractionCompleteOf(const CCity& city, const CBuildOption& option) {
    for (const auto& c : city.GetBuildCompletions())
        if (c && c->m_strName == option.GetName()) return c->GetFractionComplete();
    return 0.0f;
}

float Cost(const CUnitTemplate* type) { return type ? type->GetTotalCost() : 0.0f; }

// A type without quick combat data counts as 0, which also lowers the mean taken over the water
// units.
float ViewRangeAgainst(const CUnitTemplate* type) {
    const CAIQuickCombatData* data = CAIQuickCombatData::Of(type);
    return data ? data->GetAverageViewRangeAgainst() : 0.0f;
}

// The rules context wins; without it the first buildable type that knows its unitset decides. The
// result can be null, in which case no options are collected and no city gets an order.
const CUnitset* RulesOf(const CAIObjectWorld& view) {
    const IRulesBuildContext* context = qel::GetRulesBuildContext();
    if (const CUnitset* set = context ? context->GetCurrentUnitset() : nullptr) return set;
    for (const CUnitTemplate* t : view.m_BuildableTypes)
        if (t && t->GetUnitset()) return t->GetUnitset();
    return nullptr;
}

// Water regions within 5 cells of the point, by cell count.
int SeaAreaNear(const CWorldDescServer& world, float x, float y) {
    CIntList ids;
    // Positions are divided by 4 to get cells, so x = 100 becomes cell 25. The sum takes the whole
    // size of a region that is touched, so one nearby cell of a large sea counts that entire sea.
    world.CollectWaterGeoIdsNear(static_cast<int>(x * 0.25f), static_cast<int>(y * 0.25f), 5, 5, ids);
    int sum = 0;
    for (int id : ids)
        if (const CGeo* geo = world.GetGeo(id); geo && geo->GetType() == enumGeoWater) sum += geo->m_iCellCount;
    return sum;
}

}  // namespace

CAICityBuildPlanner::~CAICityBuildPlanner() = default;

CAIPlayer* CAICityBuildPlanner::GetPlayer() const { return m_pBrain ? m_pBrain->GetOwner() : nullptr; }

namespace {

// The own cities: the thought database's list, else the brain's own city objects.
std::vector<CAICity*> MyCities(const CAIBrain& brain) {
    // The database list is returned as it stands, while the fallback below keeps own cities with a
    // live m_pCity. Callers therefore still test m_pCity.
    if (const CAIThoughtDatabase* thoughts = brain.GetThoughtDatabase(); thoughts && !thoughts->m_MyCities.empty())
        return thoughts->m_MyCities;
    std::vector<CAICity*> out;
    for (const auto& object : brain.GetAIObjects())
        if (auto* city = dynamic_cast<CAICity*>(object.get()); city && city->m_pCity && city->IsMine())
            out.push_back(city);
    return out;
}

}  // namespace

// Walks the cities until one gets an order or one has a danger above 0.3. Cities after that point
// keep the needs they already had.
void CAICityBuildPlanner::ResetBuildNeeds() {
    if (!m_pBrain) return;
    for (CAICity* city : MyCities(*m_pBrain)) {
        const float danger = city->GetDanger();
        // A danger of 0.5 gives needs of 0.8, and from 0.7 up they are capped at 1. At 0.1 or less
        // the old values stay.
        if (danger > 0.1f) city->m_fDefenceNeed = city->m_fLandNeed = std::min(1.0f, danger + 0.3f);
        // Must follow the line above: five garrisoned land units cancel the land need it has just
        // set, while the defence need remains.
        if (city->CountGarrisonLandUnits() >= 5) city->m_fLandNeed = 0.0f;
        const CBuildCompletion* best = city->m_pCity ? BestCompletion(*city->m_pCity) : nullptr;
        const CBuildOption* option = best ? best->GetBuildOption() : nullptr;
        if (option) {
            const float turns = best->GetTurnsToComplete(*city->m_pCity);
            const bool unit = option->GetKind() == CBuildOption::kUnit;
            // A unit less than a turn from completion is ordered whatever the danger. Anything
            // else must be more than half done in a city with danger of at most 0.4, so a building
            // at 0.6 is ordered at danger 0.3 but not at 0.5.
            if ((unit && turns < 1.0f) || (danger <= 0.4f && best->GetFractionComplete() > 0.5f)) {
                city->OrderBuildOption(option);
                if (unit && option->GetUnitTemplate()) {
                    auto planned = std::make_unique<CAIUnit>(m_pBrain);
                    planned->InitHypothetical(city, option->GetUnitTemplate(), turns);
                    // Ownership passes to the brain here, so the pointer must not be used
                    // afterwards.
                    m_pBrain->AddAIObject(std::move(planned));
                }
                return;
            }
        }
        if (danger > 0.3f) return;
        ++m_nCitiesPassedOver;
    }
}

// Takes the largest product of nearness and distrust over the other players. Using the maximum
// instead of a sum keeps the result within 0..1 however many enemies are close.
float CAICityBuildPlanner::GetEnemyCloseness(const CAICity& city) const {
    const CAIObjectWorld& view = GetAIObjectWorld(m_pBrain);
    CWorldDescServer* world = view.m_pWorld;
    const CWorldBuildDesc* settings = world ? world->GetSettings() : nullptr;
    const CMultiRegion* region = city.GetMultiRegion();
    if (!settings || !view.m_pCommonData) return 0.0f;
    const int self = view.m_iPlayer;
    float closeness = 0.0f;
    for (int i = 1; i <= world->GetPlayerCount(); ++i) {
        if (i == self) continue;
        const CPlayer* player = settings->FindPlayer(i);
        if (!player || player->IsEliminatedOrResigned()) continue;
        const float attitude = world->GetRelations().GetAttitude(self, i);
        // The distrust curve is already down to 0 at 0.9, so friendlier players can be skipped
        // before their pathways are looked up.
        if (attitude > 0.9f) continue;
        const CMultiRegionNationwidePathways* pathways = view.m_pCommonData->GetNationalData(i);
        // Players who are out of the game or have no city get a pathways object that was never
        // calculated, so a null test alone is not enough.
        if (!pathways || pathways->GetSet(0).GetItemCount() == 0) continue;
        // No item for the city's multi-region: that player is nowhere near.
        const float d = region ? pathways->GetSet(1).GetDistance(region->m_iIndex) : kPlannerNone;
        const float near = AICurve({{200, 1}, {600, 0}}, d);
        // Distrust counts in full up to an attitude of 0.4 and fades to 0 at 0.9. A player at
        // distance 200 with attitude 0.4 therefore yields a closeness of 1.
        const float hate = AICurve({{0, 1}, {0.4f, 1}, {0.9f, 0}}, attitude);
        closeness = std::max(closeness, near * hate);
    }
    return closeness;
}

namespace {

// One run of PlanProduction: its vectors, profiles and evaluator.
class CProductionRun {
public:
    // The evaluator is given the addresses of both tallies while they are still empty; the later
    // steps fill them in place. The view and the demand source are held by reference, so a run
    // must not outlive the call that made it.
    CProductionRun(CAIBrain& brain, CAIPlayer* player, const AIProjectDemandSource& demand)
        : m_Brain(brain), m_pPlayer(player), m_View(GetAIObjectWorld(&brain)), m_Demand(demand),
          m_Evaluator(&m_Threat, &m_Own) {}

    void Run() {
        m_pWorld = m_View.m_pWorld;
        m_pRules = RulesOf(m_View);
        if (!m_pWorld) return;
        m_Cities = MyCities(m_Brain);
        CountForces();
        AddProjectDemand();
        // Units already on order count as owned before scoring starts, otherwise the run would ask
        // for the same types again.
        for (CAICity* city : m_Cities)
            if (city->m_pCity)
                for (const auto& order : city->m_pCity->GetBuildOrders())
                    if (const CBuildOption* option = GetBuildOption(order->GetItemName());
                        option && option->GetUnitTemplate())
                        m_Own.AddUnitType(option->GetUnitTemplate());
        RankCities();
        CollectOptions();
        // Has to come after the project demand, because it scales both the threat and the
        // transport weight which that step added to.
        ScaleThreat();
        RecalculateEconomicPressure();
        for (CAICity* city : m_Ranking) {
            // Ranking lets through cities whose queue ends within a turn; those still have
            // something queued and are passed over here.
            if (city->m_pCity->GetBuildQueueCount() > 0) continue;
            OrderBest(*city);
        }
    }

private:
    // Without a player this is 0, which turns the personality factors of the form 1 + p * x into
    // 1.
    float Personality(int index) const { return m_pPlayer ? m_pPlayer->GetPersonalityValue(index) : 0.0f; }

    // Runs before the first order and again after each one, so that the money option of the next
    // city is scored on current pressure.
    void RecalculateEconomicPressure() {
        if (!m_pPlayer || !m_Brain.Members().m_pMarket) return;
        m_pPlayer->SetEconomicPressure(m_Brain.Members().m_pMarket->CalculateEconomicPressure());
    }

    // Own forces and the enemy units of the threat.
    void CountForces() {
        const int self = m_View.m_iPlayer;
        for (IWorldPoi* poi : m_pWorld->GetAllObjects()) {
            CPoiObject* object = poi->AsPoiObject();
            CUnit* unit = object ? object->AsUnit() : nullptr;
            if (!unit || unit->IsRemoved() || !unit->GetTemplate()) continue;
            const int owner = unit->GetOwner();
            // Units with no owner are given relation 2 and so fall under the threat test below.
            const int relation = owner == self ? 5 : owner <= 0 ? 2 : m_pWorld->GetRelation(owner, self);
            if (relation == 5) {
                m_Own.AddUnitType(unit->GetTemplate());
                continue;
            }
            const float attitude = owner > 0 ? m_pWorld->GetRelations().GetAttitude(self, owner) : 0.0f;
            // Relation 3 counts as a threat while the attitude is below 0.7. Units that fail both
            // this and the test for 5 enter neither tally.
            if (relation <= 2 || (relation == 3 && attitude < 0.7f)) {
                // m_Threat keeps bare pointers, so the run has to own the objects. Growing the
                // vector moves the owning pointers but not the objects themselves.
                m_CombatObjects.push_back(std::make_unique<CAIUnitCombatObject>(unit));
                m_Threat.m_Units.push_back(m_CombatObjects.back().get());
                m_Threat.m_UnitTypes.Add(unit->GetTemplate(), 1.0f);
            }
        }
    }

    void AddProjectDemand() {
        if (!m_Demand) return;
        std::vector<CAIProjectDemand> projects;
        m_Demand(projects);
        // Four cities give a limit of 14. The test comes after a project is added, so with sizes
        // 8, 7 and 5 the first two count (15 in total) and the third is dropped.
        const float limit = 2.0f * static_cast<float>(m_Cities.size()) + 6.0f;
        float total = 0.0f, transports = 0.0f;
        int n = 0;
        for (const CAIProjectDemand& p : projects) {
            if (n++ >= kMostProjects) break;
            float size = (p.m_pPrimaryForce ? GetSize(*p.m_pPrimaryForce) : 0.0f) +
                         (p.m_pLocalForce ? GetSize(*p.m_pLocalForce) : 0.0f);
            // A project without forces still counts as size 1, both towards the limit and for
            // transport.
            size = std::max(size, 1.0f);
            total += size;
            // Without an own city in the target geo the force must be carried there: size 6 asks
            // for 2 transports, size 1 for 1.
            if (p.m_nMyCitiesInTargetGeo == 0) transports += std::max(1.0f, size / 3.0f);
            if (p.m_pPrimaryForce) m_Threat.Add(*p.m_pPrimaryForce);
            if (p.m_pLocalForce) m_Threat.Add(*p.m_pLocalForce);
            if (total > limit) break;
        }
        // The weight flattens as demand grows: 4 transports add 3, 12 add 5.
        m_Evaluator.m_fLandTransport += AICurve({{0, 0}, {2, 2}, {4, 3}, {8, 4}, {12, 5}}, transports);
    }

    void RankCities() {
        // Highest priority first. The >= is not a strict ordering, so this rule would not be valid
        // for std::sort.
        CListSort<CAICity*> ranking([](CAICity* const& a, CAICity* const& b) { return a->m_fPriority >= b->m_fPriority; });
        for (CAICity* city : m_Cities) {
            // Cities busy for more than a turn are not ranked and keep their earlier needs.
            if (!city->m_pCity || city->m_pCity->GetTurnsToCompleteBuildQueue() > 1.0f) continue;
            const float production = city->GetProduction();
            const float closeness = m_pPlanner->GetEnemyCloseness(*city);
            const float weakness = AICurve({{5, 1}, {10, 0}}, production);
            // Replaces what ResetBuildNeeds set. The weights add up to 1, so the need stays within
            // 0..1: full closeness with no weakness gives 0.4 + 0.2 = 0.6.
            city->m_fDefenceNeed = 0.4f * weakness + 0.4f * closeness + 0.2f * std::max(closeness, weakness);
            city->m_fLandNeed = closeness;
            city->m_fAirNeed = 0.5f;
            city->m_fSeaNeed = 0.5f;
            const CBuildCompletion* best = BestCompletion(*city->m_pCity);
            // Production 20, closeness 1 and an item half done give 2 + 0.3 + 1 = 3.3. The random
            // part stays below 1 and varies the order among similar cities.
            float priority = 0.1f * production + 0.3f * closeness + 0.01f * static_cast<float>(qel::Rand() % 100) +
                             2.0f * (best ? best->GetFractionComplete() : 0.0f);
            // Stored on the city because ScoreUnit reads it again for water units.
            city->m_nSeaArea = SeaAreaNear(*m_pWorld, city->m_State.m_fX, city->m_State.m_fY);
            if (city->m_nSeaArea < kSmallSea) {
                priority += 1.0f;
                city->m_fSeaNeed = 0.0f;
            }
            // A small tie-breaker: id 250 adds 0.0025.
            priority += static_cast<float>(city->GetObjectId()) / 100000.0f;
            city->m_fPriority = priority;
            ranking.AddSorted(city);
        }
        m_Ranking.assign(ranking.begin(), ranking.end());
    }

    void CollectOptions() {
        if (!m_pRules) return;
        float views = 0.0f;
        int waters = 0;
        for (const auto& option : m_pRules->GetBuildOptions()) {
            if (!option || !m_pRules->CanPlayerBuild(m_View.m_iPlayer, option.get(), false)) continue;
            m_Options.push_back(option.get());
            const CUnitTemplate* type = option->GetKind() == CBuildOption::kUnit ? option->GetUnitTemplate() : nullptr;
            if (!type || !type->IsWaterUnit()) continue;
            m_fCheapestWater = std::min(m_fCheapestWater, Cost(type));
            m_fDearestWater = std::max(m_fDearestWater, Cost(type));
            views += ViewRangeAgainst(type);
            ++waters;
        }
        // Keeps the cost range above zero, since ScoreUnit divides by it even when just one water
        // type can be built.
        m_fDearestWater = std::max(m_fDearestWater, m_fCheapestWater + 0.1f);
        m_fMeanWaterView = waters > 0 ? views / static_cast<float>(waters) : 1.0f;
    }

    void ScaleThreat() {
        const CStrategicAIPlanner* planner = m_pPlayer ? &m_pPlayer->GetPlanner() : nullptr;
        const float capture = planner ? planner->Strategy_CaptureUnownedCitRes01 : 0.0f;
        const float combat = planner ? planner->Strategy_CombatOrPlanForCombat01 : 0.0f;
        static const std::vector<CString> kNoMilitia;
        const std::vector<CString>& militia = m_pRules ? m_pRules->GetMilitia() : kNoMilitia;
        // The scaler takes the transport weight in and hands it back scaled, hence the write-back
        // below. A capture strategy of 1 gives a factor of 1.8, and 0 leaves militia unchanged.
        CAIWeightScaler militiaScaler(1.0f + 0.8f * capture, &m_Threat, m_Evaluator.m_fLandTransport);
        militiaScaler.ScaleMilitia(militia);
        m_Evaluator.m_fLandTransport = militiaScaler.GetValue();
        // Types outside the militia list are scaled from 0.3 at no combat strategy to 1.6 at 1.
        CAIWeightScaler(0.3f + 1.3f * combat, &m_Threat).ScaleRegulars(militia);
    }

    // Adds up bonuses first and applies the personality factors last, so a new term belongs above
    // the factors if they are to act on it.
    float ScoreUnit(CAICity& city, const CBuildOption& option, const CUnitTemplate* type, float ownValue,
                    float urgency, CAICompositionEvaluator& local) {
        float score = 0.0f;
        const float f = FractionCompleteOf(*city.m_pCity, option);
        // Favours finishing what was begun: 0.5 done gives 2, 0.6 gives 2.4 + 1 = 3.4.
        if (f > 0.0f) score = 4.0f * f + (f > 0.5f ? 1.0f : 0.0f);
        if (type->IsLandUnit() && city.CountGarrisonLandUnits() >= 5) score -= 2.0f;
        const float production = static_cast<float>(type->m_iProductionCost);
        // The type's part of the value of own forces. The 300 prevents division by zero and
        // softens the share of small armies: three units of cost 100 in a total of 600 give 300 /
        // 900, about 0.33.
        const float share = m_Own.m_UnitTypes.Get(type) * production / (ownValue + 300.0f);
        score += AICurve({{0, 1}, {0.6f, -2}, {1, -3}}, share * Personality(14));
        // Weighs benefit against cost without punishing dear types in full: cost 0 divides by 1,
        // cost 300 by 2.
        const float k = (production + 300.0f) / 300.0f;
        score += m_Evaluator.GetMarginalScore(type) / k;
        if (urgency > 0.0f) score += urgency * local.GetMarginalScore(type) / k;
        if (type->IsLandUnit() && city.m_fLandNeed > 0.0f) score += city.m_fLandNeed;
        if (type->IsAirUnit() && city.m_fAirNeed > 0.0f) score += city.m_fAirNeed;
        if (type->IsWaterUnit() && city.m_fSeaNeed > 0.0f) score += city.m_fSeaNeed;
        if (city.m_fDefenceNeed > 0.0f) {
            const float cityProduction = std::max(city.GetProduction(), 0.001f);
            // Rates the cost in turns of city production. At production 10 a cost of 80 (8 turns)
            // adds twice the need, 200 adds nothing and 800 subtracts the need.
            score += city.m_fDefenceNeed * AICurve({{0, 2}, {8, 2}, {20, 0}, {80, -1}}, Cost(type) / cityProduction);
        }
        if (type->IsAirUnit()) {
            score *= 1.0f + 0.5f * Personality(7);
            if (type->m_bSelfDestructsOnAttack) score *= 1.0f + 0.5f * Personality(11);
        } else if (type->IsLandUnit()) {
            score *= 1.0f + 0.5f * Personality(8);
        } else if (type->IsWaterUnit()) {
            score *= 1.0f + 0.5f * Personality(9);
        }
        if (type->IsWaterUnit()) {
            // Maps the cost onto -1 for the cheapest water type to 1 for the dearest. With a range
            // of 100 to 500, a cost of 400 gives 0.5.
            const float x = 2.0f * (Cost(type) - m_fCheapestWater) / (m_fDearestWater - m_fCheapestWater) - 1.0f;
            score *= 1.0f + Personality(13) * x * 0.5f;
            const float z = ViewRangeAgainst(type);
            // With a mean of 100, a type at 50 is below the 75 mark and gets a factor of 1.4 at a
            // personality value of 1.
            if (0.75f * m_fMeanWaterView > z && Personality(6) > 0.0f)
                score *= 1.0f + Personality(6) * (1.0f - z / m_fMeanWaterView) * 0.8f;
            // Comes after the sums and factors so that nothing can lift it again; OrderBest does
            // not pick a score of 0.
            if (city.m_nSeaArea < kSmallSea) score = 0.0f;
        }
        if (type->IsLandUnit() && type->GetMaxAttackRange() > 10.0f) score *= 1.0f + Personality(12);
        return score;
    }

    void OrderBest(CAICity& city) {
        // Worked out anew for each city, because earlier orders of the run have changed m_Own.
        float ownValue = 0.0f;
        for (const auto& [type, n] : m_Own.m_UnitTypes.GetElements())
            if (type) ownValue += n * static_cast<float>(type->m_iProductionCost);
        // Local forces and local demand.
        const float cx = city.m_State.m_fX, cy = city.m_State.m_fY;
        CAICapabilityProfile localOwn;
        for (const auto& object : m_Brain.GetAIObjects()) {
            auto* unit = dynamic_cast<const CAIUnit*>(object.get());
            if (unit && unit->IsMine() && unit->GetUnitType() &&
                m_pWorld->GetDistance(unit->m_State.m_fX, unit->m_State.m_fY, cx, cy) < 100.0f)
                localOwn.AddUnitType(unit->GetUnitType());
        }
        // Sums what desires within 200 of the city ask for. Each adds 0.2 urgency up to 1, so
        // three give 0.6; with none, ScoreUnit leaves the local part out.
        CAICapabilityVector localDemand;
        float urgency = 0.0f;
        if (const CAIThoughtDatabase* thoughts = m_Brain.GetThoughtDatabase())
            for (CAIDesireSpatial* desire : thoughts->m_SortedDesires)
                if (desire && desire->GetDistanceTo(cx, cy) < 200.0f && !desire->IsTargetOffLimits()) {
                    localDemand.Add(desire->m_Requirement);
                    urgency = std::min(urgency + 0.2f, 1.0f);
                }
        CAICompositionEvaluator local(&localDemand, &localOwn);

        const CBuildOption* best = nullptr;
        // Starting at 0 means an option needs a positive score to win, and on ties the earlier
        // option stays. If nothing is above 0, the city gets no order.
        float bestScore = 0.0f;
        for (const CBuildOption* option : m_Options) {
            // The options were filtered by player; this asks whether this particular city can
            // build the item.
            if (!city.m_pCity->CanBuildItem(*option, 0, false)) continue;
            float score = 0.0f;
            switch (option->GetKind()) {
                case CBuildOption::kMoney:
                    score = 3.0f * (m_pPlayer ? m_pPlayer->GetEconomicPressure() : 0.0f);
                    break;
                case CBuildOption::kBuilding:
                    score = city.GetBuildingValue(option->GetBuilding()) * (1.0f + 0.5f * Personality(4));
                    break;
                case CBuildOption::kUnit:
                    if (option->GetUnitTemplate())
                        score = ScoreUnit(city, *option, option->GetUnitTemplate(), ownValue, urgency, local);
                    break;
                default: break;
            }
            if (score > bestScore) {
                bestScore = score;
                best = option;
            }
        }
        if (!best) return;
        city.OrderBuildOption(best);
        if (best->GetKind() == CBuildOption::kUnit && best->GetUnitTemplate()) m_Own.AddUnitType(best->GetUnitTemplate());
        RecalculateEconomicPressure();
    }

public:
    // Must be set before Run, since RankCities calls it without a null test.
    const CAICityBuildPlanner* m_pPlanner = nullptr;

private:
    CAIBrain& m_Brain;
    CAIPlayer* m_pPlayer;
    const CAIObjectWorld& m_View;
    const AIProjectDemandSource& m_Demand;
    CWorldDescServer* m_pWorld = nullptr;
    const CUnitset* m_pRules = nullptr;
    std::vector<CAICity*> m_Cities;
    std::vector<CAICity*> m_Ranking;
    std::vector<const CBuildOption*> m_Options;
    float m_fCheapestWater = 100000.0f, m_fDearestWater = 0.0f, m_fMeanWaterView = 1.0f;
    // Declared before m_Threat, and so destroyed after it, which keeps the pointers held there
    // valid to the end.
    std::vector<std::unique_ptr<CAIUnitCombatObject>> m_CombatObjects;
    CAICapabilityVector m_Threat;
    CAICapabilityProfile m_Own;
    CAICompositionEvaluator m_Evaluator;
};

}  // namespace

void CAICityBuildPlanner::PlanProduction() {
    if (!m_pBrain) return;
    CProductionRun run(*m_pBrain, GetPlayer(), m_ProjectDemand);
    run.m_pPlanner = this;
    run.Run();
}
