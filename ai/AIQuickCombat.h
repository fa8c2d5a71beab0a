// Quick-combat estimates: cheap judgements of fights built from the unit
// set's rules, used by the computer players in place of the real combat.
// CAIQuickCombatData (one per unit type) caches a pair record per opponent;
// CAIQuickCombat simulates a short exchange of fire between two lists.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "ai/AIUnitTypeTally.h"
#include "rules/UnitTemplateAIData.h"

class CUnitTemplate;
class CUnitset;

// Per-type helpers of the estimates.
namespace qel::ai {
// ProductionCost + IronCost.
float Cost(const CUnitTemplate* type);
// Damage A deals per unit of time to B: expected hit damage over B's default
// terrain defence (or over `defense` when it is above 0); 0 without a record.
float Rate(const CUnitTemplate* a, const CUnitTemplate* b, float defense = 0.0f);
// The range of A's attack against B; 0 without one.
float Range(const CUnitTemplate* a, const CUnitTemplate* b);
// cost x quality: the type's AI power (0 before the quality is computed).
float Weighted(const CUnitTemplate* type);
// The quality factor (0 before it is computed).
float Quality(const CUnitTemplate* type);
// One is a land unit and the other a water unit.
bool IsCrossElement(const CUnitTemplate* a, const CUnitTemplate* b);
}  // namespace qel::ai

// What the estimates need of the computer players: the planning player of the
// AI thread and the unit types a player fields. The manager installs it.
class IAIQuickCombatPlayers {
public:
    virtual ~IAIQuickCombatPlayers() = default;
    virtual int GetPlanningPlayer() const = 0;
    // Null when the player has no computer player or no brain.
    virtual const std::vector<const CUnitTemplate*>* GetFieldedUnitTypes(int player) const = 0;
};

class CAIQuickCombatPair {
public:
    CAIQuickCombatPair(const CUnitTemplate* a, const CUnitTemplate* b);

    float GetStrength() const;
    // MaxHP(B) / rate(A, B); 1,000,000 when A cannot hurt B.
    float GetTimeToDestroy() const;
    float GetRelativeAttrition0(int player) const;
    float GetRelativeAttrition2(int player) const;
    bool CanFight() const;

    const CUnitTemplate* m_pA;
    const CUnitTemplate* m_pB;
    float m_fRangeAdvantage = 0.0f;
    float m_fDestructionRate = 0.0f;
    float m_fAttrition0 = 0.0f;
    float m_fAttrition1 = 0.0f;
    float m_fAttrition2 = 0.0f;

private:
    float RelativeAttrition(int player, bool second) const;
};

class CAIQuickCombatData : public IUnitTemplateAIData {
public:
    explicit CAIQuickCombatData(const CUnitTemplate* owner) : m_pTemplate(owner) {}
    ~CAIQuickCombatData() override;
    CAIQuickCombatData(const CAIQuickCombatData&) = delete;
    CAIQuickCombatData& operator=(const CAIQuickCombatData&) = delete;

    CAIQuickCombatData* AsQuickCombatData() override { return this; }
    float GetWeightedValue() const override;
    float GetSecondValue() const override { return m_fQuality; }
    float GetQuality() const { return m_fQuality; }
    float GetAverageViewRangeAgainst() const { return m_fAverageViewRangeAgainst; }
    void CalculateAverageViewRangeAgainst(const std::vector<const CUnitTemplate*>& types);
    void CalculateQuality(const std::vector<const CUnitTemplate*>& types);
    // The pair against B, created on first use. Safe from several threads:
    // the game objects' own combat decisions reach it beside the AI thread.
    CAIQuickCombatPair* GetPair(const CUnitTemplate* b);

