// The trade window in a test dialog over a small game of two people and a
// computer player: the open-market and partner layouts, over-stock marks,
// the amount controls and typed amounts with the market's netting and
// prices, the Add popup, the diplomacy dialogs' results and the change
// notices the host gets.
#include <SDL.h>

#include "app/AppState.h"
#include "common/CommonStateTestKit.h"
#include "server/TradeAgreement.h"
#include "tests/toolkit/DialogTestSupport.h"
#include "toolkit/CustomDialog.h"
#include "toolkit/EditBoxPopup.h"
#include "toolkit/GeneralPopup2.h"
#include "ui/ingame/DiplomacyDialogs.h"
#include "ui/ingame/TradeWindow.h"
#include "world/WorldDescPlayer.h"
#include "world/WorldServices.h"

namespace qel::gui::test {
namespace {

// These pick the row in the agreement's OneTime and PerTurn amounts and in the window's lookups of
// displays and controls.
constexpr int kMoney = CTradeAgreement::enumMoney, kIron = CTradeAgreement::enumIron,
              kOil = CTradeAgreement::enumOil, kFood = CTradeAgreement::enumFood;

// Hosts the window as the diplomacy dialogs will, and counts its change notices.
class CTradeHost : public CCustomDialog {
public:
    CTradeHost() : CCustomDialog(134, nullptr) {}
    // The trade window is created here, so it exists once SetUp has called CreateModeless. It is
    // 560 by 500 pixels inside the 600 by 560 host.
    BOOL OnInitDialog() override {
        CCustomDialog::OnInitDialog();
        SetWindowPos(nullptr, 0, 0, 600, 560, SWP_NOZORDER);
        m_Window.Create(CRect(20, 40, 580, 540), this);
        return TRUE;
    }
    // The notice arrives as a WM_COMMAND whose low word is kOfferChanged. Returning TRUE keeps it
    // from the base class; other commands go on to the base as usual.
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override {
        if (LOWORD(wParam) == CTradeWindow::kOfferChanged) {
            ++m_nChanges;
            return TRUE;
        }
        return CCustomDialog::OnCommand(wParam, lParam);
    }
    CTradeWindow m_Window;
    // Show sets this back to 0, so a test counts what happened since the agreement was last shown.
    int m_nChanges = 0;
};

// The screen whose world the pact and peace items read.
class CShownWorld : public CAppState {
public:
    CWorldDesc* GetWorldDesc() override { return m_pWorld; }
    // Borrowed: SetUp points it at player 1's world, which the game kit owns.
    CWorldDesc* m_pWorld = nullptr;
};

// Answers the diplomacy dialogs from the test's script and records what they were given.
class CScriptedDialogs : public IDiplomacyDialogs {
public:
    // The title is recorded before the OK check, so an empty m_strTitle later proves that the
    // dialog was not asked for at all. On Cancel both amounts stay as the caller passed them.
    bool EditTradeAmounts(CWnd*, const CString& title, int& oneTime, int& perTurn) override {
        m_strTitle = title;
        if (!m_bOk) return false;
        oneTime = m_nOneTime;
        perTurn = m_nPerTurn;
        return true;
    }
    // Here the chosen turn is written even when the answer is Cancel, so the caller has to go by
    // the returned value and not by the turn.
    bool ChooseNonAggressionPactEnd(CWnd*, int earliest, int proposed, int& chosen) override {
        m_nEarliest = earliest;
        m_nProposed = proposed;
        chosen = m_nChosenTurn;
        return m_bOk;
    }
    bool m_bOk = true;
    int m_nOneTime = 0, m_nPerTurn = 0, m_nChosenTurn = 0;
    // -1 stands for "not asked yet", as no test expects a turn below 0.
    int m_nEarliest = -1, m_nProposed = -1;
    CString m_strTitle;
};

// Tests put amounts and flags straight into m_agreement, call Show to lay the window out, act
// through clicks, typing or commands, and read the result back from the same agreement. Party 0 is
// the open market, player 1 is the viewer, 2 another person and 3 the computer player.
class TradeWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Keeps libraries from connecting to a desktop session bus. It is set before the session
        // starts, since a connection reads the address when it opens, and the last argument
        // replaces a value already in the environment.
        setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 1);
        // Installed before the session is made, so that a failure reported during its start
        // already counts against the test.
        SetFailureHandler([](const std::string& what) { ADD_FAILURE() << what; });
        m_session = std::make_unique<Session>(1024, 768);
        ASSERT_TRUE(m_session->Ok());
        UseRepositoryPictures();
        m_kit = std::make_unique<qel::test::CommonStateKit>();
        // The order of this list gives the player numbers: two people as 1 and 2, then the
        // computer as 3, which is why Show(1, 3) expects a computer partner.
        auto settings = m_kit->Settings({enumLocalPlayer, enumLocalPlayer, enumNoviceAI});
        ASSERT_TRUE(m_kit->NewGame(std::move(settings), 5));
        // Stopped so that the computer player's thread does not run beside the changes the test
        // makes to the world.
        m_kit->state.StopAIThread();
        m_world = m_kit->state.GetPlayerWorld(1);
        ASSERT_NE(m_world, nullptr);
        m_world->m_fMoney = 500.0f;
        // The over-stock test is built around this number: 50 iron can be offered unmarked, 51
        // cannot.
        m_world->m_fIron = 50.0f;
        m_state.m_pWorld = m_world;
        // The dialogs are registered process-wide while m_dialogs lives in the fixture, so
        // TearDown has to unregister them before the fixture goes away.
        SetDiplomacyDialogs(&m_dialogs);
        m_host.CreateModeless(nullptr);
        Pump();
    }
    // Also runs when an ASSERT ended SetUp early, hence the check for a window. The window goes
    // first and its messages are pumped while the game and the session still exist; m_host itself
    // is a plain member and outlives both, so leaving this to its destructor would be too late.
    void TearDown() override {
        if (m_host.GetSafeHwnd()) m_host.DestroyWindow();
        Pump();
        SetDiplomacyDialogs(nullptr);
        m_kit.reset();
        m_session.reset();
        SetFailureHandler(nullptr);
        SetProgramFolder(CString());
    }
    // Sets the parties and the state and hands the agreement to the window. Amounts, name,
    // alliance and pact are left as they are, so they carry over from one call to the next unless
    // the test resets them. The returned reference is the same window each time.
    CTradeWindow& Show(int partyA, int partyB, int state = CTradeAgreement::enumPreparing) {
        m_agreement.m_nPartyA = partyA;
        m_agreement.m_nPartyB = partyB;
        m_agreement.m_nState = state;
        m_host.m_Window.SetTradeAgreement(&m_agreement);
        Pump();
        // Cleared after the pump, so that notices caused by showing the agreement are not counted
        // as edits.
        m_host.m_nChanges = 0;
        return m_host.m_Window;
    }
    // Called before Show in the tests, so that the layout is made under the new rule.
    void SetResources(bool on) { m_kit->state.GetWorldBuildDesc()->m_bResources = on; }
    // Counts the displays that exist, a null pointer meaning that there is none. The most it can
    // find is 4 goods x 2 kinds x 2 sides = 16. Kind 0 is the one-time amount and kind 1 the
    // amount per turn.
    int CountDisplays() const {
        int n = 0;
        for (int good = 0; good < 4; ++good)
            for (int kind = 0; kind < 2; ++kind)
                for (int side = 0; side < 2; ++side) n += m_host.m_Window.GetAmountDisplay(good, kind, side) != nullptr;
        return n;
    }
    // Clicks the amount display of the column and types the text into its popup.
    void Type(int good, int kind, int column, const std::string& text) {
        CTradeWindow& window = m_host.m_Window;
        // Column 0 is the left one and 1 the right one, whichever side of the agreement stands
        // there. With GetLeftSide() at 1, as in a counter-offer, column 1 is side 1 - 1 = 0.
        CBCButton* display = window.GetAmountDisplay(good, kind, column ? 1 - window.GetLeftSide() : window.GetLeftSide());
        // An ASSERT leaves just this helper, not the calling test, which goes on to its own
        // checks.
        ASSERT_NE(display, nullptr);
        ClickWindow(display);
        // Lets the popup's timer run before keys are sent to it.
        AdvanceClock(kPopupCapturePeriod);
        ASSERT_TRUE(CEditBoxPopup::m_bOpen);
        // The text replaces the amount in the field: over a 7, typing 42 is expected to store 42
        // and not 742.
        TypeText(text);
        PressKey(SDLK_RETURN);
        Pump();
    }
    // Whether any pixel of the rectangle (screen) is plainly red.
    static bool AnyRed(const CRect& r) {
        // One matching pixel is enough; the right and bottom edges are outside, as usual for a
        // CRect. Pure red (255, 0, 0) passes, while white fails on green and blue. A rectangle
        // that misses the text would also give false, so the marked case is what shows that the
        // right place is looked at.
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x) {
                const COLORREF c = Probe(x, y);
                if (GetRValue(c) > 200 && GetGValue(c) < 80 && GetBValue(c) < 80) return true;
            }
        return false;
    }

    std::unique_ptr<Session> m_session;
    std::unique_ptr<qel::test::CommonStateKit> m_kit;
    // Borrowed from the kit's state and not to be used after TearDown has reset m_kit.
    CWorldDescPlayer* m_world = nullptr;
    CShownWorld m_state;
    CScriptedDialogs m_dialogs;
    CTradeHost m_host;
    // The window edits this object through the pointer it gets in Show, so it must live as long as
    // the window shows it.
    CTradeAgreement m_agreement;
};

