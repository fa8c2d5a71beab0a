// Unit template: setting up and every query.
#include "rules/UnitTemplate.h"

#include <algorithm>
#include <cmath>

#include "rules/CombatUnitType.h"
#include "rules/MovementUnitType.h"
#include "rules/PoiRulesView.h"
#include "rules/RulesBuildContext.h"
#include "rules/RulesContext.h"
#include "rules/UnitCapabilityRecord.h"
#include "rules/UnitTemplateAIData.h"
#include "rules/UnitTemplateImage.h"
#include "rules/Unitset.h"

namespace {

// Keeps one entry per good: a second call overwrites the amount in place instead of adding to it,
// and the list order stays that of first insertion.
void SetOrAdd(CConsumptionList& list, const CString& good, float amount) {
    for (auto& e : list) {
        if (e.first == good) {
            e.second = amount;
            return;
        }
    }
    list.emplace_back(good, amount);
}

// A good that is not listed and one listed with amount 0 give the same answer.
float FindAmount(const CConsumptionList& list, const CString& good) {
    for (const auto& e : list)
        if (e.first == good) return e.second;
    return 0.0f;
}

// Expected damage over a defence. No damage is no ratio, also against a
// defenceless target (0 / 0 would hand the computer players a NaN).
float DamageRatio(float damage, float defense) { return damage == 0.0f ? 0.0f : damage / defense; }

// A range test on the enum values: it holds only while the city-like kinds stay numbered without a
// gap from kCity to kResourceSite.
bool IsCityLikeKind(int kind) { return kind >= IPoiRulesView::kCity && kind <= IPoiRulesView::kResourceSite; }

}  // namespace

// The city attack is a plain member, so it learns its owner here; the records
// AddMissingDefaultAttacks makes for m_Attacks get theirs through their constructor. The template
// cannot be copied, so the address handed over stays right for its whole life.
CUnitTemplate::CUnitTemplate(CUnitset* unitset) : m_pUnitset(unitset), m_AllowUnitsubset(unitset) { m_CitResFortAttack.SetOwner(this); }

// Defined here and not in the header because m_pAIData is a unique_ptr to a type the header only
// declares, and deleting it needs the full type.
CUnitTemplate::~CUnitTemplate() = default;

// ---- Setting up ------------------------------------------------------------

void CUnitTemplate::SetImageBase(const CString& name) {
    m_strImageBase = name;
    AskImage();
}

// Without a rules context this clears an image that was set before. The pointer is borrowed: the
// template never deletes it.
void CUnitTemplate::AskImage() {
    IRulesContext* context = qel::GetRulesContext();
    m_pImage = context ? context->LoadUnitImage(m_strImageBase) : nullptr;
}

void CUnitTemplate::SetCombatType(const CString& name) {
    if (!m_pUnitset) return;
    // Id and record are changed together or not at all, so GetCombatType cannot return the record
    // of a former id.
    if (const CCombatUnitType* type = m_pUnitset->FindCombatUnitType(name)) {
        m_iCombatTypeId = type->GetId();
        m_pCombatType = type;
    }
}

CCombatUnitType* CUnitTemplate::SetCombatTypeId(int id) {
    // The id is kept even when no such type is found. The record then becomes null, which makes
    // GetCombatType search by id again on each later call, so a type that joins the unit set
    // afterwards is still found.
    m_iCombatTypeId = id;
    CCombatUnitType* type = m_pUnitset ? m_pUnitset->FindCombatUnitTypeById(id) : nullptr;
    m_pCombatType = type;
    return type;
}

void CUnitTemplate::SetMovementType(const CString& name) {
    if (!m_pUnitset) return;
    if (const CMovementUnitType* type = m_pUnitset->FindMovementUnitType(name)) {
        m_iMovementTypeId = type->GetId();
        m_MovementRates.SetType(type);
    }
}

void CUnitTemplate::SetMovementTypeId(int id) {
    // An unknown id is stored too, but the rates keep the type they had. GetElement notices the
    // difference by comparing the two ids, while the defence methods that switch on
    // GetMovementKind go by the rates.
    m_iMovementTypeId = id;
    if (const CMovementUnitType* type = m_pUnitset ? m_pUnitset->FindMovementUnitTypeById(id) : nullptr)
        m_MovementRates.SetType(type);
}

// The position of an entry matters: GetViewRangeFor takes the first tag that matches, so replacing
// a range keeps its rank and a new tag ranks last.
void CUnitTemplate::SetViewRange(const CString& tag, float range) {
    for (CViewRange& v : m_ViewRanges) {
        if (v.m_strTag == tag) {
            v.m_fRange = range;
            return;
        }
    }
    m_ViewRanges.push_back({tag, range});
}

