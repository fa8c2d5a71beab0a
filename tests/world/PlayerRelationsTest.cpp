/*
 * Checks how players stand to one another: a directed matrix of states, a matrix of attitudes, and
 * the teams that override the states of their members. A suggested team changes nothing until each
 * member has accepted; then its members become teammates in both directions, and
 * RecomputeTeammates takes that back when a team no longer holds. The block tests write these data
 * to a stream and read them again, in the present and the old team form, and require a refused
 * block to leave the object as it was. The last case asks about trade agreements, which come from
 * a small fake world.
 */
#include <gtest/gtest.h>

#include "FakeWorldServices.h"
#include "core/ByteStream.h"
#include "world/PlayerRelations.h"
#include "world/WorldBuildDesc.h"

using qel::test::FakeWorldServices;

namespace {

// Keeps the given order, which matters because a team's description lists its members in that
// order.
CIntList L(std::initializer_list<int> values) {
    CIntList list;
    for (int v : values) list.AddTail(v);
    return list;
}

std::vector<int> V(const CIntList& list) { return std::vector<int>(list.begin(), list.end()); }

// Rewinds the stream after writing, so that the caller can read it at once.
CByteStream SaveOf(const CPlayerRelations& relations) {
    CByteStream stream;
    relations.Serialize(stream);
    stream.SetPosition(0);
    return stream;
}

}  // namespace

TEST(PlayerRelations, StartsNeutralWithSelfOnTheDiagonal) {
    CPlayerRelations r;
    r.SetRelation(4, 4, enumRelationWar);  // the diagonal always answers "self"
    struct Case {
        int a, b, state;
    };
    // Side 0 answers 0 in its own row, even on the diagonal, while a player starts at war (1) with
    // it. Two different players start at 2, and a player with himself is 5.
    for (Case c : {Case{0, 3, 0}, Case{3, 0, 1}, Case{4, 4, 5}, Case{2, 7, 2}, Case{0, 0, 0}})
        EXPECT_EQ(r.GetRelation(c.a, c.b), c.state) << c.a << "," << c.b;
    r.SetRelation(2, 7, enumRelationAlliance);
    EXPECT_EQ(r.GetRelation(2, 7), 3);
    EXPECT_EQ(r.GetRelation(7, 2), 2);  // one direction only
    // The matrix has indices 0 to 10. Writing outside it does nothing, and reading outside it
    // gives 0.
    r.SetRelation(11, 2, 1);            // off the matrix: ignored
    r.SetRelation(-1, 2, 1);
    EXPECT_EQ(r.GetRelation(11, 2), 0);

    // Overwrites the alliance set above as well, but leaves the diagonal at 5.
    r.SetAllAtWar();
    EXPECT_EQ(r.GetRelation(2, 7), 1);
    EXPECT_EQ(r.GetRelation(10, 1), 1);
    EXPECT_EQ(r.GetRelation(6, 6), 5);
}

