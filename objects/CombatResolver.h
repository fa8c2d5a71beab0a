// Combat resolution. A CCombatResolver serves one combat step of one mobile
// at a time (or one run of the combat simulator): it copies every participant
// into a CPoiObjectCombatState, lets each attacker fire once at a target it
// picks, records what the hits do as result and damage items, and applies
// them to the live objects (play) or to the copies only (simulation). The
// turn's combat steps reuse one resolver per thread (Restart), keeping its
// lists and participants' memory.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "core/RandomTable.h"
#include "platform/String.h"

class CAttackVs;
class CPoiObject;
class CUnitTemplate;
class CWorldDesc;
class CCombatResolver;
class CCombatResultItem;

// What the combat needs of the turn server beyond the world itself. The
// quiet default only sets the relations; the server installs its own.
class ICombatServices {
public:
    virtual ~ICombatServices() = default;
    // Both relations become war; the server also records the news.
    virtual void SneakAttack(CWorldDesc& world, int attacker, int victim);
    // The first air attack on the player's cities this turn.
    virtual void NoteAirAttack(CWorldDesc& world, int player, float time) {
        (void)world;
        (void)player;
        (void)time;
    }
    // The attacker's own list of players open to attack.
    virtual bool IsOpenToAttack(CWorldDesc& world, int attacker, int victim) {
        (void)world;
        (void)attacker;
        (void)victim;
        return false;
    }
    // The players' value tallies (destroyed by, lost by).
    virtual void AddValueDestroyed(CWorldDesc& world, int player, double value) {
        (void)world;
        (void)player;
        (void)value;
    }
    virtual void AddValueLost(CWorldDesc& world, int player, double value) {
        (void)world;
        (void)player;
        (void)value;
    }
    // A self-destruction shown at the point (following the target when asked).
    virtual void ShowExplosion(CWorldDesc& world, CPoiObject& attacker, CPoiObject* target, float x, float y,
                               bool follow) {
        (void)world;
        (void)attacker;
        (void)target;
        (void)x;
        (void)y;
        (void)follow;
    }
};

ICombatServices& GetCombatServices();
// Null restores the quiet services; the caller keeps ownership.
void SetCombatServices(ICombatServices* services);

// The shared table of hit thresholds, one cursor per player slot 0..10.
class CCombatRandomTable {
public:
    static constexpr int kSlots = 11;
    static CCombatRandomTable& Get();

    // Refills the table from a seed drawn from qel::Rand (only when seed or
    // spread changed), then sets every cursor to a draw below 10000.
    void Reseed(float spread);
    // The next threshold of the slot (slots outside 0..10 use slot 0).
    float Next(int slot);

private:
    CRandomTable m_Table;
    int m_Cursor[kSlots] = {};
};

// The plain values of a participant, with those of a new one: a reused
// participant is set back to them at once.
struct SCombatStateValues {
    CCombatResolver* m_pCombat = nullptr;
    int32_t m_nKind = 0;
    const CUnitTemplate* m_pTemplate = nullptr;
    CPoiObject* m_pObject = nullptr;  // not owned; null in simulation
    bool m_bCaptureAllowed = true;
    int32_t m_nExperienceBand = 0;
    bool m_bLandedOrDocked = false;
    bool m_bEntrenched = false;
    bool m_bDefenseBonus = false;
    bool m_bMoving = false;
    int32_t m_nTerrain = 5;  // a unit's ground, asked only of one standing still
    float m_fX = 0.0f;
    float m_fY = 0.0f;
    bool m_bExploded = false;
    int32_t m_nInitialOwner = 0;
    int32_t m_nInitialHitPoints = 1;
    float m_fInitialPopulation = 0.0f;
    float m_fInitialRefugees = 0.0f;
    float m_fInitialProduction = 0.0f;
    bool m_bInitialAttackAvailable = true;
    bool m_bAttackAvailable = true;
    CPoiObject* m_pLastOpponent = nullptr;  // not owned
    float m_fExperienceGained = 0.0f;
    float m_fExperienceApplied = 0.0f;  // the part of the gain already given to the unit
    int32_t m_nOwner = 0;
    int32_t m_nHitPoints = 1;
    float m_fPopulation = 0.0f;
    float m_fRefugees = 0.0f;
    float m_fProduction = 0.0f;
};

