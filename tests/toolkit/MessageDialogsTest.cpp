// The message boxes run modally in a real window, answered by clicks.
#include <string>

#include "tests/toolkit/DialogTestSupport.h"
#include "toolkit/GeneralSubWindow.h"
#include "toolkit/MessageDialogs.h"

namespace qel::gui::test {
namespace {

using MessageDialogsTest = DialogTest;

TEST_F(MessageDialogsTest, OneWordWarningIsSizedFromTheRaisedMinimumWidth) {
    // Measured with the same 800-pixel wrap width the dialog is expected to use, so the expected
    // height follows the font and only the 130 pixels around the text are fixed.
    const int h = GetTextSize(L"Saved", 800, nullptr).cy;
    CWarningDialog box(1, L"Notice", L"Saved", false);
    CRect frame;
    // The script has to be in place before DoModal, which does not return until something closes
    // the box.
    ScriptModal([&](CWnd*) {
        Pump();
        // Copied out of the script because the size is compared only after DoModal has returned.
        frame = RectOf(&box);
        EXPECT_EQ(box.m_btnOK.WindowText(), CString(L"Close"));
        // With the last constructor argument false there is no Cancel window at all, and the
        // single button reads Close instead.
        EXPECT_FALSE(box.m_btnCancel.m_hWnd);
        EXPECT_EQ(box.m_lblIcon.Images().front()->m_pBitmap, &box.m_bmpCheck);
        CFrame shot;
        // This pixel stands for everything beyond the box, so the box must not reach the screen's
        // top left corner.
        const COLORREF outside = shot.At(2, 2);
        // The skinned frame covers exactly the box: its straight edges are
        // inside, the pixels beyond them are not.
        EXPECT_NE(shot.At(frame.left + 20, frame.bottom - 1), outside);
        // The right and bottom of a CRect are exclusive: bottom - 1 is the last row inside and
        // bottom the first one outside.
        EXPECT_EQ(shot.At(frame.left + 20, frame.bottom), outside);
        EXPECT_NE(shot.At(frame.right - 1, frame.top + 40), outside);
        EXPECT_EQ(shot.At(frame.right, frame.top + 40), outside);
        Screenshot("warning_one_word");
        ClickWindow(&box.m_btnOK);
    });
    EXPECT_EQ(box.DoModal(), IDOK);
    EXPECT_EQ(frame.Size(), CSize(298, h + 130));
}

TEST_F(MessageDialogsTest, LongLineWrapsAtEightHundredPixels) {
    CString line;
    for (int i = 0; i < 60; ++i) line += L"wrapping ";
    // If the font made the line fit into 800 pixels, nothing would wrap and the checks below would
    // prove nothing.
    ASSERT_GT(GetTextWidth(line, nullptr), 800);
    CWarningDialog box(0, L"Warning", line + L"\nend", true);
    ScriptModal([&](CWnd*) {
        CRect frame = RectOf(&box);
        // Lines break between words, so the exact width depends on the font. The test therefore
        // accepts a range above 800 instead of one value.
        EXPECT_LE(frame.Width(), 910);
        EXPECT_GT(frame.Width(), 800);
        CRect label = RectOf(&box.m_lblMessage);
        EXPECT_LE(label.right, frame.right);
        // The text must take at least four lines: three or more from the wrapped line, then "end"
        // after the explicit break. The 130 is the same fixed height as in the one-word box.
        EXPECT_GE(frame.Height(), GetTextSize(L"a\nb\nc\nd", 800, nullptr).cy + 130);
        Screenshot("warning_long");
        ClickWindow(&box.m_btnCancel);
    });
    EXPECT_EQ(box.DoModal(), IDCANCEL);
}

TEST_F(MessageDialogsTest, IconSquareByKind) {
    for (int kind : {0, 1, 2}) {
        SCOPED_TRACE(kind);
        CWarningDialog box(kind, L"Warning", L"Something happened.", true);
        ScriptModal([&](CWnd*) {
            Pump();
            CRect square = RectOf(&box.m_lblIcon);
            CRect dialog = RectOf(&box);
            // The square is 43 by 43 pixels (73 - 30 and 88 - 45), so offset 21 is its middle.
            EXPECT_EQ(square, CRect(dialog.left + 30, dialog.top + 45, dialog.left + 73, dialog.top + 88));
            EXPECT_TRUE(box.m_lblIcon.IsWindowVisible());
            CFrame shot;
            if (kind == 2) {
                // Kind 2 has no picture, yet the square keeps its place and stays visible, showing
                // only the button face colour.
                EXPECT_TRUE(box.m_lblIcon.Images().empty());
                EXPECT_EQ(shot.At(square.left + 21, square.top + 21), g_crButtonFace);
                Screenshot("warning_no_icon");
            } else if (kind == 0) {
                EXPECT_EQ(shot.At(square.left + 21, square.top + 21), box.m_bmpWarning.GetPixel(21, 21));
                Screenshot("warning_ok_cancel");
            } else {
                // The check mark sits 7 pixels in.
                EXPECT_EQ(shot.At(square.left + 7 + 14, square.top + 7 + 14), box.m_bmpCheck.GetPixel(14, 14));
                // Offset 3 lies in the 7-pixel margin around the check mark, where the background
                // must show through.
                EXPECT_EQ(shot.At(square.left + 3, square.top + 3), g_crButtonFace);
            }
            ClickWindow(&box.m_btnOK);
        });
        EXPECT_EQ(box.DoModal(), IDOK);
    }
}

TEST_F(MessageDialogsTest, OpenCountSurvivesANestedBox) {
    // Despite the Boolean-looking name this is a count, compared with 0 and 2 here. It follows the
    // lifetime of the box objects, not their modal loops.
    EXPECT_EQ(g_bWarningDialogOpen, 0);
    {
        CWarningDialog outer(0, L"Outer", L"First", true);
        ScriptModal([&](CWnd*) {
            {
                // The inner braces matter: the inner box still counts after its DoModal has
                // returned, giving 2, and drops out only when its destructor runs at the closing
                // brace.
                CWarningDialog inner(0, L"Inner", L"Second", false);
                AnswerModal(IDOK);
                inner.DoModal();
                EXPECT_EQ(g_bWarningDialogOpen, 2);
            }
            EXPECT_TRUE(g_bWarningDialogOpen);
            ClickWindow(&outer.m_btnOK);
        });
        // Already set before DoModal, since constructing the box is enough to count it.
        EXPECT_TRUE(g_bWarningDialogOpen);
        EXPECT_EQ(outer.DoModal(), IDOK);
        EXPECT_TRUE(g_bWarningDialogOpen);  // until the box itself goes
    }
    EXPECT_EQ(g_bWarningDialogOpen, 0);
}

TEST_F(MessageDialogsTest, ExitChoiceActsAsRadioPair) {
    CExitGameDialog box(L"Warning: This action will exit the game.");
    ScriptModal([&](CWnd*) {
        EXPECT_EQ(box.WindowText(), CString(L"Exit?"));
        EXPECT_EQ(RectOf(&box).Size(), CSize(360, 205));
        // Choosing one button must also uncheck the other, so both pictures are checked after the
        // click. Choice 1 is exiting the application, 0 the main menu.
        ClickWindow(&box.m_btnExitApp);
        EXPECT_EQ(box.m_nChoice, 1);
        EXPECT_EQ(box.m_btnExitApp.Images().front()->m_pBitmap, &box.m_bmpChecked);
        EXPECT_EQ(box.m_btnMainMenu.Images().front()->m_pBitmap, &box.m_bmpUnchecked);
        ClickWindow(&box.m_btnMainMenu);
        Pump();
        CFrame shot;
        CRect icon = RectOf(&box.m_wndIcon);
        EXPECT_EQ(shot.At(icon.left + 21, icon.top + 21), box.m_bmpWarning.GetPixel(21, 21));
        Screenshot("exit_game");
        ClickWindow(&box.m_btnOK);
    });
    EXPECT_EQ(box.DoModal(), IDOK);
    EXPECT_EQ(box.m_nChoice, 0);
    // The button's picture has been switched by both clicks. A single entry shows that switching
    // replaces the picture instead of stacking another on top.
    EXPECT_EQ(box.m_btnMainMenu.Images().size(), 1u);

    CExitGameDialog cancelled(L"Warning: This action will exit the Editor.");
    ScriptModal([&](CWnd*) {
        // Picking an option first shows that Cancel still decides the result of DoModal, whatever
        // was selected.
        ClickWindow(&cancelled.m_btnExitApp);
        ClickWindow(&cancelled.m_btnCancel);
    });
    EXPECT_EQ(cancelled.DoModal(), IDCANCEL);
}

TEST_F(MessageDialogsTest, MessageBoxShowsLongTextOnWhite) {
    CString text;
    // Forty copies of a 35-character sentence make 1400 characters, enough to overflow the text
    // area so that there is something to scroll.
    for (int i = 0; i < 40; ++i) text += L"A long notice about what happened. ";
    CMessageDialog box(L"Notification", text, false);
    ScriptModal([&](CWnd*) {
        Pump();
        CRect frame = RectOf(&box);
        EXPECT_EQ(frame.Size(), CSize(400, 250));
        EXPECT_EQ(RectOf(&box.m_wndText), CRect(frame.left + 25, frame.top + 45, frame.right - 25, frame.bottom - 55));
        // The label is a child of the scrolled content, not of the dialog, which is why its screen
        // position changes with the wheel below.
        EXPECT_EQ(box.m_lblMessage.GetParent(), static_cast<CWnd*>(box.m_wndText.m_pContent));
        CRect label = RectOf(&box.m_lblMessage);
        EXPECT_LE(label.Width(), 400 - 65 - 5);
        Screenshot("message_dialog");
        // The wheel over the text scrolls it, though the focus is elsewhere.
        box.m_btnOK.SetFocus();
        Wheel(frame.left + 100, frame.top + 100, -1);
        EXPECT_EQ(RectOf(&box.m_lblMessage).top, label.top - 40);
        // Five notches up would be 200 pixels at 40 each, but only 40 were scrolled. Landing on
        // the original top shows that scrolling stops at the start.
        Wheel(frame.left + 100, frame.top + 100, 5);
        EXPECT_EQ(RectOf(&box.m_lblMessage).top, label.top);
        ClickWindow(&box.m_btnOK);
    });
    EXPECT_EQ(box.DoModal(), IDOK);
}

}  // namespace
}  // namespace qel::gui::test
