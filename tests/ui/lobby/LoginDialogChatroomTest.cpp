// The chat sign-in: the profile's name and rank shown, the rank popup, an
// empty name refused in both modes, the local-network mode storing the
// profile without any server, and the Internet mode against the stand-in:
// accepted, refused with the server's text, and unreachable.
#include "net/QelInternetServer.h"
#include "net/StandInWebServer.h"
#include "platform/ProfileIni.h"
#include "platform/gui/Edit.h"
#include "tests/ui/lobby/LobbyTestSupport.h"
#include "tests/ui/setup/SetupTestSupport.h"
#include "toolkit/MessageDialogs.h"
#include "ui/lobby/LoginDialogChatroom.h"

namespace qel::gui::test {
namespace {

// Drives the chat sign-in dialog in its local-network and Internet modes and checks the outcome in
// the profile file and in the lobby's login state. Open builds the dialog with its mode and lobby,
// Type fills in the name, and then LoginRefused or LoginAccepted presses Login and states which
// ending is expected. A refused dialog stays open, so the same one can be tried again with another
// name. A server is started only by the test that needs one.
class SignInTest : public LobbyTest {
protected:
    void SetUp() override {
        LobbyTest::SetUp();
        // The path is kept so that Read looks in the same file that the dialog is told to use.
        profile = qel::JoinPath(qel::GetUserDataFolder(), L"Profile.ini");
        qel::SetProfileIniPath(profile);
    }
    void TearDown() override {
        // The dialog holds a pointer to lobby, so it goes first; the server follows, and then the
        // settings that led to it.
        dialog.reset();
        server.reset();
        SetWebServerSettings(CWebServerSettings());
        qel::SetProfileIniPath(CString());
        LobbyTest::TearDown();
    }
    CLoginDialog_Chatroom2& Open(int mode) {
        dialog = std::make_unique<CLoginDialog_Chatroom2>();
        // Mode and lobby are filled in before the window is created, so they are already there
        // when the dialog sets itself up.
        dialog->m_nMode = mode;
        dialog->m_pLobby = &lobby;
        EXPECT_TRUE(dialog->CreateModeless(nullptr));
        Pump();
        return *dialog;
    }
    // A missing key reads as empty text, which is how tests see that nothing was stored.
    CString Read(const wchar_t* key) const { return qel::GetPrivateProfileString(L"InternetChatUser", key, L"", profile); }
    // Presses Login expecting a box; the box's text.
    CString LoginRefused() {
        CString shown;
        // The script writes into the local variable shown, so it has to run before this function
        // returns; the check for zero pending scripts below confirms that it did.
        ScriptModal([&](CWnd* wnd) {
            auto* box = dynamic_cast<CWarningDialog*>(wnd);
            // Inside the lambda a failed ASSERT leaves only the lambda, so shown stays empty and
            // the caller's comparison fails as well.
            ASSERT_NE(box, nullptr);
            shown = box->m_strMessage;
            box->EndDialog(IDOK);
        });
        ClickWindow(&dialog->m_btnLogin);
        Pump();
        EXPECT_EQ(PendingScripts(), 0u);
        return shown;
    }
    // Presses Login expecting no box (an unscripted one fails the test).
    void LoginAccepted() {
        // Success is seen by the window being gone; what was stored or logged in is left to the
        // test.
        ClickWindow(&dialog->m_btnLogin);
        Pump();
        EXPECT_FALSE(dialog->IsWindowVisible());
    }
    void Type(const wchar_t* name) { dialog->m_editName->SetWindowText(name); }

