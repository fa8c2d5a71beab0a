/*
 * Shows a small modeless window at a given point for a city; once Open succeeds, the window owns
 * the object and deletes it when destroyed.
 */
#include "ui/ingame/CityPopup.h"

#include "app/VrelDlg.h"
#include "toolkit/GeneralSubWindow.h"

CCityPopup::CCityPopup(CCity* city, int x, int y, CWnd* parent)
    : CCustomDialog(134, parent), m_pCity(city), m_nX(x), m_nY(y) {}

// Ownership is dropped first, otherwise destroying the window here would reach PostNcDestroy and
// delete the object a second time.
CCityPopup::~CCityPopup() {
    m_bOwnedByWindow = false;
    if (m_wndPanel.m_hWnd) m_wndPanel.DestroyWindow();
    if (m_hWnd) DestroyWindow();
}

BOOL CCityPopup::OnInitDialog() {
    CCustomDialog::OnInitDialog();
    m_bResizable = false;
    SetWindowPos(nullptr, m_nX, m_nY, 100, 200, SWP_NOZORDER);
    m_wndPanel.Create(CRect(1, 3, 97, 194), this);
    m_wndPanel.CreateSubWindow();
    m_wndPanel.m_pContent->SetContentSize(50, 50);
    return TRUE;
}

CCityPopup* CCityPopup::Open(CCity* city, int x, int y) {
    auto* popup = new CCityPopup(city, x, y);
    if (!popup->CreateModeless(g_pMainDlg)) {
        delete popup;
        return nullptr;
    }
    // Set only after creation succeeded, so the failure path above remains the single delete.
    popup->m_bOwnedByWindow = true;
    popup->ShowWindow(SW_SHOW);
    return popup;
}

void CCityPopup::PostNcDestroy() {
    if (m_bOwnedByWindow) delete this;
}
