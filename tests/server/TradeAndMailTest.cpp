// Trade agreements (answers, the open market, what the server carries out and
// what it refuses), in-game mail and trade offers.
#include "ServerTestKit.h"

#include <functional>

#include "core/ClassIds.h"
#include "server/GameEventsMail.h"
#include "server/TradeAgreement.h"
#include "world/WorldDescPlayer.h"

using namespace qel::servertest;

namespace {

// Copies from the start of the buffer to its full length, wherever the stream's position stands,
// so records can be compared as plain vectors.
std::vector<uint8_t> MailBytes(const CByteStream& s) { return {s.GetData(), s.GetData() + s.GetLength()}; }

// Two records count as equal here when their written bytes are equal. This needs no comparison
// operator, but a field that Write leaves out goes unnoticed.
template <class T>
std::vector<uint8_t> Written(const T& record) {
    CByteStream s;
    record.Write(s);
    return MailBytes(s);
}

// Everything but the id and the name is fixed. The owner stays 3 even when a test lists an object
// that player 2 holds, and such deals are still expected to go through, so this field is not what
// decides who gives the object.
std::unique_ptr<CPoiObjectIdAndName> Element(int id, const wchar_t* name) {
    auto e = std::make_unique<CPoiObjectIdAndName>();
    e->m_iOwner = 3;
    e->m_iKind = 12;
    e->m_fTime = 2.5f;
    e->m_iId = id;
    e->m_strName = name;
    e->m_iValue = 40;
    e->m_bFlag = false;
    e->m_strText = L"Tank";
    return e;
}

// An agreement with something in every field.
std::unique_ptr<CTradeAgreement> FullAgreement() {
    auto a = std::make_unique<CTradeAgreement>();
    a->m_strName = L"deal-1";
    a->m_nState = 2;
    a->m_nOfferTurn = 4;
    a->m_bFlag1 = true;
    a->m_nPartyA = 1;
    a->m_nPartyB = 2;
    a->m_nValue = 9;
    // The values 1 to 16 are all different, so two amounts swapped or shifted on the way through a
    // stream change the written bytes.
    for (int i = 0; i < 16; ++i) a->m_Amounts[i] = i + 1;
    a->m_Units[0].push_back(Element(11, L"Unit: Alpha"));
    a->m_Cities[1].push_back(Element(12, L"City: Beta"));
    a->m_Sites[0].push_back(Element(13, L"Oil Well"));
    // Index 0 is the side of party A and index 1 that of party B. The two flags are set on
    // opposite sides, so a mix-up of sides or of the two flags shows.
    a->m_bMapCopy[1] = a->m_bMapView[0] = true;
    a->m_Technologies[0] = {L"Radar"};
    a->m_Technologies[1] = {L"Rocketry", L"Steel"};
    a->m_bNonAggression = true;
    a->m_nPactEndTurn = 20;
    a->m_AttackTargets[1] = {3};
    a->m_nAuthor = 1;
    a->m_nResponse[0] = 1;
    return a;
}

// Each test gets a new game with two people, one computer player and a city for each of them.
// Offer puts an agreement into the world, the test fills in its terms, and Answer sends the other
// side's reply.
class Trade : public ::testing::Test {
protected:
    Trade() : game({enumLocalPlayer, enumRemotePlayer, enumComputerPlayer}) {
        // The same 9 is passed as the first argument of ExecuteTradeAgreement wherever a test runs
        // a deal directly.
        game.World().SetServerTargetId(9);
        for (int p : {1, 2, 3}) game.Add(enumPoiCity, p);
    }
    // An offer from A to B in the current turn, A having answered yes.
    CTradeAgreement& Offer(int a, int b) {
        auto agreement = std::make_unique<CTradeAgreement>();
        // The name must be unique within the game, because Answer identifies the agreement by its
        // name alone.
        agreement->m_strName = FormatString(L"offer-%d", ++m_iOffers);
        agreement->m_nState = CTradeAgreement::enumWaiting;
        agreement->m_nOfferTurn = game.World().GetCurrentTurn();
        agreement->m_nPartyA = a;
        agreement->m_nPartyB = b;
        agreement->m_nResponse[0] = CTradeAgreement::enumAccept;
        // The reference is taken before the pointer is moved. The agreement itself stays where it
        // is on the heap, so tests can go on adding terms and reading the state while the world
        // owns it.
        CTradeAgreement& raw = *agreement;
        game.World().AddTradeAgreement(std::move(agreement));
        return raw;
    }
    // Goes the way a reply from a player's machine does: only the target id, the name and the
    // response are passed, not the agreement object. The result tells whether the answer was
    // taken, which is not the same as the deal having been carried out.
    bool Answer(int player, const CTradeAgreement& a, int response) {
        return game.World().ReceiveTradeAgreementResponse(ServerGame::TargetOf(player), a.m_strName, response);
    }
    float Store(int player, const wchar_t* good) { return game.Proxy(player).GetStore(good); }

