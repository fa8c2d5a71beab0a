// CStrategicAIPlanner: once per turn a computer player rebuilds how the
// nations stand towards each other (feelings, relations, power, hostility,
// expected gains), how much each nation wants war with each other, and a
// relations plan per pair; it then acts on its own row.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "core/Matrix2D.h"
#include "platform/String.h"

class IAICommonData;
class IAIPlannerGame;
class IAIDiplomacyOutbox;
class CStrategicAIOrder;
class CTechnologyDesc;
struct CAIIncomingMail;
struct CAITradeOffer;

// What a computer player wants of the three goods from one other player.
struct CAITradeDesiresWork {
    struct Good {
        int m_nAmount = 0;
        float m_fFactor = 1.0f;
    };
    Good m_Oil, m_Iron, m_Food;
    float m_fTechnologyReceiveFactor = 0.5f;
    float m_fTechnologyGiveFactor = 2.0f;
};

// A computer player's verdict on one agreement.
struct CAITradeEvaluation {
    float m_fOpinion = -1.0f;  // -1 refused, else -1..1
    float m_fGain = 0.0f;
    float m_fLoss = 0.0f;
    float m_fRelationsBonus = 0.0f;
    bool m_bOverSell = false;  // asks for more of a good than it will sell
};

// Plan values of a row player towards a column player.
enum ERelationsPlan : int32_t { kPlanNone = 0, kPlanContinueWar = 1, kPlanStartWar = 2, kPlanPlanWar = 3,
                                kPlanNeutral = 4, kPlanMakePeace = 5, kPlanMaintainPeace = 6 };

// A square matrix of players 0..n read as (a towards b); cells outside are
// never touched (reads give 0).
template <typename T>
class CPlayerMatrix {
public:
    void Resize(int n) { m_cells.SetSizeAndClear(n + 1, n + 1); }
    T Get(int a, int b) const { return m_cells.Get(a, b); }
    void Set(int a, int b, T v) { m_cells.Set(a, b, v); }
    void Clear() { m_cells.SetSizeAndClear(m_cells.GetColumns(), m_cells.GetRows()); }
    CMatrix2DOf<T>& Cells() { return m_cells; }

private:
    CMatrix2DOf<T> m_cells;
};

// A vector of players 0..n.
class CPlayerVector {
public:
    void Resize(int n) { m_cells.assign(static_cast<size_t>(n) + 1, 0.0f); }
    float Get(int i) const { return i >= 0 && static_cast<size_t>(i) < m_cells.size() ? m_cells[i] : 0.0f; }
    void Set(int i, float v) {
        if (i >= 0 && static_cast<size_t>(i) < m_cells.size()) m_cells[i] = v;
    }
    void Clear() { m_cells.assign(m_cells.size(), 0.0f); }

private:
    std::vector<float> m_cells;
};

class CStrategicAIPlanner {
public:
    CStrategicAIPlanner(IAIPlannerGame& game, const IAICommonData& data, IAIDiplomacyOutbox& outbox, int player,
                        int seed = 0, int messageTargetId = 0);
    ~CStrategicAIPlanner();
    CStrategicAIPlanner(const CStrategicAIPlanner&) = delete;
    CStrategicAIPlanner& operator=(const CStrategicAIPlanner&) = delete;

    void Init(int players);
    void RunStrategicAI();

    // Steps of the pass
    void ResetMatrices();
    void RebuildFeelingsAndRelations();
    void CalculateExpectedUnownedExpansion();
    void CalculateGeneralWarDesire();
    void CalculatePlayerRelationsAndPowerAllocation();
    void CalculateSATGlobalPower();
    void CalculateRawWarDesire();
    void CalculateNormalizedWarDesire();
    void CalculateFinalWarDesire();
    void CalculatePursueFriendlyRelations();
    void CalculateRelationsPlan();
    void CalculateConcedeDesire();
    // The pass as text; written to the debug log at its end when the log is on.
    CString GetNationalScoresText() const;
    CString GetMatricesText() const;
    void WriteDebugTexts() const;

