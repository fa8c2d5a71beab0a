// CPoiObject: recording and applying game events, death, capture, container
// changes, the owner's requests before a turn, combat partners and records.
#include <algorithm>
#include <cstdint>

#include "objects/CombatResolver.h"
#include "objects/GameEventRegistry.h"
#include "objects/ObjectServices.h"
#include "objects/PoiObject.h"
#include "world/WorldDesc.h"

namespace {

// Turns what happens to an object into game events, hands them to its observers and applies them
// to its state. Most actions ask the event maker for an event, pass it to AddEvent, which records
// it, and then to ApplyGameEvent, which changes the object; without a maker, death, ownership and
// containment are changed directly. Combat partners are gathered during a tic by
// AddCombatPartnerThisTic, UpdateCombatPartners compares them with the last tic's to begin or end
// combats, and RotateCombatLists makes room for the next tic. So the update must come after the
// partners are in and before the next rotation.
float NowOf(const CWorldDesc* world) { return world ? world->GetCurrentTime() : 0.0f; }

int CombatTurnOf(float time) {
    // The small addition puts a time just short of a turn into that turn: 2.9998 becomes 3.0003
    // and gives 3, while 2.9 gives 2.
    const float t = time + 0.0005f;
    // Written as a negated range so that NaN fails it too; converting NaN or a value beyond int
    // would be undefined.
    if (!(t > -2.0e9f && t < 2.0e9f)) return 0;
    return static_cast<int>(t);
}

}  // namespace

void CPoiObject::AddEvent(const CGameEventRef& event, int player) {
    if (!event) return;
    const bool server = IsServerSide();
    const float now = NowOf(m_pWorld);
    if (server && player == -1) event->m_bApplied = true;
    // A new owner has to see the object before the observers are served below, or its observer
    // would be passed over as not visible and miss the transfer.
    if (event->GetKind() == EGameEventKind::TransferOwnership && event->GetNewOwner() > 0)
        UpdateVisibilityFor(event->GetNewOwner(), now, true, true);
    if (server && !m_ObserverOf[0]) GetOrAddObserver(0);
    // The owner's observer mostly sees the object already, fully: then the
    // update below would change nothing, and each movement record asks it.
    if (m_nOwner > 0) {
        // Shifting by 32 or more is undefined, so such an owner gets no bit; the test then fails
        // and the update runs each time.
        const uint32_t bit = m_nOwner < 32 ? 1u << m_nOwner : 0u;
        if (!(m_uSeenMask & m_uSightLostMask & bit)) UpdateVisibilityFor(m_nOwner, now, true, true);
    }
    if (player != -1) event->MarkSentTo(player);
    const bool serverOnly = event->IsServerOnly();
    const bool ownerOnly = event->IsOwnerOnly();
    for (const auto& observer : m_lstObservers) {
        const int p = observer->GetPlayer();
        // Observer 0 passes all three tests, so it gets every event; the others need sight of the
        // object, and owner-only events reach just the owner among them.
        if (p > 0 && !observer->IsVisible()) continue;
        if (serverOnly && p != 0) continue;
        if (ownerOnly && p != 0 && p != m_nOwner) continue;
        observer->AddEvent(event);
    }
}

