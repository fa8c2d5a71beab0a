/*
 * Rates what a computer player could go for on the map: capturing cities, resource sites and
 * airfields, damaging cities and destroying units. A target enters through SetTarget, and each
 * leaf class then turns its value, owner and relation into a simple interest. The spatial base
 * links desires that lie near each other, works out how fast the player could get there over its
 * nationwide pathways, and combines interest and accessibility into Score. Targets must be set
 * before desires are connected, because AddConnection reads kinds and positions once and stores
 * the outcome. The brain and the database are borrowed pointers, and the methods fall back to
 * neutral values when they are missing.
 */
#include "ai/AIDesires.h"

#include <algorithm>

#include "ai/AIBrain.h"
#include "ai/AICurve.h"
#include "ai/AIObjects.h"
#include "ai/AIPlayer.h"
#include "ai/AIQuickCombat.h"
#include "ai/AIRegions.h"
#include "ai/AIThoughtDatabase.h"
#include "ai/AIUnitCombatObject.h"
#include "ai/AIUnitActionIdea.h"
#include "ai/AIUnitTypeMaxima.h"
#include "ai/MultiRegion.h"
#include "ai/NationwidePathways.h"
#include "objects/Airfield.h"
#include "objects/Attrition.h"
#include "objects/City.h"
#include "objects/ResourceSource.h"
#include "objects/Unit.h"
#include "rules/AttackVs.h"
#include "rules/UnitTemplate.h"
#include "server/WorldDescServer.h"
#include "world/Geo.h"
#include "world/WorldDescPlayerProxy.h"

namespace {

// Capability entries a desire asks for.
constexpr int kEntryCityCapture = 10, kEntryResourceCapture = 15;

// A missing type rates 0, which CalculateAccessibility skips before it divides by the rate.
float RateOf(const CUnitTemplate* type) { return type ? type->GetMovementRates().GetRateFactor() : 0.0f; }

// Without combat data the value is 0, so callers that divide by it have to add something first, as
// the destroy-unit interest does.
float WeightedValueOf(const CUnitTemplate* type) {
    const IUnitTemplateAIData* data = type ? type->GetAIQuickCombatData() : nullptr;
    return data ? data->GetWeightedValue() : 0.0f;
}

// Null also when the object's world object is something other than a unit.
CUnit* WorldUnitOf(const CAIPoiObject* object) {
    return object ? dynamic_cast<CUnit*>(object->GetWorldObject()) : nullptr;
}

const CUnitTemplate* UnitTypeOf(const CAIPoiObject* object) {
    const auto* unit = dynamic_cast<const CAIUnit*>(object);
    return unit ? unit->GetUnitType() : nullptr;
}

}  // namespace

// Connections

float CAIDesireConnection::GetWeight() const {
    // Without a transition the plain and the way distance are added, each capped at 250, and the
    // weight falls from 1 at a sum of 100 to 0 at 250. A distance of 80 with a way of 95 gives
    // 175, so (150 - 75) / 150 = 0.5.
    if (m_nTransitions == 0) {
        const float d = std::min(m_fDistance, 250.0f) + std::min(m_fWayDistance, 250.0f);
        if (d < 100.0f) return 1.0f;
        if (d < 250.0f) return (150.0f - (d - 100.0f)) / 150.0f;
        return 0.0f;
    }
    // With transitions the way distance is ignored: the count sets a ceiling and the plain
    // distance alone fades it. Two transitions at distance 175 give 0.5 * 0.6 = 0.3.
    const float b = m_nTransitions == 1 ? 0.8f : m_nTransitions == 2 ? 0.6f : m_nTransitions == 3 ? 0.4f : 0.2f;
    if (m_fDistance < 100.0f) return b;
    if (m_fDistance < 250.0f) return (150.0f - (m_fDistance - 100.0f)) / 150.0f * b;
    return 0.0f;
}

// CAIDesire2

CAIDesire2::CAIDesire2() {
    m_DistanceCurve.SetPoint(0.0f, 1.0f);
    m_DistanceCurve.SetPoint(50.0f, 0.5f);
}

