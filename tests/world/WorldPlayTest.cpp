// Teams, resignation, trade agreements and object removal in the object world.
#include <gtest/gtest.h>

#include <functional>

#include "world/ChatRecords.h"
#include "world/WorldServices.h"
#include "world/WorldTestKit.h"

using qel::test::TestPoi;
using qel::test::TestWorld;

namespace {

// Records what the world asked of the screens and windows.
class RecordingServices : public CQuietWorldServices {
public:
    bool IsShownWorld(const CWorldDesc*) override { return m_bShown; }
    void ShowPlayerHasLost(int player) override { m_Lost.push_back(player); }
    void PostForeignRelationsRefresh() override { ++m_iPosts; }
    void RefreshTradeWindows(const CString&) override { ++m_iTradeRefreshes; }

    // Starts as true, so the world under test counts as the one on screen unless a test changes
    // it.
    bool m_bShown = true;
    std::vector<int> m_Lost;
    int m_iPosts = 0;
    int m_iTradeRefreshes = 0;
};

// The world code is handed a plain pointer to the services member, so TearDown has to put null
// back before that member is destroyed. The world t is destroyed after TearDown and therefore goes
// away with no services installed.
class ServicesInstalled : public ::testing::Test {
protected:
    void SetUp() override { SetWorldServices(&services); }
    void TearDown() override { SetWorldServices(nullptr); }
    void AddPlayer(int number, const wchar_t* name, int kind = enumLocalPlayer) {
        t.settings.AddPlayer(std::make_unique<CPlayer>(number, CString(name), 0, kind, CString(), CString()));
        // The count is set to the number just added rather than raised by one, so players have to
        // be added in rising order: 1 then 2 leaves 2, while 2 then 1 would leave 1.
        t.settings.m_iPlayerCount = number;
    }

    RecordingServices services;
    TestWorld t;
};

// A player's copy of the world, as far as the trade notices need one.
class PlayerWorld : public CWorldDesc {
public:
    using CWorldDesc::CWorldDesc;
    int GetOwnPlayer() const override { return 1; }
    bool IsPlayerWorld() const override { return true; }
    // Takes over each notice and keeps it in order of arrival, so a test can read the lines after
    // the calls that made them.
    void AddEventMessage(std::unique_ptr<CInstantMessageLine> line) override { m_Lines.push_back(std::move(line)); }
    std::vector<std::unique_ptr<CInstantMessageLine>> m_Lines;
};

class TestAgreement : public ITradeAgreement {
public:
    TestAgreement(const wchar_t* id, int sender) : m_strId(id), m_iSender(sender) {}
    CString GetIdText() const override { return m_strId; }
    int GetSender() const override { return m_iSender; }
    bool IsOfferedBy(int player) const override { return player == m_iSender; }
    // Gives the same record for whichever side is asked about, so identity 42 turns up no matter
    // which side number the world passes.
    void CollectSideIdentities(int, std::vector<CPoiObjectIdAndName>& out) const override {
        CPoiObjectIdAndName record;
        record.m_iId = 42;
        record.m_strName = CString(L"Port Ellen");
        out.push_back(record);
    }
    CTradeAgreementFacts GetFacts() const override { return {}; }
    CString m_strId;
    int m_iSender;
};

}  // namespace

// The second suggestion differs in name and last argument but repeats the id T-1, and that alone
// has to get it refused. The post count of 1 shows that a refused team does not refresh the window
// either.
TEST_F(ServicesInstalled, ANewTeamIsPostedToTheRelationsWindowOnce) {
    CIntList members;
    members.AddTail(1);
    members.AddTail(2);
    EXPECT_TRUE(t.world->SuggestTeam(CString(L"T-1"), CString(L"Allies"), members, 1));
    EXPECT_FALSE(t.world->SuggestTeam(CString(L"T-1"), CString(L"Again"), members, 2));
    EXPECT_EQ(services.m_iPosts, 1);
}

