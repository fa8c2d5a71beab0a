/*
 * Implements a text edit control, single-line or multi-line, that draws itself and speaks the
 * Windows edit messages. DefWindowProc receives the messages; keys and mouse end in MoveCaret, and
 * changes made by the user end in Replace, which filters the text, saves one undo state and
 * notifies the parent. Selection is a pair of character indexes, m_anchor (fixed end) and m_caret
 * (moving end), in either order. Rows are not stored: Lines works them out afresh from the text,
 * style and width, and scrolling, hit testing and painting all build on it, so they agree on the
 * layout.
 */
#include "platform/gui/Edit.h"

#include <SDL.h>

#include <algorithm>
#include <cwctype>

#include "platform/TextCodec.h"
#include "platform/gui/Cursor.h"
#include "platform/gui/DC.h"
#include "platform/gui/Font.h"
#include "platform/gui/SpinButton.h"

namespace {

constexpr uintptr_t kBlinkTimer = 0x4544;  // caret blink
constexpr UINT kBlinkMs = 530;
// One below the largest signed 32-bit value, so a text length within the limit still fits the int
// indexes used throughout.
constexpr UINT kLargestLimit = 0x7FFFFFFE;
constexpr int kMargin = 1;  // between the border and the text

// Anything that is not white space counts as part of a word, punctuation included: "a,b" is one
// word.
bool IsWordChar(wchar_t c) { return !std::iswspace(static_cast<wint_t>(c)); }

}  // namespace

// CS_DBLCLKS asks for the double-click message, which DefWindowProc turns into a word selection.
CEdit::CEdit() : m_limit(kLargestLimit) {
    m_classStyle = CS_DBLCLKS;
    m_classCursor = LoadSystemCursor(IDC_IBEAM);
}

BOOL CEdit::Create(DWORD style, const CRect& rect, CWnd* parent, UINT id) {
    return CWnd::Create(L"EDIT", L"", style | WS_CHILD, rect, parent, id);
}

// ---- text and selection ----

void CEdit::SetWindowText(const wchar_t* text) {
    // The base class stores the text. The rest resets every index and scroll offset that referred
    // to the old text, and drops the undo state, so Undo cannot bring back what was there before a
    // programmatic set. The length limit is not applied here.
    CWnd::SetWindowText(text);
    m_anchor = m_caret = 0;
    m_firstLine = 0;
    m_scrollX = 0;
    m_canUndo = false;
    m_modified = false;
    Invalidate();
    // Only a single-line edit reports a programmatic set to its parent, as in Windows; a
    // multi-line edit stays silent.
    if (!Multi()) Changed();
}

// Pulls both ends back into 0..length. Callers run it before using the indexes, since the text may
// have become shorter than the stored selection.
void CEdit::ClampSelection() {
    const int n = GetWindowTextLength();
    m_anchor = std::clamp(m_anchor, 0, n);
    m_caret = std::clamp(m_caret, 0, n);
}

// A negative end, or one past the text, means the end of the text, so (0, -1) selects everything.
// The order given is kept: (5, 2) puts the anchor at 5 and the caret at 2, and a later Shift+arrow
// moves the end at 2.
void CEdit::SetSel(int start, int end, BOOL noScroll) {
    const int n = GetWindowTextLength();
    if (start < 0) {
        m_anchor = m_caret;  // no selection, the caret stays
    } else {
        if (end < 0 || end > n) end = n;
        m_anchor = std::min(start, n);
        m_caret = end;
    }
    ClampSelection();
    if (!noScroll) ScrollCaret();
    RestartCaretBlink();
    Invalidate();
}

// Returns the ends in ascending order whichever way the selection was made. It clamps copies, so
// it is usable from const code without touching the stored ends.
void CEdit::GetSel(int& start, int& end) const {
    const int n = GetWindowTextLength();
    int a = std::clamp(m_anchor, 0, n), c = std::clamp(m_caret, 0, n);
    start = std::min(a, c);
    end = std::max(a, c);
}

// Packs start into the low 16 bits and end into the high 16. Positions above 65535 do not fit; the
// two-reference overload gives them in full.
DWORD CEdit::GetSel() const {
    int s, e;
    GetSel(s, e);
    return static_cast<DWORD>(MAKELPARAM(s, e));
}

