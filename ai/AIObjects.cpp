/*
 * Builds a brain's AI objects from the server world and answers what its planning asks of them:
 * what they can hold, how far and fast they move, how soon a transport could arrive.
 * CreateAIObjects makes one AI object for each city, airfield, resource site and unit, binds it to
 * its world object and then links destinations and containers. Bind copies position and owner into
 * the state record, while capacities and repair rates are still read from the world object. A
 * plain mobile gets its movement figures from the mobiles it carries.
 */
#include "ai/AIObjects.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "ai/AIBrain.h"
#include "ai/AIDesires.h"
#include "ai/AIPlayer.h"
#include "ai/AIRegions.h"
#include "ai/AIUnitTypeMaxima.h"
#include "ai/MultiRegion.h"
#include "objects/Airfield.h"
#include "objects/City.h"
#include "objects/ResourceSource.h"
#include "objects/Unit.h"
#include "objects/UnitOrder.h"
#include "rules/UnitTemplate.h"
#include "server/WorldDescServer.h"

namespace {

// Returned as the transport time when there is no brain or no unit type to ask about.
constexpr float kNoneTime = 1000000.0f;

// Land test of a world object: a mobile by its element, anything else by
// the ground it stands on.
bool IsLandObject(CPoiObject& object, const CWorldDesc* world) {
    if (object.GetKind() == enumPoiUnit) {
        const CUnitTemplate* type = static_cast<CUnit&>(object).GetTemplate();
        // A unit without a template is judged by the object's own ground test.
        return type ? type->IsLandUnit() : object.IsGroundUnit();
    }
    if (object.IsMobile()) return object.IsGroundUnit();
    float x = 0.0f, y = 0.0f;
    object.GetPosition(x, y);
    // Without a world a fixed object counts as land.
    return !world || !world->IsWaterAtPoint(x, y);
}

}  // namespace

// A null brain yields one shared empty view with player 0 and null pointers, so callers need only
// test the pointer they use.
const CAIObjectWorld& GetAIObjectWorld(const CAIBrain* brain) {
    static const CAIObjectWorld kEmpty;
    return brain ? const_cast<CAIBrain*>(brain)->Members().m_World : kEmpty;
}

CAIPoiObject* FindAIPoiObject(const CAIBrain* brain, int objectId) {
    if (!brain || objectId == 0) return nullptr;
    // The cast gives null for an AI object that is not a map object, the same answer as for an
    // unknown id.
    return dynamic_cast<CAIPoiObject*>(brain->FindAIObject(objectId));
}

float GetHitPointFraction(const CUnit& unit) {
    const int most = unit.GetMaxHitPoints();
    // 30 of 40 hit points give 0.75; a unit whose maximum is 0 counts as undamaged rather than
    // dividing by zero.
    return most > 0 ? static_cast<float>(unit.GetHitPoints()) / static_cast<float>(most) : 1.0f;
}

// CAIPoiObject

CAIPoiObject::CAIPoiObject(CAIBrain* brain) : CAIObject(brain), m_pAIPlayer(brain ? brain->GetOwner() : nullptr) {}

CAIPoiObject::~CAIPoiObject() = default;

int CAIPoiObject::GetObjectId() const { return m_pPoiObject ? m_pPoiObject->GetId() : 0; }

// Starts the state record afresh from the world object: position, owner, time 0 and no container.
// Containers must therefore be set after binding. Binding null clears the pointer and leaves the
// state as it was.
void CAIPoiObject::Bind(CPoiObject* object) {
    m_pPoiObject = object;
    if (!object) return;
    const CWorldDesc* world = GetAIObjectWorld(m_pBrain).m_pWorld;
    float x = 0.0f, y = 0.0f;
    object->GetPosition(x, y);
    const bool land = IsLandObject(*object, world);
    // Only an object off its own kind of ground moves; the search would
    // otherwise shift it to a neighbouring cell's corner.
    const bool offGround = world && (land ? !world->IsLandAtPoint(x, y) : !world->IsWaterAtPoint(x, y));
    // A contained object keeps its position even off its own ground, as a land unit aboard a ship
    // at sea would be. If the search finds no cell, the original position stays too.
    if (offGround && !object->GetContainer()) {
        CLocation near;
        if (world->FindNearestCellOfKind(x, y, 1, land ? 2 : 3, near)) {
            x = near.m_fX;
            y = near.m_fY;
        }
    }
    m_State.m_bLandObject = land;
    m_State.SetPosition(x, y);
    m_State.m_nOwner = object->GetOwner();
    m_State.SetTime(0.0f);
    m_State.m_pContainer = nullptr;
}

