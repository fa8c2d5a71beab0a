// What the players' messages do to the server world: declarations of war,
// taking orders back, the older trade answers and mail handed to the server.
#include "ServerTestKit.h"

#include <atomic>
#include <thread>

#include "server/InternalMail.h"
#include "server/NationalGameEvent.h"
#include "server/TradeAgreement.h"
#include "world/PlayerRelations.h"

using namespace qel::servertest;

namespace {

// Runs a three-player server world and checks what the players' messages do to it: war
// declarations, withdrawn turns, answers to trade offers, and mail. Offers get into the world in
// two ways: Waiting adds one directly in the waiting state, while NewOffer builds one still in
// preparation that RelayMail has to register. The tests then compare the world's agreements and
// stores with what the recording host was told to send. The last test needs no world and covers
// only the byte form of CInternalMail.
class ServerMessages : public ::testing::Test {
protected:
    ServerMessages() : game({enumLocalPlayer, enumRemotePlayer, enumComputerPlayer}) {
        // The market test expects this id, 9, in the confirmation sent to the seller.
        game.World().SetServerTargetId(9);
        for (int p : {1, 2, 3}) game.Add(enumPoiCity, p);
    }
    CWorldDescServer& World() { return game.World(); }
    // A waiting offer from a to b.
    CTradeAgreement& Waiting(int a, int b, const CString& name) {
        auto agreement = std::make_unique<CTradeAgreement>();
        agreement->m_strName = name;
        agreement->m_nState = CTradeAgreement::enumWaiting;
        agreement->m_nOfferTurn = World().GetCurrentTurn();
        agreement->m_nPartyA = a;
        agreement->m_nPartyB = b;
        agreement->OneTime(CTradeAgreement::enumMoney, 0) = 30;
        // The reference is taken before the pointer is moved into the world, which owns the
        // agreement from then on.
        CTradeAgreement& raw = *agreement;
        World().AddTradeAgreement(std::move(agreement));
        return raw;
    }
    float Money(int player) { return game.Proxy(player).GetStore(L"Money"); }

    ServerGame game;
};

CIntList Ints(std::initializer_list<int> values) {
    CIntList list;
    for (int v : values) list.AddTail(v);
    return list;
}

// Leaves the agreement in preparation, the state RelayMail expects of a new offer; turn and author
// are for the server to fill in.
std::unique_ptr<CTradeAgreement> NewOffer(int a, int b, const wchar_t* name) {
    auto agreement = std::make_unique<CTradeAgreement>();
    agreement->m_strName = name;
    agreement->m_nState = CTradeAgreement::enumPreparing;
    agreement->m_nPartyA = a;
    agreement->m_nPartyB = b;
    return agreement;
}

}  // namespace

TEST_F(ServerMessages, DeclarationOfWarIsRecordedAppliedAndAnnounced) {
    const int before = World().GetRelation(1, 3);
    // Players 1 and 3 must not be at war already, or the unchanged relation checked below would
    // prove nothing.
    ASSERT_NE(before, enumRelationWar);
    World().DeclareWar(1, 2);
    EXPECT_EQ(World().GetRelation(1, 2), enumRelationWar);
    // War holds in both directions, though only player 1 declared it.
    EXPECT_EQ(World().GetRelation(2, 1), enumRelationWar);
    EXPECT_EQ(World().GetRelation(1, 3), before);
    ASSERT_FALSE(World().GetInteractions().empty());
    const auto* interaction = dynamic_cast<const CPlayerInteraction_DeclaredWar*>(World().GetInteractions().back().get());
    ASSERT_TRUE(interaction);
    EXPECT_EQ(interaction->m_nA, 1);
    EXPECT_EQ(interaction->m_nB, 2);
    EXPECT_EQ(interaction->m_nTurn, World().GetCurrentTurn());
    EXPECT_EQ(game.m_Host.m_FeelingsSizes, std::vector<int>{4});

    // Kept by the server (already served) and sent to every player.
    ASSERT_EQ(World().GetNationalEvents().size(), 1u);
    ASSERT_EQ(game.m_Host.m_NationalEvents.size(), 1u);
    const auto& sent = dynamic_cast<const CGameEvent_PlayerDeclaration&>(*game.m_Host.m_NationalEvents[0]);
    EXPECT_EQ(sent.m_iDeclaring, 1);
    EXPECT_EQ(sent.m_iTarget, 2);
    const auto* kept = dynamic_cast<const CGameEvent_PlayerDeclaration*>(World().GetNationalEvents()[0].get());
    ASSERT_TRUE(kept);
    // Recipient 0 is the server itself, so its own copy is marked as served and is not handled a
    // second time.
    EXPECT_TRUE(kept->IsSentTo(0));
    for (int p : {1, 2, 3}) EXPECT_TRUE(kept->IsRecipient(p)) << p;

    // Nobody declares on himself or on no player, and nothing once the game is over.
    World().DeclareWar(1, 1);
    // There is no player 7 in this three-player game.
    World().DeclareWar(1, 7);
    World().SetGameOver(CEndGameState());
    // The same call would be valid in a running game, so only the end of the game can be what
    // stops it.
    World().DeclareWar(1, 3);
    EXPECT_EQ(World().GetRelation(1, 3), before);
    // The count is still 1, so none of the three refused declarations left an event behind.
    EXPECT_EQ(World().GetNationalEvents().size(), 1u);
}

