// The per-turn combat record of an object, read by the reports and the
// information lines: what it lost, whether it died or was captured, and the
// combat events of that turn (each held by reference).
#pragma once

#include <vector>

#include "objects/GameEvent.h"

class CPoiCombatRecord {
public:
    CPoiCombatRecord(int turnIndex, int objectId) : m_nTurnIndex(turnIndex), m_nObjectId(objectId) {}

    int32_t m_nTurnIndex;
    int32_t m_nObjectId;
    int32_t m_nHitPointsLost = 0;
    float m_fPopulationKilled = 0.0f;
    float m_fProductionDamage = 0.0f;
    bool m_bDied = false;
    bool m_bCaptured = false;
    std::vector<CString> m_DestroyedBuildings;
    std::vector<CGameEventRef> m_BeginCombatEvents;
    std::vector<CGameEventRef> m_CombatHitEvents;
    std::vector<CGameEventRef> m_DeathEvents;
};