// Unlike a partner's offer, the market has its rows without any amount being set, and an active
// agreement keeps them as well.
TEST_F(TradeWindowTest, TheOpenMarketShowsEveryAmountRowInAnyState) {
    struct Case {
        bool resources;
        int state;
        // With resources there are 4 goods x 2 kinds x 2 sides = 16 displays. Without them money
        // alone is left, 1 x 2 x 2 = 4.
        int displays;
    } cases[] = {{true, CTradeAgreement::enumPreparing, 16},
                 {true, CTradeAgreement::enumActive, 16},
                 {false, CTradeAgreement::enumPreparing, 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "resources " << c.resources << " state " << c.state);
        SetResources(c.resources);
        CTradeWindow& window = Show(1, 0, c.state);
        EXPECT_EQ(window.GetPartnerKind(), CTradeWindow::enumOpenMarket);
        EXPECT_EQ(CountDisplays(), c.displays);
        for (int side = 0; side < 2; ++side) {
            // The last argument picks the control of the row: 1 is "+", -1 is "-" and 0 the drag
            // handle.
            EXPECT_EQ(window.FindAmountControl(kIron, 0, side, 1) != nullptr, c.resources);
            EXPECT_EQ(window.FindAmountControl(kFood, 1, side, -1) != nullptr, c.resources);
            EXPECT_EQ(window.FindAmountControl(kMoney, 0, side, 1), nullptr);  // the market prices money
        }
        // With the rows already there, the market has no Add button.
        EXPECT_EQ(window.GetAddButton(0), nullptr);
    }
    // The last case switched resources off; the picture is to show the full layout.
    SetResources(true);
    Show(1, 0);
    Screenshot("trade-open-market");
}

