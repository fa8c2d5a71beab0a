// The menu popup and the text-entry popup in a real window: placement,
// choices and dismissals driven by input, and what the owner reads while it
// handles the report.
#include <SDL.h>

#include "platform/gui/Edit.h"
#include "tests/platform/gui/GuiTestSupport.h"
#include "toolkit/BCButton.h"
#include "toolkit/EditBoxPopup.h"
#include "toolkit/GeneralPopup.h"

namespace qel::gui::test {
namespace {

using PopupTest = GuiTest;

// The window that opens popups: records each report with what the popup's
// static members held and whether the popup still existed at that moment.
class COwner : public CWnd {
public:
    struct Report {
        UINT message;
        WPARAM id;
        CString text;
        int value;
        bool popupAlive;
    };
    std::vector<Report> reports;
    HWND popup = nullptr;

    COwner() { CreateEx(0, L"Owner", L"", WS_POPUP | WS_VISIBLE, CRect(0, 0, 640, 480), nullptr, 0); }

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        if (message == WM_POPUP_CHOSEN || message == WM_POPUP_DISMISSED) {
            bool edit = CEditBoxPopup::m_bOpen;
            reports.push_back({message, wParam, edit ? CEditBoxPopup::m_strText : CGeneralPopup::m_strChosenText,
                               CGeneralPopup::m_nChosenValue, ::IsWindow(popup) != FALSE});
            return 0;
        }
        return CWnd::WindowProc(message, wParam, lParam);
    }
};

CGeneralPopup* OpenMenu(COwner& owner, int x, int y) {
    auto* popup = new CGeneralPopup(x, y, 80, &owner, 41);
    popup->AddItem(L"First", 11);
    popup->AddItem(L"Second", 22);
    popup->Show();
    owner.popup = popup->m_hWnd;
    AdvanceClock(kPopupCapturePeriod);  // the capture timer has looked at the pointer
    return popup;
}

CRect PopupRectOf(HWND hwnd) {
    CRect r;
    if (CWnd* w = CWnd::FromHandle(hwnd)) w->GetWindowRect(&r);
    return r;
}

TEST_F(PopupTest, MenuOpensLeftAtTheRightEdgeAndAboveNearTheBottom) {
    // The screen is 640 x 480: a popup reaching below 450 opens upward.
    struct Case {
        int x, y;
        CRect expected;
    } cases[] = {
        {100, 100, CRect(100, 100, 180, 150)},
        {600, 100, CRect(520, 100, 600, 150)},
        {100, 420, CRect(100, 370, 180, 420)},
        {100, 400, CRect(100, 400, 180, 450)},  // exactly at the limit stays
        {600, 440, CRect(520, 390, 600, 440)},
    };
    COwner owner;
    MouseMove(630, 10);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.x * 1000 + c.y);
        CGeneralPopup* popup = OpenMenu(owner, c.x, c.y);
        EXPECT_EQ(PopupRectOf(owner.popup), c.expected);
        EXPECT_EQ(popup->m_rcPlacement, c.expected);
        EXPECT_EQ(popup->m_Items.size(), 2u);
        EXPECT_EQ(GetFocus(), static_cast<CWnd*>(popup->m_Items.back().get()));  // the last item added
        popup->SendMessage(WM_ACTIVATEAPP, FALSE, 0);
        Pump();
    }
    EXPECT_EQ(owner.reports.size(), std::size(cases));
}

TEST_F(PopupTest, ChoosingAnItemReportsItWhileThePopupExistsThenItIsGone) {
    COwner owner;
    MouseMove(400, 400);
    OpenMenu(owner, 100, 100);
    EXPECT_EQ(GetCapture(), CWnd::FromHandle(owner.popup));  // the pointer is outside
    Pump();
    Screenshot("popup_menu");
    // The second item spans y 125 to 147 of the screen.
    MouseMove(140, 135);
    EXPECT_EQ(GetCapture(), nullptr);
    Click(140, 135);
    Pump();
    ASSERT_EQ(owner.reports.size(), 1u);
    const auto& r = owner.reports[0];
    EXPECT_EQ(r.message, WM_POPUP_CHOSEN);
    EXPECT_EQ(r.id, 41u);
    EXPECT_EQ(r.text, CString(L"Second"));
    EXPECT_EQ(r.value, 22);
    EXPECT_TRUE(r.popupAlive);
    EXPECT_FALSE(::IsWindow(owner.popup));
    EXPECT_EQ(GetCapture(), nullptr);
    // A new popup starts with the chosen members cleared.
    auto* next = new CGeneralPopup(10, 10, 50, &owner, 1);
    EXPECT_TRUE(CGeneralPopup::m_strChosenText.IsEmpty());
    EXPECT_EQ(CGeneralPopup::m_nChosenValue, 0);
    next->DestroyWindow();
}

