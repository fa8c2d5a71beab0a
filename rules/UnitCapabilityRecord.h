// CUnitCapabilityRecord: the capability values of one unit template that the
// computer players add up (c0 to c18, c13 an integer) and the templates that
// they count as strong fighters.
#pragma once

#include <cstdint>
#include <vector>

class CUnitTemplate;

class CUnitCapabilityRecord {
public:
    static constexpr int kCount = 19;

    void Reset() {
        for (float& v : m_fValues) v = 0.0f;
        m_iBuildsAirfields = 0;
        m_templates.clear();
    }
    // Value c<index>; c13 is GetBuildsAirfields.
    float Get(int index) const { return index >= 0 && index < kCount ? m_fValues[index] : 0.0f; }
    void Set(int index, float value) { if (index >= 0 && index < kCount) m_fValues[index] = value; }
    int32_t GetBuildsAirfields() const { return m_iBuildsAirfields; }
    void SetBuildsAirfields(int32_t v) { m_iBuildsAirfields = v; }
    std::vector<const CUnitTemplate*>& GetTemplates() { return m_templates; }
    const std::vector<const CUnitTemplate*>& GetTemplates() const { return m_templates; }

private:
    float m_fValues[kCount] = {};                  // c0..c18 (slot 13 unused)
    int32_t m_iBuildsAirfields = 0;                // c13
    std::vector<const CUnitTemplate*> m_templates; // not owned
};
