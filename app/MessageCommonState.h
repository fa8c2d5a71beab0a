// CMessageCommonState: what the players' messages ask of the game in
// progress, answered from the common state and its worlds. A target's world
// is the server world for the server target and the player world of a local
// human player for that player's target; other targets have none here.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "net/MessageRecord.h"
#include "net/MessageServices.h"
#include "net/PBEMGameEvent.h"
#include "world/WorldObjects.h"

class CCommonState;
class CWorldDesc;
class CWorldDescPlayer;

// The display record of a received play-by-email event as the local
// player's world keeps and saves it.
class CWorldPBEMEventResult : public IWorldRecord, public CPBEMGameEventResult {
public:
    void Serialize(CByteStream& stream) const override { Write(stream); }
    // Null on bad data.
    static std::unique_ptr<CWorldPBEMEventResult> ReadFrom(CByteStream& stream);
};

// A server world on its way to the player who takes over hosting: its saved
// form as one counted block.
class CServerWorldRecord : public CMessageRecord {
public:
    // The world's saved form, taken under its lock.
    static std::unique_ptr<CServerWorldRecord> FromWorld(const CWorldDesc& world);
    void Write(CByteStream& stream) const override;
    bool Read(CByteStream& stream) override;
    std::unique_ptr<CMessageRecord> Duplicate() const override;

    std::string m_strWorld;
};

class CMessageCommonState : public IMessageCommonState {
public:
    explicit CMessageCommonState(CCommonState& state) : m_State(state) {}

    CWorldBuildDesc* GetGameSettings() override;
    EWorldKind GetWorldKindForTarget(int targetId) override;
    EWorldKind GetWorldKindForPlayer(int player) override;
    bool HasServerWorld() override;
    // The world the game screen shows (the common state's screen knows which).
    bool IsShownWorld(int targetId) override;

    void AddEventMessage(int targetId, int player, int kind, const CString& text) override;
    void SubmittedOrders(int targetId, int player, int turn) override;
    void UnsubmittedOrders(int targetId, int player, int turn) override;
    void SetFeelings(int targetId, const std::vector<float>& matrix, int n) override;
    void SetTradeAgreementOpinion(int player, const CString& opinion, int value) override;
    bool HoldsTradeAgreement(int targetId, const CString& agreementId) override;
    // newState below 0: the agreement takes the answer by its own rules;
    // otherwise the server's state is taken as it is.
    void ApplyTradeResponse(int targetId, const CString& agreementId, int responder, int response,
                            int newState) override;
    void IncomingTradeOffer(int targetId, const CMessageRecord& agreement) override;
    void ApplyServerToPlayerUpdate(int targetId, CMessageRecord& update) override;
    bool IsServerWorldFree() override;
    void ApplyTradeAgreementUpdate(int targetId, const CString& name, CMessageRecord& update) override;
    void AddNationalEvent(int targetId, std::unique_ptr<CMessageRecord> event) override;
    void SuggestTeam(int targetId, const CString& teamId, const CString& name, int turn,
                     const std::vector<int>& members, int fromPlayer) override;
    void AnswerTeam(int targetId, bool accept, int fromPlayer, const CString& teamId, const CString& name) override;

    // Play-by-email: the local player's world keeps a display record of
    // every received event; the last applied event ids are kept for the run.
    bool HasLocalPlayerWorld() override;
    void AddPBEMEventResult(CPBEMGameEvent& event) override;
    void MarkPBEMEventResultExecuted(CPBEMGameEvent& event) override;
    int GetLastAppliedEventId(int player) override;
    void SetLastAppliedEventId(int player, int eventId) override;

    // A server world sent from another machine (a CServerWorldRecord) becomes
    // the common state's and starts.
    void TakeServerWorld(std::unique_ptr<CMessageRecord> world) override;
    void ReleaseServerWorld() override;

private:
    CWorldDesc* World(int targetId) const;
    CWorldDescPlayer* PlayerWorld(int targetId) const;

    CCommonState& m_State;
    std::map<int, int> m_LastAppliedEventIds;
};