TEST(PlayerRelations, AttitudesAreSoftened) {
    CPlayerRelations r;
    struct Case {
        float raw, softened;
        const wchar_t* text;
    };
    // The softened values fit 0.5 / (3 - 4 * raw) up to 0.5, and the mirror image 1 - 0.5 / (4 *
    // raw - 1) above it. So raw 0 gives 0.5 / 3 = 1/6 and raw 3 gives 1 - 0.5 / 11, never quite
    // reaching 0 or 1. The text shows the softened value as a rounded percentage: 1/6 becomes 17.
    const Case cases[] = {
        {0.5f, 0.5f, L"(50) Neutral"},   {0.25f, 0.25f, L"(25) Hateful"}, {0.0f, 1.0f / 6, L"(17) Hateful"},
        {1.0f, 5.0f / 6, L"(83) Friend"}, {-2.0f, 0.5f / 11, L"(5) Strong Hate"},
        {3.0f, 1.0f - 0.5f / 11, L"(95) Good Friend"},
    };
    for (const Case& c : cases) {
        r.SetAttitude(1, 2, c.raw);
        // The raw value is stored without limits; the softening is applied only on reading.
        EXPECT_FLOAT_EQ(r.GetRawAttitude(1, 2), c.raw);
        EXPECT_NEAR(r.GetAttitude(1, 2), c.softened, 1e-5) << c.raw;
        EXPECT_EQ(r.GetAttitudeText(1, 2), CString(c.text)) << c.raw;
    }
    // The attitude to oneself skips the softening, which would have turned 1 into 5/6.
    EXPECT_FLOAT_EQ(r.GetAttitude(3, 3), 1.0f);
    // Bounds compare as floats: exactly 0.45 is no longer "Dislike".
    EXPECT_EQ(CPlayerRelations::GetAttitudeWord(0.45f), CString(L"Neutral"));
    EXPECT_EQ(CPlayerRelations::GetAttitudeWord(0.8499f), CString(L"Friend"));
    r.ResetAttitudes();
    EXPECT_FLOAT_EQ(r.GetRawAttitude(1, 2), 0.5f);
    EXPECT_FLOAT_EQ(r.GetRawAttitude(2, 2), 1.0f);
}

TEST(PlayerRelations, CopyStatesUsesTheSourceStride) {
    CMatrix2D big;
    big.SetSize(12, 12);
    for (int a = 0; a < 12; ++a)
        for (int b = 0; b < 12; ++b) big.At(a, b) = a * 100 + b;
    CPlayerRelations r;
    r.CopyStates(big);  // cut to 11 x 11
    EXPECT_EQ(r.GetRelation(1, 2), 102);
    EXPECT_EQ(r.GetRelation(10, 9), 1009);
    CMatrix2D small;
    small.SetSize(3, 3);
    small.At(1, 2) = 1;
    small.At(2, 1) = 3;
    CPlayerRelations s;
    s.CopyStates(small);
    EXPECT_EQ(s.GetRelation(1, 2), 1);
    EXPECT_EQ(s.GetRelation(2, 1), 3);
    EXPECT_EQ(s.GetRelation(3, 4), 2);  // outside the source: untouched
}

TEST(PlayerTeams, SuggestAcceptAndDecline) {
    CPlayerRelations r;
    r.SetRelation(1, 3, enumRelationWar);
    CPlayerTeam* team = r.SuggestTeam(L"id1", L"A", 2, L({3, 1}), 3);
    ASSERT_NE(team, nullptr);
    EXPECT_EQ(r.SuggestTeam(L"id1", L"B", 3, L({4, 5}), 4), nullptr);  // id taken
    // Name, number and members in the suggested order, each member followed by a comma. An answer
    // must repeat this text exactly, or it is ignored.
    EXPECT_EQ(team->GetDescription(), CString(L"A,T2;3,1,"));
    // The player who suggests the team, given as the last argument, counts as having accepted.
    EXPECT_EQ(V(team->m_Accepted), std::vector<int>{3});
    EXPECT_EQ(r.GetRelation(1, 3), 1);  // suggesting changes no state

    // Wrong description (members in another order), unknown id, non-member: nothing.
    EXPECT_FALSE(r.AcceptTeam(1, L"id1", L"A,T2;1,3,"));
    EXPECT_FALSE(r.AcceptTeam(1, L"nope", team->GetDescription()));
    EXPECT_FALSE(r.AcceptTeam(5, L"id1", team->GetDescription()));
    EXPECT_FALSE(r.DeclineTeam(5, L"id1", team->GetDescription()));
    EXPECT_FALSE(r.AreTeammates(1, 3));

    // Declining does not dissolve the team, so the same member may still change his mind below.
    EXPECT_TRUE(r.DeclineTeam(1, L"id1", team->GetDescription()));
    EXPECT_EQ(V(team->m_Declined), std::vector<int>{1});
    // Accepting moves player 1 from the declined to the accepted list. As he was the last one
    // missing, this call also forms the team and replaces his war with player 3 by state 4, in
    // both directions.
    EXPECT_TRUE(r.AcceptTeam(1, L"id1", team->GetDescription()));
    EXPECT_TRUE(team->m_Declined.IsEmpty());
    EXPECT_EQ(V(team->m_Accepted), (std::vector<int>{1, 3}));
    EXPECT_TRUE(team->HaveAllMembersAccepted());
    EXPECT_TRUE(r.AreTeammates(1, 3));
    EXPECT_EQ(r.GetRelation(1, 3), 4);
    EXPECT_EQ(r.GetRelation(3, 1), 4);
    EXPECT_EQ(r.GetFormedTeamCount(), 1);
    EXPECT_EQ(r.GetFormedTeamCount(3), 1);
    EXPECT_EQ(r.GetFormedTeamCount(2), 0);

    // A team added this way is formed at once, without anyone having to accept.
    r.AddTeam(L"id2", L"B", L({3, 7, 12}));  // 12 is not a player: never marked
    EXPECT_EQ(r.GetRelation(7, 3), 4);
    EXPECT_EQ(r.GetFormedTeamNames(3), CString(L"A, B"));
    EXPECT_EQ(r.FindTeamByName(L"B"), r.FindTeam(L"id2"));
}

