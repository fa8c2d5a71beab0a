// The border watch on a scenario world: player 1 (computer) owns the west of
// one land mass; player 2 (a person) and player 3 (a computer) are neutral.
#include <gtest/gtest.h>

#include "../net/NetTestSupport.h"
#include "AIScenarioKit.h"
#include "ai/AIBorderWatch.h"
#include "ai/AIComputerMail.h"
#include "ai/AIDiplomacyOutbox.h"
#include "ai/ServerAIGame.h"
#include "net/MessageKinds.h"
#include "net/MessageTarget.h"
#include "server/GameEventsMail.h"
#include "server/NationalGameEvent.h"
#include "server/TradeAgreement.h"
#include "objects/PoiObjectEventBlock.h"
#include "platform/Random.h"

namespace qel::test {
namespace {

constexpr int kTurn = 3;

class BorderScenario : public AIScenario {
public:
    BorderScenario()
        : AIScenario(Land(), {enumNoviceAI, enumRemotePlayer, enumNoviceAI}, ScenarioTypes(),
                     [](CAIBrainMembers& m) { m.m_pBorderWatch = std::make_unique<CAIBorderWatch>(); }) {
        World().m_Calendar.m_iCurrentTurn = kTurn;
        AddCity(1, 6, 10);
        SetRelation(1, 2, 2);
        SetRelation(1, 3, 2);
        // Player 1 holds territory cells x < 10 (world x < 80) in both turns.
        for (const CTerritoryMap* map : {&World().GetTerritory(), &World().GetPreviousTerritory()}) {
            CByteMap& owners = const_cast<CTerritoryMap*>(map)->m_Owner;
            owners.Create(20, 10);
            for (int y = 0; y < 10; ++y)
                for (int x = 0; x < 10; ++x) owners.SetCell(x, y, 1);
        }
        Watch().SetMailSender([this](const CAIMail& mail) { m_Mails.push_back(mail); });
    }
    static std::vector<std::string> Land() {
        std::vector<std::string> rows(20, std::string(40, '#'));
        return rows;
    }
    CAIBorderWatch& Watch() { return static_cast<CAIBorderWatch&>(*Brain().Members().m_pBorderWatch); }

    // A unit of the owner now at (x, y) (a cell's centre), seen by player 1
    // at (x0, y0) when the last turn began.
    CUnit* AddMovedUnit(int owner, float x0, float y0, float x, float y) {
        CUnit* unit = AddUnit("Infantry", owner, static_cast<int>(x / 4.0f), static_cast<int>(y / 4.0f));
        CPoiObserver* observer = unit->GetOrAddObserver(1);
        observer->m_bVisibleAtTurnStart = true;
        observer->GetOrAddBlock(kTurn - 1)->m_stateStart.SetStill(x0, y0);
        return unit;
    }
    std::vector<const CPlayerInteraction_BorderViolation*> Violations() const {
        std::vector<const CPlayerInteraction_BorderViolation*> out;
        for (const auto& i : m_Geo.m_pWorld->GetInteractions())
            if (auto* v = dynamic_cast<const CPlayerInteraction_BorderViolation*>(i.get())) out.push_back(v);
        return out;
    }
    // A pass of the watch with the draw seeded.
    void Pass(unsigned seed) {
        Watch().ClassifyForeignUnits();
        qel::SRand(seed);
        Watch().CheckBorderViolations();
    }

