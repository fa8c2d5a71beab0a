// The play-by-email new-game upload: what turn 1 hands over for each such
// player, the file's form, and the posts at the web-server stand-in,
// including a refused post that is reported and delivered later.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "ServerTestKit.h"

#include "core/HeaderInformationForGame.h"
#include "core/StringHelpersA.h"
#include "net/BCCurl.h"
#include "net/PBEMGameHost.h"
#include "objects/GameEventKinds.h"
#include "server/NationalGameEvent.h"
#include "server/PBEMUpload.h"

#ifdef QEL_WEBSERVER
#include "net/PBEMGameState.h"
#include "net/StandInWebServer.h"
#include "platform/File.h"
#include "platform/Paths.h"
#include "support/TestSupport.h"
#endif

namespace qel::servertest {
namespace {

class PBEMUpload : public ::testing::Test {
protected:
    PBEMUpload() : game({enumLocalPlayer, enumPBEMPlayer, enumPBEMPlayer, enumPBEMPlayer}) {
        RegisterGameEventKinds();
        RegisterNationalGameEvents();
        RegisterServerToPlayerUpdateRecord();
        game.m_Host.m_bBuildUpdates = true;
        // This text comes out as the upload's m_strGameName, so the web tests must create and
        // download the game as "Upload Test" too.
        game.m_Settings.m_strAuxText = L"Upload Test";
        // "<" in a name puts a 0x3C into every file.
        game.m_Settings.FindPlayer(2)->m_strName = L"Anna <2>";
    }
    ServerGame game;
};

TEST_F(PBEMUpload, TurnOneHandsOverOneFilePerMailPlayerInItsForm) {
    game.World().SendWorldUpdatesToPlayers(enumTurnUpdate);
    ASSERT_EQ(game.m_Host.m_Uploads.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        const CPBEMNewGameUpload& upload = game.m_Host.m_Uploads[i];
        // Seat 1 is the local player, so upload index 0 belongs to player 2 and index 2 to player
        // 4.
        const int player = static_cast<int>(i) + 2;
        SCOPED_TRACE(player);
        EXPECT_EQ(upload.m_iPlayer, player);
        EXPECT_EQ(upload.m_strGameName, "Upload Test");

        CByteStream file;
        file.WriteRaw(upload.m_strFile.data(), static_cast<int>(upload.m_strFile.size()));
        // Writing leaves the position at the end, so the stream is rewound before it is parsed.
        file.SetPosition(0);
        EXPECT_EQ(file.GetInt32(), 0x43697E74);
        EXPECT_EQ(file.GetInt32(), 1);
        (void)file.GetStringA();
        CHeaderInformationForGame header;
        ASSERT_TRUE(header.Read(file));
        EXPECT_EQ(header.m_iLocalPlayerNumber, player);
        // The fixture renamed player 2, so only players 3 and 4 still carry the default "Player 3"
        // and "Player 4".
        if (player != 2) {
            EXPECT_EQ(header.GetLocalPlayerName(), FormatString(L"Player %d", player));
        }
        CWorldBuildDesc settings;
        ASSERT_TRUE(settings.Deserialize(file));
        EXPECT_EQ(settings.m_iPlayerCount, 4);
        EXPECT_EQ(file.GetInt32(), player);
        CServerToPlayerUpdate update;
        ASSERT_TRUE(update.Read(file));
        EXPECT_EQ(update.m_iPlayer, player);
        // Nothing may be left over: this shows that the readers above, in this order, account for
        // the whole file.
        EXPECT_EQ(file.GetRemaining(), 0);
        // The escaping test relies on a '<' being in the raw file.
        EXPECT_NE(upload.m_strFile.find('<'), std::string::npos);
    }
    // Later turns and other updates upload nothing: they go by mail, as to anybody.
    game.m_Host.m_Uploads.clear();
    // Both lists are emptied so that the counts below cover only the two sends that follow.
    game.m_Host.m_SentUpdates.clear();
    // The turn is still 1 here, so the kind of update alone must prevent an upload; the send after
    // it has the right kind but turn 2.
    game.World().SendWorldUpdatesToPlayers(enumTradeAgreementUpdate);
    game.World().m_Calendar.m_iCurrentTurn = 2;
    game.World().SendWorldUpdatesToPlayers(enumTurnUpdate);
    EXPECT_TRUE(game.m_Host.m_Uploads.empty());
    int toMailPlayers = 0;
    for (const auto& sent : game.m_Host.m_SentUpdates)
        for (int player = 2; player <= 4; ++player)
            toMailPlayers += sent.first == game.m_Settings.FindPlayer(player)->m_iMessageTargetId;
    // Two updates to each of players 2, 3 and 4 give 2 * 3 = 6; mail to the local player matches
    // none of the three target ids.
    EXPECT_EQ(toMailPlayers, 6) << "both updates to each of the three";
}

#ifdef QEL_WEBSERVER

// Points the web clients at an address for one test.
class WebAddress {
public:
    // Changes only the base address in a copy of the current settings; the destructor puts the
    // saved ones back, also when an ASSERT leaves the test early.
    explicit WebAddress(const std::string& base) : m_Saved(GetWebServerSettings()) {
        CWebServerSettings settings = m_Saved;
        settings.m_strBaseAddress = base;
        SetWebServerSettings(settings);
    }
    ~WebAddress() { SetWebServerSettings(m_Saved); }

private:
    CWebServerSettings m_Saved;
};

// Returns the reply text whatever came of the request, so callers tell a refusal by the missing
// game name. The default password is the one CreateGame gives seats 2 to 4.
std::string Download(const StandInWebServer& web, int eventId, int player, const std::string& password = "seatpw") {
    CBCCurl request;
    request.SetURL(web.Url("/ServerAssets/PBEM/DownloadSingleEvent.php"));
    request.AddFormField("EventId", std::to_string(eventId));
    request.AddFormField("GameName", "Upload Test");
    request.AddFormField("Player", std::to_string(player));
    request.AddFormField("Password", password);
    request.m_iTimeout = 20;
    request.Perform();
    return request.GetResponseString();
}

// The host's own seat, as creating the game leaves it: its tracker holds the
// password the web server asks of the host's uploads.
class HostSeat {
public:
    // The user data folder is switched first, so that the PBEM folder and the tracker land in the
    // temporary directory. The password must match the Player0Password sent by CreateGame.
    HostSeat() {
        SetUserDataFolder(m_dir.Path());
        CreateFolder(GetPBEMFolder());
        CPBEMGameState host;
        host.m_strKey = L"Upload Test-P00";
        host.m_strPassword = L"hostpw";
        host.SaveTracker();
    }
    // This body runs before m_dir is destroyed, so the settings no longer point at the temporary
    // folder when it goes.
    ~HostSeat() { SetUserDataFolder(qel::test::TestUserFolder()); }

private:
    qel::test::TempDir m_dir;
};

// Polls every 50 ms, at most 600 times, so it gives up after about 30 seconds. The condition is
// evaluated once more at the end, so it should stay true once reached.
bool WaitFor(const std::function<bool()>& done) {
    for (int i = 0; i < 600 && !done(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    return done();
}

// The host creates the game with a password for each invited seat.
void CreateGame(const StandInWebServer& web) {
    CBCCurl request;
    request.SetURL(web.Url("/ServerAssets/PBEM/AddNewGame.php"));
    request.AddFormField("GameName", "Upload Test");
    request.AddFormField("Player0Password", "hostpw");
    for (int seat = 2; seat <= 4; ++seat) request.AddFormField("Player" + std::to_string(seat) + "Password", "seatpw");
    request.Perform();
    EXPECT_EQ(request.GetResponseString(), "<Result>Success</Result>");
}

TEST_F(PBEMUpload, StandInKeepsEachPlayersGameWithTheBytesEscaped) {
    HostSeat hostSeat;
    StandInWebServer web;
    ASSERT_TRUE(web.IsRunning());
    CreateGame(web);
    WebAddress address(web.Url(""));
    game.World().SendWorldUpdatesToPlayers(enumTurnUpdate);
    ASSERT_EQ(game.m_Host.m_Uploads.size(), 3u);

    CPBEMNewGameUploader uploader;
    // Atomic because the handler may run on another thread than the test's.
    std::atomic<int> delivered{0};
    // Set before the first Queue so that no report is missed.
    uploader.SetReportHandler([&](const CPBEMNewGameUpload&, bool ok) { delivered += ok ? 1 : 0; });
    for (const CPBEMNewGameUpload& upload : game.m_Host.m_Uploads) uploader.Queue(upload);
    ASSERT_TRUE(uploader.WaitUntilIdle(30000));
    EXPECT_EQ(delivered, 3);

    for (int id = 1; id <= 3; ++id) {
        const CPBEMNewGameUpload& upload = game.m_Host.m_Uploads[static_cast<size_t>(id - 1)];
        // Only the seat the file is for, with its password, gets it.
        EXPECT_EQ(Download(web, id, upload.m_iPlayer, "wrong").find("Upload Test"), std::string::npos);
        // The password is right but the seat is not: player 3 asks for event 1, and player 2 for
        // events 2 and 3.
        EXPECT_EQ(Download(web, id, upload.m_iPlayer == 2 ? 3 : 2).find("Upload Test"), std::string::npos);
        const std::string reply = Download(web, id, upload.m_iPlayer);
        EXPECT_NE(reply.find("Upload Test-P0" + std::to_string(upload.m_iPlayer)), std::string::npos);
        // The reply is itself tagged text, so the file must come back in escaped form, with each
        // '<' replaced by the pair "\x1e=".
        const std::string escaped = EscapeTagText(upload.m_strFile);
        EXPECT_NE(reply.find(escaped), std::string::npos);
        EXPECT_EQ(escaped.find('<'), std::string::npos);
        EXPECT_NE(escaped.find("\x1e="), std::string::npos);
    }
}

TEST_F(PBEMUpload, FailedPostIsReportedKeptAndDeliveredLater) {
    HostSeat hostSeat;
    StandInWebServer web;
    ASSERT_TRUE(web.IsRunning());
    CreateGame(web);
    game.World().SendWorldUpdatesToPlayers(enumTurnUpdate);
    CPBEMNewGameUpload refused = game.m_Host.m_Uploads[0];
    refused.m_strGameName = "no/such<game>";  // the web server refuses the name

    std::atomic<int> failures{0};
    std::atomic<int> deliveries{0};
    CPBEMNewGameUploader uploader(3600);
    uploader.SetReportHandler([&](const CPBEMNewGameUpload&, bool ok) { ++(ok ? deliveries : failures); });
    {
        // Nothing listens here, then the stand-in refuses: two reported failures.
        WebAddress nowhere("http://127.0.0.1:1");
        uploader.Queue(game.m_Host.m_Uploads[1]);
        // Waiting inside the block makes sure the post is tried while the dead address is still
        // set.
        ASSERT_TRUE(WaitFor([&] { return failures == 1; }));
    }
    WebAddress address(web.Url(""));
    uploader.Queue(refused);
    // Queuing the refused upload also gives the kept one another try: it is delivered without
    // RetryNow, while failures goes from 1 to 2.
    ASSERT_TRUE(WaitFor([&] { return deliveries == 1 && failures == 2; }));
    EXPECT_EQ(uploader.GetPendingCount(), 1);  // the refused one waits for its retry
    uploader.RetryNow();
    ASSERT_TRUE(WaitFor([&] { return failures == 3; }));
    // A further refusal does not drop the upload; it stays pending.
    EXPECT_EQ(uploader.GetPendingCount(), 1);
    // Player 3's file is event 1 because the refused upload, though first in the host's list,
    // never got an event id.
    EXPECT_NE(Download(web, 1, 3).find("Upload Test-P03"), std::string::npos);
}

#endif

}  // namespace
}  // namespace qel::servertest
