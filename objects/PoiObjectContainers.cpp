// CPoiObject: containers, the sorted carried list and the position of contents.
#include <algorithm>
#include <array>
#include <cstddef>
#include <typeinfo>
#include <utility>
#include <vector>

#include "objects/ObjectServices.h"
#include "objects/PoiObject.h"
#include "world/WorldDesc.h"

namespace {

// Links objects to the objects that hold them, and answers questions about those links. Each
// object stores its container's id, and each container keeps a sorted list of handles to its
// contents; the two sides must agree. EnterContainer changes both sides together, while AddCarried
// and RemoveCarried touch only the list, and RelinkInsideObjects rebuilds a list from the ids the
// contents hold. Questions upward follow GetContainer for at most kMaxContainerDepth steps;
// questions downward mostly use GetCarried, a copy of the list that can be walked while contents
// move out.
enum EMoveClass { enumMoveNone, enumMoveSea, enumMoveGround, enumMoveAir };

EMoveClass MoveClassOf(const CPoiObject& object) {
    if (object.IsSeaUnit()) return enumMoveSea;
    if (object.IsGroundUnit()) return enumMoveGround;
    if (object.IsAirUnit()) return enumMoveAir;
    return enumMoveNone;
}

// The cast of a table's object to a game object: its answer and the step
// from one pointer to the other depend only on the object's own type (a type
// holds one table object), so each thread works them out once per type. The
// containers and carried lists are read many times a tic.
CPoiObject* ObjectOf(const CResourcePtrBase& handle) {
    CResourceObj* object = handle.Get();
    if (!object) return nullptr;
    struct SKnownType {
        const std::type_info* type = nullptr;
        std::ptrdiff_t step = 0;
        bool isObject = false;
    };
    thread_local std::array<SKnownType, 16> t_known;
    thread_local size_t t_next = 0;
    const std::type_info* type = &typeid(*object);
    for (const SKnownType& known : t_known) {
        if (known.type != type) continue;
        if (!known.isObject) return nullptr;
        return reinterpret_cast<CPoiObject*>(reinterpret_cast<char*>(object) + known.step);
    }
    CPoiObject* cast = dynamic_cast<CPoiObject*>(object);
    SKnownType& slot = t_known[t_next];
    // Slots are reused in turn: after slot 15 comes slot 0, and the type that lay there must be
    // cast again when next met.
    t_next = (t_next + 1) % t_known.size();
    slot.type = type;
    slot.isObject = cast != nullptr;
    slot.step = cast ? reinterpret_cast<char*>(cast) - reinterpret_cast<char*>(object) : 0;
    return cast;
}

}  // namespace

CPoiObject* CPoiObject::GetContainer() const { return m_hContainer.GetId() > 0 ? ObjectOf(m_hContainer) : nullptr; }

// Tells whether r may stand before s in a carried list. Objects that are no units may precede
// anything, and a unit may precede anything but a unit group or a unit that ranks higher. Of two
// units of one template the one with more hit points leads: 80 may precede 50, but 50 may not
// precede 80.
bool CPoiObject::MayPrecede(const CPoiObject& r, const CPoiObject& s) {
    if (r.GetKind() != enumPoiUnit) return true;
    if (s.GetKind() == enumPoiUnitGroup) return false;
    if (s.GetKind() != enumPoiUnit) return true;
    if (r.GetTemplateName() == s.GetTemplateName()) return r.GetHitPoints() >= s.GetHitPoints();
    const EMoveClass rc = MoveClassOf(r);
    const EMoveClass sc = MoveClassOf(s);
    if (rc == sc) return !(s.GetTemplateExternalName() < r.GetTemplateExternalName());
    return (rc == enumMoveSea && (sc == enumMoveGround || sc == enumMoveAir)) ||
           (rc == enumMoveGround && sc == enumMoveAir);
}

void CPoiObject::AddCarried(CPoiObject& object) {
    if (!m_pWorld || object.GetId() == 0 || &object == this || IsCarrying(object)) return;
    size_t at = 0;
    // The place is behind the last entry that may precede the newcomer, so the loop must not stop
    // early. With one template at 90, 60 and 30 hit points, a new 60 gives at = 1, then 2, and 30
    // leaves it there: the newcomer goes between 60 and 30.
    for (size_t i = 0; i < m_lstCarried.size(); ++i) {
        const CPoiObject* r = ObjectOf(*m_lstCarried[i]);
        if (r && MayPrecede(*r, object)) at = i + 1;
    }
    auto handle = std::make_unique<CResourceUPtr<CPoiObject>>(&m_pWorld->GetObjectTable(), object.GetId(), this);
    m_lstCarried.insert(m_lstCarried.begin() + static_cast<std::ptrdiff_t>(at), std::move(handle));
    NoteCarriedListChange();
}