TEST_F(TradeWindowTest, APartnerOfferShowsOnlyWhatIsOffered) {
    CTradeWindow& window = Show(1, 2);
    EXPECT_EQ(window.GetPartnerKind(), CTradeWindow::enumHuman);
    // The agreement is still blank here, so no amount row adds to the count.
    EXPECT_EQ(window.GetControls().size(), 2u);  // the two Add buttons
    EXPECT_NE(window.GetAddButton(0), nullptr);
    EXPECT_NE(window.GetAddButton(1), nullptr);
    Show(1, 2, CTradeAgreement::enumActive);
    // Once the agreement is active, the Add buttons are gone too, and a blank one has no controls
    // left.
    EXPECT_TRUE(window.GetControls().empty());

    EXPECT_EQ(Show(1, 3).GetPartnerKind(), CTradeWindow::enumComputer);
    // A row depends on the amount, so a zero counts as not offered and iron gets no display below.
    m_agreement.OneTime(kIron, 0) = 0;
    m_agreement.OneTime(kOil, 1) = 7;
    m_agreement.PerTurn(kMoney, 0) = 3;
    m_agreement.m_bAlliance = true;
    // The amounts were written straight into the agreement, which tells the window nothing, so it
    // has to be shown again to get its rows.
    Show(1, 2);
    EXPECT_EQ(window.GetAmountDisplay(kIron, 0, 0), nullptr);
    ASSERT_NE(window.GetAmountDisplay(kOil, 0, 1), nullptr);
    ASSERT_NE(window.GetAmountDisplay(kMoney, 1, 0), nullptr);
    EXPECT_NE(FindWindowByText(L"Alliance", &window), nullptr);
    Screenshot("trade-partner-offer");
}

