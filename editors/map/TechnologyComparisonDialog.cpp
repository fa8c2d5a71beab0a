/*
 * Builds a grid of check cells, technologies down and players across, and switches a player's
 * technologies in the edited world when a cell is clicked. OnInitDialog sorts the rules set's
 * technologies, creates the headers and cells, and reads each cell's first state from the world.
 * Players come from the edited settings, but ownership of a technology is asked of and changed in
 * the world object, so both are needed for a working grid. Clicks find their cell by control id,
 * and ShowCheck keeps the picture in step with the world both at the start and after a click.
 */
#include "editors/map/TechnologyComparisonDialog.h"

#include <algorithm>

#include "app/CommonState.h"
#include "core/LanguageTable.h"
#include "editors/map/MapEditorSettingsSupport.h"
#include "rules/TechnologyDesc.h"
#include "rules/Unitset.h"
#include "server/WorldDescServer.h"
#include "ui/ingame/TechnologyDialogs.h"
#include "world/Player.h"
#include "world/WorldBuildDesc.h"

using namespace qel::editor;

CTechnologyComparisonDialog::CTechnologyComparisonDialog(CWnd* parent) : CCustomDialog(134, parent) {}

// The cells were given pointers to m_bmpCheckOn and m_bmpCheckOff, and the headers to pictures in
// m_Flags. Those members are declared later and so would be destroyed first; clearing the buttons
// here keeps them from outliving their pictures.
CTechnologyComparisonDialog::~CTechnologyComparisonDialog() {
    m_Cells.clear();
    m_Headers.clear();
    if (m_hWnd) DestroyWindow();
}

// Collects plain pointers and sorts those, leaving the rules set's own list untouched. The result
// must not be used after the rules set is gone.
std::vector<const CTechnologyDesc*> CTechnologyComparisonDialog::SortedTechnologies(const CUnitset& unitset) {
    std::vector<const CTechnologyDesc*> sorted;
    for (const auto& technology : unitset.GetTechnologies()) sorted.push_back(technology.get());
    std::stable_sort(sorted.begin(), sorted.end(), [](const CTechnologyDesc* a, const CTechnologyDesc* b) {
        return a->GetDisplayName().Str() < b->GetDisplayName().Str();
    });
    return sorted;
}

BOOL CTechnologyComparisonDialog::OnInitDialog() {
    CCustomDialog::OnInitDialog();
    PrepareEditorDialog(*this, GetLanguageText(1349, L"Free Technology"), 750, 500);
    CRect client;
    GetClientRect(&client);
    const int W = client.Width(), H = client.Height();
    m_wndFrame.Create(CRect(25, 45, W - 50, H - 100), this);
    m_Sheet.CreateSpreadsheet(2, 2, W - 53, H - 103, kHeaderHeight, kHeaderWidth, &m_wndFrame);
    // Loaded before any cell is made, since ShowCheck hands these two bitmaps to each cell during
    // the build.
    m_bmpCheckOn.LoadImageFile(L"Data\\Skins\\Default\\Check1.bmp", kMagenta, FALSE);
    m_bmpCheckOff.LoadImageFile(L"Data\\Skins\\Default\\Check2.bmp", kMagenta, FALSE);

    // Without a rules set the technology list stays empty: the sheet then has player columns but
    // no rows.
    const CUnitset* unitset = g_pCommonState ? g_pCommonState->GetUnitset() : nullptr;
    std::vector<const CTechnologyDesc*> technologies;
    if (unitset) technologies = SortedTechnologies(*unitset);
    const int rows = static_cast<int>(technologies.size());
    for (int r = 0; r < rows; ++r) {
        auto header = std::make_unique<CBCButton>();
        CreateEditorButton(*header, technologies[static_cast<size_t>(r)]->GetDisplayName(),
                           CRect(0, kRowHeight * r, kHeaderWidth, kRowHeight * (r + 1)), &m_Sheet.m_RowHeader, 0xFFFF);
        header->SetTextOffsetX(6);
        m_Sheet.m_CellList1.push_back(header.get());
        m_Headers.push_back(std::move(header));
        // Rows show the display name but are identified by GetName, the name that the world's
        // technology calls receive. Index r here is the row index used for the cells below.
        m_RowNames.push_back(technologies[static_cast<size_t>(r)]->GetName());
    }
    CWorldDescServer* world = EditedWorld();
    const CWorldBuildDesc* settings = EditedSettings();
    // Ids count down one column and then on into the next: with three technologies, the second
    // player's second cell is 10000 + 3 + 1 = 10004.
    UINT id = kFirstCell;
    if (settings) {
        for (const auto& player : settings->m_Players) {
            // m_nColumns doubles as the running column index and the final count. It starts at 0
            // with the object and is not reset here, so the build expects to run once per dialog
            // object.
            const int x = kColumnWidth * m_nColumns;
            auto header = std::make_unique<CBCButton>();
            CreateEditorButton(*header, player->GetFlagDisplayName(), CRect(x, 0, x + kColumnWidth, kHeaderHeight),
                               &m_Sheet.m_ColumnHeader, 0xFFFF);
            header->m_nCaptionY = 17;
            header->SetTextOffsetX(3);
            if (auto flag = LoadPlayerFlagPicture(*player)) {
                header->AddImage(flag.get(), 5, 4, kMagenta, FALSE);
                m_Flags.push_back(std::move(flag));
            }
            m_Sheet.m_CellList2.push_back(header.get());
            m_Headers.push_back(std::move(header));
            for (int r = 0; r < rows; ++r) {
                SCell cell;
                cell.player = player->m_iNumber;
                cell.technology = m_RowNames[static_cast<size_t>(r)];
                cell.button = std::make_unique<CBCButton>();
                CreateEditorButton(*cell.button, L"", CRect(x, kRowHeight * r, x + kColumnWidth, kRowHeight * (r + 1)),
                                   &m_Sheet.m_Body, id++);
                // With no edited world each cell starts unchecked.
                ShowCheck(*cell.button, world && world->HasPlayerTech(cell.player, cell.technology));
                m_Sheet.m_CellList3.push_back(cell.button.get());
                m_Cells.push_back(std::move(cell));
            }
            ++m_nColumns;
        }
    }
    // Both headers take one dimension from the body so that they scroll in line with it: two
    // players give a column header 100 wide, and four technologies a row header 100 high.
    m_Sheet.m_ColumnHeader.SetContentSize(kColumnWidth * m_nColumns, kHeaderHeight);
    m_Sheet.m_RowHeader.SetContentSize(kHeaderWidth, kRowHeight * rows);
    m_Sheet.m_Body.SetContentSize(kColumnWidth * m_nColumns, kRowHeight * rows);
    m_Sheet.ShowWindow(SW_SHOW);
    CreateEditorButton(m_btnTechTree, GetLanguageText(1350, L"Tech Tree"), CRect(W - 210, H - 45, W - 120, H - 17), this,
                       kTechTree);
    m_btnTechTree.m_nAlignment = 6;
    AddOKButton();
    return TRUE;
}

