// Fakes of the game, the shared AI data and the outbox for the planner tests.
#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

#include "ai/AICommonDataInterface.h"
#include "ai/AIDiplomacyOutbox.h"
#include "ai/AIEvaluation.h"
#include "ai/AIPlannerGame.h"
#include "ai/TradeDesires.h"
#include "rules/TechnologyDesc.h"

namespace qel::test {

struct FakePlayer {
    bool exists = true, live = true, human = false, computer = true;
    float adjust1 = 0, adjust2 = 0;  // level adjustments
    float personality[8] = {0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f};
    bool cannotDeclareWar = false, cannotMakePeace = false;
};

class FakePlannerGame : public IAIPlannerGame {
public:
    explicit FakePlannerGame(int n) : players(static_cast<size_t>(n) + 1) {
        for (int a = 0; a <= n; ++a)
            for (int b = 0; b <= n; ++b) relations[{a, b}] = a == b ? kRelationSelf : kRelationNeutral;
    }
    FakePlayer& P(int i) { return players[static_cast<size_t>(i)]; }
    void SetBoth(int a, int b, int state) { relations[{a, b}] = relations[{b, a}] = state; }

    int GetNumberOfPlayers() const override { return static_cast<int>(players.size()) - 1; }
    bool Valid(int i) const { return i >= 1 && static_cast<size_t>(i) < players.size(); }
    bool HasPlayer(int i) const override { return Valid(i) && players[i].exists; }
    bool IsPlayerLive(int i) const override { return HasPlayer(i) && players[i].live; }
    bool IsHuman(int i) const override { return HasPlayer(i) && players[i].human; }
    int GetNumberOfPlayersInGame() const override {
        int n = 0;
        for (int i = 1; i <= GetNumberOfPlayers(); ++i) n += IsPlayerLive(i);
        return n;
    }
    std::vector<int> GetPlayersInListOrder() const override {
        std::vector<int> out;
        for (int i = 1; i <= GetNumberOfPlayers(); ++i)
            if (HasPlayer(i)) out.push_back(i);
        return out;
    }
    bool AllPlayersPermanentlyAtWar() const override { return permanentWar; }
    bool CannotDeclareWar(int i) const override { return HasPlayer(i) && players[i].cannotDeclareWar; }
    bool CannotMakeOrAcceptPeace(int i) const override { return HasPlayer(i) && players[i].cannotMakePeace; }
    bool IsComputerPlayer(int i) const override { return HasPlayer(i) && players[i].computer && !players[i].human; }
    float GetLevelAdjustment1(int i) const override { return players[i].adjust1; }
    float GetLevelAdjustment2(int i) const override { return players[i].adjust2; }
    float GetPersonalityValue(int i, int index) const override { return players[i].personality[index]; }
    int NextProposalId() override { return ++proposals; }
    bool HasServerWorld() const override { return true; }
    int GetCurrentTurn() const override { return turn; }
    int GetRelation(int a, int b) const override {
        auto it = relations.find({a, b});
        return it == relations.end() ? kRelationNeutral : it->second;
    }
    void SetRelation(int a, int b, int state) override { relations[{a, b}] = state; }
    void ApplyInteractions(int, CMatrix2DOf<int32_t>&, CMatrix2DOf<float>&) override {}
    int GetTurnsAtWar(int a, int b) const override { return GetRelation(a, b) == kRelationWar ? turnsAtWar : -1; }
    float GetAttitude(int a, int b) const override {
        auto it = attitudes.find({a, b});
        return it == attitudes.end() ? 0.5f : it->second;
    }
    CString MakeUniqueId() override { return CString(("T" + std::to_string(++ids)).c_str()); }
    float GetMoney(int) const override { return money; }
    float GetResearchPointsPerTurn(int) const override { return researchRate; }
    float GetKnownTechnologyCost(int player) const override {
        auto it = knownCost.find(player);
        return it == knownCost.end() ? 0.0f : it->second;
    }
    bool KnowsAllTechnologies(int) const override { return knowsAll; }
    std::vector<const CTechnologyDesc*> GetResearchableTechnologies(int) const override { return researchable; }
    std::vector<CString> GetAllPrerequisites(const CTechnologyDesc& tech) const override {
        auto it = prerequisites.find(std::wstring(tech.GetName().GetString()));
        return it == prerequisites.end() ? std::vector<CString>{} : it->second;
    }
    bool HasTechnology(int, const CString& tech) const override { return known.count(tech.GetString()) > 0; }
    float GetRemainingResearchPoints(int, const CString& tech) const override {
        auto it = remaining.find(tech.GetString());
        return it == remaining.end() ? 0.0f : it->second;
    }
    void SetResearchLevel(int, int level) override { researchLevel = level; }
    void SetResearchQueue(int, const std::vector<CString>& q) override { queue = q; }
    void LockWorld() override { ++locked; }
    void UnlockWorld() override { --locked; }
    int GetMessageTargetId(int player) const override { return 100 + player; }
    float GetGoodStock(int player, const CString& good) const override {
        auto it = stocks.find({player, std::wstring(good.GetString())});
        return it == stocks.end() ? 100.0f : it->second.first;
    }
    float GetGoodStatus(int player, const CString& good) const override {
        attitudeReadLocked = attitudeReadLocked && locked > 0;
        auto it = stocks.find({player, std::wstring(good.GetString())});
        return it == stocks.end() ? 3.0f : it->second.second;
    }
    void RecordTradeInteraction(int t, int a, int b, const CString&, int, int row, int column, float bonus) override {
        trades.push_back({t, a, b, row, column});
        tradeBonus = bonus;
    }

