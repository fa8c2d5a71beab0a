// A computer player's trade with the open market carried out in a real game.
#include <gtest/gtest.h>

#include "CommonStateTestKit.h"
#include "ai/AIMarket.h"
#include "platform/Mutex.h"
#include "server/WorldDescServer.h"
#include "world/WorldDescPlayerProxy.h"

namespace qel::test {

TEST(MarketTrade, AHugeStockIsSoldToTheMarketForMoney) {
    CommonStateKit kit;
    ASSERT_TRUE(kit.NewGame(kit.Settings({enumLocalPlayer, enumNoviceAI})));
    kit.state.StopAIThread();
    CWorldDescServer* server = kit.state.GetServerWorld();
    ASSERT_TRUE(server);
    qel::ScopedLock lock(server->GetMutex());
    CWorldDescPlayerProxy* proxy = server->GetPlayerProxy(2);
    ASSERT_TRUE(proxy);
    // Iron: no unit uses it up, so its stock is not falling (a falling stock is kept).
    proxy->AddResource(L"Iron", 5000.0f - proxy->GetStore(L"Iron"));
    const float money = proxy->GetStore(L"Money");
    CAIMarket market(*server, 2);
    market.BalanceStockpiles();
    // Everything above 500 goes, at one Money a unit.
    EXPECT_LT(proxy->GetStore(L"Iron"), 600.0f);
    EXPECT_GT(proxy->GetStore(L"Money"), money + 4300.0f);
    const float pressure = market.CalculateEconomicPressure();
    EXPECT_GE(pressure, 0.0f);
    EXPECT_LE(pressure, 1.0f);
}

}  // namespace qel::test