CAIDesire2::~CAIDesire2() = default;

// Kept as a plain pointer, without a check for null or for a project already listed.
void CAIDesire2::AddProject(CAITacticalProject2* project) { m_Projects.push_back(project); }

// 0 is also the owner number of unowned objects, so a desire without a database acts for nobody.
int CAIDesire2::GetPlayer() const { return m_pDatabase ? m_pDatabase->GetPlayer() : 0; }

// Without a database the answer is 2, which is neither the hostile relation 1 nor the relation 4
// that zeroes the interest.
int CAIDesire2::GetRelationTo(int player) const {
    return m_pDatabase ? m_pDatabase->GetRelation(GetPlayer(), player) : 2;
}

// CAIDesireSpatial

CAIDesireSpatial::CAIDesireSpatial() = default;
CAIDesireSpatial::~CAIDesireSpatial() = default;

float CAIDesireSpatial::GetAreaSimpleInterest() const {
    float s = GetSimpleInterest();
    // A desire worth nothing by itself stays at nothing, however good its neighbours are.
    if (s == 0.0f) return 0.0f;
    for (const auto& c : m_Connections) {
        // Connections with sign -1 join capturing and damaging a city; they work against each
        // other, so they add nothing.
        if (c->m_nSign != 1 || !c->m_pOther) continue;
        const float crossing = c->m_nTransitions >= 2 ? 0.7f : 1.0f;
        // Takes the neighbour's simple interest, not its area interest, so linked desires cannot
        // call each other in circles. A neighbour worth 20 at distance 80 with two transitions
        // adds 20 * 0.7 * 0.9 * 0.6 = 7.56.
        s += c->m_pOther->GetSimpleInterest() * crossing * 0.9f * c->GetWeight();
    }
    return s;
}

// Looked up from the current position at each call, so the result follows a target that moves;
// null without a database or manager.
CMultiRegion* CAIDesireSpatial::GetMultiRegion() const {
    CMultiRegionManager* manager = m_pDatabase ? m_pDatabase->GetMultiRegionManager() : nullptr;
    if (!manager) return nullptr;
    const CLocation at = GetPosition();
    return manager->GetMultiRegionAt(at.m_fX, at.m_fY);
}

float CAIDesireSpatial::GetDistanceTo(float x, float y) const {
    const CLocation at = GetPosition();
    return m_pDatabase ? m_pDatabase->GetDistance(at.m_fX, at.m_fY, x, y) : 0.0f;
}

// Adds one direction only: the other desire learns nothing of this one unless it is connected in
// turn. The other is held by plain pointer and must outlive the connection. Distances and
// transitions are stored as they are now and do not follow later moves.
void CAIDesireSpatial::AddConnection(int player, CAIDesireSpatial* other) {
    (void)player;
    if (!other) return;
    auto c = std::make_unique<CAIDesireConnection>();
    const int a = GetKind(), b = other->GetKind();
    // Needs both targets set, since a capture desire reports its kind from its target.
    c->m_nSign = (a == kCaptureCity || b == kCaptureCity) && (a == kDamageCity || b == kDamageCity) ? -1 : 1;
    const CLocation here = GetPosition(), there = other->GetPosition();
    c->m_fDistance = GetDistanceTo(there.m_fX, there.m_fY);
    CWorldDesc* world = m_pDatabase ? m_pDatabase->GetWorld() : nullptr;
    c->m_bLandCell = world && world->IsLandAtPoint(here.m_fX, here.m_fY);
    // These defaults stay when no pathway is found. GetWeight then counts the plain distance
    // twice: 60 becomes 120 and weighs 130 / 150, about 0.87.
    c->m_fWayDistance = c->m_fDistance;
    c->m_nTransitions = 0;
    float wayDistance = 0.0f;
    int transitions = 0;
    if (CMultiRegion* mine = GetMultiRegion();
        mine && mine->GetNeutralPathways(there.m_fX, there.m_fY, wayDistance, transitions)) {
        c->m_nTransitions = transitions;
        // The way distance is used only for ways without a transition; otherwise kNone marks it as
        // not applicable.
        c->m_fWayDistance = transitions != 0 ? kNone : wayDistance;
        const CMultiRegion* theirs = other->GetMultiRegion();
        const auto holdsCity = [](const CMultiRegion* r) {
            return r && (r->m_iClass == CPathfinderPoint::kClassCity || r->GetCity() != nullptr);
        };
        // Passing between a city region and a different region counts as one transition even if
        // the pathway reports none, which caps the weight at 0.8.
        if (mine != theirs && (holdsCity(mine) || holdsCity(theirs)) && transitions == 0) c->m_nTransitions = 1;
    }
    c->m_pOther = other;
    m_Connections.push_back(std::move(c));
}

