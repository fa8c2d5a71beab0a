/*
 * Shows and edits two diplomatic restrictions, on declaring war and on making peace, for each
 * player. The list dialog builds its rows from the player records in g_pCommonState, and an Edit
 * button opens the second dialog for one player. That dialog flips the flags directly in the
 * player record, so the list has only to rebuild its rows when it closes. The player number
 * travels between the two inside the Edit button's id.
 */
#include "editors/map/MapEditorPlayerLimitations.h"

#include "app/CommonState.h"
#include "core/LanguageTable.h"
#include "editors/map/MapEditorSettingsSupport.h"
#include "toolkit/GeneralSubWindow.h"
#include "world/Player.h"

using namespace qel::editor;

// ---- the list ----

CMapEditorPlayerLimitationsDialog::CMapEditorPlayerLimitationsDialog(CWnd* parent) : CCustomDialog(134, parent) {}

CMapEditorPlayerLimitationsDialog::~CMapEditorPlayerLimitationsDialog() {
    m_Rows.clear();
    m_RetiredRows.clear();
    if (m_hWnd) DestroyWindow();
}

BOOL CMapEditorPlayerLimitationsDialog::OnInitDialog() {
    CCustomDialog::OnInitDialog();
    PrepareEditorDialog(*this, GetLanguageText(857, L"Player Restrictions"), 500, 400);
    CreateEditorFrame(*this, m_wndFrame, true);
    m_bmpMark.LoadImageFile(L"Data\\Images\\Add.bmp", kMagenta, FALSE);
    m_bmpEdit.LoadImageFile(L"Data\\Skins\\Default\\Button-White-60.png", kMagenta, FALSE);
    BuildRows();
    AddCloseButton();
    return TRUE;
}

// Rows replaced here are hidden and parked in m_RetiredRows, not destroyed, because the clicked
// button's own handler is still on the call stack. They are freed at the next rebuild or with the
// dialog. Without a content area or common state the list stays empty.
void CMapEditorPlayerLimitationsDialog::BuildRows() {
    // An Edit row's click rebuilds the rows from inside that row's handler.
    m_RetiredRows.clear();
    for (auto& row : m_Rows) {
        row->ShowWindow(SW_HIDE);
        m_RetiredRows.push_back(std::move(row));
    }
    m_Rows.clear();
    CGeneralSubWindow* area = m_wndFrame.m_pContent;
    if (!area || !g_pCommonState) return;
    area->SetContentSize(100, 100);
    auto add = [&](const CString& text, const CRect& rect, UINT id) -> CBCButton& {
        auto row = std::make_unique<CBCButton>();
        CreateEditorButton(*row, text, rect, area, id);
        m_Rows.push_back(std::move(row));
        return *m_Rows.back();
    };
    int y = 10;
    // Every player that has an entry, whatever the count says: a count below
    // the highest number would hide the players above it.
    for (int i = 1; i <= 10; ++i) {
        const CPlayer* player = g_pCommonState->GetPlayer(i);
        if (!player) continue;
        add(FormatString(GetLanguageText(858, L"Player %d, %s:"), i, player->m_strName.GetString()),
            CRect(10, y, 350, y + 20), 0xFFFF);
        // The vertical layout depends on how many restrictions are set. For a player starting at y
        // = 10 with both set, the lines sit at 32 and 54, Edit at 76, and the next player starts
        // at 106; with none set, Edit is at 32 and the next player starts at 62.
        int top = y;
        const struct {
            bool on;
            int textId;
            const wchar_t* english;
        } lines[] = {{player->m_bCannotDeclareWar, 859, L"Cannot declare war"},
                     {player->m_bCannotMakePeace, 860, L"Cannot make or accept peace offers"}};
        for (const auto& line : lines) {
            if (!line.on) continue;
            top += 22;
            CBCButton& row = add(GetLanguageText(line.textId, line.english), CRect(25, top, 350, top + 20), 0xFFFF);
            row.SetTextOffsetX(20);
            row.AddImage(&m_bmpMark, 5, 4, kMagenta, FALSE);
        }
        const int t = top + 22;
        // Ids run from kFirstEdit for player 1, so player 3 gets kFirstEdit + 2;
        // OnButtonGroupClicked reverses this sum, and the two must change together.
        CBCButton& edit = add(GetLanguageText(861, L"Edit"), CRect(30, t, 101, t + 26), kFirstEdit + static_cast<UINT>(i) - 1);
        edit.AddImage(&m_bmpEdit, 0, 0, kMagenta, FALSE);
        edit.m_nAlignment = 6;
        y = t + 30;
    }
    // y already lies 4 pixels below the last Edit button, so the content height takes in every
    // row.
    area->SetContentSize(100, y);
}

