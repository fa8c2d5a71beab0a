// The per-user document folders: saved games, maps and scenarios, rules sets,
// play-by-email files and the download cache. Each getter ends in a backslash
// so a file name or a pattern ("*.game") can be appended directly, and makes
// the folder when it is missing.
#pragma once

#include "platform/String.h"

// Folders (under qel::GetUserDataFolder unless overridden)
CString GetSavedGamesFolder();        // "SavedGames\"
CString GetMapsAndScenariosFolder();  // "MapsAndScenarios\"
CString GetUnitsetsFolder();          // "Unitsets\"
CString GetPBEMFolder();              // "PBEM\"
CString GetCacheFolder();             // "Cache\"

// Overrides for tests and headless runs; an empty text restores the default.
void SetSavedGamesFolder(const CString& folder);
void SetMapsAndScenariosFolder(const CString& folder);
void SetUnitsetsFolder(const CString& folder);
void SetPBEMFolder(const CString& folder);
void SetCacheFolder(const CString& folder);

