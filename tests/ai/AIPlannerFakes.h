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

// The defaults describe an existing, live computer player with middling personality and no
// diplomatic limits, so a test sets only what differs.
struct FakePlayer {
    bool exists = true, live = true, human = false, computer = true;
    float adjust1 = 0, adjust2 = 0;  // level adjustments
    float personality[8] = {0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f};
    bool cannotDeclareWar = false, cannotMakePeace = false;
};

// A planner game made of plain public fields. Tests set the fields, the planner reads them through
// the interface, and what the planner writes (relations, research level and queue, trades) lands
// in fields that the test inspects. Nothing here is guarded against use from several threads.
class FakePlannerGame : public IAIPlannerGame {
public:
    // There is one entry more than n so that player numbers index directly. The relations cover 0
    // to n as well: for n = 3 that is 16 pairs, 4 of them a player with itself.
    explicit FakePlannerGame(int n) : players(static_cast<size_t>(n) + 1) {
        for (int a = 0; a <= n; ++a)
            for (int b = 0; b <= n; ++b) relations[{a, b}] = a == b ? kRelationSelf : kRelationNeutral;
    }
    // No range check: i must lie between 0 and n. The reference holds as long as players is not
    // resized.
    FakePlayer& P(int i) { return players[static_cast<size_t>(i)]; }
    void SetBoth(int a, int b, int state) { relations[{a, b}] = relations[{b, a}] = state; }

    int GetNumberOfPlayers() const override;
    // Number 0 is refused although its filler entry exists. For n = 3 the valid numbers are 1, 2
    // and 3.
    bool Valid(int i) const { return i >= 1 && static_cast<size_t>(i) < players.size(); }
    bool HasPlayer(int i) const override;
    bool IsPlayerLive(int i) const override;
    bool IsHuman(int i) const override;
    int GetNumberOfPlayersInGame() const override;
    std::vector<int> GetPlayersInListOrder() const override;
    bool AllPlayersPermanentlyAtWar() const override;
    bool CannotDeclareWar(int i) const override;
    bool CannotMakeOrAcceptPeace(int i) const override;
    bool IsComputerPlayer(int i) const override;
    float GetLevelAdjustment1(int i) const override;
    float GetLevelAdjustment2(int i) const override;
    float GetPersonalityValue(int i, int index) const override;
    int NextProposalId() override;
    bool HasServerWorld() const override;
    int GetCurrentTurn() const override;
    int GetRelation(int a, int b) const override;
    void SetRelation(int a, int b, int state) override;
    void ApplyInteractions(int, CMatrix2DOf<int32_t>&, CMatrix2DOf<float>&) override;
    int GetTurnsAtWar(int a, int b) const override;
    float GetAttitude(int a, int b) const override;
    CString MakeUniqueId() override;
    float GetMoney(int) const override;
    float GetResearchPointsPerTurn(int) const override;
    float GetKnownTechnologyCost(int player) const override;
    bool KnowsAllTechnologies(int) const override;
    std::vector<const CTechnologyDesc*> GetResearchableTechnologies(int) const override;
    std::vector<CString> GetAllPrerequisites(const CTechnologyDesc& tech) const override;
    bool HasTechnology(int, const CString& tech) const override;
    float GetRemainingResearchPoints(int, const CString& tech) const override;
    void SetResearchLevel(int, int level) override;
    void SetResearchQueue(int, const std::vector<CString>& q) override;
    void LockWorld() override;
    void UnlockWorld() override;
    int GetMessageTargetId(int player) const override;
    float GetGoodStock(int player, const CString& good) const override;
    float GetGoodStatus(int player, const CString& good) const override;
    void RecordTradeInteraction(int t, int a, int b, const CString&, int, int row, int column, float bonus) override;

