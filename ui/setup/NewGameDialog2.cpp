/*
 * Runs the game setup dialog around one CMapSettingsWindow panel, which holds the edited values
 * until OK is pressed. OnInitDialog builds the frame, the panel inside it and the restore button,
 * and OnSize keeps them fitted to the dialog. OK passes through OnOK to Accept, which checks the
 * panel's players and only then writes the panel into m_pSettings. m_bPBEMGame selects the panel
 * mode, the player checks and whether the last-used settings are saved, so it has to be set before
 * the dialog opens. AcceptPBEMGame uploads the filled record and files the local trackers under
 * the name the server returns.
 */
#include "ui/setup/NewGameDialog2.h"

#include "core/ByteStream.h"
#include "core/LanguageTable.h"
#include "net/MessageTarget.h"
#include "net/PBEMGameState.h"
#include "platform/TextCodec.h"
#include "toolkit/GeneralWindow.h"
#include "toolkit/MessageDialogs.h"
#include "toolkit/TextEntryDialogs.h"
#include "ui/ingame/RulesBrowserSeam.h"
#include "ui/setup/SetupSeams.h"
#include "world/WorldBuildDesc.h"

namespace {

// A second OK while the first still shows one of its boxes does nothing.
bool g_bInOnOK = false;

void ShowError(int textId, const wchar_t* english) {
    CWarningDialog box(0, GetLanguageText(53, L"Error"), GetLanguageText(textId, english), false, nullptr);
    box.DoModal();
}

// Empty when there is no target manager or no own target; the name prompt in Accept then starts
// blank.
CString OwnName() {
    CMessageTargetManager* targets = GetMessageTargetManager();
    return targets && targets->GetOwnTarget() ? targets->GetOwnTarget()->GetName() : CString();
}

// Cuts after the last slash of either kind, so "Flags/Old\red.bmp" gives "red.bmp". A path without
// a slash comes back whole, and one ending in a slash gives an empty string.
CString FileNamePart(const CString& path) {
    const std::wstring s = path.Str();
    const size_t slash = s.find_last_of(L"\\/");
    return slash == std::wstring::npos ? path : CString(s.substr(slash + 1).c_str());
}

}  // namespace

CNewGameDialog2::CNewGameDialog2(CWnd* parent) : CCustomDialog(131, parent) {}

// Windows go from the inside out: the panel is a child of the frame, so it is destroyed first, and
// the dialog's own window goes last. The frame is the one heap object here and is owned by the
// dialog; it is still null if OnInitDialog never ran.
CNewGameDialog2::~CNewGameDialog2() {
    if (m_RestoreButton.m_hWnd) m_RestoreButton.DestroyWindow();
    if (m_MapSettingsWindow.m_hWnd) m_MapSettingsWindow.DestroyWindow();
    if (m_pFrameWindow && m_pFrameWindow->m_hWnd) m_pFrameWindow->DestroyWindow();
    delete m_pFrameWindow;
    if (m_hWnd) DestroyWindow();
}

BOOL CNewGameDialog2::OnInitDialog() {
    CCustomDialog::OnInitDialog();
    const CString title = GetLanguageText(1058, L"Game Setup");
    SetWindowText(title);
    ShowHelpButton(true);
    ShowMinimizeButton(false);
    ShowMaximizeButton(false);
    ShowCloseButton(true);
    m_bResizable = true;
    m_nMinWidth = 458;
    m_nMinHeight = 520;
    // The dialog takes its starting size before the client area is measured, because the children
    // below are placed from W and H. They have no windows yet, so OnSize passes over them if it is
    // called from here.
    SetWindowPos(nullptr, 0, 0, 458, 580, SWP_NOMOVE | SWP_NOZORDER);
    CenterWindow();
    CRect client;
    GetClientRect(&client);
    const int W = client.Width(), H = client.Height();

    m_pFrameWindow = new CGeneralWindow;
    m_pFrameWindow->Create(CRect(25, 45, W - 50, H - 100), this);
    m_MapSettingsWindow.Create(CRect(2, 2, W - 51, H - 101), m_pFrameWindow);
    // The mode is set before CreateControls so that the panel's controls are built with it in
    // place.
    m_MapSettingsWindow.m_nMode = m_bPBEMGame ? 8 : 0;
    m_MapSettingsWindow.CreateControls();

    m_RestoreButton.Create(GetLanguageText(2097, L"Restore Previous Settings"), WS_CHILD | WS_VISIBLE,
                           CRect(25, H - 45, 176, H - 17), this, kRestoreButton);
    m_bmpButton.LoadImageFile(L"Data\\Skins\\Default\\ButtonBlank150.bmp", kMagenta, FALSE);
    m_RestoreButton.AddImage(&m_bmpButton, 0, 0, kMagenta, FALSE);
    m_RestoreButton.m_nAlignment = 6;
    m_RestoreButton.m_crBackground = g_crButtonFace;
    AddOKCancelButtons();
    return TRUE;
}