void CPoiObject::ApplyGameEvent(bool live, CGameEvent& event) {
    event.ApplyToObject(live, *this);
    const bool server = IsServerSide();
    switch (event.GetKind()) {
        case EGameEventKind::LocationAndMovement: {
            float x = 0.0f;
            float y = 0.0f;
            float vx = 0.0f;
            float vy = 0.0f;
            if (!event.GetEventPosition(x, y)) break;
            event.GetEventVelocity(vx, vy);
            if (IsMobileKind()) {
                SetMotion(event.m_fTime, x, y, vx, vy);
            } else {
                SetPosition(x, y);
            }
            break;
        }
        case EGameEventKind::Death:
            m_nDeathCause = event.GetDeathCause();
            m_nHitPoints = 0;
            SetRemoved(true);
            if (server) m_pWorld->UpdateOrdersTargeting(GetId());
            break;
        case EGameEventKind::Capture:
        case EGameEventKind::TransferOwnership:
            // 0 is accepted as a new owner and leaves the object owned by nobody; only a negative
            // value is ignored.
            if (event.GetNewOwner() >= 0) ChangeOwner(event.GetNewOwner());
            if (server) m_pWorld->UpdateOrdersTargeting(GetId());
            break;
        case EGameEventKind::Launch:
            SetLaunch(true, event.m_fTime, 0.0f);
            break;
        case EGameEventKind::BeginCombat: {
            int a = 0;
            int b = 0;
            event.GetCombatIds(a, b);
            // The event names both sides in either order, so the one that is not this object is
            // taken: with ids 5 and 9, object 9 stores 5 and object 5 stores 9.
            const int other = b == GetId() ? a : b;
            if (other != GetId()) m_lstCombatOpponents.AddSorted(other);
            break;
        }
        case EGameEventKind::EndCombat: {
            int a = 0;
            int b = 0;
            event.GetCombatIds(a, b);
            if (a != GetId()) m_lstCombatOpponents.Remove(a);
            if (b != GetId()) m_lstCombatOpponents.Remove(b);
            break;
        }
        case EGameEventKind::CombatHit: {
            const SCombatHitFacts* hit = event.GetCombatHit();
            // A hit event can also reach an object that is not its target; only the target takes
            // the damage.
            if (!hit || hit->m_iTargetId != GetId()) break;
            if (m_nKind == enumPoiCity) {
                // Values the hit left alone are not written, so an event applied late does not
                // reset them to the amount at the time of the hit.
                if (hit->m_fPopulationAfter != hit->m_fPopulationBefore) SetPopulation(hit->m_fPopulationAfter);
                if (hit->m_fRefugeesAfter != hit->m_fRefugeesBefore) SetRefugees(hit->m_fRefugeesAfter);
                for (const CString& building : hit->m_DestroyedBuildings) RemoveBuildingNamed(building);
            }
            if (hit->m_iHitKind == enumHitDestroyed || hit->m_iHitKind == enumHitDamaged)
                m_nHitPoints = hit->m_iHitPointsAfter;
            if (hit->m_iHitKind == enumHitDamaged && !live) StartHitFlash();
            break;
        }
        case EGameEventKind::NonVisible:
            SetShown(false);
            if (IsMobileKind()) {
                SetGhost(false);
                SetLastSeenTime(event.m_fTime);
            }
            break;
        case EGameEventKind::BlueGhostVisible:
            SetShown(false);
            if (IsMobileKind()) SetGhost(true);
            break;
        case EGameEventKind::Entrenched:
            SetEntrenched(event.GetEntrenchedMark());
            break;
        default:
            break;
    }
    event.m_bApplied = true;
}

void CPoiObject::Die(int cause) {
    // The contents die while still linked to this object, and only then does it leave its own
    // container, so those moves are recorded before its Death event.
    DestroyContents(cause);
    if (GetContainerId() > 0) SetContainer(0, false);
    IGameEventMaker* maker = GetGameEventMaker();
    if (!maker) {
        // Without event kinds the object still leaves play.
        m_nDeathCause = cause;
        m_nHitPoints = 0;
        SetRemoved(true);
        return;
    }
    const float now = NowOf(m_pWorld);
    if (CGameEventRef death = maker->MakeDeath(now, cause)) {
        AddEvent(death, -1);
        ApplyGameEvent(true, *death);
    }
    if (IsMobileKind()) {
        if (CGameEventRef animation = maker->MakeAnimation(now, CString(L"Die"), 0, GetFacing())) {
            AddEvent(animation, -1);
            ApplyGameEvent(true, *animation);
        }
    }
}

void CPoiObject::Capture(int newOwner) {
    IGameEventMaker* maker = GetGameEventMaker();
    CGameEventRef event = maker ? maker->MakeCapture(NowOf(m_pWorld), newOwner) : CGameEventRef();
    if (!event) {
        ChangeOwner(newOwner);
        return;
    }
    // Recorded before it is applied: AddEvent still finds the old owner in m_nOwner, so that
    // player counts as the owner for this event.
    AddEvent(event, -1);
    ApplyGameEvent(true, *event);
}

void CPoiObject::TransferOwnership(int newOwner, float time) {
    IGameEventMaker* maker = GetGameEventMaker();
    CGameEventRef event = maker ? maker->MakeTransferOwnership(time, newOwner) : CGameEventRef();
    if (!event) {
        ChangeOwner(newOwner);
        return;
    }
    AddEvent(event, -1);
    ApplyGameEvent(true, *event);
}

// The event carries the resulting total, not the amount: 40 hit points and 25 repaired give 65. No
// upper limit is applied here, and without a maker nothing changes.
void CPoiObject::Repair(int amount) {
    IGameEventMaker* maker = GetGameEventMaker();
    CGameEventRef event = maker ? maker->MakeRepair(NowOf(m_pWorld), m_nHitPoints + amount) : CGameEventRef();
    if (!event) return;
    AddEvent(event, -1);
    ApplyGameEvent(true, *event);
}