// Passes false for fromUser, so a program can replace text even in a read-only edit. A null text
// deletes the selection.
void CEdit::ReplaceSel(const wchar_t* text, BOOL) { Replace(text ? text : L"", false); }

// Puts text in place of the selection; with an empty selection it inserts, with empty text it
// deletes. Returns true only if the text was replaced. The steps depend on their order: line
// breaks are normalised first, because each may grow to two characters and the limit must count
// the final length.
bool CEdit::Replace(std::wstring text, bool fromUser) {
    if (fromUser && ReadOnly()) return false;
    ClampSelection();
    int start, end;
    GetSel(start, end);
    const DWORD style = GetStyle();
    if (!Multi()) {
        // One line: what follows a line break is not taken.
        size_t cut = text.find_first_of(L"\r\n");
        if (cut != std::wstring::npos) text.resize(cut);
    } else {
        // Line breaks are CR LF whatever came in.
        std::wstring fixed;
        fixed.reserve(text.size());
        for (size_t i = 0; i < text.size(); ++i) {
            wchar_t c = text[i];
            if (c == L'\r') {
                fixed += L"\r\n";
                // Skips the LF of a CR LF pair so that the pair yields one break, not two.
                if (i + 1 < text.size() && text[i + 1] == L'\n') ++i;
            } else if (c == L'\n') {
                fixed += L"\r\n";
            } else {
                fixed += c;
            }
        }
        text.swap(fixed);
    }
    if (style & ES_NUMBER) {
        // One wrong character rejects the whole insertion: pasting "12a" adds nothing, not "12".
        // Empty text passes, so deleting still works.
        if (!std::all_of(text.begin(), text.end(), [](wchar_t c) { return c >= L'0' && c <= L'9'; })) return false;
    }
    if (style & ES_UPPERCASE) std::transform(text.begin(), text.end(), text.begin(), [](wchar_t c) { return std::towupper(c); });
    if (style & ES_LOWERCASE) std::transform(text.begin(), text.end(), text.begin(), [](wchar_t c) { return std::towlower(c); });
    // The selected characters are about to go, so they count as free room: limit 10, length 8 and
    // 3 selected leaves 10 - (8 - 3) = 5. The sum is signed and 64-bit because room can be
    // negative, when SetWindowText stored more than the limit allows.
    const long long room = static_cast<long long>(m_limit) - (GetWindowTextLength() - (end - start));
    bool overLimit = static_cast<long long>(text.size()) > room;
    if (overLimit) text.resize(static_cast<size_t>(std::max<long long>(0, room)));
    if (overLimit) Notify(EN_MAXTEXT);
    // The notification above runs the parent's handler at once, and that may destroy the window,
    // hence the handle test. Replacing nothing with nothing stops here too, so it neither
    // overwrites the undo state nor sets the modified flag.
    if (!m_hWnd || (text.empty() && start == end)) return false;
    // There is one undo level: each successful replacement overwrites the last. The text and
    // selection must be saved before the text is changed below.
    m_undoText = WindowText();
    m_undoAnchor = m_anchor;
    m_undoCaret = m_caret;
    m_canUndo = true;
    std::wstring all = WindowText().Str();
    all.replace(static_cast<size_t>(start), static_cast<size_t>(end - start), text);
    // Calls the base version on purpose; CEdit::SetWindowText would clear the undo state just
    // saved and move the caret to 0.
    CWnd::SetWindowText(all.c_str());
    m_anchor = m_caret = start + static_cast<int>(text.size());
    m_modified = true;
    ScrollCaret();
    RestartCaretBlink();
    Invalidate();
    Changed();
    return true;
}

// The parent handles EN_UPDATE synchronously and may destroy the control, so the handle is tested
// again before EN_CHANGE.
void CEdit::Changed() {
    Notify(EN_UPDATE);
    if (m_hWnd) Notify(EN_CHANGE);
}

// Sends WM_COMMAND with the control id in the low word, the code in the high word and this
// window's handle as lParam. SendMessage returns only after the handler has run, so callers must
// expect changed state afterwards.
void CEdit::Notify(int code) {
    if (!m_hWnd) return;
    if (CWnd* parent = GetParent())
        parent->SendMessage(WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(), code), reinterpret_cast<LPARAM>(m_hWnd));
}