    ServerGame game;
    int m_iOffers = 0;
};

}  // namespace

TEST(TradeAgreementRecord, YLRoundTripsAndReadsTheOldElementForm) {
    auto full = FullAgreement();
    const std::vector<uint8_t> bytes = Written(*full);
    CByteStream in;
    in.WriteRaw(bytes.data(), static_cast<int>(bytes.size()));
    in.SetPosition(0);
    CTradeAgreement read;
    read.Read(in);
    ASSERT_FALSE(in.HasOverrun());
    // Writing the read record again and comparing the bytes checks Read against Write for all
    // written fields at once. The copy below is checked the same way, against the same bytes.
    EXPECT_EQ(Written(read), bytes);
    CTradeAgreement copy;
    copy.CopyFrom(read);
    EXPECT_EQ(Written(copy), bytes);

    // The old form is laid out by hand, as the current Write is not used for it: owner 3, the 12,
    // a time, id 77, the name, value 15 and a last empty string. The order of these calls is the
    // format being tested.
    CByteStream old;
    for (int v : {3, 12}) old.WriteInt32(v);
    old.WriteFloat(1.0f);
    old.WriteInt32(77);
    old.WriteAnsiString(L"City: Gamma");
    old.WriteInt32(15);
    old.WriteAnsiString(L"");
    old.SetPosition(0);
    CPoiObjectIdAndName element;
    ASSERT_TRUE(CTradeAgreement::ReadElement(old, element));
    EXPECT_EQ(element.m_iOwner, 3);
    EXPECT_EQ(element.m_iId, 77);
    EXPECT_EQ(element.m_iValue, 15);
    EXPECT_EQ(element.m_strName, CString(L"City: Gamma"));

    // Counts beyond the bytes left fail the read instead of reading on.
    for (size_t cut = 8; cut < bytes.size(); cut += 13) {
        // The lengths tried are 8, 21, 34 and so on. A step of 13 is not a multiple of four, so
        // the cuts fall at different places within the fields and not just between whole integers.
        CByteStream s;
        s.WriteRaw(bytes.data(), static_cast<int>(cut));
        s.SetPosition(0);
        CTradeAgreement partial;
        partial.Read(s);
        EXPECT_TRUE(s.HasOverrun()) << cut;
    }
}

TEST(TradeAgreementRecord, TheAnswerTable) {
    // One answer by player 2, who is party B: the agreement's state, B's response so far, the new
    // response and A's response. The field next is the state expected afterwards.
    struct Case {
        int state, own, response, other;
        bool ongoing;
        int next;  // 0: not taken
    };
    // From state 2, a response of 1 with the other side already at 1 gives 8, or 4 if the deal is
    // ongoing; 2 and 3 both lead to 3. Response 4 is taken while the other side is still at 0, and
    // 5 only moves an active deal, from 4 to 7. The rows with 0 cover a repeated answer, an other
    // side that has not agreed, and states 8 and 3, which take nothing more.
    const Case cases[] = {
        {2, 0, 1, 1, false, 8}, {2, 0, 1, 1, true, 4}, {2, 0, 2, 1, false, 3}, {2, 0, 3, 1, false, 3},
        {2, 1, 4, 0, false, 6}, {4, 1, 5, 1, true, 7},  {2, 1, 1, 1, false, 0}, {2, 0, 1, 0, false, 0},
        {2, 1, 4, 1, false, 0}, {8, 1, 5, 1, false, 0}, {3, 0, 1, 1, false, 0},
    };
    for (const Case& c : cases) {
        CTradeAgreement a;
        a.m_nPartyA = 1;
        a.m_nPartyB = 2;
        a.m_nState = c.state;
        a.m_nResponse[0] = c.other;
        a.m_nResponse[1] = c.own;
        a.m_bAlliance = c.ongoing;  // an alliance alone counts as ongoing
        EXPECT_EQ(a.ApplyResponse(2, c.response), c.next != 0) << c.state << c.own << c.response << c.other;
        // A refused answer must leave both the state and the player's earlier response as they
        // were; a taken one stores the new response as well as the new state.
        EXPECT_EQ(a.m_nState, c.next ? c.next : c.state);
        EXPECT_EQ(a.m_nResponse[1], c.next ? c.response : c.own);
    }
    CTradeAgreement a;
    a.m_nPartyA = 1;
    a.m_nState = 2;
    EXPECT_FALSE(a.ApplyResponse(5, 1));  // not a party
}

