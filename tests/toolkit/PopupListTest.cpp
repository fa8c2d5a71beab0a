// The list popups in a real window: their size and scrolling, placement,
// the posted report read after the popup is gone, and rows that cannot be
// chosen.
#include <SDL.h>

#include "platform/gui/WindowSystem.h"
#include "tests/toolkit/DialogTestSupport.h"
#include "toolkit/BCButton.h"
#include "toolkit/GeneralPopup2.h"

namespace qel::gui::test {
namespace {

// The popups are dialogs: they read the real skin pictures.
using PopupListTest = DialogTest;

// Records each report with what the class's static members held and
// whether the popup still existed when it arrived.
class CListOwner : public CWnd {
public:
    struct Report {
        UINT message;
        WPARAM id;
        CString text, extra;
        int value, value2;
        bool popupAlive;
    };
    std::vector<Report> reports;
    // Kept as a handle, because IsWindow can still be asked about it once the popup object is
    // gone. It is set only after ShowAt, when the window exists.
    HWND popup = nullptr;

    // The owner fills the 640 x 480 screen, so clicks beside a popup still land on a window of
    // this program.
    CListOwner() { CreateEx(0, L"Owner", L"", WS_POPUP | WS_VISIBLE, CRect(0, 0, 640, 480), nullptr, 0); }

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        if (message == WM_POPUP_CHOSEN || message == WM_POPUP_DISMISSED) {
            // The choice is read from static members at the moment the message arrives, since the
            // message itself carries only the popup's id.
            reports.push_back({message, wParam, CGeneralPopup3::m_strChosenText, CGeneralPopup3::m_strChosenExtra,
                               CGeneralPopup3::m_nChosenValue, CGeneralPopup3::m_nChosenValue2,
                               ::IsWindow(popup) != FALSE});
            return 0;
        }
        return CWnd::WindowProc(message, wParam, lParam);
    }
};

// Expected width of a row: the caption in the default font plus 44 fixed pixels. Popups add 2 more
// for their frame, and 18 if they scroll.
int ItemWidth(const CString& caption) { return GetTextWidth(caption, nullptr) + 29 + 15; }

// Despite the name this makes four rows, and the tests index them: 0 is Move, 1 the separator, 2
// Attack target and 3 the disabled Disband. The id 61 comes back as the message's wParam.
CGeneralPopup3* ThreeItems(CListOwner& owner, int x, int y) {
    auto* popup = new CGeneralPopup3(&owner);
    popup->AddItem(L"", L"Move", 1, 10, L"move");
    popup->AddSeparator();
    popup->AddItem(L"", L"Attack target", 2, 20, L"attack");
    popup->AddDisabledItem(L"", L"Disband", 3, 30, L"disband");
    popup->ShowAt(x, y, 500, &owner, 61);
    owner.popup = popup->m_hWnd;
    return popup;
}

TEST_F(PopupListTest, ShortListFitsWithoutABarAndLongOneScrollsFortyPixelsANotch) {
    CListOwner owner;
    // The pointer is parked away from where the popup opens, so that no row lies under it.
    MouseMove(600, 450);
    CGeneralPopup3* small = ThreeItems(owner, 100, 50);
    EXPECT_TRUE(CGeneralPopup3::m_bOpen);
    // The longest caption sets the width of the whole list.
    const int width = ItemWidth(L"Attack target");
    EXPECT_EQ(RectOf(small), CRect(100, 50, 100 + width + 2, 50 + 77));
    CGeneralSubWindow* content = small->m_Frame.m_pContent;
    ASSERT_NE(content, nullptr);
    CRect view;
    content->GetClientRect(&view);
    EXPECT_EQ(view.Width(), RectOf(content).Width());  // no scroll bar
    ASSERT_EQ(small->m_Rows.size(), 4u);
    EXPECT_EQ(RectOf(small->m_Rows[2].get()).top - RectOf(small->m_Rows[0].get()).top, 27);  // 22 + separator 5
    Pump();
    Screenshot("popup_list_short");
    // Losing the application's activation closes the popup. The flag is checked after Pump, when
    // closing has run its course, and before the next popup opens.
    small->SendMessage(WM_ACTIVATEAPP, FALSE, 0);
    Pump();
    EXPECT_FALSE(CGeneralPopup3::m_bOpen);

    auto* big = new CGeneralPopup2(&owner);
    for (int i = 0; i < 30; ++i) big->AddItem(L"", CString(L"Item ") + CString(std::to_wstring(i)), i, 0, L"");
    big->ShowAt(100, 50, 300, &owner, 62);
    // Item 29 is taken as the widest caption, and 18 pixels are added for the scroll bar.
    const int bigWidth = ItemWidth(L"Item 29") + 18;
    EXPECT_GE(bigWidth, ItemWidth(L"Item 0") + 18);
    // Thirty rows do not fit, so the height is cut to the 300 passed to ShowAt: 50 + 300 = 350.
    EXPECT_EQ(RectOf(big), CRect(100, 50, 100 + bigWidth + 2, 350));
    content = big->m_Frame.m_pContent;
    content->GetClientRect(&view);
    EXPECT_EQ(view.Width(), RectOf(content).Width() - 17);  // the bar shows
    CBCButton* first = big->m_Rows[0].get();
    const int before = RectOf(first).top;
    // The wheel is turned with the pointer over the list, which lies at 100 to 350 vertically.
    MouseMove(150, 150);
    Wheel(150, 150, -1);
    Pump();
    // One notch down moves the offset to 40 and the rows up by the same 40 pixels, so the content
    // and its child windows must agree.
    EXPECT_EQ(content->m_nScrollY, 40);
    EXPECT_EQ(RectOf(first).top, before - 40);
    Screenshot("popup_list_long");
}

TEST_F(PopupListTest, OpensAboveNearTheBottomAndLeftAtTheRightEdge) {
    CListOwner owner;
    MouseMove(10, 10);
    // The full popup width including the frame. It exceeds 44, so opening at x = 600 would pass
    // the right edge at 640 and the popup must end at x instead.
    const int w = ItemWidth(L"Attack target") + 2;
    struct Case {
        int x, y;
        CPoint corner;
    } cases[] = {
        {100, 100, {100, 100}},
        {100, 380, {100, 380 - 77}},  // 380 + 77 reaches past 480 - 30
        {100, 373, {100, 373}},       // exactly at the limit stays
        {600, 100, {600 - w, 100}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.x * 1000 + c.y);
        CGeneralPopup3* popup = ThreeItems(owner, c.x, c.y);
        EXPECT_EQ(RectOf(popup).TopLeft(), c.corner);
        // Each popup is closed before the next case opens one, because the open flag and the
        // chosen values are shared by the whole class.
        popup->SendMessage(WM_ACTIVATEAPP, FALSE, 0);
        Pump();
    }
}

TEST_F(PopupListTest, ChosenRowIsPostedAfterThePopupIsGoneAndDisabledRowsIgnoreClicks) {
    CListOwner owner;
    MouseMove(600, 450);
    CGeneralPopup3* popup = ThreeItems(owner, 100, 50);
    // Capture is taken some time after opening, not at once, so the clock has to advance before it
    // can be checked. The pointer is outside the popup here.
    AdvanceClock(50);
    EXPECT_EQ(GetCapture(), static_cast<CWnd*>(popup));

    CRect disabled = RectOf(popup->m_Rows[3].get());
    MouseMove(disabled.left + 30, disabled.top + 10);
    Click(disabled.left + 30, disabled.top + 10);
    // The extra time would let a late report arrive, so an empty list means that the click was
    // really ignored. The popup also has to stay open.
    AdvanceClock(100);
    EXPECT_TRUE(owner.reports.empty());
    EXPECT_TRUE(::IsWindow(owner.popup));

    CRect second = RectOf(popup->m_Rows[2].get());
    MouseMove(second.left + 30, second.top + 10);
    Click(second.left + 30, second.top + 10);
    Pump();
    ASSERT_EQ(owner.reports.size(), 1u);
    const auto& r = owner.reports[0];
    EXPECT_EQ(r.message, WM_POPUP_CHOSEN);
    EXPECT_EQ(r.id, 61u);
    // The report is posted and handled after the window is destroyed, so the text and values below
    // can come only from the static members.
    EXPECT_FALSE(r.popupAlive);
    EXPECT_EQ(r.text, CString(L"Attack target"));
    EXPECT_EQ(r.extra, CString(L"attack"));
    EXPECT_EQ(r.value, 2);
    EXPECT_EQ(r.value2, 20);
    EXPECT_FALSE(CGeneralPopup3::m_bOpen);
    EXPECT_EQ(GetCapture(), nullptr);
}

TEST_F(PopupListTest, BorderReleaseOutsideClickFocusLossAndKeysDismissOnce) {
    struct Case {
        const char* what;
        std::function<void(CWnd*)> act;
    } cases[] = {
        {"border release", [](CWnd* popup) {
             // The leftmost column belongs to the border, not to a row, so a release there chooses
             // nothing and closes the popup.
             CRect r = RectOf(popup);
             MouseMove(r.left, r.top + 30);
             Click(r.left, r.top + 30);
         }},
        {"outside click", [](CWnd*) { Click(500, 400); }},
        {"focus loss", [](CWnd* popup) { popup->PostMessage(WM_ACTIVATEAPP, FALSE, 0); }},
        {"enter", [](CWnd*) { PressKey(SDLK_RETURN); }},
        {"space", [](CWnd*) { PressKey(SDLK_SPACE); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh owner for each case keeps the report count from carrying over.
        CListOwner owner;
        MouseMove(500, 400);
        CGeneralPopup3* popup = ThreeItems(owner, 100, 50);
        AdvanceClock(50);
        c.act(popup);
        Pump();
        // A further click and 200 ms more give a second report the chance to appear; the count
        // must still be 1.
        Click(500, 400);
        AdvanceClock(200);
        ASSERT_EQ(owner.reports.size(), 1u);
        EXPECT_EQ(owner.reports[0].message, WM_POPUP_DISMISSED);
        // A dismissal leaves -1 as the chosen value, which tells it apart from the values 1 to 3
        // of the rows.
        EXPECT_EQ(owner.reports[0].value, -1);
        EXPECT_FALSE(::IsWindow(owner.popup));
    }
}

}  // namespace
}  // namespace qel::gui::test