void CUnitTemplate::SetConsumption(const CString& good, float amount) { SetOrAdd(m_Consumption, good, amount); }

void CUnitTemplate::SetActiveConsumption(const CString& good, float amount) {
    SetOrAdd(m_ActiveConsumption, good, amount);
}

void CUnitTemplate::SetUnitsubsetUpgrade(const CString& unitsubset, const CString& target) {
    for (CUnitsubsetUpgradeTo& u : m_UnitsubsetUpgrades) {
        if (u.m_strUnitsubset == unitsubset) {
            u.m_strTo = target;
            return;
        }
    }
    m_UnitsubsetUpgrades.push_back({unitsubset, target});
}

void CUnitTemplate::RemoveUnitsubsetUpgrade(const CString& unitsubset) {
    std::erase_if(m_UnitsubsetUpgrades, [&](const CUnitsubsetUpgradeTo& u) { return u.m_strUnitsubset == unitsubset; });
}

// Matches by address, not by target type, and destroys the record, so the caller's pointer is dead
// after a match. An address that is not in the list changes nothing.
void CUnitTemplate::RemoveAttackVs(const CAttackVs* record) {
    std::erase_if(m_Attacks, [&](const std::unique_ptr<CAttackVs>& a) { return a.get() == record; });
}

void CUnitTemplate::SetAIQuickCombatData(std::unique_ptr<IUnitTemplateAIData> data) { m_pAIData = std::move(data); }

// Gives each combat type of the unit set a record, with the values a new CAttackVs starts with
// where the rules named none. FindAttackVs also sees the records appended in this loop, so an id
// that occurs twice in the set gets one record.
void CUnitTemplate::AddMissingDefaultAttacks() {
    if (!m_pUnitset) return;
    for (const auto& type : m_pUnitset->GetCombatUnitTypes()) {
        if (FindAttackVs(type->GetId())) continue;
        auto record = std::make_unique<CAttackVs>(this);
        record->SetTargetTypeId(type->GetId());
        m_Attacks.push_back(std::move(record));
    }
}

void CUnitTemplate::RemoveUnknownAttacks() {
    std::erase_if(m_Attacks, [&](const std::unique_ptr<CAttackVs>& a) {
        const int id = a->GetTargetTypeId();
        // Records with target id -1 stay whatever the unit set holds. For other ids a missing unit
        // set counts as not found, so without one they are all dropped.
        return id != -1 && !(m_pUnitset && m_pUnitset->FindCombatUnitTypeById(id));
    });
}

// ---- Pictures --------------------------------------------------------------

const CUnitPicture* CUnitTemplate::GetBitmap() const {
    // Rules read before the graphics bundle was there have no image: the
    // picture for dialogs and lists is asked of the bundle now.
    const CUnitTemplateImage* image = m_pImage;
    // The image found here is not stored in m_pImage: the method is const and templates are read
    // from several threads. Each call therefore asks the context again until AskImage sets the
    // pointer.
    if (!image && !m_strImageBase.IsEmpty())
        if (IRulesContext* context = qel::GetRulesContext()) image = context->FindUnitPictureImage(m_strImageBase);
    return image ? image->GetBitmap() : nullptr;
}

const CUnitImageFrame* CUnitTemplate::GetFrameSprite(int rotation) const { return m_pImage->GetFrameSprite(rotation); }

const CUnitImageFrame* CUnitTemplate::GetCombatFrameSprite(int rotation) const {
    return m_pImage->GetCombatFrameSprite(rotation);
}

int CUnitTemplate::GetNumberOfImages() const { return m_pImage->GetNumberOfImages(); }

// Answers 0 without an image, whereas the neighbouring picture methods go straight through
// m_pImage and need one.
int CUnitTemplate::GetDefaultRotation() const { return m_pImage ? m_pImage->GetDefaultRotation() : 0; }

CString CUnitTemplate::GetMovementAnimationPath() const { return m_pImage->GetMovementAnimationPath(); }

const CUnitAnimationSequence& CUnitTemplate::GetMovementAnimation() const { return m_pImage->GetMovementAnimation(); }

CString CUnitTemplate::GetCombatImagePath() const { return m_pImage->GetCombatImagePath(); }

CUnitTemplateCombatAnimationImage* CUnitTemplate::FindCombatAnimationImage(const CString& name) const {
    return m_pImage->FindCombatAnimationImage(name);
}

const qel::CRulesPicture* CUnitTemplate::GetSpecialSymbolBitmap() const {
    const IRulesBuildContext* context = qel::GetRulesBuildContext();
    // The symbol number counts from 1 and the context's pictures from 0, so symbol 2 asks for
    // picture 1. Other values stop here and never become an index.
    if (!context || (m_iSpecialSymbol != 1 && m_iSpecialSymbol != 2)) return nullptr;
    return context->GetUnitSymbolPicture(m_iSpecialSymbol - 1);
}

