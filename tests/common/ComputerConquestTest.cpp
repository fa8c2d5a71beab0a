// Two computer players at war on a small world arranged by hand: the
// defender's city stands empty and the attacker's units wait a few cells from
// it. The real computer players and turn server then play on their own until
// the city changes hands: the attacker's planning picks the city, orders its
// units there, and the turn moves them in and captures it.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <thread>
#include <utility>
#include <vector>

#include "CommonStateTestKit.h"
#include "objects/City.h"
#include "objects/Unit.h"
#include "rules/UnitTemplate.h"
#include "server/WorldDescServer.h"
#include "world/EndGameState.h"
#include "world/PlayerRelations.h"

// Named apart from the suite's other files, which may share a unity batch.
namespace conquest_test {

using namespace qel::test;

constexpr int kAttacker = 1;
constexpr int kDefender = 2;
constexpr int kLastTurn = 16;

std::vector<CPoiObject*> Owned(CWorldDesc& world, int kind, int owner) {
    std::vector<CPoiObject*> out;
    for (IWorldPoi* poi : world.GetAllObjects())
        if (poi->GetKind() == kind && poi->GetOwner() == owner && !poi->IsRemoved())
            if (auto* object = dynamic_cast<CPoiObject*>(poi)) out.push_back(object);
    return out;
}

struct SArrangement {
    int cityId = 0;     // the defender's city the attacker's units stand by
    int capturers = 0;  // of the attacker's units, those that can take a city
};

// The arrangement, made while the new game's threads are still held: the
// defender's city nearest the attacker loses its units, the attacker's units
// leave their city for a land spot three cells from it, and the two are at war.
SArrangement Arrange(CWorldDescServer& server) {
    qel::ScopedLock lock(server.GetMutex());
    SArrangement out;
    const std::vector<CPoiObject*> own = Owned(server, enumPoiCity, kAttacker);
    if (own.empty()) return out;
    const SMapPoint home = own.front()->GetMapPosition();
    CPoiObject* target = nullptr;
    float nearest = 0.0f;
    for (CPoiObject* city : Owned(server, enumPoiCity, kDefender)) {
        const SMapPoint p = city->GetMapPosition();
        const float d = server.GetDistance(home.x, home.y, p.x, p.y);
        if (!target || d < nearest) target = city, nearest = d;
    }
    if (!target) return out;
    for (CPoiObject* unit : Owned(server, enumPoiUnit, kDefender)) unit->Die(3);

    // Three cells from the city towards the attacker's home, or round it
    // until the spot is land.
    const SMapPoint at = target->GetMapPosition();
    const float towards = std::atan2(home.y - at.y, home.x - at.x);
    float x = 0.0f, y = 0.0f;
    bool land = false;
    for (int step = 0; step < 16 && !land; ++step) {
        const float angle = towards + static_cast<float>(step) * 0.3926991f * (step % 2 ? 1.0f : -1.0f);
        x = at.x + 12.0f * std::cos(angle);
        y = at.y + 12.0f * std::sin(angle);
        land = server.IsLandAtPoint(x, y);
    }
    if (!land) return out;
    for (CPoiObject* unit : Owned(server, enumPoiUnit, kAttacker)) {
        const auto* type = dynamic_cast<CUnit*>(unit) ? static_cast<CUnit*>(unit)->GetTemplate() : nullptr;
        if (!type || !type->IsLandUnit()) continue;
        unit->EnterContainer(0);
        unit->SetPosition(x, y);
        out.capturers += type->m_bCanCaptureCities;
    }
    server.SetRelation(kAttacker, kDefender, enumRelationWar);
    server.SetRelation(kDefender, kAttacker, enumRelationWar);
    out.cityId = target->GetId();
    return out;
}

// The city's owner and the server's turn, read under the world lock.
std::pair<int, int> OwnerAndTurn(CWorldDescServer& server, int cityId) {
    qel::ScopedLock lock(server.GetMutex());
    IWorldPoi* city = server.GetPoi(cityId);
    return {city ? city->GetOwner() : -1, server.GetCurrentTurn()};
}

TEST(ComputerConquest, AnAttackerAtWarTakesTheEmptiedCityOfItsEnemy) {
    CommonStateKit kit(true);
    auto settings = kit.Settings({enumEliteAI, enumNoviceAI}, 128);
    settings->m_iLandForm = 6;  // one continent: the way lies over land
    settings->m_iEndTurn = kLastTurn;
    SArrangement arranged;
    // The threads start after the screen's last step of the set-up.
    kit.ui.onCall = [&](const std::string& call) {
        if (call == "Progress 70" && kit.state.GetServerWorld()) arranged = Arrange(*kit.state.GetServerWorld());
    };
    ASSERT_TRUE(kit.NewGame(std::move(settings), 1));
    kit.ui.onCall = nullptr;
    ASSERT_NE(arranged.cityId, 0) << "the world had the two players' cities and land beside them";
    ASSERT_GT(arranged.capturers, 0) << "the attacker has units that take cities";
    CWorldDescServer& server = *kit.state.GetServerWorld();

    // Generous: the sanitized builds plan slowly, and a loaded machine more so.
    std::pair<int, int> seen = OwnerAndTurn(server, arranged.cityId);
    for (int i = 0; i < 12000 && seen.first != kAttacker && !server.IsGameOver(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        seen = OwnerAndTurn(server, arranged.cityId);
    }
    const auto [owner, turn] = seen;
    EXPECT_EQ(owner, kAttacker) << "the city is still the defender's at turn " << turn;
    EXPECT_LT(turn, kLastTurn) << "taken before the game's last turn";
}

}  // namespace conquest_test