// Works by id, so an entry goes even if its handle no longer leads to an object. The object's own
// container id is left as it was; EnterContainer overwrites it right after this call.
void CPoiObject::RemoveCarried(CPoiObject& object) {
    const int id = object.GetId();
    const auto gone = std::remove_if(m_lstCarried.begin(), m_lstCarried.end(),
                                     [id](const auto& handle) { return handle->GetId() == id; });
    if (gone == m_lstCarried.end()) return;
    m_lstCarried.erase(gone, m_lstCarried.end());
    NoteCarriedListChange();
}

bool CPoiObject::IsCarrying(const CPoiObject& object) const {
    const int id = object.GetId();
    return id != 0 && std::any_of(m_lstCarried.begin(), m_lstCarried.end(),
                                  [id](const auto& handle) { return handle->GetId() == id; });
}

// Entries without an object are left out, so a position in this result need not match the index
// GetCarriedEntry takes.
std::vector<CPoiObject*> CPoiObject::GetCarried() const {
    std::vector<CPoiObject*> out;
    out.reserve(m_lstCarried.size());
    for (const auto& handle : m_lstCarried)
        if (CPoiObject* object = ObjectOf(*handle)) out.push_back(object);
    return out;
}

CPoiObject* CPoiObject::GetCarriedEntry(size_t i) const {
    return i < m_lstCarried.size() ? ObjectOf(*m_lstCarried[i]) : nullptr;
}

// Order is settled only at insertion and hit points change later, so the list is emptied and each
// object inserted anew. The pointers must be taken before the clear.
void CPoiObject::SortCarried() {
    const std::vector<CPoiObject*> carried = GetCarried();
    m_lstCarried.clear();
    NoteCarriedListChange();
    for (CPoiObject* object : carried) AddCarried(*object);
}

void CPoiObject::EnterContainer(int containerId) {
    if (containerId < 0) containerId = 0;
    CPoiObject* target = containerId > 0 && m_pWorld ? dynamic_cast<CPoiObject*>(m_pWorld->GetPoi(containerId)) : nullptr;
    // A container inside this object (or the object itself) would make a loop.
    if (target && (target == this || target->IsInside(*this))) return;
    // Must come before SetId: GetContainer finds the old container through the id about to be
    // replaced.
    if (CPoiObject* current = GetContainer()) current->RemoveCarried(*this);
    // The id is kept even when no such object is found; RelinkInsideObjects can later build the
    // container's list from it.
    m_hContainer.SetId(containerId);
    if (!target) return;
    if (IsMobileKind() && target->GetKind() != enumPoiUnitGroup) SetLastBase(containerId);
    const SMapPoint p = target->GetMapPosition();
    SetPosition(p.x, p.y);
    target->AddCarried(*this);
}

void CPoiObject::SetPosition(float x, float y) {
    CPoi::SetPosition(x, y);
    if (!HasCarriedEntries()) return;  // every mover each tic: most carry nothing
    for (CPoiObject* object : GetCarried()) object->SetPosition(x, y);
}

// Makes the carried list match ids through EnterContainer, so both sides of each link change.
// Carrying 4 and 7 with ids 7 and 9, it lets 4 out, leaves 7 alone and takes 9 in.
void CPoiObject::SyncCarried(const CIntList& ids) {
    for (CPoiObject* object : GetCarried())
        if (!ids.Contains(object->GetId())) object->EnterContainer(0);
    if (!m_pWorld) return;
    for (int id : ids) {
        auto* object = dynamic_cast<CPoiObject*>(m_pWorld->GetPoi(id));
        if (object && !IsCarrying(*object)) object->EnterContainer(GetId());
    }
}