// The market pays and charges different rates: 10 Iron sold brings 10 Money, while 10 Iron bought
// costs 30. The price goes into the Money slot of the side opposite the goods.
TEST(TradeAgreementRecord, OpenMarketPrices) {
    CTradeAgreement sell;
    sell.OneTime(CTradeAgreement::enumIron, 0) = 10;
    sell.ComputeOpenMarketPrices();
    EXPECT_EQ(sell.OneTime(CTradeAgreement::enumMoney, 1), 10);
    // The seller's own Money slot stays at 0, so the price is not entered on both sides.
    EXPECT_EQ(sell.OneTime(CTradeAgreement::enumMoney, 0), 0);
    EXPECT_TRUE(sell.IsOpenMarketBalanced());

    CTradeAgreement buy;
    buy.PerTurn(CTradeAgreement::enumIron, 1) = 10;
    buy.ComputeOpenMarketPrices();
    EXPECT_EQ(buy.PerTurn(CTradeAgreement::enumMoney, 0), 30);
    EXPECT_TRUE(buy.IsOpenMarketBalanced());
    // 20 Money is less than the 30 that 10 Iron a turn costs, so the same agreement stops being
    // balanced.
    buy.PerTurn(CTradeAgreement::enumMoney, 0) = 20;
    EXPECT_FALSE(buy.IsOpenMarketBalanced());
}

TEST_F(Trade, AcceptedDealsMoveGoodsObjectsAndTreaties) {
    ServerObject* unit = game.Add(enumPoiUnit, 2);
    CTradeAgreement& deal = Offer(1, 2);
    deal.OneTime(CTradeAgreement::enumMoney, 0) = 30;
    deal.OneTime(CTradeAgreement::enumOil, 1) = 20;
    // The unit is listed under index 1 because player 2, party B, is the one giving it away.
    deal.m_Units[1].push_back(Element(unit->GetId(), L"Unit: Tank"));
    ASSERT_TRUE(Answer(2, deal, CTradeAgreement::enumAccept));
    EXPECT_EQ(deal.m_nState, CTradeAgreement::enumComplete);
    // Stores start at 100. Player 1 pays 30 Money and gets 20 Oil, which leaves 70 and 120; player
    // 2 ends with 130 Money.
    EXPECT_FLOAT_EQ(Store(1, L"Money"), 70.0f);
    EXPECT_FLOAT_EQ(Store(2, L"Money"), 130.0f);
    EXPECT_FLOAT_EQ(Store(1, L"Oil"), 120.0f);
    EXPECT_EQ(unit->GetOwner(), 1);
    // Both parties' machines are told, party A first, and the last number is the new state. This
    // is checked before the alliance below, whose own notices would otherwise be in the list too.
    const std::vector<std::array<int, 3>> told = {{ServerGame::TargetOf(1), 1, 8}, {ServerGame::TargetOf(2), 1, 8}};
    EXPECT_EQ(game.m_Host.m_TradeResponses, told);

    CTradeAgreement& alliance = Offer(1, 2);
    // An alliance lasts, so accepting it makes the agreement active where the one-time deal above
    // was complete at once. The relation has to be set in both directions.
    alliance.m_bAlliance = true;
    ASSERT_TRUE(Answer(2, alliance, CTradeAgreement::enumAccept));
    EXPECT_EQ(alliance.m_nState, CTradeAgreement::enumActive);
    EXPECT_EQ(game.World().GetRelation(1, 2), enumRelationAlliance);
    EXPECT_EQ(game.World().GetRelation(2, 1), enumRelationAlliance);
}

