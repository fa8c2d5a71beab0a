// CPoiObjectCombatState: set-up and the values of one participant.
#include <bit>
#include <cmath>

#include "objects/CombatCity.h"
#include "objects/CombatResolver.h"
#include "objects/PoiObject.h"
#include "objects/Unit.h"
#include "rules/AttackVs.h"
#include "rules/UnitTemplate.h"
#include "rules/Unitset.h"
#include "world/WorldDesc.h"

namespace {
// The kinds that IsCity, IsAirfield, IsFortification and IsResourceSite test for, 4 to 7.
bool IsInstallationKind(int kind) { return kind >= 4 && kind <= 7; }
}  // namespace

CPoiObjectCombatState::CPoiObjectCombatState(CCombatResolver* combat, CPoiObject& object) {
    m_pCombat = combat;
    InitFromObject(object);
}

CPoiObjectCombatState::CPoiObjectCombatState(CCombatResolver* combat, int owner, const CUnitTemplate& unitTemplate) {
    m_pCombat = combat;
    InitFromTemplate(owner, unitTemplate);
}

// Fields not set here keep the defaults of SCombatStateValues. ResetForRound must come last, as it
// copies the initial values into the current ones.
CPoiObjectCombatState::CPoiObjectCombatState(CCombatResolver* combat, int owner, int kind) {
    m_pCombat = combat;
    m_nKind = kind;
    m_nInitialOwner = owner;
    m_nInitialHitPoints = 1;
    m_bCaptureAllowed = false;
    ResetForRound();
}

void CPoiObjectCombatState::Reuse(CCombatResolver* combat, CPoiObject& object) {
    // Assigns the base part alone, so the lists keep their memory and the memos survive for
    // ForgetFound to judge. It must precede InitFromObject, which sets only what suits the
    // object's kind: without it, a state last used for a unit would keep that unit's template when
    // reused for a city.
    static_cast<SCombatStateValues&>(*this) = SCombatStateValues{};
    m_InitialBuildings.clear();
    m_Opponents.clear();
    m_Buildings.clear();
    m_pCombat = combat;
    InitFromObject(object);
}

void CPoiObjectCombatState::ForgetFound() {
    const uint32_t pass = qel::GetCombatPassMark();
    // Mark 0 means no pass is running, so outside one the memos are always dropped. Within the
    // same pass the distance, terrain and defence memos may stay, because each is checked against
    // the values it was found from before it is used.
    if (pass != 0 && pass == m_nPassMark) {
        // The object's record may differ from the last one's of the same pair.
        if (!m_RecordFound.byTemplates) m_RecordFound = {};
        return;
    }
    m_nPassMark = pass;
    m_RecordFound = {};
    m_DistanceFound = {};
    m_TerrainFound = {};
    m_DefenseFound = {};
    // A null template with element 0 is a matching pair, the same that FindTemplateElement would
    // store.
    m_pElementOf = nullptr;
    m_nElement = 0;
}

