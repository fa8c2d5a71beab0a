// The small in-game dialogs: speaker settings over real message targets,
// game settings around a fake map settings panel, a scenario text that
// scrolls, and the city popup.
#include "common/CommonStateTestKit.h"
#include "net/MessageTarget.h"
#include "net/NetworkBaseObject.h"
#include "ui/ingame/RulesBrowserSeam.h"
#include "states/StatesTestKit.h"
#include "objects/City.h"
#include "platform/gui/WindowSystem.h"
#include "ui/ingame/CityPopup.h"
#include "ui/ingame/InGameDialogs.h"
#include "ui/ingame/GameSettingsDialog.h"
#include "ui/ingame/ScenarioPopupTextDialog.h"
#include "ui/ingame/SpeakerSettingsDialog.h"
#include "toolkit/GeneralSubWindow.h"
#include "world/Player.h"
#include "world/WorldBuildDesc.h"

namespace qel::states::test {
namespace {

using qel::gui::test::Pump;
using qel::gui::test::ScriptModal;

// The network object's incoming-voice switch and nothing more.
class VoiceSwitch : public CNetworkBaseObject {
public:
    // The object lives on the stack of the test, so there is nothing to shut down.
    void Shutdown() override {}
    bool IsVoiceReceiveEnabled() const override { return on; }
    void SetVoiceReceive(bool value) override { on = value; }
    // It starts on, so the dialog should open with its incoming-voice switch checked.
    bool on = true;
};

CSize SizeOf(CWnd* w) {
    CRect r;
    w->GetWindowRect(&r);
    return r.Size();
}

// The fixture prepares pictures, a state kit and an empty game description, but starts no game.
// Each test installs the seams it needs, and TearDown clears them whether or not the test used
// them.
class SmallDialogsTest : public ScreenTest {
protected:
    void SetUp() override {
        m_bKeepUserFolder = true;
        ScreenTest::SetUp();
        // The program folder with the repository's pictures (this suite's
        // fixtures lie a level deeper than the screens' suite expects).
        namespace fs = std::filesystem;
        program = fs::temp_directory_path() / ("qel_small_dialogs_" + std::to_string(::getpid()));
        fs::create_directories(program);
        std::error_code ec;
        // An old link is removed first, because creating a link fails when the name is already
        // taken. With ec, a missing entry is no error either.
        fs::remove(program / "Data", ec);
        fs::create_directory_symlink(qel::test::RepositoryData(), program / "Data", ec);
        SetProgramFolder(CString(qel::Utf8ToWide(program.string())));
        fs::current_path(program);
        kit = std::make_unique<qel::test::CommonStateKit>();
        MainWindow();
    }
    // The network object and the two callbacks refer to locals of a test body that has already
    // returned. They are cleared before the state and the windows are torn down, so nothing can
    // reach them during that work.
    void TearDown() override {
        SetNetworkObject(nullptr);
        SetMapSettingsPanelMaker(nullptr);
        SetRulesBrowserOpener(nullptr);
        kit->state.Clear();
        ScreenTest::TearDown();
        kit.reset();
        std::error_code ec;
        std::filesystem::remove_all(program, ec);
    }
    // A peer target, and a setup player bound to it when numbered.
    MessageTargetPtr AddTarget(const wchar_t* name, int type, int connection, bool connected, bool listen,
                               int player, bool defeated = false) {
        auto target = std::make_shared<CMessageTarget_NetworkPeer>(name, type, connection);
        // The id has to be assigned before the player below copies it, or the player would not be
        // bound to this target.
        target->AssignRandomId();
        target->SetIsConnected(connected);
        target->m_bVoiceAccepted = listen;
        kit->targets.AddMessageTarget(target);
        // Player number 0 means a target without a setup player. For any other number settings
        // must still be held by the fixture, so call this before the test moves it into the state.
        if (player) {
            auto p = std::make_unique<CPlayer>();
            p->m_iNumber = player;
            p->m_iKind = enumLocalPlayer;
            p->m_iMessageTargetId = target->GetId();
            p->m_bDefeated = defeated;
            settings->AddPlayer(std::move(p));
        }
        return target;
    }

