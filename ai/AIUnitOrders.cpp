// Orders from pathway results: placeholder bodies until the order issuing lands.
#include "ai/AIUnitPathway.h"

bool CAIUnitPathwayResult::IssueUnitOrders() { return false; }

bool CAIUnitPathwayResultStep::GetPickupPoint(float& x, float& y) const {
    x = 0.0f;
    y = 0.0f;
    return false;
}
