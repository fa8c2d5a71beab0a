// What the web-server stand-in refuses: strangers who know a game's or a
// user's name, uploads and lines above its limits, logins that went quiet, and
// start-up settings it cannot serve; and that hundreds of open watch streams
// leave ordinary requests answered.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <thread>

#include "core/BCString.h"
#include "core/ByteStream.h"
#include "core/HeaderInformationForMap.h"
#include "core/HeaderInformationForScenario.h"
#include "core/WorldFileFrame.h"
#include "net/RawHttp.h"
#include "net/StandInWebServer.h"
#include "platform/TextCodec.h"
#include "support/TestSupport.h"

namespace qel::test {
namespace {

const char* kSuccess = "<Result>Success</Result>";
const std::string kPbem = "/ServerAssets/PBEM/";
const std::string kChat = "/ServerAssets/InternalChat/";

std::string Post(const StandInWebServer& server, const std::string& path, const Fields& fields,
                 const std::string& source = "") {
    return Exchange(server.Port(), "POST", path, fields, source).body;
}

std::string Get(const StandInWebServer& server, const std::string& path, const Fields& fields,
                const std::string& source = "") {
    return Exchange(server.Port(), "GET", path, fields, source).body;
}

std::string Upload(const StandInWebServer& server, const std::string& password, bool fromServer, int from, int to,
                   const std::string& data = "x") {
    return Post(server, kPbem + "AddGameEvent3.php",
                {{"Password", password}, {"GameName", "Alpha"}, {"FromServer", fromServer ? "1" : "0"},
                 {"FromPlayer", std::to_string(from)}, {"ToServer", to == 0 ? "1" : "0"},
                 {"ToPlayer", std::to_string(to)}, {"EventType", "Message"}, {"EventData1", ""},
                 {"EventSummary", ""}, {"EventData", data}, {"LocalEventId", "1"}});
}

std::string Check(const StandInWebServer& server, int player, const std::string& password) {
    return Post(server, kPbem + "CheckForNewGameEventsToDownload.php",
                {{"G1", "Alpha"}, {"P1", std::to_string(player)}, {"Pw1", password}, {"HEventId1", "0"}});
}

int CountEvents(const std::string& reply) {
    int n = 0;
    for (size_t at = reply.find(" Event "); at != std::string::npos; at = reply.find(" Event ", at + 1)) ++n;
    return n;
}

// The host creates "Alpha": its own seat "hostpw", seat 1 "1234", seat 2 "5678".
void CreateAlpha(const StandInWebServer& server) {
    ASSERT_EQ(Post(server, kPbem + "AddNewGame.php",
                   {{"GameName", "Alpha"}, {"Player0Name", "Server"}, {"Player0Password", "hostpw"},
                    {"Player1Name", "Ann"}, {"Player1Flag", "red.png"}, {"Player1Password", "1234"},
                    {"Player2Name", "Bob"}, {"Player2Password", "5678"}}),
              kSuccess);
}

const std::string kEmptyReply = "QelReplyCheck-00001 Version01 ";

}  // namespace

TEST(WebServerGuard, KnowingAGamesNameTakesNoSeatReadsNoEventAndPlantsNoGame) {
    StandInWebServer server({"--max-bad-passwords", "5"});
    ASSERT_TRUE(server.IsRunning());
    CreateAlpha(server);
    EXPECT_EQ(Post(server, kPbem + "AddNewGame.php", {{"GameName", "Alpha"}, {"Player0Password", "mine"}}),
              "<Result>GameNameAlreadyExists</Result>");

    // A seat's first upload no longer chooses its password.
    EXPECT_EQ(Upload(server, "mine", false, 2, 0), "<Result>Bad Password</Result>");
    EXPECT_EQ(Upload(server, "mine", false, 3, 0), "<Result>Bad Password</Result>");  // a seat nobody was given
    EXPECT_EQ(Upload(server, "5678", false, 2, 0), kSuccess);

    // The invited player trades the host's password for his own, once.
    EXPECT_EQ(Post(server, kPbem + "JoinNewGame.php",
                   {{"Version", "0100000001"}, {"PlayerKey", "Alpha-P01"}, {"Password", "1234"}, {"NewPassword", "p1own"}}),
              std::string(kSuccess) + "<Flag>red.png</Flag><Encryption></Encryption>");
    EXPECT_EQ(Post(server, kPbem + "JoinNewGame.php",
                   {{"PlayerKey", "Alpha-P01"}, {"Password", "1234"}, {"NewPassword", "stolen"}}),
              "<Result>Bad PlayerKey</Result>");
    EXPECT_EQ(Upload(server, "1234", false, 1, 0), "<Result>Bad Password</Result>");
    EXPECT_EQ(Upload(server, "p1own", false, 1, 0), kSuccess);

    // An event goes only to its own seat, asked for with that seat's password.
    ASSERT_EQ(Upload(server, "hostpw", true, 0, 1, "for Ann"), kSuccess);
    const std::string check = Check(server, 1, "p1own");
    ASSERT_EQ(CountEvents(check), 1);
    const std::string id = check.substr(check.find(" Event ") + 7, check.find(' ', check.find(" Event ") + 7) -
                                                                       check.find(" Event ") - 7);
    struct Ask {
        const char* why;
        Fields fields;
    };
    for (const Ask& ask : std::vector<Ask>{
             {"the id alone", {{"EventId", id}}},
             {"a wrong password", {{"EventId", id}, {"GameName", "Alpha"}, {"Player", "1"}, {"Password", "1234"}}},
             {"another seat", {{"EventId", id}, {"GameName", "Alpha"}, {"Player", "2"}, {"Password", "5678"}}},
             {"the host's seat", {{"EventId", id}, {"GameName", "Alpha"}, {"Player", "0"}, {"Password", "hostpw"}}}}) {
        EXPECT_EQ(Post(server, kPbem + "DownloadSingleEvent.php", ask.fields), kEmptyReply) << ask.why;
    }
    EXPECT_NE(Post(server, kPbem + "DownloadSingleEvent.php",
                   {{"EventId", id}, {"GameName", "Alpha"}, {"Player", "1"}, {"Password", "p1own"}})
                  .find("7 for Ann "),
              std::string::npos);

    // A new-game file for a seat of an existing game comes from its host alone.
    for (const char* password : {"", "guess"})
        EXPECT_EQ(Post(server, kPbem + "UploadNewGame.php",
                       {{"GameName", "Alpha"}, {"ToPlayer", "1"}, {"Version", "1"}, {"EventData", "planted"}, {"Password", password}}),
                  "<Result>Bad Password</Result>");
    const Fields newGame = {{"GameName", "Alpha"}, {"Player", "1"}, {"Password", "p1own"}};
    EXPECT_EQ(Post(server, kPbem + "GetNewGame.php", newGame), "GoodData6 ");
    EXPECT_EQ(CountEvents(Check(server, 1, "p1own")), 1);
    EXPECT_EQ(Post(server, kPbem + "UploadNewGame.php",
                   {{"GameName", "Alpha"}, {"ToPlayer", "1"}, {"Version", "1"}, {"EventData", "game"}, {"Password", "hostpw"}}),
              kSuccess);
    EXPECT_EQ(Post(server, kPbem + "GetNewGame.php", newGame).rfind("GoodData6 NewGame ", 0), 0u);
    EXPECT_EQ(Post(server, kPbem + "GetNewGame.php", {{"GameName", "Alpha"}, {"Player", "1"}, {"Password", "1234"}}), "");

    // Guessing a seat's password: after five wrong ones (the stranger's upload above was the
    // first) the seat rests, the right one refused too, though not for good: the player's
    // program tries its upload again later.
    for (int i = 0; i < 4; ++i) EXPECT_EQ(CountEvents(Check(server, 2, "000" + std::to_string(i))), 0);
    EXPECT_EQ(Check(server, 2, "5678"), kEmptyReply);
    RawReply resting = Exchange(server.Port(), "POST", kPbem + "AddGameEvent3.php",
                                {{"Password", "5678"}, {"GameName", "Alpha"}, {"FromServer", "0"}, {"FromPlayer", "2"},
                                 {"ToServer", "1"}, {"ToPlayer", "0"}, {"EventType", "Message"}, {"EventData", "x"}});
    EXPECT_EQ(resting.status, 429);
    EXPECT_EQ(resting.body.find("Bad Password"), std::string::npos);
    EXPECT_NE(Check(server, 1, "p1own").find("PlayerKey"), std::string::npos);  // other seats go on
}

namespace {

// A lobby login with its watch stream on a socket of its own.
struct Watcher {
    Watcher(const StandInWebServer& server, const std::string& name) : stream(server.Port()) {
        login = Post(server, kChat + "UserLogin.php", {{"LoginType", "1"}, {"Username", name}, {"Skill", "1"}});
        stream.Send("GET " + kChat + "WatchMessages.php?Username=" + name + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
        if (!stream.ReadUntil("TotalNumberOfUsers", 30000)) return;
        const std::string& text = stream.Received();
        size_t at = text.find("YourUserId = ");
        secret = text.substr(at + 13, text.find('<', at) - at - 13);
        at = text.find(",0\t" + name + "\t");
        publicId = text.substr(text.rfind(' ', at) + 1, at - text.rfind(' ', at) - 1);
    }
    bool Saw(const std::string& text, int ms = 10000) { return stream.ReadUntil(text, ms); }

    RawHttp stream;
    std::string login, secret, publicId;
};

}  // namespace

TEST(WebServerGuard, LobbyRequestsInAUsersNameNeedHisSecretIdOrHisAddress) {
    StandInWebServer server;
    ASSERT_TRUE(server.IsRunning());
    Watcher alice(server, "alice");
    ASSERT_NE(alice.login.find(kSuccess), std::string::npos);
    ASSERT_FALSE(alice.secret.empty());
    ASSERT_FALSE(alice.publicId.empty());
    // The id she speaks with is not the one everybody sees, nor a small number.
    EXPECT_NE(alice.secret, alice.publicId);
    EXPECT_GT(alice.secret.size(), 10u);

    // A stranger trying the ids of the user list and small numbers speaks as nobody and ends nobody's login.
    for (const std::string& id : {alice.publicId, std::string("1"), std::string("2"), std::string("0")}) {
        Post(server, kChat + "AddMessage.php", {{"UserId", id}, {"Message", "spoof"}});
        Get(server, kChat + "AddGame.php", {{"UserId", id}, {"GameDescription", "spoofed"}});
        Get(server, kChat + "UserLogout.php", {{"UserId", id}});
    }
    // Her stream is hers: asked for again, here or from elsewhere, it ends at once.
    EXPECT_EQ(Get(server, kChat + "WatchMessages.php", {{"Username", "alice"}}), "<d>EndTransmission</d>");
    EXPECT_EQ(Get(server, kChat + "WatchMessages.php", {{"Username", "alice"}}, "127.0.0.2"), "<d>EndTransmission</d>");
    // Requests that name her alone are taken only from her address.
    EXPECT_EQ(Post(server, kChat + "AddNote2.php", {{"User", "alice"}, {"Text", "spoof"}}, "127.0.0.2"),
              "Success = false\n");
    EXPECT_EQ(Get(server, kChat + "ChangeRoom.php", {{"Username", "alice"}, {"NewRoom", "Lobby"}, {"Password", ""}},
                  "127.0.0.2"),
              "Success = false\n");

    Post(server, kChat + "AddMessage.php", {{"UserId", alice.secret}, {"Message", "hello"}});
    ASSERT_TRUE(alice.Saw("\tMessage\talice\thello</d>"));
    EXPECT_EQ(alice.stream.Received().find("spoof"), std::string::npos);

    // Logins per address are capped (and so the watch streams they hold).
    std::vector<std::string> replies;
    for (int i = 0; i < 16; ++i)
        replies.push_back(Post(server, kChat + "UserLogin.php", {{"LoginType", "1"}, {"Username", "u" + std::to_string(i)}}));
    EXPECT_NE(replies[14].find(kSuccess), std::string::npos);
    EXPECT_NE(replies[15].find("Too many logins from your address."), std::string::npos);
    EXPECT_NE(Post(server, kChat + "UserLogin.php", {{"LoginType", "1"}, {"Username", "far"}}, "127.0.0.2").find(kSuccess),
              std::string::npos);

    Get(server, kChat + "UserLogout.php", {{"UserId", alice.secret}});
    EXPECT_TRUE(alice.Saw("<d>EndTransmission</d>"));
}

TEST(WebServerGuard, UploadsAndLinesAboveTheirCapsGet413AndAreNotKept) {
    StandInWebServer server({"--max-upload-bytes", "65536", "--max-chat-bytes", "100", "--max-game-bytes", "100000"});
    ASSERT_TRUE(server.IsRunning());
    CreateAlpha(server);
    const Fields oversized = {{"GameName", "Alpha"}, {"ToPlayer", "1"}, {"Version", "1"},
                              {"EventData", std::string(70000, 'a')}, {"Password", "hostpw"}};
    EXPECT_EQ(Exchange(server.Port(), "POST", kPbem + "UploadNewGame.php", oversized).status, 413);
    EXPECT_EQ(Post(server, kPbem + "GetNewGame.php", {{"GameName", "Alpha"}, {"Player", "1"}, {"Password", "1234"}}),
              "GoodData6 ");

    // Below the upload cap, but the game's stored events may not pass their own.
    EXPECT_EQ(Upload(server, "hostpw", true, 0, 1, std::string(60000, 'b')), kSuccess);
    RawReply second = Exchange(server.Port(), "POST", kPbem + "AddGameEvent3.php",
                               {{"Password", "hostpw"}, {"GameName", "Alpha"}, {"FromServer", "1"}, {"FromPlayer", "0"},
                                {"ToServer", "0"}, {"ToPlayer", "1"}, {"EventType", "Message"},
                                {"EventData", std::string(60000, 'c')}});
    EXPECT_EQ(second.status, 413);
    EXPECT_EQ(CountEvents(Check(server, 1, "1234")), 1);

    Watcher alice(server, "alice");
    ASSERT_FALSE(alice.secret.empty());
    EXPECT_EQ(Exchange(server.Port(), "POST", kChat + "AddMessage.php",
                       {{"UserId", alice.secret}, {"Message", std::string(101, 'L')}})
                  .status,
              413);
    Post(server, kChat + "AddMessage.php", {{"UserId", alice.secret}, {"Message", std::string(100, 'S')}});
    ASSERT_TRUE(alice.Saw(std::string(100, 'S') + "</d>"));
    EXPECT_EQ(alice.stream.Received().find("LLLL"), std::string::npos);
}

TEST(WebServerGuard, IdleLoginsAndStreamsThatFallBehindEnd) {
    auto loginOk = [](const StandInWebServer& server, const std::string& name) {
        return Post(server, kChat + "UserLogin.php", {{"LoginType", "1"}, {"Username", name}}).find(kSuccess) !=
               std::string::npos;
    };
    auto freedWithin = [&](const StandInWebServer& server, const std::string& name) {
        for (int i = 0; i < 300; ++i) {
            if (loginOk(server, name)) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    };
    {
        StandInWebServer server({"--login-idle", "2"});
        ASSERT_TRUE(server.IsRunning());
        ASSERT_TRUE(loginOk(server, "idle"));
        EXPECT_FALSE(loginOk(server, "idle"));  // taken while the login lives
        EXPECT_TRUE(freedWithin(server, "idle"));
    }
    {
        // Room for the logins' records (users, counts), not for the lines after them.
        StandInWebServer server({"--max-queued-records", "8"});
        ASSERT_TRUE(server.IsRunning());
        ASSERT_TRUE(loginOk(server, "lagging"));  // logged in, never reads its stream
        Watcher talker(server, "talker");
        ASSERT_FALSE(talker.secret.empty());
        for (int i = 0; i < 8; ++i)
            Post(server, kChat + "AddMessage.php", {{"UserId", talker.secret}, {"Message", "line " + std::to_string(i)}});
        EXPECT_TRUE(talker.Saw("\tTimeout\tlagging\t"));
        EXPECT_TRUE(freedWithin(server, "lagging"));
    }
}

TEST(WebServerGuard, FiveHundredWatchStreamsLeaveOrdinaryRequestsAnswered) {
    constexpr int kWatchers = 500;
    StandInWebServer server({"--max-logins-per-address", "600", "--max-logins", "1000"});
    ASSERT_TRUE(server.IsRunning());
    for (int i = 0; i < kWatchers; ++i)
        ASSERT_NE(Post(server, kChat + "UserLogin.php", {{"LoginType", "1"}, {"Username", "w" + std::to_string(i)}})
                      .find(kSuccess),
                  std::string::npos)
            << i;
    std::vector<std::unique_ptr<RawHttp>> streams;
    for (int i = 0; i < kWatchers; ++i) {
        streams.push_back(std::make_unique<RawHttp>(server.Port()));
        streams.back()->Send("GET " + kChat + "WatchMessages.php?Username=w" + std::to_string(i) +
                             " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    }
    for (int i = 0; i < kWatchers; ++i) ASSERT_TRUE(streams[static_cast<size_t>(i)]->ReadUntil("TotalNumberOfUsers", 60000)) << i;
    // And a hundred connections that say nothing.
    std::vector<std::unique_ptr<RawHttp>> silent;
    for (int i = 0; i < 100; ++i) silent.push_back(std::make_unique<RawHttp>(server.Port()));

    RawReply echo = Exchange(server.Port(), "GET", "/ServerAssets/Diagnostics/Echo.php", {{"a", "b"}}, "", 30000);
    EXPECT_EQ(echo.status, 200);
    EXPECT_NE(echo.body.find("Method = GET"), std::string::npos);
    EXPECT_NE(Post(server, kChat + "UserLogin.php", {{"LoginType", "1"}, {"Username", "late"}}).find(kSuccess),
              std::string::npos);
    // Every stream still carries what happens.
    ASSERT_TRUE(streams.back()->ReadUntil("\tAddUser\tlate\t", 30000));
    ASSERT_TRUE(streams.front()->ReadUntil("\tAddUser\tlate\t", 30000));
}

namespace {

struct RunResult {
    int exitCode = -1;
    std::string output;
};

// Runs the stand-in to its end (it should not start) and keeps what it said.
RunResult RunServer(const std::string& args) {
    RunResult r;
    FILE* pipe = popen((std::string(QEL_WEBSERVER) + " " + args + " 2>&1").c_str(), "r");
    if (!pipe) return r;
    char buffer[512];
    while (fgets(buffer, sizeof buffer, pipe)) r.output += buffer;
    int status = pclose(pipe);
    r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

}  // namespace

TEST(WebServerGuard, StartUpSaysWhatItCannotServe) {
    TempDir dir;
    const std::string folder = qel::WideToUtf8(dir.Path());
    StandInWebServer running;
    ASSERT_TRUE(running.IsRunning());
    const std::string notSql = folder + "/notes.txt";
    std::ofstream(notSql) << "not a database";
    struct Case {
        std::string args, said;
    };
    for (const Case& c : std::vector<Case>{
             {"--port " + std::to_string(running.Port()), "port " + std::to_string(running.Port()) + " is in use"},
             {"--port 70000", "70000"},
             {"--port abc", "\"abc\""},
             {"--port -1", "\"-1\""},
             {"--db " + folder + "/missing/web.sqlite", folder + "/missing/web.sqlite: No such file or directory"},
             {"--db " + folder, folder + ": is a directory"},
             {"--db " + notSql, notSql + ": file is not a database"}}) {
        RunResult r = RunServer("--port 0 " + c.args);
        EXPECT_NE(r.exitCode, 0) << c.args;
        EXPECT_NE(r.output.find(c.said), std::string::npos) << c.args << ": " << r.output;
        EXPECT_EQ(r.output.find("Listening"), std::string::npos) << c.args;
    }
}

TEST(WebServerGuard, StoreIsTheOwnersAloneWithSlowSaltedSeatPasswords) {
    TempDir dir;
    const std::string db = qel::WideToUtf8(dir.Path()) + "/web.sqlite";
    const std::string seed = qel::WideToUtf8(dir.Path()) + "/seed.sql";
    // A seat kept by an older store, as a bare SHA-256 digest of "Old\n0\nlegacypw".
    std::ofstream(seed) << "INSERT INTO games (name) VALUES ('Old'); INSERT INTO seats (game, player, password) VALUES "
                           "('Old', 0, 'bb32e475eeecfb3561ce9af4cfa21161b48b1ddee18ba29689ada789eb15f623');";
    {
        StandInWebServer server({"--db", db, "--seed-sql", seed});
        ASSERT_TRUE(server.IsRunning());
        CreateAlpha(server);
        auto check = [&](const std::string& game, const std::string& password) {
            return Post(server, kPbem + "CheckForNewGameEventsToDownload.php",
                        {{"G1", game}, {"P1", "0"}, {"Pw1", password}, {"HEventId1", "0"}});
        };
        EXPECT_NE(check("Old", "legacypw").find("PlayerKey"), std::string::npos);
        EXPECT_EQ(check("Old", "wrong"), kEmptyReply);
        // Diagnostics that hold a thread answer only when asked for at start.
        EXPECT_EQ(Exchange(server.Port(), "GET", "/ServerAssets/Diagnostics/Slow.php", {{"Ms", "1"}}).status, 404);
    }
    struct stat st {};
    ASSERT_EQ(stat(db.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    const std::string bytes = ReadFile(db);
    EXPECT_NE(bytes.find("pbkdf2-sha256$10$"), std::string::npos);
    EXPECT_EQ(bytes.find("hostpw"), std::string::npos);
    // The old digest was replaced on its first good check.
    EXPECT_EQ(bytes.find("bb32e475eeecfb3561ce9af4cfa21161"), std::string::npos);
}

}  // namespace qel::test

namespace qel::test {
namespace {

const std::string kShare = "/ServerAssets/NewsAndUpdates2/";
const std::string kBoundary = "----QelUploadBoundary";

// An upload's whole request: the account, the FileUID and the document.
std::string UploadRequest(const std::string& user, const std::string& uid, const std::string& fileName,
                          const std::string& bytes) {
    std::string body = MultipartBody({{"u", user}, {"x", "pw"}, {"FileUID", uid}}, kBoundary);
    body.resize(body.size() - (kBoundary.size() + 6));  // the closing boundary goes after the file
    body += "--" + kBoundary + "\r\nContent-Disposition: form-data; name=\"File\"; filename=\"" + fileName +
            "\"\r\nContent-Type: application/octet-stream\r\n\r\n" + bytes + "\r\n--" + kBoundary + "--\r\n";
    return "POST " + kShare + "UploadSMUFile.php HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n"
           "Content-Type: multipart/form-data; boundary=" + kBoundary + "\r\nContent-Length: " +
           std::to_string(body.size()) + "\r\n\r\n" + body;
}

std::string Send(const StandInWebServer& server, const std::string& request, size_t cutAt = std::string::npos) {
    RawHttp http(server.Port());
    http.Send(request.substr(0, cutAt));
    if (cutAt != std::string::npos) http.Shutdown();
    http.ReadUntil("", 20000);
    return http.Received();
}

// A map or scenario as the editor frames it: magic, version, program version,
// integrity text and header, padded to size bytes with what a map holds after.
std::string WorldBytes(CHeaderInformationWithMap& header, size_t size = 0) {
    const bool scenario = header.GetKind() == kHeaderKindScenario;
    CByteStream stream;
    stream.WriteInt32(scenario ? kScenarioFileMagic : kMapFileMagic);
    stream.WriteInt32(scenario ? kMaxScenarioFileVersion : kMaxMapFileVersion);
    stream.WriteAnsiString(L"1.0.1");
    stream.WriteStringA(CBCString::GetFixedChecksumText(std::string()));
    header.Write(stream);
    std::string bytes(reinterpret_cast<const char*>(stream.GetData()), static_cast<size_t>(stream.GetLength()));
    if (bytes.size() < size) bytes.resize(size, 'A');
    return bytes;
}

std::string MapBytes(int players, size_t size = 0) {
    CHeaderInformationForMap header;
    header.m_strTitle = L"Isle";
    header.m_iPlayers = players;
    header.m_iWidth = 80;
    header.m_iHeight = 60;
    return WorldBytes(header, size);
}

// The author's rows as the share page lists them.
std::string Listing(const StandInWebServer& server, const std::string& author) {
    return Post(server, kShare + "GetData_SMUItems.php", {{"Author", author}, {"ReturnAllFiles", "1"}});
}

}  // namespace

// A body cut short stores nothing and changes no row; a FileUID, once one
// author's, is never taken for another's document.
TEST(WebServerGuard, CutUploadsStoreNothingAndAFileUIDStaysWithItsAuthor) {
    TempDir dir;
    const std::string folder = qel::WideToUtf8(dir.Path());
    const std::string accounts = folder + "/accounts", docs = folder + "/docs", log = folder + "/requests.log";
    std::ofstream(accounts) << "ann:pw\nbob:pw\n";
    ASSERT_EQ(mkdir(docs.c_str(), 0700), 0);
    StandInWebServer server({"--account-file", accounts, "--documents", docs, "--request-log", log});
    ASSERT_TRUE(server.IsRunning());

    const std::string whole = MapBytes(2, 300000);
    ASSERT_NE(Send(server, UploadRequest("ann", "U1", "Isle.ann.1.map", whole)).find(kSuccess), std::string::npos);
    const std::string before = Listing(server, "ann");
    ASSERT_NE(before.find("DownloadSize = 300000"), std::string::npos);

    // The new version, cut after a third of its bytes.
    const std::string request = UploadRequest("ann", "U1", "Isle.ann.1.map", MapBytes(3, 300000));
    Send(server, request, request.size() / 3);
    EXPECT_EQ(Listing(server, "ann"), before);  // the cut upload was heard, and changed nothing
    EXPECT_EQ(ReadFile(docs + "/Isle.ann.1.map"), whole);
    EXPECT_NE(ReadFile(log).find("UploadSMUFile.php"), std::string::npos);

    // Bob's bytes under Ann's FileUID.
    EXPECT_NE(Send(server, UploadRequest("bob", "U1", "Fake.bob.1.map", "evil")).find("<Result>NotOwner</Result>"),
              std::string::npos);
    EXPECT_EQ(Listing(server, "bob").find("SMUItem"), std::string::npos);
    const RawReply served = Exchange(server.Port(), "POST", kShare + "DownloadSMUFile.php", {{"FileUID", "U1"}});
    EXPECT_EQ(served.body, whole);
    // The log holds no account password.
    EXPECT_EQ(ReadFile(log).find("x=pw"), std::string::npos);
}

// An upload is listed with what its own header tells: players, size, wrap,
// description (in 8 bits, references for the rest) and the preview as a
// thumbnail. A file whose frame or header does not read is refused whole.
TEST(WebServerGuard, AnUploadIsListedWithItsHeadersDetailsAndAFileWithoutOneIsRefused) {
    TempDir dir;
    const std::string folder = qel::WideToUtf8(dir.Path());
    const std::string accounts = folder + "/accounts", docs = folder + "/docs";
    std::ofstream(accounts) << "ann:pw\n";
    ASSERT_EQ(mkdir(docs.c_str(), 0700), 0);
    StandInWebServer server({"--account-file", accounts, "--documents", docs});
    ASSERT_TRUE(server.IsRunning());

    CHeaderInformationForScenario scenario;
    scenario.m_strTitle = L"Siege";
    scenario.m_iPlayers = 3;
    scenario.m_iWidth = 120;
    scenario.m_iHeight = 90;
    scenario.m_bWrapLeftRight = true;
    scenario.m_strDescription = L"Walls & \u00e9gouts";
    scenario.m_strNations = L"Red, Blue";
    scenario.SetRulesSet(L"Modern.ann.1.unitset", L"R1");
    std::string cells(30 * 20, '1');
    cells.replace(0, 45, 45, '2');
    cells[100] = '8';
    scenario.SetMapPreview(30, 20, cells);
    ASSERT_NE(Send(server, UploadRequest("ann", "U2", "Siege.ann.1.scen", WorldBytes(scenario))).find(kSuccess),
              std::string::npos);
    const std::string listing = Listing(server, "ann");
    for (const char* field : {"NumberOfPlayers = 3", "MapWidth = 120", "MapHeight = 90", "WrapRight = 1",
                              "WrapBottom = 0", "Description = Walls &#0038; &#0233;gouts", "ScenarioNations = Red, Blue",
                              "ScenarioUnitsetFileId = Modern.ann.1.unitset", "ScenarioUnitsetUniqueId = R1"})
        EXPECT_NE(listing.find(field), std::string::npos) << field;
    const size_t at = listing.find("Thumbnail = ");
    ASSERT_NE(at, std::string::npos);
    const std::string thumbnail = listing.substr(at + 12, listing.find('\n', at) - at - 12);
    EXPECT_LT(thumbnail.size(), cells.size() / 4);  // runs are folded
    int width = 0, height = 0;
    EXPECT_EQ(CBCString::DecodeMapPreview(thumbnail, width, height), cells);
    EXPECT_EQ(width, 30);
    EXPECT_EQ(height, 20);

    const std::string good = MapBytes(2);
    const struct {
        const char* why;
        std::string name, bytes;
    } refused[] = {
        {"not a map", "Junk.ann.1.map", std::string(5000, 'A')},
        {"header cut short", "Cut.ann.1.map", good.substr(0, good.size() - 10)},
        {"a scenario named as a map", "Odd.ann.1.map", WorldBytes(scenario)},
        {"players out of bounds", "Many.ann.1.map", MapBytes(5000)},
        {"empty", "Empty.ann.1.map", std::string()},
    };
    for (const auto& c : refused) {
        EXPECT_NE(Send(server, UploadRequest("ann", "", c.name, c.bytes)).find("<Result>BadFile</Result>"),
                  std::string::npos)
            << c.why;
        std::ifstream stored(docs + "/" + c.name);
        EXPECT_FALSE(stored.good()) << c.why;
    }
    EXPECT_EQ(Listing(server, "ann"), listing);
}

// A connection whose request head does not come in time is closed, however
// it trickles; one address holds only its share of connections; others are
// still served.
TEST(WebServerGuard, SlowHeadsAreCutAndOneAddressHoldsOnlyItsShare) {
    StandInWebServer server({"--diagnostics", "--head-deadline-ms", "600", "--max-connections-per-address", "4"});
    ASSERT_TRUE(server.IsRunning());
    RawHttp trickle(server.Port());
    ASSERT_TRUE(trickle.Send("GET /ServerAssets/Diagnostics/Echo.php HTTP/1.1\r\n"));
    bool cut = false;
    for (int i = 0; i < 100 && !cut; ++i) {
        cut = !trickle.Send("X-Slow: " + std::to_string(i) + "\r\n") || trickle.ReadUntil("", 100);
    }
    EXPECT_TRUE(cut);

    std::vector<std::unique_ptr<RawHttp>> silent;
    for (int i = 0; i < 4; ++i) silent.push_back(std::make_unique<RawHttp>(server.Port()));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));  // the four are taken in
    RawHttp fifth(server.Port());
    EXPECT_TRUE(fifth.ReadUntil("", 5000));  // closed at once, nothing served
    EXPECT_TRUE(fifth.Received().empty());
    // Another address is served meanwhile, and the silent ones go at their deadline.
    EXPECT_EQ(Exchange(server.Port(), "GET", "/ServerAssets/Diagnostics/Echo.php", {{"a", "b"}}, "127.0.0.2").status,
              200);
    for (auto& s : silent) EXPECT_TRUE(s->ReadUntil("", 10000));
    EXPECT_EQ(Exchange(server.Port(), "GET", "/ServerAssets/Diagnostics/Echo.php", {{"a", "b"}}).status, 200);
}

// New play-by-email games: a few an hour from one address, a bound in all,
// and games that never saw an event make room again. Seat passwords never
// reach the request log.
TEST(WebServerGuard, NewGamesAreLimitedAndUnplayedOnesExpire) {
    TempDir dir;
    const std::string log = qel::WideToUtf8(dir.Path()) + "/requests.log";
    StandInWebServer server({"--max-new-games-per-hour", "2", "--max-games", "3", "--new-game-expiry", "1",
                             "--request-log", log});
    ASSERT_TRUE(server.IsRunning());
    auto create = [&](const std::string& name, const std::string& from) {
        return Post(server, kPbem + "AddNewGame.php",
                    {{"GameName", name}, {"Player0Password", "hostpw"}, {"Player1Password", "1234"}}, from);
    };
    EXPECT_EQ(create("G1", ""), kSuccess);
    EXPECT_EQ(create("G2", ""), kSuccess);
    EXPECT_EQ(create("G3", ""), "<Result>TooManyNewGames</Result>");
    EXPECT_EQ(create("G3", "127.0.0.2"), kSuccess);
    // G1 gets an event: it is played and stays.
    EXPECT_EQ(Post(server, kPbem + "AddGameEvent3.php",
                   {{"Password", "hostpw"}, {"GameName", "G1"}, {"FromServer", "1"}, {"FromPlayer", "0"},
                    {"ToServer", "0"}, {"ToPlayer", "1"}, {"EventType", "Message"}, {"EventData", "x"}}),
              kSuccess);
    EXPECT_EQ(create("G4", "127.0.0.3"), "<Result>TooManyGames</Result>");
    std::this_thread::sleep_for(std::chrono::milliseconds(2200));  // G2 and G3 outlive the expiry
    EXPECT_EQ(create("G4", "127.0.0.3"), kSuccess);
    EXPECT_EQ(create("G5", "127.0.0.3"), kSuccess);
    EXPECT_EQ(create("G2", "127.0.0.4"), "<Result>TooManyGames</Result>");
    EXPECT_EQ(CountEvents(Post(server, kPbem + "CheckForNewGameEventsToDownload.php",
                               {{"G1", "G1"}, {"P1", "1"}, {"Pw1", "1234"}, {"HEventId1", "0"}})),
              1);
    // Passwords in forms and in query strings are masked in the log.
    Post(server, kPbem + "JoinNewGame.php",
         {{"Version", ""}, {"PlayerKey", "G4-P01"}, {"Password", "1234"}, {"NewPassword", "newsecret"}});
    Get(server, kPbem + "CheckForNewGameEventsToDownload.php", {{"G1", "G1"}, {"P1", "1"}, {"Pw1", "1234"}});
    const std::string logged = ReadFile(log);
    EXPECT_EQ(logged.find("hostpw"), std::string::npos);
    EXPECT_EQ(logged.find("1234"), std::string::npos);
    EXPECT_EQ(logged.find("newsecret"), std::string::npos);
    EXPECT_NE(logged.find("JoinNewGame.php"), std::string::npos);
}

// Streams that fall behind are cut when all queued bytes together pass their
// cap, even while each is below its own: the one furthest behind goes first.
TEST(WebServerGuard, AllQueuedLobbyBytesTogetherAreCapped) {
    StandInWebServer server({"--max-total-queued-bytes", "1200"});
    ASSERT_TRUE(server.IsRunning());
    ASSERT_NE(Post(server, kChat + "UserLogin.php", {{"LoginType", "1"}, {"Username", "lagging"}}).find(kSuccess),
              std::string::npos);
    Watcher talker(server, "talker");
    ASSERT_FALSE(talker.secret.empty());
    for (int i = 0; i < 60; ++i)
        Post(server, kChat + "AddMessage.php", {{"UserId", talker.secret}, {"Message", "line " + std::to_string(i)}});
    EXPECT_TRUE(talker.Saw("\tTimeout\tlagging\t", 20000));
    EXPECT_TRUE(talker.Saw("line 59"));
}

}  // namespace qel::test
