/*
 * Turns a full trade agreement into the reduced facts a computer player weighs, and wraps
 * agreements as message records. The readers probe the concrete type of a record or event with
 * dynamic_cast, and each path that finds an agreement ends in FillAITradeOffer. ReadAITradeOffer
 * unwraps a national event record and passes its event to ReadAIIncomingMail.
 * RegisterTradeAgreementRecord installs the factory that makes empty records, which Read then
 * fills.
 */
#include "server/AITradeOffers.h"

#include "core/ByteStream.h"
#include "server/AITradeOffer.h"
#include "server/GameEventsMail.h"
#include "server/NationalGameEvent.h"

bool CTradeAgreementRecord::Read(CByteStream& stream) {
    m_Agreement.Read(stream);
    return !stream.HasOverrun();
}

std::unique_ptr<CMessageRecord> CTradeAgreementRecord::Duplicate() const {
    auto copy = std::make_unique<CTradeAgreementRecord>();
    copy->m_Agreement.CopyFrom(m_Agreement);
    return copy;
}

void RegisterTradeAgreementRecord() {
    SetMessageRecordFactory(EMessageRecord::TradeAgreement,
                            []() -> std::unique_ptr<CMessageRecord> { return std::make_unique<CTradeAgreementRecord>(); });
}

void FillAITradeOffer(const CTradeAgreement& agreement, CAITradeOffer& out) {
    // The reset matters for a reused out: m_bPerTurnGoods is only raised below, so an earlier true
    // would otherwise survive.
    out = CAITradeOffer();
    out.m_strName = agreement.m_strName;
    out.m_nPartyA = agreement.m_nPartyA;
    out.m_nPartyB = agreement.m_nPartyB;
    for (int side = 0; side < 2; ++side) {
        CAITradeSide& gives = side == 0 ? out.m_A : out.m_B;
        gives.m_fMoney = static_cast<float>(agreement.OneTime(CTradeAgreement::enumMoney, side));
        gives.m_fIron = static_cast<float>(agreement.OneTime(CTradeAgreement::enumIron, side));
        gives.m_fOil = static_cast<float>(agreement.OneTime(CTradeAgreement::enumOil, side));
        gives.m_fFood = static_cast<float>(agreement.OneTime(CTradeAgreement::enumFood, side));
        // The amount is dropped: one nonzero good out of the four is enough to set the flag.
        for (int good = 0; good < 4; ++good)
            if (agreement.PerTurn(good, side) != 0) gives.m_bPerTurnGoods = true;
        gives.m_bUnits = !agreement.m_Units[side].empty();
        gives.m_bCities = !agreement.m_Cities[side].empty();
        gives.m_bResources = !agreement.m_Sites[side].empty();
        gives.m_bMapCopy = agreement.m_bMapCopy[side];
        gives.m_bMapView = agreement.m_bMapView[side];
        gives.m_Technologies = agreement.m_Technologies[side];
        gives.m_AttackTargets.assign(agreement.m_AttackTargets[side].begin(), agreement.m_AttackTargets[side].end());
    }
    out.m_bPeaceTreaty = agreement.m_bPeaceTreaty;
    out.m_bAlliance = agreement.m_bAlliance;
    out.m_bNonAggression = agreement.m_bNonAggression;
}

bool ReadAIIncomingMail(const INationalGameEvent& event, CAIIncomingMail& out) {
    // Cleared before the type is known, so out is emptied even when the event is neither kind and
    // false is returned.
    out = CAIIncomingMail();
    if (const auto* offer = dynamic_cast<const CGameEvent_TradeAgreement*>(&event)) {
        out.m_iFrom = offer->m_nProposer;
        out.m_bHasAgreement = true;
        FillAITradeOffer(offer->GetAgreement(), out.m_Agreement);
        return true;
    }
    if (const auto* mail = dynamic_cast<const CGameEvent_IMail*>(&event)) {
        out.m_iFrom = mail->m_nSender;
        // A mail without an agreement still succeeds, with the sender set and m_bHasAgreement left
        // false.
        if (const CTradeAgreement* agreement = mail->GetAgreement()) {
            out.m_bHasAgreement = true;
            FillAITradeOffer(*agreement, out.m_Agreement);
        }
        return true;
    }
    return false;
}

bool ReadAITradeOffer(const CMessageRecord& record, CAITradeOffer& out) {
    if (const auto* carried = dynamic_cast<const CTradeAgreementRecord*>(&record)) {
        FillAITradeOffer(carried->m_Agreement, out);
        return true;
    }
    const auto* national = dynamic_cast<const CNationalGameEventRecord*>(&record);
    const CNationalGameEvent* event = national ? national->Get() : nullptr;
    CAIIncomingMail mail;
    // The null test must come first because event is dereferenced next. A plain mail reads
    // successfully but is refused here, and out stays untouched on this failure.
    if (!event || !ReadAIIncomingMail(*event, mail) || !mail.m_bHasAgreement) return false;
    out = mail.m_Agreement;
    return true;
}
