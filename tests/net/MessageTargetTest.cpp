// The message-target directory: adds, merges of a peer's targets, addresses,
// chat recipients, removals and the target record's wire form.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "NetTestSupport.h"
#include "net/Notification.h"
#include "platform/TextCodec.h"

namespace qel::test {
namespace {

// Checks the target directory by changing it through its public calls and then reading back
// targets, addresses and queued notifications. Most tests start from the fixture's targets: the
// own target 100 (Me), the local server 200, the directly connected human 300 (Bob) and the AI 400
// (Carol), who is reached through Bob. Merges feed in records built by Record, and
// TakeNotifications drains the manager's queue to count the new targets announced. Because that
// queue is shared, each drain also sets the starting point for the next count. The last test runs
// readers and removals on two threads to exercise the directory's lock.
class MessageTargetTest : public NetFixture {
protected:
    // A record as a peer reports one of its targets.
    static CMessageTarget_NetworkPeer Record(int id, const wchar_t* name, int connection, const char* address) {
        // The connection type is the sender's view, which a merge translates into this machine's
        // view. The GUID 999 differs from this machine's 4242, so a record is not taken for one of
        // its own unless a test changes the GUID.
        CMessageTarget_NetworkPeer r(name, enumTargetHuman, connection);
        r.m_iId = id;
        r.m_strRakNetGUID = "999";
        r.m_SystemAddress.SetBinaryAddress(address);
        return r;
    }
    // Notifications queued since the last call.
    std::vector<std::unique_ptr<CNotification>> TakeNotifications() {
        // The observer sees a notification just during its callback, so the target ids are copied
        // out and new notifications are built from them. These carry nothing but the id; callers
        // use the count.
        std::vector<std::unique_ptr<CNotification>> out;
        struct Keep : CMessageManagerObserver {
            std::vector<int>* ids;
            void OnNewMessageTarget(CNewMessageTargetConnectNotification* n) override { ids->push_back(n->m_iTargetId); }
        } keep;
        std::vector<int> ids;
        // The pointer must be set before the observer is added, since the callback writes through
        // it without a null check.
        keep.ids = &ids;
        manager->AddObserver(&keep);
        Drain();
        // The observer lives on this stack frame, so it has to be removed before the function
        // returns or the manager would later call a dead object.
        manager->RemoveObserver(&keep);
        for (int id : ids) {
            auto n = std::make_unique<CNewMessageTargetConnectNotification>();
            n->m_iTargetId = id;
            out.push_back(std::move(n));
        }
        return out;
    }
};

TEST_F(MessageTargetTest, AddRefusesBadAndDuplicateTargets) {
    struct Case {
        int id;
        const wchar_t* name;
    };
    // One row per reason to refuse: an id of zero, a negative id, an empty name under a free id,
    // and an id that Bob already holds.
    const Case refused[] = {{0, L"Zero"}, {-5, L"Negative"}, {77, L""}, {300, L"Again"}};
    size_t before = directory->GetTargets().size();
    for (const Case& c : refused) {
        auto t = std::make_shared<CMessageTarget_NetworkPeer>(c.name, enumTargetHuman, enumConnectionDirect);
        t->m_iId = c.id;
        EXPECT_FALSE(directory->AddMessageTarget(t)) << c.id;
    }
    EXPECT_EQ(directory->GetTargets().size(), before);
    // A refused duplicate must leave the existing target untouched, not replace it or rename it.
    EXPECT_EQ(directory->FindMessageTarget(300)->GetName(), CString(L"Bob"));
}

TEST_F(MessageTargetTest, MergeDecidesHowTheTargetIsReached) {
    // The source differs from each address in the records, so the stored address shows which of
    // the two the merge chose.
    SystemAddress source = Address("10.0.0.9:60062");
    // The sender carries it: Direct at the packet's source, whatever the record says.
    directory->MergeRemoteTarget(Record(600, L"Dan", enumConnectionLocal, "1.1.1.1:1"), source);
    // The sender reaches it itself: Proxy at the record's own address.
    directory->MergeRemoteTarget(Record(601, L"Eve", enumConnectionDirect, "2.2.2.2:2"), source);
    directory->MergeRemoteTarget(Record(602, L"Fay", enumConnectionProxy, "3.3.3.3:3"), source);
    MessageTargetPtr dan = directory->FindMessageTarget(600);
    ASSERT_TRUE(dan);
    EXPECT_EQ(dan->GetConnectionType(), enumConnectionDirect);
    EXPECT_EQ(dan->m_SystemAddress, source);
    EXPECT_EQ(directory->FindMessageTarget(601)->GetConnectionType(), enumConnectionProxy);
    EXPECT_EQ(directory->FindMessageTarget(601)->m_SystemAddress.ToString(), "2.2.2.2:2");
    EXPECT_EQ(directory->FindMessageTarget(602)->m_SystemAddress.ToString(), "3.3.3.3:3");
    // Each of the three ids was new to the directory, so each merge announces one target.
    EXPECT_EQ(TakeNotifications().size(), 3u);
}

TEST_F(MessageTargetTest, SecondMergeIsSilentUntilTheTargetDisconnects) {
    SystemAddress source = Address("10.0.0.9:60062");
    directory->MergeRemoteTarget(Record(600, L"Dan", enumConnectionLocal, "1.1.1.1:1"), source);
    // Taking the first notice here empties the queue, so the next check sees just what the second
    // merge adds.
    EXPECT_EQ(TakeNotifications().size(), 1u);
    CMessageTarget_NetworkPeer renamed = Record(600, L"Daniel", enumConnectionLocal, "1.1.1.1:1");
    directory->MergeRemoteTarget(renamed, source);
    EXPECT_EQ(directory->FindMessageTarget(600)->GetName(), CString(L"Daniel"));
    EXPECT_TRUE(TakeNotifications().empty());
    // A merge into a disconnected target connects it again and announces it as if it were new,
    // although the record itself has not changed since the last merge.
    directory->SetConnected(600, false);
    directory->MergeRemoteTarget(renamed, source);
    EXPECT_TRUE(directory->FindMessageTarget(600)->IsConnected());
    EXPECT_EQ(TakeNotifications().size(), 1u);
}

// A connected peer that announces new details (its user signed in, entered or
// left the local-network chat) is reported as changed, once per change.
TEST_F(MessageTargetTest, ChangedDetailsOfAConnectedTargetAreReportedOnce) {
    // Flattens a notification into one string, such as "Bob in entered", so that name, chat state
    // and the entering flag are compared together.
    struct Changes : CMessageManagerObserver {
        std::vector<std::string> seen;
        void OnMessageTargetChanged(CMessageTargetChangedNotification* n) override {
            seen.push_back(qel::WideToUtf8(n->m_strName.Str()) + (n->m_bInTheLANChat ? " in" : " out") +
                           (n->m_bEnteredTheLANChat ? " entered" : ""));
        }
    } changes;
    manager->AddObserver(&changes);
    SystemAddress source = Address("10.0.0.9:60062");
    CMessageTarget_NetworkPeer record = Record(600, L"Player", enumConnectionLocal, "1.1.1.1:1");
    // The rows build on each other, because each is compared with what the previous merge stored.
    // The entering flag goes with the step from out to in: Bob's first row has it, while leaving
    // the chat or changing the name to Robert does not.
    const struct {
        const wchar_t* name;
        bool inTheChat;
        const char* reported;  // null: nothing
    } steps[] = {
        {L"Player", false, nullptr},          // first sight: a new target, not a change
        {L"Player", false, nullptr},          // the same again
        {L"Bob", true, "Bob in entered"},     // signed in and entered the chat
        {L"Bob", true, nullptr},
        {L"Bob", false, "Bob out"},           // left it
        {L"Robert", false, "Robert out"},
    };
    for (const auto& step : steps) {
        record.m_strName = step.name;
        record.m_bInTheLANChat = step.inTheChat;
        // The merge returns true even when nothing changed, so its result means that the record
        // was accepted, not that a notice follows.
        ASSERT_TRUE(directory->MergeRemoteTarget(record, source));
        // Draining after each merge ties a notice to its own row; a single drain at the end would
        // lose that link.
        Drain();
        std::vector<std::string> expected;
        if (step.reported) expected.push_back(step.reported);
        EXPECT_EQ(changes.seen, expected) << qel::WideToUtf8(std::wstring(step.name));
        changes.seen.clear();
    }
    manager->RemoveObserver(&changes);
}

TEST_F(MessageTargetTest, MergeIgnoresOwnTargetsAndNotifiesOnlyForAddedOnes) {
    SystemAddress source = Address("10.0.0.9:60062");
    // Local would normally make the sender the carrier, so it is the GUID alone that keeps this
    // otherwise valid record out.
    CMessageTarget_NetworkPeer mine = Record(700, L"Mine", enumConnectionLocal, "1.1.1.1:1");
    mine.m_strRakNetGUID = "4242";  // this machine's GUID
    directory->MergeRemoteTarget(mine, source);
    // A peer cannot speak for the own target or a target this machine carries.
    directory->MergeRemoteTarget(Record(100, L"Impostor", enumConnectionLocal, "1.1.1.1:1"), source);
    directory->MergeRemoteTarget(Record(200, L"Impostor", enumConnectionLocal, "1.1.1.1:1"), source);
    // A record the directory refuses is dropped without a notice.
    directory->MergeRemoteTarget(Record(701, L"", enumConnectionLocal, "1.1.1.1:1"), source);
    EXPECT_FALSE(directory->FindMessageTarget(700));
    EXPECT_FALSE(directory->FindMessageTarget(701));
    // Id 100 came with a foreign GUID, so the own target is protected by its id as well as by its
    // GUID.
    EXPECT_EQ(directory->GetOwnTarget()->GetName(), CString(L"Me"));
    EXPECT_EQ(directory->FindMessageTarget(200)->GetConnectionType(), enumConnectionLocal);
    EXPECT_TRUE(TakeNotifications().empty());
}

TEST_F(MessageTargetTest, OnlyTheConnectionThatCarriesATargetMayChangeIt) {
    // Bob (300) is Direct at his address with GUID "b"; Carol (400) is Proxy
    // through Bob, carried by "c" at 10.0.0.3.
    {
        // The lock covers the direct writes to target fields and is released at the end of the
        // block, before the merges start.
        auto lock = directory->Lock();
        directory->FindMessageTarget(300)->m_strRakNetGUID = "b";
        MessageTargetPtr carol = directory->FindMessageTarget(400);
        carol->m_strRakNetGUID = "c";
        carol->m_SystemAddress = Address("10.0.0.3:60062");
    }
    const SystemAddress bob = Address(kBobAddress), carol = Address("10.0.0.3:60062"),
                        stranger = Address("10.9.9.9:60062");
    // The refused claims come first, while both targets still hold their prepared values. Bob's
    // second row has the right address but the wrong GUID, which shows that an address alone does
    // not prove who carries a target. Carol may be changed both by her host and by her own
    // connection.
    struct Case {
        const char* what;
        int id;
        int connection;  // as the sender reports it
        SystemAddress from;
        const char* guid;
        bool taken;
    } cases[] = {
        {"Bob from elsewhere", 300, enumConnectionLocal, stranger, "x", false},
        {"Bob from his address on another connection", 300, enumConnectionLocal, bob, "x", false},
        {"Carol from a stranger", 400, enumConnectionDirect, stranger, "x", false},
        {"Carol through her host", 400, enumConnectionDirect, bob, "b", true},
        {"Carol from herself", 400, enumConnectionLocal, carol, "c", true},
        {"Bob from his own connection", 300, enumConnectionLocal, bob, "b", true},
    };
    for (const Case& c : cases) {
        CMessageTarget_NetworkPeer claim = Record(c.id, L"Claimed", c.connection, "10.0.0.3:60062");
        // A Local claim carries no GUID, so the one stored afterwards must come from the
        // connection. For Carol from herself, the record's GUID is empty and the target ends up
        // with "c".
        claim.m_strRakNetGUID = c.connection == enumConnectionLocal ? "" : "c";
        EXPECT_EQ(directory->MergeRemoteTarget(claim, c.from, c.guid), c.taken) << c.what;
        MessageTargetPtr t = directory->FindMessageTarget(c.id);
        auto lock = directory->Lock();
        EXPECT_EQ(t->m_strName == CString(L"Claimed"), c.taken) << c.what;
        if (c.taken && c.connection == enumConnectionLocal) {
            EXPECT_EQ(t->m_SystemAddress, c.from) << c.what;
            EXPECT_EQ(t->m_strRakNetGUID, c.guid) << c.what;
        }
        EXPECT_EQ(t->m_SystemAddress, c.id == 300 ? bob : carol) << c.what;
        // Restores the name, which serves as the sign that a claim was taken; otherwise a later
        // row could see "Claimed" left by an earlier one.
        t->m_strName = c.id == 300 ? L"Bob" : L"Carol";
    }
    // The host's server target is no one else's either.
    AddTarget(250, L"<Server>", enumTargetServer, enumConnectionDirect, kBobAddress);
    CMessageTarget_NetworkPeer server(L"<Server>", enumTargetServer, enumConnectionLocal);
    server.m_iId = 250;
    EXPECT_FALSE(directory->MergeRemoteTarget(server, stranger, "x"));
    EXPECT_EQ(directory->GetTargetAddress(250), bob);
}

TEST_F(MessageTargetTest, TargetAddressDependsOnHowItIsReached) {
    EXPECT_EQ(directory->GetTargetAddress(300).ToString(), kBobAddress);
    EXPECT_EQ(directory->GetTargetAddress(400).ToString(), kBobAddress);  // through the host Bob
    EXPECT_TRUE(directory->GetTargetAddress(200).IsUnassigned());          // Local
    // A proxied target's address is looked up through the name of its game server. With no target
    // called Other, the lookup yields an unassigned address instead of falling back to Bob's.
    directory->FindMessageTarget(400)->m_strConnectedToGameServer = L"Other";
    EXPECT_TRUE(directory->GetTargetAddress(400).IsUnassigned());
}

TEST_F(MessageTargetTest, ChatRecipientsFollowTheChoice) {
    // The same list is passed to each call, so the shrinking results also prove that filling
    // replaces the old contents rather than adding to them.
    CIntList ids;
    directory->FillChatRecipients(ids);
    EXPECT_EQ(std::vector<int32_t>(ids.begin(), ids.end()), (std::vector<int32_t>{100, 200, 300, 400}));
    directory->SetChatToTarget(300);
    directory->FillChatRecipients(ids);
    EXPECT_EQ(std::vector<int32_t>(ids.begin(), ids.end()), (std::vector<int32_t>{300}));
    // Player 1 is target 100 and player 2 is target 300; player 9 has no target and is skipped
    // without spoiling the rest.
    directory->SetChatToGroup(L"Allies");  // players 1, 2 and 9 (no such player)
    directory->FillChatRecipients(ids);
    EXPECT_EQ(std::vector<int32_t>(ids.begin(), ids.end()), (std::vector<int32_t>{100, 300}));
    // An unknown group gives no recipients at all. Falling back to everyone would send a private
    // message to the whole game.
    directory->SetChatToGroup(L"Nobody");
    directory->FillChatRecipients(ids);
    EXPECT_TRUE(ids.IsEmpty());
}

TEST_F(MessageTargetTest, RemovalsKeepTheOwnTarget) {
    directory->RemoveAITargets();
    EXPECT_FALSE(directory->FindMessageTarget(400));
    directory->RemoveServerTargets();
    EXPECT_FALSE(directory->FindMessageTarget(200));
    // Taken before the removal, this shared pointer becomes Bob's remaining owner once the
    // directory lets go of him.
    MessageTargetPtr held = directory->FindMessageTarget(300);
    directory->RemoveAllButOwn();
    ASSERT_EQ(directory->GetTargets().size(), 1u);
    EXPECT_EQ(directory->GetTargets()[0]->GetId(), 100);
    EXPECT_EQ(held->GetName(), CString(L"Bob"));  // a holder keeps a removed target alive
}

TEST_F(MessageTargetTest, TargetsNotInTheGameAreDisconnected) {
    // Neither of the two new targets belongs to a player in the game. One is Direct and the other
    // Local, to compare what happens to their connections.
    AddTarget(800, L"Visitor", enumTargetHuman, enumConnectionDirect, "9.9.9.9:9");
    AddTarget(801, L"Bot", enumTargetAI, enumConnectionLocal);
    directory->DisconnectTargetsNotInGame();
    EXPECT_FALSE(directory->FindMessageTarget(800)->IsConnected());
    EXPECT_FALSE(directory->FindMessageTarget(801)->IsConnected());
    EXPECT_TRUE(directory->FindMessageTarget(300)->IsConnected());
    EXPECT_TRUE(directory->FindMessageTarget(200)->IsConnected());  // servers stay
    // The comparison covers the whole call list: the Direct visitor's connection is closed once,
    // and the Local bot causes no network call.
    EXPECT_EQ(network.calls, (std::vector<std::string>{"Close 9.9.9.9:9"}));
}

TEST_F(MessageTargetTest, RecordRoundTripsAndDumps) {
    // The name holds a character outside ASCII, so a text encoding that drops or narrows
    // characters would show up in the round trip.
    CMessageTarget_NetworkPeer r = Record(12, L"Zo\u00eb", enumConnectionDirect, "4.3.2.1:60062");
    r.m_strApplicationVersion = L"1.2";
    r.m_bInTheLANChat = true;
    r.m_strConnectedToGameServer = L"Host";
    CByteStream s;
    r.Write(s);
    s.SetPosition(0);
    CMessageTarget_NetworkPeer back;
    ASSERT_TRUE(back.Read(s));
    EXPECT_EQ(back.m_iId, 12);
    EXPECT_EQ(back.m_strName, CString(L"Zo\u00eb"));
    EXPECT_EQ(back.m_strApplicationVersion, CString(L"1.2"));
    EXPECT_TRUE(back.m_bInTheLANChat);
    EXPECT_EQ(back.m_strConnectedToGameServer, CString(L"Host"));
    EXPECT_EQ(back.m_iConnectionType, enumConnectionDirect);
    EXPECT_EQ(back.m_strRakNetGUID, "999");
    EXPECT_EQ(back.m_SystemAddress.ToString(), "4.3.2.1:60062");

    CString dump = back.Dump();
    // Each expected line includes its line break, so a longer value such as "Id: 123" would not
    // pass for "Id: 12".
    for (const wchar_t* line : {L"Id: 12\n", L"Type: Human\n", L"InTheLANChat: true\n", L"ConnectionType: Direct\n",
                                L"SystemAddress: 4.3.2.1:60062\n", L"RakNetGUID: 999\n"})
        EXPECT_NE(dump.Find(line), -1) << WideToUtf8(std::wstring(line));
}

TEST_F(MessageTargetTest, RandomIdsArePositive) {
    // The directory refuses ids of zero or below, so an id from the generator must be positive to
    // be usable.
    for (int i = 0; i < 1000; ++i) EXPECT_GT(GenerateRandomId(), 0);
}

TEST_F(MessageTargetTest, WalkersAndRemoversShareTheDirectorySafely) {
    std::atomic<bool> stop{false};
    // The walker takes the lock for one target at a time, not for the whole loop. The list and its
    // targets must therefore stay usable while the main thread removes them.
    std::thread walker([&] {
        while (!stop.load()) {
            CIntList ids;
            directory->FillChatRecipients(ids);
            for (const MessageTargetPtr& t : directory->GetTargets()) {
                auto lock = directory->Lock();
                (void)t->GetName().GetLength();
            }
        }
    });
    for (int round = 0; round < 200; ++round) {
        // The same ten ids return in each round. They can be added again because the removal below
        // freed them; the first round also clears the fixture's other targets.
        for (int i = 0; i < 10; ++i) AddTarget(1000 + i, L"Temp", enumTargetHuman, enumConnectionDirect);
        directory->RemoveAllButOwn();
    }
    // The walker must stop and be joined before the final count, and a thread object destroyed
    // while still joinable would end the program.
    stop.store(true);
    walker.join();
    EXPECT_EQ(directory->GetTargets().size(), 1u);
}

}  // namespace
}  // namespace qel::test
