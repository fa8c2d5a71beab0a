// A game context for the build and research tests: players with unitsubsets,
// and the technologies that the server's proxies, the players' own worlds and
// the first player world record. Installed for the life of the object.
#pragma once

#include <algorithm>
#include <map>
#include <set>
#include <utility>
#include <vector>

#include "rules/RulesBuildContext.h"

namespace buildtest {

class CFakeBuildContext : public IRulesBuildContext {
public:
    CFakeBuildContext() : m_pPrevious(qel::GetRulesContext()) { qel::SetRulesContext(this); }
    ~CFakeBuildContext() override { qel::SetRulesContext(m_pPrevious); }

    struct Player {
        CString unitsubset;
        bool human = true;
    };
    using Known = std::set<std::pair<int, CString>>;

    // Settings and players
    std::map<int, Player> players;
    float researchRate = 1.0f;
    // Worlds: nullopt-like flags plus what each records
    bool serverWorld = false;
    std::set<int> proxies;
    Known proxyKnows;
    std::set<int> playerWorlds;
    Known playerWorldKnows;
    Known firstWorldKnows;
    int shownPlayer = 0;
    std::set<CString> shownKnows;
    CUnitset* unitset = nullptr;
    std::vector<std::pair<int, CString>> given;

    bool GetCellDistance(int, int, int, int, float&) const override { return false; }
    float GetResearchRate() const override { return researchRate; }
    bool HasPlayer(int player) const override { return players.count(player) != 0; }
    CString GetPlayerUnitsubset(int player) const override {
        auto it = players.find(player);
        return it == players.end() ? CString() : it->second.unitsubset;
    }
    bool IsHumanPlayer(int player) const override {
        auto it = players.find(player);
        return it != players.end() && it->second.human;
    }
    std::vector<int> GetPlayerNumbers() const override {
        std::vector<int> numbers;
        for (const auto& p : players) numbers.push_back(p.first);
        return numbers;
    }
    bool HasServerWorld() const override { return serverWorld; }
    bool ServerKnowsTechnology(int player, const CString& tech) const override {
        return serverWorld && proxyKnows.count({player, tech}) != 0;
    }
    bool FirstPlayerWorldKnowsTechnology(int player, const CString& tech) const override {
        return firstWorldKnows.count({player, tech}) != 0;
    }
    bool HasPlayerWorld(int player) const override { return playerWorlds.count(player) != 0; }
    bool PlayerWorldKnowsTechnology(int player, const CString& tech) const override {
        return playerWorlds.count(player) && playerWorldKnows.count({player, tech});
    }
    bool HasPlayerProxy(int player) const override { return serverWorld && proxies.count(player); }
    bool ProxyKnowsTechnology(int player, const CString& tech) const override {
        return HasPlayerProxy(player) && proxyKnows.count({player, tech});
    }
    void GiveTechnology(int player, const CString& tech) override { given.emplace_back(player, tech); }

    CUnitset* GetCurrentUnitset() const override { return unitset; }
    // The picture a template without an image of its own shows (none unless set).
    CUnitTemplateImage* unitPicture = nullptr;
    CUnitTemplateImage* FindUnitPictureImage(const CString&) override { return unitPicture; }
    int GetShownWorldPlayer() const override { return shownPlayer; }
    bool ShownWorldKnowsTechnology(const CString& tech) const override { return shownKnows.count(tech) != 0; }

private:
    IRulesContext* m_pPrevious;  // restored when the fake goes
};

}  // namespace buildtest
