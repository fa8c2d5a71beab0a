// The per-player steps of a turn: research and its cost, trade agreements,
// shared sight, and the records kept for statistics and replay.
#include "ServerTestKit.h"

#include "server/SmallGameReplayItem.h"

using namespace qel::servertest;

namespace {
// Rules with a single technology, Radar at a cost of 1000, without prerequisites. This keeps the
// expected numbers in the tests independent of real game data.
class OneTechRules : public IResearchRules {
public:
    bool GetCost(const CString& t, float& cost) const override {
        // The cost is written for any name, so only the result tells whether the technology
        // exists.
        cost = 1000.0f;
        return t == L"Radar";
    }
    bool IsAllowedForPlayer(int, const CString& t) const override { return t == L"Radar"; }
    void CollectPrerequisites(const CString&, std::vector<CString>&) const override {}
    void CollectTechnologies(std::vector<CString>& out) const override { out.push_back(L"Radar"); }
    bool IsInTree(const CString&) const override { return true; }
    bool IsBasicResearch(const CString&) const override { return true; }
};

// An agreement whose terms the test sets directly through its public fields. It implements both
// interfaces, so the world can hold it, ask for its amounts and change its state without the real
// agreement class.
class EconomyAgreement : public ITradeAgreement, public IServerTradeAgreement {
public:
    EconomyAgreement(const wchar_t* name, int a, int b) : m_strName(name) {
        m_Facts.m_iState = 4;
        m_Facts.m_iFirstParty = a;
        m_Facts.m_iSecondParty = b;
    }
    CString GetIdText() const override { return m_strName; }
    int GetSender() const override { return m_Facts.m_iFirstParty; }
    bool IsOfferedBy(int player) const override { return player == m_Facts.m_iFirstParty; }
    CTradeAgreementFacts GetFacts() const override {
        CTradeAgreementFacts f = m_Facts;
        // SetState changes only m_iState, so the current state is put into the copy here; the one
        // kept in m_Facts stays at its starting 4.
        f.m_iState = m_iState;
        return f;
    }
    int GetState() const override { return m_iState; }
    void SetState(int state) override { m_iState = state; }
    // The answer does not depend on the stores at all: a test switches the flag to play a party
    // that can no longer pay.
    bool CanBeFulfilled(CWorldDesc&, float) const override { return m_bCanPay; }
    // Any good other than Money gets the Iron amount, so this class suits only tests that look at
    // those two goods.
    int GetOngoingAmount(int side, const CString& good) const override {
        return good == L"Money" ? m_Money[side] : m_Iron[side];
    }
    CString m_strName;
    CTradeAgreementFacts m_Facts;
    int m_iState = 4;
    bool m_bCanPay = true;
    int m_Money[2] = {0, 0};
    int m_Iron[2] = {0, 0};
};

// Stores are changed only by adding, so the present amount is taken away first and the wanted one
// added to zero.
void SetStore(CWorldDescPlayerProxy& proxy, const wchar_t* good, float amount) {
    proxy.AddResource(good, -proxy.GetStore(good));
    proxy.AddResource(good, amount);
}
}  // namespace

TEST(TurnEconomy, LowMoneyStopsResearchSpendingAndItsCost) {
    ServerGame game;
    OneTechRules rules;
    CWorldDescPlayerProxy& proxy = game.Proxy(1);
    proxy.SetResearchRules(&rules);
    proxy.m_ResearchQueue = {L"Radar"};
    proxy.m_iResearchLevel = 5;
    // With 1.9 Money the level falls from 5 to 0 and the store stays at 1.9, so the spending is
    // stopped before that step's cost is taken.
    SetStore(proxy, L"Money", 1.9f);
    game.World().UpdatePlayers(1.0f, 0.01f);
    EXPECT_EQ(proxy.m_iResearchLevel, 0);
    EXPECT_FLOAT_EQ(proxy.GetStore(L"Money"), 1.9f);
    // With money the spending is paid per step.
    SetStore(proxy, L"Money", 100.0f);
    // The step above set the level to 0, so it has to be raised again before the paid step. The
    // cost is the level times the step's share of a turn: 5 * 0.01 = 0.05, leaving 99.95.
    proxy.m_iResearchLevel = 5;
    game.World().UpdatePlayers(1.0f, 0.01f);
    EXPECT_FLOAT_EQ(proxy.GetStore(L"Money"), 100.0f - 5 * 0.01f);
}

