// CContentTabsDialog: the modal dialog that holds the content tabs built so
// far (Downloads, Updates, News), opened by the main menu on a chosen tab,
// with a file thread for the Downloads tab to search for or a news page to
// load first.
#pragma once

#include "ui/content/UpdatesWindowDownloads.h"
#include "ui/content/UpdatesWindowNews.h"
#include "ui/content/UpdatesWindowUpdates.h"
#include "ui/toolkit/CustomDialog.h"

// Tabs
constexpr int kContentTabNews = 0;
constexpr int kContentTabUpdates = 1;
constexpr int kContentTabDownloads = 2;

class CContentTabsDialog : public CCustomDialog, public CContentTabsOwner {
public:
    explicit CContentTabsDialog(CWnd* parent = nullptr);
    ~CContentTabsDialog() override;

    void SetInitialTab(int tab) { m_nInitialTab = tab; }
    void SetSearchText(const CString& fileThread) { m_strSearchText = fileThread; }
    void SetNewsPage(const CString& page) { m_strNewsPage = page; }

    BOOL OnInitDialog() override;
    void ShowTab(int tab);
    void OnConnectionOk() override;
    void OnConnectionFailed() override;

    int GetConnectionState() const { return m_nConnectionState; }
    CUpdatesWindow_Downloads& GetDownloads() { return m_wndDownloads; }
    CUpdatesWindow_News& GetNews() { return m_wndNews; }
    CUpdatesWindow_Updates& GetUpdates() { return m_wndUpdates; }

protected:
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void OnTimer(uintptr_t id) override;
    void OnSize(UINT type, int cx, int cy) override;

private:
    int m_nInitialTab = kContentTabDownloads;
    CString m_strSearchText;
    CString m_strNewsPage = L"Main";
    int m_nConnectionState = 1;
    CBCButton m_btnDownloads, m_btnUpdates, m_btnNews;
    CUpdatesWindow_News m_wndNews;
    CUpdatesWindow_Updates m_wndUpdates;
    CUpdatesWindow_Downloads m_wndDownloads;
};

// Makes the main menu open this dialog.
void InstallContentTabs();
void UninstallContentTabs();