// ---- clipboard and undo ----

void CEdit::Clear() {
    int s, e;
    GetSel(s, e);
    if (s != e) Replace(L"", true);
}

// Leaves the clipboard alone when nothing is selected, and refuses for password edits, whose text
// must not leave the control.
void CEdit::Copy() {
    int s, e;
    GetSel(s, e);
    if (s == e || (GetStyle() & ES_PASSWORD)) return;
    std::wstring text = WindowText().Str().substr(static_cast<size_t>(s), static_cast<size_t>(e - s));
    // The desktop's clipboard holds plain line feeds.
    std::wstring plain;
    // Drops only a CR directly followed by LF: "a\r\nb" is copied as "a\nb". Replace restores the
    // pair when the text is pasted into a multi-line edit.
    for (size_t i = 0; i < text.size(); ++i)
        if (!(text[i] == L'\r' && i + 1 < text.size() && text[i + 1] == L'\n')) plain += text[i];
    SDL_SetClipboardText(qel::WideToUtf8(plain).c_str());
}

void CEdit::Cut() {
    // The password test is needed here as well: Copy would refuse silently and Clear would then
    // delete text that was never copied.
    if (ReadOnly() || (GetStyle() & ES_PASSWORD)) return;
    Copy();
    Clear();
}

void CEdit::Paste() {
    if (ReadOnly() || !SDL_HasClipboardText()) return;
    char* utf8 = SDL_GetClipboardText();
    if (!utf8) return;
    std::wstring text = qel::Utf8ToWide(utf8);
    // SDL allocates the returned string, and the caller must release it with SDL_free.
    SDL_free(utf8);
    Replace(text, true);
}

// Swaps the current text and selection with the saved ones, so a second Undo redoes the change.
// m_canUndo stays set for that reason.
BOOL CEdit::Undo() {
    if (!m_canUndo) return FALSE;
    CString redo = WindowText();
    int redoAnchor = m_anchor, redoCaret = m_caret;
    CWnd::SetWindowText(m_undoText);
    m_anchor = m_undoAnchor;
    m_caret = m_undoCaret;
    m_undoText = redo;
    m_undoAnchor = redoAnchor;
    m_undoCaret = redoCaret;
    ClampSelection();
    m_modified = true;
    ScrollCaret();
    Invalidate();
    Changed();
    return TRUE;
}

// ---- limits and modes ----

void CEdit::SetLimitText(UINT maxChars) { m_limit = maxChars == 0 || maxChars > kLargestLimit ? kLargestLimit : maxChars; }

BOOL CEdit::SetReadOnly(BOOL readOnly) {
    ModifyStyle(readOnly ? 0 : ES_READONLY, readOnly ? ES_READONLY : 0);
    Invalidate();
    return TRUE;
}

// ---- layout ----

CFont* CEdit::Font() const { return GetFont() ? GetFont() : CFont::DefaultGuiFont(); }

int CEdit::LineHeight() const { return std::max(1, Font()->CellHeight()); }

// The border is drawn inside the client area, so it is taken off here along with the side margin.
// A bordered 100x20 client leaves 96x18. A client too small for that gives an empty area, never a
// negative width.
CRect CEdit::TextArea() const {
    CRect r;
    GetClientRect(&r);
    int border = (GetStyle() & WS_BORDER) ? 1 : 0;
    r.DeflateRect(border + kMargin, border);
    if (r.right < r.left) r.right = r.left;
    if (r.bottom < r.top) r.bottom = r.top;
    return r;
}

