/*
 * Shows players who want to join a game as a clickable list, with a tick box for the user's own
 * wish. The rows are built once, from m_Players, while the dialog opens, so that vector must be
 * filled before DoModal. A row is a button whose command id counts up from kFirstRow; a click
 * reaches OnCommand, which hands the id to SelectRow to move the grey highlight. The tick box
 * flips m_bLookingToJoin and swaps its picture.
 */
#include "messenger/LookForGamesDialog.h"

#include <iterator>

#include "core/LanguageTable.h"
#include "toolkit/GeneralSubWindow.h"
#include "platform/TextCodec.h"

CLookForGamesDialog::CLookForGamesDialog(CWnd* parent) : CCustomDialog(134, parent) {}

BOOL CLookForGamesDialog::OnInitDialog() {
    CCustomDialog::OnInitDialog();
    const CString caption = GetLanguageText(2200, L"Online Games");
    SetWindowText(caption);
    ShowCloseButton(true);
    m_bResizable = false;
    m_nMinWidth = 350;
    m_nMinHeight = 220;
    SetWindowPos(nullptr, 0, 0, 450, 520, SWP_NOMOVE | SWP_NOZORDER);
    CRect client;
    GetClientRect(&client);
    m_Frame.Create(CRect(15, 35, client.Width() - 30, client.Height() - 90), this);
    m_Frame.CreateSubWindow();
    CWnd* content = m_Frame.m_pContent;
    m_bmpTicked.Load(L"Data\\Skins\\Default\\Check1.bmp");
    m_bmpEmpty.Load(L"Data\\Skins\\Default\\Check2.bmp");
    m_bmpButtonFace.LoadWithKeyColor(L"Data\\Skins\\Default\\Button-White-100.png", kMagenta, FALSE);

    m_lblTop.CreateStatic(L"", WS_CHILD | WS_VISIBLE, CRect(10, 8, 400, 33), content);
    const CString looking = GetLanguageText(2199, L"I am looking to join a play-by-email multiplayer game.");
    m_btnLooking.Create(looking, WS_CHILD | WS_VISIBLE, CRect(10, 33, 10 + GetTextWidth(looking, nullptr) + 35, 58),
                        content, 1401);
    m_btnLooking.m_crBackground = RGB(255, 255, 255);
    m_btnLooking.SetTextOffsetX(19);
    m_btnLooking.AddImage(&m_bmpEmpty, 5, 8, kMagenta, FALSE);
    const CString players = GetLanguageText(2202, L"Players looking to join a game:");
    m_lblPlayers.CreateStatic(players, WS_CHILD | WS_VISIBLE, CRect(10, 58, 10 + GetTextWidth(players, nullptr) + 20, 83),
                              content);
    m_lblPlayers.m_crBackground = RGB(255, 255, 255);
    m_List.CreateListDisplay(20, 88, 415, 306, 20, content);
    // Left and right edges of the column heads. With their text offset of 10 the heads start at
    // 10, 150 and 275, close to where BuildRows puts the row texts (10, 148 and 273, counting the
    // row's own left edge of 1).
    const struct {
        int id;
        const wchar_t* english;
        int left, right;
    } heads[] = {{491, L"Name", 2, 140}, {2203, L"Looking For", 140, 265}, {2206, L"Last Login", 265, 373}};
    for (size_t i = 0; i < std::size(heads); ++i) {
        m_lblHeads[i].CreateStatic(GetLanguageText(heads[i].id, heads[i].english), WS_CHILD | WS_VISIBLE,
                                   CRect(heads[i].left, 2, heads[i].right, 20), &m_List);
        m_lblHeads[i].m_crBackground = RGB(245, 245, 245);
        m_lblHeads[i].SetTextOffsetX(10);
    }
    BuildRows();
    m_btnSendMessage.Create(L"Send Message", WS_CHILD | WS_VISIBLE, CRect(295, 223, 396, 249), content, 1402);
    m_btnSendMessage.m_crBackground = RGB(255, 255, 255);
    m_btnSendMessage.m_nAlignment = 6;
    m_btnSendMessage.AddImage(&m_bmpButtonFace, 0, 0, kMagenta, FALSE);
    m_Frame.m_pContent->SetContentSize(100, 223);
    AddOKButton();
    return TRUE;
}

void CLookForGamesDialog::BuildRows() {
    m_List.Clear();
    // New rows start white and take their ids afresh, so an earlier selection would point at the
    // wrong row.
    m_nSelectedRow = 0;
    int y = 0;
    UINT id = kFirstRow;
    for (const auto& player : m_Players) {
        // The ids 10000 to 10999 leave room for 1000 rows; further players are left out rather
        // than given ids outside the range.
        if (id > kLastRow) break;
        auto row = std::make_unique<CBCButton>();
        row->Create(player->m_strName, WS_CHILD | WS_VISIBLE, CRect(1, y, 391, y + 23), &m_List.m_ListArea, id++);
        row->m_crBackground = RGB(255, 255, 255);
        row->SetTextOffsetX(9);
        CString looking;
        if (player->m_bOnline) looking = L"Online";
        // Both flags together give "Online, PBEM"; with neither, no text is added and the column
        // stays blank.
        if (player->m_bPBEM) looking += looking.IsEmpty() ? L"PBEM" : L", PBEM";
        if (!looking.IsEmpty()) row->AddText(looking, 147, 5);
        if (!player->m_strLastLogin.empty())
            row->AddText(CString(qel::Utf8ToWide(player->m_strLastLogin).c_str()), 272, 5);
        m_List.m_ItemList.push_back(std::move(row));
        y += 23;
    }
    // After the loop y is the height of all rows, 23 for each: four players make 92.
    m_List.m_ListArea.SetContentSize(100, y);
}

// Repaints just two rows, the one chosen and the one chosen before. Clicking the selected row
// again keeps it grey, as the new id is tested first.
void CLookForGamesDialog::SelectRow(UINT id) {
    for (const auto& row : m_List.m_ItemList) {
        const UINT rowId = static_cast<UINT>(row->GetDlgCtrlID());
        if (rowId != id && rowId != m_nSelectedRow) continue;
        row->m_crBackground = rowId == id ? RGB(235, 235, 235) : RGB(255, 255, 255);
        row->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    }
    m_nSelectedRow = id;
}

BOOL CLookForGamesDialog::OnCommand(WPARAM wParam, LPARAM lParam) {
    const UINT id = LOWORD(wParam);
    // The upper bound is the number of rows really built: with three rows, 10000 to 10002 are
    // taken here and higher ids go on to the base class.
    if (id >= kFirstRow && id < kFirstRow + m_List.m_ItemList.size()) {
        SelectRow(id);
        return TRUE;
    }
    if (id == 1401) {
        m_bLookingToJoin = !m_bLookingToJoin;
        // The old picture is taken off first, or the new one would be added on top of it.
        m_btnLooking.ClearImages();
        m_btnLooking.AddImage(m_bLookingToJoin ? &m_bmpTicked : &m_bmpEmpty, 5, 8, kMagenta, FALSE);
        m_btnLooking.Invalidate();
        return TRUE;
    }
    if (id == 1402) return TRUE;  // nothing to send: the server has no such message
    return CCustomDialog::OnCommand(wParam, lParam);
}
