// The game program: the global services made in their order, the application
// object's run, then everything freed in reverse.
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>

#include "ai/ServerAIGame.h"
#include "app/AppCommonStateUI.h"
#include "app/CommonState.h"
#include "app/CommonStateServices.h"
#include "app/GameMessageServices.h"
#include "app/PlayerWorldRecords.h"
#include "app/Preferences.h"
#include "app/ShellServices.h"
#include "app/VrelApp.h"
#include "app/VrelDlg.h"
#include "core/LanguageTable.h"
#include "editors/map/MapEditorToolsHooks.h"
#include "editors/map/MapEditorToolsSeam.h"
#include "net/MessageManager.h"
#include "net/MessageTarget.h"
#include "net/PBEMMessageManager.h"
#include "net/QelInternetServer.h"
#include "platform/Heap.h"
#include "platform/HostServices.h"
#include "platform/Paths.h"
#include "platform/Random.h"
#include "platform/TextCodec.h"
#include "platform/gui/Hooks.h"
#include "platform/gui/PresentHook.h"
#include "platform/gui/WindowSystem.h"
#include "editors/images/ImageEditorUnitSubWindow.h"
#include "mapview/GLMapWindow2.h"
#include "programs/Qel/TestControl.h"
#include "programs/Qel/WidgetReport.h"
#include "states/GameAppState.h"
#include "states/GameScreens.h"
#include "states/EditorSeams.h"
#include "states/InitialAppState.h"
#include "ui/lobby/InstantMessengerSeam.h"
#include "ui/ingame/ReportSeams.h"
#include "ui/content/ContentRequests.h"
#include "ui/content/GetUpdateOrViewChangesDialog.h"
#include "ui/content/UpdatesDialog3.h"
#include "ui/content/UploadPBEMGameDialog.h"
#include "ui/content/SMUFileViewer.h"
#include "server/GameEventsMail.h"
#include "world/ChatRecords.h"
#include "world/WorldDesc.h"
#include "ui/diplomacy/ChatGroupDialog.h"
#include "ui/diplomacy/CommunicationDialog.h"
#include "ui/diplomacy/DiplomacyDialogsInstall.h"
#include "ui/ingame/InGameDialogs.h"
#include "ui/ingame/LocalFileViewer.h"
#include "ui/ingame/ReportsWindow.h"
#include "ui/ingame/SubmitTurnWarningDialog.h"
#include "ui/rules/ReportTools.h"
#include "ui/rules/RulesBrowserServices.h"
#include "ui/lobby/InstantMessengerWindow.h"
#include "ui/lobby/LobbyDialogs.h"
#include "ui/lobby/LobbyPanels.h"
#include "ui/lobby/LobbyScreenDialogs.h"
#include "ui/setup/SetupDialogs.h"