// The limit is the viewer's own stock of 50 iron: 51 is marked, exactly 50 is not. In the last
// case side 0 is player 2, and 51 offered by that side stays unmarked.
TEST_F(TradeWindowTest, OfferingMoreThanTheStockIsMarkedRed) {
    struct Case {
        int partyA, partyB, iron;
        bool marked;
    } cases[] = {{1, 2, 51, true}, {1, 2, 50, false}, {2, 1, 51, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "offered by " << c.partyA << " iron " << c.iron);
        // Both sides get the same amount, so the cases differ by whose display is looked at and
        // not by which side holds a row.
        m_agreement.OneTime(kIron, 0) = m_agreement.OneTime(kIron, 1) = c.iron;
        CTradeWindow& window = Show(c.partyA, c.partyB);
        // Player 1 stands on the left in either role: as side 0 when making the offer, as side 1
        // when receiving it.
        EXPECT_EQ(window.GetLeftSide(), c.partyA == 1 ? 0 : 1);
        CBCButton* display = window.GetAmountDisplay(kIron, 0, 0);
        ASSERT_NE(display, nullptr);
        CRect box;
        display->GetWindowRect(&box);
        // The search is limited to a part of the display 42 pixels wide and 19 high, in screen
        // coordinates as Probe needs them, so red elsewhere in the display does not count.
        box = CRect(box.left + 40, box.top + 11, box.left + 82, box.top + 30);
        EXPECT_EQ(AnyRed(box), c.marked);
    }
}

// Starts from 1 so that one step reaches the lower limit and the next one meets it.
TEST_F(TradeWindowTest, StepsAndTheDragHandleChangeTheAmountAndNotifyOnce) {
    m_agreement.OneTime(kIron, 0) = 1;
    CTradeWindow& window = Show(1, 2);
    CWnd* minus = window.FindAmountControl(kIron, 0, 0, -1);
    ASSERT_NE(minus, nullptr);
    ClickWindow(minus);
    Pump();
    EXPECT_EQ(m_agreement.OneTime(kIron, 0), 0);
    EXPECT_EQ(m_host.m_nChanges, 1);
    // The button is used again at amount 0: a row edited down to 0 stays while the agreement is on
    // show, although an agreement first shown with 0 has no such row.
    ClickWindow(minus);  // nothing below 0, nothing to tell
    Pump();
    EXPECT_EQ(m_agreement.OneTime(kIron, 0), 0);
    EXPECT_EQ(m_host.m_nChanges, 1);

    CWnd* handle = window.FindAmountControl(kIron, 0, 0, 0);
    ASSERT_NE(handle, nullptr);
    const CPoint at = RectOf(handle).CenterPoint();
    MouseDown(at.x, at.y);
    // One pixel up is one step up, so the amount goes from 0 to 1. The whole drag, release
    // included, must give a single notice, taking the count from 1 to 2.
    MouseMove(at.x, at.y - 1);
    MouseUp(at.x, at.y - 1);
    Pump();
    EXPECT_EQ(m_agreement.OneTime(kIron, 0), 1);
    EXPECT_EQ(m_host.m_nChanges, 2);
}

