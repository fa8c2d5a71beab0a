// The lobby library's panels of the multiplayer screen and its chat login,
// as the program installs them.
#pragma once

#include "ui/setup/SetupDialogs.h"

// Fills the multiplayer screen with the chat, local-network and setup panels.
void InstallLobbyPanels();
void UninstallLobbyPanels();
