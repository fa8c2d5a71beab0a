// The game screen's commands, hot keys, timers, notifications and
// indicators over a new game in a real main window: what each command does,
// which keys post what (and none while typing), the city pop-up's arming,
// chat lines, newcomers, the resource bar's colours and widths, and the
// texts of the counters.
#include <SDL.h>

#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>
#include <utility>

#include "app/Preferences.h"
#include "core/DocumentFolders.h"
#include "app/VrelApp.h"
#include "common/CommonStateTestKit.h"
#include "mapview/GLMapWindow2.h"
#include "mapview/MapWindowTestKit.h"
#include "net/MessageKinds.h"
#include "net/MessageTarget.h"
#include "net/VoiceMessages.h"
#include "objects/City.h"
#include "platform/File.h"
#include "platform/MainWindowPost.h"
#include "platform/gui/DC.h"
#include "platform/gui/Edit.h"
#include "platform/gui/Font.h"
#include "platform/gui/WindowSystem.h"
#include "rules/PictureLoader.h"
#include "states/GameAppState.h"
#include "states/GameIndicatorTexts.h"
#include "ui/ingame/StateSeams.h"
#include "states/StatesTestKit.h"
#include "mapview/images/AppImages.h"
#include "states/SubmittedPlayersTooltip.h"
#include "toolkit/BCButton.h"
#include "toolkit/BCTooltip2.h"
#include "toolkit/BCTooltipOwner.h"
#include "toolkit/EditBoxPopup.h"
#include "toolkit/ImageFilePictureLoader.h"
#include "toolkit/MessageDialogs.h"
#include "world/ChatRecords.h"
#include "world/NationalAccounting.h"
#include "world/Player.h"
#include "world/WorldBuildDesc.h"

namespace qel::states::test {
namespace {

using qel::gui::test::KeyDown;
using qel::gui::test::KeyUp;
using qel::gui::test::Pump;
using qel::gui::test::ScriptModal;
using qel::gui::test::SpendTime;

// Records the commands posted to the main window; passes them on when asked.
class PostRecorder : public qel::IMainWindowPost {
public:
    // The next receiver is borrowed, not owned, and may be null; PostCommand checks it before
    // passing anything on.
    explicit PostRecorder(qel::IMainWindowPost* next) : m_pNext(next) {}
    // These two fixed answers tell code that asks first that a window is there and no switch is
    // under way, so its posts come through to the recorder.
    bool MainWindowExists() const override { return true; }
    bool IsSwitchingState() const override { return false; }
    void PostCommand(int id) override {
        posted.push_back(id);
        if (forward && m_pNext) m_pNext->PostCommand(id);
    }
    std::vector<int> posted;
    bool forward = false;

private:
    qel::IMainWindowPost* m_pNext;
};

// Each test gets a fresh two-player game, with player 1 local and player 2 a computer, shown in a
// CGameAppState. The kit owns the game; world, screen and map are plain pointers into it and the
// window, and turn stale once their owners go.
class GameCommandsTest : public ScreenTest {
protected:
    // The game and its pictures come before the screen that shows them. The recorder goes in last,
    // so commands posted while the screen is being set up are not in its list.
    void SetUp() override {
        m_bKeepUserFolder = true;
        ScreenTest::SetUp();
        kit = std::make_unique<qel::test::CommonStateKit>();
        ASSERT_TRUE(kit->NewGame(kit->Settings({enumLocalPlayer, enumNoviceAI}, 800), 5));
        kit->state.StopAIThread();
        world = kit->state.GetPlayerWorld(1);
        qel::test::DeliverLastUpdate(*kit->state.GetServerWorld(), *world);
        qel::SetPictureLoader(&loader);
        SuiteGameImages();
        qel::mapview::test::FillTerrainTextures(40, 110, 40);
        CVrelDlg& dlg = MainWindow();
        screen = new CGameAppState;
        screen->SetViewedWorld(world);
        dlg.SwitchState(screen);
        Pump();
        map = screen->GetMapWindow();
        recorder = std::make_unique<PostRecorder>(m_dlg.get());
        qel::SetMainWindowPost(recorder.get());
        g_pPreferences = &preferences;
        CGameAppState::s_bTipShownThisRun = true;
    }
    // Globals that point at fixture members are cleared or handed back to the main window before
    // those members die. The game's state is cleared before the window goes down, and the kit
    // itself is freed after it.
    void TearDown() override {
        g_pPreferences = nullptr;
        CEditBoxPopup::m_bOpen = false;
        qel::SetMainWindowPost(m_dlg.get());
        kit->state.Clear();
        ScreenTest::TearDown();
        kit.reset();
        qel::SetPictureLoader(nullptr);
        TerrainTextures().Unload();
    }
    CPlayer* Player(int n) { return kit->state.GetWorldBuildDesc()->FindPlayer(n); }
    // Gives the first city of player 1 in the world's object list, or null if he has none; callers
    // check for that.
    CCity* OwnCity() {
        for (IWorldPoi* poi : world->GetAllObjects())
            if (auto* city = dynamic_cast<CCity*>(poi); city && city->GetOwner() == 1) return city;
        return nullptr;
    }
    // Counts the message lines of one kind. Where lines may already exist, a test compares the
    // count before and after its action.
    int Lines(int kind) {
        int n = 0;
        for (const auto& line : world->GetMessageLines()) n += line->m_iKind == kind;
        return n;
    }
    static int Width(CWnd* w) {
        CRect r;
        w->GetWindowRect(&r);
        return r.Width();
    }

