/*
 * Two modal dialogs for the scenario's popup texts, which the edited world owns. The list dialog
 * shows a row for each text and keeps the selected one as a bare pointer; its Add and Edit run the
 * other dialog, whose members carry player, turn, title and text in and out. The edit dialog
 * changes only its own members, so the world is touched only after OK. Rebuild follows each
 * change, which keeps a row's index, its child id and its text's place in the world's list in
 * step; the click handling depends on that.
 */
#include "editors/map/ScenarioPopupDialogs.h"

#include <algorithm>

#include "app/CommonState.h"
#include "app/VrelApp.h"
#include "core/LanguageTable.h"
#include "editors/map/MapEditorSettingsSupport.h"
#include "platform/gui/Edit.h"
#include "server/WorldDescServer.h"
#include "toolkit/GeneralPopup2.h"
#include "toolkit/GeneralSubWindow.h"
#include "toolkit/PopupWnd.h"
#include "world/Player.h"
#include "world/ScenarioPopupText.h"
#include "world/WorldBuildDesc.h"

using namespace qel::editor;

// ---- one popup ----

CScenarioPopupEditDialog::CScenarioPopupEditDialog(CWnd* parent) : CCustomDialog(134, parent) {}

// Destroyed here if it still exists, while the edits and the flag picture are still alive.
CScenarioPopupEditDialog::~CScenarioPopupEditDialog() {
    if (m_hWnd) DestroyWindow();
}

BOOL CScenarioPopupEditDialog::OnInitDialog() {
    CCustomDialog::OnInitDialog();
    PrepareEditorDialog(*this, GetLanguageText(2418, L"Popup Window"), 500, 380);
    const CString playerText = GetLanguageText(2422, L"Show to Player:");
    const CString turnText = GetLanguageText(2421, L"Show on Turn:");
    // The column's edge follows the wider of the two translated labels. With widths of 80 and 70,
    // first is 110: the labels span 25 to 110 and the controls start at 115. Title and Text get a
    // column of their own in the same way.
    const int first = std::max(GetTextWidth(playerText, nullptr), GetTextWidth(turnText, nullptr)) + 30;
    m_lblPlayer.CreateStatic(playerText, WS_CHILD | WS_VISIBLE, CRect(25, 55, first, 75), this);
    CreateEditorButton(m_btnPlayer, L"", CRect(first + 5, 55, 420, 75), this, kPlayerButton);
    // Leaves room for the flag that ShowPlayer draws at the button's left edge.
    m_btnPlayer.SetTextOffsetX(27);
    m_lblTurn.CreateStatic(turnText, WS_CHILD | WS_VISIBLE, CRect(25, 80, first, 100), this);
    const DWORD edit = WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL;
    m_pTurnEdit = std::make_unique<CEdit>();
    m_pTurnEdit->Create(edit, CRect(first + 5, 81, first + 65, 98), this, kTurnEdit);
    const CString titleText = GetLanguageText(2419, L"Title:");
    const CString textText = GetLanguageText(2420, L"Text:");
    const int second = std::max(GetTextWidth(titleText, nullptr), GetTextWidth(textText, nullptr)) + 30;
    m_lblTitle.CreateStatic(titleText, WS_CHILD | WS_VISIBLE, CRect(25, 106, second, 126), this);
    m_pTitleEdit = std::make_unique<CEdit>();
    m_pTitleEdit->Create(edit, CRect(second + 5, 106, 430, 123), this, kTitleEdit);
    m_lblText.CreateStatic(textText, WS_CHILD | WS_VISIBLE, CRect(25, 131, second, 151), this);
    m_pTextEdit = std::make_unique<CEdit>();
    // ES_WANTRETURN lets Enter start a new line in the text; without it Enter would press the
    // dialog's default button.
    m_pTextEdit->Create(WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | WS_VSCROLL | ES_MULTILINE | ES_WANTRETURN |
                            ES_AUTOVSCROLL,
                        CRect(second + 5, 131, 430, 310), this, kTextEdit);
    for (CBCStatic2* label : {&m_lblPlayer, &m_lblTurn, &m_lblTitle, &m_lblText}) label->m_crBackground = kEditorWhite;
    for (CEdit* e : {m_pTurnEdit.get(), m_pTitleEdit.get(), m_pTextEdit.get()})
        if (g_DefaultFont) e->SetFont(g_DefaultFont, TRUE);
    // From here the controls hold the values, and OnOK reads them back; the player alone has no
    // edit and lives in m_nPlayer throughout.
    m_pTurnEdit->SetWindowText(FormatString(L"%d", m_nTurn));
    m_pTitleEdit->SetWindowText(m_strTitle);
    m_pTextEdit->SetWindowText(m_strText);
    ShowPlayer();
    AddOKCancelButtons();
    return TRUE;
}