// Old images are removed first, because AddImage adds to what the button has and both marks would
// otherwise pile up after a few clicks. The check state is set along with the picture.
void CTechnologyComparisonDialog::ShowCheck(CBCButton& cell, bool on) {
    cell.ClearImages();
    cell.AddImage(on ? &m_bmpCheckOn : &m_bmpCheckOff, 12, 8, kMagenta, FALSE);
    cell.SetCheck(on ? 1 : 0, FALSE);
    cell.Invalidate();
}

// Takes the technology's GetName form, as in m_RowNames, not the display name. Null when there is
// no such cell; the button stays owned by m_Cells.
CBCButton* CTechnologyComparisonDialog::FindCell(int player, const CString& technology) const {
    for (const SCell& cell : m_Cells)
        if (cell.player == player && cell.technology == technology) return cell.button.get();
    return nullptr;
}

// The world is asked for the present state instead of trusting the button's check, so the click
// turns round what the scenario really holds. Ids that match no cell go to the base class.
void CTechnologyComparisonDialog::OnButtonGroupClicked(UINT id) {
    CWorldDescServer* world = EditedWorld();
    for (SCell& cell : m_Cells) {
        if (cell.button->GetDlgCtrlID() != static_cast<int>(id)) continue;
        // A cell was hit but there is no world to change: the click is dropped and the mark stays
        // as it is.
        if (!world) return;
        if (world->HasPlayerTech(cell.player, cell.technology)) {
            world->RemovePlayerTech(cell.player, cell.technology);
            ShowCheck(*cell.button, false);
        } else {
            world->AddPlayerTech(cell.player, cell.technology);
            ShowCheck(*cell.button, true);
        }
        return;
    }
    CCustomDialog::OnButtonGroupClicked(id);
}

BOOL CTechnologyComparisonDialog::OnCommand(WPARAM wParam, LPARAM lParam) {
    // A high word of 0 is a button's click notification; other notifications from the same control
    // fall through to the base class.
    if (HIWORD(wParam) == 0 && LOWORD(wParam) == kTechTree) {
        CTechnologyDialog dialog(g_pCommonState ? g_pCommonState->GetUnitset() : nullptr, this);
        dialog.DoModal();
        return TRUE;
    }
    return CCustomDialog::OnCommand(wParam, lParam);
}
