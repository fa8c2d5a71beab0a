// The players' orders: the "X5" stream, and what the server accepts and
// applies of an update (only the sender's own objects and id block).
#include "ServerTestKit.h"

#include <cstring>

#include "rules/CustomFieldOrder.h"

using namespace qel::servertest;

namespace {
// Builds players' orders by hand and checks them at two stages: as the bytes of a
// CPlayerToServerUpdate, and as changes to a server world. The stream tests write an update
// through Written, read it back and damage its bytes. The acceptance tests hand updates to the
// world, either directly through ApplyPlayerToServerUpdate or through IncomingPlayerUpdate and
// RunCycle, and then look at the objects and player proxies. Flat supplies the small object
// records that both kinds of test put into the update's lists.
std::unique_ptr<ServerFlat> Flat(const char* tag, int id, int linked = 0, std::vector<int> members = {}) {
    auto flat = std::make_unique<ServerFlat>();
    flat->m_Tag = tag;
    flat->m_iId = id;
    flat->m_iLinked = linked;
    flat->m_Members = std::move(members);
    return flat;
}

// Returns the update's bytes with the position back at the start, ready for Read.
CByteStream Written(const CPlayerToServerUpdate& update) {
    CByteStream stream;
    update.Write(stream);
    stream.SetPosition(0);
    return stream;
}
}  // namespace

TEST(PlayerToServerUpdateStream, RoundTripKeepsEveryListAndOwnsReadFieldOrders) {
    // The flat tags must be known before Read can turn the stored records back into objects.
    RegisterServerFlatTags();
    CPlayerToServerUpdate update;
    update.m_iPlayer = 2;
    update.m_iTurn = 7;
    update.m_iResearchLevel = 3;
    // The accented letter checks that text outside ASCII survives the round trip.
    update.m_ResearchQueue = {L"Radar", L"Caf\u00e9"};
    update.m_SneakAttacks.AddTail(1);
    CCustomFieldOrder order;
    order.m_strName = L"North";
    order.m_ids.AddTail(42);
    // The list holds a plain pointer to a local here, whereas the update that is read back owns
    // its orders. The sender therefore has to take the pointer out again before it is destroyed.
    update.m_CustomFieldOrders.push_back(&order);  // the sender's own record
    update.Flats(EObjectClass::Unit).push_back(Flat("X7", 5));
    update.Flats(EObjectClass::UnitGroup).push_back(Flat("X9", 20000001, 0, {5, 6}));
    update.Flats(EObjectClass::Airfield).push_back(Flat("XU1", 9));

    CByteStream stream = Written(update);
    CPlayerToServerUpdate read;
    ASSERT_TRUE(read.Read(stream));
    EXPECT_EQ(read.m_iPlayer, 2);
    EXPECT_EQ(read.m_iTurn, 7);
    EXPECT_EQ(read.m_iResearchLevel, 3);
    EXPECT_EQ(read.m_ResearchQueue, update.m_ResearchQueue);
    EXPECT_EQ(read.m_SneakAttacks, update.m_SneakAttacks);
    ASSERT_EQ(read.m_CustomFieldOrders.size(), 1u);
    EXPECT_EQ(read.m_CustomFieldOrders[0]->m_strName, L"North");
    ASSERT_EQ(read.Flats(EObjectClass::UnitGroup).size(), 1u);
    std::vector<int> members;
    read.Flats(EObjectClass::UnitGroup)[0]->CollectMemberIds(members);
    EXPECT_EQ(members, (std::vector<int>{5, 6}));
    EXPECT_EQ(read.Flats(EObjectClass::Airfield).size(), 1u);
    // The order is declared after the update and so dies first; clearing the list keeps the update
    // from touching it in its destructor.
    update.m_CustomFieldOrders.clear();
    // The read update frees its field orders with itself (the sanitizers see a leak otherwise).
}

TEST(PlayerToServerUpdateStream, VersionOneHasNoPlayerNumber) {
    CByteStream stream;
    stream.WriteTag("X5");
    stream.WriteInt32(1);
    stream.WriteInt32(4);  // turn
    stream.WriteInt32(2);  // research level
    // Nine empty lists: each is just a count of zero.
    for (int list = 0; list < 9; ++list) stream.WriteInt32(0);
    stream.SetPosition(0);
    CPlayerToServerUpdate read;
    ASSERT_TRUE(read.Read(stream));
    // Zero stands for "no number given"; on arrival the server then takes the player from the
    // sender's target id.
    EXPECT_EQ(read.m_iPlayer, 0);
    EXPECT_EQ(read.m_iTurn, 4);
    EXPECT_EQ(read.m_iResearchLevel, 2);
}