    CString profile;
    CQelInternetServer lobby;
    std::unique_ptr<StandInWebServer> server;
    std::unique_ptr<CLoginDialog_Chatroom2> dialog;
};

TEST_F(SignInTest, TheProfileGivesNameAndRank) {
    struct Case {
        const wchar_t* skill;
        const wchar_t* rank;
    };
    // The null row leaves the profile section empty and must give the lowest rank and no name.
    // Text that is not a number falls back to Private as well, just like "0".
    const Case cases[] = {{nullptr, L"Private"}, {L"9", L"General"}, {L"0", L"Private"}, {L"abc", L"Private"},
                          {L"3", L"Captain"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rank);
        // Cleared in each round, or the null row and later ones could read values left by an
        // earlier round or an earlier dialog.
        qel::DeletePrivateProfileSection(L"InternetChatUser", profile);
        if (c.skill) {
            qel::WritePrivateProfileString(L"InternetChatUser", L"LastChatSkill", c.skill, profile);
            qel::WritePrivateProfileString(L"InternetChatUser", L"LastChatName", L"Ann", profile);
        }
        CLoginDialog_Chatroom2& d = Open(CLoginDialog_Chatroom2::kModeLAN);
        CString caption, name;
        d.m_btnSkill.GetWindowText(caption);
        d.m_editName->GetWindowText(name);
        EXPECT_EQ(caption, CString(c.rank));
        EXPECT_EQ(name, CString(c.skill ? L"Ann" : L""));
        EXPECT_EQ(d.m_btnSkill.Images().size(), 1u);
    }
    Screenshot("chat_sign_in");
}

TEST_F(SignInTest, AnEmptyNameIsRefusedInBothModes) {
    for (int mode : {CLoginDialog_Chatroom2::kModeInternet, CLoginDialog_Chatroom2::kModeLAN}) {
        Open(mode);
        // No server runs in this test, so getting this text in Internet mode as well shows that
        // the name is checked before any connection matters.
        EXPECT_EQ(LoginRefused(), CString(L"Enter a Username"));
        EXPECT_TRUE(dialog->IsWindowVisible());
        // A refused sign-in must not touch the profile.
        EXPECT_TRUE(Read(L"LastChatName").IsEmpty());
    }
}

TEST_F(SignInTest, TheLocalNetworkStoresTheChosenRankWithoutAServer) {
    CLoginDialog_Chatroom2& d = Open(CLoginDialog_Chatroom2::kModeLAN);
    // The rank button opens a popup, and the entry is then picked by its text as a user would do
    // it.
    ClickWindow(&d.m_btnSkill);
    Pump();
    ASSERT_TRUE(ClickTopmostText(L"Colonel"));
    Pump();
    // Ranks count from 0 for Private: Captain is 3, Colonel 4 and General 9. The same number is
    // what reaches the profile as "4".
    EXPECT_EQ(d.m_nSkill, 4);
    Type(L"Bob");
    LoginAccepted();
    EXPECT_EQ(Read(L"LastChatName"), CString(L"Bob"));
    EXPECT_EQ(Read(L"LastChatSkill"), CString(L"4"));
    // The lobby object was handed to the dialog, yet the local mode must leave it logged out.
    EXPECT_EQ(lobby.GetLoginState(), CQelInternetServer::kLoggedOut);
}

TEST_F(SignInTest, TheInternetModeSignsInOrShowsWhyNot) {
    server = StartStandInForClients();
    ASSERT_TRUE(server->IsRunning());
    // A second client takes the name "Ann" first, so that the dialog's own attempt collides with
    // it.
    CQelInternetServer first;
    CString error;
    ASSERT_TRUE(first.UserLogin(1, L"Ann", L"", 1, false, error));

    Open(CLoginDialog_Chatroom2::kModeInternet);
    Type(L"Ann");
    EXPECT_EQ(LoginRefused(), CString(L"That name is already in use."));
    EXPECT_TRUE(dialog->IsWindowVisible());
    // Typed into the same dialog, which shows that a refusal leaves it usable.
    Type(L"Bob");
    LoginAccepted();
    EXPECT_EQ(lobby.GetLoginState(), CQelInternetServer::kLoggedIn);
    EXPECT_EQ(Read(L"LastChatName"), CString(L"Bob"));
    // Both clients log out while the server is still there to answer them.
    lobby.UserLogout();
    first.UserLogout();

    server.reset();  // stopped: nobody answers
    // The earlier dialog ended with its successful login, so the unreachable server needs a new
    // one.
    Open(CLoginDialog_Chatroom2::kModeInternet);
    Type(L"Cy");
    EXPECT_EQ(LoginRefused().Left(33), CString(L"Unable to communicate to server.\n"));
    EXPECT_TRUE(dialog->IsWindowVisible());
}

}  // namespace
}  // namespace qel::gui::test