TEST_F(ServerMessages, UnsubmitTakesBackOnlyTheCurrentTurn) {
    const int turn = World().GetCurrentTurn();
    game.Proxy(1).m_iLastSubmittedTurn = turn;
    // A late request for an earlier turn must not reopen the current one.
    World().UnsubmitTurn(1, turn - 1);
    EXPECT_EQ(game.Proxy(1).m_iLastSubmittedTurn, turn);
    World().UnsubmitTurn(1, turn);
    // Taking a turn back sets the last submitted turn to the one before, so the player counts as
    // not having submitted.
    EXPECT_EQ(game.Proxy(1).m_iLastSubmittedTurn, turn - 1);
}

TEST_F(ServerMessages, OlderAnswersSetOnlyTheStatesTheirSenderMayAskFor) {
    using A = CTradeAgreement;
    // Sender, the state the deal is in, the state asked for, and whether the server agrees. The
    // deal is always from player 1 to player 2.
    struct Case {
        int sender, from, asked;
        bool taken;
    };
    const Case cases[] = {
        {2, A::enumWaiting, A::enumComplete, true},    // the partner accepts
        {1, A::enumWaiting, A::enumComplete, false},   // the proposer cannot accept for him
        {3, A::enumWaiting, A::enumComplete, false},   // nor can a stranger
        {2, A::enumWaiting, A::enumDeclined, true},
        {1, A::enumWaiting, A::enumDeclined, false},
        {1, A::enumWaiting, A::enumCancelled, true},
        {2, A::enumWaiting, A::enumCancelled, false},
        {2, A::enumWaiting, A::enumExpired, true},
        {2, A::enumWaiting, A::enumActive, false},     // in force without being carried out
        {1, A::enumActive, A::enumEnded, true},
        {2, A::enumActive, A::enumComplete, false},
    };
    int index = 0;
    for (const Case& c : cases) {
        // Each case gets a name of its own, legacy-1 and up, because answers find their deal by
        // name and earlier deals stay in the world.
        CString name = FormatString(L"legacy-%d", ++index);
        CTradeAgreement& deal = Waiting(1, 2, name);
        deal.m_nState = c.from;
        // Measured anew for each case, since the first one already moves 30 to player 2 for good.
        const float before = Money(2);
        // A copy, because the state is passed by reference and the server may change it.
        int state = c.asked;
        std::vector<int> parties;
        EXPECT_EQ(World().AnswerTradeAgreementLegacy(c.sender, name, 1, state, ServerGame::TargetOf(c.sender), parties),
                  c.taken)
            << index;
        EXPECT_EQ(deal.m_nState, c.taken ? c.asked : c.from) << index;
        // On success both parties are returned so that they can be told; after a refusal the list
        // is empty.
        EXPECT_EQ(parties, c.taken ? std::vector<int>({1, 2}) : std::vector<int>()) << index;
        // Only an acceptance moves the goods.
        EXPECT_FLOAT_EQ(Money(2) - before, c.taken && c.asked == A::enumComplete ? 30.0f : 0.0f) << index;
    }
}