// Fills the initial values and lets ResetForRound copy them into the current ones. It expects a
// state that is new or cleared by Reuse, since fields that do not apply to the object's kind are
// left alone.
void CPoiObjectCombatState::InitFromObject(CPoiObject& object) {
    ForgetFound();
    m_pObject = &object;
    m_nKind = object.GetObjectType();
    m_nInitialOwner = object.GetOwner();
    const SMapPoint p = object.GetMapPosition();
    m_fX = p.x;
    m_fY = p.y;
    m_nInitialHitPoints = 1;
    m_bExploded = false;
    m_bInitialAttackAvailable = true;
    if (CUnit* unit = object.AsUnit()) {
        // Units count as kind 12 whatever GetObjectType returned, because the combat rules here
        // test for that number.
        m_nKind = 12;
        m_pTemplate = unit->GetTemplate();
        m_bInitialAttackAvailable = unit->IsArmed();
        m_nInitialHitPoints = unit->GetHitPoints();
        m_bEntrenched = unit->IsEntrenched();
        m_nExperienceBand = unit->GetExperienceLevel();
        // Kept with the experience so that GetExperienceMultiplier can tell later whether this
        // band still holds.
        m_nBandAtInit = m_nExperienceBand;
        m_fExperienceAtInit = unit->GetExperience();
        m_bLandedOrDocked = unit->IsLanded();
        m_bMoving = unit->IsMoving();
        // A moving unit defends by its own element: the ground it stands on
        // is asked only of one that stands still.
        if (!m_bMoving) {
            STerrainFound& found = m_TerrainFound;
            // Coordinates are compared by their bits, so the terrain is reused only for exactly
            // the same position of the same unit. While a unit moves, m_nTerrain keeps its default
            // of 5, which GetDefenseValue does not read in that case.
            const uint32_t at[2] = {std::bit_cast<uint32_t>(m_fX), std::bit_cast<uint32_t>(m_fY)};
            if (found.object != unit || found.at[0] != at[0] || found.at[1] != at[1])
                found = {unit, {at[0], at[1]}, unit->GetTerrainKindHere()};
            m_nTerrain = found.terrain;
        }
    } else if (m_nKind == 4) {
        // Population, refugees, production and buildings are copied for cities only; for the other
        // kinds below they stay zero or empty.
        m_nInitialHitPoints = object.GetHitPoints();
        m_fInitialPopulation = object.GetPopulation();
        m_fInitialRefugees = object.GetRefugees();
        m_fInitialProduction = qel::combatcity::GetProductionProgress(object);
        m_InitialBuildings = qel::combatcity::GetBuildingNames(object);
    } else {
        m_nInitialHitPoints = object.GetHitPoints();
    }
    ResetForRound();
}

void CPoiObjectCombatState::InitFromTemplate(int owner, const CUnitTemplate& unitTemplate) {
    ForgetFound();
    m_pObject = nullptr;
    m_bCaptureAllowed = true;
    m_bInitialAttackAvailable = true;
    m_nKind = 12;
    m_pTemplate = &unitTemplate;
    m_nInitialOwner = owner;
    // A template has no live unit behind it, so it starts with full hit points.
    m_nInitialHitPoints = unitTemplate.m_iMaxHP;
    m_bExploded = false;
    // m_bMoving is not set here, so a new state stands still and GetDefenseValue uses this number
    // as its terrain: 10 for air, 1 for water and 5 for the rest.
    m_nTerrain = unitTemplate.IsAirUnit() ? 10 : unitTemplate.IsWaterUnit() ? 1 : 5;
    m_fInitialPopulation = m_fInitialRefugees = m_fInitialProduction = 0.0f;
    m_bEntrenched = false;
    m_bLandedOrDocked = false;
    ResetForRound();
}

// Puts the current values back to those at set-up, so one state can fight several rounds.
// Position, terrain, entrenchment and template are not touched.
void CPoiObjectCombatState::ResetForRound() {
    m_nOwner = m_nInitialOwner;
    m_nHitPoints = m_nInitialHitPoints;
    m_fPopulation = m_fInitialPopulation;
    m_fRefugees = m_fInitialRefugees;
    m_fProduction = m_fInitialProduction;
    // The copy is skipped only when both lists are empty. If just the initial list is empty it
    // still runs, to clear the buildings of the last round.
    if (!m_Buildings.empty() || !m_InitialBuildings.empty()) m_Buildings = m_InitialBuildings;
    m_bAttackAvailable = m_bInitialAttackAvailable;
    m_Opponents.clear();
    m_fExperienceGained = 0.0f;
    // Must be cleared together with the gain. With 3 still marked as applied and a gain of 0,
    // ApplyResults would take 3 experience away from the unit.
    m_fExperienceApplied = 0.0f;
    m_bExploded = false;
    m_pLastOpponent = nullptr;
}

// Keeps each opponent once, however often the two meet. The pointers are not owned.
void CPoiObjectCombatState::AddOpponent(CPoiObjectCombatState& state) {
    for (CPoiObjectCombatState* s : m_Opponents)
        if (s == &state) return;
    m_Opponents.push_back(&state);
}

// Predicates

bool CPoiObjectCombatState::IsUnitGroup() const { return m_pObject && m_pObject->GetKind() == enumPoiUnitGroup; }