// Splits the text into rows of start index and length, line breaks left out: "ab\r\ncd" gives
// {0,2} and {4,2}. The result always has at least one row, and text ending in a break gets an
// empty last row for the caret to stand on. Callers rely on this when they index the result
// without testing it.
std::vector<CEdit::Line> CEdit::Lines() const {
    const std::wstring& t = WindowText().Str();
    const int n = static_cast<int>(t.size());
    std::vector<Line> lines;
    if (!Multi()) {
        lines.push_back({0, n});
        return lines;
    }
    // Without horizontal scrolling long lines wrap at blanks.
    const bool wrap = !(GetStyle() & ES_AUTOHSCROLL);
    const int width = TextArea().Width();
    int start = 0;
    while (true) {
        int end = start;
        while (end < n && t[end] != L'\n' && !(t[end] == L'\r' && end + 1 < n && t[end + 1] == L'\n')) ++end;
        int lineStart = start;
        if (wrap && width > 0) {
            // Each pass cuts one row off the front until the rest fits. CharAtX rounds to the
            // nearest boundary and may land just past the width, so fit is stepped back until it
            // truly fits.
            while (lineStart < end && XOf({lineStart, end - lineStart}, end) > width) {
                // Fill the row with whole words; a word longer than the row is cut.
                int fit = CharAtX({lineStart, end - lineStart}, width);
                while (fit > lineStart && XOf({lineStart, end - lineStart}, fit) > width) --fit;
                // Moves back from the middle of a word to its start. If "hello wo" fits from
                // "hello world", fit is 8 and breakAt becomes 6, so the first row is "hello " and
                // the next begins at "w".
                int breakAt = fit;
                while (breakAt > lineStart && IsWordChar(t[breakAt - 1]) && IsWordChar(t[breakAt])) --breakAt;
                // No word start was found, so the word is cut at fit. Taking at least one
                // character guarantees progress even when the width is less than one character;
                // otherwise the loop would never end.
                if (breakAt == lineStart) breakAt = std::max(fit, lineStart + 1);
                // Blanks at the break belong to neither row. LineOf assigns an index among them to
                // the row before, and XOf places it at that row's end.
                int next = breakAt;
                while (next < end && t[next] == L' ') ++next;
                lines.push_back({lineStart, breakAt - lineStart});
                lineStart = next;
            }
        }
        lines.push_back({lineStart, end - lineStart});
        if (end >= n) break;
        start = end + (t[end] == L'\r' ? 2 : 1);
    }
    return lines;
}

// Searches from the last row for one starting at or before the index. An index at a wrap point
// therefore belongs to the start of the lower row, not the end of the upper one.
int CEdit::LineOf(const std::vector<Line>& lines, int charIndex) const {
    for (size_t i = lines.size(); i-- > 0;)
        if (lines[i].start <= charIndex) return static_cast<int>(i);
    return 0;
}

// Gives the characters as drawn, one for each stored character, so indexes match. Measuring and
// painting both use it, which keeps the caret aligned with the asterisks of a password.
std::wstring CEdit::Shown(int start, int length) const {
    if (GetStyle() & ES_PASSWORD) return std::wstring(static_cast<size_t>(length), L'*');
    std::wstring s = WindowText().Str().substr(static_cast<size_t>(start), static_cast<size_t>(length));
    for (wchar_t& c : s)
        if (c == L'\r' || c == L'\n') c = L' ';
    return s;
}

// Pixel offset from the row's left edge, before scrolling. Indexes outside the row are clamped to
// its ends.
int CEdit::XOf(const Line& line, int charIndex) const {
    int n = std::clamp(charIndex - line.start, 0, line.length);
    return n == 0 ? 0 : Font()->TextWidth(Shown(line.start, n));
}

int CEdit::CharAtX(const Line& line, int x) const {
    // Widths grow with the prefix: find the boundary nearest to x.
    int lo = 0, hi = line.length;
    // Binary search for how many characters fit wholly within x. With 8-pixel characters and x =
    // 21 it stops at 2 (16 fits, 24 does not); the step below then picks 3, as 24 is nearer to 21
    // than 16 is.
    while (lo < hi) {
        int mid = (lo + hi) / 2;
        if (XOf(line, line.start + mid + 1) <= x) lo = mid + 1;
        else hi = mid;
    }
    if (lo < line.length) {
        int left = XOf(line, line.start + lo), right = XOf(line, line.start + lo + 1);
        if (x - left > right - x) ++lo;
    }
    return line.start + lo;
}

int CEdit::GetLineCount() const { return static_cast<int>(Lines().size()); }

// Takes a row number, negative meaning the caret's row, and returns -1 past the last row.
// LineLength below takes a character index instead.
int CEdit::LineIndex(int line) const {
    auto lines = Lines();
    if (line < 0) line = LineOf(lines, m_caret);
    return line < static_cast<int>(lines.size()) ? lines[line].start : -1;
}