// A proposed team must not cost its members their relations; a team that
// breaks up (a member withdraws) must.
TEST(PlayerTeams, RecomputeKeepsRelationsOfProposedTeams) {
    CPlayerRelations r;
    r.SetRelation(2, 5, enumRelationWar);
    r.SetRelation(5, 2, enumRelationWar);
    r.SuggestTeam(L"t", L"T", 1, L({2, 5}), 2);
    // The team has only its proposer's acceptance, so the recomputation must pass over it and
    // leave the war in place.
    r.RecomputeTeammates();
    EXPECT_EQ(r.GetRelation(2, 5), 1);
    EXPECT_EQ(r.GetRelation(5, 2), 1);

    CPlayerTeam* formed = r.AddTeam(L"f", L"F", L({3, 4}));
    // State 4 without a formed team behind it falls back to 2 in the recomputation, whereas the
    // alliance below is not its business and stays.
    r.SetRelation(6, 7, enumRelationTeammate);  // teammates without a team
    r.SetRelation(8, 9, enumRelationAlliance);
    r.RecomputeTeammates();
    EXPECT_EQ(r.GetRelation(3, 4), 4);
    EXPECT_EQ(r.GetRelation(6, 7), 2);
    EXPECT_EQ(r.GetRelation(8, 9), 3);

    // Changing the list directly does not touch the states; they follow only with the next
    // recomputation. They then become 2, not whatever they were before the team.
    formed->m_Accepted.Remove(4);
    r.RecomputeTeammates();
    EXPECT_EQ(r.GetRelation(3, 4), 2);
    EXPECT_EQ(r.GetRelation(4, 3), 2);
}

TEST(PlayerTeams, RemainingAcceptedMembersSkipThoseWhoLeft) {
    FakeWorldServices services;
    CWorldBuildDesc settings;
    for (int n : {1, 2, 3}) settings.AddPlayer(std::make_unique<CPlayer>(n, L"P", 0, enumNoviceAI, L"", L""));
    settings.FindPlayer(2)->m_bResigned = true;
    CPlayerTeam team;
    team.m_Accepted = L({5, 3, 2, 1});  // 5 has no record
    CIntList list = L({3});
    // Starts from a list that already holds 3. Of the accepted members, 5 is skipped for want of a
    // record, 3 is not entered twice, 2 has resigned, and 1 is added.
    team.GetRemainingAcceptedMembers(list, settings);
    EXPECT_EQ(V(list), (std::vector<int>{1, 3}));
}