void CPoiObject::Launch() {
    IGameEventMaker* maker = GetGameEventMaker();
    CGameEventRef event = maker ? maker->MakeLaunch(NowOf(m_pWorld)) : CGameEventRef();
    if (!event) return;
    AddEvent(event, -1);
    ApplyGameEvent(true, *event);
}

// Covers one side only; UpdateCombatPartners calls it on both. Applying the event adds the
// opponent's id, so the check at the top makes a second call for the same pair do nothing.
void CPoiObject::BeginCombatWith(float time, CPoiObject& other) {
    if (m_lstCombatOpponents.Contains(other.GetId())) return;
    IGameEventMaker* maker = GetGameEventMaker();
    CGameEventRef event = maker ? maker->MakeBeginCombat(time, GetId(), other.GetId()) : CGameEventRef();
    if (!event) return;
    AddEvent(event, -1);
    ApplyGameEvent(true, *event);
}

void CPoiObject::EndCombatWith(float time, CPoiObject& other) {
    if (!m_lstCombatOpponents.Contains(other.GetId())) return;
    IGameEventMaker* maker = GetGameEventMaker();
    CGameEventRef event = maker ? maker->MakeEndCombat(time, GetId(), other.GetId()) : CGameEventRef();
    if (!event) return;
    AddEvent(event, -1);
    ApplyGameEvent(true, *event);
}

// The event is only recorded, not applied, since it describes the position the object already has.
// Nothing happens unless force is set and this is the server.
void CPoiObject::RecordLocation(bool force, bool stop) {
    (void)stop;
    if (!force || !IsServerSide()) return;
    IGameEventMaker* maker = GetGameEventMaker();
    if (CGameEventRef event = maker ? maker->MakeLocation(NowOf(m_pWorld), m_ptPosition.x, m_ptPosition.y)
                                    : CGameEventRef())
        AddEvent(event, -1);
}

void CPoiObject::SetContainer(int containerId, bool force) {
    if (containerId < 0) containerId = 0;
    const int oldId = GetContainerId();
    if (!force && containerId == oldId) return;
    CPoiObject* newContainer =
        containerId > 0 && m_pWorld ? dynamic_cast<CPoiObject*>(m_pWorld->GetPoi(containerId)) : nullptr;
    // Fetched before record runs, because applying the event can change the container link and the
    // old one could no longer be found.
    CPoiObject* oldContainer = GetContainer();
    const SMapPoint at = newContainer ? newContainer->GetMapPosition() : GetMapPosition();
    IGameEventMaker* maker = GetGameEventMaker();
    const float now = NowOf(m_pWorld);
    // Each party records its own equal event: each travels to its own observers.
    auto record = [&](CPoiObject& party) {
        CGameEventRef event =
            maker ? maker->MakeContainment(now, GetId(), oldId, containerId, at.x, at.y) : CGameEventRef();
        if (!event) return false;
        party.ApplyGameEvent(true, *event);
        party.AddEvent(event, -1);
        return true;
    };
    if (!record(*this)) EnterContainer(containerId);
    if (oldContainer) record(*oldContainer);
    if (newContainer) record(*newContainer);
    GetObjectServices().OnPlacedInsideTransport(*this, containerId);
}

void CPoiObject::DestroyContents(int cause) {
    for (CPoiObject* object : GetCarried()) object->Die(cause);
}

void CPoiObject::ApplyPlayerRequests() {
    // A request of -1 means none, 0 means leave the container, and a higher value names the
    // container to enter.
    const int requested = m_nRequestedContainer;
    const int current = GetContainerId();
    if (requested >= 0 && requested != current) {
        if (requested == 0) {
            SetContainer(0, false);
            RecordLocation(true, true);
        } else if (auto* target = m_pWorld ? dynamic_cast<CPoiObject*>(m_pWorld->GetPoi(requested)) : nullptr) {
            const SMapPoint here = GetMapPosition();
            const SMapPoint there = target->GetMapPosition();
            const float distance = m_pWorld->GetDistance(here.x, here.y, there.x, there.y);
            if (target->GetOwner() == m_nOwner && distance < kMaxContainerRequestDistance) {
                SetContainer(requested, false);
                RecordLocation(true, true);
            } else {
                // Refused: the object goes in and straight back, so the player sees the bounce.
                SetContainer(requested, false);
                SetContainer(current, false);
                // Entering moved the object to the target's position, so its former place is put
                // back before it is recorded.
                SetPosition(here.x, here.y);
                RecordLocation(true, false);
            }
        }
    }
    if (m_bRequestedDisband && m_nKind == enumPoiUnitGroup && !IsRemoved()) {
        IGameEventMaker* maker = GetGameEventMaker();
        // The Death event is applied directly and not through Die, so the group's contents are not
        // killed with it.
        if (CGameEventRef death = maker ? maker->MakeDeath(NowOf(m_pWorld), 5) : CGameEventRef()) {
            AddEvent(death, -1);
            ApplyGameEvent(true, *death);
        }
    }
    // Cleared whatever came of them, so that one request is acted on once.
    m_bRequestedDisband = false;
    m_nRequestedContainer = -1;
}

