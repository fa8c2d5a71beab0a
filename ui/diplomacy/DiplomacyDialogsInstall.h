// Installs this library's dialogs behind the in-game windows' diplomacy seam
// (ui/ingame/DiplomacyDialogs.h): the item pickers, the pact dialog, the
// trade offer dialog, the new trade agreement screen, the mail writer, the
// mail and trade lists, the war question and the foreign relations dialog.
#pragma once

void InstallDiplomacyDialogs();
void UninstallDiplomacyDialogs();