TEST(PlayerRelationsBlock, RoundTripsStatesAttitudesAndTeams) {
    CPlayerRelations r;
    r.SetAllAtWar();
    r.SetRelation(1, 2, enumRelationAlliance);
    r.SetAttitude(1, 2, 0.8f);
    r.SetAttitude(10, 9, -0.25f);
    r.AddTeam(L"F", L"Formed", L({4, 6}));
    // The accented letter shows that team names are stored wide.
    CPlayerTeam* proposed = r.SuggestTeam(L"P", L"Propos\u00e9", 7, L({8, 9, 10}), 9);
    r.DeclineTeam(10, L"P", proposed->GetDescription());

    CByteStream stream = SaveOf(r);
    // The stored side is 10, not 11: the row and column of side 0 are left out of the block.
    EXPECT_EQ(stream.PeekInt32(), 10);
    // Side, 100 pairs, team count, then each team: marker, version, number,
    // narrow id, wide name and the three lists.
    const int formedSize = 1 + 2 + 4 + 2 + 7 * 2 + (4 + 8) + (4 + 8) + 4;
    const int proposedSize = 1 + 2 + 4 + 2 + 8 * 2 + (4 + 12) + (4 + 4) + (4 + 4);
    // Each pair takes a state byte and a float, 5 bytes. With teams of 51 and 57 bytes the whole
    // is 4 + 500 + 4 + 51 + 57 = 616; any change to the layout shows up here.
    EXPECT_EQ(stream.GetLength(), 4 + 100 * 5 + 4 + formedSize + proposedSize);
    CPlayerRelations copy;
    ASSERT_TRUE(copy.Deserialize(stream));
    // The reader must stop exactly at the end of the block.
    EXPECT_EQ(stream.GetRemaining(), 0);
    for (int a = 1; a <= 10; ++a) {
        for (int b = 1; b <= 10; ++b) {
            EXPECT_EQ(copy.GetRelation(a, b), r.GetRelation(a, b)) << a << "," << b;
            EXPECT_FLOAT_EQ(copy.GetRawAttitude(a, b), r.GetRawAttitude(a, b));
        }
    }
    ASSERT_EQ(copy.GetTeams().size(), 2u);
    const CPlayerTeam* p = copy.FindTeam(L"P");
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->m_iTeamNumber, 7);
    EXPECT_EQ(p->m_strName, CString(L"Propos\u00e9"));
    EXPECT_EQ(V(p->m_Members), (std::vector<int>{8, 9, 10}));
    EXPECT_EQ(V(p->m_Accepted), std::vector<int>{9});
    EXPECT_EQ(V(p->m_Declined), std::vector<int>{10});
    EXPECT_TRUE(copy.AreTeammates(4, 6));
    EXPECT_EQ(copy.GetRelation(8, 9), 1);  // the proposed team left the war alone
}