TEST(TurnEconomy, NoviceComputerPlayerWithFewPointsGainsNoResearch) {
    ServerGame game({enumLocalPlayer, enumNoviceAI, enumEliteAI});
    OneTechRules rules;
    // Both computer players get the same rules, queue and level, so only their difficulty can
    // explain why the novice's remaining points stay at 1000 while the elite's go down.
    for (int p : {2, 3}) {
        CWorldDescPlayerProxy& proxy = game.Proxy(p);
        proxy.SetResearchRules(&rules);
        proxy.m_ResearchQueue = {L"Radar"};
        proxy.m_iResearchLevel = 0;  // fewer than 2 points a turn
    }
    const float before = 1000.0f;  // the cost of Radar
    game.World().UpdatePlayers(1.0f, 0.01f);
    EXPECT_FLOAT_EQ(game.Proxy(2).GetResearchPointsRemaining(L"Radar"), before);
    EXPECT_LT(game.Proxy(3).GetResearchPointsRemaining(L"Radar"), before);
}

TEST(TurnEconomy, OngoingTradeFlowsAndIsCancelledWhenItCannotBePaid) {
    // With resources switched off, Money still changes hands but Iron does not, which is why only
    // the Iron checks depend on the setting.
    for (bool resources : {true, false}) {
        ServerGame game;
        game.m_Settings.m_bResources = resources;
        auto owned = std::make_unique<EconomyAgreement>(L"Deal", 1, 2);
        // The world takes over the agreement below, so this plain pointer is kept to change the
        // deal later. It is valid only as long as this round's game.
        EconomyAgreement* deal = owned.get();
        deal->m_Money[0] = 100;  // 1 pays 100 Money a turn for 50 Iron
        deal->m_Iron[1] = 50;
        game.World().AddTradeAgreement(std::move(owned));
        for (int p : {1, 2})
            for (const wchar_t* good : {L"Money", L"Iron"}) SetStore(game.Proxy(p), good, 500.0f);
        game.World().ProcessTradeAgreements(0.01f);
        // One step is 0.01 of a turn: 100 * 0.01 = 1 Money from player 1 to player 2, and 50 *
        // 0.01 = 0.5 Iron the other way.
        EXPECT_FLOAT_EQ(game.Proxy(1).GetStore(L"Money"), 499.0f);
        EXPECT_FLOAT_EQ(game.Proxy(2).GetStore(L"Money"), 501.0f);
        EXPECT_FLOAT_EQ(game.Proxy(1).GetStore(L"Iron"), resources ? 500.5f : 500.0f);
        EXPECT_FLOAT_EQ(game.Proxy(2).GetStore(L"Iron"), resources ? 499.5f : 500.0f);

        // The next step cancels the deal with state 9, tells both parties' machines and moves
        // nothing more, so player 2's Money stays at 501.
        deal->m_bCanPay = false;
        game.World().ProcessTradeAgreements(0.01f);
        EXPECT_EQ(deal->GetState(), 9);
        const std::vector<std::array<int, 3>> told = {{ServerGame::TargetOf(1), 4, 9}, {ServerGame::TargetOf(2), 4, 9}};
        EXPECT_EQ(game.m_Host.m_TradeResponses, told);
        EXPECT_FLOAT_EQ(game.Proxy(2).GetStore(L"Money"), 501.0f);
    }
}

TEST(TurnEconomy, SightSharingIsTransitive) {
    ServerGame game({enumLocalPlayer, enumRemotePlayer, enumRemotePlayer, enumRemotePlayer});
    // Each deal shares sight one way only, from the first party to the second. The chain 1 to 2
    // and 2 to 3 must therefore also give 1 to 3, but not 3 to 1.
    auto share = [&](const wchar_t* name, int a, int b) {
        auto deal = std::make_unique<EconomyAgreement>(name, a, b);
        deal->m_Facts.m_bOngoingAmounts = true;
        deal->m_Facts.m_bFirstMapCopy = true;  // a shares its sight with b
        game.World().AddTradeAgreement(std::move(deal));
    };
    share(L"AB", 1, 2);
    share(L"BC", 2, 3);
    game.World().UpdateSightSharing();
    CWorldDescServer& world = game.World();
    EXPECT_TRUE(world.IsSightSharedWith(1, 3));
    EXPECT_TRUE(world.IsSightSharedWith(2, 3));
    EXPECT_TRUE(world.IsSightSharedWith(1, 2));
    EXPECT_FALSE(world.IsSightSharedWith(3, 1));
    EXPECT_FALSE(world.IsSightSharedWith(1, 4));
    EXPECT_TRUE(world.IsSightSharedWith(4, 0));   // player 0 sees everything
    EXPECT_FALSE(world.IsSightSharedWith(1, 7));  // no such player
}

