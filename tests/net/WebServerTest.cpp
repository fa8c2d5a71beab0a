// The web-server stand-in answers the play-by-email, lobby and content
// requests in the reply forms the game reads.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "core/HeaderInformationForFile.h"
#include "core/StringData.h"
#include "net/BCCurl.h"
#include "net/BCInternetServerProxy.h"
#include "net/PBEMGameEvent.h"
#include "net/QelInternetServer.h"
#include "net/StandInWebServer.h"
#include "platform/TextCodec.h"
#include "support/TestSupport.h"

namespace {

// Reads the token lists of the play-by-email replies: tokens end at a space;
// a counted text is a length token, that many bytes and one separator.
class TokenReader {
public:
    explicit TokenReader(std::string text) : m_text(std::move(text)) {}
    // Returns the text up to the next space and steps past that space. When no space is left it
    // returns an empty string and leaves m_pos alone, so repeated calls at the end stay empty, and
    // trailing text without a space after it is not reported.
    std::string Next() {
        size_t space = m_text.find(' ', m_pos);
        if (space == std::string::npos) return std::string();
        std::string t = m_text.substr(m_pos, space - m_pos);
        m_pos = space + 1;
        return t;
    }
    // Takes the bytes by their count, so spaces inside the text do not end it. For "9 Alpha-P00 "
    // the length is 9, the text is Alpha-P00, and m_pos moves on by 10 to skip the separator too.
    // At the end of the reply Next gives an empty string and std::stoul throws, which fails the
    // test.
    std::string Counted() {
        size_t n = std::stoul(Next());
        std::string t = m_text.substr(m_pos, n);
        m_pos += n + 1;
        return t;
    }

private:
    std::string m_text;
    size_t m_pos = 0;
};

// Sends the fields as a form and returns the body once Perform has come back. No status is looked
// at, so the tests judge success or refusal by the reply text.
std::string Post(const StandInWebServer& server, const std::string& path,
                 const std::vector<std::pair<std::string, std::string>>& fields) {
    CBCCurl request;
    request.SetURL(server.Url(path));
    for (const auto& [name, value] : fields) request.AddFormField(name, value);
    request.m_iTimeout = 20;
    request.Perform();
    return request.GetResponseString();
}

// Sends one event as the given seat. The summary, EventData1 and LocalEventId are the same in all
// uploads, and the listing checks further down rely on "d1" and "A summary" from here, not on the
// texts inside the event data.
std::string Upload(const StandInWebServer& server, const std::string& game, const std::string& password,
                   bool fromServer, int from, bool toServer, int to, const std::string& type, const std::string& data) {
    return Post(server, "/ServerAssets/PBEM/AddGameEvent3.php",
                {{"Password", password}, {"GameName", game}, {"FromServer", fromServer ? "1" : "0"},
                 {"FromPlayer", std::to_string(from)}, {"ToServer", toServer ? "1" : "0"},
                 {"ToPlayer", std::to_string(to)}, {"EventType", type}, {"EventData1", "d1"},
                 {"EventSummary", "A summary"}, {"EventData", data}, {"LocalEventId", "20240101-000000-000001"},
                 {"AppVersion", "0102000300"}});
}

// Asks about one game for one seat, which is why the field names end in 1. The argument after is
// the last event id the caller already holds; 0 asks from the start.
std::string Check(const StandInWebServer& server, const std::string& game, int player, const std::string& password,
                  int after) {
    return Post(server, "/ServerAssets/PBEM/CheckForNewGameEventsToDownload.php",
                {{"G1", game}, {"P1", std::to_string(player)}, {"Pw1", password}, {"HEventId1", std::to_string(after)}});
}

// The play-by-email tests compare it with the whole reply; the lobby tests search for it, because
// a login reply holds further elements.
const char* kSuccess = "<Result>Success</Result>";

}  // namespace

