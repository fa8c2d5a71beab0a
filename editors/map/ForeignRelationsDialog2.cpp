/*
 * Builds a grid of buttons, one per ordered pair of players, and writes a relation picked for a
 * pair straight into the edited world. A click arrives in OnButtonGroupClicked, which stores the
 * pair in m_nClickedA and m_nClickedB and opens a popup. The choice comes back later as a
 * WM_POPUP_CHOSEN message, which WindowProc hands to OnPopupResult. The stored pair is the only
 * link between those two steps, so it must be set before the popup is shown.
 */
#include "editors/map/ForeignRelationsDialog2.h"

#include <algorithm>

#include "core/LanguageTable.h"
#include "editors/map/MapEditorSettingsSupport.h"
#include "server/WorldDescServer.h"
#include "toolkit/GeneralPopup2.h"
#include "toolkit/PopupWnd.h"
#include "world/Player.h"
#include "world/PlayerRelations.h"
#include "world/WorldBuildDesc.h"

using namespace qel::editor;

CForeignRelationsDialog2::CForeignRelationsDialog2(CWnd* parent) : CCustomDialog(134, parent) {}

// The buttons draw pictures they do not own, held in m_Flags and m_bmpOwnCell. Those members are
// declared after the buttons and would be destroyed first, so the buttons are cleared here
// explicitly.
CForeignRelationsDialog2::~CForeignRelationsDialog2() {
    m_Cells.clear();
    m_Headers.clear();
    if (m_hWnd) DestroyWindow();
}

// Each player adds a column of 50 and a row of 19 pixels to a fixed margin, within limits. Four
// players give 290 by 211; two would give 190 by 173 and are raised to 250 by 200.
CSize CForeignRelationsDialog2::SizeFor(int players) {
    return CSize(std::clamp(50 * players + 90, 250, 600), std::clamp(19 * players + 135, 200, 500));
}

// An unknown state yields an empty caption.
CString CForeignRelationsDialog2::RelationCaption(int state) {
    switch (state) {
        case enumRelationWar: return GetLanguageText(254, L"War");
        case enumRelationNeutral: return GetLanguageText(253, L"Neutral");
        case enumRelationAlliance: return GetLanguageText(252, L"Alliance");
        case enumRelationTeammate: return GetLanguageText(255, L"Teammate");
        default: return CString();
    }
}

// Neutral has no case of its own: it shares the white default with unknown states.
COLORREF CForeignRelationsDialog2::RelationColour(int state) {
    switch (state) {
        case enumRelationWar: return RGB(255, 190, 190);
        case enumRelationAlliance: return RGB(220, 220, 255);
        case enumRelationTeammate: return RGB(190, 190, 255);
        default: return kEditorWhite;
    }
}

BOOL CForeignRelationsDialog2::OnInitDialog() {
    CCustomDialog::OnInitDialog();
    CWorldDescServer* world = EditedWorld();
    const CWorldBuildDesc* settings = EditedSettings();
    // Without settings the count is 0, so the loops below never run and never dereference the null
    // pointer.
    const int n = settings ? static_cast<int>(settings->m_Players.size()) : 0;
    const CSize size = SizeFor(n);
    PrepareEditorDialog(*this, GetLanguageText(251, L"Foreign Relations"), size.cx, size.cy);
    const int width = size.cx, height = size.cy;
    m_wndFrame.Create(CRect(25, 45, width - 50, height - 100), this);
    m_Sheet.CreateSpreadsheet(2, 2, width - 52, height - 102, 20, 25, &m_wndFrame);
    m_bmpOwnCell.LoadImageFile(L"Data\\Images\\SquareGray.bmp", kMagenta, FALSE);
    // Has to come before the cells read their relations, so that teammate pairs are shown as
    // recomputed.
    if (world) world->GetRelations().RecomputeTeammates();

    // Cell ids count up row by row, headers excluded: with four players, row 2, column 3 gets
    // 10000 + 4 + 2 = 10006.
    UINT id = kFirstCell;
    for (int i = 1; i <= n; ++i) {
        const CPlayer& row = *settings->m_Players[static_cast<size_t>(i - 1)];
        std::unique_ptr<CMaskedBitmap> flag = LoadPlayerFlagPicture(row);
        auto rowHeader = std::make_unique<CBCButton>();
        CreateEditorButton(*rowHeader, L"", CRect(0, 19 * (i - 1), 25, 19 * i), &m_Sheet.m_RowHeader, 0xFFFF);
        auto columnHeader = std::make_unique<CBCButton>();
        CreateEditorButton(*columnHeader, L"", CRect(50 * (i - 1), 0, 50 * i, 20), &m_Sheet.m_ColumnHeader, 0xFFFF);
        for (CBCButton* header : {rowHeader.get(), columnHeader.get()}) {
            // Both headers of a player share one picture, passed without ownership. Moving its
            // pointer into m_Flags below keeps it alive at the same address.
            if (flag) header->AddImage(flag.get(), 3, 3, kMagenta, FALSE);
            header->SetTooltipText(row.m_strName);
        }
        if (flag) m_Flags.push_back(std::move(flag));
        // The sheet gets raw pointers, while m_Headers and m_Cells own the buttons. Later moves of
        // the owning pointers leave the button addresses unchanged.
        m_Sheet.m_CellList1.push_back(rowHeader.get());
        m_Sheet.m_CellList2.push_back(columnHeader.get());
        m_Headers.push_back(std::move(rowHeader));
        m_Headers.push_back(std::move(columnHeader));
        for (int j = 1; j <= n; ++j) {
            // Cells keep player numbers, not list positions, because the relations are looked up
            // and set by number. The two may differ.
            const int a = row.m_iNumber;
            const int b = settings->m_Players[static_cast<size_t>(j - 1)]->m_iNumber;
            SCell cell;
            cell.a = a;
            cell.b = b;
            cell.button = std::make_unique<CBCButton>();
            CreateEditorButton(*cell.button, L"", CRect(50 * (j - 1), 19 * (i - 1), 50 * j, 19 * i), &m_Sheet.m_Body,
                               id++);
            cell.button->m_nAlignment = 6;
            if (a == b) {
                cell.button->AddImage(&m_bmpOwnCell, 18, 3, kMagenta, FALSE);
            } else {
                int state = world ? world->GetRelations().GetRelation(a, b) : enumRelationNeutral;
                // A stored 0 is shown as Neutral; this changes the display only and writes nothing
                // to the world.
                if (state == 0) state = enumRelationNeutral;
                ShowState(*cell.button, state);
            }
            m_Sheet.m_CellList3.push_back(cell.button.get());
            m_Cells.push_back(std::move(cell));
        }
    }
    m_Sheet.MoveWindow(2, 2, width - 53, height - 103);
    m_Sheet.m_ColumnHeader.SetContentSize(50 * n + 30, 10);
    m_Sheet.m_RowHeader.SetContentSize(10, 19 * n + 30);
    m_Sheet.m_Body.SetContentSize(50 * n + 10, 19 * n + 10);
    m_Sheet.ShowWindow(SW_SHOW);
    AddOKButton();
    return TRUE;
}