    // The record of a type; null until AttachToUnitset gave it one.
    static CAIQuickCombatData* Of(const CUnitTemplate* type);
    // Gives every type of the set that has none its record (before the AI
    // thread starts; the records live as long as their types).
    static void AttachToUnitset(CUnitset& unitset);
    static void SetPlayers(const IAIQuickCombatPlayers* players);
    static const IAIQuickCombatPlayers* GetPlayers();

private:
    const CUnitTemplate* m_pTemplate;
    float m_fAverageViewRangeAgainst = -1.0f;
    float m_fQuality = -1.0f;
    std::mutex m_pairLock;
    std::vector<std::unique_ptr<CAIQuickCombatPair>> m_Pairs;  // by opponent index
    std::vector<std::unique_ptr<CAIQuickCombatPair>> m_Extra;  // opponents with a damaged index
};

// What a battle entry needs of a map object.
class IAIQuickCombatObject {
public:
    virtual ~IAIQuickCombatObject() = default;
    // The unit's type; null for an object that only holds others.
    virtual const CUnitTemplate* GetQuickCombatTemplate() const = 0;
    virtual float GetHitPoints() const = 0;
    // The larger of the unit's two defence values.
    virtual float GetCurrentDefense() const = 0;
    virtual int GetOwnerNumber() const = 0;
    virtual int GetMemberCount() const = 0;
    virtual const IAIQuickCombatObject* GetMember(int index) const = 0;
};

struct CAIQuickCombatUnit {
    // The share of the damage the unit can still take: 1 while its hit points
    // cover it, else hit points / damage.
    float GetAbsorbedFraction(float damage) const;
    // Hit points drop by the damage; what would leave (almost) nothing is 0.
    void ApplyDamage(float damage);

    const IAIQuickCombatObject* m_pUnit = nullptr;
    const CUnitTemplate* m_pTemplate = nullptr;
    CAIQuickCombatUnit* m_pTarget = nullptr;
    float m_fInitialHP = 0.0f;
    float m_fRemainingHP = 0.0f;
    bool m_bFires = true;
    int m_iSlot = 0;  // place on its side, set as a battle is resolved
    int m_iRow = 0;   // side 1: its row of pairs against side 2, likewise
};

struct CAIQuickCombatResults {
    float m_fOutcome = 0.0f;
    float m_fLossShare = 0.0f;
    float m_fSide1LostCost = 0.0f;
    float m_fSide2LostCost = 0.0f;
    float m_fSide2LostWeighted = 0.0f;
    float m_fSide2RemainingWeighted = 0.0f;
};

// Results of battles fought before, by everything a battle reads (its
// settings, and each entry's type, hit points and unit): a planner fights
// the same sides many times over while the world stands still.
class CAIQuickCombatMemo {
public:
    void Clear() { m_Results.clear(); }
    size_t GetCount() const { return m_Results.size(); }

private:
    friend class CAIQuickCombat;
    std::unordered_map<std::string, CAIQuickCombatResults> m_Results;
};

class CAIQuickCombat {
public:
    CAIQuickCombat() = default;
    ~CAIQuickCombat() = default;
    CAIQuickCombat(const CAIQuickCombat&) = delete;
    CAIQuickCombat& operator=(const CAIQuickCombat&) = delete;

    // The share (0..1) of the losses B suffers when A and B fight; x scales
    // what the range difference is worth. `timeToKill` gets MaxHP(A) / rate(A, B).
    static float EstimateAttrition(const CUnitTemplate* a, const CUnitTemplate* b, float x,
                                   float* timeToKill = nullptr);

    void Clear();
    // Side 2 stays as it is, for battles of changing side 1s against it.
    void ClearSide1();
    void AddToSide1(const IAIQuickCombatObject* object) { AddObject(m_Side1, object, false); }
    void AddToSide2(const IAIQuickCombatObject* object) {
        Side2Changed();
        AddObject(m_Side2, object, true);
    }
    // One type entry with full hit points.
    void AddTypeToSide1(const CUnitTemplate* type) { AddType(m_Side1, type); }
    void AddTypeToSide2(const CUnitTemplate* type) {
        Side2Changed();
        AddType(m_Side2, type);
    }
    void RemoveTypeFromSide1(const CUnitTemplate* type);
    void Resolve();
    // Resolve, then GetResults; or the memo's results of the same battle,
    // when it holds them (the entries then keep their hit points from before).
    void ResolveResults(CAIQuickCombatResults& out, CAIQuickCombatMemo* memo);
    // 0..1.5: below 0.5 side 2 survives, above 1 side 1 wiped side 2's fighters out.
    float GetOutcomeValue() const;
    void GetResults(CAIQuickCombatResults& out) const;

