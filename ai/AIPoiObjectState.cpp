/*
 * Places an AI object on the map's regions and tells planners how it will stand once its queued
 * tasks are done, so that new tasks can be planned from the last one's state.
 */
#include "ai/AIPoiObjectState.h"

#include "ai/AIBrain.h"
#include "ai/AIObject.h"
#include "ai/AIRegions.h"
#include "ai/MultiRegion.h"

void CAIPoiObjectState::SetPosition(float x, float y) {
    m_fX = x;
    m_fY = y;
    // Cleared before the early returns, so that a missing brain or manager leaves no region of the
    // old position behind.
    m_pMultiRegion = nullptr;
    m_pRegion = nullptr;
    m_pRegionAtPosition = nullptr;
    if (!m_pBrain) return;
    const CAIObjectWorld& world = m_pBrain->Members().m_World;
    if (world.m_pMultiRegions) m_pMultiRegion = world.m_pMultiRegions->GetMultiRegionAt(x, y);
    if (!world.m_pRegions) return;
    m_pRegionAtPosition = world.m_pRegions->GetAIRegionAt(x, y);
    m_pRegion = m_pRegionAtPosition;
    if (m_bLandObject && m_pRegionAtPosition && m_pRegionAtPosition->m_iClass == CPathfinderPoint::kClassWater)
        m_pRegion = world.m_pRegions->GetPointForGroundUnitAt(true, x, y);
}

int CAIPoiObjectState::GetGeoId() const { return m_pMultiRegion ? m_pMultiRegion->GetGeoId() : 0; }

CAIObjectActivities::~CAIObjectActivities() {
    // Actions go before tasks; the implicit member destruction would take m_Tasks first.
    m_Actions.clear();
    m_Tasks.clear();
}

const CAIPoiObjectState& CAIObjectActivities::GetProjectedState() const {
    if (!m_Tasks.empty()) return m_Tasks.back()->m_State;
    return m_pOwner->m_State;
}

float CAIObjectActivities::GetQueuedTasksDistance() const {
    float sum = 0.0f;
    for (const auto& task : m_Tasks) sum += task->GetTravelDistance();
    return sum;
}
