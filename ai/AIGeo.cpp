/*
 * Copies the region's identity from the world's geo once, at construction; the value and score
 * methods then read tallies and distances that must have been filled in beforehand.
 */
#include "ai/AIGeo.h"

#include "ai/AICurve.h"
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

// The three curve factors multiply: with all three distances at 200 the score is 1 * 1.2 * 1.4 =
// 1.68.
float CAIGeo::ComputeDistanceScore() const {
    return AICurve({{0, 1}, {200, 1}, {400, 0.8f}, {600, 0.5f}, {1200, 0.25f}, {3000, 0.05f}}, m_fNearestOwnDistance) *
           AICurve({{0, 1}, {200, 1.2f}, {1000, 1}}, m_fHostileDistance) *
           AICurve({{0, 1}, {200, 1.4f}, {1000, 1}}, m_fFifthDistance);
}