void CAIDesireSpatial::CalculateAccessibility() {
    m_fBestTimeToTarget = kNone;
    m_fNationalDistance = kNone;
    Accessibility01 = AICurve({{0, 1}, {1, 0.8f}, {5, 0.4f}, {10, 0.1f}, {20, 0.05f}}, kNone);
    const CMultiRegionNationwidePathways* national = m_pDatabase ? m_pDatabase->GetNationalData() : nullptr;
    const CMultiRegion* region = GetMultiRegion();
    const CRegionPathwayItem* item = national && region ? national->GetSet(5).GetItem(region->m_iIndex) : nullptr;
    if (!item) return;
    // Each transition costs as much as 100 of distance. Two transitions and a distance of 300 make
    // 500; at a rate of 100 the time is 5, and the curve gives 0.4.
    const float cost = static_cast<float>(item->m_iTransitions) * 100.0f + item->m_fDistance;
    // The land and sea flags are set only for a target reached without a transition, from the
    // class of its region.
    if (item->m_iTransitions == 0) {
        m_bTargetOnLand = region->m_iClass == CPathfinderPoint::kClassLand ||
                          region->m_iClass == CPathfinderPoint::kClassCity;
        m_bTargetAtSea = region->m_iClass == CPathfinderPoint::kClassWater;
    }
    // Transports, carriers and the types that help the requirement.
    CAIUnitTypeMaxima candidates;
    candidates.Rebuild(m_Requirement, m_pDatabase->m_BuildableOrFieldedUnitTypes.GetTypes());
    float best = kNone;
    for (const CUnitTemplate* type : candidates.GetTypes()) {
        const float rate = RateOf(type);
        if (rate <= 0.0f) continue;
        // The range is compared with the bare distance, without the surcharge for transitions. A
        // limited type with a return range of 250 cannot serve a distance of 300 and so never
        // improves the best time.
        const bool outOfRange = type->m_bHasMovementLimit && type->GetReturnHomeRange() < item->m_fDistance;
        best = std::min(best, outOfRange ? kNone : cost / rate);
    }
    m_fBestTimeToTarget = best;
    m_fNationalDistance = item->m_fDistance;
    Accessibility01 = AICurve({{0, 1}, {1, 0.8f}, {5, 0.4f}, {10, 0.1f}, {20, 0.05f}}, best);
}