int CEdit::LineLength(int charIndex) const {
    auto lines = Lines();
    return lines[LineOf(lines, charIndex < 0 ? m_caret : charIndex)].length;
}

int CEdit::LineFromChar(int charIndex) const { return LineOf(Lines(), charIndex < 0 ? m_caret : charIndex); }

// Scrolls just far enough vertically to show the caret's row. Sideways it overshoots by a quarter
// of the width, so that typing at the edge doesn't scroll at every character: with width 100 and
// no scroll, a caret at 150 sets the scroll to 76.
void CEdit::ScrollCaret() {
    auto lines = Lines();
    const CRect area = TextArea();
    const int line = LineOf(lines, m_caret);
    // At least one row counts as visible even if the area is lower than a row; with zero the
    // second test would scroll past the caret.
    const int visible = std::max(1, area.Height() / LineHeight());
    if (line < m_firstLine) m_firstLine = line;
    if (line >= m_firstLine + visible) m_firstLine = line - visible + 1;
    const int x = XOf(lines[line], m_caret);
    const int width = std::max(1, area.Width());
    if (x < m_scrollX) m_scrollX = std::max(0, x - width / 4);
    if (x >= m_scrollX + width) m_scrollX = x - width + 1 + width / 4;
    Invalidate();
}

int CEdit::CharFromPos(CPoint point) const {
    auto lines = Lines();
    const CRect area = TextArea();
    int row = m_firstLine + (point.y - area.top) / LineHeight();
    // Integer division rounds towards zero, so a point slightly above the area would give the
    // first visible row. Choosing the row before it lets a drag above the edit scroll up.
    if (point.y < area.top) row = m_firstLine - 1;
    row = std::clamp(row, 0, static_cast<int>(lines.size()) - 1);
    return CharAtX(lines[row], point.x - area.left + m_scrollX);
}

// The point is in client coordinates and may lie outside the text area when the character is
// scrolled away; the caller has to check.
CPoint CEdit::PosFromChar(int charIndex) const {
    auto lines = Lines();
    const CRect area = TextArea();
    int row = LineOf(lines, charIndex);
    return {area.left - m_scrollX + XOf(lines[row], charIndex), area.top + (row - m_firstLine) * LineHeight()};
}

// ---- caret movement ----

int CEdit::StepLeft(int pos) const {
    const CString& t = WindowText();
    if (pos <= 0) return 0;
    if (pos >= 2 && t[pos - 1] == L'\n' && t[pos - 2] == L'\r') return pos - 2;
    return pos - 1;
}

// Steps over CR LF as one unit, as StepLeft does, so the caret doesn't stop between the two
// characters and Delete removes both.
int CEdit::StepRight(int pos) const {
    const CString& t = WindowText();
    const int n = t.GetLength();
    if (pos >= n) return n;
    if (t[pos] == L'\r' && pos + 1 < n && t[pos + 1] == L'\n') return pos + 2;
    return pos + 1;
}

// Skips blanks to the left first, then the word before them: in "foo bar " position 8 goes to 4.
int CEdit::WordStart(int pos) const {
    const CString& t = WindowText();
    while (pos > 0 && !IsWordChar(t[pos - 1])) --pos;
    while (pos > 0 && IsWordChar(t[pos - 1])) --pos;
    return pos;
}

int CEdit::WordEnd(int pos) const {
    const CString& t = WindowText();
    const int n = t.GetLength();
    while (pos < n && IsWordChar(t[pos])) ++pos;
    while (pos < n && t[pos] == L' ') ++pos;
    return pos;
}

// Grows both ways from the position, so a click just behind a word still selects it. With blanks
// on both sides the selection is empty.
void CEdit::SelectWordAt(int pos) {
    const CString& t = WindowText();
    const int n = t.GetLength();
    int s = pos, e = pos;
    while (s > 0 && IsWordChar(t[s - 1])) --s;
    while (e < n && IsWordChar(t[e])) ++e;
    m_anchor = s;
    m_caret = e;
    ScrollCaret();
}

