// The message manager: routing by connection type, the locked queues and
// their drain, legacy messages and the play-by-email intake.
#include <gtest/gtest.h>

#include <thread>

#include "NetTestSupport.h"
#include "net/MessageKinds.h"
#include "net/PlayByEmailClient.h"

namespace qel::test {
namespace {

// Received events are opaque to the manager: the fake hands out handles to
// its own records.
struct FakeEvent {
    // A status set through SetEventStatus lands here, so a test can read it back from its own
    // record after the drain.
    CPBEMEventInfo info;
};

// No CPBEMGameEvent object exists behind the handle: the pointer is a relabelled FakeEvent, to be
// turned back with Of and not used as an event directly. The empty deleter leaves ownership with
// the test, so the record must outlive every copy of the handle.
std::shared_ptr<CPBEMGameEvent> Handle(FakeEvent* e) {
    return std::shared_ptr<CPBEMGameEvent>(static_cast<CPBEMGameEvent*>(static_cast<void*>(e)),
                                           [](CPBEMGameEvent*) {});
}
// Undoes the casts of Handle and is valid just for references that came from it. The const_cast is
// there because DescribeEvent passes a const event.
FakeEvent& Of(const CPBEMGameEvent& e) {
    return *static_cast<FakeEvent*>(static_cast<void*>(const_cast<CPBEMGameEvent*>(&e)));
}

// Plays the mail client from memory. A test fills received, executed and tooNew before a drain,
// and reads outgoing, uploads and executed afterwards. The pointers in received are not owned.
class FakePBEMClient : public CPlayByEmailClient {
public:
    struct Outgoing {
        bool fromServer, toServer;
        int fromPlayer, toPlayer;
        std::string eventType, data;
        CString password;
    };
    void UploadEvent() override { ++uploads; }
    // Keeps the arguments the tests compare; the unnamed ones are dropped.
    void QueueOutgoingEvent(const CString&, const CString& password, bool fromServer, int fromPlayer, bool toServer,
                            int toPlayer, const std::string& eventType, const CString&, const std::string&,
                            const std::string& data) override {
        outgoing.push_back({fromServer, toServer, fromPlayer, toPlayer, eventType, data, password});
    }
    // The result contains the key, so the password stored with an outgoing event shows which key
    // the manager asked for.
    CString GetPassword(const CString& key) override { return key + L"-pw"; }
    bool HasReceivedEvents() override { return !received.empty(); }
    // Emptying received is part of the contract: HasReceivedEvents turns false afterwards, and the
    // same event is not handed out twice unless a test puts it back.
    std::vector<std::shared_ptr<CPBEMGameEvent>> TakeReceivedEvents() override {
        std::vector<std::shared_ptr<CPBEMGameEvent>> out;
        for (FakeEvent* e : received) out.push_back(Handle(e));
        received.clear();
        return out;
    }
    CPBEMEventInfo DescribeEvent(const CPBEMGameEvent& e) override { return Of(e).info; }
    void SetEventStatus(CPBEMGameEvent& e, int status) override { Of(e).info.m_iStatus = status; }
    // Answers from executed, which a test can fill beforehand and MarkEventProcessed extends. The
    // game name given there is ignored, so ids count across games here.
    bool IsEventProcessed(int id) override { return std::count(executed.begin(), executed.end(), id) > 0; }
    void MarkEventProcessed(const CString&, int id) override { executed.push_back(id); }
    bool IsTooNew() override { return tooNew; }