// Element 0 is remembered too, so a template that is neither air, land nor water is not examined
// again.
void CPoiObjectCombatState::FindTemplateElement() const {
    m_pElementOf = m_pTemplate;
    m_nElement = !m_pTemplate                ? 0
                 : m_pTemplate->IsAirUnit()  ? 1
                 : m_pTemplate->IsLandUnit() ? 2
                 : m_pTemplate->IsWaterUnit() ? 3
                                              : 0;
}

bool CPoiObjectCombatState::IsLandObject() const { return m_pObject && m_pObject->IsGroundUnit(); }
bool CPoiObjectCombatState::IsWaterObject() const { return m_pObject && m_pObject->IsSeaUnit(); }
bool CPoiObjectCombatState::IsAirObject() const { return m_pObject && m_pObject->IsAirUnit(); }

// In simulation the template alone makes a unit mobile; otherwise the object is asked, which also
// covers mobiles that are not units.
bool CPoiObjectCombatState::IsMobileUnit() const {
    return (m_nKind == 12 && m_pTemplate) || (m_pObject && m_pObject->IsMobileKind());
}

bool CPoiObjectCombatState::IsCombatUnit() const { return m_nKind == 12 && m_pTemplate && m_pTemplate->m_bCombatUnit; }

// Template values

int CPoiObjectCombatState::GetMaxHitPoints() const {
    return m_nKind == 12 && m_pTemplate ? m_pTemplate->m_iMaxHP : 0;
}

float CPoiObjectCombatState::GetMovementRate() const {
    return m_pTemplate ? m_pTemplate->GetMovementRates().GetRateFactor() : 0.0f;
}

// The template decides when there is one. The cast of a null object gives null, so a state with
// neither answers false, and GetBlastRadius follows the same pattern with 0.
bool CPoiObjectCombatState::SelfDestructsOnAttack() const {
    if (m_pTemplate) return m_pTemplate->m_bSelfDestructsOnAttack;
    auto* mobile = dynamic_cast<const CPoiMobile*>(m_pObject);
    return mobile && mobile->SelfDestructsOnAttack();
}

float CPoiObjectCombatState::GetBlastRadius() const {
    if (m_pTemplate) return m_pTemplate->m_fSelfDestructBlastRadius;
    auto* mobile = dynamic_cast<const CPoiMobile*>(m_pObject);
    return mobile ? mobile->GetSelfDestructBlastRadius() : 0.0f;
}

bool CPoiObjectCombatState::CanDamageAirfields() const {
    if (m_pTemplate) return m_pTemplate->m_bCanDamageAirfields;
    return m_pObject && m_pObject->CanDamageAirfields();
}

bool CPoiObjectCombatState::CanDestroyAirfields() const {
    if (m_pTemplate) return m_pTemplate->m_bCanDestroyAirfields;
    return m_pObject && m_pObject->CanDestroyAirfields();
}

// Asks the template only, so a mobile without one has no city attack even if its object has a
// strength against cities.
bool CPoiObjectCombatState::HasCityAttack() const { return m_pTemplate && m_pTemplate->CanDamageCities(); }

// Combat values

const CAttackVs* CPoiObjectCombatState::GetAttackRecord(const CPoiObjectCombatState& target) const {
    SRecordFound& found = m_RecordFound;
    // Everything FindAttackRecord depends on is compared. A null record does not count as found,
    // so a pair without one is looked up each time.
    if (found.record && found.targetTemplate == target.m_pTemplate && found.targetObject == target.m_pObject &&
        found.ownTemplate == m_pTemplate && found.ownObject == m_pObject && found.targetKind == target.m_nKind &&
        found.ownKind == m_nKind && found.targetLanded == target.m_bLandedOrDocked)
        return found.record;
    // Mirrors the branches of FindAttackRecord that ask the live object; change both together.
    // ForgetFound relies on it: a record from templates may outlive a reuse within the pass, one
    // from objects may not.
    const bool byObjects = m_nKind == 12 && (m_pTemplate ? target.m_nKind == 12 && !target.m_pTemplate &&
                                                               target.m_pObject && m_pObject
                                                         : m_pObject && target.m_pObject);
    found = {target.m_pTemplate, target.m_pObject, m_pTemplate, m_pObject, target.m_nKind, m_nKind,
             target.m_bLandedOrDocked, !byObjects, FindAttackRecord(target)};
    return found.record;
}

