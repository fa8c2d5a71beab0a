/*
 * Keeps the list of commands behind a frame's system menu and shows it as a popup drawn and
 * handled here. GetSystemMenu builds the list on first use, OpenSystemMenu copies it into a popup
 * window, and a choice made by mouse, key or ChooseSystemMenuItem goes back to the frame as a
 * posted WM_SYSCOMMAND. One popup is tracked at a time, in g_open. The popup deletes itself when
 * its window is destroyed, so code that closes it must not touch its members afterwards.
 */
#include "platform/gui/SystemMenu.h"

#include "platform/gui/DC.h"
#include "platform/gui/Font.h"
#include "platform/gui/Wnd.h"

namespace {

// Open, ItemAt and OnPaint each add up these heights and must agree, or clicks would land on
// another row than the one drawn. The four standard items take 3 * 20 + 7, plus 2 for the border,
// which is 69 pixels.
constexpr int kItemHeight = 20;
constexpr int kSeparatorHeight = 7;
constexpr int kMenuWidth = 180;

void AddStandardItems(CMenu& menu) {
    menu.AppendMenu(MF_STRING, SC_RESTORE, L"&Restore");
    menu.AppendMenu(MF_STRING, SC_MAXIMIZE, L"Ma&ximize");
    menu.AppendMenu(MF_SEPARATOR);
    menu.AppendMenu(MF_STRING, SC_CLOSE, L"&Close\tAlt+F4");
}

// The text as shown: no mnemonic marks, the key name after a tab dropped.
CString ShownText(const CString& text) {
    // Of a doubled & the first is kept and the second dropped as a mark, so "A&&B" shows as "A&B"
    // and "&Close\tAlt+F4" as "Close".
    CString shown;
    for (int i = 0; i < text.GetLength(); ++i) {
        const wchar_t c = text[i];
        if (c == L'\t') break;
        if (c == L'&' && i + 1 < text.GetLength() && text[i + 1] != L'&') continue;
        shown += c;
    }
    return shown;
}

// The popup window. It is made with new and, once its window exists, freed by PostNcDestroy; the
// frame is kept as a handle and looked up when needed.
class CSystemMenuWnd : public CWnd {
public:
    // Graying is done on the copied items, so the frame's own menu is not changed, and it reflects
    // the frame's state at the moment of opening.
    CSystemMenuWnd(CWnd* frame, const CMenu& menu) : m_frame(frame->GetSafeHwnd()), m_items(menu.Items()) {
        // Restore and Maximize only where they would change something.
        for (CMenu::Item& item : m_items) {
            if (item.id == SC_RESTORE) item.grayed = !frame->IsZoomed();
            if (item.id == SC_MAXIMIZE) item.grayed = static_cast<bool>(frame->IsZoomed());
        }
    }

    // The bounds come first, so the -1 that ItemAt and m_hot use for no row can be passed straight
    // in.
    bool Selectable(int position) const {
        return position >= 0 && position < static_cast<int>(m_items.size()) && !m_items[position].separator &&
               !m_items[position].grayed;
    }

    BOOL Open(CWnd* frame) {
        CRect at;
        frame->GetWindowRect(&at);
        // One border pixel above and one below the rows, which is why the row walks start at 1.
        int height = 2;
        for (const CMenu::Item& item : m_items) height += item.separator ? kSeparatorHeight : kItemHeight;
        if (!CreateEx(0, L"QelSystemMenu", L"", WS_POPUP, CRect(at.left, at.top + 24, at.left + kMenuWidth, at.top + 24 + height),
                      frame, 0))
            return FALSE;
        ShowWindow(SW_SHOW);
        SetFocus();
        // With the capture, a click outside the popup also arrives here and can close it.
        SetCapture();
        return TRUE;
    }

    // Closes the menu and, for an item, hands its id to the frame.
    void Choose(int position) {
        // The id and the frame are copied out because Close may delete this object. The command is
        // posted, not sent, so the frame handles it after the popup is gone. A separator or grayed
        // row gives id 0, which only closes the menu.
        const UINT id = Selectable(position) ? m_items[position].id : 0;
        const HWND frame = m_frame;
        Close();
        if (id != 0) ::PostMessage(frame, WM_SYSCOMMAND, id, 0);
    }