    std::vector<CAIMail> m_Mails;
};

// The first seed (from 1) whose first draw has the parity.
unsigned SeedWithParity(int parity) {
    for (unsigned seed = 1;; ++seed) {
        qel::SRand(seed);
        if (qel::Rand() % 2 == parity) return seed;
    }
}

TEST(AIBorderWatch, ClassifiesHowNeutralUnitsMovedInTheTerritory) {
    struct Case {
        float x0, y0, x, y;
        int movement;
    };
    const Case cases[] = {
        {120, 42, 26, 42, CAIBorderWatch::kCrossed},      // came in from outside
        {25, 42, 26, 42, CAIBorderWatch::kHolding},       // moved less than 3
        {72, 42, 26, 42, CAIBorderWatch::kAdvancing},     // from near the border deeper in
        {26, 42, 74, 42, CAIBorderWatch::kWithdrawing},   // towards the border
    };
    for (const Case& c : cases) {
        BorderScenario s;
        CUnit* unit = s.AddMovedUnit(2, c.x0, c.y0, c.x, c.y);
        CUnit* outside = s.AddMovedUnit(2, 120, 42, 130, 42);
        s.Build();
        s.Watch().ClassifyForeignUnits();
        EXPECT_EQ(s.AI(unit)->m_nBorderMovement, c.movement) << c.x0 << " -> " << c.x;
        EXPECT_EQ(s.AI(outside)->m_nBorderMovement, 0);
    }
}

TEST(AIBorderWatch, WritesOneNoteAndRecordsOneViolationPerTurn) {
    struct Case {
        const char* name;
        float x0;        // where the unit of player 2 stood when the turn began (it is at 26 now)
        int parity;      // of the draw
        const wchar_t* subject;  // null: no note
        float score;
    };
    const Case cases[] = {
        {"entered", 120, 0, L"Your Border Crossing", 1},
        {"stationary, even draw", 25, 0, L"Your Units", 1},
        {"stationary, odd draw", 25, 1, nullptr, 1},
        {"advancing", 72, 1, L"Your Border Violation", 4},
    };
    for (const Case& c : cases) {
        BorderScenario s;
        CUnit* unit = s.AddMovedUnit(2, c.x0, 42, 26, 42);
        s.Build();
        s.Pass(SeedWithParity(c.parity));
        const auto violations = s.Violations();
        ASSERT_EQ(violations.size(), 1u) << c.name;
        EXPECT_EQ(violations[0]->m_nA, 2);
        EXPECT_EQ(violations[0]->m_nB, 1);
        EXPECT_EQ(violations[0]->m_nTurn, kTurn);
        EXPECT_FLOAT_EQ(violations[0]->m_fScore, c.score);
        if (c.subject) {
            ASSERT_EQ(s.m_Mails.size(), 1u) << c.name;
            const CAIMail& note = s.m_Mails[0];
            EXPECT_EQ(note.m_strSubject, CString(c.subject));
            EXPECT_EQ(note.m_iFrom, 1);
            EXPECT_EQ(note.m_iTo, 2);
            EXPECT_EQ(note.m_UnitIds, std::vector<int>{unit->GetId()});
        } else {
            EXPECT_TRUE(s.m_Mails.empty()) << c.name;
        }
        // A second pass in the same turn adds nothing, whatever the draw.
        const size_t mails = s.m_Mails.size();
        s.Pass(SeedWithParity(0));
        EXPECT_EQ(s.Violations().size(), 1u) << c.name;
        EXPECT_EQ(s.m_Mails.size(), mails) << c.name;
    }
}

TEST(AIBorderWatch, AComputerNeutralOrAWithdrawingPersonGetsNoNote) {
    BorderScenario s;
    CUnit* computers = s.AddMovedUnit(3, 120, 42, 26, 42);
    CUnit* withdrawing = s.AddMovedUnit(2, 26, 42, 74, 42);
    s.Build();
    s.Pass(SeedWithParity(0));
    EXPECT_EQ(s.AI(computers)->m_nBorderMovement, CAIBorderWatch::kCrossed);
    EXPECT_EQ(s.AI(withdrawing)->m_nBorderMovement, CAIBorderWatch::kWithdrawing);
    EXPECT_TRUE(s.Violations().empty());
    EXPECT_TRUE(s.m_Mails.empty());
}

// Mail of computer players leaves the server world as a mail event for the
// server and the addressee; on the server it joins the game's events.
TEST(AIComputerMail, ReachesTheHostsMailEventsAndTheAddressee) {
    GeoWorld geo(BorderScenario::Land(), false, {enumNoviceAI, enumRemotePlayer});
    RegisterClassIds();
    RegisterGameEventKinds();
    geo.m_Settings.FindPlayer(1)->m_iMessageTargetId = 101;
    geo.m_Settings.FindPlayer(2)->m_iMessageTargetId = 102;
    CMessageTargetManager directory;
    SetMessageTargetManager(&directory);
    auto server = std::make_shared<CMessageTarget_NetworkPeer>(L"<Server>", enumTargetServer, enumConnectionLocal);
    server->m_iId = 200;
    ASSERT_TRUE(directory.AddMessageTarget(server));
    CRecordingNeighbours neighbours;
    neighbours.settings = &geo.m_Settings;
    GetMessageServices().pCommonState = &neighbours;

    CAIMail mail;
    mail.m_iFrom = 1;
    mail.m_iTo = 2;
    mail.m_iKind = 3;
    mail.m_strSubject = L"Peace";
    mail.m_strBody = L"Enough.";
    mail.m_bPeaceTreaty = true;
    mail.m_strAgreementName = L"T9";
    mail.m_UnitIds = {7};
    std::vector<std::vector<int>> targets;
    std::unique_ptr<CMessageRecord> carried;
    auto sink = [&](CMessage2& message) {
        targets.emplace_back(message.GetTargets().begin(), message.GetTargets().end());
        EXPECT_EQ(message.GetSender(), 101);
        carried = static_cast<CMessage2_NationalGameEvent&>(message).m_pRecord->Duplicate();
    };
    CWorldDescServer& world = geo.World();
    EXPECT_TRUE(SendComputerMail(world, mail, sink));
    EXPECT_EQ(targets, (std::vector<std::vector<int>>{{102, 200}}));
    ASSERT_TRUE(carried);
    auto& event = static_cast<CGameEvent_IMail&>(*static_cast<CNationalGameEventRecord&>(*carried).m_Event);
    EXPECT_EQ(event.m_strSubject, CString(L"Peace"));
    EXPECT_EQ(event.m_nMailKind, 3);
    EXPECT_TRUE(event.IsAddressee(2));
    EXPECT_EQ(event.m_FirstIds.GetCount(), 1);
    ASSERT_TRUE(event.GetAgreement());
    EXPECT_TRUE(event.GetAgreement()->m_bPeaceTreaty);
    EXPECT_EQ(event.GetAgreement()->m_nPartyB, 2);

    // The server's own copy joins its events, with the treaty.
    const size_t before = world.GetNationalEvents().size();
    EXPECT_TRUE(ExecuteNationalGameEvent(world, *carried));
    EXPECT_EQ(world.GetNationalEvents().size(), before + 1);
    EXPECT_TRUE(world.FindTradeAgreement(L"T9"));

    // Nobody writes as a person from the server world.
    mail.m_iFrom = 2;
    mail.m_iTo = 1;
    EXPECT_FALSE(SendComputerMail(world, mail, sink));
    EXPECT_EQ(targets.size(), 1u);

    GetMessageServices().pCommonState = nullptr;
    SetMessageTargetManager(nullptr);
}

TEST(AIComputerMail, ComputerPlayersWaitForTheServerWorldsReplay) {
    GeoWorld geo(BorderScenario::Land(), false, {enumNoviceAI, enumRemotePlayer});
    CServerAIGame game;
    EXPECT_FALSE(game.IsReplaying());
    game.SetServerWorld(&geo.World());
    EXPECT_FALSE(game.IsReplaying());
    geo.World().m_bReplayMode = true;
    EXPECT_TRUE(game.IsReplaying());
    game.SetServerWorld(nullptr);
}

}  // namespace
}  // namespace qel::test