const qel::CRulesPicture* CUnitTemplate::GetSpecialSymbolSprite() const {
    const IRulesBuildContext* context = qel::GetRulesBuildContext();
    if (!context || (m_iSpecialSymbol != 1 && m_iSpecialSymbol != 2)) return nullptr;
    return context->GetUnitSymbolSprite(m_iSpecialSymbol - 1);
}

// ---- Type queries ----------------------------------------------------------

int CUnitTemplate::GetElement() const {
    // The rates keep the type they were set from; the unit set is searched
    // only when that is not the type of the id.
    const CMovementUnitType* type = m_MovementRates.GetType();
    // Without a unit set the element is 0 even when the rates hold a type. IsAirUnit, IsLandUnit
    // and IsWaterUnit are then all false.
    if (!m_pUnitset) return 0;
    if (!type || type->GetId() != m_iMovementTypeId) type = m_pUnitset->FindMovementUnitTypeById(m_iMovementTypeId);
    return type ? type->GetMovementType() : 0;
}

const CCombatUnitType* CUnitTemplate::GetCombatType() const {
    // The fallback search is not cached, which keeps this const method free of writes while
    // several threads read the template.
    if (m_pCombatType) return m_pCombatType;
    return m_pUnitset ? m_pUnitset->FindCombatUnitTypeById(m_iCombatTypeId) : nullptr;
}

CString CUnitTemplate::GetCombatUnitTypeName() const {
    const CCombatUnitType* type = GetCombatType();
    return type ? type->GetName() : CString();
}

CString CUnitTemplate::GetMovementTypeName() const {
    const CMovementUnitType* type = m_pUnitset ? m_pUnitset->FindMovementUnitTypeById(m_iMovementTypeId) : nullptr;
    return type ? type->GetName() : CString();
}

// A landed-or-docked id of 0 means the type has none; the attack lookups then treat a landed unit
// like one that is not landed.
int CUnitTemplate::GetLandedCombatTypeId() const {
    const CCombatUnitType* type = GetCombatType();
    if (type && type->GetLandedOrDockedId() != 0) return type->GetLandedOrDockedId();
    return m_iCombatTypeId;
}

bool CUnitTemplate::GetCombatTypeBlock() const {
    const CCombatUnitType* type = GetCombatType();
    return type && type->IsBlock();
}

// Gives the position in the defence multiplier table that belongs to the unit's own element.
// GetDefaultTerrainDefense uses the same pairs, so the two must be changed together.
int CUnitTemplate::GetOwnElementDefenseIndex() const {
    switch (m_MovementRates.GetMovementKind()) {
        case 1: return 10;
        case 3: return 1;
        case 2: return 5;
        default: return 0;
    }
}

// ---- Defence ---------------------------------------------------------------

float CUnitTemplate::GetDefaultTerrainDefense() const {
    const CCombatUnitType* type = GetCombatType();
    if (!type) return 0.0f;
    const CTerrainMultipliers& mult = type->GetDefenseMult();
    switch (m_MovementRates.GetMovementKind()) {
        case 1: return m_fDefenseBase * mult[10];
        case 3: return m_fDefenseBase * mult[1];
        case 2: return mult[5] * m_fDefenseBase;
        default: return 0.0f;
    }
}

float CUnitTemplate::GetDefenseOnTerrain(int terrainKind) const {
    const CCombatUnitType* type = GetCombatType();
    if (!type) return 0.0f;
    const CTerrainMultipliers& mult = type->GetDefenseMult();
    switch (terrainKind) {
        // Terrain kinds 1 and 2 share entry 1; GetDefenseMultiplier folds index 2 into 1 in the
        // same way.
        case 1:
        case 2:
            // For a land unit a 0 in entry 1 counts as not given, and entry 5 takes its place:
            // base 4 with entries 0 and 1.5 gives 6. Other units keep the 0.
            if (IsLandUnit() && mult[1] == 0.0f) return mult[5] * m_fDefenseBase;
            return mult[1] * m_fDefenseBase;
        case 3: case 4: case 5: case 6: case 8: case 9: case 11:
            return mult[terrainKind] * m_fDefenseBase;
        // Kinds without a case, such as 0, 7 and 10, use the multiplier of the unit's own element
        // instead of indexing the table.
        default:
            return GetDefaultTerrainDefense();
    }
}

float CUnitTemplate::GetEntrenchedMultiplier() const {
    const CCombatUnitType* type = GetCombatType();
    return type ? type->GetEntrenched() : 0.0f;
}