// With extend the anchor stays and the selection grows or shrinks; without it the anchor follows
// and the selection ends.
void CEdit::MoveCaret(int pos, bool extend) {
    m_caret = std::clamp(pos, 0, GetWindowTextLength());
    if (!extend) m_anchor = m_caret;
    ScrollCaret();
    RestartCaretBlink();
}

// Shows the caret at once and restarts the interval, so it stays visible while it is being moved.
// Without focus there is no caret and no timer is started.
void CEdit::RestartCaretBlink() {
    if (!m_hWnd || GetFocus() != this) return;
    m_caretOn = true;
    SetTimer(kBlinkTimer, kBlinkMs);
    Invalidate();
}

// ---- input ----

void CEdit::OnKey(UINT key) {
    const bool shift = GetKeyState(VK_SHIFT) < 0, ctrl = GetKeyState(VK_CONTROL) < 0;
    ClampSelection();
    int s, e;
    GetSel(s, e);
    auto lines = Lines();
    const int row = LineOf(lines, m_caret);
    switch (key) {
        case VK_LEFT:
            // With a selection, a plain arrow only drops it and goes to the edge on that side,
            // without a further step.
            if (!shift && s != e) MoveCaret(s, false);
            else MoveCaret(ctrl ? WordStart(m_caret) : StepLeft(m_caret), shift);
            break;
        case VK_RIGHT:
            if (!shift && s != e) MoveCaret(e, false);
            else MoveCaret(ctrl ? WordEnd(m_caret) : StepRight(m_caret), shift);
            break;
        case VK_UP:
        case VK_DOWN: {
            int target = key == VK_UP ? row - 1 : row + 1;
            if (target < 0 || target >= static_cast<int>(lines.size())) {
                MoveCaret(key == VK_UP ? 0 : GetWindowTextLength(), shift);
                break;
            }
            // Keeps the pixel position, not the character count, so the caret moves straight up or
            // down in a proportional font.
            MoveCaret(CharAtX(lines[target], XOf(lines[row], m_caret)), shift);
            break;
        }
        case VK_HOME: MoveCaret(ctrl ? 0 : lines[row].start, shift); break;
        case VK_END: MoveCaret(ctrl ? GetWindowTextLength() : lines[row].start + lines[row].length, shift); break;
        case VK_DELETE:
            if (shift) {
                Cut();
            } else if (!ReadOnly()) {
                // With nothing selected, the next character is selected first and then removed by
                // Replace. At the end of the text the selection stays empty and Replace does
                // nothing. The read-only test comes before this, as the caret would otherwise
                // move.
                if (s == e) m_caret = StepRight(m_caret);
                Replace(L"", true);
            }
            break;
        case VK_INSERT:
            if (ctrl) Copy();
            else if (shift) Paste();
            break;
        default: break;
    }
}

// Control characters arrive as the letter's place in the alphabet, so Ctrl+A is 1 and Ctrl+Z is
// 26. Codes without a case here are dropped below 32 and at 127.
void CEdit::OnTypedChar(wchar_t ch) {
    switch (ch) {
        case 1: SetSel(0, -1); return;  // Ctrl+A
        case 3: Copy(); return;          // Ctrl+C
        case 22: Paste(); return;        // Ctrl+V
        case 24: Cut(); return;          // Ctrl+X
        case 26: Undo(); return;         // Ctrl+Z
        case 8: {                        // Backspace
            if (ReadOnly()) return;
            int s, e;
            GetSel(s, e);
            if (s == e) {
                if (m_caret == 0) return;
                // Selects the character before the caret for Replace to delete. Undo restores this
                // selection too, so the character comes back selected.
                m_anchor = StepLeft(m_caret);
            }
            Replace(L"", true);
            return;
        }
        case 13:
            // In a dialog Enter presses the default button unless the edit wants it.
            if (Multi()) Replace(L"\r\n", true);
            return;
        case 9:
            if (Multi()) Replace(L"\t", true);
            return;
        default:
            if (ch < 32 || ch == 127) return;
            Replace(std::wstring(1, ch), true);
    }
}