// Goods-only deals skip the sight recalculation; whatever a deal carries,
// sight after it is what a full recalculation gives.
TEST_F(Trade, SightAfterADealIsAsAFullRecalculationLeavesIt) {
    CWorldDescServer& world = game.World();
    // Whose sight each player shares, then for every object who sees it and
    // who has an observer on it.
    auto sight = [&world] {
        std::vector<int> state;
        for (int p : {1, 2, 3}) state.push_back(world.GetPlayerProxy(p)->m_iSharedSightMask);
        // Each object adds one number per player: 2 for being seen plus 1 for having an observer.
        // Seen with an observer gives 3, and an observer left on an object out of sight gives 1,
        // so the two facts can't hide each other.
        for (IWorldPoi* poi : world.GetAllObjects())
            for (int p : {1, 2, 3})
                state.push_back(poi->IsSeenBy(p) * 2 + (poi->AsPoiObject()->GetObserver(p) != nullptr));
        return state;
    };
    auto recalculate = [&world] {
        world.UpdateSightSharing();
        world.CalculateWhoCanSeeEachPoi();
    };
    // Far from the cities and from each other, each seen by its owner alone.
    ServerObject* unit = game.Add(enumPoiUnit, 2, 300.0f, 300.0f);
    ServerObject* city = game.Add(enumPoiCity, 2, 300.0f, 150.0f);
    game.Add(enumPoiUnit, 1, 150.0f, 300.0f);

    // The field changes keeps the comparison from passing on nothing: the deals marked true must
    // really alter the recorded sight, and those marked false must leave it alone.
    struct Case {
        const char* what;
        bool changes;
        // The deals return nothing because ASSERT_TRUE needs a void function. A failed assertion
        // leaves only that deal, and the loop below still goes on to compare sight.
        std::function<void()> deal;
    };
    // The deals run in this order on one world, so each starts from what the ones before it left
    // behind. A new case that needs an object in its first owner's hands has to allow for that.
    const Case cases[] = {
        {"goods with the market", false,
         [&] {
             CTradeAgreement market;
             market.m_strName = L"market";
             market.m_nPartyA = 3;
             // Player 3 sells 10 Iron at the market's price of 10 Money, so the store goes from
             // 100 to 110. The agreement is handed straight to the server and is not added to the
             // world first.
             market.OneTime(CTradeAgreement::enumIron, 0) = 10;
             market.OneTime(CTradeAgreement::enumMoney, 1) = 10;
             ASSERT_TRUE(world.ExecuteTradeAgreement(9, market));
             EXPECT_FLOAT_EQ(Store(3, L"Money"), 110.0f);
         }},
        {"goods and a treaty", false,
         [&] {
             CTradeAgreement& deal = Offer(1, 2);
             deal.OneTime(CTradeAgreement::enumOil, 0) = 5;
             // A non-aggression pact is a treaty that does not share sight, so this deal is
             // expected to change nothing in the recorded state.
             deal.m_bNonAggression = true;
             ASSERT_TRUE(Answer(2, deal, CTradeAgreement::enumAccept));
         }},
        {"a unit", true,
         [&] {
             CTradeAgreement& deal = Offer(3, 2);
             // The unit was seen by player 2 alone, so passing it to player 3 has to change who
             // sees it.
             deal.m_Units[1].push_back(Element(unit->GetId(), L"Unit: Tank"));
             ASSERT_TRUE(Answer(2, deal, CTradeAgreement::enumAccept));
             EXPECT_EQ(unit->GetOwner(), 3);
         }},
        {"a city", true,
         [&] {
             CTradeAgreement& deal = Offer(1, 2);
             deal.m_Cities[1].push_back(Element(city->GetId(), L"City: Gamma"));
             ASSERT_TRUE(Answer(2, deal, CTradeAgreement::enumAccept));
             EXPECT_EQ(city->GetOwner(), 1);
         }},
        {"a view of the map", true,
         [&] {
             CTradeAgreement& deal = Offer(1, 2);
             // A view of the map goes on after the deal is accepted, hence the active state.
             deal.m_bMapView[0] = true;
             ASSERT_TRUE(Answer(2, deal, CTradeAgreement::enumAccept));
             EXPECT_EQ(deal.m_nState, CTradeAgreement::enumActive);
         }},
    };
    for (const Case& c : cases) {
        // Starting from a full recalculation means that a difference between before and after
        // comes from the deal alone.
        recalculate();
        const std::vector<int> before = sight();
        c.deal();
        // Sight must be read before the second recalculation, which would otherwise cover up
        // anything the deal had left out of date.
        const std::vector<int> after = sight();
        recalculate();
        EXPECT_EQ(after, sight()) << c.what;
        EXPECT_EQ(after != before, c.changes) << c.what;
    }
}

