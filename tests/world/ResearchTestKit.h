// A small rules set of technologies for the research tests of the player
// world and the proxy.
#pragma once

#include <map>
#include <vector>

#include "world/WorldDescPlayerProxy.h"

namespace qel::test {

// A few technologies with costs and prerequisites (nearest first).
class TestResearchRules : public IResearchRules {
public:
    bool GetCost(const CString& technology, float& cost) const override {
        auto found = costs.find(technology);
        if (found == costs.end()) return false;
        cost = found->second;
        return true;
    }
    bool IsAllowedForPlayer(int, const CString& technology) const override {
        return costs.count(technology) != 0 && technology != L"Forbidden";
    }
    void CollectPrerequisites(const CString& technology, std::vector<CString>& out) const override {
        auto found = prerequisites.find(technology);
        if (found != prerequisites.end()) out.insert(out.end(), found->second.begin(), found->second.end());
    }
    void CollectTechnologies(std::vector<CString>& out) const override {
        for (const auto& [name, cost] : costs) out.push_back(name);
    }
    bool IsInTree(const CString& technology) const override { return technology != L"Hidden"; }
    bool IsBasicResearch(const CString& technology) const override { return technology == L"P2"; }
    std::map<CString, float> costs;
    std::map<CString, std::vector<CString>> prerequisites;
};

}  // namespace qel::test