namespace {

// The instant-message bar's Edit Groups and a logged line's mail open the
// diplomacy windows.
SInstantMessengerHooks MessengerHooksForGame() {
    SInstantMessengerHooks hooks;
    hooks.editChatGroups = [](CWnd* parent) {
        CChatGroupDialog dialog(parent);
        dialog.DoModal();
    };
    hooks.openMail = [](CWnd* parent, const CInstantMessageLine& line) {
        CCommunicationDialog dialog(CCommunicationDialog::enumInbox, parent);
        dialog.m_pMailToOpen = static_cast<CGameEvent_IMail*>(line.m_pData);
        dialog.DoModal();
    };
    return hooks;
}

// Start-up figures and desktop tests: with QEL_FIRST_FRAME_FD set to a
// descriptor the caller opened, the first presented frame that shows the main
// menu is reported there as one byte, and the program closes; with
// QEL_READY_FD the byte is sent the same way and the program runs on.
int DescriptorFromEnvironment(const char* name) {
    const char* text = std::getenv(name);
    if (!text) return -1;
    char* end = nullptr;
    const long fd = std::strtol(text, &end, 10);
    if (end == text || *end != '\0' || fd <= STDERR_FILENO || fd > 1024) return -1;
    return static_cast<int>(fd);
}

bool MenuShown() {
    return g_pMainDlg && g_pMainDlg->IsWindow() && g_pMainDlg->IsWindowVisible() && g_pInitialAppState &&
           g_pInitialAppState->GetPanel().IsWindowVisible();
}

bool GameScreenShown() {
    auto* game = dynamic_cast<CGameAppState*>(g_pGameAppState);
    CGLMapWindow2* map = game ? game->GetMapWindow() : nullptr;
    return map && map->m_hWnd && map->IsWindowVisible();
}

void SendByte(int fd, const char* what) {
    const char byte = 1;
    if (::write(fd, &byte, 1) != 1) std::perror(what);
    ::close(fd);
}

// One presented frame as QEL_FRAME_LOG_FD gets it: when (seconds on the
// steady clock, which every process of the machine shares), the game's turn
// and turn state, whether the last turn's replay runs, and whether the frame
// shows a held picture (the screen between two steps of a change).
struct SFrameLogRecord {
    double seconds;
    int32_t turn;
    int32_t turnState;
    int32_t replaying;
    int32_t held;
};

void LogFrame(int& fd) {
    SFrameLogRecord record{};
    record.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
    if (auto* game = dynamic_cast<CGameAppState*>(g_pGameAppState)) {
        const CWorldDesc* world = game->GetWorldDesc();
        record.turn = world ? world->GetCurrentTurn() : 0;
        record.turnState = game->m_nTurnState;
        record.replaying = world && world->m_bReplayMode ? 1 : 0;
    }
    record.held = qel::gui::IsPictureHeld() ? 1 : 0;
    // A reader that has gone ends the log.
    if (::write(fd, &record, sizeof record) != static_cast<ssize_t>(sizeof record)) {
        ::close(fd);
        fd = -1;
    }
}

// QEL_GAME_FRAME_FD: one byte once the first frame showing a game screen is
// presented. QEL_FRAME_LOG_FD: a record of every presented frame (benches
// that count frames while turns run). QEL_WIDGET_REPORT: the state file for
// scripts (WidgetReport.h).
void InstallPresentHook() {
    int menuFd = DescriptorFromEnvironment("QEL_FIRST_FRAME_FD");
    const bool closeAfterMenu = menuFd >= 0;
    if (!closeAfterMenu) menuFd = DescriptorFromEnvironment("QEL_READY_FD");
    int gameFd = DescriptorFromEnvironment("QEL_GAME_FRAME_FD");
    int logFd = DescriptorFromEnvironment("QEL_FRAME_LOG_FD");
    const std::string report = qel::widget_report::PathFromEnvironment();
    if (menuFd < 0 && gameFd < 0 && logFd < 0 && report.empty()) return;
    qel::gui::SetPresentHook([menuFd, closeAfterMenu, gameFd, logFd, report](unsigned) mutable {
        if (menuFd >= 0 && MenuShown()) {
            SendByte(std::exchange(menuFd, -1), "Qel: first frame");
            if (closeAfterMenu) g_pMainDlg->PostMessage(WM_CLOSE);
        }
        if (gameFd >= 0 && GameScreenShown()) SendByte(std::exchange(gameFd, -1), "Qel: game frame");
        if (logFd >= 0) LogFrame(logFd);
        if (!report.empty()) qel::widget_report::WriteIfChanged(report);
        return menuFd >= 0 || gameFd >= 0 || logFd >= 0 || !report.empty();
    });
}

}  // namespace