TEST_F(Trade, AnswersOutOfTurnOrFromOthersAreNotTaken) {
    CTradeAgreement& late = Offer(1, 2);
    // Player 2 is the right one to answer, so only the offer's age of one turn can be the reason
    // for the refusal.
    late.m_nOfferTurn = game.World().GetCurrentTurn() - 1;
    EXPECT_FALSE(Answer(2, late, CTradeAgreement::enumAccept));
    CTradeAgreement& deal = Offer(1, 2);
    // Player 3 is not a party to the deal. The offer keeps waiting, and no machine is told of
    // either refused answer.
    EXPECT_FALSE(Answer(3, deal, CTradeAgreement::enumAccept));
    EXPECT_EQ(deal.m_nState, CTradeAgreement::enumWaiting);
    EXPECT_TRUE(game.m_Host.m_TradeResponses.empty());
}

TEST_F(Trade, ForgedOrUnmetAgreementsChangeNothing) {
    // Negative amounts reverse a flow: refused.
    CTradeAgreement& negative = Offer(1, 2);
    negative.OneTime(CTradeAgreement::enumMoney, 1) = -50;
    EXPECT_FALSE(Answer(2, negative, CTradeAgreement::enumAccept));
    // A technology its giver does not know: refused.
    CTradeAgreement& tech = Offer(1, 2);
    tech.m_Technologies[0] = {L"Radar"};
    EXPECT_FALSE(Answer(2, tech, CTradeAgreement::enumAccept));
    // The same offer is accepted once player 1 knows Radar, which also shows that the refused
    // answer did not use the offer up.
    game.Proxy(1).GrantTechnology(L"Radar");
    // Player 2 already holds the bonus when the deal brings Radar, and the count below makes sure
    // it is not entered a second time.
    game.Proxy(2).AddResearchBonus(L"Radar");
    EXPECT_TRUE(Answer(2, tech, CTradeAgreement::enumAccept));
    EXPECT_EQ(std::count(game.Proxy(2).m_Bonus.begin(), game.Proxy(2).m_Bonus.end(), CString(L"Radar")), 1);

    // A unit lost before the acceptance.
    ServerObject* unit = game.Add(enumPoiUnit, 2);
    CTradeAgreement& lost = Offer(1, 2);
    lost.m_Units[1].push_back(Element(unit->GetId(), L"Unit: Tank"));
    // The offer still names the unit as coming from player 2, who no longer holds it when the
    // answer arrives.
    unit->SetOwner(3);
    EXPECT_FALSE(lost.CanBeFulfilled(game.World(), true, false, 1.0f));
    EXPECT_TRUE(Answer(2, lost, CTradeAgreement::enumAccept));  // recorded, not carried out
    EXPECT_EQ(unit->GetOwner(), 3);

    // A person's market deal at the wrong price.
    CTradeAgreement& market = Offer(1, 0);
    // Party B is 0, the market, and the Iron is on its side, so player 1 is buying. 10 Iron costs
    // 30 Money, not 20, and both stores must stay at 100.
    market.OneTime(CTradeAgreement::enumIron, 1) = 10;
    market.OneTime(CTradeAgreement::enumMoney, 0) = 20;
    EXPECT_FALSE(game.World().ExecuteTradeAgreement(9, market));
    EXPECT_FLOAT_EQ(Store(1, L"Iron"), 100.0f);
    EXPECT_FLOAT_EQ(Store(1, L"Money"), 100.0f);
}

// ---------------------------------------------------------------------------
// Offers and mail

