/*
 * Starts the messenger process and runs its one window until it closes: settings and language
 * first, then the desktop, then the dialog. If no desktop can be opened, it reports to stderr and
 * returns 1.
 */
#include "messenger/QelMessengerApp.h"

#include <cstdio>

#include "core/DocumentFolders.h"
#include "core/LanguageTable.h"
#include "messenger/QelMessengerDlg.h"
#include "net/PBEMGameHost.h"
#include "net/PBEMMessageManager.h"
#include "platform/Paths.h"
#include "platform/ProfileIni.h"
#include "platform/TextCodec.h"
#include "platform/gui/TopLevelWindows.h"
#include "platform/gui/WindowSystem.h"

CPBEMMessageManager& GetMessengerPBEMClient() {
    // Built on the first call and kept until the process ends, so the dialog's reference to it
    // stays valid.
    static CPBEMMessageManager client;
    return client;
}

int CQelMessengerApp::Run() {
    // The game's folders: saved games, trackers and event files are its own.
    const CString userFolder = qel::GetUserDataFolder();
    qel::SetProfileIniPath(qel::JoinPath(userFolder, L"Profile.ini"));
    LoadWebServerSettings();
    static CLanguageTable table;
    table.SetLanguage(9);
    table.LoadForLanguage(qel::GetProgramFolder());
    if (!qel::gui::OpenDesktop()) {
        std::fprintf(stderr, "QelMessenger: cannot open a window: %s\n", qel::WideToUtf8(qel::gui::LastError()).c_str());
        return 1;
    }
    {
        // The inner block destroys the dialog before the main window is closed below.
        CQelMessengerDlg dialog(GetMessengerPBEMClient());
        dialog.DoModal();
    }
    qel::gui::CloseMainWindow();
    return 0;
}
