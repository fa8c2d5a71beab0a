// The skinned dialog base in a real window: frame pixels, sizing and moving
// by the pointer, maximizing, the bottom buttons, keys and the wheel.
#include <SDL.h>

#include <vector>

#include "tests/toolkit/DialogTestSupport.h"
#include "tests/toolkit/FrameReader.h"
#include "toolkit/MaskedBitmap.h"

namespace qel::gui::test {
namespace {

using CustomDialogTest = DialogTest;

// A modeless dialog at a known place.
class CPlainDialog : public CCustomDialog {
public:
    explicit CPlainDialog(bool resizable = false, CMaskedBitmap* icon = nullptr) {
        m_bResizable = resizable;
        m_pIcon = icon;
    }
    BOOL OnInitDialog() override {
        CCustomDialog::OnInitDialog();
        SetWindowText(L"Title");
        SetWindowPos(nullptr, 100, 80, 300, 200, SWP_NOZORDER);
        return TRUE;
    }
    void OnButtonGroupClicked(UINT id) override { groupClicks.push_back(id); }
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override {
        if (LOWORD(wParam) == 10001) {
            ownCommands.push_back(10001);
            return TRUE;
        }
        return CCustomDialog::OnCommand(wParam, lParam);
    }
    std::vector<UINT> groupClicks, ownCommands;
};

TEST_F(CustomDialogTest, TemplatesSizeInFixedDialogUnits) {
    EXPECT_EQ(DialogTemplateSize(134), CSize(279, 146));
    EXPECT_EQ(DialogTemplateSize(132), CSize(279, 146));
    EXPECT_EQ(DialogTemplateSize(131), CSize(555, 540));
    EXPECT_EQ(DialogTemplateSize(102), CSize(758, 559));
    CCustomDialog d;
    ASSERT_TRUE(d.CreateModeless(nullptr));
    EXPECT_EQ(RectOf(&d).Size(), CSize(279, 146));
    EXPECT_FALSE(d.m_bResizable);
    // Every skin piece was found.
    EXPECT_TRUE(Boxes().empty());
    EXPECT_EQ(CCustomDialog::Skin(DialogSkin::ButtonBlank90).GetWidth(), 90);
}

TEST_F(CustomDialogTest, SizingStopsAtMinimumAndKeepsBottomButtons) {
    CPlainDialog d(true);
    ASSERT_TRUE(d.CreateModeless(nullptr));
    d.AddOKCancelButtons();
    Pump();
    // Drag the bottom edge up far past the minimum height.
    MouseDown(250, 80 + 198);
    MouseMove(250, 120);
    MouseUp(250, 120);
    EXPECT_EQ(RectOf(&d), CRect(100, 80, 400, 80 + d.m_nMinHeight));
    // Drag the lower-right corner out.
    MouseDown(398, 80 + d.m_nMinHeight - 2);
    MouseMove(498, 80 + d.m_nMinHeight + 148);
    MouseUp(498, 80 + d.m_nMinHeight + 148);
    CRect r = RectOf(&d);
    EXPECT_EQ(r, CRect(100, 80, 500, 330));
    EXPECT_EQ(RectOf(&d.m_btnOK), CRect(r.right - 215, r.bottom - 45, r.right - 125, r.bottom - 17));
    EXPECT_EQ(RectOf(&d.m_btnCancel), CRect(r.right - 115, r.bottom - 45, r.right - 25, r.bottom - 17));
    // The left edge dragged right stops at the minimum width, taking the right edge along.
    MouseDown(101, 200);
    MouseMove(400, 200);
    MouseUp(400, 200);
    EXPECT_EQ(RectOf(&d).Width(), d.m_nMinWidth);
    // A lone OK button sits where Cancel would.
    CPlainDialog lone;
    ASSERT_TRUE(lone.CreateModeless(nullptr));
    lone.AddOKButton();
    lone.SetWindowPos(nullptr, 0, 0, 350, 250, SWP_NOMOVE | SWP_NOZORDER);
    CRect l = RectOf(&lone);
    EXPECT_EQ(RectOf(&lone.m_btnOK).TopLeft(), CPoint(l.right - 115, l.bottom - 45));
    Screenshot("dialog_resized");
}

TEST_F(CustomDialogTest, TopStripDragsAndEdgesOnlySizeResizableDialogs) {
    CPlainDialog d;
    ASSERT_TRUE(d.CreateModeless(nullptr));
    Pump();
    // Not resizable: the bottom edge is plain client area.
    MouseDown(250, 278);
    MouseMove(250, 300);
    MouseUp(250, 300);
    EXPECT_EQ(RectOf(&d), CRect(100, 80, 400, 280));
    // A press in the top 25 pixels moves the frame.
    MouseDown(200, 80 + 24);
    MouseMove(230, 80 + 24 + 40);
    MouseUp(230, 80 + 24 + 40);
    EXPECT_EQ(RectOf(&d), CRect(130, 120, 430, 320));
    MouseDown(200, 120 + 25);
    MouseMove(260, 200);
    MouseUp(260, 200);
    EXPECT_EQ(RectOf(&d), CRect(130, 120, 430, 320));
}

TEST_F(CustomDialogTest, MaximizedFrameIsSquareWithoutBordersAndRestores) {
    CPlainDialog d(true);
    ASSERT_TRUE(d.CreateModeless(nullptr));
    d.ShowCloseButton(true);
    d.ShowMaximizeButton(true);
    Pump();
    const COLORREF desktop = Probe(5, 5);
    // The rounded region cuts the corner: the desktop shows there.
    EXPECT_EQ(Probe(100, 80), desktop);
    EXPECT_EQ(RectOf(&d.m_btnClose).TopLeft(), CPoint(100 + 300 - 27, 83));
    EXPECT_EQ(RectOf(&d.m_btnMaximize).TopLeft(), CPoint(100 + 300 - 47, 83));
    ClickWindow(&d.m_btnMaximize);
    ASSERT_TRUE(d.IsZoomed());
    EXPECT_EQ(RectOf(&d), CRect(CPoint(0, 0), GetScreenSize()));
    CMaskedBitmap& noBorder = CCustomDialog::Skin(DialogSkin::URNoBorder);
    EXPECT_EQ(Probe(0, 0), noBorder.GetPixel(0, 0));
    CSize screen = GetScreenSize();
    EXPECT_EQ(Probe(screen.cx - 1, 0), noBorder.GetPixel(noBorder.GetWidth() - 1, 0));
    // No resize areas and no resize corner while maximized.
    EXPECT_EQ(d.SendMessage(WM_NCHITTEST, 0, MAKELPARAM(screen.cx - 2, screen.cy - 2)), HTCLIENT);
    EXPECT_EQ(Probe(screen.cx - 1, screen.cy - 1),
              CCustomDialog::Skin(DialogSkin::Background).GetPixel((screen.cx - 1) % 64, (screen.cy - 1 - 25) % 64));
    // A press on the top strip of a maximized frame does not move it.
    MouseDown(300, 10);
    MouseMove(350, 60);
    MouseUp(350, 60);
    EXPECT_EQ(RectOf(&d).TopLeft(), CPoint(0, 0));
    Screenshot("dialog_maximized");
    ClickWindow(&d.m_btnMaximize);
    EXPECT_FALSE(d.IsZoomed());
    EXPECT_EQ(RectOf(&d), CRect(100, 80, 400, 280));
    Pump();
    EXPECT_EQ(Probe(100, 80), desktop);
    EXPECT_EQ(Probe(399, 279), desktop);
    EXPECT_EQ(Probe(398, 278), CCustomDialog::Skin(DialogSkin::LRResize).GetPixel(14, 14));
}

// The leftmost column of the caption strip that holds title text (black).
int TitleLeft(const CRect& frame) {
    CFrame shot;
    for (int x = frame.left; x < frame.left + 120; ++x)
        for (int y = frame.top + 7; y < frame.top + 20; ++y)
            if (COLORREF c = shot.At(x, y); GetRValue(c) < 60 && GetGValue(c) < 60 && GetBValue(c) < 60) return x - frame.left;
    return -1;
}

TEST_F(CustomDialogTest, MaximizedTitleKeepsItsMargin) {
    CPlainDialog d(true);
    ASSERT_TRUE(d.CreateModeless(nullptr));
    Pump();
    const int restored = TitleLeft(RectOf(&d));
    ASSERT_GT(restored, 4);
    d.SendMessage(WM_SYSCOMMAND, SC_MAXIMIZE, 0);
    Pump();
    ASSERT_TRUE(d.IsZoomed());
    EXPECT_EQ(TitleLeft(RectOf(&d)), restored);
}

TEST_F(CustomDialogTest, TitleStartsTenPixelsLeftWithoutIcon) {
    CMaskedBitmap& none = CCustomDialog::Skin(DialogSkin::IconNone);
    CMaskedBitmap icon;
    icon.CreateCompatibleBitmap(nullptr, none.GetWidth() ? none.GetWidth() : 16, 25);
    for (int y = 0; y < 25; ++y)
        for (int x = 0; x < icon.GetWidth(); ++x) icon.SetPixel(x, y, RGB(200, 200, 40));
    CPlainDialog plain;
    ASSERT_TRUE(plain.CreateModeless(nullptr));
    Pump();
    int without = TitleLeft(RectOf(&plain));
    plain.DestroyWindow();
    CPlainDialog withIcon(false, &icon);
    ASSERT_TRUE(withIcon.CreateModeless(nullptr));
    Pump();
    int with = TitleLeft(RectOf(&withIcon));
    ASSERT_GT(without, 0);
    EXPECT_EQ(with - without, 10);
    Screenshot("dialog_with_icon");
}

TEST_F(CustomDialogTest, EmptySkinTileDrawsNothing) {
    CCustomDialog probe;
    ASSERT_TRUE(probe.CreateModeless(nullptr));
    probe.DestroyWindow();
    CCustomDialog::Skin(DialogSkin::Background).DeleteObject();
    CCustomDialog::Skin(DialogSkin::Left).DeleteObject();
    CPlainDialog d;
    ASSERT_TRUE(d.CreateModeless(nullptr));
    Pump();  // returns: no endless tiling
    EXPECT_TRUE(d.IsWindowVisible());
    CCustomDialog::LoadSkinImages();
}

// A control that takes the focus and counts wheel turns.
class CList : public CRecorder {};

class CMapHost : public IMapDrawingHost {
public:
    void SuspendMapDrawing(int frames) override { requests.push_back(frames); }
    std::vector<int> requests;
};

class CKeyDialog : public CCustomDialog {
public:
    BOOL OnInitDialog() override {
        CCustomDialog::OnInitDialog();
        list.CreateEx(0, L"LISTBOX", L"", WS_CHILD | WS_VISIBLE, CRect(20, 40, 120, 100), this, 5000);
        edit.CreateEx(0, L"EDIT", L"", WS_CHILD | WS_VISIBLE, CRect(140, 40, 240, 60), this, 5001);
        AddOKCancelButtons();
        return TRUE;
    }
    CList list;
    CRecorder edit;
};

TEST_F(CustomDialogTest, SpaceEscapeAndModalRun) {
    CMapHost host;
    g_pMapDrawingHost = &host;
    struct Case {
        const char* focus;
        int key;
        int expected;
    } cases[] = {
        {"list", SDLK_SPACE, IDOK},       {"ok", SDLK_SPACE, IDOK},     {"cancel", SDLK_SPACE, IDCANCEL},
        {"frame", SDLK_SPACE, IDOK},       {"edit", SDLK_SPACE, 77},     {"list", SDLK_ESCAPE, IDCANCEL},
        {"edit", SDLK_ESCAPE, IDCANCEL},   {"list", SDLK_RETURN, IDOK},
        {"no cancel", SDLK_ESCAPE, 77},  // Escape is the Cancel button's: without one it does nothing
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.focus) + " " + std::to_string(c.key));
        CKeyDialog d;
        ScriptModal([&](CWnd*) {
            std::string f = c.focus;
            if (f == "list") d.list.SetFocus();
            if (f == "ok") d.m_btnOK.SetFocus();
            if (f == "cancel") d.m_btnCancel.SetFocus();
            if (f == "edit") d.edit.SetFocus();
            if (f == "frame") d.SetFocus();
            if (f == "no cancel") {
                d.m_btnCancel.ShowWindow(SW_HIDE);
                d.list.SetFocus();
            }
            PressKey(c.key);
            Pump();
            // Still open: nothing ended it.
            if (d.IsWindowVisible()) d.EndDialog(77);
        });
        EXPECT_EQ(d.DoModal(), c.expected);
    }
    EXPECT_EQ(host.requests, std::vector<int>(std::size(cases), 2));
    g_pMapDrawingHost = nullptr;
}

