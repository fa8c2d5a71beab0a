// "New Game (Join)" against the web-server stand-in: what the join sends,
// the saved game and tracker it leaves, the update box, and replies that
// must leave nothing written or lost.
#include <sys/stat.h>

#include <filesystem>

#include "core/StringHelpersA.h"
#include "core/Version.h"
#include "core/VersionNumber.h"
#include "net/BCCurl.h"
#include "net/PBEMGameState.h"
#include "platform/gui/Edit.h"
#include "tests/ui/lobby/LobbyDialogTestKit.h"
#include "ui/lobby/JoinPBEMGameDialog.h"

namespace qel::gui::test {
namespace {

// A saved game with every byte the escaped form must carry.
const std::string kGameBytes = std::string("QELGAME\0<x>\x1E\x1F end", 18);

// Runs the join dialog against a web server started by the fixture and checks what each join
// leaves behind: request log, saved game, tracker file and warning boxes. A test starts the
// server, seeds a game through the server's own pages, queues an ExpectBox for each box it
// foresees, then lets Join type the key and press OK. SeedGame needs the running server and must
// come before the join, because it ends by clearing the log. Join goes on with the open dialog
// until m_dialog is reset, so a test that wants a fresh one resets it first.
class JoinPBEMTest : public LobbyDialogTest {
protected:
    // Sends a form straight to a PBEM page, bypassing the dialog. SeedGame uses it to play the
    // host, and tests use it afterwards to ask the server which password it now accepts. It
    // dereferences m_server, so StartServer must have run.
    std::string Post(const std::string& page, const std::vector<std::pair<std::string, std::string>>& fields) {
        CBCCurl request;
        request.SetURL(m_server->Url("/ServerAssets/PBEM/" + page));
        for (const auto& [name, value] : fields) request.AddFormField(name, value);
        request.SetTimeouts(10);
        request.Perform();
        return request.GetResponseString();
    }
    // The host's game "TheGame-Feb2" with seat 2 handed out as "...-P02:3238";
    // with upload, the seat's new-game file is on the server.
    void SeedGame(bool upload) {
        // A failed ASSERT leaves only this helper, not the test that called it, so a bad seed
        // shows up first here and then again in the test's later checks.
        ASSERT_NE(Post("AddNewGame.php", {{"GameName", "TheGame-Feb2"},
                                          {"Player0Password", "hostpw"},
                                          {"Player2Password", "3238"},
                                          {"Player2Flag", "Sweden"},
                                          {"Player2Encryption", "enc2"}})
                      .find("Success"),
                  std::string::npos);
        // Without the upload the seat exists and can be joined, but the server has no game file to
        // hand out for it.
        if (upload) {
            ASSERT_NE(Post("UploadNewGame.php", {{"GameName", "TheGame-Feb2"},
                                                 {"Password", "hostpw"},
                                                 {"ToPlayer", "2"},
                                                 {"EventData", EscapeTagText(kGameBytes)}})
                          .find("Success"),
                      std::string::npos);
        }
        // The seeding requests were logged too. Dropping the file now means that a check such as
        // "exactly one GetNewGame.php line" counts the dialog's requests alone.
        std::filesystem::remove(m_log);
    }
    // Modeless, so control returns to the test. Assigning m_dialog destroys an earlier dialog, and
    // references to that one end with it. EXPECT is used because ASSERT cannot stand in a function
    // that returns a value.
    CJoinPBEMGameDialog& Open() {
        m_dialog = std::make_unique<CJoinPBEMGameDialog>();
        EXPECT_TRUE(m_dialog->CreateModeless(nullptr));
        Pump();
        return *m_dialog;
    }
    // Types the key and presses OK; true when the dialog ended.
    bool Join(const wchar_t* key) {
        // Boxes raised by OnOK open inside this call, so their ExpectBox scripts must be queued
        // beforehand. A dialog that is still visible afterwards counts as not ended.
        CJoinPBEMGameDialog& d = m_dialog ? *m_dialog : Open();
        d.m_editKey->SetWindowText(key);
        d.OnOK();
        Pump();
        return !d.IsWindowVisible();
    }
    // The file is named after the player key without its password part: "TheGame-Feb2-P02:3238"
    // gives "TheGame-Feb2-P02.game".
    CString SavedGame() const { return m_dir.File(L"SavedGames") + L"/TheGame-Feb2-P02.game"; }
    static CString TrackerPath() { return CPBEMGameState::GetTrackerPath(L"TheGame-Feb2-P02"); }