TEST_F(ServicesInstalled, ResignationStopsThePlayersObjects) {
    AddPlayer(1, L"Ann");
    AddPlayer(2, L"Bob");
    t.world->SetCurrentTime(7.2f);
    TestPoi* unit = nullptr;
    TestPoi* city = nullptr;
    {
        // The world takes ownership on attaching, so the raw pointers are kept to look at both
        // objects afterwards. They are read after the resignation, which works only because the
        // unit is marked as removed and not deleted.
        auto u = std::make_unique<TestPoi>(enumPoiUnit, 2, 10, 10);
        unit = u.get();
        t.world->AttachObject(std::move(u), 0);
        auto c = std::make_unique<TestPoi>(enumPoiCity, 2, 30, 30);
        city = c.get();
        t.world->AttachObject(std::move(c), 0);
    }
    t.world->SetPlayerResigned(9, false);  // no such player: nothing
    EXPECT_TRUE(services.m_Lost.empty());
    t.world->SetPlayerResigned(2, false);
    EXPECT_TRUE(t.settings.FindPlayer(2)->m_bResigned);
    // The time 7.2 is noted as the whole turn 7.
    EXPECT_EQ(t.settings.FindPlayer(2)->m_iTurnLeft, 7);
    EXPECT_TRUE(unit->IsRemoved());
    // A city is not removed like the unit: it stays in the world and passes to owner 0.
    EXPECT_EQ(city->GetOwner(), 0);
    EXPECT_EQ(services.m_Lost, std::vector<int>{2});
}

TEST_F(ServicesInstalled, TradeAgreementsAreKeptOnceAndAnswersNoted) {
    AddPlayer(1, L"Ann");
    AddPlayer(2, L"Bob");
    // A separate world of player 1 is used instead of t.world, because its override collects the
    // notices. It shares the fixture's settings, which is where the name Bob in the first notice
    // comes from.
    PlayerWorld world(&t.settings, false);
    world.SetCurrentTime(3.0f);
    world.AddTradeAgreement(std::make_unique<TestAgreement>(L"A1", 2));
    world.AddTradeAgreement(std::make_unique<TestAgreement>(L"A1", 2));
    ASSERT_NE(world.FindTradeAgreement(CString(L"A1")), nullptr);
    ASSERT_NE(world.FindIdentity(42), nullptr);  // the other side's offer is remembered
    // TestAgreement puts no time into its record, so the 3.0 comes from the world's clock set
    // above.
    EXPECT_FLOAT_EQ(world.FindIdentity(42)->m_fTime, 3.0f);

    // Of the three calls for A1, ending in 3, 8 and 2, the first leaves the rejection line naming
    // player 2, the second the completion line and the third no line.
    world.ApplyTradeAgreementResponse(CString(L"A1"), 2, 3, 3);
    world.ApplyTradeAgreementResponse(CString(L"A1"), 0, 0, 8);
    world.ApplyTradeAgreementResponse(CString(L"A1"), 2, 0, 2);     // no notice for this state
    world.ApplyTradeAgreementResponse(CString(L"none"), 2, 0, 8);   // no such agreement
    ASSERT_EQ(world.m_Lines.size(), 2u);
    EXPECT_EQ(world.m_Lines[0]->m_strText, CString(L"Bob has rejected the trade agreement."));
    EXPECT_EQ(world.m_Lines[0]->m_iKind, 9);
    EXPECT_EQ(world.m_Lines[0]->m_strReference, CString(L"A1"));
    EXPECT_EQ(world.m_Lines[1]->m_strText, CString(L"Trade completed."));
    // The count covers the whole test, the two additions included, and equals the number of
    // responses that name the known agreement A1. The unknown id must not add to it.
    EXPECT_EQ(services.m_iTradeRefreshes, 3);
}

TEST_F(ServicesInstalled, RemovePoiTakesTheObjectOutOfEveryList) {
    // Passing 0 lets the world choose the id, so the test goes by the returned value.
    const int id = t.world->AttachObject(std::make_unique<TestPoi>(enumPoiCity, 1, 10, 10), 0);
    t.world->RemovePoi(id + 100);  // not in the world: nothing changes
    EXPECT_EQ(t.world->GetAllObjects().size(), 1u);
    // One call has to clear the object list, the registered map objects and the look-up by id
    // together; an entry left in one of them would still lead to the object.
    t.world->RemovePoi(id);
    EXPECT_TRUE(t.world->GetAllObjects().empty());
    EXPECT_TRUE(t.world->GetRegisteredMapObjects().empty());
    EXPECT_EQ(t.world->GetPoi(id), nullptr);
}