    // Measures
    float GetPower(int i) const;
    float GetAccessibility(int i, int j) const;
    float GetMaintenanceBurden(int i) const;
    float GetTotalPower() const;
    float GetPowerAgainst(int j) const;  // the power all nations turn against j
    float GetPowerRatio(int j) const;
    float GetPercentageOfUnownedCitRes() const;
    float GetConcernThatPlayerIsTooPowerful(int a) const;
    int CountTotalWars(int i) const;
    float GetPositionalScore(int i) const;
    // The j with the largest positive final war desire (ties keep the lowest); (0, 0) when none.
    int GetTopTarget(int i, float* desire = nullptr) const;

    // Diplomacy: acts on the own row of the plan.
    void IssueDiplomaticOrders();
    // A reply to one of the orders' mails (mail id 0 is nobody's).
    void HandleMailResponse(int value, int mailId, int player);
    // An answer to an agreement one of the orders attached; true when significant.
    bool HandleTradeAgreementResponse(const CString& agreementName, int player);
    const std::vector<std::unique_ptr<CStrategicAIOrder>>& GetOrders() const { return m_Orders; }

    // Trade
    void SendTradeDesires(int askingPlayer);
    void CalculateTradeDesires(int other, CAITradeDesiresWork& out) const;
    static CAITradeDesiresWork::Good GetGoodTradeDesire(float attitude, float stock, float status);
    void EvaluateTradeAgreement(const CAITradeOffer& offer, CAITradeEvaluation& out) const;
    void RespondToTradeOffer(const CAITradeOffer& offer, CString& text, int& score);
    void ProcessTradeOffer(const CAITradeOffer& offer);
    // Mail to the computer player: an agreement it carries is weighed like an offer.
    void HandleIncomingMail(const CAIIncomingMail& mail);
    // An offer that reached the computer player; always significant.
    bool HandleTradeOffer(const CAITradeOffer& offer) {
        ProcessTradeOffer(offer);
        return true;
    }
    // How long an evaluation waits at most for the shared data to be ready.
    int m_iReadyWaitLimitMs = 5000;

    // Research: the effort and the next technology.
    void PlanResearch();
    // Value per research point of a technology for the own nation.
    float GetTechnologyValue(const CTechnologyDesc& tech) const;

    IAIPlannerGame& GetGame() { return m_Game; }
    IAIDiplomacyOutbox& GetOutbox() { return m_Outbox; }
    int GetMessageTargetId() const { return m_iMessageTargetId; }
    int GetPlayer() const { return m_iPlayer; }
    // The computer player draws a fresh seed each turn.
    void SetSeed(int seed) { m_iSeed = seed; }
    int GetPlayerCount() const { return m_n; }
    int GetLastOfferTurn(int i) const;
    void SetLastOfferTurn(int i, int turn);

    // The matrix block (rebuilt every pass)
    CPlayerMatrix<float> Feelings;
    CPlayerMatrix<int32_t> ForeignRelations;
    CPlayerMatrix<float> PlayerRelationsMatrix;
    CPlayerVector GeneralWarDesire;
    CPlayerMatrix<float> PlayerPowerAllocationMatrix;
    CPlayerMatrix<float> RawWarDesire, NormalizedWarDesire, FinalWarDesire;
    CPlayerMatrix<float> PursueFriendlyRelations;
    CPlayerVector ExpectedConquest, ExpectedUnownedExpansion01, SATGlobalPower;
    CPlayerMatrix<int32_t> RelationsPlan;
    float ConcedeDesire = 0.0f;

    float m_fResearchBudget = 0.0f;
    float Strategy_CaptureUnownedCitRes01 = 0.0f;
    float Strategy_CombatOrPlanForCombat01 = 0.0f;

private:
    IAIPlannerGame& m_Game;
    const IAICommonData& m_Data;
    IAIDiplomacyOutbox& m_Outbox;
    int m_iPlayer;
    int m_iSeed;
    int m_iMessageTargetId;
    int m_n = 0;
    std::vector<std::unique_ptr<CStrategicAIOrder>> m_Orders;  // kept for the game
    std::vector<int32_t> m_LastOfferTurns;

    bool IsLive(int i) const;
    float MilitaryStrength(int i) const;
    float CityProduction(int i) const;
};
