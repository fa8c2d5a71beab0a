// CAboutDlg: the about box, two pages in one framed area switched by tab
// buttons: "About" (pictures, version, the game's website) and "Credits".
#pragma once

#include "toolkit/BCButtonURL.h"
#include "toolkit/CustomDialog.h"
#include "toolkit/GeneralSubWindow.h"
#include "toolkit/GeneralWindow.h"
#include "toolkit/MaskedBitmap.h"
#include "toolkit/TabOutline.h"

constexpr UINT IDC_ABOUT_TAB = 8659;
constexpr UINT IDC_CREDITS_TAB = 8660;
// The main window's system command that opens the box (16 to 31 do).
constexpr UINT IDM_ABOUTBOX = 16;

class CAboutDlg : public CCustomDialog {
public:
    explicit CAboutDlg(CWnd* parent = nullptr);
    ~CAboutDlg() override;

    BOOL OnInitDialog() override;
    void OnAboutTab();
    void OnCreditsTab();

    CGeneralWindow m_wndArea;
    CGeneralSubWindow m_wndAboutPage;
    CGeneralSubWindow m_wndCreditsPage;
    CTabOutline m_tabOutline;
    CBCStatic2 m_btnTabAbout;
    CBCStatic2 m_btnTabCredits;
    CMaskedBitmap m_bmpTop;
    CMaskedBitmap m_bmpSplash;
    CBCStatic2 m_lblPicture;
    CBCButtonURL m_btnWebsite;
    CBCStatic2 m_lblVersion;
    CBCButtonURL m_btnMaker;
    CMaskedBitmap m_bmpNotice;
    CBCStatic2 m_lblDeveloper;
    CBCButtonURL m_btnPublisher;
    CBCStatic2 m_lblPhotographs;
    CBCStatic2 m_lblTesters;
    CBCStatic2 m_lblTester[5];
    CBCStatic2 m_lblThanks;
    CBCStatic2 m_lblThanksLine[2];
    int m_nSplashPicture = -1;  // which of the splash pictures is shown

protected:
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
};