TEST(ChatRecords, RoundTripAndRefuseBadPlayers) {
    CChatGroup group;
    group.m_strName = CString(L"Allies");
    group.m_Players.AddTail(3);
    CChatGroup back;
    ASSERT_TRUE(qel::test::WriteAndRead(group, back));
    EXPECT_EQ(back.m_strName, CString(L"Allies"));
    EXPECT_EQ(back.m_Players, group.m_Players);

    group.m_Players.AddTail(11);
    // The list written is now 3, 11 and reading it has to fail. back must still count one player,
    // so the failed read neither grows nor empties its list.
    EXPECT_FALSE(qel::test::WriteAndRead(group, back));
    EXPECT_EQ(back.m_Players.GetCount(), 1);

    CInstantMessageLine line;
    line.m_strTimeOfDay = CString(L"09:15am");
    line.m_iSender = 2;
    line.m_strText = CString(L"Hello");
    CInstantMessageLine lineBack;
    ASSERT_TRUE(qel::test::WriteAndRead(line, lineBack));
    EXPECT_EQ(lineBack.m_strText, CString(L"Hello"));
    EXPECT_EQ(lineBack.m_iSender, 2);
}

TEST(ObjectLifetime, AnObjectDeletedByItsOwnerLeavesTheLists) {
    TestWorld t;
    auto city = std::make_unique<TestPoi>(enumPoiCity, 1, 10, 10);
    TestPoi* raw = city.get();
    const int id = t.world->AttachObject(std::move(city), 0);
    // The world took over the pointer, yet the object is deleted from outside. Its destruction has
    // to unhook it from the world, or the lists would keep a dangling pointer.
    delete raw;  // as an object's own removal would
    EXPECT_TRUE(t.world->GetAllObjects().empty());
    EXPECT_TRUE(t.world->GetRegisteredMapObjects().empty());
    EXPECT_EQ(t.world->GetPoi(id), nullptr);
    EXPECT_EQ(t.world->FindObjectAt(10, 10, false), nullptr);
}

// GetPoi keeps its last answers per thread: each change of what an id gives
// must show at once, however the object came or went.
TEST(ObjectLifetime, LookUpsFollowEveryChangeOfTheObjects) {
    struct Case {
        const char* name;
        // Changes the world after the object of the id was looked up;
        // answers whether the id still gives an object.
        std::function<bool(CWorldDesc&, int, TestPoi*)> change;
    };
    const Case cases[] = {
        {"taken out", [](CWorldDesc& w, int id, TestPoi*) { w.RemovePoi(id); return false; }},
        {"deleted by its owner", [](CWorldDesc&, int, TestPoi* raw) { delete raw; return false; }},
        {"forgotten by the table",
         [](CWorldDesc& w, int id, TestPoi*) {
             // Only the id's link goes here, without a call to RemovePoi or a delete, so the
             // look-up has to notice a change in the table alone.
             w.GetObjectTable().RemoveLink(id);
             return false;
         }},
        {"another object entered", [](CWorldDesc& w, int id, TestPoi*) {
             // The new object asks for id + 1, the id that was looked up in vain just before, so a
             // remembered null answer has to be dropped too.
             w.AttachObject(std::make_unique<TestPoi>(enumPoiCity, 2, 30, 30), id + 1);
             return true;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestWorld t;
        auto city = std::make_unique<TestPoi>(enumPoiCity, 1, 10, 10);
        TestPoi* raw = city.get();
        const int id = t.world->AttachObject(std::move(city), 0);
        // This look-up and the next one come before the change on purpose: they leave one found
        // and one empty answer that could go stale.
        ASSERT_EQ(t.world->GetPoi(id), raw);
        EXPECT_EQ(t.world->GetPoi(id + 1), nullptr);
        const bool stays = c.change(*t.world, id, raw);
        // raw may already be deleted, so it is compared only in the case where the object stays.
        EXPECT_EQ(t.world->GetPoi(id), stays ? raw : nullptr);
        if (stays) {
            EXPECT_NE(t.world->GetPoi(id + 1), nullptr);
        }
    }
    // A world made where the last one was answers for itself. Its object is
    // made first, so that it cannot take the first one's address.
    auto again = std::make_unique<TestPoi>(enumPoiCity, 1, 10, 10);
    TestPoi* raw = again.get();
    int id = 0;
    {
        TestWorld first;
        id = first.world->AttachObject(std::make_unique<TestPoi>(enumPoiCity, 1, 10, 10), 0);
        ASSERT_NE(first.world->GetPoi(id), nullptr);
    }
    TestWorld second;
    // The same id is asked for again, so that only the world differs between the two look-ups. As
    // the two objects have different addresses, an answer left over from the first world would not
    // equal raw.
    ASSERT_EQ(second.world->AttachObject(std::move(again), id), id);
    EXPECT_EQ(second.world->GetPoi(id), raw);
}