    int uploads = 0;
    std::vector<Outgoing> outgoing;
    std::vector<FakeEvent*> received;
    std::vector<int> executed;
    bool tooNew = false;
};

// Remembers what reached the observers, in order.
struct RecordingObserver : CMessageManagerObserver {
    // Recipient and text are copied during the call, because the tests look at them after the
    // drain and a pointer in texts then serves for counting and comparing addresses. The hook runs
    // last, so the message is already recorded when the hook sends a reply or removes observers.
    void OnTextMessage(CMessage_TextMessage* m) override {
        texts.push_back(m);
        recipients.push_back(m->GetRecipient());
        words.push_back(WideToUtf8(m->m_strText.Str()));
        if (onText) onText(m);
    }
    void OnSetupSignal9(int sender) override { calls.push_back(Call("Signal9", sender)); }
    void OnSetupSignal10(int sender) override { calls.push_back(Call("Signal10", sender)); }
    void OnSetupSignal11(int sender) override { calls.push_back(Call("Signal11", sender)); }
    void OnSetupSignal12(int sender) override { calls.push_back(Call("Signal12", sender)); }
    void OnGameStarting(int sender) override { calls.push_back(Call("GameStarting", sender)); }
    void OnGameSettings(std::shared_ptr<CWorldBuildDesc> s, int sender) override {
        settings.push_back(s);
        calls.push_back(Call("Settings", sender));
    }
    // The words are logged in argument order, which puts the sender fourth: "Reply Save 2 Bert 300
    // 9" came from 300.
    void OnSetupGameReply(const CString& t1, int a, const CString& t2, int sender, int b) override {
        calls.push_back(Call("Reply", t1, a, t2, sender, b));
    }
    std::vector<CMessage_TextMessage*> texts;
    std::vector<int> recipients;
    std::vector<std::string> words, calls;
    std::vector<std::shared_ptr<CWorldBuildDesc>> settings;
    // Optional hook for tests that act from inside a receive action; left empty, it is skipped.
    std::function<void(CMessage_TextMessage*)> onText;
};

// Joins the network fixture's manager to a recording observer and a fake mail client. A test sends
// or queues messages, calls Drain to have them received on this thread, then compares what the
// observer, the network log or the mailbox holds.
class MessageManagerTest : public NetFixture {
protected:
    void SetUp() override {
        NetFixture::SetUp();
        manager->AddObserver(&observer);
        manager->SetPBEMClient(&pbem);
    }
    // The message comes from target 100, this machine's own user, and has no targets yet; a test
    // adds them before sending.
    static CMessage_TextMessage Text(const wchar_t* text) {
        CMessage_TextMessage m;
        m.SetSender(100);
        m.m_strText = text;
        return m;
    }
    RecordingObserver observer;
    FakePBEMClient pbem;
};

TEST_F(MessageManagerTest, AddressedToAllReachesEveryConnectedTargetOnce) {
    AddTarget(500, L"Gone", enumTargetHuman, enumConnectionDirect, "5.5.5.5:5")->m_bIsConnected = false;
    CMessage_TextMessage m = Text(L"hi");
    // Target 0 stands for everyone. Of the connected targets, 300 and 400 go out over the network
    // while 100 and 200 are queued here; 500 is left out because its connected flag was cleared
    // above.
    m.AddTarget(0);
    manager->SendMessage2(m);
    EXPECT_EQ(network.calls, (std::vector<std::string>{"DataBlock 300", "DataBlock 400"}));
    // One window message is posted per queued copy. Reading the posts delivers nothing; the
    // observer hears the texts in the Drain that follows.
    EXPECT_EQ(window.Drain(), (std::vector<int>{8185, 8185}));
    Drain();
    EXPECT_EQ(observer.recipients, (std::vector<int>{100, 200}));
}

TEST_F(MessageManagerTest, LocalTargetGetsItsOwnCopy) {
    CMessage_TextMessage m = Text(L"copy");
    m.AddTarget(100);
    manager->SendMessage2(m);
    Drain();
    ASSERT_EQ(observer.texts.size(), 1u);
    // The message lives on this stack while the queue outlasts the send, so a copy must be queued.
    // The checks below show that the caller's message keeps its sender and text.
    EXPECT_NE(observer.texts[0], &m);
    EXPECT_EQ(observer.recipients[0], 100);
    EXPECT_EQ(m.GetSender(), 100);
    EXPECT_EQ(m.m_strText, CString(L"copy"));
}

TEST_F(MessageManagerTest, TwoPlayByEmailTargetsGetTheSameBytes) {
    AddTarget(501, L"Pen", enumTargetHuman, enumConnectionPBEM);
    AddTarget(502, L"Pal", enumTargetHuman, enumConnectionPBEM);
    for (int i : {4, 5}) {
        auto p = std::make_unique<CPlayer>(i, L"Mailer", 0, enumPBEMPlayer, L"", L"");
        // Ties each player to its mail target: player 4 gets 497 + 4 = 501 and player 5 gets 502.
        // The player numbers expected in toPlayer below come from this link.
        p->m_iMessageTargetId = 497 + i;
        settings.AddPlayer(std::move(p));
    }
    CMessage2_PlayerSubmittedTurn m;
    m.SetSender(100);
    m.m_iPlayer = 1;
    m.m_iTurn = 6;
    m.AddTarget(501);
    m.AddTarget(502);
    manager->SendMessage2(m);
    ASSERT_EQ(pbem.outgoing.size(), 2u);
    EXPECT_EQ(pbem.uploads, 2);
    // The bytes must not depend on which target is being served; the receiver is told apart by
    // toPlayer alone.
    EXPECT_EQ(pbem.outgoing[0].data, pbem.outgoing[1].data);
    EXPECT_EQ(pbem.outgoing[0].toPlayer, 4);
    EXPECT_EQ(pbem.outgoing[1].toPlayer, 5);
    EXPECT_EQ(pbem.outgoing[0].fromPlayer, 1);
    EXPECT_FALSE(pbem.outgoing[0].fromServer);
    EXPECT_FALSE(pbem.outgoing[0].toServer);
    EXPECT_EQ(pbem.outgoing[0].eventType, "SubmittedTurn");
    // The key names the game and the sending player, "Game-P01" for player 1; the fake adds "-pw".
    EXPECT_EQ(pbem.outgoing[0].password, CString(L"Game-P01-pw"));

    // The legacy form to a computer player goes to the server's seat.
    CMessage orders(16);
    orders.m_iSender = 501;
    orders.m_iRecipient = 502;
    // Player 5 owns target 502, the recipient of the orders, so changing its kind is what turns
    // toServer on.
    settings.FindPlayer(5)->m_iKind = enumComputerPlayer;
    manager->SendLegacyMessage(orders);
    ASSERT_EQ(pbem.outgoing.size(), 3u);
    EXPECT_TRUE(pbem.outgoing[2].toServer);
    EXPECT_EQ(pbem.outgoing[2].eventType, "Orders");
    // Without the cast, a platform with signed char would compare -25 with 231 and fail on equal
    // bytes.
    EXPECT_EQ(static_cast<unsigned char>(pbem.outgoing[2].data[0]), 0xE7);
}

TEST_F(MessageManagerTest, LegacyToRecipientZeroSkipsTheServerAndUnconnectedTargets) {
    AddTarget(500, L"Gone", enumTargetHuman, enumConnectionDirect, "5.5.5.5:5")->m_bIsConnected = false;
    manager->SendSetupSignal10();
    // The number after the target is the message type. Compared with target 0 in SendMessage2, the
    // difference shows locally: no copy is queued for 200.
    EXPECT_EQ(network.calls, (std::vector<std::string>{"MessageBlock 300 10", "MessageBlock 400 10"}));
    Drain();
    // The 100 logged here is the sender, which is this machine's own user.
    EXPECT_EQ(observer.calls, (std::vector<std::string>{"Signal10 100"}));  // the own target's copy only
}

TEST_F(MessageManagerTest, NothingIsDrainedWhileTheWindowSwitchesState) {
    CMessage_TextMessage m = Text(L"later");
    m.AddTarget(100);
    manager->SendMessage2(m);
    // Takes away the post made by the send, so that the 8185 found below can come only from the
    // drain that was put off.
    window.Drain();
    window.SetSwitchingState(true);
    Drain();
    EXPECT_TRUE(observer.texts.empty());
    EXPECT_EQ(window.Drain(), (std::vector<int>{8185}));  // posted again
    window.SetSwitchingState(false);
    Drain();
    EXPECT_EQ(observer.texts.size(), 1u);

    window.SetExists(false);
    manager->SendMessage2(m);
    Drain();
    EXPECT_EQ(observer.texts.size(), 1u);  // waits for a window
}

TEST_F(MessageManagerTest, WhatAReceiveActionQueuesIsDrainedInTheSameCall) {
    observer.onText = [this](CMessage_TextMessage* m) {
        // Replies to the first text alone. Without this test "third" would answer itself with
        // another "third", and the drain would not end.
        if (m->m_strText != CString(L"first")) return;
        CMessage_TextMessage reply = Text(L"third");
        reply.AddTarget(100);
        manager->SendMessage2(reply);
        manager->ProcessIncoming();  // a nested drain returns at once
    };
    for (const wchar_t* word : {L"first", L"second"}) {
        CMessage_TextMessage m = Text(word);
        m.AddTarget(100);
        manager->SendMessage2(m);
    }
    // When "first" is received, "second" is already waiting, so the reply joins the queue behind
    // it. One call must go on until the queue is empty to deliver all three.
    Drain();
    EXPECT_EQ(observer.words, (std::vector<std::string>{"first", "second", "third"}));
}

TEST_F(MessageManagerTest, ObserversMayLeaveWhileTheyAreBeingCalled) {
    auto second = std::make_unique<RecordingObserver>();
    manager->AddObserver(second.get());
    // Both observers leave during the first one's call, and the second is deleted on the spot. The
    // manager must therefore not go on with a pointer it fetched before the call. The first is a
    // fixture member and outlives its own hook.
    observer.onText = [&](CMessage_TextMessage*) {
        manager->RemoveObserver(&observer);
        manager->RemoveObserver(second.get());
        second.reset();  // a window that closes deletes its observer
    };
    CMessage_TextMessage m = Text(L"bye");
    m.AddTarget(100);
    manager->SendMessage2(m);
    Drain();
    EXPECT_EQ(observer.texts.size(), 1u);
    EXPECT_EQ(manager->GetObservers().size(), 0u);
}

TEST_F(MessageManagerTest, LockedQueueKeepsEveryItemInOrderPerThread) {
    constexpr int kItems = 100000;
    CLockedQueue<std::pair<int, int>> queue;
    // Each item carries its thread's number and its place in that thread's sequence, which lets
    // the reader check the two sequences separately.
    auto pusher = [&](int thread) {
        for (int i = 0; i < kItems; ++i) queue.Push(std::make_unique<std::pair<int, int>>(thread, i));
    };
    std::thread a(pusher, 0), b(pusher, 1);
    int next[2] = {0, 0};
    int got = 0;
    bool inOrder = true;
    // Counts items instead of asking whether the queue is empty: an empty queue may just mean that
    // the pushers are behind. A lost item would show as a loop that does not end.
    while (got < 2 * kItems) {
        std::unique_ptr<std::pair<int, int>> item = queue.Pop();
        if (!item) {
            std::this_thread::yield();
            continue;
        }
        // How the two threads interleave is left open: (0,0), (1,0), (0,1) passes, while (0,1)
        // before (0,0) fails.
        inOrder = inOrder && item->second == next[item->first];
        next[item->first] = item->second + 1;
        ++got;
    }
    a.join();
    b.join();
    EXPECT_TRUE(inOrder);
    EXPECT_EQ(next[0], kItems);
    EXPECT_EQ(next[1], kItems);
    EXPECT_TRUE(queue.IsEmpty());
}

TEST_F(MessageManagerTest, APushThatWaitsLongerThanItsTimeOutStillArrives) {
    CLockedQueue<int> queue;
    // Locked before the thread starts, so the push cannot slip in ahead of the wait.
    queue.GetMutex().lock();
    std::thread pusher([&] { queue.Push(std::make_unique<int>(5)); });
    // Must stay longer than the push's time-out; with a shorter sleep the test would pass without
    // covering the late arrival.
    std::this_thread::sleep_for(std::chrono::milliseconds(5300));
    queue.GetMutex().unlock();
    // Joining first makes sure the push has finished, so a null from Pop means a lost item and not
    // a slow thread.
    pusher.join();
    std::unique_ptr<int> item = queue.Pop();
    ASSERT_TRUE(item);
    EXPECT_EQ(*item, 5);
}

TEST_F(MessageManagerTest, LegacySetupMessagesReachTheObservers) {
    CIntList own;
    own.AddTail(100);
    manager->SendSetupSignal9(own);
    manager->SendGameStarting(own);
    // The sender is an argument here, so 300 can be named although the message is made on this
    // machine; it goes to 100 and is received in the drain below.
    manager->SendSetupGameReply(300, 100, L"Save", 2, L"Bert", 9);
    CWorldBuildDesc sent;
    sent.m_strGameName = L"Sent";
    manager->SendGameSettings(300, 100, sent);
    Drain();
    EXPECT_EQ(observer.calls, (std::vector<std::string>{"Signal9 100", "GameStarting 100", "Reply Save 2 Bert 300 9",
                                                        "Settings 300"}));
    ASSERT_EQ(observer.settings.size(), 1u);
    EXPECT_EQ(observer.settings[0]->m_strGameName, CString(L"Sent"));
}

TEST_F(MessageManagerTest, LegacySetupMessagesFromPeersNeedTheirSendersConnection) {
    // Bob (300) hosts our game; Dan (500) is another peer of it.
    AddTarget(500, L"Dan", enumTargetHuman, enumConnectionDirect, "10.0.0.5:60062");
    CWorldBuildDesc record;
    record.m_strGameName = L"Forged";
    // Queues one message as if it had arrived over the connection at the given address, drains,
    // and returns what the observer heard. Taking the calls out with exchange leaves the log
    // empty, so each check sees its own delivery only.
    auto deliver = [&](int type, int sender, const char* from) {
        auto m = std::make_unique<CMessage>(type);
        m->m_iSender = sender;
        m->m_iRecipient = 100;
        m->m_iCurrentTarget = 100;
        if (type == 14) {
            record.Serialize(m->m_Payload);
        } else if (type == 15) {
            // Type 15 carries both strings first and the numbers after them, unlike the observer's
            // argument order. The reading side depends on this order.
            m->m_Payload.WriteAnsiString(L"Save");
            m->m_Payload.WriteAnsiString(L"Bert");
            m->m_Payload.WriteInt32(2);
            m->m_Payload.WriteInt32(9);
        } else {
            m->m_Payload.WriteInt32(0);
        }
        FromPeer(*m, from);
        manager->QueueIncoming(std::move(m));
        Drain();
        return std::exchange(observer.calls, {});
    };
    using Calls = std::vector<std::string>;
    struct Case {
        int type;
        Calls fromHost, fromPlayer;  // Bob on his connection, Dan on his
    };
    // Types 11, 12 and 15 are heard from any player on his own connection; 9, 10, 13 and 14 are
    // the host's alone, so Dan's column is empty for them.
    const Case cases[] = {
        {9, {"Signal9 300"}, {}},
        {10, {"Signal10 300"}, {}},
        {11, {"Signal11 300"}, {"Signal11 500"}},
        {12, {"Signal12 300"}, {"Signal12 500"}},
        {13, {"GameStarting 300"}, {}},
        {14, {"Settings 300"}, {}},
        {15, {"Reply Save 2 Bert 300 9"}, {"Reply Save 2 Bert 500 9"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        EXPECT_EQ(deliver(c.type, 300, kBobAddress), c.fromHost);
        EXPECT_EQ(deliver(c.type, 500, "10.0.0.5:60062"), c.fromPlayer);
        // Anyone else naming the host, a player or nobody is not heard.
        EXPECT_EQ(deliver(c.type, 300, "10.9.9.9:60062"), Calls{});
        EXPECT_EQ(deliver(c.type, 500, kBobAddress), Calls{});
        EXPECT_EQ(deliver(c.type, 0, "10.9.9.9:60062"), Calls{});
    }
    // The settings list is not emptied between deliveries, so this covers all 35 of them: just the
    // host's type 14 got through.
    EXPECT_EQ(observer.settings.size(), 1u);
}

TEST_F(MessageManagerTest, OrdersReachTheServerOnlyOverTheSendersConnection) {
    n.serverWorld = true;
    CTestRecord update;
    update.m_iValue = 8;
    auto orders = [&](const char* from) {
        auto m = std::make_unique<CMessage>(16);
        m->m_iSender = 300;
        m->m_iRecipient = 200;
        update.Write(m->m_Payload);
        FromPeer(*m, from);
        manager->QueueIncoming(std::move(m));
        Drain();
    };
    orders("10.9.9.9:60062");  // someone else's connection
    EXPECT_TRUE(n.Take().empty());
    orders(kBobAddress);
    // The log gives the sender's target, the player that target belongs to, and the value from the
    // payload: 300, 2, 8.
    EXPECT_EQ(n.Take(), (std::vector<std::string>{"PlayerUpdate 300 2 8"}));
}

TEST_F(MessageManagerTest, TurnUpdatesAndTurnEndsReachThePlayerWorld) {
    n.worlds[100] = EWorldKind::Player;
    n.shownPlayer = 1;
    CTestRecord update;
    update.m_iValue = 4;
    manager->SendServerToPlayerUpdate(100, update);
    manager->SendTurnProcessed(4);
    Drain();
    // Both are queued for this machine's own target, and the update must be applied before the
    // turn end that was sent after it.
    EXPECT_EQ(n.Take(), (std::vector<std::string>{"ServerUpdate 100 4", "TurnProcessed 4"}));
}

TEST_F(MessageManagerTest, PlayByEmailEventsApplyOnceAndOnlyForThisGame) {
    n.worlds[100] = EWorldKind::Player;
    n.lastApplied[1] = 4;
    // Packs a written message into a mail event from player 2 to player 1, marked as completely
    // read. The caller owns the record; the mailbox gets a bare pointer, so it must be kept until
    // the drain is over.
    auto event = [](const wchar_t* game, int id, const CMessage2& m) {
        CByteStream s;
        m.Write(s);
        auto e = new FakeEvent;
        e->info.m_strGameName = game;
        e->info.m_iEventId = id;
        e->info.m_iStatus = kPBEMEventReadCompletely;
        e->info.m_iFromPlayer = 2;
        e->info.m_iToPlayer = 1;
        e->info.m_Data.assign(reinterpret_cast<const char*>(s.GetData()), static_cast<size_t>(s.GetLength()));
        return std::unique_ptr<FakeEvent>(e);
    };
    CMessage_TextMessage text = Text(L"mail");
    // One event per reason: 9 belongs to another game, 3 is not above the last applied id 4, 10 is
    // due, and 11 is already in the executed list.
    std::unique_ptr<FakeEvent> events[] = {event(L"Other", 9, text), event(L"Game", 3, text),
                                           event(L"Game", 10, text), event(L"Game", 11, text)};
    pbem.executed = {11};
    for (auto& e : events) pbem.received.push_back(e.get());
    Drain();
    EXPECT_EQ(observer.words, (std::vector<std::string>{"mail"}));
    // The text was written without a target; the recipient comes from the event's player 1, whose
    // target is 100.
    EXPECT_EQ(observer.recipients, (std::vector<int>{100}));
    EXPECT_EQ(observer.texts.size(), 1u);
    // Moves from 4 to the applied id 10, not to 11, which was skipped.
    EXPECT_EQ(n.lastApplied[1], 10);
    EXPECT_EQ(events[2]->info.m_iStatus, kPBEMEventExecuted);
    EXPECT_EQ(events[1]->info.m_iStatus, kPBEMEventReadCompletely);
    std::vector<std::string> log = n.Take();
    EXPECT_EQ(std::count(log.begin(), log.end(), "PBEMResult"), 4);  // every event is listed
    EXPECT_EQ(std::count(log.begin(), log.end(), "PBEMResultExecuted"), 1);

    // The same event again is not applied twice; a too-new client applies nothing.
    std::unique_ptr<FakeEvent> again = event(L"Game", 10, text);
    // Id 10 is now refused on two counts: it is in the executed list and not above the last
    // applied id.
    pbem.received.push_back(again.get());
    Drain();
    EXPECT_EQ(observer.texts.size(), 1u);
    pbem.tooNew = true;
    std::unique_ptr<FakeEvent> later = event(L"Game", 12, text);
    pbem.received.push_back(later.get());
    manager->ReadPBEMEvents();
    // Id 12 would be due, so the too-new flag is what holds it back. It stays in the mailbox,
    // which shows that the events were not even taken.
    EXPECT_EQ(pbem.received.size(), 1u);
}

}  // namespace
}  // namespace qel::test