TEST(WebServer, PlayByEmailSeatsExchangeEvents) {
    StandInWebServer server({"--reply-token", "TestTokenAbc-123456"});
    ASSERT_TRUE(server.IsRunning());

    // Alpha is not created until AddNewGame below, so the answer has to name the missing game and
    // not the password, which would be wrong for seat 1 as well.
    EXPECT_EQ(Upload(server, "Alpha", "hostpw", false, 1, true, 0, "SubmittedTurn", "x"), "<Result>GameDoesntExist</Result>");
    // The host's first event opens a game; creating it gives each invited seat its password too.
    EXPECT_EQ(Upload(server, "Beta", "hostpw", true, 0, false, 1, "NewGame", "setup"), kSuccess);
    EXPECT_EQ(Post(server, "/ServerAssets/PBEM/AddNewGame.php",
                   {{"GameName", "Alpha"}, {"Player0Password", "hostpw"}, {"Player1Password", "seatpw"}}),
              kSuccess);
    // This event goes from the server to seat 1, so it must not turn up when seat 0 asks for its
    // events below; that listing is expected to hold a single event.
    EXPECT_EQ(Upload(server, "Alpha", "hostpw", true, 0, false, 1, "NewGame", "setup"), kSuccess);

    CPBEMGameEvent turn;
    // The length 9 is passed because the data holds a null byte: six letters, the null, then the
    // two angle brackets. Read as a C string it would end after "orders".
    turn.Set(0, L"Alpha", L"", false, 1, true, 0, "SubmittedTurn", L"Turn 1", "d1", "orders\0<>", 9);
    std::string eventText = turn.GetEventText(false);
    EXPECT_EQ(Upload(server, "Alpha", "seatpw", false, 1, true, 0, "SubmittedTurn", eventText), kSuccess);
    // From here on one thing at a time differs from the accepted upload: the password, the type,
    // then the sender's seat. None of these may be stored, since the listing below expects one
    // event.
    EXPECT_EQ(Upload(server, "Alpha", "wrong", false, 1, true, 0, "SubmittedTurn", eventText), "<Result>Bad Password</Result>");
    EXPECT_EQ(Upload(server, "Alpha", "seatpw", false, 1, true, 0, "Bad Type!", eventText), "<Result>Bad EventType</Result>");
    EXPECT_EQ(Upload(server, "Alpha", "seatpw", false, 99, true, 0, "SubmittedTurn", eventText), "<Result>Bad PlayerKey</Result>");

    // The host's seat (P00) sees the seat's event, and only after the id it already has.
    TokenReader check(Check(server, "Alpha", 0, "hostpw", 0));
    EXPECT_EQ(check.Next(), "TestTokenAbc-123456");
    EXPECT_EQ(check.Next(), "Version01");
    EXPECT_EQ(check.Next(), "PlayerKey");
    EXPECT_EQ(check.Counted(), "Alpha-P00");
    EXPECT_EQ(check.Next(), "Event");
    // The server gives out the id, so it is read from the reply and reused for the later check and
    // the download.
    std::string id = check.Next();
    EXPECT_EQ(check.Counted(), "Alpha");
    EXPECT_EQ(check.Counted(), "1");   // from player
    EXPECT_EQ(check.Counted(), "1");   // to server
    EXPECT_EQ(check.Counted(), "0");   // to player
    EXPECT_EQ(check.Counted(), "SubmittedTurn");
    EXPECT_EQ(check.Counted(), "d1");
    EXPECT_EQ(check.Counted(), "A summary");
    EXPECT_NE(check.Next(), "Event");  // the block's one closing token
    EXPECT_EQ(check.Next(), "");

    // Naming the event's own id as the last one held must leave that event out. The seat still
    // gets its header, so the reply token, version, PlayerKey and the key are skipped first.
    TokenReader later(Check(server, "Alpha", 0, "hostpw", std::stoi(id)));
    later.Next();
    later.Next();
    later.Next();
    later.Counted();
    EXPECT_NE(later.Next(), "Event");
    // A wrong password gets no block at all.
    EXPECT_EQ(Check(server, "Alpha", 0, "nope", 0), "TestTokenAbc-123456 Version01 ");

    TokenReader download(Post(server, "/ServerAssets/PBEM/DownloadSingleEvent.php",
                              {{"EventId", id}, {"GameName", "Alpha"}, {"Player", "0"}, {"Password", "hostpw"}}));
    EXPECT_EQ(download.Next(), "TestTokenAbc-123456");
    EXPECT_EQ(download.Next(), "Version01");
    EXPECT_EQ(download.Next(), "PlayerKey");
    download.Counted();
    EXPECT_EQ(download.Next(), "Event");
    EXPECT_EQ(download.Next(), id);
    // The reply is read by position, so these two texts must be consumed, though not tested, to
    // bring the reader to the event type.
    download.Counted();
    download.Counted();
    EXPECT_EQ(download.Counted(), "SubmittedTurn");
    CPBEMGameEvent received;
    // The text built by GetEventText has now passed through the server. Loading it must give back
    // the same nine bytes, the null included, and leave the event in the kRead state.
    received.LoadFromText(std::stoi(id), download.Counted(), L"");
    EXPECT_EQ(received.m_iStatus, CPBEMGameEvent::kRead);
    EXPECT_EQ(received.m_data, std::string("orders\0<>", 9));
    EXPECT_EQ(Post(server, "/ServerAssets/PBEM/SendMail_AllPlayersHaveSubmittedTurn.php",
                   {{"GameName", "Alpha"}, {"FromPlayer", "0"}, {"Password", "hostpw"}}),
              kSuccess);
}

