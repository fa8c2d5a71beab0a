#include "ai/AIGeo.h"

#include "world/Geo.h"

CAIGeo::CAIGeo(int player, const CGeo* geo) : m_iPlayer(player) {
    if (!geo) return;
    m_iId = geo->m_iId;
    m_iKind = geo->GetType();
    m_iSize = geo->m_iCellCount;
    m_iNeighbourCount = geo->m_Neighbours.GetCount();
}

float CAIGeo::GetAssetValue(const float weights[5]) const {
    return weights[0] * m_Total.m_fCityProduction + weights[1] * m_Total.m_fIron + weights[2] * m_Total.m_fOil +
           weights[3] * m_Total.m_fFood + weights[4] * m_Total.m_fGold;
}

const CAIAssetTally& CAIGeo::GetPlayerTally(int player) const {
    static const CAIAssetTally kEmpty;
    return player >= 0 && static_cast<size_t>(player) < m_PlayerTallies.size() ? m_PlayerTallies[player] : kEmpty;
}