// Lists the units likely to stand in the way: unowned ones right at the target, then hostile ones
// along the player's pathway to it. The list is rebuilt from empty at each call and holds plain
// pointers to the brain's units.
void CAIDesireSpatial::CollectResistance() {
    // Set even when the method returns early, so an empty list may also mean that there was no
    // brain, database or pathway to look at.
    m_bResistanceCollected = true;
    m_ResistanceUnits.clear();
    if (!m_pBrain || !m_pDatabase) return;
    const int player = GetPlayer();
    const CLocation at = GetPosition();
    const std::vector<CAIUnit*>& units = m_pBrain->GetAIUnits();
    for (CAIUnit* unit : units) {
        // Unowned units count here without a relation check, and only within a distance of 2 of
        // the target.
        if (unit->GetOwner() != 0) continue;
        float x = 0.0f, y = 0.0f;
        unit->GetPosition(x, y);
        if (m_pDatabase->GetDistance(at.m_fX, at.m_fY, x, y) < 2.0f) m_ResistanceUnits.push_back(unit);
    }
    // Enemies near the player's way there, from the target back to the start.
    const CMultiRegionNationwidePathways* national = m_pDatabase->GetNationalData();
    const CMultiRegion* region = GetMultiRegion();
    if (!national || !region) return;
    const CRegionPathwaySet& ways = national->GetSet(5);
    std::vector<CAIUnit*> enemies;
    for (CAIUnit* unit : units) {
        const CPoiObject* w = unit->GetWorldObject();
        // Filtered once up front, so the walk along the pathway does not ask for relations again
        // at every point.
        if (w && w->GetOwner() != 0 && m_pDatabase->GetRelation(w->GetOwner(), player) == 1) enemies.push_back(unit);
    }
    // Bounds the walk by the number of items in the set, so predecessors that formed a loop could
    // not keep it running forever.
    int steps = ways.GetItemCount();
    for (const CRegionPathwayItem* item = ways.GetItem(region->m_iIndex); item && item->m_pPoint && steps-- >= 0;
         item = item->GetPredecessor()) {
        for (CAIUnit* unit : enemies) {
            // A unit can be within 200 of several pathway points but must be listed once.
            if (std::find(m_ResistanceUnits.begin(), m_ResistanceUnits.end(), unit) != m_ResistanceUnits.end())
                continue;
            float x = 0.0f, y = 0.0f;
            unit->GetPosition(x, y);
            if (m_pDatabase->GetDistance(item->m_pPoint->m_fX, item->m_pPoint->m_fY, x, y) < 200.0f)
                m_ResistanceUnits.push_back(unit);
        }
    }
}

void CAIDesireSpatial::CalculateScore(int mode) {
    // Other modes leave Score and the scored flag untouched.
    if (mode != 1) return;
    m_bScored = true;
    // The area interest already contains the simple one, so a desire without neighbours scores its
    // simple interest times accessibility. With simple 10, area 17.56 and accessibility 0.4 the
    // score is 0.4 * (7 + 5.27), about 4.9.
    Score = GetAccessibility() * (0.7f * GetSimpleInterest() + 0.3f * GetAreaSimpleInterest());
}

// Unowned targets and those of a player in relation 1 are open. Any other owner is off limits
// unless this player's proxy lists it among the sneak attacks; without a server world or proxy it
// stays off limits. The owner is the one recorded by SetTarget, not the current one.
bool CAIDesireSpatial::IsTargetOffLimits() const {
    if (m_nTargetOwner == 0) return false;
    if (GetRelationTo(m_nTargetOwner) == 1) return false;
    const auto* world = m_pDatabase ? dynamic_cast<CWorldDescServer*>(m_pDatabase->GetWorld()) : nullptr;
    const CWorldDescPlayerProxy* proxy = world ? world->GetPlayerProxy(GetPlayer()) : nullptr;
    return !(proxy && proxy->m_SneakAttacks.Contains(m_nTargetOwner));
}

// Adds up the combat value of the connected destroy targets closer than d. The desire's own target
// is not included, and off-limits targets are left out.
float CAIDesireSpatial::GetNearbyEnemyValue(float d) const {
    float sum = 0.0f;
    for (const auto& c : m_Connections)
        if (c->m_fDistance < d && c->m_pOther && c->m_pOther->GetKind() == kDestroyUnit &&
            !c->m_pOther->IsTargetOffLimits())
            sum += WeightedValueOf(UnitTypeOf(c->m_pOther->GetTarget()));
    return sum;
}

// The desire itself always comes first, whatever its kind, and off-limits neighbours are included,
// so the caller has to filter them.
void CAIDesireSpatial::CollectNearbyDestroyDesires(std::vector<CAIDesireSpatial*>& out) {
    out.push_back(this);
    for (const auto& c : m_Connections)
        if (c->m_fDistance < 30.0f && c->m_pOther && c->m_pOther->GetKind() == kDestroyUnit) out.push_back(c->m_pOther);
}