namespace {

// A lobby user: logs in through the server link and watches the stream.
class LobbyUser {
public:
    LobbyUser(const StandInWebServer& server, const std::string& name, const std::string& key = "")
    {
        CBCInternetServerProxy login;
        login.SetURL(CString(server.Url("/ServerAssets/InternalChat/UserLogin.php")));
        for (auto [field, value] : std::vector<std::pair<const wchar_t*, std::string>>{
                 {L"LoginType", "1"}, {L"Username", name}, {L"Password", ""}, {L"AppType", "Qel"},
                 {L"Key", key}, {L"AppVer", "0102000300"}, {L"Skill", "2"}, {L"GUID", "1234"}})
            login.AddFormFieldA(field, value);
        login.StartRequest(CBCInternetServerProxy::kTypeSync, 8);
        m_strLoginReply = login.GetResponseData();
        // Leaving here keeps m_bWatching false, which tells the destructor that there is no stream
        // to stop. The login reply can still be examined.
        if (m_strLoginReply.find(kSuccess) == std::string::npos) return;
        m_watch.SetURL(server.Url("/ServerAssets/InternalChat/WatchMessages.php"));
        m_watch.AddURLParameter("Username", name);
        m_watch.StartAsync();
        m_bWatching = true;
    }
    // Stops the stream and waits for it to go idle, because m_watch is destroyed right after this
    // body. The tests declare the server before its users, so the streams end before the server
    // goes away.
    ~LobbyUser() {
        if (!m_bWatching) return;
        m_watch.RequestAbort();
        while (m_watch.IsBusy()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // Waits until the stream so far holds the text.
    bool Saw(const std::string& text, int ms = 10000) {
        // Counts sleeps, not clock time: the default of 10000 allows 1000 looks, 10 ms apart, so
        // the real wait can be longer. The whole collected stream is searched, so a text that
        // arrived in two pieces is found, and so is one that came before the call.
        for (int waited = 0; waited < ms; waited += 10) {
            m_watch.AppendResponseTo(m_strStream);
            if (m_strStream.find(text) != std::string::npos) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }
    // The id requests in the user's name carry.
    int64_t UserId() {
        Saw("YourUserId = ");
        // Saw tells only whether the text is there, so its position is looked up again. The 13
        // below is the length of "YourUserId = ", and std::stoll stops at the first character
        // after the number. A result of 0 means that no id came.
        size_t at = m_strStream.find("YourUserId = ");
        return at == std::string::npos ? 0 : std::stoll(m_strStream.substr(at + 13));
    }
    // The id others see in the user list.
    int PublicId(const std::string& name) {
        Saw(",0\t" + name + "\t");
        // Reads the number between the preceding space and ",0". If " 12,0" stands before the tab
        // and the name, at is the comma, start is the 1 and the result is 12. As in UserId, 0
        // means not found.
        size_t at = m_strStream.find(",0\t" + name + "\t");
        size_t start = m_strStream.rfind(' ', at) + 1;
        return at == std::string::npos ? 0 : std::stoi(m_strStream.substr(start, at - start));
    }

    std::string m_strLoginReply;
    // What Saw has collected so far. Saw does not empty it, so a test that wants proof of a new
    // message must clear it first.
    std::string m_strStream;

private:
    CBCCurl m_watch;
    bool m_bWatching = false;
};

std::string Get(const StandInWebServer& server, const std::string& path,
                const std::vector<std::pair<std::string, std::string>>& query) {
    CBCCurl request;
    request.SetURL(server.Url(path));
    for (const auto& [name, value] : query) request.AddURLParameter(name, value);
    request.Perform();
    return request.GetResponseString();
}

}  // namespace

TEST(WebServer, LobbyLoginStreamAndRooms) {
    StandInWebServer server({"--app-key", "KEY123456789", "--keep-alive", "1"});
    ASSERT_TRUE(server.IsRunning());

    LobbyUser stranger(server, "mallory", "wrong-key");
    EXPECT_EQ(stranger.m_strLoginReply.find(kSuccess), std::string::npos);
    EXPECT_NE(stranger.m_strLoginReply.find("<TextResult>"), std::string::npos);

    LobbyUser alice(server, "alice", "KEY123456789");
    ASSERT_NE(alice.m_strLoginReply.find(kSuccess), std::string::npos);
    EXPECT_NE(alice.m_strLoginReply.find("<IPAddress>127.0.0.1</IPAddress>"), std::string::npos);
    EXPECT_GT(alice.UserId(), 0);
    // The two ids have separate roles below: a request made in a user's name carries UserId, while
    // this one names her as the receiver.
    int alicePublicId = alice.PublicId("alice");
    EXPECT_GT(alicePublicId, 0);
    EXPECT_TRUE(alice.Saw("<d>YouEnteredRoom = Lobby</d>"));
    EXPECT_TRUE(alice.Saw("<d>IncludeRoom = Lobby\t1\t0</d>"));
    // Silence is broken at least once per keep-alive period.
    alice.m_strStream.clear();
    // The stream was cleared just before, so an earlier KeepAlive cannot satisfy this check.
    EXPECT_TRUE(alice.Saw("<d>KeepAlive</d>", 3000));

    LobbyUser bob(server, "bob", "KEY123456789");
    // The name is taken while bob is logged in. The refused login starts no stream and must not
    // count, as the total below is expected to be 2.
    LobbyUser duplicate(server, "bob", "KEY123456789");
    EXPECT_EQ(duplicate.m_strLoginReply.find(kSuccess), std::string::npos);
    int64_t bobId = bob.UserId();
    EXPECT_TRUE(alice.Saw("\tAddUser\tbob\t")) << alice.m_strStream;
    // Those already in learn the new count, and his program's version.
    EXPECT_TRUE(alice.Saw("<d>TotalNumberOfUsers = 2</d>")) << alice.m_strStream;
    EXPECT_TRUE(alice.Saw("\nbob\n0102000300\n2\n")) << alice.m_strStream;

    CBCCurl chat;
    chat.SetURL(server.Url("/ServerAssets/InternalChat/AddMessage.php"));
    chat.AddFormField("UserId", std::to_string(bobId));
    // The angle brackets and the tab each come back as one space. The stream frames its messages
    // with d elements and divides their fields with tabs, so raw ones in a chat text would upset
    // its readers.
    chat.AddFormField("Message", "hi <b>there</b>\tall");
    chat.Perform();
    EXPECT_TRUE(alice.Saw("\tMessage\tbob\thi  b there /b  all</d>"));

    // Key/value replies end their lines with LF alone.
    EXPECT_EQ(Get(server, "/ServerAssets/InternalChat/AddRoom.php", {{"NewRoom", "War"}, {"Password", "pw"}}),
              "Success = true\n");
    // A room name can be taken once; a different password does not make it a different room.
    EXPECT_EQ(Get(server, "/ServerAssets/InternalChat/AddRoom.php", {{"NewRoom", "War"}, {"Password", ""}}),
              "Success = false\n");
    EXPECT_TRUE(alice.Saw("\tAddRoom\t\tWar\t0\t1</d>"));
    EXPECT_EQ(Get(server, "/ServerAssets/InternalChat/ChangeRoom.php",
                  {{"Username", "alice"}, {"NewRoom", "War"}, {"Password", "bad"}}),
              "Success = false\n");
    EXPECT_EQ(Get(server, "/ServerAssets/InternalChat/ChangeRoom.php",
                  {{"Username", "alice"}, {"NewRoom", "War"}, {"Password", "pw"}}),
              "Success = true\n");
    EXPECT_TRUE(alice.Saw("<d>YouEnteredRoom = War</d>"));
    EXPECT_EQ(Post(server, "/ServerAssets/InternalChat/AddNote2.php",
                   {{"User", "alice"}, {"ExpireTimestampGMT", "0"}, {"MeetupTimeSecondsGMT", "0"}, {"Text", "note"}}),
              "Success = true\n");

    Get(server, "/ServerAssets/InternalChat/AddGame.php",
        {{"UserId", std::to_string(bobId)}, {"GameState", "1"}, {"GameDescription", "Europe"}});
    EXPECT_TRUE(alice.Saw("\tGameHost\tbob\tEurope</d>"));
    // The sender is given by UserId and the receiver by public id. Alice then gets bob's address
    // and 1234, the GUID that LobbyUser sends at login.
    Get(server, "/ServerAssets/InternalChat/AddMessage_RequestConnection.php",
        {{"SentFromUserId", std::to_string(bobId)}, {"SendToUserId", std::to_string(alicePublicId)}});
    EXPECT_TRUE(alice.Saw("\t*P*RequestConnection\tbob\talice\n127.0.0.1\t1234</d>"));

    Get(server, "/ServerAssets/InternalChat/UserLogout.php", {{"UserId", std::to_string(bobId)}});
    EXPECT_TRUE(alice.Saw("\tLogout\tbob\t"));
    EXPECT_TRUE(alice.Saw("<d>TotalNumberOfUsers = 1</d>")) << alice.m_strStream;
    EXPECT_TRUE(bob.Saw("<d>EndTransmission</d>"));
}

TEST(WebServer, ContentSearchListsSharedFiles) {
    qel::test::TempDir dir;
    qel::test::WriteAll(dir.File(L"seed.sql"),
                        "INSERT INTO shared_files (FileType, FileUID, Title, Author, NumberOfPlayers, WrapRight) "
                        "VALUES ('map', '7', 'Europe', 'Smith', '4', '1');");
    // The seed file is written first because the server receives its path as a start option.
    // Options are narrow strings, hence the conversion to UTF-8.
    StandInWebServer server({"--seed-sql", qel::WideToUtf8(dir.File(L"seed.sql"))});
    ASSERT_TRUE(server.IsRunning());
    CBCCurl search;
    search.SetURL(server.Url("/ServerAssets/NewsAndUpdates2/GetData_SMUItems2.php"));
    search.AddFormField("Maps", "1");  // the search lists the types it is asked for
    search.AddFormField("Search", "RecentlyUploaded");
    search.Perform();
    CStringData reply;
    reply.SetSeparator("<");
    reply.Parse(search.GetResponseString());
    EXPECT_EQ(reply.GetValue("Success"), "true");
    EXPECT_EQ(reply.GetValue("TotalSearchResults"), "1");
    const CStringDataItem* item = reply.FindItem("SMUItem");
    ASSERT_NE(item, nullptr);
    auto header = CQelInternetServer::ParseFileList(*item);
    ASSERT_NE(header, nullptr);
    EXPECT_EQ(header->m_strTitle, CString(L"Europe"));
    EXPECT_EQ(header->m_strFileUID, CString(L"7"));
}

TEST(WebServer, LobbyNamesTheFacilitatorAndListsAnnouncedGames) {
    StandInWebServer server({"--facilitator", "nat.example.org"});
    ASSERT_TRUE(server.IsRunning());
    // This server was started without an app key, so the empty default key is enough.
    LobbyUser ann(server, "ann");
    EXPECT_TRUE(ann.Saw("\tGameConnectSystem\t\tnat.example.org</d>"));

    CBCCurl games;
    games.SetURL(server.Url("/ServerAssets/InternalChat/GetGames.php"));
    games.Perform();
    // Ann is logged in but hosts nothing, so the list holds its version alone.
    EXPECT_EQ(games.GetResponseString(), "<Version>1</Version>");

    // A hosted game's login announces a running game with its file id and prefix.
    CBCInternetServerProxy host;
    host.SetURL(CString(server.Url("/ServerAssets/InternalChat/UserLogin.php")));
    // LoginType 3 announces a game, where LobbyUser sends 1. The tab in the description is
    // expected back as a space, "Old war", because tabs divide the fields of the Game line.
    for (auto [field, value] : std::vector<std::pair<const wchar_t*, std::string>>{
             {L"LoginType", "3"}, {L"Username", "cid"}, {L"GUID", "77"}, {L"GameDescription", "Old\twar"},
             {L"UniqueFileId", "id-7"}, {L"FilenamePrefix", "OldWar"}})
        host.AddFormFieldA(field, value);
    host.StartRequest(CBCInternetServerProxy::kTypeSync, 8);
    // Drops the first answer before the same object asks again, so the comparison covers the
    // second reply alone.
    games.ClearResponse();
    games.Perform();
    EXPECT_EQ(games.GetResponseString(), "<Version>1</Version><d>Game = cid\t2\tOld war\tid-7\tOldWar\t77\t127.0.0.1\t2</d>");
}
