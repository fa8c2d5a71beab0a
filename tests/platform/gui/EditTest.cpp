// The text box in a real window, driven by keys, text input and the mouse;
// checked by its text, selection and the notifications its parent hears.
#include <SDL.h>

#include "platform/gui/Edit.h"
#include "platform/gui/Font.h"
#include "tests/platform/gui/GuiTestSupport.h"

namespace qel::gui::test {
namespace {

using EditTest = GuiTest;

struct Fixture {
    CRecorder frame;
    CEdit edit;
    explicit Fixture(DWORD style = WS_VISIBLE | WS_BORDER, CRect rect = CRect(20, 20, 220, 42)) {
        frame.CreateEx(0, L"Frame", L"", WS_POPUP | WS_VISIBLE, CRect(0, 0, 640, 480), nullptr, 0);
        edit.Create(style, rect, &frame, 77);
        edit.SetFocus();
        Pump();
        frame.log.clear();
    }
    int Notes(int code) const {
        int n = 0;
        for (const auto& e : frame.log)
            n += e.message == WM_COMMAND && LOWORD(e.wParam) == 77 && HIWORD(e.wParam) == code;
        return n;
    }
    std::string Text() const { return WideToUtf8(edit.WindowText()); }
    std::pair<int, int> Sel() const {
        int s, e;
        edit.GetSel(s, e);
        return {s, e};
    }
};

void WithKey(int modifier, int key) {
    KeyDown(modifier);
    PressKey(key);
    KeyUp(modifier);
}

TEST_F(EditTest, TypingMovingAndDeletingTellTheParentOfEachChange) {
    Fixture f;
    TypeText("hello world");
    EXPECT_EQ(f.Text(), "hello world");
    EXPECT_EQ(f.Notes(EN_CHANGE), 11);
    EXPECT_EQ(f.Notes(EN_UPDATE), 11);
    EXPECT_EQ(f.Sel(), std::make_pair(11, 11));

    PressKey(SDLK_LEFT);
    PressKey(SDLK_BACKSPACE);
    EXPECT_EQ(f.Text(), "hello word");
    WithKey(SDLK_LCTRL, SDLK_LEFT);  // to the word's start
    EXPECT_EQ(f.Sel(), std::make_pair(6, 6));
    WithKey(SDLK_LSHIFT, SDLK_HOME);
    EXPECT_EQ(f.Sel(), std::make_pair(0, 6));
    TypeText("a ");  // typing replaces the selection
    EXPECT_EQ(f.Text(), "a word");
    PressKey(SDLK_HOME);
    PressKey(SDLK_DELETE);
    EXPECT_EQ(f.Text(), " word");
    WithKey(SDLK_LCTRL, SDLK_z);  // one step back
    EXPECT_EQ(f.Text(), "a word");
    PressKey(SDLK_END);
    WithKey(SDLK_LSHIFT, SDLK_LEFT);
    EXPECT_EQ(f.Sel(), std::make_pair(5, 6));
    PressKey(SDLK_LEFT);  // collapses to the selection's start
    EXPECT_EQ(f.Sel(), std::make_pair(5, 5));

    // Nothing changes, nothing is told: Backspace at the start, Delete at the end.
    f.frame.log.clear();
    PressKey(SDLK_HOME);
    PressKey(SDLK_BACKSPACE);
    PressKey(SDLK_END);
    PressKey(SDLK_DELETE);
    EXPECT_EQ(f.Notes(EN_CHANGE), 0);
    EXPECT_EQ(f.Text(), "a word");
}

TEST_F(EditTest, LimitReadOnlyAndSettingText) {
    Fixture f;
    f.edit.SetLimitText(5);
    TypeText("abcdefg");
    EXPECT_EQ(f.Text(), "abcde");
    EXPECT_EQ(f.Notes(EN_CHANGE), 5);
    EXPECT_EQ(f.Notes(EN_MAXTEXT), 2);
    f.edit.SetSel(1, 3);
    f.edit.ReplaceSel(L"XYZW");  // two places are free once "bc" goes
    EXPECT_EQ(f.Text(), "aXYde");  // cut at the limit, the rest stays

    // Setting the text starts over at the start; a single-line edit reports it.
    f.frame.log.clear();
    f.edit.SetWindowText(L"fresh");
    EXPECT_EQ(f.Sel(), std::make_pair(0, 0));
    EXPECT_EQ(f.Notes(EN_CHANGE), 1);
    EXPECT_FALSE(f.edit.CanUndo());

    f.edit.SetReadOnly(TRUE);
    f.frame.log.clear();
    TypeText("zz");
    PressKey(SDLK_BACKSPACE);
    PressKey(SDLK_DELETE);
    EXPECT_EQ(f.Text(), "fresh");
    EXPECT_EQ(f.Notes(EN_CHANGE), 0);
    // The caret still moves and text can be selected.
    WithKey(SDLK_LSHIFT, SDLK_END);
    EXPECT_EQ(f.Sel(), std::make_pair(0, 5));
}

// The clipboard belongs to the whole X server, so these run alone.
TEST_F(EditTest, ClipboardCopiesFromAReadOnlyEdit) {
    Fixture f;
    f.edit.SetWindowText(L"fresh");
    f.edit.SetReadOnly(TRUE);
    WithKey(SDLK_LSHIFT, SDLK_END);
    SDL_SetClipboardText("");
    WithKey(SDLK_LCTRL, SDLK_c);
    char* clip = SDL_GetClipboardText();
    EXPECT_STREQ(clip, "fresh");
    SDL_free(clip);
}

TEST_F(EditTest, ClipboardKeepsLineBreaksAsEachKindOfEditWants) {
    Fixture one;
    TypeText("copy me");
    WithKey(SDLK_LCTRL, SDLK_a);
    WithKey(SDLK_LCTRL, SDLK_x);
    EXPECT_EQ(one.Text(), "");
    WithKey(SDLK_LCTRL, SDLK_v);
    WithKey(SDLK_LCTRL, SDLK_v);
    EXPECT_EQ(one.Text(), "copy mecopy me");
    // One line takes what comes before the first line break.
    SDL_SetClipboardText("first\nsecond");
    one.edit.SetWindowText(L"");
    WithKey(SDLK_LSHIFT, SDLK_INSERT);
    EXPECT_EQ(one.Text(), "first");

    Fixture multi(WS_VISIBLE | WS_BORDER | ES_MULTILINE | ES_WANTRETURN | ES_AUTOHSCROLL, CRect(20, 60, 220, 120));
    WithKey(SDLK_LCTRL, SDLK_v);
    EXPECT_EQ(multi.Text(), "first\r\nsecond");
    EXPECT_EQ(multi.edit.GetLineCount(), 2);
    // Copying gives the desktop plain line feeds.
    multi.edit.SetSel(0, -1);
    multi.edit.Copy();
    char* clip = SDL_GetClipboardText();
    EXPECT_STREQ(clip, "first\nsecond");
    SDL_free(clip);
}

TEST_F(EditTest, MultiLineEnterArrowsAndWrapping) {
    Fixture f(WS_VISIBLE | WS_BORDER | ES_MULTILINE | ES_WANTRETURN | ES_AUTOHSCROLL, CRect(20, 20, 220, 120));
    TypeText("abc");
    PressKey(SDLK_RETURN);
    TypeText("de");
    EXPECT_EQ(f.Text(), "abc\r\nde");
    EXPECT_EQ(f.edit.GetLineCount(), 2);
    EXPECT_EQ(f.edit.LineIndex(1), 5);
    PressKey(SDLK_UP);
    EXPECT_EQ(f.edit.LineFromChar(), 0);
    PressKey(SDLK_END);
    PressKey(SDLK_RIGHT);  // over the line break in one step
    EXPECT_EQ(f.Sel(), std::make_pair(5, 5));
    PressKey(SDLK_BACKSPACE);  // takes the whole break
    EXPECT_EQ(f.Text(), "abcde");

    // Without horizontal scrolling, lines wrap at blanks inside the width;
    // a word wider than the width is cut.
    const int fits = CFont::DefaultGuiFont()->TextWidth(L"aaa bbb") + 2;
    CEdit wrapped;
    wrapped.Create(WS_VISIBLE | ES_MULTILINE, CRect(20, 200, 20 + fits + 2, 300), &f.frame, 78);
    wrapped.SetWindowText(L"aaa bbb ccc");
    EXPECT_EQ(wrapped.GetLineCount(), 2);
    EXPECT_EQ(wrapped.LineIndex(1), 8);
    EXPECT_EQ(wrapped.WindowText(), CString(L"aaa bbb ccc"));  // wrapping leaves the text alone
    wrapped.SetWindowText(L"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa");
    EXPECT_GE(wrapped.GetLineCount(), 2);
}

TEST_F(EditTest, MouseClicksPlaceTheCaretAndDragsSelect) {
    Fixture f;
    f.edit.SetWindowText(L"abcdef");
    CPoint c = f.edit.PosFromChar(3);
    CPoint e = f.edit.PosFromChar(5);
    CRect r;
    f.edit.GetWindowRect(&r);
    MouseMove(r.left + c.x, r.top + 8);
    MouseDown(r.left + c.x, r.top + 8);
    EXPECT_EQ(f.Sel(), std::make_pair(3, 3));
    MouseMove(r.left + e.x + 1, r.top + 8);
    MouseUp(r.left + e.x + 1, r.top + 8);
    EXPECT_EQ(f.Sel(), std::make_pair(3, 5));
    EXPECT_EQ(GetCapture(), nullptr);
    // Dragging past the end selects to the end.
    AdvanceClock(600);  // not a double click
    MouseDown(r.left + c.x, r.top + 8);
    MouseMove(r.right + 40, r.top + 8);
    MouseUp(r.right + 40, r.top + 8);
    EXPECT_EQ(f.Sel(), std::make_pair(3, 6));
    Pump();
    // The selection shows in the highlight colour with the caret blinking at its end.
    EXPECT_EQ(Probe(r.left + f.edit.PosFromChar(4).x, r.top + 2), GetSysColor(COLOR_HIGHLIGHT));
    EXPECT_EQ(Probe(r.left + 2, r.top + 2), GetSysColor(COLOR_WINDOW));
    EXPECT_EQ(Probe(r.left, r.top), GetSysColor(COLOR_WINDOWFRAME));
    Screenshot("edit_selection");
}

}  // namespace
}  // namespace qel::gui::test