TEST(PlayerToServerUpdateStream, BadStreamsFailWithoutReadingPastTheEnd) {
    RegisterServerFlatTags();
    CPlayerToServerUpdate update;
    update.m_ResearchQueue = {L"A"};
    update.Flats(EObjectClass::City).push_back(Flat("XH", 3));
    CByteStream good = Written(update);
    // The good bytes are kept aside so that each case damages a fresh copy, with exactly one fault
    // in it.
    const std::string bytes(reinterpret_cast<const char*>(good.GetData()), static_cast<size_t>(good.GetLength()));
    struct Case {
        const char* what;
        size_t offset;  // int32 overwritten there (or cut when value < 0)
        int value;
    };
    // The tag takes 3 bytes and the four int32 after it 16, so the research count is at 19. That
    // count and the entry "A" take 4 + 2 bytes, which puts the sneak attack count at 25; being
    // empty, that list is only its count, so the field order count is at 29.
    const Case cases[] = {
        {"huge research count", 3 + 16, 0x7fffffff},
        {"negative sneak count", 3 + 16 + 4 + 2, -1},
        {"field orders beyond the bytes", 3 + 16 + 4 + 2 + 4, 1000},
        {"cut in the middle", bytes.size() - 3, -2},
        {"unknown flat tag", bytes.size() - 19, 0x00004141},
    };
    for (const Case& c : cases) {
        std::string copy = bytes;
        // Only -2 means a cut; -1 is a real value that gets written as a negative count.
        if (c.value == -2) {
            copy.resize(c.offset);
        } else {
            // Copied bytewise because the offsets, such as 19, are not aligned for an int.
            std::memcpy(copy.data() + c.offset, &c.value, 4);
        }
        CByteStream stream;
        stream.WriteRaw(copy.data(), static_cast<int>(copy.size()));
        stream.SetPosition(0);
        CPlayerToServerUpdate read;
        EXPECT_FALSE(read.Read(stream)) << c.what;
    }
}

class UpdateAcceptanceTest : public ::testing::Test {
protected:
    ServerGame game;
};

TEST_F(UpdateAcceptanceTest, OrdersApplyOnlyToTheSendersOwnObjects) {
    CWorldDescServer& world = game.World();
    ServerObject* mine = game.Add(enumPoiUnit, 1);
    ServerObject* theirs = game.Add(enumPoiUnit, 2);
    ServerObject* myCity = game.Add(enumPoiCity, 1);
    ServerObject* theirCity = game.Add(enumPoiCity, 2);
    // Ids for player 1's new objects start at one block and those for player 2 at two, so block +
    // 1 is his to use and 2 * block + 3 is not.
    const int block = CWorldDesc::kPlayerIdBlock;
    struct Case {
        const char* what;
        EObjectClass list;
        int id;
        int linked;
        std::vector<int> members;
        bool applies;
    };
    // The world is shared by all cases, so each new object has an id of its own. A group with one
    // foreign member is refused whole, not cut down to the sender's own units.
    const Case cases[] = {
        {"own unit", EObjectClass::Unit, mine->GetId(), 0, {}, true},
        {"another's unit", EObjectClass::Unit, theirs->GetId(), 0, {}, false},
        {"own city", EObjectClass::City, myCity->GetId(), 0, {}, true},
        {"another's city", EObjectClass::City, theirCity->GetId(), 0, {}, false},
        {"new order for own unit", EObjectClass::UnitOrder, block + 1, mine->GetId(), {}, true},
        {"new order for another's unit", EObjectClass::UnitOrder, block + 2, theirs->GetId(), {}, false},
        {"new order outside the id block", EObjectClass::UnitOrder, 2 * block + 3, mine->GetId(), {}, false},
        {"new group of own units", EObjectClass::UnitGroup, block + 4, 0, {mine->GetId()}, true},
        {"new group with a foreign member", EObjectClass::UnitGroup, block + 5, 0, {mine->GetId(), theirs->GetId()}, false},
        {"new group outside the id block", EObjectClass::UnitGroup, 2 * block + 6, 0, {mine->GetId()}, false},
    };
    for (const Case& c : cases) {
        // The sum over all four objects also notices an order that reaches the wrong one.
        const int appliedBefore = mine->m_iApplied + theirs->m_iApplied + myCity->m_iApplied + theirCity->m_iApplied;
        auto update = game.MakeUpdate(1, 1);
        update->Flats(c.list).push_back(Flat("X7", c.id, c.linked, c.members));
        world.ApplyPlayerToServerUpdate(*update);
        const int appliedAfter = mine->m_iApplied + theirs->m_iApplied + myCity->m_iApplied + theirCity->m_iApplied;
        // An order for an existing object shows in its counter; a new order or group has none, so
        // it is looked up in the world by its id.
        const bool applied = appliedAfter > appliedBefore || (c.id > block && world.GetObject(c.id) != nullptr);
        EXPECT_EQ(applied, c.applies) << c.what;
    }
    EXPECT_EQ(theirs->m_iApplied, 0);
}