// Can arrive before OnInitDialog has created the children, hence the handle checks. A client area
// of 400 by 500 gives a frame of 350 by 400 and a panel of 347 by 397, which leaves two pixels
// free at the left and top and one at the right and bottom.
void CNewGameDialog2::OnSize(UINT type, int cx, int cy) {
    if (m_pFrameWindow && m_pFrameWindow->m_hWnd)
        m_pFrameWindow->SetWindowPos(nullptr, 25, 45, cx - 50, cy - 100, SWP_NOZORDER | SWP_NOACTIVATE);
    if (m_MapSettingsWindow.m_hWnd) {
        m_MapSettingsWindow.SetWindowPos(nullptr, 2, 2, cx - 53, cy - 103, SWP_NOZORDER | SWP_NOACTIVATE);
        // Follows the move so that the controls are refreshed against the panel's new size.
        m_MapSettingsWindow.RefreshControls();
        if (m_RestoreButton.m_hWnd) {
            CRect r;
            // Only the width and height are used, so it does not matter that this rectangle is in
            // screen coordinates.
            m_RestoreButton.GetWindowRect(&r);
            m_RestoreButton.SetWindowPos(nullptr, 25, cy - 45, r.Width(), r.Height(), SWP_NOZORDER | SWP_NOACTIVATE);
        }
    }
    CCustomDialog::OnSize(type, cx, cy);
}

BOOL CNewGameDialog2::OnCommand(WPARAM wParam, LPARAM lParam) {
    switch (LOWORD(wParam)) {
        case kRestoreButton: OnRestorePreviousSettings(); return TRUE;
        case ID_HELP: OpenRulesBrowser(L"page:UI-NewGameInterface.html"); return TRUE;
        default: return CCustomDialog::OnCommand(wParam, lParam);
    }
}

void CNewGameDialog2::OnRestorePreviousSettings() {
    // A missing or damaged file leaves the panel as it is.
    CWorldBuildDesc settings;
    if (!settings.LoadFromFile(CWorldBuildDesc::GetLastGameSettingsPath())) return;
    m_MapSettingsWindow.SetSettings(settings);
}

// A PBEM game leaves the file alone, so the restore button, present in both kinds of dialog,
// brings back the last settings saved from a game that was not PBEM.
void CNewGameDialog2::SaveLastGameSettings() {
    if (m_bPBEMGame) return;
    CWorldBuildDesc settings;
    m_MapSettingsWindow.GetSettings(settings);
    settings.SaveToFile(CWorldBuildDesc::GetLastGameSettingsPath());
}

// The flag is cleared before EndDialog, and also when Accept refuses, so the person can correct
// the panel and press OK again.
void CNewGameDialog2::OnOK() {
    if (g_bInOnOK) return;
    g_bInOnOK = true;
    const bool ended = Accept();
    g_bInOnOK = false;
    if (ended) EndDialog(IDOK);
}