// The caption needs only the number, so "Player 3" is shown even if there is no such player; just
// the flag is then left out.
void CScenarioPopupEditDialog::ShowPlayer() {
    m_btnPlayer.SetWindowText(FormatString(GetLanguageText(66, L"Player %d"), m_nPlayer));
    // The button does not own the flag (AddImage gets FALSE), so it has to let go of the old
    // picture before reset frees it.
    m_btnPlayer.ClearImages();
    m_pFlag.reset();
    if (const CPlayer* player = EditedPlayer(m_nPlayer)) {
        m_pFlag = LoadPlayerFlagPicture(*player);
        if (m_pFlag) m_btnPlayer.AddImage(m_pFlag.get(), 5, 4, kMagenta, FALSE);
    }
    m_btnPlayer.Invalidate();
}

// Nothing is refused here: an empty title or text is taken too. An edit that was not created
// leaves its member as it was.
void CScenarioPopupEditDialog::OnOK() {
    if (m_pTurnEdit) m_nTurn = ReadLeadingInt(m_pTurnEdit->WindowText());
    if (m_pTitleEdit) m_strTitle = m_pTitleEdit->WindowText();
    if (m_pTextEdit) m_strText = m_pTextEdit->WindowText();
    EndDialog(IDOK);
}

BOOL CScenarioPopupEditDialog::OnCommand(WPARAM wParam, LPARAM lParam) {
    // BN_CLICKED is 0, so the button's other notifications go on to the base class.
    if (HIWORD(wParam) == 0 && LOWORD(wParam) == kPlayerButton) {
        CRect r;
        m_btnPlayer.GetWindowRect(&r);
        auto* popup = new CGeneralPopup3(this);
        popup->m_nWidth = 250;
        const CWorldBuildDesc* settings = EditedSettings();
        const int count = settings ? settings->m_iPlayerCount : 0;
        // Players are numbered from 1. A number without a player is skipped, and the number itself
        // is the item's value, which OnPopupResult reads back. Without settings the count is 0 and
        // the list stays empty.
        for (int i = 1; i <= count; ++i)
            if (const CPlayer* player = EditedPlayer(i))
                popup->AddItem(player->GetFlagRelativePath(), FormatString(GetLanguageText(66, L"Player %d"), i), i, 0,
                               CString());
        popup->ShowAt(r.left + 26, r.top - 2, 29 * popup->m_nItemHeight, this, static_cast<int>(kPlayerButton));
        return TRUE;
    }
    return CCustomDialog::OnCommand(wParam, lParam);
}

LRESULT CScenarioPopupEditDialog::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_POPUP_CHOSEN) return OnPopupResult(wParam);
    return CCustomDialog::WindowProc(message, wParam, lParam);
}

// The chosen number is copied from the popup's static member into this dialog only; the edited
// text gets it after OK. The message counts as handled whatever id it brings.
LRESULT CScenarioPopupEditDialog::OnPopupResult(WPARAM notifyId) {
    if (notifyId == kPlayerButton) {
        m_nPlayer = CGeneralPopup3::m_nChosenValue;
        ShowPlayer();
    }
    return 1;
}