TEST_F(TradeWindowTest, TheOpenMarketNetsGoodsAndPricesMoney) {
    // Side 0 is the player and side 1 the market. Goods may stand on one side at a time, and the
    // market fills in the money on the side opposite to them.
    Show(1, 0);
    Type(kIron, 0, 0, "10");
    // The window also sets the price in money, yet one typed amount is one notice.
    EXPECT_EQ(m_host.m_nChanges, 1);
    // 4 asked for against 10 offered leaves 10 - 4 = 6 on side 0 and nothing on side 1. The market
    // pays 6 money for it, 1 for each iron.
    Type(kIron, 0, 1, "4");
    EXPECT_EQ(m_agreement.OneTime(kIron, 0), 6);
    EXPECT_EQ(m_agreement.OneTime(kIron, 1), 0);
    EXPECT_EQ(m_agreement.OneTime(kMoney, 1), 6);
    EXPECT_EQ(m_agreement.OneTime(kMoney, 0), 0);

    // Cleared so that the next amount is not netted against the 6 iron still offered.
    m_agreement.OneTime(kIron, 0) = 0;
    m_agreement.OneTime(kMoney, 1) = 0;
    Show(1, 0);
    Type(kIron, 0, 1, "4");
    // Buying costs more than selling brings: 4 iron cost 12 money, 3 for each, and the player's
    // side pays.
    EXPECT_EQ(m_agreement.OneTime(kMoney, 0), 12);
    EXPECT_EQ(m_agreement.OneTime(kMoney, 1), 0);
}

TEST_F(TradeWindowTest, TypedAmountsAreReadSafelyAndTheSameAmountIsNoChange) {
    // Two amounts in other rows and on both sides, to show that an edit of iron leaves them alone.
    m_agreement.OneTime(kOil, 0) = 9;
    m_agreement.OneTime(kFood, 1) = 2;
    struct Case {
        const char* typed;
        int stored;
    } cases[] = {{"abc", 0}, {"-5", 0}, {"99999999", 1000000}, {" 42 ", 42}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        // Set anew for each case: a nonzero amount gives iron the display that Type clicks, and 7
        // differs from every stored result, so each case is a real change.
        m_agreement.OneTime(kIron, 0) = 7;
        m_agreement.m_strName = L"offer-1";
        Show(1, 2);
        Type(kIron, 0, 0, c.typed);
        EXPECT_EQ(m_agreement.OneTime(kIron, 0), c.stored);
        EXPECT_EQ(m_agreement.OneTime(kOil, 0), 9);
        EXPECT_EQ(m_agreement.OneTime(kFood, 1), 2);
        // An edit takes the name away from the agreement; the last part of this test shows that an
        // unchanged amount keeps it.
        EXPECT_TRUE(m_agreement.m_strName.IsEmpty());
        EXPECT_EQ(m_host.m_nChanges, 1);
    }
    m_agreement.m_strName = L"offer-1";
    Show(1, 2);
    // The loop's last case left 42 in the agreement, so this is the same amount. Without that the
    // check for no notice would mean nothing.
    Type(kIron, 0, 0, "42");  // as it is
    EXPECT_EQ(m_host.m_nChanges, 0);
    EXPECT_EQ(m_agreement.m_strName, CString(L"offer-1"));
}