// Goes by the target being a unit, not by the kind of desire, and checks neither relation nor
// off-limits. Units are appended, so what the caller already had in the list stays.
void CAIDesireSpatial::CollectNearbyEnemyUnits(std::vector<CUnit*>& out) const {
    if (CUnit* unit = dynamic_cast<CAIUnit*>(GetTarget()) ? WorldUnitOf(GetTarget()) : nullptr) out.push_back(unit);
    for (const auto& c : m_Connections)
        if (c->m_fDistance < 30.0f && c->m_pOther && dynamic_cast<CAIUnit*>(c->m_pOther->GetTarget()))
            if (CUnit* unit = WorldUnitOf(c->m_pOther->GetTarget())) out.push_back(unit);
}

// Compares what this desire and its close destroy desires require together with what the unit
// types of the collected action ideas offer. Off-limits desires ask for nothing, and that includes
// this one.
void CAIDesireSpatial::CalculateAreaCapabilityMatch() {
    std::vector<CAIDesireSpatial*> nearby;
    CollectNearbyDestroyDesires(nearby);
    CAICapabilityVector wanted;
    for (const CAIDesireSpatial* d : nearby)
        if (!d->IsTargetOffLimits()) wanted.Add(d->m_Requirement);
    CAICapabilityProfile present;
    for (const CAIUnitActionIdea* idea : m_UnitActionIdeas)
        if (idea && idea->m_pUnitType) present.AddUnitType(idea->m_pUnitType);
    m_fAreaCapabilityMatch = GetCoverage(wanted, present);
}

// CAIDesirePoiObject

CLocation CAIDesirePoiObject::GetPosition() const {
    // Without a target the position is (0, 0), and region and distance lookups then work from that
    // point.
    if (!m_pTarget) return CLocation(0.0f, 0.0f);
    CLocation at;
    m_pTarget->GetPosition(at.m_fX, at.m_fY);
    return at;
}

CPoiObject* CAIDesirePoiObject::GetTargetWorldObject() const {
    return m_pTarget ? m_pTarget->GetWorldObject() : nullptr;
}

// Scales capture interest by the current owner: unowned counts fully, relation 1 is worth 1.3, and
// relation 4 cancels the interest altogether.
float CAIDesirePoiObject::GetCaptureFactor() const {
    if (m_pTarget && m_pTarget->GetOwner() == 0) return 1.0f;
    const int r = GetRelationTo(m_pTarget ? m_pTarget->GetOwner() : 0);
    if (r == 1) return 1.3f;
    if (r == 4) return 0.0f;
    return 1.0f;
}

// Judged by the geo of the region under the target, not by the exact point; false when the region,
// world or geo is missing.
bool CAIDesirePoiObject::IsOnLandGeo() const {
    const CMultiRegion* region = GetMultiRegion();
    CWorldDesc* world = m_pDatabase ? m_pDatabase->GetWorld() : nullptr;
    const CGeo* geo = region && world ? world->GetGeo(region->GetGeoId()) : nullptr;
    return geo && geo->GetType() == enumGeoLand;
}

// Every leaf but damage-city lists itself with its target.
void CAIDesirePoiObject::TakeTarget(CAIPoiObject* object, bool listWithTarget) {
    if (!object) return;
    // Stores a plain pointer, and a second call with the same object would list the desire twice.
    if (listWithTarget) object->m_TargetingDesires.push_back(this);
    // A snapshot: IsTargetOffLimits keeps using this owner, while the interest methods ask the
    // target for its present one.
    m_nTargetOwner = object->GetOwner();
}

// Capture airfield

float CAIDesireCaptureAirfield::GetSimpleInterest() const {
    if (!dynamic_cast<const CAIAirfield*>(m_pTarget)) return 0.0f;
    // A flat value, as an airfield has no production to weigh: 7.8 against an owner in relation 1.
    return 6.0f * GetCaptureFactor();
}

bool CAIDesireCaptureAirfield::CanBeDoneBy(const CUnitTemplate* type) const {
    return type && type->m_bCanCaptureAirfields;
}