    bool m_bNoCrossElement = true;
    float m_fSide2Multiplier = 1.0f;
    bool m_bSide2FiresBack = true;
    std::vector<std::unique_ptr<CAIQuickCombatUnit>> m_Side1, m_Side2;
    float m_fDuration = 0.0f;
    float m_fLossShare = 0.0f;
    float m_fSide1Cost = 0.0f, m_fSide1Lost = 0.0f, m_fSide2Cost = 0.0f, m_fSide2Lost = 0.0f;

private:
    using Side = std::vector<std::unique_ptr<CAIQuickCombatUnit>>;
    static void AddObject(Side& side, const IAIQuickCombatObject* object, bool side2);
    static void AddType(Side& side, const CUnitTemplate* type);
    void ClearResults();
    // What the memo's key holds of one side.
    static void AppendSideKey(std::string& key, const Side& side);
    // Side 2's part of the key, kept while side 2 stays (the sides' entries
    // are added through the calls above; a battle changes only their hit
    // points left and targets, which the key does not hold).
    std::string m_Side2Key;
    bool m_bSide2KeyKnown = false;
    void Side2Changed() {
        m_bSide2KeyKnown = false;
        m_Rows.clear();
    }
    CAIQuickCombatUnit* ChooseTarget(const CAIQuickCombatUnit& entry, Side& defenders, bool side2Fires,
                                     float& rate);
    void Fire(CAIQuickCombatUnit& entry, Side& defenders, bool side2Fires, float multiplier, float& dealt);

    // What one entry makes of another during a battle: neither the types nor
    // the units' defence change while it is fought, so each pair is worked
    // out once (a fight of 25 steps asks the same pairs over and over).
    struct SPair {
        float m_fRate = 0.0f;
        float m_fScore = 0.0f;  // worth as a target, when m_bTarget
        bool m_bRateKnown = false;
        bool m_bTargetKnown = false;
        bool m_bTarget = false;
    };
    SPair& PairOf(const CAIQuickCombatUnit& from, const CAIQuickCombatUnit& to, bool fromSide2);
    float RateOf(const CAIQuickCombatUnit& from, const CAIQuickCombatUnit& to, bool fromSide2);
    // The pairs of one kind of side-1 entry (type and unit) with each entry
    // of side 2, both ways (side 1 firing, then side 2): a pair reads only
    // the types and the units' defence, so a row serves every battle against
    // the same side 2 (plans fight one side 2 with many side 1s).
    struct SRow {
        const CUnitTemplate* m_pTemplate = nullptr;
        const IAIQuickCombatObject* m_pUnit = nullptr;
        std::vector<SPair> m_Pairs;
    };
    std::vector<SRow> m_Rows;  // emptied when side 2 or m_bNoCrossElement changes
    bool m_bRowsNoCrossElement = true;
    int RowOf(const CAIQuickCombatUnit& entry);
};

// Group estimates over unit-type tallies.
// The share of each type of B that A destroys.
void GetKillShares(const CAIUnitTypeTally& a, const CAIUnitTypeTally& b, CAIUnitTypeTally& out);
// For each (T, n) of G: cost += V(T) x sqrt(n) x cost(T); weighted likewise.
void GetGroupValue(const CAIUnitTypeTally& values, const CAIUnitTypeTally& group, float& cost, float& weighted);
// 0..1: how well A fares against B; 0.5 when neither side holds anything.
float EstimateGroupVsGroup(const CAIUnitTypeTally& a, const CAIUnitTypeTally& b);
// Weighted mean attrition over the two objects' units; 0.5 when either holds none.
float EstimateUnitVsUnit(const IAIQuickCombatObject* a, const IAIQuickCombatObject* b, float x, float* out = nullptr);
float EstimateMobilesAsGroups(const IAIQuickCombatObject* a, const IAIQuickCombatObject* b);