void CForeignRelationsDialog2::ShowState(CBCButton& cell, int state) {
    cell.SetWindowText(RelationCaption(state));
    cell.m_crBackground = RelationColour(state);
    cell.Invalidate();
}

// Searches by player numbers in row, column order, so (1, 2) and (2, 1) are different cells. A
// pair outside the grid gives null.
CBCButton* CForeignRelationsDialog2::FindCell(int a, int b) const {
    for (const SCell& cell : m_Cells)
        if (cell.a == a && cell.b == b) return cell.button.get();
    return nullptr;
}

// An id that matches no cell goes on to the base class. A click on a player's own cell, on a
// teammate pair or without a world ends here without a popup.
void CForeignRelationsDialog2::OnButtonGroupClicked(UINT id) {
    CWorldDescServer* world = EditedWorld();
    for (const SCell& cell : m_Cells) {
        if (cell.button->GetDlgCtrlID() != static_cast<int>(id)) continue;
        if (!world || cell.a == cell.b || world->GetRelations().GetRelation(cell.a, cell.b) == enumRelationTeammate)
            return;
        m_nClickedA = cell.a;
        m_nClickedB = cell.b;
        CRect r;
        cell.button->GetWindowRect(&r);
        auto* popup = new CGeneralPopup2(this);
        popup->m_nTextMargin = 10;
        popup->m_nWidth = 400;
        // The English word is the key, so the choice reads the same in every language.
        popup->AddItem(CString(), GetLanguageText(252, L"Alliance"), 0, 0, L"Alliance");
        popup->AddItem(CString(), GetLanguageText(253, L"Neutral"), 0, 0, L"Neutral");
        popup->AddItem(CString(), GetLanguageText(254, L"War"), 0, 0, L"War");
        // The notify number passed here is what OnPopupResult checks to recognise the answer as
        // its own.
        popup->ShowAt(r.left + 10, r.top - 1, 10 * popup->m_nItemHeight, this, kRelationPopupNotify);
        return;
    }
    CCustomDialog::OnButtonGroupClicked(id);
}

LRESULT CForeignRelationsDialog2::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_POPUP_CHOSEN) return OnPopupResult(wParam);
    return CCustomDialog::WindowProc(message, wParam, lParam);
}

// Returns 1 whether or not the choice was used. A zero m_nClickedA means that no cell has been
// clicked yet, so there is no pair to change.
LRESULT CForeignRelationsDialog2::OnPopupResult(WPARAM notifyId) {
    CWorldDescServer* world = EditedWorld();
    if (notifyId != static_cast<WPARAM>(kRelationPopupNotify) || !world || m_nClickedA == 0) return 1;
    const CString& key = CGeneralPopup2::m_strChosenExtra;
    // Whatever is neither War nor Alliance counts as Neutral, so a further popup item would need
    // its own case here.
    const int state = key == L"War" ? enumRelationWar : key == L"Alliance" ? enumRelationAlliance : enumRelationNeutral;
    // Relations are stored per direction and each direction has its own cell, so both are set and
    // both are redrawn. Setting one alone would leave the grid lopsided.
    world->GetRelations().SetRelation(m_nClickedA, m_nClickedB, state);
    world->GetRelations().SetRelation(m_nClickedB, m_nClickedA, state);
    if (CBCButton* cell = FindCell(m_nClickedA, m_nClickedB)) ShowState(*cell, state);
    if (CBCButton* cell = FindCell(m_nClickedB, m_nClickedA)) ShowState(*cell, state);
    return 1;
}
