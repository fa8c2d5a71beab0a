// CServerAIGame: the computer players' view of a hosted game, answered from
// the server world: its settings' players, its proxies, relations, goods,
// research and cities. It owns the AI data all computer players share (made
// again for every new server world), their outbox over the message manager,
// and the pacing every pause of the turn server and the computer players
// goes through.
//
// The game screen's part (a screen exists, the shown world never replays,
// turn processing is allowed) has headless defaults; the program's game
// screen overrides them.
#pragma once

#include <atomic>
#include <map>
#include <memory>
#include <mutex>

#include "ai/AIGame.h"
#include "ai/AIPlannerGame.h"
#include "ai/GamePacing.h"

class CAICommonData;
class CPlayer;
class CServerAIPlannerGame;
class CWorldDescPlayerProxy;

// Figures of the computer players' planning since the last look.
struct CAIPlanningFigures {
    static constexpr int kPlayers = 11;
    double m_dRebuildSeconds = 0.0;             // the shared data's rebuilds (their pause excluded)
    // Per player, from its orders' reset to its readiness, pacing pauses
    // excluded: plans made side by side overlap.
    double m_dPlanningSeconds[kPlayers] = {};
    // The wall time while any plan was open, pauses excluded: the sum of the
    // above when the players plan one after another.
    double m_dPlanningWallSeconds = 0.0;
    int m_nPlans = 0;                           // planning passes finished
};

class CServerAIGame : public IAIGame {
public:
    CServerAIGame();
    ~CServerAIGame() override;
    CServerAIGame(const CServerAIGame&) = delete;
    CServerAIGame& operator=(const CServerAIGame&) = delete;

    CWorldDescServer* GetServerWorld() const { return m_pServer; }
    CGamePacing& GetPacing() { return m_Pacing; }
    // Takes the figures gathered since the last call and starts afresh.
    CAIPlanningFigures TakePlanningFigures();

    // Game screen (headless: always there, never replaying, processing allowed)
    bool HasGameScreen() const override { return m_pServer != nullptr; }
    bool IsShownWorldReplaying() const override { return false; }
    bool IsTurnProcessingAllowed() const override { return true; }

    // Settings
    bool HasPlayer(int player) const override { return FindPlayer(player) != nullptr; }
    bool IsEliminatedOrResigned(int player) const override;
    int GetNumberOfPlayers() const override;
    int GetNumberOfPlayersInGame() const override;
    int GetNumberOfHumanPlayers() const override;
    int GetMessageTargetId(int player) const override;

    // Server world
    bool IsGameOver() const override;
    bool IsReplaying() const override;
    bool HasObjects() const override;
    bool OwnsCity(int player) const override;
    int GetCurrentTurn() const override;
    qel::RecursiveMutex& GetWorldMutex() override;
    bool HaveAllHumanPlayersSubmitted(int turn) const override;
    void SetSubmittedTurn(int player, int turn) override;
    void ResetOrders(int player) override;
    void SendSubmitReadiness(int player, int turn, int senderTargetId, bool ready) override;

    // A span of planning begins (the first plan opened) or ends (the last one closed).
    virtual void OnPlanningSpan(bool begins) { (void)begins; }

    // Shared data, planners, outbox
    void RebuildCommonDataIfNeeded() override;
    void InvalidateCommonData() override;
    const IAICommonData& GetCommonData() override;
    CAICommonData& GetAICommonData() { return *m_pData; }
    IAIPlannerGame& GetPlannerGame(int player) override;
    IAIDiplomacyOutbox& GetOutbox() override;
    CAIBrainMembers CreateBrainMembers(int player) override;

    // Pacing
    void Pause(int milliseconds) override { m_Pacing.Pause(milliseconds, CGamePacing::kComputerPlayers); }
    void Wait(int milliseconds) override { m_Pacing.Wait(milliseconds); }
    void WakeWaiters() override { m_Pacing.Notify(); }
    IServerClock* GetServerClock() override { return &m_Pacing; }

    void SetServerWorld(CWorldDescServer* server) override;
    void Log(const CString& line) override;