    void Close() {
        if (GetCapture() == this) ReleaseCapture();
        // Asked before the window is destroyed, when the answer is still known. Focus returns to
        // the frame only if the popup had it, so a window that has taken it meanwhile keeps it.
        const bool focused = GetFocus() == this;
        const HWND frame = m_frame;
        if (m_hWnd) DestroyWindow();
        // Keys go back to the frame the menu was opened on.
        if (focused)
            if (CWnd* owner = CWnd::FromHandle(frame)) owner->SetFocus();
    }

    // Only y is tested, so OnLButtonUp checks the rectangle first. In the standard menu y 1 to 20
    // is row 0, 21 to 40 row 1, 41 to 47 the separator and 48 to 67 row 3; the border gives -1.
    int ItemAt(CPoint client) const {
        int top = 1;
        for (size_t i = 0; i < m_items.size(); ++i) {
            const int height = m_items[i].separator ? kSeparatorHeight : kItemHeight;
            if (client.y >= top && client.y < top + height) return static_cast<int>(i);
            top += height;
        }
        return -1;
    }

protected:
    void OnPaint() override {
        CPaintDC dc(this);
        CRect r;
        GetClientRect(&r);
        dc.FillSolidRect(r, GetSysColor(COLOR_MENU));
        dc.Draw3dRect(r, GetSysColor(COLOR_BTNHIGHLIGHT), GetSysColor(COLOR_BTNSHADOW));
        dc.SelectObject(CFont::DefaultGuiFont());
        dc.SetBkMode(TRANSPARENT);
        int top = 1;
        for (size_t i = 0; i < m_items.size(); ++i) {
            const CMenu::Item& item = m_items[i];
            if (item.separator) {
                // A line one pixel high, with three pixels of the separator's seven above it and
                // three below.
                dc.FillSolidRect(CRect(4, top + 3, r.right - 4, top + 4), GetSysColor(COLOR_BTNSHADOW));
                top += kSeparatorHeight;
                continue;
            }
            CRect row(1, top, r.right - 1, top + kItemHeight);
            const bool hot = static_cast<int>(i) == m_hot;
            if (hot) dc.FillSolidRect(row, GetSysColor(COLOR_HIGHLIGHT));
            dc.SetTextColor(GetSysColor(item.grayed ? COLOR_GRAYTEXT : hot ? COLOR_HIGHLIGHTTEXT : COLOR_MENUTEXT));
            CRect text(row.left + 20, row.top, row.right - 8, row.bottom);
            // ShownText has already removed the marks; DT_NOPREFIX keeps DrawText from treating a
            // remaining & as another one.
            dc.DrawText(ShownText(item.text), &text, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
            top += kItemHeight;
        }
    }

    void OnMouseMove(UINT flags, CPoint point) override {
        CWnd::OnMouseMove(flags, point);
        int hot = ItemAt(point);
        // Separators and grayed rows clear the highlight, so m_hot holds a selectable row or -1.
        if (!Selectable(hot)) hot = -1;
        if (hot != m_hot) {
            m_hot = hot;
            Invalidate(FALSE);
        }
    }

    // The choice falls on button release. Letting go on a separator or grayed row keeps the menu
    // open, and outside it closes. Choose and Close may delete the object, so nothing follows
    // them.
    void OnLButtonUp(UINT flags, CPoint point) override {
        CWnd::OnLButtonUp(flags, point);
        CRect r;
        GetClientRect(&r);
        if (r.PtInRect(point)) {
            const int at = ItemAt(point);
            if (Selectable(at)) Choose(at);
        } else {
            Close();
        }
    }

    // The menu takes its keys before the frame under it sees them.
    BOOL PreTranslateMessage(MSG* msg) override {
        // Each key press is consumed here, including those the menu has no use for; other messages
        // take the normal route.
        if (msg->message != WM_KEYDOWN) return CWnd::PreTranslateMessage(msg);
        const UINT key = static_cast<UINT>(msg->wParam);
        if (key == VK_ESCAPE) {
            Close();
        } else if (key == VK_RETURN) {
            if (m_hot >= 0) Choose(m_hot);
        } else if (key == VK_DOWN || key == VK_UP) {
            const int n = static_cast<int>(m_items.size());
            int at = m_hot;
            // Tries each row at most once, wrapping at the ends, so a menu with nothing selectable
            // leaves m_hot as it was. With Restore grayed, Down from -1 skips row 0 and lands on
            // 1, then skips the separator to 3, then wraps back to 1.
            for (int step = 0; step < n; ++step) {
                at = key == VK_DOWN ? (at + 1) % n : (at <= 0 ? n - 1 : at - 1);
                if (Selectable(at)) {
                    m_hot = at;
                    break;
                }
            }
            Invalidate(FALSE);
        }
        return TRUE;
    }

    void OnKillFocus(CWnd* newWnd) override {
        CWnd::OnKillFocus(newWnd);
        // Without the focus the popup must not go on taking mouse input meant for other windows.
        if (GetCapture() == this) ReleaseCapture();
    }

    // Clears g_open before the object goes, so the functions below never find a deleted popup
    // through it.
    void PostNcDestroy() override {
        if (g_open == this) g_open = nullptr;
        delete this;
    }

public:
    // The open popup or null. OpenSystemMenu sets it once the window exists, and PostNcDestroy
    // clears it.
    static CSystemMenuWnd* g_open;

private:
    HWND m_frame;
    std::vector<CMenu::Item> m_items;  // a copy: the frame may change its menu meanwhile
    int m_hot = -1;
};

CSystemMenuWnd* CSystemMenuWnd::g_open = nullptr;

}  // namespace

// Of the flags only MF_SEPARATOR is looked at. A separator ignores id and text; any other item
// needs a text, and without one nothing is added.
BOOL CMenu::AppendMenu(UINT flags, uintptr_t id, const wchar_t* text) {
    Item item;
    item.separator = (flags & MF_SEPARATOR) != 0;
    if (!item.separator) {
        if (!text) return FALSE;
        item.id = static_cast<UINT>(id);
        item.text = text;
    }
    m_items.push_back(std::move(item));
    return TRUE;
}

UINT CMenu::GetMenuItemID(int position) const {
    if (position < 0 || position >= GetMenuItemCount()) return 0xFFFFFFFFu;
    return m_items[static_cast<size_t>(position)].id;
}

// Returns the text as stored, with its & marks and the key name after the tab.
CString CMenu::GetMenuString(int position) const {
    if (position < 0 || position >= GetMenuItemCount()) return CString();
    return m_items[static_cast<size_t>(position)].text;
}

CMenu* CWnd::GetSystemMenu(BOOL revert) {
    // Only frames with a caption have one.
    if ((m_style & WS_CHILD) || !(m_style & (WS_CAPTION | WS_SYSMENU))) return nullptr;
    // Drops the window's list, changes to it included, and returns null; the next call without
    // revert builds the standard items again. Pointers handed out earlier become invalid, while an
    // open popup goes on with its own copy.
    if (revert) {
        delete m_systemMenu;
        m_systemMenu = nullptr;
        return nullptr;
    }
    if (!m_systemMenu) {
        m_systemMenu = new CMenu;
        AddStandardItems(*m_systemMenu);
    }
    return m_systemMenu;
}

namespace qel::gui {

bool OpenSystemMenu(CWnd* frame) {
    // Frames whose owner never asked for the menu keep Alt+Space to themselves.
    if (!frame || !frame->GetSafeHwnd() || !frame->HasSystemMenu()) return false;
    // Closed first, which also clears g_open, so two popups are never open together.
    if (CSystemMenuWnd::g_open) CSystemMenuWnd::g_open->Close();
    auto* menu = new CSystemMenuWnd(frame, *frame->GetSystemMenu(FALSE));
    // Until Open succeeds the object still belongs to this function, which therefore deletes it on
    // failure.
    if (!menu->Open(frame)) {
        delete menu;
        return false;
    }
    CSystemMenuWnd::g_open = menu;
    return true;
}

CWnd* GetOpenSystemMenu() { return CSystemMenuWnd::g_open; }

bool IsSystemMenuItemEnabled(int position) {
    CSystemMenuWnd* menu = CSystemMenuWnd::g_open;
    return menu && menu->Selectable(position);
}

// True means that a menu was open and has been closed, not that a command was sent: a grayed or
// out-of-range position also returns true.
bool ChooseSystemMenuItem(int position) {
    CSystemMenuWnd* menu = CSystemMenuWnd::g_open;
    if (!menu) return false;
    menu->Choose(position);
    return true;
}

}  // namespace qel::gui
