// Game setup's answers to the screens' requests (the program installs them).
#pragma once

#include "ui/ingame/StateSeams.h"
#include "ui/ingame/SubmitTurnWarningDialog.h"

class CSetupDialogs : public IGameSetupDialogs {
public:
    bool RunQuickStart(CWorldBuildDesc& settings) override;
    bool RunNewGame(CWorldBuildDesc& settings, bool pbem) override;
};

// The in-game dialogs with the ones game setup adds: Preferences, and the
// map settings panel the Game Settings dialog shows (installed while this
// lives).
class CSetupInGameDialogs : public CInGameDialogs {
public:
    CSetupInGameDialogs();
    ~CSetupInGameDialogs() override;
    CSetupInGameDialogs(const CSetupInGameDialogs&) = delete;
    CSetupInGameDialogs& operator=(const CSetupInGameDialogs&) = delete;
    void OpenPreferences() override;
};