// Only units have attack records. The template answers in general, but a target unit without a
// template gives it nothing to look up, so that pair goes to the live objects when both exist. An
// attacker without a template also needs both objects, else the result is null.
const CAttackVs* CPoiObjectCombatState::FindAttackRecord(const CPoiObjectCombatState& target) const {
    if (m_nKind != 12) return nullptr;
    if (m_pTemplate) {
        if (target.m_nKind == 12 && !target.m_pTemplate && target.m_pObject && m_pObject)
            return m_pObject->GetAttackRecordFor(*target.m_pObject, target.m_bLandedOrDocked);
        return m_pTemplate->GetAttackVsTarget(target.m_nKind, target.m_pTemplate, target.m_bLandedOrDocked);
    }
    if (m_pObject && target.m_pObject) return m_pObject->GetAttackRecordFor(*target.m_pObject, target.m_bLandedOrDocked);
    return nullptr;
}

float CPoiObjectCombatState::GetAttackValue(const CPoiObjectCombatState& target) const {
    // The record is fetched only for unit against unit, since GetAttackValueWith does not use it
    // for installations.
    return GetAttackValueWith(target, m_nKind == 12 && target.m_nKind == 12 ? GetAttackRecord(target) : nullptr);
}

float CPoiObjectCombatState::GetAttackValueWith(const CPoiObjectCombatState& target, const CAttackVs* record) const {
    if (m_nKind != 12) return 0.0f;
    if (target.m_nKind == 12) return record ? record->m_fToHit : 0.0f;
    // Other kinds give 0, which makes Resolve pass over them as targets.
    if (!IsInstallationKind(target.m_nKind)) return 0.0f;
    if (m_pTemplate) return m_pTemplate->GetToHitVs(target.m_nKind, nullptr, false);
    if (m_pObject && target.m_pObject) return m_pObject->GetAttackStrengthAgainst(*target.m_pObject, false);
    return 0.0f;
}

float CPoiObjectCombatState::GetDefenseValue() const {
    if (m_nKind != 12) return 0.0f;
    if (!m_pTemplate) return m_pObject ? m_pObject->GetDefaultDefense() : 0.0f;
    // A moving unit defends by its own element, not by the ground below it. The memo compares this
    // resolved index, so a change between moving and standing is noticed through it.
    const int terrain = m_bMoving ? m_pTemplate->GetOwnElementDefenseIndex() : m_nTerrain;
    SDefenseFound& found = m_DefenseFound;
    if (found.unitTemplate != m_pTemplate || found.terrain != terrain || found.entrenched != m_bEntrenched ||
        found.bonus != m_bDefenseBonus || found.landed != m_bLandedOrDocked)
        found = {m_pTemplate, terrain, m_bEntrenched, m_bDefenseBonus, m_bLandedOrDocked,
                 m_pTemplate->GetDefense(terrain, m_bEntrenched, m_bDefenseBonus, m_bLandedOrDocked)};
    return found.value;
}

float CPoiObjectCombatState::GetExperienceMultiplier() const {
    if (m_nKind != 12) return 1.0f;
    if (const CUnit* unit = m_pObject ? m_pObject->AsUnit() : nullptr) {
        // Until the combat adds to the unit's experience, its band is the one
        // found at set-up.
        if (std::bit_cast<uint32_t>(unit->GetExperience()) != std::bit_cast<uint32_t>(m_fExperienceAtInit) ||
            unit->GetTemplate() != m_pTemplate)
            return unit->GetExperienceMultiplier();
        const CUnitset* unitset = m_pTemplate ? m_pTemplate->GetUnitset() : nullptr;
        return unitset ? unitset->GetExperienceMultiplierByLevel(m_nBandAtInit) : 1.0f;
    }
    const CUnitset* unitset = m_pTemplate ? m_pTemplate->GetUnitset() : nullptr;
    // Reached without a live unit, as in simulation; a unit set without experience levels leaves
    // the multiplier neutral at 1.
    if (!unitset || !unitset->HasExperienceLevels()) return 1.0f;
    return unitset->GetExperienceMultiplierByLevel(m_nExperienceBand);
}