// This is the amount entrenching adds, not the total; GetDefense puts it on top of the terrain
// value.
float CUnitTemplate::GetEntrenchedDefense() const {
    const CCombatUnitType* type = GetCombatType();
    return type ? type->GetEntrenched() * m_fDefenseBase : 0.0f;
}

float CUnitTemplate::GetDefenseMultiplier(int index) const {
    const CCombatUnitType* type = GetCombatType();
    if (!type) return 0.0f;
    return type->GetDefenseMult()[index == 2 ? 1 : index];
}

float CUnitTemplate::GetDefense(int terrainKind, bool entrenched, bool bonus, bool landed) const {
    // Units that are not land units leave here, so terrain, entrenchment and bonus do not count
    // for them. In turn, landed has no effect on a land unit.
    if (!IsLandUnit()) return landed ? m_fDefenseLOD : GetDefaultTerrainDefense();
    float defense = GetDefenseOnTerrain(terrainKind);
    // Entrenchment scales the base and not the terrain result. Base 4 with terrain multiplier 1.5
    // and entrenched multiplier 0.5 gives 6 + 2 = 8, and the flat bonus makes it 9.
    if (entrenched) defense += GetEntrenchedDefense();
    if (bonus) defense += 1.0f;
    return defense;
}

// ---- Attacks ---------------------------------------------------------------

CAttackVs* CUnitTemplate::FindAttackVs(int typeId) const {
    for (const auto& a : m_Attacks)
        if (a->GetTargetTypeId() == typeId) return a.get();
    return nullptr;
}

const CAttackVs* CUnitTemplate::GetAttackVsTarget(int kind, const CUnitTemplate* other, bool landed) const {
    if (IsCityLikeKind(kind)) return &m_CitResFortAttack;
    // A landed or docked target is looked up under its type's landed id, so the same template can
    // meet two different attack records.
    if (kind == IPoiRulesView::kUnit && other)
        return FindAttackVs(landed ? other->GetLandedCombatTypeId() : other->m_iCombatTypeId);
    return nullptr;
}

const CAttackVs* CUnitTemplate::GetAttackVsPoi(const IPoiRulesView* object) const {
    return object ? GetAttackVsObject(object, object->IsRulesLandedOrDocked()) : nullptr;
}

// The caller chooses the landed state here, where GetAttackVsPoi takes it from the object. A unit
// group has no single combat type and gets null.
const CAttackVs* CUnitTemplate::GetAttackVsObject(const IPoiRulesView* object, bool landed) const {
    if (!object) return nullptr;
    const int kind = object->GetPoiKind();
    if (kind == IPoiRulesView::kUnit) return GetAttackVsTarget(kind, object->GetRulesUnitTemplate(), landed);
    return IsCityLikeKind(kind) ? &m_CitResFortAttack : nullptr;
}

float CUnitTemplate::GetToHitVs(int kind, const CUnitTemplate* other, bool landed) const {
    if (IsCityLikeKind(kind)) {
        // The order is a ranking: a stated chance wins over the always-hits flag, so 0.3 with the
        // flag set gives 0.3. With neither, a unit that may capture the target counts as a sure
        // hit and any other as 0.
        if (m_CitResFortAttack.m_fToHit > 0.0f) return m_CitResFortAttack.m_fToHit;
        if (m_CitResFortAttack.m_bAlwaysHits) return 1.0f;
        return CanCaptureKind(kind) ? 1.0f : 0.0f;
    }
    if (!other) return 0.0f;
    const CAttackVs* record = FindAttackVs(landed ? other->GetLandedCombatTypeId() : other->m_iCombatTypeId);
    return record ? record->m_fToHit : 0.0f;
}

float CUnitTemplate::GetAttackRangeVs(const CUnitTemplate* other) const {
    const CAttackVs* record = other ? FindAttackVs(other->m_iCombatTypeId) : nullptr;
    return record ? record->m_fRange : 0.0f;
}

float CUnitTemplate::GetMaxAttackRange() const {
    // Starting with the city attack's range also gives the answer for a template without attack
    // records.
    float range = m_CitResFortAttack.m_fRange;
    for (const auto& a : m_Attacks) range = std::max(range, a->m_fRange);
    return range;
}