void CAIPoiObject::ReleaseReservation(const CAIUnitActionIdea* idea) {
    // Only the idea that holds the reservation can release it; a call from another idea changes
    // nothing.
    if (m_pReservingIdea == idea) m_pReservingIdea = nullptr;
}

void CAIPoiObject::SetDestinationObject(CAIObject* object) {
    // Null is ignored, so a failed lookup does not wipe a destination already set.
    if (object) m_State.m_pDestination = object;
}

// Links both ways: the object points at its container, and a mobile is also added to the
// container's carried list. Nothing checks for an existing entry, so a second call with the same
// container would list the mobile twice.
void CAIPoiObject::SetContainer(CAIObject* container) {
    m_State.m_pContainer = container;
    auto* mobile = dynamic_cast<CAIPoiMobile*>(this);
    if (mobile && container) container->m_State.m_CarriedMobiles.push_back(mobile);
}

CAIDesireSpatial* CAIPoiObject::FindTargetingDesireOfKind(int kind) const {
    for (CAIDesireSpatial* desire : m_TargetingDesires)
        if (desire && desire->GetKind() == kind) return desire;
    return nullptr;
}

float CAIPoiObject::GetRepairRateFor(const CUnitTemplate* type) const {
    // An object with no world object behind it repairs nothing.
    if (!m_pPoiObject || !type) return 0.0f;
    if (type->IsAirUnit()) return m_pPoiObject->GetAirRepairRate();
    if (type->IsWaterUnit()) return m_pPoiObject->GetSeaRepairRate();
    return m_pPoiObject->GetGroundRepairRate();
}

// Collects what could carry the type, namely the player's existing units and the transports its
// cities could build, and leaves the timing to the free function of the same name. Units are
// entered with position and speed, cities with position and a speed and build time for each
// transport type.
float CAIPoiObject::GetTransportAvailabilityTime(const CUnitTemplate* type) const {
    if (!m_pBrain || !type) return kNoneTime;
    const CAIObjectWorld& view = GetAIObjectWorld(m_pBrain);
    CAITransportOptions options;
    std::vector<const CUnitTemplate*> builds;
    // The transport types are picked once here, before the loop over objects, since they are the
    // same for each city.
    for (const CUnitTemplate* t : view.m_BuildableTypes)
        if (t && t->m_iNumberOfUnits > 0 && t->CanContain(type)) builds.push_back(t);
    for (const auto& object : m_pBrain->GetAIObjects()) {
        if (!object->IsMine()) continue;
        if (auto* unit = dynamic_cast<const CAIUnit*>(object.get())) {
            // Hypothetical units are left out, as they are not there to do the carrying.
            if (!unit->m_bHypothetical && unit->CanContainType(type))
                options.m_Transports.push_back({unit->m_State.m_fX, unit->m_State.m_fY, unit->GetMovementRate()});
        } else if (auto* city = dynamic_cast<const CAICity*>(object.get())) {
            CAITransportOptions::City entry;
            entry.m_fX = city->m_State.m_fX;
            entry.m_fY = city->m_State.m_fY;
            // Ships are launched only from coastal cities.
            const bool coastal = city->m_pCity && city->m_pCity->IsCityCoastal();
            for (const CUnitTemplate* t : builds)
                if (coastal || !t->IsWaterUnit())
                    entry.m_Builds.push_back({t->GetMovementRates().GetRateFactor(), city->GetBuildTime(t)});
            if (!entry.m_Builds.empty()) options.m_Cities.push_back(std::move(entry));
        }
    }
    const CWorldDesc* world = view.m_pWorld;
    // The leading colons are needed, because the member function hides the free one.
    return ::GetTransportAvailabilityTime(m_State.m_fX, m_State.m_fY, options,
                                          [world](float x1, float y1, float x2, float y2) {
                                              // Without a world, distances are plain straight
                                              // lines.
                                              return world ? world->GetDistance(x1, y1, x2, y2)
                                                           : std::hypot(x2 - x1, y2 - y1);
                                          });
}