int main(int argc, char** argv) {
    qel::LimitHeapsAcrossThreads();  // before any thread starts
    // SDL would otherwise run on its off-screen driver, unseen, for ever.
    if (const CString missing = qel::gui::MissingDisplayReason(); !missing.IsEmpty()) {
        std::fprintf(stderr, "Qel needs a graphical display (X11): %s\n", qel::WideToUtf8(missing).c_str());
        return 1;
    }
    qel::gui::RouteQuitSignals();
    // The main window's own size: the splash shows in it until the main
    // window takes it over and places it as it was left.
    qel::gui::WindowOptions options;
    options.width = kMainMinWidth;
    options.height = kMainMinHeight;
    options.title = L"Qel";
    if (!qel::gui::OpenMainWindow(options)) {
        std::fprintf(stderr, "Qel: cannot open the window: %s\n", qel::WideToUtf8(qel::gui::LastError()).c_str());
        return 1;
    }
    qel::gui::SetWindowIconFromPng(qel::JoinPath(qel::GetDataFolder(), L"Icons/Icon128.png"));
    qel::gui::CGuiHostServices hostServices;
    qel::SetHostServices(&hostServices);
    InstallPresentHook();
    // QEL_SEED keeps Quick Start the same game every run (tests).
    SeedInterfaceRandom(std::getenv("QEL_SEED"));
    qel::test_control::StartFromEnvironment();  // QEL_TEST_CONTROL_FD: two-process tests
    {
        // The messaging singletons come first and go last: the network
        // object, the game and the windows post to them until the end.
        auto messages = std::make_unique<CMessageManager>();
        auto pbemMessages = std::make_unique<CPBEMMessageManager>();
        messages->SetPBEMClient(pbemMessages.get());
        messages->SetDefersServerWorldWaits(true);
        // The person's autosave writes the server world beside the screen's frames.
        CCommonState::SetSerializesAutosavesBeside(true);
        auto lobbyClient = std::make_unique<CQelInternetServer>();
        auto messageTargets = std::make_unique<CMessageTargetManager>();
        SetMessageTargetManager(messageTargets.get());
        auto languageTable = std::make_unique<CLanguageTable>();
        auto preferences = std::make_unique<CPreferences>();
        auto app = std::make_unique<CVrelApp>();
        app->m_pPBEMMessages = pbemMessages.get();
        app->m_pLobbyClient = lobbyClient.get();
        {
            // The game in progress, for the program's whole run: the computer
            // players' view of its server world, its boxes, the seams the
            // lower libraries ask it through and what messages act on.
            CServerAIGame aiGame;
            CAppCommonStateUI commonStateUI;
            CCommonState commonState(aiGame, commonStateUI);
            CCommonStateServices commonStateServices;
            commonStateServices.Install();
            CPlayerWorldRecords playerWorldRecords;  // a player's world keeps its summary and technologies
            playerWorldRecords.Install();
            auto messageServices = std::make_unique<CGameMessageServices>(commonState);
            g_pAppCommonStateUI = &commonStateUI;
            // The screens: the main menu, the game screen and the dialogs they open.
            CGameScreenUI screens;
            CLobbySetupDialogs setupDialogs;  // game setup with the lobby's dialogs
            InstallScreens(commonStateUI, screens);
            CLobbyInGameDialogs inGameDialogs;
            CGameMessageScreens messageScreens;
            CReportTools reportTools;
            messageServices->SetScreens(&messageScreens);
            SetGameSetupDialogs(&setupDialogs);
            SetInGameDialogs(&inGameDialogs);
            SetReportTools(&reportTools);
            SetReportsPanelMaker(&MakeReportsWindow);
            SetInstantMessengerBarMaker(&MakeInstantMessengerBar);
            SetInstantMessengerHooks(MessengerHooksForGame());
            InstallInGameDialogs();
            InstallLocalFileViewer();  // the load dialog lists the saved games
            InstallImageEditorUnitPanel();  // the image editor's unit-image panel
            InstallMapEditorTools(MakeMapEditorToolsHooks());  // the map editor's tools window and its dialogs
            InstallLobbyPanels();      // the multiplayer screen's chat and setup panels
            InstallSMUFileViewer();    // the content browser's list, with the details pane, replaces it
            SetContentLobbyClient(lobbyClient.get());  // votes go with the signed-in official account
            InstallUpdatesDialog();     // the content tabs, Share included
            InstallNewVersionPrompt();
            InstallPBEMGameCreation();  // the new-game dialog registers play-by-email games with it
            InstallDiplomacyDialogs();  // trade pickers, pact dialog, trade offer and new trade screens
            CRulesBrowserServices rulesBrowser;  // the game manual and the pages' services
            rulesBrowser.Install();
            SetShellWindow(&GetMainWindowShell());  // timers, screen size and Grab Screenshot's pixels
            app->InitInstance(argc, argv);
            SetShellWindow(nullptr);
            UninstallLobbyPanels();
            rulesBrowser.Uninstall();
            UninstallDiplomacyDialogs();
            UninstallInGameDialogs();
            SetImageEditorPanelMaker(nullptr);
            SetMapEditorToolsMaker(nullptr);
            SetReportsPanelMaker(nullptr);
            SetInstantMessengerBarMaker(nullptr);
            SetInstantMessengerHooks({});
            SetReportTools(nullptr);
            SetInGameDialogs(nullptr);
            SetGameSetupDialogs(nullptr);
            messageServices->SetScreens(nullptr);
            SetSMUViewerFactory({});
            UninstallPBEMGameCreation();
            UninstallNewVersionPrompt();
            UninstallUpdatesDialog();
            SetContentLobbyClient(nullptr);
            UninstallScreens(commonStateUI);
            // The threads end and the game goes before the seams do.
            commonState.Clear();
            playerWorldRecords.Uninstall();
            messageServices.reset();
            g_pAppCommonStateUI = nullptr;
            commonStateServices.Uninstall();
        }
        app.reset();
        preferences.reset();
        languageTable.reset();
        SetMessageTargetManager(nullptr);
        messageTargets.reset();
        lobbyClient.reset();
        messages->SetPBEMClient(nullptr);
        pbemMessages.reset();
        messages.reset();
    }
    qel::test_control::Stop();
    qel::SetHostServices(nullptr);
    qel::gui::CloseMainWindow();
    return 0;
}