// A typed amount is taken when the field is left by a click, as with Enter,
// and "+" then steps from it; Escape and an emptied field keep the amount.
TEST_F(TradeWindowTest, ATypedAmountIsTakenWhenTheFieldIsLeft) {
    m_agreement.OneTime(kIron, 0) = 7;
    CTradeWindow& window = Show(1, 2);
    // Unlike Type, this leaves the popup open, so each part can choose how the field is left. Its
    // ASSERTs end just the lambda; the calls are wrapped in ASSERT_NO_FATAL_FAILURE to end the
    // test as well.
    auto openAndType = [&](const std::string& text) {
        CBCButton* display = window.GetAmountDisplay(kIron, 0, window.GetLeftSide());
        ASSERT_NE(display, nullptr);
        ClickWindow(display);
        AdvanceClock(kPopupCapturePeriod);
        ASSERT_TRUE(CEditBoxPopup::m_bOpen);
        TypeText(text);
        Pump();
    };
    CWnd* plus = window.FindAmountControl(kIron, 0, 0, 1);
    ASSERT_NE(plus, nullptr);
    ASSERT_NO_FATAL_FAILURE(openAndType("25"));
    // The pointer moved out of the popup: its timer takes the mouse, and the
    // click on "+" leaves the field.
    auto leaveBy = [](CWnd* target) {
        const CPoint at = RectOf(target).CenterPoint();
        MouseMove(at.x, at.y);
        AdvanceClock(kPopupCapturePeriod);
        ClickWindow(target);
        Pump();
    };
    leaveBy(plus);
    EXPECT_FALSE(CEditBoxPopup::m_bOpen);
    const int left = m_agreement.OneTime(kIron, 0);
    // Both results are accepted: the click that leaves the field may also count as a step on "+",
    // or be used up by closing the popup.
    EXPECT_TRUE(left == 25 || left == 26) << left;
    // With the popup closed, a click is exactly one step. The button is looked up again, so the
    // test does not rely on the control having outlived the edit.
    ClickWindow(window.FindAmountControl(kIron, 0, 0, 1));
    Pump();
    EXPECT_EQ(m_agreement.OneTime(kIron, 0), left + 1);
    const int kept = left + 1;

    ASSERT_NO_FATAL_FAILURE(openAndType("90"));
    // 90 was typed but not taken, so the amount stays at the value from the step before.
    PressKey(SDLK_ESCAPE);
    Pump();
    EXPECT_EQ(m_agreement.OneTime(kIron, 0), kept);
    ASSERT_NO_FATAL_FAILURE(openAndType(""));
    // Nothing was typed, so this one key has to clear the amount the popup opened with.
    PressKey(SDLK_BACKSPACE);
    leaveBy(window.FindAmountControl(kIron, 0, 0, 1));
    EXPECT_FALSE(CEditBoxPopup::m_bOpen);
    // Here the click on "+" that leaves the field must not step either, since the amount is
    // expected unchanged.
    EXPECT_EQ(m_agreement.OneTime(kIron, 0), kept);
}

TEST_F(TradeWindowTest, ThePactProposesAFifthTurnAndCancelRemovesIt) {
    // At turn 7 the earliest end is the next turn, 8. The proposal is 25, a multiple of 5.
    m_world->SetCurrentTime(7.0f);
    CTradeWindow& window = Show(1, 2);
    m_dialogs.m_nChosenTurn = 3;  // too early: the earliest is taken
    // SendMessage returns after the command is handled, so the scripted answer has to be in place
    // before it.
    window.SendMessage(WM_COMMAND, 8547);
    Pump();
    EXPECT_EQ(m_dialogs.m_nEarliest, 8);
    EXPECT_EQ(m_dialogs.m_nProposed, 25);
    EXPECT_TRUE(m_agreement.m_bNonAggression);
    EXPECT_EQ(m_agreement.m_nPactEndTurn, 8);
    EXPECT_EQ(m_host.m_nChanges, 1);
    // Cancel on an agreement that already has a pact removes the pact and sets its end turn back
    // to 0, whatever turn the dialog had filled in.
    m_dialogs.m_bOk = false;
    window.SendMessage(WM_COMMAND, 8547);
    Pump();
    EXPECT_EQ(m_dialogs.m_nProposed, 8);  // the pact's own end turn
    EXPECT_FALSE(m_agreement.m_bNonAggression);
    EXPECT_EQ(m_agreement.m_nPactEndTurn, 0);
}

