// The computer players' evaluation records: what each nation owns (asset
// tallies and national summaries), how close nations sit to each other, what
// a goal needs (capability vector) and what a force brings (profile).
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "ai/AIUnitTypeTally.h"
#include "platform/String.h"

class CUnitTemplate;
class IAIQuickCombatObject;

// The facts of one map object that the summaries read; the AI common data
// fills them from the server world.
struct CAIObjectFacts {
    enum Kind { kOther, kCity, kResource, kUnit };
    int m_iKind = kOther;
    int m_iOwner = 0;
    bool m_bRemoved = false;
    float m_fX = 0.0f, m_fY = 0.0f;
    float m_fProduction = 0.0f;           // a city's production points, a site's output
    CString m_strResource;                // a site's good
    const CUnitTemplate* m_pType = nullptr;  // a unit's type
};

// Adds the value under the name, appending the name when it is new.
void AddNamedValue(std::vector<std::pair<CString, float>>& list, const CString& name, float value);

// The world's (wrap-aware) distance between two points.
using AIDistanceFunction = std::function<float(float x1, float y1, float x2, float y2)>;

class CAIUnitSummary {
public:
    static constexpr int kSums = 17;
    void Reset();
    void AddUnit(const CAIObjectFacts& unit);
    void AddUnitType(const CUnitTemplate* type);
    // Adds the sums, the count and the named lists (not the production value or strength).
    void Merge(const CAIUnitSummary& other);

    float m_fUnitProductionValue = 0.0f;
    float m_fMilitaryStrength = 0.0f;
    float m_fSums[kSums] = {};
    std::vector<std::pair<CString, float>> m_DefenseByCombatType;
    std::vector<std::pair<CString, float>> m_AttackValues;
    float m_fUnitCount = 0.0f;
};

class CAIAssetTally {
public:
    void Clear();
    void AddCityOrResource(const CAIObjectFacts& object);
    void Add(const CAIAssetTally& other);
    void AddAll(const CAIAssetTally& other);
    float GetResourceProduction() const { return m_fGold + m_fIron + m_fFood + m_fOil; }

    int32_t m_iCount = 0;
    float m_fCityProduction = 0.0f;
    float m_fGold = 0.0f, m_fIron = 0.0f, m_fFood = 0.0f, m_fOil = 0.0f;
    CAIUnitSummary m_Units;
};

class CAINationalSummary {
public:
    // Rebuilds the tally and the maintenance costs of the player from the objects.
    void Calculate(int player, const std::vector<CAIObjectFacts>& objects);
    // Rebuilds the accessibility vector (entry 0: unowned territory).
    void CalculateAccessibility(int player, int players, const std::vector<CAIObjectFacts>& objects,
                                const AIDistanceFunction& distance);
    // Entry i of the accessibility vector; 0 outside it.
    float GetAccessibility(int i) const;

    float GetCityProduction() const { return m_Assets.m_fCityProduction; }
    float GetResourceProduction() const { return m_Assets.GetResourceProduction(); }
    float GetUnitProductionValue() const { return m_Assets.m_Units.m_fUnitProductionValue; }
    float GetMilitaryStrength() const { return m_Assets.m_Units.m_fMilitaryStrength; }

    int32_t m_iPlayer = 0;
    CAIAssetTally m_Assets;
    float m_fMaintenanceCosts = 0.0f;
    std::vector<float> m_Accessibility;
};

// What a goal or task needs: entries 1..17 (entry 14, airfield builders, an
// integer), the enemy units in the way and their type tally.
class CAICapabilityVector {
public:
    static constexpr int kEntries = 17;
    float Get(int entry) const { return entry >= 1 && entry <= kEntries ? m_fEntries[entry - 1] : 0.0f; }
    void Set(int entry, float value);
    void Reset();
    bool IsEmpty() const;
    void Add(const CAICapabilityVector& other);
    void AddUnit(const IAIQuickCombatObject* unit);
    void ScaleFirstGroup(float x);
    void ScaleSecondGroup(float x);

    float m_fEntries[kEntries] = {};  // entry 14 holds whole numbers
    std::vector<const IAIQuickCombatObject*> m_Units;  // not owned
    CAIUnitTypeTally m_UnitTypes;
};

// What a force brings: entries 1..19 (18 and 19: land-unit and air-unit
// transport capacity), its type tally and the types that count against others.
class CAICapabilityProfile {
public:
    static constexpr int kEntries = 19;
    float Get(int entry) const { return entry >= 1 && entry <= kEntries ? m_fEntries[entry - 1] : 0.0f; }
    void Set(int entry, float value);
    void Reset();
    void Add(const CAICapabilityProfile& other);
    void Subtract(const CAICapabilityProfile& other);
    void SetToUnitType(const CUnitTemplate* type);
    void AddUnitType(const CUnitTemplate* type);
    void RemoveUnitType(const CUnitTemplate* type);

    float m_fEntries[kEntries] = {};
    CAIUnitTypeTally m_UnitTypes;
    std::vector<const CUnitTemplate*> m_Counters;  // quality above 0.4
};

// Tests of a vector against a profile.
float GetCaptureCoverage(const CAICapabilityVector& v, const CAICapabilityProfile& p);
float GetCaptureSatisfaction(const CAICapabilityVector& v, const CAICapabilityProfile& p);
bool Overlaps(const CAICapabilityVector& v, const CAICapabilityProfile& p);
float GetSize(const CAICapabilityVector& v);
// 0..1: how far the profile's fighting types and capture abilities cover the vector.
float GetCoverage(const CAICapabilityVector& v, const CAICapabilityProfile& p);
// A strong fighter that can take on one of the listed enemy units.
bool CanCounter(const CAICapabilityVector& v, const CUnitTemplate* type);
bool WouldHelp(const CAICapabilityVector& v, const CUnitTemplate* type);

// Scores how well a profile answers a vector.
class CAICompositionEvaluator {
public:
    CAICompositionEvaluator(const CAICapabilityVector* wanted, CAICapabilityProfile* present)
        : m_pWanted(wanted), m_pPresent(present) {}
    float GetScore() const;
    // The score a type would add; the profile is left as it was.
    float GetMarginalScore(const CUnitTemplate* type);

    float m_fLandTransport = 0.0f, m_fAirTransport = 0.0f;

private:
    const CAICapabilityVector* m_pWanted;
    CAICapabilityProfile* m_pPresent;
};

// Nearest distance from a point to the objects; 1,000,000 for none.
float NearestDistance(float x, float y, const std::vector<const CAIObjectFacts*>& objects,
                      const AIDistanceFunction& distance, const CAIObjectFacts* excluded = nullptr);
