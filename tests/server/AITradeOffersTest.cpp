// What the computer players are handed of trade agreements: the facts of an
// agreement, read from its message record or from a trade-offer or mail event.
#include <gtest/gtest.h>

#include "core/ByteStream.h"
#include "server/AITradeOffer.h"
#include "server/AITradeOffers.h"
#include "server/GameEventsMail.h"
#include "server/NationalGameEvent.h"

namespace {

// In the indexed members 0 stands for party A and 1 for party B, while the parties themselves are
// player numbers, here 2 and 5. Nearly every item is given to one side only, so that a mix-up of
// the sides shows in ExpectFacts.
std::unique_ptr<CTradeAgreement> Agreement() {
    auto a = std::make_unique<CTradeAgreement>();
    a->m_strName = L"Deal 7";
    a->m_nPartyA = 2;
    a->m_nPartyB = 5;
    a->OneTime(CTradeAgreement::enumMoney, 0) = 300;
    a->OneTime(CTradeAgreement::enumOil, 1) = 40;
    a->PerTurn(CTradeAgreement::enumIron, 1) = 12;
    a->m_Units[0].push_back(std::make_unique<CPoiObjectIdAndName>());
    a->m_Sites[1].push_back(std::make_unique<CPoiObjectIdAndName>());
    a->m_bMapView[1] = true;
    a->m_Technologies[0] = {L"Radar"};
    a->m_AttackTargets[1] = {3};
    a->m_bAlliance = true;
    return a;
}

// Holds the expected reading of Agreement(), so the two must be changed together. Iron per turn on
// side 1 becomes the per-turn flag of B, and the site on side 1 becomes its resources flag, while
// the one-time goods set no per-turn flag.
void ExpectFacts(const CAITradeOffer& o) {
    EXPECT_EQ(o.m_strName, L"Deal 7");
    EXPECT_EQ(o.m_nPartyA, 2);
    EXPECT_EQ(o.m_nPartyB, 5);
    EXPECT_FLOAT_EQ(o.m_A.m_fMoney, 300.0f);
    EXPECT_FLOAT_EQ(o.m_B.m_fOil, 40.0f);
    EXPECT_FALSE(o.m_A.m_bPerTurnGoods);
    EXPECT_TRUE(o.m_B.m_bPerTurnGoods);
    EXPECT_TRUE(o.m_A.m_bUnits);
    EXPECT_FALSE(o.m_A.m_bResources);
    EXPECT_TRUE(o.m_B.m_bResources);
    EXPECT_TRUE(o.m_B.m_bMapView);
    EXPECT_EQ(o.m_A.m_Technologies, std::vector<CString>{L"Radar"});
    EXPECT_EQ(o.m_B.m_AttackTargets, std::vector<int>{3});
    EXPECT_TRUE(o.m_bAlliance);
    EXPECT_FALSE(o.m_bPeaceTreaty);
}

TEST(AITradeOffers, AgreementRecordReadFromItsBytesGivesTheFacts) {
    RegisterTradeAgreementRecord();
    CTradeAgreementRecord sent;
    // The source agreement is a temporary that is gone after this statement, so the record must
    // hold its own copy of the units and sites.
    sent.m_Agreement.CopyFrom(*Agreement());
    CByteStream bytes;
    sent.Write(bytes);
    bytes.SetPosition(0);
    std::unique_ptr<CMessageRecord> read = ReadMessageRecord(EMessageRecord::TradeAgreement, bytes);
    ASSERT_NE(read, nullptr);
    CAITradeOffer offer;
    ASSERT_TRUE(ReadAITradeOffer(*read, offer));
    ExpectFacts(offer);
    // A duplicate of the record must give the same facts. The lambda uses EXPECT_TRUE because the
    // ASSERT macros return without a value and do not compile in a function that returns one.
    ExpectFacts([&] {
        CAITradeOffer copy;
        EXPECT_TRUE(ReadAITradeOffer(*read->Duplicate(), copy));
        return copy;
    }());
}

TEST(AITradeOffers, OfferAndMailEventsReachTheComputerPlayer) {
    auto offer = MakeGameEvent<CGameEvent_TradeAgreement>();
    auto& trade = static_cast<CGameEvent_TradeAgreement&>(*offer);
    trade.m_nProposer = 2;
    trade.GetAgreement().CopyFrom(*Agreement());
    CAIIncomingMail queued;
    ASSERT_TRUE(ReadAIIncomingMail(trade, queued));
    EXPECT_EQ(queued.m_iFrom, 2);
    ASSERT_TRUE(queued.m_bHasAgreement);
    ExpectFacts(queued.m_Agreement);
    CAITradeOffer carried;
    // The same event, wrapped in a record, must read the same as when it is handed over directly.
    ASSERT_TRUE(ReadAITradeOffer(CNationalGameEventRecord(offer), carried));
    ExpectFacts(carried);

    // Mail with and without an agreement: both are mail, only one an offer.
    auto plain = MakeGameEvent<CGameEvent_IMail>();
    auto& letter = static_cast<CGameEvent_IMail&>(*plain);
    letter.m_nSender = 4;
    // The target still holds the agreement of the earlier offer, so the read has to reset the flag
    // and not only set it when an agreement is found.
    ASSERT_TRUE(ReadAIIncomingMail(letter, queued));
    EXPECT_EQ(queued.m_iFrom, 4);
    EXPECT_FALSE(queued.m_bHasAgreement);
    EXPECT_FALSE(ReadAITradeOffer(CNationalGameEventRecord(plain), carried));
    letter.SetAgreement(Agreement());
    ASSERT_TRUE(ReadAIIncomingMail(letter, queued));
    ASSERT_TRUE(queued.m_bHasAgreement);
    ExpectFacts(queued.m_Agreement);
}

}  // namespace