bool CAIDesireCaptureAirfield::IsOnLand() const { return IsOnLandGeo(); }

void CAIDesireCaptureAirfield::SetTarget(CAIPoiObject* object) {
    TakeTarget(object, true);
    if (!dynamic_cast<CAIAirfield*>(object)) return;
    m_pTarget = object;
    // Airfields ask for the same capability entry as cities.
    m_Requirement.Set(kEntryCityCapture, 1.0f);
}

CString CAIDesireCaptureAirfield::GetDebugText() const {
    CString text;
    if (const auto* airfield = dynamic_cast<const CAirfield*>(GetTargetWorldObject()))
        text += FormatString(L"CaptureAirfield %s  ObjectId:%d  Owner:%d\r\n", airfield->GetName(),
                             airfield->GetId(), airfield->GetOwner());
    return text + GetRatingText();
}

// Capture city or resource site

int CAIDesireCaptureCitRes::GetKind() const {
    if (!m_pTarget) return kSpatial;
    if (m_pTarget->AsCity()) return kCaptureCity;
    if (m_pTarget->AsResource()) return kCaptureResource;
    return kSpatial;
}

float CAIDesireCaptureCitRes::GetSimpleInterest() const {
    const float f = GetCaptureFactor();
    const CAIPlayer* player = m_pBrain ? m_pBrain->GetOwner() : nullptr;
    if (const CAICity* city = m_pTarget ? m_pTarget->AsCity() : nullptr) {
        // Without a player the city factor is 2, so a city producing 12 held by an owner in
        // relation 1 is worth 12 * 2 * 1.3 = 31.2.
        const float cityFactor = player ? player->GetResourceFactors()[0] : 2.0f;
        return city->GetProduction() * cityFactor * f;
    }
    if (const CAIResource* site = m_pTarget ? m_pTarget->AsResource() : nullptr) {
        const CResourceSource* source = site->m_pResourceSource;
        if (!source) return 0.0f;
        const CString good = source->GetResourceName();
        // Without a player the four named goods count 1 and other goods nothing.
        float factor = 0.0f;
        if (player)
            factor = player->GetResourceFactor(good);
        else if (good == L"Iron" || good == L"Oil" || good == L"Food" || good == L"Gold")
            factor = 1.0f;
        return site->GetAmount() * factor * f;
    }
    return 0.0f;
}

bool CAIDesireCaptureCitRes::CanBeDoneBy(const CUnitTemplate* type) const {
    if (!type) return false;
    if (dynamic_cast<const CAICity*>(m_pTarget)) return type->m_bCanCaptureCities;
    if (const auto* site = dynamic_cast<const CAIResource*>(m_pTarget)) {
        // A site reports through IsCoastal whether land units take it; otherwise, or with no
        // source known, it needs water units. SetTarget applies the same test to the requirement,
        // and the two have to agree.
        const bool landAccess = site->m_pResourceSource && site->m_pResourceSource->IsCoastal();
        return type->m_bCanCaptureResources && (landAccess ? type->IsLandUnit() : type->IsWaterUnit());
    }
    return false;
}

bool CAIDesireCaptureCitRes::IsOnLand() const { return IsOnLandGeo(); }

void CAIDesireCaptureCitRes::SetTarget(CAIPoiObject* object) {
    TakeTarget(object, true);
    if (dynamic_cast<CAICity*>(object)) {
        m_pTarget = object;
        m_Requirement.Set(kEntryCityCapture, 1.0f);
    } else if (auto* site = dynamic_cast<CAIResource*>(object)) {
        m_pTarget = object;
        const bool landAccess = site->m_pResourceSource && site->m_pResourceSource->IsCoastal();
        m_Requirement.Set(landAccess ? kEntryCityCapture : kEntryResourceCapture, 1.0f);
    }
}

