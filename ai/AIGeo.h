// CAIGeo: a computer player's view of one land or water region of the map
// for one turn: what lies in it by owner, how near the player is, and the
// situation and plan the brain gives it.
#pragma once

#include <vector>

#include "ai/AIEvaluation.h"

class CGeo;

class CAIGeo {
public:
    // Map objects in the geo by how their owner stands to the computer player.
    enum EOwnerClass { kUnowned, kOwn, kTeammates, kAllies, kNeutral, kEnemies, kOwnerClasses };

    CAIGeo(int player, const CGeo* geo);

    // Geo kind: 0 unknown, 1 land, 2 water, 3 impassable, 4 road.
    int GetKind() const { return m_iKind; }
    int GetId() const { return m_iId; }
    int GetSize() const { return m_iSize; }
    int GetNeighbourCount() const { return m_iNeighbourCount; }

    // The five resource weights (city production, iron, oil, food, gold)
    // applied to the total tally.
    float GetAssetValue(const float weights[5]) const;
    float GetDistanceScore() const { return m_fDistanceScore; }
    // From the own, hostile and fifth distances.
    float ComputeDistanceScore() const;

    int Count(EOwnerClass c) const { return m_Counts[c]; }
    // The player's tally (0: unowned); an empty one outside the table.
    const CAIAssetTally& GetPlayerTally(int player) const;

    int m_iPlayer;
    int m_iSituation = 0;
    int m_iPlan = 0;
    int m_Counts[kOwnerClasses] = {};
    int m_iObjectCount = 0;
    CAIAssetTally m_Total;
    std::vector<CAIAssetTally> m_PlayerTallies;  // index: player, 0 unowned
    float m_fNearestOwnDistance = 1000000.0f;  // by cities and sites
    float m_fOwnPlainDistance = 1000000.0f;    // by every object, regions only
    float m_fHostileDistance = 1000000.0f;
    float m_fHostilePlainDistance = 1000000.0f;
    float m_fFifthDistance = 1000000.0f;
    float m_fSixthDistance = 1000000.0f;
    float m_fOwnPresence = 0.0f;
    float m_fOwnStrength = 0.0f;
    float m_fDistanceScore = 1.0f;
    float m_fScore = 0.0f;
    int m_iRank = 0;
    std::vector<int> m_MultiRegions;  // indexes handed in this turn

private:
    int m_iId = 0;
    int m_iKind = 0;
    int m_iSize = 0;
    int m_iNeighbourCount = 0;
};

// The brain's plan for one multi-region.
struct CMultiRegionPlan {
    int m_iIndex = 0;
    int m_iPlanKind = 0;
    float m_fForeignPresence = 0.0f;
    float m_fForeignStrength = 0.0f;
    float m_fOwnDistance = 1000000.0f;
    float m_fOwnSecondDistance = 1000000.0f;
};
