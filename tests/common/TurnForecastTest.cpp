// The player's forecast of his next turn against what the turn server then
// does: for each good, the change his stock will see (money from wealth, the
// goods a unit and a building use up, research spending, the cities' and the
// units' food and oil, the sites' yield) equals the change the next update
// brings, turn after turn.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <thread>

#include "CommonStateTestKit.h"
#include "objects/City.h"
#include "platform/Mutex.h"
#include "rules/BuildOption.h"
#include "rules/TechnologyDesc.h"
#include "rules/Unitset.h"
#include "server/WorldDescServer.h"
#include "world/NationalAccounting.h"
#include "world/WorldDescPlayerProxy.h"

namespace qel::test {

namespace {

// Every player submitted, the server's next turn waited for and delivered.
void TurnForecastRunTurn(CommonStateKit& kit, CWorldDescServer& server, CWorldDescPlayer& world) {
    {
        std::lock_guard<qel::RecursiveMutex> lock(server.GetMutex());
        for (const auto& proxy : server.GetPlayerProxies()) proxy->m_iLastSubmittedTurn = server.GetCurrentTurn();
    }
    const int next = server.GetCurrentTurn() + 1;
    for (int i = 0; i < 12000 && !(server.GetCurrentTurn() == next && kit.state.GetTurnProcessing() == 2); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_EQ(server.GetCurrentTurn(), next);
    DeliverLastUpdate(server, world);
}

// The first option of a kind the city may build now.
const CBuildOption* TurnForecastFirstOption(const CCity& city, const CUnitset& rules, int kind) {
    for (const auto& option : rules.GetBuildOptions())
        if (option->GetKind() == kind && !option->IsMoney() && city.CanBuildItem(*option, 1, true))
            return option.get();
    return nullptr;
}

}  // namespace

TEST(TurnForecast, EachGoodsForecastIsTheChangeTheNextTurnBrings) {
    CommonStateKit kit;
    auto settings = kit.Settings({enumLocalPlayer, enumNoviceAI}, 600);
    settings->m_bResources = true;
    ASSERT_TRUE(kit.NewGame(std::move(settings), 11));
    kit.state.StopAIThread();
    CWorldDescServer& server = *kit.state.GetServerWorld();
    CWorldDescPlayer& world = *kit.state.GetPlayerWorld(1);
    DeliverLastUpdate(server, world);
    const CUnitset* rules = kit.state.GetUnitset();
    ASSERT_NE(rules, nullptr);
    {
        // One city builds a unit (iron), the other a building (its goods), and
        // research is paid for: the server's copy, as the player's orders make it.
        std::lock_guard<qel::RecursiveMutex> lock(server.GetMutex());
        int built = 0;
        for (IWorldPoi* poi : server.GetAllObjects()) {
            auto* city = dynamic_cast<CCity*>(poi);
            if (!city || city->GetOwner() != 1) continue;
            const CBuildOption* option =
                TurnForecastFirstOption(*city, *rules, built++ == 0 ? CBuildOption::kUnit : CBuildOption::kBuilding);
            if (option) city->AddBuildOrderForOption(*option);
            if (option) city->AddBuildOrderForOption(*option);
        }
        CWorldDescPlayerProxy* proxy = server.GetPlayerProxy(1);
        ASSERT_NE(proxy, nullptr);
        ASSERT_FALSE(rules->GetTechnologies().empty());
        proxy->m_iResearchLevel = 3;
        proxy->m_ResearchQueue.push_back(rules->GetTechnologies().front()->GetName());
    }
    TurnForecastRunTurn(kit, server, world);
    if (HasFatalFailure()) return;

    const wchar_t* const goods[4] = {L"Money", L"Iron", L"Oil", L"Food"};
    bool costsSeen[4] = {};
    bool unitsEat = false, sitesYield = false;
    for (int turn = 0; turn < 6; ++turn) {
        world.UpdateNationalSummary();
        const float before[4] = {world.m_fMoney, world.m_fIron, world.m_fOil, world.m_fFood};
        float forecast[4];
        for (int g = 0; g < 4; ++g) {
            STurnForecast rows;
            world.ForecastOwnTurn(goods[g], rows);
            forecast[g] = world.GetNationalData().GetNetChangePerTurn().GetValue(goods[g]);
            EXPECT_NEAR(rows.Net(), forecast[g], 1e-3f) << "the rows add up to the figure shown";
            costsSeen[g] = costsSeen[g] || rows.Costs() > 0.0f;
            for (const auto& flow : rows.m_Objects) {
                unitsEat |= g == 3 && flow.m_pObject->GetKind() == enumPoiUnit && flow.m_fCost > 0.0f;
                sitesYield |= flow.m_pObject->GetKind() == enumPoiResourceSource && flow.m_fGain > 0.0f;
            }
        }
        const int sites = world.GetResourceSourceCount(1);
        TurnForecastRunTurn(kit, server, world);
        if (HasFatalFailure()) return;
        // A site taken within the turn yields from then on: no forecast knows it.
        if (world.GetResourceSourceCount(1) != sites) continue;
        const float after[4] = {world.m_fMoney, world.m_fIron, world.m_fOil, world.m_fFood};
        for (int g = 0; g < 4; ++g) {
            if (before[g] + forecast[g] <= 0.0f) continue;  // a stock stops at 0
            // Cities grow a little within the turn: the forecast is its start's.
            EXPECT_NEAR(after[g] - before[g], forecast[g], 0.05f + 0.01f * std::fabs(forecast[g]))
                << Narrow(CString(goods[g])) << " in turn " << world.GetCurrentTurn() - 1;
        }
    }
    EXPECT_TRUE(costsSeen[0]) << "research and the building were paid for";
    EXPECT_TRUE(costsSeen[1]) << "the unit's iron";
    EXPECT_TRUE(costsSeen[3]) << "the cities eat";
    EXPECT_TRUE(unitsEat) << "the units eat";
    EXPECT_TRUE(sitesYield) << "the sites yield";
}

}  // namespace qel::test
