/*
 * Shows the starting amounts of the edited scenario's players as a spreadsheet and writes changes
 * straight into the player objects. OnInitDialog builds one row per entry of kStartingResources
 * and one column per player, and each body cell remembers its player number, resource key and
 * button. A click is matched to its cell by control id, the player is looked up again by number,
 * and ResourceField turns the key into the field to edit. The sheet's cell lists hold plain
 * pointers, while the buttons and flag pictures are owned by the dialog's own vectors.
 */
#include "editors/map/StartingResourcesDialog.h"

#include <algorithm>

#include "core/LanguageTable.h"
#include "editors/map/MapEditorSettingsSupport.h"
#include "toolkit/TextEntryDialogs.h"
#include "world/Player.h"
#include "world/WorldBuildDesc.h"

using namespace qel::editor;

namespace {

struct SStartingResource {
    const wchar_t* key;
    int textId;
};
// Row order on the sheet is the order here. Each key must also be known to ResourceField: a key it
// does not know gives cells that show -1 and ignore clicks.
const SStartingResource kStartingResources[] = {{L"Money", 98}, {L"Iron", 2}, {L"Oil", 4}, {L"Food", 3}};

}  // namespace

CStartingResourcesDialog::CStartingResourcesDialog(CWnd* parent) : CCustomDialog(134, parent) {}

// Cells and headers are dropped by hand before the implicit member destruction, which would
// otherwise destroy m_Flags ahead of the header buttons that were given its bitmaps. The window
// goes next, while the frame and sheet members still exist.
CStartingResourcesDialog::~CStartingResourcesDialog() {
    m_Cells.clear();
    m_Headers.clear();
    if (m_hWnd) DestroyWindow();
}

// The result points into the player itself, so writing through it changes the scenario and it is
// valid only as long as the player is. The static function touches no dialog state; an unknown key
// gives null, which both callers check.
int* CStartingResourcesDialog::ResourceField(CPlayer& player, const CString& key) {
    if (key == L"Money") return &player.m_iStartingMoney;
    if (key == L"Iron") return &player.m_iStartingIron;
    if (key == L"Oil") return &player.m_iStartingOil;
    if (key == L"Food") return &player.m_iStartingFood;
    return nullptr;
}