// One participant of a combat: a snapshot of the object (or a template in
// simulation) and what this combat has done to it so far.
class CPoiObjectCombatState : public SCombatStateValues {
public:
    CPoiObjectCombatState(CCombatResolver* combat, CPoiObject& object);
    CPoiObjectCombatState(CCombatResolver* combat, int owner, const CUnitTemplate& unitTemplate);
    // A participant of the kind with neither template nor map object (the
    // combat simulator's city): one hit point, nothing in it yet.
    CPoiObjectCombatState(CCombatResolver* combat, int owner, int kind);

    // Made again for another combat: what a new participant of the object
    // would be, with the lists' memory kept.
    void Reuse(CCombatResolver* combat, CPoiObject& object);
    void InitFromObject(CPoiObject& object);
    void InitFromTemplate(int owner, const CUnitTemplate& unitTemplate);
    void ResetForRound();
    void SetKind(int kind) { m_nKind = kind; }

    // Returns true when at least one result or damage item was produced.
    bool Attack(CPoiObjectCombatState& target, float step, bool attackerFires, bool targetFiresBack,
                std::vector<CCombatResultItem*>& results, CCombatResultItem* explosionItem) {
        return Attack(target, step, attackerFires, targetFiresBack, results, explosionItem, false);
    }
    // The same, told whether this state is known to reach the target (mode
    // 0): a step's attacker was chosen from the targets it reaches.
    bool Attack(CPoiObjectCombatState& target, float step, bool attackerFires, bool targetFiresBack,
                std::vector<CCombatResultItem*>& results, CCombatResultItem* explosionItem, bool reachKnown);
    void Detonate(float x, float y, std::vector<CCombatResultItem*>& results, CCombatResultItem* explosionItem);
    void AddOpponent(CPoiObjectCombatState& state);

    bool IsCity() const { return m_nKind == 4; }
    bool IsAirfield() const { return m_nKind == 5; }
    bool IsFortification() const { return m_nKind == 6; }
    bool IsResourceSite() const { return m_nKind == 7; }
    bool IsUnit() const { return m_nKind == 12; }
    bool IsUnitGroup() const;
    bool IsLand() const { return m_nKind == 12 && (m_pTemplate ? TemplateElement() == 2 : IsLandObject()); }
    bool IsWater() const { return m_nKind == 12 && (m_pTemplate ? TemplateElement() == 3 : IsWaterObject()); }
    bool IsAir() const { return m_nKind == 12 && (m_pTemplate ? TemplateElement() == 1 : IsAirObject()); }
    bool IsAirByTemplate() const { return m_nKind == 12 && m_pTemplate && TemplateElement() == 1; }
    bool IsMobileUnit() const;
    bool IsCombatUnit() const;

    int GetMaxHitPoints() const;
    float GetMovementRate() const;
    bool SelfDestructsOnAttack() const;
    float GetBlastRadius() const;
    bool CanDamageAirfields() const;
    bool CanDestroyAirfields() const;
    bool HasCityAttack() const;

    const CAttackVs* GetAttackRecord(const CPoiObjectCombatState& target) const;
    float GetAttackValue(const CPoiObjectCombatState& target) const;
    float GetDefenseValue() const;
    float GetExperienceMultiplier() const;
    float GetAttackRange(const CPoiObjectCombatState& target) const;
    int GetTargetPriority(const CPoiObjectCombatState& target) const;
    bool CanCapture(const CPoiObjectCombatState& target) const;
    bool IsNear(const CPoiObjectCombatState& target) const;
    bool InRange(const CPoiObjectCombatState& target, int mode) const;
    // The same three, given this state's attack record against the target:
    // a step asks them of one pair together.
    float GetAttackValueWith(const CPoiObjectCombatState& target, const CAttackVs* record) const;
    bool IsNearWith(const CPoiObjectCombatState& target, const CAttackVs* record) const;
    bool InRangeWith(const CPoiObjectCombatState& target, int mode, const CAttackVs* record) const;
    // Wrap-aware with a world, else plain.
    float DistanceTo(float x, float y) const;