LRESULT CEdit::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    CPoint pt(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
    switch (message) {
        case WM_CHAR: OnTypedChar(static_cast<wchar_t>(wParam)); return 0;
        case WM_KEYDOWN: OnKey(static_cast<UINT>(wParam)); return 0;
        case WM_LBUTTONDOWN: {
            SetFocus();
            // Setting the focus runs handlers that may destroy this window; nothing below may run
            // then.
            if (!m_hWnd) return 0;
            int pos = CharFromPos(pt);
            MoveCaret(pos, GetKeyState(VK_SHIFT) < 0);
            m_dragging = true;
            SetCapture();
            return 0;
        }
        case WM_LBUTTONDBLCLK:
            SetFocus();
            SelectWordAt(CharFromPos(pt));
            return 0;
        case WM_MOUSEMOVE:
            if (m_dragging && GetCapture() == this) MoveCaret(CharFromPos(pt), true);
            return 0;
        case WM_LBUTTONUP:
            m_dragging = false;
            if (GetCapture() == this) ReleaseCapture();
            return 0;
        case WM_CAPTURECHANGED:
        case WM_CANCELMODE:
            // Only WM_CANCELMODE has to give the capture up; at WM_CAPTURECHANGED it has already
            // gone.
            if (message == WM_CANCELMODE && GetCapture() == this) ReleaseCapture();
            m_dragging = false;
            return 0;
        case WM_SETFOCUS:
            RestartCaretBlink();
            Notify(EN_SETFOCUS);
            return 0;
        case WM_KILLFOCUS:
            KillTimer(kBlinkTimer);
            m_caretOn = false;
            m_dragging = false;
            Invalidate();
            // The attached spin control is told to take the typed text before the parent hears
            // EN_KILLFOCUS.
            if (CWnd* spin = CWnd::FromHandle(m_buddySpin)) spin->SendMessage(UDM_TAKEBUDDYTEXT);
            Notify(EN_KILLFOCUS);
            return 0;
        case WM_TIMER:
            if (wParam == kBlinkTimer) {
                m_caretOn = !m_caretOn && GetFocus() == this;
                Invalidate();
            }
            return 0;
        case WM_ENABLE: Invalidate(); return 0;
        case WM_GETDLGCODE: {
            UINT code = DLGC_WANTCHARS | DLGC_WANTARROWS | DLGC_HASSETSEL;
            const MSG* key = reinterpret_cast<const MSG*>(lParam);
            UINT vk = key ? static_cast<UINT>(key->wParam) : static_cast<UINT>(wParam);
            // A multi-line edit claims all keys, Tab included, except Escape, and Enter without
            // ES_WANTRETURN, which are left to the dialog.
            if (Multi() && vk != VK_ESCAPE && (vk != VK_RETURN || (GetStyle() & ES_WANTRETURN))) code |= DLGC_WANTALLKEYS;
            return code;
        }
        case WM_SETTEXT: SetWindowText(reinterpret_cast<const wchar_t*>(lParam)); return TRUE;
        case WM_GETTEXT: {
            auto* buffer = reinterpret_cast<wchar_t*>(lParam);
            int size = static_cast<int>(wParam);
            if (!buffer || size <= 0) return 0;
            // The buffer size includes the terminator: size 5 and "abcdef" copies 4 characters and
            // returns 4.
            int n = std::min(GetWindowTextLength(), size - 1);
            std::copy_n(WindowText().GetString(), n, buffer);
            buffer[n] = 0;
            return n;
        }
        case EM_GETSEL: {
            int s, e;
            GetSel(s, e);
            if (wParam) *reinterpret_cast<DWORD*>(wParam) = static_cast<DWORD>(s);
            if (lParam) *reinterpret_cast<DWORD*>(lParam) = static_cast<DWORD>(e);
            return static_cast<LRESULT>(GetSel());
        }
        case EM_SETSEL: SetSel(static_cast<int>(wParam), static_cast<int>(lParam)); return 0;
        case EM_SCROLLCARET: ScrollCaret(); return TRUE;
        case EM_GETMODIFY: return m_modified;
        case EM_SETMODIFY: m_modified = wParam != 0; return 0;
        case EM_GETLINECOUNT: return GetLineCount();
        case EM_LINEINDEX: return LineIndex(static_cast<int>(wParam));
        case EM_LINELENGTH: return LineLength(static_cast<int>(wParam));
        case EM_LINEFROMCHAR: return LineFromChar(static_cast<int>(wParam));
        case EM_GETFIRSTVISIBLELINE: return m_firstLine;
        case EM_REPLACESEL: ReplaceSel(reinterpret_cast<const wchar_t*>(lParam), static_cast<BOOL>(wParam)); return 0;
        case EM_LIMITTEXT: SetLimitText(static_cast<UINT>(wParam)); return 0;
        case EM_GETLIMITTEXT: return m_limit;
        case EM_SETREADONLY: return SetReadOnly(static_cast<BOOL>(wParam));
        case EM_CANUNDO: return m_canUndo;
        case EM_UNDO:
        case WM_UNDO: return Undo();
        case WM_CUT: Cut(); return 0;
        case WM_COPY: Copy(); return 0;
        case WM_PASTE: Paste(); return 0;
        case WM_CLEAR: Clear(); return 0;
        default: return CWnd::DefWindowProc(message, wParam, lParam);
    }
}

