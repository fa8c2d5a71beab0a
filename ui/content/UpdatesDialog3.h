// CUpdatesDialog3: the modal, resizable dialog of the four content tabs
// (Share, Downloads, Updates, News), opened by the main menu on a chosen tab
// with a file thread to search for or a news page to load first. It relays a
// vote's new score and a changed local document to every row that shows it.
#pragma once

#include "toolkit/CustomDialog.h"
#include "toolkit/GeneralWindow.h"
#include "toolkit/TabOutline.h"
#include "ui/content/UpdatesWindowDownloads.h"
#include "ui/content/UpdatesWindowNews.h"
#include "ui/content/UpdatesWindowShare.h"
#include "ui/content/UpdatesWindowUpdates.h"

// Tabs
constexpr int kUpdatesTabNews = 0;
constexpr int kUpdatesTabUpdates = 1;
constexpr int kUpdatesTabDownloads = 2;
constexpr int kUpdatesTabShare = 3;

// Commands of the tab buttons
constexpr UINT kUpdatesNewsTab = 8044;
constexpr UINT kUpdatesUpdatesTab = 8045;
constexpr UINT kUpdatesDownloadsTab = 8194;
constexpr UINT kUpdatesShareTab = 8252;

class CUpdatesDialog3 : public CCustomDialog, public CContentTabsOwner, public CSMUDetailsWindowObserver {
public:
    explicit CUpdatesDialog3(CWnd* parent = nullptr);
    ~CUpdatesDialog3() override;

    void SetInitialTab(int tab) { m_nInitialTab = tab; }
    void SetSearchText(const CString& fileThread) { m_strSearchText = fileThread; }
    void SetNewsPage(const CString& page) { m_strNewsPage = page; }

    BOOL OnInitDialog() override;
    void SelectTab(int tab);
    void SetConnectionState(int state);
    void OnConnectionOk() override;
    void OnConnectionFailed() override;
    void OnScoreChanged(const CString& fileThread, int yourVote, float newScore, int newVotes,
                        float newPopularity) override;
    // A local document changed (a download or an upload): its rows, panes
    // and the Share tab's comparison are brought up to date.
    virtual void OnFileChanged(const CString& fileThread);

    int GetConnectionState() const { return m_nConnectionState; }
    int GetCurrentTab() const { return m_nCurrentTab; }
    CGeneralWindow& GetFrame() { return m_wndFrame; }
    CUpdatesWindow_News& GetNews() { return m_wndNews; }
    CUpdatesWindow_Updates& GetUpdates() { return m_wndUpdates; }
    CUpdatesWindow_Downloads& GetDownloads() { return m_wndDownloads; }
    CUpdatesWindow_Share& GetShare() { return m_wndShare; }

protected:
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void OnTimer(uintptr_t id) override;
    void OnSize(UINT type, int cx, int cy) override;

private:
    int m_nInitialTab = kUpdatesTabDownloads;
    CString m_strSearchText;
    CString m_strNewsPage = L"Main";
    int m_nCurrentTab = 0;
    int m_nConnectionState = 1;
    CGeneralWindow m_wndFrame;
    CTabOutline m_tabOutline;
    CBCButton m_btnShare, m_btnDownloads, m_btnUpdates, m_btnNews;
    CUpdatesWindow_News m_wndNews;
    CUpdatesWindow_Updates m_wndUpdates;
    CUpdatesWindow_Downloads m_wndDownloads;
    CUpdatesWindow_Share m_wndShare;
};

// Makes the main menu open this dialog.
void InstallUpdatesDialog();
void UninstallUpdatesDialog();
