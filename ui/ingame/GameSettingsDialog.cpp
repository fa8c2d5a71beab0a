/*
 * Shows the running game's settings in a modal frame whose content comes from an installed maker
 * function. The caller hands over the settings before the dialog runs, because they are read once,
 * while it initialises. The maker is looked up at that moment too, so installing one later does
 * not change an open dialog.
 */
#include "ui/ingame/GameSettingsDialog.h"

#include "core/LanguageTable.h"
#include "ui/ingame/RulesBrowserSeam.h"

namespace {
MapSettingsPanelMaker g_MapSettingsPanelMaker;
}  // namespace

void SetMapSettingsPanelMaker(MapSettingsPanelMaker maker) { g_MapSettingsPanelMaker = std::move(maker); }

CGameSettingsDialog::CGameSettingsDialog(CWnd* parent) : CCustomDialog(134, parent) {}

CGameSettingsDialog::~CGameSettingsDialog() {
    // Goes from the inside out: the panel was made as a child of the container, and the container
    // as a child of the dialog.
    m_pPanel.reset();
    if (m_wndContainer.m_hWnd) m_wndContainer.DestroyWindow();
    if (m_hWnd) DestroyWindow();
}

BOOL CGameSettingsDialog::OnInitDialog() {
    CCustomDialog::OnInitDialog();
    const CString title = GetLanguageText(566, L"Game Settings");
    SetWindowText(title);
    m_bmpIcon.LoadImageFile(L"Data\\Skins\\Default\\DialogIconGameSettings.bmp", kMagenta, FALSE);
    m_pIcon = &m_bmpIcon;
    ShowHelpButton(true);
    ShowCloseButton(true);
    ShowMinimizeButton(false);
    ShowMaximizeButton(false);
    m_bResizable = false;
    SetWindowPos(nullptr, 0, 0, 458, 520, SWP_NOMOVE | SWP_NOZORDER);
    CenterWindow();
    CRect client;
    GetClientRect(&client);
    const int W = client.Width(), H = client.Height();
    m_wndContainer.Create(CRect(25, 45, W - 50, H - 100), this);
    if (g_MapSettingsPanelMaker) m_pPanel = g_MapSettingsPanelMaker(&m_wndContainer, CRect(2, 2, W - 52, H - 102));
    if (m_pPanel) {
        // Mode and settings are handed over before CreateControls, so both are known when the
        // controls are made.
        m_pPanel->SetMode(kRunningGameMode);
        if (m_pSettings) m_pPanel->SetSettings(*m_pSettings);
        m_pPanel->CreateControls();
    }
    AddCloseButton();
    return TRUE;
}

BOOL CGameSettingsDialog::OnCommand(WPARAM wParam, LPARAM lParam) {
    if (LOWORD(wParam) == ID_HELP) {
        OpenRulesBrowser(L"page:UI-NewGameInterface.html");
        return TRUE;
    }
    return CCustomDialog::OnCommand(wParam, lParam);
}