    std::vector<FakePlayer> players;
    std::map<std::pair<int, int>, int> relations;
    std::map<std::pair<int, int>, float> attitudes;
    bool permanentWar = false;
    int turn = 20, turnsAtWar = 0, proposals = 0, ids = 0;
    int locked = 0;                           // world lock depth
    mutable bool attitudeReadLocked = true;   // every stock read so far ran under the lock
    std::map<std::pair<int, std::wstring>, std::pair<float, float>> stocks;  // (stock, status)
    std::vector<std::vector<int>> trades;     // (turn, a, b, row, column)
    float tradeBonus = 0.0f;
    float money = 0.0f, researchRate = 7.0f;
    std::map<int, float> knownCost;
    bool knowsAll = false;
    std::vector<const CTechnologyDesc*> researchable;
    std::map<std::wstring, std::vector<CString>> prerequisites;
    std::set<std::wstring> known;
    std::map<std::wstring, float> remaining;
    int researchLevel = -1;
    std::vector<CString> queue;
};

class FakeCommonData : public IAICommonData {
public:
    const CAINationalSummary* GetNationalSummary(int player) const override {
        auto it = summaries.find(player);
        return it == summaries.end() ? nullptr : &it->second;
    }
    float GetWorldProductionValue() const override { return world; }
    float GetUnownedProductionValue() const override { return unowned; }
    bool IsReady() const override { return ready; }
    // A nation with city production, military strength and accessibility to everyone.
    CAINationalSummary& Nation(int player, float city, float strength, int players, float access = 1.0f) {
        CAINationalSummary& s = summaries[player];
        s.m_iPlayer = player;
        s.m_Assets.m_fCityProduction = city;
        s.m_Assets.m_Units.m_fMilitaryStrength = strength;
        s.m_Accessibility.assign(static_cast<size_t>(players) + 1, access);
        s.m_Accessibility[static_cast<size_t>(player)] = 0.0f;
        return s;
    }
    std::map<int, CAINationalSummary> summaries;
    float world = 100.0f, unowned = 0.0f;
    bool ready = true;
};

// Records what the computer player sends; Drain executes the declarations as
// the server would, recording each as a declared-war interaction.
class RecordingOutbox : public IAIDiplomacyOutbox {
public:
    void DeclareWar(int sender, int onPlayer) override { declarations.push_back({sender, onPlayer}); }
    void SendMail(const CAIMail& mail) override { mails.push_back(mail); }
    void SendResign(int sender, int player) override { resigns.push_back({sender, player}); }
    void SendTradeAgreementResponse(int sender, int response, const CString& name) override {
        (void)sender;
        responses.push_back({response, name});
    }
    void SendTradeDesires(int sender, int recipient, const CTradeDesires& d) override {
        (void)sender, (void)recipient;
        desires.push_back(d);
    }
    // (declarer, target) pairs the server recorded.
    std::vector<std::pair<int, int>> Drain(const std::map<int, int>& playerOfTarget) {
        std::vector<std::pair<int, int>> recorded;
        for (const auto& [sender, target] : declarations) {
            auto it = playerOfTarget.find(sender);
            if (it != playerOfTarget.end()) recorded.push_back({it->second, target});
        }
        declarations.clear();
        return recorded;
    }

    std::vector<std::pair<int, int>> declarations, resigns;
    std::vector<CAIMail> mails;
    std::vector<std::pair<int, CString>> responses;
    std::vector<CTradeDesires> desires;
};

}  // namespace qel::test
