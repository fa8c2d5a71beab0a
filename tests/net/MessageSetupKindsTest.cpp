// Receive actions of the setup and connection kinds.
#include <gtest/gtest.h>

#include "NetTestSupport.h"
#include "net/MessageKinds.h"
#include "net/MessageSetupKinds.h"
#include "net/Notification.h"
#include "platform/File.h"
#include "support/TestSupport.h"

namespace qel::test {
namespace {

struct SetupObserver : CMessageManagerObserver {
    void OnGameServerUsers() override { calls.push_back("Users"); }
    void OnConnectedToGameServer(CMessage2_ConnectedToGameServer* m) override {
        calls.push_back(Call("Joined", m->m_iUserId));
    }
    void OnUserDisconnected(CUserDisconnectedNotification* n) override { calls.push_back(Call("Gone", n->m_iTargetId)); }
    std::vector<std::string> calls;
};

class MessageSetupKindsTest : public NetFixture {
protected:
    void SetUp() override {
        NetFixture::SetUp();
        manager->AddObserver(&observer);
    }
    void Deliver(CMessage2& m, int sender, int recipient, const char* fromPeer = nullptr) {
        m.SetSender(sender);
        m.SetRecipient(recipient);
        if (fromPeer) FromPeer(m, fromPeer);
        m.Execute(manager->GetObservers());
    }
    // The host's server target is Direct at Bob's address.
    void ServerAtBob() {
        auto lock = directory->Lock();
        MessageTargetPtr server = directory->FindMessageTarget(200);
        server->m_iConnectionType = enumConnectionDirect;
        server->m_SystemAddress = Address(kBobAddress);
    }
    SetupObserver observer;
};

TEST_F(MessageSetupKindsTest, UserListsMergeOnlyFromTheirSendersConnection) {
    CMessage2_GameServerUsers empty;
    Deliver(empty, 300, 100, kBobAddress);
    EXPECT_EQ(observer.calls, (std::vector<std::string>{"Users"}));

    CMessage2_GameServerUsers users;
    CMessageTarget_NetworkPeer dora(L"Dora", enumTargetHuman, enumConnectionLocal);
    dora.m_iId = 900;
    dora.m_strRakNetGUID = "77";
    users.m_Users = {dora};
    Deliver(users, 300, 100, "10.6.6.6:60062");  // not Bob's connection
    EXPECT_FALSE(directory->FindMessageTarget(900));
    Deliver(users, 300, 100, kBobAddress);
    MessageTargetPtr merged = directory->FindMessageTarget(900);
    ASSERT_TRUE(merged);
    EXPECT_EQ(merged->GetConnectionType(), enumConnectionDirect);
    EXPECT_EQ(merged->m_SystemAddress.ToString(), kBobAddress);
}

TEST_F(MessageSetupKindsTest, OnlyAHostAnswersForItsUsers) {
    CMessage2_RequestGameSetupUsers request;
    Deliver(request, 300, 100);  // not hosting
    EXPECT_TRUE(network.calls.empty());
    directory->GetOwnTarget()->m_strConnectedToGameServer = L"Me";
    AddTarget(310, L"Dan", enumTargetHuman, enumConnectionDirect, "10.0.0.3:60062");
    Deliver(request, 300, 100);
    // The full list to the requester, the newcomer's record to every direct peer.
    EXPECT_EQ(network.calls, (std::vector<std::string>{"DataBlock 300", "DataBlock 300", "DataBlock 310"}));
}

TEST_F(MessageSetupKindsTest, JoiningAGameServerMarksTheUser) {
    CMessage2_ConnectedToGameServer joined;
    joined.m_iUserId = 300;
    joined.m_strHostName = L"Me";
    Deliver(joined, 300, 100);
    EXPECT_EQ(directory->FindMessageTarget(300)->GetConnectedToGameServer(), CString(L"Me"));
    CMessage2_DisconnectedFromGameServer left;
    left.m_iUserId = 300;
    Deliver(left, 300, 100);
    EXPECT_EQ(directory->FindMessageTarget(300)->GetConnectedToGameServer(), CString());
    EXPECT_EQ(observer.calls, (std::vector<std::string>{"Joined 300"}));
}

// Only the user named says where he plays (his host may say he left); this
// machine's own host is never set from outside.
TEST_F(MessageSetupKindsTest, NoPeerMovesAnotherUserOrThisOneToAHost) {
    AddTarget(310, L"Dan", enumTargetHuman, enumConnectionDirect, "10.0.0.3:60062");
    struct Case {
        int sender, user;
        const wchar_t* host;
        const char* from;
        bool taken;
    };
    const Case cases[] = {
        {300, 100, L"Bob", kBobAddress, false},         // this machine's own user
        {300, 310, L"Bob", "10.6.6.6:60062", false},    // Bob's id from elsewhere
        {300, 310, L"Dan", kBobAddress, false},         // Bob names Dan's host as Dan
        {310, 300, L"Me", "10.0.0.3:60062", false},     // Dan moves Bob
        {300, 310, L"Bob", kBobAddress, false},         // Bob claims Dan for his game
        {310, 310, L"Me", "10.0.0.3:60062", true},      // Dan himself
    };
    for (const Case& c : cases) {
        directory->FindMessageTarget(310)->m_strConnectedToGameServer = CString();
        directory->FindMessageTarget(300)->m_strConnectedToGameServer = L"Bob";
        CMessage2_ConnectedToGameServer joined;
        joined.m_iUserId = c.user;
        joined.m_strHostName = c.host;
        Deliver(joined, c.sender, 100, c.from);
        EXPECT_EQ(directory->GetOwnTarget()->GetConnectedToGameServer(), CString(L"Bob")) << c.sender << c.user;
        EXPECT_EQ(directory->FindMessageTarget(300)->GetConnectedToGameServer(), CString(L"Bob"));
        EXPECT_EQ(directory->FindMessageTarget(310)->GetConnectedToGameServer(),
                  c.taken ? CString(c.host) : CString())
            << c.sender << " " << c.user;
        CMessage2_DisconnectedFromGameServer left;
        left.m_iUserId = 100;
        Deliver(left, 300, 100, kBobAddress);
        EXPECT_EQ(directory->GetOwnTarget()->GetConnectedToGameServer(), CString(L"Bob"));
    }
    directory->FindMessageTarget(310)->m_strConnectedToGameServer = L"Bob";
    CMessage2_DisconnectedFromGameServer left;
    left.m_iUserId = 310;
    Deliver(left, 300, 100, kBobAddress);  // his host lets him go
    EXPECT_EQ(directory->FindMessageTarget(310)->GetConnectedToGameServer(), CString());
}

TEST_F(MessageSetupKindsTest, RulesSetsAreSentOnlyAsRequestedAndNeverOverwrite) {
    TempDir folder;
    n.unitsetsFolder = folder.Path();
    n.requestedUnitset = L"New.unitset";
    struct Case {
        const wchar_t* name;
        const wchar_t* content;
        int size;
        const char* outcome;
    };
    WriteAll(folder.File(L"Old.unitset"), "old");
    const Case cases[] = {
        {L"Other.unitset", L"abc", 3, "UnitsetFailed Other.unitset Error: Didn't request this unitset."},
        {L"New.unitset", L"abc", 4, "UnitsetFailed New.unitset Error: Invalid unitset size."},
        {L"New.unitset", L"a\nb", 3, "UnitsetDone New.unitset 3"},
        {L"New.unitset", L"xyz", 3, "UnitsetFailed New.unitset Error: Unitset already exists."},
    };
    for (const Case& c : cases) {
        CMessage2_SendUnitsetP2P m;
        m.m_strFileName = c.name, m.m_strContent = c.content, m.m_iSize = c.size;
        Deliver(m, 300, 100);
        EXPECT_EQ(n.Take(), (std::vector<std::string>{c.outcome}));
    }
    EXPECT_EQ(ReadAll(folder.File(L"New.unitset")), "a\r\nb");
    EXPECT_FALSE(FileExists(folder.File(L"Other.unitset")));
}

TEST_F(MessageSetupKindsTest, RulesSetRequestsAnswerOnlyBareUnitsetNames) {
    TempDir folder;
    n.unitsetsFolder = folder.Path();
    WriteAll(folder.File(L"Rules.unitset"), "rules");
    WriteAll(folder.File(L"secret.txt"), "secret");
    for (const wchar_t* name : {L"secret.txt", L"../Rules.unitset", L"Rules.unitset"}) {
        CMessage2_RequestUnitsetP2P m;
        m.m_strFileName = name;
        Deliver(m, 300, 100);
    }
    ASSERT_EQ(network.calls, (std::vector<std::string>{"DataBlock 300"}));
    CByteStream s;
    s.WriteRaw(network.lastBytes.data(), static_cast<int>(network.lastBytes.size()));
    s.SetPosition(0);
    auto answer = ReadMessage2(s, nullptr);
    auto* sent = dynamic_cast<CMessage2_SendUnitsetP2P*>(answer.get());
    ASSERT_TRUE(sent);
    EXPECT_EQ(sent->m_strContent, CString(L"rules"));
    EXPECT_EQ(sent->m_iSize, 5);
}

TEST_F(MessageSetupKindsTest, ServerTransferMovesTheWorldAndRepointsTargets) {
    n.worlds[100] = EWorldKind::Player;
    CMessage2_TransferServer transfer;
    transfer.m_pRecord = std::make_unique<CTestRecord>();
    Deliver(transfer, 300, 100, "10.6.6.6:60062");  // not the host's connection
    EXPECT_TRUE(n.Take().empty());

    ServerAtBob();
    CMessage2_TransferServerNotification notice;
    notice.m_iPlayer = 1;
    Deliver(notice, 200, 100, kBobAddress);
    n.Take();
    Deliver(transfer, 300, 100, kBobAddress);
    EXPECT_EQ(n.Take(), (std::vector<std::string>{"EventMessage 100 1 2 Constructing Server", "TakeServerWorld"}));
    EXPECT_EQ(directory->FindMessageTarget(200)->GetConnectionType(), enumConnectionLocal);
    EXPECT_EQ(directory->FindMessageTarget(200)->m_strRakNetGUID, "4242");
    Drain();  // the completion reaches this machine's own targets too
    // On the new host itself the server world stays.
    EXPECT_EQ(n.Take(), (std::vector<std::string>{"EventMessage 100 1 2 Server has been transferred to Anna"}));
    EXPECT_TRUE(n.serverWorld);

    // On the old host: the new host's target is not Local, so the world goes.
    CMessage2_TransferServerCompleted done;
    done.m_iPlayer = 2;
    Deliver(done, 300, 100, kBobAddress);
    EXPECT_TRUE(n.serverWorld);  // no transfer to Bob runs
    CMessage2_TransferServerNotification toBob;
    toBob.m_iPlayer = 2;
    Deliver(toBob, 200, 100);
    Deliver(done, 400, 100, kBobAddress);  // Carol names Bob
    Deliver(done, 300, 100, "10.6.6.6:60062");
    EXPECT_TRUE(n.serverWorld);
    Deliver(done, 300, 100, kBobAddress);
    EXPECT_FALSE(n.serverWorld);
}

// A player who names himself the new host is not one: the host has handed
// its world to no one.
TEST_F(MessageSetupKindsTest, APlayerCannotClaimTheServer) {
    n.serverWorld = true;
    CMessage2_TransferServerCompleted claim;
    claim.m_iPlayer = 2;
    Deliver(claim, 300, 100, kBobAddress);
    EXPECT_TRUE(n.serverWorld);
    EXPECT_EQ(directory->FindMessageTarget(200)->GetConnectionType(), enumConnectionLocal);
    // A notice from a player is no transfer either.
    CMessage2_TransferServerNotification notice;
    notice.m_iPlayer = 2;
    Deliver(notice, 300, 100, kBobAddress);
    Deliver(claim, 300, 100, kBobAddress);
    EXPECT_TRUE(n.serverWorld);
}

// A copy whose record lost a computer player's target id (the lobby rebuilt
// it) takes the host's table before the world: as the new host it runs that
// player under the id the old host's directory, and every copy, sends to.
TEST_F(MessageSetupKindsTest, TheNewHostsComputerPlayerKeepsTheTargetIdTheOldHostGaveIt) {
    n.worlds[100] = EWorldKind::Player;
    ServerAtBob();
    settings.FindPlayer(2)->m_strMessageTargetName = L"Bob";
    CMessage2_PlayerToMessageTargetMatches table;  // as the host holds it
    ASSERT_EQ(table.m_Matches.size(), 3u);
    // The user who plays a player, not the player's name, goes with his id.
    EXPECT_EQ(table.m_Matches[1].m_strName, CString(L"Bob"));

    settings.FindPlayer(3)->m_iMessageTargetId = -1;
    settings.FindPlayer(2)->m_strMessageTargetName = L"Bert";
    std::unique_ptr<CMessage2> received = RoundTrip(table);
    Deliver(*received, 200, 100, kBobAddress);
    EXPECT_EQ(settings.FindPlayer(3)->m_iMessageTargetId, 400);
    EXPECT_EQ(settings.FindPlayer(2)->m_strMessageTargetName, CString(L"Bob"));

    CMessage2_TransferServer transfer;
    transfer.m_pRecord = std::make_unique<CTestRecord>();
    Deliver(transfer, 200, 100, kBobAddress);
    EXPECT_TRUE(n.serverWorld);
    MessageTargetPtr computer = directory->FindMessageTarget(settings.FindPlayer(3)->m_iMessageTargetId);
    ASSERT_TRUE(computer);
    EXPECT_EQ(computer->GetType(), enumTargetAI);
    EXPECT_EQ(computer->GetConnectionType(), enumConnectionLocal);
}

// A computer slot handed to another level on the host reaches this copy's
// record only from the server over the host's connection, so the computer
// player this copy makes on taking the server plays at the level handed on.
TEST_F(MessageSetupKindsTest, ASlotsNewComputerLevelReachesThisCopyBeforeItTakesTheServer) {
    n.worlds[100] = EWorldKind::Player;
    ServerAtBob();
    settings.FindPlayer(3)->m_iKind = enumNoviceAI;
    struct Case {
        int player, kind, sender;
        const char* from;
        int expected;  // player's kind afterwards
    };
    const Case cases[] = {
        {3, enumEliteAI, 200, "10.6.6.6:60062", enumNoviceAI},  // names the server, not its connection
        {3, enumEliteAI, 300, kBobAddress, enumNoviceAI},       // a player is no server
        {3, enumRemotePlayer, 200, kBobAddress, enumNoviceAI},  // only computer levels
        {3, 6, 200, kBobAddress, enumNoviceAI},
        {1, enumEliteAI, 200, kBobAddress, enumLocalPlayer},  // this copy's own person stays
        {2, enumVeteranAI, 200, kBobAddress, enumVeteranAI},  // a person gone is handed on
        {3, enumEliteAI, 200, kBobAddress, enumEliteAI},
    };
    for (const Case& c : cases) {
        CMessage2_GenericXML m;
        m.m_strXML = WideToAnsi(MakePlayerControllerText(c.player, c.kind));
        Deliver(m, c.sender, 100, c.from);
        EXPECT_EQ(settings.FindPlayer(c.player)->m_iKind, c.expected) << c.player << " " << c.kind << " " << c.sender;
    }
    CMessage2_GenericXML ghost;
    ghost.m_strXML = WideToAnsi(MakePlayerControllerText(9, enumEliteAI));
    Deliver(ghost, 200, 100, kBobAddress);  // no such player: nothing, no crash

    // The world follows on the same connection; the computer players come from this record.
    CMessage2_TransferServer transfer;
    transfer.m_pRecord = std::make_unique<CTestRecord>();
    Deliver(transfer, 200, 100, kBobAddress);
    EXPECT_TRUE(n.serverWorld);
    EXPECT_EQ(settings.FindPlayer(3)->GetAILevel(), 3);

    // A host keeps its own record: it made the change, or refused it.
    CMessage2_GenericXML late;
    late.m_strXML = WideToAnsi(MakePlayerControllerText(3, enumNoviceAI));
    Deliver(late, 200, 100);
    EXPECT_EQ(settings.FindPlayer(3)->m_iKind, enumEliteAI);
}

// What the host sends reads back as the receiver parses it: one slot to every
// person's copy, or all to the copy the server goes to.
TEST_F(MessageSetupKindsTest, TheHostSendsASlotsLevelFromTheServerToThePeopleOrToOneCopy) {
    EXPECT_EQ(MakePlayerControllerText(3, enumEliteAI),
              CString(L"<MGroup>Player</MGroup><MType>Controller</MType><Player>3</Player><Kind>5</Kind>"));
    SendPlayerController(3, enumEliteAI);
    EXPECT_EQ(network.calls, (std::vector<std::string>{"DataBlock 300"}));  // Carol is a computer
    CByteStream bytes;
    bytes.WriteRaw(network.lastBytes.data(), static_cast<int>(network.lastBytes.size()));
    bytes.SetPosition(0);
    std::unique_ptr<CMessage2> sent = ReadMessage2(bytes, nullptr);
    auto* controller = dynamic_cast<CMessage2_GenericXML*>(sent.get());
    ASSERT_TRUE(controller);
    EXPECT_EQ(controller->GetSender(), 200);
    EXPECT_EQ(controller->GetTargets().GetCount(), 2);  // this machine's person and Bob
    network.calls.clear();
    SendPlayerController(3, enumEliteAI, 300);
    EXPECT_EQ(network.calls, (std::vector<std::string>{"DataBlock 300"}));
}

// The old host after the server went to Bob: its turns go to Bob's machine,
// and the turns Bob's server sends back are taken as the host's.
TEST_F(MessageSetupKindsTest, AfterTheTransferTheOldHostsTurnsGoToTheNewHostAndItsTurnsAreTaken) {
    n.serverWorld = true;
    n.worlds[100] = EWorldKind::Player;
    n.shownPlayer = 1;
    directory->FindMessageTarget(300)->m_strRakNetGUID = "77";
    AddTarget(500, L"Cleo", enumTargetAI, enumConnectionLocal);
    CMessage2_TransferServerNotification notice;
    notice.m_iPlayer = 2;
    Deliver(notice, 200, 100);
    CMessage2_TransferServerCompleted done;
    done.m_iPlayer = 2;
    Deliver(done, 300, 100, kBobAddress);
    EXPECT_FALSE(n.serverWorld);
    for (int id : {200, 500}) {
        MessageTargetPtr moved = directory->FindMessageTarget(id);
        EXPECT_EQ(moved->GetConnectionType(), enumConnectionDirect) << id;
        EXPECT_EQ(moved->m_SystemAddress.ToString(), kBobAddress) << id;
        EXPECT_EQ(moved->m_strRakNetGUID, "77") << id;
    }
    n.Take();

    // The next turn's orders leave for Bob; none stay here.
    CTestRecord orders;
    orders.m_iValue = 2;
    manager->SendPlayerToServerUpdate(100, orders);
    Drain();
    EXPECT_EQ(network.calls, (std::vector<std::string>{"MessageBlock 200 16"}));
    EXPECT_TRUE(n.Take().empty());

    // The turn that Bob's server sends back is applied; the same from elsewhere is not.
    auto fromServer = [&](int type, const char* address) {
        auto m = std::make_unique<CMessage>(type);
        m->m_iSender = 200;
        m->m_iRecipient = type == 18 ? 100 : 0;
        m->m_iCurrentTarget = 100;
        if (type == 18) orders.Write(m->m_Payload);
        else m->m_Payload.WriteInt32(2);
        FromPeer(*m, address);
        manager->QueueIncoming(std::move(m));
        Drain();
    };
    for (const char* address : {"10.9.9.9:60062", kBobAddress}) {
        fromServer(18, address);
        fromServer(19, address);
    }
    EXPECT_EQ(n.Take(), (std::vector<std::string>{"ServerUpdate 100 2", "TurnProcessed 2"}));
}

TEST_F(MessageSetupKindsTest, LostUsersAreReportedUnlessLocal) {
    CMessage2_UserDisconnectedNotification local, remote;
    local.m_iTargetId = 200;
    Deliver(local, 300, 100);
    EXPECT_TRUE(directory->FindMessageTarget(200)->IsConnected());
    CMessage2_UserDisconnectedNotification forged;
    forged.m_iTargetId = 300;
    Deliver(forged, 310, 100, "10.6.6.6:60062");  // Bob is not carried there
    EXPECT_TRUE(directory->FindMessageTarget(300)->IsConnected());
    remote.m_iTargetId = 400;
    Deliver(remote, 300, 100);
    EXPECT_FALSE(directory->FindMessageTarget(400)->IsConnected());
    EXPECT_EQ(directory->FindMessageTarget(400)->GetConnectedToGameServer(), CString());
    Drain();
    EXPECT_EQ(observer.calls, (std::vector<std::string>{"Gone 400"}));
}

TEST_F(MessageSetupKindsTest, SeatMatchesSkipUnknownPlayersAndNeedTheSendersConnection) {
    CMessage2_PlayerToMessageTargetMatches matches;
    matches.DeletePlayerToMessageTargetMatches();
    matches.AddPlayerToMessageTargetMatch(2, L"Bob2", 310);
    matches.AddPlayerToMessageTargetMatch(7, L"Ghost", 320);
    ServerAtBob();
    Deliver(matches, 200, 100, "10.6.6.6:60062");
    Deliver(matches, 300, 100, kBobAddress);  // a player, not the host's server
    n.serverWorld = true;
    Deliver(matches, 200, 100, kBobAddress);  // the host keeps its own table
    EXPECT_EQ(settings.FindPlayer(2)->m_iMessageTargetId, 300);
    n.serverWorld = false;
    Deliver(matches, 200, 100, kBobAddress);
    EXPECT_EQ(settings.FindPlayer(2)->m_iMessageTargetId, 310);
    EXPECT_EQ(settings.FindPlayer(2)->m_strMessageTargetName, CString(L"Bob2"));
    EXPECT_FALSE(settings.FindPlayer(7));

    CMessage2_PlayerToMessageTargetMatches filled;  // one entry per player of the game
    EXPECT_EQ(filled.m_Matches.size(), 3u);
}

TEST_F(MessageSetupKindsTest, RejoiningPlayerTakesItsSeatAndTheHostTellsEveryone) {
    n.serverWorld = true;
    settings.FindPlayer(2)->m_iMessageTargetId = -1;
    CMessage2_ReJoiningGame rejoin;
    rejoin.m_iPlayer = 2;
    Deliver(rejoin, 300, 200, kBobAddress);
    EXPECT_EQ(settings.FindPlayer(2)->m_iMessageTargetId, 300);
    // Nobody rejoins as the host's own nation or as a player still here.
    for (int seat : {1, 3}) {
        CMessage2_ReJoiningGame claim;
        claim.m_iPlayer = seat;
        Deliver(claim, 300, 200, kBobAddress);
    }
    EXPECT_EQ(settings.FindPlayer(1)->m_iMessageTargetId, 100);
    EXPECT_EQ(settings.FindPlayer(3)->m_iMessageTargetId, 400);
    EXPECT_EQ(network.calls, (std::vector<std::string>{"DataBlock 300", "DataBlock 400"}));
}

TEST_F(MessageSetupKindsTest, OnlyTheHostMayAskForAConnection) {
    auto open = [] {
        CMessage2_OpenRakNetConnection m;
        m.m_Address = Address("5.6.7.8:60062");
        return m;
    };
    CMessage2_OpenRakNetConnection fromBob = open(), local = open(), again = open();
    Deliver(fromBob, 300, 100, kBobAddress);  // Bob is no host: the server target is Local
    EXPECT_TRUE(network.calls.empty());
    Deliver(local, 200, 100);
    EXPECT_EQ(network.calls,
              (std::vector<std::string>{"TTL 5.6.7.8:60062", "Ping 5.6.7.8:60062", "ConnectTo 5.6.7.8:60062"}));
    network.calls.clear();
    network.facilitator = true;
    Deliver(again, 200, 100);
    EXPECT_EQ(network.calls, (std::vector<std::string>{"OpenNAT " + RakNetGUID().ToString()}));
}

}  // namespace
}  // namespace qel::test
