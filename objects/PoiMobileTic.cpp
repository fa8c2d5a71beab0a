// The mobile's per-tic simulation on the server: costs, order steps, fuel,
// the movement record and entrenchment.
#include "objects/PoiMobile.h"

void CPoiMobile::StartTurn() {
    m_bLaunchAllowed = true;
    m_bTurnCleared = false;
}

void CPoiMobile::UpdateTic(float time, float dt) {
    (void)time;
    (void)dt;
}

void CPoiMobile::PerformOrderStep(CUnitOrder& order, float time, float& dt, bool& finished) {
    (void)order;
    (void)time;
    dt = 0.0f;
    finished = true;
}

void CPoiMobile::RecordLocation(bool force, bool stop) { CPoiObject::RecordLocation(force, stop); }

void CPoiMobile::SetMovement(float time, float x, float y, float vx, float vy) {
    m_fMoveStartTime = time;
    m_ptMoveStart = {x, y};
    m_fVelocityX = vx;
    m_fVelocityY = vy;
}

void CPoiMobile::UpdatePositionFromMovement() {}
void CPoiMobile::RefuelAtBase() {
    if (HasMovementLimit() && IsLanded()) ResetDistanceFlown();
}
bool CPoiMobile::TryReturnToBase() { return false; }
void CPoiMobile::OrderReturnToBase() {}
bool CPoiMobile::CanReachReturnBase() const { return true; }
bool CPoiMobile::IsAtReturnLimit() const { return false; }
bool CPoiMobile::HasRangeForOrder() const { return false; }
bool CPoiMobile::AppendReturnToBaseOrder() { return false; }
void CPoiMobile::CheckPathAhead() {}
bool CPoiMobile::ComputeBallisticFlight() { return false; }
CPoiPD* CPoiMobile::GetMeetingPoint() const { return nullptr; }
bool CPoiMobile::NeedsOrders() const { return GetOrderCount() == 0; }
SMapPoint CPoiMobile::GetPositionAfterOrders() const { return GetMapPosition(); }
float CPoiMobile::GetPlannedDistance() const { return 0.0f; }
SMapPoint CPoiMobile::GetPointAtMovementLimit(float distance) const { (void)distance; return GetMapPosition(); }
void CPoiMobile::CollectOrderChain(std::vector<CUnitOrder*>& out) const { (void)out; }
bool CPoiMobile::IsOrderPointBefore(const CUnitOrder& a, const CUnitOrder& b) const { (void)a; (void)b; return false; }
void CPoiMobile::RevalidateOrders() {}