// CAIAirfield

void CAIAirfield::Bind(CPoiObject* object) {
    // An object of another kind leaves this pointer null, and CanHold then refuses everything.
    m_pAirfield = dynamic_cast<CAirfield*>(object);
    CAIPoiObject::Bind(object);
}

CPoiObject* CAIAirfield::GetWorldObject() const { return m_pAirfield; }

bool CAIAirfield::CanHold(const CAIObject* object) const {
    auto* mobile = dynamic_cast<const CAIPoiMobile*>(object);
    // A mobile with no world object behind it cannot be tested and is refused.
    CPoiObject* inside = mobile ? mobile->GetWorldObject() : nullptr;
    return m_pAirfield && inside && m_pAirfield->CanContain(*inside);
}

// CAIResource

void CAIResource::Bind(CPoiObject* object) {
    m_pResourceSource = dynamic_cast<CResourceSource*>(object);
    CAIPoiObject::Bind(object);
}

CPoiObject* CAIResource::GetWorldObject() const { return m_pResourceSource; }

// An unbound site yields 0.
float CAIResource::GetAmount() const { return m_pResourceSource ? m_pResourceSource->GetResourceAmount() : 0.0f; }

// CAIPoiMobile

void CAIPoiMobile::Bind(CPoiObject* object) {
    m_pPoiMobile = dynamic_cast<CPoiMobile*>(object);
    CAIPoiObject::Bind(object);
}

int CAIPoiMobile::GetObjectId() const { return m_pPoiMobile ? m_pPoiMobile->GetId() : 0; }

bool CAIPoiMobile::CanHold(const CAIObject* object) const {
    auto* mobile = dynamic_cast<const CAIPoiMobile*>(object);
    CPoiObject* self = m_pPoiObject;
    CPoiObject* inside = mobile ? mobile->m_pPoiObject : nullptr;
    return self && inside && self->CanContain(*inside);
}

// The carried mobiles as of the projected state, which the activities supply. The group figures
// below all build on this list.
const std::vector<CAIPoiMobile*>& CAIPoiMobile::Members() const {
    return m_Activities.GetProjectedState().m_CarriedMobiles;
}

bool CAIPoiMobile::CanContainType(const CUnitTemplate* type) const {
    return m_pPoiMobile && type && m_pPoiMobile->CanContainTemplate(*type);
}

int CAIPoiMobile::GetLandUnitCapacity() const {
    int sum = 0;
    // Capacities add up over the members, so two members with room for 2 and 3 give 5.
    for (const CAIPoiMobile* m : Members()) sum += m->GetLandUnitCapacity();
    return sum;
}

int CAIPoiMobile::GetAirUnitCapacity() const {
    int sum = 0;
    for (const CAIPoiMobile* m : Members()) sum += m->GetAirUnitCapacity();
    return sum;
}

bool CAIPoiMobile::CanCaptureCities() const {
    return std::any_of(Members().begin(), Members().end(), [](const CAIPoiMobile* m) { return m->CanCaptureCities(); });
}

float CAIPoiMobile::GetMovementRate() const {
    // The slowest member sets the pace: rates of 4 and 6 give 4. With no members the starting
    // value of 100000 is returned.
    float least = 100000.0f;
    for (const CAIPoiMobile* m : Members()) least = std::min(least, m->GetMovementRate());
    return least;
}

float CAIPoiMobile::GetMovementLimit() const {
    float least = 100000.0f;
    for (const CAIPoiMobile* m : Members()) least = std::min(least, m->GetMovementLimit());
    return least;
}

// The first member speaks for the whole group; an empty one reports category 1.
int CAIPoiMobile::GetMovementCategory() const { return Members().empty() ? 1 : Members().front()->GetMovementCategory(); }

float CAIPoiMobile::GetDistanceSinceLanding() const {
    float most = 0.0f;
    // The largest distance counts, so the member longest away from a landing decides.
    for (const CAIPoiMobile* m : Members()) most = std::max(most, m->GetDistanceSinceLanding());
    return most;
}

