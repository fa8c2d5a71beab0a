// CAIUnitTypeTally: a number per unit type (a count, or a sum of hit-point
// fractions). At most one element per type; an absent type reads 0.
#pragma once

#include <utility>
#include <vector>

class CUnitTemplate;

class CAIUnitTypeTally {
public:
    using Element = std::pair<const CUnitTemplate*, float>;

    float Get(const CUnitTemplate* type) const {
        for (const Element& e : m_elements)
            if (e.first == type) return e.second;
        return 0.0f;
    }
    void Add(const CUnitTemplate* type, float amount) {
        for (Element& e : m_elements)
            if (e.first == type) {
                e.second += amount;
                return;
            }
        m_elements.emplace_back(type, amount);
    }
    void Set(const CUnitTemplate* type, float value) {
        for (Element& e : m_elements)
            if (e.first == type) {
                e.second = value;
                return;
            }
        m_elements.emplace_back(type, value);
    }
    void Clear() { m_elements.clear(); }
    bool IsEmpty() const { return m_elements.empty(); }
    const std::vector<Element>& GetElements() const { return m_elements; }
    std::vector<Element>& GetElements() { return m_elements; }

private:
    std::vector<Element> m_elements;
};