    // Lookups the planners share
    CPlayer* FindPlayer(int player) const;
    CWorldDescPlayerProxy* FindProxy(int player) const;

private:
    std::atomic<CWorldDescServer*> m_pServer{nullptr};
    std::mutex m_DataMutex;  // replacing the shared data against marking it stale
    std::unique_ptr<CAICommonData> m_pData;
    std::mutex m_PlannersMutex;
    std::map<int, std::unique_ptr<CServerAIPlannerGame>> m_Planners;  // by player, made on first use
    std::unique_ptr<IAIDiplomacyOutbox> m_pOutbox;
    CGamePacing m_Pacing;
    qel::RecursiveMutex m_NoWorldMutex;

    // Planning figures (the AI thread writes, the caller of TakePlanningFigures reads)
    std::mutex m_FiguresMutex;
    CAIPlanningFigures m_Figures;
    struct COpenPlan {
        bool m_bOpen = false;
        double m_dStart = 0.0, m_dPausesAtStart = 0.0;
    };
    COpenPlan m_OpenPlans[CAIPlanningFigures::kPlayers];
    int m_nOpenPlans = 0;
    double m_dSpanStart = 0.0, m_dSpanPausesAtStart = 0.0;
};

// One computer player's planner view of the same game.
class CServerAIPlannerGame : public IAIPlannerGame {
public:
    CServerAIPlannerGame(CServerAIGame& game, int player) : m_Game(game), m_iPlayer(player) {}

    int GetNumberOfPlayers() const override { return m_Game.GetNumberOfPlayers(); }
    bool HasPlayer(int player) const override { return m_Game.HasPlayer(player); }
    bool IsPlayerLive(int player) const override;
    bool IsHuman(int player) const override;
    int GetNumberOfPlayersInGame() const override { return m_Game.GetNumberOfPlayersInGame(); }
    std::vector<int> GetPlayersInListOrder() const override;
    bool AllPlayersPermanentlyAtWar() const override;
    bool CannotDeclareWar(int player) const override;
    bool CannotMakeOrAcceptPeace(int player) const override;

    bool IsComputerPlayer(int player) const override;
    float GetLevelAdjustment1(int player) const override;
    float GetLevelAdjustment2(int player) const override;
    float GetPersonalityValue(int player, int index) const override;
    int NextProposalId() override;

    bool HasServerWorld() const override { return m_Game.GetServerWorld() != nullptr; }
    int GetCurrentTurn() const override { return m_Game.GetCurrentTurn(); }
    int GetRelation(int a, int b) const override;
    void SetRelation(int a, int b, int state) override;
    void ApplyInteractions(int turn, CMatrix2DOf<int32_t>& relations, CMatrix2DOf<float>& feelings) override;
    int GetTurnsAtWar(int a, int b) const override;
    float GetAttitude(int a, int b) const override;
    CString MakeUniqueId() override;
    void LockWorld() override { m_Game.GetWorldMutex().lock(); }
    void UnlockWorld() override { m_Game.GetWorldMutex().unlock(); }
    int GetMessageTargetId(int player) const override { return m_Game.GetMessageTargetId(player); }

    float GetGoodStock(int player, const CString& good) const override;
    bool HasResearchBonus(int player, const CString& tech) const override;
    bool HasTechnology(int player, const CString& tech) const override;
    float GetRemainingResearchPoints(int player, const CString& tech) const override;
    float GetTechnologyCost(const CString& tech) const override;

    float GetMoney(int player) const override { return GetGoodStock(player, L"Money"); }
    float GetResearchPointsPerTurn(int player) const override;
    float GetKnownTechnologyCost(int player) const override;
    bool KnowsAllTechnologies(int player) const override;
    std::vector<const CTechnologyDesc*> GetResearchableTechnologies(int player) const override;
    void SetResearchLevel(int player, int level) override;
    void SetResearchQueue(int player, const std::vector<CString>& queue) override;
    float GetResourceFactor(int player, const CString& good) const override;
    std::vector<float> GetCityPopulations(int player) const override;

    void DebugLog(const CString& title, const CString& text) override;

private:
    CServerAIGame& m_Game;
    int m_iPlayer;
};
