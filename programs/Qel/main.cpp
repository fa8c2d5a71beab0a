// The game program: the global services made in their order, the application
// object's run, then everything freed in reverse.
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "ai/ServerAIGame.h"
#include "app/AppCommonStateUI.h"
#include "app/CommonState.h"
#include "app/CommonStateServices.h"
#include "app/GameMessageServices.h"
#include "app/Preferences.h"
#include "app/VrelApp.h"
#include "core/LanguageTable.h"
#include "platform/HostServices.h"
#include "platform/TextCodec.h"
#include "platform/gui/Hooks.h"
#include "platform/gui/WindowSystem.h"

int main(int argc, char** argv) {
    qel::gui::WindowOptions options;
    options.width = 1024;
    options.height = 768;
    options.title = L"Qel";
    if (!qel::gui::OpenMainWindow(options)) {
        std::fprintf(stderr, "Qel: cannot open the window: %s\n", qel::WideToUtf8(qel::gui::LastError()).c_str());
        return 1;
    }
    qel::gui::CGuiHostServices hostServices;
    qel::SetHostServices(&hostServices);
    {
        auto languageTable = std::make_unique<CLanguageTable>();
        auto preferences = std::make_unique<CPreferences>();
        auto app = std::make_unique<CVrelApp>();
        {
            // The game in progress, for the program's whole run: the computer
            // players' view of its server world, its boxes, the seams the
            // lower libraries ask it through and what messages act on.
            CServerAIGame aiGame;
            CAppCommonStateUI commonStateUI;
            CCommonState commonState(aiGame, commonStateUI);
            CCommonStateServices commonStateServices;
            commonStateServices.Install();
            auto messageServices = std::make_unique<CGameMessageServices>(commonState);
            g_pAppCommonStateUI = &commonStateUI;
            app->InitInstance(argc, argv);
            // The threads end and the game goes before the seams do.
            commonState.Clear();
            messageServices.reset();
            g_pAppCommonStateUI = nullptr;
            commonStateServices.Uninstall();
        }
        app.reset();
        preferences.reset();
        languageTable.reset();
    }
    qel::SetHostServices(nullptr);
    qel::gui::CloseMainWindow();
    return 0;
}