    std::vector<FakePlayer> players;
    // Keyed by (from, to), so the two sides of a pair may differ.
    std::map<std::pair<int, int>, int> relations;
    // Empty at the start; a pair without an entry reads as 0.5.
    std::map<std::pair<int, int>, float> attitudes;
    bool permanentWar = false;
    // The counters proposals and ids hold the last number given out. This turn is separate from
    // the one in FakeAIGame, so a test that needs both to agree sets both.
    int turn = 20, turnsAtWar = 0, proposals = 0, ids = 0;
    int locked = 0;                           // world lock depth
    mutable bool attitudeReadLocked = true;   // every stock read so far ran under the lock
    // Keyed by player and good name. A missing entry reads as stock 100 and status 3.
    std::map<std::pair<int, std::wstring>, std::pair<float, float>> stocks;  // (stock, status)
    std::vector<std::vector<int>> trades;     // (turn, a, b, row, column)
    float tradeBonus = 0.0f;
    float money = 0.0f, researchRate = 7.0f;
    // A player without an entry has a known cost of 0.
    std::map<int, float> knownCost;
    bool knowsAll = false;
    // These pointers are not owned: the test keeps the descriptions alive for as long as the
    // planner may read them.
    std::vector<const CTechnologyDesc*> researchable;
    std::map<std::wstring, std::vector<CString>> prerequisites;
    std::set<std::wstring> known;
    std::map<std::wstring, float> remaining;
    // Starts at -1, so a test can tell that no level was set from a level of 0.
    int researchLevel = -1;
    std::vector<CString> queue;
};

// Shared AI data filled by hand. A player has a summary only after Nation was called for it or an
// entry was put in summaries directly.
class FakeCommonData : public IAICommonData {
public:
    const CAINationalSummary* GetNationalSummary(int player) const override;
    float GetWorldProductionValue() const override;
    float GetUnownedProductionValue() const override;
    bool IsReady() const override;
    // A nation with city production, military strength and accessibility to everyone.
    CAINationalSummary& Nation(int player, float city, float strength, int players, float access = 1.0f) {
        // The entry is created on the first call and reused later. A second call for the same
        // player overwrites the fields set below and leaves the others as they were.
        CAINationalSummary& s = summaries[player];
        s.m_iPlayer = player;
        s.m_Assets.m_fCityProduction = city;
        s.m_Assets.m_Units.m_fMilitaryStrength = strength;
        // Indexed by player number, hence the extra entry. Nation 2 of 3 with the default access
        // gets 1, 1, 0, 1: the zero is its own entry. The player must not exceed players, or the
        // next line would write past the end.
        s.m_Accessibility.assign(static_cast<size_t>(players) + 1, access);
        s.m_Accessibility[static_cast<size_t>(player)] = 0.0f;
        // The test can adjust further fields through this reference, which stays valid when more
        // nations are added.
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
    void DeclareWar(int sender, int onPlayer) override;
    void SendMail(const CAIMail& mail) override;
    void SendResign(int sender, int player) override;
    void SendTradeAgreementResponse(int sender, int response, const CString& name) override;
    void SendTradeDesires(int sender, int recipient, const CTradeDesires& d) override;
    // (declarer, target) pairs the server recorded.
    std::vector<std::pair<int, int>> Drain(const std::map<int, int>& playerOfTarget) {
        // Keys of the map are the sender ids used in DeclareWar. With 102 mapped to 2, a
        // declaration (102, 3) comes back as (2, 3); the target passes through unchanged.
        std::vector<std::pair<int, int>> recorded;
        for (const auto& [sender, target] : declarations) {
            auto it = playerOfTarget.find(sender);
            // A sender missing from the map is left out of the result, and its declaration is
            // still removed below.
            if (it != playerOfTarget.end()) recorded.push_back({it->second, target});
        }
        // Clearing makes each declaration count once: a second Drain returns only what was
        // declared since.
        declarations.clear();
        return recorded;
    }

    // Drain empties declarations alone. Resigns, like the mails, responses and desires below, grow
    // until the test clears them.
    std::vector<std::pair<int, int>> declarations, resigns;
    std::vector<CAIMail> mails;
    // Each pair is (response, agreement name); the sender is not kept.
    std::vector<std::pair<int, CString>> responses;
    std::vector<CTradeDesires> desires;
};

}  // namespace qel::test