CString CAIDesireCaptureCitRes::GetDebugText() const {
    CString text;
    const CPoiObject* w = GetTargetWorldObject();
    if (const auto* city = dynamic_cast<const CCity*>(w))
        text += FormatString(L"CaptureCity %s Prod:%1.0f  ObjectId:%d  Owner:%d\r\n", city->GetName(),
                             city->GetProduction(false, false), city->GetId(), city->GetOwner());
    else if (const auto* site = dynamic_cast<const CResourceSource*>(w))
        text += FormatString(L"CaptureRes %s Prod:%d  ObjectId %d  Owner:%d\r\n", site->GetResourceName(),
                             site->GetIntegerRate(), site->GetId(), site->GetOwner());
    return text + GetRatingText();
}

// Damage city

CAIDesireDamageCity::CAIDesireDamageCity() {
    // The requirement is the same for each city, so it is set once here and SetTarget leaves it
    // alone.
    m_Requirement.Set(3, 1.0f);
    m_Requirement.Set(4, 1.0f);
}

float CAIDesireDamageCity::GetSimpleInterest() const {
    const auto* city = dynamic_cast<const CAICity*>(m_pTarget);
    if (!city || city->GetOwner() == 0) return 0.0f;
    const int r = GetRelationTo(city->GetOwner());
    if (r == 4) return 0.0f;
    const float f = r == 1 ? 1.0f : 0.7f;
    // Small cities are hardly worth damaging: production 1 gives 0, and 7.5 lies halfway between
    // the points (5, 2) and (10, 10) and gives 6. Outside relation 1 that 6 becomes 4.2.
    return AICurve({{1, 0}, {5, 2}, {10, 10}, {100, 100}}, city->GetProduction()) * f;
}

bool CAIDesireDamageCity::CanBeDoneBy(const CUnitTemplate* type) const { return type && type->CanDamageCities(); }

void CAIDesireDamageCity::SetTarget(CAIPoiObject* object) {
    TakeTarget(object, false);
    if (dynamic_cast<CAICity*>(object)) m_pTarget = object;
}

CString CAIDesireDamageCity::GetDebugText() const {
    CString text;
    if (const auto* city = dynamic_cast<const CCity*>(GetTargetWorldObject()))
        text += FormatString(L"DamageCity %s Prod:%1.0f  ObjectId:%d  Owner:%d\r\n", city->GetName(),
                             city->GetProduction(false, false), city->GetId(), city->GetOwner());
    return text + GetRatingText();
}

// Destroy unit

CAIDesireDestroyUnit::CAIDesireDestroyUnit() = default;
CAIDesireDestroyUnit::~CAIDesireDestroyUnit() = default;

// Weighs what the unit cost to build against its combat value, then raises it for a hostile owner
// and for closeness to the player. Unowned units, and relations other than 1, 2 and 3, give 0.
float CAIDesireDestroyUnit::GetSimpleInterest() const {
    const auto* unit = dynamic_cast<const CAIUnit*>(m_pTarget);
    if (!unit || unit->GetOwner() == 0 || !unit->GetUnitType()) return 0.0f;
    const int r = GetRelationTo(unit->GetOwner());
    const float wr = r == 1 ? 1.0f : r == 2 ? 0.5f : r == 3 ? 0.1f : 0.0f;
    if (wr == 0.0f) return 0.0f;
    float x = 0.0f, y = 0.0f;
    unit->GetPosition(x, y);
    float wp = 1.0f;
    CAIRegionManager* regions = m_pDatabase ? m_pDatabase->GetAIRegionManager() : nullptr;
    // A target standing in a region this player owns starts at 1.5 instead of 1.
    if (const CAIRegion* region = regions ? regions->GetAIRegionAt(x, y) : nullptr)
        if (region->m_iOwnerPlayer == GetPlayer()) wp = 1.5f;
    const CMultiRegionNationwidePathways* national = m_pDatabase ? m_pDatabase->GetNationalData() : nullptr;
    const CMultiRegion* home = GetMultiRegion();
    if (const CRegionPathwayItem* item = national && home ? national->GetSet(2).GetItem(home->m_iIndex) : nullptr) {
        // The steps add up: below 200 both apply, for 0.6 in total, and between 200 and 400 only
        // the second does.
        if (item->m_fDistance < 200.0f) wp += 0.3f;
        if (item->m_fDistance < 400.0f) wp += 0.3f;
    }
    const CUnitTemplate* type = unit->GetUnitType();
    const float cost = static_cast<float>(type->m_iProductionCost) + type->m_fIronCost;
    // The 10 keeps the divisor above zero for a type without combat value. Cost 40, relation 1, a
    // place factor of 2.1 and a combat value of 10 give 40 * 2.1 / 20 = 4.2.
    return cost * wr * wp / (WeightedValueOf(type) + 10.0f);
}

