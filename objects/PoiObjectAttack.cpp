// CPoiObject: the attack queries, answered from the attacker's attack records.
#include <algorithm>

#include "objects/PoiObject.h"
#include "rules/AttackVs.h"

namespace {
// These four kinds are answered from the attacker's installations record, whatever the target's
// combat type.
bool IsInstallation(int kind) {
    return kind == enumPoiCity || kind == enumPoiAirfield || kind == enumPoiFortification ||
           kind == enumPoiResourceSource;
}
}  // namespace

// A unit group yields null here, since its members may each match a different record; callers must
// go through the members themselves.
const CAttackVs* CPoiObject::GetAttackRecordFor(const CPoiObject& target, bool landed) const {
    if (IsInstallation(target.GetKind())) return GetAttackVsInstallations();
    if (target.GetKind() == enumPoiUnit) return GetAttackVsCombatType(target, landed);
    return nullptr;
}

float CPoiObject::GetAttackStrengthAgainst(CPoiObject& target, bool landed) {
    const int kind = target.GetKind();
    if (IsInstallation(kind)) {
        const CAttackVs* record = GetAttackVsInstallations();
        if (!record) return 0.0f;
        // A positive hit chance wins over the always-hits flag. With neither, the ability to
        // capture decides: a record with chance 0 against an airfield gives 1 if
        // CanCaptureAirfields holds, else 0.
        if (record->m_fToHit > 0.0f) return record->m_fToHit;
        if (record->m_bAlwaysHits) return 1.0f;
        const bool captures = kind == enumPoiResourceSource ? CanCaptureResources()
                              : kind == enumPoiAirfield     ? CanCaptureAirfields()
                                                            : CanCaptureCities();
        return captures ? 1.0f : 0.0f;
    }
    if (kind == enumPoiUnit) {
        const CAttackVs* record = GetAttackVsCombatType(target, landed);
        return record ? record->m_fToHit : 0.0f;
    }
    if (kind == enumPoiUnitGroup) {
        float best = 0.0f;
        // Members with chances 0.3 and 0.7 give 0.7; an empty group gives 0. The caller's landed
        // flag applies to each member alike.
        for (CPoiObject* member : target.GetCarried()) best = std::max(best, GetAttackStrengthAgainst(*member, landed));
        return best;
    }
    return 0.0f;
}

bool CPoiObject::CanReachTarget(CPoiObject& target, int mode) {
    const SMapPoint from = GetMapPosition();
    const SMapPoint to = target.GetMapPosition();
    if (target.GetKind() == enumPoiUnit) {
        // The landed state comes from the target itself here, not from the caller.
        const CAttackVs* record = GetAttackVsCombatType(target, target.IsLanded());
        return record && record->IsInRange(mode, from.x, from.y, to.x, to.y);
    }
    if (target.GetKind() == enumPoiUnitGroup) {
        const std::vector<CPoiObject*> members = target.GetCarried();
        return std::any_of(members.begin(), members.end(), [this](CPoiObject* m) { return CanReachTarget(*m, 0); });
    }
    if (mode == 2) {
        // GetCarried returns a separate vector, so RemoveCarried below can change the target's
        // list without upsetting this loop.
        for (CPoiObject* carried : target.GetCarried()) {
            if (carried->IsRemoved()) continue;
            // A stale entry whose object has left is dropped on the way.
            if (carried->GetContainerId() != target.GetId()) {
                target.RemoveCarried(*carried);
                continue;
            }
            // Passing the mode on makes a carried container try its own contents first too.
            if (CanReachTarget(*carried, mode)) return true;
        }
    }
    // Reached in mode 2 only when nothing carried was in reach; the target itself then counts as
    // an installation.
    const CAttackVs* record = GetAttackVsInstallations();
    return record && record->IsInRange(mode, from.x, from.y, to.x, to.y);
}
