// The lobby library's panels of the multiplayer screen and its chat login,
// as the program installs them.
#pragma once

#include "ui/setup/SetupDialogs.h"

// The setup dialogs with the chat sign-in of both chats.
class CLobbySetupDialogs : public CSetupDialogs {
public:
    bool RunChatLogin(int mode, CString& userName, int& lanChoice) override;
};

// Fills the multiplayer screen with the chat, local-network and setup panels.
void InstallLobbyPanels();
void UninstallLobbyPanels();
