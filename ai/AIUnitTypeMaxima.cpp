/*
 * Keeps a duplicate-free list of unit types and works out the top rates, movement limits and hit
 * points among them, scales the two parts of a capability vector, and estimates how soon a
 * transport could reach a point. Changing the list drops the computed flag, and Compute refills
 * the stored maxima when next asked. The capturing, carrying and airfield queries walk the list
 * anew instead, so they need no Compute first, whereas code reading the maxima fields directly
 * does.
 */
#include "ai/AIUnitTypeMaxima.h"

#include <algorithm>

#include "rules/MovementRates.h"
#include "rules/UnitTemplate.h"

namespace {

constexpr float kMaximaNone = 1000000.0f;

float MaximaTypeRate(const CUnitTemplate* t) { return t->GetMovementRates().GetRateFactor(); }

void Raise(float& best, float value) { best = std::max(best, value); }

// A null type counts as no militia, so ScaleRegulars scales its weight.
bool IsMilitia(const CUnitTemplate* type, const std::vector<CString>& militia) {
    return type && std::find(militia.begin(), militia.end(), type->GetInternalName()) != militia.end();
}

}  // namespace

void CAIUnitTypeMaxima::Clear() {
    m_Types.clear();
    m_bComputed = false;
}

void CAIUnitTypeMaxima::Add(const CUnitTemplate* type) {
    if (!type || std::find(m_Types.begin(), m_Types.end(), type) != m_Types.end()) return;
    m_Types.push_back(type);
    m_bComputed = false;
}

// The list passed in must not be this object's own, because Clear empties that before the loop
// reads it.
void CAIUnitTypeMaxima::Rebuild(const CAICapabilityVector& wanted, const std::vector<const CUnitTemplate*>& types) {
    Clear();
    if (wanted.IsEmpty()) return;
    for (const CUnitTemplate* t : types)
        if (t && (t->GetLandUnitCapacity() > 0 || (t->GetAirUnitCapacity() > 0 && t->CanLaunchContainedAirUnits()) ||
                  WouldHelp(wanted, t)))
            Add(t);
}

void CAIUnitTypeMaxima::Compute() {
    if (m_bComputed) return;
    m_fAirRate = m_fAirLimit = m_fAirHP = m_fLandRate = m_fLandHP = m_fWaterRate = m_fWaterHP = 0.0f;
    m_fTransportShipRate = m_fAirTransportRate = m_fAirTransportLimit = m_fCarrierRate = 0.0f;
    // The maxima start at 0, so a class without types in the list reads 0. Air is tested first,
    // then land, then water, and a type raises the figures of the first class that matches.
    for (const CUnitTemplate* t : m_Types) {
        const float rate = MaximaTypeRate(t), hp = static_cast<float>(t->m_iMaxHP);
        if (t->IsAirUnit()) {
            Raise(m_fAirRate, rate);
            Raise(m_fAirLimit, t->m_fMovementLimit);
            Raise(m_fAirHP, hp);
        } else if (t->IsLandUnit()) {
            Raise(m_fLandRate, rate);
            Raise(m_fLandHP, hp);
        } else if (t->IsWaterUnit()) {
            Raise(m_fWaterRate, rate);
            Raise(m_fWaterHP, hp);
        }
        if (t->IsWaterUnit() && t->GetLandUnitCapacity() > 0) Raise(m_fTransportShipRate, rate);
        if (t->IsAirUnit() && t->GetLandUnitCapacity() > 0) {
            Raise(m_fAirTransportRate, rate);
            Raise(m_fAirTransportLimit, t->m_fMovementLimit);
        }
        if (t->GetAirUnitCapacity() > 0) Raise(m_fCarrierRate, rate);
    }
    std::fill(std::begin(m_fUnreached), std::end(m_fUnreached), kMaximaNone);
    m_bComputed = true;
}

float CAIUnitTypeMaxima::GetBestCapturingShipRate() const {
    float best = 0.0f;
    for (const CUnitTemplate* t : m_Types)
        if (t->IsWaterUnit() && t->m_bCanCaptureResources) Raise(best, MaximaTypeRate(t));
    return best;
}

float CAIUnitTypeMaxima::GetBestTransportRate() {
    // An empty list answers 0 without computing, which leaves the flag down.
    if (m_Types.empty()) return 0.0f;
    Compute();
    return std::max(m_fTransportShipRate, m_fAirTransportRate);
}

float CAIUnitTypeMaxima::GetBestRateCarrying(const CUnitTemplate* type, bool waterOnly) const {
    float best = 0.0f;
    for (const CUnitTemplate* t : m_Types)
        if ((!waterOnly || t->IsWaterUnit()) && t->CanContain(type)) Raise(best, MaximaTypeRate(t));
    return best;
}

// A builder of rate 1 that fits into a ship of rate 4 counts as 4. The list is walked again for
// each builder.
float CAIUnitTypeMaxima::GetBestAirfieldBuilderRate() const {
    float best = 0.0f;
    for (const CUnitTemplate* t : m_Types)
        if (t->m_bCanBuildAirfields) Raise(best, std::max(MaximaTypeRate(t), GetBestRateCarrying(t, false)));
    return best;
}

// Weight scalers

void CAIWeightScaler::ScaleMilitia(const std::vector<CString>& militia) {
    if (!m_pVector) return;
    m_pVector->ScaleFirstGroup(m_fFactor);
    // The separate value follows the militia factor alone; ScaleRegulars leaves it as it was.
    m_fValue *= m_fFactor;
    for (auto& [type, weight] : m_pVector->m_UnitTypes.GetElements())
        if (IsMilitia(type, militia)) weight *= m_fFactor;
}

void CAIWeightScaler::ScaleRegulars(const std::vector<CString>& militia) {
    if (!m_pVector) return;
    m_pVector->ScaleSecondGroup(m_fFactor);
    for (auto& [type, weight] : m_pVector->m_UnitTypes.GetElements())
        if (!IsMilitia(type, militia)) weight *= m_fFactor;
}

// Transport availability

float GetTransportAvailabilityTime(float x, float y, const CAITransportOptions& options,
                                   const AIDistanceFunction& distance) {
    float best = kMaximaNone;
    for (const auto& t : options.m_Transports)
        if (t.m_fRate > 0.0f) best = std::min(best, distance(t.m_fX, t.m_fY, x, y) / t.m_fRate);
    for (const auto& c : options.m_Cities)
        for (const auto& b : c.m_Builds) {
            if (b.m_fRate <= 0.0f) continue;
            // Travel time alone is compared first, then the build time is added. With a best of 5,
            // a city 60 away building at rate 20 in 3 passes with 3, but its total of 6 leaves the
            // best at 5.
            const float e = distance(c.m_fX, c.m_fY, x, y) / b.m_fRate;
            if (e < best) best = std::min(best, e + b.m_fBuildTime);
        }
    return best;
}