// Returning false keeps the dialog open. m_pSettings is untouched until the player checks have
// passed, but it stays filled in if the upload then fails.
bool CNewGameDialog2::Accept() {
    CMapSettingsWindow& panel = m_MapSettingsWindow;
    const int humans = panel.CountHumanPlayers();
    const int locals = panel.CountLocalPlayers();
    if (humans == 0) {
        CWarningDialog notice(
            0, GetLanguageText(99, L"Warning"),
            GetLanguageText(2195, L"You are about to start an AI-vs-AI game.\nYou will notice two checkboxes near the "
                                  L"unit-bar: 'Allow AI Processing' and 'Allow Turn Processing'.\nWhen the AI is "
                                  L"running, you cannot interact with the map.\nUncheck one of them to pause the game "
                                  L"and examine the map.\n\nPress the OK button below to continue."),
            true, nullptr);
        if (notice.DoModal() != IDOK) return false;
    }
    // Two human rows are refused here for an ordinary game, while a PBEM game may have several as
    // long as exactly one of them is local.
    if (!m_bPBEMGame && humans > 1) {
        ShowError(1060, L"Too many human players");
        return false;
    }
    if (m_bPBEMGame && locals != 1) {
        ShowError(2431, L"Must have one local player");
        return false;
    }
    if (panel.HasDuplicateFlags()) {
        ShowError(1023, L"Two players have the same flag");
        return false;
    }
    if (humans == 1) {
        CGenericDialog prompt(nullptr);
        prompt.m_strTitle = GetLanguageText(1061, L"Choose a Player Name");
        prompt.m_strPrompt = GetLanguageText(967, L"Player Name:");
        prompt.m_strText = OwnName();
        if (prompt.DoModal() != IDOK) return false;
        const CString name = prompt.m_strText;
        if (!name.IsEmpty()) {
            if (CMessageTargetManager* targets = GetMessageTargetManager()) targets->SetLocalName(name);
            panel.SetLocalPlayerName(name);
        }
        // Hidden rows count too: their names come back with the player count.
        bool duplicate = false;
        // Only computer rows are compared, since the human row has just been given this name and
        // would match itself.
        for (const auto& row : panel.m_Rows)
            duplicate = duplicate || (!row->IsHuman() && row->m_strName == name);
        if (name.IsEmpty()) {
            ShowError(352, L"Error: Username is blank.");
            return false;
        }
        if (duplicate) {
            ShowError(1062, L"There's a duplicate name in the player list.");
            return false;
        }
        // Read from the panel after SetLocalPlayerName, so the record is taken with the name just
        // entered.
        if (m_pSettings) panel.GetSettings(*m_pSettings);
        SaveLastGameSettings();
        return true;
    }
    if (m_pSettings) panel.GetSettings(*m_pSettings);
    if (!m_bPBEMGame) return true;
    return AcceptPBEMGame();
}

// Needs m_pSettings already filled by Accept. Once Run succeeds the game exists on the server, so
// a later false only means that nothing was set up locally.
bool CNewGameDialog2::AcceptPBEMGame() {
    std::unique_ptr<IPBEMGameUpload> upload = MakePBEMGameUpload();
    if (!upload || !m_pSettings) return false;
    if (!upload->Run(*m_pSettings)) return false;
    const CString gameName = upload->GetGameName();
    // The name becomes tracker file names; the game is on the server already,
    // so the person must hear why nothing follows.
    if (gameName.IsEmpty() || gameName.Find(L'.') >= 0 || gameName.Find(L'/') >= 0 || gameName.Find(L'\\') >= 0) {
        CWarningDialog box(0, GetLanguageText(53, L"Error"),
                           FormatString(L"The server returned an unusable game name \"%s\".  The game cannot be "
                                        L"tracked on this computer.",
                                        gameName.GetString()),
                           false, nullptr);
        box.DoModal();
        return false;
    }
    m_pSettings->m_strGameName = gameName;
    // Saves, trackers and the uploads of both sides are named after the game.
    m_pSettings->m_strAuxText = gameName;
    const int local = m_pSettings->GetLocalPlayerNumber();
    if (const CPlayer* player = m_pSettings->FindPlayer(local)) {
        CPBEMGameStateList trackers;
        // Two trackers are filed: a game named "Alpha" gets "Alpha-P00" with the host password and
        // no flag, and the local player gets one under m_strText1 with that player's own password
        // and flag file name.
        trackers.AddNewGame(gameName + L"-P00", upload->GetHostPassword(), CString(), std::string());
        trackers.AddNewGame(player->m_strText1, upload->GetPassword(local),
                            FileNamePart(player->GetFlagImagePath()), qel::WideToAnsi(player->m_strText2));
        trackers.SaveAll();
        trackers.DeleteAll();
    }
    return true;
}