// Covers attacks in the narrow sense: cities, fortifications and resource sites give false here
// and are judged by CanCapture and CanDamage. CanAffect joins the three answers.
bool CUnitTemplate::CanAttackPoi(const IPoiRulesView* object) const {
    if (!object) return false;
    switch (object->GetPoiKind()) {
        case IPoiRulesView::kAirfield:
            return m_bCanDestroyAirfields;
        case IPoiRulesView::kUnit: {
            const CAttackVs* record = GetAttackVsObject(object, object->IsRulesLandedOrDocked());
            return record && (record->m_bAlwaysHits || record->m_fToHit > 0.0f);
        }
        case IPoiRulesView::kUnitGroup:
            for (int i = 0; i < object->GetRulesMemberCount(); ++i)
                if (CanAffect(object->GetRulesMember(i))) return true;
            return false;
        default:
            return false;
    }
}

// The existence of an attack record is enough here; its hit chance is not looked at as it is in
// CanAttackPoi. For a group one matching member decides.
bool CUnitTemplate::AttacksFromAir(const IPoiRulesView* object) const {
    if (!object) return false;
    if (object->GetPoiKind() == IPoiRulesView::kUnitGroup) {
        for (int i = 0; i < object->GetRulesMemberCount(); ++i)
            if (AttacksFromAir(object->GetRulesMember(i))) return true;
        return false;
    }
    return GetAttackVsPoi(object) && IsAirUnit();
}

CUnitTemplateCombatAnimationDesc* CUnitTemplate::FindCombatAnimationDesc(const CString& name) const {
    for (const auto& d : m_CombatAnimations)
        if (d->m_strName == name) return d.get();
    return nullptr;
}

// Anything but a unit, a null object included, takes the animation of the city attack. A unit
// without an attack record leaves the name empty, which ends in null without a search.
CUnitTemplateCombatAnimationDesc* CUnitTemplate::FindCombatAnimationDescFor(const IPoiRulesView* object) const {
    CString name;
    if (object && object->GetPoiKind() == IPoiRulesView::kUnit) {
        const CAttackVs* record = GetAttackVsPoi(object);
        if (record) name = record->m_strAnimation;
    } else {
        name = m_CitResFortAttack.m_strAnimation;
    }
    return name.IsEmpty() ? nullptr : FindCombatAnimationDesc(name);
}

// ---- Capture and damage ----------------------------------------------------

bool CUnitTemplate::CanCapture(const IPoiRulesView* object) const {
    if (!object) return false;
    switch (object->GetPoiKind()) {
        case IPoiRulesView::kCity:
        case IPoiRulesView::kFortification:
            return m_bCanCaptureCities;
        case IPoiRulesView::kAirfield:
            return m_bCanCaptureAirfields;
        case IPoiRulesView::kResourceSite: {
            if (!m_bCanCaptureResources) return false;
            const bool coastal = object->IsRulesCoastal();
            return (IsLandUnit() && coastal) || (IsWaterUnit() && !coastal);
        }
        default:
            return false;
    }
}

// Goes by the kind alone. CanCapture also weighs element and coast for a resource site, so it can
// refuse an object whose kind is accepted here.
bool CUnitTemplate::CanCaptureKind(int kind) const {
    switch (kind) {
        case IPoiRulesView::kCity:
        case IPoiRulesView::kFortification:
            return m_bCanCaptureCities;
        case IPoiRulesView::kAirfield:
            return m_bCanCaptureAirfields;
        case IPoiRulesView::kResourceSite:
            return m_bCanCaptureResources;
        default:
            return false;
    }
}

// Each pair needs both a chance to hit and an amount to destroy, since either one at 0 leaves
// nothing damaged. One complete pair is enough.
bool CUnitTemplate::CanDamageCities() const {
    return (m_fPopulationToHit > 0.0f && m_fPopulationDeaths > 0.0f) ||
           (m_fBuildingsToHit > 0.0f && m_iDestroyBuildingsDamage > 0) ||
           (m_fDamageToItemsInProductionToHit01 > 0.0f && m_iDamageToItemsInProductionDamage > 0);
}

bool CUnitTemplate::CanDamage(const IPoiRulesView* object) const {
    if (!object) return false;
    switch (object->GetPoiKind()) {
        case IPoiRulesView::kCity: return CanDamageCities();
        case IPoiRulesView::kAirfield: return m_bCanDamageAirfields || m_bCanDestroyAirfields;
        default: return false;
    }
}

// For a group the answer comes from CanAttackPoi, which calls back into this method for each
// member, so nested groups are followed down to their units.
bool CUnitTemplate::CanAffect(const IPoiRulesView* object) const {
    return CanCapture(object) || CanDamage(object) || CanAttackPoi(object);
}

bool CUnitTemplate::CanAttackAnything() const {
    if (CanDamageCities() || m_bCanCaptureCities) return true;
    for (const auto& a : m_Attacks)
        if (a->m_bAlwaysHits || a->m_fToHit > 0.0f) return true;
    return false;
}

// ---- Containers, tags, view, consumption, prerequisites --------------------