// The old team form: narrow id and name, members and accepted only.
TEST(PlayerRelationsBlock, ReadsOldTeamFormAndSmallerSides) {
    CByteStream s;
    s.WriteInt32(2);
    // The pairs come row by row: 1,1 then 1,2 then 2,1 then 2,2.
    const uint8_t states[4] = {5, 0xFF, 3, 5};  // a state byte is sign-extended
    for (uint8_t st : states) {
        s.WriteByte(st);
        s.WriteFloat(0.3f);
    }
    s.WriteInt32(1);
    // An old entry begins directly with its id, without the marker, version and number of the
    // present form.
    s.WriteAnsiString(L"old-id");
    s.WriteAnsiString(L"Old");
    for (int list = 0; list < 2; ++list) {  // members, then accepted
        s.WriteInt32(2);
        s.WriteInt32(1);
        s.WriteInt32(2);
    }
    s.SetPosition(0);
    CPlayerRelations r;
    ASSERT_TRUE(r.Deserialize(s));
    EXPECT_EQ(s.GetRemaining(), 0);
    EXPECT_EQ(r.GetRelation(1, 2), 4);  // the formed team marks them
    EXPECT_EQ(r.GetRelation(2, 1), 4);
    EXPECT_EQ(r.GetRelation(3, 4), 2);  // beyond the stored side: as before
    EXPECT_FLOAT_EQ(r.GetRawAttitude(2, 1), 0.3f);
    const CPlayerTeam* t = r.FindTeam(L"old-id");
    ASSERT_NE(t, nullptr);
    // The old form has neither a number nor a declined list, so the number reads as -1 and the
    // list as empty.
    EXPECT_EQ(t->m_iTeamNumber, -1);
    EXPECT_TRUE(t->m_Declined.IsEmpty());

    // The team in the first block covers up the state 0xFF with 4. This block has no team, so the
    // sign-extended -1 stays visible.
    CByteStream minus;
    minus.WriteInt32(2);
    for (uint8_t st : {uint8_t(5), uint8_t(0xFF), uint8_t(2), uint8_t(5)}) {
        minus.WriteByte(st);
        minus.WriteFloat(0.5f);
    }
    minus.WriteInt32(0);
    minus.SetPosition(0);
    CPlayerRelations m;
    ASSERT_TRUE(m.Deserialize(minus));
    EXPECT_EQ(m.GetRelation(1, 2), -1);
}

TEST(PlayerRelationsBlock, BadBlocksFailAndChangeNothing) {
    CPlayerRelations good;
    good.AddTeam(L"F", L"Formed", L({4, 6}));
    const CByteStream saved = SaveOf(good);

    // Works on a copy of the good block, overwrites four bytes at the offset and rewinds, so each
    // bad block has a single fault.
    auto corrupt = [&](int offset, int32_t value) {
        CByteStream s(saved);
        s.SetPosition(offset);
        s.WriteInt32(value);
        s.SetPosition(0);
        return s;
    };
    const int teamCountAt = 4 + 100 * 5;
    // Skips the team count and then the first team's marker, version, number, id and name: 504 + 4
    // + 1 + 2 + 4 + 2 + 14 = 531, where its member count begins. The first member follows 4 bytes
    // later.
    const int membersAt = teamCountAt + 4 + 1 + 2 + 4 + 2 + 2 * 7;
    std::vector<CByteStream> bad;
    bad.push_back(corrupt(0, 11));                    // side larger than the matrices
    bad.push_back(corrupt(0, -1));
    bad.push_back(corrupt(teamCountAt, 1000000));     // more teams than bytes
    bad.push_back(corrupt(teamCountAt, -3));
    // Times 4 bytes this is 2 to the power of 32, which wraps to 0 in 32 bits, so the length check
    // must not multiply in that width.
    bad.push_back(corrupt(membersAt, 0x40000000));    // member count past the end
    // Valid members are 1 to 10. AddTeam accepted a 12 earlier, but a loaded block may not contain
    // one.
    bad.push_back(corrupt(membersAt + 4, 11));        // member that is no player
    bad.push_back(corrupt(membersAt + 4, 0));
    CByteStream truncated;
    // Lacks only the last byte, which belongs to the declined count of the single team.
    truncated.WriteRaw(saved.GetData(), saved.GetLength() - 1);
    truncated.SetPosition(0);
    bad.push_back(truncated);

    for (size_t i = 0; i < bad.size(); ++i) {
        CPlayerRelations r;
        r.SetRelation(1, 2, enumRelationWar);
        EXPECT_FALSE(r.Deserialize(bad[i])) << i;
        // A bad value marks the stream as overrun just as a short one does, so later code can rely
        // on that one flag.
        EXPECT_TRUE(bad[i].HasOverrun()) << i;
        // Loading is all or nothing: the earlier war is still there, and no team was taken from
        // the part that could be read.
        EXPECT_EQ(r.GetRelation(1, 2), 1) << i;
        EXPECT_TRUE(r.GetTeams().empty()) << i;
    }
}