TEST_F(ServerMessages, OlderAcceptanceOfAnOngoingDealPutsItInForce) {
    CTradeAgreement& deal = Waiting(1, 2, L"ongoing");
    // A per-turn amount makes the deal an ongoing one, so accepting it cannot finish it at once.
    deal.PerTurn(CTradeAgreement::enumOil, 1) = 5;
    int state = CTradeAgreement::enumComplete;
    std::vector<int> parties;
    ASSERT_TRUE(World().AnswerTradeAgreementLegacy(2, L"ongoing", 1, state, ServerGame::TargetOf(2), parties));
    // The caller asked for completion and gets back the state actually set, which is the one to
    // report to the players.
    EXPECT_EQ(state, CTradeAgreement::enumActive);
    EXPECT_EQ(deal.m_nState, CTradeAgreement::enumActive);

    // One that can no longer be paid for stays waiting.
    CTradeAgreement& dear = Waiting(1, 2, L"dear");
    // Far beyond what player 1 owns, so the payment cannot be made.
    dear.OneTime(CTradeAgreement::enumMoney, 0) = 100000;
    // Set again because the first call changed it to active.
    state = CTradeAgreement::enumComplete;
    EXPECT_FALSE(World().AnswerTradeAgreementLegacy(2, L"dear", 1, state, ServerGame::TargetOf(2), parties));
    EXPECT_EQ(dear.m_nState, CTradeAgreement::enumWaiting);
}

TEST_F(ServerMessages, PlainMailGoesToTheGamesPlayersAmongItsRecipients) {
    CInternalMail mail;
    mail.m_nSender = 1;
    // Player 7 does not exist and 2 is named twice; the expected result is 2 and 3, once each and
    // in the order given.
    mail.m_Recipients = Ints({2, 3, 7, 2});
    std::vector<int> to;
    EXPECT_TRUE(World().RelayMail(1, ServerGame::TargetOf(1), mail, to));
    EXPECT_EQ(to, (std::vector<int>{2, 3}));
    // A mail that names another writer, or a sender who is no player, goes nowhere.
    mail.m_nSender = 2;
    EXPECT_FALSE(World().RelayMail(1, ServerGame::TargetOf(1), mail, to));
    // The list still held 2 and 3 from the first call, so a refusal must clear it.
    EXPECT_TRUE(to.empty());
    mail.m_nSender = 7;
    // The mail and the sender agree on 7 here, so it is refused for not being a player rather than
    // for a false name.
    EXPECT_FALSE(World().RelayMail(7, 0, mail, to));
}

TEST_F(ServerMessages, MailWithAnOfferIsRegisteredAndGoesToThePartnerAlone) {
    CInternalMail mail;
    mail.m_nSender = 1;
    // Player 3 is addressed as well but is no party to the offer, so he must not get to see it.
    mail.m_Recipients = Ints({2, 3});
    mail.SetAgreement(NewOffer(1, 2, L"offer"));
    mail.GetAgreement()->OneTime(CTradeAgreement::enumMoney, 0) = 10;
    std::vector<int> to;
    ASSERT_TRUE(World().RelayMail(1, ServerGame::TargetOf(1), mail, to));
    EXPECT_EQ(to, std::vector<int>{2});
    auto* kept = dynamic_cast<CTradeAgreement*>(World().FindTradeAgreement(L"offer"));
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->m_nState, CTradeAgreement::enumWaiting);
    // The author is entered by the server; NewOffer left it unset.
    EXPECT_EQ(kept->m_nAuthor, 1);
    EXPECT_EQ(kept->m_nOfferTurn, World().GetCurrentTurn());
    // The partner reads the offer as the server registered it.
    EXPECT_EQ(mail.GetAgreement()->m_nState, CTradeAgreement::enumWaiting);
    // Registering an offer sets nothing aside: the 10 offered stay in player 1's store of 100
    // until the deal is accepted.
    EXPECT_FLOAT_EQ(Money(1), 100.0f);

    // The same offer again, an offer in another's name, or one not new: not passed on.
    EXPECT_FALSE(World().RelayMail(1, ServerGame::TargetOf(1), mail, to));
    mail.SetAgreement(NewOffer(2, 3, L"forged"));
    // The offer names player 2 as its first party while player 1 sends it.
    EXPECT_FALSE(World().RelayMail(1, ServerGame::TargetOf(1), mail, to));
    mail.SetAgreement(NewOffer(1, 2, L"old"));
    mail.GetAgreement()->m_nState = CTradeAgreement::enumActive;
    EXPECT_FALSE(World().RelayMail(1, ServerGame::TargetOf(1), mail, to));
    // A refused offer must not remain in the world either, where it could still be answered.
    EXPECT_FALSE(World().FindTradeAgreement(L"forged"));
    EXPECT_FALSE(World().FindTradeAgreement(L"old"));
}