// Combat of the tic

void CPoiObject::RotateCombatLists() {
    // Swapped, not copied: both lists keep their room from tic to tic. Most
    // objects have nothing to rotate: they are left unwritten, so that the
    // tic's later passes on other threads read lines that stayed shared.
    if (!m_lstCombatThisTic.empty() || !m_lstCombatLastTic.empty()) {
        m_lstCombatLastTic.swap(m_lstCombatThisTic);
        m_lstCombatThisTic.clear();
    }
    if (!m_lstBlockingThisTic.empty()) m_lstBlockingThisTic.clear();
}

namespace {
thread_local std::vector<CPoiObject*>* t_pFirstPartnerWatch = nullptr;
}  // namespace

void CPoiObject::WatchFirstCombatPartners(std::vector<CPoiObject*>* watch) { t_pFirstPartnerWatch = watch; }

void CPoiObject::AddCombatPartnerThisTic(int id) {
    if (std::find(m_lstCombatThisTic.begin(), m_lstCombatThisTic.end(), id) != m_lstCombatThisTic.end()) return;
    // Reported when the first partner arrives, so an object joins the watch list once for each
    // time its own list is filled from empty.
    if (m_lstCombatThisTic.empty() && t_pFirstPartnerWatch) t_pFirstPartnerWatch->push_back(this);
    m_lstCombatThisTic.push_back(id);
}

void CPoiObject::UpdateCombatPartners(float time) {
    // Out of combat in both tics: nothing begins or ends.
    if (m_lstCombatThisTic.empty() && m_lstCombatLastTic.empty()) return;
    // An empty list makes all of the last tic's partners look lost, so a removed object ends its
    // combats below.
    if (IsRemoved()) m_lstCombatThisTic.clear();
    auto partner = [this](int id) -> CPoiObject* { return m_pWorld ? qel::FindCombatObject(*m_pWorld, id) : nullptr; };
    // Partners that were removed or now share the owner are dropped here, which makes the second
    // loop end those combats. An id that finds no object stays in the list.
    m_lstCombatThisTic.erase(std::remove_if(m_lstCombatThisTic.begin(), m_lstCombatThisTic.end(),
                                            [&](int id) {
                                                CPoiObject* other = partner(id);
                                                return other && (other->GetOwner() == m_nOwner || other->IsRemoved());
                                            }),
                             m_lstCombatThisTic.end());
    auto contains = [](const std::vector<int>& list, int id) {
        return std::find(list.begin(), list.end(), id) != list.end();
    };
    // With 4 and 7 last tic and 7 and 9 now, 9 begins, 4 ends and 7 goes on without an event. Both
    // sides are told, and the partner's own pass then finds the work done.
    for (int id : m_lstCombatThisTic) {
        if (contains(m_lstCombatLastTic, id)) continue;
        if (CPoiObject* other = partner(id)) {
            BeginCombatWith(time, *other);
            other->BeginCombatWith(time, *this);
        }
    }
    for (int id : m_lstCombatLastTic) {
        if (contains(m_lstCombatThisTic, id)) continue;
        if (CPoiObject* other = partner(id)) {
            EndCombatWith(time, *other);
            other->EndCombatWith(time, *this);
        }
    }
}

CPoiObject* CPoiObject::GetCombatTarget() {
    if (m_lstCombatOpponents.empty()) {
        m_pCombatTarget = nullptr;
        m_nCombatTargetId = 0;
        return nullptr;
    }
    // The current target is kept as long as it is still an opponent and can be found, so the
    // choice does not jump when others join.
    if (m_nCombatTargetId != 0 && m_lstCombatOpponents.Contains(m_nCombatTargetId) && m_pWorld) {
        // Found again by id: a cached pointer could outlive its object.
        m_pCombatTarget = dynamic_cast<CPoiObject*>(m_pWorld->GetPoi(m_nCombatTargetId));
        if (m_pCombatTarget) return m_pCombatTarget;
    }
    for (int id : m_lstCombatOpponents) {
        auto* target = m_pWorld ? dynamic_cast<CPoiObject*>(m_pWorld->GetPoi(id)) : nullptr;
        if (!target) continue;
        m_pCombatTarget = target;
        m_nCombatTargetId = id;
        m_ptCombatTarget = target->GetMapPosition();
        return target;
    }
    m_pCombatTarget = nullptr;
    m_nCombatTargetId = 0;
    return nullptr;
}

