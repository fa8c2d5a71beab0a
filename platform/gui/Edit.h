// CEdit: the text box. Single-line or multi-line (lines end in CR LF),
// read-only, caret and selection by keys and mouse, a length limit,
// clipboard through the OS window, one level of undo, and the parent told of
// every change (EN_CHANGE) as Windows edits tell it.
#pragma once

#include <vector>

#include "platform/gui/Wnd.h"

// Edit styles
constexpr DWORD ES_LEFT = 0x0000;
constexpr DWORD ES_MULTILINE = 0x0004;
constexpr DWORD ES_UPPERCASE = 0x0008;
constexpr DWORD ES_LOWERCASE = 0x0010;
constexpr DWORD ES_PASSWORD = 0x0020;
constexpr DWORD ES_AUTOVSCROLL = 0x0040;
constexpr DWORD ES_AUTOHSCROLL = 0x0080;
constexpr DWORD ES_NOHIDESEL = 0x0100;
constexpr DWORD ES_READONLY = 0x0800;
constexpr DWORD ES_WANTRETURN = 0x1000;
constexpr DWORD ES_NUMBER = 0x2000;

// Edit messages
constexpr UINT EM_GETSEL = 0x00B0;
constexpr UINT EM_SETSEL = 0x00B1;
constexpr UINT EM_SCROLLCARET = 0x00B7;
constexpr UINT EM_GETMODIFY = 0x00B8;
constexpr UINT EM_SETMODIFY = 0x00B9;
constexpr UINT EM_GETLINECOUNT = 0x00BA;
constexpr UINT EM_LINEINDEX = 0x00BB;
constexpr UINT EM_LINELENGTH = 0x00C1;
constexpr UINT EM_REPLACESEL = 0x00C2;
constexpr UINT EM_LIMITTEXT = 0x00C5;
constexpr UINT EM_SETLIMITTEXT = EM_LIMITTEXT;
constexpr UINT EM_CANUNDO = 0x00C6;
constexpr UINT EM_UNDO = 0x00C7;
constexpr UINT EM_LINEFROMCHAR = 0x00C9;
constexpr UINT EM_GETFIRSTVISIBLELINE = 0x00CE;
constexpr UINT EM_SETREADONLY = 0x00CF;
constexpr UINT EM_GETLIMITTEXT = 0x00D5;
constexpr UINT WM_CUT = 0x0300;
constexpr UINT WM_COPY = 0x0301;
constexpr UINT WM_PASTE = 0x0302;
constexpr UINT WM_CLEAR = 0x0303;
constexpr UINT WM_UNDO = 0x0304;

// Notifications (the high word of WM_COMMAND's wParam)
constexpr int EN_SETFOCUS = 0x0100;
constexpr int EN_KILLFOCUS = 0x0200;
constexpr int EN_CHANGE = 0x0300;
constexpr int EN_UPDATE = 0x0400;
constexpr int EN_MAXTEXT = 0x0501;

class CEdit : public CWnd {
public:
    CEdit();
    BOOL Create(DWORD style, const CRect& rect, CWnd* parent, UINT id);
    using CWnd::Create;

    // Text. Setting it puts the caret at the start and scrolls home; only a
    // single-line edit reports that as a change (multi-line ones never have).
    void SetWindowText(const wchar_t* text);

    // Selection: characters [start, end). SetSel(0, -1) selects everything,
    // a start of -1 removes the selection.
    void SetSel(int start, int end, BOOL noScroll = FALSE);
    void GetSel(int& start, int& end) const;
    DWORD GetSel() const;  // start in the low word, end in the high word
    // Replaces the selection (inserts at the caret), within the limit.
    void ReplaceSel(const wchar_t* text, BOOL canUndo = FALSE);

    // Clipboard and undo
    void Clear();
    void Copy();
    void Cut();
    void Paste();
    BOOL CanUndo() const { return m_canUndo; }
    BOOL Undo();
    void EmptyUndoBuffer() { m_canUndo = false; }

    // Limits and modes
    void SetLimitText(UINT maxChars);  // 0: the largest
    void LimitText(int maxChars = 0) { SetLimitText(static_cast<UINT>(maxChars)); }
    UINT GetLimitText() const { return m_limit; }
    BOOL SetReadOnly(BOOL readOnly = TRUE);
    BOOL GetModify() const { return m_modified; }
    void SetModify(BOOL modified = TRUE) { m_modified = modified; }
    // The up-down control this edit is the buddy of (set by its SetBuddy):
    // it takes the typed number when the focus leaves.
    void SetBuddySpin(CWnd* spin) { m_buddySpin = spin ? spin->GetSafeHwnd() : nullptr; }

    // Lines (a single-line edit has one)
    int GetLineCount() const;
    int LineIndex(int line = -1) const;      // first character of the line; -1: the caret's line
    int LineLength(int charIndex = -1) const;  // of the line holding the character
    int LineFromChar(int charIndex = -1) const;
    int GetFirstVisibleLine() const { return m_firstLine; }
    // Makes the caret visible.
    void ScrollCaret();
    // Character nearest to a client point, and a character's client position.
    int CharFromPos(CPoint point) const;
    CPoint PosFromChar(int charIndex) const;

protected:
    LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    void OnPaint() override;

private:
    struct Line {
        int start = 0;   // first character
        int length = 0;  // characters shown (the line break left out)
    };
    bool Multi() const { return (GetStyle() & ES_MULTILINE) != 0; }
    bool ReadOnly() const { return (GetStyle() & ES_READONLY) != 0; }
    CFont* Font() const;
    int LineHeight() const;
    CRect TextArea() const;  // client area inside the border and margins
    std::vector<Line> Lines() const;
    int LineOf(const std::vector<Line>& lines, int charIndex) const;
    std::wstring Shown(int start, int length) const;  // what the line looks like (masks, no breaks)
    int XOf(const Line& line, int charIndex) const;   // pixels from the line's start
    int CharAtX(const Line& line, int x) const;
    void ClampSelection();
    void MoveCaret(int pos, bool extend);
    int StepLeft(int pos) const;
    int StepRight(int pos) const;
    int WordStart(int pos) const;
    int WordEnd(int pos) const;
    void SelectWordAt(int pos);
    // Replaces the selection; returns false when nothing changed.
    bool Replace(std::wstring text, bool fromUser);
    void Changed();
    void Notify(int code);
    void RestartCaretBlink();
    void OnKey(UINT key);
    void OnTypedChar(wchar_t ch);

    int m_anchor = 0;  // where the selection started
    int m_caret = 0;   // the moving end
    int m_firstLine = 0;
    int m_scrollX = 0;
    UINT m_limit = 0;  // set in the constructor
    bool m_modified = false;
    HWND m_buddySpin = nullptr;
    bool m_dragging = false;
    bool m_caretOn = false;
    bool m_canUndo = false;
    CString m_undoText;
    int m_undoAnchor = 0, m_undoCaret = 0;
};