// A second caption beside the title shows, unless it repeats the title
// ("Quick Start  Quick Start").
TEST_F(CustomDialogTest, ASecondCaptionThatRepeatsTheTitleIsNotDrawn) {
    CPlainDialog d;
    ASSERT_TRUE(d.CreateModeless(nullptr));
    d.SetWindowText(L"Quick Start");
    const CRect r = RectOf(&d);
    // The strip right of the title and its divider, where a second caption goes.
    const CRect beyond(r.left + GetTextWidth(L"Quick Start", nullptr) + 40, r.top + 4, r.right - 40, r.top + 20);
    auto darkText = [&] {
        d.RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
        Pump();
        return CFrame().Any(beyond, [](int red, int green, int blue) { return red + green + blue < 200; });
    };
    d.SetCaption(L"Quick Start");
    EXPECT_FALSE(darkText());
    Screenshot("caption_not_doubled");
    d.SetCaption(L"Turn 4");
    EXPECT_TRUE(darkText()) << "a caption of its own shows";
}

TEST_F(CustomDialogTest, WheelOverListScrollsItOnceWhileAButtonHasFocus) {
    CKeyDialog d;
    ASSERT_TRUE(d.CreateModeless(nullptr));
    d.m_btnOK.SetFocus();
    CRect list = RectOf(&d.list);
    Wheel(list.left + 10, list.top + 10, -1);
    Pump();
    EXPECT_EQ(d.list.Count(WM_MOUSEWHEEL), 1);
    // With the focus on the list itself the turn is not doubled.
    d.list.log.clear();
    d.list.SetFocus();
    Wheel(list.left + 10, list.top + 10, 2);
    Pump();
    EXPECT_EQ(d.list.Count(WM_MOUSEWHEEL), 2);
}

TEST_F(CustomDialogTest, CommandsRouteToCaptionAndGroupHandlers) {
    CPlainDialog d;
    ASSERT_TRUE(d.CreateModeless(nullptr));
    for (UINT id : {10000u, 10001u, 12000u, 12001u}) d.SendMessage(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0);
    EXPECT_EQ(d.groupClicks, (std::vector<UINT>{10000, 12000}));
    EXPECT_EQ(d.ownCommands, std::vector<UINT>{10001});
    d.OnCommandRange(30000);
    EXPECT_EQ(d.groupClicks.back(), 30000u);
    // The Close caption button closes, which cancels.
    CPlainDialog modal;
    ScriptModal([&](CWnd*) {
        modal.ShowCloseButton(true);
        Pump();
        ClickWindow(&modal.m_btnClose);
    });
    EXPECT_EQ(modal.DoModal(), IDCANCEL);
}

}  // namespace
}  // namespace qel::gui::test