TEST(PlayerRelations, CopyFromUpdatesTeamsById) {
    CPlayerRelations server;
    server.SetRelation(1, 2, enumRelationWar);
    server.AddTeam(L"a", L"New name", L({1, 3}));
    server.SuggestTeam(L"b", L"Second", 4, L({5, 6}), 5);

    CPlayerRelations player;
    player.AddTeam(L"a", L"Old name", L({1}));
    player.AddTeam(L"mine", L"Only here", L({7, 8}));
    // Teams are matched by id: "a" takes the server's name and members, "b" is added, and "mine",
    // which the server does not have, is kept. That makes three.
    player.CopyFrom(server);
    EXPECT_EQ(player.GetRelation(1, 2), 1);
    ASSERT_EQ(player.GetTeams().size(), 3u);
    EXPECT_EQ(player.FindTeam(L"a")->m_strName, CString(L"New name"));
    EXPECT_EQ(V(player.FindTeam(L"a")->m_Members), (std::vector<int>{1, 3}));
    EXPECT_NE(player.FindTeam(L"mine"), nullptr);
    EXPECT_EQ(player.FindTeam(L"b")->GetDescription(), server.FindTeam(L"b")->GetDescription());
}

namespace {

class FakeRelationsWorld : public IRelationsWorld {
public:
    // Hands over the list in the order the test gave it, and the query for pacts depends on that
    // order.
    void GetTradeAgreementFacts(std::vector<CTradeAgreementFacts>& out) const override { out = agreements; }
    int GetCurrentTurn() const override { return turn; }
    std::vector<CTradeAgreementFacts> agreements;
    int turn = 10;
};

}  // namespace

TEST(PlayerRelations, AgreementQueries) {
    CPlayerRelations r;
    // Without a world the queries answer false or 0 instead of failing.
    EXPECT_FALSE(r.GetMapCopyFlags(1, 2));  // no world
    EXPECT_EQ(r.GetNonAggressionPactEndTurn(1, 2), 0);
    FakeRelationsWorld world;
    r.m_pWorld = &world;
    CTradeAgreementFacts mapCopy;
    mapCopy.m_iState = 1;
    mapCopy.m_iFirstParty = 2;
    mapCopy.m_iSecondParty = 1;
    // The query looks from its first argument: player 1 is the second party here, so the second
    // party's flag answers for 1, 2 and not for 2, 1.
    mapCopy.m_bSecondMapCopy = true;
    CTradeAgreementFacts pactOld, pactNew, pactLater;
    for (auto* p : {&pactOld, &pactNew, &pactLater}) {
        p->m_iState = 4;
        p->m_iFirstParty = 1;
        p->m_iSecondParty = 2;
        p->m_bNonAggression = true;
    }
    // The current turn is 10, so this pact has run out and must not count.
    pactOld.m_iPactEndTurn = 9;
    pactNew.m_iPactEndTurn = 20;
    pactLater.m_iPactEndTurn = 15;  // the last one that runs past now counts
    // The parties are swapped here, and both the pact and the ongoing trade must still be found
    // for 1, 2.
    pactLater.m_iFirstParty = 2;
    pactLater.m_iSecondParty = 1;
    pactLater.m_bOngoingAmounts = true;
    world.agreements = {mapCopy, pactOld, pactNew, pactLater};
    EXPECT_TRUE(r.GetMapCopyFlags(1, 2));
    EXPECT_FALSE(r.GetMapCopyFlags(2, 1));
    // Both 20 and 15 lie ahead of turn 10; the later entry in the list decides, not the later end.
    EXPECT_EQ(r.GetNonAggressionPactEndTurn(1, 2), 15);
    EXPECT_EQ(r.GetNonAggressionPactEndTurn(1, 3), 0);
    EXPECT_TRUE(r.HasOngoingTrade(1, 2));
    EXPECT_FALSE(r.HasOngoingTrade(1, 3));
}
