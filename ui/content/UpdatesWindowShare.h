// CUpdatesWindow_Share: the Share tab. For a signed-in user it lists his own
// maps, scenarios and rules sets, the local copies joined with the files the
// web server lists for him, and offers Share, stop sharing and Re-Upload on
// each row. Sharing a file the server lacks uploads it first.
#pragma once

#include <memory>
#include <vector>

#include "core/ListSort.h"
#include "ui/content/UpdatesWindowDownloads.h"

class CUpdatesDialog3;

// Commands of the tab (the kind toggles and the sort button share the
// Downloads tab's numbers)
constexpr UINT kShareToggleMaps = 8818;
constexpr UINT kShareToggleScenarios = 8819;
constexpr UINT kShareToggleRules = 8820;
constexpr UINT kShareSort = 8823;
constexpr UINT kShareSignIn = 8817;
constexpr UINT kShareFirstRow = 10000;

// One file of the combined list: its header (owned) and what the list knows.
struct CShareEntry {
    std::unique_ptr<CHeaderInformationForFile> header;
    CContentMarks marks;
    bool local = false;
};

class CUpdatesWindow_Share : public CGeneralSubWindow2 {
public:
    CUpdatesWindow_Share();
    ~CUpdatesWindow_Share() override;

    void CreateControls();
    // The lists are fetched on the first activation while signed in.
    void Activate();
    // The account dialog; once signed in the tab makes its controls anew
    // and loads its lists. True when the user signed in.
    bool SignIn();
    void Layout();
    void FetchSharedFiles();
    void MergeLists();
    void RebuildRows();
    // Compares the server files with the local copies again after a local
    // document changed; rows of an older local version take the newer one.
    void RefreshLocalCopies();
    void OnPopupChosen(UINT notifyId, const CString& key);

    // The row actions; each true when the server took it.
    bool Share(size_t row);
    bool Unshare(size_t row);
    bool UploadFile(size_t row);

    // State read by the dialog and tests
    const std::vector<std::unique_ptr<CUpdatesWindow_FileItem>>& GetRows() const { return m_rows; }
    const std::vector<std::unique_ptr<CShareEntry>>& GetServerFiles() const { return m_serverFiles; }
    const CListSort<CShareEntry*>& GetCombinedList() const { return m_combined; }
    CSMUDetailsWindow& GetDetails() { return m_wndDetails; }
    CShareEntry* EntryOf(const CUpdatesWindow_FileItem& row) const;
    int GetRebuildCount() const { return m_nRebuilds; }
    bool IsLoaded() const { return m_bLoaded; }

    CString m_strSortKey = L"RecentlySaved";
    bool m_bMaps = true, m_bScenarios = true, m_bRules = true;
    CUpdatesDialog3* m_pDialog = nullptr;

protected:
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    void OnTimer(uintptr_t id) override;

private:
    void ShowToggle(CBCButton& toggle, bool on);
    void OnRowCommand(UINT id);
    bool SendShare(CShareEntry& entry, const CString& thread, bool share);
    void CompareWithLocal(CShareEntry& server);
    CShareEntry* FindLocalEntry(const CString& thread) const;

    CString m_strAccount;
    CBCStatic2 m_lblNotice, m_lblFiles, m_lblLine, m_lblDivider;
    CBCButton m_btnSignIn, m_btnMaps, m_btnScenarios, m_btnRules, m_btnSort;
    CGeneralSubWindow2 m_wndList;
    CSMUDetailsWindow m_wndDetails;
    std::vector<std::unique_ptr<CShareEntry>> m_localFiles;   // copies of the local documents
    std::vector<std::unique_ptr<CShareEntry>> m_serverFiles;  // as the server lists them
    CListSort<CShareEntry*> m_combined;                       // local files and server files without a copy
    std::vector<std::unique_ptr<CUpdatesWindow_FileItem>> m_rows;
    std::vector<std::unique_ptr<CUpdatesWindow_FileItem>> m_retiredRows;
    bool m_bLoaded = false;
    int m_nRowWidth = 0;
    uint32_t m_uRelayoutDeadline = 0;
    int m_nRebuilds = 0;
};

// The upload dialogs the Share tab runs, modal: true when the dialog ended
// and the named file came through (for a check: the file is on the server).
bool RunShareDependencyCheck(CWnd* parent, const CString& fileName);
bool RunShareUpload(CWnd* parent, const std::vector<CString>& fileNames);