// ---- the list ----

CScenarioPopupListDialog::CScenarioPopupListDialog(CWnd* parent) : CCustomDialog(134, parent) {}

// The row buttons hold bare pointers to the pictures in m_Flags, so they are destroyed first,
// whatever the order in which the members go.
CScenarioPopupListDialog::~CScenarioPopupListDialog() {
    m_Rows.clear();
    if (m_hWnd) DestroyWindow();
}

BOOL CScenarioPopupListDialog::OnInitDialog() {
    CCustomDialog::OnInitDialog();
    PrepareEditorDialog(*this, GetLanguageText(2417, L"Popup Windows"), 480, 400);
    CreateEditorFrame(*this, m_wndFrame, true);
    m_bmpButton.LoadImageFile(L"Data\\Skins\\Default\\ButtonBlank70.bmp", kMagenta, FALSE);
    CreateEditorButton(m_btnAdd, GetLanguageText(13, L"Add"), CRect(25, 355, 96, 384), this, kAdd);
    CreateEditorButton(m_btnEdit, GetLanguageText(861, L"Edit"), CRect(105, 355, 176, 384), this, kEdit);
    CreateEditorButton(m_btnDelete, GetLanguageText(489, L"Delete"), CRect(185, 355, 256, 384), this, kDelete);
    // The three buttons share one bitmap, which remains a member of the dialog and is not handed
    // over.
    for (CBCButton* button : {&m_btnAdd, &m_btnEdit, &m_btnDelete}) {
        button->AddImage(&m_bmpButton, 0, 0, kMagenta, FALSE);
        button->m_nAlignment = 6;
    }
    BuildRows();
    AddOKButton();
    return TRUE;
}

// The counter k is at once the text's index in the world's list, the row's position and its child
// id: the third text has k = 2, lies at y 60 to 90 and gets the id kFirstRow + 2.
// OnButtonGroupClicked reverses this to find the text.
void CScenarioPopupListDialog::BuildRows() {
    // Rows before flags: the buttons still point at the pictures.
    m_Rows.clear();
    m_Flags.clear();
    CWorldDescServer* world = EditedWorld();
    CGeneralSubWindow* area = m_wndFrame.m_pContent;
    if (!world || !area) return;
    int k = 0;
    for (const auto& text : world->GetPopupTexts()) {
        auto row = std::make_unique<CBCButton>();
        CreateEditorButton(*row, L"", CRect(0, 30 * k, 440, 30 * k + 30), area, kFirstRow + static_cast<UINT>(k));
        if (text.get() == m_pSelected) row->m_crBackground = kEditorGrey;
        if (const CPlayer* player = EditedPlayer(text->m_iPlayer))
            if (auto flag = LoadPlayerFlagPicture(*player)) {
                row->AddImage(flag.get(), 7, 9, kMagenta, FALSE);
                // The row was given a bare pointer, so the picture must be kept for as long as the
                // row. Moving its owner into the vector does not move the picture, and the pointer
                // stays good when the vector grows.
                m_Flags.push_back(std::move(flag));
            }
        row->AddText(FormatString(GetLanguageText(66, L"Player %d"), text->m_iPlayer), 30, 8);
        row->AddText(FormatString(L"%s %d", GetLanguageText(1299, L"Turn:").GetString(), text->m_iTurn), 90, 8);
        row->AddText(text->m_strTitle, 150, 8);
        row->m_nUserData1 = k;
        m_Rows.push_back(std::move(row));
        ++k;
    }
    // The height is that of all rows, for example 150 for five texts.
    area->SetContentSize(100, 30 * k);
}