TEST_F(ServerMessages, MailWithAMarketDealIsSettledAtOnce) {
    CInternalMail mail;
    mail.m_nSender = 3;  // a computer player sells iron to the market
    // Party 0 is the open market, which has no player to answer, so the deal is settled on
    // arrival.
    auto offer = NewOffer(3, 0, L"market");
    offer->OneTime(CTradeAgreement::enumIron, 0) = 10;
    // Called after the iron is entered, because the price depends on the goods in the deal.
    offer->ComputeOpenMarketPrices();
    mail.SetAgreement(std::move(offer));
    std::vector<int> to;
    // False does not mean refused here: it tells the caller that there is nobody to forward the
    // mail to.
    EXPECT_FALSE(World().RelayMail(3, ServerGame::TargetOf(3), mail, to));  // never forwarded
    EXPECT_TRUE(to.empty());
    // The 10 iron sold leave 90 of the 100 the player started with.
    EXPECT_FLOAT_EQ(game.Proxy(3).GetStore(L"Iron"), 90.0f);
    auto* kept = dynamic_cast<CTradeAgreement*>(World().FindTradeAgreement(L"market"));
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->m_nState, CTradeAgreement::enumComplete);
    const std::vector<std::array<int, 3>> confirmed = {{ServerGame::TargetOf(3), 9, CTradeAgreement::enumAccept}};
    EXPECT_EQ(game.m_Host.m_PlayerResponses, confirmed);

    // Replayed, it is not carried out twice.
    EXPECT_FALSE(World().RelayMail(3, ServerGame::TargetOf(3), mail, to));
    EXPECT_FLOAT_EQ(game.Proxy(3).GetStore(L"Iron"), 90.0f);
}

TEST_F(ServerMessages, MailWaitsOnlyBrieflyForAWorldHeldByTheTurn) {
    CInternalMail mail;
    mail.m_nSender = 1;
    mail.m_Recipients = Ints({2});
    std::vector<int> to;
    bool busy = false;
    // The two flags fix the order: held tells the test that the lock is really taken, and release
    // lets the thread give it up.
    std::atomic<bool> held{false}, release{false};
    std::thread turn([&] {
        qel::ScopedLock lock(World().GetMutex());
        held = true;
        while (!release) std::this_thread::yield();
    });
    while (!held) std::this_thread::yield();
    // This call has to return by itself: release is set only after it, so a RelayMail that waited
    // for the lock without limit would hang the test.
    EXPECT_FALSE(World().RelayMail(1, ServerGame::TargetOf(1), mail, to, &busy));
    // The flag tells a mail that may be tried again later from one that was refused.
    EXPECT_TRUE(busy);
    EXPECT_TRUE(to.empty());
    release = true;
    // Once the thread has ended, the lock is surely free for the next call.
    turn.join();
    // The very same mail now goes through, so the busy attempt did not use it up, and the flag is
    // set back to false.
    EXPECT_TRUE(World().RelayMail(1, ServerGame::TargetOf(1), mail, to, &busy));
    EXPECT_FALSE(busy);
    EXPECT_EQ(to, std::vector<int>{2});
}

