// CLocalFileViewer: the plain list of the user's own documents that the load
// and save dialog shows until the content browser installs its own: saved
// games (by the dialog's four kinds: single-player, server, play-by-email,
// ended), rules sets, or maps and scenarios, one row each; a click picks the
// document and tells the dialog.
#pragma once

#include <memory>
#include <vector>

#include "core/FileCatalog.h"
#include "toolkit/BCButton.h"
#include "toolkit/GeneralWindow.h"
#include "toolkit/SMUViewerWindow.h"

class CLocalFileViewer : public CSMUViewerWindow {
public:
    static constexpr UINT kFirstRow = 10000;
    static constexpr int kRowHeight = 22;

    ~CLocalFileViewer() override;
    BOOL CreateViewer(int x, int y, int width, int height, CWnd* parent) override;
    void FillList() override;

    const CHeaderList& GetListed() const { return m_Listed; }
    const std::vector<std::unique_ptr<CBCButton>>& GetRows() const { return m_Rows; }

protected:
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

private:
    void CollectSavedGames();
    void CollectRulesSets();
    void CollectMapsAndScenarios();
    void RebuildRows();

    CGeneralWindow m_wndList;
    CHeaderList m_Listed;
    std::vector<std::unique_ptr<CBCButton>> m_Rows;
    int m_nWidth = 0;
};

// Which of the dialog's four saved-game kinds a file belongs to: 0 single
// player, 1 a server save, 2 play-by-email, 3 an ended game; -1 for a client
// save (never listed by its kind).
int ClassifySavedGame(const CString& title, bool playByEmail, bool ended);

// Makes the load and save dialog use this viewer.
void InstallLocalFileViewer();