class Offers : public ::testing::Test {
protected:
    int m_iOffers = 0;
    // An offer event with its agreement, as the server receives it.
    CGameEventRef OfferEvent(int proposer, int partner, int partyA, int partyB, int sender) {
        CGameEventRef ref = MakeGameEvent<CGameEvent_TradeAgreement>();
        auto& offer = static_cast<CGameEvent_TradeAgreement&>(*ref);
        offer.m_nProposer = proposer;
        offer.m_nPartner = partner;
        CTradeAgreement& a = offer.GetAgreement();
        a.m_strName = FormatString(L"market-%d", ++m_iOffers);
        a.m_nState = CTradeAgreement::enumWaiting;
        a.m_nPartyA = partyA;
        a.m_nPartyB = partyB;
        // The amount has to be in place before the price is worked out: 10 Iron on side 0 puts 10
        // Money on side 1, so the offer starts out balanced.
        a.OneTime(CTradeAgreement::enumIron, 0) = 10;
        a.ComputeOpenMarketPrices();
        // The sender is set apart from the proposer and the parties, so a case can have one
        // machine send an offer in another player's name.
        offer.SetSenderPlayer(sender);
        return ref;
    }
};

TEST_F(Offers, OnlyTheProposersOwnMarketDealRunsUnanswered) {
    struct Case {
        int proposer, partyA, partyB, sender;
        bool runs;
    };
    const Case cases[] = {
        {1, 1, 0, 1, true},   // the proposer sells 10 Iron to the market
        {1, 2, 0, 1, false},  // strips player 2
        {2, 2, 0, 1, false},  // sent from player 1's machine in player 2's name
        {1, 1, 2, 1, false},  // a deal with a player needs that player's answer
        {1, 1, 0, 1, false},  // the proposer's own deal at the wrong price
    };
    int index = 0;
    for (const Case& c : cases) {
        // A new game for each case puts the stores back at 100 and keeps the host's list of
        // responses to that case alone.
        ServerGame fresh({enumLocalPlayer, enumRemotePlayer});
        fresh.Add(enumPoiCity, 1);
        fresh.Add(enumPoiCity, 2);
        CGameEventRef ref = OfferEvent(c.proposer, 0, c.partyA, c.partyB, c.sender);
        auto& offer = static_cast<CGameEvent_TradeAgreement&>(*ref);
        // The fifth row has the same numbers as the first and differs only here, where the price
        // goes from 10 to 25. The check is by position, so adding or moving rows means changing
        // the 5.
        if (++index == 5) offer.GetAgreement().OneTime(CTradeAgreement::enumMoney, 1) = 25;
        offer.Apply(fresh.World());
        // An offer that does not run is still kept in the world and stays waiting; only its
        // effects are held back.
        auto* kept = dynamic_cast<CTradeAgreement*>(fresh.World().FindTradeAgreement(offer.GetAgreement().m_strName));
        ASSERT_TRUE(kept);
        const int party = c.partyA;
        // Party A's Iron is checked, not the sender's: 100 less 10 if the deal ran, and for the
        // second and third rows player 2's untouched 100.
        EXPECT_FLOAT_EQ(fresh.Proxy(party).GetStore(L"Iron"), c.runs ? 90.0f : 100.0f) << c.sender;
        EXPECT_EQ(kept->m_nState, c.runs ? CTradeAgreement::enumComplete : CTradeAgreement::enumWaiting);
        using Answers = std::vector<std::array<int, 3>>;
        // The proposer's machine gets a response only when the deal ran; in the other cases
        // nothing is sent.
        const Answers answered = c.runs ? Answers{{ServerGame::TargetOf(1), 0, 1}} : Answers{};
        EXPECT_EQ(fresh.m_Host.m_PlayerResponses, answered);
    }
}