    std::vector<CString> m_InitialBuildings;
    std::vector<CPoiObjectCombatState*> m_Opponents;
    std::vector<CString> m_Buildings;

private:
    // The template's element (1 air, 2 land, 3 water, 0 none), found once
    // per template: a step asks it of both sides again and again.
    int TemplateElement() const {
        if (m_pElementOf != m_pTemplate) FindTemplateElement();
        return m_nElement;
    }
    void FindTemplateElement() const;
    bool IsLandObject() const;
    bool IsWaterObject() const;
    bool IsAirObject() const;
    mutable const CUnitTemplate* m_pElementOf = nullptr;
    mutable int m_nElement = 0;

    // The unit's experience when the state was made: while it stays, its
    // multiplier is that of the band found then.
    float m_fExperienceAtInit = 0.0f;
    int32_t m_nBandAtInit = 0;

    // The last attack record found, with all it was found from: a step asks
    // for the same pair's record again and again.
    struct SRecordFound {
        const CUnitTemplate* targetTemplate = nullptr;
        const CPoiObject* targetObject = nullptr;
        const CUnitTemplate* ownTemplate = nullptr;
        const CPoiObject* ownObject = nullptr;
        int32_t targetKind = 0;
        int32_t ownKind = 0;
        bool targetLanded = false;
        // Found from the templates alone, not from the objects' own state.
        bool byTemplates = false;
        const CAttackVs* record = nullptr;
    };
    const CAttackVs* FindAttackRecord(const CPoiObjectCombatState& target) const;
    mutable SRecordFound m_RecordFound;

    // The distance by the game's rule to the last point asked about, with
    // the points it was found for: a step asks it of the same pair again
    // and again.
    struct SDistanceFound {
        uint32_t from[2] = {};
        uint32_t to[2] = {};
        float distance = 0.0f;
        bool known = false;
    };
    float RulesDistanceTo(const CPoiObjectCombatState& target) const;
    mutable SDistanceFound m_DistanceFound;

    // The last defence found from the template, with what it was found from.
    struct SDefenseFound {
        const CUnitTemplate* unitTemplate = nullptr;
        int32_t terrain = 0;
        bool entrenched = false;
        bool bonus = false;
        bool landed = false;
        float value = 0.0f;
    };
    mutable SDefenseFound m_DefenseFound;

    // The ground under the last unit set up, with where it stood.
    struct STerrainFound {
        const CPoiObject* object = nullptr;
        uint32_t at[2] = {};
        int32_t terrain = 0;
    };
    STerrainFound m_TerrainFound;
    // What the memos above were found in: one tic's combat pass (0 outside
    // one). Within a pass no template, terrain or rules change, so a state
    // made again there keeps what depends on them alone.
    uint32_t m_nPassMark = 0;
    void ForgetFound();

    // The effect item of an attack on a city, airfield or site: the explosion
    // item, else one made at the first effect.
    CCombatResultItem& EffectItem(CPoiObjectCombatState& target, std::vector<CCombatResultItem*>& results,
                                  CCombatResultItem*& item);
    bool AttackInstallation(CPoiObjectCombatState& target, float step, bool capture,
                            std::vector<CCombatResultItem*>& results, CCombatResultItem* explosionItem);
};

// One effect on one target.
class CCombatDamageItem {
public:
    void ApplyToState();
    void ApplyToObject();

    CPoiObjectCombatState* m_pAttacker = nullptr;
    CPoiObjectCombatState* m_pTarget = nullptr;
    int32_t m_nDamage = 0;
    int32_t m_nNewOwner = 0;
    float m_fPopulationLoss = 0.0f;
    float m_fRefugeesAdded = 0.0f;
    float m_fProductionDamage = 0.0f;
    std::vector<CString> m_Buildings;
    bool m_bDamageAirfield = false;
};

// One outcome of an attack; owns its damage items.
class CCombatResultItem {
public:
    CCombatResultItem(CPoiObjectCombatState* attacker, CPoiObjectCombatState* target)
        : m_pAttacker(attacker), m_pTarget(target) {}
    ~CCombatResultItem() { FreeDamageItems(); }
    CCombatResultItem(const CCombatResultItem&) = delete;
    CCombatResultItem& operator=(const CCombatResultItem&) = delete;

    void Apply(bool applyDamage);
    void ApplyToStates(bool applyDamage);
    void FreeDamageItems();
    CCombatDamageItem& AddDamage(CPoiObjectCombatState* target);