// The position is read before the content is resized. ScrollBy takes a distance, so the present
// position is subtracted: if 90 was saved and the view now stands at 0, it moves by 90.
void CScenarioPopupListDialog::Rebuild() {
    CGeneralSubWindow* area = m_wndFrame.m_pContent;
    const int scrollY = area ? area->m_nScrollY : 0;
    if (area) area->SetContentSize(100, 100);
    BuildRows();
    if (area) area->ScrollBy(0, scrollY - area->m_nScrollY);
}

void CScenarioPopupListDialog::OnButtonGroupClicked(UINT id) {
    CWorldDescServer* world = EditedWorld();
    // Worked out as int, so that an id below kFirstRow gives a negative k instead of wrapping
    // round to a huge one.
    const int k = static_cast<int>(id) - static_cast<int>(kFirstRow);
    // The index is checked against the world's list, since that is what it is used on below. Ids
    // that belong to no text go to the base class.
    if (!world || id > kLastRow || k < 0 || k >= static_cast<int>(world->GetPopupTexts().size())) {
        CCustomDialog::OnButtonGroupClicked(id);
        return;
    }
    m_pSelected = world->GetPopupTexts()[static_cast<size_t>(k)].get();
    // Every row is recoloured, so the old highlight goes without having to be remembered.
    for (size_t i = 0; i < m_Rows.size(); ++i) {
        m_Rows[i]->m_crBackground = static_cast<int>(i) == k ? kEditorGrey : kEditorWhite;
        m_Rows[i]->Invalidate();
    }
}

// The form starts from its own defaults, not from the selected text as in the reinforcements list.
// The new text is not selected; the old selection stays.
void CScenarioPopupListDialog::OnAdd() {
    CWorldDescServer* world = EditedWorld();
    if (!world) return;
    CScenarioPopupEditDialog dialog(this);
    if (dialog.DoModal() != IDOK) return;
    auto text = std::make_unique<CScenarioPopupText>();
    text->m_iPlayer = dialog.m_nPlayer;
    text->m_iTurn = dialog.m_nTurn;
    text->m_strTitle = dialog.m_strTitle;
    text->m_strText = dialog.m_strText;
    world->AddPopupText(std::move(text));
    Rebuild();
}

// The text is changed in place, so m_pSelected remains valid. The rebuild is needed because the
// row's captions were copied from the text when the row was made.
void CScenarioPopupListDialog::OnEdit() {
    if (!m_pSelected) return;
    CScenarioPopupEditDialog dialog(this);
    dialog.m_nPlayer = m_pSelected->m_iPlayer;
    dialog.m_nTurn = m_pSelected->m_iTurn;
    dialog.m_strTitle = m_pSelected->m_strTitle;
    dialog.m_strText = m_pSelected->m_strText;
    if (dialog.DoModal() != IDOK) return;
    m_pSelected->m_iPlayer = dialog.m_nPlayer;
    m_pSelected->m_iTurn = dialog.m_nTurn;
    m_pSelected->m_strTitle = dialog.m_strTitle;
    m_pSelected->m_strText = dialog.m_strText;
    Rebuild();
}

void CScenarioPopupListDialog::OnDelete() {
    CWorldDescServer* world = EditedWorld();
    if (!world || !m_pSelected) return;
    // The rows can stay while the text is erased, since they hold no pointer to it. The selection
    // does, so it is cleared before Rebuild compares texts with it.
    EraseOwnedRecord(world->GetPopupTexts(), static_cast<const CScenarioPopupText*>(m_pSelected));
    m_pSelected = nullptr;
    Rebuild();
}

BOOL CScenarioPopupListDialog::OnCommand(WPARAM wParam, LPARAM lParam) {
    if (HIWORD(wParam) == 0) {
        switch (LOWORD(wParam)) {
            case kAdd: OnAdd(); return TRUE;
            case kEdit: OnEdit(); return TRUE;
            case kDelete: OnDelete(); return TRUE;
            default: break;
        }
    }
    return CCustomDialog::OnCommand(wParam, lParam);
}
