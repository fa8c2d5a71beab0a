// "Find Games": reading the stand-in's list of announced games, the sections
// and rows it shows, and Connect handing the chosen host to the lobby panel.
#include <chrono>
#include <optional>
#include <thread>

#include "net/QelInternetServer.h"
#include "tests/ui/lobby/LobbyDialogTestKit.h"
#include "ui/lobby/FindGamesDialog.h"

namespace qel::gui::test {
namespace {

// Checks the search for games at two levels. Literal replies go through the parser first, then a
// started server, signed-in lobbies and the dialog are run together and the text of the rows is
// compared. Both levels use this lookup for saved games, which answers player 4 for id-7 and
// nothing for another id. Connect is observed through a joiner that notes the call and joins
// nothing. The server has to be started before a lobby signs in or the dialog opens, and a game
// shows only in a list fetched after it was announced.
std::optional<int> OnlyId7(const CString& id) { return id == L"id-7" ? std::optional<int>(4) : std::nullopt; }

TEST(FindGamesReply, RecordsBecomeGamesByStateAndSavedGame) {
    // The tab-separated fields are host name, host's user id, description, saved game's id, file
    // name prefix, GUID, address and state. State 0 is kept without a save; 1 and 2 are kept only
    // if the lookup knows the id, so Cid with id-7 stays and Dan with id-8 goes. The lookup's
    // player 4 is taken over for state 2, while state 1 leaves it at 0. State 3 and the
    // non-numeric x are dropped.
    const struct {
        const char* name;
        std::string reply;
        std::vector<std::string> hosts;  // "host/state/player"
    } cases[] = {
        {"one looking for players", "<Version>3</Version><d>Game = Ann\t5\tWar\tid-1\tWar\tg\t1.2.3.4\t0</d>",
         {"Ann/0/0"}},
        {"fields are trimmed", "<d>Game =  Ann \t 5 \t War \t id-1 \t War \t g \t 1.2.3.4 \t 0 </d>", {"Ann/0/0"}},
        {"in progress needs the matching save", "<d>Game = Cid\t6\tOld\tid-7\tOld\tg\tip\t2</d>"
                                                "<d>Game = Dan\t7\tNone\tid-8\tNone\tg\tip\t2</d>",
         {"Cid/2/4"}},
        {"being loaded needs it too", "<d>Game = Cid\t6\tOld\tid-7\tOld\tg\tip\t1</d>"
                                      "<d>Game = Dan\t7\tNone\tid-8\tNone\tg\tip\t1</d>",
         {"Cid/1/0"}},
        {"other records and states are dropped", "<d>Version = 1</d><d>Game = Eve\t8\tX\tid-1\tX\tg\tip\t3</d>"
                                                 "<d>Game = Fay\t9\tX\tid-1\tX\tg\tip\tx</d>",
         {}},
        {"an unclosed record ends the list", "<d>Game = Ann\t5\tA\tid\tA\tg\tip\t0</d><d>Game = Bob\t6\tB\tid\tB\tg\tip\t0",
         {"Ann/0/0"}},
        {"nothing", "", {}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> hosts;
        for (const auto& g : ParseInternetGames(c.reply, OnlyId7))
            hosts.push_back(qel::WideToUtf8(g->m_strHostName) + "/" + std::to_string(g->m_iState) + "/" +
                            std::to_string(g->m_iPlayerNumber));
        EXPECT_EQ(hosts, c.hosts) << c.name;
    }
    // Description and prefix differ here, unlike in the table above, so a mix-up of the two fields
    // would show.
    const auto games = ParseInternetGames("<d>Game =  Ann \t 5 \t War \t id-1 \t Pre \t g1 \t 1.2.3.4 \t 0 </d>", OnlyId7);
    ASSERT_EQ(games.size(), 1u);
    EXPECT_EQ(games[0]->m_iHostUserId, 5);
    EXPECT_EQ(games[0]->m_strDescription, CString(L"War"));
    EXPECT_EQ(games[0]->m_strFilenamePrefix, CString(L"Pre"));
    EXPECT_EQ(games[0]->m_strRakNetGUID, CString(L"g1"));
    EXPECT_EQ(games[0]->m_strIPAddress, CString(L"1.2.3.4"));
}

// Writes each call as one line of text, the verb first and the arguments in a fixed order. The
// tests match the start and single parts of it, because the GUID in the middle is not known
// beforehand.
class RecordingJoiner : public IInternetGameJoiner {
public:
    void JoinGame(int32_t id, const CString& host, const CString& guid, const CString& address) override {
        calls.push_back("Join " + std::to_string(id) + " " + qel::WideToUtf8(host) + " " + qel::WideToUtf8(guid) +
                        " " + qel::WideToUtf8(address));
    }
    void RejoinGame(int32_t id, const CString& host, int player, const CString& guid, const CString& address,
                    const CString& prefix) override {
        calls.push_back("Rejoin " + std::to_string(id) + " " + qel::WideToUtf8(host) + " " + std::to_string(player) +
                        " " + qel::WideToUtf8(guid) + " " + qel::WideToUtf8(address) + " " + qel::WideToUtf8(prefix));
    }
    std::vector<std::string> calls;
};

class FindGamesTest : public LobbyDialogTest {
protected:
    // The lobbies log out while the base fixture's setup still stands.
    void TearDown() override {
        for (auto& l : lobbies) l->UserLogout();
        LobbyDialogTest::TearDown();
    }
    CQelInternetServer& SignIn(const wchar_t* name, int type = 1, const wchar_t* fileId = L"") {
        // Held by pointer, so the reference returned stays valid when a later sign-in makes the
        // vector grow.
        lobbies.push_back(std::make_unique<CQelInternetServer>());
        CString error;
        CQelInternetServer& lobby = *lobbies.back();
        // The description "Old war" and the prefix "OldWar" are fixed here; the tests of running
        // games find them again in the row and in the rejoin call.
        EXPECT_TRUE(lobby.UserLogin(type, name, L"", 1, false, error, L"Old war", fileId, L"OldWar"));
        // Announcing needs the id the stream tells.
        for (int waited = 0; lobby.m_iUserId == 0 && waited < 10000; waited += 10) {
            // The id arrives only by polling. Up to 1000 rounds of 10 ms give it about ten
            // seconds, and the loop ends as soon as the id is no longer 0.
            lobby.PollServerStream();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        EXPECT_NE(lobby.m_iUserId, 0);
        return lobby;
    }
    CFindGamesDialog& Open() {
        dialog = std::make_unique<CFindGamesDialog>();
        // Joiner and lookup are set before the window is created, and so before the first fetch,
        // which needs the lookup to sort out the running games.
        dialog->m_pJoiner = &joiner;
        dialog->m_lookup = OnlyId7;
        EXPECT_TRUE(dialog->CreateModeless(nullptr));
        AdvanceClock(500);  // the list is fetched half a second after opening
        return *dialog;
    }
    std::vector<std::string> Shown() const {
        std::vector<std::string> texts;
        for (const auto& w : dialog->m_Rows) {
            const auto* row = dynamic_cast<const CBCButton*>(w.get());
            CString text = w->WindowText();
            // A button's caption is drawn from its own text list, so that is preferred; other
            // controls, and buttons without such a text, give their window text.
            if (row && !row->Texts().empty()) text = row->Texts().front()->m_strText;
            texts.push_back(qel::WideToUtf8(text));
        }
        return texts;
    }
    // Returns null if no row matches. The id check leaves out controls numbered below the first
    // game row, even if their text is the same.
    CBCButton* Row(const std::string& text) const {
        for (const auto& w : dialog->m_Rows)
            if (auto* row = dynamic_cast<CBCButton*>(w.get()))
                if (!row->Texts().empty() && qel::WideToUtf8(row->Texts().front()->m_strText) == text &&
                    row->GetDlgCtrlID() >= static_cast<int>(CFindGamesDialog::kFirstRow))
                    return row;
        return nullptr;
    }

    std::vector<std::unique_ptr<CQelInternetServer>> lobbies;
    RecordingJoiner joiner;
    std::unique_ptr<CFindGamesDialog> dialog;
};

TEST_F(FindGamesTest, AnAnnouncedGameIsListedAndConnectJoinsIt) {
    StartServer();
    // Opened before any game is announced, so the first fetch finds none and the later row can
    // only come from the refresh.
    CFindGamesDialog& empty = Open();
    EXPECT_EQ(Shown(), (std::vector<std::string>{"Games looking for players:", "( none )"}));
    (void)empty;

    SignIn(L"Ann").AddGame(0, L"War in the east", L"id-1", L"East");
    ClickWindow(&dialog->m_btnRefresh);
    EXPECT_EQ(Shown(), (std::vector<std::string>{"Games looking for players:", "Ann / War in the east"}));
    EXPECT_FALSE(dialog->m_lblLoading.IsWindowVisible());
    Screenshot("find_games_dialog");

    ClickWindow(&dialog->m_btnConnect);  // nothing chosen: nothing
    EXPECT_TRUE(joiner.calls.empty());
    ASSERT_NE(Row("Ann / War in the east"), nullptr);
    ClickWindow(Row("Ann / War in the east"));
    EXPECT_EQ(dialog->m_pSelectedRow, Row("Ann / War in the east"));
    ClickWindow(&dialog->m_btnConnect);
    ASSERT_EQ(joiner.calls.size(), 1u);
    // rfind with position 0 can match only at the start, so this is a test for the prefix. The 1
    // is the id the server gave Ann.
    EXPECT_EQ(joiner.calls[0].rfind("Join 1 Ann ", 0), 0u);
    // The leading blank ties the match to the start of the address argument.
    EXPECT_NE(joiner.calls[0].find(" 127.0.0.1"), std::string::npos);
}

TEST_F(FindGamesTest, AGameInProgressNeedsTheMatchingSaveAndRejoinsWithItsPlayer) {
    StartServer();
    // There is no AddGame call: signing in as type 3 with a saved game's id is enough to be
    // listed.
    SignIn(L"Cid", 3, L"id-7");  // hosting a running game
    SignIn(L"Dan", 3, L"id-8");  // one this player has no save of
    CFindGamesDialog& d = Open();
    // Dan's game is missing because the lookup has nothing for id-8. The section for running games
    // stands first, and it appears only when it has a row, as the test before shows.
    EXPECT_EQ(Shown(), (std::vector<std::string>{"Games in-progress:", "Cid / Old war", "Games looking for players:",
                                                 "( none )"}));
    ASSERT_NE(Row("Cid / Old war"), nullptr);
    ClickWindow(Row("Cid / Old war"));
    ClickWindow(&d.m_btnConnect);
    ASSERT_EQ(joiner.calls.size(), 1u);
    // The 4 is the player number from the lookup, carried from the parsed game to the joiner.
    EXPECT_EQ(joiner.calls[0].rfind("Rejoin 1 Cid 4 ", 0), 0u);
    EXPECT_NE(joiner.calls[0].find(" OldWar"), std::string::npos);
}

TEST_F(FindGamesTest, AStalledServerEndsInTheTimeOutWithNone) {
    // The delay on this page outlasts the 25 seconds allowed below, so waiting for the reply would
    // fail the test.
    StartServer({"--delay-page", "GetGames.php=30000"});
    const auto started = std::chrono::steady_clock::now();
    Open();
    // Measured with the real clock, since AdvanceClock moves only the test's own. The cast drops
    // fractions, so 24.9 seconds counts as 24.
    EXPECT_LT(std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - started).count(), 25);
    EXPECT_EQ(Shown(), (std::vector<std::string>{"Games looking for players:", "( none )"}));
}

}  // namespace
}  // namespace qel::gui::test