TEST_F(UpdateAcceptanceTest, ForeignPlayerNumberIsDroppedAndVersionOneTakesTheSender) {
    CWorldDescServer& world = game.World();
    ServerObject* theirs = game.Add(enumPoiUnit, 2);
    // Player 1's machine claims to be player 2.
    auto forged = game.MakeUpdate(2, 1, ServerGame::TargetOf(1));
    forged->Flats(EObjectClass::Unit).push_back(Flat("X7", theirs->GetId()));
    world.IncomingPlayerUpdate(std::move(forged));
    // Player number 0 is what a version one stream yields; the target id is all that ties this
    // update to player 1.
    auto old = game.MakeUpdate(0, 1, ServerGame::TargetOf(1));
    old->m_iResearchLevel = 4;
    world.IncomingPlayerUpdate(std::move(old));
    // Player 2's turn is marked as submitted by hand, since the forged update must not count for
    // him and the turn could not run otherwise.
    game.Proxy(2).m_iLastSubmittedTurn = 1;
    world.RunCycle();
    EXPECT_EQ(theirs->m_iApplied, 0);
    EXPECT_EQ(game.Proxy(1).m_iResearchLevel, 4);
    // The turn moves from 1 to 2, so the old-style update counted as player 1's submission.
    EXPECT_EQ(world.GetCurrentTurn(), 2);
}

TEST_F(UpdateAcceptanceTest, EmptyUpdateStillReplacesResearchSneakAttacksAndFieldOrders) {
    CWorldDescServer& world = game.World();
    CWorldDescPlayerProxy& proxy = game.Proxy(1);
    auto stale = std::make_unique<CCustomFieldOrder>();
    stale->m_strName = L"Old";
    // Something old has to be there, so that the test can tell replacing from appending.
    proxy.m_CustomFieldOrders.push_back(std::move(stale));
    CPlayerToServerUpdate sent;
    sent.m_iPlayer = 1;
    sent.m_iResearchLevel = 6;
    sent.m_ResearchQueue = {L"Radar"};
    sent.m_SneakAttacks.AddTail(2);
    CCustomFieldOrder order;
    order.m_strName = L"New";
    sent.m_CustomFieldOrders.push_back(&order);
    CByteStream stream = Written(sent);
    // The bytes are written by now, and the local order must not be left in a list that outlives
    // it.
    sent.m_CustomFieldOrders.clear();
    CPlayerToServerUpdate read;
    ASSERT_TRUE(read.Read(stream));
    world.ApplyPlayerToServerUpdate(read);
    EXPECT_EQ(proxy.m_iResearchLevel, 6);
    EXPECT_EQ(proxy.m_ResearchQueue, std::vector<CString>{L"Radar"});
    EXPECT_EQ(proxy.m_SneakAttacks.GetCount(), 1);
    ASSERT_EQ(proxy.m_CustomFieldOrders.size(), 1u);
    EXPECT_EQ(proxy.m_CustomFieldOrders[0]->m_strName, L"New");
    // Applying takes the field orders out of the update and gives them to the proxy, so they have
    // one owner and are not freed twice.
    EXPECT_TRUE(read.m_CustomFieldOrders.empty());
}

TEST_F(UpdateAcceptanceTest, ResearchLevelOutsideTheRulesRefusesTheOrdersWhole) {
    RegisterServerFlatTags();
    // ReadMessageRecord makes the record from its kind, so the kind has to be registered first.
    RegisterPlayerToServerUpdateRecord();
    CWorldDescServer& world = game.World();
    ServerObject* mine = game.Add(enumPoiUnit, 1);
    CWorldDescPlayerProxy& proxy = game.Proxy(1);
    struct Case {
        int level;
        bool accepted;
    };
    // The cases on either side of the limits, -1 and 0, 999 and 1000, fix the accepted range at 0
    // to 999.
    const Case cases[] = {{-1000000, false}, {-1, false}, {1000, false}, {0x7fffffff, false},
                          {0, true},         {5, true},   {999, true}};
    for (const Case& c : cases) {
        // Reset for each case to 2, which is none of the levels tried, so a refused update shows
        // as an unchanged value.
        proxy.m_iResearchLevel = 2;
        const int appliedBefore = mine->m_iApplied;
        // Written on player 1's own machine and read from its bytes as the server reads them.
        auto sent = game.MakeUpdate(1, 1);
        sent->m_iResearchLevel = c.level;
        sent->m_ResearchQueue = {L"Radar"};
        sent->Flats(EObjectClass::Unit).push_back(Flat("X7", mine->GetId()));
        CByteStream bytes = Written(*sent);
        std::unique_ptr<CMessageRecord> read = ReadMessageRecord(EMessageRecord::PlayerToServerUpdate, bytes);
        // The refusal comes while reading: no record is returned at all, so there is nothing to
        // apply.
        ASSERT_EQ(read != nullptr, c.accepted) << c.level;
        // A refused record is null, and dynamic_cast of a null pointer gives null, so the call is
        // skipped.
        if (auto* update = dynamic_cast<CPlayerToServerUpdate*>(read.get())) world.ApplyPlayerToServerUpdate(*update);
        EXPECT_EQ(proxy.m_iResearchLevel, c.accepted ? c.level : 2) << c.level;
        EXPECT_EQ(mine->m_iApplied > appliedBefore, c.accepted) << "none of a refused record applies: " << c.level;
    }
}