BOOL CStartingResourcesDialog::OnInitDialog() {
    CCustomDialog::OnInitDialog();
    PrepareEditorDialog(*this, GetLanguageText(866, L"Starting Resources"), 650, 500);
    CRect client;
    GetClientRect(&client);
    const int W = client.Width(), H = client.Height();
    m_wndFrame.Create(CRect(25, 45, W - 50, H - 100), this);
    m_Sheet.CreateSpreadsheet(2, 2, W - 52, H - 102, kHeaderHeight, kHeaderWidth, &m_wndFrame);
    m_Sheet.MoveWindow(2, 2, W - 53, H - 128);
    m_lblNote.CreateStatic(
        GetLanguageText(2181, L"Resource values of -1 means that the player uses the ruleset's default values."),
        WS_CHILD | WS_VISIBLE, CRect(2, H - 124, W - 53, H - 104), &m_wndFrame);
    m_lblNote.m_crBackground = RGB(205, 205, 205);

    // Four resources give four rows, so with kRowHeight 25 the body becomes 100 high.
    const int rows = static_cast<int>(std::size(kStartingResources));
    for (int r = 0; r < rows; ++r) {
        auto header = std::make_unique<CBCButton>();
        CreateEditorButton(*header, GetLanguageText(kStartingResources[r].textId, kStartingResources[r].key),
                           CRect(0, kRowHeight * r, kHeaderWidth, kRowHeight * (r + 1)), &m_Sheet.m_RowHeader, 0xFFFF);
        header->SetTextOffsetX(4);
        // The sheet gets the raw pointer before ownership moves to m_Headers; moving a unique_ptr
        // leaves the button at the same address.
        m_Sheet.m_CellList1.push_back(header.get());
        m_Headers.push_back(std::move(header));
    }
    // May be null. The sheet then keeps its row headers but gets no columns, and the content width
    // below is 0.
    CWorldBuildDesc* settings = EditedSettings();
    // Columns as wide as the longest nation's name, so no heading is cut.
    int columnWidth = kColumnWidth;
    if (settings)
        for (const auto& player : settings->m_Players)
            columnWidth = std::max(columnWidth, GetTextWidth(player->GetFlagDisplayName(), nullptr) + 10);
    int column = 0;
    // Ids run on through the columns without a gap: with four rows, the second player's Iron cell
    // gets 10000 + 4 + 1 = 10005. Headers all take 0xFFFF, so a header does not pass for a cell.
    UINT id = kFirstCell;
    if (settings) {
        for (const auto& player : settings->m_Players) {
            const int x = columnWidth * column;
            auto header = std::make_unique<CBCButton>();
            CreateEditorButton(*header, player->GetFlagDisplayName(), CRect(x, 0, x + columnWidth, kHeaderHeight),
                               &m_Sheet.m_ColumnHeader, 0xFFFF);
            header->m_nCaptionY = 17;
            header->SetTextOffsetX(3);
            // A player without a loadable flag simply keeps a text heading. The picture is kept in
            // m_Flags because the button is only handed a plain pointer to it.
            if (auto flag = LoadPlayerFlagPicture(*player)) {
                header->AddImage(flag.get(), 5, 4, kMagenta, FALSE);
                m_Flags.push_back(std::move(flag));
            }
            m_Sheet.m_CellList2.push_back(header.get());
            m_Headers.push_back(std::move(header));
            for (int r = 0; r < rows; ++r) {
                SCell cell;
                // The number is stored, not the player's address, so a click has to find the
                // player afresh in the settings.
                cell.player = player->m_iNumber;
                cell.key = kStartingResources[r].key;
                cell.caption = GetLanguageText(kStartingResources[r].textId, kStartingResources[r].key);
                const int* field = ResourceField(*player, cell.key);
                cell.button = std::make_unique<CBCButton>();
                CreateEditorButton(*cell.button, FormatString(L"%d", field ? *field : -1),
                                   CRect(x, kRowHeight * r, x + columnWidth, kRowHeight * (r + 1)), &m_Sheet.m_Body,
                                   id++);
                cell.button->m_nAlignment = 6;
                m_Sheet.m_CellList3.push_back(cell.button.get());
                m_Cells.push_back(std::move(cell));
            }
            ++column;
        }
    }
    // The column header shares its width with the body and the row header shares its height, so
    // headings line up with the cells when the sheet is scrolled.
    m_Sheet.m_ColumnHeader.SetContentSize(columnWidth * column, kHeaderHeight);
    m_Sheet.m_RowHeader.SetContentSize(10, kRowHeight * rows);
    m_Sheet.m_Body.SetContentSize(columnWidth * column, kRowHeight * rows);
    m_Sheet.ShowWindow(SW_SHOW);
    AddOKButton();
    return TRUE;
}

// A linear search; the returned button stays owned by m_Cells. Null when no cell has that player
// and key.
CBCButton* CStartingResourcesDialog::FindCell(int player, const CString& key) const {
    for (const SCell& cell : m_Cells)
        if (cell.player == player && cell.key == key) return cell.button.get();
    return nullptr;
}

// Handles ids that belong to a body cell and passes others to the base class. A cell whose player
// or field can no longer be found swallows the click without asking for a number.
void CStartingResourcesDialog::OnButtonGroupClicked(UINT id) {
    for (SCell& cell : m_Cells) {
        if (cell.button->GetDlgCtrlID() != static_cast<int>(id)) continue;
        CPlayer* player = nullptr;
        if (CWorldBuildDesc* settings = EditedSettings()) player = settings->FindPlayer(cell.player);
        int* field = player ? ResourceField(*player, cell.key) : nullptr;
        if (!field) return;
        CGenericDialog dialog(this);
        dialog.m_strTitle = player->m_strName;
        dialog.m_strPrompt = cell.caption;
        dialog.m_strText = FormatString(L"%d", *field);
        // Anything but OK leaves both the player's amount and the caption as they were.
        if (dialog.DoModal() != IDOK) return;
        *field = ReadLeadingInt(dialog.m_strText);
        // The caption is made from the stored number, not from the typed text, so the cell shows
        // what was really taken over.
        cell.button->SetWindowText(FormatString(L"%d", *field));
        cell.button->Invalidate();
        return;
    }
    CCustomDialog::OnButtonGroupClicked(id);
}