    std::filesystem::path program;
    std::unique_ptr<qel::test::CommonStateKit> kit;
    // It is built with the fixture so AddTarget can fill it. The speaker test then moves it away
    // and leaves this pointer null.
    std::unique_ptr<CWorldBuildDesc> settings = std::make_unique<CWorldBuildDesc>();
};

TEST_F(SmallDialogsTest, SpeakerSwitchesFollowTheTargetsAndTheAllPlayersSwitch) {
    VoiceSwitch voice;
    // The switch is installed before the dialog is built, so the dialog finds it when it opens.
    SetNetworkObject(&voice);
    MessageTargetPtr a = AddTarget(L"Direct A", enumTargetHuman, enumConnectionDirect, true, true, 1);
    MessageTargetPtr b = AddTarget(L"Direct B", enumTargetHuman, enumConnectionDirect, true, false, 2);
    MessageTargetPtr c = AddTarget(L"Proxy C", enumTargetHuman, enumConnectionProxy, true, true, 3);
    MessageTargetPtr d = AddTarget(L"Beaten D", enumTargetHuman, enumConnectionDirect, true, true, 4, true);
    // These last three must not be listed: one is an AI, one is not connected and one is a local
    // connection. None of them has a setup player. Seven targets go in and four switches are
    // expected.
    AddTarget(L"Computer", enumTargetAI, enumConnectionDirect, true, true, 0);
    AddTarget(L"Gone", enumTargetHuman, enumConnectionDirect, false, true, 0);
    AddTarget(L"Same Machine", enumTargetHuman, enumConnectionLocal, true, true, 0);
    kit->state.SetWorldBuildDesc(std::move(settings));

    bool ran = false;
    // The script is registered before DoModal, which blocks until the script ends the dialog. A
    // failed ASSERT leaves only the lambda, and the ran flag shows afterwards that the script was
    // reached at all.
    ScriptModal([&](CWnd* wnd) {
        ran = true;
        auto* dialog = dynamic_cast<CSpeakerSettingsDialog*>(wnd);
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(SizeOf(dialog), CSize(450, 300));
        const auto& switches = dialog->GetPlayerSwitches();
        // The count is an ASSERT because the code below indexes the list up to 3.
        ASSERT_EQ(switches.size(), 4u);
        const wchar_t* names[] = {L"Direct A", L"Direct B", L"Proxy C", L"Beaten D"};
        for (size_t i = 0; i < 4; ++i) {
            EXPECT_EQ(switches[i].m_pButton->WindowText(), CString(names[i]));
            // Rows are 23 apart from 61 on, so the four tops are 61, 84, 107 and 130.
            EXPECT_EQ(PlaceOf(switches[i].m_pButton.get()).top, 61 + 23 * static_cast<int>(i));
        }
        // The pair is (enabled, checked). It is read from the button at each call, so the same
        // lambda serves before and after every change.
        auto state = [&](size_t i) {
            const CBCToggleButton& s = *switches[i].m_pButton;
            return std::make_pair(s.IsWindowEnabled() != FALSE, s.GetCheck() != 0);
        };
        using P = std::pair<bool, bool>;
        EXPECT_TRUE(dialog->GetIncomingVoiceSwitch().GetCheck());
        EXPECT_EQ(state(0), P(true, true));
        // Direct B was added with its listen flag off: its switch can be used but is not checked.
        EXPECT_EQ(state(1), P(true, false));
        EXPECT_FALSE(state(2).first);  // through the host: listed, inert
        EXPECT_EQ(switches[2].m_pButton->m_crText, RGB(120, 120, 120));
        EXPECT_EQ(state(3), P(false, false));  // beaten
        Shot("speaker-settings");

        // All players off: every switch off; on again: each from its flag.
        dialog->GetIncomingVoiceSwitch().SetCheck(0, TRUE);
        dialog->OnIncomingVoice();
        EXPECT_FALSE(voice.on);
        for (size_t i = 0; i < 4; ++i) EXPECT_EQ(state(i), P(false, false)) << i;
        dialog->GetIncomingVoiceSwitch().SetCheck(1, TRUE);
        dialog->OnIncomingVoice();
        EXPECT_TRUE(voice.on);
        // The targets' own flags survive the time spent off, so A comes back checked and B
        // unchecked, just as they were at the start.
        EXPECT_EQ(state(0), P(true, true));
        EXPECT_EQ(state(1), P(true, false));
        EXPECT_FALSE(state(2).first);
        EXPECT_EQ(state(3), P(false, false));

        // A direct player's switch flips its listen flag; the proxy's does nothing.
        dialog->OnPlayerToggle(CSpeakerSettingsDialog::kFirstPlayerSwitch + 1);
        EXPECT_TRUE(b->m_bVoiceAccepted);
        EXPECT_EQ(state(1), P(true, true));
        dialog->OnPlayerToggle(CSpeakerSettingsDialog::kFirstPlayerSwitch + 2);
        // C's flag began as true, so a flip by the handler would show here as false.
        EXPECT_TRUE(c->m_bVoiceAccepted);
        // The toggles of the other two switches must leave A and D as they were.
        EXPECT_TRUE(a->m_bVoiceAccepted && d->m_bVoiceAccepted);
        dialog->EndDialog(IDOK);
    });
    CSpeakerSettingsDialog dialog(m_dlg.get());
    dialog.DoModal();
    EXPECT_TRUE(ran);
}

// The map settings panel as the game-setup library would give it.
class FakeSettingsPanel : public IMapSettingsPanel {
public:
    // The right and bottom of rect are taken as a width and a height, not as edges. A rect of (2,
    // 2, 400, 300) makes a window from (2, 2) to (402, 302).
    FakeSettingsPanel(CWnd* parent, const CRect& rect) {
        m_wnd.Create(L"", WS_CHILD | WS_VISIBLE, CRect(rect.left, rect.top, rect.left + rect.right,
                                                      rect.top + rect.bottom), parent, 0xFFFF);
    }
    ~FakeSettingsPanel() override {
        // The window is destroyed only if it still exists, since a parent takes its child windows
        // with it when it goes.
        if (m_wnd.m_hWnd) m_wnd.DestroyWindow();
    }
    CWnd* GetWnd() override { return &m_wnd; }
    void SetMode(int value) override { mode = value; }
    // Only the address is kept, so the test can check that the dialog passes on the very object it
    // was given.
    void SetSettings(const CWorldBuildDesc& value) override { settings = &value; }
    void CreateControls() override { created = true; }