void CPoiObject::RelinkInsideObjects() {
    m_lstCarried.clear();
    NoteCarriedListChange();
    if (!m_pWorld || GetId() == 0) return;
    // A save being read knows which objects read so far wait for this one.
    thread_local std::vector<int> t_Waiting;
    std::vector<int> waiting = std::move(t_Waiting);
    if (m_pWorld->TakeWaitingForContainer(GetId(), waiting)) {
        for (int id : waiting) {
            IWorldPoi* poi = m_pWorld->GetPoi(id);
            CPoiObject* object = poi ? poi->AsPoiObject() : nullptr;
            if (object && object != this && object->GetContainerId() == GetId()) AddCarried(*object);
        }
        waiting.clear();
        t_Waiting = std::move(waiting);
        return;
    }
    t_Waiting = std::move(waiting);
    // Every object attached walks the whole list: a world filled object by
    // object would otherwise make and free a list as long as the world each
    // time. A call made from inside the walk takes a list of its own.
    thread_local std::vector<IWorldPoi*> t_Objects;
    std::vector<IWorldPoi*> objects = std::move(t_Objects);
    m_pWorld->GetAllObjects(objects);
    // AsPoiObject, not a cast: a save's load comes here once for every object.
    for (IWorldPoi* poi : objects) {
        CPoiObject* object = poi->AsPoiObject();
        if (object && object != this && object->GetContainerId() == GetId()) AddCarried(*object);
    }
    objects.clear();
    t_Objects = std::move(objects);
}

bool CPoiObject::HasContainerOfKind(int kind) const {
    int depth = 0;
    // The walk starts at the container, so the object itself is not tested, and the depth limit
    // ends it even if the links formed a loop.
    for (const CPoiObject* c = GetContainer(); c && depth < kMaxContainerDepth; c = c->GetContainer(), ++depth)
        if (c->GetKind() == kind) return true;
    return false;
}

bool CPoiObject::IsInsideNonGroupContainer() const {
    int depth = 0;
    for (const CPoiObject* c = GetContainer(); c && depth < kMaxContainerDepth; c = c->GetContainer(), ++depth)
        if (c->GetKind() != enumPoiUnitGroup) return true;
    return false;
}

CPoiObject* CPoiObject::GetContainingUnit() const {
    int depth = 0;
    for (CPoiObject* c = GetContainer(); c && depth < kMaxContainerDepth; c = c->GetContainer(), ++depth)
        if (c->GetKind() == enumPoiUnit) return c;
    return nullptr;
}

CPoiObject* CPoiObject::GetOutermostContainer() const {
    CPoiObject* outer = nullptr;
    int depth = 0;
    for (CPoiObject* c = GetContainer(); c && depth < kMaxContainerDepth; c = c->GetContainer(), ++depth) outer = c;
    return outer;
}

// Walks past immobile containers instead of stopping, and keeps the last mobile one: for an object
// in a mobile carrier inside an immobile base, the result is the carrier.
CPoiObject* CPoiObject::GetOutermostMobileContainer() const {
    CPoiObject* outer = nullptr;
    int depth = 0;
    for (CPoiObject* c = GetContainer(); c && depth < kMaxContainerDepth; c = c->GetContainer(), ++depth)
        if (c->IsMobileKind()) outer = c;
    return outer;
}

bool CPoiObject::IsInFortification() const {
    const CPoiObject* outer = GetOutermostContainer();
    return outer && outer->GetKind() == enumPoiFortification;
}

bool CPoiObject::IsInside(const CPoiObject& object) const {
    int depth = 0;
    for (const CPoiObject* c = GetContainer(); c && depth < kMaxContainerDepth; c = c->GetContainer(), ++depth)
        if (c == &object) return true;
    return false;
}

int CPoiObject::GetContainerDepth() const {
    int depth = 0;
    for (const CPoiObject* c = GetContainer(); c && depth < kMaxContainerDepth; c = c->GetContainer()) ++depth;
    return depth;
}

bool CPoiObject::CarriesLocalPlayerObject() const {
    const auto carried = GetCarried();
    return std::any_of(carried.begin(), carried.end(), [](CPoiObject* o) { return o->IsOwnedByLocalPlayer(); });
}

bool CPoiObject::CarriesAlliedObject() const {
    const auto carried = GetCarried();
    return std::any_of(carried.begin(), carried.end(), [](CPoiObject* o) { return o->IsAlliedToLocalPlayer(); });
}

bool CPoiObject::CarriesNeutralObject() const {
    const auto carried = GetCarried();
    return std::any_of(carried.begin(), carried.end(), [](CPoiObject* o) { return o->IsNeutralToLocalPlayer(); });
}

