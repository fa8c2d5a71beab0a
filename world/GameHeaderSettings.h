// What a saved game's header takes from the game settings record.
#pragma once

#include "core/HeaderInformationForGame.h"
#include "platform/String.h"

class CWorldBuildDesc;

// The settings' map title when the game started from a map file (map kind 1),
// else empty.
CString GetMapTitleIfMap(const CWorldBuildDesc& settings);
// The settings' map title when the game started from a scenario (map kind 2),
// else empty.
CString GetMapTitleIfScenario(const CWorldBuildDesc& settings);
// Players, map and scenario titles, rules set, size in cells, wrap, player
// names and the play-by-email flag of the settings.
CGameHeaderSettings MakeGameHeaderSettings(const CWorldBuildDesc& settings);
// FillFromSettings with the record's values.
void FillGameHeaderFromSettings(CHeaderInformationForGame& header, const CWorldBuildDesc& settings);