    CBCButton m_wnd;
    // The start value differs from the expected mode 3, so a dialog that never sets the mode fails
    // the test.
    int mode = -1;
    const CWorldBuildDesc* settings = nullptr;
    bool created = false;
};

TEST_F(SmallDialogsTest, GameSettingsHoldsThePanelInRunningGameModeAndHelpOpensItsPage) {
    FakeSettingsPanel* panel = nullptr;
    CRect panelRect;
    // The maker stands in for the setup library. It notes the rectangle it was asked for and keeps
    // a plain pointer to the panel before ownership goes to the dialog.
    SetMapSettingsPanelMaker([&](CWnd* parent, const CRect& rect) -> std::unique_ptr<IMapSettingsPanel> {
        panelRect = rect;
        auto made = std::make_unique<FakeSettingsPanel>(parent, rect);
        panel = made.get();
        return made;
    });
    std::vector<CString> opened;
    SetRulesBrowserOpener([&](const CString& address) { opened.push_back(address); });
    CWorldBuildDesc shown;
    ScriptModal([&](CWnd* wnd) {
        auto* dialog = dynamic_cast<CGameSettingsDialog*>(wnd);
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(SizeOf(dialog), CSize(458, 520));
        // The panel belongs to the dialog, so it is looked at only here, while the dialog is open.
        ASSERT_NE(panel, nullptr);
        EXPECT_EQ(panel->mode, 3);
        EXPECT_EQ(panel->settings, &shown);
        EXPECT_TRUE(panel->created);
        CRect client;
        dialog->GetClientRect(&client);
        // The last two numbers are the panel's width and height, as the fake's constructor reads
        // them: 52 less than the client width and 102 less than its height.
        EXPECT_EQ(panelRect, CRect(2, 2, client.Width() - 52, client.Height() - 102));
        EXPECT_EQ(PlaceOf(&dialog->GetContainer()).TopLeft(), CPoint(25, 45));
        Shot("game-settings");
        // SendMessage returns only after the command is handled, so the help page has been asked
        // for before the dialog ends.
        dialog->SendMessage(WM_COMMAND, ID_HELP, 0);
        dialog->EndDialog(IDOK);
    });
    CGameSettingsDialog dialog(m_dlg.get());
    // The settings are given before DoModal, because the panel is made and filled while the dialog
    // opens.
    dialog.SetSettings(&shown);
    dialog.DoModal();
    // Comparing the whole list also proves that the page was opened exactly once.
    EXPECT_EQ(opened, std::vector<CString>{L"page:UI-NewGameInterface.html"});
}

TEST_F(SmallDialogsTest, ALongScenarioTextScrollsInsideTheFixedWindow) {
    CString text;
    // Sixty copies of the sentence make the text taller than the view, which the height check
    // below depends on.
    for (int i = 0; i < 60; ++i) text += L"The northern fleet must hold the strait until the relief column arrives. ";
    // The second round has an empty title: the caption must stay empty and the size and scrolling
    // must be the same. Only the titled round takes a picture.
    for (const wchar_t* title : {L"Turn 3: Orders", L""}) {
        ScriptModal([&](CWnd* wnd) {
            auto* dialog = dynamic_cast<CScenarioPopupTextDialog*>(wnd);
            ASSERT_NE(dialog, nullptr);
            EXPECT_EQ(SizeOf(dialog), CSize(500, 380));
            CString caption;
            dialog->GetWindowText(caption);
            EXPECT_EQ(caption, CString(title));
            CGeneralSubWindow* content = dialog->m_wndContainer.m_pContent;
            EXPECT_GT(content->m_nContentHeight, content->m_nViewHeight);
            // The content ends 10 below the text label, so the last line can be scrolled fully
            // into view.
            EXPECT_EQ(content->m_nContentHeight, PlaceOf(&dialog->m_lblText).bottom + 10);
            if (*title) Shot("scenario-text");
            dialog->EndDialog(IDOK);
        });
        CScenarioPopupTextDialog dialog(m_dlg.get());
        dialog.m_strTitle = title;
        dialog.m_strText = text;
        dialog.DoModal();
    }
}

TEST_F(SmallDialogsTest, TheCityPopupIsAnEmptyPanelAtThePoint) {
    CCityPopup* popup = CCityPopup::Open(nullptr, 120, 140);
    ASSERT_NE(popup, nullptr);
    Pump();
    CRect r;
    popup->GetWindowRect(&r);
    EXPECT_EQ(r.Size(), CSize(100, 200));
    EXPECT_EQ(r.left, 120);
    EXPECT_EQ(r.top, 140);
    CGeneralSubWindow* content = popup->m_wndPanel.m_pContent;
    ASSERT_NE(content, nullptr);
    EXPECT_EQ(content->m_nContentWidth, 50);
    EXPECT_EQ(content->m_nContentHeight, 50);
    // Inside the 100 x 200 popup the panel is 97 wide and 194 high.
    EXPECT_EQ(PlaceOf(&popup->m_wndPanel), CRect(1, 3, 98, 197));
    Shot("city-popup");
    popup->DestroyWindow();  // the popup deletes itself
    Pump();
}

// A city's own popup operation reaches the same popup through the object
// dialogs the game installs.
TEST_F(SmallDialogsTest, ACityOpensItsPopupThroughTheObjectDialogs) {
    // The dialogs have to be installed before ShowPopup, since the city reaches its popup through
    // them.
    InstallInGameDialogs();
    CCity city;
    city.ShowPopup(150, 90);
    Pump();
    CCityPopup* popup = nullptr;
    // ShowPopup hands back no window, so the popup is looked for among the desktop's top-level
    // windows.
    for (CWnd* top : qel::gui::GetDesktopWindow()->GetChildren())
        if (auto* found = dynamic_cast<CCityPopup*>(top)) popup = found;
    // This comes before the ASSERT, which would otherwise leave the test with the dialogs still
    // installed for the next one.
    UninstallInGameDialogs();
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(popup->m_pCity, &city);
    CRect r;
    popup->GetWindowRect(&r);
    EXPECT_EQ(r.TopLeft(), CPoint(150, 90));
    // The popup points at a city on this function's stack, so it is destroyed before the city goes
    // out of scope.
    popup->DestroyWindow();
    Pump();
}

}  // namespace
}  // namespace qel::states::test
