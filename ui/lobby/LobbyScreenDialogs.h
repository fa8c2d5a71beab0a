// The screens' dialogs that the lobby library answers: joining a
// play-by-email game and the bug report from the main menu, Find Games from
// the multiplayer screen (the program installs this in place of game setup's).
#pragma once

#include "ui/setup/SetupDialogs.h"

class CLobbySetupDialogs : public CSetupDialogs {
public:
    bool RunChatLogin(int mode, CString& userName, int& lanChoice) override;
    bool RunJoinPBEMGame(CString& joinedKey) override;
    void RunBugReport() override;
    void RunFindGames() override;
};