bool CAIPoiMobile::HasMovementLimit() const {
    return std::any_of(Members().begin(), Members().end(), [](const CAIPoiMobile* m) { return m->HasMovementLimit(); });
}

bool CAIPoiMobile::CanReachAndReturn(float x, float y) const {
    // One limited member is enough to make the check necessary; without one, any distance is
    // accepted.
    if (!HasMovementLimit()) return true;
    const CAIPoiObjectState& state = m_Activities.GetProjectedState();
    const CWorldDesc* world = GetAIObjectWorld(m_pBrain).m_pWorld;
    auto distance = [world](float x1, float y1, float x2, float y2) {
        return world ? world->GetDistance(x1, y1, x2, y2) : std::hypot(x2 - x1, y2 - y1);
    };
    // Without a destination the way back leads to where the mobile stands.
    float backX = state.m_fX, backY = state.m_fY;
    if (state.m_pDestination) state.m_pDestination->GetPosition(backX, backY);
    // Adds the tasks already queued, the way out from the projected position and the way back.
    // With 3 queued, 4 out and 5 back the way is 12, and a limit of exactly 12 is not enough.
    const float way = m_Activities.GetQueuedTasksDistance() + distance(state.m_fX, state.m_fY, x, y) +
                      distance(x, y, backX, backY);
    return GetMovementLimit() > way;
}

// CAIObjectMaker

void CAIObjectMaker::CreateAIObjects(CAIBrain& brain) {
    // The view's world must be filled in beforehand; only the player number is set here, and
    // without a world no objects are made.
    CAIObjectWorld& view = brain.Members().m_World;
    if (brain.GetOwner()) view.m_iPlayer = brain.GetOwner()->GetPlayerNumber();
    CWorldDescServer* world = view.m_pWorld;
    if (!world) return;
    std::vector<std::pair<CAIPoiObject*, CPoiObject*>> made;
    for (IWorldPoi* poi : world->GetAllObjects()) {
        CPoiObject* object = poi ? poi->AsPoiObject() : nullptr;
        if (!object || object->IsRemoved()) continue;
        std::unique_ptr<CAIPoiObject> ai;
        switch (object->GetKind()) {
            case enumPoiCity: ai = std::make_unique<CAICity>(&brain); break;
            case enumPoiAirfield: ai = std::make_unique<CAIAirfield>(&brain); break;
            case enumPoiResourceSource: ai = std::make_unique<CAIResource>(&brain); break;
            case enumPoiUnit: ai = std::make_unique<CAIUnit>(&brain); break;
            default: continue;
        }
        ai->Bind(object);
        // Recorded before the next line moves ownership to the brain; the raw pointers stay usable
        // because the brain now holds the objects.
        made.emplace_back(ai.get(), object);
        brain.AddAIObject(std::move(ai));
    }
    std::unordered_map<int, CAIPoiObject*> byId;
    for (auto& [ai, object] : made) byId.emplace(object->GetId(), ai);
    // Gives null for an id with no AI object, such as an object that was removed or is of a kind
    // skipped above.
    auto find = [&byId](int id) {
        auto at = byId.find(id);
        return at == byId.end() ? nullptr : at->second;
    };
    // Needs are updated once all objects are bound, but before destinations and containers are
    // linked.
    for (auto& [ai, object] : made)
        if (auto* unit = dynamic_cast<CAIUnit*>(ai)) unit->UpdateNeeds();
    // Destinations and containers once every AI object exists.
    for (auto& [ai, object] : made) {
        if (object->GetKind() != enumPoiUnit) continue;
        auto* unit = static_cast<CUnit*>(object);
        // The order's target may have no AI object; the null is then ignored and no destination is
        // set.
        if (const CUnitOrder* order = unit->GetCurrentUnitOrder()) ai->SetDestinationObject(find(order->GetTargetId()));
        // A container without an AI object is skipped, leaving the unit with no container in its
        // state.
        if (CPoiObject* container = unit->GetContainer())
            if (CAIPoiObject* holder = find(container->GetId())) ai->SetContainer(holder);
    }
}