// ---- painting ----

void CEdit::OnPaint() {
    CPaintDC dc(this);
    CRect client;
    GetClientRect(&client);
    const bool enabled = IsWindowEnabled();
    const COLORREF back = enabled && !ReadOnly() ? GetSysColor(COLOR_WINDOW) : GetSysColor(COLOR_BTNFACE);
    dc.FillSolidRect(client, back);
    if (GetStyle() & WS_BORDER) {
        CBrush frame(GetSysColor(COLOR_WINDOWFRAME));
        dc.FrameRect(client, &frame);
    }
    ClampSelection();
    const CRect area = TextArea();
    const auto lines = Lines();
    const int lineHeight = LineHeight();
    const bool focused = GetFocus() == this;
    int s, e;
    GetSel(s, e);
    // The selection is hidden without focus unless ES_NOHIDESEL is set; the indexes themselves are
    // kept.
    const bool showSelection = s != e && (focused || (GetStyle() & ES_NOHIDESEL));
    dc.SelectObject(Font());
    dc.SetBkMode(TRANSPARENT);
    for (int row = m_firstLine; row < static_cast<int>(lines.size()); ++row) {
        const int top = area.top + (row - m_firstLine) * lineHeight;
        if (top >= area.bottom) break;
        const Line& line = lines[row];
        const int x = area.left - m_scrollX;
        const std::wstring shown = Shown(line.start, line.length);
        // Clipping only ever narrows, so the previous row's band must be cleared before this row
        // is drawn.
        dc.SelectClipRgn(nullptr);
        dc.IntersectClipRect(area);
        dc.SetTextColor(GetSysColor(enabled ? COLOR_WINDOWTEXT : COLOR_GRAYTEXT));
        dc.TextOut(x, top, shown.c_str());
        const int selStart = std::max(s, line.start), selEnd = std::min(e, line.start + line.length);
        // A selected line break shows as a small block after the line.
        const bool breakSelected = s <= line.start + line.length && e > line.start + line.length;
        if (showSelection && (selStart < selEnd || breakSelected)) {
            int left = x + XOf(line, selStart);
            int right = x + XOf(line, std::max(selStart, selEnd)) + (breakSelected ? 4 : 0);
            CRect band(left, top, right, top + lineHeight);
            dc.FillSolidRect(band, GetSysColor(COLOR_HIGHLIGHT));
            // The whole row is drawn again in the highlight colour, clipped to the band. Drawing
            // from the same x keeps the letters exactly in place, even where the selection starts
            // inside a word.
            dc.IntersectClipRect(band);
            dc.SetTextColor(GetSysColor(COLOR_HIGHLIGHTTEXT));
            dc.TextOut(x, top, shown.c_str());
        }
    }
    // Lifts the last band's clip, which could otherwise hide the caret.
    dc.SelectClipRgn(nullptr);
    if (focused && m_caretOn) {
        CPoint at = PosFromChar(m_caret);
        if (at.x >= area.left && at.x <= area.right && at.y >= area.top && at.y < area.bottom)
            dc.FillSolidRect(CRect(at.x, at.y, at.x + 1, std::min<int>(at.y + lineHeight, area.bottom)),
                             GetSysColor(COLOR_WINDOWTEXT));
    }
}
