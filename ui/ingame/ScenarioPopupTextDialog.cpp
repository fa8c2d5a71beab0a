/*
 * Shows one text in a fixed 500 by 380 window. m_strTitle and m_strText must be filled before the
 * dialog opens, because OnInitDialog wraps, measures and places the text just once.
 */
#include "ui/ingame/ScenarioPopupTextDialog.h"

#include "app/VrelApp.h"
#include "toolkit/GeneralSubWindow.h"

CScenarioPopupTextDialog::CScenarioPopupTextDialog(CWnd* parent) : CCustomDialog(134, parent) {}

CScenarioPopupTextDialog::~CScenarioPopupTextDialog() {
    if (m_lblText.m_hWnd) m_lblText.DestroyWindow();
    if (m_wndContainer.m_hWnd) m_wndContainer.DestroyWindow();
    if (m_hWnd) DestroyWindow();
}

BOOL CScenarioPopupTextDialog::OnInitDialog() {
    CCustomDialog::OnInitDialog();
    SetWindowText(m_strTitle);
    ShowMinimizeButton(false);
    ShowMaximizeButton(false);
    ShowCloseButton(true);
    m_bResizable = false;
    SetWindowPos(nullptr, 0, 0, 500, 380, SWP_NOMOVE | SWP_NOZORDER);
    CenterWindow();
    CRect client;
    GetClientRect(&client);
    m_wndContainer.Create(CRect(25, 45, client.Width() - 50, client.Height() - 100), this);
    m_wndContainer.CreateSubWindow();
    m_wndContainer.FitSubWindow();
    const CString text = WordWrapText(m_strText, kWrapWidth, g_DefaultFont);
    // The text is already broken at kWrapWidth, so the wider limit of 800 only measures the
    // wrapped lines.
    const int height = GetTextSize(text, 800, g_DefaultFont).cy;
    m_lblText.CreateStatic(text, WS_CHILD | WS_VISIBLE, CRect(10, 10, 440, height + 20), m_wndContainer.m_pContent);
    m_lblText.m_crBackground = RGB(255, 255, 255);
    // The label ends at height + 20, so this leaves 10 pixels free below it, as above it.
    m_wndContainer.m_pContent->SetContentSize(100, height + 30);
    AddCloseButton();
    return TRUE;
}