const CUnitTag* CUnitTemplate::FindTag(const CString& tag) const {
    for (const CUnitTag& t : m_MyTags)
        if (t.m_strTag == tag) return &t;
    return nullptr;
}

// One shared tag is enough. Size and room, m_iMySizeInContainer and m_iNumberOfUnits, are not
// weighed, so this tells what kind of unit fits and not how many.
bool CUnitTemplate::CanContain(const CUnitTemplate* other) const {
    if (!other) return false;
    for (const CString& tag : m_CanContainTags)
        if (other->HasTag(tag)) return true;
    return false;
}

bool CUnitTemplate::CanContainPoi(const IPoiRulesView* object) const {
    if (!object) return false;
    switch (object->GetPoiKind()) {
        case IPoiRulesView::kUnit:
            return CanContain(object->GetRulesUnitTemplate());
        case IPoiRulesView::kUnitGroup:
            for (int i = 0; i < object->GetRulesMemberCount(); ++i)
                if (!CanContainPoi(object->GetRulesMember(i))) return false;
            return true;
        default:
            return false;
    }
}

bool CUnitTemplate::HasCanContainTag(const CString& tag) const {
    return std::find(m_CanContainTags.begin(), m_CanContainTags.end(), tag) != m_CanContainTags.end();
}

namespace {

// Whether any template of the set that passes the test carries one of the tags.
template <class Test>
bool AnyTemplateWithTag(const CUnitset& unitset, const std::vector<CString>& tags, Test test) {
    // Without tags nothing can match, so the walk over the whole unit set is saved.
    if (tags.empty()) return false;
    for (const auto& t : unitset.GetUnitTemplates())
        if (test(*t))
            for (const CString& tag : tags)
                if (t->HasTag(tag)) return true;
    return false;
}

}  // namespace

// Room is not tested here, unlike in CanCarryAirUnits. GetLandUnitCapacity returns
// m_iNumberOfUnits after a yes, so a carrier without room still ends at capacity 0.
bool CUnitTemplate::CanCarryLandUnits() const {
    // Asked in the planners' inner loops: no list of the tagged templates is made.
    return m_pUnitset &&
           AnyTemplateWithTag(*m_pUnitset, m_CanContainTags, [](const CUnitTemplate& t) { return t.IsLandUnit(); });
}

bool CUnitTemplate::CanCarryAirUnits() const {
    return m_iNumberOfUnits > 0 && m_pUnitset &&
           AnyTemplateWithTag(*m_pUnitset, m_CanContainTags, [](const CUnitTemplate& t) { return t.IsAirUnit(); });
}

bool CUnitTemplate::CanLaunchContainedAirUnits() const {
    // The two cheap members are tested first, so the walk over the unit set is made only when it
    // can still change the answer.
    return m_iNumberOfUnits > 0 && m_bCanLaunchAirUnits && CanCarryAirUnits();
}

// Looks in three places in turn: the template's own ranges, the unit set's defaults, then m_fView.
// Within a list the first entry whose tag the other carries wins, not the largest: with entries of
// 80 and 120 that both match, in that order, the result is 80.
float CUnitTemplate::GetViewRangeFor(const CUnitTemplate* other) const {
    if (!other) return m_fView;
    for (const CViewRange& v : m_ViewRanges)
        if (other->HasTag(v.m_strTag)) return v.m_fRange;
    if (m_pUnitset) {
        for (const CViewRange& v : m_pUnitset->GetUnitDefaultViewRanges())
            if (other->HasTag(v.m_strTag)) return v.m_fRange;
    }
    return m_fView;
}

// Same order of lookup as GetViewRangeFor, but for one exact tag; withDefaults off skips the unit
// set's list.
float CUnitTemplate::GetViewRange(const CString& tag, bool withDefaults) const {
    for (const CViewRange& v : m_ViewRanges)
        if (v.m_strTag == tag) return v.m_fRange;
    if (withDefaults && m_pUnitset) {
        for (const CViewRange& v : m_pUnitset->GetUnitDefaultViewRanges())
            if (v.m_strTag == tag) return v.m_fRange;
    }
    return m_fView;
}

float CUnitTemplate::GetConsumption(const CString& good) const { return FindAmount(m_Consumption, good); }

float CUnitTemplate::GetActiveConsumption(const CString& good) const { return FindAmount(m_ActiveConsumption, good); }

bool CUnitTemplate::HasPrerequisite(const CString& building) const {
    return std::find(m_PreReqs.begin(), m_PreReqs.end(), building) != m_PreReqs.end();
}

// ---- Upgrades --------------------------------------------------------------