float CPoiObjectCombatState::GetAttackRange(const CPoiObjectCombatState& target) const {
    const CAttackVs* record = GetAttackRecord(target);
    return record ? record->GetEffectiveRange() : 0.0f;
}

// An answer of 0 means no priority is known; Resolve turns values outside 1 to 5 into the last
// rank.
int CPoiObjectCombatState::GetTargetPriority(const CPoiObjectCombatState& target) const {
    if (!m_pTemplate) return 0;
    const CAttackVs* record = GetAttackRecord(target);
    return record ? record->m_iP : 0;
}

bool CPoiObjectCombatState::CanCapture(const CPoiObjectCombatState& target) const {
    // A target with a template is a unit and cannot be captured. m_bCaptureAllowed is not
    // consulted here, so a true result does not include that permission.
    if (m_nKind != 12 || target.m_pTemplate) return false;
    if (target.m_pObject && m_pObject) return m_pObject->CanCaptureObject(*target.m_pObject);
    return m_pTemplate && m_pTemplate->CanCaptureKind(target.m_nKind);
}

float CPoiObjectCombatState::DistanceTo(float x, float y) const {
    const CWorldDesc* world = m_pCombat ? m_pCombat->GetWorld() : nullptr;
    if (world) return world->GetDistance(m_fX, m_fY, x, y);
    return std::hypot(x - m_fX, y - m_fY);
}

// Used where an attack record's range or closeness is judged; blast and capture use DistanceTo
// instead. Only the last pair of points is remembered, so a different target or a changed position
// replaces it.
float CPoiObjectCombatState::RulesDistanceTo(const CPoiObjectCombatState& target) const {
    SDistanceFound& found = m_DistanceFound;
    const uint32_t from[2] = {std::bit_cast<uint32_t>(m_fX), std::bit_cast<uint32_t>(m_fY)};
    const uint32_t to[2] = {std::bit_cast<uint32_t>(target.m_fX), std::bit_cast<uint32_t>(target.m_fY)};
    if (found.known && found.from[0] == from[0] && found.from[1] == from[1] && found.to[0] == to[0] &&
        found.to[1] == to[1])
        return found.distance;
    found = {{from[0], from[1]}, {to[0], to[1]}, qel::GetRulesDistance(m_fX, m_fY, target.m_fX, target.m_fY), true};
    return found.distance;
}

bool CPoiObjectCombatState::IsNear(const CPoiObjectCombatState& target) const {
    return IsNearWith(target, GetAttackRecord(target));
}

bool CPoiObjectCombatState::IsNearWith(const CPoiObjectCombatState& target, const CAttackVs* record) const {
    // Without a record nothing is near, and the distance is then not computed.
    return record && CAttackVs::IsCloseAt(RulesDistanceTo(target));
}

bool CPoiObjectCombatState::InRange(const CPoiObjectCombatState& target, int mode) const {
    return InRangeWith(target, mode, GetAttackRecord(target));
}

bool CPoiObjectCombatState::InRangeWith(const CPoiObjectCombatState& target, int mode, const CAttackVs* record) const {
    // Comes before the blast and capture checks, so without a record even a target at distance 0
    // is out of range.
    if (!record) return false;
    const float blast = GetBlastRadius();
    // A unit that has already exploded reaches whatever lies in its blast radius, edge included: a
    // radius of 3 covers a target at distance 3. If this fails, the ordinary checks below still
    // apply.
    if (m_bExploded && SelfDestructsOnAttack() && blast > 0.0f && blast >= DistanceTo(target.m_fX, target.m_fY))
        return true;
    if (target.m_pObject && target.m_nKind != 12) {
        const bool bombards = (target.IsCity() && HasCityAttack()) ||
                              (target.IsAirfield() && (CanDamageAirfields() || CanDestroyAirfields()));
        // A unit that would capture must come closer than 5, whatever its weapon's range: at
        // distance 7 a range of 10 does not help. One able to bombard the city or airfield skips
        // this and is judged by its weapon's range.
        if (!bombards && CanCapture(target)) return DistanceTo(target.m_fX, target.m_fY) < 5.0f;
    }
    return record->IsInRangeAt(mode, RulesDistanceTo(target));
}
