// The play-by-email client: its reply parsing, its upload queue with pauses
// and refusals, and two seats exchanging a turn through the stand-in.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <thread>

#include "NetTestSupport.h"
#include "core/ByteStream.h"
#include "core/DocumentFolders.h"
#include "net/BCCurl.h"
#include "net/MessageKinds.h"
#include "net/PBEMGameEvent.h"
#include "net/PBEMGameHost.h"
#include "net/PBEMMessageManager.h"
#include "net/StandInWebServer.h"
#include "platform/File.h"
#include "platform/Paths.h"
#include "support/TestSupport.h"
#include "world/WorldBuildDesc.h"

namespace qel::test {
namespace {

// A reply must begin with this text to count as an answer; the case with another token below
// leaves the queue empty and posts nothing.
const std::string kToken = "QelReplyCheck-00001";

// Time moves only when the client pauses; every pause is logged.
class FakeClock : public IWebClock {
public:
    uint32_t Now() override { return m_now; }
    // Returns at once, so a back-off of minutes costs the test no real time. The lock is needed
    // because a test polls Pauses() while a client is still adding to the log.
    void Sleep(int ms, const std::atomic<bool>&) override {
        std::lock_guard<std::mutex> guard(m_lock);
        m_pauses.push_back(ms);
        m_now += static_cast<uint32_t>(ms);
    }
    std::vector<int> Pauses() {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_pauses;
    }
    std::atomic<uint32_t> m_now{0};

private:
    std::mutex m_lock;
    std::vector<int> m_pauses;
};

// Keeps the number of downloads for each event id. Indexing the map creates a missing id with
// count 0, so an event not seen before needs no setup.
class FakeWorld : public IPBEMWorld {
public:
    int32_t GetHighestExecutedEventId() override { return highest; }
    int GetDownloadCount(int32_t id) override { return downloads[id]; }
    void CountDownload(int32_t id) override { ++downloads[id]; }
    int32_t highest = 0;
    std::map<int32_t, int> downloads;
};

class FakeHost : public IPBEMGameHost {
public:
    IPBEMWorld* GetWorldForPlayer(int player) override { return player == 1 ? &world : nullptr; }
    bool IsWaitingForCheck() override { return waiting; }
    FakeWorld world;
    bool waiting = true;
};

struct TextObserver : CMessageManagerObserver {
    void OnTextMessage(CMessage_TextMessage* m) override { texts.push_back(WideToUtf8(m->m_strText.Str())); }
    std::vector<std::string> texts;
};

// Polls in real time, not by the fake clock, since the work waited for goes on while the test
// thread sleeps. The last call after the loop catches a condition that came true during the final
// 5 ms.
bool WaitUntil(const std::function<bool()>& done, int ms = 15000) {
    for (int waited = 0; waited < ms; waited += 5) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return done();
}

// The number gives the bytes that follow, so a text may hold spaces: "Game-P01" becomes "8
// Game-P01 ". A reply that ends before the promised size is cut short.
std::string Counted(const std::string& s) { return std::to_string(s.size()) + " " + s + " "; }

// One event of a check reply: id, game, from, to server, to, type, data1, summary.
std::string CheckedEvent(int id, const std::string& game, int to, const std::string& type = "Message") {
    // CheckedEvent(9, "Game", 1) gives "Event 9 4 Game 1 2 1 0 1 1 7 Message 2 d1 3 sum ", where
    // each value after the id is preceded by its size.
    return "Event " + std::to_string(id) + " " + Counted(game) + Counted("2") + Counted("0") +
           Counted(std::to_string(to)) + Counted(type) + Counted("d1") + Counted("sum");
}

class PBEMClientTest : public NetFixture {
protected:
    // The user folder is set before GetPBEMFolder() is called, because the folder to create
    // depends on it. The clock and the host are shared settings, so they must be in place before a
    // test makes its client.
    void SetUp() override {
        NetFixture::SetUp();
        SetUserDataFolder(m_dir.Path());
        CreateFolder(GetPBEMFolder());
        SetPBEMGameHost(&host);
        SetWebClock(&clock);
        settings.m_strGameName = L"Game";
        manager->AddObserver(&observer);
    }
    void TearDown() override {
        // The client goes first: its running work may still use the clock and the host, which are
        // members of this fixture and are unhooked right after.
        client.reset();
        SetWebClock(nullptr);
        SetPBEMGameHost(nullptr);
        SetWebServerSettings(CWebServerSettings());
        SetUserDataFolder(TestUserFolder());
        NetFixture::TearDown();
    }
    // Starts the stand-in and points the clients at it.
    // Starts the stand-in, points the clients at it and creates "Game" there
    // as its host would: the host's seat "host", seat 1 "one", seat 2 "two".
    bool StartServer() {
        m_server = StartStandInForClients();
        if (!m_server->IsRunning()) return false;
        // The passwords set here are the ones the uploading tests give or store in trackers for
        // seats 0, 1 and 2. Anything but the exact success answer makes the function return false,
        // which ends the test at its ASSERT_TRUE.
        CBCCurl create;
        create.SetURL(m_server->Url("/ServerAssets/PBEM/AddNewGame.php"));
        for (auto [field, value] : {std::pair{"GameName", "Game"}, {"Player0Password", "host"},
                                    {"Player1Password", "one"}, {"Player2Password", "two"}})
            create.AddFormField(field, value);
        create.Perform();
        return create.GetResponseString() == "<Result>Success</Result>";
    }
    static void WriteTracker(const wchar_t* key, const wchar_t* password) {
        CPBEMGameState game;
        game.m_strKey = key;
        game.m_strPassword = password;
        ASSERT_TRUE(game.SaveTracker());
    }
    // A client tracking the keys, as the game screen sets it up.
    std::unique_ptr<CPBEMMessageManager> Track(std::initializer_list<const wchar_t*> keys) {
        auto c = std::make_unique<CPBEMMessageManager>();
        for (const wchar_t* key : keys) c->AddTrackedGameName(key);
        // The refresh follows the last key, and the tests write the trackers first, so that the
        // passwords can be found on disk.
        c->RefreshTrackedGames();
        return c;
    }
    static std::string TextBytes(const wchar_t* text) {
        CMessage_TextMessage m;
        m.SetSender(300);
        m.m_strText = text;
        CByteStream s;
        m.Write(s);
        return std::string(reinterpret_cast<const char*>(s.GetData()), static_cast<size_t>(s.GetLength()));
    }
    // Uploads and requests have separate running states. The tests wait for this as well as for a
    // counter, so that no run is still finishing when they queue the next event or look at the
    // files.
    static bool Idle(CPBEMMessageManager& c) { return !c.IsUploadRunning() && !c.IsRequestRunning(); }
    static std::vector<CString> Files(const wchar_t* pattern) { return ListFolder(GetPBEMFolder(), pattern); }