CString CUnitTemplate::GetUpgradeTemplateName(const CString& unitsubset) const {
    for (const CUnitsubsetUpgradeTo& u : m_UnitsubsetUpgrades)
        if (u.m_strUnitsubset == unitsubset) return u.m_strTo;
    return m_strUpgradeTo;
}

float CUnitTemplate::GetUpgradeProductionCost(const CString& unitsubset) const {
    const CUnitTemplate* target = m_pUnitset ? m_pUnitset->FindUnitTemplate(GetUpgradeTemplateName(unitsubset)) : nullptr;
    if (!target) return 0.0f;
    // Binary records carry any int32 cost: subtract without overflowing.
    const long long difference = static_cast<long long>(target->m_iProductionCost) - m_iProductionCost;
    // An upgrade never costs less than 5: from 100 to 130 it is 30, from 100 to 102 or to a
    // cheaper template it is 5. Without a target the result is 0, which stays distinct from that
    // minimum.
    return static_cast<float>(std::max(difference, 5LL));
}

float CUnitTemplate::GetUpgradeIronCost(const CString& unitsubset) const {
    const CUnitTemplate* target = m_pUnitset ? m_pUnitset->FindUnitTemplate(GetUpgradeTemplateName(unitsubset)) : nullptr;
    if (!target) return 0.0f;
    // Iron has no minimum charge: a target that needs less iron costs nothing and gives no refund.
    return std::max(target->m_fIronCost - m_fIronCost, 0.0f);
}

float CUnitTemplate::GetUpgradeTime(const CString& unitsubset) const {
    const CUnitTemplate* target = m_pUnitset ? m_pUnitset->FindUnitTemplate(GetUpgradeTemplateName(unitsubset)) : nullptr;
    if (!target) return 0.0f;
    // Derived from the target's full cost and not from the difference: a cost of 250 gives about
    // 2.49, and 80 would give 0.79 and is raised to 0.99.
    return std::max(static_cast<float>(target->m_iProductionCost) / 100.0f - 0.01f, 0.99f);
}

// Follows only the general upgrade link backwards; targets set for single unitsubsets are not
// searched. When several templates lead here, the first in the unit set's order is returned.
CUnitTemplate* CUnitTemplate::FindUpgradeSource() const {
    if (!m_pUnitset) return nullptr;
    for (const auto& t : m_pUnitset->GetUnitTemplates())
        if (t->m_strUpgradeTo == m_strInternalName) return t.get();
    return nullptr;
}

// ---- Computer-player estimates ---------------------------------------------

float CUnitTemplate::GetMovementViewScore() const { return m_MovementRates.GetRateFactor() * m_fView / 10000.0f; }

float CUnitTemplate::GetSweepScore() const {
    // The area seen while moving: a strip from the rate times the view, plus a circle with the
    // view as radius. Rate factor 100 and view 60 give (6000 + 11304) / 10000 = 1.73.
    return (m_MovementRates.GetRateFactor() * m_fView + 3.14f * m_fView * m_fView) / 10000.0f;
}

float CUnitTemplate::GetDefenseRangeScore() const { return GetDefaultTerrainDefense() * m_fMovementLimit / 1000.0f; }

float CUnitTemplate::GetCityCaptureScore() const { return IsLandUnit() && m_bCanCaptureCities ? 1.0f : 0.0f; }

float CUnitTemplate::GetResourceCaptureScore() const {
    return IsWaterUnit() && m_bCanCaptureResources ? 1.0f : 0.0f;
}

// Gives 0 until SetAIQuickCombatData has attached a record.
float CUnitTemplate::GetQuickCombatValue() const { return m_pAIData ? m_pAIData->GetWeightedValue() : 0.0f; }

float CUnitTemplate::GetTransportScore() const {
    if (!IsWaterUnit()) return 0.0f;
    const int capacity = GetLandUnitCapacity();
    if (capacity <= 0) return 0.0f;
    // The root makes speed count for less than room: rate factor 9 with capacity 3 gives 3 * 3 / 3
    // = 3, and four times the rate only doubles it.
    return std::sqrt(m_MovementRates.GetRateFactor()) * static_cast<float>(capacity) / 3.0f;
}

float CUnitTemplate::GetReturnHomeRange() const {
    // A unit that is used up by its attack can spend the whole limit on the way out; the others
    // keep half of it for the way back.
    return m_bSelfDestructsOnAttack ? m_fMovementLimit : m_fMovementLimit / 2.0f;
}

// The defence is the attacker's own, so the value rates how well this template stands up to and
// hits each target type. The list is not cleared first: entries with other names stay, and one
// with the same name is overwritten.
void CUnitTemplate::GetAttackValues(CConsumptionList& out) const {
    const float defense = GetDefaultTerrainDefense();
    for (const auto& a : m_Attacks) {
        const float value = defense * static_cast<float>(m_iMaxHP) * static_cast<float>(a->m_iDamage) * a->m_fToHit;
        SetOrAdd(out, a->GetTargetTypeName(), value);
    }
}

