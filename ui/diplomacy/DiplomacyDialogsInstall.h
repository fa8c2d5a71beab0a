// Installs this library's dialogs behind the in-game windows' diplomacy seam
// (ui/ingame/DiplomacyDialogs.h): the item pickers, the pact dialog, the
// trade offer dialog and the new trade agreement screen.
#pragma once

void InstallDiplomacyDialogs();
void UninstallDiplomacyDialogs();
