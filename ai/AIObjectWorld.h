// What a computer player's AI objects read of the game: the server world,
// the shared regions and multi-regions with their nationwide pathways, the
// brain's cached reach maps, and the nation's buildable unit types. The
// program fills it when it makes a brain's members; tests fill it by hand.
#pragma once

#include <vector>

class CAICachedMaps;
class CAICommonData;
class CAIRegionManager;
class CMultiRegionManager;
class CUnitTemplate;
class CWorldDescServer;

struct CAIObjectWorld {
    int m_iPlayer = 0;  // the brain's player
    CWorldDescServer* m_pWorld = nullptr;
    CAIRegionManager* m_pRegions = nullptr;
    CMultiRegionManager* m_pMultiRegions = nullptr;
    // Nationwide pathways (threat, danger); may be null.
    CAICommonData* m_pCommonData = nullptr;
    CAICachedMaps* m_pCachedMaps = nullptr;
    // The unit types the nation can build this turn.
    std::vector<const CUnitTemplate*> m_BuildableTypes;
};