TEST_F(ServerMessages, ASecondOfferWithdrawsTheSendersOlderWaitingOne) {
    std::vector<int> to;
    CInternalMail first;
    first.m_nSender = 1;
    first.SetAgreement(NewOffer(1, 2, L"first"));
    first.GetAgreement()->OneTime(CTradeAgreement::enumMoney, 0) = 10;
    ASSERT_TRUE(World().RelayMail(1, ServerGame::TargetOf(1), first, to));
    // Another player's offer is not his to withdraw.
    CInternalMail other;
    other.m_nSender = 2;
    // Players 1 and 2 are both parties here as well, but the offer is player 2's, so player 1's
    // next one must leave it alone.
    other.SetAgreement(NewOffer(2, 1, L"other"));
    other.GetAgreement()->OneTime(CTradeAgreement::enumMoney, 0) = 5;
    ASSERT_TRUE(World().RelayMail(2, ServerGame::TargetOf(2), other, to));
    // Drops what was recorded so far, leaving only the responses caused by the second offer.
    game.m_Host.m_TradeResponses.clear();

    CInternalMail second;
    second.m_nSender = 1;
    // This one goes to player 3, not 2, so the older offer is withdrawn even though the partner is
    // a different one.
    second.SetAgreement(NewOffer(1, 3, L"second"));
    second.GetAgreement()->OneTime(CTradeAgreement::enumMoney, 0) = 20;
    ASSERT_TRUE(World().RelayMail(1, ServerGame::TargetOf(1), second, to));

    // Gives -1 for a name the world does not know, so a missing agreement fails the comparison
    // instead of crashing the test.
    auto state = [&](const wchar_t* name) {
        auto* a = dynamic_cast<CTradeAgreement*>(World().FindTradeAgreement(name));
        return a ? a->m_nState : -1;
    };
    // The withdrawn offer stays findable as cancelled and is not deleted.
    EXPECT_EQ(state(L"first"), CTradeAgreement::enumCancelled);
    EXPECT_EQ(state(L"other"), CTradeAgreement::enumWaiting);
    EXPECT_EQ(state(L"second"), CTradeAgreement::enumWaiting);
    // Both parties of the withdrawn offer hear response 5 (cancelled), nobody else.
    const std::vector<std::array<int, 3>> told = {
        {ServerGame::TargetOf(1), CTradeAgreement::enumEnd, CTradeAgreement::enumCancelled},
        {ServerGame::TargetOf(2), CTradeAgreement::enumEnd, CTradeAgreement::enumCancelled}};
    EXPECT_EQ(game.m_Host.m_TradeResponses, told);
    EXPECT_EQ(game.Proxy(1).GetPendingTradeCount(), 1u);
}

TEST(InternalMailRecord, RoundTripsAndReadsTheOlderForm) {
    CInternalMail mail;
    mail.m_nSender = 2;
    mail.m_Recipients = Ints({1, 3});
    mail.m_strSubject = L"Peace";
    mail.m_strBody = L"Let us talk";
    mail.m_bAnswered = true;
    mail.m_SecondPlayers = Ints({4});
    mail.m_strExtra = L"x";
    mail.SetAgreement(NewOffer(2, 1, L"deal"));
    CByteStream bytes;
    mail.Write(bytes);
    bytes.SetPosition(0);
    CInternalMail back;
    ASSERT_TRUE(back.Read(bytes));
    EXPECT_EQ(back.m_nSender, 2);
    EXPECT_EQ(back.m_Recipients, mail.m_Recipients);
    EXPECT_EQ(back.m_strBody, mail.m_strBody);
    EXPECT_TRUE(back.m_bAnswered);
    EXPECT_EQ(back.m_SecondPlayers, mail.m_SecondPlayers);
    EXPECT_EQ(back.m_strExtra, CString(L"x"));
    ASSERT_TRUE(back.GetAgreement());
    EXPECT_EQ(back.GetAgreement()->m_strName, CString(L"deal"));
    auto copy = back.Duplicate();
    // The copy must have an agreement of its own: two mails sharing one would both try to free it,
    // and a change to one would show in the other.
    EXPECT_NE(static_cast<CInternalMail&>(*copy).GetAgreement(), back.GetAgreement());

    // The older form starts with the sender and has an ignored int32 in place of the extra text.
    CByteStream old;
    // The sender comes first, and the fields after it must be written in exactly the order the
    // reader takes them, since nothing in the bytes names them.
    old.WriteInt32(5);
    CIntList recipients = Ints({1});
    recipients.Serialize(old);
    for (int i = 0; i < 3; ++i) old.WriteAnsiString(L"t");
    for (int i = 0; i < 3; ++i) old.WriteBool(false);
    old.WriteAnsiString(L"key");
    CIntList().Serialize(old);
    // Any value will do here, as the reader skips it.
    old.WriteInt32(77);
    // False says that no agreement follows, which is why GetAgreement is null below.
    old.WriteBool(false);
    old.SetPosition(0);
    CInternalMail older;
    ASSERT_TRUE(older.Read(old));
    EXPECT_EQ(older.m_nSender, 5);
    EXPECT_EQ(older.m_strKey, CString(L"key"));
    EXPECT_FALSE(older.GetAgreement());

    // A count beyond the bytes left fails the read.
    CByteStream bad;
    bad.WriteInt32(20);
    bad.WriteInt32(1);
    // The stream ends right after this count, so Read has to compare it with the bytes left
    // instead of trying to read a million entries.
    bad.WriteInt32(1000000);
    bad.SetPosition(0);
    CInternalMail broken;
    EXPECT_FALSE(broken.Read(bad));
}
