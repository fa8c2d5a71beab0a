// CUpdatesWindow_Downloads: the Downloads tab. It searches the web server's
// shared maps, scenarios and rules sets (type toggles, sort, players filter),
// lists the results as rows that compare each file with the local copies,
// shows a clicked row's file in the details pane, and fetches a file (its
// Download or Update action) into the user's folder of its kind.
// CUpdatesWindow_FileItem is one row of such a list.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "toolkit/BCButton.h"
#include "toolkit/BCStatic2.h"
#include "toolkit/GeneralSubWindow.h"
#include "ui/content/ContentLook.h"
#include "ui/content/SMUDetailsWindow.h"

class CHeaderInformationForFile;

// Told by the tabs whether the web server answered.
class CContentTabsOwner {
public:
    virtual ~CContentTabsOwner() = default;
    virtual void OnConnectionOk() {}
    virtual void OnConnectionFailed() {}
};

// A listed file: its header and what the list knows of it.
struct CContentListing {
    std::unique_ptr<CHeaderInformationForFile> header;
    CContentMarks marks;
};

class CUpdatesWindow_FileItem {
public:
    static constexpr int kHeight = 67;
    enum Action { kDownload, kUpdate, kShare, kShared, kReUpload, kActionCount };

    ~CUpdatesWindow_FileItem();
    // Creates the row's button at y in the parent; returns the row height.
    int Create(int y, int width, CWnd* parent, UINT id);
    // Rebuilds the row's pictures and texts (width <= 0 keeps the old width).
    void Layout(int width);
    // The action under a point of the row, or -1.
    int ActionAt(CPoint point) const;

    std::unique_ptr<CBCButton> m_pButton;
    CHeaderInformationForFile* m_pHeader = nullptr;  // not owned
    CContentMarks* m_pMarks = nullptr;               // not owned
    int m_nWidth = 0;
    bool m_bListing = false;  // one of the user's shared files (the Share tab)
    bool m_bCompare = false;  // compared with the local copies
    CRect m_aActionAreas[kActionCount];
    bool m_bAlreadyDownloaded = false;  // shows the note, offers nothing
};

// Commands of the tab
constexpr UINT kDownloadsToggleMaps = 8818;
constexpr UINT kDownloadsToggleScenarios = 8819;
constexpr UINT kDownloadsToggleRules = 8820;
constexpr UINT kDownloadsSearch = 8821;
constexpr UINT kDownloadsSort = 8823;
constexpr UINT kDownloadsFilter = 8255;
constexpr UINT kDownloadsFirstRow = 10000;

class CUpdatesWindow_Downloads : public CGeneralSubWindow2 {
public:
    CUpdatesWindow_Downloads();
    ~CUpdatesWindow_Downloads() override;

    // After the window exists: the controls, their layout and timer 10.
    void CreateControls();
    // The tab is shown: the local catalogue is built once.
    void Activate();
    void SetSearchText(const CString& fileThread) { m_strSearchText = fileThread; }
    void Layout();
    void Search();
    void ToggleMaps();
    void ToggleScenarios();
    void ToggleRules();
    // A sort or filter popup's choice by its key.
    void OnPopupChosen(UINT notifyId, const CString& key);
    // Fetches the row's file (its Download or Update action).
    void DownloadRow(size_t index);

    // State read by the dialog and tests
    const std::vector<CContentListing>& GetListings() const { return m_listings; }
    const std::vector<std::unique_ptr<CUpdatesWindow_FileItem>>& GetRows() const { return m_rows; }
    CSMUDetailsWindow& GetDetails() { return m_wndDetails; }
    CString GetCaptionText() const;
    bool IsConnectionTextShown() const;
    const CString& GetLastDownloadError() const { return m_strDownloadError; }
    CString m_strSortKey = L"MostPopular";
    int m_nMinPlayers = 0, m_nMaxPlayers = 0;
    bool m_bMaps = true, m_bScenarios = true, m_bRules = true;

    CContentTabsOwner* m_pOwner = nullptr;

protected:
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    void OnTimer(uintptr_t id) override;

private:
    void ShowToggle(CBCButton& toggle, bool on);
    void ShowPopup(UINT id, CBCButton& button);
    void ClearResults();
    void OnRowCommand(UINT id);

    CBCStatic2 m_lblShow, m_lblCaption, m_lblLineTop, m_lblLineBottom, m_lblDivider;
    CBCButton m_btnMaps, m_btnScenarios, m_btnRules, m_btnSort, m_btnFilter, m_btnRefresh;
    CBCButton m_btnPrevious, m_btnNext;
    CBCStatic2 m_lblLoading, m_lblNoConnection;
    CGeneralSubWindow2 m_wndResults;
    CSMUDetailsWindow m_wndDetails;
    std::vector<CContentListing> m_listings;
    std::vector<std::unique_ptr<CUpdatesWindow_FileItem>> m_rows;
    std::vector<std::unique_ptr<CUpdatesWindow_FileItem>> m_retiredRows;
    CString m_strSearchText;
    CString m_strDownloadError;
    int m_nRowWidth = 0;
    uint32_t m_uRelayoutDeadline = 0;
    bool m_bSearching = false;
};

// The sort and filter choices: key, item text, button text, players range.
struct CDownloadsChoice {
    const wchar_t* key;
    int itemId;
    const wchar_t* item;
    int buttonId;
    const wchar_t* button;
    int minPlayers, maxPlayers;
};
extern const CDownloadsChoice kDownloadsSortChoices[3];
extern const CDownloadsChoice kDownloadsFilterChoices[6];
