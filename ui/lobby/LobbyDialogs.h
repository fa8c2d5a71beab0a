// The in-game dialogs with the ones of the lobby and play-by-email windows
// (the program installs this one).
#pragma once

#include "ui/setup/SetupDialogs.h"

class CLobbyInGameDialogs : public CSetupInGameDialogs {
public:
    void OpenPBEMSettings() override;
    void OpenBugReport() override;
    void OpenGameHostManagement() override;
};
