// The best speeds and strengths among a set of unit types, the scalers that
// weigh a capability vector's militia and regular parts, and how soon a
// transport could be at a point.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "ai/AIEvaluation.h"
#include "platform/String.h"

class CUnitTemplate;

class CAIUnitTypeMaxima {
public:
    static constexpr int kUnreached = 25;

    void Clear();
    // Appends unless present.
    void Add(const CUnitTemplate* type);
    // The types of the set that carry land units, carry and launch air
    // units, or would help the vector; none for an empty vector.
    void Rebuild(const CAICapabilityVector& wanted, const std::vector<const CUnitTemplate*>& types);
    void Compute();
    const std::vector<const CUnitTemplate*>& GetTypes() const { return m_Types; }

    float GetBestCapturingShipRate() const;
    // The faster of the transport ships and the air transports; 0 with no types.
    float GetBestTransportRate();
    // The best "MovementRate" of the types that can contain the type.
    float GetBestRateCarrying(const CUnitTemplate* type, bool waterOnly) const;
    // Over the airfield builders: the better of their own rate and the best
    // rate of a type that can carry them.
    float GetBestAirfieldBuilderRate() const;

    int32_t m_iUnused = 0;
    bool m_bComputed = false;
    float m_fAirRate = 0, m_fAirLimit = 0, m_fAirHP = 0;
    float m_fLandRate = 0, m_fLandHP = 0;
    float m_fWaterRate = 0, m_fWaterHP = 0;
    float m_fTransportShipRate = 0;
    float m_fAirTransportRate = 0, m_fAirTransportLimit = 0;
    float m_fCarrierRate = 0;
    float m_fUnreached[kUnreached] = {};
    std::vector<std::pair<CString, float>> m_Named;

private:
    std::vector<const CUnitTemplate*> m_Types;
};

// Scales the militia part of a vector (first group, and the weights of militia
// types), or the regular part (second group, and every other type's weight).
class CAIWeightScaler {
public:
    CAIWeightScaler(float factor, CAICapabilityVector* vector, float value = 0.0f)
        : m_fFactor(factor), m_pVector(vector), m_fValue(value) {}
    // The unit set's "Militia" list names the militia types.
    void ScaleMilitia(const std::vector<CString>& militia);
    void ScaleRegulars(const std::vector<CString>& militia);
    float GetValue() const { return m_fValue; }

private:
    float m_fFactor;
    CAICapabilityVector* m_pVector;
    float m_fValue;
};

// What a computer player could use to carry a unit: its transports at sea
// or in the air, and its cities with the transports each can build.
struct CAITransportOptions {
    struct Transport {
        float m_fX = 0, m_fY = 0, m_fRate = 0;
    };
    struct Build {
        float m_fRate = 0;       // the type's "MovementRate"
        float m_fBuildTime = 0;  // the city's time to build one
    };
    struct City {
        float m_fX = 0, m_fY = 0;
        std::vector<Build> m_Builds;
    };
    std::vector<Transport> m_Transports;
    std::vector<City> m_Cities;
};

// Time until a transport could be at the point; 1,000,000 when none could.
float GetTransportAvailabilityTime(float x, float y, const CAITransportOptions& options,
                                   const AIDistanceFunction& distance);
