// CPlayerRelations: the diplomatic state between the players of one world:
// an 11 x 11 matrix of relation states, an 11 x 11 matrix of attitudes and
// the teams. Player numbers (1..10) index the matrices; row and column 0
// belong to "no player". Saved as a block without a tag of its own.
#pragma once

#include <memory>
#include <vector>

#include "core/IntList.h"
#include "core/Matrix2D.h"
#include "platform/String.h"
#include "world/PlayerTeam.h"

class CByteStream;

// Relation states.
enum ERelation : int {
    enumRelationNone = 0,      // one side is "no player"
    enumRelationWar = 1,
    enumRelationNeutral = 2,
    enumRelationAlliance = 3,
    enumRelationTeammate = 4,
    enumRelationSelf = 5,
};

// What the agreement queries need to know of one trade agreement.
struct CTradeAgreementFacts {
    int m_iState = 0;               // 1 and 4 are used
    int m_iFirstParty = 0;
    int m_iSecondParty = 0;
    bool m_bFirstMapCopy = false;   // the first party sends its map
    bool m_bSecondMapCopy = false;  // the second party sends its map
    bool m_bNonAggression = false;
    int m_iPactEndTurn = 0;
    bool m_bOngoingAmounts = false; // any per-turn amount is not zero
};

// The world that embeds the relations, as the agreement queries see it.
class IRelationsWorld {
public:
    virtual ~IRelationsWorld() = default;
    virtual void GetTradeAgreementFacts(std::vector<CTradeAgreementFacts>& out) const = 0;
    virtual int GetCurrentTurn() const = 0;
};

class CPlayerRelations {
public:
    static constexpr int kSize = 11;  // matrix side: "no player" and players 1..10

    // Every state neutral, the diagonal "self"; every attitude 0.5.
    CPlayerRelations();
    ~CPlayerRelations();
    CPlayerRelations(const CPlayerRelations&) = delete;
    CPlayerRelations& operator=(const CPlayerRelations&) = delete;

    // States
    // Cell (a, b) only; cells off the matrix are ignored.
    void SetRelation(int a, int b, int state);
    // 0 when a is 0, 1 when b is 0, 5 when a is b, else the cell.
    int GetRelation(int a, int b) const;
    void SetAllAtWar();
    // The first n x n cells of a matrix of n columns (n cut to 11).
    void CopyStates(const CMatrix2D& states);
    void CopyAttitudes(const CMatrix2DOf<float>& attitudes);
    const CMatrix2D& GetStates() const { return m_States; }
    const CMatrix2DOf<float>& GetAttitudes() const { return m_Attitudes; }

    // Attitudes (0..1, 0.5 neutral)
    void SetAttitude(int a, int b, float value);
    float GetRawAttitude(int a, int b) const;
    // 1.0 for oneself; else the raw value softened to stay inside (0, 1).
    float GetAttitude(int a, int b) const;
    void ResetAttitudes();
    // "Strong Hate" .. "Good Friend" for a softened attitude.
    static CString GetAttitudeWord(float attitude);
    // "(50) Neutral": 100 x GetAttitude and its word.
    CString GetAttitudeText(int a, int b) const;

    // Teams
    CPlayerTeam* FindTeam(const CString& id) const;
    CPlayerTeam* FindTeamByName(const CString& name) const;
    // A formed team (every member accepted), then MarkTeammates.
    CPlayerTeam* AddTeam(const CString& id, const CString& name, const CIntList& members);
    // A proposed team that only the suggester accepted; null when the id is taken.
    CPlayerTeam* SuggestTeam(const CString& id, const CString& name, int teamNumber,
                             const CIntList& members, int suggester);
    // Act only for a member and when the description matches exactly; false otherwise.
    bool AcceptTeam(int player, const CString& id, const CString& description);
    bool DeclineTeam(int player, const CString& id, const CString& description);
    // Appends a team the relations then own, then MarkTeammates.
    void AddTeamObject(std::unique_ptr<CPlayerTeam> team);
    void MarkTeammatesById(const CString& id);
    // State 4 between every two different members inside 1..10.
    void MarkTeammates(const CPlayerTeam& team);
    // Teammates are exactly the members of formed teams: marks those and
    // turns every other state-4 cell neutral.
    void RecomputeTeammates();
    bool AreTeammates(int a, int b) const;
    int GetFormedTeamCount() const;
    int GetFormedTeamCount(int player) const;
    // Names of the player's formed teams joined by ", ".
    CString GetFormedTeamNames(int player) const;
    const std::vector<std::unique_ptr<CPlayerTeam>>& GetTeams() const { return m_Teams; }
    // Every cell; the other's teams update ours of the same id or are added.
    void CopyFrom(const CPlayerRelations& other);

    // Agreement queries (none without a world)
    bool GetMapCopyFlags(int a, int b) const;
    int GetNonAggressionPactEndTurn(int a, int b) const;
    bool HasOngoingTrade(int a, int b) const;

    // Saving
    void Serialize(CByteStream& stream) const;
    // False (and the stream marked overrun, the relations unchanged) on short
    // data, a side outside 0..10, a bad team count or a bad team.
    bool Deserialize(CByteStream& stream);

    IRelationsWorld* m_pWorld = nullptr;  // the embedding world

private:
    bool IsInFormedTeam(int a, int b) const;

    std::vector<std::unique_ptr<CPlayerTeam>> m_Teams;
    CMatrix2D m_States;                // cell (a, b): a's relation towards b
    CMatrix2DOf<float> m_Attitudes;    // cell (a, b): a's attitude towards b
};