TEST(TurnRecords, ReplayItemsAndResourceTotals) {
    ServerGame game;
    ServerObject* city = game.Add(enumPoiCity, 1, 40.0f, 60.0f);
    ServerObject* site = game.Add(enumPoiResourceSource, 2, 80.0f, 60.0f);
    site->m_strResource = L"Iron";
    site->m_fAmount = 3.0f;
    // The unit is there to show that it gets no replay item: only the city and the resource site
    // are expected in the list.
    game.Add(enumPoiUnit, 1);
    // The observer makes the city known to player 2, whose own replay list is recorded further
    // down.
    city->GetOrAddObserver(2);
    CWorldDescServer& world = game.World();
    // Player 0 stands for the complete list, a real player number for that player's own list.
    world.RecordReplayItems(0);
    world.RecordReplayItems(2);
    world.AddResourceSiteTotals();
    // A reference and not a copy, so the last check of this test sees what the later recording did
    // to the same list.
    const CSmallGameReplayItemList& all = world.GetSmallGameReplayList();
    ASSERT_EQ(all.m_Items.size(), 2u);
    EXPECT_EQ(all.m_Items[0].m_iRegionId, city->GetId());
    EXPECT_EQ(all.m_Items[0].m_Position, CLocation(40.0f, 60.0f));
    // The owner comes first in each pair: 1 for the city here and 2 for the site below.
    EXPECT_EQ(all.m_Items[0].m_Owners, (std::vector<CSmallGameReplayItemOwner>{{1, 1}}));
    EXPECT_EQ(all.m_Items[1].m_Owners, (std::vector<CSmallGameReplayItemOwner>{{2, 1}}));
    ASSERT_NE(world.GetProxyReplayList(2), nullptr);
    EXPECT_EQ(world.GetProxyReplayList(2)->m_Items.size(), 1u);  // only what player 2 knows
    // The site belongs to player 2 and yields 3 Iron, which is the whole total.
    EXPECT_EQ(game.Proxy(2).m_Doubles[1], 3.0);

    // A later turn with no change of owner adds no record.
    world.RecordReplayItems(0);
    EXPECT_EQ(all.m_Items[0].m_Owners.size(), 1u);
}

TEST(ServerWorldLookups, MissingPlayersAndScenarioRecords) {
    ServerGame game;
    CWorldDescServer& world = game.World();
    EXPECT_EQ(world.GetPlayerProxy(5), nullptr);
    EXPECT_EQ(world.GetNationalData(5), nullptr);
    EXPECT_NE(world.GetNationalData(1), nullptr);
    EXPECT_FLOAT_EQ(game.Proxy(1).GetStore(L"Money"), 100.0f);  // -1 without a rules default
    // Radar is added twice for player 1 and removed once, and must then be gone. Player 2's record
    // of the same technology is not touched by this.
    world.AddPlayerTech(1, L"Radar");
    world.AddPlayerTech(1, L"Radar");
    world.AddPlayerTech(2, L"Radar");
    world.RemovePlayerTech(1, L"Radar");
    EXPECT_FALSE(world.HasPlayerTech(1, L"Radar"));
    EXPECT_TRUE(world.HasPlayerTech(2, L"Radar"));
    // Maps are numbered from player 1, so a count of 2 includes player 2's map; a count of 0 drops
    // them again.
    world.SetDiscoveredMapCount(2);
    EXPECT_NE(world.GetPlayerDiscoveredMap(2), nullptr);
    world.SetDiscoveredMapCount(0);
    EXPECT_EQ(world.GetPlayerDiscoveredMap(1), nullptr);
    // Neither 0 nor 3 is a player in this two-player game, so both calls are ignored. The list has
    // three entries because it is indexed by player number, with entry 0 unused.
    world.RecordFirstCombatTime(0, 1.5f);
    world.RecordFirstCombatTime(3, 1.5f);
    EXPECT_EQ(world.GetFirstCombatTimes(), std::vector<float>(3, 0.0f));
    world.RecordFirstCombatTime(2, 1.25f);
    world.RecordFirstCombatTime(2, 1.75f);  // the first one counts
    EXPECT_EQ(world.GetFirstCombatTimes()[2], 1.25f);
}

TEST(ServerWorldSetUp, StartingTechnologiesBelowTheCostLimit) {
    ServerGame game;
    // The limit is set after the game is built but before the technologies are granted. Radar at
    // 1000 is within 1500, so both players get it, and the missing player 3 simply has none.
    game.m_Settings.m_iFreeResearchCost = 1500;
    OneTechRules rules;  // Radar costs 1000
    game.World().GrantStartingTechnologies(&rules);
    EXPECT_TRUE(game.World().PlayerHasTechnology(1, L"Radar"));
    EXPECT_TRUE(game.World().PlayerHasTechnology(2, L"Radar"));
    EXPECT_FALSE(game.World().PlayerHasTechnology(3, L"Radar"));
    ServerGame cheap;
    // 900 is below Radar's cost of 1000, so the same rules grant nothing here.
    cheap.m_Settings.m_iFreeResearchCost = 900;
    cheap.World().GrantStartingTechnologies(&rules);
    EXPECT_FALSE(cheap.World().PlayerHasTechnology(1, L"Radar"));
}