    std::unique_ptr<CJoinPBEMGameDialog> m_dialog;
};

// The full successful path: the join swaps the invitation password 3238 for a generated one, the
// tracker stores it, and the download is then made with it.
TEST_F(JoinPBEMTest, TheHelpTextsKeyJoinsDownloadsAndTracksTheSeat) {
    StartServer();
    SeedGame(true);
    CJoinPBEMGameDialog& d = Open();
    Screenshot("join_pbem_game");
    ExpectBox();  // "added to the Qel Messenger"
    ASSERT_TRUE(Join(L"TheGame-Feb2-P02:3238"));
    EXPECT_EQ(d.m_strJoinedKey, CString(L"TheGame-Feb2-P02"));
    ASSERT_EQ(TakeBoxes(), std::vector<std::string>{"Downloading Game Data\nThis Game has been added to the Qel "
                                                    "Messenger."});

    // The bytes went up through EscapeTagText, so equality here shows that the NUL, the angle
    // brackets and the control bytes all survive escaping, transfer and unescaping.
    EXPECT_EQ(qel::test::ReadAll(SavedGame()), kGameBytes);

    // A new list reads the tracker back from the folder, so these checks cover what was written to
    // disk and not what the dialog holds in memory.
    CPBEMGameStateList trackers;
    trackers.LoadGame(L"TheGame-Feb2-P02");
    const CPBEMGameState* tracker = trackers.FindGame(L"TheGame-Feb2-P02");
    ASSERT_NE(tracker, nullptr);
    const CString password = tracker->m_strPassword;
    EXPECT_EQ(password.GetLength(), 8);
    for (int i = 0; i < password.GetLength(); ++i) EXPECT_TRUE(password[i] >= L'0' && password[i] <= L'9');
    EXPECT_EQ(tracker->m_strFlagName, CString(L"Sweden"));
    EXPECT_GT(tracker->m_iHighestEventId, 0);  // the uploaded game's event
    // The tracker holds the seat's password, so only its owner may read or write it. The mask 0777
    // strips the file-type bits and leaves the permissions to compare with 0600.
    struct stat info {};
    ASSERT_EQ(stat(qel::NativePath(TrackerPath()).c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    // Both lists are taken before the Post calls below, which add GetNewGame.php lines of their
    // own.
    const std::vector<std::string> join = LogLinesOf("JoinNewGame.php"), get = LogLinesOf("GetNewGame.php");
    ASSERT_EQ(join.size(), 1u);
    ASSERT_EQ(get.size(), 1u);
    const std::string sent = qel::WideToUtf8(password);
    // The player key is sent without its password; the old and new passwords travel as separate
    // fields.
    EXPECT_EQ(join[0], "POST\t/ServerAssets/PBEM/JoinNewGame.php\tVersion=" +
                           qel::WideToUtf8(CVersionNumber(kVersionMajor, kVersionMinor, kVersionBuild).ToCompactString()) +
                           "\tPlayerKey=TheGame-Feb2-P02\tPassword=*\tNewPassword=*");  // the log hides them
    // The download names game and seat separately, and the seat goes as a plain number: "P02"
    // becomes Player=2.
    EXPECT_EQ(get[0], "POST\t/ServerAssets/PBEM/GetNewGame.php\tGameName=TheGame-Feb2\tPlayer=2\tPassword=*");
    EXPECT_FALSE(sent.empty());

    // The server took the new password: the seat's download answers it, not the old one.
    EXPECT_EQ(Post("GetNewGame.php", {{"GameName", "TheGame-Feb2"}, {"Player", "2"}, {"Password", "3238"}}), "");
    // rfind with position 0 matches only at the start, so a result of 0 means the reply begins
    // with "GoodData6 ". Together with the empty reply above, this proves that tracker and server
    // hold the same password.
    EXPECT_EQ(Post("GetNewGame.php", {{"GameName", "TheGame-Feb2"},
                                      {"Player", "2"},
                                      {"Password", qel::WideToUtf8(password)}})
                  .rfind("GoodData6 ", 0),
              0u);
}

TEST_F(JoinPBEMTest, KeysThatCouldNameOtherFilesOrSeatsAreRefusedBeforeAnyRequest) {
    StartServer();
    // In turn: a path that climbs out of the folder, seat 79, seat 0, a slash in the name, no game
    // name, no password, and a Q where the P belongs. Each gets one box and leaves the dialog open
    // for the next key.
    for (const wchar_t* key : {L"../x-P02:1", L"G-P79:1", L"G-P00:1", L"a/b-P02:1", L"-P02:1", L"G-P02:", L"G-Q02:1"}) {
        ExpectBox();
        EXPECT_FALSE(Join(key)) << qel::WideToUtf8(CString(key));
        EXPECT_EQ(TakeBoxes().size(), 1u);
    }
    // A blank, no colon or nothing: quietly nothing.
    for (const wchar_t* key : {L"G-P02 :1", L"G-P02", L""}) EXPECT_FALSE(Join(key));
    // No box was scripted for the three quiet keys, so an empty list confirms that they end
    // without a message.
    EXPECT_TRUE(TakeBoxes().empty());
    // The folder was created empty by SetUp, so anything in it would be a tracker written for a
    // refused key.
    EXPECT_TRUE(std::filesystem::is_empty(qel::NativePath(m_dir.File(L"PBEM"))));
    // The server is started in this test only so that a request that did go out would be logged.
    EXPECT_TRUE(LogLines().empty());  // no request went out
}

TEST_F(JoinPBEMTest, KeyPartsAndVersions) {
    CJoinPBEMGameDialog::SKey key;
    // The game name may itself contain hyphens: of "TheGame-Feb2-P10" only the final "-P10" is cut
    // off as the seat.
    ASSERT_TRUE(CJoinPBEMGameDialog::SplitKey(L"TheGame-Feb2-P10:a:b", key));
    EXPECT_EQ(key.m_strPlayerKey, CString(L"TheGame-Feb2-P10"));
    EXPECT_EQ(key.m_strPassword, CString(L"a:b"));  // everything after the first colon
    EXPECT_EQ(key.m_strGameName, CString(L"TheGame-Feb2"));
    EXPECT_EQ(key.m_nPlayer, 10);

    // The last five digits are the build, the two before them the minor number, and the rest the
    // major: 01|02|00123 shows as 1.02.123 and 12|00|00007 as 12.0.7. Missing leading digits count
    // as zero, so 00123 is 0.0.123. Empty text and text with a dot come back unchanged.
    const struct {
        const char* compact;
        const wchar_t* shown;
    } versions[] = {{"010200123", L"1.02.123"}, {"120000007", L"12.0.7"}, {"00123", L"0.0.123"}, {"", L""}, {"1.2", L"1.2"}};
    for (const auto& v : versions)
        EXPECT_EQ(CJoinPBEMGameDialog::CompactVersionText(v.compact), CString(v.shown)) << v.compact;

    const CString a = CJoinPBEMGameDialog::MakeNewPassword(), b = CJoinPBEMGameDialog::MakeNewPassword();
    EXPECT_EQ(a.GetLength(), 8);
    EXPECT_NE(a, b);  // one in a hundred million to fail
}

TEST_F(JoinPBEMTest, AnOlderProgramIsToldTheRequiredVersionAndNothingIsTracked) {
    // The server refuses programs below this compact version; the box must show the same number in
    // its readable form.
    StartServer({"--min-join-version", "010200123"});
    SeedGame(true);
    CJoinPBEMGameDialog& d = Open();
    ExpectBox();
    EXPECT_TRUE(Join(L"TheGame-Feb2-P02:3238"));
    // The dialog closes here just as after a real join, so the empty joined key is what tells the
    // two endings apart.
    EXPECT_TRUE(d.m_strJoinedKey.IsEmpty());
    EXPECT_EQ(TakeBoxes(), std::vector<std::string>{"The game-host is running version 1.02.123 of the application.\n"
                                                    "You need to update your application before joining the game."});
    EXPECT_FALSE(std::filesystem::exists(qel::NativePath(TrackerPath())));
}

TEST_F(JoinPBEMTest, DownloadRepliesThatAreNotAGameWriteNothing) {
    // Two rows have an empty reply but differ: the first lets the server answer for itself, the
    // second serves an empty file. The others break the header one way each: no blank after the
    // tag, a different tag, a count of 999 with only a few bytes behind it, and no count at all.
    const struct {
        const char* name;
        std::string reply;  // empty: the stand-in's own answer for a seat with nothing uploaded
        const char* box;    // after the notification; null: the dialog ends with OK
    } cases[] = {
        {"no upload yet", "", nullptr},
        {"nothing", std::string(), "No Data"},
        {"nine bytes", "GoodData6", "Bad Data"},
        {"another version", "GoodData7 NewGame 5 3 abc ", "Bad Data"},
        {"count past the end", "GoodData6 NewGame 5 999 abc ", "Bad Data"},
        {"no count", "GoodData6 NewGame", "Bad Data"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> extra;
        const std::string canned = qel::NativePath(m_dir.File(L"reply.bin"));
        // Rows are told apart by name because an empty reply alone cannot say whether a file
        // should be served.
        if (std::string(c.name) != "no upload yet") {
            // The temporary stream closes at the end of this statement, so the file is complete
            // before the server starts.
            std::ofstream(canned, std::ios::binary) << c.reply;
            extra = {"--reply-page", "GetNewGame.php=" + canned};
        }
        StartServer(extra);
        SeedGame(false);
        CJoinPBEMGameDialog& d = Open();
        // The first box is the notice that the game was added, which comes before the download;
        // the second, if foreseen, reports the bad reply.
        ExpectBox();
        if (c.box) ExpectBox();
        const bool ended = Join(L"TheGame-Feb2-P02:3238");
        EXPECT_EQ(ended, c.box == nullptr);
        const std::vector<std::string> boxes = TakeBoxes();
        ASSERT_EQ(boxes.size(), c.box ? 2u : 1u);
        if (c.box) {
            EXPECT_EQ(boxes[1], c.box);
        }
        // A rejected download leaves the joined key empty and the dialog open; a seat with nothing
        // uploaded still counts as joined.
        EXPECT_EQ(d.m_strJoinedKey.IsEmpty(), c.box != nullptr);
        EXPECT_FALSE(std::filesystem::exists(qel::NativePath(SavedGame())));
        // By this point the server has already taken the new password, so the tracker has to
        // survive the failed download or the seat's password would be lost.
        EXPECT_TRUE(std::filesystem::exists(qel::NativePath(TrackerPath())));  // tracked before the download
        // SetUp runs once for the whole loop, so each round clears up after itself. A tracker left
        // behind would let the next round's existence check pass without one being written.
        m_dialog.reset();
        std::filesystem::remove(qel::NativePath(TrackerPath()));
        m_server.reset();
    }
}

TEST_F(JoinPBEMTest, ARetryAfterAFailedDownloadKeepsTrackerAndServerPasswordsEqual) {
    const std::string canned = qel::NativePath(m_dir.File(L"reply.bin"));
    // "GoodData7 " is rejected as bad data, which stops the first try after the join but before a
    // game is saved.
    std::ofstream(canned, std::ios::binary) << "GoodData7 ";
    {
        StartServer({"--reply-page", "GetNewGame.php=" + canned});
        SeedGame(false);
        ExpectBox();
        ExpectBox();
        EXPECT_FALSE(Join(L"TheGame-Feb2-P02:3238"));  // "Bad Data": tracked, not downloaded
        TakeBoxes();
    }
    // The same seat again on a server that has taken the first new password
    // (its invitation is spent, so it must be reissued for the second try).
    const CString first = CPBEMGameStateList().GetPassword(L"TheGame-Feb2", 2);
    ASSERT_EQ(first.GetLength(), 8);
    // Join would go on with the old dialog if it were kept. The new server knows nothing of the
    // first one, so SeedGame hands out the seat with 3238 again.
    m_dialog.reset();
    m_server.reset();
    StartServer();
    SeedGame(true);
    ExpectBox();
    ASSERT_TRUE(Join(L"TheGame-Feb2-P02:3238"));
    TakeBoxes();
    const CString second = CPBEMGameStateList().GetPassword(L"TheGame-Feb2", 2);
    // The second join generates another password and must overwrite the tracker's first one;
    // keeping the old one would lock the player out of the seat.
    EXPECT_NE(second, first);
    EXPECT_EQ(Post("GetNewGame.php",
                   {{"GameName", "TheGame-Feb2"}, {"Player", "2"}, {"Password", qel::WideToUtf8(second)}})
                  .rfind("GoodData6 NewGame ", 0),
              0u);
}

TEST_F(JoinPBEMTest, AStalledServerEndsInTheTimeOutWithTheDialogOpen) {
    StartServer({"--delay-page", "JoinNewGame.php=30000"});
    SeedGame(true);
    // Opened ahead of the clock so that only the join itself is timed.
    Open();
    ExpectBox();
    const auto started = std::chrono::steady_clock::now();
    EXPECT_FALSE(Join(L"TheGame-Feb2-P02:3238"));
    const auto seconds =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - started).count();
    // The count is cut to whole seconds, so this passes for anything under 25 seconds.
    EXPECT_LT(seconds, 25);
    EXPECT_EQ(TakeBoxes(), std::vector<std::string>{"Could not connect to Qel Servers."});
    // Without an answer to the join it is unknown whether the password was taken, and no tracker
    // is written.
    EXPECT_FALSE(std::filesystem::exists(qel::NativePath(TrackerPath())));
}

}  // namespace
}  // namespace qel::gui::test