bool CPoiObject::CarriesEnemyObject() const {
    const auto carried = GetCarried();
    return std::any_of(carried.begin(), carried.end(), [](CPoiObject* o) { return o->IsEnemyOfLocalPlayer(); });
}

bool CPoiObject::CarriesUnownedUnit() const {
    const auto carried = GetCarried();
    return std::any_of(carried.begin(), carried.end(),
                       [](CPoiObject* o) { return o->GetKind() == enumPoiUnit && o->GetOwner() == 0; });
}

int CPoiObject::CountCarried() const {
    const auto carried = GetCarried();
    return static_cast<int>(std::count_if(carried.begin(), carried.end(), [](CPoiObject* o) { return !o->IsRemoved(); }));
}

// Counts units at every depth, unlike CountCarried, which takes one level and all kinds. Two
// carried units, one of them holding a third, give 3 here and 2 there. A removed object is not
// counted, but its contents still are.
int CPoiObject::CountCarriedUnits() const {
    // Asked for every container drawn on the map each frame: counted in
    // place, with no lists made.
    int count = 0;
    for (const auto& handle : m_lstCarried)
        if (const CPoiObject* object = ObjectOf(*handle)) {
            count += object->GetKind() == enumPoiUnit && !object->IsRemoved();
            count += object->CountCarriedUnits();
        }
    return count;
}

// Appends each unit followed by its own contents and does not clear out first. Removed units are
// included, which CountCarriedUnits leaves out, so the two can differ.
void CPoiObject::GetCarriedUnits(std::vector<CPoiObject*>& out) const {
    for (CPoiObject* object : GetCarried()) {
        if (object->GetKind() == enumPoiUnit) out.push_back(object);
        object->GetCarriedUnits(out);
    }
}

void CPoiObject::CollectContainedUnits(std::vector<IWorldPoi*>& units) const {
    for (CPoiObject* object : GetCarried())
        if (object->IsMobileKind() && !object->IsRemoved()) units.push_back(object);
}

void CPoiObject::ExpandOutermostContainer() {
    CPoiObject* outer = GetOutermostContainer();
    (outer ? outer : this)->SetExpanded(true);
}

void CPoiObject::PlaceAt(float x, float y) {
    SetPosition(x, y);
    if (IsMobileKind()) SetMotion(0.0f, x, y, 0.0f, 0.0f);
    // SetPosition has moved the contents already; this pass makes the mobile ones among them, at
    // every depth, get the zero velocity too.
    for (CPoiObject* object : GetCarried()) object->PlaceAt(x, y);
}

void CPoiObject::SetLastActiveTime(float time) {
    m_tLastActive = time;
    // Every order step sets it; most mobiles carry nothing.
    if (!HasCarriedEntries()) return;
    for (CPoiObject* object : GetCarried()) object->SetLastActiveTime(time);
}

void CPoiObject::SetMotion(float startTime, float x, float y, float vx, float vy) {
    (void)startTime;
    (void)vx;
    (void)vy;
    SetPosition(x, y);
}

// Goes through all contents even after a hit, because each call also refreshes that entry's
// m_bHot. A hit in the contents wins over this object, and a later one over an earlier. The edges
// lie outside: with sides at 10 and 50, x = 10 misses and x = 11 hits.
CPoiObject* CPoiObject::HitTestListEntry(int x, int y) {
    CPoiObject* hit = nullptr;
    for (CPoiObject* object : GetCarried())
        if (CPoiObject* deeper = object->HitTestListEntry(x, y)) hit = deeper;
    const bool inside = x > m_rcListEntry[0] && x < m_rcListEntry[2] && y > m_rcListEntry[1] && y < m_rcListEntry[3];
    if (!hit && inside) hit = this;
    m_bHot = hit == this;
    return hit;
}

// Forgets pointer and id together, so no pointer to the deleted object stays behind; the next
// GetCombatTarget chooses afresh.
void CPoiObject::OnResourceDeleted(CResourceLink* link) {
    if (link && link->GetId() == m_nCombatTargetId) {
        m_pCombatTarget = nullptr;
        m_nCombatTargetId = 0;
    }
}

void CPoiObject::Remove() {
    EnterContainer(0);
    // Each Remove takes its object out of m_lstCarried, so the loop runs over the copy from
    // GetCarried and not the list itself.
    for (CPoiObject* object : GetCarried()) object->Remove();
    CPoi::Remove();
}