TEST(Mail, TravelsFromTheSenderToItsAddresseesOnly) {
    ServerGame game({enumLocalPlayer, enumRemotePlayer, enumRemotePlayer, enumRemotePlayer, enumRemotePlayer});
    std::vector<std::unique_ptr<CWorldDescPlayer>> worlds;
    // The world of player p is at index p - 1, so worlds[1] below belongs to the sender, player 2.
    for (int p = 1; p <= 5; ++p) worlds.push_back(std::make_unique<CWorldDescPlayer>(&game.m_Settings, p, false));

    CGameEventRef ref = MakeGameEvent<CGameEvent_IMail>();
    auto& mail = static_cast<CGameEvent_IMail&>(*ref);
    mail.m_nSender = 2;
    mail.m_Addressees.AddTail(3);
    mail.m_Addressees.AddTail(5);
    mail.SetSubject(L"Terms");
    mail.SetText(L"Peace?");
    mail.AddResponseOption(1, L"Yes");
    auto attached = FullAgreement();
    attached->m_nPartyA = 2;
    attached->m_nPartyB = 3;
    mail.SetAgreement(std::move(attached));
    ASSERT_TRUE(mail.Send(*worlds[1]));
    // Bit n stands for player n. Bit 0 is set as well as those of the sender and the two
    // addressees, which makes 1 + 4 + 8 + 32 = 45; player 4's bit is missing.
    EXPECT_EQ(mail.m_uRecipients, (1u | 1u << 2 | 1u << 3 | 1u << 5));
    ASSERT_EQ(worlds[1]->GetSentMails().size(), 1u);
    EXPECT_TRUE(mail.m_bRead);
    // Without its own world here a person's mail is not sent.
    EXPECT_FALSE(mail.Send(*worlds[0]));

    // Player 4 is not an addressee but is given the mail all the same, to show that Apply itself
    // decides whether it is listed as received.
    for (int p : {3, 4, 5}) {
        CGameEventRef copy = mail.Clone();
        EXPECT_EQ(Written(static_cast<CGameEvent_IMail&>(*copy)), Written(mail));
        auto& received = static_cast<CGameEvent_IMail&>(*copy);
        // Cleared so that the copy counts as new in this world.
        received.m_bApplied = false;
        received.Apply(*worlds[p - 1]);
        EXPECT_EQ(worlds[p - 1]->GetReceivedMails().size(), p == 4 ? 0u : 1u) << p;
        if (p != 4) {
            // The sender's copy was marked as read by sending it; for an addressee the mail has to
            // arrive unread.
            EXPECT_FALSE(received.m_bRead);
        }
        // The same agreement arriving again is not added twice.
        CGameEventRef again = mail.Clone();
        again->m_bApplied = false;
        static_cast<CGameEvent_IMail&>(*again).Apply(*worlds[p - 1]);
        // This holds for player 4 too: the attached agreement is added in a world where the mail
        // itself is not listed.
        EXPECT_EQ(worlds[p - 1]->GetTradeAgreements().size(), 1u);
    }
}

TEST(Mail, AVersionOneRecordHasNoSecondIdList) {
    CByteStream s;
    s.WriteClassId(ClassId::CGameEvent_IMail);
    s.WriteInt32(4);  // the sender, in place of the version
    s.WriteInt32(1);
    s.WriteInt32(2);  // one addressee: 2
    for (const wchar_t* text : {L"Hello", L"10:15am", L"Body"}) s.WriteAnsiString(text);
    s.WriteBool(true);
    s.WriteBool(false);
    s.WriteAnsiString(L"");
    s.WriteInt32(1);
    s.WriteInt32(42);  // the first id list
    // Of these five, the test checks 3 as the mail kind, 6 as the turn and 60 as the last value.
    for (int v : {3, 8, 6, 0, 60}) s.WriteInt32(v);
    s.WriteBool(false);
    s.WriteInt32(0);
    s.WriteInt32(0);
    s.WriteByte(0);
    s.WriteFloat(6.5f);
    s.WriteInt32(0);
    s.WriteByte(0);
    s.SetPosition(0);
    CGameEvent_IMail mail;
    mail.Read(s);
    ASSERT_FALSE(s.HasOverrun());
    // Nothing may be left over. A reader that looked for a second id list here would take the
    // numbers after the first one for it and end at the wrong place.
    EXPECT_EQ(s.GetRemaining(), 0);
    EXPECT_EQ(mail.m_nSender, 4);
    EXPECT_TRUE(mail.IsAddressee(2));
    EXPECT_EQ(mail.m_FirstIds.GetCount(), 1);
    EXPECT_TRUE(mail.m_SecondIds.IsEmpty());
    EXPECT_EQ(mail.m_nMailKind, 3);
    EXPECT_EQ(mail.m_nTurn, 6);
    EXPECT_EQ(mail.m_nValueB, 60);
    EXPECT_FLOAT_EQ(mail.m_fTime, 6.5f);
    // The title joins the second of the three strings above with the turn number, not the subject.
    EXPECT_EQ(mail.GetTitle(), CString(L"10:15am | Turn 6"));
}
