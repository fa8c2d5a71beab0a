// CTradeAgreement: an offer between two players, or between a player and the
// open market (party B 0), that the other party answers and the server
// carries out. It moves one-time and per-turn amounts of the four goods,
// units, cities and resource sites, technologies (as research hints), map
// copies and views, and diplomatic clauses. Saved and sent in the "YL" form.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/String.h"
#include "server/WorldDescServer.h"
#include "world/WorldObjects.h"

class CByteStream;

class CTradeAgreement : public ITradeAgreement, public IServerTradeAgreement {
public:
    static constexpr int kVersion = 2;
    // The marker of the newer element form of an offered object.
    static constexpr int kElementMarker = 1000;

    enum EGood { enumMoney = 0, enumIron = 1, enumOil = 2, enumFood = 3 };
    enum EState {
        enumPreparing = 1,
        enumWaiting = 2,
        enumDeclined = 3,
        enumActive = 4,
        enumExpired = 5,
        enumCancelled = 6,
        enumEnded = 7,
        enumComplete = 8,
        enumFailed = 9,
    };
    enum EResponse { enumAccept = 1, enumDecline = 2, enumRefuse = 3, enumWithdraw = 4, enumEnd = 5 };

    CTradeAgreement();

    // The "YL" form. Read appends to the lists; bad data leaves the stream
    // marked overrun (counts are checked against the bytes left).
    void Write(CByteStream& stream) const;
    void Read(CByteStream& stream);
    static void WriteElement(CByteStream& stream, const CPoiObjectIdAndName& element);
    static bool ReadElement(CByteStream& stream, CPoiObjectIdAndName& element);
    void CopyFrom(const CTradeAgreement& other);
    // Empties everything but the state, offer turn and author.
    void Reset();
    // Empties both sides' objects, maps, technologies, attack targets and the treaties; amounts stay.
    void ClearItems();

    int GetOtherPlayer(int player) const { return player == m_nPartyA ? m_nPartyB : m_nPartyA; }
    bool IsNotOfferedBy(int player) const { return player != m_nPartyA; }
    int GetResponseOf(int player) const;
    int GetOtherResponse(int player) const { return GetResponseOf(GetOtherPlayer(player)); }
    void SetResponse(int player, int response);
    bool HasOngoingAmounts() const;
    bool IsOngoing() const;
    bool IsEmpty() const;
    // Only in force: the party's per-turn flows added to the named totals.
    void AddOngoingFlows(int player, std::vector<std::pair<CString, float>>& totals) const;
    void ComputeOpenMarketPrices();
    bool IsOpenMarketBalanced() const;
    // The answer table; true when the response was taken.
    bool ApplyResponse(int player, int response);
    // The server world tests both parties' sides, a player world its own side only.
    bool CanBeFulfilled(CWorldDesc& world, bool oneTime, bool ongoing, float factor) const;
    // No negative amount, and every technology given known to its giver.
    bool IsSound(const CWorldDescServer& server) const;

    // Amounts: side 0 is party A, side 1 party B.
    int32_t& OneTime(int good, int side) { return m_Amounts[good * 4 + side]; }
    int32_t& PerTurn(int good, int side) { return m_Amounts[good * 4 + 2 + side]; }
    int32_t OneTime(int good, int side) const { return m_Amounts[good * 4 + side]; }
    int32_t PerTurn(int good, int side) const { return m_Amounts[good * 4 + 2 + side]; }
    int GetParty(int side) const { return side == 0 ? m_nPartyA : m_nPartyB; }

    // ITradeAgreement
    CString GetIdText() const override { return m_strName; }
    int GetSender() const override { return m_nPartyA; }
    bool IsOfferedBy(int player) const override { return player == m_nPartyA; }
    void CollectSideIdentities(int player, std::vector<CPoiObjectIdAndName>& out) const override;
    CTradeAgreementFacts GetFacts() const override;
    // IServerTradeAgreement
    int GetState() const override { return m_nState; }
    void SetState(int state) override { m_nState = state; }
    bool CanBeFulfilled(CWorldDesc& world, float dt) const override { return CanBeFulfilled(world, false, true, dt); }
    int GetOngoingAmount(int side, const CString& good) const override;

    using CObjectList = std::vector<std::unique_ptr<CPoiObjectIdAndName>>;

    CString m_strName;
    int32_t m_nState = enumPreparing;
    int32_t m_nOfferTurn = 0;
    bool m_bFlag1 = false;  // carried for the trade windows
    bool m_bFlag2 = true;   // carried for the trade windows
    int32_t m_nPartyA = 0;
    int32_t m_nPartyB = 0;  // 0: the open market
    int32_t m_nValue = 0;   // carried for the trade windows
    int32_t m_Amounts[16] = {};
    CObjectList m_Units[2], m_Cities[2], m_Sites[2];
    bool m_bMapCopy[2] = {};
    bool m_bMapView[2] = {};
    std::vector<CString> m_Technologies[2];
    bool m_bPeaceTreaty = false;
    bool m_bNonAggression = false;
    int32_t m_nPactEndTurn = 0;
    bool m_bAlliance = false;
    std::vector<int32_t> m_AttackTargets[2];
    int32_t m_nAuthor = 0;
    int32_t m_nResponse[2] = {};
};