void CMapEditorPlayerLimitationsDialog::OnButtonGroupClicked(UINT id) {
    if (id < kFirstEdit || id > kLastEdit) {
        CCustomDialog::OnButtonGroupClicked(id);
        return;
    }
    CMapEditorPlayerLimitationsPlayerDialog dialog(this);
    // The number must be set before DoModal, since OnInitDialog uses it to look up the player.
    dialog.m_nPlayer = static_cast<int>(id - kFirstEdit) + 1;
    dialog.DoModal();
    // The result of DoModal is ignored: toggles take effect at once, so the rows may be out of
    // date however the dialog was closed.
    BuildRows();
}

// ---- one player ----

CMapEditorPlayerLimitationsPlayerDialog::CMapEditorPlayerLimitationsPlayerDialog(CWnd* parent)
    : CCustomDialog(134, parent) {}

CMapEditorPlayerLimitationsPlayerDialog::~CMapEditorPlayerLimitationsPlayerDialog() {
    if (m_hWnd) DestroyWindow();
}

BOOL CMapEditorPlayerLimitationsPlayerDialog::OnInitDialog() {
    CCustomDialog::OnInitDialog();
    PrepareEditorDialog(*this, GetLanguageText(857, L"Player Restrictions"), 300, 200);
    CreateEditorFrame(*this, m_wndFrame, true);
    m_bmpCheckOn.LoadImageFile(L"Data\\Skins\\Default\\Check1.bmp", kMagenta, FALSE);
    m_bmpCheckOff.LoadImageFile(L"Data\\Skins\\Default\\Check2.bmp", kMagenta, FALSE);
    // The check rows go into the frame's content window, or straight into the frame if it has
    // none.
    CWnd* area = m_wndFrame.m_pContent ? static_cast<CWnd*>(m_wndFrame.m_pContent) : &m_wndFrame;
    m_btnNoWar.Create(GetLanguageText(859, L"Cannot declare war"), WS_CHILD | WS_VISIBLE, CRect(12, 10, 350, 30), area,
                      kNoWar);
    m_btnNoPeace.Create(GetLanguageText(860, L"Cannot make or accept peace offers"), WS_CHILD | WS_VISIBLE,
                        CRect(12, 32, 350, 52), area, kNoPeace);
    const CPlayer* player = EditedPlayer(m_nPlayer);
    for (CBCStatic2* button : {&m_btnNoWar, &m_btnNoPeace}) {
        button->m_crBackground = kEditorWhite;
        button->SetTextOffsetX(20);
    }
    // With no player record both boxes show as off, and OnToggle then changes nothing.
    ShowCheck(m_btnNoWar, player && player->m_bCannotDeclareWar);
    ShowCheck(m_btnNoPeace, player && player->m_bCannotMakePeace);
    AddCloseButton();
    return TRUE;
}

void CMapEditorPlayerLimitationsPlayerDialog::ShowCheck(CBCStatic2& button, bool on) {
    // The previous check picture is dropped first, so that repeated toggles do not pile up images
    // on the button.
    button.ClearImages();
    button.AddImage(on ? &m_bmpCheckOn : &m_bmpCheckOff, 5, 5, kMagenta, FALSE);
    button.SetCheck(on ? 1 : 0, FALSE);
    button.Invalidate();
}

// Flips the flag in the live record and redraws the box from the stored value, so the picture
// follows the data. There is no pending copy to confirm or discard.
void CMapEditorPlayerLimitationsPlayerDialog::OnToggle(UINT id) {
    CPlayer* player = EditedPlayer(m_nPlayer);
    if (!player) return;
    if (id == kNoWar) {
        player->m_bCannotDeclareWar = !player->m_bCannotDeclareWar;
        ShowCheck(m_btnNoWar, player->m_bCannotDeclareWar);
    } else {
        player->m_bCannotMakePeace = !player->m_bCannotMakePeace;
        ShowCheck(m_btnNoPeace, player->m_bCannotMakePeace);
    }
}

BOOL CMapEditorPlayerLimitationsPlayerDialog::OnCommand(WPARAM wParam, LPARAM lParam) {
    const UINT id = LOWORD(wParam);
    // Notification code 0 is a click; other notifications and ids go to the base class.
    if (HIWORD(wParam) == 0 && (id == kNoWar || id == kNoPeace)) {
        OnToggle(id);
        return TRUE;
    }
    return CCustomDialog::OnCommand(wParam, lParam);
}