TEST_F(PopupTest, OutsideClickFocusLossAndMarginReleaseDismissOnce) {
    struct Case {
        const char* what;
        std::function<void(CWnd* popup)> act;
    } cases[] = {
        {"outside click", [](CWnd*) { Click(400, 300); }},
        {"focus loss", [](CWnd* popup) { popup->PostMessage(WM_ACTIVATEAPP, FALSE, 0); }},
        {"margin release", [](CWnd*) {
             MouseMove(101, 101);
             Click(101, 101);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        COwner owner;
        MouseMove(400, 300);
        OpenMenu(owner, 100, 100);
        c.act(CWnd::FromHandle(owner.popup));
        Pump();
        // Whatever comes after finds no popup to report again.
        Click(400, 300);
        AdvanceClock(200);
        ASSERT_EQ(owner.reports.size(), 1u);
        EXPECT_EQ(owner.reports[0].message, WM_POPUP_DISMISSED);
        EXPECT_EQ(owner.reports[0].id, 41u);
        EXPECT_FALSE(::IsWindow(owner.popup));
    }
}

// ---- text entry ----

struct EditFixture {
    COwner owner;
    CEditBoxPopup* popup;
    explicit EditFixture(bool reportOnDismiss = true) {
        MouseMove(400, 300);
        popup = new CEditBoxPopup(100, 100, 150, &owner, 7);
        popup->m_bReportOnDismiss = reportOnDismiss;
        popup->Show();
        owner.popup = popup->m_hWnd;
        AdvanceClock(kPopupCapturePeriod);
    }
    bool Open() const { return ::IsWindow(owner.popup); }
    std::string EditText() const { return Open() ? WideToUtf8(popup->m_pEdit->WindowText()) : "(closed)"; }
};

TEST_F(PopupTest, EnterReportsTheTextButNotAnEmptyOne) {
    EditFixture f;
    EXPECT_TRUE(CEditBoxPopup::m_bOpen);
    EXPECT_EQ(PopupRectOf(f.owner.popup), CRect(100, 100, 250, 127));
    PressKey(SDLK_RETURN);
    EXPECT_TRUE(f.Open());
    EXPECT_EQ(f.EditText(), "");
    EXPECT_TRUE(f.owner.reports.empty());
    TypeText("abc");
    Pump();
    Screenshot("popup_edit");
    PressKey(SDLK_RETURN);
    ASSERT_EQ(f.owner.reports.size(), 1u);
    EXPECT_EQ(f.owner.reports[0].message, WM_POPUP_CHOSEN);
    EXPECT_EQ(f.owner.reports[0].id, 7u);
    EXPECT_EQ(f.owner.reports[0].text, CString(L"abc"));
    EXPECT_TRUE(f.owner.reports[0].popupAlive);
    EXPECT_FALSE(f.Open());
    EXPECT_FALSE(CEditBoxPopup::m_bOpen);
}

TEST_F(PopupTest, EscapeAlwaysDismissesWhileClickingAwayKeepsTheTextUnlessAsked) {
    struct Case {
        bool reportOnDismiss;
        bool escape;
        UINT expected;
    } cases[] = {
        {true, true, WM_POPUP_DISMISSED},
        {false, true, WM_POPUP_DISMISSED},
        {true, false, WM_POPUP_CHOSEN},
        {false, false, WM_POPUP_DISMISSED},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.reportOnDismiss) + (c.escape ? " escape" : " click"));
        EditFixture f(c.reportOnDismiss);
        TypeText("typed");
        if (c.escape) PressKey(SDLK_ESCAPE);
        else Click(400, 300);
        Pump();
        ASSERT_EQ(f.owner.reports.size(), 1u);
        EXPECT_EQ(f.owner.reports[0].message, c.expected);
        EXPECT_EQ(f.owner.reports[0].text, CString(L"typed"));
        EXPECT_FALSE(f.Open());
    }
}

// The clipboard belongs to the whole X server, so this runs alone.
TEST_F(PopupTest, ClipboardTabsVanishAndTextOverTheLimitBeepsAndIsCut) {
    EditFixture f;
    f.popup->SetTextLimit(6);
    SDL_SetClipboardText("a\tb\tc");
    KeyDown(SDLK_LCTRL);
    PressKey(SDLK_v);
    KeyUp(SDLK_LCTRL);
    EXPECT_EQ(f.EditText(), "abc");
    PressKey(SDLK_TAB);  // typed tabs never arrive
    EXPECT_EQ(f.EditText(), "abc");
    EXPECT_TRUE(Sounds().empty());
    SDL_SetClipboardText("defghij");
    KeyDown(SDLK_LCTRL);
    PressKey(SDLK_v);
    KeyUp(SDLK_LCTRL);
    EXPECT_EQ(f.EditText(), "abcdef");
    ASSERT_EQ(Sounds().size(), 1u);
    EXPECT_EQ(Sounds()[0].hz, 500);
    EXPECT_EQ(Sounds()[0].ms, 10);
    TypeText("x");  // the caret stays at the end
    EXPECT_EQ(f.EditText(), "abcdef");
    // SetText selects what it puts in, so typing replaces it.
    f.popup->SetText(L"old");
    TypeText("new");
    EXPECT_EQ(f.EditText(), "new");
    EXPECT_TRUE(f.owner.reports.empty());
}

}  // namespace
}  // namespace qel::gui::test