// Asks for the attack against the actual world unit, and wants both a way to hit and damage above
// zero.
bool CAIDesireDestroyUnit::CanBeDoneBy(const CUnitTemplate* type) const {
    const CUnit* target = WorldUnitOf(m_pTarget);
    if (!type || !target) return false;
    const CAttackVs* attack = type->GetAttackVsPoi(target);
    return attack && (attack->m_fToHit > 0.0f || attack->m_bAlwaysHits) && attack->m_iDamage > 0;
}

bool CAIDesireDestroyUnit::IsOnLand() const {
    const CUnitTemplate* type = UnitTypeOf(m_pTarget);
    return type && type->IsLandUnit();
}

void CAIDesireDestroyUnit::SetTarget(CAIPoiObject* object) {
    TakeTarget(object, true);
    if (!dynamic_cast<CAIUnit*>(object)) return;
    m_pTarget = object;
    // The requirement is handed a plain pointer to the combat object, so it is emptied before that
    // object is released. This also keeps an earlier target from adding to the new one.
    m_Requirement.m_Units.clear();
    m_Requirement.m_UnitTypes.Clear();
    m_pCombatObject.reset();
    if (const CUnit* unit = WorldUnitOf(object)) {
        m_pCombatObject = std::make_unique<CAIUnitCombatObject>(unit);
        m_Requirement.AddUnit(m_pCombatObject.get());
    }
}

// Works from the two unit types alone, with the given type attacking, so the present state of the
// target unit does not enter. Returns 0 when either type is unknown.
float CAIDesireDestroyUnit::EstimateAttrition(const CUnitTemplate* type) const {
    const CUnitTemplate* target = UnitTypeOf(m_pTarget);
    if (!type || !target) return 0.0f;
    CAttritionCombatant attacker, defender;
    attacker.SetTemplate(type);
    defender.SetTemplate(target);
    CAttritionResult result;
    CalculateAttrition(attacker, defender, true, result);
    return result.m_fAttrition;
}

CString CAIDesireDestroyUnit::GetDebugText() const {
    CString text;
    if (dynamic_cast<const CUnit*>(GetTargetWorldObject()))
        if (const CUnitTemplate* type = UnitTypeOf(m_pTarget))
            text += FormatString(L"DestroyUnit %s ObjectId:%d  Owner:%d\r\n", type->GetInternalName(),
                                 m_pTarget->GetObjectId(), m_pTarget->GetOwner());
    return text + GetRatingText();
}

// Shared by the leaves

bool CAIDesirePoiObject::CanBeDoneFrom(const CPoiObject* object) const {
    // A city passes without a look at what it can build; a unit is judged by its type, and other
    // objects fail.
    if (dynamic_cast<const CCity*>(object)) return true;
    if (const auto* unit = dynamic_cast<const CUnit*>(object)) return CanBeDoneBy(unit->GetTemplate());
    return false;
}

// The two interests are computed afresh here, while accessibility and score are the stored values,
// so the lines may not match if things changed since the last scoring.
CString CAIDesirePoiObject::GetRatingText() const {
    return FormatString(L"  Simple Interest: %0.1f\r\n", GetSimpleInterest()) +
           FormatString(L"  Area Simple Interest: %0.1f\r\n", GetAreaSimpleInterest()) +
           FormatString(L"  Accessibility01: %0.2f\r\n", Accessibility01) + FormatString(L"  Score: %0.1f\r\n", Score);
}
