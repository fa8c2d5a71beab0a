/*
 * Gathers the values a saved game's header needs from the settings record, then hands them to the
 * header in one call. The settings hold a single title, which the map kind steers into one of two
 * fields, so at most one of them is filled.
 */
#include "world/GameHeaderSettings.h"

#include "world/WorldBuildDesc.h"

CString GetMapTitleIfMap(const CWorldBuildDesc& settings) {
    return settings.m_iMapKind == 1 ? settings.m_strMapTitle : CString();
}

CString GetMapTitleIfScenario(const CWorldBuildDesc& settings) {
    // Kind 2 fills this title and leaves the one from GetMapTitleIfMap empty; for a kind other
    // than 1 or 2 both are empty.
    return settings.m_iMapKind == 2 ? settings.m_strMapTitle : CString();
}

CGameHeaderSettings MakeGameHeaderSettings(const CWorldBuildDesc& settings) {
    CGameHeaderSettings values;
    values.m_iPlayers = settings.m_iPlayerCount;
    values.m_strMapTitleIfMap = GetMapTitleIfMap(settings);
    values.m_strMapTitleIfScenario = GetMapTitleIfScenario(settings);
    values.m_strUnitsetName = settings.GetUnitsetName();
    values.m_iHeight = settings.m_iCellsY;
    values.m_iWidth = settings.m_iCellsX;
    values.m_bWrapLeftRight = settings.m_bWrapX;
    values.m_bWrapTopBottom = settings.m_bWrapY;
    settings.GetPlayerNames(values.m_playerNames);
    values.m_bPBEM = settings.IsPBEMGame();
    return values;
}

void FillGameHeaderFromSettings(CHeaderInformationForGame& header, const CWorldBuildDesc& settings) {
    header.FillFromSettings(MakeGameHeaderSettings(settings));
}