float CUnitTemplate::GetDamageRatioVsUnit(const IPoiRulesView* unit, bool useBoth) const {
    const CUnitTemplate* other = unit ? unit->GetRulesUnitTemplate() : nullptr;
    const CAttackVs* record = other ? FindAttackVs(other->m_iCombatTypeId) : nullptr;
    if (!record) return 0.0f;
    float defense = unit->GetRulesDefense();
    // With useBoth set the target counts with at least its template's default defence: a current
    // value of 2 against a default of 5 divides by 5.
    if (useBoth) defense = std::max(defense, other->GetDefaultTerrainDefense());
    return DamageRatio(record->GetExpectedDamage(), defense);
}

float CUnitTemplate::GetDamageRatioVsTemplate(const CUnitTemplate* other) const {
    const CAttackVs* record = other ? FindAttackVs(other->m_iCombatTypeId) : nullptr;
    if (!record) return 0.0f;
    return DamageRatio(record->GetExpectedDamage(), other->GetDefaultTerrainDefense());
}

float CUnitTemplate::GetDamagePerTurnVs(const CUnitTemplate* other) const { return GetDamageRatioVsTemplate(other); }

void CUnitTemplate::FillCapabilityRecord(CUnitCapabilityRecord& record) const {
    record.Reset();
    // Speed, limit and sight are each scaled and put under a root, which flattens large values.
    // Rate factor 400 gives 2, a movement limit of 600 adds 1, and a view of 240 gives sight 2, so
    // entries 0 and 1 become 6.
    float speed = std::sqrt(m_MovementRates.GetRateFactor() / 100.0f);
    if (m_bHasMovementLimit) speed += std::sqrt(m_fMovementLimit / 600.0f);
    const float sight = std::sqrt(m_fView / 60.0f);
    const bool land = IsLandUnit();
    const bool water = IsWaterUnit();
    // Air units that cannot land after launch get no entries 0 and 1; those stay as Reset left
    // them.
    if (land || water || (IsAirUnit() && m_bUnitCanLandAfterLaunch)) {
        record.Set(0, sight * speed);
        record.Set(1, sight * speed);
    }
    // Deaths above 8, and in the next entry buildings above 3, add nothing more: a chance of 0.5
    // with 10 deaths gives 0.5 * 8 = 4.
    record.Set(2, m_fPopulationToHit * std::min(m_fPopulationDeaths, 8.0f));
    record.Set(3, m_fBuildingsToHit * static_cast<float>(std::min(m_iDestroyBuildingsDamage, 3)));
    record.Set(4, static_cast<float>(m_iDamageToItemsInProductionDamage) / 100.0f * m_fDamageToItemsInProductionToHit01);
    record.Set(5, 0.0f);
    record.Set(6, 0.0f);
    if (water) {
        record.Set(7, 0.0f);
        record.Set(8, 0.0f);
        record.Set(14, m_bCanCaptureResources ? 1.0f : 0.0f);
        record.Set(15, 0.0f);
        record.Set(16, 0.0f);
    }
    if (land) {
        record.Set(9, m_bCanCaptureCities ? 1.0f : 0.0f);
        record.Set(10, 1.0f);
        record.Set(11, 1.0f);
    }
    record.Set(12, 1.0f);
    record.SetBuildsAirfields(m_bCanBuildAirfields ? 1 : 0);
    const int landCapacity = GetLandUnitCapacity();
    // Room alone is not enough: the entry needs both pickup and dropoff anywhere, so a carrier
    // with only one of them is left out.
    if (landCapacity > 0 && m_bPickupGroundUnitsAnywhere && m_bDropoffGroundUnitsAnywhere)
        record.Set(17, static_cast<float>(landCapacity));
    // Has to come after the water block, which writes 0 into the same entry 7 and would otherwise
    // wipe this out.
    if (m_bHardToSpot) record.Set(7, 1.0f);
    const int airCapacity = GetAirUnitCapacity();
    if (airCapacity > 0 && CanLaunchContainedAirUnits() && m_bCanLaunchAirUnits && m_bIsLandingPadForAirUnits)
        record.Set(18, static_cast<float>(airCapacity));
    // The list takes a bare pointer to this template, so the record must not be used after the
    // unit set has let the template go. A second value of exactly 0.4f does not qualify.
    if (m_pAIData && m_pAIData->GetSecondValue() > 0.4f) record.GetTemplates().push_back(this);
}