    CPoiObjectCombatState* m_pAttacker;
    CPoiObjectCombatState* m_pTarget;  // null: an explosion at a point
    bool m_bChanceHit = false;
    bool m_bExplosion = false;
    float m_fBlastRadius = 0.0f;
    std::vector<CCombatDamageItem*> m_DamageItems;
};

class CCombatResolver {
public:
    explicit CCombatResolver(CWorldDesc* world);
    ~CCombatResolver();
    CCombatResolver(const CCombatResolver&) = delete;
    CCombatResolver& operator=(const CCombatResolver&) = delete;

    // Ready for another combat on the world: no participants or results, the
    // participants' memory kept for the next ones.
    void Restart(CWorldDesc* world);
    // The world of a resolver just made or restarted.
    void SetWorld(CWorldDesc* world) {
        m_pWorld = world;
        m_bSimulation = false;
    }
    void AddAttacker(CPoiObject& object);
    void AddAttackerState(CPoiObjectCombatState* state);
    void AddDefenderState(CPoiObjectCombatState* state);
    void AddDefender(CPoiObject& object);
    void ClearParticipants();
    void RemoveDestroyedParticipants();
    void ResetParticipants();
    void Resolve(float time, float step, bool keepResults);
    void DetonateAt(float x, float y);
    void FindStatesInRange(float x, float y, float radius, std::vector<CPoiObjectCombatState*>& out);
    void FinishCombat(CWorldDesc& world, float time);
    void ApplyResults();
    void ApplyResultsToStates();
    void DeleteResults();

    CWorldDesc* GetWorld() const { return m_pWorld; }
    const std::vector<CCombatResultItem*>& GetResults() const { return m_Results; }
    const std::vector<CPoiObjectCombatState*>& GetParticipants() const { return m_Participants; }
    const std::vector<CPoiObjectCombatState*>& GetAttackerStates() const { return m_AttackerStates; }
    const std::vector<CPoiObjectCombatState*>& GetDefenderStates() const { return m_DefenderStates; }

    bool m_bSimulation = false;

private:
    // Applies the damage items of every result in random order; a hit whose
    // attacker is gone by its turn is dropped.
    template <class StillFighting, class ApplyOne>
    void DrawDamageItems(StillFighting stillFighting, ApplyOne apply);
    CPoiObjectCombatState* FindStateOf(const CPoiObject& object) const;
    // A participant of the object, reusing a kept one when there is one.
    CPoiObjectCombatState* NewState(CPoiObject& object);

    CWorldDesc* m_pWorld;
    std::vector<CPoiObject*> m_AttackingObjects;
    std::vector<CPoiObject*> m_DefendingObjects;
    std::vector<CPoiObjectCombatState*> m_AttackerStates;
    std::vector<CPoiObjectCombatState*> m_DefenderStates;
    std::vector<CPoiObjectCombatState*> m_Participants;  // owned
    std::vector<CCombatResultItem*> m_Results;           // owned
    std::vector<CPoiObjectCombatState*> m_FreeStates;    // owned; kept for reuse
    // Scratch kept between uses: an object's members, an attacker's target
    // lists by rank, the damage items still to draw.
    std::vector<CPoiObject*> m_Members;
    std::vector<CPoiObjectCombatState*> m_TargetLists[5];
    std::vector<CCombatDamageItem*> m_DrawItems;
};

namespace qel {
// The objects of a tic's combat pass by id. A step looks up its targets and
// partners again and again; the world's look-up takes its table's lock and
// two hash searches each time, where the pass already holds every object of
// its list. Find answers null for an id outside the list.
class ICombatObjects {
public:
    virtual ~ICombatObjects() = default;
    virtual CPoiObject* Find(int id) const = 0;
};
// Installs the pass's objects for the calling thread (null: none); the
// caller keeps ownership and removes them before they go.
void SetCombatObjects(const ICombatObjects* objects);
// The calling thread's current combat pass, a mark of its own; 0 outside one.
uint32_t GetCombatPassMark();
// The object of the id as the world would give it: from the installed
// objects when they hold it, else from the world.
CPoiObject* FindCombatObject(CWorldDesc& world, int id);

// One combat step of a mobile against its combat targets (ids, dropped as
// they turn friendly or go) on the server world; detonationDue marks a
// missile that has reached its end.
void RunMobileCombatStep(CPoiObject& mobile, std::vector<int>& targets, bool detonationDue, float time,
                         float step);
}  // namespace qel