bool CPoiObject::IsWithinRangeOf(CPoiObject& object) {
    // Comes first, so an object of the same owner is in range even if this one is removed or has
    // no range.
    if (object.GetOwner() == m_nOwner) return true;
    if (IsRemoved() || IsLandedAirUnit()) return false;
    const float range = GetRangeAgainst(object);
    if (range <= 0.0f || !m_pWorld) return false;
    const SMapPoint a = GetMapPosition();
    const SMapPoint b = object.GetMapPosition();
    // The distance is shortened by 4.5 and held at 0 or more: a distance of 10 leaves 5.5, in
    // range for 6 but not for 5.5, and 3 leaves 0, in range for any positive range.
    const float gap = std::max(0.0f, m_pWorld->GetDistance(a.x, a.y, b.x, b.y) - 4.5f);
    return gap < range;
}

// The per-turn combat record

CPoiCombatRecord& CPoiObject::GetCombatRecord(int turnIndex) {
    for (const auto& record : m_lstCombatHistory)
        if (record->m_nTurnIndex == turnIndex) return *record;
    // Records are held by pointer, so a reference returned earlier stays valid when the list
    // grows.
    m_lstCombatHistory.push_back(std::make_unique<CPoiCombatRecord>(turnIndex, GetId()));
    return *m_lstCombatHistory.back();
}

void CPoiObject::AddToCombatHistory(const CGameEventRef& event) {
    if (!event) return;
    const EGameEventKind kind = event->GetKind();
    if (kind != EGameEventKind::BeginCombat && kind != EGameEventKind::CombatHit && kind != EGameEventKind::Death)
        return;
    CPoiCombatRecord& record = GetCombatRecord(CombatTurnOf(event->m_fTime));
    if (kind == EGameEventKind::BeginCombat) {
        record.m_BeginCombatEvents.push_back(event);
        return;
    }
    if (kind == EGameEventKind::Death) {
        record.m_DeathEvents.push_back(event);
        record.m_bDied = true;
        return;
    }
    record.m_CombatHitEvents.push_back(event);
    const SCombatHitFacts* hit = event->GetCombatHit();
    // Other parties keep the hit event but add nothing to their losses.
    if (!hit || hit->m_iTargetId != GetId()) return;
    // Several hits may name the same building; the record lists it once.
    for (const CString& name : hit->m_DestroyedBuildings)
        if (std::find(record.m_DestroyedBuildings.begin(), record.m_DestroyedBuildings.end(), name) ==
            record.m_DestroyedBuildings.end())
            record.m_DestroyedBuildings.push_back(name);
    if (hit->m_fProductionDamage > 0.0f) record.m_fProductionDamage += hit->m_fProductionDamage;
    // Only losses count: 120 before and 95 after add 25, while a rise adds nothing.
    const float killed = hit->m_fPopulationBefore - hit->m_fPopulationAfter;
    if (killed > 0.0f) record.m_fPopulationKilled += killed;
    if (hit->m_iHitKind == enumHitDamaged || hit->m_iHitKind == enumHitDestroyed)
        record.m_nHitPointsLost += hit->m_iHitPointsBefore - hit->m_iHitPointsAfter;
    if (hit->m_iHitKind == enumHitDestroyed) record.m_bDied = true;
    if (hit->m_iHitKind == enumHitCaptured) record.m_bCaptured = true;
}

bool CPoiObject::CanCaptureKind(int typeCode) const {
    switch (typeCode) {
        case enumPoiCity: return CanCaptureCities();
        case enumPoiAirfield: return CanCaptureAirfields();
        case enumPoiFortification: return CanCaptureFortifications();
        case enumPoiResourceSource: return CanCaptureResources();
        default: return false;
    }
}

bool CPoiObject::CanCaptureObject(const CPoiObject& target) const {
    const int kind = target.GetKind();
    if (kind == enumPoiCity || kind == enumPoiAirfield || kind == enumPoiFortification || kind == enumPoiResourceSource)
        return CanCaptureKind(kind);
    return false;
}

// A visitor must be a CPoiObject whose owner stands above 2 in this object's relations, and
// CanContain must agree; the relation is asked first, so a refused owner never reaches CanContain.
bool CPoiObject::CanBeEnteredBy(CPoi& object) {
    auto* other = dynamic_cast<CPoiObject*>(&object);
    return other && GetRelationToPlayer(other->GetOwner()) > 2 && CanContain(object);
}
