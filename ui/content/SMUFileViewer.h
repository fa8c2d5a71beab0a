// CSMUFileViewer: the list of the user's own documents inside the load and
// save dialog: maps and scenarios, rules sets or saved games as rows under
// column headings, sorted by save time or name, maps and scenarios filtered
// by players, with the details pane following the mouse. A click picks the
// row's document and tells the dialog.
#pragma once

#include <memory>
#include <vector>

#include "core/FileCatalog.h"
#include "toolkit/BCButton.h"
#include "toolkit/BCStatic2.h"
#include "toolkit/SMUViewerWindow.h"
#include "ui/content/SMUDetailsWindow.h"

// Commands and popups of the viewer
constexpr UINT kViewerSortButton = 8254;
constexpr UINT kViewerPlayersButton = 8012;
constexpr UINT kViewerFirstRow = 10000;
// Sort orders
constexpr int kViewerSortBySaved = 10;
constexpr int kViewerSortByName = 11;

class CSMUFileViewer : public CSMUViewerWindow {
public:
    CSMUFileViewer();
    ~CSMUFileViewer() override;

    BOOL CreateViewer(int x, int y, int width, int height, CWnd* parent) override;
    void FillList() override;
    // The rows again from the listed headers, in the sort order.
    void RebuildRows();
    // A chosen order or players filter, applied as the popups apply it.
    void ApplySortOrder(int order, const CString& caption);
    void ApplyPlayersFilter(int players, const CString& caption);

    // State the dialog and tests read
    const CHeaderList& GetListed() const { return m_listed; }
    // Rows in list order, each with its header.
    struct SRow {
        std::unique_ptr<CBCButton> button;
        CHeaderInformationForFile* header = nullptr;
    };
    const std::vector<SRow>& GetRows() const { return m_rows; }
    CSMUDetailsWindow& GetDetails() { return m_wndDetails; }
    CGeneralSubWindow2& GetListArea() { return m_wndList; }
    int GetSortOrder() const { return m_nSortOrder; }
    int GetPlayersFilter() const { return m_nPlayersFilter; }
    CBCButton* GetHoveredRow() const { return m_pHovered; }

    bool m_bKindPrefix = true;  // display texts begin with the kind

protected:
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    void OnTimer(uintptr_t id) override;

private:
    void CollectMapsAndScenarios();
    void CollectRulesSets();
    void CollectSavedGames();
    void AddRow(CHeaderInformationForFile* header, int y, UINT id);
    void SetSelection(CBCButton* selected, CBCButton* hovered);
    void OnRowClicked(UINT id);
    void ShowSortPopup();
    void ShowPlayersPopup();
    void ShowDetailsOf(CHeaderInformationForFile* header);

    CBCStatic2 m_btnSort, m_btnPlayers, m_lblSeparator;
    CBCStatic2 m_aHeadings[5];
    CBCStatic2 m_lblNoResults;
    CGeneralSubWindow2 m_wndList;
    CSMUDetailsWindow m_wndDetails;
    CHeaderList m_listed;
    std::vector<SRow> m_rows;
    std::vector<std::unique_ptr<CBCButton>> m_retiredRows;  // rows that may still be handling their click
    CBCButton* m_pSelected = nullptr;
    CBCButton* m_pHovered = nullptr;
    int m_nSortOrder = 0;
    int m_nPlayersFilter = 0;
    int m_aColumnLeft[3] = {}, m_aColumnWidth[3] = {};
    int m_nWidth = 0, m_nHeight = 0;
};

// A saved game's kind by its title: 0 single-player, 1 a server save
// ("...-Server-Pnn", 12 characters at least), -1 a client save.
int ClassifySavedGameTitle(const CString& title);

// Makes the load and save dialog use this viewer.
void InstallSMUFileViewer();
