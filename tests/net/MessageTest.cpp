// Message classes: wire form of every kind, addressing, legacy messages and
// their play-by-email form, and readers that refuse bad blocks.
#include <gtest/gtest.h>

#include "NetTestSupport.h"
#include "core/ClassIdRegistry.h"
#include "net/MessageSetupKinds.h"

namespace qel::test {
namespace {

// Checks how messages are written, read, copied and addressed, over all class ids that
// GetMessageClassIds lists. SampleOf builds a filled message for an id and BytesOf turns it into
// bytes, so round trips and clones can be compared without code for each kind. Other tests damage
// those bytes, or write false counts, and expect the reader to return nothing. Addressing tests
// use the fixture's directory, whose targets decide what the add operations collect. The legacy
// tests follow the play-by-email path, where ReadPBEMMessage has to tell old messages from the
// newer kinds.
class MessageTest : public NetFixture {};

std::string BytesOf(const CMessage2& m) {
    CByteStream s;
    m.Write(s);
    // The explicit length keeps zero bytes, which are common in this binary form and would
    // otherwise end the string early.
    return std::string(reinterpret_cast<const char*>(s.GetData()), static_cast<size_t>(s.GetLength()));
}

// Every kind, with its own fields set to something other than their defaults.
std::unique_ptr<CMessage2> SampleOf(int classId) {
    // The id picks the class and the casts then pick the fields. A cast also matches derived
    // kinds, so a branch for a base class fills several of them; a base placed before a derived
    // class would hide the later branch. Kinds that match no branch keep their defaults.
    std::unique_ptr<CMessage2> m = CreateMessageOfClass(classId);
    if (auto* k = dynamic_cast<CMessage_TextMessage*>(m.get())) {
        k->m_iChannel = 4, k->m_iScope = 3, k->m_strText = L"hello \u00e9";
    } else if (auto* k = dynamic_cast<CMessage2_PlayerTurn*>(m.get())) {
        k->m_iPlayer = 2, k->m_iTurn = 17;
    } else if (auto* k = dynamic_cast<CMessage2_DeclareWarMessage*>(m.get())) {
        k->m_iTargetPlayer = 5;
    } else if (auto* k = dynamic_cast<CMessage2_ForeignRelationsFeelings*>(m.get())) {
        // The number of values must be the square of the size: 2 x 2 = 4.
        k->m_iSize = 2, k->m_Feelings = {0.5f, -1.0f, 2.0f, 3.5f};
    } else if (auto* k = dynamic_cast<CMessage2_GenericXML*>(m.get())) {
        k->m_strXML = "<MGroup>GameTime</MGroup>";
    } else if (auto* k = dynamic_cast<CMessage2_WithRecord*>(m.get())) {
        auto r = std::make_unique<CTestRecord>();
        r->m_iValue = 99;
        k->m_pRecord = std::move(r);
    } else if (auto* k = dynamic_cast<CMessage2_PauseGameTimer*>(m.get())) {
        k->m_bPaused = true;
    } else if (auto* k = dynamic_cast<CMessage2_TradeAgreementResponse*>(m.get())) {
        k->m_iResponder = 3, k->m_iResponse = 2, k->m_strAgreementId = L"T1";
    } else if (auto* k = dynamic_cast<CMessage2_TradeAgreementOpinion*>(m.get())) {
        k->m_strOpinion = L"good", k->m_iValue = -4;
    } else if (auto* k = dynamic_cast<CMessage2_PlayerTeamSuggested*>(m.get())) {
        k->m_strTeamName = L"Blue", k->m_strTeamId = L"B1", k->m_iTurn = 3, k->m_Members = {1, 4};
    } else if (auto* k = dynamic_cast<CMessage2_PlayerTeamSuggestedResponse*>(m.get())) {
        k->m_bApproved = true, k->m_strTeamId = L"B1", k->m_strTeamName = L"Blue";
    } else if (auto* k = dynamic_cast<CMessage2_ConnectedToGameServer*>(m.get())) {
        k->m_iUserId = 9, k->m_strHostName = L"Host";
    } else if (auto* k = dynamic_cast<CMessage2_DisconnectedFromGameServer*>(m.get())) {
        k->m_iUserId = 9, k->m_strHostName = L"Host";
    } else if (auto* k = dynamic_cast<CMessage2_LoadingMultiplayerGame*>(m.get())) {
        k->m_strGameName = L"Save", k->m_iValue = 3, k->m_strHostName = L"Host";
    } else if (auto* k = dynamic_cast<CMessage2_GameServerUsers*>(m.get())) {
        CMessageTarget_NetworkPeer user(L"Dora", enumTargetHuman, enumConnectionLocal);
        user.m_strRakNetGUID = "77";
        user.m_SystemAddress = SystemAddress(0x0200000Au, 60062);
        // The second user is default-constructed, so the list also covers a record with empty
        // fields next to a filled one.
        k->m_Users = {user, CMessageTarget_NetworkPeer()};
    } else if (auto* k = dynamic_cast<CMessage2_PlayerNumber*>(m.get())) {
        k->m_iPlayer = 6;
    } else if (auto* k = dynamic_cast<CMessage2_ConnectAddress*>(m.get())) {
        k->m_Address.SetBinaryAddress("1.2.3.4:555");
    } else if (auto* k = dynamic_cast<CMessage2_RequestUnitsetP2P*>(m.get())) {
        k->m_strFileName = L"a.unitset";
    } else if (auto* k = dynamic_cast<CMessage2_SendUnitsetP2P*>(m.get())) {
        k->m_strFileName = L"a.unitset", k->m_strContent = L"rules", k->m_iSize = 5;
    } else if (auto* k = dynamic_cast<CMessage2_UserGone*>(m.get())) {
        k->m_iTargetId = 12;
    } else if (auto* k = dynamic_cast<CMessage2_PlayerToMessageTargetMatches*>(m.get())) {
        // Clears the matches first, so that the message holds just the one added on the next line.
        k->DeletePlayerToMessageTargetMatches();
        k->AddPlayerToMessageTargetMatch(2, L"Bert", 300);
    }
    m->SetSender(123);
    CIntList targets;
    targets.AddSorted(7);
    targets.AddSorted(3);
    // Copies straight into the target list instead of calling AddTarget or SetTargets, because a
    // declaration of war ignores both and would end up with no targets.
    m->GetTargets().Copy(targets);
    return m;
}

TEST_F(MessageTest, EveryKindRoundTripsAndClonesWithItsFields) {
    int count = 0;
    const int* ids = GetMessageClassIds(&count);
    ASSERT_EQ(count, 37);
    for (int i = 0; i < count; ++i) {
        SCOPED_TRACE(ids[i]);
        // Each id must be greater than the one before, which rules out duplicates as well as
        // disorder.
        if (i > 0) {
            EXPECT_LT(ids[i - 1], ids[i]);
        }
        std::unique_ptr<CMessage2> sample = SampleOf(ids[i]);
        std::string bytes = BytesOf(*sample);
        // The first four bytes hold the class id shifted left by eight bits: id 36 gives 36 x 256
        // = 9216.
        EXPECT_EQ(*reinterpret_cast<const int32_t*>(bytes.data()), ids[i] << 8);

        std::unique_ptr<CMessage2> back = RoundTrip(*sample);
        ASSERT_TRUE(back);
        // Applied to a reference to a polymorphic type, typeid gives the class of the actual
        // object, so this compares the real kinds and not the shared base.
        const CMessage2& backRef = *back;
        const CMessage2& sampleRef = *sample;
        EXPECT_EQ(typeid(backRef), typeid(sampleRef));
        EXPECT_EQ(back->GetSender(), 123);
        // Comparing the bytes covers the fields of all kinds at once, but just those that Write
        // puts out; a field missing from both Write and the reader would go unnoticed.
        EXPECT_EQ(BytesOf(*back), bytes);  // every field survived

        std::unique_ptr<CMessage2> clone = sample->Clone();
        ASSERT_TRUE(clone);
        EXPECT_EQ(BytesOf(*clone), bytes);
    }
}

TEST_F(MessageTest, FeelingsTravelColumnByColumn) {
    // Element a + b * n holds a + 10 * b; the wire takes column a outer, row b inner.
    CMessage2_ForeignRelationsFeelings feelings;
    feelings.m_iSize = 3;
    // Worked example for a = 1, b = 2: the element at 1 + 3 x 2 = 7 holds 21, and on the wire it
    // comes at position 1 x 3 + 2 = 5.
    feelings.m_Feelings = {0, 1, 2, 10, 11, 12, 20, 21, 22};
    CByteStream s;
    feelings.Write(s);
    s.SetPosition(4);  // past the class-id header
    ASSERT_EQ(s.GetInt32(), 3);
    std::vector<float> wire;
    for (int i = 0; i < 9; ++i) wire.push_back(s.GetFloat());
    EXPECT_EQ(wire, (std::vector<float>{0, 10, 20, 1, 11, 21, 2, 12, 22}));

    std::unique_ptr<CMessage2> back = RoundTrip(feelings);
    auto* read = dynamic_cast<CMessage2_ForeignRelationsFeelings*>(back.get());
    ASSERT_TRUE(read);
    // The reader has to undo the transposition; if it stored the values in wire order, the matrix
    // would come back with rows and columns swapped.
    EXPECT_EQ(read->m_Feelings, feelings.m_Feelings);
}

TEST_F(MessageTest, EveryKindIsInTheObjectReadersRegistry) {
    RegisterMessageClassIds();
    int count = 0;
    const int* ids = GetMessageClassIds(&count);
    for (int i = 0; i < count; ++i) {
        std::unique_ptr<CMessage2> sample = SampleOf(ids[i]);
        CByteStream s;
        sample->Write(s);
        // The creator gets the stream at the header, not behind it, so it has to cope with the
        // class id itself.
        s.SetPosition(0);
        const CClassIdEntry* entry = GetClassIdEntry(ids[i]);
        ASSERT_TRUE(entry && entry->m_pfnCreator) << ids[i];
        std::unique_ptr<CStreamObject> object = entry->m_pfnCreator(s, nullptr);
        EXPECT_TRUE(dynamic_cast<CMessage2*>(object.get())) << ids[i];
    }
}

TEST_F(MessageTest, EveryCutShortBlockFailsTheWholeMessage) {
    int count = 0;
    const int* ids = GetMessageClassIds(&count);
    for (int i = 0; i < count; ++i) {
        std::string bytes = BytesOf(*SampleOf(ids[i]));
        // Runs from an empty stream up to one byte short of the full message. The complete length
        // is left out because that one must succeed.
        for (size_t cut = 0; cut < bytes.size(); ++cut) {
            CByteStream s;
            s.WriteRaw(bytes.data(), static_cast<int>(cut));
            s.SetPosition(0);
            EXPECT_FALSE(ReadMessage2(s, nullptr)) << ids[i] << " cut at " << cut;
        }
    }
}

TEST_F(MessageTest, CountsBeyondTheBytesLeftFailTheMessage) {
    struct Case {
        int classId;
        std::vector<int32_t> ints;  // after the header
    };
    // 0x40000000 is 2^30, and its square is a multiple of 2^32, so a product kept in 32 bits would
    // wrap to 0 and pass a size check. In the row for class 36, 5 is the sender and 100 the number
    // of targets, with one target present.
    const Case cases[] = {
        {23, {0x40000000}},          // feelings n x n overflows
        {23, {3, 0, 0}},             // feelings: 9 floats announced, 2 there
        {37, {1000, 0}},             // users
        {55, {500000, 1, 2}},        // matches
        {36, {5, 100, 1}},           // targets
        {62, {0x00000001}},          // team members after a cut version
    };
    for (const Case& c : cases) {
        CByteStream s;
        s.WriteClassId(c.classId);
        for (int32_t v : c.ints) s.WriteInt32(v);
        s.SetPosition(0);
        EXPECT_FALSE(ReadMessage2(s, nullptr)) << c.classId;
    }
    // Team members: a count that does not fit after the texts.
    CMessage2_PlayerTeamSuggested team;
    // The texts stay empty so that the member count sits at a fixed offset, 4 + 2 + 2 + 2 + 4 =
    // 14; any text would move it.
    team.m_Members = {1, 2, 3};
    CByteStream s;
    team.Write(s);
    std::string bytes(reinterpret_cast<const char*>(s.GetData()), static_cast<size_t>(s.GetLength()));
    size_t countAt = 4 + 2 + 2 + 2 + 4;  // header, version, two empty wide texts, turn
    int32_t huge = 1 << 28;
    // Just the count changes, from 3 to 2^28, while the bytes around it stay valid. At four bytes
    // a member, that would announce 2^30 bytes where 12 follow for the members.
    bytes.replace(countAt, 4, reinterpret_cast<const char*>(&huge), 4);
    CByteStream bad;
    bad.WriteRaw(bytes.data(), static_cast<int>(bytes.size()));
    bad.SetPosition(0);
    EXPECT_FALSE(ReadMessage2(bad, nullptr));
}

TEST_F(MessageTest, KindWithoutFieldsIsHeaderSenderAndTargets) {
    CMessage2_RequestGameSetupUsers m;
    // Three four-byte integers: header, sender and a target count of 0. Each target then adds four
    // bytes.
    EXPECT_EQ(BytesOf(m).size(), 12u);
    m.AddTarget(9);
    m.AddTarget(4);
    m.AddTarget(9);
    std::string bytes = BytesOf(m);
    ASSERT_EQ(bytes.size(), 12u + 4 * 2);
    const int32_t* ints = reinterpret_cast<const int32_t*>(bytes.data());
    EXPECT_EQ(ints[0], 36 << 8);
    EXPECT_EQ(ints[1], -1);  // sender not set
    // Target 9 was added twice but is stored once, and 4 comes before 9 although it was added
    // later.
    EXPECT_EQ(ints[2], 2);
    EXPECT_EQ(ints[3], 4);
    EXPECT_EQ(ints[4], 9);
}

TEST_F(MessageTest, TargetOperationsAddTheRightTargetsAscending) {
    CMessage2_CreatingGameSetup all, humans, humansNoPBEM, players, server;
    // A human reached by email who is no player: 500 belongs in the lists of all and of humans,
    // but not in those without email or of players.
    AddTarget(500, L"Mail", enumTargetHuman, enumConnectionPBEM);
    directory->FindMessageTarget(300)->m_bIsConnected = false;  // counted anyway
    all.AddAllTargets();
    humans.AddHumanTargets();
    humansNoPBEM.AddHumanNonPBEMTargets();
    players.AddGamePlayerTargets();
    server.AddServerTarget();
    auto ids = [](const CMessage2& m) { return std::vector<int32_t>(m.GetTargets().begin(), m.GetTargets().end()); };
    EXPECT_EQ(ids(all), (std::vector<int32_t>{100, 200, 300, 400, 500}));
    EXPECT_EQ(ids(humans), (std::vector<int32_t>{100, 300, 500}));
    EXPECT_EQ(ids(humansNoPBEM), (std::vector<int32_t>{100, 300}));
    EXPECT_EQ(ids(players), (std::vector<int32_t>{100, 300, 400}));
    EXPECT_EQ(ids(server), (std::vector<int32_t>{200}));
}

// This kind ignores the broad ways of adding targets as well as single ids and whole lists. Just
// the server and the humans not reached by email get through, so the AI 400 is missing from the
// final list.
TEST_F(MessageTest, DeclarationOfWarIsAddressedOnlyToHumansAndTheServer) {
    CMessage2_DeclareWarMessage m;
    m.AddAllTargets();
    m.AddTarget(5);
    m.AddHumanTargets();
    m.AddGamePlayerTargets();
    CIntList list;
    list.AddTail(1);
    m.SetTargets(list);
    EXPECT_TRUE(m.GetTargets().IsEmpty());
    m.AddServerTarget();
    m.AddHumanNonPBEMTargets();
    EXPECT_EQ(std::vector<int32_t>(m.GetTargets().begin(), m.GetTargets().end()),
              (std::vector<int32_t>{100, 200, 300}));
}

TEST_F(MessageTest, CopyFromAnotherKindChangesNothing) {
    CMessage2_PauseGameTimer pause;
    pause.m_bPaused = true;
    pause.SetSender(5);
    CMessage2_TradeAgreementOpinion opinion;
    opinion.SetSender(9);
    // The refusal covers the common part too: the sender stays 5 instead of becoming 9.
    pause.CopyFrom(opinion);
    EXPECT_TRUE(pause.m_bPaused);
    EXPECT_EQ(pause.GetSender(), 5);
    // Both kinds inherit the turn field, so a check for the shared base would let 4 through. The
    // turn staying 0 shows that the exact kind has to match.
    CMessage2_PlayerSubmittedTurn submitted;
    CMessage2_PlayerUnSubmittedTurn unsubmitted;
    unsubmitted.m_iTurn = 4;
    submitted.CopyFrom(unsubmitted);  // same base, other kind
    EXPECT_EQ(submitted.m_iTurn, 0);
}

TEST_F(MessageTest, ACopyOwnsItsOwnRecord) {
    auto original = std::make_unique<CMessage2_RequestTradeAgreementOpinion>();
    auto record = std::make_unique<CTestRecord>();
    record->m_iValue = 31;
    original->m_pRecord = std::move(record);
    std::unique_ptr<CMessage2> copy = original->Clone();
    // Destroying the original frees its record, so a clone that shared the pointer would be
    // reading freed memory in the checks below.
    original.reset();  // the copy must not point into the freed original
    auto* kept = dynamic_cast<CMessage2_RequestTradeAgreementOpinion*>(copy.get());
    ASSERT_TRUE(kept && kept->m_pRecord);
    EXPECT_EQ(kept->m_pRecord->GetTurn(), 31);
}

TEST_F(MessageTest, LegacyMessagesCloneAndNameTheirEventType) {
    // Type 16 has an event type of its own, while type 18 has none until one is set.
    CMessage orders(16), other(18);
    EXPECT_EQ(orders.GetPBEMEventType(), "Orders");
    EXPECT_EQ(other.GetPBEMEventType(), "");
    other.SetPBEMEventType("TurnUpdate");
    EXPECT_EQ(other.GetPBEMEventType(), "TurnUpdate");

    other.m_iSender = 1, other.m_iRecipient = 2, other.m_iCurrentTarget = 3;
    other.m_Targets.AddSorted(8);
    other.m_Payload.WriteInt32(77);
    std::unique_ptr<CMessage> copy = other.Clone();
    EXPECT_EQ(copy->m_iType, 18);
    EXPECT_EQ(copy->m_iSender, 1);
    EXPECT_EQ(copy->m_iRecipient, 2);
    EXPECT_EQ(copy->m_iCurrentTarget, 3);
    EXPECT_TRUE(copy->m_Targets.Contains(8));
    // Reading starts at the stream's position, so the payload is rewound to its first byte.
    copy->m_Payload.SetPosition(0);
    EXPECT_EQ(copy->m_Payload.GetInt32(), 77);
    EXPECT_EQ(copy->GetPBEMEventType(), "");  // texts stay behind
}

TEST_F(MessageTest, PlayByEmailLegacyBlockNeverReachesTheObjectReader) {
    CMessage m(7);
    m.m_iSender = 4;
    m.m_Targets.AddSorted(3);
    // 0x00000100 is 1 << 8, the same bytes as the header of a message with class id 1.
    m.m_Payload.WriteInt32(0x00000100);  // would read as class id 1 if misrouted
    CByteStream s;
    m.WritePBEM(s);
    // This first byte marks a legacy block, which lets the reader choose the format before it
    // interprets anything else.
    EXPECT_EQ(s.GetData()[0], 0xE7);
    std::unique_ptr<CMessage0> back = ReadPBEMMessage(s);
    ASSERT_TRUE(back);
    // The kind is 1 for a legacy message and 2 for the newer ones, and it must be checked before
    // the static cast below, which does no checking of its own.
    ASSERT_EQ(back->GetKind(), 1);
    auto& legacy = static_cast<CMessage&>(*back);
    EXPECT_EQ(legacy.m_iType, 7);
    EXPECT_EQ(legacy.m_iSender, 0);  // ids come from the event
    EXPECT_EQ(legacy.m_Payload.GetLength(), 4);

    // A payload length beyond the bytes fails cleanly.
    CByteStream cut;
    // Two bytes of the four-byte payload are missing, while the length written before it still
    // says four.
    cut.WriteRaw(s.GetData(), s.GetLength() - 2);
    EXPECT_FALSE(ReadPBEMMessage(cut));

    // Anything else is a message kind, or nothing.
    CMessage2_PauseGameTimer pause;
    CByteStream p;
    pause.Write(p);
    std::unique_ptr<CMessage0> kind = ReadPBEMMessage(p);
    ASSERT_TRUE(kind);
    EXPECT_EQ(kind->GetKind(), 2);
    CByteStream junk;
    // The header is well formed, 5 x 256 = 1280, but names a class that is no message, so the
    // reader must return nothing rather than some other object.
    junk.WriteInt32(5 << 8);  // an animation's class id, no message
    junk.WriteInt32(0);
    EXPECT_FALSE(ReadPBEMMessage(junk));
}

TEST_F(MessageTest, PlayersAndTargetsConvert) {
    EXPECT_EQ(PlayerToTargetId(0), 200);
    EXPECT_EQ(PlayerToTargetId(2), 300);
    // The two directions fail with different values. Player 0 stands for the server, so an unknown
    // target gives -1; no target may have the id 0, so 0 can mean that a player has none.
    EXPECT_EQ(PlayerToTargetId(9), 0);
    EXPECT_EQ(TargetIdToPlayer(0), -1);
    EXPECT_EQ(TargetIdToPlayer(400), 3);
    EXPECT_EQ(TargetIdToPlayer(200), 0);
    EXPECT_EQ(TargetIdToPlayer(12345), -1);
    // Target 200 stays in the directory and is merely disconnected, which is enough for player 0
    // to lose its target.
    directory->FindMessageTarget(200)->m_bIsConnected = false;
    EXPECT_EQ(PlayerToTargetId(0), 0);  // no connected server target
}

}  // namespace
}  // namespace qel::test
