// CAIPlayer: one computer-controlled nation. It plans on the server world
// from the AI thread: reads it, orders its own objects there and marks its
// turn as submitted in its proxy. Per turn it frees last turn's data, lets the
// shared AI data be rebuilt, hands queued diplomacy to its strategic planner,
// runs its brain and planners, and then waits for the moment to submit.
#pragma once

#include <atomic>
#include <deque>
#include <memory>
#include <mutex>

#include "core/Stopwatch.h"
#include "platform/String.h"
#include "server/AITradeOffer.h"

class CAIBrain;
class CAIPlayerManager;
class CByteStream;
class CStrategicAIPlanner;
class IAIGame;

// A reply to one of the computer player's proposals or team suggestions.
struct CIMailResponse {
    int m_iValue = 0;   // 1 accepts, 2 declines
    int m_iMailId = 0;  // the proposal's id; 0 is nobody's
    int m_iPlayer = 0;  // the replying player
};

// An answer to one of the computer player's trade offers.
struct CTradeAgreementResponse {
    CString m_strAgreementName;
    int m_iPlayer = 0;  // the answering player
    int m_iResponse = 0;
    int m_iValue = 0;
};

// The computer player's save record inside its player world's save.
struct CAIPlayerRecord {
    static constexpr int kValues = 14;
    static constexpr int kVersion = 4;
    int m_nProposalCounter = 0;
    int m_nLevel = 0;
    float m_Personality[kValues] = {};

    void Serialize(CByteStream& stream) const;
    // Reads versions 1 to 4 (older ones keep the personality held); false,
    // with nothing changed, when the bytes run out.
    bool Deserialize(CByteStream& stream);
};

class CAIPlayer {
public:
    enum EState : int {
        enumWaitingForServerToPlayerUpdate = 1,
        enumWaitingForAutosaveAndLocalPlayerTurnReplayEnd = 3,
        enumReadyToSubmit = 5,
    };
    static constexpr int kPersonalityValues = CAIPlayerRecord::kValues;

    // Level: 1 Novice, 2 Veteran, 3 Elite (the player kind less 2).
    CAIPlayer(IAIGame& game, CAIPlayerManager& manager, int player, int level);
    ~CAIPlayer();
    CAIPlayer(const CAIPlayer&) = delete;
    CAIPlayer& operator=(const CAIPlayer&) = delete;

    // One pass on the AI thread.
    void Process();
    // Whether the pass would plan the turn now (its update applied, nothing holding it).
    bool IsPlanningDue() const;

    // A turn's planning in three steps, so that the players' plans of one
    // turn can run side by side: the first and the last run one player after
    // another on the thread holding the world lock, the middle may run on a
    // worker thread beside other players' middles.
    // Clears last turn's orders, reads the diplomacy, runs the strategic and
    // research planning (every random draw of the pass is here or in the
    // last step); false when there is nothing to plan.
    bool BeginPlanning();
    // The geos and the brain's plan: reads the world, writes only this player's plan.
    void PlanSideBySide();
    // Gives the orders, sets production, trades, and announces readiness.
    void FinishPlanning();
    // Its turn update has been applied: planning is due.
    void Incoming_ServerToPlayerUpdateWasProcessed();
    void SetReplanFlag() { m_bReplan = true; }

    // Queues filled from the thread that executes messages, drained by the pass.
    void QueueIncomingMail(const CAIIncomingMail& mail);
    void QueueMailResponse(const CIMailResponse& response);
    void QueueTradeOffer(const CAITradeOffer& offer);
    void QueueTradeResponse(const CTradeAgreementResponse& response);
    // Hands every queued item to the planner; true when one was significant.
    bool ProcessUnprocessedEvents();
    // Mail, replies, offers and answers waiting for the next pass.
    size_t GetQueuedEventCount();

    void ClearTurnData();
    void SubmitTurn();

    int GetPlayerNumber() const { return m_iPlayer; }
    int GetState() const { return m_nState; }
    // The server's turn when this player last submitted (0 before its first).
    int GetSubmittedTurn() const { return m_iSubmittedTurn; }
    void SetState(int state) { m_nState = state; }
    int GetLevel() const { return m_nLevel; }
    int GetSeed() const { return m_nSeed; }
    void SetSeed(int seed);
    // Value 1..14; 0 outside.
    float GetPersonalityValue(int index) const;
    void SetPersonalityValue(int index, float value);
    // The proposal counter raised by one.
    int NextProposalId() { return ++m_nProposalCounter; }
    int GetProposalCounter() const { return m_nProposalCounter; }
    // "Iron", "Oil", "Food", "Gold"; 0 for any other name.
    float GetResourceFactor(const CString& good) const;
    const float* GetResourceFactors() const { return m_ResourceFactors; }
    float GetEconomicPressure() const { return m_fEconomicPressure; }
    void SetEconomicPressure(float pressure) { m_fEconomicPressure = pressure; }

    // Deletion: every pass returns as soon as it sees the flag.
    void MarkForDeletion() { m_bDelete = true; }
    // A removal that was given up: the player stays in its slot.
    void ClearDeletionMark() { m_bDelete = false; }
    bool IsMarkedForDeletion() const { return m_bDelete; }

    // Save record (version 4; reads 1 to 4). False when the bytes ran out.
    void Write(CByteStream& stream) const;
    bool Read(CByteStream& stream);

    // Level factors
    static float GetLevelTurnAdjustment(int level);
    static float GetLevelProductionFactor(int level);
    static float GetLevelAttackFactor(int level);
    static float GetLevelAdjustment1(int level);
    static float GetLevelAdjustment2(int level);

    CAIBrain& GetBrain() { return *m_pBrain; }
    CStrategicAIPlanner& GetPlanner() { return *m_pPlanner; }
    IAIGame& GetGame() { return m_Game; }
    CAIPlayerManager& GetManager() { return m_Manager; }

private:
    // The pass has anything to do: the game goes on, nothing holds the player back.
    bool PassMayRun() const;
    void PlanTurn();
    void SubmitStep();
    // True when the pass should end because the player is to be deleted.
    bool Deleting() const { return m_bDelete; }
    void DrawPersonality();
    void LogTimings(double rebuildSeconds);

    IAIGame& m_Game;
    CAIPlayerManager& m_Manager;
    std::atomic<int> m_nState{enumWaitingForAutosaveAndLocalPlayerTurnReplayEnd};
    std::atomic<bool> m_bReplan{false};
    std::atomic<int> m_iSubmittedTurn{0};
    int m_iPlayer;
    std::unique_ptr<CAIBrain> m_pBrain;
    std::atomic<bool> m_bDelete{false};
    int m_nLevel;
    float m_Personality[kPersonalityValues] = {};
    int m_nSeed = 0;
    int m_nProposalCounter = 0;
    std::unique_ptr<CStrategicAIPlanner> m_pPlanner;
    bool m_bPlanDue = false;        // BeginPlanning ran; FinishPlanning not yet
    double m_dRebuildSeconds = 0.0;  // the shared data's rebuild at this pass's start
    float m_ResourceFactors[5] = {2.0f, 1.0f, 1.0f, 1.0f, 1.0f};
    float m_fEconomicPressure = 0.0f;

    std::mutex m_QueueMutex;
    std::deque<CAIIncomingMail> m_IncomingMail;
    std::deque<CIMailResponse> m_MailResponses;
    std::deque<CAITradeOffer> m_TradeOffers;
    std::deque<CTradeAgreementResponse> m_TradeResponses;

    CStopwatch m_Stopwatch_Total, m_Stopwatch_PreSection, m_Stopwatch_AIGeos, m_Stopwatch_BrainProcess;
};