    TempDir m_dir;
    std::unique_ptr<StandInWebServer> m_server;
    FakeHost host;
    FakeClock clock;
    TextObserver observer;
    std::unique_ptr<CPBEMMessageManager> client;
};

TEST_F(PBEMClientTest, CheckRepliesQueueEventsInIdOrder) {
    struct Case {
        const char* name;
        std::string reply;
        std::vector<int32_t> queued;  // event ids
        std::vector<int> posted;  // commands to the main dialog
    };
    // The numbers posted tell the outcomes apart: 9003 when at least one event was queued, 9004
    // when the reply was accepted but queued none, and nothing for a reply with another token. In
    // the first case event 9 arrives before 4, yet the queue is 4, 9.
    const Case cases[] = {
        {"an empty block still takes one closing token",
         kToken + " Version01 PlayerKey " + Counted("Game-P01") + "End PlayerKey " + Counted("Game-P01") +
             CheckedEvent(9, "Game", 1) + CheckedEvent(4, "Game", 1) + "End ",
         {4, 9}, {9003}},
        {"new games are not downloaded",
         kToken + " Version01 PlayerKey " + Counted("Game-P01") + CheckedEvent(3, "Game", 1, "NewGame") + "End ", {},
         {9004}},
        {"another server's reply is ignored", "SomeOtherToken-0001 Version01 PlayerKey " + Counted("Game-P01") +
                                                  CheckedEvent(3, "Game", 1) + "End ",
         {}, {}},
        {"an unknown version reads no events but answers", kToken + " Version02 PlayerKey " + Counted("Game-P01") +
                                                               CheckedEvent(3, "Game", 1) + "End ",
         {}, {9004}},
        {"names that would leave the folder are refused",
         kToken + " Version01 PlayerKey " + Counted("x") + CheckedEvent(5, "../up", 1) + CheckedEvent(6, "Game", 1) +
             "End ",
         {6}, {9003}},
        {"a cut reply keeps what was whole",
         kToken + " Version01 PlayerKey " + Counted("Game-P01") + CheckedEvent(7, "Game", 1) + "Event 8 400 Ga",
         {7}, {9003}},
    };
    for (const Case& c : cases) {
        client = std::make_unique<CPBEMMessageManager>();
        // A new client starts with an empty queue, and draining here discards whatever was posted
        // before the parse, so the commands compared belong to this reply alone.
        window.Drain();
        client->ParseCheckReply(c.reply);
        std::vector<int32_t> queued = client->GetDownloadQueue();
        EXPECT_EQ(queued, c.queued) << c.name;
        EXPECT_EQ(window.Drain(), c.posted) << c.name;
    }
}

TEST_F(PBEMClientTest, DownloadReplyStoresCompleteEventsOnce) {
    WriteTracker(L"Game-P01", L"pw");
    client = Track({L"Game-P01"});
    // Events 12 and 13 must be queued first, so that the download replies below can be seen to
    // take one off and leave the other.
    client->ParseCheckReply(kToken + " Version01 PlayerKey " + Counted("Game-P01") + CheckedEvent(12, "Game", 1) +
                            CheckedEvent(13, "Game", 1) + "End ");
    CPBEMGameEvent sent;
    std::string bytes = TextBytes(L"hello");
    sent.Set(0, L"Game", L"pw", false, 2, false, 1, "Message", L"sum", "d1", bytes.data(), static_cast<int>(bytes.size()));
    std::string text = sent.GetEventText(false);
    auto reply = [&](int id, const std::string& eventText) {
        return kToken + " Version01 PlayerKey " + Counted("Game-P01") + "Event " + std::to_string(id) + " " +
               Counted("Game") + Counted("2") + Counted("Message") + Counted(eventText) + "End ";
    };
    // A file of that name already there is kept; the event is still received.
    ASSERT_FALSE(WriteTextFileIfAbsent(L"Game-P01-12.event", "old").IsEmpty());
    client->ParseDownloadReply(reply(12, text));
    std::string onDisk;
    ASSERT_TRUE(ReadFileBytes(JoinPath(GetPBEMFolder(), L"Game-P01-12.event"), onDisk));
    EXPECT_EQ(onDisk, "old");
    EXPECT_TRUE(client->IsEventReceived(12));
    EXPECT_EQ(client->GetDownloadQueue().size(), 1u);
    EXPECT_EQ(host.world.downloads[12], 1);

    // A damaged text is counted, not stored, and stays queued.
    std::string damaged = text;
    // Flipping one bit keeps the length, so the size in the reply still fits and the damage has to
    // be noticed in the event text itself.
    damaged[damaged.size() / 2] ^= 1;
    client->ParseDownloadReply(reply(13, damaged));
    EXPECT_FALSE(client->IsEventReceived(13));
    EXPECT_FALSE(FileExists(JoinPath(GetPBEMFolder(), L"Game-P01-13.event")));
    EXPECT_EQ(client->GetDownloadQueue().size(), 1u);
    EXPECT_EQ(host.world.downloads[13], 1);

    // The tracker on disk follows the received event.
    CPBEMGameState tracker;
    ASSERT_TRUE(tracker.LoadTracker(L"Game-P01"));
    EXPECT_EQ(tracker.m_iHighestEventId, 12);
    CPBEMMessageManager::Counters counters = client->GetCounters();
    EXPECT_EQ(counters.downloaded, 1);
    EXPECT_EQ(counters.toDownload, 1);

    // After six downloads for its world the event is dropped without a request.
    host.world.downloads[13] = CPBEMMessageManager::kMaxDownloads;
    client->GetPBEMEvents(nullptr);
    EXPECT_FALSE(client->IsRequestRunning());
    EXPECT_TRUE(client->GetDownloadQueue().empty());
}

TEST_F(PBEMClientTest, PendingUploadsTakeTheTrackersPassword) {
    WriteTracker(L"Game-P02", L"secret");
    CPBEMGameEvent tracked, untracked;
    tracked.Set(0, L"Game", L"not stored", false, 2, false, 1, "Message", L"s", "d", "x", 1);
    untracked.Set(0, L"Other", L"pw", false, 2, false, 1, "Message", L"s", "d", "x", 1);
    ASSERT_FALSE(tracked.WriteEventFile(L"Game-P02-20260101-120000-000001.event_out").IsEmpty());
    ASSERT_FALSE(untracked.WriteEventFile(L"Other-P02-20260101-120000-000002.event_out").IsEmpty());
    ASSERT_FALSE(WriteTextFileIfAbsent(L"Game-P02-old.event_out-backup", "x").IsEmpty());
    std::string onDisk;
    ASSERT_TRUE(ReadFileBytes(JoinPath(GetPBEMFolder(), L"Game-P02-20260101-120000-000001.event_out"), onDisk));
    EXPECT_EQ(onDisk.find("not stored"), std::string::npos);

    client = Track({L"Game-P02"});
    // Other-P02 is not among the client's tracked keys, so its file is passed over and one upload
    // is queued. The leftover backup file must be gone by the end of this call.
    client->LoadPendingUploads();
    auto queue = client->GetUploadQueue();
    ASSERT_EQ(queue.size(), 1u);
    EXPECT_EQ(queue[0].first, CString(L"Game-P02-20260101-120000-000001"));
    EXPECT_TRUE(Files(L"*.event_out-backup").empty());
    EXPECT_EQ(client->GetPassword(L"Game-P02"), CString(L"secret"));
}

TEST_F(PBEMClientTest, RefusedUploadIsNotRetriedAndTheNextGoesASecondLater) {
    ASSERT_TRUE(StartServer());
    client = std::make_unique<CPBEMMessageManager>();
    // No trackers exist in this test; without this setting an event would wait in the queue until
    // its seat is tracked, as the next test shows.
    client->SetTrackAll(true);
    client->QueueOutgoingEvent(L"Game", L"host", true, 0, false, 1, "NewGame", L"", "", "x");
    ASSERT_TRUE(WaitUntil([&] { return client->GetCounters().uploaded == 1 && Idle(*client); }));
    // No password is refused for good; the next event of the seat is accepted.
    client->QueueOutgoingEvent(L"Game", L"", false, 2, false, 1, "Message", L"", "", "x");
    client->QueueOutgoingEvent(L"Game", L"two", false, 2, false, 1, "Message", L"", "", "y");
    ASSERT_TRUE(WaitUntil([&] { return client->GetCounters().uploaded == 2 && Idle(*client); }));
    auto queue = client->GetUploadQueue();
    ASSERT_EQ(queue.size(), 1u);
    // The refused event stays in the queue with its mark set, and its file is the one .event_out
    // left on disk.
    EXPECT_TRUE(queue[0].second);
    EXPECT_EQ(Files(L"*.event_out").size(), 1u);
    ASSERT_TRUE(WaitUntil([&] { return clock.Pauses().size() == 3; }));
    // One pause of a second goes with each of the three attempts, the refused one included; a
    // longer pause would mean that the refusal was treated like a missing answer.
    EXPECT_EQ(clock.Pauses(), (std::vector<int>{1000, 1000, 1000}));
    client->UploadEvent();
    EXPECT_FALSE(client->IsUploadRunning());
    EXPECT_EQ(clock.Pauses().size(), 3u);
}

// A new game's first update is queued before the game screen tracks the
// host's seat: once tracked, it goes with the tracker's password.
TEST_F(PBEMClientTest, AnEventQueuedBeforeItsSeatWasTrackedGoesWithTheTrackersPassword) {
    ASSERT_TRUE(StartServer());
    WriteTracker(L"Game-P00", L"host");
    client = std::make_unique<CPBEMMessageManager>();
    // An empty password is refused by the server, as the test above shows, so the upload can
    // succeed only by taking "host" from the tracker.
    client->QueueOutgoingEvent(L"Game", L"", true, 0, false, 1, "Message", L"", "", "x");
    EXPECT_FALSE(client->IsUploadRunning()) << "its seat is not tracked yet";
    client->AddTrackedGameName(L"Game-P00");
    client->RefreshTrackedGames();
    client->UploadEvent();
    ASSERT_TRUE(WaitUntil([&] { return client->GetCounters().uploaded == 1 && Idle(*client); }));
    EXPECT_TRUE(client->GetUploadQueue().empty());
    EXPECT_TRUE(Files(L"*.event_out").empty());
}

TEST_F(PBEMClientTest, UnansweredUploadsBackOffToAMinute) {
    CWebServerSettings s;
    s.m_strBaseAddress = "http://127.0.0.1:1";  // nothing listens
    SetWebServerSettings(s);
    client = std::make_unique<CPBEMMessageManager>();
    client->SetTrackAll(true);
    client->QueueOutgoingEvent(L"Game", L"pw", false, 2, false, 1, "Message", L"", "", "x");
    ASSERT_TRUE(WaitUntil([&] { return clock.Pauses().size() >= 8; }));
    // Destroying the client first stops the log from growing. It may hold more than 8 pauses by
    // then, so it is cut to 8. The wait doubles from 1000 to 32000, and the next step, 64000, is
    // held at 60000.
    client.reset();
    std::vector<int> pauses = clock.Pauses();
    pauses.resize(8);
    EXPECT_EQ(pauses, (std::vector<int>{1000, 2000, 4000, 8000, 16000, 32000, 60000, 60000}));
    EXPECT_EQ(Files(L"*.event_out").size(), 1u);
}

TEST_F(PBEMClientTest, TwoSeatsExchangeATurn) {
    ASSERT_TRUE(StartServer());
    WriteTracker(L"Game-P00", L"host");
    WriteTracker(L"Game-P01", L"one");
    WriteTracker(L"Game-P02", L"two");
    // Both clients work in the same folder, so what separates them is the set of seats each
    // tracks: the sender has seats 0 and 2, the receiver just seat 1.
    auto sender = Track({L"Game-P00", L"Game-P02"});
    client = Track({L"Game-P01"});
    manager->SetPBEMClient(client.get());

    // The host's first event, then the receiving seat's own, each with its seat's password.
    sender->QueueOutgoingEvent(L"Game", L"host", true, 0, false, 1, "NewGame", L"", "", "x");
    ASSERT_TRUE(WaitUntil([&] { return sender->GetCounters().uploaded == 1 && Idle(*sender); }));
    client->QueueOutgoingEvent(L"Game", L"one", false, 1, true, 0, "Joined", L"", "", "x");
    ASSERT_TRUE(WaitUntil([&] { return client->GetCounters().uploaded == 1 && Idle(*client); }));

    sender->QueueOutgoingEvent(L"Game", L"two", false, 2, false, 1, "Message", L"turn", "5", TextBytes(L"your turn"));
    ASSERT_TRUE(WaitUntil([&] { return sender->GetCounters().uploaded == 2 && Idle(*sender); }));
    EXPECT_TRUE(Files(L"*.event_out").empty());

    window.Drain();
    EXPECT_NE(client->CheckPBEMEvents(manager.get()), 0);
    ASSERT_TRUE(WaitUntil([&] { return !client->IsRequestRunning(); }));
    // Of the three uploads, two are addressed to seat 1, but a NewGame event is not downloaded, so
    // the turn message alone is queued.
    EXPECT_EQ(client->GetDownloadQueue().size(), 1u);
    // The message manager's own post follows the request's end.
    std::vector<int> posted;
    // Drain() empties the window's list on each call, so the commands are gathered over several
    // polls; comparing a single drain could miss the second command.
    EXPECT_TRUE(WaitUntil([&] {
        for (int command : window.Drain()) posted.push_back(command);
        return posted.size() >= 2;
    }));
    EXPECT_EQ(posted, (std::vector<int>{9003, 8185}));

    client->GetPBEMEvents(manager.get());
    ASSERT_TRUE(WaitUntil([&] { return !client->IsRequestRunning(); }));
    std::vector<CString> files = Files(L"*.event");
    ASSERT_EQ(files.size(), 1u);
    CString key;
    int32_t id = 0;
    // The file is named after the receiving seat and carries the event id, which is the key for
    // the download count below.
    ASSERT_TRUE(ParseEventFileName(files[0], key, id));
    EXPECT_EQ(key, CString(L"Game-P01"));
    EXPECT_EQ(host.world.downloads[id], 1);

    // Draining runs the downloaded message through to the observer. The file stays until
    // DeleteProcessedEventFiles, so the later scan meets it again and has to know the event as
    // done.
    Drain();
    EXPECT_EQ(observer.texts, (std::vector<std::string>{"your turn"}));
    // Found again on disk, it is not executed twice.
    client->ScanIncomingEventFiles();
    Drain();
    EXPECT_EQ(observer.texts.size(), 1u);
    client->DeleteProcessedEventFiles();
    EXPECT_TRUE(Files(L"*.event").empty());
}

}  // namespace
}  // namespace qel::test
