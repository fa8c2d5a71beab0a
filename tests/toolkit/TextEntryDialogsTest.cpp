// The one-line text entry dialogs, run modally and driven by keys and clicks.
#include <SDL.h>

#include "tests/toolkit/DialogTestSupport.h"
#include "toolkit/BCButton.h"
#include "toolkit/TextEntryDialogs.h"

namespace qel::gui::test {
namespace {

using TextEntryDialogsTest = DialogTest;

// Runs the two text entry dialogs modally and checks which text they hand back. DoModal does not
// return until the dialog ends, so each test first registers a script with ScriptModal, which then
// works the open dialog and closes it. Controls and rectangles are therefore read inside the
// script, and the result code and text member after DoModal. OK copies the edit into that member,
// while Cancel and Escape leave it as it was.
TEST_F(TextEntryDialogsTest, SpaceTypesInTheEditAndOnOkEndsWithTheText) {
    CGenericDialog d;
    d.m_strTitle = L"Create Team";
    d.m_strPrompt = L"Team:";
    d.m_strText = L"Red";
    ScriptModal([&](CWnd*) {
        EXPECT_EQ(d.WindowText(), CString(L"Create Team"));
        EXPECT_EQ(RectOf(&d).Size(), CSize(260, 152));
        EXPECT_TRUE(d.m_bShowClose);
        EXPECT_FALSE(d.m_bShowMinimize || d.m_bShowMaximize || d.m_bResizable);
        d.m_edit.SetFocus();
        // An empty selection at 3 puts the caret behind "Red", so the typing is appended.
        d.m_edit.SetSel(3, 3);
        // A space bar press arrives as a key and as text, sent here one after the other. The key
        // must not press a button while the edit has the focus; the text alone adds the blank.
        PressKey(SDLK_SPACE);
        TypeText(" ");
        TypeText("Army");
        Pump();
        EXPECT_TRUE(d.IsWindowVisible());
        EXPECT_EQ(d.m_edit.WindowText(), CString(L"Red Army"));
        Screenshot("generic_dialog");
        d.m_btnOK.SetFocus();
        // The same key with the focus on OK does press it and ends the dialog.
        PressKey(SDLK_SPACE);
    });
    EXPECT_EQ(d.DoModal(), IDOK);
    EXPECT_EQ(d.m_strText, CString(L"Red Army"));

    // Escape is its Cancel: the text typed is dropped.
    CGenericDialog again;
    again.m_strText = L"Red";
    ScriptModal([&](CWnd*) {
        again.m_edit.SetFocus();
        TypeText("dish");
        PressKey(SDLK_ESCAPE);
        Pump();
    });
    EXPECT_EQ(again.DoModal(), IDCANCEL);
    EXPECT_EQ(again.m_strText, CString(L"Red"));
}

TEST_F(TextEntryDialogsTest, TheEditTakesTypingAtOnceAndEnterEndsWithIt) {
    CGenericDialog generic;
    generic.m_strTitle = L"Enter Room";
    generic.m_strPrompt = L"Password:";
    ScriptModal([&](CWnd*) {
        // No SetFocus comes before this: the dialog itself must open with the focus in the edit,
        // or the typing below would be lost.
        EXPECT_EQ(CWnd::GetFocus(), &generic.m_edit);
        TypeText("Secret7");
        PressKey(SDLK_RETURN);
    });
    EXPECT_EQ(generic.DoModal(), IDOK);
    EXPECT_EQ(generic.m_strText, CString(L"Secret7"));

    CNameDialog name(L"");
    ScriptModal([&](CWnd*) {
        EXPECT_EQ(CWnd::GetFocus(), &name.m_edit);
        TypeText("Mill");
        PressKey(SDLK_RETURN);
    });
    EXPECT_EQ(name.DoModal(), IDOK);
    EXPECT_EQ(name.m_strName, CString(L"Mill"));
}

TEST_F(TextEntryDialogsTest, CancelKeepsTheText) {
    CGenericDialog generic;
    generic.m_strText = L" 50 ";
    ScriptModal([&](CWnd*) {
        // Changes the edit but not the member, so the old text, blanks included, must survive the
        // cancel.
        generic.m_edit.SetWindowText(L"999");
        ClickWindow(&generic.m_btnCancel);
    });
    EXPECT_EQ(generic.DoModal(), IDCANCEL);
    EXPECT_EQ(generic.m_strText, CString(L" 50 "));

    CNameDialog name(L"Bridge");
    ScriptModal([&](CWnd*) {
        name.m_edit.SetWindowText(L"Tower");
        ClickWindow(&name.m_btnCancel);
    });
    EXPECT_EQ(name.DoModal(), IDCANCEL);
    EXPECT_EQ(name.m_strName, CString(L"Bridge"));
}

TEST_F(TextEntryDialogsTest, GivenPlaceClampsNegativeCoordinates) {
    struct Case {
        int x, y;
        CPoint expected;
    } cases[] = {{-20, 100, {0, 100}}, {30, -5, {30, 0}}, {40, 60, {40, 60}}};
    // Each axis is limited by itself: (-20, 100) opens at (0, 100) and (30, -5) at (30, 0), with
    // the size unchanged.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.x);
        CGenericDialog d;
        d.m_nPosX = c.x;
        d.m_nPosY = c.y;
        // Kept outside the script so that the rectangle taken from the open window can still be
        // compared after DoModal has ended it.
        CRect frame;
        ScriptModal([&](CWnd*) {
            frame = RectOf(&d);
            ClickWindow(&d.m_btnOK);
        });
        EXPECT_EQ(d.DoModal(), IDOK);
        EXPECT_EQ(frame, CRect(c.expected, CSize(260, 152)));
    }
}

TEST_F(TextEntryDialogsTest, LongPromptPushesTheEditWhichEndsAt190) {
    for (const wchar_t* prompt : {L"Name:", L"A considerably longer prompt:"}) {
        SCOPED_TRACE(WideToUtf8(std::wstring(prompt)));
        CGenericDialog d;
        d.m_strPrompt = prompt;
        ScriptModal([&](CWnd*) {
            const int width = GetTextWidth(prompt, nullptr);
            EXPECT_EQ(RectInParent(&d.m_lblPrompt), CRect(10, 15, width + 18, 38));
            // The left edge moves with the measured prompt while the right edge stays at 190, so a
            // longer prompt makes the edit narrower. The label ends 2 pixels before it.
            EXPECT_EQ(RectInParent(&d.m_edit), CRect(width + 20, 18, 190, 35));
            EXPECT_EQ(d.m_edit.GetDlgCtrlID(), 8301);
            CRect area = RectInParent(&d.m_wndArea);
            CRect client;
            d.GetClientRect(&client);
            // Taken from the client size, the area keeps 25 free at each side, 45 above and 55
            // below.
            EXPECT_EQ(area, CRect(25, 45, client.Width() - 25, client.Height() - 55));
            ClickWindow(&d.m_btnCancel);
        });
        d.DoModal();
    }
}

TEST_F(TextEntryDialogsTest, NameDialogReturnsTheTypedName) {
    CNameDialog d(L"Bridge");
    ScriptModal([&](CWnd*) {
        EXPECT_EQ(d.WindowText(), CString(L"Name"));
        EXPECT_EQ(d.m_lblPrompt.WindowText(), CString(L"Name:"));
        EXPECT_EQ(RectInParent(&d.m_edit), CRect(51, 18, 190, 35));
        EXPECT_EQ(d.m_edit.WindowText(), CString(L"Bridge"));
        d.m_edit.SetFocus();
        // Selects the whole text, so that the typing replaces "Bridge" instead of adding to it.
        d.m_edit.SetSel(0, -1);
        TypeText("  Old Mill ");
        Pump();
        Screenshot("name_dialog");
        ClickWindow(&d.m_btnOK);
    });
    EXPECT_EQ(d.DoModal(), IDOK);
    EXPECT_EQ(d.m_strName, CString(L"  Old Mill "));  // as typed
}

}  // namespace
}  // namespace qel::gui::test