// A counter-offer: the other party offers, we are side 1 and see it on the left.
TEST_F(TradeWindowTest, InACounterOfferTheLeftColumnEditsSideOne) {
    CTradeWindow& window = Show(2, 1);
    EXPECT_EQ(window.GetLeftSide(), 1);
    m_dialogs.m_nOneTime = 5;
    m_dialogs.m_nPerTurn = 2;
    // The command names the left column and not a side, so with player 1 as side 1 the amounts
    // land there and side 0 stays at 0.
    window.SendMessage(WM_COMMAND, 8147);  // iron, left column
    Pump();
    EXPECT_EQ(m_dialogs.m_strTitle, CString(L"Iron"));
    EXPECT_EQ(m_agreement.OneTime(kIron, 1), 5);
    EXPECT_EQ(m_agreement.PerTurn(kIron, 1), 2);
    EXPECT_EQ(m_agreement.OneTime(kIron, 0), 0);
    // The buttons are looked up by side, not by column: side 1 is the left column here. The step
    // raises the one-time amount from 5 to 6.
    CWnd* plus = window.FindAmountControl(kIron, 0, 1, 1);
    ASSERT_NE(plus, nullptr);
    ClickWindow(plus);
    Pump();
    EXPECT_EQ(m_agreement.OneTime(kIron, 1), 6);
}

TEST_F(TradeWindowTest, TheAddPopupOffersWhatTheGameAllowsAndItsChoiceActs) {
    // Without resources money is the one good left, and the popup must not offer the other three.
    SetResources(false);
    CTradeWindow& window = Show(1, 2);
    ClickWindow(window.GetAddButton(0));
    AdvanceClock(kPopupCapturePeriod);
    ASSERT_TRUE(CGeneralPopup3::m_bOpen);
    EXPECT_NE(FindWindowByText(L"Money"), nullptr);
    for (const wchar_t* absent : {L"Iron", L"Oil", L"Food"})
        EXPECT_EQ(FindWindowByText(absent), nullptr) << qel::WideToUtf8(CString(absent));
    CWnd* alliance = FindWindowByText(L"Alliance");
    ASSERT_NE(alliance, nullptr);
    // Picking the entry acts at once: the flag is set and the host gets one notice, with no
    // diplomacy dialog in between.
    ClickWindow(alliance);
    Pump();
    EXPECT_TRUE(m_agreement.m_bAlliance);
    EXPECT_EQ(m_host.m_nChanges, 1);

    window.SendMessage(WM_COMMAND, 8147);  // iron with resources off: nothing
    Pump();
    // The scripted dialog records its title even when cancelled, so an empty title shows that it
    // was not opened.
    EXPECT_TRUE(m_dialogs.m_strTitle.IsEmpty());
    EXPECT_EQ(m_host.m_nChanges, 1);
}

// The world's notice that an agreement changed reaches the window that shows it.
TEST_F(TradeWindowTest, TheWorldsNoticeRefreshesTheWindowOfThatAgreement) {
    m_agreement.m_strName = L"offer-7";
    CTradeWindow& window = Show(1, 2, CTradeAgreement::enumWaiting);
    EXPECT_EQ(window.GetAmountDisplay(kOil, 0, 1), nullptr);
    // A direct write like this is not seen by the window, so the row can appear only through the
    // notice.
    m_agreement.OneTime(kOil, 1) = 3;
    // The notice carries a name, and one for another agreement must leave this window as it is.
    GetWorldServices().RefreshTradeWindows(L"offer-8");
    EXPECT_EQ(window.GetAmountDisplay(kOil, 0, 1), nullptr);
    // The row is checked without a pump, so the refresh has to be finished when the call returns.
    GetWorldServices().RefreshTradeWindows(L"offer-7");
    EXPECT_NE(window.GetAmountDisplay(kOil, 0, 1), nullptr);
}

TEST_F(TradeWindowTest, AnAgreementNotBeingComposedIgnoresEdits) {
    m_agreement.OneTime(kIron, 0) = 4;
    CTradeWindow& window = Show(1, 2, CTradeAgreement::enumWaiting);
    // The scripted dialogs answer OK by default, so a pact command that got through would leave
    // its mark on the agreement.
    for (UINT command : {8147u, 8163u, 8164u, 8547u, 8759u}) window.SendMessage(WM_COMMAND, command);
    Pump();
    EXPECT_FALSE(m_agreement.m_bPeaceTreaty || m_agreement.m_bAlliance || m_agreement.m_bNonAggression);
    EXPECT_FALSE(CEditBoxPopup::m_bOpen);
    EXPECT_EQ(m_host.m_nChanges, 0);
}

}  // namespace
}  // namespace qel::gui::test