    std::unique_ptr<qel::test::CommonStateKit> kit;
    static void TearDownTestSuite() { FreeSuiteGameImages(); }

    CImageFilePictureLoader loader;
    CPreferences preferences;
    std::unique_ptr<PostRecorder> recorder;
    CWorldDescPlayer* world = nullptr;
    CGameAppState* screen = nullptr;
    CGLMapWindow2* map = nullptr;
};

// Checks commands 8739 to 8742, which move the view by a fifth of its size, and command 8003,
// which applies a drag to the left column's width.
TEST_F(GameCommandsTest, ArrowsScrollAFifthOfTheViewAndTheLeftColumnStaysBetween205And300) {
    ASSERT_NE(map, nullptr);
    struct SCase {
        int command;
        float fx, fy;
    } const cases[] = {{8739, 0, -0.2f}, {8740, 0, 0.2f}, {8741, -0.2f, 0}, {8742, 0.2f, 0}};
    // Zoomed in, the small world leaves room to scroll every way.
    map->SetZoomTarget(400, 400, 2.0f);
    // The zoom moves toward its target over several frames, so the clock runs forty of them before
    // the scrolling is measured.
    for (int i = 0; i < 40; ++i) qel::gui::test::AdvanceClock(CGLMapWindow2::kFramePeriodMs);
    ASSERT_GT(map->GetZoom(), 1.5f);
    for (const SCase& c : cases) {
        // Starting each command from the same centre keeps one move from pushing the next against
        // the map's edge.
        map->ScrollTo(400, 400);
        const CPoint before = map->GetViewCentre();
        screen->OnCommand(c.command);
        const CPoint after = map->GetViewCentre();
        const float zoom = map->GetZoom();
        // The view is measured in pixels and its centre in map units, hence the division. A view
        // 800 wide at zoom 2 moves 0.2 * 800 / 2 = 80 units.
        EXPECT_NEAR(after.x - before.x, c.fx * map->GetViewWidth() / zoom, 1.5) << c.command;
        EXPECT_NEAR(after.y - before.y, c.fy * map->GetViewHeight() / zoom, 1.5) << c.command;
    }
    // Each drag adds to the width the previous one left: 205 + 60 = 265, then 265 + 500 is held at
    // 300, then 300 - 20 = 280.
    const struct {
        int drag, width;
    } drags[] = {{-50, 205}, {60, 265}, {500, 300}, {-20, 280}};
    for (const auto& d : drags) {
        screen->m_nDragDistance = d.drag;
        screen->OnCommand(8003);
        EXPECT_EQ(screen->m_nLeftColumnWidth, d.width);
    }
    EXPECT_EQ(PlaceOf(screen->GetMapContainer()).left, 280) << "the map follows the column";
}

TEST_F(GameCommandsTest, HotKeysPostTheirCommandsButNotWhileTypingOrInAPopup) {
    const struct {
        int hotKey, sdlKey, posted;
    } keys[] = {{9901, SDLK_u, 8136}, {9902, SDLK_s, 8552}, {9903, SDLK_o, 8777}, {9905, SDLK_r, 8524},
                {9906, SDLK_c, 8039}, {9907, SDLK_x, 8733}, {9915, SDLK_t, 8127}, {9917, SDLK_e, 8009}};
    // SDL's letter keys are lower case while the preferences hold capitals, so SDLK_u, 20 past
    // SDLK_a, becomes 'U'.
    for (const auto& k : keys) preferences.SetHotKey(k.hotKey, 'A' + (k.sdlKey - SDLK_a));
    // With the focus on the main window no edit box takes the keys, so they reach the screen.
    m_dlg->SetFocus();
    for (const auto& k : keys) {
        recorder->posted.clear();
        KeyDown(k.sdlKey);
        KeyUp(k.sdlKey);
        Pump();
        // Comparing the whole list also catches a key that posts twice or posts another command as
        // well.
        EXPECT_EQ(recorder->posted, std::vector<int>{k.posted}) << k.hotKey;
    }
    // An unbound key is not the screen's.
    recorder->posted.clear();
    // A false return means the key was not handled here.
    EXPECT_FALSE(screen->OnKeyDown('Q'));

    // Typing in an edit box of the main window, or in an edit popup.
    CEdit edit;
    ASSERT_TRUE(edit.Create(WS_CHILD | WS_VISIBLE, CRect(10, 10, 150, 30), m_dlg.get(), 4321));
    edit.SetFocus();
    KeyDown(SDLK_u);
    KeyUp(SDLK_u);
    Pump();
    EXPECT_TRUE(recorder->posted.empty());
    m_dlg->SetFocus();
    CEditBoxPopup::m_bOpen = true;
    EXPECT_FALSE(screen->OnKeyDown('U'));
    CEditBoxPopup::m_bOpen = false;
    // The same key is accepted once the flag is down, which shows that the open popup alone had
    // held it back.
    EXPECT_TRUE(screen->OnKeyDown('U'));
    // The edit box is a local object, so its window goes before it leaves scope.
    edit.DestroyWindow();
}

// The tooltips as the buttons set them.
class RecordedTooltips : public ITooltipManager {
public:
    // Takes the place of the global tooltip manager for as long as this object lives; the
    // destructor puts the old one back. Objects of this kind must therefore end in the reverse
    // order of their making.
    RecordedTooltips() : m_pOld(std::exchange(g_pBCTooltip2, this)) {}
    ~RecordedTooltips() override { g_pBCTooltip2 = m_pOld; }
    void RelayEvent(const MSG*) override {}
    // Keeps the latest text for each window, so a second call for a button replaces what the first
    // one set.
    void SetTooltipText(CWnd* wnd, const CString& text) override { texts[wnd] = text; }
    void SetTooltipOwner(CWnd*, CBCTooltip2Owner*) override {}
    void RemoveWindow(CWnd* wnd) override { texts.erase(wnd); }
    std::map<CWnd*, CString> texts;

private:
    ITooltipManager* m_pOld;
};

// Preferences that rebind the one-turn sentry while they are open.
class RebindingDialogs : public IInGameDialogs {
public:
    bool ConfirmSubmitTurn(bool, bool, bool, bool) override { return true; }
    // Needs g_pPreferences to be set, which the fixture's SetUp does. Changing the key from inside
    // the dialog call imitates a player who rebinds it there.
    void OpenPreferences() override { g_pPreferences->SetHotKey(9903, 'W'); }
};

// The first half sets the texts directly; the second goes through command 8027 and expects the new
// key without another call to UpdateSentryTooltips.
TEST_F(GameCommandsTest, SentryTooltipsNameTheKeysBoundAfterThePreferences) {
    RecordedTooltips tips;
    preferences.SetHotKey(9902, 'Q');
    preferences.SetHotKey(9903, 'E');
    // Key 0 stands for no binding, and the tooltip then shows "(None)" between the brackets.
    preferences.SetHotKey(9904, 0);
    screen->UpdateSentryTooltips();
    const CString note = L"\n(Sentried units do not show up in the 'needs orders' list.)";
    EXPECT_EQ(tips.texts[screen->FindControl(8552)], L"Sentry [Q]" + note);
    EXPECT_EQ(tips.texts[screen->FindControl(8777)], L"Sentry for one turn [E]" + note);
    EXPECT_EQ(tips.texts[screen->FindControl(8778)], L"Sentry until repaired [(None)]" + note);

    RebindingDialogs dialogs;
    IInGameDialogs* old = GetInGameDialogs();
    SetInGameDialogs(&dialogs);
    screen->OnCommand(8027);
    Pump();
    SetInGameDialogs(old);
    EXPECT_EQ(tips.texts[screen->FindControl(8777)], L"Sentry for one turn [W]" + note);
}

TEST_F(GameCommandsTest, ResearchFundingStaysWithin0And999) {
    const struct {
        // Covers both limits, one step short of each, and a step in the middle: 998 goes up to 999
        // and stays there, 1 goes down to 0 and stays there, and 40 becomes 41.
        int start, command, expected;
    } cases[] = {{998, 8673, 999}, {999, 8673, 999}, {1, 8674, 0}, {0, 8674, 0}, {40, 8673, 41}};
    for (const auto& c : cases) {
        world->m_iResearchLevel = c.start;
        screen->OnCommand(c.command);
        EXPECT_EQ(world->m_iResearchLevel, c.expected) << c.start << " " << c.command;
    }
}

// With no research chosen the bar reads "Need Research Orders" clear of its
// alert picture, and the rate beside it ends inside its button's frame.
TEST_F(GameCommandsTest, TheResearchBarsWordsStayClearOfItsAlertAndFrame) {
    ASSERT_TRUE(world->GetCurrentResearch().IsEmpty());
    screen->UpdateResearchBar();
    auto* research = dynamic_cast<CBCButton*>(m_dlg->GetDlgItem(8127));
    auto* rate = dynamic_cast<CBCButton*>(m_dlg->GetDlgItem(8672));
    ASSERT_TRUE(research && rate);
    ASSERT_TRUE(research->IsWindowVisible());
    // Starts beyond any place expected in the bar; the assertion below fails if no alert was
    // found. The alert is told from other pictures by its width of 16, and the leftmost one
    // counts.
    int alertLeft = 1000;
    for (const auto& image : research->Images())
        if (image->m_pBitmap && image->m_pBitmap->GetWidth() == 16) alertLeft = std::min(alertLeft, image->m_x);
    ASSERT_LT(alertLeft, 1000) << "the alert picture is shown";
    EXPECT_LE(research->DrawnTextRight(), alertLeft - 1) << "the words run under the alert";
    EXPECT_LE(rate->DrawnTextRight(), Width(rate) - 3) << "the rate runs under the frame";
    Shot("research-bar");
}

TEST_F(GameCommandsTest, LoadAndSaveRefuseWhileATurnIsProcessed) {
    kit->state.SetTurnProcessing(1);
    for (int command : {8087, 8088}) {
        // Declared inside the loop, so that a message from the first command can't satisfy the
        // check for the second.
        CString text;
        // The script has to be queued before the command, because OnCommand does not return until
        // the dialog it opens has been closed.
        ScriptModal([&](CWnd* dialog) {
            if (auto* box = dynamic_cast<CWarningDialog*>(dialog)) text = box->m_strMessage;
            static_cast<CDialog*>(dialog)->EndDialog(IDOK);
        });
        screen->OnCommand(command);
        EXPECT_EQ(text, CString(L"Error: The turn is being processed")) << command;
    }
    kit->state.SetTurnProcessing(0);
    // A script left over would mean that one of the two commands never opened its dialog.
    EXPECT_EQ(qel::gui::test::PendingScripts(), 0u);
}

TEST_F(GameCommandsTest, LeavingAFinishedUnsavedGameOffersToSaveAndOKKeepsTheGame) {
    world->m_bGameOver = true;
    CString asked;
    ScriptModal([&](CWnd* dialog) {
        if (auto* box = dynamic_cast<CWarningDialog*>(dialog)) asked = box->m_strMessage;
        static_cast<CDialog*>(dialog)->EndDialog(IDOK);
    });
    // OK on the warning posts the save command 8088 instead of leaving. The recorder holds it
    // back, so no save runs here.
    screen->OnCommand(990);
    EXPECT_TRUE(asked.Find(L"You haven't saved the end-game") >= 0);
    EXPECT_EQ(recorder->posted, std::vector<int>{8088});
    Pump();
    EXPECT_EQ(g_pGameAppState, screen) << "the game stays";

    // Saved since: the exit dialog is next, and Cancel keeps the game too.
    screen->m_bEndGameSaved = true;
    bool exitAsked = false;
    ScriptModal([&](CWnd* dialog) {
        exitAsked = dynamic_cast<CExitGameDialog*>(dialog) != nullptr;
        static_cast<CDialog*>(dialog)->EndDialog(IDCANCEL);
    });
    screen->OnCommand(990);
    EXPECT_TRUE(exitAsked);
    EXPECT_EQ(g_pGameAppState, screen);
}

TEST_F(GameCommandsTest, LeavingReturnsToTheMenuAfterTheCommandIsHandled) {
    // A plain state takes the menu's place, so that leaving has something to switch to without
    // building the real menu.
    SetInitialAppStateMaker([]() -> CAppState* { return new CAppState; });
    // Posts go to the real window again: with the recorder in place, what leaving posts would be
    // noted but not carried out.
    qel::SetMainWindowPost(m_dlg.get());
    ScriptModal([](CWnd* dialog) { static_cast<CDialog*>(dialog)->EndDialog(IDOK); });
    // What the game left in the directory: a computer's, the server's and a
    // play-by-email seat's targets, and the own target's game server.
    CMessageTargetManager& targets = kit->targets;
    for (auto [name, type, connection] : {std::tuple{L"Novice", enumTargetAI, enumConnectionLocal},
                                          {L"<Server>", enumTargetServer, enumConnectionLocal},
                                          {L"A", enumTargetHuman, enumConnectionPBEM}}) {
        auto target = std::make_shared<CMessageTarget_NetworkPeer>(name, type, connection);
        target->AssignRandomId();
        ASSERT_TRUE(targets.AddMessageTarget(target));
    }
    // The own target is recorded as connected to itself, as on a host, so that there is something
    // for leaving to clear.
    targets.GetOwnTarget()->SetConnectedToGameServer(targets.GetOwnTarget()->GetName());
    // Through the main window, as the caption's button sends it.
    m_dlg->SendMessage(WM_COMMAND, ID_CAPTION_CLOSE, 0);
    Pump();
    EXPECT_NE(g_pCurrentAppState, nullptr);
    // The screen pointer of the fixture is stale from here on, so the checks go through the
    // globals.
    EXPECT_EQ(g_pGameAppState, nullptr) << "the game screen went once its handler returned";
    EXPECT_FALSE(GameScreenExists());
    EXPECT_EQ(targets.GetTargets().size(), 1u) << "only the own target stays";
    EXPECT_TRUE(targets.GetOwnTarget()->GetConnectedToGameServer().IsEmpty());
}

// The host of a new play-by-email game saves it under the game's name (no
// save title was ever set) and hears where; without any name the skinned box
// says why nothing was written.
TEST_F(GameCommandsTest, TheHostsPlayByEmailGameSavesUnderItsNameAndSaysSo) {
    kit->ChangePlayerKind(2, enumPBEMPlayer);
    CWorldBuildDesc& settings = *kit->state.GetWorldBuildDesc();
    settings.m_strGameName = L"Spring";
    // The empty title makes the save fall back on the game's name, which gives the "Spring" in the
    // file name below.
    settings.m_strAuxText.Empty();
    screen->OnCommand(8088);
    EXPECT_TRUE(qel::FileExists(GetSavedGamesFolder() + L"Spring-Server-P01.game"));
    // back() on an empty list is undefined, so the list is checked with an assertion that ends the
    // test.
    ASSERT_FALSE(world->GetMessageLines().empty());
    EXPECT_EQ(world->GetMessageLines().back()->m_strText, CString(L"Game saved as Spring-Server-P01.game."));

    // Now neither a title nor a name is left, and the save must report an error through the
    // dialog.
    settings.m_strGameName.Empty();
    CString error;
    ScriptModal([&](CWnd* dialog) {
        if (auto* box = dynamic_cast<CWarningDialog*>(dialog)) error = box->m_strMessage;
        static_cast<CDialog*>(dialog)->EndDialog(IDOK);
    });
    screen->OnCommand(8088);
    EXPECT_NE(error.Find(L"Could not write to"), -1) << "the skinned box";
    EXPECT_EQ(qel::gui::test::PendingScripts(), 0u);
}

// The title bar's close and Alt+F4 ask as leaving does, with quitting chosen;
// Cancel keeps the game and its orders.
TEST_F(GameCommandsTest, ClosingTheWindowAsksFirstAndCancelKeepsTheGame) {
    // Closing has to take effect in the second half, so commands go to the real window and not to
    // the recorder.
    qel::SetMainWindowPost(m_dlg.get());
    int choice = -1;
    // Queues an answer for the next dialog and notes the choice it opened with. The code is
    // captured by value because the script runs after this lambda has returned.
    auto answer = [&](int code) {
        ScriptModal([&choice, code](CWnd* dialog) {
            auto* exit = dynamic_cast<CExitGameDialog*>(dialog);
            // Minus two marks a dialog of another kind, while the initial -1 means that no dialog
            // came up at all.
            choice = exit ? exit->m_nChoice : -2;
            static_cast<CDialog*>(dialog)->EndDialog(code);
        });
    };
    answer(IDCANCEL);
    qel::gui::test::RequestQuitAsWindowManager();
    Pump();
    EXPECT_EQ(choice, 1) << "the exit dialog, set to quit";
    EXPECT_EQ(g_pGameAppState, screen);
    EXPECT_TRUE(m_dlg->IsWindow() && m_dlg->IsWindowVisible());

    // Reset so that the result of the first dialog can't pass for that of the second.
    choice = -1;
    answer(IDOK);
    // Alt stays down around the F4 press and is released afterwards, so that F4 arrives as Alt+F4.
    KeyDown(SDLK_LALT);
    qel::gui::test::PressKey(SDLK_F4);
    KeyUp(SDLK_LALT);
    Pump();
    EXPECT_EQ(choice, 1) << "Alt+F4 asks the same";
    EXPECT_EQ(g_pGameAppState, nullptr) << "the game went with the window";
    EXPECT_EQ(qel::gui::test::PendingScripts(), 0u);
}

// The second check comes 1 second after the first and is dropped; the third comes 4.1 seconds
// after the first and counts. It is just 3.1 seconds after the dropped one, so a dropped check
// must not restart the wait.
TEST_F(GameCommandsTest, PlayByEmailCheckTwiceWithinFourSecondsChecksOnce) {
    kit->ChangePlayerKind(2, enumPBEMPlayer);
    screen->OnCommand(8936);
    SpendTime(1000);
    screen->OnCommand(8936);
    EXPECT_EQ(screen->m_nPBEMChecks, 1);
    SpendTime(3100);
    screen->OnCommand(8936);
    EXPECT_EQ(screen->m_nPBEMChecks, 2);
}

// The play-by-email check's text starts right of its picture.
TEST_F(GameCommandsTest, ThePlayByEmailChecksTextStandsClearOfItsPicture) {
    CBCButton* check = screen->FindControl(8936);
    ASSERT_NE(check, nullptr);
    ASSERT_FALSE(check->Images().empty());
    const CBitmapDesc& picture = *check->Images().front();
    ASSERT_NE(picture.m_pBitmap, nullptr);
    // The caption may start right at the picture's edge but not before it; the picture's own
    // offset is part of that edge.
    EXPECT_GE(check->m_nCaptionX, picture.m_x + picture.m_pBitmap->GetWidth());
}

TEST_F(GameCommandsTest, CityPopupTimerPostsOncePerArming) {
    CCity* city = OwnCity();
    ASSERT_NE(city, nullptr);
    screen->AddCityNeedingOrders(city);
    // The timer fires twice for one waiting city, and the second tick must find the command
    // already posted.
    screen->OnTimer(19);
    screen->OnTimer(19);
    EXPECT_EQ(recorder->posted, std::vector<int>{8711});
    // 8711 takes the city (no dialog is installed) and re-arms.
    screen->OnCommand(8711);
    EXPECT_FALSE(screen->m_bCityPopupPending);
    // Adding the city again arms the timer anew, so the next tick posts a second 8711.
    screen->AddCityNeedingOrders(city);
    screen->OnTimer(19);
    EXPECT_EQ(recorder->posted, (std::vector<int>{8711, 8711}));
    EXPECT_FALSE(g_bCityDialogOpen);
}

// Timer 1010 refreshes the reports in normal play. The count is read after one such tick and must
// stand still when the tick comes during a replay.
TEST_F(GameCommandsTest, StatusTimerSkipsTheReportsDuringTheReplay) {
    world->m_bReplayMode = false;
    screen->OnTimer(1010);
    const int refreshes = screen->m_nReportRefreshes;
    EXPECT_GE(refreshes, 1);
    world->m_bReplayMode = true;
    screen->OnTimer(1010);
    EXPECT_EQ(screen->m_nReportRefreshes, refreshes);
    world->m_bReplayMode = false;
}

TEST_F(GameCommandsTest, ChatReachesOnlyItsRecipientAndBeeps) {
    // Messages name their sender and recipient by target id, not by player number: 5 is the local
    // player here and 7 the other one.
    Player(1)->m_iMessageTargetId = 5;
    Player(2)->m_iMessageTargetId = 7;
    // Recipient 9 is nobody at this screen, so no line is expected. The other three go to the
    // local player and differ in scope: 3 adds no mark, 1 adds "[Private]" and 2 adds "[Group]".
    const struct {
        int recipient, scope;
        const wchar_t* line;
    } cases[] = {{9, 3, nullptr},
                 {5, 3, L"%s says: \"hello\""},
                 {5, 1, L"%s says: [Private] \"hello\""},
                 {5, 2, L"%s says: [Group] \"hello\""}};
    for (const auto& c : cases) {
        const int before = Lines(3);
        CMessage_TextMessage message;
        message.SetSender(7);
        message.SetRecipient(c.recipient);
        message.m_iScope = c.scope;
        message.m_strText = L"hello";
        screen->OnTextMessage(&message);
        if (!c.line) {
            EXPECT_EQ(Lines(3), before) << "addressed to someone else";
            continue;
        }
        ASSERT_EQ(Lines(3), before + 1);
        // The name comes from the player whose target id is the sender's, here player 2.
        EXPECT_EQ(world->GetMessageLines().back()->m_strText,
                  FormatString(c.line, Player(2)->GetName().GetString()));
    }
    // Chat lines beep; others do not.
    CInstantMessageLine chat, notice;
    chat.m_iKind = 3;
    notice.m_iKind = 1;
    screen->AddMessageLine(notice);
    // Still 0 after the chat messages above: this count rises in AddMessageLine, which is called
    // directly here.
    EXPECT_EQ(screen->m_nMessageLineBeeps, 0);
    screen->AddMessageLine(chat);
    EXPECT_EQ(screen->m_nMessageLineBeeps, 1);
}

TEST_F(GameCommandsTest, ANewcomerWithoutASlotIsReportedAndADroppedPlayersNameTakesNone) {
    // The second player dropped out (his target is gone).
    Player(2)->m_iMessageTargetId = 77;
    const CString dropped = Player(2)->GetName();
    // The newcomer has the dropped player's name but another id, 91 against 77, so the slot must
    // keep its old target.
    screen->OnNewTarget(dropped, 91);
    EXPECT_EQ(Player(2)->m_iMessageTargetId, 77) << "a name alone is no claim on the slot";
    ASSERT_EQ(Lines(1), 1);
    EXPECT_EQ(world->GetMessageLines().back()->m_strText,
              FormatString(L"%s connected (No Player Slot).", dropped.GetString()));
    // A human player's own target announces him.
    kit->ChangePlayerKind(2, enumRemotePlayer);
    // This time the id matches the slot and the player is human, so the line leaves out the remark
    // about a missing slot.
    screen->OnNewTarget(dropped, 77);
    EXPECT_EQ(world->GetMessageLines().back()->m_strText, FormatString(L"%s connected.", dropped.GetString()));
}

TEST_F(GameCommandsTest, NegativeMoneyIsRedAndBoldAndEachButtonIsItsTextWide) {
    // One good below zero and one above, so the same refresh shows both the marked and the plain
    // look.
    world->m_fMoney = -30.0f;
    world->m_fIron = 12.0f;
    screen->RefreshResourceBar();
    Pump();
    CBCButton* money = screen->FindControl(8040);
    CBCButton* iron = screen->FindControl(8074);
    ASSERT_TRUE(money && iron);
    EXPECT_EQ(money->m_crText, qel::indicators::kNegativeResourceColour);
    EXPECT_NE(money->m_pCaptionFont, nullptr);
    EXPECT_EQ(iron->m_crText, 0u);
    EXPECT_EQ(iron->m_pCaptionFont, nullptr);
    for (CBCButton* b : {money, iron}) {
        CClientDC dc(m_dlg.get());
        // The text is measured in the font the button draws with: its own if it has one, else the
        // default. Measured in the plain font, the bold money text would give the wrong width.
        CFont* old = dc.SelectObject(b->m_pCaptionFont ? b->m_pCaptionFont
                                                       : (g_DefaultFont ? g_DefaultFont : CFont::DefaultGuiFont()));
        EXPECT_EQ(Width(b), dc.GetTextExtent(b->WindowText()).cx + 53);
        // The earlier font goes back into the device context before the context ends with the
        // loop's body.
        dc.SelectObject(old);
    }
    Shot("resources-negative-money");
    // Red is drawn: some pixel of the money text has that colour.
    CRect r;
    money->GetWindowRect(&r);
    bool red = false;
    for (int x = r.left + 30; x < r.right && !red; ++x)
        for (int y = r.top; y < r.bottom && !red; ++y)
            red = qel::gui::test::Probe(x, y) == qel::indicators::kNegativeResourceColour;
    EXPECT_TRUE(red);

    // Nothing changed: nothing is redrawn.
    const int redraws = screen->m_nIndicatorRedraws;
    screen->RefreshResourceBar();
    EXPECT_EQ(screen->m_nIndicatorRedraws, redraws);
}

// The bar shows each good's next turn as the player's world forecasts it
// (the cities eat: food falls), red when it takes a stock below zero, and
// End Turn warns of that shortage.
TEST_F(GameCommandsTest, TheBarShowsWhatTheNextTurnDoesAndEndTurnWarnsOfIt) {
    // A stock of 1 with a net change below -1 ends under zero, which is what turns the button red
    // and raises the warning.
    world->m_fFood = 1.0f;
    screen->RefreshResourceBar();
    STurnForecast food;
    world->ForecastOwnTurn(L"Food", food);
    // If the cities did not eat more than 1, the checks below would have no shortage to show.
    ASSERT_LT(food.Net(), -1.0f) << "the cities eat";
    EXPECT_EQ(screen->m_strResourceText[3], qel::indicators::FormatResourceText(1.0f, food.Net()));
    EXPECT_EQ(screen->FindControl(8076)->m_crText, qel::indicators::kNegativeResourceColour);
    EXPECT_TRUE(CheckSubmitWarnings(*world).food);
    // With 500 in stock the same consumption leaves plenty, so the warning must go again.
    world->m_fFood = 500.0f;
    screen->RefreshResourceBar();
    EXPECT_FALSE(CheckSubmitWarnings(*world).food);
}

TEST_F(GameCommandsTest, AHeldWorldKeepsTheResourceTexts) {
    screen->RefreshResourceBar();
    const CString before = screen->m_strResourceText[0];
    std::mutex m;
    std::condition_variable cv;
    bool held = false, release = false;
    // The world's mutex is recursive: locked on this thread, it would let the refresh straight in.
    // A second thread has to hold it.
    std::thread server([&] {
        std::lock_guard<qel::RecursiveMutex> lock(world->GetMutex());
        std::unique_lock<std::mutex> l(m);
        held = true;
        cv.notify_all();
        // Waiting gives up m but keeps the world's mutex, so the world stays held until release is
        // set.
        cv.wait(l, [&] { return release; });
    });
    {
        std::unique_lock<std::mutex> l(m);
        // Goes on once the other thread surely has the world; otherwise the refresh might come
        // first and change the text.
        cv.wait(l, [&] { return held; });
    }
    world->m_fMoney += 100.0f;
    // The refresh must give up on a held world instead of waiting for it. Waiting would hang here,
    // since release is set further down.
    screen->RefreshResourceBar();
    EXPECT_EQ(screen->m_strResourceText[0], before);
    {
        std::lock_guard<std::mutex> l(m);
        release = true;
    }
    cv.notify_all();
    // The world's mutex is free once the thread has ended, so the next refresh can take it and
    // show the added 100.
    server.join();
    screen->RefreshResourceBar();
    EXPECT_NE(screen->m_strResourceText[0], before);
}

TEST_F(GameCommandsTest, APingShowsAtItsPlaceOnTheMapAndFadesAwayAfterTenSeconds) {
    ASSERT_NE(map, nullptr);
    CRect mapRect;
    map->GetWindowRect(&mapRect);
    const int vw = mapRect.Width(), vh = mapRect.Height();
    // The ping goes to the map point under the middle of the view, so its pixels can be found
    // without scrolling.
    const CPoint centre = map->ScreenToWorldWrapped(vw / 2, vh / 2);
    world->AddTurnSummaryIcon(0, static_cast<float>(centre.x), static_cast<float>(centre.y),
                              qel::gui::GetTickCount());
    auto yellowAtCentre = [&] {
        // A few frames pass first, so that the map has drawn the current state before the pixels
        // are read.
        for (int i = 0; i < 4; ++i) qel::gui::test::AdvanceClock(CGLMapWindow2::kFramePeriodMs);
        int yellow = 0;
        for (int y = -3; y <= 3; ++y)
            for (int x = -3; x <= 3; ++x) {
                // Yellow needs strong red and green with little blue. The ground, filled with 40,
                // 110, 40, fails on red, so it does not count.
                const COLORREF p = qel::gui::test::Probe(mapRect.left + vw / 2 + x, mapRect.top + vh / 2 + y);
                yellow += GetRValue(p) > 180 && GetGValue(p) > 180 && GetBValue(p) < 90;
            }
        return yellow;
    };
    EXPECT_GT(yellowAtCentre(), 10) << "the ping's diamond, yellow at 0.9";
    Shot("map-ping");
    // Half a second past the ten, so the ping has run out by the time the pixels are read again.
    SpendTime(10500);
    EXPECT_EQ(yellowAtCentre(), 0);
    EXPECT_TRUE(world->GetLiveTurnSummaryIcons(qel::gui::GetTickCount()).empty()) << "expired";
}

// The indicator's tooltip over the running game: a row per player, ticked
// once he has submitted; hovered, it stands left of the indicator.
TEST_F(GameCommandsTest, SubmissionIndicatorTooltipTicksThePlayersWhoSubmitted) {
    const int turn = world->GetCurrentTurn();
    // A player counts as done once his last submitted turn reaches the current one, so one turn
    // back means he is still to submit.
    Player(1)->m_iLastSubmittedTurn = turn - 1;
    SSubmittedPlayersContent content = screen->SubmittedPlayersTooltipContent();
    ASSERT_TRUE(content.show);
    ASSERT_EQ(content.rows.size(), 2u);
    EXPECT_EQ(content.rows[0].name, Player(1)->GetName());
    EXPECT_FALSE(content.rows[0].done);
    Player(1)->m_iLastSubmittedTurn = turn;
    // The content is a copy taken at the time of the call and has to be fetched again after the
    // change.
    content = screen->SubmittedPlayersTooltipContent();
    EXPECT_TRUE(content.rows[0].done);
    // Counts both rows, so the title is checked without assuming whether the computer player has
    // submitted.
    const int done = content.rows[0].done + content.rows[1].done;
    EXPECT_EQ(content.title, FormatString(L"%d of 2 Players have\nsubmitted their turns", done));

    CBCButton* indicator = screen->FindControl(9993);
    CBCTooltip2* tip = CBCTooltip2::GetInstance();
    ASSERT_NE(indicator, nullptr);
    ASSERT_NE(tip, nullptr);
    CRect r;
    indicator->GetWindowRect(&r);
    // From off the indicator, so the hover starts whatever the tests before left.
    qel::gui::test::MouseMove(r.left - 200, r.bottom + 200);
    qel::gui::test::AdvanceClock(600);
    Pump();
    qel::gui::test::MouseMove(r.CenterPoint().x, r.CenterPoint().y);
    qel::gui::test::AdvanceClock(50);
    qel::gui::test::AdvanceClock(600);
    Pump();
    ASSERT_TRUE(CBCTooltip2::m_bShown);
    CRect shown;
    tip->GetWindowRect(&shown);
    // The right edge of the tooltip meets the left edge of the indicator, and their tops are
    // level.
    EXPECT_EQ(shown.right, r.left);
    EXPECT_EQ(shown.top, r.top);
    EXPECT_EQ(tip->m_Labels.size(), 3u) << "the title and two rows";
    // The submitted player's tick (his row's first picture) fits the row left
    // of the flag's place at x 17.
    const auto& pictures = (*std::next(tip->m_Labels.begin()))->Images();
    ASSERT_FALSE(pictures.empty());
    const auto& tick = *pictures.front();
    EXPECT_EQ(tick.m_x, 5);
    EXPECT_LE(tick.m_x + tick.m_pBitmap->GetWidth(), 17);
    EXPECT_LE(tick.m_y + tick.m_pBitmap->GetHeight(), CSubmittedPlayersTooltip::kRowHeight);
    Shot("submission-indicator-tooltip");

    // Once the game is over there are no turns to wait for, and the tooltip must not show.
    world->SetGameOver(1.0f);
    EXPECT_FALSE(screen->SubmittedPlayersTooltipContent().show);
}

TEST_F(GameCommandsTest, AVoiceMarksItsSpeakerOnTheMapUntilItStops) {
    Player(2)->m_iMessageTargetId = 7;
    CMapTextLineList& marks = map->m_NoticeLineList;
    auto frame = [] { qel::gui::test::AdvanceClock(CGLMapWindow2::kFramePeriodMs); };
    CMessage_PlayerVoiceStart voice(7), stranger(99);
    // The same start arrives twice and must give one mark; target 99 belongs to no player and must
    // give none.
    screen->OnPlayerVoiceStart(&voice);
    screen->OnPlayerVoiceStart(&voice);
    screen->OnPlayerVoiceStart(&stranger);
    // Marks are looked at after a frame has run, here and below, since the shown lines are brought
    // up to date as the map draws.
    frame();
    ASSERT_EQ(marks.GetShownLines().size(), 1u) << "one mark per speaker; none for an unknown one";
    const CMapTextLine* mark = marks.GetShownLines().front();
    EXPECT_EQ(mark->m_nPlayer, 2);
    EXPECT_EQ(mark->m_nIconKind, CGLMapWindow2::kTalkingIcon);
    EXPECT_EQ(mark->m_strText, Player(2)->GetName());
    EXPECT_EQ(mark->m_nDuration, CGLMapWindow2::kTalkingMarkMs);

    // The local microphone marks the local player beside him.
    screen->OnLocalVoiceStart(nullptr);
    frame();
    ASSERT_EQ(marks.GetShownLines().size(), 2u);
    // New marks go to the end of the list, so the local player's is the last one.
    EXPECT_EQ(marks.GetShownLines().back()->m_nPlayer, 1);
    Shot("voice-marks");

    // His voice stops: his mark fades within a second; the other stays.
    screen->OnPlayerVoiceStop(7);
    // One frame beyond the second allowed for fading, so that the mark is gone and not just nearly
    // transparent.
    qel::gui::test::AdvanceClock(1000 + CGLMapWindow2::kFramePeriodMs);
    frame();
    ASSERT_EQ(marks.GetShownLines().size(), 1u);
    EXPECT_EQ(marks.GetShownLines().front()->m_nPlayer, 1);
    screen->OnLocalVoiceStop(nullptr);
    qel::gui::test::AdvanceClock(1000 + CGLMapWindow2::kFramePeriodMs);
    frame();
    EXPECT_TRUE(marks.GetShownLines().empty());
}

TEST(GameIndicatorTexts, SubmissionFillCountersAndUpgradeTooltip) {
    using namespace qel::indicators;
    // The fill starts at 1 with nobody done and rises 20 as all submit: 1 - 20 * 3 / 3 = -19, and
    // half of two players gives 1 - 10 = -9.
    EXPECT_EQ(SubmittedFillY(3, 3), -19);
    EXPECT_EQ(SubmittedFillY(0, 3), 1);
    EXPECT_EQ(SubmittedFillY(1, 2), -9);
    // Each number picks its own wording: 1 gives "Event" and 3 gives "Events have", in either
    // order and for both directions.
    EXPECT_EQ(PBEMCounterTooltip(true, 1, 3), CString(L"1 Event waiting to be uploaded\n3 Events have been sent"));
    EXPECT_EQ(PBEMCounterTooltip(false, 2, 1),
              CString(L"2 Events waiting to be downloaded\n1 Event has been downloaded"));
    EXPECT_EQ(UpgradeTooltip(0, 0, 0, false), CString(L"Upgrade [U]"));
    // The amounts of exactly 1 print without decimals and with a singular "Turn"; the next case
    // keeps one decimal in 5.0 and 2.0 and says "Turns".
    EXPECT_EQ(UpgradeTooltip(12.5f, 1.0f, 1.0f, true), CString(L"Upgrade\n$12.5  1 Iron  1 Turn"));
    EXPECT_EQ(UpgradeTooltip(5.0f, 2.5f, 2.0f, true), CString(L"Upgrade\n$5.0  2.5 Iron  2.0 Turns"));
    // The stock comes first and the change follows in brackets, with a plus sign when it is a
    // gain.
    EXPECT_EQ(FormatResourceText(-3.0f, 2.5f), CString(L"-3.0 (+2.5)"));
}

}  // namespace
}  // namespace qel::states::test
